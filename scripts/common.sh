# shellcheck shell=bash
# Shared by the scripts in this folder (sourced, not run): the repository root, the job count, and
# the configure+build step every command uses.
ZEL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
ZEL_JOBS=${ZEL_JOBS:-2}   # the machines have 2 cores

# configure_and_build DIR [TARGET|-] [cmake -D options...]: Ninja build in ZEL_ROOT/DIR with
# warnings as errors; builds TARGET, or every target when it is "-".
configure_and_build() {
  local dir=$1 target=$2
  shift 2
  local launcher=()
  if command -v ccache >/dev/null; then
    # Repeated builds of the same sources (several build trees, several clones) compile once.
    export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$ZEL_ROOT} CCACHE_NOHASHDIR=1
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "$ZEL_ROOT" -B "$ZEL_ROOT/$dir" -G Ninja -DZEL_WERROR=ON "${launcher[@]}" "$@"
  if [[ "$target" == - ]]; then
    cmake --build "$ZEL_ROOT/$dir" -j "$ZEL_JOBS"
  else
    cmake --build "$ZEL_ROOT/$dir" -j "$ZEL_JOBS" --target "$target"
  fi
}
