#!/usr/bin/env bash
# The main job: installs what is missing, builds, starts a throwaway MariaDB server holding a demo
# store and a local SMTP server that keeps what it receives, writes an Admin.ini pointing at them
# beside the program, and runs the program.
#
#   bash scripts/run_main.sh                    # the program on the demo store
#   bash scripts/run_main.sh zelcheck ARGS...   # the support tool (build/bin/zelcheck ARGS...)
#
# With a display ($DISPLAY or $WAYLAND_DISPLAY) the window opens for the operator. Without one the
# program runs on a private Xvfb display with a scripted operator that presses "&Transferencia"
# and Yes; the script then prints what the closing did. Everything the run keeps (the mail the
# SMTP server received, a screenshot of the finished window, Admin.ini, the run log, the rows
# written) lands in build/main-run/. Every process the script starts is stopped when it ends.
#
# ZEL_DEMO_PRODUCTS (default 3000) sets the size of the demo catalogue; ZEL_SKIP_SETUP=1 skips apt;
# ZEL_MAIN_TIMEOUT (seconds, default 1800) bounds the scripted operator's whole run, after which the
# script ends non-zero.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$ZEL_ROOT"

log() { printf 'run_main: %s\n' "$*" >&2; }
die() { printf 'run_main: ERROR: %s\n' "$*" >&2; exit 1; }

[[ "${ZEL_SKIP_SETUP:-}" == 1 ]] || bash scripts/setup.sh

if [[ "${1:-}" == zelcheck ]]; then
  shift
  configure_and_build build zelcheck >&2
  exec build/bin/zelcheck "$@"
fi
(($# == 0)) || die "unknown arguments: $* (the support tool runs as: run_main.sh zelcheck ARGS...)"

configure_and_build build fechamento >&2
cmake --build build -j "$ZEL_JOBS" --target fechamento_autopilot zelcheck >&2

OUT="$ZEL_ROOT/build/main-run"
MAIN_TIMEOUT=${ZEL_MAIN_TIMEOUT:-1800}
[[ "$MAIN_TIMEOUT" =~ ^[1-9][0-9]*$ ]] || die "ZEL_MAIN_TIMEOUT must be a number of seconds, not '$MAIN_TIMEOUT'"
RUN=$(mktemp -d /tmp/zel-main.XXXXXX)
XVFB_PID=""
SERVICES_STARTED=0
cleanup() {
  local status=$?
  stop_xvfb
  if ((SERVICES_STARTED)); then bash scripts/services.sh stop "$RUN/services" || status=1; fi
  rm -rf "$RUN"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# --- the servers and the demo store ---------------------------------------------------------------
log "starting MariaDB and the SMTP server"
SERVICES_STARTED=1
bash scripts/services.sh start "$RUN/services" >/dev/null
source "$RUN/services/env.sh"
sql() {  # sql DATABASE: runs standard input on the demo server, tab-separated output
  mariadb -h 127.0.0.1 -P "$ZEL_TEST_MYSQL_PORT" -u root -p"$ZEL_TEST_MYSQL_ROOT_PASSWORD" \
    --default-character-set=latin1 --batch --skip-column-names "$1"
}

# The usage row on the management server is for this machine: its identifier as the program
# computes it.
machine_id=$(build/bin/zelcheck settings --ini /dev/null | awk -F= '$1 == "MachineId" { print $2 }')
[[ "$machine_id" =~ ^[0-9A-F]{2}(-[0-9A-F]{2}){5}$ ]] || machine_id=""
log "demo store: ${ZEL_DEMO_PRODUCTS:-3000} products; machine identifier '${machine_id}'"
python3 scripts/demo_store.py --machine-id "$machine_id" --products "${ZEL_DEMO_PRODUCTS:-3000}" \
  | sql zel_local

# --- the program's directory: the program, Admin.ini, the cash-register maintenance program -----
APP="$RUN/program"
mkdir -p "$APP"
cp build/bin/fechamento build/bin/fechamento_autopilot "$APP/"
cat >"$APP/Plinoras.exe" <<'SH'
#!/bin/sh
# Stand-in for the store's cash-register maintenance program: notes how it was called.
printf 'Plinoras.exe called with [%s]\n' "$*" >>"$(dirname "$0")/plinoras.log"
SH
chmod +x "$APP/Plinoras.exe"
iconv -f UTF-8 -t CP1252 >"$APP/Admin.ini" <<INI
; Loja de demonstração: servidores locais de teste (scripts/run_main.sh)
[LOCAL]
PORTA=$ZEL_TEST_MYSQL_PORT
SERVIDOR=127.0.0.1
BANCO=zel_local
TABELA=produto
TROCO=50,00
JUROSDIA=0,033
TRANSFERENCIA=S
ATIVO=A
LANCAPAGARFIXA=S
SISTEMANET=S

[LOJA]
PORTA=$ZEL_TEST_MYSQL_PORT
SERVIDOR=127.0.0.1
BANCO=zel_store
TABELAESTOQUE=estoque

[GERENCIA]
PORTA=$ZEL_TEST_MYSQL_PORT
SERVIDOR=127.0.0.1
BANCO=zel_management
TABELA=estoquelojas

[GERAL]
ENVIAEMAIL=S
EMAIL1=conceicao.araujo@boavista.example.com
EMAIL2=gerencia@boavista.example.com
EMAIL3=
CONTATO1=Conceição Araújo
CONTATO2=Gerência Boa Vista
CONTATO3=
SSL=1
TLS=0
SMTPSERVIDOR=127.0.0.1
SMTPPORTA=$ZEL_TEST_SMTP_TLS_PORT
SMTPREMETENTE=$ZEL_TEST_SMTP_USER
SMTPCONTA=$ZEL_TEST_SMTP_USER
SMTPSENHA=$ZEL_TEST_SMTP_PASSWORD

[QUORVAN]
PORTA=$ZEL_TEST_MYSQL_PORT
SERVIDOR=127.0.0.1
BANCO=zel_online
TABELA=clientes
INI

rm -rf "$OUT"
mkdir -p "$OUT"
cp "$APP/Admin.ini" "$OUT/"

# --- the program ----------------------------------------------------------------------------------
started=$SECONDS
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  log "opening the window; press \"&Transferencia\" to close the day's stock, \"&Sair\" to end"
  "$APP/fechamento" || die "the program ended with status $?"
else
  start_xvfb "$RUN/xvfb.log" || die "Xvfb did not start: $(cat "$RUN/xvfb.log")"
  log "no display: running the window on Xvfb $XVFB_DISPLAY with a scripted operator"
  # The whole run is bounded: a closing that fails or hangs ends the script with its error.
  status=0
  DISPLAY="$XVFB_DISPLAY" timeout --kill-after=30 "$MAIN_TIMEOUT" "$APP/fechamento_autopilot" \
    --screenshot "$OUT/finished.png" | tee "$OUT/operator.txt" || status=$?
  if ((status != 0)); then
    cp "$APP"/*.log "$OUT/" 2>/dev/null || true
    ((status == 124 || status == 137)) &&
      die "the program did not end within $MAIN_TIMEOUT s (see $OUT/operator.txt)"
    error=$(sed -n 's/^error: //p' "$OUT/operator.txt" | tail -n 1)
    die "the closing did not finish${error:+: $error} (see $OUT/operator.txt and the run log in $OUT)"
  fi
fi
elapsed=$((SECONDS - started))

# --- what the closing did -------------------------------------------------------------------------
cp "$APP"/*.log "$OUT/" 2>/dev/null || true
mkdir -p "$OUT/mail"
cp "$ZEL_TEST_SMTP_SPOOL"/*.eml "$OUT/mail/" 2>/dev/null || true
{
  echo "rows written today:"
  printf '  store      estoque (stock history)      %s\n' \
    "$(echo "select count(*) from estoque where Data = curdate() and Fechada = 'F'" | sql zel_store)"
  printf '  store      Trabalhos (work log)         %s\n' \
    "$(echo "select count(*) from Trabalhos where data = curdate()" | sql zel_store)"
  printf '  store      NumeroCaixaLoja              %s\n' \
    "$(echo "select count(*) from NumeroCaixaLoja where data = curdate()" | sql zel_store)"
  printf '  store      lancapagarfixa (month done)  %s\n' \
    "$(echo "select count(*) from lancapagarfixa" | sql zel_store)"
  printf '  local      Pagar (fixed payables)       %s\n' \
    "$(echo "select count(*) from Pagar where tipo = 'FIXA'" | sql zel_local)"
  printf '  management estoquecliente (usage)       %s\n' \
    "$(echo "select count(*) from estoquecliente" | sql zel_management)"
  printf '  store      estoque rows older than 40 days left: %s\n' \
    "$(echo "select count(*) from estoque where Data < curdate() - interval 40 day" | sql zel_store)"
  printf 'program run time: %d s\n' "$elapsed"
} | tee "$OUT/closing.txt"
mails=("$OUT"/mail/*.eml)
if [[ -e "${mails[0]}" ]]; then
  echo "notification delivered: ${mails[*]}"
else
  echo "notification: none delivered"
fi
[[ -e "$OUT/finished.png" ]] && echo "screenshot of the finished window: $OUT/finished.png"
echo "everything kept: $OUT"
