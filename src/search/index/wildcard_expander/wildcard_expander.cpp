#include "search/index/wildcard_expander/wildcard_expander.h"

#include <string.h>

#include "search/index/core/qix.h"
#include "search/index/core/qix_lock.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/index/builder/qix_builder.h"
#include "search/index/context/query_context.h"
#include "containers/external_sort/t_sort.h"
#include "automata/at_l13/at_l13.h"
#include "automata/at_l13/dicnum_builder.h"
#include "automata/fsobject/fso_minimize.h"
#include "automata/fsobject/fso_prune.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fso_union.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/regex/regex.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"

namespace {

constexpr uint32_t HEADER_VERSION = 1;
constexpr uint32_t SORT_CHUNK_LINES = 10000000;
constexpr uint32_t DEFAULT_EXPANSION_LIMIT = 50;

qix_wildcard_expander* new_expander(fsobject* automaton, uint32_t refcount) {
  qix_wildcard_expander* e = (qix_wildcard_expander*)alloc_zeroed_mem(sizeof(qix_wildcard_expander));
  if (!e) return nullptr;
  e->refcount = refcount;
  e->automaton = automaton;
  return e;
}

// ---- expansion

// One alphabet's id range [from, to) in the shared id space.
struct id_range {
  qix_alph* alph;
  uint32_t from;
  uint32_t to;
};

// What the first bytes of a term must be for an anchored pattern to match it,
// read from the pattern's leading run of one-byte items: "^[a-z]{3}x" asks
// for three letters and then an x. A pattern that starts any other way gives
// length 0 (nothing screened). Each position's set is as wide as its item or
// wider, never narrower, so that no term the matcher would take is turned
// away; no set holds the NUL, which ends a term shorter than the screen.
constexpr uint32_t PREFIX_POSITIONS = 16;

struct prefix_screen {
  uint32_t length;
  uint8_t sets[PREFIX_POSITIONS][32];
};

inline void add_to_set(uint8_t* set, unsigned char c) { set[c >> 3] |= (uint8_t)(1u << (c & 7)); }
inline bool set_has(const uint8_t* set, unsigned char c) { return (set[c >> 3] >> (c & 7)) & 1; }

// The set of a bracketed class starting at p ('['); its end in *end, or
// false for a class this reader leaves to the matcher (escapes, POSIX names,
// a leading ']').
bool read_class(const char* p, uint8_t* set, const char** end) {
  const char* q = p + 1;
  bool negated = *q == '^';
  if (negated) q++;
  if (*q == ']') return false;
  memset(set, 0, 32);
  while (*q != ']') {
    unsigned char c = (unsigned char)*q;
    if (c == 0 || c == '\\' || c == '[') return false;
    if (q[1] == '-' && q[2] != ']' && q[2] != 0) {
      unsigned char hi = (unsigned char)q[2];
      if (hi == '\\' || hi == '[' || hi < c) return false;
      for (uint32_t b = c; b <= hi; b++) add_to_set(set, (unsigned char)b);
      q += 3;
    } else {
      add_to_set(set, c);
      q++;
    }
  }
  if (negated)
    for (uint32_t i = 0; i < 32; i++) set[i] = (uint8_t)~set[i];
  *end = q + 1;
  return true;
}

// A quantifier's smallest count at p: 1 and *exact true with no quantifier;
// n for "{n}" (*exact true) or "{n,}", "{n,m}", "+" (false); 0 for "*", "?"
// and anything in braces not read as a count.
uint32_t read_quantifier(const char* p, bool* exact, const char** end) {
  *exact = false;
  *end = p;
  if (*p == '*' || *p == '?') return 0;
  if (*p == '+') return 1;
  if (*p != '{') {
    *exact = true;
    return 1;
  }
  const char* q = p + 1;
  uint32_t n = 0, digits = 0;
  for (; *q >= '0' && *q <= '9' && digits < 5; q++, digits++) n = n * 10 + (uint32_t)(*q - '0');
  if (digits == 0 || (*q >= '0' && *q <= '9')) return 0;
  if (*q == '}') {
    *exact = true;
    *end = q + 1;
    return n;
  }
  if (*q != ',') return 0;
  for (q++; *q >= '0' && *q <= '9'; q++) {}
  return *q == '}' ? n : 0;
}

void read_prefix_screen(const char* pattern, prefix_screen* screen) {
  screen->length = 0;
  // An alternative anywhere may stand beside the anchored run.
  if (pattern[0] != '^' || strchr(pattern, '|')) return;
  const char* p = pattern + 1;
  while (screen->length < PREFIX_POSITIONS) {
    uint8_t set[32];
    const char* after = p + 1;
    unsigned char c = (unsigned char)*p;
    if (c == '[') {
      if (!read_class(p, set, &after)) return;
    } else if (c == '.') {
      memset(set, 0xff, sizeof set);
    } else if (c == 0 || strchr("\\^$|()?*+{}[]", c)) {
      return;
    } else {
      memset(set, 0, sizeof set);
      add_to_set(set, c);
    }
    set[0] &= (uint8_t)~1u;
    bool exact;
    const char* next;
    uint32_t copies = read_quantifier(after, &exact, &next);
    for (uint32_t i = 0; i < copies && screen->length < PREFIX_POSITIONS; i++)
      memcpy(screen->sets[screen->length++], set, sizeof set);
    // After a count that may grow, or a quantifier that is itself followed
    // by one, the next item's position is not known.
    if (!exact || strchr("?*+{", *next)) return;
    p = next;
  }
}

inline bool passes_prefix(const prefix_screen* screen, const char* text) {
  const unsigned char* s = (const unsigned char*)text;
  for (uint32_t i = 0; i < screen->length; i++)
    if (!set_has(screen->sets[i], s[i])) return false;
  return true;
}

// The state of one expansion scan, walked by the subject callback.
struct expansion_scan {
  id_range ranges[2];
  uint32_t range_count;
  uint32_t range;      // current range
  uint32_t next_id;    // next id to visit in it
  uint32_t current;    // id of the subject being matched
  uint32_t limit;
  uint32_t found;
  int_array* ids;
  bool failed;         // the output array could not grow
  bool capped;         // a match beyond the limit was seen
  // The current range's own terms, read in place: ids from `below` on are
  // local ids id - below of its alphabet (ids under it belong to the
  // alphabets it continues and are asked of the alphabet as usual).
  uint32_t below;
  uint32_t reverse_length;  // local ids with a text: under min(R, the array's size)
  const int32_t* reverse;
  const char* texts;
  uint32_t text_used;
  // What a term needs to be worth matching; most terms fail it and never
  // reach the matcher.
  regex_filter filter;
  prefix_screen prefix;
};

// Every term is tested: the first byte decides for nearly all of them.
inline bool is_field_term(const char* text) {
  if (text[0] != 'x' && text[0] != 's') return false;
  return strncmp(text + 1, text[0] == 'x' ? "ybt-" : "tbt-", 4) == 0;
}

// Points the scan at range r's alphabet.
void enter_range(expansion_scan* s, const id_range* r) {
  s->next_id = r->from;
  const qix_alph* a = r->alph;
  s->below = id_span_qix_alph(a->older);
  bool readable = a->reverse && a->texts && a->texts->buf;
  s->reverse = readable ? a->reverse->items : nullptr;
  s->reverse_length = readable ? (a->reverse_length < a->reverse->size ? a->reverse_length : a->reverse->size) : 0;
  s->texts = readable ? a->texts->buf : nullptr;
  s->text_used = a->text_used;
}

// The text of id in the current range, as get_term_qix_alph gives it.
inline const char* text_of(expansion_scan* s, const id_range* r, uint32_t id) {
  if (id < s->below) return get_term_qix_alph(r->alph, id);
  uint32_t local = id - s->below;
  if (local >= s->reverse_length) return nullptr;
  uint32_t off = (uint32_t)s->reverse[local];
  if (off == 0 || off >= s->text_used) return nullptr;
  return s->texts + off;
}

int32_t next_term(void* user, int32_t previous_matched, const char** subject, int32_t* len) {
  expansion_scan* s = (expansion_scan*)user;
  if (previous_matched == 1) {
    // The scan goes on past the limit until one more match shows that the
    // limit cut the list: the reply says so rather than answering as if the
    // pattern matched no more.
    if (s->found >= s->limit) {
      s->capped = true;
      return 0;
    }
    if (!set_int_array(s->ids, s->found, (int32_t)s->current)) {
      s->failed = true;
      return 0;
    }
    s->found++;
  }
  while (s->range < s->range_count) {
    const id_range* r = &s->ranges[s->range];
    uint32_t to = r->to;
    for (uint32_t id = s->next_id; id < to; id++) {
      const char* text = text_of(s, r, id);
      size_t n;
      if (!text || !passes_prefix(&s->prefix, text) || !screen_text_regex(&s->filter, text, &n) ||
          is_field_term(text))
        continue;
      s->next_id = id + 1;
      s->current = id;
      *subject = text;
      *len = n > INT32_MAX ? INT32_MAX : (int32_t)n;
      return 1;
    }
    s->range++;
    if (s->range < s->range_count) enter_range(s, &s->ranges[s->range]);
  }
  return 0;
}

qix_alph* alph_of_local(qix* index) {
  if (index->builder) return index->builder->alph;
  return index->alph;
}

// Fills the scan's ranges for the index; false (reported) for a set of an
// unsupported size.
// The one alphabet every local member of the set shares (a -multi_prefix set
// loads its members over one alphabet), or none when they do not share one
// or no member is local.
qix_alph* shared_alphabet(qix* set) {
  qix_alph* shared = nullptr;
  for (uint32_t i = 0; i < set->member_count; i++) {
    qix* m = set->members ? set->members[i] : nullptr;
    if (!m || m->kind == QIX_REMOTE) continue;
    qix_alph* a = alph_of_local(m);
    if (!a || (shared && a != shared)) return nullptr;
    shared = a;
  }
  return shared;
}

bool has_local_member(qix* set) {
  for (uint32_t i = 0; i < set->member_count; i++)
    if (set->members && set->members[i] && set->members[i]->kind != QIX_REMOTE) return true;
  return false;
}

bool choose_alphabets(expansion_scan* s, qix* index, qix_query_context* context) {
  s->range_count = 0;
  if (index->kind == QIX_SET) {
    // Members over one alphabet give their terms that alphabet's ids, so its
    // terms are the set's, whatever the set's size.
    if (qix_alph* a = shared_alphabet(index)) {
      s->ranges[s->range_count++] = {a, 0, id_span_qix_alph(a)};
      return true;
    }
    // Remote members expand the request's patterns themselves.
    if (!has_local_member(index)) return true;
    if (index->member_count == 2) {
      // Main and builder: the builder's alphabet continues the main one, so its
      // own terms follow the main alphabet's ids.
      qix_alph* main_alph = index->members[0] ? index->members[0]->alph : nullptr;
      qix* b = index->members[1];
      qix_alph* builder_alph = b ? alph_of_local(b) : nullptr;
      uint32_t s0 = main_alph ? id_span_qix_alph(main_alph) : 0;
      if (main_alph) s->ranges[s->range_count++] = {main_alph, 0, s0};
      if (builder_alph) s->ranges[s->range_count++] = {builder_alph, s0, s0 + builder_alph->term_count};
      return true;
    }
    if (index->member_count == 1) {
      qix_alph* a = index->members[0] ? alph_of_local(index->members[0]) : nullptr;
      if (a) s->ranges[s->range_count++] = {a, 0, id_span_qix_alph(a)};
      return true;
    }
    report_error_text(ERR_ERROR,
                      "pcre_expand_string_to_term_ids_qix_wildcard_expander: only main/builder index set is supported");
    // The client learns it too: its wildcard matched nothing for this reason.
    if (context) context->expansion_notes |= QIX_EXPANSION_UNSUPPORTED;
    return false;
  }
  qix_alph* a = alph_of_local(index);
  if (a) s->ranges[s->range_count++] = {a, 0, id_span_qix_alph(a)};
  return true;
}

}  // namespace

// ---- reading and writing

qix_wildcard_expander* read_qix_wildcard_expander(FILE* stream) {
  uint32_t tag = 0, version = 0;
  if (!read_uint32_checked_stream(stream, &tag) || tag != QIX_WILDCARD_EXPANDER_TAG) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type\n");
    return nullptr;
  }
  if (!read_uint32_checked_stream(stream, &version) || version != QIX_WILDCARD_EXPANDER_VERSION) {
    REPORT_ERROR(ERR_ERROR, "Unknown version\n");
    return nullptr;
  }
  // A cut or corrupt automaton gives no expander, as a cut header does.
  fsobject* automaton = read_internal_fsobject(stream);
  if (!automaton) return nullptr;
  qix_wildcard_expander* e = new_expander(automaton, 1);
  if (!e) release_or_destroy_fso(automaton);
  return e;
}

qix_wildcard_expander* load_qix_wildcard_expander(const char* path) {
  FILE* f = open_stream(path, "rb");
  if (!f) return nullptr;
  // The header's first word is not checked; its second is the file's type.
  uint32_t first = 0;
  uint32_t tag = read_header_stream(f, &first);
  qix_wildcard_expander* e = nullptr;
  if (tag != QIX_WILDCARD_EXPANDER_TAG) REPORT_ERROR(ERR_ERROR, "Unknown file type in %s.\n", path);
  else e = read_qix_wildcard_expander(f);
  close_file_locked_qix(f);
  return e;
}

void write_qix_wildcard_expander(FILE* stream, qix_wildcard_expander* expander) {
  write_uint32_stream(stream, QIX_WILDCARD_EXPANDER_TAG);
  write_uint32_stream(stream, QIX_WILDCARD_EXPANDER_VERSION);
  if (expander && expander->automaton && expander->automaton->write) expander->automaton->write(expander->automaton, stream);
}

void save_qix_wildcard_expander(const char* path, qix_wildcard_expander* expander) {
  FILE* f = open_stream(path, "wb");
  if (!f) return;
  write_header_stream(f, HEADER_VERSION, QIX_WILDCARD_EXPANDER_TAG);
  write_qix_wildcard_expander(f, expander);
  close_file_locked_qix(f);
}

// ---- building, uniting, releasing

qix_wildcard_expander* build_qix_wildcard_expander(const char* path) {
  d_string* sorted = new_printf_d_string("%s.a0", path);
  if (!sorted) return nullptr;
  qix_wildcard_expander* e = nullptr;
  if (t_sort(path, sorted->buf, 0, 0, 0, SORT_CHUNK_LINES) == 0) {
    dicnum_builder* b = new_dicnum_builder();
    if (b) {
      set_separator_dicnum_builder(b, ',');
      set_chunk_dicnum_builder(b, DICNUM_DEFAULT_CHUNK);
      set_mode_dicnum_builder(b, 2);
      set_option_dicnum_builder(b, 0);
      at_l13* a = set_file_dicnum_builder(b, sorted->buf) ? lst_tvf_atl13_buff(b) : nullptr;
      if (a) {
        fsobject* fso = fso_from_at_l13(a);
        if (!fso) free_at_l13(a);
        else if (!(e = new_expander(fso, 0))) release_or_destroy_fso(fso);
      }
      release_dicnum_builder(b, b->owner);
    }
  }
  free_d_string(sorted);
  return e;
}

qix_wildcard_expander* union_qix_wildcard_expander(qix_wildcard_expander* a, qix_wildcard_expander* b) {
  if (!a && !b) return nullptr;
  if (!a || !b) {
    qix_wildcard_expander* one = a ? a : b;
    one->refcount++;
    return one;
  }
  if (!a->automaton || !b->automaton) return nullptr;
  fsobject* united = union_fso(a->automaton, b->automaton);
  if (!united) return nullptr;
  gmnm_fso_buff(united, 1, nullptr, nullptr, nullptr);
  fsobject* pruned = prune_fso(united, 0);
  release_or_destroy_fso(united);
  if (!pruned) return nullptr;
  qix_wildcard_expander* e = new_expander(pruned, 1);
  if (!e) release_or_destroy_fso(pruned);
  return e;
}

void free_qix_wildcard_expander(qix_wildcard_expander* expander, int32_t owner) {
  if (!expander || (int32_t)expander->owner != owner) return;
  if (expander->refcount < 2) {
    if (expander->automaton) release_fso_for_owner(expander->automaton, owner);
    free_mem(expander);
    return;
  }
  expander->refcount--;
}

// ---- expansion

uint32_t pcre_expand_string_to_term_ids_qix_wildcard_expander(int_array* ids, const char* pattern, qix* index,
                                                              qix_query_context* context) {
  if (!ids || !pattern || !index) return 0;
  expansion_scan s{};
  s.ids = ids;
  s.limit = context ? context->expansion_limit : DEFAULT_EXPANSION_LIMIT;
  if (!choose_alphabets(&s, index, context)) return 0;
  // A pattern comes from the request: its length and its backtracking are bounded.
  if (strlen(pattern) > QIX_EXPANSION_PATTERN_MAX) return 0;
  regex* re = new_regex(pattern);
  if (!re) return 0;
  get_filter_regex(re, &s.filter);
  read_prefix_screen(pattern, &s.prefix);
  if (s.range_count) enter_range(&s, &s.ranges[0]);
  scan_limited_regex(re, next_term, &s, QIX_EXPANSION_MATCH_LIMIT, QIX_EXPANSION_DEPTH_LIMIT);
  free_regex(re);
  if (s.capped && context) context->expansion_notes |= QIX_EXPANSION_CAPPED;
  return s.found;
}
