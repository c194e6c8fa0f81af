#!/bin/sh
# The fault campaign in full, run by hand: every cut point of a whole session on every kind of
# line with both serial backends, hundreds of signal moments, thousands of hostile files, the
# full and read-only disks; then every fuzz target for longer than the bounded run of
# scripts/test.sh. Prints the counts and the times from each fault to the door's end.
#
#   bench/fault_campaign.sh [seconds per fuzz target, default 60]
#
# The environment passes on to the campaign: KORVEX_FAULT_SEED=N picks other random moments and
# files, KORVEX_FAULT_JOBS=N the sessions run at once (tests/fault/campaign.h has the rest).
set -e
cd "$(dirname "$0")/.."
fuzz_seconds=${1:-60}

cmake -S . -B build-check -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVEX_SANITIZE=ON \
  -DKORVEX_WERROR=ON >/dev/null
cmake --build build-check
status=0
KORVEX_FAULT_FULL=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  build-check/bin/test_fault >build-check/fault-campaign.log 2>&1 || status=$?
grep -E '^\[fault\]|FAILED|PASSED' build-check/fault-campaign.log
if [ "$status" -ne 0 ]; then
  echo "the fault campaign failed; build-check/fault-campaign.log has the details"
  exit 1
fi

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DKORVEX_FUZZ=ON -DKORVEX_SANITIZE=ON -DKORVEX_TESTS=OFF \
  -DKORVEX_WERROR=ON >/dev/null
cmake --build build-fuzz
mkdir -p build-fuzz/artifacts
for target in build-fuzz/bin/fuzz_*; do
  name=$(basename "$target")
  if ! UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 "$target" -max_total_time="$fuzz_seconds" \
      -max_len=4096 -seed=1 -timeout=10 -artifact_prefix="$PWD/build-fuzz/artifacts/" \
      "$PWD/build-fuzz/fuzz-corpus/$name" >"build-fuzz/$name.long.log" 2>&1; then
    tail -40 "build-fuzz/$name.long.log"
    echo "$name failed; the input that broke it is in build-fuzz/artifacts/"
    exit 1
  fi
  echo "[fuzz] $name: $(grep -E '^Done' "build-fuzz/$name.long.log")"
done
