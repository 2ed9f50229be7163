#!/usr/bin/env bash
# Builds mainsguard and runs every test (CTest). Exit status is non-zero on
# any failure.
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"

# ser2net and python3-serial: the independent network serial server and client
# the end-to-end tests check the network serial ports against; nut-client: the
# upsc and upsmon that the network UPS server is checked against, python3-nut
# and nut-cgi: NUT's Python client and web status page, checked the same way;
# xdotool:
# the mouse and keys of the tray end-to-end tests; dpkg-dev: dpkg-shlibdeps
# for the package's dependencies; tmux: the terminal that mainsguardctl's
# progress bar and Ctrl+C are checked on; python3-nut and nut-cgi: NUT's
# Python client and web status page; qt6-translations-l10n: the German labels
# of the file dialogs; qt6-charts-dev and libqt6opengl6-dev: the history tab's
# chart.
mg_need "${MG_BUILD_PACKAGES[@]}" xvfb xauth trayer xdotool ser2net python3-serial nut-client python3-nut nut-cgi prometheus \
  dpkg-dev tmux qt6-translations-l10n qt6-charts-dev libqt6opengl6-dev
# The layers: no include from a lower folder into a higher one beyond the
# known ones in scripts/layers_baseline.txt. Takes a fraction of a second.
python3 "$MG_TOP/scripts/check_layers.py"
mg_build

# The Debian package: built from the tree just built, unpacked and checked.
"$MG_TOP/scripts/check_deb.sh" "$MG_BUILD"

cd "$MG_BUILD"
ctest --output-on-failure -j"$(nproc)" "$@"
