#!/usr/bin/python3
"""The apply file's JSON Schema is its contract: it is a valid 2020-12 schema,
it accepts every apply file the administrator's guide and the examples show and every file
the tool's tests apply, it refuses every file those tests expect the tool to
refuse, dumpcfg accepts the documented files too, and `dumpcfg schema` prints
the schema file itself.

Runs with Debian's python3-jsonschema (scripts/install-deps.sh installs it).
"""
import argparse
import glob
import json
import os
import re
import subprocess
import sys

try:
    import jsonschema
except ImportError:
    sys.exit("python3-jsonschema is missing: run scripts/install-deps.sh")

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def doc_blocks(doc):
    """The fenced blocks right after "<!-- example: NAME -->" lines that show an
    apply file: the desired state the guide applies, and what export prints."""
    blocks = {}
    lines = open(doc, encoding="utf-8").read().split("\n")
    for i, line in enumerate(lines):
        marker = re.fullmatch(r"<!-- example: ((?:[\w ]+ )?desired\.json) -->", line)
        if not marker:
            continue
        if i + 1 >= len(lines) or not lines[i + 1].startswith("```"):
            fail(doc + ": no fenced block after " + line)
            continue
        end = next((j for j in range(i + 2, len(lines)) if lines[j].startswith("```")), None)
        if end is None:
            fail(doc + ": unterminated block after " + line)
            continue
        blocks[marker.group(1)] = "\n".join(lines[i + 2:end])
    return blocks


def unescape_cpp(text):
    """A C++ literal's bytes, decoded as UTF-8; None when they are no UTF-8."""
    out = bytearray()
    i = 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            n = text[i + 1]
            if n == "x":
                digits = re.match(r"[0-9A-Fa-f]{1,2}", text[i + 2:]).group(0)
                out.append(int(digits, 16))
                i += 2 + len(digits)
                continue
            out.extend({"n": b"\n", "t": b"\t"}.get(n, n.encode("utf-8")))
            i += 2
            continue
        out.extend(c.encode("utf-8"))
        i += 1
    try:
        return out.decode("utf-8")
    except UnicodeDecodeError:
        return None


def test_fixtures(sources):
    """JSON documents written as string literals in the tool's tests. One inside
    an invalid-file case (BadFile{...}) is a file the tool must refuse."""
    literal = re.compile(r'R"\((.*?)\)"|"((?:[^"\\\n]|\\.)*)"', re.S)
    fixtures = []
    for source in sources:
        text = open(source, encoding="utf-8").read()
        for match in literal.finditer(text):
            raw, plain = match.group(1), match.group(2)
            if not (raw if raw is not None else plain).lstrip().startswith(("{", "[")):
                continue
            content = raw if raw is not None else unescape_cpp(plain)
            line_start = text.rfind("\n", 0, match.start()) + 1
            line_end = text.find("\n", match.end())
            line = text[line_start:line_end if line_end >= 0 else len(text)]
            number = text.count("\n", 0, match.start()) + 1
            # A file the tool applies only with --force lies outside the contract.
            fixtures.append(("%s:%d" % (os.path.basename(source), number), content,
                             "BadFile{" in line or "--force" in line))
    return fixtures


def below_the_data_model(text):
    """Why a text is refused before any schema applies: it is no UTF-8, an
    object names a member twice (a JSON value has each name once), or two
    applications differ only in case."""
    if text is None:
        return "not UTF-8"

    def pairs(items):
        names = [name for name, _ in items]
        if len(names) != len(set(names)):
            raise ValueError("a name given twice")
        return dict(items)

    try:
        document = json.loads(text, object_pairs_hook=pairs)
    except ValueError as e:
        if "given twice" in str(e):
            return "a name given twice"
        return None
    # Registry key names are case-insensitive: "a.exe" and "A.EXE" are one
    # subkey, which no JSON Schema keyword can say.
    apps = document.get("apps") if isinstance(document, dict) else None
    if isinstance(apps, dict) and len({name.lower() for name in apps}) != len(apps):
        return "an application named twice in different case"
    # The same of value names in otherValues and key names in subkeys.
    def twins(node):
        if isinstance(node, dict):
            for member in ("otherValues", "subkeys"):
                names = node.get(member)
                if isinstance(names, dict) and len({name.lower() for name in names}) != len(names):
                    return True
            return any(twins(value) for value in node.values())
        return False
    if twins(document):
        return "a value or key named twice in different case"
    return None


def errors_of(validator, text):
    try:
        document = json.loads(text)
    except ValueError as e:
        return ["not JSON: %s" % e]
    return ["%s: %s" % ("/".join(str(p) for p in e.absolute_path) or "(document)", e.message)
            for e in validator.iter_errors(document)]


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--schema", required=True)
    parser.add_argument("--doc", required=True, help="the administrator's guide")
    parser.add_argument("--examples", required=True, help="folder of example apply files")
    parser.add_argument("--fixtures", required=True, nargs="+", help="test sources of the tool")
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--dumpcfg", required=True)
    args = parser.parse_args()

    schema_text = open(args.schema, encoding="utf-8").read()
    schema = json.loads(schema_text)
    try:
        jsonschema.Draft202012Validator.check_schema(schema)
    except jsonschema.SchemaError as e:
        fail("%s is not a valid 2020-12 schema: %s" % (args.schema, e.message))
        return 1
    validator = jsonschema.Draft202012Validator(schema)

    documented = []
    blocks = doc_blocks(args.doc)
    if "desired.json" not in blocks:
        fail(args.doc + ": no apply file example (<!-- example: desired.json -->)")
    for name, text in sorted(blocks.items()):
        documented.append((os.path.basename(args.doc) + " " + name, text))
    examples = sorted(glob.glob(os.path.join(args.examples, "*.json")))
    if not examples:
        fail("no example apply file in " + args.examples)
    for path in examples:
        documented.append((os.path.relpath(path, os.path.dirname(os.path.dirname(args.doc))), open(path, encoding="utf-8").read()))
    # The guide shows the example file as it is.
    if "desired.json" in blocks and examples:
        example = os.path.join(args.examples, "desired-state.json")
        if json.loads(blocks["desired.json"]) != json.loads(open(example, encoding="utf-8").read()):
            fail("%s's desired.json is not %s" % (args.doc, example))

    for name, text in documented:
        errors = errors_of(validator, text)
        if errors:
            fail("%s: refused by the schema: %s" % (name, "; ".join(errors)))
        else:
            print("ok   %s: valid" % name)

    fixtures = test_fixtures(args.fixtures)
    if not any(bad for _, _, bad in fixtures) or all(bad for _, _, bad in fixtures):
        fail("the tool's tests should give both files it applies and files it refuses; found %d" % len(fixtures))
    for name, text, bad in fixtures:
        before = below_the_data_model(text)
        if before is not None:
            if bad:
                print("ok   %s: refused before the schema applies (%s)" % (name, before))
            else:
                fail("%s: the tool applies it, but it is %s" % (name, before))
            continue
        errors = errors_of(validator, text)
        if not bad and errors and errors[0].startswith("not JSON"):
            # Part of a file that the test puts together (a literal and more).
            print("skip %s: a piece of a file, not a file" % name)
            continue
        if bad and not errors:
            fail("%s: the tool refuses it, the schema accepts it: %s" % (name, text))
        elif not bad and errors:
            fail("%s: the tool applies it, the schema refuses it: %s" % (name, "; ".join(errors)))
        else:
            print("ok   %s: %s" % (name, "refused (%s)" % errors[0] if bad else "valid"))

    # The tool embeds the schema file and accepts every documented file
    # (--check writes nothing; 3 is its code for an invalid file).
    env = dict(os.environ)
    printed = subprocess.run([args.wine_run, args.dumpcfg, "schema"], capture_output=True, env=env)
    if printed.returncode != 0 or printed.stdout.replace(b"\r\n", b"\n") != schema_text.encode("utf-8"):
        fail("dumpcfg schema (exit %d) does not print %s" % (printed.returncode, args.schema))
    else:
        print("ok   dumpcfg schema prints %s" % os.path.basename(args.schema))
    for path in examples:
        check = subprocess.run([args.wine_run, args.dumpcfg, "apply", windows_path(path), "--check"],
                               capture_output=True, env=env)
        if check.returncode not in (0, 1):
            fail("dumpcfg apply %s --check exited %d: %s" % (path, check.returncode, check.stderr.decode(errors="replace")))
        else:
            print("ok   dumpcfg apply --check accepts %s" % os.path.basename(path))

    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
