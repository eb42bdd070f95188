// The lexer record, the scanner record and scanning.
#include "parsekit/lexer/qlex.h"

#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "automata/at_dir_13/at_dir_13.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"

namespace {

constexpr uint32_t TOKEN_TEXT_CAPACITY = 100;
// Records of a region (a parser's, one per token of a text) start smaller and
// grow as their texts need.
constexpr uint32_t POOL_TOKEN_TEXT_CAPACITY = 16;
// Iterators of at most this many bytes live on the scanning frame.
constexpr uint32_t FRAME_ITERATOR_BYTES = 64;

// The longest match found by one walk of a state's automaton.
struct match {
  uint32_t action;  // 0: none
  uint32_t end;     // offset one past the match
};

// Walks a direct-index automaton's cells (values of type V) from offset over
// text: two array reads per byte.
template <typename V>
match walk_cells(const qlex_cells& d, const V* values, const char* text, uint32_t offset, uint32_t actions) {
  match m = {0, 0};
  const uint8_t* check = d.check;
  const uint8_t terminal = d.terminal_label, empty = d.empty_marker;
  const uint32_t last_base = d.last_base;
  // Offsets are taken from the position when a match is recorded, so the
  // byte loops move one pointer only.
  const uint8_t* const start = (const uint8_t*)text;
  const uint8_t* p = start + offset;
  uint32_t base = 0;
  // An action v counts when 1 <= v < actions (one unsigned comparison).
  const uint32_t valid = actions ? actions - 1 : 0;
  if (offset != 0 && check[terminal] == terminal && values[terminal] - 1u < valid) m = {values[terminal], offset};
  for (;;) {
    uint8_t c = *p;
    if (check[base + c] != c || c == 0 || c == empty || c == terminal) break;
    uint32_t next = values[base + c];
    if (next > last_base) break;
    p++;
    if (next == base) {
      if (base == d.loop_base) {
        // The automaton's widest loop: its bytes are one bit set.
        while ((d.loop[*p >> 6] >> (*p & 63)) & 1) p++;
      } else {
        // A state that loops on its own bytes ([0-9]+, [^"]+): its cells
        // stay the same while the bytes do, so the run is read without the
        // load of one byte's cell waiting on the last one's.
        for (;;) {
          c = *p;
          if (check[base + c] != c || c == 0 || c == empty || c == terminal || values[base + c] != base) break;
          p++;
        }
      }
    }
    base = next;
    if (check[base + terminal] == terminal && values[base + terminal] - 1u < valid)
      m = {values[base + terminal], (uint32_t)(p - start)};
  }
  return m;
}

// Walks any FSO through its band-0 label lookup.
match walk_fso(fsobject* fso, const char* text, uint32_t offset, uint32_t actions) {
  match m = {0, 0};
  alignas(8) uint8_t local[FRAME_ITERATOR_BYTES];
  fso_iter* it = fso->sizeTransX(fso) <= FRAME_ITERATOR_BYTES ? (fso_iter*)local : fso->getTransX(fso);
  if (!it || !fso->firstTransLetX) return m;
  uint32_t state = 0;
  const uint8_t* p = (const uint8_t*)text + offset;
  uint32_t at = offset;
  for (;;) {
    if (at != 0) {
      uint32_t v = fso->stateType(fso, state);
      if (v != 0 && v < actions) m = {v, at};
    }
    if (*p == 0) break;
    fso_iter* t = fso->firstTransLetX(fso, it, state, *p, 0);
    if (!t) break;
    state = fso->arrStateX(fso, t);
    p++;
    at++;
  }
  if ((void*)it != (void*)local) fso->freeTransX(fso, it);
  return m;
}

inline bool in_set(const uint64_t* set, uint8_t c) { return (set[c >> 6] >> (c & 63)) & 1; }

// The longest match of a run state: what walk_cells finds, the bytes tested
// against two bit sets.
match walk_run(const qlex_cells& d, const char* text, uint32_t offset) {
  const uint8_t* p = (const uint8_t*)text + offset;
  if (!in_set(d.first, *p)) return {0, 0};
  const uint8_t* q = p + 1;
  while (in_set(d.rest, *q)) q++;
  return {d.run_action, offset + (uint32_t)(q - p)};
}

// The byte c leads from base to a state the walk goes on in: its base, else
// 100000000.
template <typename V>
uint32_t step(const qlex_cells& d, const V* values, uint32_t base, uint32_t c) {
  if (c == 0 || c == d.empty_marker || c == d.terminal_label || d.check[base + c] != c) return QB_ABSENT;
  uint32_t next = values[base + c];
  return next > d.last_base ? QB_ABSENT : next;
}

// The action a match ending in base gives (walk_cells' test), else 0.
template <typename V>
uint32_t accepted(const qlex_cells& d, const V* values, uint32_t base, uint32_t actions) {
  const uint32_t valid = actions ? actions - 1 : 0;
  uint8_t t = d.terminal_label;
  return d.check[base + t] == t && values[base + t] - 1u < valid ? values[base + t] : 0;
}

// Fills d's run when its automaton is one: a start state that accepts
// nothing, whose every byte leads to one state that accepts and whose every
// byte leads back to itself.
template <typename V>
void find_run(qlex_cells& d, const V* values, uint32_t actions) {
  if (accepted(d, values, 0, actions)) return;
  uint32_t loop = QB_ABSENT;
  uint64_t first[4] = {}, rest[4] = {};
  for (uint32_t c = 0; c < 256; c++) {
    uint32_t next = step(d, values, 0, c);
    if (next == QB_ABSENT) continue;
    if (next == 0 || (loop != QB_ABSENT && next != loop)) return;
    loop = next;
    first[c >> 6] |= (uint64_t)1 << (c & 63);
  }
  if (loop == QB_ABSENT) return;
  uint32_t action = accepted(d, values, loop, actions);
  if (!action) return;
  for (uint32_t c = 0; c < 256; c++) {
    uint32_t next = step(d, values, loop, c);
    if (next == QB_ABSENT) continue;
    if (next != loop) return;
    rest[c >> 6] |= (uint64_t)1 << (c & 63);
  }
  memcpy(d.first, first, sizeof first);
  memcpy(d.rest, rest, sizeof rest);
  d.run_action = action;
}

// Fills d's literal when its automaton accepts one text only: from the start
// state a chain of states with one way out each, accepting nothing, up to a
// state that accepts and has no way out.
template <typename V>
void find_literal(qlex_cells& d, const V* values, uint32_t actions) {
  uint32_t base = 0, length = 0;
  for (;;) {
    uint32_t out = QB_ABSENT, byte = 0;
    for (uint32_t c = 0; c < 256; c++) {
      uint32_t next = step(d, values, base, c);
      if (next == QB_ABSENT) continue;
      if (out != QB_ABSENT) return;
      out = next;
      byte = c;
    }
    uint32_t action = accepted(d, values, base, actions);
    if (out == QB_ABSENT) {
      if (!action || length == 0) return;
      d.literal_action = action;
      d.literal_length = length;
      return;
    }
    if (action || length == sizeof d.literal) return;
    d.literal[length++] = (uint8_t)byte;
    base = out;
  }
}

// Fills d's loop with the state, reachable from the start, that leads back
// to itself on the most bytes (none when no state loops on itself).
template <typename V>
bool find_loop(qlex_cells& d, const V* values, uint32_t nb_cells) {
  d.loop_base = QB_ABSENT;
  uint64_t* seen = (uint64_t*)alloc_zeroed_mem(((uint64_t)nb_cells / 64 + 1) * 8);
  uint32_t* todo = (uint32_t*)alloc_mem(((uint64_t)nb_cells + 1) * 4);
  if (!seen || !todo) {
    free_mem(seen);
    free_mem(todo);
    return false;
  }
  uint32_t pending = 0, best = 0;
  todo[pending++] = 0;
  seen[0] |= 1;
  while (pending) {
    uint32_t base = todo[--pending];
    uint32_t loops = 0;
    uint64_t set[4] = {};
    for (uint32_t c = 0; c < 256; c++) {
      uint32_t next = step(d, values, base, c);
      if (next == QB_ABSENT) continue;
      if (next == base) {
        loops++;
        set[c >> 6] |= (uint64_t)1 << (c & 63);
      } else if (!((seen[next >> 6] >> (next & 63)) & 1)) {
        seen[next >> 6] |= (uint64_t)1 << (next & 63);
        todo[pending++] = next;
      }
    }
    if (loops > best) {
      best = loops;
      d.loop_base = base;
      memcpy(d.loop, set, sizeof set);
    }
  }
  free_mem(seen);
  free_mem(todo);
  return true;
}

// The literal state's match: its bytes in order, or none.
inline match walk_literal(const qlex_cells& d, const char* text, uint32_t offset) {
  const uint8_t* p = (const uint8_t*)text + offset;
  // The NUL ending the text differs from every byte of a literal: the
  // comparison stops there.
  for (uint32_t i = 0; i < d.literal_length; i++)
    if (p[i] != d.literal[i]) return {0, 0};
  return {d.literal_action, offset + d.literal_length};
}

match longest_match(const qlex* lexer, uint32_t state, const char* text, uint32_t offset) {
  const qlex_cells& d = lexer->cells[state];
  if (d.literal_action) return walk_literal(d, text, offset);
  if (d.run_action) return walk_run(d, text, offset);
  if (!d.check) return walk_fso(lexer->states[state]->fso, text, offset, lexer->action_count);
  return d.wide ? walk_cells(d, d.wide, text, offset, lexer->action_count)
                : walk_cells(d, d.narrow, text, offset, lexer->action_count);
}

}  // namespace

qlex_token* new_qlex_token(void) {
  qlex_token* t = (qlex_token*)alloc_zeroed_mem(sizeof(qlex_token));
  if (!t) return nullptr;
  t->text = new_d_string(TOKEN_TEXT_CAPACITY);
  t->output = new_d_string(TOKEN_TEXT_CAPACITY);
  if (!t->text || !t->output) {
    free_d_string(t->text);
    free_d_string(t->output);
    free_mem(t);
    return nullptr;
  }
  t->text_start = t->current = "";
  return t;
}

qlex_token* new_pool_qlex_token(plmr* region) {
  qlex_token* t = (qlex_token*)plmr_alloc(region, sizeof(qlex_token));
  if (!t) return nullptr;
  memset(t, 0, sizeof(qlex_token));
  t->owner = -1;
  t->text = new_pool_d_string(POOL_TOKEN_TEXT_CAPACITY, region);
  t->output = new_pool_d_string(POOL_TOKEN_TEXT_CAPACITY, region);
  if (!t->text || !t->output) return nullptr;
  t->text_start = t->current = "";
  return t;
}

void free_qlex_token(qlex_token* t, int32_t owner) {
  if (!t || owner != t->owner) return;
  if (t->refcount >= 2) {
    t->refcount--;
    return;
  }
  free_d_string(t->text);
  free_d_string(t->output);
  free_mem(t);
}

uint32_t first_token_qlex(qlex_token* t, const char* text, const qlex* lexer) {
  t->text_start = t->current = text ? text : "";
  t->offset = 0;
  t->lexer_state = 0;
  t->empty_matches = 0;
  return next_token_qlex(t, lexer);
}

const char* output_text_qlex(const qlex* lexer, uint32_t output) {
  if (output >= lexer->output_count) return "";
  return lexer->pool + lexer->output_offsets[output];
}

uint32_t index_qlex(qlex* lexer) {
  qlex_cells* cells = (qlex_cells*)alloc_zeroed_mem(((uint64_t)lexer->state_count + 1) * sizeof(qlex_cells));
  if (!cells) return 0;
  for (uint32_t s = 0; s < lexer->state_count; s++) {
    fsobject* fso = lexer->states[s]->fso;
    const at_dir_13* d = fso->fso_type_code == FSO_AT_DIR_13 ? (const at_dir_13*)fso->inner : nullptr;
    if (!d || !base_in_at_dir_13(d, 0) || (!d->wide && !d->narrow)) continue;
    qlex_cells& c = cells[s];
    c.check = d->check;
    c.wide = d->wide;
    c.narrow = d->narrow;
    c.last_base = d->nb_cells - AT_DIR_13_SPAN;
    c.terminal_label = d->terminal_label;
    c.empty_marker = d->empty_marker;
    c.loop_base = QB_ABSENT;
    if (c.wide) find_run(c, c.wide, lexer->action_count);
    else find_run(c, c.narrow, lexer->action_count);
    if (c.run_action) continue;
    if (c.wide) find_literal(c, c.wide, lexer->action_count);
    else find_literal(c, c.narrow, lexer->action_count);
    if (c.literal_action) continue;
    if (!(c.wide ? find_loop(c, c.wide, d->nb_cells) : find_loop(c, c.narrow, d->nb_cells))) {
      free_mem(cells);
      return 0;
    }
  }
  free_mem(lexer->cells);
  lexer->cells = cells;
  return 1;
}

uint32_t next_token_qlex(qlex_token* t, const qlex* lexer) {
  for (;;) {
    if (t->lexer_state >= lexer->state_count || !lexer->cells) return 0;
    match m = longest_match(lexer, t->lexer_state, t->text_start, t->offset);
    if (m.action == 0) return 0;
    uint32_t start = t->offset;
    if (m.end == start) {
      // The same (state, offset) comes back after at most state_count empty matches.
      if (++t->empty_matches > lexer->state_count) return 0;
    } else {
      t->empty_matches = 0;
    }
    t->current = t->text_start + m.end;
    t->offset = m.end;
    t->lexer_state = lexer->next_states[m.action];
    uint32_t type = lexer->token_types[m.action];
    if (type == lexer->ignore_id) continue;
    t->type = type;
    t->token_class = type < lexer->class_count ? lexer->classes[type] : 0;
    t->start = start;
    t->end = m.end - 1;
    t->length = m.end - start;
    d_string* out = t->text;
    if (t->length < out->capacity) {
      memcpy(out->buf, t->text_start + start, t->length);
      out->buf[t->length] = 0;
      out->len = t->length;
    } else {
      set_bytes_d_string(out, t->text_start + start, t->length);
    }
    const char* output = output_text_qlex(lexer, lexer->outputs[m.action]);
    if (*output) {
      set_d_string(t->output, output);
    } else {
      t->output->len = 0;
      t->output->buf[0] = 0;
    }
    return 1;
  }
}

void free_qlex(qlex* lexer, int32_t owner) {
  if (!lexer || owner != lexer->owner) return;
  if (lexer->refcount >= 2) {
    lexer->refcount--;
    return;
  }
  if (lexer->types) release_alph_o(lexer->types, 0);
  free_mem(lexer->classes);
  for (uint32_t i = 0; lexer->states && i < lexer->state_count; i++) {
    qlex_state* s = lexer->states[i];
    if (!s) continue;
    release_or_destroy_fso(s->fso);
    free_mem(s);
  }
  free_mem(lexer->states);
  free_mem(lexer->next_states);
  free_mem(lexer->token_types);
  free_mem(lexer->outputs);
  free_mem(lexer->output_offsets);
  free_mem(lexer->pool);
  free_mem(lexer->cells);
  free_mem(lexer);
}
