#!/usr/bin/python3
"""Every relative link of README.md and docs/*.md below ROOT leads somewhere:
its file exists, and its #anchor is the slug GitHub gives one of the target
page's headings. Every page of docs/ is linked from README.md.

Usage: CheckLinks.py ROOT (a source tree or an install tree)
"""
import glob
import os
import re
import sys
import unicodedata

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def prose_lines(path):
    """The page's lines outside fenced code blocks, with their numbers."""
    fence = None
    for number, line in enumerate(open(path, encoding="utf-8").read().split("\n"), 1):
        marker = re.match(r"^ {0,3}(`{3,}|~{3,})", line)
        if fence is None and marker:
            fence = marker.group(1)
        elif fence is not None and marker and marker.group(1)[0] == fence[0] and len(marker.group(1)) >= len(fence):
            fence = None
        elif fence is None:
            yield number, line


def without_code_spans(line):
    return re.sub(r"(`+).*?\1", "", line)


def heading_text(raw):
    """A heading as GitHub renders it to text: code spans keep their content,
    links their text, emphasis marks go."""
    text = re.sub(r"(`+)(.*?)\1", lambda m: m.group(2).strip(), raw)
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", text)
    return re.sub(r"(\*+|(?<!\w)_+|_+(?!\w))", "", text)


def slug(text):
    """GitHub's anchor: lower case, every character that is no letter, digit,
    mark, connector, hyphen or blank dropped, each blank a hyphen."""
    kept = []
    for c in text.strip().lower():
        category = unicodedata.category(c)
        if c == " ":
            kept.append("-")
        elif c == "-" or category[0] in "LNM" or category == "Pc":
            kept.append(c)
    return "".join(kept)


_anchors = {}


def anchors(path):
    """The anchors of a page's headings; a slug seen before gets -1, -2, ..."""
    cache = _anchors
    if path not in cache:
        seen = {}
        found = set()
        for _, line in prose_lines(path):
            heading = re.match(r"^ {0,3}#{1,6}(?:[ \t]+(.*?))?(?:[ \t]+#+)?[ \t]*$", line)
            if not heading:
                continue
            base = slug(heading_text(heading.group(1) or ""))
            count = seen.get(base, 0)
            seen[base] = count + 1
            found.add(base if count == 0 else "%s-%d" % (base, count))
        cache[path] = found
    return cache[path]


def links(path):
    """(line number, target) of each inline link and image outside code; a
    link's text may wrap onto the next line."""
    lines = {}
    for number, line in prose_lines(path):
        lines[number] = without_code_spans(line)
    text = "\n".join(lines.get(n, "") for n in range(1, max(lines, default=0) + 1))
    for match in re.finditer(r"!?\[(?:[^\]\\]|\\.)*\]\(\s*<?([^)\s>]*)>?(?:\s+\"[^\"]*\")?\s*\)", text):
        yield text.count("\n", 0, match.start()) + 1, match.group(1)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    root = os.path.abspath(sys.argv[1])
    readme = os.path.join(root, "README.md")
    docs = sorted(glob.glob(os.path.join(root, "docs", "*.md")))
    if not os.path.isfile(readme):
        fail("no README.md in " + root)
        return 1
    if not docs:
        fail("no page in " + os.path.join(root, "docs"))
    linked = set()
    checked = 0
    for page in [readme] + docs:
        name = os.path.relpath(page, root)
        for number, target in links(page):
            where = "%s:%d: %s" % (name, number, target)
            if re.match(r"^[A-Za-z][A-Za-z0-9+.-]*:", target) or target.startswith("//"):
                continue   # a URL, not a file of this tree
            file_part, _, anchor = target.partition("#")
            goal = page if file_part == "" else os.path.normpath(os.path.join(os.path.dirname(page), file_part))
            checked += 1
            if os.path.relpath(goal, root).startswith(".."):
                fail(where + ": leads out of the tree")
                continue
            if not os.path.exists(goal):
                fail(where + ": no such file")
                continue
            if page == readme:
                linked.add(goal)
            if anchor:
                if not goal.endswith(".md") or not os.path.isfile(goal):
                    fail(where + ": an anchor into a file that is no page")
                elif anchor not in anchors(goal):
                    fail(where + ": no heading of %s has the anchor #%s" % (os.path.relpath(goal, root), anchor))
    for page in docs:
        if page not in linked:
            fail("README.md links no %s" % os.path.relpath(page, root))
    print("%d relative links checked in %d pages" % (checked, 1 + len(docs)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
