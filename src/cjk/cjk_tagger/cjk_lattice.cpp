#include "cjk/cjk_tagger/cjk_lattice.h"

#include <string.h>

#include <initializer_list>

#include "cjk/cjk_tagger/cjk_candidates.h"
#include "cjk/cjk_tagger/token_analyses.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "morphology/analyzers/mdic_analyzer.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/stream/stream.h"

namespace {

// Cells of the grammar arrival cache (a power of 2).
constexpr uint32_t ARRIVAL_SLOTS = 4096;
constexpr uint32_t ARRIVAL_SHIFT = 64 - 12;  // the top 12 bits of a 64-bit product pick the cell
static_assert(ARRIVAL_SLOTS == 1u << (64 - ARRIVAL_SHIFT));
// Words per search item: lattice state, grammar state, path node, wildcard
// used, wildcard only, empty wildcard steps in a row.
constexpr uint32_t ITEM_WORDS = 6;

// Appends text at out's length; false when no memory.
bool append_text(d_string* out, const char* text) {
  const uint64_t n = strlen(text), before = out->len;
  append_bytes_d_string(out, text, n);
  return out->len == before + n;
}

// Appends "/text/" with '/' and '\' escaped; false when no memory.
bool append_escaped_slashed(d_string* out, const char* text) {
  uint64_t expected = out->len + 2;
  append_char_d_string(out, '/');
  for (const char* p = text; *p; p++) {
    if (*p == '/' || *p == '\\') {
      append_char_d_string(out, '\\');
      expected++;
    }
    append_char_d_string(out, *p);
    expected++;
  }
  append_char_d_string(out, '/');
  return out->len == expected;
}

// Appends the spelling "root:tags " at the spellings' end in one step (the
// lattice is rebuilt for every sentence, so this is a hot path); false when
// no memory.
bool append_analysis(d_string* out, const char* root, const char* tags) {
  const size_t lr = strlen(root), lt = strlen(tags);
  const uint64_t at = out->len, len = at + lr + lt + 2;
  if (!reserve_factor_d_string(out, len + 1, 2.0f)) return false;
  char* p = out->buf + at;
  memcpy(p, root, lr);
  p += lr;
  *p++ = ':';
  memcpy(p, tags, lt);
  p += lt;
  *p++ = ' ';
  *p = 0;
  set_len_d_string(out, len);
  return true;
}

// Ends spelling j of token i at the spellings' end (an empty spelling is no
// path and is dropped): its bytes' arrivals and the next spelling's start.
// false when no memory or when the states would not fit in 31 bits.
bool end_spelling(lattice_work* w, uint32_t* spells, uint32_t i) {
  const uint32_t j = *spells;
  const uint64_t start = (uint64_t)get_int_array(w->spell_start, j);
  const uint64_t end = w->spellings->len;
  if (end == start) return true;
  if (end + w->n + 2 > (uint64_t)INT32_MAX) return false;
  if (!set_int_array(w->spell_start, j + 1, (int32_t)end) || !reserve_doubling_int_array(w->arrive, (uint32_t)end))
    return false;
  // Only the last byte is marked; the bytes before it are 0 already.
  w->arrive->items[end - 1] = (int32_t)(i + 1);
  *spells = j + 1;
  w->spell_count = j + 1;
  return true;
}

// Token i's spellings in the order of their first bytes (equal bytes in the
// spellings' order) into boundary_order.
bool order_boundary(lattice_work* w, uint32_t i) {
  const uint32_t from = (uint32_t)get_int_array(w->token_spell, i);
  const uint32_t to = (uint32_t)get_int_array(w->token_spell, i + 1);
  if (to == from) return true;
  if (!reserve_doubling_int_array(w->boundary_order, to)) return false;
  int32_t* order = w->boundary_order->items;
  const int32_t* start = w->spell_start->items;
  const uint8_t* bytes = (const uint8_t*)w->spellings->buf;
  for (uint32_t o = from; o < to; o++) {
    const int32_t j = (int32_t)o;
    const uint8_t c = bytes[start[j]];
    uint32_t at = o;
    while (at > from && bytes[start[order[at - 1]]] > c) {
      order[at] = order[at - 1];
      at--;
    }
    order[at] = j;
  }
  return true;
}

// The arrival of state's first transition labelled label, or none.
uint32_t arrival_by_label(fsobject* fso, fso_iter* it, uint32_t state, uint32_t label) {
  if (fso->firstTransLetX) {
    fso_iter* t = fso->firstTransLetX(fso, it, state, label, 0);
    return t ? fso->arrStateX(fso, t) : QB_ABSENT;
  }
  for (fso_iter* t = fso->firstTransX(fso, it, state); t; t = fso->nextTransX(fso, t))
    if (fso->labelX(fso, t, 0) == label) return fso->arrStateX(fso, t);
  return QB_ABSENT;
}

// The grammar's arrivals already looked up in this search, by (state, label):
// the search asks for the same few states over and over, and a lookup walks
// the state's transitions. Entries of an older search carry an older stamp.
// The lookup that fills a cell stays out of line; a hit costs a few
// instructions, which matters at two lookups per lattice byte.
__attribute__((noinline)) uint32_t fill_arrival(uint32_t* entry, uint32_t stamp, fsobject* grammar, fso_iter* it,
                                                uint32_t state, uint32_t label) {
  const uint32_t arrival = arrival_by_label(grammar, it, state, label);
  entry[0] = stamp;
  entry[1] = state;
  entry[2] = label;
  entry[3] = arrival;
  return arrival;
}

inline uint32_t cached_arrival(lattice_work* w, fsobject* grammar, fso_iter* it, uint32_t state, uint32_t label) {
  const uint32_t slot = (uint32_t)((((uint64_t)state << 32 | label) * 0x9E3779B97F4A7C15ull) >> ARRIVAL_SHIFT);
  uint32_t* entry = w->arrivals + 4 * slot;
  if (entry[0] == w->stamp && entry[1] == state && entry[2] == label) return entry[3];
  return fill_arrival(entry, w->stamp, grammar, it, state, label);
}

// A new node of the path tree: byte c after node parent. Its number, or none
// when no memory.
inline uint32_t new_node(lattice_work* w, uint32_t* nodes, uint32_t parent, uint32_t c) {
  const uint32_t k = *nodes;
  if ((k >= w->node_parent->size && !reserve_doubling_int_array(w->node_parent, k + 1)) ||
      (k >= w->node_byte->size && !reserve_doubling_int_array(w->node_byte, k + 1)))
    return QB_ABSENT;
  w->node_parent->items[k] = (int32_t)parent;
  w->node_byte->items[k] = (int32_t)c;
  *nodes = k + 1;
  return k;
}

bool push(int_array* stack, uint32_t* depth, uint32_t l, uint32_t g, uint32_t node, uint32_t w, uint32_t only,
          uint32_t empty_steps) {
  uint32_t at = *depth * ITEM_WORDS;
  if (at + ITEM_WORDS > stack->size && !reserve_doubling_int_array(stack, at + ITEM_WORDS)) return false;
  int32_t* item = stack->items + at;
  item[0] = (int32_t)l;
  item[1] = (int32_t)g;
  item[2] = (int32_t)node;
  item[3] = (int32_t)w;
  item[4] = (int32_t)only;
  item[5] = (int32_t)empty_steps;
  (*depth)++;
  return true;
}

// The bytes of the path ending at node, oldest first.
void path_text(d_string* out, lattice_work* w, uint32_t node) {
  uint64_t len = 0;
  for (uint32_t k = node; k != QB_ABSENT; k = (uint32_t)get_int_array(w->node_parent, k)) len++;
  reset_reserve_d_string(out, len + 1);
  set_len_d_string(out, len);
  uint64_t i = len;
  for (uint32_t k = node; k != QB_ABSENT; k = (uint32_t)get_int_array(w->node_parent, k))
    out->buf[--i] = (char)get_int_array(w->node_byte, k);
  out->buf[len] = 0;
}

}  // namespace

const char* token_class_cjk(uint32_t token_type, const char* text) {
  switch (token_type) {
    case 4: return "NUMBER";
    case 5: return "PUNC";
    case 6: return "NEWLINE";
    case 7: return "FILE";
    case 8: return "URL";
    case 9: return "DATE";
    case 10: return "TIME";
    default: break;
  }
  for (const unsigned char* p = (const unsigned char*)text; *p; p++)
    if (*p >= 128) return "DEFAULT";
  return "ASCII";
}

lattice_work* new_lattice_work(void) {
  lattice_work* w = (lattice_work*)alloc_zeroed_mem(sizeof(lattice_work));
  if (!w) return nullptr;
  w->scratch = new_d_string(100);
  w->stack = new_int_array(60);
  w->node_parent = new_int_array(100);
  w->node_byte = new_int_array(100);
  w->path = new_d_string(100);
  w->candidates = new_candidate_set();
  w->analyses = new_token_analyses();
  w->first = new_int_array(16);
  w->count = new_int_array(16);
  w->preferred = new_int_array(16);
  w->spellings = new_d_string(256);
  w->spell_start = new_int_array(64);
  w->token_spell = new_int_array(16);
  w->boundary_order = new_int_array(64);
  w->arrive = new_int_array(256);
  w->arrivals = (uint32_t*)alloc_zeroed_mem(4 * ARRIVAL_SLOTS * sizeof(uint32_t));
  if (!w->scratch || !w->stack || !w->node_parent || !w->node_byte || !w->path || !w->candidates ||
      !w->analyses || !w->first || !w->count || !w->preferred || !w->spellings || !w->spell_start || !w->token_spell ||
      !w->boundary_order || !w->arrive || !w->arrivals) {
    free_lattice_work(w);
    return nullptr;
  }
  return w;
}

void free_lattice_work(lattice_work* w) {
  if (!w) return;
  for (d_string* s : {w->scratch, w->path, w->spellings})
    if (s) free_d_string(s);
  for (int_array* a : {w->stack, w->node_parent, w->node_byte, w->first, w->count, w->preferred, w->spell_start, w->token_spell,
                       w->boundary_order, w->arrive})
    if (a) free_array(a);
  free_candidate_set(w->candidates);
  free_token_analyses(w->analyses);
  if (w->arrivals) free_mem(w->arrivals);
  free_mem(w);
}

bool build_token_lattice(const d_strings* texts, const d_strings* classes, uint32_t n, mdic_analyzer* analyzer,
                         lattice_work* w) {
  // The last bytes of the previous lattice's spellings are unmarked: arrive
  // is all 0 again.
  int32_t* arrive = w->arrive->items;
  const int32_t* ends = w->spell_start->items + 1;
  for (uint32_t j = 0; j < w->spell_count; j++) arrive[ends[j] - 1] = 0;
  w->spell_count = 0;
  w->n = n;
  reset_d_string(w->spellings);
  begin_sentence_token_analyses(w->analyses, analyzer);
  uint32_t spells = 0;
  bool ok = set_int_array(w->spell_start, 0, 0) && set_int_array(w->token_spell, 0, 0);
  d_string* out = w->spellings;
  for (uint32_t i = 0; ok && i < n; i++) {
    const char* text = get_d_strings(nullptr, texts, i);
    bool stored = false;
    const token_run run = find_token_analyses(w->analyses, analyzer, text, &stored);
    ok = stored && set_int_array(w->first, i, (int32_t)run.first) && set_int_array(w->count, i, (int32_t)run.count) &&
         set_int_array(w->preferred, i, (int32_t)run.preferred);
    if (ok && run.count == 0)
      ok = append_escaped_slashed(out, text) && append_text(out, ":/") &&
           append_text(out, get_d_strings(nullptr, classes, i)) && append_text(out, "/ ") &&
           end_spelling(w, &spells, i);
    for (uint32_t k = run.first; ok && k < run.first + run.count; k++)
      ok = append_analysis(out, get_d_strings(nullptr, run.roots, k), get_d_strings(nullptr, run.tags, k)) &&
           end_spelling(w, &spells, i);
    ok = ok && set_int_array(w->token_spell, i + 1, (int32_t)spells) && order_boundary(w, i);
  }
  if (!ok) w->n = 0;
  return ok;
}

const char* spelling_token_lattice(const lattice_work* w, uint32_t i, uint32_t k, uint32_t* length) {
  if (i >= w->n) return nullptr;
  const uint32_t o = (uint32_t)get_int_array(w->token_spell, i) + k;
  if (o >= (uint32_t)get_int_array(w->token_spell, i + 1)) return nullptr;
  const uint32_t j = (uint32_t)get_int_array(w->boundary_order, o);
  const uint32_t start = (uint32_t)get_int_array(w->spell_start, j);
  *length = (uint32_t)get_int_array(w->spell_start, j + 1) - start;
  return w->spellings->buf + start;
}

uint32_t match_gram_lattice(int_array* tokens, d_strings* info, fsobject* grammar, lattice_work* w) {
  const uint32_t n = w->n;
  if (n == 0 || !grammar) return 0;
  candidate_set* cs = w->candidates;
  clear_candidate_set(cs);
  fso_iter* git = grammar->getTransX(grammar);
  uint32_t result = 0;
  // A run of '*' steps that read nothing and is longer than the grammar has
  // states must go round a cycle of '*' transitions: it is not followed.
  uint32_t empty_step_limit = grammar->nb_states + 1;
  // A new stamp for this search's cached arrivals unless it goes on with the
  // text and grammar of the last one (the tagger, whose member the grammar
  // is, stays as it is while it tags a text). After a wrap, stamp 0 is never
  // used and every entry is cleared.
  if (!w->same_text || w->stamp_grammar != grammar) {
    if (++w->stamp == 0) {
      memset(w->arrivals, 0, 4 * ARRIVAL_SLOTS * sizeof(uint32_t));
      w->stamp = 1;
    }
    w->stamp_grammar = grammar;
  }
  const uint8_t* bytes = (const uint8_t*)w->spellings->buf;
  const int32_t* arrive = w->arrive->items;
  const int32_t* spell_start = w->spell_start->items;
  const int32_t* token_spell = w->token_spell->items;
  const int32_t* order = w->boundary_order->items;
  // The state reached by reading byte b.
  const uint32_t inner = n + 2;
  auto after = [&](uint32_t b) -> uint32_t {
    const int32_t a = arrive[b];
    return a ? (uint32_t)a : inner + b;
  };
  if (cs && git) {
    for (uint32_t s = 0; s < n; s++) {
      uint32_t nodes = 0;
      uint32_t depth = 0;
      if (!push(w->stack, &depth, s, 0, QB_ABSENT, 0, 0, 0)) break;
      while (depth > 0) {
        depth--;
        const int32_t* item = w->stack->items + depth * ITEM_WORDS;  // pushed, so within the stack
        uint32_t l = (uint32_t)item[0];
        uint32_t g = (uint32_t)item[1];
        uint32_t node = (uint32_t)item[2];
        const uint32_t wild = (uint32_t)item[3];
        const uint32_t only = (uint32_t)item[4];
        uint32_t empties = (uint32_t)item[5];
        uint32_t star = QB_ABSENT;
        bool alive = true;
        // Inside a spelling a lattice state has one transition; without a '*'
        // to branch on, the one item it would push is the next one taken, so
        // the walk goes on here, byte by byte, as long as that holds.
        for (;;) {
          uint32_t lattice_type = l <= n ? l : 0;  // boundary k is of type k
          if (lattice_type != 0 && grammar->stateType(grammar, g) != 0) {
            path_text(w->path, w, node);
            add_candidate(cs, s, lattice_type, w->path->buf, wild);
          }
          star = cached_arrival(w, grammar, git, g, '*');
          if (l <= n || star != QB_ABSENT || only) break;
          const uint32_t b = l - n - 1;
          const uint32_t c = bytes[b];
          const uint32_t g2 = cached_arrival(w, grammar, git, g, c);
          const uint32_t k = g2 == QB_ABSENT ? QB_ABSENT : new_node(w, &nodes, node, c);
          if (k == QB_ABSENT) {
            alive = false;
            break;
          }
          l = after(b);
          g = g2;
          node = k;
          empties = 0;
        }
        if (!alive) continue;
        // One transition of the lattice: byte c to state next.
        auto follow = [&](uint32_t c, uint32_t next) {
          uint32_t shared = QB_ABSENT;  // the one node for c of this transition
          auto node_for_c = [&]() -> uint32_t {
            if (shared == QB_ABSENT) shared = new_node(w, &nodes, node, c);
            return shared;
          };
          if (!only) {
            uint32_t g2 = cached_arrival(w, grammar, git, g, c);
            if (g2 != QB_ABSENT) {
              uint32_t k = node_for_c();
              if (k != QB_ABSENT) push(w->stack, &depth, next, g2, k, wild, 0, 0);
            }
          }
          if (star != QB_ABSENT) {
            if (empties < empty_step_limit) push(w->stack, &depth, l, star, node, 1, 0, empties + 1);
            if (c != ' ' && c != '/' && c != ':') {
              uint32_t k = node_for_c();
              if (k != QB_ABSENT) {
                push(w->stack, &depth, next, g, k, 1, 1, 0);
                push(w->stack, &depth, next, star, k, 1, 0, 0);
              }
            }
          }
        };
        if (l < n) {
          for (int32_t o = token_spell[l]; o < token_spell[l + 1]; o++) {
            const int32_t b = spell_start[order[o]];
            follow(bytes[b], after((uint32_t)b));
          }
        } else if (l > n) {
          const uint32_t b = l - n - 1;
          follow(bytes[b], after(b));
        }
      }
      // The path tree of this start position is done: the next one reuses its nodes from 0.
    }
    result = select_candidates(tokens, info, cs);
  }
  if (git) grammar->freeTransX(grammar, git);
  return result;
}
