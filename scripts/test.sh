#!/bin/sh
# The full test run, in stages that each report on their own: every test (ctest) in a build with
# AddressSanitizer and UndefinedBehaviorSanitizer; a bounded fuzz run of the configuration and
# drop-file readers in a clang build; and the tree's sources against
# .clang-format. A stage that fails does not keep the next from running; the run ends non-zero
# when any stage failed. Arguments go to ctest.
set -u
cd "$(dirname "$0")/.." || exit 1
./scripts/deps.sh || exit 1

# --- ctest -------------------------------------------------------------------------------------
ctest_result=passed
if ! cmake -S . -B build-check -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVEX_SANITIZE=ON \
    -DKORVEX_WERROR=ON; then
  ctest_result="FAILED (configure)"
elif ! cmake --build build-check; then
  ctest_result="FAILED (build)"
elif ! (cd build-check && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --output-on-failure -j "$(nproc)" "$@"); then
  ctest_result=FAILED
fi

# --- fuzz --------------------------------------------------------------------------------------
# A bounded fuzz run of the configuration step and of every drop-file reader, in a clang build
# of its own: no crash, no sanitizer report, no text field past its capacity.
fuzz_result=passed
if ! cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DKORVEX_FUZZ=ON -DKORVEX_SANITIZE=ON -DKORVEX_TESTS=OFF \
    -DKORVEX_WERROR=ON; then
  fuzz_result="FAILED (configure)"
elif ! cmake --build build-fuzz; then
  fuzz_result="FAILED (build)"
else
  mkdir -p build-fuzz/artifacts
  broken=""
  for target in build-fuzz/bin/fuzz_*; do
    name=$(basename "$target")
    # The targets work in a scratch directory of their own, so the paths they get are absolute.
    if UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 "$target" -runs=4000 -max_len=4096 \
        -seed=1 -timeout=10 -artifact_prefix="$PWD/build-fuzz/artifacts/" \
        "$PWD/build-fuzz/fuzz-corpus/$name" >"build-fuzz/$name.log" 2>&1; then
      echo "$name: $(grep -E '^Done' "build-fuzz/$name.log")"
    else
      tail -40 "build-fuzz/$name.log"
      echo "$name failed; the input that broke it is in build-fuzz/artifacts/"
      broken="$broken $name"
    fi
  done
  [ -z "$broken" ] || fuzz_result="FAILED:$broken"
fi

# --- format ------------------------------------------------------------------------------------
# Every C and C++ source of the tree as .clang-format has it. KORVEX_FORMAT_CHECK=0 leaves it out.
format_result="off (KORVEX_FORMAT_CHECK=0)"
if [ "${KORVEX_FORMAT_CHECK:-1}" = 1 ]; then
  if ! command -v clang-format >/dev/null 2>&1; then
    format_result="FAILED (clang-format is missing: scripts/deps.sh installs it)"
  else
    # The files git knows, or outside a checkout every source but the build trees'.
    sources=$(git ls-files '*.c' '*.cpp' '*.h' 2>/dev/null) ||
      sources=$(find . -path './build*' -prune -o -type f \( -name '*.c' -o -name '*.cpp' \
        -o -name '*.h' \) -print)
    unformatted=""
    for source in $sources; do
      clang-format --dry-run -Werror "$source" >/dev/null 2>&1 || unformatted="$unformatted $source"
    done
    if [ -z "$unformatted" ]; then
      format_result=passed
    else
      echo "Not formatted as .clang-format has it (clang-format -i FILE mends one):"
      for source in $unformatted; do
        echo "  $source"
      done
      format_result="FAILED ($(echo $unformatted | wc -w) files)"
    fi
  fi
fi

echo
echo "ctest:  $ctest_result"
echo "fuzz:   $fuzz_result"
echo "format: $format_result"
case "$ctest_result $fuzz_result $format_result" in
  *FAILED*) exit 1 ;;
esac
exit 0
