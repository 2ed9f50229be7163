# Shared by run.sh and test.sh: install what is missing, then configure and build.
# shellcheck shell=bash

MG_TOP="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
MG_BUILD="${MG_BUILD_DIR:-$MG_TOP/build}"

# mg_need PKG...: apt-get install the Debian packages that are not installed yet.
mg_need() {
  local missing=()
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

MG_BUILD_PACKAGES=(g++ cmake make pkg-config qt6-base-dev libgl-dev libsqlite3-dev
                   libgtest-dev libgmock-dev libbenchmark-dev fonts-dejavu-core
                   libsodium-dev)

mg_build() {
  # ccache, where installed, makes rebuilds of unchanged files free.
  local launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S "$MG_TOP" -B "$MG_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
  cmake --build "$MG_BUILD" -j"$(nproc)" "$@"
}
