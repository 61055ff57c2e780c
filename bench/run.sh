#!/usr/bin/env bash
# bench/run.sh NAME: builds the benchmark NAME in Release into build-bench/ and runs it.
# The last line printed is the benchmark's result line:
#   NAME: ours <figure> <unit>, reference <figure> <unit>, ratio <ours/reference>
# (or "NAME: ours <figure> <unit>" where there is no reference tool).
set -euo pipefail
if [ $# -lt 1 ]; then
  echo "usage: bench/run.sh NAME [arguments for the benchmark]" >&2
  echo "benchmarks:" $(cd "$(dirname "$0")" && ls -d */ 2>/dev/null | tr -d /) >&2
  exit 2
fi
NAME=$1
shift
ZC_ROOT=$(cd "$(dirname "$0")/.." && pwd)
BENCH_DIR=$ZC_ROOT/bench/$NAME
if [ ! -d "$BENCH_DIR" ]; then
  echo "bench/run.sh: no benchmark named \"$NAME\"" >&2
  exit 2
fi
source "$ZC_ROOT/scripts/setup.sh"
zc_install_deps
BUILD=$ZC_ROOT/build-bench
cmake -S "$ZC_ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZCHANGE_BENCH=ON -DZCHANGE_TESTS=OFF >/dev/null
if [ -f "$BENCH_DIR/CMakeLists.txt" ]; then
  TARGET=bench_${NAME//-/_}
  cmake --build "$BUILD" --target "$TARGET" -j "$(nproc)" >/dev/null
  export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
  exec "$BUILD/bin/$TARGET" --name "$NAME" "$@"
elif [ -x "$BENCH_DIR/run.sh" ]; then
  exec "$BENCH_DIR/run.sh" "$BUILD" "$@"
else
  echo "bench/run.sh: bench/$NAME has neither a CMakeLists.txt nor a run.sh" >&2
  exit 2
fi
