// mul_dir_4 behind a finite-state object (type code 2039843). A state is a
// base; an iterator is the base and the labels of every band of the current
// transition, all zero when it meets none. No editing slot is offered.
#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "automata/at_dir_13/read_only_format.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "automata/mul_dir_4/mul_dir_4.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"

namespace {

// The casts are unchecked, so a caller must know that inner is set and that an iterator is a plain
// array of 32-bit words.
inline mul_dir_4* inner_of(fsobject* fso) { return (mul_dir_4*)fso->inner; }
inline uint32_t* words_of(fso_iter* it) { return (uint32_t*)it; }

// Both labels can stand in the direct column without being a transition. A lookup that let
// type_marker through would hand out the state's type as an arrival.
inline bool is_reserved(const mul_dir_4* m, uint32_t label) { return label == m->filler || label == m->type_marker; }

// True when base has a transition on direct label l.
inline bool has(const mul_dir_4* m, uint32_t base, uint32_t l) {
  // Cells of different bases interleave, so a cell belongs to base only if it holds the label that
  // leads there. For base 5 and label 3 the cell is 8; a 4 in it belongs to base 4. The caller
  // must have checked base.
  return l <= m->max_labels[m->direct_band] && !is_reserved(m, l) && direct_mul_dir_4(m, base + l) == l;
}

fso_iter* none(const mul_dir_4* m, fso_iter* it) {
  // A cleared iterator reads as base 0 with label 0, so asking it for a next transition would walk
  // base 0 from label 1. Callers have to stop at the null.
  memset(it, 0, 4 * ((uint64_t)m->dimension + 1));
  return nullptr;
}

// Positions it on base's transition with direct label l.
fso_iter* place(const mul_dir_4* m, fso_iter* it, uint32_t base, uint32_t l) {
  uint32_t* w = words_of(it);
  w[0] = base;
  // The same cell, base + l, indexes every band's column. For the direct band this reads l back,
  // which next_trans_x and arr_state_x depend on to find the cell again.
  for (uint32_t b = 0; b < m->dimension; b++) w[1 + b] = entry_mul_dir_4(m->columns[b], m->widths[b], base + l);
  return it;
}

// The first transition of base with a direct label from l on.
fso_iter* scan(const mul_dir_4* m, fso_iter* it, uint32_t base, uint64_t l) {
  if (!base_in_mul_dir_4(m, base)) return none(m, it);
  // l has 64 bits so that the loop ends even when max is the largest 32-bit value; a 32-bit
  // counter would wrap to 0 there.
  for (uint32_t max = m->max_labels[m->direct_band]; l <= max; l++)
    if (has(m, base, (uint32_t)l)) return place(m, it, base, (uint32_t)l);
  return none(m, it);
}

uint32_t space_dim(fsobject* fso) { return inner_of(fso)->dimension; }

// Returns 0 both for an unknown base and for a state without a type, so the two cannot be told
// apart here.
uint32_t state_type(fsobject* fso, uint32_t base) {
  const mul_dir_4* m = inner_of(fso);
  if (!base_in_mul_dir_4(m, base)) return 0;
  // A type is kept like an arrival, in the cell of the reserved label. With base 5 and marker 11,
  // cell 16 has to hold 11 in the direct column before its arrival entry counts as a type.
  uint32_t cell = base + m->type_marker;
  if (direct_mul_dir_4(m, cell) != m->type_marker) return 0;
  uint32_t type = arrival_mul_dir_4(m, cell);
  return type == QB_ABSENT ? 0 : type;
}

// One word for the base and one for each band: 12 bytes for two bands.
uint32_t size_trans_x(fsobject* fso) { return 4 * (inner_of(fso)->dimension + 1); }

fso_iter* get_trans_x(fsobject* fso) { return (fso_iter*)alloc_zeroed_mem(size_trans_x(fso)); }

void free_trans_x(fsobject*, fso_iter* it) { free_mem(it); }

fso_iter* first_trans_x(fsobject* fso, fso_iter* it, uint32_t base) { return scan(inner_of(fso), it, base, 0); }

fso_iter* next_trans_x(fsobject* fso, fso_iter* it) {
  const mul_dir_4* m = inner_of(fso);
  const uint32_t* w = words_of(it);
  // The base and the direct label are the whole position, so the walk resumes one label further
  // on. Widening before the addition keeps the largest label from wrapping back to 0.
  return scan(m, it, w[0], (uint64_t)w[1 + m->direct_band] + 1);
}

fso_iter* next_trans_let_x(fsobject* fso, fso_iter* it, uint32_t label, uint32_t band);

fso_iter* first_trans_let_x(fsobject* fso, fso_iter* it, uint32_t base, uint32_t label, uint32_t band) {
  const mul_dir_4* m = inner_of(fso);
  // A base has at most one transition for each direct label, so one cell decides. Another band has
  // no such index and is searched transition by transition.
  if (band == m->direct_band) {
    if (!base_in_mul_dir_4(m, base) || !has(m, base, label)) return none(m, it);
    return place(m, it, base, label);
  }
  if (band >= m->dimension || !scan(m, it, base, 0)) return none(m, it);
  if (words_of(it)[1 + band] == label) return it;
  return next_trans_let_x(fso, it, label, band);
}

fso_iter* next_trans_let_x(fsobject* fso, fso_iter* it, uint32_t label, uint32_t band) {
  const mul_dir_4* m = inner_of(fso);
  // first_trans_let_x has already given the single possible match on the direct band, so a further
  // one does not exist.
  if (band == m->direct_band || band >= m->dimension) return none(m, it);
  while (next_trans_x(fso, it))
    if (words_of(it)[1 + band] == label) return it;
  // next_trans_x has already cleared the iterator when it returned null.
  return nullptr;
}

uint32_t labels_x(fsobject* fso, uint32_t* out, fso_iter* it) {
  // out needs room for one word per band; the result is the label of band 0, whichever band is
  // direct.
  memcpy(out, words_of(it) + 1, 4 * (uint64_t)inner_of(fso)->dimension);
  return out[0];
}

uint32_t label_x(fsobject* fso, fso_iter* it, uint32_t band) {
  return band < inner_of(fso)->dimension ? words_of(it)[1 + band] : 0;
}

uint32_t arr_state_x(fsobject* fso, fso_iter* it) {
  const mul_dir_4* m = inner_of(fso);
  const uint32_t* w = words_of(it);
  // Only meaningful on an iterator that stands on a transition: a cleared one would give the
  // content of cell 0.
  return arrival_mul_dir_4(m, w[0] + w[1 + m->direct_band]);
}

alph_o* get_alph(fsobject* fso, uint32_t band) {
  const mul_dir_4* m = inner_of(fso);
  return band < m->dimension ? m->alphs[band] : nullptr;
}

// A blank object has no inner form until read_slot or a wrapping sets it, hence the null test.
fso_props* props(fsobject* fso) { return inner_of(fso) ? inner_of(fso)->props : nullptr; }

int32_t write_slot(fsobject* fso, FILE* f) {
  write_uint32_stream(f, FSO_MUL_DIR_4);
  write_uint32_stream(f, fso->nb_states);
  write_uint32_stream(f, fso->nb_transitions);
  write_mul_dir_4(f, inner_of(fso));
  return 1;
}

int32_t read_slot(fsobject* fso, FILE* f) {
  uint32_t states, transitions;
  // The type code that write_slot puts first is not read here, so the stream must already stand
  // past it.
  if (!read_uint32_checked_stream(f, &states) || !read_uint32_checked_stream(f, &transitions)) return 0;
  mul_dir_4* m = read_mul_dir_4(f);
  if (!m) return 0;
  // The object takes its own reference, which destroy gives back. The fields are set only after
  // the whole form was read, so a failed read leaves fso as it was.
  m->refcount++;
  fso->inner = m;
  fso->nb_states = states;
  fso->nb_transitions = transitions;
  fso->fso_type_code = FSO_MUL_DIR_4;
  return 1;
}

// A record rebuilt over an image in a region goes with the region.
inline bool record_in_region(fsobject* fso) {
  mul_dir_4* m = inner_of(fso);
  return fso->owner == -1 && m && m->in_region;
}

void free_record(fsobject* fso) {
  // The name buffer is freed even when the record itself stays in its region. The inner form is
  // left to the caller.
  free_d_string(fso->state_name_buf);
  if (!record_in_region(fso)) free_mem(fso);
}

void destroy(fsobject* fso) {
  // The inner form is fetched before the record goes, and released last because free_record still
  // reads in_region from it.
  mul_dir_4* m = inner_of(fso);
  free_record(fso);
  release_mul_dir_4(m, 0);
}

void release_fso(fsobject* fso, int32_t owner) {
  // A count of 0 or 1 means the last holder, whatever owner is passed. Above that, only a matching
  // owner lowers the count.
  if (fso->refcount < 2) destroy(fso);
  else if (owner == fso->owner) fso->refcount--;
}

fsobject* init_new(fsobject* fso) {
  mul_dir_4* m = new_mul_dir_4(fso->spaceDim(fso));
  if (!m) return nullptr;
  fsobject* made = fso_from_mul_dir_4(m);
  // When no object could be made around m, nothing else holds it, so it is released here.
  if (!made) release_mul_dir_4(m, 0);
  return made;
}

uint32_t is_direct_band(fsobject* fso, uint32_t band) { return band == inner_of(fso)->direct_band ? 1 : 0; }

// Serves statesContiguous: states are bases, and the numbers between two bases need not be states.
uint32_t answer_0(fsobject*) { return 0; }

uint64_t serialized_size(fsobject* fso) { return sizeof(fsobject) + serialized_size_mul_dir_4(inner_of(fso)); }

uint64_t serialize(fsobject* fso, void* buffer) {
  void* inner = read_only_format::place_fso_record(fso, buffer);
  // The inner form goes where place_fso_record says, and the sum returned is the one
  // serialized_size announces.
  return sizeof(fsobject) + serialize_mul_dir_4(inner, inner_of(fso));
}

// Also passed to fso_over_image, since function addresses stored in an image mean nothing to
// another process.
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
  fso->freeSurface = free_record;
  fso->props = props;
  fso->isDirectBand = is_direct_band;
  fso->statesContiguous = answer_0;
  fso->serializedSize = serialized_size;
  fso->serialize = serialize;
  fso->fso_type_code = FSO_MUL_DIR_4;
}

fsobject* relocate(fsobject* image, uint64_t delta, int32_t direction, plmr* region) {
  return offset_pointers_fso_mul_dir_4_with_plmr(image, delta, direction, region);
}

}  // namespace

// Slots filled: 24.
fsobject* blank_fso_mul_dir_4(void) {
  fsobject* fso = alloc_fso();
  if (fso) fill_slots(fso);
  return fso;
}

fsobject* fso_from_mul_dir_4(mul_dir_4* m) { return read_only_format::wrap_inner(blank_fso_mul_dir_4(), m); }

fsobject* offset_pointers_fso_in_range_mul_dir_4(fsobject* image, image_move move, plmr* region, image_range range) {
  // The record and the inner form move by the same distance and share one range, so the lambda
  // captures both.
  return read_only_format::fso_over_image<mul_dir_4>(
      image, move, region, range, [&](char* inner) { return offset_pointers_in_range_mul_dir_4(inner, move, region, range); }, fill_slots, release_mul_dir_4);
}

fsobject* offset_pointers_fso_mul_dir_4_with_plmr(fsobject* image, uint64_t delta, int32_t direction, plmr* region) {
  return offset_pointers_fso_in_range_mul_dir_4(image, image_move{delta, direction}, region,
                                                image_range{nullptr, nullptr});
}

// Read-only: files and images, no empty or like objects.
extern const fso_format mul_dir_4_fso_format = {
    FSO_MUL_DIR_4, blank_fso_mul_dir_4, nullptr, relocate, nullptr, nullptr, nullptr, nullptr, nullptr,
    offset_pointers_fso_in_range_mul_dir_4};
