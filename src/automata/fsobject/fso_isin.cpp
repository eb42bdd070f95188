/*
 * Looks up a text in an object and returns the value of the state it ends in, or 100000000 when
 * there is none. The text becomes a sequence of labels, and a walk follows one transition per
 * group of labels, one label per band. That walk commits to the first match, which suits
 * deterministic objects; for the others the text is made into a one-path object and intersected
 * with the dictionary. Some object types have a string lookup of their own that bypasses both
 * ways.
 */
#include "automata/fsobject/fso_isin.h"

#include <stdio.h>
#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "automata/at_l13/at_l13.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fso_view/fso_view.h"
#include "automata/fsobject/fso_intersect.h"
#include "automata/fsobject/fso_labels.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fso_walk.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/options/pparg.h"
#include "base/stream/stream.h"

namespace {

// The cast lets byte texts and 32-bit label arrays share one comparison against the object's
// labels.
template <typename L>
bool same_group(const uint32_t* got, const L* want, uint32_t dim) {
  for (uint32_t b = 0; b < dim; b++)
    if (got[b] != (uint32_t)want[b]) return false;
  return true;
}

// One band: a label lookup per label.
template <typename L>
uint32_t walk_one_band(fsobject* fso, fso_iter* it, uint32_t state, const L* labels, uint64_t n) {
  auto arrival = fso->arrStateX;
  if (auto let = fso->firstTransLetX) {
    for (uint64_t i = 0; i < n; i++) {
      // A hit leaves the iterator on the transition found, which is why the arrival is read from
      // it on the next line.
      if (!let(fso, it, state, (uint32_t)labels[i], 0)) return QB_ABSENT;
      state = arrival(fso, it);
    }
    return state;
  }
  for (uint64_t i = 0; i < n; i++) {
    fso_iter* t = first_let_fso(fso, it, state, (uint32_t)labels[i], 0);
    if (!t) return QB_ABSENT;
    state = arrival(fso, t);
  }
  return state;
}

// Several bands: at each state the first transition whose labels equal the next group.
template <typename L>
uint32_t walk_groups(fsobject* fso, fso_iter* it, uint32_t* got, uint32_t state, const L* labels, uint64_t n,
                     uint32_t dim) {
  for (uint64_t g = 0; g < n; g += dim) {
    fso_iter* t = fso->firstTransX(fso, it, state);
    while (t) {
      fso->labelsX(fso, got, t);
      // The first match is final: if two transitions carry this group, the second is not tried
      // even when the first leads nowhere.
      if (same_group(got, labels + g, dim)) break;
      t = fso->nextTransX(fso, t);
    }
    if (!t) return QB_ABSENT;
    state = fso->arrStateX(fso, t);
  }
  return state;
}

// The same scan through the deprecated handle slots.
template <typename L>
uint32_t walk_handles(fsobject* fso, uint32_t* got, uint32_t state, const L* labels, uint64_t n, uint32_t dim) {
  for (uint64_t g = 0; g < n; g += dim) {
    uint32_t h = FSO_firstTrans(fso, state, __FILE__, __LINE__);
    // Handle 0 marks the end of a state's transitions.
    while (h) {
      fso->labels(fso, got, h);
      if (same_group(got, labels + g, dim)) break;
      h = FSO_nextTrans(fso, h, __FILE__, __LINE__);
    }
    if (!h) return QB_ABSENT;
    state = fso->arrState(fso, h);
  }
  return state;
}

// The state that n labels (spaceDim per transition) lead to from start, or
// 100000000 when one group has no transition.
template <typename L>
uint32_t walk(fsobject* fso, uint32_t start, const L* labels, uint64_t n) {
  // This comes before the test for an empty text, so the reset happens even when no transition is
  // followed.
  if (fso->resetDyn) fso->resetDyn(fso);
  uint32_t dim = fso->spaceDim(fso);
  if (n == 0) return start;
  // An incomplete last group matches no transition.
  if (dim == 0 || n % dim) return QB_ABSENT;
  bool iterators = fso->firstTransX != nullptr;
  // An object without iterators needs all four handle slots, since walk_handles calls them
  // unchecked.
  if (!iterators && !(fso->firstTrans && fso->nextTrans && fso->labels && fso->arrState)) return QB_ABSENT;
  fso_iter* it = iterators ? fso->getTransX(fso) : nullptr;
  if (iterators && !it) return QB_ABSENT;
  uint32_t state = QB_ABSENT;
  if (iterators && dim == 1) {
    state = walk_one_band(fso, it, start, labels, n);
  } else {
    uint32_t local[FSO_LOCAL_BANDS];
    uint32_t* got = labels_fso(local, dim);
    if (got)
      state = iterators ? walk_groups(fso, it, got, start, labels, n, dim) : walk_handles(fso, got, start, labels, n, dim);
    free_labels_fso(got, local);
  }
  free_walk_iter_fso(fso, it);
  return state;
}

void trace(const char* name, const char* text, fsobject* fso, char separator1, char separator2,
           const uint32_t* labels, const char* tail) {
  fprintf(stderr, "** %s(\"%s\",FSO(dim:%d,states:%d),%c,%c,%s%s\n", name, text, (int32_t)fso->spaceDim(fso),
          (int32_t)fso->nb_states, separator1, separator2, labels ? "BUFF" : "NULL", tail);
}

uint32_t det_value(const char* text, fsobject* fso, char separator1, char separator2, uint32_t* buffer) {
  // This type reads the text directly, so the separators and the label buffer play no part.
  if (fso->fso_type_code == FSO_AT_L13) return follow_string_at_l13(text, (at_l13*)fso->inner);
  fso_text_labels labels;
  if (!text_labels_fso(&labels, fso, text, separator1, separator2, buffer)) return QB_ABSENT;
  uint32_t value = terminal_value_fso(fso, walk(fso, 0, labels.items, labels.count));
  free_text_labels_fso(&labels, buffer);
  return value;
}

// The text as a one-path object over fso's bands; null when a field is
// missing from its alphabet.
fsobject* text_path(fsobject* fso, const char* text, char separator1, char separator2, uint32_t* buffer) {
  uint32_t dim = fso->spaceDim(fso);
  alph_o* first = dim ? fso->getAlph(fso, 0) : nullptr;
  // With a single byte alphabet each byte is a label, so the separators are not consulted; other
  // objects have the text split into fields.
  if (dim == 1 && first && first->type == ALPH_BYTES) {
    byte_view_fso* v = new_byte_view();
    if (!v) return nullptr;
    uint64_t length = strlen(text);
    set_bytes_d_string(v->text, text, length);
    v->length = (uint32_t)length;
    fsobject* path = fso_from_byte_view(v);
    // The view must be freed here when no object was made from it, as the caller then gets null
    // and has nothing to release.
    if (!path) free_byte_view(v, v->owner);
    return path;
  }
  alph_o* local[FSO_LOCAL_BANDS];
  alph_o** alphs = band_alphs_fso(fso, local);
  if (!alphs) return nullptr;
  fsobject* path = new_tuple_view_fso(buffer, text, separator1, separator2, dim, alphs);
  free_band_alphs_fso(alphs, local);
  return path;
}

void release_path(fsobject* path) {
  // Not every object fills the releaseFSO slot, so destroy serves as the fallback.
  if (path->releaseFSO) path->releaseFSO(path, 0);
  else path->destroy(path);
}

}  // namespace

uint32_t isin_num_fso(fsobject* fso, const char* text) {
  if (!fso || !text) return QB_ABSENT;
  // at_l13's own string walk takes the first transition on each byte in list
  // order and ends on a nonzero value, as the slot walk does, without a slot
  // call per byte.
  if (fso->fso_type_code == FSO_AT_L13) return follow_string_at_l13(text, (at_l13*)fso->inner);
  if (fso->fso_type_code == FSO_AT_DIR_13) {
    const fso_format* format = find_fso_format(FSO_AT_DIR_13);
    // Without a registered direct lookup the type goes on to the general walk below.
    if (format && format->direct_lookup) return format->direct_lookup(text, fso->inner);
  }
  // Reading the text as unsigned bytes keeps labels within 0 to 255; a byte 233 held in a signed
  // char would otherwise turn into a huge label. An object with two bands consumes two bytes per
  // transition.
  return terminal_value_fso(fso, walk(fso, 0, (const uint8_t*)text, strlen(text)));
}

uint32_t isin_num_from_fso(fsobject* fso, const char* text, uint32_t start) {
  if (!fso || !text) return QB_ABSENT;
  // The string lookups used by isin_num_fso take no start state, so here all types go through the
  // walk. An empty text gives the value of start itself.
  return terminal_value_fso(fso, walk(fso, start, (const uint8_t*)text, strlen(text)));
}

uint32_t isin_det_fso(const char* text, fsobject* fso, char separator1, char separator2, uint32_t* labels) {
  if (get_log_flag_pparg()) trace("isin_det_fso", text, fso, separator1, separator2, labels, ") **");
  return det_value(text, fso, separator1, separator2, labels);
}

uint32_t isin_fso(const char* text, fsobject* fso, char separator1, char separator2, uint32_t* labels) {
  bool log = get_log_flag_pparg() != 0;
  if (log) trace("isin_fso", text, fso, separator1, separator2, labels, ") **");
  // Only an explicit FSO_NO leads to the product, for instance after epsilon removal, which sets
  // it. The product follows all matching transitions, where the deterministic walk would keep just
  // the first.
  if (fso->props(fso)->deterministic != FSO_NO)
    return isin_det_fso(text, fso, separator1, separator2, labels);
  if (log) trace("isin_undet_fso", text, fso, separator1, separator2, labels, ",NULL)");
  fsobject* path = text_path(fso, text, separator1, separator2, labels);
  // A text that cannot be made into a path gives 0, unlike a text without a match, which gives
  // 100000000.
  if (!path) return 0;
  // The order of the arguments matters: the value returned is that of the first object, and the
  // path's own value would say nothing about the entry.
  uint32_t value = inter_value_fso(fso, path, nullptr);
  release_path(path);
  return value;
}

// Takes a single step on band 0 and returns the arrival state, not a terminal value. The caller
// supplies the iterator, whose position is overwritten. Without a label lookup the state's
// transitions are scanned in list order and the first with this label wins.
uint32_t arrival_on_label_fso(fsobject* a, fso_iter* it, uint32_t state, uint32_t label) {
  if (a->firstTransLetX) {
    fso_iter* t = a->firstTransLetX(a, it, state, label, 0);
    return t ? a->arrStateX(a, t) : 100000000u;
  }
  for (fso_iter* t = a->firstTransX(a, it, state); t; t = a->nextTransX(a, t))
    if (a->labelX(a, t, 0) == label) return a->arrStateX(a, t);
  return 100000000u;
}
