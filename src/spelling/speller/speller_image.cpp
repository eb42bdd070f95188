// Rebuilding a speller found in a mapped image: every record is copied into
// the region with owner key -1 and every address it holds is moved, checked
// against the mapping and rebuilt by the operation of its type.
#include <string.h>

#include "termlookup/classifier/classifier.h"
#include "termlookup/clmatcher/clmatcher.h"
#include "containers/hash/hash_lset.h"
#include "automata/at_dir_13/at_dir_13.h"
#include "automata/at_tab_l13/at_tab_l13.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "automata/gene_map/gene_map.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "spelling/speller/speller.h"
#include "spelling/speller/user_dic.h"
#include "base/dstring/d_string_io.h"
#include "base/error/error.h"
#include "tokenizers/case/accentuated_char.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

// The state of one rebuild: the move, the region records go to, the mapped range.
struct rebuild {
  image_move move;
  plmr* region;
  image_range range;
  bool failed;
};

template <class T>
T* moved(const rebuild& r, const T* p) {
  return (T*)offset_pointer(p, r.move.magnitude, r.move.direction);
}

// The moved address of count items at p when they lie in the range; else null and failed.
template <class T>
T* in_range(rebuild& r, const T* p, uint64_t count = 1) {
  if (!p || r.failed) return nullptr;
  T* q = moved(r, p);
  if (!image_range_holds_items(r.range, q, count)) {
    r.failed = true;
    return nullptr;
  }
  return q;
}

// A region copy of the record at image.
template <class T>
T* copy_record(rebuild& r, const T* image) {
  T* c = (T*)plmr_alloc(r.region, sizeof(T));
  if (!c) {
    r.failed = true;
    return nullptr;
  }
  memcpy((void*)c, (const void*)image, sizeof(T));
  return c;
}

// A rebuilt object, or failed when an address is there and its rebuild gives none.
template <class T, class F>
T* sub(rebuild& r, T* image, F rebuild_fn) {
  if (!image || r.failed) return nullptr;
  T* got = rebuild_fn(moved(r, image));
  if (!got) r.failed = true;
  return got;
}

fsobject* sub_fso(rebuild& r, fsobject* image) {
  return sub(r, image, [&](fsobject* m) { return offset_pointers_in_range_fsobject(m, r.move, r.region, r.range); });
}

// The arrival list's entries up to its last group's end must lie in the mapping.
int32_t* arrivals_in_range(rebuild& r, int32_t* image, const int32_t* index) {
  if (!image || r.failed) return nullptr;
  int32_t* list = moved(r, image);
  uint64_t last = 0;
  if (index)
    for (int i = 0; i < 256; i++) {
      if (index[i] < 0) {
        r.failed = true;
        return nullptr;
      }
      if ((uint64_t)index[i] > last) last = (uint64_t)index[i];
    }
  if (!image_range_holds_items(r.range, list, last + 1)) {
    r.failed = true;
    return nullptr;
  }
  // The last group runs to the next 100000000: a walk the mapping's end bounds.
  if (r.range.begin || r.range.end)
    for (uint64_t i = last > 0 ? last : 1;; i++) {
      if (!image_range_holds_items(r.range, list + i, 1)) {
        r.failed = true;
        return nullptr;
      }
      if (list[i] == (int32_t)QB_ABSENT) break;
    }
  return list;
}

speller_core* rebuild_core(rebuild& r, const speller_core* image) {
  const speller_core* ci = in_range(r, image);
  if (!ci) return nullptr;
  speller_core* c = copy_record(r, ci);
  if (!c) return nullptr;
  c->ref_count = 0;
  c->owner = (uint32_t)-1;
  c->main = c->check = nullptr;
  c->gene = nullptr;
  c->fcheck = nullptr;
  c->first_letter = c->arrivals = c->check_first = nullptr;
  c->main = sub_fso(r, ci->main);
  c->first_letter = in_range(r, ci->first_letter, 256);
  c->arrivals = arrivals_in_range(r, ci->arrivals, c->first_letter);
  c->gene = sub(r, ci->gene, [&](gene_map* m) {
    return offset_pointers_in_range_gene_map_fso(m, r.move, r.region, r.range);
  });
  c->check = sub_fso(r, ci->check);
  c->check_first = in_range(r, ci->check_first, 256);
  c->fcheck = sub(r, ci->fcheck, [&](at_dir_13* d) { return clone_at_dir_13_in_range(d, r.move, r.region, r.range); });
  // Partly rebuilt on failure: the caller gives back what was made.
  return c;
}

speller_context* rebuild_context(rebuild& r, const speller_context* image) {
  const speller_context* xi = in_range(r, image);
  if (!xi) return nullptr;
  speller_context* x = copy_record(r, xi);
  if (!x) return nullptr;
  x->ref_count = 0;
  x->owner = (uint32_t)-1;
  x->phases = nullptr;
  x->capacity = x->nphases;
  if (xi->nphases == 0) return x;
  speller_phase** array = in_range(r, xi->phases, xi->nphases);
  if (!array) {
    r.failed = true;  // phases announced without their array
    return x;
  }
  uint64_t bytes = (uint64_t)xi->nphases * sizeof(speller_phase*);
  x->phases = bytes <= UINT32_MAX ? (speller_phase**)plmr_alloc(r.region, (uint32_t)bytes) : nullptr;
  if (!x->phases) {
    r.failed = true;
    x->nphases = 0;
    return x;
  }
  for (uint32_t i = 0; i < xi->nphases; i++) {
    const speller_phase* pi = in_range(r, array[i]);
    speller_phase* p = pi ? copy_record(r, pi) : nullptr;
    if (!p) {
      r.failed = true;
      x->nphases = i;
      return x;
    }
    p->owner = (uint32_t)-1;
    set_callbacks_speller_phase(p);
    x->phases[i] = p;
  }
  return x;
}

// Gives back what a failed rebuild made outside the region.
speller* give_up(speller* sp, plmr* own) {
  if (sp) {
    free_speller_scratch(sp->scratch, 0);
    free_speller_word_state(sp->word_state, 0);
    free_speller_word_engine(sp->word_engine, 0);
    release_rebuilt_members_speller(sp);
  }
  if (own) free_plmr(own);
  REPORT_ERROR(ERR_ERROR, "Incorrect file type");
  return nullptr;
}

}  // namespace

void release_rebuilt_user_dic_set(user_dic_set* s) {
  if (!s) return;
  for (uint32_t i = 0; i < s->count; i++) {
    user_dic* d = s->dics[i];
    if (!d) continue;
    if (d->fso == s->union_fso) s->union_fso = nullptr;
    release_fso_for_owner(d->fso, 0);
    d->fso = nullptr;
  }
  release_fso_for_owner(s->union_fso, 0);
  s->union_fso = nullptr;
}

void release_rebuilt_members_speller(speller* sp) {
  if (speller_core* c = sp->core) {
    if (sp->dictionary == c->main) sp->dictionary = nullptr;
    release_fso_for_owner(c->main, 0);
    release_fso_for_owner(c->check, 0);
    if (c->gene) release_gene_map_fso(c->gene, 0);
    if (c->fcheck) release_at_dir_13(c->fcheck, 0);
    c->main = c->check = nullptr;
    c->gene = nullptr;
    c->fcheck = nullptr;
  }
  release_rebuilt_user_dic_set(sp->user_dics);
  release_fso_for_owner(sp->dictionary, 0);
  sp->dictionary = nullptr;
  if (sp->ignore_tab) release_at_tab_l13(sp->ignore_tab, 0);
  sp->ignore_tab = nullptr;
  free_accentuated_char(sp->accents, 0);
  sp->accents = nullptr;
  // The tokenizers are always rebuilt in a region, which holds all they made.
  for (tokenizer_o*& t : sp->tokenizers) t = nullptr;
  if (sp->matcher) free_clmatcher(sp->matcher, -1);
  sp->matcher = nullptr;
}

user_dic_set* offset_pointers_in_range_user_dic_set(const user_dic_set* image, image_move move, plmr* region,
                                                    image_range range) {
  if (!region) return nullptr;
  rebuild r = {move, region, range, false};
  user_dic_set* s = nullptr;
  // The set record itself lies in the mapping already.
  const user_dic_set* si = image && image_range_holds_items(range, image, 1) ? image : nullptr;
  if (si && (s = copy_record(r, si))) {
    s->ref_count = 0;
    s->owner = (uint32_t)-1;
    s->capacity = s->count;
    s->dics = nullptr;
    s->flags = nullptr;
    s->union_fso = nullptr;
    s->pairs = nullptr;
    user_dic** array = si->count ? in_range(r, si->dics, si->count) : nullptr;
    if (si->count && !array) r.failed = true;  // a count without its array
    if (si->count && array) {
      uint64_t bytes = (uint64_t)si->count * sizeof(user_dic*);
      s->dics = bytes <= UINT32_MAX ? (user_dic**)plmr_alloc(r.region, (uint32_t)bytes) : nullptr;
      if (s->dics)
        memset(s->dics, 0, bytes);
      else
        r.failed = true;
    }
    if (!s->dics) s->count = 0;
    for (uint32_t i = 0; i < s->count && !r.failed; i++) {
      const user_dic* di = in_range(r, array[i]);
      if (!di) r.failed = true;  // a null or outside dictionary address
      user_dic* d = di ? copy_record(r, di) : nullptr;
      if (!d) break;
      d->ref_count = 0;
      d->owner = (uint32_t)-1;
      d->name = nullptr;
      d->fso = nullptr;
      s->dics[i] = d;
      d->name = sub(r, di->name, [&](d_string* n) { return copy_d_string_in_range(n, r.move, r.region, r.range); });
      d->fso = sub_fso(r, di->fso);
    }
    s->flags = sub(r, si->flags, [&](d_string* n) { return copy_d_string_in_range(n, r.move, r.region, r.range); });
    // The union of a single active dictionary is that dictionary's automaton.
    s->union_fso = nullptr;
    for (uint32_t i = 0; i < s->count && !r.failed && si->union_fso; i++)
      if (moved(r, array[i])->fso == si->union_fso) s->union_fso = s->dics[i]->fso;
    if (!s->union_fso) s->union_fso = sub_fso(r, si->union_fso);
    s->pairs = sub(r, si->pairs, [&](hash_lpair* p) {
      return offset_pointers_in_range_hash_lpair(p, r.move, r.region, r.range);
    });
  }
  if (r.failed || !s) {
    release_rebuilt_user_dic_set(s);
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  return s;
}

speller* offset_pointers_in_range_speller(const speller* image, image_move move, plmr* region, image_range range) {
  if (!image || !image_range_holds_items(range, image, 1)) return give_up(nullptr, nullptr);
  plmr* own = region ? nullptr : new_plmr(8192);
  rebuild r = {move, region ? region : own, range, false};
  if (!r.region) return nullptr;
  speller* sp = copy_record(r, image);
  if (!sp) return give_up(nullptr, own);
  sp->ref_count = 0;
  sp->owner = (uint32_t)-1;
  memset(sp->reserved, 0, sizeof sp->reserved);
  sp->own_region = nullptr;
  sp->core = nullptr;
  sp->user_dics = nullptr;
  sp->ignore = nullptr;
  sp->ignore_tab = nullptr;
  sp->context = nullptr;
  sp->dictionary = nullptr;
  sp->accents = nullptr;
  for (tokenizer_o*& t : sp->tokenizers) t = nullptr;
  sp->inbound = sp->outbound = nullptr;
  sp->matcher = nullptr;
  sp->context_classifier = nullptr;
  // The image's work objects are stale: fresh ones come from the heap.
  sp->scratch = new_speller_scratch();
  sp->word_state = new_speller_word_state();
  sp->word_engine = new_speller_word_engine();
  if (sp->scratch) sp->scratch->ref_count++;
  if (sp->word_state) sp->word_state->ref_count++;
  if (sp->word_engine) sp->word_engine->ref_count++;
  sp->word_state_free = 1;
  sp->word_engine_free = 1;
  if (!sp->scratch || !sp->word_state || !sp->word_engine) return give_up(sp, own);

  sp->core = image->core ? rebuild_core(r, image->core) : nullptr;
  sp->user_dics = sub(r, image->user_dics, [&](user_dic_set* s) {
    return offset_pointers_in_range_user_dic_set(s, r.move, r.region, r.range);
  });
  sp->ignore = nullptr;  // the list form has no image
  sp->ignore_tab = sub(r, image->ignore_tab, [&](at_tab_l13* t) {
    return clone_at_tab_l13_in_range(t, r.move, r.region, r.range);
  });
  sp->context = image->context ? rebuild_context(r, image->context) : nullptr;
  // The dictionary is the main FSO unless user dictionaries were united with it.
  if (image->dictionary && sp->core && !r.failed && image->dictionary == moved(r, image->core)->main)
    sp->dictionary = sp->core->main;
  else
    sp->dictionary = sub_fso(r, image->dictionary);
  sp->accents = sub(r, image->accents, [&](accentuated_char* a) {
    return relocate_in_range_accentuated_char(a, r.move, r.region, r.range);
  });
  for (int i = 0; i < 3; i++)
    sp->tokenizers[i] = sub(r, image->tokenizers[i], [&](tokenizer_o* m) { return offset_pointers_in_range_tokenizer_o(m, r.move, r.region, r.range); });
  sp->inbound = in_range(r, image->inbound, 256);
  sp->outbound = in_range(r, image->outbound, 256);
  sp->matcher = sub(r, image->matcher, [&](clmatcher* m) {
    return offset_pointers_in_range_clmatcher(m, r.move, r.region, r.range);
  });
  sp->context_classifier = sub(r, image->context_classifier, [&](classifier* c) {
    return offset_pointers_in_range_classifier(c, r.move, r.region, r.range);
  });
  if (r.failed) return give_up(sp, own);
  sp->own_region = own;
  return sp;
}

speller* offset_pointers_speller_with_plmr(speller* image, uint64_t delta, int32_t direction, plmr* region) {
  return offset_pointers_in_range_speller(image, image_move{delta, direction}, region, image_range{nullptr, nullptr});
}
