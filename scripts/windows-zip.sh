#!/usr/bin/env bash
# Packs the Windows build into its zip (make windows):
#   scripts/windows-zip.sh BUILD_DIR [PAGE]
# BUILD_DIR is a built windows preset (build/windows); PAGE, when given and
# present, is the map maker's page (build/web/index.html, from make web).
# Writes BUILD_DIR/vormap-VERSION-windows-x64.zip and checks that every
# program and DLL in it needs only Windows' own DLLs and those in the zip.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: $0 BUILD_DIR [PAGE]}" && pwd)
page=${2:-}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=vormap-$version-windows-x64
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
top=$stage/$name

cmake --install "$build" --prefix "$top" >/dev/null
# What only the Debian packages use: their documents, completions, overrides.
rm -rf "$top/share" "$top/lib/pkgconfig"
cp "$root/packaging/windows/README.txt" "$top/README.txt"
cp "$root/packaging/copyright" "$top/LICENSE.txt"
if [ -n "$page" ] && [ -f "$page" ]; then cp "$page" "$top/vormap.html"; fi
# Windows' own text files end lines with CR LF.
sed -i 's/$/\r/' "$top/README.txt" "$top/LICENSE.txt"

# Windows' DLLs that every Windows has; anything else must be in the zip.
system_dlls='^(advapi32|kernel32|msvcrt|shell32|user32|bcrypt|ws2_32|ole32|shlwapi|api-ms-win-core-synch-l1-2-0)\.dll$'
shipped=$(cd "$top" && find . -iname '*.dll' -printf '%f\n' | tr 'A-Z' 'a-z')
bad=0
while IFS= read -r -d '' binary; do
  while read -r dll; do
    lower=$(tr 'A-Z' 'a-z' <<<"$dll")
    if ! grep -Eq "$system_dlls" <<<"$lower" && ! grep -qxF "$lower" <<<"$shipped"; then
      echo "windows-zip.sh: ${binary#"$top/"} needs $dll, which is neither Windows' nor in the zip" >&2
      bad=1
    fi
  done < <(x86_64-w64-mingw32-objdump -p "$binary" | sed -n 's/^\s*DLL Name: //p')
done < <(find "$top" \( -iname '*.exe' -o -iname '*.dll' \) -print0)
[ $bad = 0 ] || exit 1

rm -f "$build/$name.zip"
(cd "$stage" && zip -qr -X "$build/$name.zip" "$name")
echo "${build#"$PWD/"}/$name.zip"
