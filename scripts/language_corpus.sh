#!/usr/bin/env bash
# Renders the texts of the language-identification accuracy test into OUT:
# manual pages (groff, UTF-8) and message catalogues (msgunfmt, translations
# only) of the languages installed on this machine, as OUT/<lang>/<half>/<name>.txt,
# half "train" or "test" by a hash of the file's name. Languages with no text
# are left out; with no groff or msgunfmt nothing is written.
# A second run over a finished OUT does nothing.
#   bash scripts/language_corpus.sh OUT [files-per-source (40)]
set -uo pipefail
out="$1"
per_source="${2:-40}"
command -v groff >/dev/null && command -v msgunfmt >/dev/null || exit 0
[ -f "$out/.rendered" ] && exit 0
mkdir -p "$out"

half() { [ $(( $(printf '%s' "$1" | cksum | cut -d' ' -f1) % 2 )) -eq 0 ] && echo train || echo test; }

render_man() {  # lang file
  local name; name="$(basename "$2")"
  local dir="$out/$1/$(half "$name")"
  mkdir -p "$dir"
  local cat=cat
  case "$2" in *.gz) cat="zcat" ;; esac
  $cat "$2" 2>/dev/null | groff -k -man -Tutf8 -P-cbou 2>/dev/null | sed 's/[[:space:]]\+/ /g' >"$dir/man-$name.txt"
  [ -s "$dir/man-$name.txt" ] || rm -f "$dir/man-$name.txt"
}

render_mo() {  # lang file
  local name; name="$(basename "$2" .mo)"
  local dir="$out/$1/$(half "$name")"
  mkdir -p "$dir"
  # The msgstr strings, one per line, a blank line after each entry.
  msgunfmt "$2" 2>/dev/null | awk '
    /^msgstr/ { on = 1; sub(/^msgstr(\[[0-9]+\])? /, "") }
    /^msgid/ || /^$/ { if (on) print ""; on = 0 }
    on { s = $0; sub(/^"/, "", s); sub(/"$/, "", s); gsub(/\\n/, " ", s); gsub(/\\"/, "\"", s); printf "%s", s }
  ' >"$dir/mo-$name.txt"
  [ -s "$dir/mo-$name.txt" ] || rm -f "$dir/mo-$name.txt"
}

for lang in en de fr es it nl pt sv da fi pl cs hu ru tr; do
  if [ "$lang" = en ]; then
    mapfile -t pages < <(find /usr/share/man/man1 /usr/share/man/man5 /usr/share/man/man7 /usr/share/man/man8 \
      -maxdepth 1 -type f 2>/dev/null | sort | head -n "$per_source")
  else
    mapfile -t pages < <(find "/usr/share/man/$lang" -type f 2>/dev/null | sort | head -n "$per_source")
  fi
  for p in "${pages[@]}"; do render_man "$lang" "$p"; done
  if [ "$lang" != en ]; then
    mapfile -t catalogues < <(find "/usr/share/locale/$lang/LC_MESSAGES" -name '*.mo' 2>/dev/null | sort | head -n "$per_source")
    for m in "${catalogues[@]}"; do render_mo "$lang" "$m"; done
  fi
done
touch "$out/.rendered"
exit 0
