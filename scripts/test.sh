#!/usr/bin/env bash
# The test command: installs what is missing, builds, starts the test services and runs every test
# (the window's tests on a private Xvfb display), builds the Debian package beside those tests and
# checks it, then the non-GUI tests again under AddressSanitizer + UndefinedBehaviorSanitizer, the
# connection pool tests under ThreadSanitizer, then each fuzz target briefly. Any failing step
# fails the whole run; the services and the steps still running beside the tests are stopped on
# every exit.
#
#   bash scripts/test.sh
#
# For local use, steps can be skipped (CI runs them all):
#   ZEL_SKIP_SETUP=1  ZEL_SKIP_PACKAGE=1  ZEL_SKIP_ASAN=1  ZEL_SKIP_TSAN=1  ZEL_SKIP_FUZZ=1
# ZEL_FUZZ_SECONDS (default 20) is each fuzz target's run time; ZEL_JOBS (default 2) the build
# parallelism, ZEL_TEST_JOBS (default twice ZEL_JOBS) the number of test cases run at once. Build
# directories: build/ (gcc), build-asan/ (clang: sanitizers and fuzz targets) and build-tsan/ in the
# repository root.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$ZEL_ROOT"

STEP_NAMES=()
STEP_RESULTS=()
CURRENT_STEP=""
CURRENT_START=0
CURRENT_CPU_START=0
RUN_START=$SECONDS
TESTS_PASSED=0
TESTS_FAILED=0
SERVICES_DIR=""
BACKGROUND_PIDS=()

banner() { printf '\n==== %s ====\n' "$*"; }

# CPU seconds (user + system) used so far by the finished children of this shell: with the wall
# time it tells a slow step from a loaded machine.
children_cpu_seconds() {
  local fields
  read -r -a fields <"/proc/$$/stat"
  # Fields 16 and 17 (cutime, cstime) in clock ticks; the name in field 2 has no blanks here.
  echo $(((fields[15] + fields[16]) / $(getconf CLK_TCK)))
}

begin_step() {
  CURRENT_STEP=$1
  CURRENT_START=$SECONDS
  CURRENT_CPU_START=$(children_cpu_seconds)
  banner "$1"
}

end_step() {
  STEP_NAMES+=("$CURRENT_STEP")
  STEP_RESULTS+=("ok ($((SECONDS - CURRENT_START)) s, CPU $(($(children_cpu_seconds) - CURRENT_CPU_START)) s)")
  CURRENT_STEP=""
}

skip_step() {
  STEP_NAMES+=("$1")
  STEP_RESULTS+=("skipped ($2)")
}

# Test cases mostly wait: on a server, on a child program, or on a clock (the cases that stop or
# freeze a server do so on servers of their own and run beside the rest). Twice as many cases as
# cores keep both cores busy; ZEL_TEST_JOBS sets another number.
readonly TEST_JOBS=${ZEL_TEST_JOBS:-$((ZEL_JOBS * 2))}

# start_background NAME COMMAND...: runs a compile-bound step (a program or a function of this
# script) beside the test cases, which mostly wait and leave the cores idle; its standard output
# goes to build/NAME.out and its standard error to build/NAME.log. With job control on for the
# start, the command runs in a process group of its own, which finish() stops whole on an early
# exit; its process id is left in BACKGROUND_PID.
start_background() {
  local name=$1
  shift
  set -m
  "$@" >"build/$name.out" 2>"build/$name.log" &
  BACKGROUND_PID=$!
  set +m
  BACKGROUND_PIDS+=("$BACKGROUND_PID")
  printf 'started beside the tests: %s (log: build/%s.log)\n' "$name" "$name"
}

# wait_background NAME PID: waits for a step started by start_background; on failure prints the
# end of its log and returns its status.
wait_background() {
  local name=$1 pid=$2 status=0
  wait "$pid" || status=$?
  if ((status != 0)); then
    printf '%s failed (exit status %d); the end of build/%s.log:\n' "$name" "$status" "$name"
    tail -n 40 "build/$name.log"
  fi
  return "$status"
}

# Runs ctest with the given arguments, keeps its output, and adds its counts to the totals.
run_ctest() {
  local logfile=$1 status=0 line
  shift
  ctest --output-on-failure --no-tests=error -j "$TEST_JOBS" --timeout 300 "$@" 2>&1 \
    | tee "$logfile" || status=$?
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$logfile" | tail -n 1)
  if [[ "$line" =~ ([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+) ]]; then
    TESTS_FAILED=$((TESTS_FAILED + BASH_REMATCH[1]))
    TESTS_PASSED=$((TESTS_PASSED + BASH_REMATCH[2] - BASH_REMATCH[1]))
  fi
  return "$status"
}

finish() {
  local status=$? i
  trap - EXIT INT TERM
  for i in "${BACKGROUND_PIDS[@]}"; do
    kill -- "-$i" 2>/dev/null || true
    wait "$i" 2>/dev/null || true
  done
  if [[ -n "$CURRENT_STEP" ]]; then
    STEP_NAMES+=("$CURRENT_STEP")
    STEP_RESULTS+=("FAILED ($((SECONDS - CURRENT_START)) s)")
  fi
  stop_xvfb
  if [[ -n "$SERVICES_DIR" ]]; then
    bash "$ZEL_ROOT/scripts/services.sh" stop "$SERVICES_DIR" || status=1
  fi
  banner "summary"
  for i in "${!STEP_NAMES[@]}"; do
    printf '  %-32s %s\n' "${STEP_NAMES[$i]}" "${STEP_RESULTS[$i]}"
  done
  printf '  %-32s %d s\n' "total" "$((SECONDS - RUN_START))"
  if ((status == 0)); then
    printf 'test.sh: all steps passed\n'
  else
    printf 'test.sh: FAILED (exit status %d)\n' "$status"
  fi
  # The counts of both test runs together (the sanitizer run repeats the non-GUI tests).
  printf 'tests: %d passed, %d failed\n' "$TESTS_PASSED" "$TESTS_FAILED"
  exit "$status"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# a. packages
if [[ "${ZEL_SKIP_SETUP:-}" == 1 ]]; then
  skip_step "setup" "ZEL_SKIP_SETUP=1"
else
  begin_step "setup"
  bash scripts/setup.sh
  end_step
fi

# b. the normal build, every target
begin_step "build (build/)"
configure_and_build build -
end_step

# c0. the Debian package is built (two programs only, through ccache) beside the tests below, and
# checked after them
if [[ "${ZEL_SKIP_PACKAGE:-}" != 1 ]]; then
  start_background package bash scripts/package.sh
  PACKAGE_PID=$BACKGROUND_PID
fi

# c. the test services, stopped by finish() whatever happens
begin_step "start services"
SERVICES_DIR=$(mktemp -d /tmp/zel-services.XXXXXX)
bash scripts/services.sh start "$SERVICES_DIR" >/dev/null
source "$SERVICES_DIR/env.sh"
end_step

# d. every non-GUI test
begin_step "tests (build/)"
run_ctest build/ctest.log --test-dir build -LE '^gui$'
end_step

# d2. the window's tests on a private Xvfb display; their screenshots stay in build/artifacts/app
begin_step "GUI tests (build/, Xvfb)"
start_xvfb build/xvfb.log
DISPLAY="$XVFB_DISPLAY" run_ctest build/ctest-gui.log --test-dir build -L '^gui$'
stop_xvfb
end_step

# d3. the Debian package, built beside the tests (c0): lintian, then unpacked into a throwaway root
# and checked there. The step's time is what the tests left of the build, plus the check.
if [[ "${ZEL_SKIP_PACKAGE:-}" == 1 ]]; then
  skip_step "package" "ZEL_SKIP_PACKAGE=1"
else
  begin_step "package (build/package/, lintian, throwaway root)"
  wait_background package "$PACKAGE_PID"
  cat build/package.log
  deb=$(tail -n 1 build/package.out)
  bash scripts/check_package.sh "$deb"
  end_step
fi

# The instrumented trees are compiled at -O1 with line tables only: ASan's reports keep their
# file:line stacks, and compiling takes far less time than at -O2 with full debug information (the
# test programs' own code at -O0, as in every tree: tests/CMakeLists.txt).
# NDEBUG as in the normal build, so both run the same code.
SANITIZER_BUILD_TYPE=(-DCMAKE_BUILD_TYPE=Debug "-DCMAKE_C_FLAGS_DEBUG=-O1 -g1 -DNDEBUG"
  "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1 -DNDEBUG")

# e. one clang tree with ASan + UBSan and libFuzzer's coverage: the non-GUI tests run again in it,
# and the fuzz targets are built from the same objects (one compile of the libraries for both).
# Warnings are held to zero by the normal build, not by the instrumented one.
if [[ "${ZEL_SKIP_ASAN:-}" == 1 && "${ZEL_SKIP_FUZZ:-}" == 1 ]]; then
  skip_step "sanitizer build (build-asan/)" "ZEL_SKIP_ASAN=1 ZEL_SKIP_FUZZ=1"
else
  begin_step "sanitizer build (build-asan/, clang)"
  asan_targets=()
  [[ "${ZEL_SKIP_ASAN:-}" == 1 ]] || asan_targets+=(nongui_test_programs)
  [[ "${ZEL_SKIP_FUZZ:-}" == 1 ]] || asan_targets+=(fuzz_targets)
  CC=clang CXX=clang++ configure_and_build build-asan "${asan_targets[0]}" \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZEL_SANITIZE=ON -DZEL_BUILD_FUZZ=ON \
    -DZEL_BUILD_BENCH=OFF -DZEL_WERROR=OFF -DZEL_CHECK_CONTRACTS=ON "${SANITIZER_BUILD_TYPE[@]}"
  for target in "${asan_targets[@]:1}"; do
    cmake --build build-asan -j "$ZEL_JOBS" --target "$target"
  done
  end_step
fi

# f0. the thread-sanitizer tree (f) compiles beside the sanitizer tests. Only the connection pool
# tests' program is built, in its own tree. This tree compiles file by file, not in batches: a
# source that leans on another's includes fails here.
if [[ "${ZEL_SKIP_TSAN:-}" != 1 ]]; then
  start_background tsan-build configure_and_build build-tsan dataaccess_pool_tests \
    -DZEL_BUILD_BENCH=OFF -DZEL_WERROR=OFF \
    "-DCMAKE_CXX_FLAGS=-fsanitize=thread -fno-omit-frame-pointer" "-DCMAKE_C_FLAGS=-fsanitize=thread" \
    -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_UNITY_BUILD=OFF "${SANITIZER_BUILD_TYPE[@]}"
  TSAN_BUILD_PID=$BACKGROUND_PID
fi

if [[ "${ZEL_SKIP_ASAN:-}" == 1 ]]; then
  skip_step "sanitizer tests" "ZEL_SKIP_ASAN=1"
else
  begin_step "sanitizer tests (build-asan/)"
  # The cases that mostly wait on a clock (a statement outlasting the liveness checks, a program's
  # end after a frozen server) run once, in the normal tree: the sanitizers add nothing to a wait.
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_ctest build-asan/ctest.log --test-dir build-asan -L nongui \
    -E '^(BusyServer|FrozenExitTest)[.]'
  end_step
fi

# f. the connection pool tests under ThreadSanitizer (the pool is the one place two threads meet),
# from the tree built beside the sanitizer tests (f0)
if [[ "${ZEL_SKIP_TSAN:-}" == 1 ]]; then
  skip_step "thread sanitizer build+tests" "ZEL_SKIP_TSAN=1"
else
  begin_step "thread sanitizer build (build-tsan/)"
  wait_background tsan-build "$TSAN_BUILD_PID"
  end_step
  begin_step "thread sanitizer tests (build-tsan/)"
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    run_ctest build-tsan/ctest.log --test-dir build-tsan -R '^Pool(Test|Parameters)\.'
  end_step
fi

# g. fuzz targets, briefly, from the sanitizer tree
if [[ "${ZEL_SKIP_FUZZ:-}" == 1 ]]; then
  skip_step "fuzz runs" "ZEL_SKIP_FUZZ=1"
else
  begin_step "fuzz runs"
  bash scripts/fuzz.sh build-asan
  end_step
fi
