#!/bin/sh
# Hosts the PE control in the ATL host window of Wine under Xvfb, in a prefix of its own
# (a wineserver started without a display would make windowed runs fail):
#   tests/windows/run-atl-host.sh BUILD_DIR [OUT_DIR]
# BUILD_DIR holds kelvane.ocx and atl_host.exe; OUT_DIR (default BUILD_DIR/atl-host) gets
# the prefix, the program's output and the screenshots (atl_host.bmp of the host with the
# control, atl_host.bmp.ShowSetFont.bmp and atl_host.bmp.ShowAboutBox.bmp of the dialogs,
# each also as .png).
set -eu
build=$(cd "${1:?usage: run-atl-host.sh BUILD_DIR [OUT_DIR]}" && pwd)
out=${2:-$build/atl-host}
mkdir -p "$out"
out=$(cd "$out" && pwd)
ocx=$(find "$build" -name kelvane.ocx -print -quit)
[ -n "$ocx" ] || { echo "kelvane.ocx missing in $build" >&2; exit 2; }
# The host program is built here when the build has none: it needs only the system's DLLs.
host=$(find "$build" -name atl_host.exe -print -quit)
if [ -z "$host" ]; then
  host="$out/atl_host.exe"
  x86_64-w64-mingw32-g++-posix -std=c++20 -municode -O1 -Wall -Wextra \
    "$(dirname "$0")/atl_host.cpp" -o "$host" -static -static-libgcc -static-libstdc++ \
    -lole32 -loleaut32 -luuid -lgdi32 -luser32
fi
prefix="$out/prefix"
rm -rf "$prefix"
wine64=/usr/lib/wine/wine64
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cat > "$out/run.sh" <<INNER
set -e
$wine64 wineboot --init > "$out/wineboot.log" 2>&1
$wine64 regsvr32 /s "$ocx" > "$out/regsvr32.log" 2>&1
status=0
SCRIVORA_TRACE=host $wine64 "$host" "$out/atl_host.bmp" > "$out/atl_host.log" \
  2> "$out/atl_host.trace" || status=\$?
wineserver -k || true
exit \$status
INNER
status=0
xvfb-run -a -s "-screen 0 1024x768x24" sh "$out/run.sh" || status=$?
cat "$out/atl_host.log"
# Which of the control's interfaces the container called, for the record.
for part in "placing and activating" "while the test runs" "the host's teardown"; do
  echo "calls on the control's interfaces, $part:"
  awk -v part="$part" '
    /^---- / { section++; next }
    /^scrivora\[host\]: / {
      if ((part == "placing and activating" && section == 0) ||
          (part == "while the test runs" && section == 1) ||
          (part == "the host'"'"'s teardown" && section == 2)) print "  " substr($0, 17)
    }' "$out/atl_host.trace" | sort | uniq -c
done
if command -v convert > /dev/null; then
  for bmp in "$out"/atl_host*.bmp; do
    [ -f "$bmp" ] && convert "$bmp" "${bmp%.bmp}.png"
  done
fi
rm -rf "$prefix"
exit $status
