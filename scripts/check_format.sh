#!/usr/bin/env bash
# The format check: every C++ file the repository tracks is laid out as .clang-format says.
# Lists the files that differ and fails; `bash scripts/check_format.sh --fix` rewrites them.
# The generated character-set tables are left as their generator writes them.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

if ! command -v clang-format >/dev/null; then
  echo "check_format: clang-format is not installed (apt-get install clang-format)" >&2
  exit 1
fi

mapfile -t files < <(git ls-files '*.cpp' '*.h' | grep -v '^src/mail/charset_tables\.cpp$')
if [[ "${1:-}" == --fix ]]; then
  clang-format -i "${files[@]}"
  exit 0
fi

# One clang-format run for the whole tree; the files it complains about are named in its report.
report=$(clang-format --dry-run --Werror "${files[@]}" 2>&1 >/dev/null) || true
mapfile -t unformatted < <(sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: .*/\1/p' <<<"$report" | sort -u)
if ((${#unformatted[@]} > 0)); then
  printf 'check_format: not laid out as .clang-format says:\n' >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  printf 'Run: bash scripts/check_format.sh --fix\n' >&2
  exit 1
fi
echo "check_format: ${#files[@]} files laid out as .clang-format says"
