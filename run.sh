#!/usr/bin/env bash
# Builds mainsguard and starts it. Arguments are passed to the program
# (for example /RUN or /DONOTHING).
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"

mg_need "${MG_BUILD_PACKAGES[@]}"
mg_build --target mainsguard mainsguard-ups-sim

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: starting without a visible window (QT_QPA_PLATFORM=offscreen)."
  export QT_QPA_PLATFORM=offscreen
fi
exec "$MG_BUILD/app/mainsguard" "$@"
