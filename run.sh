#!/usr/bin/env bash
# Builds mainsguard and starts it. Arguments are passed to the program
# (for example /RUN or /DONOTHING).
#
# When the configured serial port (the stored "cmbCOMPorts", else COM1) has
# no link to a device or a network serial port under the machine root, the
# UPS simulator is started as a network serial server on loopback for the
# run, with its CTS and CD lines driven through <root>/ups-sim.cmd, and
# stopped when the program ends. MAINSGUARD_DEVICE=/dev/ttyUSB0 links the
# port to a real device instead, MAINSGUARD_DEVICE=rfc2217://HOST:PORT to a
# network serial server.
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"

# qt6-translations-l10n: the German labels of the file dialogs; qt6-charts-dev
# (and the OpenGL files its CMake package asks for): the history tab's chart.
mg_need "${MG_BUILD_PACKAGES[@]}" sqlite3 qt6-translations-l10n qt6-charts-dev libqt6opengl6-dev
mg_build --target mainsguard mainsguard-ups-sim

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: starting without a visible window (QT_QPA_PLATFORM=offscreen)."
  export QT_QPA_PLATFORM=offscreen
fi

source "$MG_TOP/scripts/ups_port.sh"
mg_ups_port_ready
"$MG_BUILD/app/mainsguard" "$@"
