#!/usr/bin/env bash
# Builds the .deb from a built tree (cpack) and checks that it unpacks into
# a temporary root with the files a user needs and its dependencies
# declared. Usage: scripts/check_deb.sh [BUILD_DIR]
set -euo pipefail
build="${1:-$(cd "$(dirname "$0")/.." && pwd)/build}"
cd "$build"
rm -f mainsguard_*.deb
cpack -G DEB >cpack.log 2>&1 || { cat cpack.log; exit 1; }
deb=$(ls mainsguard_*.deb)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
dpkg-deb -x "$deb" "$tmp"
dpkg-deb -c "$deb" >"$tmp.list"
missing=0
for f in usr/bin/mainsguard usr/bin/mainsguardctl usr/bin/mainsguard-ups-sim \
         usr/lib/systemd/system/mainsguard-monitor.service \
         usr/lib/udev/rules.d/60-mainsguard.rules \
         usr/share/applications/mainsguard.desktop \
         usr/share/man/man1/mainsguard.1 usr/share/man/man1/mainsguardctl.1 \
         usr/share/mainsguard/upsconfig.cfg usr/share/mainsguard/lang/english.lang \
         usr/share/mainsguard/lang/german.lang; do
  if [ ! -e "$tmp/$f" ]; then echo "missing in $deb: $f"; missing=1; fi
done
# Nothing of the build's own folders, and no stray packaging sources.
if grep -E '/share/mainsguard/system/' "$tmp.list"; then echo "packaging sources installed"; missing=1; fi
rm -f "$tmp.list"
depends=$(dpkg-deb -f "$deb" Depends)
for d in libqt6widgets6 libsqlite3-0 libc6 qt6-translations-l10n; do
  case "$depends" in *"$d"*) ;; *) echo "Depends lacks $d: $depends"; missing=1 ;; esac
done
# The unpacked programs run from their temporary root.
"$tmp/usr/bin/mainsguardctl" --help >/dev/null || { echo "mainsguardctl --help failed"; missing=1; }
[ $missing -eq 0 ] && echo "ok: $deb ($depends)"
exit $missing
