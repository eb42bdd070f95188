#include "automata/fsobject/fso_build.h"

#include "containers/alphabet/alph_o.h"
#include "automata/alph_o_fs/alph_o_fs.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "automata/fsobject/fso_walk.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {

uint32_t kind_of(alph_o* a) { return a ? a->type : QB_ABSENT; }

void drop_fso(fsobject* f) {
  if (f->releaseFSO)
    f->releaseFSO(f, 0);
  else if (f->destroy)
    f->destroy(f);
}

// An empty object of the format registered under code with room for capacity
// states and dimension bands; null after a report.
fsobject* new_editable_fso(uint32_t code, uint32_t capacity, uint32_t dimension) {
  const fso_format* format = find_fso_format(code);
  if (!format || (!format->new_empty && !format->new_empty_dim)) {
    REPORT_ERROR(ERR_ERROR, "No editable format is registered under type code %u\n", code);
    return nullptr;
  }
  fsobject* f = format->new_empty_dim ? format->new_empty_dim(capacity, dimension) : format->new_empty(capacity);
  if (!f) return nullptr;
  if (f->spaceDim(f) != dimension) {
    REPORT_ERROR(ERR_ERROR, "The editable format %u cannot hold %u bands\n", code, dimension);
    drop_fso(f);
    return nullptr;
  }
  return f;
}

// Band's alphabet: a itself when shared, else a new empty one of its kind; an
// integer alphabet's epsilon symbol goes to the band's props entry. 0 when the
// fresh alphabet cannot be made.
int32_t set_band_alph(fsobject* f, uint32_t band, alph_o* a, int32_t share) {
  if (!a) return 1;
  alph_o* use = share ? a : init_alph_o_like(a);
  if (!use) return 0;
  f->setAlph(f, band, use);
  if (a->type == ALPH_INT_WEIGHTS && a->get_epsilon) f->props(f)->epsilon[band] = a->get_epsilon(a);
  return 1;
}

}  // namespace

fsobject* new_fso_from_alphs(uint32_t count, alph_o** alphabets, int32_t share) {
  alph_o* a0 = count >= 1 && alphabets ? alphabets[0] : nullptr;
  alph_o* a1 = count >= 2 && alphabets ? alphabets[1] : nullptr;
  uint32_t k0 = kind_of(a0), k1 = kind_of(a1);
  fsobject* f = nullptr;
  if (count == 1 && k0 == ALPH_BYTES) {
    f = new_editable_fso(FSO_AT_L13, FSO_NEW_CAPACITY, 1);
    if (f && share) f->setAlph(f, 0, a0);
    return f;
  }
  if (count == 1 && (k0 == ALPH_DICTIONARY || k0 == ALPH_INT_WEIGHTS)) {
    f = new_editable_fso(FSO_AT_L44, FSO_NEW_CAPACITY, 1);
    // An integer band gets a fresh alphabet whatever share says.
    if (f && !set_band_alph(f, 0, a0, share && k0 == ALPH_DICTIONARY)) {
      drop_fso(f);
      return nullptr;
    }
    return f;
  }
  if (count == 2 && k0 == ALPH_BYTES && (k1 == ALPH_BYTES || k1 == ALPH_INT_WEIGHTS)) {
    // The transducer records the kind of band 1 and makes its band alphabets
    // itself; an integer band's epsilon symbol becomes band 1's.
    const fso_format* format = find_fso_format(FSO_TR_L143);
    if (!format || !format->new_empty_bands) return new_editable_fso(FSO_TR_L143, FSO_NEW_CAPACITY, 2);
    f = format->new_empty_bands(FSO_NEW_CAPACITY, k1);
    if (f && k1 == ALPH_INT_WEIGHTS && a1->get_epsilon) f->props(f)->epsilon[1] = a1->get_epsilon(a1);
    return f;
  }
  f = new_editable_fso(FSO_MUL_L4, FSO_NEW_CAPACITY, count);
  if (!f) return nullptr;
  for (uint32_t i = 0; alphabets && i < count; i++) {
    if (!set_band_alph(f, i, alphabets[i], share)) {
      drop_fso(f);
      return nullptr;
    }
  }
  return f;
}

fsobject* new_fso_like(fsobject* fso, int32_t share) {
  fsobject* f = nullptr;
  switch (fso->fso_type_code) {
    case FSO_AT_L13:
      f = new_editable_fso(FSO_AT_L13, FSO_NEW_CAPACITY, 1);
      if (f && share) f->setAlph(f, 0, fso->getAlph(fso, 0));
      return f;
    case FSO_AT_L44:
      f = new_editable_fso(FSO_AT_L44, fso->nb_states, 1);
      if (f) f->setAlph(f, 0, fso->getAlph(fso, 0));
      return f;
    case FSO_TR_L143:
      // The transducer's own like-constructor; it refuses share 0, which takes the generic path.
      if (share) {
        const fso_format* format = find_fso_format(FSO_TR_L143);
        if (format && format->new_like) return format->new_like(fso, share);
      }
      break;
    default:
      break;
  }
  alph_o* local[FSO_LOCAL_BANDS];
  alph_o** alphs = band_alphs_fso(fso, local);
  if (!alphs) return nullptr;
  f = new_fso_from_alphs(fso->spaceDim(fso), alphs, share);
  free_band_alphs_fso(alphs, local);
  if (f) copy_props_fso(f->props(f), fso->props(fso));
  return f;
}
