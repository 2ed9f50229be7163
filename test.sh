#!/usr/bin/env bash
# Builds mainsguard and runs every test (CTest). Exit status is non-zero on
# any failure.
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"

mg_need "${MG_BUILD_PACKAGES[@]}" xvfb xauth trayer xdotool
mg_build

cd "$MG_BUILD"
ctest --output-on-failure -j"$(nproc)" "$@"
