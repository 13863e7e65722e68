#!/usr/bin/env bash
# The test services: one throwaway MariaDB server and one SMTP server (aiosmtpd), both on loopback
# ports picked at run time, sharing one TLS certificate made for the run. Every test finds them
# through the ZEL_TEST_* variables this script exports (see tests/support/test_services.h).
#
#   services.sh start [DIR]          start both; print the variables as `export NAME=value` lines
#   services.sh env [DIR]            print the same lines again
#   services.sh restart-mysql [DIR]  stop and start the same MariaDB server (same port, data, socket);
#                                    also after the server was killed (SIGKILL) or while stopped
#                                    (SIGSTOP: it is continued first so that it can shut down)
#   services.sh stop [DIR]           stop both and remove DIR; safe to repeat and after a failed start
#
# DIR is the state directory holding everything (data, sockets, certificates, logs, spool):
# the argument, else $ZEL_SERVICES_DIR, else (start only) a new `mktemp -d` directory. The printed
# lines include ZEL_SERVICES_DIR, so after `eval "$(services.sh start)"` the other subcommands find
# it. The lines are also kept in DIR/env.sh. Progress and errors go to stderr; logs to DIR/*/*.log.
#
# Accounts (fixed, test-only):
#   MariaDB  root / vex5813              from 127.0.0.1 (TCP) and localhost (socket)
#            qaiysfrqrgoinfo / Ventania4927  all privileges, from 127.0.0.1 and localhost
#            oldauth / Velho123          pre-4.1 password method (mysql_old_password), on zeltest.*
#            edwards / Chave25519        MariaDB's ed25519 method, on zeltest.*
#            cadeia / Cadeia2468         ed25519 with another password OR the 4.1 method with this
#                                        one (a login that switches methods twice), on zeltest.*
#            database zeltest, default character set latin1
#            the store databases zel_local, zel_store, zel_management, zel_online with the tables
#            of scripts/store_schema.sql; table names ignore letter case (lower_case_table_names=1)
#   SMTP     zeltest@example.com / Senha#2024 (AUTH PLAIN, LOGIN, CRAM-MD5)
set -euo pipefail

SCRIPT_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
SCRIPT_PATH="$SCRIPT_DIR/$(basename "${BASH_SOURCE[0]}")"
readonly SCRIPT_DIR SCRIPT_PATH
readonly PY=/usr/bin/python3   # Debian's Python: the one that carries aiosmtpd
readonly MARKER=.zel-services  # a state directory holds this file; stop removes only such a dir
readonly WAIT_SECONDS=${ZEL_SERVICES_WAIT:-60}

readonly MYSQL_ROOT_PASSWORD=vex5813
readonly MYSQL_USER=qaiysfrqrgoinfo
readonly MYSQL_PASSWORD=Ventania4927
readonly MYSQL_OLD_USER=oldauth
readonly MYSQL_OLD_PASSWORD=Velho123
readonly MYSQL_ED25519_USER=edwards
readonly MYSQL_ED25519_PASSWORD=Chave25519
readonly MYSQL_CHAIN_USER=cadeia
readonly MYSQL_CHAIN_PASSWORD=Cadeia2468
readonly MYSQL_DATABASE=zeltest
readonly SMTP_USER=zeltest@example.com
readonly SMTP_PASSWORD='Senha#2024'

log() { printf 'services: %s\n' "$*" >&2; }
die() { printf 'services: ERROR: %s\n' "$*" >&2; exit 1; }

# --- state directory --------------------------------------------------------------------------

STATE=""
STATE_CREATED=0  # 1 when start made the directory itself: a failed start removes it whole
resolve_state() {  # resolve_state ARG: sets STATE to the absolute state directory (may not exist)
  local dir=${1:-${ZEL_SERVICES_DIR:-}}
  [[ -n "$dir" ]] || return 1
  [[ "$dir" == /* ]] || dir="$PWD/$dir"
  STATE=${dir%/}
}

paths() {
  TLS="$STATE/tls"
  MY="$STATE/mysql"
  MY_CNF="$MY/my.cnf"
  MY_DATA="$MY/data"
  MY_SOCKET="$MY/mysqld.sock"
  MY_PIDFILE="$MY/mariadbd.pid"
  MY_LOG="$MY/error.log"
  SMTP="$STATE/smtp"
  SMTP_PIDFILE="$SMTP/server.pid"
  SMTP_LOG="$SMTP/server.log"
  SMTP_SPOOL="$SMTP/spool"
  ENV_FILE="$STATE/env.sh"
}

# --- process helpers --------------------------------------------------------------------------

# Runs "$@" detached: own session, no terminal, stdin from /dev/null, output to LOG, and none of
# the caller's other open descriptors (a test calling restart-mysql must not have its pipes or its
# own database connection held open by the new server). Returns once the process runs the
# program (its command line contains WORD) and prints its id.
spawn() {
  local out=$1 word=$2 pid i
  shift 2
  (
    for fd in /proc/$BASHPID/fd/*; do
      fd=${fd##*/}
      ((fd > 2)) && eval "exec $fd>&-" 2>/dev/null || true
    done
    exec setsid "$@" </dev/null >>"$out" 2>&1
  ) &
  pid=$!
  for ((i = 0; i < 100; i++)); do
    pid_is "$pid" "$word" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  printf '%s\n' "$pid"
}

# Is PID alive and running a program whose command line contains WORD (a path inside the state
# directory, so only our own processes ever match)?
pid_is() {
  local pid=$1 word=$2
  [[ "$pid" =~ ^[0-9]+$ ]] && [[ -r /proc/$pid/cmdline ]] || return 1
  tr '\0' ' ' 2>/dev/null </proc/"$pid"/cmdline | grep -qF -- "$word"
}

# Stops the process recorded in PIDFILE (if its command line still contains WORD): SIGTERM, up to
# 30 s for a clean exit, then SIGKILL.
stop_pidfile() {
  local pidfile=$1 word=$2 what=$3 pid i
  [[ -f "$pidfile" ]] || return 0
  pid=$(<"$pidfile")
  if pid_is "$pid" "$word"; then
    kill -TERM "$pid" 2>/dev/null || true
    for ((i = 0; i < 300; i++)); do
      pid_is "$pid" "$word" || break
      sleep 0.1
    done
    if pid_is "$pid" "$word"; then
      log "$what (pid $pid) did not stop in 30 s; killing it"
      kill -KILL "$pid" 2>/dev/null || true
      for ((i = 0; i < 50; i++)); do pid_is "$pid" "$word" || break; sleep 0.1; done
    fi
  fi
  rm -f "$pidfile"
}

# Prints N distinct free loopback TCP ports (held open together while choosing, so distinct).
free_ports() {
  "$PY" - "$1" <<'EOF'
import socket, sys
held = []
for _ in range(int(sys.argv[1])):
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    held.append(s)
print(" ".join(str(s.getsockname()[1]) for s in held))
EOF
}

port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# --- TLS --------------------------------------------------------------------------------------

make_certificates() {
  mkdir -p "$TLS"
  local ossl_log="$TLS/openssl.log"
  {
    openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 30 \
      -keyout "$TLS/ca.key" -out "$TLS/ca.pem" -subj "/O=Zel test services/CN=Zel Test CA" \
      -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
    openssl req -newkey rsa:2048 -nodes -sha256 -keyout "$TLS/server.key" -out "$TLS/server.csr" \
      -subj "/O=Zel test services/CN=localhost"
    printf '%s\n' "basicConstraints=CA:FALSE" "keyUsage=critical,digitalSignature,keyEncipherment" \
      "extendedKeyUsage=serverAuth" "subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1" \
      >"$TLS/server.ext"
    openssl x509 -req -sha256 -days 30 -in "$TLS/server.csr" -CA "$TLS/ca.pem" \
      -CAkey "$TLS/ca.key" -CAcreateserial -extfile "$TLS/server.ext" -out "$TLS/server.pem"
    openssl verify -CAfile "$TLS/ca.pem" "$TLS/server.pem"
  } >"$ossl_log" 2>&1 || { cat "$ossl_log" >&2; die "making the test certificates failed"; }
}

# --- MariaDB ----------------------------------------------------------------------------------

write_mysql_config() {
  local port=$1 run_as=""
  ((EUID == 0)) && run_as="user=root"
  cat >"$MY_CNF" <<EOF
# Throwaway test server; written by scripts/services.sh.
[mariadbd]
$run_as
datadir=$MY_DATA
socket=$MY_SOCKET
pid-file=$MY_PIDFILE
log-error=$MY_LOG
# A temporary folder of its own: a starting server removes the "#sql" files it finds in its
# temporary folder, so servers that shared /tmp removed each other's temporary tables (a
# mariadb-install-db beside another server's start failed on "Unknown table").
tmpdir=$MY/tmp
port=$port
bind-address=127.0.0.1
skip-name-resolve
character-set-server=latin1
collation-server=latin1_swedish_ci
# Table names ignore letter case, as on the stores' servers (fixed when the data directory is made).
lower_case_table_names=1
ssl-ca=$TLS/ca.pem
ssl-cert=$TLS/server.pem
ssl-key=$TLS/server.key
local-infile=1
max-allowed-packet=256M
secure-auth=0
# MariaDB's ed25519 login method (its plugin ships with the server package).
plugin-load-add=auth_ed25519
max-connections=300
innodb-buffer-pool-size=128M
innodb-log-file-size=48M
innodb-flush-log-at-trx-commit=2
innodb-doublewrite=0
EOF
}

my_port() { sed -n 's/^port=//p' "$MY_CNF"; }

# The mariadb CLI as root over the socket (after setup, with the password).
my_root() {
  mariadb --no-defaults --socket="$MY_SOCKET" -uroot -p"$MYSQL_ROOT_PASSWORD" \
    --connect-timeout=5 "$@"
}

mysql_fail() {
  log "MariaDB: $1"
  local file
  for file in "$MY/mariadbd.out" "$MY_LOG"; do
    if [[ -s "$file" ]]; then
      log "last lines of $file:"
      tail -n 30 "$file" >&2
    fi
  done
  exit 1
}

launch_mysql() {
  local pid
  pid=$(spawn "$MY/mariadbd.out" "$MY_CNF" mariadbd --defaults-file="$MY_CNF")
  printf '%s\n' "$pid" >"$MY/launcher.pid"
}

# Waits until the server answers on its socket (any answer, even "access denied", means up).
wait_mysql_up() {
  local deadline=$((SECONDS + WAIT_SECONDS)) pid
  pid=$(<"$MY/launcher.pid")
  until mariadb-admin --no-defaults --socket="$MY_SOCKET" --connect-timeout=2 ping \
      >/dev/null 2>&1; do
    pid_is "$pid" "$MY_CNF" || mysql_fail "mariadbd (pid $pid) exited during start"
    ((SECONDS < deadline)) || mysql_fail "no answer on $MY_SOCKET after $WAIT_SECONDS s"
    sleep 0.2
  done
}

# Waits until root answers a query over the socket and over TCP.
wait_mysql_ready() {
  local port pid deadline=$((SECONDS + WAIT_SECONDS))
  port=$(my_port)
  pid=$(<"$MY/launcher.pid")
  wait_mysql_up
  until my_root -N -e "SELECT 1" >/dev/null 2>&1 &&
      mariadb --no-defaults -h127.0.0.1 -P"$port" -uroot -p"$MYSQL_ROOT_PASSWORD" \
        --connect-timeout=5 -N -e "SELECT 1" >/dev/null 2>&1; do
    pid_is "$pid" "$MY_CNF" || mysql_fail "mariadbd (pid $pid) exited during start"
    ((SECONDS < deadline)) || mysql_fail "root cannot log in over socket and TCP port $port"
    sleep 0.2
  done
}

setup_sql() {
  local host
  cat <<EOF
DROP USER IF EXISTS ''@'localhost';
DROP USER IF EXISTS ''@'$(uname -n)';
ALTER USER 'root'@'localhost' IDENTIFIED VIA mysql_native_password
  USING PASSWORD('$MYSQL_ROOT_PASSWORD');
CREATE USER 'root'@'127.0.0.1' IDENTIFIED BY '$MYSQL_ROOT_PASSWORD';
GRANT ALL PRIVILEGES ON *.* TO 'root'@'127.0.0.1' WITH GRANT OPTION;
CREATE DATABASE $MYSQL_DATABASE CHARACTER SET latin1 COLLATE latin1_swedish_ci;
EOF
  for host in 127.0.0.1 localhost; do
    cat <<EOF
CREATE USER '$MYSQL_USER'@'$host' IDENTIFIED BY '$MYSQL_PASSWORD';
GRANT ALL PRIVILEGES ON *.* TO '$MYSQL_USER'@'$host';
CREATE USER '$MYSQL_OLD_USER'@'$host' IDENTIFIED VIA mysql_old_password
  USING PASSWORD('$MYSQL_OLD_PASSWORD');
GRANT ALL PRIVILEGES ON $MYSQL_DATABASE.* TO '$MYSQL_OLD_USER'@'$host';
CREATE USER '$MYSQL_ED25519_USER'@'$host' IDENTIFIED VIA ed25519
  USING PASSWORD('$MYSQL_ED25519_PASSWORD');
GRANT ALL PRIVILEGES ON $MYSQL_DATABASE.* TO '$MYSQL_ED25519_USER'@'$host';
CREATE USER '$MYSQL_CHAIN_USER'@'$host' IDENTIFIED VIA ed25519 USING PASSWORD('not-$MYSQL_CHAIN_PASSWORD')
  OR mysql_native_password USING PASSWORD('$MYSQL_CHAIN_PASSWORD');
GRANT ALL PRIVILEGES ON $MYSQL_DATABASE.* TO '$MYSQL_CHAIN_USER'@'$host';
EOF
  done
  echo "FLUSH PRIVILEGES;"
  store_schema_sql
}

# The store's four databases (local, store, management, online service) with their tables, from
# scripts/store_schema.sql: each "-- database: ROLE" line starts the database zel_ROLE.
store_schema_sql() {
  awk '/^-- database: / { db = "zel_" $3
                          printf "CREATE DATABASE %s CHARACTER SET latin1 COLLATE latin1_swedish_ci;\nUSE %s;\n", db, db
                          next }
       db != "" { print }' "$SCRIPT_DIR/store_schema.sql"
}

start_mysql() {
  local port=$1 boot_user out
  mkdir -p "$MY" "$MY/tmp"
  write_mysql_config "$port"
  local install_args=(--defaults-file="$MY_CNF" --auth-root-authentication-method=socket
                      --skip-test-db)
  mariadb-install-db "${install_args[@]}" >"$MY/install-db.log" 2>&1 || {
    tail -n 30 "$MY/install-db.log" >&2
    die "mariadb-install-db failed (log: $MY/install-db.log)"
  }
  launch_mysql
  wait_mysql_up
  # The fresh server lets the OS user that ran mariadb-install-db in over the socket.
  boot_user=$(id -un)
  if ! out=$(setup_sql | mariadb --no-defaults --socket="$MY_SOCKET" -u"$boot_user" 2>&1); then
    printf '%s\n' "$out" >&2
    mysql_fail "setting up the test accounts failed"
  fi
  wait_mysql_ready
}

check_mysql_port_free() {
  # A start that lost its port to another program shows up as a bind error in the log.
  grep -q "Can't start server: Bind on TCP/IP port\|Do you already have another server running on port" \
    "$MY_LOG" 2>/dev/null
}

# --- SMTP -------------------------------------------------------------------------------------

start_smtp() {
  local port=$1 tls_port=$2 pid deadline
  mkdir -p "$SMTP" "$SMTP_SPOOL"
  rm -f "$SMTP/ready"
  pid=$(spawn "$SMTP_LOG" "$SMTP_SPOOL" "$PY" "$SCRIPT_DIR/smtp_test_server.py" --host 127.0.0.1 \
    --port "$port" --tls-port "$tls_port" --cert "$TLS/server.pem" --key "$TLS/server.key" \
    --spool "$SMTP_SPOOL" --user "$SMTP_USER" --password "$SMTP_PASSWORD" \
    --ready-file "$SMTP/ready")
  printf '%s\n' "$pid" >"$SMTP_PIDFILE"
  deadline=$((SECONDS + WAIT_SECONDS))
  until [[ -f "$SMTP/ready" ]] && port_open "$port" && port_open "$tls_port"; do
    if ! pid_is "$pid" "$SMTP_SPOOL"; then
      rm -f "$SMTP_PIDFILE"
      return 1
    fi
    if ((SECONDS >= deadline)); then
      log "SMTP server not answering on ports $port and $tls_port after $WAIT_SECONDS s"
      return 1
    fi
    sleep 0.1
  done
}

# --- environment file -------------------------------------------------------------------------

write_env() {
  local mysql_port=$1 smtp_port=$2 smtp_tls_port=$3 restart
  restart="bash $(printf '%q' "$SCRIPT_PATH") restart-mysql $(printf '%q' "$STATE")"
  {
    printf 'export %s=%q\n' \
      ZEL_SERVICES_DIR "$STATE" \
      ZEL_TEST_MYSQL_HOST 127.0.0.1 \
      ZEL_TEST_MYSQL_PORT "$mysql_port" \
      ZEL_TEST_MYSQL_SOCKET "$MY_SOCKET" \
      ZEL_TEST_MYSQL_ROOT_PASSWORD "$MYSQL_ROOT_PASSWORD" \
      ZEL_TEST_MYSQL_USER "$MYSQL_USER" \
      ZEL_TEST_MYSQL_PASSWORD "$MYSQL_PASSWORD" \
      ZEL_TEST_MYSQL_OLD_USER "$MYSQL_OLD_USER" \
      ZEL_TEST_MYSQL_OLD_PASSWORD "$MYSQL_OLD_PASSWORD" \
      ZEL_TEST_MYSQL_ED25519_USER "$MYSQL_ED25519_USER" \
      ZEL_TEST_MYSQL_ED25519_PASSWORD "$MYSQL_ED25519_PASSWORD" \
      ZEL_TEST_MYSQL_CHAIN_USER "$MYSQL_CHAIN_USER" \
      ZEL_TEST_MYSQL_CHAIN_PASSWORD "$MYSQL_CHAIN_PASSWORD" \
      ZEL_TEST_MYSQL_DATABASE "$MYSQL_DATABASE" \
      ZEL_TEST_MYSQL_CA "$TLS/ca.pem" \
      ZEL_TEST_MYSQL_RESTART "$restart" \
      ZEL_TEST_MYSQL_PID_FILE "$MY_PIDFILE" \
      ZEL_TEST_SMTP_HOST 127.0.0.1 \
      ZEL_TEST_SMTP_PORT "$smtp_port" \
      ZEL_TEST_SMTP_TLS_PORT "$smtp_tls_port" \
      ZEL_TEST_SMTP_USER "$SMTP_USER" \
      ZEL_TEST_SMTP_PASSWORD "$SMTP_PASSWORD" \
      ZEL_TEST_SMTP_SPOOL "$SMTP_SPOOL" \
      ZEL_TEST_SMTP_CA "$TLS/ca.pem"
  } >"$ENV_FILE"
}

# restart-mysql and stop hold this lock while they work, so that a stop (say, of an interrupted
# test run) waits for a restart in progress instead of racing it and leaving a server behind.
lock_state() {
  exec 9>>"$STATE/.lock"
  flock -w $((WAIT_SECONDS + 30)) 9 || log "could not lock $STATE; going on without the lock"
}

# --- subcommands ------------------------------------------------------------------------------

stop_all() {
  paths
  stop_pidfile "$SMTP_PIDFILE" "$SMTP_SPOOL" "SMTP server"
  # mariadbd writes its own pid file; the launcher's pid covers a server that died before that.
  stop_pidfile "$MY_PIDFILE" "$MY_CNF" "MariaDB"
  stop_pidfile "$MY/launcher.pid" "$MY_CNF" "MariaDB"
}

# Undoes a failed start's directory: removes it when start made it, else empties it.
discard_state() {
  if ((STATE_CREATED)); then
    rm -rf "$STATE"
  else
    find "$STATE" -mindepth 1 -maxdepth 1 -exec rm -rf {} +
  fi
}

cmd_start() {
  local attempt mysql_port smtp_port smtp_tls_port
  if resolve_state "${1:-}"; then
    # The socket path must fit a sockaddr_un (108 bytes including the terminating NUL).
    ((${#STATE} < 80)) || die "state directory path too long for a Unix socket: $STATE"
    if [[ ! -e "$STATE" ]]; then
      mkdir -p "$STATE"
      STATE_CREATED=1
    fi
    if [[ -e "$STATE/$MARKER" ]]; then
      die "$STATE already holds test services (run 'stop' first)"
    fi
    [[ -z "$(ls -A "$STATE")" ]] || die "$STATE is not empty; give an empty or new directory"
  else
    STATE=$(mktemp -d /tmp/zel-services.XXXXXX)
    STATE_CREATED=1
  fi
  paths
  # On any failure from here on, stop what was started and leave the directory as it was found:
  # removed when start made it, emptied when it was given (it was empty, checked above).
  trap 'status=$?; if ((status != 0)); then log "start failed; stopping what was started";
        stop_all; discard_state; fi' EXIT
  touch "$STATE/$MARKER"
  for tool in mariadbd mariadb mariadb-install-db mariadb-admin openssl setsid flock; do
    command -v "$tool" >/dev/null || die "$tool not found (run scripts/setup.sh)"
  done
  "$PY" -c "import aiosmtpd" 2>/dev/null || die "$PY cannot import aiosmtpd (run scripts/setup.sh)"

  log "state directory $STATE"
  make_certificates

  for attempt in 1 2 3; do
    read -r mysql_port smtp_port smtp_tls_port <<<"$(free_ports 3)"
    if start_smtp "$smtp_port" "$smtp_tls_port"; then
      break
    fi
    log "SMTP server failed to start on ports $smtp_port/$smtp_tls_port (attempt $attempt):"
    tail -n 20 "$SMTP_LOG" >&2 || true
    stop_pidfile "$SMTP_PIDFILE" "$SMTP_SPOOL" "SMTP server"
    ((attempt < 3)) || die "SMTP server did not start (log: $SMTP_LOG)"
  done
  log "SMTP on 127.0.0.1:$smtp_port (STARTTLS) and :$smtp_tls_port (implicit TLS)"

  local status
  for attempt in 1 2 3; do
    # In a subshell with errexit of its own, so that any failing step ends this attempt.
    set +e
    (set -e; start_mysql "$mysql_port")
    status=$?
    set -e
    ((status != 0)) || break
    stop_pidfile "$MY_PIDFILE" "$MY_CNF" MariaDB
    stop_pidfile "$MY/launcher.pid" "$MY_CNF" MariaDB
    if ((attempt < 3)) && check_mysql_port_free; then
      log "MariaDB lost port $mysql_port to another program; trying another"
      rm -rf "$MY"
      read -r mysql_port _ <<<"$(free_ports 1)"
      continue
    fi
    die "MariaDB did not start (log: $MY_LOG)"
  done
  log "MariaDB on 127.0.0.1:$mysql_port and $MY_SOCKET"

  write_env "$mysql_port" "$smtp_port" "$smtp_tls_port"
  trap - EXIT
  cat "$ENV_FILE"
}

cmd_env() {
  resolve_state "${1:-}" || die "no state directory: give it or set ZEL_SERVICES_DIR"
  paths
  [[ -f "$ENV_FILE" ]] || die "no services started in $STATE"
  cat "$ENV_FILE"
}

cmd_restart_mysql() {
  resolve_state "${1:-}" || die "no state directory: give it or set ZEL_SERVICES_DIR"
  paths
  [[ -f "$MY_CNF" && -f "$ENV_FILE" ]] || die "no services started in $STATE"
  lock_state
  [[ -e "$STATE/$MARKER" ]] || die "the services in $STATE were stopped meanwhile"
  log "restarting MariaDB on port $(my_port)"
  # A frozen server (SIGSTOP) cannot act on SIGTERM until it runs again.
  local pid
  for pid in "$(cat "$MY_PIDFILE" 2>/dev/null)" "$(cat "$MY/launcher.pid" 2>/dev/null)"; do
    pid_is "$pid" "$MY_CNF" && kill -CONT "$pid" 2>/dev/null || true
  done
  stop_pidfile "$MY_PIDFILE" "$MY_CNF" "MariaDB"
  stop_pidfile "$MY/launcher.pid" "$MY_CNF" "MariaDB"
  # The old server may take a moment to release its TCP port.
  local deadline=$((SECONDS + WAIT_SECONDS))
  while port_open "$(my_port)"; do
    ((SECONDS < deadline)) || mysql_fail "port $(my_port) still taken after the server stopped"
    sleep 0.1
  done
  launch_mysql
  wait_mysql_ready
  log "MariaDB answers again"
}

cmd_stop() {
  if ! resolve_state "${1:-}"; then
    log "no state directory given and ZEL_SERVICES_DIR unset: nothing to stop"
    return 0
  fi
  if [[ ! -d "$STATE" ]]; then
    return 0
  fi
  [[ -e "$STATE/$MARKER" ]] || die "$STATE is not a test services directory; not touching it"
  lock_state
  stop_all
  rm -rf "$STATE"
  log "stopped; removed $STATE"
}

case "${1:-}" in
  start) cmd_start "${2:-}" ;;
  env) cmd_env "${2:-}" ;;
  restart-mysql) cmd_restart_mysql "${2:-}" ;;
  stop) cmd_stop "${2:-}" ;;
  *)
    printf 'usage: %s start|env|restart-mysql|stop [STATE_DIR]\n' "$0" >&2
    exit 2
    ;;
esac
