#!/usr/bin/env bash
# Builds the Debian package and checks what it installs and depends on, that lintian finds
# nothing to warn about, the hardening of the packaged programs and that they name no folder of
# the build, and the start-at-login entry that the packaged program writes and the package
# removes on purge.
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
build_dir="$1"
cd "$build_dir"
rm -f vantoma-desktop_*.deb
cpack -G DEB > cpack.log 2>&1 || { cat cpack.log; exit 1; }
deb="$(ls vantoma-desktop_0.2.4_*.deb)"
contents="$(dpkg-deb -c "$deb")"
for path in ./usr/bin/vantoma ./usr/lib/vantoma/page-bridge.so ./usr/share/applications/vantoma.desktop \
            ./usr/share/icons/hicolor/32x32/apps/vantoma.png ./usr/share/icons/hicolor/128x128/apps/vantoma.png \
            ./usr/share/icons/hicolor/256x256/apps/vantoma.png ./usr/share/icons/hicolor/512x512/apps/vantoma.png \
            ./usr/share/man/man1/vantoma.1.gz ./usr/share/doc/vantoma-desktop/copyright \
            ./usr/share/doc/vantoma-desktop/changelog.gz; do
  grep -qF " $path" <<<"$contents" || { echo "missing from the package: $path"; exit 1; }
done
depends="$(dpkg-deb -f "$deb" Depends)"
for library in libwebkit2gtk-4.1-0 libgtk-3-0 libicu72 libpcre2-8-0 libbrotli1; do
  grep -q "$library" <<<"$depends" || { echo "missing dependency $library in: $depends"; exit 1; }
done
# Errors and warnings fail; an override would need a comment on why the tag does not apply.
lintian --fail-on error,warning --info "$deb" || { echo "lintian found errors or warnings"; exit 1; }
unpacked="$(mktemp -d)"
control="$(mktemp -d)"
trap 'rm -rf "$unpacked" "$control"' EXIT
dpkg-deb -x "$deb" "$unpacked"
dpkg-deb -e "$deb" "$control"
# Debian's hardening flags: stack protector, fortified calls, full RELRO with BIND_NOW, PIE.
# Control-flow protection is no part of Debian 12's flags.
hardening-check --nocfprotection "$unpacked/usr/bin/vantoma" "$unpacked/usr/lib/vantoma/page-bridge.so" ||
  { echo "a packaged program lacks a hardening feature"; exit 1; }
# Wherever they were built, the packaged programs name none of its folders.
for program in "$unpacked/usr/bin/vantoma" "$unpacked/usr/lib/vantoma/page-bridge.so"; do
  found="$(strings -a "$program" | grep -F -e "$source_dir" -e "$(pwd -P)" -e "$(cd "$source_dir" && pwd -P)" || true)"
  [ -z "$found" ] || { echo "$program names a folder of the build: $(head -3 <<<"$found")"; exit 1; }
done
PYTHONPATH="$source_dir/tests/e2e" PYTHONDONTWRITEBYTECODE=1 \
  python3 "$source_dir/tests/package/written_entry.py" "$unpacked" "$control" -v
kind="$(file -b "$unpacked/usr/bin/vantoma")"
if ! grep -q ", stripped" <<<"$kind" || grep -q "debug_info" <<<"$kind"; then
  echo "the executable is not stripped: $kind"; exit 1
fi
entry_file="$unpacked/usr/share/applications/vantoma.desktop"
entry="$(cat "$entry_file")"
grep -qx "Name=Vantoma" <<<"$entry" || { echo "desktop entry without Name=Vantoma"; exit 1; }
grep -qx "Comment=Vantoma für Windows – Verwaltung und Player" <<<"$entry" || { echo "desktop entry description"; exit 1; }
# Errors, warnings and hints alike: the validator ends with 0 even on some errors.
validation="$(desktop-file-validate "$entry_file" 2>&1)" || true
[ -z "$validation" ] || { echo "desktop-file-validate: $validation"; exit 1; }
grep -q "^Categories=" <<<"$entry" || { echo "desktop entry without Categories"; exit 1; }
echo "package $deb: contents, dependencies, lintian, hardening, no build folders, stripped executable and desktop entries as expected"
