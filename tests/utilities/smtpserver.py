#!/usr/bin/python3
"""A mail server for the sender's tests, on 127.0.0.1 only (Debian's python3-aiosmtpd).

    smtpserver.py --mode MODE --spool DIR

Makes DIR/cert.pem and DIR/key.pem with openssl when they are missing (a certificate for
127.0.0.1 and localhost that the tests give the sender as its CA file), prints "PORT n" once
it listens, and runs until its standard input closes.

Modes:
    implicit  TLS from the first byte
    starttls  plain connection that must be upgraded by STARTTLS before login
    plain     no TLS offered at all
    badlogin  as starttls, but every login is refused
    refuse    as starttls; recipients whose address starts with "recusa" get 550
    drop      as starttls; the connection is dropped after the message, with no reply

Each message taken is written as DIR/N.eml and, read back by Python's e-mail parser, as
DIR/N.json. DIR/connections has one line per client connection.
"""

import argparse
import base64
import email
import json
import logging
import os
import socket
import ssl
import subprocess
import sys
import threading
import warnings
from email import policy

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

LOGIN = b"usuario@teste.local"
PASSWORD = b"senha secreta \xc3\xa7"  # "senha secreta ç"


def make_certificate(spool):
    cert = os.path.join(spool, "cert.pem")
    key = os.path.join(spool, "key.pem")
    if not (os.path.exists(cert) and os.path.exists(key)):
        subprocess.run(
            ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
             "-subj", "/CN=localhost", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost",
             "-keyout", key, "-out", cert],
            check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return cert, key


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def parsed(raw):
    m = email.message_from_bytes(raw, policy=policy.default)
    body = m.get_body(preferencelist=("plain",))
    return {
        "subject": str(m["subject"] or ""),
        "from": [a.addr_spec for a in m["from"].addresses] if m["from"] else [],
        "to": [a.addr_spec for a in m["to"].addresses] if m["to"] else [],
        "reply_to": [a.addr_spec for a in m["reply-to"].addresses] if m["reply-to"] else [],
        "bcc": str(m["bcc"] or ""),
        "text": body.get_content() if body is not None else "",
        "attachments": [{"name": p.get_filename(),
                         "data": base64.b64encode(p.get_payload(decode=True)).decode()}
                        for p in m.iter_attachments()],
        "defects": len(m.defects),
    }


class Handler:
    def __init__(self, mode, spool):
        self.mode = mode
        self.spool = spool
        self.count = 0
        self.lock = threading.Lock()

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if self.mode == "refuse" and address.startswith("recusa"):
            return "550 5.1.1 Caixa postal inexistente"
        envelope.rcpt_tos.append(address)
        return "250 2.1.5 OK"

    async def handle_DATA(self, server, session, envelope):
        if self.mode == "drop":
            server.transport.close()
            return "250 2.0.0 nunca enviado"
        with self.lock:
            self.count += 1
            n = self.count
        raw = envelope.original_content
        with open(os.path.join(self.spool, "%d.eml" % n), "wb") as f:
            f.write(raw)
        info = parsed(raw)
        info["mail_from"] = envelope.mail_from
        info["rcpt_tos"] = envelope.rcpt_tos
        with open(os.path.join(self.spool, "%d.json" % n), "w", encoding="utf-8") as f:
            json.dump(info, f)
        return "250 2.0.0 Mensagem %d aceita" % n


def authenticator(mode):
    def check(server, session, envelope, mechanism, auth_data):
        ok = (mode != "badlogin" and isinstance(auth_data, LoginPassword)
              and auth_data.login == LOGIN and auth_data.password == PASSWORD)
        return AuthResult(success=ok, handled=False)
    return check


class CountingController(Controller):
    def __init__(self, *args, spool, **kwargs):
        super().__init__(*args, **kwargs)
        self.connections = None  # not counted until the server is ready
        self.spool = spool

    def factory(self):
        if self.connections is not None:
            with open(os.path.join(self.spool, "connections"), "a") as f:
                f.write("1\n")
        return super().factory()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", required=True,
                        choices=["implicit", "starttls", "plain", "badlogin", "refuse", "drop"])
    parser.add_argument("--spool", required=True)
    args = parser.parse_args()
    # The tests judge what the client saw; the server's own notes are noise.
    logging.getLogger("mail.log").setLevel(logging.CRITICAL)
    warnings.simplefilter("ignore")
    os.makedirs(args.spool, exist_ok=True)
    cert, key = make_certificate(args.spool)
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)

    options = {"authenticator": authenticator(args.mode), "auth_require_tls": True,
               "auth_required": True}
    if args.mode == "implicit":
        # aiosmtpd does not count implicit TLS as TLS for its login rule.
        options.update(ssl_context=context, auth_require_tls=False)
    elif args.mode == "plain":
        options.update(auth_require_tls=False)
    else:
        options.update(tls_context=context, require_starttls=True)

    port = free_port()
    controller = CountingController(Handler(args.mode, args.spool), hostname="127.0.0.1",
                                    port=port, spool=args.spool, **options)
    controller.start()
    controller.connections = 0
    print("PORT %d" % port, flush=True)
    sys.stdin.read()
    controller.stop()


if __name__ == "__main__":
    main()
