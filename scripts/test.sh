#!/usr/bin/env bash
# Sets everything up, checks the layering of the includes, then builds and runs the whole test
# suite four ways: a normal build, an AddressSanitizer + UndefinedBehaviorSanitizer build, a
# ThreadSanitizer build of the threaded suites and a libFuzzer build (clang). Every build treats
# compiler warnings as errors (ORBIN_WERROR). Exits non-zero when anything fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" --no-build

jobs=$(nproc)
status=0
# The layering: which code may include which headers (the rules are at the top of the script).
bash "$root/scripts/check_includes.sh" || status=1
run_suite() {
  local dir=$1 began=$SECONDS
  shift
  echo "== $dir"
  cmake -S "$root" -B "$root/$dir" -DORBIN_WERROR=ON "$@" >/dev/null
  # suite_targets / suite_tests (optional): build only these targets, run only matching tests.
  cmake --build "$root/$dir" -j "$jobs" ${suite_targets:+--target $suite_targets}
  (cd "$root/$dir" && ctest --output-on-failure -j "$jobs" ${suite_tests:+-R "$suite_tests"}) ||
    status=1
  echo "== $dir: $((SECONDS - began)) s"
}

run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo
ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DORBIN_SANITIZE=ON -DORBIN_BENCH=OFF
# ThreadSanitizer build of the programs whose code runs threads.
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp" \
suite_targets="test_core test_graph test_platform" suite_tests='^(test_core|test_graph|test_platform)$' \
  run_suite build-tsan -DCMAKE_BUILD_TYPE=Debug -DORBIN_TSAN=ON -DORBIN_BENCH=OFF

# libFuzzer build (clang): replay every seed corpus, then a short bounded fuzz run per target.
fuzz_targets=()
for src in "$root"/tests/fuzz/fuzz_*.cpp; do
  [ -e "$src" ] && fuzz_targets+=("$(basename "$src" .cpp)")
done
if [ ${#fuzz_targets[@]} -gt 0 ]; then
  echo "== build-fuzz"
  fuzz_began=$SECONDS
  CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DORBIN_FUZZ=ON -DORBIN_BENCH=OFF -DORBIN_WERROR=ON >/dev/null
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
  echo "== build-fuzz: $((SECONDS - fuzz_began)) s"
fi

# CI allows 90 minutes; the whole run is meant to stay well under 60 on 2 cores.
echo "== all: $SECONDS s on $jobs cores"
if [ $status -ne 0 ]; then
  echo "test: FAILED"
else
  echo "test: all suites passed"
fi
exit $status
