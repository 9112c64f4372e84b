#!/usr/bin/python3
"""The --json result object is a contract too: its schema is a valid 2020-12
schema, and what every command that takes --json prints, in each outcome
(written, dry run, drift, an invalid file, a usage error, a Win32 failure),
is one object that the schema accepts, with the exit status the process
ended with. A Linux shell sees that status modulo 256; the object has it whole.

Runs with Debian's python3-jsonschema, against the prefix's registry: it starts
from the keys absent and leaves them so.
"""
import argparse
import json
import os
import subprocess
import sys

# The apply file's check, beside this one: its import of jsonschema and its paths.
from CheckSchema import jsonschema, windows_path


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--schema", required=True)
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--dumpcfg", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    schema = json.load(open(args.schema, encoding="utf-8"))
    try:
        jsonschema.Draft202012Validator.check_schema(schema)
    except jsonschema.SchemaError as e:
        print("FAIL: %s is not a valid 2020-12 schema: %s" % (args.schema, e.message))
        return 1
    validator = jsonschema.Draft202012Validator(schema)
    os.makedirs(args.work, exist_ok=True)

    def file(name, text):
        path = os.path.join(args.work, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return windows_path(path)

    desired = file("desired.json", json.dumps({"version": 1, "userApps": {"dumpCount": 3},
                                               "apps": {"a.exe": {"dumpType": 2, "customDumpFlags": 2}}}))
    invalid = file("invalid.json", '{"version": 1, "memory": {"dumpFile": "MEMORY.DMP"}}')
    exported = windows_path(os.path.join(args.work, "exported.json"))
    if os.path.exists(os.path.join(args.work, "exported.json")):
        os.remove(os.path.join(args.work, "exported.json"))
    runs = [
        (["memory", "--crash-dump-enabled", "1", "--dry-run"], 0),
        (["memory", "--crash-dump-enabled", "3", "--minidumps-count", "4"], 0),
        (["memory", "--crash-dump-enabled", "x"], 2),
        (["memory", "--dump-file", "MEMORY.DMP"], 2),
        (["user-apps", "--dump-count", "5"], 0),
        (["app", "a.exe", "--dump-count", "2"], 0),
        (["apply", desired, "--check"], 1),
        (["apply", desired, "--dry-run"], 0),
        (["apply", desired], 0),
        (["apply", desired, "--check"], 0),
        (["apply", invalid], 3),
        (["export", exported], 0),
        (["app", "a.exe", "--remove"], 0),
        (["user-apps", "--stop"], 0),
        (["app", "b.exe", "--dump-count", "2"], 0),
        (["user-apps", "--stop"], 11),
        (["apply", file("nolocaldumps.json", '{"version": 1, "userApps": null}')], 11),
        (["apply", file("exact.json", '{"version": 1, "exactApps": true, "userApps": null}'), "--dry-run"], 0),
        (["apply", file("exact.json", '{"version": 1, "exactApps": true, "userApps": null}')], 0),
        (["apply", file("cleanup.json", '{"version": 1, "memory": null}')], 0),
    ]
    failures = 0
    for arguments, expected in runs:
        name = "dumpcfg " + " ".join(arguments) + " --json"
        run = subprocess.run([args.wine_run, args.dumpcfg] + arguments + ["--json"], capture_output=True)
        try:
            doc = json.loads(run.stdout.decode("utf-8"))
        except ValueError as e:
            print("FAIL: %s: stdout is no one JSON object (%s):\n%s" % (name, e, run.stdout.decode(errors="replace")))
            failures += 1
            continue
        errors = [e.message for e in validator.iter_errors(doc)]
        code = doc.get("exit", {}).get("code")
        if errors:
            print("FAIL: %s: refused by the schema: %s" % (name, "; ".join(errors)))
            failures += 1
        elif code != expected or code % 256 != run.returncode:
            print("FAIL: %s: exit.code %s, the process %d, expected %d" % (name, code, run.returncode, expected))
            failures += 1
        else:
            print("ok   %s: exit %d, %d warnings" % (name, code, len(doc["warnings"])))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
