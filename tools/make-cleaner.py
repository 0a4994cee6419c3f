#!/usr/bin/env python3
"""Writes a customized cleaner for one installation from a text description and signs it: the
makers' side of a customizing request. Output: NAME.scl and its detached signature NAME.scl.sig
(docs/CLEANERS.md describes both), to be sent to the user, who puts them into the "Cleaners"
folder beside CustomizedCleaner.dll.

A description is a text file of header lines, an empty line, and one action per line; "#" starts
a comment line. Arguments are separated by " | ", or written quoted as in the cleaner itself:

    Name: Bob's cleaner
    Id: 1042
    Installation: {8C1E3B8E-5A0B-4C6F-9E2D-1F0A4B7C3D21}

    DeleteValue HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run | EvilRun
    DeleteKey HKCU\\Software\\EvilCorp
    DeleteFile C:\\Program Files\\Evil\\evil.exe
    EndProcess C:\\Program Files\\Evil\\evil.exe
    StopService EvilSvc | disabled
    RestoreAssociation exefile
    RemoveHostsEntry www.evil.example

The cleaner is dated today (UTC): the component runs it for 30 days. The tool refuses what the
component would refuse (a malformed line, an unknown action, a place the action may not change,
a name longer than 14 characters) and writes nothing then. The private key stays outside the
repository: --key PATH or the environment variable SENTROVA_SIGNING_KEY.

    tools/make-cleaner.py --key /secure/makers-private.pem --output-dir out/ bob.txt
"""
import argparse
import datetime
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MAKERS_KEY_SOURCE = os.path.join(ROOT, "base", "makers_key.cpp")

MAX_LINE = 1024
MAX_ACTIONS = 1000
MAX_BYTES = 1024 * 1024
MAX_PATH = 259
GUID = re.compile(r"^\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\}$")

ACTIONS = {
    "DeleteValue": 2, "DeleteKey": 1, "DeleteFile": 1, "EndProcess": 1, "StopService": 2,
    "RestoreAssociation": 1, "RemoveHostsEntry": 1,
}
ROOTS = {"HKLM": "HKLM", "HKEY_LOCAL_MACHINE": "HKLM", "HKCU": "HKCU", "HKEY_CURRENT_USER": "HKCU",
         "HKCR": "HKCR", "HKEY_CLASSES_ROOT": "HKCR", "HKU": "HKU", "HKEY_USERS": "HKU"}
PLACES = [("HKLM", "SOFTWARE"), ("HKCU", "Software"), ("HKCR", ""),
          ("HKLM", "SYSTEM\\CurrentControlSet\\Services")]
# The keys that hold other programs' entries (cleanerserver/cleaner_places.cpp).
SHARED_SOFTWARE_KEYS = [
    "Classes", "Clients", "Policies", "Wow6432Node",
    "Microsoft\\Active Setup\\Installed Components",
    "Microsoft\\Code Store Database\\Distribution Units",
    "Microsoft\\Internet Explorer\\Explorer Bars", "Microsoft\\Internet Explorer\\Extensions",
    "Microsoft\\Internet Explorer\\Main", "Microsoft\\Internet Explorer\\MenuExt",
    "Microsoft\\Internet Explorer\\SearchUrl", "Microsoft\\Internet Explorer\\Toolbar",
    "Microsoft\\Internet Explorer\\URLSearchHooks",
    "Microsoft\\Windows\\CurrentVersion\\App Paths",
    "Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects",
    "Microsoft\\Windows\\CurrentVersion\\Explorer\\SharedTaskScheduler",
    "Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellExecuteHooks",
    "Microsoft\\Windows\\CurrentVersion\\Internet Settings",
    "Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\Run",
    "Microsoft\\Windows\\CurrentVersion\\Run", "Microsoft\\Windows\\CurrentVersion\\RunOnce",
    "Microsoft\\Windows\\CurrentVersion\\RunOnceEx", "Microsoft\\Windows\\CurrentVersion\\RunServices",
    "Microsoft\\Windows\\CurrentVersion\\RunServicesOnce",
    "Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved",
    "Microsoft\\Windows\\CurrentVersion\\ShellServiceObjectDelayLoad",
    "Microsoft\\Windows\\CurrentVersion\\Uninstall",
    "Microsoft\\Windows\\CurrentVersion\\URL\\DefaultPrefix",
    "Microsoft\\Windows\\CurrentVersion\\URL\\Prefixes",
    "Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options",
    "Microsoft\\Windows NT\\CurrentVersion\\Windows",
    "Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\Notify",
]
SHARED_CLASS_KEYS = [
    "*", "AllFilesystemObjects", "AppID", "batfile", "CLSID", "cmdfile", "comfile", "Directory", "Drive",
    "exefile", "file", "Folder", "ftp", "htmlfile", "http", "https", "Interface", "lnkfile", "mailto",
    "piffile", "PROTOCOLS\\Filter", "PROTOCOLS\\Handler", "regfile", "scrfile", "txtfile", "TypeLib",
    "Unknown", "Wow6432Node",
]
ASSOCIATION_TYPES = ["batfile", "exefile", "comfile", "cmdfile", "piffile", "scrfile", "regfile", "txtfile"]


class Refused(Exception):
    pass


def at_or_below(path, place):
    """What follows place in path (None when path is neither place nor below it)."""
    if not place:
        return path
    if path.lower() == place.lower():
        return ""
    if path.lower().startswith(place.lower() + "\\"):
        return path[len(place) + 1:]
    return None


def is_shared(key, shared):
    return any(at_or_below(entry, key) is not None for entry in shared)


def is_shared_class_key(key):
    if key.startswith("."):
        return True
    below = at_or_below(key, "Wow6432Node")
    if below:
        return is_shared_class_key(below)
    return is_shared(key, SHARED_CLASS_KEYS)


def is_shared_software_key(key):
    below = at_or_below(key, "Classes")
    if below:
        return is_shared_class_key(below)
    below = at_or_below(key, "Wow6432Node")
    if below:
        return is_shared_software_key(below)
    return is_shared(key, SHARED_SOFTWARE_KEYS)


def check_registry(action, text):
    root_name, _, path = text.partition("\\")
    root = ROOTS.get(root_name.upper())
    if not root:
        raise Refused('"%s" does not start with a registry root key (HKLM, HKCU, HKCR)' % text)
    key = root + "\\" + path
    parts = path.split("\\")
    if not path or len(path) > MAX_PATH or any(not part or len(part) > 255 for part in parts):
        raise Refused('"%s" is not a registry key path' % key)
    for place_root, place in PLACES:
        rest = at_or_below(path, place) if place_root == root else None
        if not rest:
            continue
        if action == "DeleteKey":
            shared = (is_shared_class_key(rest) if root == "HKCR"
                      else is_shared_software_key(rest) if place.lower() == "software" else False)
            if shared:
                raise Refused('"%s" holds entries of other programs: a cleaner deletes the entry, not the key' % key)
        return
    raise Refused('"%s" is outside the places %s may change (below HKLM\\SOFTWARE, HKCU\\Software, HKCR or the '
                  'services key)' % (key, action))


def check_file_path(path):
    bad = '"%s" is not a full local path (like C:\\folder\\file.exe)' % path
    if len(path) < 4 or len(path) > MAX_PATH or not path[0].isalpha() or path[1:3] != ":\\":
        raise Refused(bad)
    if any(c in '/:*?"<>|' for c in path[2:]):
        raise Refused(bad)
    for part in path[3:].split("\\"):
        if not part or part.endswith(".") or part.endswith(" "):
            raise Refused(bad)


def check_action(keyword, arguments):
    if keyword not in ACTIONS:
        raise Refused('unknown action "%s"' % keyword)
    wanted = ACTIONS[keyword]
    if len(arguments) != wanted:
        raise Refused("%s takes %d argument%s, not %d" % (keyword, wanted, "" if wanted == 1 else "s",
                                                          len(arguments)))
    for argument in arguments:
        if any(ord(c) < 0x20 or ord(c) == 0x7F for c in argument):
            raise Refused("an argument holds a control character")
    first = arguments[0]
    if keyword in ("DeleteValue", "DeleteKey"):
        check_registry(keyword, first)
    elif keyword in ("DeleteFile", "EndProcess"):
        check_file_path(first)
    elif keyword == "StopService":
        if arguments[1].lower() not in ("disabled", "demand"):
            raise Refused('the start type must be "disabled" or "demand", not "%s"' % arguments[1])
        if not first or len(first) > 256 or "\\" in first or "/" in first:
            raise Refused('"%s" is not a service name' % first)
    elif keyword == "RestoreAssociation":
        if first.lower() not in ASSOCIATION_TYPES:
            raise Refused('"%s" is not a file type whose default open command is known' % first)
    elif keyword == "RemoveHostsEntry":
        if (not first or len(first) > 255 or first[0] in ".-" or
                not re.match(r"^[A-Za-z0-9._-]+$", first)):
            raise Refused('"%s" is not a host name' % first)
        if first.lower() == "localhost":
            raise Refused("the entry for localhost stays: Windows needs it")


def split_quoted(rest):
    """Quoted arguments as the cleaner writes them ("a ""b"" c" is a "b" c)."""
    arguments = []
    at = 0
    while at < len(rest):
        while at < len(rest) and rest[at] in " \t":
            at += 1
        if at == len(rest):
            break
        if rest[at] != '"':
            raise Refused("an argument must be in quotation marks")
        at += 1
        argument = ""
        while True:
            if at >= len(rest):
                raise Refused("a quotation mark is not closed")
            if rest[at] == '"':
                if rest[at + 1:at + 2] == '"':
                    argument += '"'
                    at += 2
                    continue
                at += 1
                break
            argument += rest[at]
            at += 1
        if at < len(rest) and rest[at] not in " \t":
            raise Refused("arguments must be separated by blanks")
        arguments.append(argument)
    return arguments


def parse_action(line):
    keyword, _, rest = line.strip().partition(" ")
    rest = rest.strip()
    if rest.startswith('"'):
        arguments = split_quoted(rest)
    else:
        arguments = [part.strip() for part in rest.split(" | ")] if rest else []
    check_action(keyword, arguments)
    return keyword, arguments


def quote(argument):
    return '"' + argument.replace('"', '""') + '"'


def read_description(text):
    header = {}
    actions = []
    lines = text.splitlines()
    number = 0
    in_header = True
    for number, line in enumerate(lines, 1):
        stripped = line.strip()
        if stripped.startswith("#"):
            continue
        if in_header:
            if not stripped:
                if header:
                    in_header = False
                continue
            match = re.match(r"^([A-Za-z-]+)\s*:\s*(.*)$", stripped)
            if not match:
                raise Refused("line %d: expected a header line \"Name: value\" before the actions" % number)
            name = match.group(1).lower()
            if name not in ("name", "id", "installation"):
                raise Refused('line %d: unknown header "%s"' % (number, match.group(1)))
            if name in header:
                raise Refused('line %d: the header "%s" is given twice' % (number, match.group(1)))
            header[name] = match.group(2).strip()
            continue
        if not stripped:
            continue
        try:
            actions.append(parse_action(stripped))
        except Refused as refusal:
            raise Refused("line %d: %s" % (number, refusal))
    for name in ("name", "id", "installation"):
        if name not in header:
            raise Refused('the header "%s" is missing' % name.capitalize())
    name = header["name"]
    if not 1 <= len(name) <= 14 or any(ord(c) < 0x20 or ord(c) > 0xFF for c in name):
        raise Refused("the name must have 1 to 14 characters")
    if not re.match(r"^[0-9]{1,10}$", header["id"]) or not 1 <= int(header["id"]) <= 0x7FFFFFFF:
        raise Refused("the identifier must be a number from 1 to 2147483647")
    if not GUID.match(header["installation"]):
        raise Refused("the installation must be an identifier like {8C1E3B8E-5A0B-4C6F-9E2D-1F0A4B7C3D21}")
    if not actions:
        raise Refused("the cleaner has no actions")
    if len(actions) > MAX_ACTIONS:
        raise Refused("a cleaner holds at most %d actions" % MAX_ACTIONS)
    return name, int(header["id"]), header["installation"].upper(), actions


def cleaner_text(name, identifier, installation, actions, made):
    lines = ["Sentrova-Cleaner: 1", "Id: %d" % identifier, "Name: " + name, "Installation: " + installation,
             "Made: " + made, ""]
    lines += [keyword + "".join(" " + quote(argument) for argument in arguments) for keyword, arguments in actions]
    text = "\r\n".join(lines) + "\r\n"
    if any(len(line) > MAX_LINE for line in lines):
        raise Refused("a line of the cleaner is longer than %d characters" % MAX_LINE)
    data = text.encode("cp1252")
    if len(data) > MAX_BYTES:
        raise Refused("the cleaner is larger than 1 MB")
    return data


def openssl(args, data=None):
    result = subprocess.run(["openssl"] + args, input=data, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if result.returncode != 0:
        raise Refused("openssl %s failed: %s" % (args[0], result.stderr.decode(errors="replace").strip()))
    return result.stdout


def trusted_public_key():
    try:
        with open(MAKERS_KEY_SOURCE, encoding="latin-1") as source:
            lines = re.findall(r'^\s*"([^"]*)\\n"\s*$', source.read(), re.MULTILINE)
    except OSError:
        return None
    return "\n".join(lines) + "\n" if lines else None


def sign(content, file_name, key):
    head = ("Sentrova-Signature: 1\nFile: %s\n" % file_name).encode("latin-1")
    signature = openssl(["dgst", "-sha256", "-sign", key], head + content)
    public = openssl(["pkey", "-in", key, "-pubout"])
    with tempfile.NamedTemporaryFile(suffix=".pem") as public_file, \
            tempfile.NamedTemporaryFile(suffix=".sig") as signature_file:
        public_file.write(public)
        public_file.flush()
        signature_file.write(signature)
        signature_file.flush()
        openssl(["dgst", "-sha256", "-verify", public_file.name, "-signature", signature_file.name], head + content)
    trusted = trusted_public_key()
    if trusted is None or trusted.strip() != public.decode("latin-1").strip():
        print("make-cleaner: note: this key is not the makers' key that the shipped component trusts",
              file=sys.stderr)
    return head + b"Signature: " + signature.hex().encode("ascii") + b"\n"


def write_atomically(path, data):
    partial = path + ".part"
    with open(partial, "wb") as f:
        f.write(data)
    os.replace(partial, path)


def main():
    parser = argparse.ArgumentParser(description="Write and sign a Sentrova customized cleaner.")
    parser.add_argument("description", help="the cleaner's text description")
    parser.add_argument("--key", default=os.environ.get("SENTROVA_SIGNING_KEY"),
                        help="private key (PEM); default: $SENTROVA_SIGNING_KEY")
    parser.add_argument("--output-dir", default=".", help="where NAME.scl and NAME.scl.sig go")
    parser.add_argument("--file", help="the cleaner's file name (default: cleaner-ID.scl)")
    args = parser.parse_args()

    try:
        if not args.key:
            raise Refused("no private key: give --key PATH or set SENTROVA_SIGNING_KEY")
        if not os.path.isfile(args.key):
            raise Refused("private key %s not found" % args.key)
        with open(args.description, encoding="cp1252") as f:
            name, identifier, installation, actions = read_description(f.read())
        file_name = args.file or "cleaner-%d.scl" % identifier
        if not re.match(r"^[A-Za-z0-9_.-]{1,100}\.scl$", file_name):
            raise Refused("the file name must end in .scl and hold only letters, digits, '.', '-' and '_'")
        made = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d")
        content = cleaner_text(name, identifier, installation, actions, made)
        signature = sign(content, file_name, args.key)
    except (Refused, OSError, UnicodeError) as problem:
        print("make-cleaner: %s: %s" % (args.description, problem), file=sys.stderr)
        sys.exit(1)
    path = os.path.join(args.output_dir, file_name)
    write_atomically(path, content)
    write_atomically(path + ".sig", signature)
    print("make-cleaner: %s (Id %d, %d action%s, for %s, made %s)" % (
        path, identifier, len(actions), "" if len(actions) == 1 else "s", installation, made))


if __name__ == "__main__":
    main()
