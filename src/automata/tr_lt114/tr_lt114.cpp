// tr_lt114: stream form, release, memory image and the FSO binding.
#include "automata/tr_lt114/tr_lt114.h"

#include <string.h>

#include "automata/at_dir_13/read_only_format.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "automata/tr_lt113/letter_transducer.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/shared/at_offset.h"
#include "base/stream/stream.h"

namespace {

// Reports the word and drops a half-built record, returning null so that callers can return the
// call itself. Setting the count to 0 and passing the record's own owner makes release_tr_lt114
// free it rather than count down or ignore the call.
tr_lt114* incorrect(tr_lt114* t, uint32_t word) {
  REPORT_ERROR(ERR_ERROR, "Incorrect object type (%u)\n", word);
  if (t) {
    t->refcount = 0;
    release_tr_lt114(t, t->owner);
  }
  return nullptr;
}

// A pair is an input byte and an output byte; an odd last byte belongs to no pair.
inline uint32_t pair_count(const tr_lt114* t) { return t->pair_bytes / 2; }

// True when every state's list ends inside the pairs and every transition pair
// of a list has an arrival that is a state.
bool tables_hold(const tr_lt114* t) {
  uint32_t pairs = pair_count(t);
  uint64_t last_end = 0;  // one past the last pair with input 0
  // Input 0 closes a list, so the last such pair bounds what a walk can reach.
  for (uint32_t i = 0; i < pairs; i++)
    if (t->pairs[2 * i] == 0) last_end = (uint64_t)i + 1;
  // A list starting before last_end is sure to meet a closing pair. With pairs (a,x) (0,0) (b,y),
  // last_end is 2, so a state starting at 2 is refused; with no closing pair it is 0 and a single
  // state is enough to refuse.
  for (uint32_t s = 0; s < t->nb_states; s++)
    if ((uint64_t)t->first[s] >= last_end) return false;
  // Arrivals run parallel to the pairs, but closing pairs need none, so the arrivals may be fewer
  // than the pairs. Pairs from last_end on cannot be reached and are not tested.
  for (uint64_t i = 0; i < last_end; i++)
    if (t->pairs[2 * i] != 0 && (i >= t->nb_arrivals || t->arrivals[i] >= t->nb_states)) return false;
  return true;
}

}  // namespace

// The order must stay that of read_tr_lt114. The values and first arrays have no length of their
// own, since nb_states gives it; the pairs and arrivals are preceded by theirs.
void write_tr_lt114(FILE* f, const tr_lt114* t) {
  write_header_stream(f, TR_LT114_TAG, TR_LT114_VERSION);
  write_props_fso(f, t->props);
  write_uint32_stream(f, t->nb_states);
  write_uint32_stream(f, t->nb_transitions);
  write_uint32_block_stream(f, t->values, t->nb_states);
  write_uint32_block_stream(f, t->first, t->nb_states);
  write_uint32_stream(f, t->pair_bytes);
  if (t->pair_bytes) write_block_stream(t->pairs, 1, t->pair_bytes, f);
  write_uint32_stream(f, t->nb_arrivals);
  write_uint32_block_stream(f, t->arrivals, t->nb_arrivals);
}

tr_lt114* read_tr_lt114(FILE* f) {
  uint32_t tag;
  uint32_t version = read_header_stream(f, &tag);
  if (tag != TR_LT114_TAG) return incorrect(nullptr, tag);
  if (version != TR_LT114_VERSION) {
    REPORT_ERROR(ERR_ERROR, "Unknown version (%u)\n", version);
    return nullptr;
  }
  // Zeroed memory leaves the arrays not yet read null when a later step fails and incorrect
  // releases the record.
  tr_lt114* t = (tr_lt114*)alloc_zeroed_mem(sizeof(tr_lt114));
  if (!t) return nullptr;
  if (!(t->props = read_props_fso(f)) || !read_uint32_checked_stream(f, &t->nb_states) ||
      !read_uint32_checked_stream(f, &t->nb_transitions))
    return incorrect(t, tag);
  // Widened so that the products below cannot wrap: 0x20000000 states make 8 * n = 2^32, which
  // would be 0 in 32 bits.
  uint64_t n = t->nb_states;
  // The 8 * n + 8 bytes are the two state arrays and the two length words after them, asked for
  // before memory is taken for a huge count. The conditions run in stream order, and tables_hold
  // comes last because it reads all the arrays.
  if (!stream_may_hold(f, 8 * n + 8) || !(t->values = (uint32_t*)read_alloc_stream(f, 4 * n, 4 * n + 4)) ||
      !(t->first = (uint32_t*)read_alloc_stream(f, 4 * n, 4 * n + 4)) ||
      !read_uint32_checked_stream(f, &t->pair_bytes) ||
      !(t->pairs = (uint8_t*)read_alloc_stream(f, t->pair_bytes, (uint64_t)t->pair_bytes + 1)) ||
      !read_uint32_checked_stream(f, &t->nb_arrivals) ||
      !(t->arrivals = (uint32_t*)read_alloc_stream(f, 4 * (uint64_t)t->nb_arrivals, 4 * (uint64_t)t->nb_arrivals + 4)) ||
      !tables_hold(t))
    return incorrect(t, tag);
  return t;
}

// A wrong owner changes nothing, even at the last count. Counts 0 and 1 both free the record, so a
// newly read one goes at its first matching release.
void release_tr_lt114(tr_lt114* t, int32_t owner) {
  if (!t || owner != t->owner) return;
  if (t->refcount > 1) {
    t->refcount--;
    return;
  }
  if (t->owner == -1) {
    // A rebuild: the arrays are the image's.
    if (t->in_region) return;
    // The values, first, pairs and arrivals of a rebuild point into the image and must not be
    // freed here.
    free_mem(t->props);
    free_mem(t);
    return;
  }
  free_props_fso(t->props);
  free_mem(t->values);
  free_mem(t->first);
  free_mem(t->pairs);
  free_mem(t->arrivals);
  free_mem(t);
}

// Has to add up the same blocks as serialize_tr_lt114, each rounded up to a multiple of 8. With 3
// states, 10 pair bytes and 5 arrivals, the arrays take 16 + 16 + 16 + 24 = 72 bytes after the
// record and the props.
uint64_t image_size_tr_lt114(const tr_lt114* t) {
  uint64_t n = t->nb_states;
  return sizeof(tr_lt114) + align8_size(serialized_size_props_fso(t->props)) + 2 * align8_size(4 * n) +
         align8_size(t->pair_bytes) + align8_size(4 * (uint64_t)t->nb_arrivals);
}

// Lays out record, props, values, first, pairs and arrivals, and returns the bytes used. The
// pointers stored are addresses in this block, so an image copied elsewhere has to go through
// offset_pointers_in_range_tr_lt114. The block must hold image_size_tr_lt114 bytes.
uint64_t serialize_tr_lt114(void* block, const tr_lt114* t) {
  char* base = (char*)block;
  uint64_t pos = 0, n = t->nb_states;
  tr_lt114* image = (tr_lt114*)place_block(base, &pos, t, sizeof(tr_lt114));
  // The copy lies in the image and not in a region, whatever the source record was.
  image->in_region = 0;
  image->props = (fso_props*)(base + pos);
  pos = align8_size(pos + serialize_props_fso(base + pos, t->props));
  image->values = (uint32_t*)place_block(base, &pos, t->values, 4 * n);
  image->first = (uint32_t*)place_block(base, &pos, t->first, 4 * n);
  image->pairs = (uint8_t*)place_block(base, &pos, t->pairs, t->pair_bytes);
  image->arrivals = (uint32_t*)place_block(base, &pos, t->arrivals, 4 * (uint64_t)t->nb_arrivals);
  return pos;
}

tr_lt114* offset_pointers_in_range_tr_lt114(void* image, image_move move, plmr* region, image_range range) {
  using namespace read_only_format;
  // Alignment and room for the record come first, because the fields read next decide all the
  // later checks.
  if (!image_aligned(image, 8) || !image_range_holds(range, image, sizeof(tr_lt114)))
    return incorrect(nullptr, FSO_TR_LT114);
  // Working on a copy keeps the image unchanged; its pointers still hold the addresses of the time
  // of writing.
  tr_lt114 rec;
  memcpy(&rec, image, sizeof rec);
  char* at = (char*)image;
  bool checked = range.begin || range.end;
  auto moved = [&](const void* p) { return (char*)offset_pointer(p, move.magnitude, move.direction); };
  const fso_props* props = (const fso_props*)moved(rec.props);
  // The props must follow the record directly, as serialize_tr_lt114 puts them. Their inside is
  // checked just when a range was given.
  if ((char*)props != at + sizeof(tr_lt114) || (checked && !props_image_inside(props, move, range)))
    return incorrect(nullptr, FSO_TR_LT114);
  rec.in_region = 0;
  tr_lt114* r = rebuilt_record(rec, props, move, region);
  if (!r) return nullptr;
  // From here pos repeats the steps of serialize_tr_lt114, so a change of layout must be made in
  // both and in image_size_tr_lt114.
  uint64_t pos = sizeof(tr_lt114) + align8_size(serialized_size_props_fso(r->props)), n = r->nb_states;
  // Each array where the previous ones end.
  auto place = [&](void* recorded, uint64_t bytes) -> char* {
    char* p = moved(recorded);
    // The relocated address must be exactly where the counts put the block, so a wrong count or a
    // wrong pointer is refused before the array is read.
    if (p != at + pos || !image_range_holds(range, p, bytes)) return nullptr;
    pos += align8_size(bytes);
    return p;
  };
  // Once one array fails, the rest stay null, so the test of arrivals below covers all four. An
  // empty array passes, since its address in the block is not null.
  r->values = (uint32_t*)place(rec.values, 4 * n);
  r->first = r->values ? (uint32_t*)place(rec.first, 4 * n) : nullptr;
  r->pairs = r->first ? (uint8_t*)place(rec.pairs, r->pair_bytes) : nullptr;
  r->arrivals = r->pairs ? (uint32_t*)place(rec.arrivals, 4 * (uint64_t)r->nb_arrivals) : nullptr;
  // The contents are tested after the places, since tables_hold reads through the new pointers.
  if (!r->arrivals || !tables_hold(r)) return incorrect(r, FSO_TR_LT114);
  return r;
}

tr_lt114* offset_pointers_tr_lt114_with_plmr(void* image, uint64_t delta, int32_t direction, plmr* region) {
  return offset_pointers_in_range_tr_lt114(image, image_move{delta, direction}, region, image_range{nullptr, nullptr});
}

// ---- FSO binding

namespace {

inline tr_lt114* inner_of(fsobject* fso) { return (tr_lt114*)fso->inner; }
// The iterator's word: the pair index + 1.
inline uint32_t& word_of(fso_iter* it) { return *(uint32_t*)it; }
// On a finished iterator, whose word is 0, this wraps to 0xFFFFFFFF.
inline uint32_t pair_of(fso_iter* it) { return word_of(it) - 1; }

// The iterator on the first transition pair from i of the list that holds i
// (every one when any, else those whose byte on band is symbol); zero and null at the list's end.
fso_iter* find(const tr_lt114* t, fso_iter* it, uint64_t i, uint32_t symbol, uint32_t band, bool any) {
  // Reaching the closing pair ends the search, so symbol 0 on band 0 matches nothing. For pairs
  // (a,x) (b,a) (0,0), symbol 'a' on band 1 skips pair 0, matches pair 1 and stores 2.
  for (; i < pair_count(t) && t->pairs[2 * i] != 0; i++) {
    if (any || (band < 2 && t->pairs[2 * i + band] == symbol)) {
      word_of(it) = (uint32_t)i + 1;
      return it;
    }
  }
  word_of(it) = 0;
  return nullptr;
}

fso_iter* first_of(fsobject* fso, fso_iter* it, uint32_t state, uint32_t symbol, uint32_t band, bool any) {
  const tr_lt114* t = inner_of(fso);
  // An unknown state clears the iterator too, so no earlier position is left in it.
  if (state >= t->nb_states) {
    word_of(it) = 0;
    return nullptr;
  }
  return find(t, it, t->first[state], symbol, band, any);
}

uint32_t space_dim(fsobject*) { return 2; }

uint32_t state_type(fsobject* fso, uint32_t state) {
  const tr_lt114* t = inner_of(fso);
  return state < t->nb_states ? t->values[state] : 0;
}

// Four bytes hold the single uint32_t that word_of reads; get_trans_x must allocate as many.
uint32_t size_trans_x(fsobject*) { return 4; }
fso_iter* get_trans_x(fsobject*) { return (fso_iter*)alloc_zeroed_mem(4); }
void free_trans_x(fsobject*, fso_iter* it) { free_mem(it); }

fso_iter* first_trans_x(fsobject* fso, fso_iter* it, uint32_t state) { return first_of(fso, it, state, 0, 0, true); }

fso_iter* next_trans_x(fsobject* fso, fso_iter* it) {
  // The sum is made in 64 bits: a finished iterator gives 0xFFFFFFFF + 1 = 2^32, beyond the pair
  // count, and so stays finished. In 32 bits it would wrap to pair 0 and start again.
  return find(inner_of(fso), it, (uint64_t)pair_of(it) + 1, 0, 0, true);
}

fso_iter* first_trans_let_x(fsobject* fso, fso_iter* it, uint32_t state, uint32_t symbol, uint32_t band) {
  return first_of(fso, it, state, symbol, band, false);
}

fso_iter* next_trans_let_x(fsobject* fso, fso_iter* it, uint32_t symbol, uint32_t band) {
  return find(inner_of(fso), it, (uint64_t)pair_of(it) + 1, symbol, band, false);
}

// The iterator must stand on a transition, as its index is not tested here. Doubling in 64 bits
// keeps the offset from wrapping.
uint32_t labels_x(fsobject* fso, uint32_t* out, fso_iter* it) {
  const uint8_t* p = inner_of(fso)->pairs + 2 * (uint64_t)pair_of(it);
  out[0] = p[0];
  out[1] = p[1];
  return out[0];
}

uint32_t label_x(fsobject* fso, fso_iter* it, uint32_t band) {
  return band < 2 ? inner_of(fso)->pairs[2 * (uint64_t)pair_of(it) + band] : 0;
}

// The arrival has the same index as its pair; tables_hold has made sure that the entry exists for
// a pair in a list.
uint32_t arr_state_x(fsobject* fso, fso_iter* it) { return inner_of(fso)->arrivals[pair_of(it)]; }

// Writes into the arrivals in place, which for a rebuild means into the image. The new state must
// be below nb_states to keep the rule tables_hold checked.
void chg_arr_state_x(fsobject* fso, fso_iter* it, uint32_t state) { inner_of(fso)->arrivals[pair_of(it)] = state; }

// Takes the plain index into the arrivals, without the + 1 of the iterator's word, so 0 is a valid
// index here.
uint32_t arr_state(fsobject* fso, uint32_t index) {
  const tr_lt114* t = inner_of(fso);
  return index < t->nb_arrivals ? t->arrivals[index] : QB_ABSENT;
}

uint32_t epsilon(fsobject* fso) { return letter_transducer::epsilon_of(inner_of(fso)->props); }
uint32_t interog(fsobject* fso) { return letter_transducer::default_of(inner_of(fso)->props); }

// A blank object has no record until one is read into it, hence the null test.
fso_props* props(fsobject* fso) { return inner_of(fso) ? inner_of(fso)->props : nullptr; }

// The type code goes ahead of the record. read_slot starts at the record's header, so its caller
// must have taken the code off the stream already.
int32_t write_slot(fsobject* fso, FILE* f) {
  write_uint32_stream(f, FSO_TR_LT114);
  write_tr_lt114(f, inner_of(fso));
  return 1;
}

int32_t read_slot(fsobject* fso, FILE* f) { return read_only_format::adopt_read(fso, read_tr_lt114(f), FSO_TR_LT114); }

// The object and its record have separate counts. Above 1 the object's count alone drops, and just
// for the matching owner; otherwise the record, the alphabets, the name buffer and the object are
// released in turn.
void release_fso(fsobject* fso, int32_t owner) {
  if (fso->refcount >= 2) {
    if (owner == fso->owner) fso->refcount--;
    return;
  }
  tr_lt114* t = inner_of(fso);
  // Read before the record is released, since the flag may be gone with it afterwards.
  bool in_region = fso->owner == -1 && t && t->in_region;
  // A rebuilt object passes -1 in place of the caller's key, because release_tr_lt114 compares the
  // key with the record's own owner.
  release_tr_lt114(t, fso->owner == -1 ? -1 : owner);
  letter_transducer::release_alphs(fso, fso->owner);
  free_d_string(fso->state_name_buf);
  if (!in_region) free_mem(fso);
}

uint32_t answer_1(fsobject*) { return 1; }
uint32_t band_0(fsobject*, uint32_t) { return 0; }

uint64_t serialized_size(fsobject* fso) { return sizeof(fsobject) + image_size_tr_lt114(inner_of(fso)); }

// The object's record comes first and the transducer's image after it, the same sum as in
// serialized_size.
uint64_t serialize(fsobject* fso, void* buffer) {
  void* inner = read_only_format::place_fso_record(fso, buffer);
  return sizeof(fsobject) + serialize_tr_lt114(inner, inner_of(fso));
}

// Used for blank objects and for objects over an image alike, so a slot added here reaches both.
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
  fso->chgArrStateX = chg_arr_state_x;
  fso->arrState = arr_state;
  fso->epsilon = epsilon;
  fso->interog = interog;
  fso->getAlph = letter_transducer::get_alph;
  fso->setAlph = letter_transducer::set_alph;
  fso->props = props;
  fso->write = write_slot;
  fso->read = read_slot;
  fso->releaseFSO = release_fso;
  fso->isDirectBand = band_0;
  fso->statesContiguous = answer_1;
  fso->serializedSize = serialized_size;
  fso->serialize = serialize;
  fso->fso_type_code = FSO_TR_LT114;
}

}  // namespace

// Slots filled: 26.
fsobject* blank_fso_tr_lt114(void) {
  fsobject* fso = alloc_fso();
  if (fso) fill_slots(fso);
  return fso;
}

fsobject* fso_from_tr_lt114(tr_lt114* t) { return read_only_format::wrap_inner(blank_fso_tr_lt114(), t); }

// The same move, region and range serve the object and the transducer inside it, so a given range
// bounds both.
fsobject* fso_from_image_in_range_tr_lt114(fsobject* image, image_move move, plmr* region, image_range range) {
  return read_only_format::fso_over_image<tr_lt114>(
      image, move, region, range, [&](char* inner) { return offset_pointers_in_range_tr_lt114(inner, move, region, range); }, fill_slots, release_tr_lt114);
}

// The null range means that no bounds are known for the image.
fsobject* fso_from_image_tr_lt114(fsobject* image, uint64_t delta, int32_t direction, plmr* region) {
  return fso_from_image_in_range_tr_lt114(image, image_move{delta, direction}, region, image_range{nullptr, nullptr});
}

// Read-only: files and images, no empty or like objects.
extern const fso_format tr_lt114_fso_format = {
    FSO_TR_LT114, blank_fso_tr_lt114, nullptr, fso_from_image_tr_lt114, nullptr, nullptr, nullptr, nullptr, nullptr,
    fso_from_image_in_range_tr_lt114};
