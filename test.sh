#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite headless.
set -euo pipefail
ZC_ROOT=$(cd "$(dirname "$0")" && pwd)
source "$ZC_ROOT/scripts/setup.sh"
zc_install_deps
zc_build build RelWithDebInfo -DZCHANGE_TESTS=ON
export QT_QPA_PLATFORM=offscreen
cd "$ZC_ROOT/build"
ctest --output-on-failure -j "$(nproc)" "$@"
