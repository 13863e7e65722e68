#!/usr/bin/env bash
# Builds the Debian package of the program (fechamento, zelcheck, settings under /etc/zel) from the
# repository's debian/ directory with dpkg-buildpackage, then checks it with lintian (no error, no
# warning). Installs the packaging tools and the Build-Depends with apt-get when they are missing.
#
#   bash scripts/package.sh
#
# The sources are copied (the files git knows, committed or not) to build/package/src and built
# there, so the repository stays clean; the package lands in build/package/. The last line printed
# is the path of the .deb. The package's own tests are left to scripts/test.sh (they need the test
# servers); the package build compiles the two programs only, through ccache when it is there. The
# debug symbols go into the package zel-fechamento-dbgsym beside it, checked by lintian too.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$ZEL_ROOT"

log() { printf 'package: %s\n' "$*" >&2; }
die() { printf 'package: ERROR: %s\n' "$*" >&2; exit 1; }

SUDO=()
if ((EUID != 0)); then
  command -v sudo >/dev/null || die "not root and no sudo: cannot install the packaging tools"
  SUDO=(sudo)
fi

# The tools, then what debian/control asks for.
readonly TOOLS=(dpkg-dev debhelper fakeroot lintian desktop-file-utils build-essential)
missing=()
for pkg in "${TOOLS[@]}"; do
  [[ $(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null || true) == installed ]] ||
    missing+=("$pkg")
done
if ((${#missing[@]})); then
  log "installing ${missing[*]}"
  "${SUDO[@]}" apt-get update -qq
  "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >&2
fi
if ! dpkg-checkbuilddeps debian/control >/dev/null 2>&1; then
  log "installing the Build-Depends"
  "${SUDO[@]}" apt-get update -qq
  "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -qq ./ >&2
fi

out=$ZEL_ROOT/build/package
rm -rf "$out"
mkdir -p "$out/src"
git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' f; do [[ -e $f ]] && printf '%s\0' "$f"; done |
  tar --null -T - -cf - | tar -xf - -C "$out/src"

if command -v ccache >/dev/null; then
  # debhelper gives the build a HOME of its own: name the shared cache explicitly.
  CCACHE_DIR=$(ccache -k cache_dir)
  export CCACHE_DIR CCACHE_BASEDIR=$out/src CCACHE_NOHASHDIR=1
fi

log "building in $out/src"
(cd "$out/src" &&
  DEB_BUILD_OPTIONS="nocheck parallel=$ZEL_JOBS" dpkg-buildpackage -b -us -uc --build-profiles=nocheck >"$out/build.log" 2>&1) ||
  { tail -n 40 "$out/build.log" >&2; die "dpkg-buildpackage failed (log: $out/build.log)"; }

deb=$(ls "$out"/zel-fechamento_*_*.deb)
[[ -f $deb ]] || die "no package in $out"
ddeb=$(ls "$out"/zel-fechamento-dbgsym_*_*.deb)
[[ -f $ddeb ]] || die "no debug-symbol package in $out"

log "lintian"
lintian --fail-on error,warning --tag-display-limit 0 "$deb" "$ddeb" >&2 ||
  die "lintian reports errors or warnings on $deb or $ddeb"

printf '%s\n' "$deb"
