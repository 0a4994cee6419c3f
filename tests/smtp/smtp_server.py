#!/usr/bin/python3
"""Mail servers for the log submission tests, on 127.0.0.1 at a free port.

Started by the tests themselves (tests/submit_test_util.cpp) through Wine, which runs a Linux
program when CreateProcess is given one. The script writes the port it listens on into the
ready file, serves until the stop file appears or its lifetime ends, and records what it
received in the output folder:

  message.eml   the message as received (after the SMTP dot-unstuffing)
  text.bin      the text part, decoded by the standard mail library
  info.txt      key=value lines: envelope, headers, part parameters, TLS and login state
  wire.log      every byte the client sent while the connection was not encrypted
  log.txt       this script's own output (problems in the script itself)

Modes (--mode):
  accept        aiosmtpd, takes any message
  tls-auth      aiosmtpd with STARTTLS (--cert names the certificate; --ask-client-cert asks
                for one of the client) and login required, only over TLS; --user/--password
                are the account that is accepted, --exclude-auth a method not offered
  auth-plain    aiosmtpd that wants a login but offers no encryption
  refuse-mail   aiosmtpd that refuses the sender
  refuse-rcpt   aiosmtpd that refuses the recipient
  refuse-data   aiosmtpd that refuses the message after its end
  busy          raw: greets with 554 and answers QUIT
  silent        raw: accepts the connection and never answers
  close-mid     raw: answers up to DATA, then closes after some of the message
  strict        raw: answers every command only after a pause and refuses a client that
                sends its next command before the reply (no pipelining offered)
"""

import argparse
import asyncio
import email
import email.policy
import os
import ssl
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
CERTS = os.path.join(HERE, "certs")


def write_file(path, data):
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


class Recorder:
    def __init__(self, out_dir):
        self.out_dir = out_dir
        self.info = {}
        self.wire = open(os.path.join(out_dir, "wire.log"), "ab")

    def note_wire(self, data):
        self.wire.write(data)
        self.wire.flush()

    def record_message(self, content, mail_from, rcpt_tos):
        """Parses the message with the standard library and keeps what the tests check."""
        info = dict(self.info)
        info["mail_from"] = mail_from
        info["rcpt_to"] = ",".join(rcpt_tos)
        msg = email.message_from_bytes(content, policy=email.policy.compat32)
        for header in ("From", "To", "Subject", "Date", "X-Mailer", "X-Sentrova-Installation", "MIME-Version"):
            info["header_" + header.lower()] = msg.get(header, "")
        info["content_type"] = msg.get_content_type()
        info["boundary"] = msg.get_boundary() or ""
        info["is_multipart"] = "1" if msg.is_multipart() else "0"
        text = b""
        if msg.is_multipart():
            parts = msg.get_payload()
            info["parts"] = str(len(parts))
            part = parts[0]
            info["part_type"] = part.get_content_type()
            info["part_charset"] = part.get_content_charset() or ""
            info["part_encoding"] = part.get("Content-Transfer-Encoding", "")
            text = part.get_payload(decode=True) or b""
        info["defects"] = str(len(msg.defects))
        info["max_line"] = str(max((len(line) for line in content.split(b"\r\n")), default=0))
        write_file(os.path.join(self.out_dir, "message.eml"), content)
        write_file(os.path.join(self.out_dir, "text.bin"), text)
        lines = "".join("%s=%s\n" % (k, v) for k, v in sorted(info.items()))
        write_file(os.path.join(self.out_dir, "info.txt"), lines.encode("utf-8", "replace"))


def run_aiosmtpd(args, recorder, loop):
    from aiosmtpd.smtp import SMTP, AuthResult

    mode = args.mode

    class Handler:
        async def handle_MAIL(self, server, session, envelope, address, options):
            if mode == "refuse-mail":
                return "553 5.7.1 Sender address rejected: not allowed here"
            envelope.mail_from = address
            return "250 OK"

        async def handle_RCPT(self, server, session, envelope, address, options):
            if mode == "refuse-rcpt":
                return "550 5.1.1 <%s>: Recipient address rejected: User unknown" % address
            envelope.rcpt_tos.append(address)
            return "250 OK"

        async def handle_DATA(self, server, session, envelope):
            if mode == "refuse-data":
                return "554 5.7.1 Message rejected as spam"
            recorder.info["tls"] = "1" if server._tls_protocol else "0"
            recorder.record_message(envelope.content, envelope.mail_from, envelope.rcpt_tos)
            return "250 2.0.0 Message accepted for delivery"

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (auth_data.login == args.user.encode() and auth_data.password == args.password.encode())
        recorder.info["auth_mechanism"] = mechanism
        recorder.info["auth_tls"] = "1" if server._tls_protocol else "0"
        if ok:
            recorder.info["auth_user"] = auth_data.login.decode("utf-8", "replace")
            return AuthResult(success=True, auth_data=auth_data.login)
        return AuthResult(success=False, handled=False)

    class RecordingSMTP(SMTP):
        def data_received(self, data):
            if not self._tls_protocol:
                recorder.note_wire(data)
            super().data_received(data)

    tls_context = None
    if mode == "tls-auth":
        tls_context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        tls_context.load_cert_chain(os.path.join(CERTS, args.cert + ".pem"), os.path.join(CERTS, args.cert + ".key"))
        if args.ask_client_cert:
            # Asks for a client certificate but lets a client without one go on.
            tls_context.verify_mode = ssl.CERT_OPTIONAL
            tls_context.load_verify_locations(os.path.join(CERTS, "ca.pem"))

    def factory():
        return RecordingSMTP(
            Handler(),
            hostname="mail.test",
            tls_context=tls_context,
            auth_required=mode in ("tls-auth", "auth-plain"),
            auth_require_tls=mode != "auth-plain",
            authenticator=authenticator,
            auth_exclude_mechanism=args.exclude_auth,
            loop=loop,
        )

    return loop.create_server(factory, host="127.0.0.1", port=0)


def run_raw(args, recorder, loop):
    mode = args.mode

    async def reply(reader, writer, text):
        if mode == "strict":
            # A client that does not wait for this reply has already sent more.
            await asyncio.sleep(0.3)
            if reader._buffer:
                recorder.info["early_talker"] = "1"
                write_file(os.path.join(recorder.out_dir, "info.txt"), b"early_talker=1\n")
                writer.write(b"554 5.5.0 Command sent before the reply (no pipelining here)\r\n")
                await writer.drain()
                writer.close()
                return False
        writer.write(text.encode() + b"\r\n")
        await writer.drain()
        return True

    async def readline(reader):
        line = await reader.readline()
        recorder.note_wire(line)
        return line

    async def session(reader, writer):
        try:
            if mode == "silent":
                await asyncio.sleep(args.lifetime)
                return
            if mode == "busy":
                await reply(reader, writer, "554 5.3.2 Too busy, try again later")
                line = await readline(reader)
                if line.upper().startswith(b"QUIT"):
                    await reply(reader, writer, "221 Bye")
                writer.close()
                return
            if not await reply(reader, writer, "220 mail.test ESMTP strict"):
                return
            mail_from, rcpt_tos = "", []
            while True:
                line = await readline(reader)
                if not line:
                    return
                command = line.strip().upper()
                if command.startswith(b"EHLO") or command.startswith(b"HELO"):
                    text = "250 mail.test"
                elif command.startswith(b"MAIL FROM:"):
                    mail_from = line.strip()[10:].decode("ascii", "replace").strip("<> ")
                    text = "250 OK"
                elif command.startswith(b"RCPT TO:"):
                    rcpt_tos.append(line.strip()[8:].decode("ascii", "replace").strip("<> "))
                    text = "250 OK"
                elif command == b"DATA":
                    if not await reply(reader, writer, "354 End data with <CR><LF>.<CR><LF>"):
                        return
                    data = []
                    received = 0
                    while True:
                        line = await readline(reader)
                        if not line:
                            return
                        received += len(line)
                        if mode == "close-mid" and received > 2000:
                            writer.transport.abort()
                            return
                        if line == b".\r\n":
                            break
                        data.append(line[1:] if line.startswith(b".") else line)
                    recorder.record_message(b"".join(data), mail_from, rcpt_tos)
                    text = "250 OK queued"
                elif command == b"QUIT":
                    await reply(reader, writer, "221 Bye")
                    writer.close()
                    return
                else:
                    text = "502 5.5.2 Command not recognized"
                if not await reply(reader, writer, text):
                    return
        except (ConnectionError, asyncio.IncompleteReadError):
            return

    return asyncio.start_server(session, host="127.0.0.1", port=0)


async def wait_for_stop(stop_file, lifetime):
    end = time.monotonic() + lifetime
    while time.monotonic() < end and not os.path.exists(stop_file):
        await asyncio.sleep(0.05)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", required=True)
    parser.add_argument("--out", required=True, help="folder for the ready and stop files and the records")
    parser.add_argument("--lifetime", type=float, default=90)
    parser.add_argument("--cert", default="server")
    parser.add_argument("--user", default="")
    parser.add_argument("--password", default="")
    parser.add_argument("--ask-client-cert", action="store_true")
    parser.add_argument("--exclude-auth", action="append", default=[], help="a login method not to offer")
    args = parser.parse_args()

    # Away from the test runner's pipes: a server that outlives its test must not hold them.
    log = os.open(os.path.join(args.out, "log.txt"), os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o644)
    devnull = os.open(os.devnull, os.O_RDONLY)
    os.dup2(devnull, 0)
    os.dup2(log, 1)
    os.dup2(log, 2)
    sys.stdout = os.fdopen(1, "w", buffering=1)
    sys.stderr = os.fdopen(2, "w", buffering=1)

    recorder = Recorder(args.out)
    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    raw_modes = ("busy", "silent", "close-mid", "strict")
    starter = run_raw if args.mode in raw_modes else run_aiosmtpd
    server = loop.run_until_complete(starter(args, recorder, loop))
    port = server.sockets[0].getsockname()[1]
    write_file(os.path.join(args.out, "ready"), b"%d\n" % port)
    try:
        loop.run_until_complete(wait_for_stop(os.path.join(args.out, "stop"), args.lifetime))
    finally:
        server.close()
        write_file(os.path.join(args.out, "stopped"), b"")


if __name__ == "__main__":
    main()
