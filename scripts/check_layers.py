#!/usr/bin/env python3
"""The layering check: a module under src/ never includes a higher module.

MODULES lists the modules bottom to top; SEARCH_LAYERS does the same for the
sub-folders of src/search/. An include from a lower module (or layer) of a
higher one fails the check unless its pair is in ALLOWED (or ALLOWED_SEARCH),
each with the reason it stays. The lists only shrink: an allowed pair that no
include needs any more fails the check too, so that it is taken off. The search
layers may not form a cycle, even through allowed pairs. Test sources
(*_test.cpp, *_test_util.h, *_fixture.h) are not checked: a test program links the whole engine.

  check_layers.py [ROOT]           check; exit status 1 on a violation
  check_layers.py [ROOT] --list    also the allowed upward includes, with examples
  check_layers.py [ROOT] --graph   every module pair with its include count
"""
import os
import re
import sys
from collections import defaultdict

MODULES = [
    'memory',       # allocation wrappers, the host's pooled allocator
    'platform',     # the POSIX layer
    'base',         # strings, arrays, errors, regions, files, streams, options, logging
    'threads',      # threads, locks, conditions, queues
    'containers',   # hash tables, trees, heaps, sorting, alphabets, stores
    'net',          # sockets, connections, request lines
    'bitcodes',     # bit vectors, code objects, Huffman texts, predicted arrays
    'unicode',      # UTF-8 and 16-bit text, character data, XML and HTML text
    'automata',     # finite-state objects, their stored forms and algorithms
    'tokenizers',   # tokenizer objects: byte, charset, grammar, automaton, sentence
    'termlookup',   # term classifiers and hashed string tables
    'encoding',     # character maps, encoding conversion, CJK maps
    'parsekit',     # lexer, regular expressions, LR parsers, XML reader
    'patterns',     # pattern dictionaries
    'langid',       # language identification
    'grammar',      # recursive transition networks
    'morphology',   # morphology dictionaries and analyzers, stopwords
    'crf',          # the CRF tagger and trainer
    'tagging',      # HN, H and word taggers
    'cjk',          # Chinese, Japanese, Korean and Thai tokenizing and tagging
    'thesaurus',    # the thesaurus and its storage objects
    'filters',      # document filters
    'spelling',     # spellers
    'extract',      # extraction data, concepts, normalizer, tag search, language packages
    'rules',        # rule classifiers, rule projects, text items
    'categorize',   # categorizers, rule matching, weighted categories
    'facts',        # fact engines
    'summarize',    # the extractive and configurable summarizers
    'sentiment',    # sentiment models, server and client
    'http',         # URLs, requests, responses, the HTTP client
    'search',       # the text index: build, postings, query, exec, serve, QA
    'crawler',      # the crawler
    'api',          # the entry table and the host entry
]

SEARCH_LAYERS = ['index', 'postings', 'query', 'qa', 'rank', 'exec', 'serve']

# (lower, higher): an upward include that stays, and why.
ALLOWED = {
    ('base', 'threads'):
        'the logger serializes its lines with the threads module\'s mutex; threads report through base',
    ('threads', 'containers'):
        'the file-lock table of file_rwlock is a string hash table',
    ('tokenizers', 'parsekit'):
        'the language tokenizer is built on the lexer, regular expressions and parse repository, '
        'and the tokenizer loader makes every kind',
    ('tokenizers', 'patterns'):
        'the sentence tokenizer finds sentence ends with a pattern dictionary',
    ('extract', 'categorize'):
        'concept sets and extraction data nest categorizers in their stored forms and images, '
        'and categorizers nest concept sets',
}
# The search layers reach down only.
ALLOWED_SEARCH = {}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
EXTS = ('.cpp', '.h', '.c', '.cc', '.hpp', '.inc', '.def')


def is_test(path):
    # Test programs link the whole engine; their own sources (tests, fixtures
    # and test helpers) may reach anywhere.
    name = os.path.basename(path)
    return name.endswith(('_test.cpp', '_test_util.h', '_fixture.h'))


def includes(root):
    src = os.path.join(root, 'src')
    for d, _, files in os.walk(src):
        for f in sorted(files):
            if not f.endswith(EXTS):
                continue
            path = os.path.join(d, f)
            rel = os.path.relpath(path, src)
            if is_test(rel):
                continue
            with open(path, encoding='utf-8', errors='replace') as fh:
                for n, line in enumerate(fh, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    inc = m.group(1)
                    here = os.path.normpath(os.path.join(os.path.dirname(rel), inc))
                    if os.path.isfile(os.path.join(src, here)):
                        target = here
                    elif os.path.isfile(os.path.join(src, inc)):
                        target = os.path.normpath(inc)
                    else:
                        continue  # a test helper under tests/, or outside the engine
                    if target.startswith('..'):
                        continue
                    yield rel, n, target


def rank_of(order, name, what):
    if name not in order:
        sys.exit(f'check_layers: {what} "{name}" is not in the declared order: add it')
    return order.index(name)


def cycles(edges):
    """Strongly connected components with more than one member."""
    index, low, stack, on, out = {}, {}, [], set(), []
    nodes = sorted({a for a, _ in edges} | {b for _, b in edges})
    succ = defaultdict(set)
    for a, b in edges:
        succ[a].add(b)

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on.add(v)
        for w in sorted(succ[v]):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            comp = []
            while True:
                w = stack.pop()
                on.discard(w)
                comp.append(w)
                if w == v:
                    break
            if len(comp) > 1:
                out.append(sorted(comp))

    sys.setrecursionlimit(10000)
    for v in nodes:
        if v not in index:
            visit(v)
    return out


def check(pairs, order, allowed, what):
    """Returns the failure lines for one ordering."""
    bad = []
    for (a, b), where in sorted(pairs.items()):
        if rank_of(order, a, what) >= rank_of(order, b, what):
            continue
        examples = ', '.join(f'{f}:{n}' for f, n in where[:3])
        if (a, b) in allowed:
            if '--list' in sys.argv:
                print(f'allowed: {what} {a} includes higher {what} {b} ({len(where)} includes): {examples}'
                      f'\n    because {allowed[(a, b)]}')
            continue
        bad.append(f'{what} {a} includes higher {what} {b} ({len(where)} includes): {examples}')
    for a, b in sorted(allowed):
        if (a, b) not in pairs:
            bad.append(f'allowed pair {a} -> {b} is no longer needed: take it off the list')
    return bad


def main():
    args = [a for a in sys.argv[1:] if not a.startswith('--')]
    root = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
    modules = defaultdict(list)
    layers = defaultdict(list)
    for f, n, t in includes(root):
        a, b = f.split('/')[0], t.split('/')[0]
        if a != b:
            modules[(a, b)].append((f'src/{f}', n))
        elif a == 'search' and f.count('/') > 1 and t.count('/') > 1:
            la, lb = f.split('/')[1], t.split('/')[1]
            if la != lb:
                layers[(la, lb)].append((f'src/{f}', n))

    if '--graph' in sys.argv:
        for what, pairs, order in (('module', modules, MODULES), ('search layer', layers, SEARCH_LAYERS)):
            for (a, b), where in sorted(pairs.items(), key=lambda p: (p[0][0], p[0][1])):
                up = order.index(a) < order.index(b) if a in order and b in order else None
                mark = 'UP' if up else '  '
                print(f'{mark} {what} {a} -> {b}: {len(where)}  e.g. {where[0][0]}:{where[0][1]}')
        for comp in cycles(list(modules)):
            print('module cycle:', ' '.join(comp))
        for comp in cycles(list(layers)):
            print('search layer cycle:', ' '.join(comp))
        return 0

    bad = check(modules, MODULES, ALLOWED, 'module') + check(layers, SEARCH_LAYERS, ALLOWED_SEARCH, 'layer')
    for comp in cycles(list(layers)):
        bad.append('search layers in a cycle: ' + ' '.join(comp))
    for line in bad:
        print(line)
    if bad:
        print(f'check_layers: {len(bad)} problems')
        return 1
    print(f'check_layers: {len(modules)} module pairs and {len(layers)} search layer pairs in order')
    return 0


if __name__ == '__main__':
    sys.exit(main())
