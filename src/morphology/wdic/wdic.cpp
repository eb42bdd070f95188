// Word dictionaries: stored form, release and the taggers' work entries.
#include "morphology/wdic/wdic.h"

#include "termlookup/huf_hash_string/image_parts.h"
#include "containers/alphabet/alph_o.h"
#include "automata/at_l13/at_l13.h"
#include "automata/at_lt44/at_lt44.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "morphology/mdic/mdic.h"
#include "morphology/mrph_dic/mrph_dic.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/shared/shared_bodies.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

constexpr uint32_t ABSENT = QB_ABSENT;
constexpr uint32_t OLD_AUTOMATON_WORD = 24;

enum class slot { absent, present, failed };

// A member behind its marker word: absent (100000000), present, or failed
// (reported) for another marker or a stream cut short.
slot read_marker(FILE* f, uint32_t marker) {
  uint32_t w;
  if (!read_uint32_checked_stream(f, &w) || (w != marker && w != ABSENT)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return slot::failed;
  }
  return w == ABSENT ? slot::absent : slot::present;
}

// The morphology view over the dictionary's words and a code table read with it.
mdic* morphology_view(fsobject* words, morpho_dic* codes) {
  // On success the view takes over the caller's reference to codes and holds a second one to
  // words. On null, codes still belongs to the caller.
  mdic* m = new_mdic();
  if (!m) return nullptr;
  m->words = words;
  add_ref_object(words);
  m->codes = codes;
  return m;
}

void release_tokenizer(tokenizer_o* t, int32_t owner) {
  if (!t) return;
  // A tokenizer with owner key -1 that has its own image release is freed through that alone; the
  // general release must not follow it.
  if (t->owner == (uint32_t)-1 && t->free_image) {
    t->free_image(t);
    return;
  }
  free_tokenizer_o(t, (uint32_t)owner);
}

// A rebuilt automaton keeps pieces made on use outside the image and the
// region: its release under the image key frees those.
void release_rebuilt_fso(fsobject* fso) {
  if (fso && fso->releaseFSO) fso->releaseFSO(fso, -1);
}

// The members of a dictionary rebuilt over an image: their heap parts go; a
// region keeps the rest (records included) until it is freed.
void release_rebuilt(wdic* d) {
  bool heap = !d->in_region;
  free_mrph_dic(d->paradigms, 0);
  release_rebuilt_fso(d->words);
  if (d->tokenizer && heap) release_tokenizer(d->tokenizer, 0);
  if (d->codes && heap) term_image::free_copied_record(d->codes, false);
  // An image gives the view its own copy of the word automaton, so m->words is not d->words and
  // releasing both is no double release.
  if (mdic* m = d->morphology) {
    release_rebuilt_fso(m->words);
    release_rebuilt_fso(m->normalizer);
    if (heap) {
      if (m->codes) term_image::free_copied_record(m->codes, false);
      free_mem(m);
    }
  }
  // The record goes last, since its members are read up to this point.
  if (heap) free_mem(d);
}

}  // namespace

// ---- stored form

wdic* read_wdic(FILE* f) {
  uint32_t type = 0, version = 0;
  (void)read_uint32_checked_stream(f, &type);
  (void)read_uint32_checked_stream(f, &version);
  if (type != WDIC_TYPE) REPORT_ERROR(ERR_ERROR, "Incorrect object type (%u)\n", type);
  if (version == 2) REPORT_ERROR(ERR_WARNING, "Old version (predates 1998-2-20)\n");
  else if (version != WDIC_VERSION) REPORT_ERROR(ERR_ERROR, "Old/unknown version\n");
  wdic* d = (wdic*)alloc_zeroed_mem(sizeof(wdic));
  if (!d) return nullptr;
  bool ok = (d->paradigms = read_mrph_dic(f)) != nullptr;
  if (ok && (version == 2 || version == 3)) {
    ok = (d->words = read_internal_fsobject(f)) != nullptr;
    if (ok) add_ref_object(d->words);
  } else if (ok) {
    uint32_t w = 0;
    // For versions other than 2 and 3 the automaton is optional: when the word is missing or is
    // not 24, words stays null and the dictionary is still returned.
    if (read_uint32_checked_stream(f, &w) && w == OLD_AUTOMATON_WORD) {
      at_l13* a = read_at_l13(f);
      ok = a != nullptr;
      if (ok) {
        // The automaton takes the at_l13's only reference.
        d->words = fso_from_at_l13(a);
        // If the conversion fails, the at_l13 was not taken over and has to be released here.
        ok = d->words != nullptr;
        if (ok) add_ref_object(d->words);
        else release_at_l13(a, 0);
      }
    }
  }
  // Version 2 streams end after the automaton, so looking for the slots there would turn a
  // complete dictionary into a failure.
  if (ok && version == 3) {
    slot k = read_marker(f, WDIC_TOKENIZER_SLOT);
    ok = k != slot::failed;
    if (k == slot::present) {
      ok = (d->tokenizer = read_tokenizer_o(f)) != nullptr;
      // Counts the dictionary's reference, the one release_tokenizer gives back.
      if (ok) d->tokenizer->ref_count++;
    }
  }
  if (ok && version == 3) {
    slot k = read_marker(f, WDIC_CODES_SLOT);
    ok = k != slot::failed;
    if (k == slot::present) {
      morpho_dic* codes = read_morpho_dic(f);
      ok = codes != nullptr;
      if (ok) {
        d->morphology = morphology_view(d->words, codes);
        if (!d->morphology) {
          // No view was made to own the code table, so free_wdic could not reach it through d.
          release_morpho_dic(codes, 0);
          ok = false;
        }
      }
    }
  }
  if (!ok) {
    // The record was zeroed, so its count and owner key are 0: this call takes the ordinary
    // release path and finds null in members not yet read.
    free_wdic(d, 0);
    return nullptr;
  }
  return d;
}

// The order must match read_wdic. The paradigm dictionary and the automaton come first without a
// marker; each of the two slots is always written, at least as the absent marker, because a
// version 3 reader expects both.
void write_wdic(FILE* f, wdic* d) {
  write_uint32_stream(f, WDIC_TYPE);
  write_uint32_stream(f, WDIC_VERSION);
  write_mrph_dic(f, d->paradigms);
  if (d->words) FSO_write(d->words, f);
  else REPORT_ERROR(ERR_ERROR, "Incorrect file type");
  if (d->tokenizer) {
    write_uint32_stream(f, WDIC_TOKENIZER_SLOT);
    write_body_tokenizer_o(d->tokenizer, f);
  } else {
    write_uint32_stream(f, ABSENT);
  }
  // A dictionary read from a stream keeps its code table in the view; the record's own codes slot
  // is filled only by image rebuilds. When there is a view, its table is the one stored.
  morpho_dic* codes = d->morphology ? d->morphology->codes : d->codes;
  if (codes) {
    write_uint32_stream(f, WDIC_CODES_SLOT);
    write_morpho_dic(f, codes);
  } else {
    write_uint32_stream(f, ABSENT);
  }
}

void free_wdic(wdic* d, int32_t owner) {
  if (!d) return;
  // Counts 0 and 1 both mean the last holder. This test comes before the one for rebuilt records,
  // so a shared rebuilt dictionary also just loses a count.
  if (d->refcount >= 2) {
    if (owner == d->owner) d->refcount--;
    return;
  }
  if (d->owner == -1) {
    release_rebuilt(d);
    return;
  }
  free_mrph_dic(d->paradigms, 0);
  // The view shares this automaton but holds its own reference, so dropping the dictionary's here
  // leaves it valid until free_mdic.
  release_fso_for_owner(d->words, 0);
  release_tokenizer(d->tokenizer, 0);
  if (d->codes) release_morpho_dic(d->codes, 0);
  free_mdic(d->morphology, 0);
  free_mem(d);
}

// ---- work entries

wdic_entry* new_wdic_entry(wdic* d) {
  wdic_entry* e = (wdic_entry*)alloc_zeroed_mem(sizeof(wdic_entry));
  if (!e) return nullptr;
  e->automaton = init_at_lt44(100, 1000);
  e->text = new_d_string(100);
  if (!e->automaton || !e->text) {
    release_at_lt44(e->automaton, 0);
    free_d_string(e->text);
    free_mem(e);
    return nullptr;
  }
  alph_o* alph = d && d->paradigms ? d->paradigms->alph : nullptr;
  if (alph) {
    e->automaton->alph = alph;
    // Only an alphabet with owner key 0 is counted; any other is borrowed and must outlive the
    // entry.
    if (alph->owner == 0) add_ref_object(alph);
  }
  e->dic = d;
  // read_wdic returns a count of 0, so a caller that goes on using d must hold a reference of its
  // own. Without it, one entry makes the count 1, and freeing that entry frees the dictionary as
  // well.
  if (d) d->refcount++;
  return e;
}

void free_wdic_entry(wdic_entry* e) {
  if (!e) return;
  free_wdic(e->dic, 0);
  release_at_lt44(e->automaton, 0);
  free_d_string(e->text);
  free_mem(e);
}

// One pool may serve several dictionaries, so an entry fits only when it is free and was made over
// the same d. flags->buf[i] belongs to items entry i, 1 meaning in use.
wdic_entry* take_wdic_entry_pool(object_pool* pool, wdic* d) {
  if (!pool) return nullptr;
  for (uint32_t i = 0; i < pool->count; i++) {
    wdic_entry* e = (wdic_entry*)get_ptr_array(pool->items, i);
    if (pool->flags->buf[i] || e->dic != d) continue;
    pool->flags->buf[i] = 1;
    return e;
  }
  wdic_entry* e = new_wdic_entry(d);
  if (!e) return nullptr;
  // The entry is in no pool yet, so it is freed here, which also gives back its reference to d.
  if (!append_taken_pool(pool, e)) {
    free_wdic_entry(e);
    return nullptr;
  }
  return e;
}

// An entry that is already free is ignored too, because its flag must be set. Only the automaton
// is cleared; the string keeps its old text, so whoever takes the entry next has to reset it.
void release_wdic_entry_pool(object_pool* pool, wdic_entry* e) {
  if (!pool || !e) return;
  for (uint32_t i = 0; i < pool->count; i++) {
    if (get_ptr_array(pool->items, i) == e && pool->flags->buf[i]) {
      clear_at_lt44(e->automaton);
      pool->flags->buf[i] = 0;
      return;
    }
  }
}

void free_wdic_entry_pool(object_pool* pool, int32_t owner) {
  if (!pool || !last_release_pool(pool, owner)) return;
  // Entries still marked in use are freed as well, so no taker may hold one past the last release.
  for (uint32_t i = 0; i < pool->count; i++) free_wdic_entry((wdic_entry*)get_ptr_array(pool->items, i));
  free_record_pool(pool);
}
