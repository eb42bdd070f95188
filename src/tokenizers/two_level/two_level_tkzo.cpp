/*
 * Runs one tokenizer inside the pieces cut by another, and also finds where markup segments end.
 * The tokenizer's data points to a record naming both sub-tokenizers, while each state's kind_work
 * holds a pair of sub-states, so several states can walk texts independently. A state must come
 * from new_state and see first_token before next_token, because the pair remembers the current
 * piece and the place inside it. The caller's state only receives a copy of the inner token with
 * shifted offsets.
 */
#include "tokenizers/two_level/two_level_tkzo.h"

#include <string.h>

#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/shared/at_offset.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

inline two_level_tkzo* record_of(tokenizer_o* t) { return (two_level_tkzo*)t->data; }
inline two_level_pair* pair_of(tkzo_state* s) { return (two_level_pair*)s->kind_work; }

// The caller's state takes the inner token, moved to the outer piece's offset.
tkzo_state* show(tkzo_state* state, const two_level_pair* p) {
  // Inner offsets count from the start of the piece: in "0123456789a b|---|c" the last piece
  // starts at 18 and its "c" at 0, so the caller sees 18. Only the caller's state is shifted;
  // p->inner keeps its offsets within the piece for the next inner step.
  copy_tkzo_state(state, p->inner);
  state->start = p->outer->start + p->inner->start;
  state->end = p->outer->start + p->inner->end;
  return state;
}

// From outer_token (the pair's outer state, or null when the pieces ran out) on,
// the first inner token of the first piece that holds one.
tkzo_state* first_inner_from(tokenizer_o* t, tkzo_state* state, const char* text, tkzo_state* outer_token) {
  two_level_tkzo* r = record_of(t);
  two_level_pair* p = pair_of(state);
  // o only tells whether there is a piece; the piece itself is read from p->outer. One without
  // inner tokens, such as "---" when the inner tokenizer wants letters, is passed over.
  for (tkzo_state* o = outer_token; o; o = r->outer->next_token(r->outer, p->outer, text))
    if (r->inner->first_token(r->inner, p->inner, p->outer->text->buf)) return show(state, p);
  return nullptr;
}

tkzo_state* first_token(tokenizer_o* t, tkzo_state* state, const char* text) {
  two_level_tkzo* r = record_of(t);
  return first_inner_from(t, state, text, r->outer->first_token(r->outer, pair_of(state)->outer, text));
}

tkzo_state* next_token(tokenizer_o* t, tkzo_state* state, const char* text) {
  two_level_tkzo* r = record_of(t);
  two_level_pair* p = pair_of(state);
  // The current piece is used up before the outer tokenizer moves, since moving replaces the text
  // the inner one is reading.
  if (r->inner->next_token(r->inner, p->inner, p->outer->text->buf)) return show(state, p);
  return first_inner_from(t, state, text, r->outer->next_token(r->outer, p->outer, text));
}

// Drops one reference, or does nothing when the key differs. The record has a count of its own:
// while others share it, its sub-tokenizers stay and only t is freed.
void free_slot(tokenizer_o* t, uint32_t owner) {
  if (owner != t->owner) return;
  if (t->ref_count >= 2) {
    t->ref_count--;
    return;
  }
  two_level_tkzo* r = record_of(t);
  if (r && r->ref_count < 2) {
    free_tokenizer_o(r->outer, owner);
    free_tokenizer_o(r->inner, owner);
    free_mem(r);
  } else if (r && owner == r->owner) {
    r->ref_count--;
  }
  free_mem(t);
}

// Gives a state with a complete pair or null; when one part can't be allocated, the parts already
// made are released.
tkzo_state* new_state(tokenizer_o*) {
  tkzo_state* s = new_tkzo_state();
  two_level_pair* p = s ? (two_level_pair*)alloc_zeroed_mem(sizeof(two_level_pair)) : nullptr;
  if (p) {
    p->outer = new_tkzo_state();
    p->inner = new_tkzo_state();
  }
  if (!p || !p->outer || !p->inner) {
    if (p) {
      free_tkzo_state(p->outer, 0);
      free_tkzo_state(p->inner, 0);
      free_mem(p);
    }
    free_tkzo_state(s, 0);
    return nullptr;
  }
  s->kind_work = p;
  return s;
}

void free_state(tokenizer_o*, tkzo_state* s, uint32_t owner) {
  if (!s || owner != s->owner) return;
  if (s->ref_count >= 2) {
    s->ref_count--;
    return;
  }
  two_level_pair* p = pair_of(s);
  if (p) {
    // Sub-states are freed under their own keys, because the key of s may have been changed
    // without touching theirs.
    free_tkzo_state(p->outer, p->outer->owner);
    free_tkzo_state(p->inner, p->inner->owner);
    free_mem(p);
  }
  free_tkzo_state(s, s->owner);
}

// Copies the visible token, then each sub-state through its tokenizer's own slot, so dst can go on
// alone from the same place. dst needs its own pair from new_state; if either pair is absent, only
// the visible token is copied.
void copy_state(tokenizer_o* t, tkzo_state* dst, tkzo_state* src) {
  copy_tkzo_state(dst, src);
  two_level_tkzo* r = record_of(t);
  two_level_pair* to = pair_of(dst);
  two_level_pair* from = pair_of(src);
  if (!to || !from) return;
  r->outer->copy_state(r->outer, to->outer, from->outer);
  r->inner->copy_state(r->inner, to->inner, from->inner);
}

constexpr uint64_t RECORD_BYTES = (sizeof(two_level_tkzo) + 7) & ~(uint64_t)7;

// The image size of a sub-tokenizer; 0 (reported) when its kind has none.
uint64_t part_size(tokenizer_o* part) {
  if (part->image_size && part->write_image) return part->image_size(part);
  REPORT_ERROR(ERR_ERROR, "Tokenizer of kind %u has no memory image", part->kind);
  return 0;
}

uint64_t image_size(tokenizer_o* t) {
  two_level_tkzo* r = record_of(t);
  uint64_t outer = part_size(r->outer);
  // The inner part isn't asked once the outer has failed, so a call doesn't report both.
  uint64_t inner = outer ? part_size(r->inner) : 0;
  if (!inner) return 0;
  return TOKENIZER_O_IMAGE_BYTES + RECORD_BYTES + ((outer + 7) & ~(uint64_t)7) + inner;
}

uint32_t write_image(tokenizer_o* t, void* block) {
  two_level_tkzo* r = record_of(t);
  // Both parts are checked before the first byte is written, so a refusal leaves the block
  // untouched.
  if (!part_size(r->outer) || !part_size(r->inner)) return 0;
  char* base = (char*)block;
  uint64_t pos = TOKENIZER_O_IMAGE_BYTES;
  place_record_image_tokenizer_o(t, block);
  void* record = place_block(base, &pos, r, sizeof *r);
  char* outer = base + pos;
  pos += r->outer->write_image(r->outer, outer);
  // The same rounding as in image_size; the two must change together or the size and the layout
  // disagree.
  pos = (pos + 7) & ~(uint64_t)7;
  char* inner = base + pos;
  pos += r->inner->write_image(r->inner, inner);
  // The record in the image must name the sub-tokenizer images, not the live ones that r goes on
  // using.
  store_at<void*>(record, offsetof(two_level_tkzo, outer), outer);
  store_at<void*>(record, offsetof(two_level_tkzo, inner), inner);
  return (uint32_t)pos;
}

const tokenizer_o TWO_LEVEL_SLOTS = {
    .ref_count = 0,
    .owner = 0,
    .data = nullptr,
    .kind = TWO_LEVEL_TKZO_KIND,
    .pad = 0,
    .first_token = first_token,
    .next_token = next_token,
    .write = nullptr,
    .read = nullptr,
    .ready = nullptr,
    .free = free_slot,
    .new_state = new_state,
    .free_state = free_state,
    .get_case_semantic = nullptr,
    .set_case_semantic = nullptr,
    .get_case_map = nullptr,
    .set_case_class = nullptr,
    .reserved = nullptr,
    .set_owner = nullptr,
    .copy_state = copy_state,
    .image_size = image_size,
    .write_image = write_image,
    .write_image_file = nullptr,
    .free_image = nullptr,
};

}  // namespace

tokenizer_o* new_two_level_tokenizer_o(tokenizer_o* outer, tokenizer_o* inner) {
  if (!outer || !inner) return nullptr;
  two_level_tkzo* r = (two_level_tkzo*)alloc_zeroed_mem(sizeof(two_level_tkzo));
  tokenizer_o* t = r ? new_from_slots_tokenizer_o(&TWO_LEVEL_SLOTS, nullptr) : nullptr;
  if (!t) {
    free_mem(r);
    return nullptr;
  }
  r->outer = outer;
  r->inner = inner;
  // References are taken only after both allocations succeeded, so a failed call leaves the counts
  // as they were.
  if (outer->owner == 0) outer->ref_count++;
  if (inner->owner == 0) inner->ref_count++;
  t->data = r;
  r->ref_count++;
  return t;
}

// A scan goes on from *end + 1, except after type 3, where *end is already the NUL.
uint32_t next_markup_segment(const char* text, uint32_t start, uint32_t* end, uint32_t* type) {
  const char* s = text + start;
  if (!*s) return 0;
  if (*s == '<') {
    // The first ">" closes the tag, even inside a quoted attribute.
    const char* close = strchr(s, '>');
    if (close) {
      *end = (uint32_t)(close - text);
      *type = MARKUP_SEGMENT_TAG;
    } else {
      *end = (uint32_t)(start + strlen(s));
      *type = MARKUP_SEGMENT_OPEN_TAG;
    }
    return 1;
  }
  const char* open = strchr(s, '<');
  // In "ab<i>" from 0 the "<" is at 2, so *end becomes 1. The segment has at least one byte here,
  // so stop - 1 is never below start.
  uint32_t stop = open ? (uint32_t)(open - text) : start + (uint32_t)strlen(s);
  *end = stop - 1;
  *type = MARKUP_SEGMENT_TEXT;
  return 1;
}
