#!/usr/bin/env python3
"""Turns the mecab-ipadic CSV sources and connection costs into the Japanese
compile's EUC-JP word list, cforms file and frequency list.

usage: ipadic_sources.py IPADIC_DIR OUT_DIR [TEXT]

Rows of a word that does not conjugate (conjugation type "*") become word-list
lines without a class. A conjugating word becomes one line of its base form
with the class of its conjugation type; each type's class lists one form per
conjugation form, its ending taken from the first word of the type whose forms
all begin with the base form less its last character (the stem the compile
cuts for such classes). Types without such a word, and words whose own
forms are not the ones their type's class makes, keep their rows as plain
lines. Writes OUT_DIR/words.euc and OUT_DIR/cforms.euc.

It also writes OUT_DIR/freq.txt, the compile's frequency list (UTF-8
"surface,number" lines), which sets the weight of each surface in the
tokenizer's lattice. A surface's cost is the least over its rows of the
row's word cost plus the mean cost of the connections into the row's left
context in matrix.def (what a word costs on average where it stands in
MeCab's own lattice); its weight is SCALE times what that cost exceeds ZERO.
The number is chosen so that the lattice gives the surface that weight: the
lattice weighs a listed word of two or more characters (10000 - number) /
length and a one-character word 10000 - number / 10, while an unlisted word
weighs 10000 (20000 at the start of a region) and an unknown character
20000. A single katakana is left unlisted (the lattice weighs a listed one
20000 - number, or 0 from 10000 up: never a middling weight), and so is a hiragana word of two to four characters
that other surfaces spell more cheaply: such a word, covering its stretch of
text alone, would be kept whole without the lattice being asked.

With TEXT (a UTF-8 file) the word list keeps only the lines of which some
form occurs in that text, and the frequency list only the surfaces that
occur in it: a dictionary that segments the text exactly as the
whole one does, at a fraction of the compile's work. The cforms file is the
same either way.
"""
import collections
import glob
import os
import sys

POS = {'名詞': 'NC', '動詞': 'V', '形容詞': 'AJ', '副詞': 'AD', '助詞': 'P', '助動詞': 'AX',
       '記号': 'SY', '連体詞': 'AN', '接続詞': 'CJ', '感動詞': 'IJ', '接頭詞': 'PF',
       'フィラー': 'FL', 'その他': 'OT'}


def rows(src):
    for path in sorted(glob.glob(os.path.join(src, '*.csv'))):
        with open(path, 'rb') as f:
            for raw in f:
                try:
                    line = raw.decode('euc_jp').rstrip('\r\n')
                except UnicodeDecodeError:
                    continue
                c = line.split(',')
                if len(c) >= 13 and c[0] and ' ' not in c[0]:
                    yield c


# A surface's lattice weight is SCALE times what its cost exceeds ZERO. The
# two were chosen by the boundary agreement with MeCab over the Japanese
# message catalogues of a Debian system.
SCALE = 0.3
ZERO = 5000


def connection_in(src):
    """The mean cost of the connections into each left context id of matrix.def."""
    with open(os.path.join(src, 'matrix.def')) as f:
        right, left = map(int, f.readline().split())
        sums = [0] * left
        for line in f:
            _, l, c = line.split()
            sums[int(l)] += int(c)
    return [s / right for s in sums]


def weight(cost):
    return max(0, int(SCALE * (cost - ZERO)))


def hiragana(surface):
    return all('\u3041' <= ch <= '\u3093' for ch in surface)


def katakana(ch):
    return '\u30a1' <= ch <= '\u30fa' or ch == '\u30fc' or '\uff66' <= ch <= '\uff9f'


def split_cheaper(surface, weights):
    """True for a hiragana surface of two to four characters that other
    surfaces spell at a lower weight."""
    n = len(surface)
    if n < 2 or n > 4 or not hiragana(surface):
        return False
    best = [0] + [None] * n
    for e in range(1, n + 1):
        for b in range(e):
            piece = surface[b:e]
            if (b, e) == (0, n) or best[b] is None or piece not in weights:
                continue
            c = best[b] + weights[piece]
            if best[e] is None or c < best[e]:
                best[e] = c
    return best[n] is not None and best[n] < weights[surface]


def frequency(surface, w):
    """The frequency-list number that gives surface the lattice weight w,
    or None to leave it unlisted."""
    if len(surface) == 1:
        return None if katakana(surface) else max(0, 10000 - w) * 10
    return max(0, 10000 - w * len(surface))


def main():
    src, out = sys.argv[1], sys.argv[2]
    text = None
    if len(sys.argv) > 3:
        with open(sys.argv[3], encoding='utf-8', errors='replace') as f:
            text = f.read()
    plain = []
    words = collections.OrderedDict()  # (type, base, pos) -> {form: surface}
    surfaces = collections.defaultdict(set)  # (type, base, pos) -> every surface of its rows
    into = connection_in(src)
    costs = {}
    for c in rows(src):
        surface, pos, ctype, cform = c[0], POS.get(c[4], 'X'), c[8], c[9]
        base = c[10] if c[10] != '*' else surface
        cost = int(c[3]) + into[int(c[1])]
        if surface not in costs or cost < costs[surface]:
            costs[surface] = cost
        if ctype == '*':
            plain.append((surface, base, pos))
        else:
            words.setdefault((ctype, base, pos), collections.OrderedDict())[cform] = surface
            surfaces[(ctype, base, pos)].add(surface)
    classes = collections.OrderedDict()  # type -> (name, [(form, ending)])
    for (ctype, base, pos), forms in words.items():
        if ctype in classes or len(base) < 2:
            continue
        stem = base[:-1]
        if all(s.startswith(stem) for s in forms.values()):
            endings = [(f, s[len(stem):]) for f, s in forms.items()]
            classes[ctype] = ('C%d' % len(classes), endings)

    # Every piece of the text up to GRAM characters, for quick membership.
    GRAM = 12
    pieces = set()
    if text is not None:
        for n in range(1, GRAM + 1):
            pieces.update(text[i:i + n] for i in range(len(text) - n + 1))

    def kept(*forms):
        return text is None or any(f in pieces if len(f) <= GRAM else f in text for f in forms)

    lines = ['%s, %s; %s: pat1 x' % w for w in plain if kept(w[0])]
    for (ctype, base, pos), forms in words.items():
        made = {base[:-1] + e for _, e in classes[ctype][1]} if ctype in classes else None
        if made == surfaces[(ctype, base, pos)]:
            if kept(*made):
                lines.append('%s, %s; %s:%s pat1 x' % (base, base, pos, classes[ctype][0]))
        else:
            lines.extend('%s, %s; %s: pat1 x' % (s, base, pos) for s in sorted(surfaces[(ctype, base, pos)])
                         if kept(s))
    cforms = []
    for name, endings in classes.values():
        cforms.append(name)
        cforms.extend('f,F%d;%s' % (i, e) for i, (_, e) in enumerate(endings))
        cforms.append('$')
    weights = {s: weight(c) for s, c in costs.items()}
    freq = []
    for surface, w in weights.items():
        q = None if split_cheaper(surface, weights) else frequency(surface, w)
        if q is not None and kept(surface):
            freq.append('%s,%d\n' % (surface, q))
    with open(os.path.join(out, 'freq.txt'), 'w', encoding='utf-8') as f:
        f.write(''.join(freq))
    for name, body in (('words.euc', lines), ('cforms.euc', cforms)):
        with open(os.path.join(out, name), 'wb') as f:
            for line in body:
                try:
                    f.write((line + '\n').encode('euc_jp'))
                except UnicodeEncodeError:
                    pass


if __name__ == '__main__':
    main()
