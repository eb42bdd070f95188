#!/usr/bin/env python3
"""The README's worked path with the index tool, on a small generated corpus:
build one index from a directory of text, HTML and XML files and three
member indexes from its thirds, query the whole index locally, serve the
members and a front server over them, ask the front the same requests and
compare the hit sets; then the JSON search over the index's images.

Usage: worked_path.py RVQB_INDEX DEFAULTS_DIR RVQB_TOOL
The members and the front are served with "rvqb_tool serve" on ports the
kernel chooses; one member also with the index tool's own "-query -port".
Every wait is bounded; every server is stopped by its pid."""
import os
import random
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

TOOL, DEFAULTS, HOST_TOOL = sys.argv[1], sys.argv[2], sys.argv[3]
WORK = tempfile.mkdtemp(prefix="rvqb_worked_path_")
SERVERS = []
WORDS = ["socket", "signal", "process", "file", "buffer", "kernel", "thread", "memory", "string", "octet",
         "network", "device", "stream", "option", "value", "manual", "page", "system", "user", "error"]


def fail(message):
    print("worked path: " + message, file=sys.stderr)
    stop_all()
    sys.exit(1)


def run(args, stdin_text=None, timeout=120):
    p = subprocess.run([TOOL] + args, input=stdin_text, capture_output=True, text=True, timeout=timeout)
    if p.returncode != 0:
        fail("%s: status %d\n%s" % (" ".join(args), p.returncode, p.stderr[-2000:]))
    return p.stdout


def corpus():
    """150 documents, a third each as text, HTML and XML; XML bodies hold a
    literal ">" and character references."""
    rng = random.Random(176)
    root = os.path.join(WORK, "docs")
    for kind in ("txt", "html", "xml"):
        os.makedirs(os.path.join(root, kind))
    for n in range(150):
        words = " ".join(rng.choice(WORDS) for _ in range(rng.randint(8, 40)))
        kind = ("txt", "html", "xml")[n % 3]
        path = os.path.join(root, kind, "doc%03d.%s" % (n, kind))
        if kind == "txt":
            text = words + "\n"
        elif kind == "html":
            text = "<html><head><title>t</title></head><body><p>%s</p></body></html>\n" % words
        else:
            text = "<xml><body>%s &lt;octet string&gt;\n These a &gt; b > c &amp; d</body></xml>\n" % words
        with open(path, "w") as f:
            f.write(text)
    return root


def build(prefix, source, extra=()):
    run(["-build", "-prefix", prefix, "-list", source, "-ext", "txt", "txt", "html", "html", "xml", "xml",
         "-tkzo", os.path.join(DEFAULTS, "default.tkzo"), "-sent_tkzo", os.path.join(DEFAULTS, "default.sent_tkzo"),
         "-fields", os.path.join(DEFAULTS, "body.fields")] + list(extra))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def serve(args, command=None):
    command = command or [HOST_TOOL, "serve"]
    p = subprocess.Popen(command + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    SERVERS.append(p)
    line = ""
    deadline = time.time() + 60
    os.set_blocking(p.stdout.fileno(), False)
    while time.time() < deadline and not line.endswith("\n"):
        chunk = p.stdout.readline()
        if chunk:
            line += chunk
        elif p.poll() is not None:
            break
        else:
            time.sleep(0.05)
    if not line.strip().isdigit():
        fail("no port from %s: %s" % (" ".join(args), p.stderr.read() if p.poll() is not None else ""))
    return p, int(line)


def stop(p):
    p.send_signal(signal.SIGTERM)
    try:
        return p.wait(timeout=30)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()
        return -1


def stop_all():
    for p in SERVERS:
        if p.poll() is None:
            stop(p)


def ask(port, line, timeout=30):
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
        s.sendall((line + "\n").encode())
        got = b""
        while not (got.endswith(b"\nOK\n") or got == b"OK\n"):
            chunk = s.recv(65536)
            if not chunk:
                break
            got += chunk
        return got.decode(errors="replace")


def hits(reply):
    """NB_DOC and the set of URLs of a search reply."""
    total = None
    urls = set()
    for line in reply.splitlines():
        if line.startswith("NB_DOC="):
            total = int(line[7:])
        elif line.startswith("url="):
            urls.add(line[4:])
    return total, urls


def replies(text):
    out, cur = [], []
    for line in text.splitlines():
        cur.append(line)
        if line == "OK":
            out.append("\n".join(cur))
            cur = []
    return out


def main():
    docs = corpus()
    whole = os.path.join(WORK, "idx", "all")
    build(whole, docs, ["-mmap", "2"])
    check = run(["-check", "-prefix", whole])
    if "150 documents" not in check or ": ok" not in check:
        fail("check: " + check)
    # Three members: the same documents in thirds, named by list files.
    members = []
    for k in range(3):
        part = os.path.join(WORK, "part%d.list" % k)
        with open(part, "w") as f:
            for kind in ("txt", "html", "xml"):
                for name in sorted(os.listdir(os.path.join(docs, kind))):
                    if int(name[3:6]) % 3 == k:
                        f.write(os.path.join(docs, kind, name) + "\n")
        prefix = os.path.join(WORK, "idx", "m%d" % k)
        build(prefix, part)
        members.append(prefix)

    terms = ["socket", "kernel", "octet", "these", "string"]
    queries = ["(AND,^socket^,^kernel^)", "(OR,^thread^,^device^)", "(AND,^memory^,(NOT,^error^))",
               "^string these^", "^a b c d^", "(DIST_3,^signal^,^process^)"] + ["^%s^" % t for t in terms]
    lines = ["BSEARCH FROM=0 TO=999 FROMDATE=0 TODATE=99999999 SORT=1 BLNDISP=0 QUERY={%s} ENDRQ" % q
             for q in queries]
    local = replies(run(["-query", "-prefix", whole], "\n".join(lines) + "\n"))
    if len(local) != len(lines):
        fail("local replies: %d of %d" % (len(local), len(lines)))
    # The phrases across a reference and across a literal ">" are found in every XML document.
    for q, r in zip(queries, local):
        if q in ("^string these^", "^a b c d^") and hits(r)[0] != 50:
            fail("%s: %s" % (q, r[:200]))

    ports = []
    for prefix in members:
        _, port = serve(["-prefix", prefix, "-port", "0"])
        ports.append(port)
    # The index tool serves as well (it takes no port 0: the test picks one).
    _, own = serve(["-prefix", members[0], "-port", str(free_port())], [TOOL, "-query"])
    if hits(ask(own, lines[0])) != hits(ask(ports[0], lines[0])):
        fail("the index tool's server and rvqb_tool serve disagree")
    vsvr = ["-vsvr", "3"]
    for port in ports:
        vsvr += ["127.0.0.1", str(port)]
    front, front_port = serve(vsvr + ["-port", "0"])
    for q, line, r in zip(queries, lines, local):
        want = hits(r)
        got = hits(ask(front_port, line))
        if want != got or not want[1]:
            fail("%s: front %s, local %s" % (q, sorted(got[1])[:5], sorted(want[1])[:5]))
    # A line that does not parse is answered with the error reply.
    if "ALERT=ERROR" not in ask(front_port, "BSEARCH QUERY={^a^} ENDRQ", timeout=10):
        fail("no error reply from the front")

    # The JSON search over the index's image.
    json = '{"index":"%s","start":0,"size":200,"query":{"simplequery":{"query":"octet","fields":["body"]}}}' % whole
    answered = [l for l in run(["-query"], json + "\n").splitlines() if l.startswith("{")]
    if len(answered) != hits(local[queries.index("^octet^")])[0]:
        fail("JSON search: %d hits\n%s" % (len(answered), "\n".join(answered[:3])))

    for p in SERVERS:
        if stop(p) != 0:
            fail("a server did not end cleanly: %s" % p.args)
    SERVERS.clear()
    print("worked path: %d queries agree between the index and the front over three members" % len(queries))


try:
    main()
finally:
    stop_all()
    shutil.rmtree(WORK, ignore_errors=True)
