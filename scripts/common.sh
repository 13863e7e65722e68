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
    # Sources compiled with a precompiled header are cached too (the header is included with
    # -include, as ccache asks).
    export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros}
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  # Each target's sources are compiled in batches (a unity build): a whole tree compiles in about
  # half the time. A caller passes -DCMAKE_UNITY_BUILD=OFF for a tree that compiles file by file.
  cmake -S "$ZEL_ROOT" -B "$ZEL_ROOT/$dir" -G Ninja -DZEL_WERROR=ON -DCMAKE_UNITY_BUILD=ON \
    "${launcher[@]}" "$@"
  if [[ "$target" == - ]]; then
    cmake --build "$ZEL_ROOT/$dir" -j "$ZEL_JOBS"
  else
    cmake --build "$ZEL_ROOT/$dir" -j "$ZEL_JOBS" --target "$target"
  fi
}

# start_xvfb LOGFILE: starts a private Xvfb display (the first free number from :99 on) for the
# window when there is no screen; sets XVFB_PID and XVFB_DISPLAY (":N"). The caller stops it with
# stop_xvfb. Returns non-zero when the server does not come up within 10 s.
start_xvfb() {
  local log=$1 n=99
  while [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >"$log" 2>&1 &
  XVFB_PID=$!
  XVFB_DISPLAY=":$n"
  for _ in $(seq 100); do
    [[ -e /tmp/.X11-unix/X$n ]] && return 0
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  return 1
}

stop_xvfb() {
  if [[ -n "${XVFB_PID:-}" ]]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=""
  fi
}
