#!/usr/bin/env python3
"""Prints one table of rvqb against its peers from the results of bench runs.

Usage: report.py PAIRS RESULTS RUNS

PAIRS lists the pairs (see bench/pairs.txt). RESULTS holds, per run r (1..RUNS),
PROGRAM.r.json (Google Benchmark's JSON output) or PROGRAM.r.txt (the output of
a bench/*.sh script: lines "NAME: VALUE [UNIT]"). Each pair is measured side by
side in one run; the ratio is rvqb's cost over the peer's (time per item, per
byte or per run; for a counter, its value), and with several runs the median
of the per-run ratios is printed. Benchmarks that no pair names get a row of
their own with "-" for the peer.

A pair whose program left no results, or whose rvqb or peer benchmark is
missing from a run (renamed, run under another name, or stopped with an
error), is listed after the
table and the exit status is 1: a row is never dropped silently.
"""
import glob
import json
import os
import re
import statistics
import sys

NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def load_runs(results, runs):
    """{program: [ {benchmark run name: measurement} per run ]}."""
    out = {}
    for path in sorted(glob.glob(os.path.join(results, "*.*.json"))):
        program, run = os.path.basename(path)[:-5].rsplit(".", 1)
        try:
            data = json.load(open(path))
        except (ValueError, OSError):
            continue
        found = {}
        # Repeated benchmarks count by their median aggregate.
        medians = set()
        for b in data.get("benchmarks", []):
            name = b.get("run_name", b["name"])
            if b.get("error_occurred"):
                found[name] = {"error": b.get("error_message", "error")}
            elif b.get("run_type") == "aggregate":
                if b.get("aggregate_name") == "median":
                    found[name] = b
                    medians.add(name)
            elif name not in medians:
                found[name] = b
        out.setdefault(program, {})[int(run)] = found
    for path in sorted(glob.glob(os.path.join(results, "*.*.txt"))):
        program, run = os.path.basename(path)[:-4].rsplit(".", 1)
        found = {}
        for line in open(path, errors="replace"):
            m = re.match(r"^(.+?):\s*([0-9.eE+-]+)\s*(\S*)$", line.strip())
            if m:
                found[m.group(1)] = {"script_value": float(m.group(2)), "script_unit": m.group(3)}
        out.setdefault(program, {})[int(run)] = found
    return {p: [r[k] for k in sorted(r)] for p, r in out.items()}


def cost(b, other, measure):
    """(cost, text) of benchmark b, comparable with its partner other; lower is better."""
    if "error" in b:
        return None, "error"
    if measure.startswith("counter:"):
        key = measure[8:]
        if key not in b:
            return None, "-"
        return float(b[key]), "%.4g %s" % (float(b[key]), key)
    if "script_value" in b:
        v, unit = b["script_value"], b["script_unit"]
        return (1.0 / v if unit.endswith("/s") else v), "%.4g %s" % (v, unit)
    if "items_per_second" in b and "items_per_second" in other:
        ns = 1e9 / b["items_per_second"]
        return ns, "%.4g ns/item" % ns
    if "bytes_per_second" in b and "bytes_per_second" in other:
        mbs = b["bytes_per_second"] / 1e6
        return 1.0 / mbs, "%.4g MB/s" % mbs
    ns = b["real_time"] * NS.get(b.get("time_unit", "ns"), 1.0)
    if ns >= 1e6:
        return ns, "%.4g ms" % (ns / 1e6)
    return ns, "%.4g ns" % ns


def parse_pairs(path):
    pairs = []
    for line in open(path):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        cells = [c.strip() for c in line.split("|")]
        if len(cells) != 6:
            sys.exit("bad pair line: " + line)
        pairs.append(cells)
    return pairs


def main():
    pairs_path, results, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
    data = load_runs(results, runs)
    rows, named, missing = [], set(), []
    for program, operation, ours, peer, measure, target in parse_pairs(pairs_path):
        if program not in data:
            missing.append("%s: no results from %s" % (operation, program))
            rows.append((operation, "-", "-", "-", "missing"))
            continue
        for r, run in enumerate(data[program], 1):
            for name in (ours, peer):
                if name not in run:
                    missing.append("%s: %s has no %s in run %d" % (operation, program, name, r))
                elif "error" in run[name]:
                    missing.append("%s: %s's %s failed in run %d: %s" % (operation, program, name, r, run[name]["error"]))
        named.add((program, ours))
        named.add((program, peer))
        ratios, ours_text, peer_text = [], "-", "-"
        for run in data[program]:
            a, b = run.get(ours), run.get(peer)
            if a is None:
                continue
            ca, ours_text = cost(a, b or {}, measure)
            if b is None:
                continue
            cb, peer_text = cost(b, a, measure)
            if ca is not None and cb:
                ratios.append(ca / cb)
        ratio = "%.2f" % statistics.median(ratios) if ratios else "-"
        mark = ""
        if ratios and target != "-" and statistics.median(ratios) > float(target):
            mark = " (missed)"
        rows.append((operation, ours_text, peer_text, ratio, ("<= " + target if target != "-" else "-") + mark))
    for program in sorted(data):
        names = []
        for run in data[program]:
            for name in run:
                if (program, name) not in named and name not in names:
                    names.append(name)
        for name in names:
            b = data[program][-1].get(name) or data[program][0].get(name)
            _, text = cost(b, {}, "time")
            rows.append(("%s: %s" % (program, name), text, "-", "-", "-"))
    header = ("operation", "rvqb", "peer", "rvqb/peer", "target")
    widths = [max(len(r[i]) for r in rows + [header]) for i in range(5)]
    line = lambda r: "  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip()
    print(line(header))
    print(line(tuple("-" * w for w in widths)))
    for r in rows:
        print(line(r))
    if runs > 1:
        print("\nratio: median over %d runs, each pair measured side by side in one run" % runs)
    if missing:
        print("\npairs with no figure (bench/pairs.txt names a benchmark no run reported):", file=sys.stderr)
        for m in missing:
            print("  " + m, file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
