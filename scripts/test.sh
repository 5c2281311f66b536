#!/usr/bin/env bash
# Sets everything up, then builds and runs the whole test suite twice: a normal build and an
# AddressSanitizer + UndefinedBehaviorSanitizer build. Exits non-zero when anything fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" --no-build

jobs=$(nproc)
status=0
run_suite() {
  local dir=$1
  shift
  echo "== $dir"
  cmake -S "$root" -B "$root/$dir" "$@" >/dev/null
  # suite_targets / suite_tests (optional): build only these targets, run only matching tests.
  cmake --build "$root/$dir" -j "$jobs" ${suite_targets:+--target $suite_targets}
  (cd "$root/$dir" && ctest --output-on-failure -j "$jobs" ${suite_tests:+-R "$suite_tests"}) ||
    status=1
}

run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo
ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DORBIN_SANITIZE=ON -DORBIN_BENCH=OFF
# ThreadSanitizer build of the programs whose code runs threads.
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
suite_targets="test_core test_graph test_platform" suite_tests='^(test_core|test_graph|test_platform)$' \
  run_suite build-tsan -DCMAKE_BUILD_TYPE=Debug -DORBIN_TSAN=ON -DORBIN_BENCH=OFF

# libFuzzer build (clang): replay every seed corpus, then a short bounded fuzz run per target.
fuzz_targets=()
for src in "$root"/tests/fuzz/fuzz_*.cpp; do
  [ -e "$src" ] && fuzz_targets+=("$(basename "$src" .cpp)")
done
if [ ${#fuzz_targets[@]} -gt 0 ]; then
  echo "== build-fuzz"
  CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DORBIN_FUZZ=ON -DORBIN_BENCH=OFF >/dev/null
  cmake --build "$root/build-fuzz" -j "$jobs" --target "${fuzz_targets[@]}" ub_probe
  export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
  # Undefined behaviour must stop a fuzz run: the probe's planted overflow has to end it.
  probe=$(mktemp -d)
  echo x >"$probe/input"
  if ! "$root/build-fuzz/bin/ub_probe" "$probe/input" >"$probe/log" 2>&1 &&
    grep -q "runtime error" "$probe/log"; then
    echo "fuzz ub_probe: stops on undefined behaviour"
  else
    echo "fuzz ub_probe: FAILED (the fuzz build lets undefined behaviour go on)"
    status=1
  fi
  rm -rf "$probe"
  fuzz_seconds=${ORBIN_FUZZ_SECONDS:-10}
  for target in "${fuzz_targets[@]}"; do
    name=${target#fuzz_}
    corpus="$root/tests/fuzz/corpus/$name"
    scratch=$(mktemp -d)
    mkdir "$scratch/new"
    if "$root/build-fuzz/bin/$target" -runs=0 "$corpus" >"$scratch/log" 2>&1 &&
      "$root/build-fuzz/bin/$target" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 \
        -artifact_prefix="$scratch/" "$scratch/new" "$corpus" >>"$scratch/log" 2>&1; then
      echo "fuzz $name: ok"
    else
      echo "fuzz $name: FAILED"
      tail -40 "$scratch/log"
      # Keep what the fuzzer found, to reproduce with: build-fuzz/bin/fuzz_NAME FILE
      mkdir -p "$root/build-fuzz/artifacts"
      cp "$scratch"/crash-* "$scratch"/leak-* "$scratch"/timeout-* "$root/build-fuzz/artifacts/" 2>/dev/null || true
      status=1
    fi
    rm -rf "$scratch"
  done
fi

if [ $status -ne 0 ]; then
  echo "test: FAILED"
else
  echo "test: all suites passed"
fi
exit $status
