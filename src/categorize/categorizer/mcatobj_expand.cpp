/*
 * Rewrites the rule part of a line in one left-to-right scan, appending to the output as it goes.
 * Structure characters and items without a leading "_" are copied; for a field item the prefix is
 * cut off first, and the character after it picks the rewrite. Quoted terms go through two reused
 * buffers, one for the term with its anchors replaced and one for the word forms from the language
 * package. A failed append stops the scan and becomes the 0 result.
 */
#include "categorize/categorizer/mcatobj_expand.h"

#include <string.h>

#include "base/dstring/d_string.h"
#include "extract/language_pkg/language_pkg.h"

namespace {

struct markers {
  const char* open;
  const char* close;
};

// Date 0 means no target date and takes the letter words; 20140101 takes the byte pairs, 20150330
// itself the letter words again.
markers markers_for(uint32_t date) {
  bool old_markers = date != 0 && date < 20150330;
  return old_markers ? markers{"\xBC\xBD", "\xBD\xBC"} : markers{"qzancqz", "zqanczq"};
}

// False when the string could not grow (the append leaves it as it was).
bool put(d_string* out, const char* s, size_t n) {
  uint64_t before = out->len;
  append_n_d_string(out, s, n);
  return out->len >= before + n;
}
bool put(d_string* out, const char* s) { return put(out, s, strlen(s)); }

// End of a quoted term starting at the opening quote q: its closing quote, or
// the end of the line when it is not closed. A backslash-escaped quote belongs
// to the term.
const char* quoted_end(const char* q) {
  // The p[1] test keeps a backslash at the very end of the line from stepping over the terminating
  // NUL.
  const char* p = q + 1;
  while (*p && *p != '"') p += (*p == '\\' && p[1]) ? 2 : 1;
  return p;
}

// Field prefix starting at "_": up to the first ":", "<", ">" or "=", except an
// "=" inside "[...]"; a backslash selector keeps an "=" with a quoted value.
const char* prefix_end(const char* p) {
  bool bracket = false, selector = false;
  for (; *p; ++p) {
    char c = *p;
    if (c == '[') bracket = true;
    else if (c == ']') bracket = false;
    else if (c == '\\') selector = true;
    else if (c == ':' || c == '<' || c == '>') return p;
    else if (c == '=') {
      if (selector && p[1] == '"') {
        p = quoted_end(p + 1);
        // An unclosed value ends at the NUL; going on would let the loop's ++p step past it.
        if (!*p) return p;
      } else if (!bracket) {
        return p;
      }
    }
  }
  return p;
}

// The term (quotes included) with its anchors turned into the marker words.
bool convert_anchors(d_string* out, const char* t, size_t n, const markers& m) {
  clear_d_string(out);
  for (size_t i = 0; i < n; ++i) {
    char c = t[i];
    bool ok;
    // "^" counts only right after the opening quote and "$" only before a quote or "_"; elsewhere
    // both are copied as plain characters.
    if (c == '^' && i == 1 && t[0] == '"') {
      ok = put(out, m.open) && put(out, " ");
    } else if (c == '$' && i + 1 < n && (t[i + 1] == '"' || t[i + 1] == '_')) {
      ok = put(out, " ") && put(out, m.close);
    } else {
      ok = put(out, &c, 1);
    }
    if (!ok) return false;
  }
  return true;
}

// The expansion mark: an "@" that is not the whole term and is followed by the
// closing quote, a blank, "N" or "V".
bool has_mark(const char* t, size_t n) {
  for (size_t i = 1; i + 1 < n; ++i) {
    if (t[i] != '@') continue;
    char next = t[i + 1];
    bool whole = i == 1 && next == '"';
    if (!whole && (next == '"' || next == ' ' || next == 'N' || next == 'V')) return true;
  }
  return false;
}

// A quoted field term; prefix is the field prefix, term the quoted text.
bool write_term(d_string* out, const char* prefix, size_t prefix_n, const char* term, size_t n, language_pkg* p,
                language_pkg_context* context, language_pkg_workspace* w, const markers& m, d_string* converted,
                d_string* forms) {
  bool ok = true;
  auto field = [&]() { return put(out, prefix, prefix_n) && put(out, ":"); };
  // Tested before the anchors are converted, so such a term keeps its "^" and "$" as well as its
  // "@".
  if (memmem(term, n, "_L", 2)) return field() && put(out, term, n);
  if (!convert_anchors(converted, term, n, m)) return false;
  const char* t = converted->buf;
  size_t tn = converted->len;
  if (!has_mark(term, n)) return field() && put(out, t, tn);
  // Never null: has_mark found an "@" in the term, and convert_anchors copies it unchanged.
  const char* at = (const char*)memchr(t, '@', tn);
  const char* word = at;
  while (word > t && word[-1] != ' ' && word[-1] != '"') --word;
  const char* letters_end = at + 1;
  while (letters_end < t + tn && *letters_end != '"' && *letters_end != ' ' && *letters_end != '$' &&
         *letters_end != '_')
    ++letters_end;
  size_t letters = (size_t)(letters_end - at - 1);
  if (context) {
    // Exactly one letter sets the filter: "run@V" filters on V, while "run@" and "run@NV" take the
    // forms unfiltered. Both fields are written for each marked term, so the previous term's
    // filter does not carry over.
    bool filter = letters == 1 && (at[1] == 'N' || at[1] == 'V');
    context->letter_mode = filter ? 1 : 0;
    context->filter_letter = filter ? (uint8_t)at[1] : 0;
  }
  d_string* w_text = new_d_string(64);
  // The word sits in the middle of the converted term, so it is copied out to get its own
  // terminating NUL.
  if (!w_text || !set_n_d_string(w_text, word, (size_t)(at - word))) {
    free_d_string(w_text);
    return false;
  }
  clear_d_string(forms);
  uint32_t count = expand_term_language_pkg(forms, w_text->buf, context, p, w);
  free_d_string(w_text);
  if (count <= 1) return field() && put(out, t, tn);
  ok = put(out, "(OR,");
  const char* f = forms->buf;
  // The forms lie one after another, each ended by a NUL. Each is set between the text before the
  // word and the text after the letters: "the run@V now" gives "the run now", then "the runs now".
  for (uint32_t k = 0; ok && k < count; ++k) {
    size_t fn = strlen(f);
    ok = (k == 0 || put(out, ",")) && field() && put(out, t, (size_t)(word - t)) && put(out, f, fn) &&
         put(out, letters_end, (size_t)(t + tn - letters_end));
    f += fn + 1;
  }
  return ok && put(out, ")");
}

}  // namespace

int32_t expand_terms_rule_line(d_string* out, const char* line, language_pkg* p, language_pkg_context* context,
                               language_pkg_workspace* w, uint32_t date) {
  clear_d_string(out);
  const char* first = strchr(line, ':');
  const char* second = first ? strchr(first + 1, ':') : nullptr;
  if (!second) return put(out, line) ? 1 : 0;
  const markers m = markers_for(date);
  d_string* converted = new_d_string(100);
  d_string* forms = new_d_string(100);
  // The first two parts are copied untouched, so a "_" in them is not taken for a field.
  bool ok = converted && forms && put(out, line, (size_t)(second + 1 - line));
  const char* q = second + 1;
  while (ok && *q) {
    char c = *q;
    if (c == '(' || c == ')' || c == ',') {
      ok = put(out, q, 1);
      ++q;
      continue;
    }
    if (c != '_') {
      const char* e = strchr(q, ',');
      if (!e) e = q + strlen(q);
      ok = put(out, q, (size_t)(e - q));
      q = e;
      continue;
    }
    const char* end = prefix_end(q);
    const char* prefix = q;
    size_t prefix_n = (size_t)(end - q);
    q = end;
    if (*q == ':' && q[1] == '1') {
      ok = put(out, prefix, prefix_n) && put(out, ":1");
      q += 2;
      while (*q && *q != '"' && *q != ')' && *q != ',') ++q;
    } else if (*q == ':' && q[1] == '"') {
      const char* close = quoted_end(q + 1);
      // n counts the closing quote when there is one; an unclosed term runs to the end of the
      // line.
      size_t n = (size_t)(close - (q + 1)) + (*close ? 1 : 0);
      ok = write_term(out, prefix, prefix_n, q + 1, n, p, context, w, m, converted, forms);
      q = q + 1 + n;
    } else if (*q == ':') {
      // Only the prefix and colon are written here; the value, as in _g:x, is copied by the next
      // turn of the loop.
      ok = put(out, prefix, prefix_n) && put(out, ":");
      ++q;
    } else if (*q == '=' && q[1] == '"') {
      const char* v = q + 2;
      const char* e = v;
      while (*e && *e != '"' && *e != ')' && *e != ',') ++e;
      ok = put(out, prefix, prefix_n) && put(out, ":\"") && put(out, m.open) && put(out, " ") &&
           put(out, v, (size_t)(e - v)) && put(out, " ") && put(out, m.close);
      if (ok && *e == '"') {
        ok = put(out, "\"");
        ++e;
      }
      q = e;
    } else if (*q == '=') {
      ok = put(out, prefix, prefix_n) && put(out, ":");
      ++q;
    } else if (*q == '<' || *q == '>') {
      const char* e = q;
      while (*e && *e != ')' && *e != ',') ++e;
      ok = put(out, prefix, prefix_n) && put(out, q, (size_t)(e - q));
      q = e;
    } else {
      // prefix_end stops at one of the four characters handled above or at the NUL, so this is the
      // end of the line and q need not move.
      ok = put(out, prefix, prefix_n) && put(out, ":");
    }
  }
  free_d_string(converted);
  free_d_string(forms);
  return ok ? 1 : 0;
}
