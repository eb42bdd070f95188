#!/usr/bin/env python3
"""Reads the GoogleTest XML reports of a test run.

  gtest_xml.py times DIR        every test's seconds, "seconds name" per line
  gtest_xml.py slowest DIR [N]  the N slowest tests (10 by default)
  gtest_xml.py summary DIR      how many tests ran and failed, and in how many batches
"""
import glob
import os
import sys
import xml.etree.ElementTree as ET


def tests(directory):
    for path in sorted(glob.glob(os.path.join(directory, "*.xml"))):
        try:
            root = ET.parse(path).getroot()
        except ET.ParseError:
            continue  # a batch that was killed before it wrote its report
        for case in root.iter("testcase"):
            if case.get("result", "completed") != "completed":
                continue
            yield case.get("classname") + "." + case.get("name"), float(case.get("time", "0"))


def main(argv):
    if len(argv) < 3 or argv[1] not in ("times", "slowest", "summary"):
        sys.stderr.write(__doc__)
        return 2
    if argv[1] == "summary":
        reports = glob.glob(os.path.join(argv[2], "*.xml"))
        ran = failed = 0
        for path in reports:
            try:
                root = ET.parse(path).getroot()
            except ET.ParseError:
                continue
            for case in root.iter("testcase"):
                if case.get("result", "completed") == "completed":
                    ran += 1
                    if case.find("failure") is not None:
                        failed += 1
        print("GoogleTest: %d tests ran in %d batches, %d failed" % (ran, len(reports), failed))
        return 0
    found = dict(tests(argv[2]))
    if argv[1] == "times":
        for name in sorted(found):
            print("%.2f %s" % (found[name], name))
    else:
        count = int(argv[3]) if len(argv) > 3 else 10
        for name, seconds in sorted(found.items(), key=lambda item: -item[1])[:count]:
            print("  %8.1f s  %s" % (seconds, name))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
