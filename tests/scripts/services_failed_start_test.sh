#!/usr/bin/env bash
# A start of the test services that fails leaves its state directory as it found it: a directory
# start made itself is gone, a given empty directory is empty again. The failure is provoked by a
# PATH without the MariaDB server program.
set -euo pipefail
services=$1
work=$(mktemp -d /tmp/zel-services-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { printf 'FAIL: %s\n' "$*" >&2; exit 1; }

mkdir "$work/given"
if PATH=/nonexistent:/usr/bin:/bin bash "$services" start "$work/given" 2>"$work/log1"; then
  fail "start succeeded without mariadbd"
fi
grep -q 'mariadbd not found' "$work/log1" || fail "unexpected error: $(cat "$work/log1")"
[[ -d "$work/given" ]] || fail "the given directory was removed"
[[ -z "$(ls -A "$work/given")" ]] || fail "the given directory was left with: $(ls -A "$work/given")"

if PATH=/nonexistent:/usr/bin:/bin bash "$services" start "$work/made" 2>"$work/log2"; then
  fail "start succeeded without mariadbd"
fi
[[ ! -e "$work/made" ]] || fail "the directory start made was left behind"
echo "ok"
