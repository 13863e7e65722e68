#!/usr/bin/python3
"""SMTP test peer for the mail tests, built on aiosmtpd (Debian's python3-aiosmtpd).

Run with Debian's /usr/bin/python3 (it carries aiosmtpd). scripts/services.sh starts it; by hand:

  /usr/bin/python3 scripts/smtp_test_server.py --port 2525 --tls-port 2465 \
      --cert server.pem --key server.key --spool /tmp/spool --user u@example.com --password pw

Two listeners on --host (default 127.0.0.1), both using the same certificate:
  --port      plain SMTP that offers STARTTLS (AUTH is offered before STARTTLS too);
  --tls-port  implicit TLS (the TLS handshake comes first, no STARTTLS inside).
Both offer AUTH PLAIN, LOGIN and CRAM-MD5 for the one account given by --user/--password, and refuse
MAIL FROM (and RCPT/DATA) with "530 5.7.0 Authentication required" until the client has
authenticated. A recipient in the domain "refused.invalid" is refused at RCPT TO with
"550 5.1.1 <address>: recipient refused"; other recipients are accepted. Messages up to 64 MiB
(the SIZE advertised) are accepted.

Spool format: every accepted message becomes one file in --spool, named NNNNNN.eml with a six-digit
sequence number counted from 000001 in order of arrival (sorting the names sorts by arrival; both
listeners share the counter). The file appears complete: it is written under a temporary name
starting with "." and then renamed, before the server answers 250 to the end of DATA. Its bytes:

  Zel-Mail-From: <reverse path as given in MAIL FROM, without the angle brackets; empty for <>>
  Zel-Rcpt-To: <one line per accepted recipient, in RCPT TO order>
  Zel-Auth-User: <the authenticated user name>
  Zel-Auth-Mechanism: <PLAIN | LOGIN | CRAM-MD5>
  Zel-Transport: <plain | starttls | implicit-tls>
  Zel-Data-Size: <number of DATA bytes that follow>
  <empty line>
  <the DATA bytes>

Every envelope line ends in CRLF, and so does the empty line. The DATA bytes are exactly those the
client sent between DATA and the terminating "<CRLF>.<CRLF>", with the transparency dot of lines
that began with "." removed (RFC 5321 section 4.5.2) and nothing else changed: line ends, 8-bit
bytes and the final CRLF stay as sent. They are the last Zel-Data-Size bytes of the file.

On start the server writes "ready" into --ready-file (if given) once both listeners answer. It logs
to stderr and stops cleanly on SIGTERM or SIGINT.
"""

import argparse
import base64
import hashlib
import hmac
import logging
import os
import secrets
import signal
import ssl
import sys
import threading
import time
import warnings

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword, auth_mechanism

REFUSED_DOMAIN = "refused.invalid"
SIZE_LIMIT = 64 * 1024 * 1024


class Spool:
    """Numbers and writes accepted messages; shared by both listeners (each runs its own thread)."""

    def __init__(self, directory):
        self.directory = directory
        self.lock = threading.Lock()
        os.makedirs(directory, exist_ok=True)
        existing = [n for n in os.listdir(directory) if n.endswith(".eml") and n[:-4].isdigit()]
        self.sequence = max((int(n[:-4]) for n in existing), default=0)

    def store(self, envelope_lines, data):
        header = b"".join(f"{key}: {value}\r\n".encode("utf-8", "surrogateescape")
                          for key, value in envelope_lines)
        header += f"Zel-Data-Size: {len(data)}\r\n\r\n".encode("ascii")
        with self.lock:
            self.sequence += 1
            name = f"{self.sequence:06d}.eml"
            temporary = os.path.join(self.directory, "." + name + ".tmp")
            with open(temporary, "wb") as out:
                out.write(header)
                out.write(data)
            os.rename(temporary, os.path.join(self.directory, name))
        return name


class Account:
    def __init__(self, user, password):
        self.user = user.encode("utf-8")
        self.password = password.encode("utf-8")

    def check(self, login, password):
        return (hmac.compare_digest(login, self.user)
                and hmac.compare_digest(password, self.password))


class Handler:
    """aiosmtpd handler: recipient policy, spool writing, and the CRAM-MD5 mechanism."""

    def __init__(self, spool, account, listener, hostname):
        self.spool = spool
        self.account = account
        self.listener = listener  # "plain" or "implicit-tls"
        self.hostname = hostname

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        domain = address.rpartition("@")[2].lower()
        if domain == REFUSED_DOMAIN:
            return f"550 5.1.1 <{address}>: recipient refused"
        envelope.rcpt_tos.append(address)
        envelope.rcpt_options.extend(rcpt_options)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if self.listener == "implicit-tls":
            transport = "implicit-tls"
        else:
            transport = "starttls" if session.ssl is not None else "plain"
        auth = session.auth_data
        reverse_path = envelope.mail_from or ""
        if reverse_path == "<>":  # the null sender
            reverse_path = ""
        lines = [("Zel-Mail-From", reverse_path)]
        lines += [("Zel-Rcpt-To", rcpt) for rcpt in envelope.rcpt_tos]
        lines.append(("Zel-Auth-User",
                      auth.login.decode("utf-8", "replace") if auth is not None else ""))
        lines.append(("Zel-Auth-Mechanism", getattr(session, "zel_mechanism", "")))
        lines.append(("Zel-Transport", transport))
        name = self.spool.store(lines, envelope.original_content)
        logging.info("stored %s from %s for %s (%d bytes, %s)", name, envelope.mail_from,
                     ",".join(envelope.rcpt_tos), len(envelope.original_content), transport)
        return "250 OK"

    @auth_mechanism("CRAM-MD5")
    async def auth_CRAM_MD5(self, server, args):
        # RFC 2195: no initial response; the client answers "user SP hex(HMAC-MD5(password, challenge))".
        if len(args) > 1:
            await server.push("501 5.5.2 CRAM-MD5 takes no initial response")
            return AuthResult(success=False, handled=True)
        challenge = f"<{secrets.randbelow(10**12)}.{int(time.time())}@{self.hostname}>".encode()
        response = await server.challenge_auth(challenge)
        if not isinstance(response, bytes):  # "*" or bad base64: already answered
            return AuthResult(success=False, handled=True)
        login, _, digest = response.rpartition(b" ")
        expected = hmac.new(self.account.password, challenge, hashlib.md5).hexdigest().encode()
        if login and hmac.compare_digest(login, self.account.user) and \
                hmac.compare_digest(digest.lower(), expected):
            server.session.zel_mechanism = "CRAM-MD5"
            return AuthResult(success=True, auth_data=LoginPassword(login, b""))
        return AuthResult(success=False, handled=False)


def make_authenticator(account):
    def authenticate(server, session, envelope, mechanism, auth_data):
        if isinstance(auth_data, LoginPassword) and account.check(auth_data.login,
                                                                   auth_data.password):
            session.zel_mechanism = mechanism
            return AuthResult(success=True, auth_data=auth_data)
        return AuthResult(success=False, handled=False)
    return authenticate


def main():
    parser = argparse.ArgumentParser(description="SMTP test peer (aiosmtpd)")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--tls-port", type=int, required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--spool", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--ready-file")
    args = parser.parse_args()

    logging.basicConfig(stream=sys.stderr, level=logging.INFO,
                        format="%(asctime)s %(name)s %(levelname)s %(message)s")
    # aiosmtpd warns (by design) that AUTH without TLS is unsafe; the tests want exactly that.
    warnings.simplefilter("ignore")

    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(args.cert, args.key)

    spool = Spool(args.spool)
    account = Account(args.user, args.password)
    hostname = "localhost"
    common = dict(hostname=args.host, server_hostname=hostname, auth_required=True,
                  auth_require_tls=False, authenticator=make_authenticator(account),
                  data_size_limit=SIZE_LIMIT, ready_timeout=10)

    plain = Controller(Handler(spool, account, "plain", hostname), port=args.port,
                       tls_context=context, require_starttls=False, **common)
    implicit = Controller(Handler(spool, account, "implicit-tls", hostname), port=args.tls_port,
                          ssl_context=context, **common)

    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())

    plain.start()
    try:
        implicit.start()
    except BaseException:
        plain.stop()
        raise
    logging.info("listening on %s: plain/STARTTLS %d, implicit TLS %d, spool %s",
                 args.host, args.port, args.tls_port, args.spool)
    if args.ready_file:
        with open(args.ready_file, "w") as ready:
            ready.write("ready\n")
    try:
        while not stop.wait(1.0):
            pass
    finally:
        implicit.stop()
        plain.stop()
        logging.info("stopped")


if __name__ == "__main__":
    main()
