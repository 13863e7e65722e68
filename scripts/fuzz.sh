#!/usr/bin/env bash
# Runs every fuzz target (fuzz/*_fuzz.cpp, built into BUILD_DIR/bin by a -DZEL_BUILD_FUZZ=ON build)
# for a short time each. A crash, leak, sanitizer report or timeout in any target fails the run.
#
#   bash scripts/fuzz.sh [BUILD_DIR] [TARGET...]     (BUILD_DIR default: build-asan, the test
#                                                    command's clang tree)
#   bash scripts/fuzz.sh --minimize [BUILD_DIR] [TARGET...]
#
# --minimize replaces each target's seed inputs in fuzz/corpus/<target>/ with the smallest set that
# keeps the edge coverage of the seeds and of BUILD_DIR/fuzz-corpus/<target>/ together (libFuzzer's
# -merge=1 with hit counts ignored), so that what a long run found can be committed without
# thousands of files.
#
# ZEL_FUZZ_SECONDS (default 20): run time of each target. Inputs the fuzzer finds are kept in
# BUILD_DIR/fuzz-corpus/<target>/ (so later runs start from them); the seed inputs in
# fuzz/corpus/<target>/ are read when present. A crashing input lands in
# BUILD_DIR/fuzz-artifacts/<target>/ and the full output in BUILD_DIR/fuzz-logs/<target>.log;
# replay it with `BUILD_DIR/bin/<target> <file>`.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$ZEL_ROOT"

minimize=0
if [[ "${1:-}" == --minimize ]]; then
  minimize=1
  shift
fi
build=${1:-build-asan}
shift || true
seconds=${ZEL_FUZZ_SECONDS:-20}
[[ "$seconds" =~ ^[0-9]+$ ]] || { echo "fuzz: ZEL_FUZZ_SECONDS must be a whole number" >&2; exit 2; }

targets=("$@")
if ((${#targets[@]} == 0)); then
  shopt -s nullglob
  for source in fuzz/*_fuzz.cpp; do
    targets+=("$(basename "$source" .cpp)")
  done
  shopt -u nullglob
fi
if ((${#targets[@]} == 0)); then
  echo "fuzz: no fuzz targets (fuzz/*_fuzz.cpp) yet; nothing to run"
  exit 0
fi

# Merges the seeds and the run's corpus of TARGET into a minimal set that replaces the seeds.
minimize_target() {
  local target=$1 binary=$2 seeds="fuzz/corpus/$1" merged before after
  merged=$(mktemp -d "${TMPDIR:-/tmp}/zel-fuzz-merge.XXXXXX")
  local sources=()
  [[ -d "$seeds" ]] && sources+=("$seeds")
  [[ -d "$build/fuzz-corpus/$target" ]] && sources+=("$build/fuzz-corpus/$target")
  if ((${#sources[@]} == 0)); then
    echo "fuzz: $target: no inputs to minimize"
    rm -rf "$merged"
    return 0
  fi
  before=$(find "${sources[@]}" -type f | wc -l)
  if ! ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} "$binary" -merge=1 -use_counters=0 -timeout=10 \
      -rss_limit_mb=2048 "$merged" "${sources[@]}" >"$build/fuzz-logs/$target.merge.log" 2>&1; then
    echo "fuzz: $target: merge failed; see $build/fuzz-logs/$target.merge.log" >&2
    rm -rf "$merged"
    return 1
  fi
  rm -rf "$seeds"
  after=$(find "$merged" -type f | wc -l)
  if ((after > 0)); then
    mkdir -p "$seeds"
    cp "$merged"/* "$seeds"/
  fi
  rm -rf "$merged"
  printf 'fuzz: %-32s minimized: %s inputs -> %s in %s\n' "$target" "$before" "$after" "$seeds"
}

# Runs TARGET for the run time and prints one result line (with the log's tail on a failure);
# returns non-zero when the target failed.
run_target() {
  local target=$1 binary=$2 corpus artifacts logfile status=0 runs coverage inputs dirs
  corpus="$build/fuzz-corpus/$target"
  artifacts="$build/fuzz-artifacts/$target"
  logfile="$build/fuzz-logs/$target.log"
  dirs=("$corpus")
  [[ -d "fuzz/corpus/$target" ]] && dirs+=("fuzz/corpus/$target")
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} \
  UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
    "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "${dirs[@]}" >"$logfile" 2>&1 || status=$?

  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$logfile" | tail -n 1)
  coverage=$(grep -oE 'cov: [0-9]+' "$logfile" | tail -n 1 || true)
  inputs=$(find "$corpus" -type f | wc -l)
  if ((status == 0)); then
    printf 'fuzz: %-32s ok: %s runs in %s s, %s, %s inputs in corpus\n' \
      "$target" "${runs:-?}" "$seconds" "${coverage:-cov: ?}" "$inputs"
    return 0
  fi
  printf 'fuzz: %-32s FAILED (exit %d); last lines of %s:\n' "$target" "$status" "$logfile"
  tail -n 60 "$logfile"
  return 1
}

# The targets run ZEL_JOBS at a time (each is one process on one core); their result lines are
# printed in the targets' order once all have ended.
failed=()
running=()
for target in "${targets[@]}"; do
  binary="$build/bin/$target"
  if [[ ! -x "$binary" ]]; then
    echo "fuzz: $target: $binary was not built" >&2
    failed+=("$target")
    continue
  fi
  mkdir -p "$build/fuzz-corpus/$target" "$build/fuzz-artifacts/$target" "$build/fuzz-logs"
  if ((minimize)); then
    minimize_target "$target" "$binary" || failed+=("$target")
    continue
  fi
  while (($(jobs -rp | wc -l) >= ZEL_JOBS)); do wait -n || true; done
  rm -f "$build/fuzz-logs/$target.failed"
  (run_target "$target" "$binary" >"$build/fuzz-logs/$target.result" 2>&1 ||
    touch "$build/fuzz-logs/$target.failed") &
  running+=("$target")
done
wait
for target in "${running[@]}"; do
  if [[ -e "$build/fuzz-logs/$target.failed" ]]; then
    cat "$build/fuzz-logs/$target.result" >&2
    failed+=("$target")
  else
    cat "$build/fuzz-logs/$target.result"
  fi
done

if ((${#failed[@]} > 0)); then
  echo "fuzz: failing targets: ${failed[*]}" >&2
  exit 1
fi
if ((minimize)); then
  echo "fuzz: minimized the seeds of ${#targets[@]} target(s)"
else
  echo "fuzz: all ${#targets[@]} target(s) ran ${seconds} s without a finding"
fi
