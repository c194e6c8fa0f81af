#!/bin/sh
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test, then
# fuzzes the configuration and drop-file readers for a bounded number of inputs.
set -e
cd "$(dirname "$0")/.."
./scripts/deps.sh
cmake -S . -B build-check -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVEX_SANITIZE=ON -DKORVEX_WERROR=ON
cmake --build build-check
cd build-check
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --output-on-failure -j "$(nproc)" "$@"
cd ..

# A bounded fuzz run of the configuration step and of every drop-file reader, in a clang build
# of its own: no crash, no sanitizer report, no text field past its capacity.
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DKORVEX_FUZZ=ON -DKORVEX_SANITIZE=ON -DKORVEX_TESTS=OFF \
  -DKORVEX_WERROR=ON
cmake --build build-fuzz
mkdir -p build-fuzz/artifacts
for target in build-fuzz/bin/fuzz_*; do
  name=$(basename "$target")
  # The targets work in a scratch directory of their own, so the paths they get are absolute.
  if ! UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 "$target" -runs=4000 -max_len=4096 \
      -seed=1 -timeout=10 -artifact_prefix="$PWD/build-fuzz/artifacts/" \
      "$PWD/build-fuzz/fuzz-corpus/$name" >"build-fuzz/$name.log" 2>&1; then
    tail -40 "build-fuzz/$name.log"
    echo "$name failed; the input that broke it is in build-fuzz/artifacts/"
    exit 1
  fi
  echo "$name: $(grep -E '^Done' "build-fuzz/$name.log")"
done
