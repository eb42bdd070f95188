#!/usr/bin/env python3
"""The index tool on a small fixture that holds each reader and tokenizer
trap: entity-like text in plain text files, HTML pages whose start tag is cut
by a line end, with references beyond Latin-1, an attribute-less script, a
style and a "<" in running text, and words joined by Unicode spaces, dashes
and quotes; every query answer is checked against the expected documents.
Then the document list's own traps: a list whose files carry no extension
-ext names (a failed build, each file named), a FIFO and an empty file in
the list (each skipped with a warning, the build going on).

Usage: reader_traps.py RVQB_INDEX DEFAULTS_DIR
Every run of the tool is bounded in time."""
import os
import shutil
import subprocess
import sys
import tempfile

TOOL, DEFAULTS = sys.argv[1], sys.argv[2]
WORK = tempfile.mkdtemp(prefix="rvqb_reader_traps_")
FAILURES = []

FILES = {
    # Plain text is text: "&regs" is the word regs, never a registered sign.
    "header.txt": "#define FLAG &regs and &not_found or &copy_from here\n",
    # A start tag whose ">" is on the next line still opens the page.
    "split.html": "<HTML\n><head><title>Split</title></head><body>openedpage words</body></HTML>\n",
    # References beyond Latin-1 decode to their characters (punctuation
    # separates words; a letter stays in its word).
    "quotes.html": "<html><body>don&rsquo;t stop&hellip;now &Omega;mega caf&eacute; &euro;uro</body></html>\n",
    # Script and style bodies are code, not text.
    "script.html": "<html><script>var hiddenscript = 1;</script><style>p { hiddenstyle: red }</style>"
                   "<p>visible</p></html>\n",
    # A "<" that starts no tag does not swallow the words after it.
    "faq.html": "<html><body><p>if a < b then keepword and more</p><p>tail</p></body></html>\n",
    # Unicode spaces, dashes and quotes separate words; letters of any script make them.
    "unicode.txt": "alpha\u00a0beta\u2014gamma \u201cdelta\u201d \u00c9t\u00e9 caf\u00e9 \u03b1\u03b2\u03b3 "
                   "\u0434\u043e\u043c\n",
}

# (query, documents expected)
QUERIES = [
    ("^regs^", {"header.txt"}),
    ("^not_found^", {"header.txt"}),
    ("^copy_from^", {"header.txt"}),
    ("^openedpage^", {"split.html"}),
    ("^split^", {"split.html"}),
    ("^rsquo^", set()),
    ("^hellip^", set()),
    ("^don^", {"quotes.html"}),
    ("^stop now^", {"quotes.html"}),
    ("^\u03a9mega^", {"quotes.html"}),
    ("^caf\u00e9^", {"quotes.html", "unicode.txt"}),
    ("^uro^", {"quotes.html"}),
    ("^hiddenscript^", set()),
    ("^hiddenstyle^", set()),
    ("^visible^", {"script.html"}),
    ("^keepword^", {"faq.html"}),
    ("^then keepword and more^", {"faq.html"}),
    ("^tail^", {"faq.html"}),
    ("^beta^", {"unicode.txt"}),
    ("^alpha beta gamma delta^", {"unicode.txt"}),
    ("^\u00e9t\u00e9^", set()),  # only ASCII letters are case-folded
    ("^\u00c9t\u00e9^", {"unicode.txt"}),
    ("^\u03b1\u03b2\u03b3^", {"unicode.txt"}),
    ("^\u0434\u043e*^", {"unicode.txt"}),
]


def check(ok, message):
    if not ok:
        FAILURES.append(message)


def tool(args, stdin_text=None):
    return subprocess.run([TOOL] + args, input=stdin_text, capture_output=True, text=True, timeout=60)


def build(prefix, listed, ext=("txt", "txt", "html", "html")):
    path = prefix + ".list"
    with open(path, "w") as f:
        f.write("".join(p + "\n" for p in listed))
    return tool(["-build", "-prefix", prefix, "-list", path, "-ext"] + list(ext) +
                ["-tkzo", os.path.join(DEFAULTS, "default.tkzo"),
                 "-sent_tkzo", os.path.join(DEFAULTS, "default.sent_tkzo"),
                 "-fields", os.path.join(DEFAULTS, "body.fields")])


def hits(prefix, queries):
    lines = "".join("BSEARCH FROM=0 TO=999 FROMDATE=0 TODATE=99999999 SORT=24 BLNDISP=0 QUERY={%s} ENDRQ\n" % q
                    for q in queries)
    p = tool(["-query", "-prefix", prefix], lines)
    out, cur = [], set()
    for line in p.stdout.splitlines():
        if line.startswith("url="):
            cur.add(os.path.basename(line[4:]))
        elif line == "OK":
            out.append(cur)
            cur = set()
    return out


def main():
    docs = os.path.join(WORK, "docs")
    os.makedirs(docs)
    paths = []
    for name, text in FILES.items():
        path = os.path.join(docs, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        paths.append(path)

    prefix = os.path.join(WORK, "traps")
    p = build(prefix, paths)
    check(p.returncode == 0 and "%d documents" % len(FILES) in p.stderr, "fixture build: " + p.stderr[-500:])
    got = hits(prefix, [q for q, _ in QUERIES])
    check(len(got) == len(QUERIES), "%d replies to %d queries" % (len(got), len(QUERIES)))
    for (q, want), have in zip(QUERIES, got):
        check(have == want, "%s: %s, expected %s" % (q, sorted(have), sorted(want)))

    # A list of files none of which -ext names: a failed build naming each file.
    p = build(os.path.join(WORK, "none"), paths, ext=("xml", "xml"))
    check(p.returncode == 1, "a list without a file of a listed extension: status %d" % p.returncode)
    for path in paths:
        check(path + ": no document type is set for its extension (-ext), skipped" in p.stderr,
              "no warning for " + path + ": " + p.stderr[-300:])
    check("no document of the list was indexed" in p.stderr, "no failure message: " + p.stderr[-300:])
    check(not os.path.exists(os.path.join(WORK, "none.idx")), "an empty index was written")

    # A FIFO and an empty file in the list: skipped with a warning each, the
    # other documents indexed, and the build never waits on the FIFO.
    fifo = os.path.join(docs, "pipe.txt")
    os.mkfifo(fifo)
    empty = os.path.join(docs, "empty.txt")
    open(empty, "w").close()
    try:
        p = build(os.path.join(WORK, "special"), [fifo, empty] + paths)
    except subprocess.TimeoutExpired:
        FAILURES.append("the build waited on a FIFO")
    else:
        check(p.returncode == 0 and "%d documents" % len(FILES) in p.stderr, "build with a FIFO: " + p.stderr[-500:])
        check(fifo + ": not a regular file, skipped" in p.stderr, "no warning for the FIFO: " + p.stderr[-300:])
        check(empty + ": empty file, skipped" in p.stderr, "no warning for the empty file: " + p.stderr[-300:])

    shutil.rmtree(WORK, ignore_errors=True)
    for f in FAILURES:
        print(f, file=sys.stderr)
    print("reader traps: %d failed" % len(FAILURES))
    sys.exit(1 if FAILURES else 0)


if __name__ == "__main__":
    main()
