#!/bin/sh
# Builds the programs and starts a local showdisc session on a scratch copy of examples/.
set -e
cd "$(dirname "$0")/.."
./scripts/deps.sh
cmake -S . -B build -G Ninja -DKORVEX_TESTS=OFF
cmake --build build
scratch=$(mktemp -d "${TMPDIR:-/tmp}/discora-demo.XXXXXX")
cp -r examples/. "$scratch/"
echo "Scratch node directory: $scratch"
cd "$scratch"
exec "$OLDPWD/build/bin/showdisc" "$@"
