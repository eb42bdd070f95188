#!/usr/bin/env bash
# Renders the texts of the language-identification accuracy test into OUT:
# manual pages (groff, UTF-8) and message catalogues (msgunfmt, translations
# only) of the languages installed on this machine, as OUT/<lang>/<half>/<name>.txt,
# half "train" or "test" by a hash of the file's name. Languages with no text
# are left out; with no groff, msgunfmt or msgconv nothing is written.
#
# Text left untranslated is not text of the page's language, so every
# language but English loses it by one rule: a line of a translated manual
# page that is also a line of the English page of the same name, and a
# message whose translation is its English original, are not written.
# English pages are taken spread over sections 1-8 (every n-th name), so
# that its half is not one alphabetical run of tool pages. Japanese and
# Chinese come from message catalogues only (groff does not lay out their
# pages).
# LANGUAGES (a blank-separated list of the codes below) renders only those.
# A second run over a finished OUT with the same arguments does nothing.
#   bash scripts/language_corpus.sh OUT [files-per-source (60)] [LANGUAGES]
set -uo pipefail
out="$1"
per_source="${2:-60}"
all_langs="en de fr es it nl pt sv da fi pl cs hu ru tr ja zh_CN zh_TW"
langs="${3:-$all_langs}"
command -v groff >/dev/null && command -v msgunfmt >/dev/null && command -v msgconv >/dev/null || exit 0
for lang in $langs; do
  case " $all_langs " in *" $lang "*) ;; *) echo "language_corpus.sh: unknown language $lang (known: $all_langs)" >&2; exit 2 ;; esac
done
# Bumped whenever the selection or the cleaning changes, so an older OUT is rendered again.
stamp="$out/.rendered-4"
if [ "$per_source" != 60 ] || [ "$langs" != "$all_langs" ]; then
  stamp="$out/.rendered-4-$per_source-${langs// /-}"
fi
[ -f "$stamp" ] && exit 0
rm -f "$out"/.rendered-*
for lang in $all_langs; do rm -rf "${out:?}/$lang"; done
rm -rf "${out:?}/.english"
mkdir -p "$out/.english"

half() { [ $(( $(printf '%s' "$1" | cksum | cut -d' ' -f1) % 2 )) -eq 0 ] && echo train || echo test; }

render() {  # page file -> stdout: one rendered line per output line, blanks squeezed
  local cat=cat
  case "$1" in *.gz) cat="zcat" ;; esac
  $cat "$1" 2>/dev/null | groff -k -man -Tutf8 -P-cbou 2>/dev/null | sed 's/[[:space:]]\+/ /g'
}

# The English page of the same name as a translated one, rendered once; "" when there is none.
english_of() {  # translated page file
  local rel="${1#/usr/share/man/*/}"   # man1/chfn.1.gz
  local src="/usr/share/man/$rel" dst="$out/.english/${rel//\//_}.txt"
  if [ ! -e "$dst" ]; then
    if [ -f "$src" ]; then render "$src" >"$dst"; else : >"$dst"; fi
  fi
  printf '%s' "$dst"
}

render_man() {  # lang file
  local name; name="$(basename "$2")"
  local dir="$out/$1/$(half "$name")"
  mkdir -p "$dir"
  if [ "$1" = en ]; then
    render "$2" >"$dir/man-$name.txt"
  else
    # Lines also found in the English page are untranslated: left out.
    render "$2" | awk 'NR == FNR { english[$0] = 1; next } !($0 in english)' "$(english_of "$2")" - \
      >"$dir/man-$name.txt"
  fi
  [ -s "$dir/man-$name.txt" ] || rm -f "$dir/man-$name.txt"
}

render_mo() {  # lang file
  local name; name="$(basename "$2" .mo)"
  local dir="$out/$1/$(half "$name")"
  mkdir -p "$dir"
  # The msgstr strings that differ from their msgid (or msgid_plural), one
  # per line, a blank line after each entry; in UTF-8 whatever the
  # catalogue's own character set.
  msgunfmt "$2" 2>/dev/null | msgconv -t UTF-8 - 2>/dev/null | awk '
    function unquote(s) { sub(/^"/, "", s); sub(/"$/, "", s); gsub(/\\n/, " ", s); gsub(/\\"/, "\"", s); return s }
    function flush() {
      if (kind == "str" && id != "" && str != "" && str != id && str != plural) print str "\n"
      kind = ""
    }
    /^msgid_plural / { flush(); kind = "plural"; plural = unquote(substr($0, 14)); next }
    /^msgid / { flush(); kind = "id"; id = unquote(substr($0, 7)); plural = ""; next }
    /^msgstr/ { flush(); kind = "str"; s = $0; sub(/^msgstr(\[[0-9]+\])? /, "", s); str = unquote(s); next }
    /^"/ { s = unquote($0); if (kind == "id") id = id s; else if (kind == "plural") plural = plural s; else if (kind == "str") str = str s; next }
    { flush() }
    END { flush() }
  ' >"$dir/mo-$name.txt"
  [ -s "$dir/mo-$name.txt" ] || rm -f "$dir/mo-$name.txt"
}

for lang in $langs; do
  if [ "$lang" = en ]; then
    pages=()
    for section in 1 2 3 4 5 6 7 8; do
      mapfile -t all < <(find "/usr/share/man/man$section" -maxdepth 1 -type f 2>/dev/null | sort)
      step=$(( ${#all[@]} / per_source )); [ "$step" -lt 1 ] && step=1
      for (( i = 0; i < ${#all[@]} && i / step < per_source; i += step )); do pages+=("${all[$i]}"); done
    done
  elif [[ "$lang" == ja || "$lang" == zh_* ]]; then
    pages=()
  else
    mapfile -t pages < <(find "/usr/share/man/$lang" -type f 2>/dev/null | sort | head -n "$per_source")
  fi
  for p in "${pages[@]}"; do render_man "$lang" "$p"; done
  if [ "$lang" != en ]; then
    mapfile -t catalogues < <(find "/usr/share/locale/$lang/LC_MESSAGES" -name '*.mo' 2>/dev/null | sort | head -n "$per_source")
    for m in "${catalogues[@]}"; do render_mo "$lang" "$m"; done
  fi
done
rm -rf "$out/.english"
touch "$stamp"
exit 0
