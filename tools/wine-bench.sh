#!/usr/bin/env bash
# Runs a command with the Wine environment the Windows tests need:
#   tools/wine-bench.sh BUILD_DIR COMMAND [ARG...]
# A private prefix in BUILD_DIR/wineprefix (made once, then reused), a warm wineserver and
# an Xvfb display for GUI tests. Stops only what it started, by pid.
set -euo pipefail

build=$(realpath "$1")
shift
export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
export GST_PLUGIN_FEATURE_RANK=avdec_h264:NONE

# The preparation steps write only to their logs: a failing one names itself and shows them.
failed_step() {
  echo "wine-bench: failed with $1: $2" >&2
  tail -n 15 "$build/wineboot.log" "$WINEPREFIX"/*.log "$WINEPREFIX"/.*.log >&2 2>/dev/null || true
}
trap 'failed_step $? "$BASH_COMMAND"' ERR

pids=()
cleanup() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
}
trap cleanup EXIT

# A free X display for GUI tests: Xvfb picks the number itself and writes it to a pipe, so
# benches starting at the same time never race for one.
exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 1920x1200x24 -nolisten tcp >"$build/xvfb.log" 2>&1 &
pids+=($!)
display=
if ! read -r -t 30 display <&"$displayfd" || [ -z "$display" ]; then
  echo "Xvfb did not start (see $build/xvfb.log)" >&2
  exit 1
fi
exec {displayfd}>&-
display=${display#:}
export DISPLAY=":$display"
# Kept for programs that ssh runs for a Windows process whose own DISPLAY was changed.
export VL_X_DISPLAY=":$display"

if [ ! -f "$WINEPREFIX/.vistrel-ready" ]; then
  rm -rf "$WINEPREFIX"
  wineboot --init >"$build/wineboot.log" 2>&1
  wineserver -w
  # Windows 11 23H2: winecfg gives 10.0.18362, the build number makes it 22631.
  winecfg -v win10 >>"$build/wineboot.log" 2>&1
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion' /v CurrentBuildNumber /t REG_SZ /d 22631 /f >>"$build/wineboot.log" 2>&1
  wine reg delete 'HKCU\Software\Wine' /v Version /f >>"$build/wineboot.log" 2>&1 || true
  # There is no window manager under Xvfb: unmanaged windows hide at once instead of Wine
  # waiting two seconds for one.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >>"$build/wineboot.log" 2>&1
  wineserver -w
  touch "$WINEPREFIX/.vistrel-ready"
fi

# The desktop window's needs, also in prefixes made before them: Segoe UI is missing and every
# fallback is Liberation Sans, so Open Sans stands in for it (with DejaVu Sans for "▸" and
# "●"); and the user's Pictures and Videos, links to the Linux home in a fresh prefix, become
# real folders inside the prefix, so that quick captures of a test stay in it.
if [ ! -f "$WINEPREFIX/.vistrel-desktop-ready" ]; then
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' /v 'Segoe UI' /t REG_SZ /d 'Open Sans' /f >>"$build/wineboot.log" 2>&1
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v 'Open Sans' /t REG_MULTI_SZ /d 'DejaVuSans.ttf,DejaVu Sans' /f >>"$build/wineboot.log" 2>&1
  for folder in Pictures Videos; do
    path="$WINEPREFIX/drive_c/users/$(id -un)/$folder"
    if [ -L "$path" ]; then
      rm "$path"
    fi
    mkdir -p "$path"
  done
  wineserver -w
  touch "$WINEPREFIX/.vistrel-desktop-ready"
fi

# Stand-ins and other per-run preparation of the prefix.
if [ -x "$build/wine-prepare.sh" ]; then
  "$build/wine-prepare.sh"
fi

wineserver -f -p >"$build/wineserver.log" 2>&1 &
pids+=($!)
# Start Wine's own services now, with their output in a file, so no test's pipe keeps them.
wine cmd /c exit >"$build/wine-warm.log" 2>&1 </dev/null || true

status=0
"$@" || status=$?
wineserver -k 2>/dev/null || true
exit "$status"
