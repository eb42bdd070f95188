// at_dir_13 behind a finite-state object (type code 486949). A state is a base;
// the iterator is (base, label), and walks scan the labels in increasing order.
// The format is read-only: no editing slot is filled. The band-0 letter
// alphabet is kept in attach0; a record rebuilt over an image in a region
// keeps that region in attach1, which owns the record.
#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "automata/at_dir_13/at_dir_13.h"
#include "automata/at_dir_13/read_only_format.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"

namespace {

// Presents the cell table through the function slots of a generic automaton object, each slot
// reaching the table through inner. Transition walks keep their whole state in the caller's
// iterator and share one scanning routine. The object holds a counted reference on an ordinary
// table, so teardown frees the object's own parts and then releases the table. Streams and images
// place the object's data ahead of the table's, and relocation builds a fresh object with newly
// filled slots around a cloned table.
constexpr uint32_t EPSILON_LETTER = 48;
constexpr uint32_t LABELS = 256;

// Laid over the opaque iterator, so the memory behind an fso_iter must have at least the size that
// size_trans_x reports.
struct position {
  uint32_t base;
  uint32_t label;
};

inline at_dir_13* inner_of(fsobject* fso) { return (at_dir_13*)fso->inner; }
inline position& at(fso_iter* it) { return *(position*)it; }

// The caller must stop at null: after this reset next_trans_x would go on from base 0, label 1.
inline fso_iter* none(fso_iter* it) {
  at(it) = position{0, 0};
  return nullptr;
}

inline bool is_marker(const at_dir_13* d, uint32_t label) {
  return label == d->empty_marker || label == d->terminal_label;
}

// The first transition of base with a label from `from` on.
fso_iter* scan(fsobject* fso, fso_iter* it, uint32_t base, uint32_t from) {
  at_dir_13* d = inner_of(fso);
  if (!base_in_at_dir_13(d, base)) return none(it);
  const uint8_t* check = d->check + base;
  for (uint32_t c = from; c < LABELS; c++) {
    // The marker test is needed because unused cells can match by accident: with empty marker 0,
    // an unused cell at base + 0 has check byte 0 and would look like a transition on 0.
    if (check[c] == c && !is_marker(d, c)) {
      at(it) = position{base, c};
      return it;
    }
  }
  return none(it);
}

uint32_t space_dim(fsobject*) { return 1; }

// Returns 0 both for a non-terminal state and for a number beyond the last base. No terminal state
// is lost by this, as conversion makes no terminal cell for value 0.
uint32_t state_type(fsobject* fso, uint32_t state) {
  at_dir_13* d = inner_of(fso);
  if (!base_in_at_dir_13(d, state)) return 0;
  uint32_t i = state + d->terminal_label;
  return d->check[i] == d->terminal_label ? cell_value_at_dir_13(d, i) : 0;
}

uint32_t size_trans_x(fsobject*) { return sizeof(position); }

fso_iter* get_trans_x(fsobject*) { return (fso_iter*)alloc_zeroed_mem(sizeof(position)); }

void free_trans_x(fsobject*, fso_iter* it) { free_mem(it); }

fso_iter* first_trans_x(fsobject* fso, fso_iter* it, uint32_t state) { return scan(fso, it, state, 0); }

// Resumes one past the current label; after label 255 the scan starts at 256, finds nothing and
// ends the walk.
fso_iter* next_trans_x(fsobject* fso, fso_iter* it) { return scan(fso, it, at(it).base, at(it).label + 1); }

fso_iter* first_trans_let_x(fsobject* fso, fso_iter* it, uint32_t state, uint32_t label, uint32_t) {
  at_dir_13* d = inner_of(fso);
  // The label and base tests come before the cell is read, since together they keep state + label
  // inside the array.
  if (label >= LABELS || is_marker(d, label) || !base_in_at_dir_13(d, state) || d->check[state + label] != label)
    return none(it);
  at(it) = position{state, label};
  return it;
}

// The automaton is deterministic: a state has at most one transition per label, so there is never
// a second.
fso_iter* next_trans_let_x(fsobject*, fso_iter* it, uint32_t, uint32_t) { return none(it); }

uint32_t labels_x(fsobject*, uint32_t* out, fso_iter* it) {
  *out = at(it).label;
  return *out;
}

uint32_t label_x(fsobject*, fso_iter* it, uint32_t) { return at(it).label; }

// Valid only while the iterator stands on a transition; the cell's value is the arrival's base.
uint32_t arr_state_x(fsobject* fso, fso_iter* it) {
  return cell_value_at_dir_13(inner_of(fso), at(it).base + at(it).label);
}

fsobject* init_new(fsobject*) {
  at_dir_13* d = new_at_dir_13();
  if (!d) return nullptr;
  fsobject* fso = fso_from_at_dir_13(d);
  // The new table still has count 0 here, so this release frees it.
  if (!fso) release_at_dir_13(d, 0);
  return fso;
}

alph_o* get_alph(fsobject* fso, uint32_t) { return read_only_format::attached_letters(fso, EPSILON_LETTER); }

int32_t write_slot(fsobject* fso, FILE* f) {
  // read_slot starts at the two counts, so whoever reads the form back must already have consumed
  // this type code.
  write_uint32_stream(f, FSO_AT_DIR_13);
  write_uint32_stream(f, fso->nb_states);
  write_uint32_stream(f, fso->nb_transitions);
  write_at_dir_13(f, inner_of(fso));
  return 1;
}

int32_t read_slot(fsobject* fso, FILE* f) {
  uint32_t states, transitions;
  if (!read_uint32_checked_stream(f, &states) || !read_uint32_checked_stream(f, &transitions)) return 0;
  at_dir_13* d = read_at_dir_13(f);
  if (!d) return 0;
  // The table comes back with count 0; this is the object's own reference, dropped again on
  // release.
  d->refcount++;
  fso->inner = d;
  fso->nb_states = states;
  fso->nb_transitions = transitions;
  fso->fso_type_code = FSO_AT_DIR_13;
  return 1;
}

// A record rebuilt in a region goes with the region.
inline bool record_in_region(fsobject* fso) { return fso->attach1 != nullptr; }

// Leaves the table alone, so callers that also release it must fetch inner first: the object may
// be gone afterwards.
void free_record(fsobject* fso) {
  release_alph_o((alph_o*)fso->attach0, fso->owner);
  // An object in a region outlives this call, so the pointer is cleared to avoid a second release.
  fso->attach0 = nullptr;
  free_d_string(fso->state_name_buf);
  if (!record_in_region(fso)) free_mem(fso);
}

// Ignores the object's own count, but a table shared with others merely loses one reference.
// Everything needed from the object is read before it is freed.
void destroy(fsobject* fso) {
  at_dir_13* d = inner_of(fso);
  bool in_region = record_in_region(fso);
  release_alph_o((alph_o*)fso->attach0, fso->owner);
  free_d_string(fso->state_name_buf);
  if (!in_region) free_mem(fso);
  release_at_dir_13(d, 0);
}

void release_fso(fsobject* fso, int32_t owner) {
  if (fso->refcount < 2) {
    at_dir_13* d = inner_of(fso);
    free_record(fso);
    release_at_dir_13(d, 0);
  } else if (owner == fso->owner) {
    fso->refcount--;
  }
}

fso_props* props(fsobject* fso) { return inner_of(fso) ? inner_of(fso)->props : nullptr; }

uint32_t is_direct_band(fsobject*, uint32_t band) { return band == 0 ? 1 : 0; }

// States are bases scattered over the cells, so numbering them 0 to nb_states - 1 would be wrong.
uint32_t answer_0(fsobject*) { return 0; }

// Rounded up to 8 so the table's record that follows is aligned.
constexpr uint64_t RECORD_IMAGE_BYTES = (sizeof(fsobject) + 7) & ~(uint64_t)7;

uint64_t serialized_size(fsobject* fso) { return RECORD_IMAGE_BYTES + image_size_at_dir_13(inner_of(fso)); }

uint64_t serialize(fsobject* fso, void* buffer) {
  uint8_t* out = (uint8_t*)buffer;
  memcpy(out, fso, sizeof(fsobject));
  memset(out + sizeof(fsobject), 0, RECORD_IMAGE_BYTES - sizeof(fsobject));
  fsobject* rec = (fsobject*)buffer;
  rec->image_base = (uint64_t)(uintptr_t)buffer;
  rec->inner = out + RECORD_IMAGE_BYTES;
  // These pointers belong to the running process and mean nothing in an image. The copied slots
  // are not used either, as relocation fills them afresh.
  rec->attach0 = rec->attach1 = nullptr;
  return RECORD_IMAGE_BYTES + serialize_at_dir_13(out + RECORD_IMAGE_BYTES, inner_of(fso));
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
  fso->freeSurface = free_record;
  fso->props = props;
  fso->isDirectBand = is_direct_band;
  fso->statesContiguous = answer_0;
  fso->serializedSize = serialized_size;
  fso->serialize = serialize;
  fso->fso_type_code = FSO_AT_DIR_13;
}

uint32_t direct_lookup(const char* text, void* inner) { return isin_num_at_dir_13(text, (const at_dir_13*)inner); }

}  // namespace

fsobject* blank_fso_at_dir_13(void) {
  fsobject* fso = alloc_fso();
  if (fso) fill_slots(fso);
  return fso;
}

fsobject* fso_from_at_dir_13(at_dir_13* d) {
  fsobject* fso = blank_fso_at_dir_13();
  if (!fso) return nullptr;
  fso->inner = d;
  // A table rebuilt over an image has owner key -1 and is not counted; its count stays 0, so the
  // first release lets it go.
  if (d->owner == 0) d->refcount++;
  fso->nb_states = d->nb_states;
  fso->nb_transitions = d->nb_transitions;
  return fso;
}

fsobject* relocate_fso_at_dir_13(fsobject* image, uint64_t delta, int32_t direction, plmr* region) {
  return relocate_fso_in_range_at_dir_13(image, image_move{delta, direction}, region, image_range{nullptr, nullptr});
}

fsobject* relocate_fso_in_range_at_dir_13(fsobject* image, image_move move, plmr* region, image_range range) {
  // The image keeps the address inner had when written, so it is moved by the same delta as the
  // arrays.
  const at_dir_13* inner_image = (const at_dir_13*)offset_pointer(image->inner, move.magnitude, move.direction);
  at_dir_13* d = clone_at_dir_13_in_range(inner_image, move, region, range);
  if (!d) return nullptr;
  fsobject* fso = alloc_fso_with_plmr(region);
  if (!fso) {
    release_at_dir_13(d, -1);
    return nullptr;
  }
  fill_slots(fso);
  fso->inner = d;
  fso->owner = -1;
  // Marks the object as the region's, so that release does not free it; with a null region it came
  // from the heap and is freed normally.
  fso->attach1 = region;
  return fso;
}

extern const fso_format at_dir_13_fso_format = {FSO_AT_DIR_13, blank_fso_at_dir_13, nullptr, relocate_fso_at_dir_13,
                                                nullptr,       direct_lookup,       nullptr, nullptr, nullptr,
                                                relocate_fso_in_range_at_dir_13};
