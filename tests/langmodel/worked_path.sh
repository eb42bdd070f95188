#!/bin/sh
# The README's language identification path on a small corpus: texts of a
# few languages rendered from the installed manual pages and message
# catalogues, a model made from them with rvqb_langmodel, and the sample
# texts under tests/data/langmodel identified with rvqb_tool. Exit 77 (skip)
# when groff, msgunfmt or msgconv is missing.
#   sh worked_path.sh SOURCE_DIR RVQB_LANGMODEL RVQB_TOOL
set -eu
src="$1" langmodel="$2" tool="$3"
for t in groff msgunfmt msgconv; do
  command -v "$t" >/dev/null || { echo "$t is not installed: the language model path is skipped"; exit 77; }
done
d=$(mktemp -d)
trap 'rm -rf "$d"' EXIT

# 1. The texts: one file per source, five languages.
bash "$src/scripts/language_corpus.sh" "$d/corpus" 1 "en de fr es ru"
for lang in en de fr es ru; do
  [ -n "$(find "$d/corpus/$lang" -type f -name "*.txt" 2>/dev/null | head -n 1)" ] ||
    { echo "no manual pages or message catalogues in $lang are installed: the language model path is skipped"; exit 77; }
done
# 2. The model.
"$langmodel" "$d/corpus" "$d/language.model" >"$d/made.txt"
cat "$d/made.txt"
grep -q 'ENGLISH.*GERMAN.*FRENCH.*SPANISH.*RUSSIAN' "$d/made.txt"
# 3. Each sample's language and encoding. Japanese needs no words: its
# script places it.
cd "$src/tests/data/langmodel"
"$tool" identify "$d/language.model" en.txt de.txt de-latin1.txt fr.txt es.txt ru.txt ru-koi8r.txt ja.txt >"$d/found.txt"
cat "$d/found.txt"
diff -u expected.txt "$d/found.txt"

# A corpus with no texts makes no model and says why.
mkdir "$d/empty"
if "$langmodel" "$d/empty" "$d/none.model" 2>"$d/err.txt"; then
  echo "a model was made from no texts"; exit 1
fi
grep -q 'no texts under' "$d/err.txt"
test ! -e "$d/none.model"
# A model that cannot be written is an error.
if "$langmodel" "$d/corpus" "$d/no-such-dir/language.model" 2>"$d/err.txt"; then
  echo "a model was reported written into a missing directory"; exit 1
fi
grep -q 'cannot write the model' "$d/err.txt"
# A file that is not a model: reported, the command fails, nothing identified.
if "$tool" identify en.txt en.txt >"$d/out.txt" 2>"$d/err.txt"; then
  echo "identify took a text file for a model"; exit 1
fi
cat "$d/err.txt"
test -s "$d/err.txt" && test ! -s "$d/out.txt"
