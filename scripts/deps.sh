#!/bin/sh
# Makes sure the Debian packages the build and the tests need are installed: installs them with
# apt-get when run as root, otherwise prints the exact apt-get line and stops.
set -e
packages="build-essential cmake ninja-build libgtest-dev libgmock-dev tmux telnet socat clang clang-format man-db groff-base lintian $*"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  echo "Installing:$missing"
  DEBIAN_FRONTEND=noninteractive apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
else
  echo "These packages are missing. Install them with:"
  echo "  sudo apt-get install -y$missing"
  exit 1
fi
