#!/usr/bin/python3
"""What export writes is a file apply reads, so the apply file's schema must
accept it: the export round-trip cases of the tool's tests are run with
VYR_EXPORT_COPIES naming a folder, where each case leaves the file export
wrote for its state, and every such file is validated against the schema:
it accepts what apply without --force takes and refuses what only --force
puts back (an undocumented number, a name with a control character). Each
case the test program lists must have left its file.

Runs with Debian's python3-jsonschema.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys

from CheckSchema import jsonschema, windows_path

CASES = "Cases/DumpCfgRoundTrip.*"


def listed_cases(wine_run, tests):
    """The round-trip cases' names (their parameter), as the test program lists them."""
    run = subprocess.run([wine_run, tests, "--gtest_list_tests", "--gtest_filter=" + CASES], capture_output=True, check=True)
    names = []
    for line in run.stdout.decode("utf-8", errors="replace").splitlines():
        if line.startswith("  "):
            names.append(line.split()[0].split("/")[-1])
    return names


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--schema", required=True)
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--tests", required=True, help="the tool's test program")
    parser.add_argument("--dumpcfg", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    validator = jsonschema.Draft202012Validator(json.load(open(args.schema, encoding="utf-8")))

    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    cases = listed_cases(args.wine_run, args.tests)
    if not cases:
        print("FAIL: %s lists no case of %s" % (args.tests, CASES))
        return 1
    env = dict(os.environ, VYR_EXPORT_COPIES=windows_path(args.work))
    run = subprocess.run([args.wine_run, args.tests, "--gtest_filter=" + CASES], capture_output=True, env=env)
    if run.returncode != 0:
        print("FAIL: the round-trip cases failed (exit %d):\n%s" % (run.returncode, run.stdout.decode(errors="replace")))
        return 1

    failures = 0
    files = sorted(f for f in os.listdir(args.work) if f.endswith(".json"))
    for case in cases:
        if case + ".json" not in files:
            failures += 1
            print("FAIL: the case %s left no file of what export wrote" % case)
    for name in files:
        path = os.path.join(args.work, name)
        errors = sorted(validator.iter_errors(json.load(open(path, encoding="utf-8"))), key=lambda e: list(e.absolute_path))
        # The schema speaks for apply without --force (3: an invalid file); a
        # state that only --force puts back must be refused by both.
        dry = subprocess.run([args.wine_run, args.dumpcfg, "apply", windows_path(path), "--dry-run"], capture_output=True)
        refused = dry.returncode == 3
        state = name[:-5]
        if errors and not refused:
            failures += 1
            for e in errors:
                print("FAIL: export of %s: apply takes it, the schema refuses it: %s at /%s"
                      % (state, e.message, "/".join(str(p) for p in e.absolute_path)))
        elif refused and not errors:
            failures += 1
            print("FAIL: export of %s: the schema accepts it, apply without --force refuses it: %s"
                  % (state, dry.stderr.decode(errors="replace").strip()))
        else:
            print("ok   export of %s: %s" % (state, "refused by both without --force" if refused else "valid"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
