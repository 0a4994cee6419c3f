#!/usr/bin/env python3
"""Reads an unattended scan's overall.json with Python's own JSON parser and checks it against the
result files beside it, independently of the program's code.

    unattended_report_check.py FOLDER CODEPAGE RESULT

Every line of every result file (decoded from the ANSI code page CODEPAGE) must come back from the
report's findings of that category, in order: the verdict, the kind digit and the fields joined by
"=" again give the line. The counts and the exit code must agree with the findings. RESULT gets one
line per fault ("error: ..."), then the new and gone findings ("new<TAB>category<TAB>name=value...")
and "flagged N", "exit N"; it is written whole at the end (the caller waits for it).
"""
import json
import os
import re
import sys

CATEGORIES = ["process", "service", "socket", "sharedresource", "lsp", "autorun", "ierestriction", "iepage",
              "ieurlprefix", "ieurlsearchhook", "iebhotoolbar", "ietoolbarbutton", "activex", "hosts", "keylogger",
              "fa"]
EVERY_LINE_FLAGGED = {"ierestriction"}


def decode_ansi(data, codepage):
    # Windows maps the bytes its code page leaves undefined to the control characters of the same
    # number; Python's codecs refuse them.
    out = []
    for byte in data:
        try:
            out.append(bytes([byte]).decode(codepage))
        except UnicodeDecodeError:
            out.append(chr(byte))
    return "".join(out)


def result_lines(folder, category, codepage):
    path = os.path.join(folder, category + ".tmp")
    if not os.path.exists(path):
        return []
    with open(path, "rb") as f:
        data = f.read()
    lines = []
    for raw in data.split(b"\n"):
        if raw.endswith(b"\r"):
            raw = raw[:-1]
        if raw:
            lines.append(decode_ansi(raw, codepage))
    return lines


def line_of(finding):
    lead = str(finding["verdict"]) + (str(finding["kind"]) if "kind" in finding else "")
    fields = list(finding["fields"].values())
    return lead + ("=" + "=".join(fields) if fields else "")


def describe(finding):
    return "\t".join([finding["category"]] + ["%s=%s" % (k, v) for k, v in finding["fields"].items()])


def check(folder, codepage):
    errors = []
    with open(os.path.join(folder, "overall.json"), "rb") as f:
        report = json.loads(f.read().decode("utf-8"))

    expected_types = {"format": int, "program": str, "programVersion": str, "referenceVersion": str, "scanTime": str,
                      "operatingSystem": dict, "folder": str, "log": str, "notes": list, "findings": list,
                      "gone": list, "counts": dict, "exitCode": int}
    for name, kind in expected_types.items():
        if not isinstance(report.get(name), kind):
            errors.append("member %s missing or not %s" % (name, kind.__name__))
    if errors:
        return errors, report
    if report["format"] != 1 or report["program"] != "Sentrova" or report["log"] != "overall.log":
        errors.append("format, program or log name wrong")
    if not re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d", report["scanTime"]):
        errors.append("scanTime is not a local ISO 8601 time: " + report["scanTime"])
    for name in ("name", "platform", "version", "servicePack"):
        if not isinstance(report["operatingSystem"].get(name), str):
            errors.append("operatingSystem." + name + " missing")

    findings = report["findings"]
    with_baseline = report.get("baseline") is not None
    for category in CATEGORIES:
        got = [line_of(f) for f in findings if f["category"] == category]
        want = result_lines(folder, category, codepage)
        if got != want:
            errors.append("%s: the report's findings are not the lines of %s.tmp: %r != %r"
                          % (category, category, got[:5], want[:5]))
    order = [CATEGORIES.index(f["category"]) for f in findings if f["category"] in CATEGORIES]
    if order != sorted(order) or len(order) != len(findings):
        errors.append("findings are not in the order of the result files")

    flagged = 0
    for f in findings:
        want_flagged = f["verdict"] != 0 or f["category"] in EVERY_LINE_FLAGGED
        if f["flagged"] is not want_flagged:
            errors.append("flagged wrong: " + describe(f))
        flagged += f["flagged"]
        if with_baseline != ("status" in f) or f.get("status", "new") not in ("new", "known"):
            errors.append("status wrong: " + describe(f))
    counts = report["counts"]
    if counts.get("findings") != len(findings) or counts.get("flagged") != flagged:
        errors.append("counts wrong: %r" % counts)
    new = [f for f in findings if f.get("status") == "new"]
    if with_baseline:
        if counts.get("new") != len(new) or counts.get("gone") != len(report["gone"]):
            errors.append("baseline counts wrong: %r" % counts)
        want_exit = 1 if new else 0
    else:
        want_exit = 1 if flagged else 0
    if report["exitCode"] != want_exit:
        errors.append("exitCode %d, the findings say %d" % (report["exitCode"], want_exit))
    return errors, report


def main():
    folder, codepage, result = sys.argv[1], sys.argv[2], sys.argv[3]
    lines = []
    try:
        errors, report = check(folder, codepage)
        lines += ["error: " + e for e in errors]
        lines += ["new\t" + describe(f) for f in report.get("findings", []) if f.get("status") == "new"]
        lines += ["gone\t" + describe(f) for f in report.get("gone", [])]
        lines.append("flagged %d" % sum(1 for f in report.get("findings", []) if f.get("flagged")))
        lines.append("findings %d" % len(report.get("findings", [])))
        lines.append("exit %d" % report.get("exitCode", -1))
    except Exception as e:  # the caller must hear of any failure, not wait for nothing
        lines.append("error: %s: %s" % (type(e).__name__, e))
    with open(result + ".part", "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(result + ".part", result)


if __name__ == "__main__":
    main()
