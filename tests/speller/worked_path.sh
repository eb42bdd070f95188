#!/bin/sh
# The spelling page's worked example: a query speller made with rvqb_speller
# from /usr/share/dict/words (package wamerican; its words of at most six
# letters, a quarter of the list, to keep the test short), a small index built with
# rvqb_index, and the index asked misspelled queries with -speller_config:
# each answer carries the corrected query. Then the tool's refusals of an
# unreadable list and of one without a usable word. Exit 77 (skip) when
# wamerican is missing.
#   sh worked_path.sh RVQB_SPELLER RVQB_INDEX DEFAULTS_DIR
set -eu
speller="$1" index="$2" defaults="$3"
words=/usr/share/dict/words
[ -s "$words" ] || { echo "$words is missing (package wamerican): the spelling path is skipped"; exit 77; }
d=$(mktemp -d)
trap 'rm -rf "$d"' EXIT

# 1. The speller: the configuration, the stored query speller, the words' speller.
"$speller" -h | grep -q 'usage: rvqb_speller WORDS DIR'
awk 'length($0) <= 6' "$words" >"$d/words.txt"
"$speller" "$d/words.txt" "$d/speller" 2>"$d/made.txt"
cat "$d/made.txt"
grep -q 'words (.* skipped) from' "$d/made.txt"
for f in speller.cfg base.qs en.tsb; do test -s "$d/speller/$f"; done

# 2. A small index.
mkdir "$d/docs"
echo "the quick brown fox jumps over the lazy dog" >"$d/docs/fox.txt"
echo "a kernel thread waits on a socket" >"$d/docs/kernel.txt"
"$index" -build -prefix "$d/idx/p" -list "$d/docs" -ext txt txt -tkzo "$defaults/default.tkzo" \
  -sent_tkzo "$defaults/default.sent_tkzo" -fields "$defaults/body.fields" >/dev/null

# 3. Queries through the speller: the SPELLING alert holds the corrected query;
# a query spelled right has none.
ask() {
  printf 'FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=1 BLNDISP=0 TYPE="body" QUERY="%s" ENDTYPE ENDRQ\n' "$@"
}
ask "teh quikc fox" "lazy dgo jumsp" "kernel socket" |
  "$index" -query -prefix "$d/idx/p" -speller_config "$d/speller/speller.cfg" >"$d/replies.txt"
cat "$d/replies.txt"
grep -A1 '^ALERT=SPELLING$' "$d/replies.txt" | grep -v '^ALERT=SPELLING$' | grep -v '^--$' >"$d/proposed.txt"
printf '%s\n' "the quick fox" "lazy dog jumps" | diff -u - "$d/proposed.txt"
[ "$(grep -c '^OK$' "$d/replies.txt")" = 3 ]

# 4. Word lists the tool refuses, saying why, and writing nothing.
if "$speller" "$d/none.txt" "$d/out1" 2>"$d/err1.txt"; then echo "a missing list made a speller"; exit 1; fi
grep -q "$d/none.txt" "$d/err1.txt"
printf '\n\xc3\xa9t\xc3\xa9\n' >"$d/foreign.txt"
if "$speller" "$d/foreign.txt" "$d/out2" 2>"$d/err2.txt"; then echo "a list without a usable word made a speller"; exit 1; fi
grep -q 'no word made of the letters' "$d/err2.txt"
test ! -e "$d/out1" && test ! -e "$d/out2"

# 5. Counts after a tab are read past: a frequency list makes the same speller.
printf 'fox\t12\nquick\t7\nthe\t100\n' >"$d/counts.txt"
printf 'fox\nquick\nthe\n' >"$d/plain.txt"
"$speller" "$d/counts.txt" "$d/c" 2>/dev/null
"$speller" "$d/plain.txt" "$d/p" 2>/dev/null
cmp "$d/c/en.tsb" "$d/p/en.tsb"
echo "spelling path: ok"
