#!/usr/bin/env python3
"""The index beside Xapian: a generated corpus (plain text and HTML; ASCII
and non-ASCII words, Unicode spaces, dashes and quotes between them,
entity-like text in plain text, references, scripts, styles, a stray "<" and
a start tag cut by a line end in HTML) is indexed by the index tool with its
shipped default files and by Xapian's TermGenerator, which is given the same
words the ordinary way (the text file as it is; the HTML page's text as
Python's HTML parser gives it, scripts and styles left out). Random queries
from a fixed seed (words, AND, OR, AND NOT, phrases, wildcards) must give the
same documents from both, over a single index and over a front that asks two
member servers holding the halves of the corpus, over the -union of the two
halves built apart, and over a -multi_prefix set of the two halves.

Usage: xapian_diff.py RVQB_INDEX DEFAULTS_DIR
Exits 77 (skipped) with a message where Python's xapian module is missing.

Differences of the two engines that are known and explained, and so kept out
of the generated text rather than compared:
- Case: the index lower-cases ASCII letters only (its term rule works byte by
  byte), Xapian every script; non-ASCII words are written in lower case.
- Apostrophes: the index keeps "'" inside words and makes U+2019 a separator;
  Xapian joins words across either. Neither stands between two letters here.
- Xapian keeps "&", "." and "," between letters or digits inside one term
  ("at&t", "3.14"), and "+" or "#" after one ("c++"); the index separates
  them. Such text is not generated: entity-like text follows a blank.
"""
import html.parser
import os
import random
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

try:
    import xapian
except ImportError:
    # The interpreter CMake found may not be the system's, which holds the
    # Debian package's module.
    system = "/usr/bin/python3"
    if not os.environ.get("RVQB_XAPIAN_DIFF_REEXEC") and os.path.exists(system) and \
            os.path.realpath(sys.executable) != os.path.realpath(system):
        os.environ["RVQB_XAPIAN_DIFF_REEXEC"] = "1"
        os.execv(system, [system] + sys.argv)
    print("python3-xapian is not installed: the differential test against Xapian is skipped "
          "(scripts/setup.sh installs it)")
    sys.exit(77)

TOOL, DEFAULTS = sys.argv[1], sys.argv[2]
# The cases compared: the whole index, a front over two member servers, the
# -union of the two halves built apart, and a -multi_prefix set of two
# members; RVQB_XAPIAN_DIFF_CASES (a comma list of single, members, union,
# multi) narrows the run.
CASES = os.environ.get("RVQB_XAPIAN_DIFF_CASES", "single,members,union,multi").split(",")
SEED = 194
WORK = tempfile.mkdtemp(prefix="rvqb_xapian_diff_")
SERVERS = []


def fail(message):
    print("xapian diff: " + message, file=sys.stderr)
    stop_all()
    shutil.rmtree(WORK, ignore_errors=True)
    sys.exit(1)


def run(args, stdin_text=None, timeout=120):
    p = subprocess.run([TOOL] + args, input=stdin_text, capture_output=True, text=True, timeout=timeout)
    if p.returncode != 0:
        fail("%s: status %d\n%s" % (" ".join(args), p.returncode, p.stderr[-2000:]))
    return p.stdout


# ---- the corpus

def vocabulary(rng):
    ascii_words = set()
    while len(ascii_words) < 160:
        ascii_words.add("".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(3, 9))))
    scripts = ["éèàçñöüßåøæ" + "aeioulnrst", "αβγδεζηθικλμνξοπρστυφχψω", "абвгдежзийклмнопрстуфхцчшщыэюя"]
    other = set()
    while len(other) < 60:
        letters = rng.choice(scripts)
        word = "".join(rng.choice(letters) for _ in range(rng.randint(3, 8)))
        if any(ord(c) > 127 for c in word):
            other.add(word)
    return sorted(ascii_words), sorted(other)


# Between two words: blanks, ASCII punctuation, and the Unicode spaces,
# dashes, quotes and ellipsis that must separate words as a blank does.
SEPARATORS = [" ", " ", " ", "\n", ", ", ". ", "; ", " (", ") ", "\u00a0", "\u2014", "\u2013", " \u201c",
              "\u201d ", " \u2018", "\u2019 ", "\u2026", "\u2009", "\u3000", " / ", "\u00bb ", " \u00ab"]
# Plain text that looks like references: text files keep it as written.
TEXT_ENTITIES = ["&regs", "&not_found", "&copy_from", "&amp;", "&rsquo;", "&eacute;", "&lt;x&gt;"]
# References of HTML pages, each after a blank: (written, decoded).
HTML_REFERENCES = ["&rsquo;", "&hellip;", "&mdash;", "&nbsp;", "&copy ", "&euro;", "&ndash;", "&laquo;", "&amp;"]


def running_text(rng, words, count):
    out = []
    for _ in range(count):
        out.append(rng.choice(words))
        out.append(rng.choice(SEPARATORS))
    return "".join(out)


def corpus(rng, ascii_words, other_words):
    """(path, kind) of every document: 90 text files, 60 HTML pages."""
    root = os.path.join(WORK, "docs")
    os.makedirs(root)
    docs = []
    for n in range(150):
        kind = "txt" if n % 5 < 3 else "html"
        pool = ascii_words if n % 2 == 0 else ascii_words + other_words
        words = running_text(rng, pool, rng.randint(10, 60))
        if kind == "txt":
            pieces = [words]
            for _ in range(rng.randint(0, 3)):
                pieces.append(" " + rng.choice(TEXT_ENTITIES) + " " + running_text(rng, pool, 3))
            if rng.random() < 0.2:
                pieces.append(" " + rng.choice(ascii_words).upper() + " ")
            text = "".join(pieces) + "\n"
        else:
            body = [running_text(rng, pool, rng.randint(5, 30))]
            for _ in range(rng.randint(1, 4)):
                r = rng.random()
                if r < 0.3:
                    body.append(" " + rng.choice(HTML_REFERENCES) + " ")
                elif r < 0.45:
                    # A reference inside a word: one word with the character.
                    body.append(" caf&eacute; na&iuml;ve ")
                elif r < 0.6:
                    body.append("<script>var %s = '<b>';</script>" % rng.choice(ascii_words))
                elif r < 0.7:
                    body.append("<style>p { %s: red }</style>" % rng.choice(ascii_words))
                elif r < 0.85:
                    body.append(" if a < b then %s " % rng.choice(pool))
                else:
                    body.append("<p class=\"x\">%s</p>" % running_text(rng, pool, 4))
                body.append(running_text(rng, pool, rng.randint(2, 10)))
            start = "<HTML\n>" if n % 7 == 0 else "<html lang=\"en\">"
            title = running_text(rng, pool, 2).strip()
            text = ("%s<head><title>%s</title><meta name=\"k\" content=\"%s\"></head>\n<body>%s</body></html>\n"
                    % (start, title, rng.choice(ascii_words), "".join(body)))
        path = os.path.join(root, "d%03d.%s" % (n, kind))
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        docs.append((path, kind))
    return docs


class PageText(html.parser.HTMLParser):
    """The text of a page as a browser shows it, titles included, without
    scripts and styles."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.parts = []
        self.skip = 0

    def handle_starttag(self, tag, attrs):
        if tag in ("script", "style"):
            self.skip += 1
        self.parts.append(" ")

    def handle_endtag(self, tag):
        if tag in ("script", "style") and self.skip:
            self.skip -= 1
        self.parts.append(" ")

    def handle_data(self, data):
        if not self.skip:
            self.parts.append(data)


def xapian_index(docs):
    db = xapian.WritableDatabase("", xapian.DB_BACKEND_INMEMORY)
    tg = xapian.TermGenerator()
    ids = {}
    for path, kind in docs:
        with open(path, encoding="utf-8") as f:
            text = f.read()
        if kind == "html":
            p = PageText()
            p.feed(text)
            p.close()
            text = "".join(p.parts)
        doc = xapian.Document()
        tg.set_document(doc)
        tg.index_text(text)
        doc.set_data(path)
        ids[db.add_document(doc)] = path
    return db, ids


# ---- the queries

def queries(rng, ascii_words, other_words, docs):
    """(bsearch query text, xapian query) pairs."""
    words = ascii_words + other_words + ["regs", "not_found", "copy_from", "rsquo", "eacute", "hellip", "mdash",
                                         "nbsp", "euro", "amp", "café", "naïve", "red", "then", "copy"]
    sequences = []
    for path, kind in docs:
        if kind == "txt":
            with open(path, encoding="utf-8") as f:
                tokens = [t for t in f.read().split() if t.isalpha()]
            sequences.append(tokens)

    def word():
        return rng.choice(words)

    out = []
    for _ in range(80):
        w = word()
        out.append(("^%s^" % w, xapian.Query(w)))
    for _ in range(40):
        a, b = word(), word()
        out.append(("(AND,^%s^,^%s^)" % (a, b), xapian.Query(xapian.Query.OP_AND, [a, b])))
    for _ in range(30):
        a, b = word(), word()
        out.append(("(OR,^%s^,^%s^)" % (a, b), xapian.Query(xapian.Query.OP_OR, [a, b])))
    for _ in range(30):
        a, b = word(), word()
        out.append(("(AND,^%s^,(NOT,^%s^))" % (a, b),
                    xapian.Query(xapian.Query.OP_AND_NOT, xapian.Query(a), xapian.Query(b))))
    for _ in range(40):
        seq = rng.choice([s for s in sequences if len(s) > 3])
        i = rng.randrange(len(seq) - 2)
        phrase = [t.lower() for t in seq[i:i + rng.randint(2, 3)]]
        out.append(("^%s^" % " ".join(phrase), xapian.Query(xapian.Query.OP_PHRASE, phrase)))
    for _ in range(30):
        w = rng.choice(ascii_words + other_words)
        prefix = w[:3] if len(w) > 3 else w[:2]
        out.append(("^%s*^" % prefix, xapian.Query(xapian.Query.OP_WILDCARD, prefix, 0, xapian.Query.WILDCARD_LIMIT_ERROR, xapian.Query.OP_OR)))
    return out


def xapian_hits(db, ids, query):
    enquire = xapian.Enquire(db)
    enquire.set_query(query)
    return {ids[m.docid] for m in enquire.get_mset(0, db.get_doccount())}


def request(q):
    return "BSEARCH FROM=0 TO=9999 FROMDATE=0 TODATE=99999999 SORT=24 BLNDISP=0 QUERY={%s} ENDRQ" % q


def replies(text):
    out, cur = [], []
    for line in text.splitlines():
        cur.append(line)
        if line == "OK":
            out.append(cur)
            cur = []
    return out


def urls(reply):
    return {line[4:] for line in reply if line.startswith("url=")}


# ---- servers

def serve(prefix):
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    p = subprocess.Popen([TOOL, "-query", "-prefix", prefix, "-port", str(port)], stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, text=True)
    SERVERS.append(p)
    deadline = time.time() + 30
    while time.time() < deadline:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=2):
                return port
        except OSError:
            if p.poll() is not None:
                break
            time.sleep(0.05)
    fail("the member server of %s did not start" % prefix)


def stop_all():
    for p in SERVERS:
        if p.poll() is None:
            p.send_signal(signal.SIGTERM)
            try:
                p.wait(timeout=30)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()


def build(prefix, listed, extra=()):
    path = prefix + ".list"
    with open(path, "w") as f:
        f.write("".join(p + "\n" for p in listed))
    run(["-build", "-prefix", prefix, "-list", path, "-ext", "txt", "txt", "html", "html",
         "-tkzo", os.path.join(DEFAULTS, "default.tkzo"), "-sent_tkzo", os.path.join(DEFAULTS, "default.sent_tkzo"),
         "-fields", os.path.join(DEFAULTS, "body.fields")] + list(extra))


def main():
    started = time.time()
    rng = random.Random(SEED)
    ascii_words, other_words = vocabulary(rng)
    docs = corpus(rng, ascii_words, other_words)
    db, ids = xapian_index(docs)
    qs = queries(rng, ascii_words, other_words, docs)
    expected = [xapian_hits(db, ids, x) for _, x in qs]
    lines = "".join(request(q) + "\n" for q, _ in qs)

    whole = os.path.join(WORK, "all")
    build(whole, [p for p, _ in docs])
    halves = [os.path.join(WORK, "half0"), os.path.join(WORK, "half1")]
    for k, prefix in enumerate(halves):
        build(prefix, [p for i, (p, _) in enumerate(docs) if i % 2 == k])

    runs = []
    if "single" in CASES:
        runs.append(("single index", ["-prefix", whole]))
    if "members" in CASES:
        ports = [serve(h) for h in halves]
        runs.append(("front over two members", ["-vsvr", "2", "127.0.0.1", str(ports[0]), "127.0.0.1",
                                                str(ports[1])]))
    if "union" in CASES:
        united = os.path.join(WORK, "union")
        run(["-union", "-prefix", halves[0], "-prefix2", halves[1], "-new_prefix", united])
        runs.append(("union", ["-prefix", united]))
    if "multi" in CASES:
        # A member set in one process: each member built over the alphabet of
        # the one before, the set loaded with the last member's alphabet.
        chained = [os.path.join(WORK, "chain0"), os.path.join(WORK, "chain1")]
        build(chained[0], [p for i, (p, _) in enumerate(docs) if i % 2 == 0])
        build(chained[1], [p for i, (p, _) in enumerate(docs) if i % 2 == 1], ["-alph", chained[0] + ".alph"])
        runs.append(("-multi_prefix", ["-multi_prefix", "2", chained[0], chained[1], "-alph", chained[1] + ".alph"]))
    skipped = [c for c in ("single", "members", "union", "multi") if c not in CASES]

    bad = []
    for name, where in runs:
        before = len(bad)
        got = replies(run(["-query"] + where, lines))
        if len(got) != len(qs):
            fail("%s: %d replies to %d requests" % (name, len(got), len(qs)))
        for (q, _), want, reply in zip(qs, expected, got):
            have = urls(reply)
            if have != want:
                bad.append("%s: %s: index %d, Xapian %d documents; only the index: %s; only Xapian: %s"
                           % (name, q, len(have), len(want), sorted(os.path.basename(u) for u in have - want)[:4],
                              sorted(os.path.basename(u) for u in want - have)[:4]))
        print("%s: %d of %d queries agree" % (name, len(qs) - (len(bad) - before), len(qs)))
    stop_all()
    shutil.rmtree(WORK, ignore_errors=True)
    for b in bad[:40]:
        print(b, file=sys.stderr)
    total = len(qs) * len(runs)
    print("%d passed, %d failed" % (total - len(bad), len(bad)))
    if skipped:
        print("not compared in this run: %s (RVQB_XAPIAN_DIFF_CASES names the cases)" % ", ".join(skipped))
    print("%.1f s" % (time.time() - started))
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
