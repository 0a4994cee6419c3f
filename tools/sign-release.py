#!/usr/bin/env python3
"""Signs a file that Sentrova's makers publish (the reference library "sentrova.dll") and
writes its detached signature file beside it (FILE.sig), in the form base/signature.h describes:

    Sentrova-Signature: 1
    File: sentrova.dll
    Version: 2026.12.2
    Signature: <hex, big-endian RSA PKCS#1 v1.5 signature over SHA-256>

The signature covers the attribute lines (up to the line end before "Signature:") followed by
every byte of the file, so the version text is bound to the library.

The private key stays outside the repository: give its path with --key or in the environment
variable SENTROVA_SIGNING_KEY. Nothing is written when a check fails.

    tools/sign-release.py --key /secure/makers-private.pem --version 2026.12.2 build/x64/bin/sentrova.dll

Checks: the version must be dotted numbers (the program refuses any update whose version is not
higher than the one it has, compared number by number); a library holding built-in definitions
must say the same version in them; the signature is verified again with the key's public half.
A key whose public half is not the one the shipped program trusts is reported (tests sign with
their own key).
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MAKERS_KEY_SOURCE = os.path.join(ROOT, "base", "makers_key.cpp")
VERSION_PATTERN = re.compile(r"^[0-9]{1,9}(\.[0-9]{1,9})*$")
MAX_VERSION_LENGTH = 49
MAX_VALUE_LENGTH = 259


def fail(message):
    print("sign-release: " + message, file=sys.stderr)
    sys.exit(1)


def openssl(args, data=None):
    result = subprocess.run(["openssl"] + args, input=data, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if result.returncode != 0:
        fail("openssl %s failed: %s" % (args[0], result.stderr.decode(errors="replace").strip()))
    return result.stdout


def embedded_definitions_version(library):
    """The version line of the definitions built into a reference library, or None."""
    header = library.find(b"[Sentrova Definitions ")
    if header < 0:
        return None
    match = re.search(rb"^[ \t]*version[ \t]*=[ \t]*([^\r\n]*?)[ \t]*\r?$", library[header:header + 65536],
                      re.IGNORECASE | re.MULTILINE)
    return match.group(1).decode("latin-1") if match else None


def trusted_public_key():
    """The PEM text of the makers' key as the program embeds it, or None."""
    try:
        with open(MAKERS_KEY_SOURCE, encoding="latin-1") as source:
            lines = re.findall(r'^\s*"([^"]*)\\n"\s*$', source.read(), re.MULTILINE)
    except OSError:
        return None
    return "\n".join(lines) + "\n" if lines else None


def main():
    parser = argparse.ArgumentParser(description="Sign a Sentrova release file.")
    parser.add_argument("file", help="the file to sign, e.g. sentrova.dll")
    parser.add_argument("--version", required=True, help="version text, dotted numbers (e.g. 2026.12.2)")
    parser.add_argument("--key", default=os.environ.get("SENTROVA_SIGNING_KEY"),
                        help="private key (PEM); default: $SENTROVA_SIGNING_KEY")
    parser.add_argument("--name", help='the "File" attribute (default: the file\'s name)')
    parser.add_argument("--output", help="signature file (default: FILE.sig)")
    args = parser.parse_args()

    if not args.key:
        fail("no private key: give --key PATH or set SENTROVA_SIGNING_KEY")
    if not os.path.isfile(args.key):
        fail("private key %s not found" % args.key)
    version = args.version
    if len(version) > MAX_VERSION_LENGTH or not VERSION_PATTERN.match(version):
        fail("version %r is not dotted numbers (digits separated by single dots, at most %d characters)"
             % (version, MAX_VERSION_LENGTH))
    name = args.name or os.path.basename(args.file)
    if not name or len(name) > MAX_VALUE_LENGTH or any(c in name for c in "\r\n\0"):
        fail("unusable file name %r" % name)

    with open(args.file, "rb") as f:
        content = f.read()
    if not content:
        fail("%s is empty" % args.file)
    built_in = embedded_definitions_version(content)
    if built_in is not None and built_in != version:
        fail("%s holds definitions of version %s, not %s" % (args.file, built_in, version))

    header = ("Sentrova-Signature: 1\nFile: %s\nVersion: %s\n" % (name, version)).encode("latin-1")
    signature = openssl(["dgst", "-sha256", "-sign", args.key], header + content)

    public = openssl(["pkey", "-in", args.key, "-pubout"])
    with tempfile.NamedTemporaryFile(suffix=".pem") as public_file, \
            tempfile.NamedTemporaryFile(suffix=".sig") as signature_file:
        public_file.write(public)
        public_file.flush()
        signature_file.write(signature)
        signature_file.flush()
        openssl(["dgst", "-sha256", "-verify", public_file.name, "-signature", signature_file.name],
                header + content)

    trusted = trusted_public_key()
    if trusted is None or trusted.strip() != public.decode("latin-1").strip():
        print("sign-release: note: this key is not the makers' key that the shipped program trusts",
              file=sys.stderr)

    output = args.output or args.file + ".sig"
    partial = output + ".part"
    with open(partial, "wb") as f:
        f.write(header + b"Signature: " + signature.hex().encode("ascii") + b"\n")
    os.replace(partial, output)
    print("sign-release: %s (File %s, Version %s)" % (output, name, version))


if __name__ == "__main__":
    main()
