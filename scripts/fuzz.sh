#!/usr/bin/env bash
# Runs every fuzz target (fuzz/*_fuzz.cpp, built into BUILD_DIR/bin by a -DZEL_BUILD_FUZZ=ON build)
# for a short time each. A crash, leak, sanitizer report or timeout in any target fails the run.
#
#   bash scripts/fuzz.sh [BUILD_DIR] [TARGET...]     (BUILD_DIR default: build-fuzz)
#
# ZEL_FUZZ_SECONDS (default 20): run time of each target. Inputs the fuzzer finds are kept in
# BUILD_DIR/fuzz-corpus/<target>/ (so later runs start from them); the seed inputs in
# fuzz/corpus/<target>/ are read when present. A crashing input lands in
# BUILD_DIR/fuzz-artifacts/<target>/ and the full output in BUILD_DIR/fuzz-logs/<target>.log;
# replay it with `BUILD_DIR/bin/<target> <file>`.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$ZEL_ROOT"

build=${1:-build-fuzz}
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

failed=()
for target in "${targets[@]}"; do
  binary="$build/bin/$target"
  if [[ ! -x "$binary" ]]; then
    echo "fuzz: $target: $binary was not built" >&2
    failed+=("$target")
    continue
  fi
  corpus="$build/fuzz-corpus/$target"
  artifacts="$build/fuzz-artifacts/$target"
  logfile="$build/fuzz-logs/$target.log"
  mkdir -p "$corpus" "$artifacts" "$(dirname "$logfile")"
  dirs=("$corpus")
  [[ -d "fuzz/corpus/$target" ]] && dirs+=("fuzz/corpus/$target")

  status=0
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
  else
    printf 'fuzz: %-32s FAILED (exit %d); last lines of %s:\n' "$target" "$status" "$logfile" >&2
    tail -n 60 "$logfile" >&2
    failed+=("$target")
  fi
done

if ((${#failed[@]} > 0)); then
  echo "fuzz: failing targets: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: all ${#targets[@]} target(s) ran ${seconds} s without a finding"
