#!/usr/bin/env bash
# Builds the .deb and its debug symbols package from a built tree (cpack)
# and checks that the .deb unpacks into a temporary root with the files a
# user needs, its dependencies declared, the programs stripped and a unit
# file that systemd takes without a word. Usage: scripts/check_deb.sh [BUILD_DIR]
set -euo pipefail
build="${1:-$(cd "$(dirname "$0")/.." && pwd)/build}"
cd "$build"
rm -f mainsguard_*.deb mainsguard-dbgsym_*.ddeb
cpack -G DEB >cpack.log 2>&1 || { cat cpack.log; exit 1; }
deb=$(ls mainsguard_*.deb)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp" "$tmp.list"' EXIT
dpkg-deb -x "$deb" "$tmp"
dpkg-deb -c "$deb" >"$tmp.list"
missing=0
programs="usr/bin/mainsguard usr/bin/mainsguardctl usr/bin/mainsguard-ups-sim"
unit=usr/lib/systemd/system/mainsguard-monitor.service
for f in $programs $unit \
         usr/lib/udev/rules.d/60-mainsguard.rules \
         usr/share/applications/mainsguard.desktop \
         usr/share/man/man1/mainsguard.1 usr/share/man/man1/mainsguardctl.1 \
         usr/share/mainsguard/upsconfig.cfg usr/share/mainsguard/lang/english.lang \
         usr/share/mainsguard/lang/german.lang; do
  if [ ! -e "$tmp/$f" ]; then echo "missing in $deb: $f"; missing=1; fi
done
# Nothing of the build's own folders, and no stray packaging sources.
if grep -E '/share/mainsguard/system/' "$tmp.list"; then echo "packaging sources installed"; missing=1; fi
depends=$(dpkg-deb -f "$deb" Depends)
for d in libqt6widgets6 libsqlite3-0 libc6 qt6-translations-l10n; do
  case "$depends" in *"$d"*) ;; *) echo "Depends lacks $d: $depends"; missing=1 ;; esac
done

# Stripped programs: no symbol table and no debug sections. Their debug
# information is in the dbgsym package, one file per program under its
# build id.
for p in $programs; do
  [ -e "$tmp/$p" ] || continue
  if readelf -S -W "$tmp/$p" | grep -qE ' \.(symtab|debug_[a-z_]+) '; then
    echo "$p is not stripped"; missing=1
  fi
done
ddeb=$(ls mainsguard-dbgsym_*.ddeb 2>/dev/null || true)
if [ -z "$ddeb" ]; then
  echo "no debug symbols package beside $deb"; missing=1
else
  debugFiles=$(dpkg-deb -c "$ddeb" | grep -c '/usr/lib/debug/\.build-id/.*\.debug$' || true)
  if [ "$debugFiles" -ne 3 ]; then echo "$ddeb holds $debugFiles debug files, not 3"; missing=1; fi
fi

# The unit waits for nothing that delays the boot, and systemd's own check
# has nothing to say about it (where systemd-analyze is installed). The
# check runs in the unpacked root, so the programs and manual pages it
# names are the package's; the system's units it orders itself against are
# copied in beside it.
if grep -q 'systemd-udev-settle' "$tmp/$unit"; then
  echo "$unit orders itself after the deprecated systemd-udev-settle.service"; missing=1
fi
if command -v systemd-analyze >/dev/null && [ -d /lib/systemd/system ]; then
  cp -an /lib/systemd/system/. "$tmp/usr/lib/systemd/system/"
  if ! verify=$(MANPATH="$tmp/usr/share/man" systemd-analyze verify --root="$tmp" \
                  mainsguard-monitor.service 2>&1) || [ -n "$verify" ]; then
    echo "systemd-analyze verify $unit:"; echo "$verify"; missing=1
  fi
else
  echo "skipped: systemd-analyze verify (systemd is not installed here)"
fi

# The unpacked programs run from their temporary root.
"$tmp/usr/bin/mainsguardctl" --help >/dev/null || { echo "mainsguardctl --help failed"; missing=1; }
size=$(dpkg-deb -f "$deb" Installed-Size)
[ $missing -eq 0 ] && echo "ok: $deb, installed size $size KiB, debug symbols in $ddeb ($depends)"
exit $missing
