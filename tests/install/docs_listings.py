"""Every C listing of a docs page is taken from an example, line for line:
the listing after a mention of examples/NAME.c must be lines of that file,
so that a page cannot drift from the code the test command builds and runs.
The pages are installed alone (under share/doc/rvqb), so they name only what
the install holds: never the README or a path of the source tree (tests/,
tools/, src/, scripts/, build/).
   python3 docs_listings.py SOURCE_DIR"""
import glob, os, re, sys

src = sys.argv[1]
bad = 0
for page in sorted(glob.glob(os.path.join(src, "docs", "*.md"))):
    example, block, in_block = None, [], False
    for number, line in enumerate(open(page, encoding="utf-8"), 1):
        if line.startswith("```"):
            if in_block and lang == "c":
                if example is None:
                    print(f"{page}:{number}: a C listing with no example named before it")
                    bad += 1
                else:
                    lines = {l.rstrip("\n") for l in open(os.path.join(src, example), encoding="utf-8")}
                    for l in block:
                        if l.strip() and l not in lines:
                            print(f"{page}:{number}: not a line of {example}: {l}")
                            bad += 1
            in_block = not in_block
            lang, block = line[3:].strip(), []
            continue
        if in_block:
            block.append(line.rstrip("\n"))
        else:
            for name in re.findall(r"examples/[a-z_]+\.[ch]", line):
                example = name
source_only = re.compile(r"(?<![\w/.])(?:tests|tools|src|scripts|build|build-asan)/[\w./-]*|\bREADME\b")
for page in sorted(glob.glob(os.path.join(src, "docs", "*.md"))):
    for number, line in enumerate(open(page, encoding="utf-8"), 1):
        for hit in source_only.findall(line):
            print(f"{page}:{number}: names {hit}, which the install does not hold")
            bad += 1
sys.exit(1 if bad else 0)
