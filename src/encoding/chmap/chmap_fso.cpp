// Re-encoding the byte labels of an automaton from one encoding to another.
#include <string.h>

#include "encoding/chmap/chmap_convert.h"
#include "encoding/chmap/chmap_file.h"
#include "containers/hash/hash_long.h"
#include "containers/hash/hash_string.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_ustring.h"
#include "base/error/error.h"
#include "base/stream/stream.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fso_determinize.h"
#include "automata/fsobject/fso_edit.h"
#include "automata/fsobject/fso_minimize.h"
#include "automata/fsobject/fso_prune.h"
#include "automata/fsobject/fsobject.h"

namespace {

// Presized state map: input state -> built state.
constexpr uint32_t STATE_MAP_HINT = 10000;
// Bands an automaton may have here (labels are copied through a buffer of this size).
constexpr uint32_t MAX_BANDS = 64;

struct builder {
  fsobject* in;
  fsobject* out;
  hash_long* states;
  uint32_t dim;
  uint32_t epsilon[MAX_BANDS];  // bands 1..dim-1, made on first need
  bool have_epsilon;

  // The built state of input state i, made (with i's type) when it has none.
  uint32_t state_of(uint32_t i) {
    uint32_t s = find_hash_long(i, states);
    if (s != QB_ABSENT) return s;
    s = out->addState(out) - 1;
    set_hash_long(states, i, s);
    out->setStateType(out, s, in->stateType(in, i));
    return s;
  }

  // The other bands' epsilon symbols, for transitions after a path's first.
  void make_epsilon() {
    if (have_epsilon) return;
    for (uint32_t b = 1; b < dim; b++) {
      uint32_t e = get_epsilon_fso(in, b);
      if (e != QB_ABSENT)
        set_epsilon_fso(out, b, e);
      else
        create_epsilon_if_absent_fso(out, b);
      epsilon[b] = get_epsilon_fso(out, b);
    }
    have_epsilon = true;
  }

  // Lays band-0 labels bytes[0..k) from state from towards input arrival arrival.
  void lay_path(uint32_t from, const uint32_t* bytes, uint32_t k, const uint32_t* first_labels, uint32_t arrival) {
    uint32_t labels[MAX_BANDS];
    uint32_t at = from;
    for (uint32_t j = 0; j < k; j++) {
      if (j == 0) {
        memcpy(labels, first_labels, dim * sizeof(uint32_t));
      } else if (dim > 1) {
        make_epsilon();
        memcpy(labels + 1, epsilon + 1, (dim - 1) * sizeof(uint32_t));
      }
      labels[0] = bytes[j];
      uint32_t known = j + 1 == k ? find_hash_long(arrival, states) : QB_ABSENT;
      uint32_t next = known != QB_ABSENT ? known : out->addState(out) - 1;
      out->addTrans(out, at, labels, next);
      out->setStateType(out, next, 0);
      at = next;
    }
    out->setStateType(out, at, in->stateType(in, arrival));
    if (find_hash_long(arrival, states) == QB_ABSENT) set_hash_long(states, arrival, at);
  }
};

// The bytes of one alternative x re-encoded from source into target: into
// bytes (at most 3 of them), their count returned; x itself when it re-encodes
// to nothing or there is no chmap.
uint32_t reencode(uint32_t* bytes, uint8_t x, uint32_t source, uint32_t target, const chmap* cm, d_ustring* units,
                  d_string* encoded) {
  bytes[0] = x;
  if (!cm) return 1;
  char one[2] = {(char)x, 0};
  if (!touni_map_chmap(units, nullptr, one, 1, source, cm) || units->length == 0) return 1;
  if (!fromuni16_with_len_map_chmap(encoded, nullptr, units->units, units->length, target, cm)) return 1;
  uint64_t n = strlen(encoded->buf);  // a NUL byte is no label
  if (n == 0 || n > 8) return 1;
  for (uint64_t j = 0; j < n; j++) bytes[j] = (uint8_t)encoded->buf[j];
  return (uint32_t)n;
}

}  // namespace

fsobject* map_fso_chmap(fsobject* fso, hash_string* alternatives, uint32_t source, uint32_t target,
                        const chmap* cm) {
  uint32_t dim = fso->spaceDim(fso);
  if (dim == 0 || dim > MAX_BANDS) {
    REPORT_ERROR(ERR_ERROR, "An automaton of %u bands cannot be re-encoded (1 to %u bands)", dim, MAX_BANDS);
    return nullptr;
  }
  // Checked once here: each label is converted alone, and a conversion that
  // cannot be made would otherwise be reported for every label.
  if (cm && !check_encodings_chmap(source, target, cm)) return nullptr;
  alph_o* alphabets[MAX_BANDS];
  for (uint32_t b = 0; b < dim; b++) alphabets[b] = fso->getAlph(fso, b);
  builder w{};
  w.in = fso;
  w.dim = dim;
  w.out = new_fso_from_alphs(dim, alphabets, 1);
  w.states = new_hash_long(STATE_MAP_HINT);
  fso_iter* it = w.out ? fso->getTransX(fso) : nullptr;
  d_string* alts = new_d_string(16);
  d_string* encoded = new_d_string(16);
  d_ustring* units = new_d_ustring(16);
  fsobject* result = nullptr;
  if (w.out && w.states && it && alts && encoded && units) {
    uint32_t labels[MAX_BANDS];
    for (uint32_t i = 0; i < fso->nb_states; i++) {
      uint32_t from = w.state_of(i);
      for (fso_iter* t = fso->firstTransX(fso, it, i); t; t = fso->nextTransX(fso, it)) {
        fso->labelsX(fso, labels, it);
        uint32_t arrival = fso->arrStateX(fso, it);
        uint32_t label = labels[0];
        if (label > 255) {
          // Not a byte: the transition passes as it is.
          w.lay_path(from, &label, 1, labels, arrival);
          continue;
        }
        char key[2] = {(char)label, 0};
        const char* choices = key;
        if (alternatives && get_svalue_hash_string(alts, key, alternatives) != QB_ABSENT) choices = alts->buf;
        for (const char* x = choices; *x; x++) {
          uint32_t bytes[8];
          uint32_t k = reencode(bytes, (uint8_t)*x, source, target, cm, units, encoded);
          w.lay_path(from, bytes, k, labels, arrival);
        }
      }
    }
    fsobject* det = det_simple_fsobject_buff(nullptr, w.out, 1);
    if (det) {
      gmnm_fso_buff(det, 0, nullptr, nullptr, nullptr);
      result = prune_fso(det, 0);
      if (det != w.out) FSO_release(det);
    }
  }
  if (it) fso->freeTransX(fso, it);
  FSO_release(w.out);
  free_hash_long(w.states);
  free_d_string(alts);
  free_d_string(encoded);
  free_d_ustring(units);
  return result;
}
