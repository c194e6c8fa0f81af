#!/bin/sh
# Makes sure the Debian packages the build and the tests need are installed: installs them with
# apt-get when run as root, otherwise prints the exact apt-get line and stops. Then installs the
# terminal renderer the caller-screen tests feed the door's bytes to (xterm.js, the npm package
# @xterm/headless, at the version tests/xterm/package-lock.json pins) into tests/xterm/.
set -e
cd "$(dirname "$0")/.."
packages="build-essential cmake ninja-build libgtest-dev libgmock-dev tmux telnet socat clang clang-format man-db groff-base lintian nodejs $*"
# Debian's npm comes apart from its nodejs; a nodejs of another origin may bring npm along.
command -v npm >/dev/null 2>&1 || packages="$packages npm"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing:$missing"
    DEBIAN_FRONTEND=noninteractive apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
  else
    echo "These packages are missing. Install them with:"
    echo "  sudo apt-get install -y$missing"
    exit 1
  fi
fi

# Only for the tests, and only here: nothing of it is built into or installed with the programs.
# Without it the tests that need it are skipped on a developer's machine and fail under CI.
if [ ! -f tests/xterm/node_modules/@xterm/headless/package.json ]; then
  if ! (cd tests/xterm && npm ci --no-audit --no-fund --loglevel=error); then
    echo "deps.sh: could not install @xterm/headless for the tests (npm ci in tests/xterm)" >&2
  fi
fi
