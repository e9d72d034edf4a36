# Shared by the scripts: installs what the builds need and configures/builds presets.
# shellcheck shell=bash

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="$(nproc 2>/dev/null || echo 2)"

NEEDED_PACKAGES=(cmake make g++ clang libclang-rt-14-dev googletest libgtest-dev
  libbenchmark-dev libssl-dev g++-mingw-w64-x86-64-posix wine64 wine xvfb xauth x11-apps
  imagemagick netcat-openbsd wixl msitools iproute2 util-linux)

# Installs the missing packages with apt-get (as root, or through sudo).
ensure_packages() {
  local missing=()
  for p in "${NEEDED_PACKAGES[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq \
    "${missing[@]}" >/dev/null
}

# build_preset NAME [TARGET...]: configure once, then build.
build_preset() {
  local preset="$1"; shift
  if [ ! -f "$ROOT/build/$preset/CMakeCache.txt" ]; then
    cmake --preset "$preset" -S "$ROOT" >/dev/null || return 1
  fi
  if [ $# -gt 0 ]; then
    cmake --build "$ROOT/build/$preset" -j "$JOBS" --target "$@"
  else
    cmake --build "$ROOT/build/$preset" -j "$JOBS"
  fi
}

# The Wine environment of the windows build: a private prefix, quiet, and the
# firewall stand-in preferred over Wine's own netsh.exe and powershell.exe.
wine_env() {
  export WINEPREFIX="$ROOT/build/windows/wineprefix"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="netsh.exe,powershell.exe=n;mscoree,mshtml="
}

# Starts a private virtual display and exports DISPLAY; XVFB_PID for cleanup.
start_xvfb() {
  local n=90
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  XVFB_PID=$!
  export DISPLAY=":$n"
  for _ in $(seq 1 50); do
    [ -e "/tmp/.X11-unix/X$n" ] && return 0
    sleep 0.1
  done
  echo "Xvfb did not start" >&2
  return 1
}
