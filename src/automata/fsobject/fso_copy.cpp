/*
 * Rebuilds a source object's states in order inside another object, so state numbers and arrivals
 * carry over unchanged. The three whole copies clear the destination, share the source's alphabets
 * and hand over to one state loop; they differ in whether resetDyn is called and the props record
 * follows. Band selection and lower-casing run loops of their own, because they rewrite each label
 * tuple before adding it. The at_l13 copy wraps both automata in temporary FSO records and goes
 * through the plain copy.
 */
#include "automata/fsobject/fso_copy.h"

#include "containers/hash/hash_long.h"
#include "automata/at_l13/at_l13.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fso_walk.h"
#include "automata/fsobject/fsobject.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {

// Gives dst's bands src's alphabets where they differ.
void share_alphabets(fsobject* dst, fsobject* src) {
  uint32_t dim = src->spaceDim(src);
  for (uint32_t b = 0; b < dim; b++) {
    alph_o* a = src->getAlph(src, b);
    if (a && dst->getAlph(dst, b) != a) dst->setAlph(dst, b, a);
  }
}

// Appends src's states 0 .. n-1 to the empty dst, with their types and
// transitions; nothing when the label buffer or the iterator cannot be had.
void copy_states(fsobject* dst, fsobject* src, uint32_t n) {
  uint32_t local[FSO_LOCAL_BANDS];
  uint32_t* labels = labels_fso(local, src->spaceDim(src));
  if (!labels) return;
  fso_iter* it = walk_iter_fso(src);
  for (uint32_t s = 0; walk_iter_ok_fso(src, it) && s < n; s++) {
    // States are added in step with s, so the new state's number is s only because dst starts
    // empty. A transition may name an arrival above s, whose own addState call comes later in this
    // loop.
    dst->addState(dst);
    dst->setStateType(dst, s, src->stateType(src, s));
    (void)each_trans_fso(src, it, labels, s, __FILE__, __LINE__,
                         [&](const uint32_t* l, uint32_t arrival) { dst->addTrans(dst, s, l, arrival); });
  }
  free_walk_iter_fso(src, it);
  free_labels_fso(labels, local);
}

// Only the 26 codes 65 to 90 move: 65 becomes 97 and 90 becomes 122, while 64 and 91 stay as they
// are.
uint32_t lower_label(uint32_t label) { return label >= 65 && label <= 90 ? label + 32 : label; }
uint32_t upper_label(uint32_t label) { return label >= 97 && label <= 122 ? label - 32 : label; }

}  // namespace

void copy_fso(fsobject* dst, fsobject* src) {
  dst->clearFSO(dst);
  share_alphabets(dst, src);
  copy_states(dst, src, src->nb_states);
}

void copy_fso_x(fsobject* dst, fsobject* src) {
  share_alphabets(dst, src);
  // The count is taken before clearFSO and resetDyn run, so the copy covers the states src had on
  // entry.
  uint32_t n = src->nb_states;
  dst->clearFSO(dst);
  if (src->resetDyn) src->resetDyn(src);
  copy_states(dst, src, n);
  copy_props_fso(dst->props(dst), src->props(src));
}

void copy_fso_with_list(fsobject* dst, fsobject* src, void* extra, d_strings* strings, uint32_t count) {
  (void)extra;
  (void)strings;
  (void)count;
  share_alphabets(dst, src);
  uint32_t n = src->nb_states;
  dst->clearFSO(dst);
  copy_states(dst, src, n);
}

fsobject* select_bands_fso(fsobject* fso, uint32_t count, const uint32_t* bands) {
  uint32_t dim = fso->spaceDim(fso);
  // All band numbers are checked before anything is allocated, so this early return has nothing to
  // free. Repeats pass: bands {1, 1} gives two copies of band 1.
  for (uint32_t i = 0; i < count; i++)
    if (CHECK_CONDITION(bands[i] < dim)) return nullptr;
  alph_o* local_alphs[FSO_LOCAL_BANDS];
  alph_o** alphs = count <= FSO_LOCAL_BANDS ? local_alphs : (alph_o**)alloc_mem((uint64_t)count * sizeof(alph_o*));
  uint32_t local_in[FSO_LOCAL_BANDS], local_out[FSO_LOCAL_BANDS];
  uint32_t* in = labels_fso(local_in, dim);
  uint32_t* out = labels_fso(local_out, count);
  fsobject* res = nullptr;
  // A failed buffer leaves res null and falls through to the shared cleanup, which also serves the
  // successful path.
  if (alphs && in && out) {
    // The format follows the bands kept, so a band's labels always fit the new object.
    for (uint32_t i = 0; i < count; i++) alphs[i] = fso->getAlph(fso, bands[i]);
    res = new_fso_from_alphs(count, alphs, 1);
  }
  if (res) {
    res->clearFSO(res);
    for (uint32_t i = 0; i < count; i++)
      if (alphs[i] && res->getAlph(res, i) != alphs[i]) res->setAlph(res, i, alphs[i]);
    fso_props* rp = res->props(res);
    fso_props* sp = fso->props(fso);
    copy_flags_props_fso(rp, sp);
    // Per-band entries move with their band: with bands {1}, the source's entry for band 1 becomes
    // the result's entry for band 0.
    for (uint32_t i = 0; i < count; i++) copy_band_props_fso(rp, i, sp, bands[i]);
    fso_iter* it = fso->getTransX(fso);
    for (uint32_t s = 0; s < fso->nb_states; s++) {
      res->addState(res);
      res->setStateType(res, s, fso->stateType(fso, s));
      for (fso_iter* t = fso->firstTransX(fso, it, s); t; t = fso->nextTransX(fso, t)) {
        fso->labelsX(fso, in, t);
        // Picks and reorders the labels: with bands {2, 0}, the tuple (a, b, c) becomes (c, a).
        // Tuples that become equal this way are not merged here.
        for (uint32_t i = 0; i < count; i++) out[i] = in[bands[i]];
        res->addTrans(res, s, out, fso->arrStateX(fso, t));
      }
    }
    fso->freeTransX(fso, it);
  }
  // Only a heap array is freed; up to FSO_LOCAL_BANDS entries live on the stack.
  if (alphs != local_alphs) free_mem(alphs);
  if (in) free_labels_fso(in, local_in);
  if (out) free_labels_fso(out, local_out);
  return res;
}

void fso_tolower(fsobject* dst, fsobject* src) {
  dst->clearFSO(dst);
  share_alphabets(dst, src);
  uint32_t dim = src->spaceDim(src);
  uint32_t local[FSO_LOCAL_BANDS];
  uint32_t* labels = labels_fso(local, dim);
  hash_long* seen = new_hash_long(256);  // lowered band-0 label -> arrival, per state
  if (!labels || !seen) {
    if (labels) free_labels_fso(labels, local);
    free_hash_long(seen);
    return;
  }
  fso_iter* it = walk_iter_fso(src);
  for (uint32_t s = 0; walk_iter_ok_fso(src, it) && s < src->nb_states; s++) {
    dst->addState(dst);
    dst->setStateType(dst, s, src->stateType(src, s));
    // Merging is per state, so arrivals remembered from the previous state must go, or its labels
    // would suppress transitions here.
    clear_hash_long(seen);
    (void)each_trans_fso(src, it, labels, s, __FILE__, __LINE__, [&](uint32_t* l, uint32_t arrival) {
      for (uint32_t b = 0; b < dim; b++) l[b] = lower_label(l[b]);
      // The key is band 0 alone. With A to 1, a to 1, B to 2 and b to 3, the first a is kept, the
      // second adds nothing, b to 2 is kept, and b to 3 is reported.
      uint32_t first = find_hash_long(l[0], seen);
      if (first == QB_ABSENT) {
        set_hash_long(seen, l[0], arrival);
        dst->addTrans(dst, s, l, arrival);
      } else if (first != arrival) {
        REPORT_ERROR(ERR_ERROR, "incompatible arrival states on transitions on %c and %c\n", (int)l[0],
                     (int)upper_label(l[0]));
      }
    });
  }
  free_walk_iter_fso(src, it);
  free_hash_long(seen);
  free_labels_fso(labels, local);
}

at_l13* copy_at_l13(at_l13* dst, at_l13* src) {
  if (!dst) dst = init_at_l13(src->nb_states);
  if (!dst) return nullptr;
  // Both records are temporary surfaces over the automata and are freed below, while dst itself
  // goes back to the caller.
  fsobject* to = fso_from_at_l13(dst);
  fsobject* from = fso_from_at_l13(src);
  if (to && from) copy_fso(to, from);
  if (to) free_fso_surface(&to);
  if (from) free_fso_surface(&from);
  return dst;
}
