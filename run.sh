#!/usr/bin/env bash
# Installs what is missing, builds, and starts ZChange.
#   ./run.sh                      the demo: the simulated network of lab/demo on 127.0.0.1 and a
#                                 demo workspace whose inventory lists its devices
#   ./run.sh --workspace DIR ...  your own workspace (real devices); no lab is started
#   ./run.sh --demo               no window: makes the demo change task and carries it through
#                                 the whole workflow headless (zchange run) against the demo lab
set -euo pipefail
ZC_ROOT=$(cd "$(dirname "$0")" && pwd)
source "$ZC_ROOT/scripts/setup.sh"
zc_install_deps
ZC_BUILD_TARGETS="zchange zchange-lab" zc_build build RelWithDebInfo -DZCHANGE_TESTS=ON

HEADLESS_DEMO=
for arg in "$@"; do
  [ "$arg" = "--demo" ] && HEADLESS_DEMO=1
done

if [ -z "$HEADLESS_DEMO" ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found (DISPLAY and WAYLAND_DISPLAY are unset): ZChange is a desktop program." >&2
  echo "  ./run.sh --demo      runs the demo change from start to end without a window" >&2
  echo "  xvfb-run ./run.sh    opens ZChange under Xvfb (a virtual display)" >&2
  exit 1
fi

BIN="$ZC_ROOT/build/bin"
for arg in "$@"; do
  case "$arg" in
    -w|--workspace|--workspace=*) exec "$BIN/zchange" "$@" ;;
  esac
done

# The demo lab: device i listens on 20100+2i (SSH) and 20101+2i (telnet), as the demo
# inventory expects. ZCHANGE_DEMO_BASE_PORT moves the lab; only a demo workspace made with the same
# base port (a fresh ZCHANGE_DEMO_WORKSPACE with --demo) finds it there. It is stopped when ZChange exits.
DEMO_WS=${ZCHANGE_DEMO_WORKSPACE:-${XDG_DATA_HOME:-$HOME/.local/share}/zchange/workspaces/Demo}
RUN_DIR=$(mktemp -d)
LAB_PID=
cleanup() {
  [ -n "$LAB_PID" ] && kill -TERM "$LAB_PID" 2>/dev/null && wait "$LAB_PID" 2>/dev/null
  rm -rf "$RUN_DIR"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

BASE_PORT=${ZCHANGE_DEMO_BASE_PORT:-20100}
"$BIN/zchange-lab" --base-port "$BASE_PORT" --ready-file "$RUN_DIR/ready" "$ZC_ROOT/lab/demo/demo.lab" \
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
echo "Demo lab ready on 127.0.0.1 (ports $BASE_PORT and up); demo workspace: $DEMO_WS"

if [ -n "$HEADLESS_DEMO" ]; then
  # A fresh demo task per run, with its change document beside it. The lab's host key is
  # vouched for from its own public key file: the runner never trusts an unknown key.
  OUT="$DEMO_WS/demo-runs/$(date +%Y%m%d-%H%M%S)"
  mkdir -p "$OUT"
  "$BIN/zchange" demo-task --workspace "$DEMO_WS" --task "$OUT/guest-vlan-30.zchange" --base-port "$BASE_PORT" \
    --lab-key "$ZC_ROOT/lab/demo/ssh_host_ed25519_key.pub" >/dev/null
  # The demo lab's own test account (lab/demo/demo.lab); passed in the environment, never as an argument.
  set +e
  ZCHANGE_PASSWORD=Demo-Netops-1 "$BIN/zchange" run "$OUT/guest-vlan-30.zchange" --workspace "$DEMO_WS" \
    --document "$OUT/guest-vlan-30.docx" --pace prompt --yes
  RC=$?
  set -e
  echo
  echo "Task file: $OUT/guest-vlan-30.zchange"
  echo "  (see its runs on the timeline: build/bin/zchange --workspace \"$DEMO_WS\" --open \"$OUT/guest-vlan-30.zchange\")"
  [ -f "$OUT/guest-vlan-30.docx" ] && echo "Document:  $OUT/guest-vlan-30.docx"
  echo "(The demo lab forgets the change when it stops, which it does now.)"
  exit $RC
fi
"$BIN/zchange" --workspace "$DEMO_WS" --demo "$@"
