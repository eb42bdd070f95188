// tr_d143 behind a finite-state object (type code 164). A state is a base; an
// iterator is (base, byte, output), all zero when it meets no transition. The
// band-0 letter alphabet is cached in attach0. No editing slot is offered.
#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "automata/at_dir_13/read_only_format.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "automata/tr_d143/tr_d143.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"

namespace {

// Presents the table through the function slots of a finite-state object. Callers pass bases as
// state numbers; the slots test them with is_base before touching cells, then scan or probe the
// 256 cells behind the base and leave the result in the caller's iterator. The object holds one
// reference on an inner record whose owner key is 0 and gives it back in destroy. Objects over an
// image use the same slots but carry owner key -1, and may live in a region.
constexpr uint32_t DEFAULT_EPSILON_LETTER = 48;

// Rewritten in place by each positioning call. The base is kept so that the next step can go on
// from byte + 1.
struct position {
  uint32_t base;
  uint32_t byte;
  int32_t output;
};
static_assert(sizeof(position) == 12);

inline tr_d143* inner_of(fsobject* fso) { return (tr_d143*)fso->inner; }
inline position* pos_of(fso_iter* it) { return (position*)it; }

// True when base spans whole cells of the table.
inline bool is_base(const tr_d143* t, uint32_t base) { return t->n >= TR_D143_SPAN && base <= t->n - TR_D143_SPAN; }

// The caller must have checked base. The byte limit is tested first to stay within its 256 cells,
// and the markers are ruled out because empty and terminal cells hold them in check.
inline bool is_transition(const tr_d143* t, uint32_t base, uint32_t byte) {
  return byte < TR_D143_SPAN && byte != t->filler && byte != t->final_marker && t->check[base + byte] == byte;
}

// Positions it on (base, byte) or zeroes it and answers null.
fso_iter* place(const tr_d143* t, fso_iter* it, uint32_t base, uint32_t byte) {
  position* p = pos_of(it);
  // 256 is the shared sign for no transition. A zeroed position no longer knows its state, so an
  // iteration must stop at null; stepping on would search base 0 from byte 1.
  if (byte >= TR_D143_SPAN) {
    *p = position{};
    return nullptr;
  }
  *p = position{base, byte, t->outputs[base + byte]};
  return it;
}

// The first transition byte of base from byte on, or 256.
uint32_t next_byte(const tr_d143* t, uint32_t base, uint32_t byte) {
  while (byte < TR_D143_SPAN && !is_transition(t, base, byte)) byte++;
  // Stepping on from byte 255 starts at 256, which ends the loop before any cell is read.
  return byte;
}

uint32_t space_dim(fsobject*) { return 2; }

uint32_t state_type(fsobject* fso, uint32_t base) {
  const tr_d143* t = inner_of(fso);
  // A number that is no base gets 0, the same answer as a state that is not terminal.
  if (!is_base(t, base)) return 0;
  uint32_t cell = base + t->final_marker;
  return t->check[cell] == t->final_marker ? next_tr_d143(t, cell) : 0;
}

uint32_t size_trans_x(fsobject*) { return sizeof(position); }

fso_iter* get_trans_x(fsobject*) { return (fso_iter*)alloc_zeroed_mem(sizeof(position)); }

void free_trans_x(fsobject*, fso_iter* it) { free_mem(it); }

fso_iter* first_trans_x(fsobject* fso, fso_iter* it, uint32_t base) {
  const tr_d143* t = inner_of(fso);
  // A number that is no base goes straight to 256, so the iterator is zeroed without reading the
  // table.
  return place(t, it, base, is_base(t, base) ? next_byte(t, base, 0) : TR_D143_SPAN);
}

fso_iter* next_trans_x(fsobject* fso, fso_iter* it) {
  const tr_d143* t = inner_of(fso);
  position* p = pos_of(it);
  return place(t, it, p->base, is_base(t, p->base) ? next_byte(t, p->base, p->byte + 1) : TR_D143_SPAN);
}

fso_iter* first_trans_let_x(fsobject* fso, fso_iter* it, uint32_t base, uint32_t byte, uint32_t) {
  const tr_d143* t = inner_of(fso);
  // is_base has to come first, since is_transition indexes the table without testing the base.
  return place(t, it, base, is_base(t, base) && is_transition(t, base, byte) ? byte : TR_D143_SPAN);
}

// A state has one cell per byte, so there is no second transition with the same label.
fso_iter* next_trans_let_x(fsobject*, fso_iter* it, uint32_t, uint32_t) {
  *pos_of(it) = position{};
  return nullptr;
}

// Needs room for two entries: the input byte and the output, whose bits are kept when it is
// negative.
uint32_t labels_x(fsobject*, uint32_t* out, fso_iter* it) {
  out[0] = pos_of(it)->byte;
  out[1] = (uint32_t)pos_of(it)->output;
  return out[0];
}

uint32_t label_x(fsobject*, fso_iter* it, uint32_t band) {
  if (band == 0) return pos_of(it)->byte;
  return band == 1 ? (uint32_t)pos_of(it)->output : 0;
}

// Meaningful only while the iterator stands on a transition; a zeroed one would read cell 0.
uint32_t arr_state_x(fsobject* fso, fso_iter* it) {
  return next_tr_d143(inner_of(fso), pos_of(it)->base + pos_of(it)->byte);
}

alph_o* get_alph(fsobject* fso, uint32_t) { return read_only_format::attached_letters(fso, DEFAULT_EPSILON_LETTER); }

// A blank object has no inner record until read_slot sets one, hence the null test.
fso_props* props(fsobject* fso) { return inner_of(fso) ? inner_of(fso)->props : nullptr; }

int32_t write_slot(fsobject* fso, FILE* f) {
  // read_slot does not read this word back, so whoever calls it must have consumed the type code
  // already.
  write_uint32_stream(f, FSO_TR_D143);
  write_uint32_stream(f, fso->nb_states);
  write_uint32_stream(f, fso->nb_transitions);
  write_tr_d143(f, inner_of(fso));
  return 1;
}

int32_t read_slot(fsobject* fso, FILE* f) {
  uint32_t states, transitions;
  if (!read_uint32_checked_stream(f, &states) || !read_uint32_checked_stream(f, &transitions)) return 0;
  tr_d143* t = read_tr_d143(f);
  if (!t) return 0;
  // The record arrives with count 0, and this object becomes its first holder. The object is
  // filled in only after the read succeeded, so a failure leaves it as it was.
  t->refcount++;
  fso->inner = t;
  fso->nb_states = states;
  fso->nb_transitions = transitions;
  fso->fso_type_code = FSO_TR_D143;
  return 1;
}

// A record rebuilt over an image in a region goes with the region, like its inner
// rebuild; any other record (the slots wrapped over such an inner one included)
// comes from the heap.
inline bool record_in_region(fsobject* fso) {
  // Both tests are needed: an ordinary heap object can wrap an inner record that lives in a
  // region, and its owner key is not -1.
  tr_d143* t = inner_of(fso);
  return fso->owner == -1 && t && t->in_region;
}

void free_record(fsobject* fso) {
  release_alph_o((alph_o*)fso->attach0, fso->owner);
  fso->attach0 = nullptr;
  free_d_string(fso->state_name_buf);
  // Reads the inner record through record_in_region, so that record must still exist at this
  // point.
  if (!record_in_region(fso)) free_mem(fso);
}

void destroy(fsobject* fso) {
  // The inner pointer is saved because free_record may free fso, and the inner record is released
  // last because free_record still looks at it.
  tr_d143* t = inner_of(fso);
  free_record(fso);
  release_tr_d143(t, 0);
}

void release_fso(fsobject* fso, int32_t owner) {
  // With a count of 0 or 1 the object goes whatever key is passed; the key matters only while
  // other references remain.
  if (fso->refcount < 2) {
    destroy(fso);
  } else if (owner == fso->owner) {
    fso->refcount--;
  }
}

fsobject* init_new(fsobject*) {
  tr_d143* t = new_tr_d143();
  if (!t) return nullptr;
  fsobject* fso = fso_from_tr_d143(t);
  // Without an object no reference was taken, so the new record still has count 0 and this release
  // frees it.
  if (!fso) release_tr_d143(t, 0);
  return fso;
}

// Labels are found by direct lookup on the input band only.
uint32_t is_direct_band(fsobject*, uint32_t band) { return band == 0 ? 1 : 0; }

uint32_t answer_0(fsobject*) { return 0; }

uint64_t serialized_size(fsobject* fso) { return sizeof(fsobject) + image_size_tr_d143(inner_of(fso)); }

uint64_t serialize(fsobject* fso, void* buffer) {
  // Gives the place of the inner image behind the object record. The total must match
  // serialized_size, which adds the same two parts.
  void* inner = read_only_format::place_fso_record(fso, buffer);
  return sizeof(fsobject) + serialize_tr_d143(inner, inner_of(fso));
}

void fill_slots(fsobject* fso) {
  fso->spaceDim = space_dim;
  fso->stateType = state_type;
  fso->sizeTransX = size_trans_x;
  fso->getTransX = get_trans_x;
  fso->freeTransX = free_trans_x;
  fso->firstTransX = first_trans_x;
  fso->nextTransX = next_trans_x;
  fso->firstTransLetX = first_trans_let_x;
  fso->nextTransLetX = next_trans_let_x;
  fso->labelsX = labels_x;
  fso->labelX = label_x;
  fso->arrStateX = arr_state_x;
  fso->init_new_fso = init_new;
  fso->getAlph = get_alph;
  fso->write = write_slot;
  fso->read = read_slot;
  fso->destroy = destroy;
  fso->releaseFSO = release_fso;
  // Drops the object and its cached alphabet but leaves the inner record alone, unlike destroy.
  fso->freeSurface = free_record;
  fso->props = props;
  fso->isDirectBand = is_direct_band;
  // States are bases, which need not run from 0 to nb_states - 1 without gaps.
  fso->statesContiguous = answer_0;
  fso->serializedSize = serialized_size;
  fso->serialize = serialize;
  fso->fso_type_code = FSO_TR_D143;
}

// A record with these slots over the inner rebuild t, from region when given.
fsobject* wrap_rebuild(tr_d143* t, plmr* region) {
  fsobject* fso = alloc_fso_with_plmr(region);
  if (!fso) {
    // A rebuild has owner key -1, so the 0 is not compared: a heap rebuild is freed and one in a
    // region is left to it.
    release_tr_d143(t, 0);
    return nullptr;
  }
  fill_slots(fso);
  fso->owner = -1;
  fso->inner = t;
  return fso;
}

}  // namespace

// Slots filled: 24.
fsobject* blank_fso_tr_d143(void) {
  fsobject* fso = alloc_fso();
  if (fso) fill_slots(fso);
  return fso;
}

fsobject* fso_from_tr_d143(tr_d143* t) {
  fsobject* fso = blank_fso_tr_d143();
  if (!fso) return nullptr;
  fso->inner = t;
  // Matches the release with key 0 in destroy, which does nothing to a record held under another
  // positive key.
  if (t->owner == 0) t->refcount++;
  fso->nb_states = t->nb_states;
  fso->nb_transitions = t->nb_transitions;
  return fso;
}

fsobject* fso_from_image_in_range_tr_d143(fsobject* image, image_move move, plmr* region, image_range range) {
  // The record must be known to lie in the range before its inner pointer is read.
  if (!image_range_holds(range, image, sizeof(fsobject))) return nullptr;
  void* inner = read_only_format::image_inner(image);
  if (!inner) return nullptr;
  // The stored inner address dates from writing time, so it is moved first; the inner rebuild then
  // checks the moved address against the range.
  tr_d143* t = offset_pointers_in_range_tr_d143(offset_pointer(inner, move.magnitude, move.direction), move, region,
                                                range);
  return t ? wrap_rebuild(t, region) : nullptr;
}

fsobject* fso_from_image_tr_d143(fsobject* image, uint64_t delta, int32_t direction, plmr* region) {
  return fso_from_image_in_range_tr_d143(image, image_move{delta, direction}, region, image_range{nullptr, nullptr});
}

// A const object at namespace scope is private to its source file in C++ unless declared extern,
// so without the word other files could not link to it.
extern const fso_format tr_d143_fso_format = {FSO_TR_D143, blank_fso_tr_d143, nullptr, fso_from_image_tr_d143,
                                              nullptr,     nullptr,           nullptr, nullptr, nullptr,
                                              fso_from_image_in_range_tr_d143};
