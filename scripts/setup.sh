# Sourced by run.sh and test.sh: makes sure the build dependencies are installed, then
# configures and builds into build/. On a machine without them, root installs them with
# apt-get; anybody else gets the exact line to run.
ZC_PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache git
  qt6-base-dev qt6-qpa-plugins libgl-dev
  libboost-regex-dev libpugixml-dev libzip-dev libssh-dev libtelnet-dev libvterm-dev libdtl-dev
  libgtest-dev libgmock-dev libbenchmark-dev qtkeychain-qt6-dev
  openssh-client sshpass zip unzip libxml2-utils tzdata python3-netmiko
  libreoffice-writer-nogui poppler-utils
)

zc_missing_packages() {
  local p missing=()
  for p in "${ZC_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  echo "${missing[@]}"
}

zc_install_deps() {
  local missing
  missing=$(zc_missing_packages)
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "ZChange needs these packages. Install them, then run this script again:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y --no-install-recommends $missing" >&2
    return 1
  fi
  echo "Installing: $missing"
  export DEBIAN_FRONTEND=noninteractive
  # Package lists may be missing on a fresh machine; update before installing when an
  # install from the current lists fails.
  if ! apt-get install -y --no-install-recommends $missing; then
    apt-get update && apt-get install -y --no-install-recommends $missing || return 1
  fi
}

# run.sh and test.sh configure build/ alike (tests on), so that running one after the other
# neither reconfigures nor relinks; ZC_BUILD_TARGETS limits what is built (run.sh: the app and
# the lab only).
zc_build() {
  local dir=${1:-build} type=${2:-RelWithDebInfo}; shift 2 || true
  cmake -S "$ZC_ROOT" -B "$ZC_ROOT/$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null || return 1
  local targets=()
  [ -n "${ZC_BUILD_TARGETS:-}" ] && targets=(--target $ZC_BUILD_TARGETS)
  cmake --build "$ZC_ROOT/$dir" -j "$(nproc)" "${targets[@]}"
}
