# Shared by fuzz.sh and sanitize.sh: the checked build tree (clang,
# AddressSanitizer, UndefinedBehaviorSanitizer, libFuzzer targets), apart
# from the normal build so that neither disturbs the other.
# shellcheck shell=bash
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

MG_CHECKED_BUILD="${MG_CHECKED_BUILD_DIR:-$MG_TOP/build-sanitize}"

# Undefined behaviour stops the program with a stack trace; a leak fails
# the run (see sanitize.sh for why no suppressions are needed).
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1}"

# mg_checked_build TARGET...: installs clang and its runtimes (libFuzzer
# comes with libclang-rt-14-dev on Debian 12), configures, builds.
mg_checked_build() {
  mg_need "${MG_BUILD_PACKAGES[@]}" clang libclang-rt-14-dev
  local launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S "$MG_TOP" -B "$MG_CHECKED_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_COMPILER=clang++ -DMG_FUZZ=ON "${launcher[@]}" >/dev/null
  cmake --build "$MG_CHECKED_BUILD" -j"$(nproc)" --target "$@"
}
