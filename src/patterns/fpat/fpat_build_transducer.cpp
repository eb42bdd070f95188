/*
 * Wraps a finite-state transducer in a dictionary together with a value table read from an entry
 * file. The entry points meet in transducer_dictionary, which first brings the automaton to
 * tr_d143 form and then attaches values, tokenizer and case semantics. Ownership of the input
 * differs: the lower-casing entry point gives up the caller's t, while the other two leave it with
 * the caller.
 */
#include "automata/at_l13/at_l13.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fso_copy.h"
#include "automata/fsobject/fsobject.h"
#include "automata/tr_d143/tr_d143.h"
#include "automata/tr_l143/tr_l143.h"
#include "patterns/fpat/fpat.h"
#include "patterns/fpat/fpat_build.h"
#include "tokenizers/case/case_semantic.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

inline void release(fsobject* f) {
  if (f) release_or_destroy_fso(f);
}

// Takes one reference on a shared object carrying an owner key of 0.
template <typename T>
T* hold(T* o) {
  if (o && o->owner == 0) o->ref_count++;
  return o;
}

}  // namespace

// ---- transducer dictionaries

namespace {

// The tr_d143 FSO of t (tr_l143, at_l13 or tr_d143); t kept. Null otherwise.
fsobject* direct_transducer(fsobject* t) {
  tr_d143* d = nullptr;
  switch (t->fso_type_code) {
    case FSO_TR_D143:
      d = (tr_d143*)t->inner;
      break;
    case FSO_TR_L143:
      d = tr_l143_to_tr_d143((tr_l143*)t->inner, nullptr, 0);
      break;
    case FSO_AT_L13: {
      at_l13* a = (at_l13*)t->inner;
      tr_l143* l = init_tr_l143(a->nb_states + 1);
      // The automaton has to settle before it can be converted, and a failure at either step
      // leaves d null. The tr_l143 is only a stepping stone and is freed on both outcomes.
      if (l && settle_acyclic_fpat(a) && at_l13_to_tr_l143(l, a)) d = tr_l143_to_tr_d143(l, nullptr, 0);
      free_tr_l143(l);
      break;
    }
    default:
      return nullptr;
  }
  if (!d) return nullptr;
  fsobject* f = fso_from_tr_d143(d);
  // A d converted here has no other holder when wrapping fails, so it is released. In the
  // FSO_TR_D143 case d still belongs to t and must stay.
  if (!f && t->fso_type_code != FSO_TR_D143) release_tr_d143(d, 0);
  return f;
}

fpat* transducer_dictionary(fsobject* t, const char* path, tokenizer_o* tokenizer, case_semantic* cs, int32_t coded,
                            bool lower) {
  fsobject* f = direct_transducer(t);
  if (!f) return nullptr;
  fpat* d = new_fpat();
  if (!d) {
    release(f);
    return nullptr;
  }
  d->fso = f;
  d->transducer_mode = 1;
  // The result is not tested here: a failed table leaves values null in a returned dictionary,
  // which dictionary_over checks for.
  d->values = lower ? build_info_lower_values_fpat(path, f, 0, coded) : build_info_values_fpat(path, f, 0, coded);
  d->tokenizer = hold(tokenizer);
  d->case_semantic = hold(cs);
  if (lower) d->lowercase = 1;
  return d;
}

}  // namespace

fpat* transducer_dictionary_fpat(fsobject* t, const char* path, tokenizer_o* tokenizer, case_semantic* cs,
                                 int32_t coded, int32_t lower) {
  if (!t) return nullptr;
  return transducer_dictionary(t, path, tokenizer, cs, coded, lower != 0);
}

fpat* new_from_transducer_fpat(fsobject* t, const char* path, tokenizer_o* tokenizer, case_semantic* cs,
                               int32_t coded) {
  if (!t) return nullptr;
  return transducer_dictionary(t, path, tokenizer, cs, coded, false);
}

fpat* new_from_transducer_lower_fpat(fsobject* t, const char* path, tokenizer_o* tokenizer, case_semantic* cs,
                                     int32_t coded) {
  if (!t) return nullptr;
  fsobject* lowered = new_fso_like(t, 1);
  fpat* d = nullptr;
  if (lowered) {
    fso_tolower(lowered, t);
    fso_props* pl = lowered->props(lowered);
    fso_props* pt = t->props(t);
    if (pl && pt) copy_flags_props_fso(pl, pt);
    d = transducer_dictionary(lowered, path, tokenizer, cs, coded, true);
    // The lowered copy is temporary, since the dictionary holds the separate object made by
    // direct_transducer.
    release(lowered);
  }
  // Any non-null t is consumed, even when no dictionary could be built.
  release(t);
  return d;
}
