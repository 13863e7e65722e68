#!/usr/bin/env bash
# Benchmarks: installs what is missing, builds build/, starts the test services (the benchmarks
# measure against the real MariaDB and SMTP peers), runs every build/bin/*_bench program, and stops
# the services again, also on failure. Arguments are passed to each program (e.g.
# --benchmark_filter=Row). Not part of the test command: speed is measured by hand.
#
# The server and every benchmark run on one CPU (ZEL_BENCH_CPU, default 0; "none" leaves placement
# to the scheduler). A client and a server on two cores of a small machine wake each other across
# cores or not as the scheduler happens to place them, which moves a round-trip-bound run by a
# factor of two from one round to the next; on one core both sides pay the same round trips and
# only the client's own work tells them apart.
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

cpu=${ZEL_BENCH_CPU:-0}
pin=()
if [[ "$cpu" != none ]] && command -v taskset >/dev/null; then
  server_pid=$(cat "$ZEL_SERVICES_DIR/mysql/mariadbd.pid" 2>/dev/null || true)
  if [[ "$server_pid" =~ ^[0-9]+$ ]] && taskset -a -p -c "$cpu" "$server_pid" >/dev/null; then
    pin=(taskset -c "$cpu")
    echo "bench: the server (pid $server_pid) and the benchmarks run on CPU $cpu"
  fi
fi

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
  "${pin[@]}" "$program" "$@" || failed+=("$(basename "$program")")
done
if ((${#failed[@]} > 0)); then
  echo "bench: failed: ${failed[*]}" >&2
  exit 1
fi
