#!/usr/bin/env bash
# vormap.exe (the windows preset's build) under Wine against the Linux
# vormap, on the same seeds in one run: RUNS rounds, each making the map of
# one seed with both programs and starting each program once more for
# nothing but its start-up (--version), alternated so that a busy machine
# weighs on both alike. Prints each round's figures and their medians:
#   linux, wine       wall time of a whole map run (ms)
#   ratio             wine / linux: the figure to watch
#   start linux/wine  wall time of `--version`: the cost of starting the
#                     process (Wine's loader, its server, DLL set-up)
#   ratio w/o start   (wine - start wine) / (linux - start linux): the map's
#                     own work, generating and writing
# VORMAP_THREADS passes through to both (unset: every core).
#
#   bench/wine_ratio.sh [LINUX_VORMAP [WINDOWS_VORMAP]]
#   RUNS=9 VORMAP_THREADS=1 bench/wine_ratio.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
linux=${1:-$root/build/release/bin/vormap}
windows=${2:-$root/build/windows/bin/vormap.exe}
runs=${RUNS:-9}
run=$root/scripts/wine-run.sh
for program in "$linux" "$windows"; do
  [[ -f $program ]] || { echo "wine_ratio: no program at '$program' (cmake --build --preset release / windows)" >&2; exit 1; }
done
export WINEPREFIX=${WINEPREFIX:-$root/build/windows/wine-prefix}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

wall_us() {
  local start=${EPOCHREALTIME/./}
  "$@" >/dev/null
  local end=${EPOCHREALTIME/./}
  echo $((end - start))
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Wine's server kept running between the runs, as it is while a user works;
# one unmeasured round warms the caches.
"$run" "$windows" --version >/dev/null
"$run" "$windows" -s 1 -o "$scratch/w.vxl" >/dev/null
"$linux" -s 1 -o "$scratch/l.vxl" >/dev/null

printf '%6s %9s %9s %7s %12s %11s %16s\n' seed linux wine ratio "start linux" "start wine" "ratio w/o start"
rows=()
for ((k = 0; k < runs; k++)); do
  seed=$((1000 + k * 7919))
  l=$(wall_us "$linux" -s "$seed" -o "$scratch/l.vxl")
  w=$(wall_us "$run" "$windows" -s "$seed" -o "$scratch/w.vxl")
  cmp -s "$scratch/l.vxl" "$scratch/w.vxl" || { echo "wine_ratio: seed $seed: the maps differ" >&2; exit 1; }
  sl=$(wall_us "$linux" --version)
  sw=$(wall_us "$run" "$windows" --version)
  row=$(awk -v l="$l" -v w="$w" -v sl="$sl" -v sw="$sw" -v s="$seed" 'BEGIN {
    printf "%6d %9.1f %9.1f %7.2f %12.1f %11.1f %16.2f", s, l / 1000, w / 1000, w / l, sl / 1000, sw / 1000, (w - sw) / (l - sl) }')
  echo "$row"
  rows+=("$row")
done
printf '%s\n' "${rows[@]}" | awk '{ for (c = 2; c <= 7; c++) print c, $c }' >"$scratch/columns"
printf '%6s' median
for c in 2 3 4 5 6 7; do
  v=$(awk -v c="$c" '$1 == c { print $2 }' "$scratch/columns" | median)
  case $c in 4|7) printf ' %*.2f' $([ $c = 4 ] && echo 7 || echo 16) "$v" ;; 5) printf ' %12.1f' "$v" ;; 6) printf ' %11.1f' "$v" ;; *) printf ' %9.1f' "$v" ;; esac
done
echo
