#!/usr/bin/env bash
# Installs everything this project needs on a Debian 12 machine: the toolchain, the libraries it
# builds against, and the test peers (MariaDB server, aiosmtpd). Safe to run again: when every
# package is already installed it returns at once without touching apt.
#
# Runs as root (or through sudo when it is there). Package installs never start the system's own
# database service: the tests start their own throwaway servers (scripts/services.sh).
set -euo pipefail

readonly PACKAGES=(
  # toolchain
  build-essential cmake ninja-build g++ clang libclang-rt-14-dev clang-format ccache
  # test and benchmark frameworks (valgrind: the instruction counts of closing_instructions_bench)
  libgtest-dev libgmock-dev libbenchmark-dev valgrind
  # command-line parsing of zelcheck
  libcli11-dev
  # libraries the code builds against or loads
  libssl-dev zlib1g-dev libicu-dev libmariadb-dev libmariadb3 libsodium-dev pkg-config
  # test peers and the tools that configure them
  mariadb-server mariadb-client python3 python3-aiosmtpd openssl
  # the window (Qt 6) and a display server for running it headless
  qt6-base-dev xvfb
  # Arial-compatible fonts for the window
  fonts-liberation
  # locale data: the tests run number conversions under the Brazilian locale the window sets
  locales
  # a headless browser that renders zelcheck history's page in the tests
  chromium
  # systemd-analyze, which checks the package's service and timer units
  systemd
)

# The locale the conversion tests switch to; generated once, when missing.
readonly TEST_LOCALE=pt_BR.UTF-8

log() { printf 'setup: %s\n' "$*" >&2; }
die() { printf 'setup: ERROR: %s\n' "$*" >&2; exit 1; }

missing_packages() {
  local pkg status
  for pkg in "${PACKAGES[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null || true)
    [[ "$status" == installed ]] || printf '%s\n' "$pkg"
  done
}

command -v dpkg-query >/dev/null || die "dpkg-query not found: this script expects Debian 12"

has_test_locale() { locale -a 2>/dev/null | grep -qix 'pt_BR\.utf-\?8'; }

SUDO=()
need_root() {
  if ((EUID != 0)); then
    command -v sudo >/dev/null || die "not root and no sudo: cannot $1"
    SUDO=(sudo)
  fi
}

ensure_test_locale() {
  has_test_locale && return 0
  need_root "generate the locale $TEST_LOCALE"
  log "generating the locale $TEST_LOCALE"
  "${SUDO[@]}" localedef -i pt_BR -c -f UTF-8 "$TEST_LOCALE" ||
    has_test_locale || die "could not generate the locale $TEST_LOCALE"
  has_test_locale || die "the locale $TEST_LOCALE is still missing after localedef"
}

mapfile -t missing < <(missing_packages)
if ((${#missing[@]} == 0)); then
  log "all ${#PACKAGES[@]} packages already installed"
  ensure_test_locale
  exit 0
fi
log "installing ${#missing[@]} missing package(s): ${missing[*]}"
need_root "install ${missing[*]}"

# Keep package scripts from starting the system's MariaDB service while we install (a throwaway
# server is started by the tests instead). Only a policy file we created ourselves is removed.
policy=/usr/sbin/policy-rc.d
created_policy=0
if [[ ! -e "$policy" ]]; then
  printf '#!/bin/sh\nexit 101\n' | "${SUDO[@]}" tee "$policy" >/dev/null
  "${SUDO[@]}" chmod 755 "$policy"
  created_policy=1
fi
cleanup() { if ((created_policy)); then "${SUDO[@]}" rm -f "$policy"; fi; }
trap cleanup EXIT

apt_log=$(mktemp /tmp/zel-setup-apt.XXXXXX)
run_apt() {
  if ! "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive "$@" >"$apt_log" 2>&1; then
    tail -n 40 "$apt_log" >&2
    die "'$*' failed (full log: $apt_log)"
  fi
}
run_apt apt-get update -q
run_apt apt-get install -y -q --no-install-recommends \
  -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold "${missing[@]}"
rm -f "$apt_log"

mapfile -t still_missing < <(missing_packages)
((${#still_missing[@]} == 0)) || die "still not installed after apt-get: ${still_missing[*]}"
ensure_test_locale
log "done"
