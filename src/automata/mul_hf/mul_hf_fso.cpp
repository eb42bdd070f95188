// mul_hf behind a finite-state object (type code 28343). An iterator is the
// state, the current arrival, the bit offsets of the next transition and of
// the block's end, then the D labels; all zero when it meets no transition.
// Default alphabets of bands stored without one are made on first use and
// kept in attach0 (an array of D entries).
#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "automata/alp_int/alp_num.h"
#include "automata/alph_o_fs/alp_ascii.h"
#include "automata/at_dir_13/read_only_format.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "automata/mul_hf/mul_hf.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/stream/stream.h"
#include "bitcodes/bit_vector/bit_vector.h"
#include "bitcodes/code/code_o.h"
#include "bitcodes/predicted/predicted_int_array.h"

namespace {

constexpr uint32_t EPSILON_LETTER = '0';

// The state is kept because arrivals are stored as differences from it, so it must not change
// while a block is walked. Both offsets count bits in m->bits.
struct position {
  uint32_t state;
  uint32_t arrival;
  uint32_t next;
  uint32_t end;
};  // then the D labels
// iterator_bytes spells the header size as a plain 16 while labels_of steps over sizeof(position),
// so a new field here must change both. For two bands an iterator takes 16 + 8 = 24 bytes.
static_assert(sizeof(position) == 16);

inline uint32_t* labels_of(position* p) { return (uint32_t*)(p + 1); }

inline mul_hf* inner_of(fsobject* fso) { return (mul_hf*)fso->inner; }
inline position* pos_of(fso_iter* it) { return (position*)it; }
inline uint64_t iterator_bytes(const mul_hf* m) { return 16 + 4 * (uint64_t)m->dimension; }

// Wiping the whole iterator leaves next and end both 0, so a further call to a next function fails
// in decode instead of reading on from an old offset.
fso_iter* none(const mul_hf* m, fso_iter* it) {
  memset(it, 0, iterator_bytes(m));
  return nullptr;
}

// Decodes the transition at p->next into p; false at the block's end or on a
// transition that takes no bits (a corrupt code).
bool decode(const mul_hf* m, position* p) {
  if (p->next >= p->end) return false;
  // The offset advances in a local, and p->next moves only once the whole transition is decoded.
  // The labels are overwritten on the way, which is why callers clear the iterator with none after
  // a failure.
  uint32_t at = p->next, length = 0;
  for (uint32_t b = 0; b < m->dimension; b++) {
    code_o* c = m->label_codes[b];
    labels_of(p)[b] = (uint32_t)c->decode(c, m->bits, at, &length);
    at += length;
  }
  int32_t difference = m->arrival_code->decode2(m->arrival_code, m->bits, at, &length);
  at += length;
  // Without this test a transition of zero length would be decoded again and again, and the walk
  // would not end.
  if (at <= p->next) return false;
  // The unsigned sum wraps, so backward arrivals work: state 2 with a difference of -2 gives 0.
  p->arrival = p->state + (uint32_t)difference;
  p->next = at;
  return true;
}

// The bit offset after state's type, and its end, when state is a state.
bool block(const mul_hf* m, uint32_t state, uint32_t* start, uint32_t* end) {
  // The positions array has one entry more than there are states: the last state reads entry
  // nb_states as its end.
  if (state >= m->nb_states) return false;
  *start = get_predicted_int_array(state, m->positions);
  *end = get_predicted_int_array(state + 1, m->positions);
  return true;
}

uint32_t space_dim(fsobject* fso) { return inner_of(fso)->dimension; }

uint32_t state_type(fsobject* fso, uint32_t state) {
  const mul_hf* m = inner_of(fso);
  uint32_t start, end, length;
  // A state out of range gets 0, which a caller cannot tell from a stored type of 0.
  if (!block(m, state, &start, &end)) return 0;
  return (uint32_t)m->type_code->decode(m->type_code, m->bits, start, &length);
}

uint32_t size_trans_x(fsobject* fso) { return (uint32_t)iterator_bytes(inner_of(fso)); }

fso_iter* get_trans_x(fsobject* fso) { return (fso_iter*)alloc_zeroed_mem(iterator_bytes(inner_of(fso))); }

void free_trans_x(fsobject*, fso_iter* it) { free_mem(it); }

// The type comes first in a block and is decoded here only for its length. If a block starts at
// bit 40 and its type takes 3 bits, the transitions start at bit 43. In a state without
// transitions that offset is already the end, so decode fails and the iterator is cleared.
fso_iter* first_trans_x(fsobject* fso, fso_iter* it, uint32_t state) {
  const mul_hf* m = inner_of(fso);
  uint32_t start, end, length;
  if (!block(m, state, &start, &end)) return none(m, it);
  m->type_code->decode(m->type_code, m->bits, start, &length);
  position* p = pos_of(it);
  p->state = state;
  p->next = start + length;
  p->end = end;
  return decode(m, p) ? it : none(m, it);
}

fso_iter* next_trans_x(fsobject* fso, fso_iter* it) {
  const mul_hf* m = inner_of(fso);
  return decode(m, pos_of(it)) ? it : none(m, it);
}

// Searches on from the transition after the current one, which is not tested itself. No label
// order is relied on, so a search that fails walks to the end of the block.
fso_iter* next_trans_let_x(fsobject* fso, fso_iter* it, uint32_t label, uint32_t band) {
  const mul_hf* m = inner_of(fso);
  if (band >= m->dimension) return none(m, it);
  while (decode(m, pos_of(it)))
    if (labels_of(pos_of(it))[band] == label) return it;
  return none(m, it);
}

fso_iter* first_trans_let_x(fsobject* fso, fso_iter* it, uint32_t state, uint32_t label, uint32_t band) {
  const mul_hf* m = inner_of(fso);
  if (band >= m->dimension || !first_trans_x(fso, it, state)) return none(m, it);
  // The first transition has to be tested here, since next_trans_let_x would step past it.
  if (labels_of(pos_of(it))[band] == label) return it;
  return next_trans_let_x(fso, it, label, band);
}

// The caller's array needs room for one label per band; the label of band 0 is also the result.
uint32_t labels_x(fsobject* fso, uint32_t* out, fso_iter* it) {
  memcpy(out, labels_of(pos_of(it)), 4 * (uint64_t)inner_of(fso)->dimension);
  return out[0];
}

uint32_t label_x(fsobject* fso, fso_iter* it, uint32_t band) {
  return band < inner_of(fso)->dimension ? labels_of(pos_of(it))[band] : 0;
}

uint32_t arr_state_x(fsobject*, fso_iter* it) { return pos_of(it)->arrival; }

// ---- alphabets

alph_o** defaults_of(fsobject* fso) {
  // The defaults hang on the fsobject and not in m->alphs, so set_alph and the writer still see
  // the band as having no alphabet. A null entry means not made yet.
  if (!fso->attach0) fso->attach0 = alloc_zeroed_mem(8 * (uint64_t)inner_of(fso)->dimension);
  return (alph_o**)fso->attach0;
}

// Needs the inner object alive, because the number of entries is read from it. Callers therefore
// run this before they free or release the mul_hf.
void release_defaults(fsobject* fso) {
  alph_o** defaults = (alph_o**)fso->attach0;
  if (!defaults) return;
  for (uint32_t b = 0; inner_of(fso) && b < inner_of(fso)->dimension; b++) release_alph_o(defaults[b], 0);
  free_mem(defaults);
  fso->attach0 = nullptr;
}

alph_o* get_alph(fsobject* fso, uint32_t band) {
  mul_hf* m = inner_of(fso);
  if (band >= m->dimension) return nullptr;
  if (m->alphs[band]) return m->alphs[band];
  alph_o** defaults = defaults_of(fso);
  if (!defaults) return nullptr;
  if (!defaults[band]) {
    code_o* c = m->label_codes[band];
    // Bands whose labels use the CODE_HF_ASCII code get a byte alphabet, the others an integer
    // one. If making it fails, the entry stays null and the next call tries again.
    alph_o* a = c && c->type == CODE_HF_ASCII ? new_alph_o_ascii(EPSILON_LETTER) : new_alph_o_int();
    // The reference is taken under owner 0, the key release_defaults later gives back.
    if (a && a->owner == 0) add_ref_alph_o(a);
    defaults[band] = a;
  }
  return defaults[band];
}

void set_alph(fsobject* fso, uint32_t band, alph_o* a) {
  mul_hf* m = inner_of(fso);
  if (band >= m->dimension || !m->alphs[band]) {
    REPORT_ERROR(ERR_ERROR, "Cannot change an empty alphabet.");
    return;
  }
  alph_o* old = m->alphs[band];
  if (a == old) return;
  // Only an alphabet over the same impl may take the place of a stored one, so the meaning of the
  // coded labels stays fixed.
  if (!a || a->impl != old->impl) {
    REPORT_ERROR(ERR_ERROR, "Cannot modify the alphabet in a compressed file.");
    return;
  }
  // The new alphabet is held and put in place before the old one is released, so the band never
  // points at a released object.
  if (a->owner == 0) add_ref_alph_o(a);
  m->alphs[band] = a;
  release_alph_o(old, m->owner);
}

fso_props* props(fsobject* fso) { return inner_of(fso) ? inner_of(fso)->props : nullptr; }

// ---- stream, lifetime, images

int32_t write_slot(fsobject* fso, FILE* f) {
  write_uint32_stream(f, FSO_MUL_HF);
  write_uint32_stream(f, fso->nb_states);
  write_uint32_stream(f, fso->nb_transitions);
  write_mul_hf(f, inner_of(fso));
  return 1;
}

// write_slot puts the type code first, but reading starts at the state count: the caller must have
// consumed the code already. The fields of fso are set only after everything is read, so a failure
// leaves it as it was.
int32_t read_slot(fsobject* fso, FILE* f) {
  uint32_t states, transitions;
  if (!read_uint32_checked_stream(f, &states) || !read_uint32_checked_stream(f, &transitions)) return 0;
  mul_hf* m = read_mul_hf(f);
  if (!m) return 0;
  // This is the reference that release_fso gives back through release_mul_hf.
  m->refcount++;
  fso->inner = m;
  fso->nb_states = states;
  fso->nb_transitions = transitions;
  fso->fso_type_code = FSO_MUL_HF;
  return 1;
}

void free_surface(fsobject* fso) {
  release_defaults(fso);
  free_d_string(fso->state_name_buf);
  free_mem(fso);
}

// Frees the inner object whatever its count, unlike release_fso, which only drops a reference on
// it. In both, m is fetched first because free_surface frees fso.
void destroy(fsobject* fso) {
  mul_hf* m = inner_of(fso);
  free_surface(fso);
  free_mul_hf(m);
}

void release_fso(fsobject* fso, int32_t owner) {
  if (fso->refcount >= 2) {
    if (owner == fso->owner) fso->refcount--;
    return;
  }
  mul_hf* m = inner_of(fso);
  free_surface(fso);
  release_mul_hf(m, 0);
}

fsobject* init_new(fsobject* fso) {
  mul_hf* m = new_mul_hf(fso->spaceDim(fso));
  if (!m) return nullptr;
  fsobject* made = fso_from_mul_hf(m);
  // Without a wrapper nothing else holds m, so it is freed here.
  if (!made) free_mul_hf(m);
  return made;
}

uint32_t answer_0(fsobject*, uint32_t) { return 0; }
// States are numbered from 0 to nb_states - 1 without gaps, which is why block checks only the
// upper bound.
uint32_t answer_1(fsobject*) { return 1; }

uint64_t serialized_size(fsobject* fso) { return sizeof(fsobject) + serialized_size_mul_hf(inner_of(fso)); }

uint64_t serialize(fsobject* fso, void* buffer) {
  void* inner = read_only_format::place_fso_record(fso, buffer);
  uint64_t n = serialize_mul_hf(inner, inner_of(fso));
  // A 0 from the inner object means no image was made and is passed on, so the size of the record
  // alone is never reported as success.
  return n ? sizeof(fsobject) + n : 0;
}

// Shared by new objects and by those rebuilt over an image, so a slot added here reaches both.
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
  fso->setAlph = set_alph;
  fso->write = write_slot;
  fso->read = read_slot;
  fso->destroy = destroy;
  fso->releaseFSO = release_fso;
  fso->freeSurface = free_surface;
  fso->props = props;
  fso->isDirectBand = answer_0;
  fso->statesContiguous = answer_1;
  fso->serializedSize = serialized_size;
  fso->serialize = serialize;
  fso->fso_type_code = FSO_MUL_HF;
}

fsobject* relocate(fsobject* image, uint64_t delta, int32_t direction, plmr* region) {
  return offset_pointers_fso_mul_hf_with_plmr(image, delta, direction, region);
}

}  // namespace

// Slots filled: 25.
fsobject* blank_fso_mul_hf(void) {
  // The slots are set but no inner object is. Until there is one, slots that read the dimension,
  // such as spaceDim and getTransX, must not be called.
  fsobject* fso = alloc_fso();
  if (fso) fill_slots(fso);
  return fso;
}

fsobject* fso_from_mul_hf(mul_hf* m) { return read_only_format::wrap_inner(blank_fso_mul_hf(), m); }

fsobject* offset_pointers_fso_in_range_mul_hf(fsobject* image, image_move move, image_range range) {
  return read_only_format::fso_over_image<mul_hf>(
      image, move, nullptr, range, [&](char* inner) { return offset_pointers_in_range_mul_hf(inner, move, range); },
      fill_slots, release_mul_hf);
}

fsobject* offset_pointers_fso_mul_hf_with_plmr(fsobject* image, uint64_t delta, int32_t direction, plmr*) {
  // Passes an empty range; callers that know the bounds of the image use the in-range form.
  return offset_pointers_fso_in_range_mul_hf(image, image_move{delta, direction}, image_range{nullptr, nullptr});
}

namespace {
// The checked rebuild of the registry's form (the inner object takes no region).
fsobject* relocate_in_range(fsobject* image, image_move move, plmr*, image_range range) {
  return offset_pointers_fso_in_range_mul_hf(image, move, range);
}
}  // namespace

// Read-only: files and images, no empty or like objects.
extern const fso_format mul_hf_fso_format = {FSO_MUL_HF, blank_fso_mul_hf, nullptr, relocate, nullptr,
                                             nullptr,    nullptr,          nullptr, nullptr,  relocate_in_range};
