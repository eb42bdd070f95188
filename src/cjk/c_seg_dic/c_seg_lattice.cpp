// Segmentation of 16-bit text with a c_seg_dic: per sentence a lattice of
// dictionary-word edges (cost 1), one-character default edges (cost 1000)
// and ASCII-run edges (cost 1), its cheapest path, and the tokens of each
// path edge.
//
// Every edge leads forward, so the cheapest path is found in one pass over
// the nodes in order. Where two predecessors give a node the same distance,
// the one with the smaller distance of its own wins, then the lower node:
// the choice a search settling the nearest node first (ties: the lowest)
// would make.
#include <string.h>

#include "cjk/c_seg_dic/c_seg_dic.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_label_index.h"
#include "automata/fsobject/fso_match.h"
#include "automata/fsobject/fsobject.h"
#include "cjk/tokenizer_files/u_tokenizer_loader.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/dstrings/d_ustring.h"
#include "base/error/error.h"
#include "base/runtime/wrappers.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/utf8/utf8.h"

namespace {

constexpr uint32_t NO_VALUE = QB_ABSENT;
// Distance of a node no path reaches yet.
constexpr uint32_t FAR = 0xFFFFFFFFu;
constexpr uint32_t WORD_COST = 1;
constexpr uint32_t CHAR_COST = 1000;

inline uint32_t at(const int_array* a, uint32_t i) { return (uint32_t)a->items[i]; }
inline void put(int_array* a, uint32_t i, uint32_t v) { a->items[i] = (int32_t)v; }

// Appends one token; false when no memory.
bool add_token(c_seg_tokens* k, uint32_t start, uint32_t end, uint32_t type, const char* tag) {
  const uint32_t i = k->count;
  if (!set_int_array(k->starts, i, (int32_t)start) || !set_int_array(k->ends, i, (int32_t)end) ||
      !set_int_array(k->types, i, (int32_t)type))
    return false;
  if (append_d_strings(k->tags, tag) == QB_ABSENT) return false;
  k->count = i + 1;
  return true;
}

// Relaxes the edge p -> q of cost c and value v.
inline void relax(c_seg_tokens* k, uint32_t p, uint32_t q, uint32_t c, uint32_t v) {
  const uint32_t dp = at(k->distance, p);
  const uint64_t sum = (uint64_t)dp + c;
  if (sum >= FAR) return;
  const uint32_t dq = at(k->distance, q);
  if (sum < dq || (sum == dq && dp < at(k->distance, at(k->previous, q)))) {
    put(k->distance, q, (uint32_t)sum);
    put(k->previous, q, p);
    put(k->in_value, q, v);
  }
}

bool reserve_nodes(c_seg_tokens* k, uint32_t nodes) {
  return reserve_int_array(k->distance, nodes) && reserve_int_array(k->previous, nodes) &&
         reserve_int_array(k->in_value, nodes);
}

void start_search(c_seg_tokens* k, uint32_t nodes) {
  for (uint32_t i = 0; i < nodes; i++) {
    put(k->distance, i, FAR);
    put(k->previous, i, 0);
    put(k->in_value, i, NO_VALUE);
  }
  put(k->distance, 0, 0);
}

// Every dictionary word in the sentence's UTF-8 bytes: start and last byte
// into matches, the final state's value into values (what
// find_matches_with_values_fso finds with FSO_MATCH_ALL); their number.
uint32_t find_words(c_seg_dic* d, c_seg_tokens* k, uint32_t bytes) {
  fsobject* a = d->automaton;
  const fso_label_index* x = d->index;
  const fso_props* props = a->props(a);
  if (!fits_fso_label_index(x, a) || props->start_anchor || props->end_anchor)
    return find_matches_with_values_fso(k->matches, k->values, k->utf8->buf, a, FSO_MATCH_ALL);
  const uint8_t* text = (const uint8_t*)k->utf8->buf;
  uint32_t count = 0;
  for (uint32_t i = 0; i < bytes; i++) {
    uint32_t state = 0;
    for (uint32_t e = i; e < bytes; e++) {
      state = arrival_fso_label_index(x, state, text[e]);
      if (state == QB_ABSENT) break;
      if (const uint32_t value = value_fso_label_index(x, state)) {
        set_int_array(k->matches, 2 * count, (int32_t)i);
        set_int_array(k->matches, 2 * count + 1, (int32_t)e);
        set_int_array(k->values, count, (int32_t)value);
        count++;
      }
    }
  }
  return count;
}

// Builds the sentence's edges over its n units; false when no memory.
bool build_edges(c_seg_dic* d, c_seg_tokens* k, const uint16_t* u, uint32_t n) {
  clear_d_string(k->utf8);
  if (!reserve_int_array(k->byte_unit, n * 3 + 1)) return false;
  utf16_to_utf8_d_string_with_pos_len(k->byte_unit, k->utf8, u, n);
  const uint32_t bytes = (uint32_t)k->utf8->len;
  const uint32_t found = bytes ? find_words(d, k, bytes) : 0;
  if (!reserve_int_array(k->covered, n + 1) || !reserve_int_array(k->first_edge, n + 1)) return false;
  memset(k->covered->items, 0, (size_t)(n + 1) * sizeof(int32_t));
  // A match is usable when its start byte lies in a unit other than 0 or is
  // byte 0, and its end byte lies in a unit other than 0 or is one of the
  // first three bytes.
  auto usable = [&](uint32_t m, uint32_t* su, uint32_t* eu) {
    const uint32_t sb = at(k->matches, 2 * m), eb = at(k->matches, 2 * m + 1);
    if (sb > eb || eb >= bytes) return false;
    *su = at(k->byte_unit, sb);
    *eu = at(k->byte_unit, eb);
    return (*su != 0 || sb == 0) && (*eu != 0 || eb <= 2) && *su <= *eu && *eu < n;
  };
  for (uint32_t m = 0; m < found; m++) {
    uint32_t su, eu;
    if (usable(m, &su, &eu))
      for (uint32_t p = su; p <= eu; p++) put(k->covered, p, 1);
  }
  uint32_t edges = 0, m = 0;
  auto add_edge = [&](uint32_t to, uint32_t cost, uint32_t value) {
    if (!set_int_array(k->edge_end, edges, (int32_t)to) || !set_int_array(k->edge_cost, edges, (int32_t)cost) ||
        !set_int_array(k->edge_value, edges, (int32_t)value))
      return false;
    edges++;
    return true;
  };
  for (uint32_t p = 0; p < n;) {
    put(k->first_edge, p, edges);
    if (at(k->covered, p) || u[p] >= 128) {
      bool one_unit = false;
      for (; m < found; m++) {
        const uint32_t sb = at(k->matches, 2 * m);
        if (sb < bytes && at(k->byte_unit, sb) > p) break;
        uint32_t su, eu;
        if (!usable(m, &su, &eu) || su != p) continue;
        if (!add_edge(eu + 1, WORD_COST, at(k->values, m))) return false;
        if (eu == su) one_unit = true;
      }
      if (!one_unit && !add_edge(p + 1, CHAR_COST, NO_VALUE)) return false;
      p++;
      continue;
    }
    uint32_t q = p + 1;
    while (q < n && !at(k->covered, q) && u[q] < 128) q++;
    if (!add_edge(q, WORD_COST, NO_VALUE)) return false;
    for (uint32_t r = p + 1; r < q; r++) put(k->first_edge, r, edges);
    p = q;
  }
  put(k->first_edge, n, edges);
  return true;
}

// The cheapest path of the sentence into k->path (start node, end node,
// value per edge, last edge first); returns the number of path edges.
uint32_t cheapest_path(c_seg_tokens* k, uint32_t n) {
  start_search(k, n + 1);
  for (uint32_t p = 0; p < n; p++) {
    if (at(k->distance, p) == FAR) continue;
    for (uint32_t e = at(k->first_edge, p); e < at(k->first_edge, p + 1); e++)
      relax(k, p, at(k->edge_end, e), at(k->edge_cost, e), at(k->edge_value, e));
  }
  uint32_t count = 0;
  for (uint32_t node = n; node > 0;) {
    // Every node has an edge to a later one; a node left unreached (only
    // when distances saturate) falls back to a one-unit step.
    uint32_t from = at(k->distance, node) == FAR ? node - 1 : at(k->previous, node);
    uint32_t value = at(k->distance, node) == FAR ? NO_VALUE : at(k->in_value, node);
    if (from >= node) from = node - 1;
    if (!set_int_array(k->path, 3 * count, (int32_t)from) || !set_int_array(k->path, 3 * count + 1, (int32_t)node) ||
        !set_int_array(k->path, 3 * count + 2, (int32_t)value))
      return count;
    count++;
    node = from;
  }
  return count;
}

// Emits the sub-tokens of the ASCII run at absolute units s..e.
bool emit_run(c_seg_dic* d, c_seg_tokens* k, const uint16_t* text, uint32_t s, uint32_t e) {
  tokenizer_o* sub = d->sub_tokenizer;
  if (!sub) return true;
  clear_d_string(k->run);
  for (uint32_t p = s; p <= e; p++) append_char_d_string(k->run, (char)(text[p] & 0xFF));
  if (k->sub_state && k->sub_owner != sub) {
    if (k->sub_owner && k->sub_owner->free_state) k->sub_owner->free_state(k->sub_owner, k->sub_state, 0);
    k->sub_state = nullptr;
  }
  if (!k->sub_state) {
    k->sub_state = new_state_tokenizer_o(sub);
    k->sub_owner = sub;
    if (!k->sub_state) return false;
  }
  const uint32_t last = e - s;
  for (tkzo_state* t = first_token_tokenizer_o(sub, k->sub_state, k->run->buf); t;
       t = next_token_tokenizer_o(sub, k->sub_state, k->run->buf)) {
    if (t->start > last) continue;
    const uint32_t end = t->end < last ? t->end : last;
    if (end < t->start) continue;
    const char* tag = t->token_type == TOKEN_TYPE_PUNCT ? "Punct" : "ASCII";
    if (!add_token(k, s + t->start, s + end, t->token_type, tag)) return false;
  }
  return true;
}

// Emits the word at sentence units a..b (absolute start base + a) cut by the
// split search: each piece with the tag of its value.
bool emit_split(c_seg_dic* d, c_seg_tokens* k, uint32_t base, uint32_t a, uint32_t b) {
  const uint32_t pieces = split_word_c_seg_dic(k, a, b);
  for (uint32_t i = pieces; i-- > 0;) {
    const uint32_t ps = at(k->pieces, 3 * i), pe = at(k->pieces, 3 * i + 1), pv = at(k->pieces, 3 * i + 2);
    if (!add_token(k, base + a + ps, base + a + pe, TOKEN_TYPE_SIMPLE_WORD, tag_of_value_c_seg_dic(d, pv)))
      return false;
  }
  return true;
}

// Reads a compound description into k->lengths and k->subtags; returns the
// number of lengths.
uint32_t parse_compound(c_seg_tokens* k, const char* tag, uint32_t* tag_count) {
  uint32_t lengths = 0;
  const char* p = tag;
  bool bar = false;
  for (;;) {
    uint32_t value = 0;
    bool digits = false;
    for (; *p >= '0' && *p <= '9'; p++) {
      value = value > 100000000 ? value : value * 10 + (uint32_t)(*p - '0');
      digits = true;
    }
    if (digits && set_int_array(k->lengths, lengths, (int32_t)value)) lengths++;
    if (*p == '/') {
      p++;
    } else if (*p == '|') {
      p++;
      bar = true;
      break;
    } else if (*p == 0) {
      report_error_text(ERR_ERROR, "wrong format, miss ,");
      break;
    } else {
      report_error_text(ERR_ERROR, "wrong format, miss / or |");
      p++;
    }
  }
  clear_d_strings(k->subtags);
  uint32_t tags = 0;
  while (bar) {
    clear_d_string(k->tag);
    for (; *p && *p != '/'; p++)
      if (*p != ' ') append_char_d_string(k->tag, *p);
    append_d_strings(k->subtags, k->tag->buf ? k->tag->buf : "");
    tags++;
    if (*p != '/') break;
    p++;
  }
  if (tags != lengths) report_error_text(ERR_ERROR, "nb not match");
  *tag_count = tags;
  return lengths;
}

// Emits the sub-tokens of a compound word at sentence units a..b; none
// starts past the word, and the last ends at its end.
bool emit_compound(c_seg_dic* d, c_seg_tokens* k, uint32_t base, uint32_t a, uint32_t b, const char* tag) {
  uint32_t tags = 0;
  const uint32_t n = parse_compound(k, tag, &tags);
  uint32_t offset = a;
  for (uint32_t i = 0; i < n && offset <= b; i++) {
    const uint32_t length = at(k->lengths, i);
    uint32_t end = offset + length - 1;
    if (length == 0 && i + 1 < n) continue;
    if (i + 1 == n || length > b - offset) end = b;
    const char* sub_tag = i < tags ? get_d_strings(nullptr, k->subtags, i) : "";
    bool ok;
    if (d->split && end - offset + 1 >= 4) {
      ok = emit_split(d, k, base, offset, end);
    } else {
      ok = add_token(k, base + offset, base + end, TOKEN_TYPE_SIMPLE_WORD, sub_tag);
    }
    if (!ok) return false;
    offset = end + 1;
  }
  return true;
}

// Emits the tokens of the path edge over sentence units a..b.
bool emit_edge(c_seg_dic* d, c_seg_tokens* k, const uint16_t* text, uint32_t base, uint32_t a, uint32_t b,
               uint32_t value) {
  const uint32_t s = base + a, e = base + b;
  if (value == NO_VALUE) {
    if (e > s || text[s] < 128) return emit_run(d, k, text, s, e);
    if (k->count > 0 && strcmp(get_d_strings(nullptr, k->tags, k->count - 1), "UNKNOWN") == 0) {
      put(k->ends, k->count - 1, e);
      return true;
    }
    return add_token(k, s, e, TOKEN_TYPE_UNKNOWN, "UNKNOWN");
  }
  const char* tag = tag_of_value_c_seg_dic(d, value);
  if (tag[0] >= '0' && tag[0] <= '9') {
    // The description lives in the dictionary's tag list, which nothing
    // rewrites while the sentence is emitted.
    return emit_compound(d, k, base, a, b, tag);
  }
  if (d->split && b - a + 1 >= 4) return emit_split(d, k, base, a, b);
  return add_token(k, s, e, TOKEN_TYPE_SIMPLE_WORD, tag);
}

}  // namespace

uint32_t split_word_c_seg_dic(c_seg_tokens* k, uint32_t a, uint32_t b) {
  if (!k || b < a) return 0;
  const uint32_t m = b - a + 1;
  if (!reserve_nodes(k, m + 1)) return 0;
  start_search(k, m + 1);
  for (uint32_t p = 0; p < m; p++) {
    if (at(k->distance, p) == FAR) continue;
    for (uint32_t e = at(k->first_edge, a + p); e < at(k->first_edge, a + p + 1); e++) {
      const uint32_t to = at(k->edge_end, e);
      if (to <= a + p || to - a > m) continue;
      const uint32_t q = to - a, length = q - p, cost = at(k->edge_cost, e);
      relax(k, p, q, length == 1 ? 2 * cost : (length - 1) * cost, at(k->edge_value, e));
    }
  }
  uint32_t count = 0, node = m;
  while (node > 0 && at(k->distance, node) != FAR && at(k->in_value, node) != NO_VALUE &&
         node - at(k->previous, node) > 1) {
    const uint32_t from = at(k->previous, node);
    if (!set_int_array(k->pieces, 3 * count, (int32_t)from) ||
        !set_int_array(k->pieces, 3 * count + 1, (int32_t)(node - 1)) ||
        !set_int_array(k->pieces, 3 * count + 2, (int32_t)at(k->in_value, node)))
      return count;
    count++;
    node = from;
  }
  if (node == 0) return count;
  if (!set_int_array(k->pieces, 3 * count, 0) || !set_int_array(k->pieces, 3 * count + 1, (int32_t)(node - 1)) ||
      !set_int_array(k->pieces, 3 * count + 2, (int32_t)NO_VALUE))
    return count;
  return count + 1;
}

uint32_t segment_c_seg_dic(c_seg_dic* d, c_seg_tokens* k, const uint16_t* text) {
  if (!k) return 0;
  k->count = 0;
  k->cursor = 0;
  clear_d_strings(k->tags);
  if (!d || !d->automaton || !text) return 0;
  uint32_t base = 0;
  for (;;) {
    const uint32_t n = first_sentence_d_ustring(k->sentence, text + base);
    if (n == 0 || k->sentence->length != n) break;
    const uint16_t* u = k->sentence->units;
    if (!build_edges(d, k, u, n) || !reserve_nodes(k, n + 1)) break;
    const uint32_t edges = cheapest_path(k, n);
    bool ok = true;
    for (uint32_t i = edges; ok && i-- > 0;) {
      const uint32_t from = at(k->path, 3 * i), to = at(k->path, 3 * i + 1), value = at(k->path, 3 * i + 2);
      ok = emit_edge(d, k, text, base, from, to - 1, value);
    }
    if (!ok) break;
    base += n;
  }
  return k->count;
}
