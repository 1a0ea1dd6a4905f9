#!/usr/bin/env bash
# Runs a Windows program under Debian's wine64: the emulator of the windows
# presets (CMAKE_CROSSCOMPILING_EMULATOR), and a handy way to try the
# programs by hand:
#   scripts/wine-run.sh build/windows/bin/vormap.exe -s 1 -o map.vxl
# The prefix (Wine's C: drive and registry) is WINEPREFIX when set, else a
# scratch one of this user's; it is made on first use (wineboot, some 10 s).
set -euo pipefail
wine=${WINE:-/usr/lib/wine/wine64}
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine || true)
if [ -z "$wine" ]; then
  echo "wine-run.sh: wine64 is missing: run scripts/install-deps.sh windows" >&2
  exit 1
fi
export WINEPREFIX=${WINEPREFIX:-${TMPDIR:-/tmp}/vormap-wine-$(id -u)}
export WINEDEBUG=${WINEDEBUG:--all}
# No window system: Wine must not try to open a display.
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  # One initialisation, however many tests start at once.
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      "$wine" wineboot -i >/dev/null 2>&1
      # wineboot returns before the registry is written out.
      "${wine%64}server" -w 2>/dev/null || wineserver -w 2>/dev/null || true
    fi
  ) 9>"$WINEPREFIX/.init.lock"
fi
exec "$wine" "$@"
