#!/usr/bin/env bash
# Builds the unit tests with AddressSanitizer and UndefinedBehaviorSanitizer
# (clang, in build-sanitize/) and runs them. Arguments go to ctest.
# Exit status is non-zero on any failure, a sanitizer report included.
set -euo pipefail
source "$(dirname "$0")/checked_build.sh"

mg_checked_build unit_tests
cd "$MG_CHECKED_BUILD"
ctest --output-on-failure -j"$(nproc)" "$@"
