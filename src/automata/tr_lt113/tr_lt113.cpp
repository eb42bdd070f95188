// tr_lt113: stream form, release, memory image and the FSO binding.
#include "automata/tr_lt113/tr_lt113.h"

#include <stdio.h>
#include <string.h>

#include "automata/at_dir_13/read_only_format.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "automata/tr_lt113/letter_transducer.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/bitset/bit_set.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/shared/at_offset.h"
#include "base/shared/shared_bodies.h"
#include "base/stream/stream.h"

namespace {

// First word of the stored header, written ahead of TR_LT113_TAG.
constexpr uint32_t OBJECT_WORD = 106;

// Reports a bad record and gives null, so a caller can return its result directly. The count is
// cleared first: one above 1, as an image may carry, would make release_tr_lt113 merely lower it
// and keep the record.
tr_lt113* incorrect(tr_lt113* t) {
  REPORT_ERROR(ERR_ERROR, "Incorrect object type\n");
  if (t) {
    t->refcount = 0;
    release_tr_lt113(t, t->owner);
  }
  return nullptr;
}

// Where state s's transitions begin; false when s is not a position.
inline bool list_start(const tr_lt113* t, uint32_t s, uint32_t* p) {
  // A state is the byte position of its list, so the bound is size and not nb_states.
  if (s >= t->size) return false;
  *p = s + (t->bytes[s] == IS_TERMINAL_TR_LT113 ? 1 : 0);
  // When the terminal mark is the table's last byte, *p equals size; the walkers test for that
  // before they read.
  return true;
}

// True when a whole transition begins at p.
inline bool transition_at(const tr_lt113* t, uint64_t p) {
  // p is 64 bits wide so that adding the transition width cannot wrap. The room test comes first
  // and keeps the byte read inside the table.
  return p + TR_LT113_TRANSITION <= t->size && t->bytes[p] != END_TRANSI_TR_LT113;
}

// The arrival follows the input and output bytes as three bytes, lowest first: 0x34, 0x12, 0x00
// give 0x1234, position 4660. The caller makes sure that a whole transition lies at p.
inline uint32_t arrival_at(const tr_lt113* t, uint32_t p) {
  const uint8_t* b = t->bytes + p;
  return b[2] | (uint32_t)b[3] << 8 | (uint32_t)b[4] << 16;
}

// Walks the states reachable from position 0: false when a list runs past the
// bytes or an arrival lies outside them; *transitions their transitions.
bool lists_hold(const tr_lt113* t, uint32_t* transitions) {
  *transitions = 0;
  // An empty table has no position 0 to start from and is accepted with no transitions.
  if (t->size == 0) return true;
  // One entry per byte is enough: seen lets a position into the queue once, so tail cannot pass
  // size. The product is taken in 64 bits.
  uint32_t* queue = (uint32_t*)alloc_mem(4 * (uint64_t)t->size);
  bit_set* seen = new_bit_set(t->size);
  // A failed allocation gives false, the same answer as a corrupt table.
  bool ok = queue && seen;
  uint32_t head = 0, tail = 0;
  if (ok) {
    queue[tail++] = 0;
    // Position 0 is marked before the walk, so a transition leading back to it does not queue it
    // again.
    set_bit_set(seen, 0, 1);
  }
  // Breadth-first walk. Two positions inside one list count as two states, and the transitions
  // they share are then counted for both.
  while (ok && head < tail) {
    uint32_t p = 0;
    // A state the table does not hold has no list to walk: the table is corrupt.
    if (!list_start(t, queue[head++], &p)) {
      ok = false;
      break;
    }
    for (;; p += TR_LT113_TRANSITION) {
      // The list ran to the end of the table without an end mark.
      if (p >= t->size) {
        ok = false;
        break;
      }
      if (t->bytes[p] == END_TRANSI_TR_LT113) break;
      // A transition cut off by the end of the table gets size as its arrival, so the test below
      // refuses it and arrival_at is not called on missing bytes.
      uint32_t to = p + TR_LT113_TRANSITION <= t->size ? arrival_at(t, p) : t->size;
      if (to >= t->size) {
        ok = false;
        break;
      }
      (*transitions)++;
      // Marked when queued, not when walked, so two transitions to one state do not queue it
      // twice.
      if (!test_bit_set(seen, to)) {
        set_bit_set(seen, to, 1);
        queue[tail++] = to;
      }
    }
  }
  free_mem(queue);
  free_record_with_buffer(seen);
  return ok;
}

}  // namespace

// Makes a table of size bytes that the caller then fills. The record starts zeroed, so owner,
// refcount and the counts are 0.
tr_lt113* new_tr_lt113(uint32_t size) {
  tr_lt113* t = (tr_lt113*)alloc_zeroed_mem(sizeof(tr_lt113));
  if (!t) return nullptr;
  t->props = new_props_fso(2);
  // At least one byte is requested, so an empty table still has a buffer and null can only mean
  // failure.
  t->bytes = (uint8_t*)alloc_mem(size ? size : 1);
  if (!t->props || !t->bytes) {
    release_tr_lt113(t, 0);
    return nullptr;
  }
  // Filled with end marks, each position reads as a state with an empty list, which is a valid
  // table from the start.
  memset(t->bytes, END_TRANSI_TR_LT113, size ? size : 1);
  t->size = size;
  return t;
}

// The order is header, props, number of states, size, bytes, and read_tr_lt113 depends on it. The
// transition count is not written, since the reader counts again.
void write_tr_lt113(FILE* f, const tr_lt113* t) {
  write_header_stream(f, OBJECT_WORD, TR_LT113_TAG);
  write_props_fso(f, t->props);
  write_uint32_stream(f, t->nb_states);
  write_uint32_stream(f, t->size);
  if (t->size) write_block_stream(t->bytes, 1, t->size, f);
}

tr_lt113* read_tr_lt113(FILE* f) {
  uint32_t first;
  // On a wrong tag nothing has been allocated yet, so there is only the report to make.
  if (read_header_stream(f, &first) != TR_LT113_TAG) return incorrect(nullptr);
  tr_lt113* t = (tr_lt113*)alloc_zeroed_mem(sizeof(tr_lt113));
  if (!t) return nullptr;
  // The conditions run in stream order and stop at the first failure, leaving a partly filled
  // record that incorrect releases. lists_hold comes last because it needs the bytes; it also sets
  // nb_transitions, from the states reachable from position 0.
  if (!(t->props = read_props_fso(f)) || !read_uint32_checked_stream(f, &t->nb_states) ||
      !read_uint32_checked_stream(f, &t->size) || !(t->bytes = (uint8_t*)read_alloc_stream(f, t->size, t->size + 1)) ||
      !lists_hold(t, &t->nb_transitions))
    return incorrect(t);
  return t;
}

void release_tr_lt113(tr_lt113* t, int32_t owner) {
  if (!t) return;
  // While shared, only a release under the record's own owner lowers the count; another owner's
  // call does nothing. Counts 0 and 1 both mean the last holder.
  if (t->refcount > 1) {
    if (owner == t->owner) t->refcount--;
    return;
  }
  if (t->owner == -1) {
    // A rebuild: the bytes and the props arrays are the image's.
    if (t->in_region) return;
    // Outside a region, the record and its props record are separate heap blocks and go; the
    // arrays they point to stay with the image.
    free_mem(t->props);
    free_mem(t);
    return;
  }
  free_props_fso(t->props);
  free_mem(t->bytes);
  free_mem(t);
}

// Has to agree with what serialize_tr_lt113 writes: the record, then props and bytes, each rounded
// up to a multiple of 8. A table of 13 bytes takes 16.
uint64_t image_size_tr_lt113(const tr_lt113* t) {
  return sizeof(tr_lt113) + align8_size(serialized_size_props_fso(t->props)) + align8_size(t->size);
}

// Lays record, props and bytes one after another and returns the length used. The pointers stored
// are addresses inside block, which a loader shifts by the distance the image has moved.
uint64_t serialize_tr_lt113(void* block, const tr_lt113* t) {
  char* base = (char*)block;
  uint64_t pos = 0;
  tr_lt113* image = (tr_lt113*)place_block(base, &pos, t, sizeof(tr_lt113));
  // The copy does not inherit the region flag of the source; where the image ends up is decided
  // when it is rebuilt.
  image->in_region = 0;
  image->props = (fso_props*)(base + pos);
  // The props pointer above is taken before pos moves on; after this line pos is where the bytes
  // go.
  pos = align8_size(pos + serialize_props_fso(base + pos, t->props));
  image->bytes = (uint8_t*)place_block(base, &pos, t->bytes, t->size);
  return pos;
}

// Rebuilds a record over an image whose address may have changed. Props and bytes must stand
// exactly where serialize_tr_lt113 puts them, and the bytes stay in the image without being
// copied.
tr_lt113* offset_pointers_in_range_tr_lt113(void* image, image_move move, plmr* region, image_range range) {
  using namespace read_only_format;
  // Alignment and range are tested before the first read of the image.
  if (!image_aligned(image, 8) || !image_range_holds(range, image, sizeof(tr_lt113))) return incorrect(nullptr);
  tr_lt113 rec;
  // Works on a local copy, so a refused image is left unchanged.
  memcpy(&rec, image, sizeof rec);
  char* at = (char*)image;
  // A range with two null ends means that no limits were given, and the props are then not tested
  // against one.
  bool checked = range.begin || range.end;
  const fso_props* props = (const fso_props*)offset_pointer(rec.props, move.magnitude, move.direction);
  if ((char*)props != at + sizeof(tr_lt113) || (checked && !props_image_inside(props, move, range)))
    return incorrect(nullptr);
  rec.in_region = 0;
  // From here on a refusal has a rebuilt record to release, hence incorrect(r) below in place of
  // incorrect(nullptr).
  tr_lt113* r = rebuilt_record(rec, props, move, region);
  if (!r) return nullptr;
  uint64_t bytes_at = sizeof(tr_lt113) + align8_size(serialized_size_props_fso(r->props));
  r->bytes = (uint8_t*)offset_pointer(rec.bytes, move.magnitude, move.direction);
  uint32_t counted;
  // The conditions are in a needed order: place, then range, then lists_hold, which reads the
  // bytes. Its count is not kept.
  if ((char*)r->bytes != at + bytes_at || !image_range_holds(range, r->bytes, r->size) || !lists_hold(r, &counted))
    return incorrect(r);
  return r;
}

tr_lt113* offset_pointers_tr_lt113_with_plmr(void* image, uint64_t delta, int32_t direction, plmr* region) {
  return offset_pointers_in_range_tr_lt113(image, image_move{delta, direction}, region, image_range{nullptr, nullptr});
}

// ---- FSO binding

namespace {

inline tr_lt113* inner_of(fsobject* fso) { return (tr_lt113*)fso->inner; }
// An iterator is one pointer to the current transition's first byte, null once a search has ended.
inline uint8_t*& ptr_of(fso_iter* it) { return *(uint8_t**)it; }
// Needs an iterator that stands on a transition; the null left by an ended search has no position.
inline uint32_t position_of(const tr_lt113* t, fso_iter* it) { return (uint32_t)(ptr_of(it) - t->bytes); }

// Band 1 tests the input byte, any other band the output byte.
inline bool matches(const tr_lt113* t, uint32_t p, uint32_t symbol, uint32_t band) {
  // The stored byte is widened rather than the symbol cut down, so a symbol of 256 or more matches
  // nothing.
  return t->bytes[p + (band == 1 ? 0 : 1)] == symbol;
}

// The first transition from p on (all of them when any) that matches; 100000000 when none.
uint32_t find(const tr_lt113* t, uint64_t p, uint32_t symbol, uint32_t band, bool any) {
  // Stops at an end mark or where no whole transition fits. Callers stepping on pass a 64-bit p,
  // so the step cannot wrap.
  for (; transition_at(t, p); p += TR_LT113_TRANSITION)
    if (any || matches(t, (uint32_t)p, symbol, band)) return (uint32_t)p;
  return QB_ABSENT;
}

// A state outside the table is answered like one without a match. The flag any is separate because
// 0 is itself a possible symbol.
uint32_t first_of(const tr_lt113* t, uint32_t state, uint32_t symbol, uint32_t band, bool any) {
  uint32_t p;
  return list_start(t, state, &p) ? find(t, p, symbol, band, any) : QB_ABSENT;
}

// Turns a position into the iterator protocol: a miss clears the iterator and returns null, which
// ends the caller's loop.
fso_iter* point(const tr_lt113* t, fso_iter* it, uint32_t p) {
  ptr_of(it) = p == QB_ABSENT ? nullptr : t->bytes + p;
  return p == QB_ABSENT ? nullptr : it;
}

// Handles are positions plus one, so the transition at position 0 gets handle 1 and 0 is free to
// mean none.
inline uint32_t handle_of(uint32_t p) { return p == QB_ABSENT ? 0 : p + 1; }
// The transition position of a handle; 100000000 for 0 or one past the bytes.
inline uint32_t from_handle(const tr_lt113* t, uint32_t h) {
  return h == 0 || !transition_at(t, (uint64_t)h - 1) ? QB_ABSENT : h - 1;
}

uint32_t space_dim(fsobject*) { return 2; }

uint32_t state_type(fsobject* fso, uint32_t s) {
  const tr_lt113* t = inner_of(fso);
  // The bound is tested before the byte is read; a state outside the table counts as not terminal.
  return s < t->size && t->bytes[s] == IS_TERMINAL_TR_LT113 ? 1 : 0;
}

uint32_t size_trans_x(fsobject*) { return sizeof(uint8_t*); }
// Zeroed, so a new iterator holds null until a first call places it. The caller gives it back
// through free_trans_x.
fso_iter* get_trans_x(fsobject*) { return (fso_iter*)alloc_zeroed_mem(sizeof(uint8_t*)); }
void free_trans_x(fsobject*, fso_iter* it) { free_mem(it); }

fso_iter* first_trans_x(fsobject* fso, fso_iter* it, uint32_t s) {
  return point(inner_of(fso), it, first_of(inner_of(fso), s, 0, 0, true));
}

fso_iter* next_trans_x(fsobject* fso, fso_iter* it) {
  const tr_lt113* t = inner_of(fso);
  // Steps over one whole transition. The iterator must still stand on one, so do not call again
  // after null.
  return point(t, it, find(t, (uint64_t)position_of(t, it) + TR_LT113_TRANSITION, 0, 0, true));
}

fso_iter* first_trans_let_x(fsobject* fso, fso_iter* it, uint32_t s, uint32_t symbol, uint32_t band) {
  return point(inner_of(fso), it, first_of(inner_of(fso), s, symbol, band, false));
}

fso_iter* next_trans_let_x(fsobject* fso, fso_iter* it, uint32_t symbol, uint32_t band) {
  const tr_lt113* t = inner_of(fso);
  return point(t, it, find(t, (uint64_t)position_of(t, it) + TR_LT113_TRANSITION, symbol, band, false));
}

uint32_t labels_x(fsobject*, uint32_t* out, fso_iter* it) {
  out[0] = ptr_of(it)[0];
  out[1] = ptr_of(it)[1];
  return out[0];
}

// The first two bytes of a transition are its labels, indexed by band; higher bands give 0.
uint32_t label_x(fsobject*, fso_iter* it, uint32_t band) { return band < 2 ? ptr_of(it)[band] : 0; }

uint32_t arr_state_x(fsobject* fso, fso_iter* it) {
  const tr_lt113* t = inner_of(fso);
  return arrival_at(t, position_of(t, it));
}

// Writes into the table itself and keeps the low 24 bits: 16777216 would be stored as 0. The state
// is not checked here, so the caller must pass a position inside the table.
void chg_arr_state_x(fsobject*, fso_iter* it, uint32_t state) {
  uint8_t* b = ptr_of(it);
  b[2] = (uint8_t)state;
  b[3] = (uint8_t)(state >> 8);
  b[4] = (uint8_t)(state >> 16);
}

// ---- old-protocol handles

uint32_t first_trans(fsobject* fso, uint32_t s) { return handle_of(first_of(inner_of(fso), s, 0, 0, true)); }

uint32_t next_trans(fsobject* fso, uint32_t h) {
  const tr_lt113* t = inner_of(fso);
  uint32_t p = from_handle(t, h);
  // Handle 0, or one that names no transition, gives 0 again, so a loop that has ended stays
  // ended.
  return p == QB_ABSENT ? 0 : handle_of(find(t, (uint64_t)p + TR_LT113_TRANSITION, 0, 0, true));
}

uint32_t first_trans_let(fsobject* fso, uint32_t s, uint32_t symbol, uint32_t band) {
  return handle_of(first_of(inner_of(fso), s, symbol, band, false));
}

uint32_t next_trans_let(fsobject* fso, uint32_t symbol, uint32_t band, uint32_t h) {
  const tr_lt113* t = inner_of(fso);
  uint32_t p = from_handle(t, h);
  return p == QB_ABSENT ? 0 : handle_of(find(t, (uint64_t)p + TR_LT113_TRANSITION, symbol, band, false));
}

uint32_t label(fsobject* fso, uint32_t h, uint32_t band) {
  const tr_lt113* t = inner_of(fso);
  uint32_t p = from_handle(t, h);
  // A result of 0 may be a bad handle, a band above 1 or a label byte of 0; the value alone does
  // not tell them apart.
  return p == QB_ABSENT || band > 1 ? 0 : t->bytes[p + band];
}

uint32_t labels(fsobject* fso, uint32_t* out, uint32_t h) {
  out[0] = label(fso, h, 0);
  out[1] = label(fso, h, 1);
  return out[0];
}

uint32_t arr_state(fsobject* fso, uint32_t h) {
  const tr_lt113* t = inner_of(fso);
  uint32_t p = from_handle(t, h);
  // A bad handle gives QB_ABSENT here and not 0, because 0 is a real arrival, the state at
  // position 0.
  return p == QB_ABSENT ? QB_ABSENT : arrival_at(t, p);
}

void vlabel(char* buffer, fsobject* fso, uint32_t h, uint32_t band) {
  // Emptied first, so a bad handle or band leaves an empty string. The caller's buffer needs room
  // for 100 bytes.
  buffer[0] = 0;
  if (band < 2 && from_handle(inner_of(fso), h) != QB_ABSENT) snprintf(buffer, 100, "%c", (int)label(fso, h, band));
}

uint32_t epsilon(fsobject* fso) { return letter_transducer::epsilon_of(inner_of(fso)->props); }
uint32_t interog(fsobject* fso) { return letter_transducer::default_of(inner_of(fso)->props); }

// An object that has no inner record yet answers null.
fso_props* props(fsobject* fso) { return inner_of(fso) ? inner_of(fso)->props : nullptr; }

int32_t write_slot(fsobject* fso, FILE* f) {
  // The type code goes ahead of the record. read_slot starts at the record's header, so its caller
  // must already have consumed the code.
  write_uint32_stream(f, FSO_TR_LT113);
  write_tr_lt113(f, inner_of(fso));
  return 1;
}

int32_t read_slot(fsobject* fso, FILE* f) { return read_only_format::adopt_read(fso, read_tr_lt113(f), FSO_TR_LT113); }

inline bool record_in_region(fsobject* fso) {
  tr_lt113* t = inner_of(fso);
  return fso->owner == -1 && t && t->in_region;
}

void release_fso(fsobject* fso, int32_t owner) {
  // The same sharing rule as for the inner record: a foreign owner's call changes nothing while
  // others hold the object.
  if (fso->refcount > 1) {
    if (owner == fso->owner) fso->refcount--;
    return;
  }
  // Must be read before the inner record is released, since that may free the memory holding the
  // flag.
  bool in_region = record_in_region(fso);
  // A rebuilt object passes -1 whatever owner it was called with, matching the owner its inner
  // record carries.
  release_tr_lt113(inner_of(fso), fso->owner == -1 ? -1 : owner);
  letter_transducer::release_alphs(fso, fso->owner);
  free_d_string(fso->state_name_buf);
  // An object in a region goes with the region and is not freed by itself.
  if (!in_region) free_mem(fso);
}

fsobject* init_new(fsobject* fso) {
  // States are byte positions, so the object's nb_states is taken as the size in bytes of the new,
  // empty table.
  tr_lt113* t = new_tr_lt113(fso->nb_states);
  if (!t) return nullptr;
  fsobject* made = fso_from_tr_lt113(t);
  if (!made) release_tr_lt113(t, 0);
  return made;
}

// Fills statesContiguous: a state's number is a position, so the numbers have gaps as wide as the
// lists.
uint32_t answer_0(fsobject*) { return 0; }
uint32_t band_0(fsobject*, uint32_t) { return 0; }

uint64_t serialized_size(fsobject* fso) { return sizeof(fsobject) + image_size_tr_lt113(inner_of(fso)); }

uint64_t serialize(fsobject* fso, void* buffer) {
  void* inner = read_only_format::place_fso_record(fso, buffer);
  // The object record comes first and the inner image right behind it, the same sum that
  // serialized_size announces.
  return sizeof(fsobject) + serialize_tr_lt113(inner, inner_of(fso));
}

// Also handed to fso_over_image, because function addresses saved in an image need not be valid in
// the process that loads it.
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
  fso->firstTrans = first_trans;
  fso->nextTrans = next_trans;
  fso->firstTransLet = first_trans_let;
  fso->nextTransLet = next_trans_let;
  fso->label = label;
  fso->labels = labels;
  fso->arrState = arr_state;
  fso->vlabel = vlabel;
  fso->epsilon = epsilon;
  fso->interog = interog;
  fso->getAlph = letter_transducer::get_alph;
  fso->setAlph = letter_transducer::set_alph;
  fso->write = write_slot;
  fso->read = read_slot;
  fso->releaseFSO = release_fso;
  fso->props = props;
  fso->init_new_fso = init_new;
  fso->isDirectBand = band_0;
  fso->statesContiguous = answer_0;
  fso->serializedSize = serialized_size;
  fso->serialize = serialize;
  fso->fso_type_code = FSO_TR_LT113;
}

}  // namespace

// Slots filled: 34.
fsobject* blank_fso_tr_lt113(void) {
  fsobject* fso = alloc_fso();
  if (fso) fill_slots(fso);
  return fso;
}

fsobject* fso_from_tr_lt113(tr_lt113* t) { return read_only_format::wrap_inner(blank_fso_tr_lt113(), t); }

fsobject* fso_from_image_in_range_tr_lt113(fsobject* image, image_move move, plmr* region, image_range range) {
  // The generic loader handles the object record. It gets a rebuild step for the inner record, the
  // slot filler, and the release function.
  return read_only_format::fso_over_image<tr_lt113>(
      image, move, region, range, [&](char* inner) { return offset_pointers_in_range_tr_lt113(inner, move, region, range); }, fill_slots, release_tr_lt113);
}

fsobject* fso_from_image_tr_lt113(fsobject* image, uint64_t delta, int32_t direction, plmr* region) {
  return fso_from_image_in_range_tr_lt113(image, image_move{delta, direction}, region, image_range{nullptr, nullptr});
}

// Read-only: files and images, no empty or like objects.
extern const fso_format tr_lt113_fso_format = {
    FSO_TR_LT113, blank_fso_tr_lt113, nullptr, fso_from_image_tr_lt113, nullptr, nullptr, nullptr, nullptr, nullptr,
    fso_from_image_in_range_tr_lt113};
