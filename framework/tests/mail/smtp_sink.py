"""A loopback SMTP server for the mail tests.

Usage: smtp_sink.py PORT OUTDIR [USER PASSWORD]

Each message that arrives is written to OUTDIR/<n>.eml, preceded by the
envelope as "X-Envelope-From: ..." and "X-Envelope-To: ..." lines; a log-in
is written to OUTDIR/<n>.auth as "user password ok|refused". With USER and
PASSWORD the server offers AUTH (without TLS, on loopback only) and requires
it. The server stops on SIGTERM or after 120 seconds.
"""

import asyncio
import os
import signal
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


def main():
    port = int(sys.argv[1])
    outdir = sys.argv[2]
    credentials = (sys.argv[3], sys.argv[4]) if len(sys.argv) > 4 else None
    counter = {"mail": 0, "auth": 0}

    class Handler:
        async def handle_DATA(self, server, session, envelope):
            counter["mail"] += 1
            path = os.path.join(outdir, "%d.eml" % counter["mail"])
            head = "X-Envelope-From: %s\r\n" % envelope.mail_from
            head += "".join("X-Envelope-To: %s\r\n" % r for r in envelope.rcpt_tos)
            with open(path + ".part", "wb") as out:
                out.write(head.encode() + envelope.original_content)
            os.rename(path + ".part", path)
            return "250 OK"

    def authenticate(server, session, envelope, mechanism, auth_data):
        ok = isinstance(auth_data, LoginPassword) and credentials is not None and (
            auth_data.login.decode(), auth_data.password.decode()) == credentials
        counter["auth"] += 1
        with open(os.path.join(outdir, "%d.auth" % counter["auth"]), "w") as out:
            login = auth_data.login.decode() if isinstance(auth_data, LoginPassword) else ""
            password = auth_data.password.decode() if isinstance(auth_data, LoginPassword) else ""
            out.write("%s %s %s\n" % (login, password, "ok" if ok else "refused"))
        return AuthResult(success=ok)

    kwargs = {}
    if credentials is not None:
        kwargs = dict(authenticator=authenticate, auth_required=True, auth_require_tls=False)
    controller = Controller(Handler(), hostname="127.0.0.1", port=port, **kwargs)
    controller.start()
    with open(os.path.join(outdir, "ready"), "w") as out:
        out.write("ready\n")
    loop = asyncio.new_event_loop()
    stop = asyncio.Event()
    loop.add_signal_handler(signal.SIGTERM, stop.set)
    try:
        loop.run_until_complete(asyncio.wait_for(stop.wait(), 120))
    except asyncio.TimeoutError:
        pass
    controller.stop()


if __name__ == "__main__":
    main()
