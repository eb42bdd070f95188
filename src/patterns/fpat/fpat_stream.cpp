/*
 * Finds dictionary occurrences one call at a time in two passes. A forward scan follows
 * transitions and failure links until it enters a final state, which fixes the end of an
 * occurrence; a backward walk through the reverse automaton then finds the starts and values that
 * share that end. Both read bytes through one position-based accessor, which takes them from the
 * text directly or, with a tokenizer, from a ring filled token by token. A stream must be started
 * on a dictionary before it can advance, and that dictionary must outlive the stream's iterators
 * and tokenizer state.
 */
#include "patterns/fpat/fpat_stream.h"

#include <string.h>

#include "automata/fsobject/fsobject.h"
#include "automata/tr_d143/tr_d143.h"
#include "patterns/fpat/fpat.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

// Used both as the "no transition" result of step and as the back_pos of a walk that has passed
// position 0.
constexpr uint32_t NONE = 100000000;
constexpr uint64_t DEFAULT_RING = 1024;

inline uint8_t delimiter_of(const fpat* d) { return d->token_delimiter ? d->token_delimiter : '/'; }

// The releases go through the dictionary, so this has to run while c->dic is still set. Clearing
// the pointers makes a second call harmless.
void drop_work(fpat_stream* c) {
  fpat* d = c->dic;
  if (d && c->fwd_iter && d->fso) d->fso->freeTransX(d->fso, c->fwd_iter);
  if (d && c->rev_iter && d->rev_fso) d->rev_fso->freeTransX(d->rev_fso, c->rev_iter);
  if (d && c->token_state && d->tokenizer) d->tokenizer->free_state(d->tokenizer, c->token_state, 0);
  c->fwd_iter = c->rev_iter = nullptr;
  c->token_state = nullptr;
}

// Allocates the ring buffers at size bytes, cleared.
bool size_ring(fpat_stream* c, uint64_t size) {
  if (size == 0 || size > UINT32_MAX) return false;
  // Both buffers are grown before any field changes, so a failure here leaves ring_size, lost and
  // written as they were.
  if (!reserve_d_string(c->ring_bytes, size + 1) || !ensure_size_int_array(c->ring_offsets, (uint32_t)size))
    return false;
  memset(c->ring_bytes->buf, 0, size + 1);
  for (uint32_t i = 0; i < (uint32_t)size; i++) set_int_array(c->ring_offsets, i, 0);
  c->ring_size = size;
  c->lost = c->written = 0;
  return true;
}

// Position p lives in slot p % ring_size. Once the ring is full, the slot written next holds
// position lost, so lost moves up with written and the window stays ring_size long. With a ring of
// 64, position 64 overwrites slot 0 and lost becomes 1.
void put(fpat_stream* c, uint8_t byte, uint32_t offset) {
  uint32_t at = (uint32_t)(c->written % c->ring_size);
  c->ring_bytes->buf[at] = (char)byte;
  c->ring_offsets->items[at] = (int32_t)offset;
  if (c->written >= c->ring_size) c->lost++;
  c->written++;
}

// Appends the current token, its separators split off, then a delimiter.
void append_token(fpat_stream* c) {
  // With '/' as a separator and as the delimiter, the token "a/b" at offset 10 is stored as the
  // bytes a / space s / b / with offsets 10, 0, 11, 11, 0, 12, 0. Writing a '/' of the text as
  // space and s keeps it distinct from the delimiter.
  fpat* d = c->dic;
  tkzo_state* s = c->token_state;
  uint8_t delim = delimiter_of(d);
  uint32_t before = c->written;
  const uint8_t* t = (const uint8_t*)s->text->buf;
  uint64_t n = s->text->len;
  bool split = d->has_separators && d->separators;
  for (uint64_t i = 0; i < n; i++) {
    uint32_t offset = s->start + (uint32_t)i;
    if (split && d->separators[t[i]]) {
      if (i) put(c, delim, 0);
      if (t[i] == '/') {
        put(c, ' ', offset);
        put(c, 's', offset);
      } else {
        put(c, t[i], offset);
      }
      if (i + 1 < n) put(c, delim, 0);
    } else {
      put(c, t[i], offset);
    }
  }
  put(c, delim, 0);
  // The count includes the delimiters, so with a ring of 64 a plain token of 64 bytes already
  // makes 65 and is reported. The bytes are in the ring by then, with the earliest ones
  // overwritten.
  if (c->written - before > c->ring_size && c->token_cb) c->token_cb(s->start, s->end, c->token_data, s);
}

// The next token into the ring; false at the end.
bool more_tokens(fpat_stream* c) {
  if (c->tokens_done) return false;
  tokenizer_o* t = c->dic->tokenizer;
  if (!t->next_token(t, c->token_state, c->text)) {
    c->tokens_done = 1;
    return false;
  }
  append_token(c);
  return true;
}

inline uint8_t lower(uint8_t b) { return b >= 'A' && b <= 'Z' ? (uint8_t)(b - 'A' + 'a') : b; }

// The byte at position p; *gone set when it has left the ring.
uint8_t byte_at(fpat_stream* c, uint32_t p, bool* gone) {
  // Without a tokenizer the ring plays no part, and the text's own terminating 0 marks the end.
  // With one, tokens are pulled until p is covered, and 0 is returned when they run out.
  uint8_t b;
  if (!c->dic->tokenizer) {
    b = (uint8_t)c->text[p];
  } else if (p < c->lost) {
    if (gone) *gone = true;
    return '?';
  } else {
    while (p >= c->written)
      if (!more_tokens(c)) return 0;
    b = (uint8_t)c->ring_bytes->buf[p % c->ring_size];
  }
  return c->lowercase ? lower(b) : b;
}

uint32_t step(fsobject* f, fso_iter* it, uint32_t s, uint32_t label, uint32_t* weight) {
  if (f->fso_type_code == FSO_TR_D143) {
    const tr_d143* t = (const tr_d143*)f->inner;
    // A slot belongs to state s only if its check entry equals the label. The filler and the final
    // marker have their own use in the table, so an input byte equal to one of them counts as
    // having no transition.
    if (label >= 256 || label == t->filler || label == t->final_marker || t->check[s + label] != label) return NONE;
    if (weight) *weight += (uint32_t)t->outputs[s + label];
    return next_tr_d143(t, s + label);
  }
  fso_iter* x = f->firstTransLetX(f, it, s, label, 0);
  return x ? f->arrStateX(f, x) : NONE;
}

bool final_reverse(fsobject* f, uint32_t s) {
  if (f->fso_type_code == FSO_TR_D143) {
    // This kind of automaton expresses finality as a transition on the final marker instead of a
    // state type.
    const tr_d143* t = (const tr_d143*)f->inner;
    return t->check[s + t->final_marker] == t->final_marker;
  }
  return f->stateType(f, s) != 0;
}

bool usable(fsobject* f) { return f && f->getTransX && f->freeTransX && f->firstTransLetX && f->arrStateX && f->stateType; }

// The backward walk from back_pos; true when it found an occurrence.
bool walk_back(fpat_stream* c, bool resumed) {
  fpat* d = c->dic;
  fsobject* r = d->rev_fso;
  // The forward scan has already moved past the byte that ended the occurrence. It does not move
  // between resumed walks, so they all compute the same end.
  uint32_t end = c->fwd_pos - 1;
  while (c->back_pos != NONE) {
    uint32_t q = c->back_pos;
    bool gone = false;
    uint8_t b = byte_at(c, q, &gone);
    if (gone && resumed && c->match_cb) c->match_cb(c->lost, c->written, c->match_data, nullptr);
    uint32_t sum = c->weight_sum;
    uint32_t u = step(r, c->rev_iter, c->back_state, b, &sum);
    if (u == NONE) break;
    c->weight_sum = sum;
    c->back_state = u;
    // Position 0 has no predecessor; NONE stops the loop where q - 1 would wrap around.
    c->back_pos = q ? q - 1 : NONE;
    if (!final_reverse(r, u)) continue;
    if (d->tokenizer) {
      // Here q and end are the delimiters around the match, whose stored offset is 0, so the
      // offsets come from the bytes just inside them. For tokens cat and dog stored as /cat/dog/,
      // a match of both has q = 0 and end = 8; slots 1 and 7 give offsets 0 and 6.
      c->match_start = (uint32_t)c->ring_offsets->items[(q + 1) % c->ring_size];
      c->match_end = (uint32_t)c->ring_offsets->items[(end - 1) % c->ring_size];
    } else {
      c->match_start = q;
      c->match_end = end;
    }
    // One kind of automaton spreads the value over the outputs along the path; the other keeps it
    // as the type of the final state.
    c->match_value = r->fso_type_code == FSO_TR_D143 ? c->weight_sum : r->stateType(r, u);
    // back_pos and back_state stay where they are, so the next call carries on to longer
    // occurrences with the same end.
    c->walking = 1;
    return true;
  }
  c->walking = 0;
  return false;
}

}  // namespace

void default_oversize_token_cb(uint32_t start, uint32_t end, void* data, void*) {
  fpat_stream* c = (fpat_stream*)data;
  if (c && c->warn)
    report_located_error(ERR_WARNING, __FILE__, __LINE__, "default_oversize_token_cb",
                         new_printf_d_string("Token too large for ring buffer [%u-%u]\n", start, end));
}

void default_oversize_match_cb(uint32_t start, uint32_t end, void* data, void*) {
  fpat_stream* c = (fpat_stream*)data;
  if (c && c->warn)
    report_located_error(ERR_WARNING, __FILE__, __LINE__, "default_oversize_match_cb",
                         new_printf_d_string("Attempting to match an item larger than the ring buffer [%u-%u]\n",
                                             start, end));
}

fpat_stream* new_fpat_stream(void) {
  fpat_stream* c = (fpat_stream*)alloc_zeroed_mem(sizeof(fpat_stream));
  if (!c) return nullptr;
  c->ring_bytes = new_d_string(DEFAULT_RING + 1);
  c->ring_offsets = new_int_array((uint32_t)DEFAULT_RING);
  if (!c->ring_bytes || !c->ring_offsets || !size_ring(c, DEFAULT_RING)) {
    free_fpat_stream(c);
    return nullptr;
  }
  c->warn = 1;
  c->token_cb = default_oversize_token_cb;
  // The default callbacks read the warn flag through this pointer, so it must follow the stream
  // when the record is copied.
  c->token_data = c;
  c->match_cb = default_oversize_match_cb;
  c->match_data = c;
  return c;
}

void free_fpat_stream(fpat_stream* c) {
  if (!c) return;
  drop_work(c);
  free_d_string(c->ring_bytes);
  free_array(c->ring_offsets);
  free_mem(c);
}

void reset_fpat_stream(fpat_stream* c) {
  if (!c) return;
  drop_work(c);
  // The whole record is cleared and just the settings are put back, so a field added to the struct
  // is reset unless it is restored here.
  fpat_stream keep = *c;
  memset(c, 0, sizeof(fpat_stream));
  c->ring_size = keep.ring_size;
  c->ring_bytes = keep.ring_bytes;
  c->ring_offsets = keep.ring_offsets;
  c->warn = keep.warn;
  c->token_cb = keep.token_cb;
  c->token_data = keep.token_data;
  c->match_cb = keep.match_cb;
  c->match_data = keep.match_data;
}

void copy_fpat_stream(fpat_stream* c, fpat_stream* source) {
  if (!c || !source || c == source) return;
  reset_fpat_stream(c);
  // The assignment below overwrites these pointers, so the copy's own buffers are set aside first.
  d_string* bytes = c->ring_bytes;
  int_array* offsets = c->ring_offsets;
  *c = *source;
  c->ring_bytes = bytes;
  c->ring_offsets = offsets;
  // These still point to the source's objects. They are cleared before anything can fail, or
  // releasing the copy would free what the source uses.
  c->fwd_iter = c->rev_iter = nullptr;
  c->token_state = nullptr;
  // Callbacks that report on the source keep reporting on the copy's own warn word.
  if (source->token_data == source) c->token_data = c;
  if (source->match_data == source) c->match_data = c;
  uint32_t lost = source->lost, written = source->written;
  if (!size_ring(c, source->ring_size)) {
    c->dic = nullptr;
    return;
  }
  memcpy(c->ring_bytes->buf, source->ring_bytes->buf, source->ring_size);
  memcpy(c->ring_offsets->items, source->ring_offsets->items, 4 * source->ring_size);
  // size_ring has zeroed the counters. With equal ring sizes, the source's values make each
  // position fall in the same slot as before.
  c->lost = lost;
  c->written = written;
  fpat* d = c->dic;
  if (!d) return;
  // Fresh iterators are enough, because step looks up its transition from an explicit state and
  // the scan's place is kept in fwd_state and back_state.
  c->fwd_iter = d->fso->getTransX(d->fso);
  c->rev_iter = d->rev_fso->getTransX(d->rev_fso);
  if (d->tokenizer && source->token_state) {
    c->token_state = d->tokenizer->new_state(d->tokenizer);
    if (c->token_state && d->tokenizer->copy_state)
      d->tokenizer->copy_state(d->tokenizer, c->token_state, source->token_state);
  }
  if (!c->fwd_iter || !c->rev_iter || (d->tokenizer && source->token_state && !c->token_state)) {
    drop_work(c);
    c->dic = nullptr;
  }
}

int32_t set_ring_size_fpat_stream(fpat_stream* c, uint64_t size) {
  if (!c) return -1;
  // A ring it could not size is a failure, not a silent keep of the old one.
  if (size == 0 || size > UINT32_MAX) {
    REPORT_ERROR(ERR_ERROR, "Invalid ring size %llu\n", (unsigned long long)size);
    return -1;
  }
  // Resizing empties the ring but leaves fwd_pos alone, so choose the size before starting a text.
  return size_ring(c, size) ? 0 : -1;
}

void set_token_cb_fpat_stream(fpat_stream* c, fpat_stream_cb cb, void* data) {
  if (!c) return;
  c->token_cb = cb;
  c->token_data = data;
}

void set_match_cb_fpat_stream(fpat_stream* c, fpat_stream_cb cb, void* data) {
  if (!c) return;
  c->match_cb = cb;
  c->match_data = data;
}

void set_warn_fpat_stream(fpat_stream* c, uint32_t warn) {
  if (c) c->warn = warn;
}

int32_t start_fpat_stream(fpat_stream* c, fpat* d, const char* text) {
  if (!c) return 0;
  // The reset comes before the checks, so a refused start also leaves no dictionary and later
  // calls to next return 0.
  reset_fpat_stream(c);
  if (!d || !text || d->transducer_mode || d->nb_subdics || !usable(d->fso) || !d->fail || !usable(d->rev_fso))
    return 0;
  c->dic = d;
  c->text = text;
  c->fwd_iter = d->fso->getTransX(d->fso);
  c->rev_iter = d->rev_fso->getTransX(d->rev_fso);
  bool ok = c->fwd_iter && c->rev_iter;
  if (ok && d->tokenizer) {
    tokenizer_o* t = d->tokenizer;
    c->token_state = t->new_state(t);
    ok = c->token_state != nullptr;
    if (ok) {
      c->lost = c->written = 0;
      // This delimiter at position 0 gives the first token the same leading delimiter that later
      // tokens get from their predecessor.
      put(c, delimiter_of(d), 0);
      if (t->first_token(t, c->token_state, text))
        append_token(c);
      else
        c->tokens_done = 1;
    }
  }
  if (!ok) {
    drop_work(c);
    c->dic = nullptr;
    return 0;
  }
  c->lowercase = get_lowercase_fpat(d);
  return next_fpat_stream(c);
}

int32_t next_fpat_stream(fpat_stream* c) {
  if (!c || !c->dic) return 0;
  fpat* d = c->dic;
  // Finishing the pending walk before the scan moves on keeps occurrences ordered by end position.
  if (c->walking && walk_back(c, true)) return 1;
  fsobject* f = d->fso;
  const int32_t* fail = d->fail->items;
  uint32_t nb_fail = d->nb_fail < d->fail->size ? d->nb_fail : d->fail->size;
  for (;;) {
    uint32_t p = c->fwd_pos;
    uint8_t b = byte_at(c, p, nullptr);
    // fwd_pos is not advanced here, so further calls return 0 again, and the last occurrence stays
    // readable.
    if (b == 0) return 0;
    uint32_t s = c->fwd_state;
    uint32_t t = step(f, c->fwd_iter, s, b, nullptr);
    // Failure links strictly shorten a state's depth; the bound guards a hand-made cycle.
    for (uint32_t guard = nb_fail + 1; t == NONE && s != 0 && guard--;) {
      // In "ushers" with he, she and hers, the state for she has no transition on r; its failure
      // link leads to he, from which r and s reach hers. A state beyond the table falls back to 0.
      s = s < nb_fail ? (uint32_t)fail[s] : 0;
      t = step(f, c->fwd_iter, s, b, nullptr);
    }
    if (t == NONE) t = 0;
    c->fwd_state = t;
    c->fwd_pos = p + 1;
    // Failure links are not searched for final states, so the dictionary must mark a state as
    // final when just a suffix of it is a pattern.
    if (t == 0 || f->stateType(f, t) == 0) continue;
    c->back_pos = p;
    c->back_state = 0;
    c->weight_sum = 0;
    if (walk_back(c, false)) return 1;
  }
}

uint32_t get_match_fpat_stream(uint32_t* start, uint32_t* end, uint32_t* value, fpat_stream* c) {
  if (!c) return 0;
  if (start) *start = c->match_start;
  if (end) *end = c->match_end;
  if (value) *value = c->match_value;
  return c->match_start;
}

int32_t get_value_fpat_stream(uint32_t* value, fpat_stream* c) {
  if (!c) return 0;
  if (value) *value = c->match_value;
  return 1;
}
