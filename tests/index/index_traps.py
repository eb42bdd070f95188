#!/usr/bin/env python3
"""Index traps: small fixture indexes that each hold one way an index, a query
or a server used to give a wrong or silent answer, with every answer checked
against the documents expected.

- 60 words under one wildcard: the cap is -max_wildcard_expansions, and a
  pattern cut at the cap says so in a WILDCARD alert;
- two indexes built apart, united: every word finds its documents, a URL in
  both is kept once (the second's copy), -check agrees;
- a -multi_prefix set over chained alphabets: words and wildcards, locally
  and through a server;
- a rebuild in place under a live server: every reply is the old index's or
  the new one's, the server picks the new one up and never dies;
- eight half-sent request lines: a whole request is still answered while
  they wait;
- a missing or cut .alph, a cut .toc, a missing .idx: refused with the file
  named, and -check fails;
- an empty request line, SORT=99, an unknown field and (SENT,...) on an
  index without sentence contexts: each gets an error reply.

Usage: index_traps.py RVQB_INDEX DEFAULTS_DIR [TRAP...]
(the traps named, else all of them)
Servers are the index tool's own "-query -port N" on loopback, stopped by
pid; every wait is bounded."""
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

TOOL, DEFAULTS = sys.argv[1], sys.argv[2]
WORK = tempfile.mkdtemp(prefix="rvqb_index_traps_")
SERVERS = []
FAILURES = []


def check(cond, what):
    if not cond:
        FAILURES.append(what)
        print("FAILED: " + what, file=sys.stderr)
    return cond


def tool(args, stdin_text=None, timeout=120):
    return subprocess.run([TOOL] + args, input=stdin_text, capture_output=True, text=True, timeout=timeout)


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)
    return path


def build(prefix, files, extra=()):
    """Builds prefix from the files listed; the URLs are the paths."""
    lst = prefix + ".list"
    write(lst, "".join(p + "\n" for p in files))
    p = tool(["-build", "-prefix", prefix, "-list", lst, "-ext", "txt", "txt",
              "-tkzo", os.path.join(DEFAULTS, "default.tkzo"), "-sent_tkzo", os.path.join(DEFAULTS, "default.sent_tkzo"),
              "-fields", os.path.join(DEFAULTS, "body.fields")] + list(extra))
    if p.returncode != 0:
        raise SystemExit("build of %s failed: %s" % (prefix, p.stderr[-2000:]))


def bsearch(query, sort=24):
    return "BSEARCH FROM=0 TO=9999 FROMDATE=0 TODATE=99999999 SORT=%d BLNDISP=0 QUERY={%s} ENDRQ" % (sort, query)


def parse(reply):
    """NB_DOC, the set of URLs and the alert blocks of one reply."""
    total, urls, alerts, name = None, set(), {}, None
    for line in reply.splitlines():
        if name is not None:
            if line == "END_ALERT":
                name = None
            else:
                alerts[name].append(line)
        elif line.startswith("NB_DOC="):
            total = int(line[7:])
        elif line.startswith("url="):
            urls.add(line[4:])
        elif line.startswith("ALERT="):
            name = line[6:]
            alerts.setdefault(name, [])
    return total, urls, alerts


def local(index_args, lines, extra=()):
    p = tool(["-query"] + index_args + list(extra), "\n".join(lines) + "\n")
    replies, cur = [], []
    for line in p.stdout.splitlines():
        cur.append(line)
        if line == "OK":
            replies.append("\n".join(cur))
            cur = []
    return p, [parse(r) for r in replies]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def serve(index_args, extra=()):
    """The index tool serving on a loopback port the kernel chose a moment
    before (the tool takes no port 0); a port taken in between is tried again."""
    for _ in range(5):
        port = free_port()
        p = subprocess.Popen([TOOL, "-query"] + index_args + ["-port", str(port)] + list(extra),
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        SERVERS.append(p)
        os.set_blocking(p.stdout.fileno(), False)
        line, deadline = "", time.time() + 60
        while time.time() < deadline and not line.endswith("\n"):
            chunk = p.stdout.readline()
            if chunk:
                line += chunk
            elif p.poll() is not None:
                break
            else:
                time.sleep(0.05)
        if line.strip().isdigit():
            return p, int(line)
        stop(p)
    raise SystemExit("no port from the server: %s" % p.stderr.read())


def stop(p):
    if p.poll() is not None:
        return p.returncode
    p.send_signal(signal.SIGTERM)
    try:
        return p.wait(timeout=30)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()
        return -1


def ask(port, line, timeout=30):
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
        s.sendall((line + "\n").encode())
        return read_reply(s)


def read_reply(s):
    got = b""
    while not (got.endswith(b"\nOK\n") or got == b"OK\n"):
        chunk = s.recv(65536)
        if not chunk:
            break
        got += chunk
    return got.decode(errors="replace")


def is_error(reply):
    return "ALERT=ERROR" in reply and reply.endswith("OK\n")


# ---- the traps

def wildcard_cap():
    files = [write(os.path.join(WORK, "w", "doc%02d.txt" % i), "text w%02d\n" % i) for i in range(60)]
    prefix = os.path.join(WORK, "idx", "w")
    build(prefix, files)
    everything = set(files)
    _, r = local(["-prefix", prefix], [bsearch("^w*^")])
    check(r[0][0] == 50 and "WILDCARD" in r[0][2], "a wildcard over 60 words at the default cap: 50 and an alert, got %r %r" % (r[0][0], r[0][2]))
    check(r[0][1] == set(files[:50]), "the cap keeps the words with the lowest ids")
    _, r = local(["-prefix", prefix], [bsearch("^w*^"), bsearch("^w0*^")], ["-max_wildcard_expansions", "1000"])
    check(r[0][0] == 60 and r[0][1] == everything and "WILDCARD" not in r[0][2],
          "-max_wildcard_expansions 1000: all 60, no alert, got %r" % (r[0][0],))
    check(r[1][1] == set(files[:10]), "^w0*^ finds w00..w09")
    _, r = local(["-prefix", prefix], [bsearch("^w*^")], ["-max_wildcard_expansions", "59"])
    check(r[0][0] == 59 and "59" in " ".join(r[0][2].get("WILDCARD", [])), "a cap of 59 is 59 and says so")
    server, port = serve(["-prefix", prefix], ["-max_wildcard_expansions", "100"])
    total, urls, alerts = parse(ask(port, bsearch("^w*^")))
    check(total == 60 and urls == everything and "WILDCARD" not in alerts, "a server's cap is its -max_wildcard_expansions")
    check(stop(server) == 0, "the wildcard server stops cleanly")


def union_of_two():
    d = os.path.join(WORK, "u")
    a1 = write(os.path.join(d, "a", "a1.txt"), "alpha beta common\n")
    shared = write(os.path.join(d, "s", "shared.txt"), "gamma shared\n")
    b1 = write(os.path.join(d, "b", "b1.txt"), "delta zeta common\n")
    b2 = write(os.path.join(d, "b", "b2.txt"), "beta epsilon\n")
    ia, ib, iu = (os.path.join(WORK, "idx", n) for n in ("ua", "ub", "uu"))
    build(ia, [a1, shared])
    write(shared, "gamma shared newer\n")  # the second index has the newer copy
    build(ib, [b1, b2, shared])
    p = tool(["-union", "-prefix", ia, "-prefix2", ib, "-new_prefix", iu])
    check(p.returncode == 0, "the union runs: " + p.stderr[-500:])
    expected = {"alpha": {a1}, "beta": {a1, b2}, "common": {a1, b1}, "gamma": {shared}, "shared": {shared},
                "delta": {b1}, "zeta": {b1}, "epsilon": {b2}, "newer": {shared}}
    words = sorted(expected)
    _, r = local(["-prefix", iu], [bsearch("^%s^" % w) for w in words])
    for w, (total, urls, _) in zip(words, r):
        check(total == len(expected[w]) and urls == expected[w], "union: ^%s^ gives %r, expected %r" % (w, urls, expected[w]))
    _, r = local(["-prefix", iu], [bsearch("(OR,^alpha^,^delta^,^shared^)")])
    check(r[0][0] == 3, "union: three documents by OR")
    p = tool(["-list_urls", "-prefix", iu])
    check(sorted(p.stdout.split()) == sorted([a1, b1, b2, shared]), "union: each URL once: %r" % p.stdout.split())
    p = tool(["-check", "-prefix", iu])
    check(p.returncode == 0 and "ok" in p.stdout, "union: -check passes on the union")


def member_set():
    d = os.path.join(WORK, "m")
    docs = [[write(os.path.join(d, str(k), "d%d.txt" % i), "member%d item%d%d common\n" % (k, k, i)) for i in range(3)]
            for k in range(3)]
    prefixes = [os.path.join(WORK, "idx", "m%d" % k) for k in range(3)]
    for k in range(3):
        build(prefixes[k], docs[k], ["-alph", prefixes[k - 1] + ".alph"] if k else [])
    index = ["-multi_prefix", "3"] + prefixes + ["-alph", prefixes[2] + ".alph"]
    queries = [("^member1^", set(docs[1])), ("^common^", set(sum(docs, []))), ("^item2*^", set(docs[2])),
               ("^member*^", set(sum(docs, []))), ("(AND,^item*^,^member0^)", set(docs[0]))]
    _, r = local(index, [bsearch(q) for q, _ in queries])
    for (q, want), (total, urls, alerts) in zip(queries, r):
        check(urls == want and total == len(want), "member set: %s gives %r, expected %r" % (q, urls, want))
    server, port = serve(index)
    for q, want in queries:
        total, urls, alerts = parse(ask(port, bsearch(q)))
        check(urls == want, "member set served: %s gives %r" % (q, urls))
    check(stop(server) == 0, "the member set server stops cleanly")


def rebuild_under_server():
    d = os.path.join(WORK, "r")
    old = [write(os.path.join(d, "old", "o%03d.txt" % i), "the old page %d\n" % i + "filler " * (i % 7)) for i in range(300)]
    new = [write(os.path.join(d, "new", "n%03d.txt" % i), ("the " if i % 2 else "a ") + "new page %d\n" % i) for i in range(200)]
    prefix = os.path.join(WORK, "idx", "r")
    build(prefix, old)
    server, port = serve(["-prefix", prefix])
    q = bsearch("^the^")
    first, _, _ = parse(ask(port, q))
    check(first == 300, "before the rebuild: 300, got %r" % first)
    # Requests keep going on one connection while the index is rebuilt in place.
    seen = set()
    with socket.create_connection(("127.0.0.1", port), timeout=30) as s:
        builder = subprocess.Popen([TOOL, "-build", "-prefix", prefix, "-list", write(prefix + ".new.list", "".join(p + "\n" for p in new)),
                                    "-ext", "txt", "txt", "-tkzo", os.path.join(DEFAULTS, "default.tkzo"),
                                    "-sent_tkzo", os.path.join(DEFAULTS, "default.sent_tkzo"),
                                    "-fields", os.path.join(DEFAULTS, "body.fields")],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        for _ in range(2000):
            s.sendall((q + "\n").encode())
            total, _, _ = parse(read_reply(s))
            seen.add(total)
            if builder.poll() is not None:
                break
        check(builder.wait(timeout=120) == 0, "the rebuild runs")
        # The server picks the new index up: bounded in count and time.
        deadline = time.time() + 30
        latest = None
        while time.time() < deadline and latest != 100:
            s.sendall((q + "\n").encode())
            latest, _, _ = parse(read_reply(s))
            seen.add(latest)
            if latest != 100:
                time.sleep(0.1)
    check(latest == 100, "after the rebuild the server serves the new index: got %r" % latest)
    check(seen <= {300, 100}, "every reply during the rebuild is the old or the new index's: %r" % seen)
    _, r = local(["-prefix", prefix], [q])
    check(r[0][0] == 100, "a fresh load agrees: %r" % r[0][0])
    check(server.poll() is None, "the server survived the rebuild")
    check(stop(server) == 0, "the rebuilt server stops cleanly")


def half_sent_lines():
    files = [write(os.path.join(WORK, "h", "h%d.txt" % i), "half line %d\n" % i) for i in range(5)]
    prefix = os.path.join(WORK, "idx", "h")
    build(prefix, files)
    # A long line time-out: the half-sent connections are still waiting when
    # the whole request is answered, so the answer cannot come from them
    # being given up.
    server, port = serve(["-prefix", prefix], ["-timeout", "60000"])
    halves = []
    for _ in range(8):
        c = socket.create_connection(("127.0.0.1", port), timeout=30)
        c.sendall(b"BSEARCH FROM=0 ")
        halves.append(c)
    ask(port, "PING ENDRQ")  # the server has seen the eight by now
    total, urls, _ = parse(ask(port, bsearch("^half^"), timeout=50))
    check(total == 5 and urls == set(files), "a whole request beside eight half-sent lines is answered")
    # The halves were waiting, not dropped: finishing one gets its answer.
    halves[0].sendall(b"TO=9 FROMDATE=0 TODATE=99999999 SORT=24 BLNDISP=0 QUERY={^line^} ENDRQ\n")
    total, _, _ = parse(read_reply(halves[0]))
    check(total == 5, "a half-sent line finished later is answered")
    for c in halves:
        c.close()
    check(stop(server) == 0, "the half-line server stops cleanly")


def damaged_files():
    files = [write(os.path.join(WORK, "f", "f%d.txt" % i), "damaged files %d\n" % i) for i in range(4)]
    base = os.path.join(WORK, "idx", "f")
    build(base, files)
    cases = []

    def variant(name, damage):
        prefix = base + "_" + name
        for ext in (".idx", ".toc", ".alph", ".tkzo"):
            if os.path.exists(base + ext):
                shutil.copy(base + ext, prefix + ext)
        damage(prefix)
        cases.append((name, prefix))

    variant("no_alph", lambda p: os.unlink(p + ".alph"))
    variant("cut_alph", lambda p: os.truncate(p + ".alph", os.path.getsize(p + ".alph") // 2))
    variant("cut_toc", lambda p: os.truncate(p + ".toc", os.path.getsize(p + ".toc") - 3))
    variant("no_idx", lambda p: os.unlink(p + ".idx"))
    for name, prefix in cases:
        p = tool(["-check", "-prefix", prefix])
        check(p.returncode != 0 and "ok" not in p.stdout, "%s: -check fails (status %d, %r)" % (name, p.returncode, p.stdout))
        q = tool(["-query", "-prefix", prefix], bsearch("^damaged^") + "\n")
        check(q.returncode != 0 and "NB_DOC" not in q.stdout, "%s: the index is not served" % name)
        said = p.stderr + q.stderr
        file_named = {"no_alph": ".alph", "cut_alph": ".alph", "cut_toc": ".toc", "no_idx": "idx file"}[name]
        check(file_named in said, "%s: the report names %s: %r" % (name, file_named, said[-300:]))
        check("can't fine" not in said, "%s: no typo in the report" % name)
    p = tool(["-check", "-prefix", base])
    check(p.returncode == 0, "the undamaged index passes -check")


def refused_requests():
    files = [write(os.path.join(WORK, "q", "q%d.txt" % i), "alpha beta %d\n" % i) for i in range(3)]
    prefix = os.path.join(WORK, "idx", "q")
    build(prefix, files)
    server, port = serve(["-prefix", prefix])
    cases = [("", "an empty line"),
             (bsearch("^alpha^", sort=99), "SORT=99"),
             (bsearch("_nofield:^alpha^"), "an unknown field"),
             (bsearch("(SENT,^alpha^,^beta^)"), "SENT without sentence contexts"),
             (bsearch("(PAR,^alpha^,^beta^)"), "PAR without sentence contexts")]
    for line, what in cases:
        with socket.create_connection(("127.0.0.1", port), timeout=30) as s:
            s.sendall((line + "\n").encode())
            reply = read_reply(s)
        check(is_error(reply), "%s gets an error reply: %r" % (what, reply[:200]))
    # What stays served: a known field, a known sort code.
    total, urls, _ = parse(ask(port, bsearch("_body:^alpha^")))
    check(total == 3, "a known field is searched: %r" % total)
    total, _, _ = parse(ask(port, bsearch("(AND,^alpha^,^beta^)", sort=2)))
    check(total == 3, "SORT=2 is served")
    check(stop(server) == 0, "the request server stops cleanly")


def main():
    try:
        traps = (wildcard_cap, union_of_two, member_set, rebuild_under_server, half_sent_lines, damaged_files,
                 refused_requests)
        chosen = sys.argv[3:]
        unknown = set(chosen) - {t.__name__ for t in traps}
        if unknown:
            raise SystemExit("no such trap: " + ", ".join(sorted(unknown)))
        for trap in traps:
            if chosen and trap.__name__ not in chosen:
                continue
            before = len(FAILURES)
            trap()
            print("%s: %s" % (trap.__name__, "ok" if len(FAILURES) == before else "FAILED"))
    finally:
        for p in SERVERS:
            stop(p)
        shutil.rmtree(WORK, ignore_errors=True)
    if FAILURES:
        print("%d failures" % len(FAILURES), file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
