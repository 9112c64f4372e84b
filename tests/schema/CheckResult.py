#!/usr/bin/python3
"""The --json objects are a contract too: each schema in the package's schema
folder is a valid 2020-12 schema, and what every command prints with --json,
in each outcome (written, dry run, drift, an invalid file, a usage error of
every kind, a Win32 failure; show's listing, diagnose's findings, test's
outcomes), is one object that its schema accepts, with the exit status the
process ended with. A run that ends before show's, diagnose's or test's own
object prints the result object. A Linux shell sees the status modulo 256;
the object has it whole.

Runs with Debian's python3-jsonschema, against the prefix's registry: it starts
from the keys absent and leaves them so, AeDebug as it found it.
"""
import argparse
import json
import os
import subprocess
import sys

# The apply file's check, beside this one: its import of jsonschema and its paths.
from CheckSchema import jsonschema, windows_path

AEDEBUG = r"HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion\AeDebug"


def reg_values(wine_run, key):
    """{name: (type, data)} of key's values as reg query lists them."""
    run = subprocess.run([wine_run, "reg", "query", key], capture_output=True)
    values = {}
    for line in run.stdout.decode("utf-8", errors="replace").splitlines():
        parts = line.strip().split("    ")
        if len(parts) >= 2 and parts[1].startswith("REG_"):
            values[parts[0]] = (parts[1], parts[2] if len(parts) > 2 else "")
    return values


def reg_set(wine_run, key, name, kind, data):
    subprocess.run([wine_run, "reg", "add", key, "/v", name, "/t", kind, "/d", data, "/f"], capture_output=True, check=True)


def reg_delete(wine_run, key, name):
    subprocess.run([wine_run, "reg", "delete", key, "/v", name, "/f"], capture_output=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--schemas", required=True, help="the folder of the result's, show's, diagnose's and test's schemas")
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--dumpcfg", required=True)
    parser.add_argument("--standin", required=True, help="the crash handler registered under AeDebug for dumpcfg test")
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    validators = {}
    for name in ("result", "show", "diagnose", "test"):
        path = os.path.join(args.schemas, name + ".schema.json")
        schema = json.load(open(path, encoding="utf-8"))
        try:
            jsonschema.Draft202012Validator.check_schema(schema)
        except jsonschema.SchemaError as e:
            print("FAIL: %s is not a valid 2020-12 schema: %s" % (path, e.message))
            return 1
        validators[name] = jsonschema.Draft202012Validator(schema)
    os.makedirs(args.work, exist_ok=True)

    def file(name, text):
        path = os.path.join(args.work, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return windows_path(path)

    def folder(name):
        path = os.path.join(args.work, name)
        os.makedirs(path, exist_ok=True)
        for entry in os.listdir(path):
            os.remove(os.path.join(path, entry))
        return path

    desired = file("desired.json", json.dumps({"version": 1, "userApps": {"dumpCount": 3},
                                               "apps": {"a.exe": {"dumpType": 2, "customDumpFlags": 2}}}))
    invalid = file("invalid.json", '{"version": 1, "memory": {"dumpFile": "MEMORY.DMP"}}')
    exported = windows_path(os.path.join(args.work, "exported.json"))
    if os.path.exists(os.path.join(args.work, "exported.json")):
        os.remove(os.path.join(args.work, "exported.json"))
    # A folder that holds DumpCount dumps already: test --in-place refuses it.
    full = folder("full")
    with open(os.path.join(full, "full.exe.1.dmp"), "wb") as f:
        f.write(b"MDMP")
    log = windows_path(os.path.join(args.work, "standin.log"))
    standin = '"%s" --write %%s --log "%s" %%%%ld %%%%ld' % (windows_path(args.standin), log)
    diagnosed = (0, 4, 5)
    # (arguments, the exit status or those it may be, the schema, the crash handler's mode for test)
    runs = [
        (["memory", "--crash-dump-enabled", "1", "--dry-run"], 0, "result", None),
        (["memory", "--crash-dump-enabled", "3", "--minidumps-count", "4"], 0, "result", None),
        (["memory", "--crash-dump-enabled", "x"], 2, "result", None),
        (["memory", "--dump-file", "MEMORY.DMP"], 2, "result", None),
        (["memory", "--dump-cont", "3"], 2, "result", None),
        (["user-apps", "--dump-count", "5"], 0, "result", None),
        (["user-apps", "--bogus"], 2, "result", None),
        (["app", "a.exe", "--dump-count", "2"], 0, "result", None),
        (["app", "a.exe", "--dump-cont", "2"], 2, "result", None),
        (["app", "full.exe", "--dump-folder", windows_path(full), "--dump-count", "1"], 0, "result", None),
        (["show"], 0, "show", None),
        (["show", "--app", "a.exe"], 0, "show", None),
        (["app", "a.exe"], 0, "show", None),
        (["show", "--app", "a.txt"], 2, "result", None),
        (["show", "--ap", "a.exe"], 2, "result", None),
        (["diagnose"], diagnosed, "diagnose", None),
        (["diagnose", "now"], 2, "result", None),
        (["test"], 0, "test", "configured"),
        (["test", "a.exe"], 6, "test", "other"),
        (["test", "--timeout", "2"], 7, "test", "nothing"),
        (["test", "full.exe", "--in-place"], 10, "test", "configured"),
        (["test", "--timeout", "0"], 2, "result", None),
        (["test", "--time-out", "5"], 2, "result", None),
        (["apply", desired, "--check"], 1, "result", None),
        (["apply", desired, "--dry-run"], 0, "result", None),
        (["apply", desired], 0, "result", None),
        (["apply", desired, "--check"], 0, "result", None),
        (["apply", invalid], 3, "result", None),
        (["apply"], 2, "result", None),
        (["export", exported], 0, "result", None),
        (["export"], 2, "result", None),
        (["schema"], 2, "result", None),
        (["frobnicate"], 2, "result", None),
        (["--bogus"], 2, "result", None),
        (["app", "full.exe", "--remove"], 0, "result", None),
        (["app", "a.exe", "--remove"], 0, "result", None),
        (["user-apps", "--stop"], 0, "result", None),
        (["app", "b.exe", "--dump-count", "2"], 0, "result", None),
        (["user-apps", "--stop"], 11, "result", None),
        (["apply", file("nolocaldumps.json", '{"version": 1, "userApps": null}')], 11, "result", None),
        (["apply", file("exact.json", '{"version": 1, "exactApps": true, "userApps": null}'), "--dry-run"], 0, "result", None),
        (["apply", file("exact.json", '{"version": 1, "exactApps": true, "userApps": null}')], 0, "result", None),
        (["apply", file("cleanup.json", '{"version": 1, "memory": null}')], 0, "result", None),
    ]
    saved = reg_values(args.wine_run, AEDEBUG)
    failures = 0
    try:
        for arguments, expected, schema, mode in runs:
            name = "dumpcfg " + " ".join(arguments) + " --json"
            if mode is not None:
                reg_set(args.wine_run, AEDEBUG, "Debugger", "REG_SZ", standin % mode)
                reg_set(args.wine_run, AEDEBUG, "Auto", "REG_SZ", "1")
            run = subprocess.run([args.wine_run, args.dumpcfg] + arguments + ["--json"], capture_output=True)
            try:
                doc = json.loads(run.stdout.decode("utf-8"))
            except ValueError as e:
                print("FAIL: %s: stdout is no one JSON object (%s):\n%s%s" % (
                    name, e, run.stdout.decode(errors="replace"), run.stderr.decode(errors="replace")))
                failures += 1
                continue
            errors = [e.message for e in validators[schema].iter_errors(doc)]
            code = doc.get("exit", {}).get("code") if isinstance(doc, dict) else None
            allowed = expected if isinstance(expected, tuple) else (expected,)
            if errors:
                print("FAIL: %s: refused by the %s schema: %s" % (name, schema, "; ".join(errors)))
                failures += 1
            elif schema in ("result", "test") and (code not in allowed or code % 256 != run.returncode):
                print("FAIL: %s: exit.code %s, the process %d, expected %s" % (name, code, run.returncode, expected))
                failures += 1
            elif run.returncode not in [c % 256 for c in allowed]:
                print("FAIL: %s: the process exited %d, expected %s" % (name, run.returncode, expected))
                failures += 1
            else:
                print("ok   %s: exit %d, %s's schema" % (name, run.returncode, schema))
    finally:
        for value in ("Debugger", "Auto"):
            if value in saved:
                reg_set(args.wine_run, AEDEBUG, value, saved[value][0], saved[value][1])
            else:
                reg_delete(args.wine_run, AEDEBUG, value)
    if reg_values(args.wine_run, AEDEBUG) != saved:
        print("FAIL: AeDebug is not as it was: %s, before %s" % (reg_values(args.wine_run, AEDEBUG), saved))
        failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
