#!/usr/bin/env python3
"""Turns the mecab-ipadic CSV sources into the Japanese compile's EUC-JP
word list and cforms file.

usage: ipadic_sources.py IPADIC_DIR OUT_DIR [TEXT]

Rows of a word that does not conjugate (conjugation type "*") become word-list
lines without a class. A conjugating word becomes one line of its base form
with the class of its conjugation type; each type's class lists one form per
conjugation form, its ending taken from the first word of the type whose forms
all begin with the base form less its last character (the stem the compile
cuts for such classes). Types without such a word keep their rows as plain
lines. Writes OUT_DIR/words.euc and OUT_DIR/cforms.euc.

With TEXT (a UTF-8 file) the word list keeps only the lines of which some
form occurs in that text: a dictionary that segments the text exactly as the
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


def main():
    src, out = sys.argv[1], sys.argv[2]
    text = None
    if len(sys.argv) > 3:
        with open(sys.argv[3], encoding='utf-8', errors='replace') as f:
            text = f.read()
    plain = []
    words = collections.OrderedDict()  # (type, base, pos) -> {form: surface}
    for c in rows(src):
        surface, pos, ctype, cform = c[0], POS.get(c[4], 'X'), c[8], c[9]
        base = c[10] if c[10] != '*' else surface
        if ctype == '*':
            plain.append((surface, base, pos))
        else:
            words.setdefault((ctype, base, pos), collections.OrderedDict())[cform] = surface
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
        if ctype in classes:
            if kept(*(base[:-1] + e for _, e in classes[ctype][1])):
                lines.append('%s, %s; %s:%s pat1 x' % (base, base, pos, classes[ctype][0]))
        else:
            lines.extend('%s, %s; %s: pat1 x' % (s, base, pos) for s in forms.values() if kept(s))
    cforms = []
    for name, endings in classes.values():
        cforms.append(name)
        cforms.extend('f,F%d;%s' % (i, e) for i, (_, e) in enumerate(endings))
        cforms.append('$')
    for name, body in (('words.euc', lines), ('cforms.euc', cforms)):
        with open(os.path.join(out, name), 'wb') as f:
            for line in body:
                try:
                    f.write((line + '\n').encode('euc_jp'))
                except UnicodeEncodeError:
                    pass


if __name__ == '__main__':
    main()
