#!/usr/bin/env bash
# The main job: installs what is missing, builds, and runs the support tool on the sample settings
# file. Arguments, when given, are passed to zelcheck in place of the default command.
#
#   bash scripts/run_main.sh                  # zelcheck settings --ini samples/Admin.ini
#   bash scripts/run_main.sh settings --ini /path/to/Admin.ini
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$ZEL_ROOT"

[[ "${ZEL_SKIP_SETUP:-}" == 1 ]] || bash scripts/setup.sh
configure_and_build build zelcheck >&2

if (($# == 0)); then
  set -- settings --ini samples/Admin.ini
fi
exec build/bin/zelcheck "$@"
