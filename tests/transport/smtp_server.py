"""A loopback SMTP server for the sending tests, on aiosmtpd.

Speaks STARTTLS or TLS from the first byte with the given certificate, accepts
one login with PLAIN and LOGIN and, when asked, one bearer token with XOAUTH2.
Every accepted letter is written as JSON into the output folder. Prints the
port it listens on, then serves until it is killed.

Two modes play a server a client must not sign in to: "plain" offers no
STARTTLS, "starttls-refused" offers it and answers it with 454. Both take AUTH
in the clear, so that a client that carried on would hand over its secret; every
AUTH command they see is written to "auth.txt" in the output folder.
"""
import argparse
import asyncio
import base64
import json
import logging
import os
import ssl
import sys
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Letters:
    def __init__(self, out, token):
        self.out = out
        self.token = token
        if token is None:
            # Without a token the server does not announce XOAUTH2 at all.
            del Letters.auth_XOAUTH2

    async def handle_DATA(self, server, session, envelope):
        record = {
            "login": session.auth_data.login.decode() if session.auth_data else None,
            "mechanism": getattr(session, "vrk_mechanism", None),
            "from": envelope.mail_from,
            "to": envelope.rcpt_tos,
            "data": envelope.original_content.decode("utf-8", "replace"),
        }
        name = os.path.join(self.out, "%03d.json" % len(os.listdir(self.out)))
        with open(name + ".tmp", "w") as f:
            json.dump(record, f)
        os.rename(name + ".tmp", name)
        return "250 OK"

    async def auth_XOAUTH2(self, server, args):
        if len(args) != 2:
            return AuthResult(success=False, handled=False)
        fields = base64.b64decode(args[1]).split(b"\x01")
        user = fields[0][len(b"user="):].decode()
        token = fields[1][len(b"auth=Bearer "):].decode()
        if token != self.token:
            await server.push('334 eyJzdGF0dXMiOiI0MDEifQ==')
            await server._reader.readline()
            return AuthResult(success=False, handled=False)
        server.session.vrk_mechanism = "XOAUTH2"
        return AuthResult(success=True, auth_data=LoginPassword(user.encode(), b""))


class RecordingSmtp(SMTP):
    """Writes down every AUTH command before handling it."""

    def __init__(self, *args, out, refuse_starttls, **kwargs):
        super().__init__(*args, **kwargs)
        self.vrk_out = out
        self.vrk_refuse_starttls = refuse_starttls

    async def smtp_AUTH(self, arg):
        with open(os.path.join(self.vrk_out, "auth.txt"), "a") as f:
            f.write("AUTH %s\n" % arg)
        await super().smtp_AUTH(arg)

    async def smtp_STARTTLS(self, arg):
        if self.vrk_refuse_starttls:
            await self.push("454 4.7.0 TLS not available due to temporary reason")
            return
        await super().smtp_STARTTLS(arg)


def main():
    warnings.simplefilter("ignore")
    logging.disable(logging.CRITICAL)
    p = argparse.ArgumentParser()
    p.add_argument("--mode", choices=["starttls", "tls", "plain", "starttls-refused"], required=True)
    p.add_argument("--cert", required=True)
    p.add_argument("--key", required=True)
    p.add_argument("--out", required=True)
    p.add_argument("--login", required=True)
    p.add_argument("--password", required=True)
    p.add_argument("--token")
    p.add_argument("--exclude", nargs="*", default=[])
    a = p.parse_args()

    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(a.cert, a.key)
    handler = Letters(a.out, a.token)

    def authenticator(server, session, envelope, mechanism, data):
        ok = data.login.decode() == a.login and data.password.decode() == a.password
        if ok:
            session.vrk_mechanism = mechanism
        return AuthResult(success=ok, handled=False, auth_data=data)

    def factory():
        kwargs = dict(authenticator=authenticator, auth_required=True, auth_exclude_mechanism=a.exclude)
        if a.mode == "starttls":
            kwargs.update(tls_context=context, require_starttls=True)
        elif a.mode == "tls":
            # The whole connection is TLS, which aiosmtpd cannot see from here.
            kwargs.update(auth_require_tls=False)
        else:
            kwargs.update(auth_require_tls=False)
            if a.mode == "starttls-refused":
                kwargs.update(tls_context=context)
            return RecordingSmtp(handler, hostname="smtp.test", out=a.out,
                                 refuse_starttls=a.mode == "starttls-refused", **kwargs)
        return SMTP(handler, hostname="smtp.test", **kwargs)

    loop = asyncio.new_event_loop()
    server = loop.run_until_complete(
        loop.create_server(factory, "127.0.0.1", 0, ssl=context if a.mode == "tls" else None))
    print(server.sockets[0].getsockname()[1], flush=True)
    loop.run_forever()


if __name__ == "__main__":
    sys.exit(main())
