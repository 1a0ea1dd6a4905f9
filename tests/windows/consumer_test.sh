#!/usr/bin/env bash
# The Windows zip as a programmer uses it, under Wine: unzipped, a MinGW
# CMake project (tests/windows/consumer) finds vormap and vormap_util in it;
# its registry writes are what `reg query` sees, a config_dir set with
# `reg add` places cfg_open's file, dir_tree_get lists non-ASCII names in
# UTF-8 and keeps its cache in the folder of the value "dirtree"; the DLL
# makes the pinned map of seed 0.
#   tests/windows/consumer_test.sh ZIP
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
zip=$(realpath "${1:?usage: $0 ZIP}")
run=$root/scripts/wine-run.sh
scratch=$(mktemp -d)
export WINEPREFIX=${WINEPREFIX:-$scratch/wine-prefix}
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

unzip -q "$zip" -d "$scratch/unzipped"
prefix=$(echo "$scratch"/unzipped/vormap-*-windows-x64)
cmake -S "$root/tests/windows/consumer" -B "$scratch/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/x86_64-w64-mingw32.cmake" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_FIND_ROOT_PATH="$prefix" >/dev/null
cmake --build "$scratch/build" >/dev/null
util=$scratch/build/util_consumer.exe
cp "$prefix/bin/vormap.dll" "$scratch/build/"

"$run" cmd /c ver >/dev/null 2>&1 || true
drive_c=$WINEPREFIX/drive_c
work=consumer-$$
mkdir -p "$drive_c/$work"

# A value written through reg_open("wHKCU") and reg_write_string, read by reg.
"$run" "$util" reg-write 'Software\vormap consumer' greeting 'hello from vormap'
query=$("$run" reg query 'HKCU\Software\vormap consumer' /v greeting | tr -d '\r')
grep -q 'greeting[[:space:]]*REG_SZ[[:space:]]*hello from vormap' <<<"$query" || fail "reg query: $query"

# config_dir set by reg add decides where cfg_open's file goes.
"$run" reg add 'HKLM\Software\AmberFoundry\vor' /v config_dir /t REG_SZ /d "C:\\$work\\config" /f >/dev/null
mkdir -p "$drive_c/$work/config"
"$run" "$util" cfg game colour blue
[ -s "$drive_c/$work/config/game.cfg" ] || fail "no game.cfg in the config_dir folder: $(ls -A "$drive_c/$work/config")"
grep -q 'colour' "$drive_c/$work/config/game.cfg" 2>/dev/null || fail "game.cfg lacks the key"

# dir_tree_get: UTF-8 names, the cache in the folder named by "dirtree".
mkdir -p "$drive_c/$work/tree/Ordner-日本語" "$drive_c/$work/cache"
: >"$drive_c/$work/tree/März.vxl"
: >"$drive_c/$work/tree/Ordner-日本語/emoji-🗺.txt"
"$run" reg add 'HKLM\Software\AmberFoundry\vor' /v dirtree /t REG_SZ /d "C:\\$work\\cache" /f >/dev/null
listing=$("$run" "$util" tree "C:\\$work\\tree" | tr -d '\r' | sort)
expected=$(printf '%s\n' "C:\\$work\\tree|März.vxl" "C:\\$work\\tree/Ordner-日本語|emoji-🗺.txt" | sort)
[ "$listing" = "$expected" ] || fail "dir_tree_get listed: $listing"
ls "$drive_c/$work/cache"/dirtree_*.bin >/dev/null 2>&1 || fail "no cache file in the dirtree folder: $(ls -A "$drive_c/$work/cache")"

# The DLL's C API makes the pinned map of seed 0.
"$run" "$scratch/build/dll_consumer.exe" 0 "C:\\$work\\seed0.vxl"
pin=$(awk '$2 == "-s" && $3 == "0" && NF == 3 { print $1 }' "$root/tests/data/pinned_maps.txt")
[ "$(sha256sum <"$drive_c/$work/seed0.vxl" | cut -d' ' -f1)" = "$pin" ] || fail "vormap.dll: seed 0 is not the pinned map"

rm -rf "${drive_c:?}/$work"
[ "$failures" = 0 ] && echo "the Windows package: all checks passed"
exit $((failures > 0))
