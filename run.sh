#!/usr/bin/env bash
# Installs what is missing, builds, and starts ZChange.
#   ./run.sh                      the demo: the simulated network of lab/demo on 127.0.0.1 and a
#                                 demo workspace whose inventory lists its devices
#   ./run.sh --workspace DIR ...  your own workspace (real devices); no lab is started
set -euo pipefail
ZC_ROOT=$(cd "$(dirname "$0")" && pwd)
source "$ZC_ROOT/scripts/setup.sh"
zc_install_deps
ZC_BUILD_TARGETS="zchange zchange-lab" zc_build build RelWithDebInfo -DZCHANGE_TESTS=ON

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found (DISPLAY and WAYLAND_DISPLAY are unset): ZChange is a desktop program." >&2
  echo "Run it from a desktop session, or under Xvfb (xvfb-run ./run.sh)." >&2
  exit 1
fi

BIN="$ZC_ROOT/build/bin"
for arg in "$@"; do
  case "$arg" in
    -w|--workspace|--workspace=*) exec "$BIN/zchange" "$@" ;;
  esac
done

# The demo lab: device i listens on 20100+2i (SSH) and 20101+2i (telnet), as the demo
# inventory expects. It is stopped when ZChange exits.
DEMO_WS=${ZCHANGE_DEMO_WORKSPACE:-${XDG_DATA_HOME:-$HOME/.local/share}/zchange/workspaces/Demo}
RUN_DIR=$(mktemp -d)
LAB_PID=
cleanup() {
  [ -n "$LAB_PID" ] && kill -TERM "$LAB_PID" 2>/dev/null && wait "$LAB_PID" 2>/dev/null
  rm -rf "$RUN_DIR"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

"$BIN/zchange-lab" --base-port 20100 --ready-file "$RUN_DIR/ready" "$ZC_ROOT/lab/demo/demo.lab" \
  >"$RUN_DIR/lab.log" 2>&1 &
LAB_PID=$!
for _ in $(seq 1 150); do
  [ -f "$RUN_DIR/ready" ] && break
  if ! kill -0 "$LAB_PID" 2>/dev/null; then
    LAB_PID=
    echo "The demo lab did not start:" >&2
    cat "$RUN_DIR/lab.log" >&2
    exit 1
  fi
  sleep 0.2
done
if [ ! -f "$RUN_DIR/ready" ]; then
  echo "The demo lab did not become ready within 30 seconds:" >&2
  cat "$RUN_DIR/lab.log" >&2
  exit 1
fi
echo "Demo lab ready on 127.0.0.1 (ports 20100 and up); demo workspace: $DEMO_WS"
"$BIN/zchange" --workspace "$DEMO_WS" --demo "$@"
