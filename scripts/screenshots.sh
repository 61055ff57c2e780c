#!/usr/bin/env bash
# Takes pictures of the program's windows as a person sees them: starts Xvfb, the demo lab and
# ZChange on a scratch copy of the demo workspace, walks the main paths (new task, a change
# defined with a template, device settings, terminal, summary, map, every later step, save
# and reopen, the smallest window) and writes numbered PNGs to build/screenshots/ (or $1).
# Look at every picture after changing a window.
#
# Environment (defaults in brackets), so that several people can run it at once:
#   ZC_SHOTS_DISPLAY   X display for Xvfb [:99]
#   ZC_SHOTS_PORT      base port of the demo lab; device i listens on PORT+2i (SSH) [24000]
#   ZC_SHOTS_SCREEN    Xvfb screen size [1600x1000]
#   QT_SCALE_FACTOR    e.g. 2 for a high-density screen (pictures then go to ...-2x)
set -euo pipefail
ZC_ROOT=$(cd "$(dirname "$0")/.." && pwd)
DISPLAY_NUM=${ZC_SHOTS_DISPLAY:-:99}
PORT=${ZC_SHOTS_PORT:-24000}
SCREEN=${ZC_SHOTS_SCREEN:-1600x1000}
OUT=${1:-$ZC_ROOT/build/screenshots${QT_SCALE_FACTOR:+-${QT_SCALE_FACTOR}x}}

for tool in Xvfb; do
  command -v "$tool" >/dev/null || { echo "screenshots.sh needs $tool (apt-get install xvfb)" >&2; exit 1; }
done
BIN=$ZC_ROOT/build/bin
if [ ! -x "$BIN/zchange" ] || [ ! -x "$BIN/zchange-lab" ]; then
  cmake --build "$ZC_ROOT/build" --target zchange zchange-lab
fi

RUN=$(mktemp -d)
XVFB_PID= LAB_PID=
cleanup() {
  [ -n "$LAB_PID" ] && kill "$LAB_PID" 2>/dev/null && wait "$LAB_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
  rm -rf "$RUN"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

Xvfb "$DISPLAY_NUM" -screen 0 "${SCREEN}x24" -nolisten tcp >"$RUN/xvfb.log" 2>&1 &
XVFB_PID=$!
"$BIN/zchange-lab" --base-port "$PORT" --ready-file "$RUN/ready" "$ZC_ROOT/lab/demo/demo.lab" >"$RUN/lab.log" 2>&1 &
LAB_PID=$!
for _ in $(seq 1 150); do
  [ -f "$RUN/ready" ] && break
  kill -0 "$LAB_PID" 2>/dev/null || { cat "$RUN/lab.log" >&2; exit 1; }
  sleep 0.2
done
[ -f "$RUN/ready" ] || { echo "the demo lab did not start" >&2; cat "$RUN/lab.log" >&2; exit 1; }

# The demo workspace with the lab's ports moved to PORT; a private home so that nothing of the
# user's own settings (recent tasks, last workspace) is read or changed.
WS=$RUN/workspace
mkdir -p "$WS" "$RUN/home"
awk -v base="$PORT" '{
  while (match($0, /port="201[0-9][0-9]"/)) {
    p = substr($0, RSTART + 6, 5) - 20100 + base
    $0 = substr($0, 1, RSTART - 1) "port=\"" p "\"" substr($0, RSTART + RLENGTH)
  }
  print
}' "$ZC_ROOT/src/host/netdata/demo/inventory.xml" >"$WS/inventory.xml"
printf '[Access]\nTrustOnFirstUse=true\n' >"$WS/workspace.ini"

rm -rf "$OUT"
mkdir -p "$OUT"
# The demo lab's accounts are published in lab/demo/demo.lab.
PASSWORD=$(awk '$1 == "user" && $2 == "netops" { print $4; exit }' "$ZC_ROOT/lab/demo/demo.lab")
DISPLAY=$DISPLAY_NUM HOME=$RUN/home XDG_DATA_HOME=$RUN/home/data QT_QPA_PLATFORM=xcb \
  ZCHANGE_TOUR_PASSWORD=$PASSWORD \
  timeout 180 "$BIN/zchange" --workspace "$WS" --tour "$OUT" >"$RUN/app.log" 2>&1 || {
  echo "the tour failed:" >&2
  cat "$RUN/app.log" >&2
  exit 1
}
grep '^tour:' "$RUN/app.log" >&2 || true
echo "Pictures in $OUT:"
ls "$OUT"
