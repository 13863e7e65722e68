#!/usr/bin/env bash
# Benchmarks: installs what is missing, builds build/, starts the test services (the benchmarks
# measure against the real MariaDB and SMTP peers), runs every build/bin/*_bench program, and stops
# the services again, also on failure. Arguments are passed to each program (e.g.
# --benchmark_filter=Row). Not part of the test command: speed is measured by hand.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$ZEL_ROOT"

[[ "${ZEL_SKIP_SETUP:-}" == 1 ]] || bash scripts/setup.sh
configure_and_build build -

services_dir=$(mktemp -d /tmp/zel-services.XXXXXX)
trap 'bash "$ZEL_ROOT/scripts/services.sh" stop "$services_dir"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
bash scripts/services.sh start "$services_dir" >/dev/null
source "$services_dir/env.sh"

shopt -s nullglob
programs=(build/bin/*_bench)
shopt -u nullglob
if ((${#programs[@]} == 0)); then
  echo "bench: no benchmark programs (bench/*_bench.cpp) yet"
  exit 0
fi
failed=()
for program in "${programs[@]}"; do
  printf '\n==== %s ====\n' "$(basename "$program")"
  "$program" "$@" || failed+=("$(basename "$program")")
done
if ((${#failed[@]} > 0)); then
  echo "bench: failed: ${failed[*]}" >&2
  exit 1
fi
