#!/usr/bin/python3
# Writes jieba's word boundaries (cut with the HMM off) for each line of a
# UTF-8 text: one line per input line, the character offsets at which words
# end, separated by blanks. Used once by c_mdic_bench for its boundary F1.
import sys

import jieba

jieba.setLogLevel(60)
source, target = sys.argv[1], sys.argv[2]
with open(source, encoding="utf-8") as inp, open(target, "w", encoding="utf-8") as out:
    for line in inp:
        line = line.rstrip("\n")
        ends, at = [], 0
        for word in jieba.cut(line, HMM=False):
            at += len(word)
            ends.append(str(at))
        out.write(" ".join(ends) + "\n")
