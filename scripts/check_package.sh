#!/usr/bin/env bash
# Checks a built package (scripts/package.sh) the way a store installs it, without touching the
# machine: unpacks it into a throwaway root, runs --version of both programs from there, validates
# the desktop entry, checks the files an installation needs (settings as conffiles, the
# credentials file not readable by others, icon, manual pages), that no test password is inside,
# that the installed layout reads its settings and credentials under the root's /etc/zel, and the
# unattended closing's units and the morning report's: systemd-analyze accepts them, the timers are
# installed disabled, and the closing service's command line runs from the root (against a server
# that refuses, so nothing is written anywhere).
#
#   bash scripts/check_package.sh DEB
set -euo pipefail

deb=${1:?usage: check_package.sh DEB}
fail() { printf 'check_package: FAILED: %s\n' "$*" >&2; exit 1; }
note() { printf 'check_package: %s\n' "$*"; }

root=$(mktemp -d /tmp/zel-package-root.XXXXXX)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
dpkg-deb -e "$deb" "$root/DEBIAN"

# The programs on the PATH of the installed system, and their versions.
for program in fechamento zelcheck; do
  [[ -x $root/usr/bin/$program ]] || fail "/usr/bin/$program missing"
  version=$("$root/usr/bin/$program" --version) || fail "$program --version failed"
  [[ $version == "$program "[0-9]* ]] || fail "$program --version printed '$version'"
  note "$version"
done
[[ ! -e $root/usr/bin/fechamento_autopilot ]] || fail "the scripted operator is not for stores"

# Settings: conffiles kept across upgrades; the credentials file never readable by others.
for f in /etc/zel/Admin.ini /etc/zel/credenciais.ini; do
  grep -qx "$f" "$root/DEBIAN/conffiles" || fail "$f is not a conffile"
done
mode=$(dpkg-deb -c "$deb" | awk '$6 == "./etc/zel/credenciais.ini" {print $1}')
[[ $mode == -rw-r----- ]] || fail "credenciais.ini has mode $mode in the package"
# The templates hold ASCII only, so whatever encoding the technician types in decides, and the
# settings check catches a mix. The shipped Admin.ini is a template: the check names the keys the
# technician must fill in (empty databases, tables, servers and contacts, the example mail server)
# and nothing else, and fails until they are filled in.
for f in Admin.ini credenciais.ini; do
  if LC_ALL=C grep -q '[^[:print:][:space:]]' "$root/etc/zel/$f"; then fail "$f is not ASCII"; fi
done
template_check=$(ZEL_CONFIG_ROOT=$root "$root/usr/bin/zelcheck" settings --check 2>&1) &&
  fail "zelcheck settings --check passes the unfilled template: $template_check"
unexpected=$(grep -F "$root/etc/zel/Admin.ini" <<<"$template_check" |
  grep -vE 'Admin\.ini:[0-9]+: ([A-Z0-9]+ de \[[A-Z]+\] vazio|o servidor de e-mail .* de exemplo|nenhum servidor de e-mail)' ||
  true)
[[ -z $unexpected ]] || fail "zelcheck settings --check finds more than the keys to fill in: $unexpected"
grep -q 'BANCO de \[LOJA\] vazio' <<<"$template_check" ||
  fail "zelcheck settings --check does not name the store's empty database: $template_check"
grep -q 'zel-operadores' "$root/DEBIAN/postinst" || fail "postinst does not set the group"
grep -q 'STATE=/var/lib/zel' "$root/DEBIAN/postinst" && grep -q 'chmod 2770 "$STATE"' "$root/DEBIAN/postinst" ||
  fail "postinst does not make the shared state folder /var/lib/zel (2770)"
for dependency in libmariadb3 fonts-liberation; do
  grep -qw "$dependency" <(dpkg-deb -f "$deb" Depends) || fail "Depends lacks $dependency"
done
ls "$root"/usr/share/doc/zel-fechamento/README.Debian* >/dev/null 2>&1 || fail "no README.Debian"
zcat -f "$root"/usr/share/doc/zel-fechamento/copyright | grep -q 'Henry Schreiner' ||
  fail "debian/copyright lacks the notice of CLI11, compiled into zelcheck"

# postinst on a machine whose administrator removed the credentials file (this machine has none):
# it ends well and leaves the missing file alone. The system commands it calls are stand-ins that
# log what they were asked.
if [[ ! -e /etc/zel/credenciais.ini ]]; then
  stubs=$root/stubs
  mkdir -p "$stubs"
  for command in getent addgroup dpkg-statoverride chown chmod deb-systemd-helper systemctl \
      update-desktop-database dpkg-maintscript-helper mkdir adduser; do
    printf '#!/bin/sh\necho "%s $*" >>"%s/calls"\n' "$command" "$stubs" >"$stubs/$command"
    chmod +x "$stubs/$command"
  done
  echo 'exit 1' >>"$stubs/dpkg-statoverride"  # no mode set by the administrator
  PATH=$stubs:/usr/bin:/bin sh "$root/DEBIAN/postinst" configure ||
    fail "postinst fails when the credentials file was removed"
  if grep -qE '^(chown|chmod) .*credenciais' "$stubs/calls" 2>/dev/null; then
    fail "postinst changes a credentials file that is not there"
  fi
fi

# Desktop entry, icon, manual pages.
desktop=$root/usr/share/applications/zel-fechamento.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate"
icon=$(sed -n 's/^Icon=//p' "$desktop")
[[ -f $root/usr/share/icons/hicolor/scalable/apps/$icon.svg ]] || fail "no SVG icon $icon"
for size in 16 32 48 64 128 256; do
  [[ -f $root/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png ]] || fail "no ${size}px icon"
done
for page in fechamento zelcheck; do
  [[ -f $root/usr/share/man/man1/$page.1.gz ]] || fail "no manual page $page(1)"
done
for command in settings connections mail sql closing history; do
  zcat "$root/usr/share/man/man1/zelcheck.1.gz" | grep -q "^\.B $command" ||
    fail "zelcheck(1) does not describe '$command'"
done

# No password of the test servers or of the development builds.
for secret in vex5813 Ventania4927 ventania4927 'Senha#2024' Velho123; do
  if grep -rqaF -- "$secret" "$root/usr" "$root/etc"; then fail "'$secret' is inside the package"; fi
done

# The installed layout under the throwaway root: settings and credentials from its /etc/zel.
settings=$(ZEL_CONFIG_ROOT=$root "$root/usr/bin/zelcheck" settings 2>/dev/null)
grep -qx "IniPath=$root/etc/zel/Admin.ini" <<<"$settings" || fail "settings not read from the root"
grep -qx 'CredentialsFile=read' <<<"$settings" || fail "credentials not read"
grep -qx 'MyConnection1User=' <<<"$settings" || fail "a user is built into the package"
rm "$root/etc/zel/credenciais.ini"
settings=$(ZEL_CONFIG_ROOT=$root "$root/usr/bin/zelcheck" settings 2>/dev/null)
grep -q "^CredentialsFile=Arquivo de credenciais $root/etc/zel/credenciais.ini: o arquivo não existe" \
  <<<"$settings" || fail "a missing credentials file is not named"
# The debug symbols: the package beside it holds, under each program's build id, its symbols.
ddeb=$(ls "$(dirname "$deb")"/zel-fechamento-dbgsym_*_*.deb 2>/dev/null | head -n 1)
[[ -f $ddeb ]] || fail "no zel-fechamento-dbgsym package beside $deb"
dpkg-deb -x "$ddeb" "$root/dbgsym"
for program in fechamento zelcheck; do
  id=$(readelf -n "$root/usr/bin/$program" | sed -n 's/.*Build ID: //p')
  [[ -n $id ]] || fail "$program has no build id"
  [[ -f $root/dbgsym/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug ]] ||
    fail "zel-fechamento-dbgsym lacks the symbols of $program (build id $id)"
done

# The unattended closing: a service and a timer that systemd accepts, installed disabled, hardened.
units=$root/lib/systemd/system
service=$units/zel-fechamento-auto.service
timer=$units/zel-fechamento-auto.timer
alert=$units/zel-fechamento-alerta.service
[[ -f $service && -f $timer && -f $alert ]] || fail "the unattended closing's units are missing"
grep -qx 'OnFailure=zel-fechamento-alerta.service' "$service" || fail "no alert when the service fails"
# systemd-analyze resolves the units' dependencies (sysinit.target, timers.target, ...) and their
# commands in the root: the machine's own units are copied beside ours (never over them).
cp -rn /lib/systemd/system/. "$units/"
verify=$(systemd-analyze verify --root="$root" --man=no \
  /lib/systemd/system/zel-fechamento-auto.service /lib/systemd/system/zel-fechamento-auto.timer \
  /lib/systemd/system/zel-fechamento-alerta.service 2>&1) ||
  fail "systemd-analyze verify: $verify"
[[ -z $verify ]] || fail "systemd-analyze verify warns: $verify"
for setting in Persistent=true OnCalendar=; do
  grep -q "^$setting" "$timer" || fail "the timer lacks $setting"
done
for setting in User=zel-fechamento Group=zel-operadores NoNewPrivileges=yes \
  ProtectSystem=strict PrivateTmp=yes ReadWritePaths=/var/lib/zel; do
  grep -qx "$setting" "$service" || fail "the service lacks $setting"
done
[[ $(grep -c '^ReadWritePaths=' "$service") == 1 ]] || fail "the service may write elsewhere"
# The hardening as systemd rates it, from the unit file alone: OK is an exposure of 3.0 or less.
security=$(systemd-analyze security --offline=yes --no-pager --root="$root" \
  /lib/systemd/system/zel-fechamento-auto.service 2>&1 | tail -n 1)
exposure=$(sed -n 's/.*exposure level for [^:]*: \([0-9.]*\) .*/\1/p' <<<"$security")
[[ -n $exposure ]] || fail "systemd-analyze security did not rate the service: $security"
awk -v e="$exposure" 'BEGIN { exit !(e <= 3.0) }' ||
  fail "systemd-analyze security rates the service $exposure (more than 3.0): $security"
note "systemd-analyze security: $exposure"
[[ ! -e $root/etc/systemd/system/timers.target.wants/zel-fechamento-auto.timer ]] ||
  fail "the timer is shipped enabled"
if grep -q 'deb-systemd-invoke start' "$root/DEBIAN/postinst"; then fail "postinst starts a unit"; fi
grep -q 'adduser .*--system .*--ingroup "$GROUP" .*zel-fechamento' \
  <(tr -d '\\\n' <"$root/DEBIAN/postinst") ||
  fail "postinst does not make the service's user in the operators' group"

# The service's command line, run from the root as systemd would run it (its Environment= lines,
# their absolute paths moved into the root), against a store server that refuses: it must end
# with the closing's error (status 1, not a usage error) and log the automatic closing.
exec_start=$(sed -n 's/^ExecStart=//p' "$service")
[[ $exec_start == /usr/bin/zelcheck\ * ]] || fail "ExecStart runs '$exec_start'"
read -r -a command <<<"$exec_start"
command[0]=$root${command[0]}
environment=()
while IFS='=' read -r name value; do
  [[ $value == /* ]] && value=$root$value
  environment+=("$name=$value")
done < <(sed -n 's/^Environment=//p' "$service")
closed_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
sed -i "s/^PORTA=.*/PORTA=$closed_port/; s/^SERVIDOR=.*/SERVIDOR=127.0.0.1/" "$root/etc/zel/Admin.ini"
printf '[LOCAL]\r\nUSUARIO=loja\r\nSENHA=x\r\n' >"$root/etc/zel/credenciais.ini"
status=0
output=$(env "${environment[@]}" ZEL_CONFIG_ROOT="$root" timeout 120 "${command[@]}" </dev/null 2>&1) ||
  status=$?
[[ $status == 1 ]] || fail "the service's command line ended with status $status: $output"
grep -q '^zelcheck closing: closing ended by an error: ' <<<"$output" ||
  fail "the service's command line did not run the closing: $output"
log=$(sed -n 's/^zelcheck closing: run log //p' <<<"$output")
grep -q 'closing (automatic): ended by an error' "$log" ||
  fail "the service's command line did not log the automatic closing (log: '$log')"
note "units verified; the service's command line runs"

# The owner's morning report: a service and a timer that systemd accepts, installed disabled, with
# the unattended closing's hardening and nowhere to write.
report=$units/zel-rede-relatorio.service
report_timer=$units/zel-rede-relatorio.timer
[[ -f $report && -f $report_timer ]] || fail "the morning report's units are missing"
verify=$(systemd-analyze verify --root="$root" --man=no \
  /lib/systemd/system/zel-rede-relatorio.service /lib/systemd/system/zel-rede-relatorio.timer 2>&1) ||
  fail "systemd-analyze verify (morning report): $verify"
[[ -z $verify ]] || fail "systemd-analyze verify warns (morning report): $verify"
grep -qx 'OnCalendar=\*-\*-\* 07:00' "$report_timer" || fail "the report's timer is not at 07:00"
grep -qx 'Persistent=true' "$report_timer" || fail "the report's timer lacks Persistent=true"
while IFS= read -r setting; do
  grep -qxF "$setting" "$report" || fail "the report's service lacks $setting"
done < <(grep -vE '^(ReadWritePaths|ExecStart|Environment|TimeoutStartSec|Type|Standard[A-Za-z]*)=' \
  "$service" | grep -E '^[A-Z][A-Za-z]*=' | sed -n '/^User=/,$p' | grep -vE '^(Description|Documentation|OnFailure)=')
grep -q '^ReadWritePaths=' "$report" && fail "the report's service may write"
grep -qx 'ExecStart=/usr/bin/zelcheck chain --stores /etc/zel/lojas.ini --batch --mail' "$report" ||
  fail "the report's service does not run zelcheck chain --mail"
[[ ! -e $root/etc/systemd/system/timers.target.wants/zel-rede-relatorio.timer ]] ||
  fail "the report's timer is shipped enabled"
security=$(systemd-analyze security --offline=yes --no-pager --root="$root" \
  /lib/systemd/system/zel-rede-relatorio.service 2>&1 | tail -n 1)
exposure=$(sed -n 's/.*exposure level for [^:]*: \([0-9.]*\) .*/\1/p' <<<"$security")
awk -v e="${exposure:-99}" 'BEGIN { exit !(e <= 3.0) }' ||
  fail "systemd-analyze security rates the report's service '$exposure' (more than 3.0): $security"
note "the morning report's units verified (systemd-analyze security: $exposure)"

note "ok: $deb"
