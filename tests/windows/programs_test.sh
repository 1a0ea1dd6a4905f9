#!/usr/bin/env bash
# vormap.exe under Wine as a user runs it: the pinned maps give Linux's
# bytes, -h prints the usage, a map made without -o goes to the game's
# folder on the current drive (or fails with one line and leaves nothing
# when that folder is missing), and a UTF-8 file name reaches the disk and
# the message unchanged.
#   tests/windows/programs_test.sh VORMAP_EXE PINNED_MAPS
set -euo pipefail
exe=${1:?usage: $0 VORMAP_EXE PINNED_MAPS}
pins=${2:?usage: $0 VORMAP_EXE PINNED_MAPS}
run=${VORMAP_EMULATOR:?the emulator, scripts/wine-run.sh}
export WINEPREFIX=${WINEPREFIX:-$(dirname "$exe")/../wine-prefix}
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Wine's C: drive, and a scratch folder on it.
"$run" cmd /c ver >/dev/null 2>&1 || true
drive_c=$WINEPREFIX/drive_c
scratch=$(mktemp -d "$drive_c/programs-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
name=$(basename "$scratch")

while read -r hash args; do
  case "$hash" in '#'*|'') continue ;; esac
  # shellcheck disable=SC2086
  "$run" "$exe" $args -o "C:\\$name\\m.vxl" >/dev/null
  got=$(sha256sum <"$scratch/m.vxl" | cut -d' ' -f1)
  [ "$got" = "$hash" ] || fail "pinned map '$args': $got, pinned $hash"
done <"$pins"

usage=$("$run" "$exe" -h | tr -d '\r')
expected="Usage: $(tr -d '\r' <<<"$usage" | sed -n '1s/^Usage: \(.*\) {options}$/\1/p') {options}
Options:
   -s {seed}      Random seed; always generates the same map for a seed
   -o {filename}  Filename to write to
   -d             Debug; draws green & blue start regions

If no seed is specified, a random one is generated.
If no filename is written, writes to 'c:/program files/iron quarry/vxl/vormap.vxl"
[ "$usage" = "$expected" ] || fail "usage text: $usage"

# Without -o: the game's folder on the current drive (C:, the folder this
# runs in). Under Wine a rooted path could mean its Unix drive Z:; the
# program names the current drive itself, as Windows would.
game="$drive_c/program files/iron quarry/vxl"
rm -rf "$drive_c/program files/iron quarry"
out=$(cd "$scratch" && "$run" "$exe" -s 5 2>"$scratch/err" | tr -d '\r') && status=0 || status=$?
[ "$status" != 0 ] || fail "a missing game folder succeeded"
[ "$(tr -d '\r' <"$scratch/err" | wc -l)" = 1 ] || fail "missing folder: not one line: $(cat "$scratch/err")"
grep -q "^vormap: cannot create '/program files/iron quarry/vxl/vormap.vxl': No such file or directory" "$scratch/err" ||
  fail "missing folder: $(cat "$scratch/err")"
[ ! -e "$drive_c/program files/iron quarry" ] || fail "missing folder: something was made"
mkdir -p "$game"
out=$(cd "$scratch" && "$run" "$exe" -s 5 | tr -d '\r')
[ "$out" = "Generating to '/program files/iron quarry/vxl/vormap.vxl' using seed '5'
Finished" ] || fail "default path messages: $out"
[ -s "$game/vormap.vxl" ] || fail "no map in C:\\program files\\iron quarry\\vxl"
[ "$(ls -A "$game")" = vormap.vxl ] || fail "left behind: $(ls -A "$game")"
rm -rf "$drive_c/program files/iron quarry"

out=$("$run" "$exe" -s 5 -o "C:\\$name\\März.vxl" | tr -d '\r')
[ "$out" = "Generating to 'C:\\$name\\März.vxl' using seed '5'
Finished" ] || fail "UTF-8 name: $out"
[ -s "$scratch/März.vxl" ] || fail "UTF-8 name: no file März.vxl"

[ "$failures" = 0 ] && echo "vormap.exe: all checks passed"
exit $((failures > 0))
