// Rules-file lines to one rule text per category.
#include "categorize/categorizer/mcatobj_build_lines.h"
#include "categorize/categorizer/mcatobj_expand.h"

#include <stdio.h>
#include <string.h>

#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "containers/hash/hash_string.h"
#include "categorize/rule_match/mcat_context.h"
#include "unicode/unicode_db/case_mapping.h"
#include "unicode/unicode_db/uni_punc_mapping.h"

namespace {

void truncate(d_string* s, uint64_t len) {
  set_len_d_string(s, len);
  s->buf[len] = 0;
}

constexpr uint32_t ABSENT = 100000000;
const char THRESHOLD_MARK[] = "(OR,\"zqxTHRESHOLDzqx\")";
const char MACRO_REF[] = "_qmac:\"@";

bool ends_with(const char* s, size_t n, const char* suffix) {
  size_t k = strlen(suffix);
  return n >= k && memcmp(s + n - k, suffix, k) == 0;
}

// End of the term opened at open (the quote): next quote not after a backslash.
const char* term_end(const char* open) {
  for (const char* p = open + 1; *p; ++p)
    if (*p == '"' && p[-1] != '\\') return p;
  return nullptr;
}

// Terms ending in a case or literal suffix, and "@"/"[" terms, keep their bytes.
bool term_kept(const char* s, size_t n) {
  if (n == 0 || s[0] == '@' || s[0] == '[') return true;
  return ends_with(s, n, "_C") || ends_with(s, n, "_C_Q") || ends_with(s, n, "_L") || ends_with(s, n, "_L_Q");
}

struct term_maps {
  const case_mapping* cases;
  const uni_punc_mapping* punctuation;
};

// Length of the UTF-8 sequence at s (at most n) and its code point; 0 when malformed.
size_t decode_utf8(const unsigned char* s, size_t n, uint32_t* cp) {
  unsigned char c = s[0];
  size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (len == 0 || len > n) return 0;
  uint32_t v = len == 1 ? c : c & (0x7F >> len);
  for (size_t i = 1; i < len; ++i) {
    if ((s[i] & 0xC0) != 0x80) return 0;
    v = (v << 6) | (s[i] & 0x3F);
  }
  *cp = v;
  return len;
}

void encode_utf8(d_string* out, uint32_t cp) {
  if (cp < 0x80) {
    append_char_d_string(out, (char)cp);
  } else if (cp < 0x800) {
    append_char_d_string(out, (char)(0xC0 | (cp >> 6)));
    append_char_d_string(out, (char)(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    append_char_d_string(out, (char)(0xE0 | (cp >> 12)));
    append_char_d_string(out, (char)(0x80 | ((cp >> 6) & 0x3F)));
    append_char_d_string(out, (char)(0x80 | (cp & 0x3F)));
  } else {
    append_char_d_string(out, (char)(0xF0 | (cp >> 18)));
    append_char_d_string(out, (char)(0x80 | ((cp >> 12) & 0x3F)));
    append_char_d_string(out, (char)(0x80 | ((cp >> 6) & 0x3F)));
    append_char_d_string(out, (char)(0x80 | (cp & 0x3F)));
  }
}

void lower_builtin(d_string* out, const char* s, size_t n);

// Term text through the punctuation mapping, then the case mapping (or the
// built-in lower-casing when there is none).
void lower_term(d_string* out, const char* s, size_t n, const term_maps& maps) {
  if (!maps.cases && !maps.punctuation) {
    lower_builtin(out, s, n);
    return;
  }
  bool q_suffix = ends_with(s, n, "_Q");
  d_string* piece = maps.cases ? nullptr : new_d_string(8);
  for (size_t i = 0; i < n;) {
    uint32_t cp = 0;
    size_t len = decode_utf8((const unsigned char*)s + i, n - i, &cp);
    if (len == 0 || (q_suffix && s[i] == 'Q' && i > 0 && s[i - 1] == '_')) {
      append_char_d_string(out, s[i++]);
      continue;
    }
    if (maps.punctuation) {
      uint32_t r = lookup_uni_punc_mapping(maps.punctuation, cp);
      if (r) cp = r;
    }
    if (maps.cases) {
      uint32_t r = maps.cases->lower && cp < maps.cases->lower->size ? (uint32_t)maps.cases->lower->items[cp] : 0;
      encode_utf8(out, r ? r : cp);
    } else if (piece) {
      clear_d_string(piece);
      encode_utf8(piece, cp);
      lower_builtin(out, piece->buf, piece->len);
    }
    i += len;
  }
  if (piece) free_d_string(piece);
}

void lower_builtin(d_string* out, const char* s, size_t n) {
  bool q_suffix = ends_with(s, n, "_Q");
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = (unsigned char)s[i];
    if (q_suffix && c == 'Q' && i > 0 && s[i - 1] == '_') {
      append_char_d_string(out, (char)c);
    } else if (c < 0x80) {
      append_char_d_string(out, (char)(c >= 'A' && c <= 'Z' ? c + 32 : c));
    } else if (c == 0xC3 && i + 1 < n && (unsigned char)s[i + 1] >= 0x80 && (unsigned char)s[i + 1] <= 0x9F) {
      append_char_d_string(out, (char)c);
      append_char_d_string(out, (char)((unsigned char)s[i + 1] + 0x20));
      ++i;
    } else {
      append_char_d_string(out, (char)c);
    }
  }
}

// Lower-cases the terms of a rule-text body; everything else is copied.
void normalize_line(d_string* out, const char* line, const term_maps& maps) {
  clear_d_string(out);
  const char* body = strstr(line, ":(");
  if (!body) {
    append_d_string(out, line);
    return;
  }
  append_n_d_string(out, line, (uint64_t)(body - line + 1));
  const char* p = body + 1;
  bool prefix = false;
  int depth = 0;
  while (*p) {
    char c = *p;
    if (prefix) {
      if (c == '\\') {
        const char* e = strchr(p, ':');
        size_t n = e ? (size_t)(e - p) : strlen(p);
        append_n_d_string(out, p, n);
        p += n;
        continue;
      }
      if (c == '=' && p[1] == '"') {
        const char* e = term_end(p + 1);
        size_t n = e ? (size_t)(e - p + 1) : strlen(p);
        append_n_d_string(out, p, n);
        p += n;
        continue;
      }
      // A comparison ends the field name just as a colon before a term does.
      if ((c == ':' && (p[1] == '"' || p[1] == '0' || p[1] == '1')) || c == '<' || c == '>') prefix = false;
      append_char_d_string(out, c);
      ++p;
      continue;
    }
    if (c == '"') {
      const char* e = term_end(p);
      if (!e) {
        append_d_string(out, p);
        return;
      }
      size_t n = (size_t)(e - p - 1);
      append_char_d_string(out, '"');
      if (term_kept(p + 1, n)) append_n_d_string(out, p + 1, n);
      else lower_term(out, p + 1, n, maps);
      append_char_d_string(out, '"');
      p = e + 1;
      continue;
    }
    if (c == '[') ++depth;
    else if (c == ']' && depth > 0) --depth;
    else if (c == '(' && depth == 0) {
      const char* e = strchr(p, ',');
      size_t n = e ? (size_t)(e - p) : strlen(p);
      append_n_d_string(out, p, n);
      p += n;
      continue;
    } else if (c == '_') prefix = true;
    append_char_d_string(out, c);
    ++p;
  }
}

// Parses a comma-separated term list into terms; 0 on a malformed term.
int32_t parse_terms(d_strings* terms, const char* p, bool minus) {
  while (*p) {
    if (minus && *p == '-') ++p;
    const char* start = p;
    if (*p == '_') {
      const char* colon = strchr(p, ':');
      if (!colon) return 0;
      p = colon + 1;
    }
    if (*p != '"') return 0;
    const char* e = term_end(p);
    if (!e) return 0;
    if (append_n_d_strings(terms, start, (uint32_t)(e + 1 - start)) == ABSENT) return 0;
    p = e + 1;
    if (*p == ',') {
      ++p;
      if (!*p) return 0;
    } else if (*p) {
      return 0;
    }
  }
  return 1;
}

// Copies a rule-text body with anchors as marker words and labels as ids.
// The id of a label: its entry in the name list, or a new one (the list grows).
uint32_t label_id(mcat_name_list* list, const char* label, size_t n) {
  if (!list || !list->table || !list->ids || !list->names) return ABSENT;
  d_string* key = new_d_string(n + 1);
  if (!key) return ABSENT;
  set_n_d_string(key, label, n);
  // The list's own entry point: it counts names in names_count (count is the
  // list's reference count) and reuses the slots a cleared list gives back.
  uint32_t id = add_mcat_name_list(list, key->buf);
  free_d_string(key);
  return id;
}

int32_t copy_rule_text(d_string* out, const char* p, uint32_t date, mcat_name_list* list) {
  bool old_markers = date != 0 && date < 20150330;
  const char* open = old_markers ? "\xBC\xBD" : "qzancqz";
  const char* close = old_markers ? "\xBD\xBC" : "zqanczq";
  clear_d_string(out);
  while (*p) {
    char c = *p;
    if (c == '"') {
      const char* e = term_end(p);
      if (!e) return 0;
      size_t n = (size_t)(e - p - 1);
      const char* s = p + 1;
      if (n == 0 && out->len > 0 && out->buf[out->len - 1] == ',') {
        // An empty term after a comma adds nothing: drop both.
        truncate(out, out->len - 1);
        p = e + 1;
        continue;
      }
      append_char_d_string(out, '"');
      bool literal = ends_with(s, n, "_L") || ends_with(s, n, "_L_Q");
      bool head = !literal && n > 0 && s[0] == '^';
      bool tail = !literal && n > (head ? 1u : 0u) && s[n - 1] == '$' && s[n - 2] != '\\';
      if (head) {
        append_d_string(out, open);
        append_char_d_string(out, ' ');
        ++s;
        --n;
      }
      if (tail) --n;
      append_n_d_string(out, s, n);
      if (tail) {
        append_char_d_string(out, ' ');
        append_d_string(out, close);
      }
      append_char_d_string(out, '"');
      p = e + 1;
    } else if (c == '\\') {
      while (*p && *p != ':' && *p != '<' && *p != '>') {
        if (*p == '=') {
          if (p[1] != '"') return 0;
          const char* e = term_end(p + 1);
          if (!e) return 0;
          append_n_d_string(out, p, (uint64_t)(e - p + 1));
          p = e + 1;
          continue;
        }
        append_char_d_string(out, *p++);
      }
      continue;
    } else {
      append_char_d_string(out, c);
      ++p;
    }
    // A label after a term or a group becomes its id; no name list gives none.
    if ((c == '"' || c == ')') && *p == ':') {
      const char* e = strchr(p + 1, ':');
      if (e) {
        append_printf_d_string(out, ":%u:", label_id(list, p + 1, (size_t)(e - p - 1)));
        p = e + 1;
      }
    }
  }
  return 1;
}

struct category_parts {
  uint32_t has_rule;
  d_string* rule;
  d_strings* nots;
  d_strings* groups;  // terms of every term group
  int_array* group_sizes;
  uint32_t group_count;
  d_strings* mins;  // terms of every MIN group
  d_strings* min_counts;
  int_array* min_sizes;
  uint32_t min_count;
  uint32_t near_count;
};

int32_t init_parts(category_parts* c) {
  memset(c, 0, sizeof *c);
  c->rule = new_d_string(1000);
  c->nots = new_d_strings(100);
  c->groups = new_d_strings(100);
  c->group_sizes = new_int_array(100);
  c->mins = new_d_strings(100);
  c->min_counts = new_d_strings(10);
  c->min_sizes = new_int_array(10);
  return c->rule && c->nots && c->groups && c->group_sizes && c->mins && c->min_counts && c->min_sizes;
}

void free_parts(category_parts* c) {
  if (c->rule) free_d_string(c->rule);
  free_d_strings(c->nots, 0);
  free_d_strings(c->groups, 0);
  free_d_strings(c->mins, 0);
  free_d_strings(c->min_counts, 0);
  if (c->group_sizes) free_array(c->group_sizes);
  if (c->min_sizes) free_array(c->min_sizes);
}

void clear_parts(category_parts* c) {
  c->has_rule = 0;
  clear_d_string(c->rule);
  clear_d_strings(c->nots);
  clear_d_strings(c->groups);
  clear_d_strings(c->mins);
  clear_d_strings(c->min_counts);
  c->group_count = c->min_count = c->near_count = 0;
}

void add_line(category_parts* c, const mcat_parsed_line* l) {
  if (l->is_rule) {
    c->has_rule = 1;
    set_d_string(c->rule, l->text->buf);
    return;
  }
  if (l->is_near) {
    ++c->near_count;
    return;
  }
  d_strings* to = l->is_not ? c->nots : l->is_min ? c->mins : c->groups;
  for (uint32_t i = 0; i < l->terms->count; ++i) append_d_strings(to, get_d_strings(nullptr, l->terms, i));
  if (l->is_min) {
    append_d_strings(c->min_counts, l->text->buf);
    set_int_array(c->min_sizes, c->min_count++, (int32_t)l->terms->count);
  } else if (!l->is_not && l->terms->count > 0) {
    // An empty group asks for nothing, so it is not an alternative either.
    set_int_array(c->group_sizes, c->group_count++, (int32_t)l->terms->count);
  }
}

void append_joined(d_string* out, const d_strings* l, uint32_t from, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    if (i) append_char_d_string(out, ',');
    append_d_string(out, get_d_strings(nullptr, l, from + i));
  }
}

void append_item(d_string* out, const category_parts* c, uint32_t g, uint32_t from) {
  uint32_t s = (uint32_t)get_int_array(c->group_sizes, g);
  if (s == 1) {
    append_d_string(out, get_d_strings(nullptr, c->groups, from));
  } else if (s >= 2) {
    append_d_string(out, "(AND,");
    append_joined(out, c->groups, from, s);
    append_char_d_string(out, ')');
  }
}

void append_items(d_string* out, const category_parts* c) {
  uint32_t from = 0;
  for (uint32_t g = 0; g < c->group_count; ++g) {
    if (g) append_char_d_string(out, ',');
    append_item(out, c, g, from);
    from += (uint32_t)get_int_array(c->group_sizes, g);
  }
}

void append_min(d_string* out, const category_parts* c, uint32_t m, uint32_t from) {
  append_d_string(out, "(MIN_");
  append_d_string(out, get_d_strings(nullptr, c->min_counts, m));
  uint32_t s = (uint32_t)get_int_array(c->min_sizes, m);
  for (uint32_t i = 0; i < s; ++i) {
    append_char_d_string(out, ',');
    append_d_string(out, get_d_strings(nullptr, c->mins, from + i));
  }
  append_char_d_string(out, ')');
}

// Each MIN group, each preceded by a comma unless first is set.
void append_mins(d_string* out, const category_parts* c, bool first) {
  uint32_t from = 0;
  for (uint32_t m = 0; m < c->min_count; ++m) {
    if (!first || m) append_char_d_string(out, ',');
    append_min(out, c, m, from);
    from += (uint32_t)get_int_array(c->min_sizes, m);
  }
}

void append_nots(d_string* out, const category_parts* c) {
  for (uint32_t i = 0; i < c->nots->count; ++i) {
    append_d_string(out, ",(NOT,");
    append_d_string(out, get_d_strings(nullptr, c->nots, i));
    append_char_d_string(out, ')');
  }
}

// One rule text from the parts; 0 when there is no positive term.
int32_t make_rule_text(d_string* out, const category_parts* c) {
  clear_d_string(out);
  if (c->has_rule) {
    append_d_string(out, c->rule->buf);
    return 1;
  }
  uint32_t k = c->nots->count, g = c->group_count, m = c->min_count;
  if (g == 0 && m == 0) return 0;
  if (k > 0) {
    if (g >= 1 && (g >= 2 || m > 0)) {
      append_d_string(out, "(AND,(OR,");
      append_items(out, c);
      append_mins(out, c, false);
      append_char_d_string(out, ')');
      append_nots(out, c);
      append_char_d_string(out, ')');
    } else if (g == 1) {
      append_d_string(out, "(AND,");
      append_item(out, c, 0, 0);
      append_nots(out, c);
      append_char_d_string(out, ')');
    } else {
      append_d_string(out, "(AND,");
      for (uint32_t i = 0; i < k; ++i) {
        if (i) append_char_d_string(out, ',');
        append_d_string(out, "(NOT,");
        append_d_string(out, get_d_strings(nullptr, c->nots, i));
        append_char_d_string(out, ')');
      }
      if (m >= 2) {
        append_d_string(out, ",(OR");
        append_mins(out, c, false);
        append_char_d_string(out, ')');
      } else {
        append_mins(out, c, false);
      }
      append_char_d_string(out, ')');
    }
    return 1;
  }
  if (g == 0) {
    if (m == 1) {
      append_mins(out, c, true);
    } else {
      append_d_string(out, "(OR,");
      append_mins(out, c, true);
      append_char_d_string(out, ')');
    }
  } else if (g == 1 && m == 0) {
    uint32_t s = (uint32_t)get_int_array(c->group_sizes, 0);
    append_d_string(out, s == 1 ? "(OR," : "(AND,");
    append_joined(out, c->groups, 0, s);
    append_char_d_string(out, ')');
  } else {
    append_d_string(out, "(OR,");
    append_items(out, c);
    append_mins(out, c, false);
    append_char_d_string(out, ')');
  }
  return 1;
}

// Reads one line without its CR/LF; 0 at the end of the file.
int32_t read_line(FILE* f, d_string* line) {
  clear_d_string(line);
  int ch = fgetc(f);
  if (ch == EOF) return 0;
  while (ch != EOF && ch != '\n') {
    append_char_d_string(line, (char)ch);
    ch = fgetc(f);
  }
  while (line->len > 0 && (line->buf[line->len - 1] == '\r' || line->buf[line->len - 1] == '\n'))
    truncate(line, line->len - 1);
  return 1;
}

void report(uint32_t code, const char* format, const char* a) {
  d_string* m = new_printf_d_string(format, a);
  if (m) report_located_error(code, "qbtcat.mcatobj.mcatobj_build", 0, "UNKNOWN_FUNCTION_NAME", m);
}

}  // namespace

int32_t init_mcat_parsed_line(mcat_parsed_line* l) {
  memset(l, 0, sizeof *l);
  l->name = new_d_string(100);
  l->text = new_d_string(1000);
  l->terms = new_d_strings(100);
  l->normalized = new_d_string(1000);
  return l->name && l->text && l->terms && l->normalized;
}

void free_mcat_parsed_line(mcat_parsed_line* l) {
  if (l->name) free_d_string(l->name);
  if (l->text) free_d_string(l->text);
  free_d_strings(l->terms, 0);
  if (l->normalized) free_d_string(l->normalized);
  memset(l, 0, sizeof *l);
}

int32_t parse_rule_line_mcatobj(mcat_parsed_line* out, const char* raw, uint32_t date, mcat_name_list* list) {
  out->is_rule = out->is_not = out->is_min = out->is_near = 0;
  out->threshold = strstr(raw, THRESHOLD_MARK) != nullptr;
  out->id = 0;
  clear_d_string(out->name);
  clear_d_string(out->text);
  clear_d_strings(out->terms);
  d_string* norm = out->normalized;
  term_maps maps = {out->cases, out->punctuation};
  normalize_line(norm, raw, maps);
  const char* p = norm->buf;
  int32_t ok = 0;
  int64_t id = 0;
  while (*p >= '0' && *p <= '9') {
    id = id * 10 + (*p++ - '0');
    if (id > 2147483647) goto done;
  }
  if (*p != ':') goto done;
  out->id = (int32_t)id;
  ++p;
  while (*p && *p != ':') {
    if (strncmp(p, "__QB_COLON__", 12) == 0) {
      append_char_d_string(out->name, ':');
      p += 12;
    } else {
      append_char_d_string(out->name, *p++);
    }
  }
  if (*p != ':') goto done;
  ++p;
  if (*p == '(') {
    out->is_rule = 1;
    ok = copy_rule_text(out->text, p, date, list);
  } else if (strncmp(p, "MIN", 3) == 0 || strncmp(p, "NEAR", 4) == 0) {
    bool min = p[0] == 'M';
    p += min ? 3 : 4;
    if (!*p) goto done;
    ++p;
    const char* comma = strchr(p, ',');
    if (!comma) goto done;  // without a comma the count has no end
    append_n_d_string(out->text, p, (uint64_t)(comma - p));
    out->is_min = min;
    out->is_near = !min;
    ok = parse_terms(out->terms, comma + 1, false);
  } else if (*p == '-') {
    out->is_not = 1;
    ok = parse_terms(out->terms, p, true);
  } else {
    ok = parse_terms(out->terms, p, false);
  }
done:
  return ok;
}

int32_t init_mcat_rules_gather(mcat_rules_gather* g) {
  memset(g, 0, sizeof *g);
  g->names = new_d_strings(1000);
  g->ids = new_int_array(1000);
  g->flags = new_int_array(1000);
  g->thresholds = new_int_array(100);
  g->rule_texts = new_d_strings(1000);
  g->rule_quotes = new_d_strings(1000);
  return g->names && g->ids && g->flags && g->thresholds && g->rule_texts && g->rule_quotes;
}

void free_mcat_rules_gather(mcat_rules_gather* g) {
  free_d_strings(g->names, 0);
  if (g->ids) free_array(g->ids);
  if (g->flags) free_array(g->flags);
  if (g->thresholds) free_array(g->thresholds);
  free_d_strings(g->rule_texts, 0);
  free_d_strings(g->rule_quotes, 0);
  memset(g, 0, sizeof *g);
}

namespace {

struct gather_run {
  FILE* config;
  mcat_rules_gather* g;
  category_parts parts;
  d_string* rule;
  d_string* name;
  d_string* last_text;
  d_string* last_quotes;
  uint32_t threshold;
  uint32_t thresholds;
};

// The texts between each opening and closing double quote, joined by ",".
void collect_quotes(d_string* out, const char* p) {
  clear_d_string(out);
  bool first = true;
  while ((p = strchr(p, '"')) != nullptr) {
    const char* e = strchr(p + 1, '"');
    if (!e) break;
    if (!first) append_char_d_string(out, ',');
    append_n_d_string(out, p + 1, (uint64_t)(e - p - 1));
    first = false;
    p = e + 1;
  }
}

void close_category(gather_run* r, int32_t id) {
  if (!make_rule_text(r->rule, &r->parts)) {
    report(1, "Category %s has no rule: skipped.\n", r->name->buf);
    return;
  }
  mcat_rules_gather* g = r->g;
  uint32_t k = g->count;
  if (strstr(r->rule->buf, MACRO_REF)) g->macros_used = 1;
  fprintf(r->config, "R%u:%s\n", k, r->rule->buf);
  append_d_strings(g->names, r->name->buf);
  set_int_array(g->ids, k, id);
  set_int_array(g->flags, k, (int32_t)r->threshold);
  if (r->threshold) set_int_array(g->thresholds, r->thresholds++, (int32_t)k);
  if (g->keep_texts) {
    set_d_strings(g->rule_texts, k, r->last_text->buf);
    set_d_strings(g->rule_quotes, k, r->last_quotes->buf);
  }
  g->count = k + 1;
}

}  // namespace

int32_t write_rules_config_mcatobj(const char* rules_path, const char* config_path, uint32_t date,
                                   mcat_name_list* list, mcat_rules_gather* g, const char* shown_path) {
  if (!shown_path) shown_path = rules_path;
  FILE* in = fopen(rules_path, "rbe");
  if (!in) {
    report(0, "%s: cannot open file\n", rules_path);
    return 0;
  }
  FILE* config = fopen(config_path, "wbe");
  if (!config) {
    fclose(in);
    report(0, "%s: cannot open file for writing\n", config_path);
    return 0;
  }
  gather_run r;
  memset(&r, 0, sizeof r);
  r.config = config;
  r.g = g;
  mcat_parsed_line line;
  memset(&line, 0, sizeof line);
  d_string* raw = new_d_string(1000);
  d_string* expanded = g->language ? new_d_string(1000) : nullptr;
  r.rule = new_d_string(1000);
  r.name = new_d_string(100);
  r.last_text = new_d_string(1000);
  r.last_quotes = new_d_string(1000);
  int32_t ok = raw && (expanded || !g->language) && r.rule && r.name && r.last_text && r.last_quotes && init_parts(&r.parts) && init_mcat_parsed_line(&line);
  line.cases = g->cases;
  line.punctuation = g->punctuation;
  bool open = false;
  int32_t current = 0;
  int32_t number = 0;
  while (ok && read_line(in, raw)) {
    ++number;
    const char* text = raw->buf;
    if (g->language && expanded) {
      if (!expand_terms_rule_line(expanded, raw->buf, g->language, g->language_context, g->language_workspace,
                                  date)) {
        ok = 0;
        break;
      }
      text = expanded->buf;
    }
    int32_t accepted = parse_rule_line_mcatobj(&line, text, date, list);
    if (!accepted) {
      // The last line seen, rejected or not, is what a category keeps as its text.
      set_d_string(r.last_text, line.normalized->buf);
      if (raw->len > 0) {
        d_string* m = new_printf_d_string("Line %d of %s skipped.\n", number, shown_path);
        if (m) report_located_error(1, "qbtcat.mcatobj.mcatobj_build", 0, "UNKNOWN_FUNCTION_NAME", m);
      }
      continue;
    }
    if (open && line.id == current) {
      if (strcmp(line.name->buf, r.name->buf) != 0) {
        d_string* m = new_printf_d_string("inconsistent names: \"%s\" vs. \"%s\"\n", line.name->buf, r.name->buf);
        if (m) report_located_error(0, "qbtcat.mcatobj.mcatobj_build", 0, "UNKNOWN_FUNCTION_NAME", m);
      }
    } else {
      if (open) close_category(&r, current);
      clear_parts(&r.parts);
      current = line.id;
      set_d_string(r.name, line.name->buf);
      open = true;
    }
    r.threshold = line.threshold;
    add_line(&r.parts, &line);
    set_d_string(r.last_text, line.normalized->buf);
    if (g->keep_texts) collect_quotes(r.last_quotes, line.normalized->buf);
  }
  if (ok && open) close_category(&r, current);
  g->threshold_count = r.thresholds;
  fclose(in);
  if (fclose(config) != 0) ok = 0;
  free_mcat_parsed_line(&line);
  free_parts(&r.parts);
  if (raw) free_d_string(raw);
  if (expanded) free_d_string(expanded);
  if (r.rule) free_d_string(r.rule);
  if (r.name) free_d_string(r.name);
  if (r.last_text) free_d_string(r.last_text);
  if (r.last_quotes) free_d_string(r.last_quotes);
  return ok;
}
