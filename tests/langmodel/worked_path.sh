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

# 1. The texts: one file per source, five languages, and Japanese and
#    traditional Chinese for the double-byte encoding tables.
bash "$src/scripts/language_corpus.sh" "$d/corpus" 1 "en de fr es ru ja zh_TW"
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

# 4. Japanese in Shift_JIS and EUC-JP and traditional Chinese in Big5: the
# double-byte tables, made from the corpus's Japanese and Chinese characters
# through iconv, name language and encoding. The Chinese sample is the
# coreutils catalogue's translations (not in the corpus, which takes the first
# catalogue of each language).
zh_mo=/usr/share/locale/zh_TW/LC_MESSAGES/coreutils.mo
if [ -s "$d/corpus/ja/train/$(ls "$d/corpus/ja/train" | head -n 1)" ] &&
   [ -n "$(ls "$d/corpus/zh_TW/train" 2>/dev/null)" ] && [ -f "$zh_mo" ]; then
  iconv -f UTF-8 -t SHIFT_JIS ja.txt >"$d/ja-sjis.txt"
  iconv -f UTF-8 -t EUC-JP ja.txt >"$d/ja-euc.txt"
  msgunfmt "$zh_mo" | sed -n 's/^msgstr "\(.*\)"$/\1/p' | grep -v '^$' | grep -v 'charset' | head -n 40 |
    iconv -c -f UTF-8 -t BIG5 >"$d/zh-big5.txt"
  "$tool" identify "$d/language.model" "$d/ja-sjis.txt" "$d/ja-euc.txt" "$d/zh-big5.txt" >"$d/cjk.txt"
  cat "$d/cjk.txt"
  printf '%s\n' "$d/ja-sjis.txt: JAPANESE SJS" "$d/ja-euc.txt: JAPANESE EUC-JP" "$d/zh-big5.txt: CHINESE BIG5" |
    diff -u - "$d/cjk.txt"
else
  echo "no Japanese or traditional Chinese texts: the double-byte encodings are not checked"
fi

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
