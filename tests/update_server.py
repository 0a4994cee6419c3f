#!/usr/bin/env python3
"""The makers' update server as the online update tests meet it: one HTTP server on 127.0.0.1
per case, each at a free port, serving "sversion.htm", "download/sentrova.dll" and
"download/sentrova.dll.sig" the way the case wants (a newer signed library, the same or a lower
version, broken pages, unsigned or wrongly signed or altered libraries, a rollback, a 4 GB
Content-Length, ...).

Before serving it makes the libraries: copies of the built sentrova.dll whose built-in
definitions and version resource carry a higher, a lower or the same version text (same length,
so the DLL stays intact), and one whose version resource holds no dotted numbers
("noversion.dll"), signed with the test key by the makers' own tool (tools/sign-release.py).
They also go to the fixture folder, for the start-up tests.

    update_server.py --bin BIN_DIR --out FOLDER [--lifetime SECONDS]

Writes FOLDER/server.txt when every server listens:
    pid PID
    version current|newer|older TEXT
    case NAME PORT
Ends after --lifetime seconds (default 1200) at the latest, or on SIGTERM.
"""
import argparse
import http.server
import os
import re
import signal
import socket
import socketserver
import struct
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
SIGN = os.path.join(ROOT, "tools", "sign-release.py")
TEST_KEY = os.path.join(HERE, "keys", "test-private.pem")
OTHER_KEY = os.path.join(HERE, "keys", "other-private.pem")
PAGE = "/sversion.htm"
LIBRARY = "/download/sentrova.dll"
SIGNATURE = "/download/sentrova.dll.sig"
FOUR_GB = 4 * 1024 * 1024 * 1024
FIXED_INFO_SIGNATURE = struct.pack("<I", 0xFEEF04BD)


def version_line(library):
    match = re.search(rb"\nversion=([0-9.]+)\r?\n", library)
    if not match:
        sys.exit("update_server: no version line in sentrova.dll")
    return match


def shifted(version, step):
    """The version with its first number moved by step, keeping the text's length."""
    first, _, rest = version.partition(".")
    moved = str(int(first) + step)
    if len(moved) != len(first):
        sys.exit("update_server: cannot shift version %s by %d" % (version, step))
    return moved + ("." + rest if rest else "")


def resource_version(library):
    """The version text of the library's version resource ("FileVersion", UTF-16), or None."""
    match = re.search(re.escape("FileVersion".encode("utf-16-le")) + rb"(?:\0\0)+((?:[0-9.]\0)+)\0\0", library)
    return match.group(1).decode("utf-16-le") if match else None


def fixed_numbers(version):
    parts = [min(int(p), 65535) for p in version.split(".")][:4]
    parts += [0] * (4 - len(parts))
    return struct.pack("<IIII", (parts[0] << 16) | parts[1], (parts[2] << 16) | parts[3],
                       (parts[0] << 16) | parts[1], (parts[2] << 16) | parts[3])


def with_resource_text(library, old, new):
    """The library with its version resource's text `old` replaced by `new` of the same length."""
    old_text, new_text = old.encode("utf-16-le"), new.encode("utf-16-le")
    if len(old_text) != len(new_text) or library.count(old_text) != 1:
        sys.exit("update_server: cannot put %r for %r into the version resource" % (new, old))
    return library.replace(old_text, new_text)


def with_version(library, version):
    """The library's definitions and version resource (text and numbers) saying `version`."""
    match = version_line(library)
    current = match.group(1).decode()
    library = library[:match.start(1)] + version.encode() + library[match.end(1):]
    library = with_resource_text(library, current, version)
    fixed = library.find(FIXED_INFO_SIGNATURE)
    if fixed < 0:
        sys.exit("update_server: no fixed version information in sentrova.dll")
    numbers = fixed + 8
    return library[:numbers] + fixed_numbers(version) + library[numbers + 16:]


def sign(path, version, key, name="sentrova.dll"):
    args = [sys.executable, SIGN, "--key", key, "--version", version, "--name", name, path]
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(path + ".sig", "rb") as f:
        return f.read()


def write(folder, name, data):
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        f.write(data)
    return path


class Response:
    """What one path answers: status, body, and how the length is told."""

    def __init__(self, body=b"", status=200, length="exact", cut=None):
        self.body = body
        self.status = status
        self.length = length      # "exact", "chunked", or a number to announce
        self.cut = cut            # send only this many bytes of the body, then close


def page(version_text):
    return Response(("<html><body>Sentrova reference file <version>%s</version></body></html>\n"
                     % version_text).encode())


def not_found():
    return Response(b"<html><body><h1>404 Not Found</h1></body></html>\n", status=404)


def make_cases(fixtures):
    current, newer, older = fixtures["current"], fixtures["newer"], fixtures["older"]
    library, signature = fixtures["newer.dll"], fixtures["newer.sig"]
    signed = {LIBRARY: Response(library), SIGNATURE: Response(signature)}
    altered = bytearray(library)
    altered[len(altered) // 2] ^= 0xFF
    return {
        "newer": dict(signed, **{PAGE: page(newer)}),
        "same": dict(signed, **{PAGE: page(current)}),
        "lower": dict(signed, **{PAGE: page(older)}),
        "no-tags": dict(signed, **{PAGE: Response(b"<html><body>Sentrova " + newer.encode() + b"</body></html>")}),
        "open-tag-only": dict(signed, **{PAGE: Response(b"<version>" + newer.encode())}),
        "page-error": dict(signed, **{PAGE: Response(b"<version>" + newer.encode() + b"</version>", status=404)}),
        "page-chunked": dict(signed, **{PAGE: Response(page(newer).body, length="chunked")}),
        "page-4gb": dict(signed, **{PAGE: Response(page(newer).body, length=FOUR_GB)}),
        "page-negative": dict(signed, **{PAGE: Response(page(newer).body, length=-5)}),
        "library-chunked": dict(signed, **{PAGE: page(newer), LIBRARY: Response(library, length="chunked")}),
        "library-truncated": dict(signed, **{PAGE: page(newer), LIBRARY: Response(library, cut=len(library) // 3)}),
        "library-404": dict(signed, **{PAGE: page(newer), LIBRARY: not_found()}),
        "library-4gb": dict(signed, **{PAGE: page(newer), LIBRARY: Response(library, length=FOUR_GB, cut=4096)}),
        "unsigned": {PAGE: page(newer), LIBRARY: Response(library), SIGNATURE: not_found()},
        "other-key": {PAGE: page(newer), LIBRARY: Response(library), SIGNATURE: Response(fixtures["other.sig"])},
        "altered": {PAGE: page(newer), LIBRARY: Response(bytes(altered)), SIGNATURE: Response(signature)},
        "other-file": {PAGE: page(newer), LIBRARY: Response(library), SIGNATURE: Response(fixtures["cleaner.sig"])},
        "signature-truncated": {PAGE: page(newer), LIBRARY: Response(library),
                                SIGNATURE: Response(signature, cut=len(signature) // 2)},
        "rollback": {PAGE: page(newer), LIBRARY: Response(fixtures["older.dll"]),
                     SIGNATURE: Response(fixtures["older.sig"])},
    }


def make_fixtures(bin_dir, out):
    with open(os.path.join(bin_dir, "sentrova.dll"), "rb") as f:
        built = f.read()
    current = version_line(built).group(1).decode()
    newer, older = shifted(current, 1), shifted(current, -1)
    if resource_version(built) != current:
        sys.exit("update_server: the version resource of sentrova.dll does not say %s" % current)
    fixtures = {"current": current, "newer": newer, "older": older}
    for name, version in (("newer", newer), ("older", older), ("same", current)):
        path = write(out, name + ".dll", with_version(built, version))
        fixtures[name + ".dll"] = with_version(built, version)
        fixtures[name + ".sig"] = sign(path, version, TEST_KEY)
    # Signed as newer, but its version resource does not say dotted numbers: unreadable.
    unreadable = with_resource_text(fixtures["newer.dll"], newer, "x" * len(newer))
    path = write(out, "noversion.dll", unreadable)
    fixtures["noversion.dll"] = unreadable
    fixtures["noversion.sig"] = sign(path, newer, TEST_KEY)
    other = write(out, "other.dll", fixtures["newer.dll"])
    fixtures["other.sig"] = sign(other, newer, OTHER_KEY)
    cleaner = write(out, "cleaner.dll", fixtures["newer.dll"])
    fixtures["cleaner.sig"] = sign(cleaner, newer, TEST_KEY, name="CustomizedCleaner.dll")
    return fixtures


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    responses_by_path = {}

    def log_message(self, *args):
        pass

    def do_GET(self):
        response = self.responses_by_path.get(self.path.split("?")[0]) or not_found()
        self.send_response(response.status)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Connection", "close")
        body = response.body if response.cut is None else response.body[:response.cut]
        if response.length == "chunked":
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for start in range(0, len(body), 1000):
                piece = body[start:start + 1000]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            self.wfile.write(b"0\r\n\r\n")
        else:
            announced = len(response.body) if response.length == "exact" else response.length
            self.send_header("Content-Length", str(announced))
            self.end_headers()
            self.wfile.write(body)
        self.wfile.flush()
        self.close_connection = True


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def serve(case):
    handler = type("CaseHandler", (Handler,), {"responses_by_path": case})
    server = Server(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--lifetime", type=float, default=1200)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    fixtures = make_fixtures(args.bin, args.out)

    lines = ["pid %d" % os.getpid()]
    lines += ["version %s %s" % (name, fixtures[name]) for name in ("current", "newer", "older")]
    for name, case in make_cases(fixtures).items():
        lines.append("case %s %d" % (name, serve(case)))
    lines.append("case nothing-listening %d" % free_port())
    ready = os.path.join(args.out, "server.txt")
    with open(ready + ".part", "w") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(ready + ".part", ready)

    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    time.sleep(args.lifetime)


if __name__ == "__main__":
    main()
