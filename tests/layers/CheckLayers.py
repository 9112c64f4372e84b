#!/usr/bin/python3
"""Every include of the tree runs down its floors.

Each folder below is a floor; a file may include its own floor's headers and
those of the floors its row names, nothing up and nothing across. Across
libraries only a library's published headers (its PUBLIC_HEADER list) may be
named, except by the test programs and benchmarks that look inside it (a
floor marked "*"). Every quoted include is written from the repository's root
and names a file that exists; a source in a folder no row names is a fault.

Usage: CheckLayers.py ROOT PUBLIC_LIST [--only FLOOR]   (PUBLIC_LIST: one path a line)
       CheckLayers.py --self-test
"""
import os
import re
import sys
import tempfile

TOOL = "tools/dumpcfg"

# floor: the floors below it it may include ("name*": its internal headers too).
FLOORS = {
    "base/win": [],
    "base/trace": ["base/win"],
    "base/error": ["base/win"],
    "common/registry": ["base/win", "base/trace", "base/error"],
    "api": ["base/win", "base/trace", "base/error", "common/registry"],
    # The tool, top-down: commands use output, which renders as text and as
    # JSON what apply, diagnose and crashtest (which writes through apply and
    # reads the canary's line) make; all of them use settings, which uses
    # util; base/win under all of it.
    TOOL + "/commands": ["base/win"] + [TOOL + "/" + f + "*" for f in
                                        ("output", "crashtest", "apply", "diagnose", "settings", "util")],
    TOOL + "/output": ["base/win"] + [TOOL + "/" + f + "*" for f in
                                      ("crashtest", "apply", "diagnose", "settings", "util")],
    TOOL + "/crashtest": ["base/win"] + [TOOL + "/" + f + "*" for f in ("apply", "settings", "util", "canary")],
    TOOL + "/apply": ["base/win", TOOL + "/settings*", TOOL + "/util*"],
    TOOL + "/diagnose": ["base/win", TOOL + "/settings*", TOOL + "/util*"],
    TOOL + "/settings": ["base/win", TOOL + "/util*"],
    TOOL + "/util": ["base/win"],
    TOOL + "/canary": ["base/win"],
    # The generator of the apply file's schema, from the field table.
    TOOL + "/schema": ["base/win", TOOL + "/settings*", TOOL + "/util*"],
    TOOL: ["base/win", TOOL + "/commands*", TOOL + "/util*"],
    "tests/support": ["base/win"],
    "tests/child": ["base/win", "tests/support*"],
    "tests/api": ["base/win", "tests/support*"],
    "tests/trace": ["base/win", "tests/support*", "base/trace*"],
    "tests/error": ["base/win", "tests/support*", "base/error*", "base/trace", "common/registry"],
    "tests/registry": ["base/win", "tests/support*", "common/registry*", "base/trace", "base/error"],
    "tests/load": ["base/win", "tests/support*", "base/trace*", "base/error"],
    "tests/dumpcfg": ["base/win", "tests/support*", TOOL + "*"],
    "bench": ["base/win", "tests/support*", "base/trace*", "base/error*", "common/registry"],
}
# Folders that hold no floor's sources: a consumer's package of its own.
OUTSIDE = ("tests/abi/",)
# Named bare: the DLL's public header (its include folder is what callers
# get) and what the build generates.
BARE = {"VyrDumpConfigApi.h", "ApplySchema.h", "ApplySchemaTemplate.h"}
SOURCES = (".h", ".cpp", ".c", ".hpp", ".rc")
INCLUDE = re.compile(r'^\s*#\s*include\s+(["<])([^">]+)[">]', re.M)


def floor_of(path):
    best = None
    for floor in FLOORS:
        if path.startswith(floor + "/") and (best is None or len(floor) > len(best)):
            best = floor
    return best


def sources(root):
    for top in ("api", "common", "base", "tools", "tests", "bench"):
        for folder, _, names in os.walk(os.path.join(root, top)):
            for name in sorted(names):
                if name.endswith(SOURCES):
                    path = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")
                    if not path.startswith(OUTSIDE):
                        yield path


def check(root, public, only=None):
    faults = []
    seen = set()
    for path in sources(root):
        floor = floor_of(path)
        if only and floor != only and not (floor or "").startswith(only + "/"):
            continue
        if floor is None:
            faults.append(f"{path}: in a folder that is no floor")
            continue
        seen.add(floor)
        allowed = {}
        for entry in FLOORS[floor]:
            allowed[entry.rstrip("*")] = entry.endswith("*")
        text = open(os.path.join(root, path), encoding="utf-8", errors="replace").read()
        for quote, name in INCLUDE.findall(text):
            if quote == "<":
                if os.path.isfile(os.path.join(root, name)) or os.path.isfile(os.path.join(os.path.dirname(
                        os.path.join(root, path)), name)):
                    faults.append(f"{path}: <{name}> is the project's own: write it \"from/the/root\"")
                continue
            if name in BARE:
                continue
            if not os.path.isfile(os.path.join(root, name)):
                faults.append(f"{path}: \"{name}\" is not a path from the repository's root")
                continue
            target = floor_of(name)
            if target == floor:
                continue
            # A row's floor covers the floors inside it: tests of the tool reach all of its folders.
            entry = next((e for e in allowed if target == e or (target or "").startswith(e + "/")), None)
            if entry is None:
                faults.append(f"{path}: \"{name}\" runs up or across ({floor} -> {target})")
            elif not allowed[entry] and name not in public and target != "base/win":
                faults.append(f"{path}: \"{name}\" is not among the headers {target} publishes")
    if only is None:
        for floor in FLOORS:
            if floor not in seen:
                faults.append(f"{floor}/ holds no sources")
    return faults


def self_test():
    """The check finds each kind of fault in a small tree of its own."""
    cases = {
        "base/win/Scoped.h": "",
        "base/win/Up.h": '#include "base/trace/ModuleTrace.h"\n',
        "base/trace/ModuleTrace.h": '#include "base/win/Scoped.h"\n',
        "base/trace/CTraceImpl.h": "",
        "common/registry/Key.h": '#include "base/trace/CTraceImpl.h"\n#include "base/trace/ModuleTrace.h"\n',
        "api/Bare.cpp": '#include "Key.h"\n#include <ModuleTrace.h>\n',
        TOOL + "/util/Across.h": '#include "tools/dumpcfg/settings/Fields.h"\n',
        TOOL + "/settings/Fields.h": '#include "tools/dumpcfg/util/Across.h"\n',
        "tests/support/Tool.h": '#include "tools/dumpcfg/util/Across.h"\n',
        "tests/trace/Inside.cpp": '#include "base/trace/CTraceImpl.h"\n#include "VyrDumpConfigApi.h"\n',
        "tests/dumpcfg/Inside.cpp": '#include "tools/dumpcfg/settings/Fields.h"\n',
        "stray/Nowhere.cpp": "",
        "tests/stray/Nowhere.cpp": "",
    }
    expected = [
        'base/win/Up.h: "base/trace/ModuleTrace.h" runs up or across (base/win -> base/trace)',
        'common/registry/Key.h: "base/trace/CTraceImpl.h" is not among the headers base/trace publishes',
        'api/Bare.cpp: "Key.h" is not a path from the repository\'s root',
        'tools/dumpcfg/util/Across.h: "tools/dumpcfg/settings/Fields.h" runs up or across',
        'tests/support/Tool.h: "tools/dumpcfg/util/Across.h" runs up or across',
        "tests/stray/Nowhere.cpp: in a folder that is no floor",
    ]
    with tempfile.TemporaryDirectory() as root:
        for path, text in cases.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as out:
                out.write(text)
        faults = check(root, {"base/trace/ModuleTrace.h"})
    missing = [e for e in expected if not any(f.startswith(e) for f in faults)]
    # Allowed includes are no faults: the tool's settings on util, a test
    # inside the floor it tests, the public header, a published header.
    wrong = [f for f in faults if f.startswith(("tools/dumpcfg/settings/", "tests/trace/", "tests/dumpcfg/", "base/trace/"))
             or "ModuleTrace.h\" is not among" in f]
    for fault in missing:
        print("NOT FOUND: " + fault)
    for fault in wrong:
        print("WRONGLY FOUND: " + fault)
    return 1 if missing or wrong else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) not in (3, 5):
        print(__doc__)
        return 2
    root, listing = argv[1], argv[2]
    only = argv[4] if len(argv) == 5 and argv[3] == "--only" else None
    with open(listing, encoding="utf-8") as lines:
        public = {line.strip() for line in lines if line.strip()}
    faults = check(root, public, only)
    for fault in faults:
        print("FAIL: " + fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
