#!/usr/bin/env bash
# Installs what is missing, builds, and starts ZChange on the default workspace.
set -euo pipefail
ZC_ROOT=$(cd "$(dirname "$0")" && pwd)
source "$ZC_ROOT/scripts/setup.sh"
zc_install_deps
zc_build build RelWithDebInfo -DZCHANGE_TESTS=OFF

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found (DISPLAY and WAYLAND_DISPLAY are unset): ZChange is a desktop program." >&2
  echo "Run it from a desktop session, or set QT_QPA_PLATFORM=offscreen to start it without a window." >&2
  exit 1
fi
exec "$ZC_ROOT/build/bin/zchange" "$@"
