// Word tagger: stored form, release, image rebuilds, workspace and tagging.
#include "tagging/wtagger/wtagger.h"

#include "termlookup/huf_hash_string/image_parts.h"
#include "containers/alphabet/alph_o.h"
#include "automata/fsobject/fso_best_paths.h"
#include "automata/fsobject/fso_build_lattice.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fso_scratch_pool.h"
#include "automata/fsobject/fsobject.h"
#include "tokenizers/sentence/light_scratch_pool.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "morphology/mdic/mdic.h"
#include "morphology/mrph_dic/mrph_dic.h"
#include "morphology/wdic/wdic.h"
#include "base/error/error.h"
#include "base/pool/pool.h"
#include "base/stream/stream.h"
#include "tagging/grammar_bundle/botup_gram_word.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

// The two texts differ only in the final full stop: this one reports a bad stream, the next a bad
// memory image.
constexpr const char* WRONG_TYPE = "Incorrect file type.";
constexpr const char* IMAGE_CORRUPT = "Incorrect file type";

// This serves both the last release and half-built records, so members may still be null. The
// grammar word goes under its own owner key, the other two under 0. The record is left alone only
// when it was rebuilt inside a region, since the region then owns its memory.
void free_parts(wtagger* t) {
  free_wdic(t->dic, 0);
  release_fso_for_owner(t->automaton, 0);
  free_botup_gram_word(t->gram, t->gram ? t->gram->owner : 0);
  if (t->owner != -1 || !t->in_region) free_mem(t);
}

// A member reader failed: a stream that ended inside the member is reported as
// cut short, whatever the member's reader said.
wtagger* member_failed(wtagger* t, FILE* f) {
  if (feof(f)) REPORT_ERROR(ERR_ERROR, "%s", WRONG_TYPE);
  free_parts(t);
  return nullptr;
}

wtagger* corrupt(wtagger* t) {
  REPORT_ERROR(ERR_ERROR, "%s", WRONG_TYPE);
  free_parts(t);
  return nullptr;
}

// The record is copied first, then its three pointers are translated, then each member is rebuilt
// by its own routine. With checked set, the record must lie inside the range and on a multiple of
// 8 before any field is read. On failure, whatever was already rebuilt is released through
// free_parts.
wtagger* rebuild(const wtagger* image, term_image::mover& m, bool checked) {
  if (checked && (!image_range_holds(m.range, image, sizeof *image) || !image_aligned(image, 8))) {
    REPORT_ERROR(ERR_ERROR, "%s", IMAGE_CORRUPT);
    return nullptr;
  }
  wtagger* t = (wtagger*)term_image::copy_record(m.region, image, sizeof *image);
  if (!t) return nullptr;
  // The copied count and owner describe the recorded object, so they are replaced. Both owner and
  // in_region must be set before any failure path, because free_parts uses them to decide whether
  // to free the record.
  t->refcount = 0;
  t->owner = -1;
  t->in_region = m.region != nullptr;
  const uint64_t d = m.move.magnitude;
  const int32_t dir = m.move.direction;
  // These calls read the recorded addresses out of the copy, so they have to come before the
  // fields are cleared.
  wdic* dic = (wdic*)term_image::moved(m, t->dic, sizeof(wdic), 8);
  fsobject* automaton = (fsobject*)term_image::moved(m, t->automaton, sizeof(fsobject), 8);
  botup_gram_word* gram = (botup_gram_word*)term_image::moved(m, t->gram, sizeof(botup_gram_word), 8);
  // From here a field is non-null only once its member has been rebuilt, so free_parts never
  // receives an untranslated image address.
  t->dic = nullptr;
  t->automaton = nullptr;
  t->gram = nullptr;
  // The dictionary and the automaton are required. A null grammar word is accepted, but a grammar
  // pointer that fails its check still stops the rebuild through m.ok.
  bool ok = m.ok && dic && automaton;
  if (ok) {
    t->dic = checked ? offset_pointers_in_range_wdic(dic, m.move, m.region, m.range)
                     : offset_pointers_wdic_with_plmr(dic, d, dir, m.region);
    ok = t->dic != nullptr;
  }
  if (ok) {
    t->automaton = checked ? offset_pointers_in_range_fsobject(automaton, m.move, m.region, m.range)
                           : offset_pointers_fsobject_with_plmr(automaton, d, dir, m.region);
    ok = t->automaton != nullptr;
  }
  if (ok && gram) {
    t->gram = checked ? offset_pointers_in_range_botup_gram_word(gram, m.move, m.region, m.range)
                      : offset_pointers_botup_gram_word_with_plmr(gram, d, dir, m.region);
    ok = t->gram != nullptr;
  }
  if (!ok) {
    // Reported here only when a pointer of this record failed its check; if a member's own rebuild
    // failed, the report is left to that member.
    if (checked && !m.ok) REPORT_ERROR(ERR_ERROR, "%s", IMAGE_CORRUPT);
    free_parts(t);
    return nullptr;
  }
  return t;
}

// Gives back a pool holding no objects of its own.
void free_empty_pool(object_pool* pool, int32_t owner) {
  if (pool && last_release_pool(pool, owner)) free_record_pool(pool);
}

}  // namespace

wtagger* read_wtagger(FILE* f) {
  uint32_t type = 0, version = 0;
  // The version is read only if the type was, and a header cut short gets the same report as a
  // wrong type.
  bool whole = read_uint32_checked_stream(f, &type) && read_uint32_checked_stream(f, &version);
  if (!whole || type != WTAGGER_TYPE) {
    REPORT_ERROR(ERR_ERROR, "%s", WRONG_TYPE);
    return nullptr;
  }
  if (version < 1 || version > 3) {
    REPORT_ERROR(ERR_ERROR, "Unknown version.");
    return nullptr;
  }
  // Zeroed memory lets free_parts run after any failed read: members not reached yet are null, and
  // owner 0 means the record itself is freed.
  wtagger* t = (wtagger*)alloc_zeroed_mem(sizeof(wtagger));
  if (!t) return nullptr;
  t->dic = read_wdic(f);
  if (!t->dic) return member_failed(t, f);
  // The count is raised as soon as a member is read, so a later failure gives back a reference
  // that is really held.
  t->dic->refcount++;
  t->automaton = read_internal_fsobject(f);
  if (!t->automaton) return member_failed(t, f);
  t->automaton->refcount++;
  alph_o* alph = t->dic->paradigms ? t->dic->paradigms->alph : nullptr;
  // The comparison is by address, so an equal alphabet held in a separate object is replaced too.
  // Afterwards band 0 and the dictionary share one object.
  if (alph && t->automaton->setAlph && t->automaton->getAlph(t->automaton, 0) != alph)
    t->automaton->setAlph(t->automaton, 0, alph);
  // The tokenizer has to be read even though it is dropped, because in version 2 the grammar
  // marker comes after it in the stream.
  if (version < 3) {
    // Older word taggers stored a tokenizer of their own; the dictionary's serves.
    tokenizer_o* dropped = read_tokenizer_o(f);
    if (!dropped) return member_failed(t, f);
    free_tokenizer_o(dropped, dropped->owner);
  }
  // Version 1 ends at the tokenizer, so gram stays null. From version 2 on a marker word is
  // required, and a missing or unknown one rejects the file.
  if (version >= 2) {
    uint32_t word;
    if (!read_uint32_checked_stream(f, &word) || (word != WTAGGER_GRAM_SLOT && word != QB_ABSENT)) return corrupt(t);
    if (word == WTAGGER_GRAM_SLOT) {
      t->gram = read_botup_gram_word(f);
      if (!t->gram) return member_failed(t, f);
      t->gram->refcount++;
    }
  }
  return t;
}

// The order must match read_wtagger for version 3: header, dictionary, automaton, marker, with no
// tokenizer between the automaton and the marker.
void write_wtagger(FILE* f, wtagger* t) {
  write_header_stream(f, WTAGGER_TYPE, WTAGGER_VERSION);
  write_wdic(f, t->dic);
  FSO_write(t->automaton, f);
  if (t->gram) {
    write_uint32_stream(f, WTAGGER_GRAM_SLOT);
    write_botup_gram_word(f, t->gram);
  } else {
    // The marker is written even without a grammar word, since the reader refuses a version 3
    // stream that lacks it.
    write_uint32_stream(f, QB_ABSENT);
  }
}

void free_wtagger(wtagger* t, int32_t owner) {
  if (!t) return;
  // A tagger fresh from read_wtagger has count 0, so a single call frees it. With count 2, a call
  // with a foreign key changes nothing.
  if (t->refcount >= 2) {
    if (t->owner == owner) t->refcount--;
    return;
  }
  free_parts(t);
}

wtagger* offset_pointers_wtagger_with_plmr(wtagger* image, uint64_t delta, int32_t direction, plmr* region) {
  if (!image) return nullptr;
  // The range stays null because the unchecked path never looks at it.
  term_image::mover m{{delta, direction}, {nullptr, nullptr}, region, true};
  return rebuild(image, m, false);
}

wtagger* offset_pointers_in_range_wtagger(const wtagger* image, image_move move, plmr* region, image_range range) {
  if (!image) return nullptr;
  term_image::mover m{move, range, region, true};
  return rebuild(image, m, true);
}

wtagger_workspace* new_wtagger_workspace(void) {
  wtagger_workspace* w = (wtagger_workspace*)alloc_zeroed_mem(sizeof(wtagger_workspace));
  if (!w) return nullptr;
  w->mrph = new_mrph_scratch_pool();
  w->fsos = new_fso_scratch_pool();
  w->light = new_light_scratch_pool();
  w->entries = new_pool();
  w->records = new_pool();
  if (!w->mrph || !w->fsos || !w->light || !w->entries || !w->records) {
    // No count has been raised yet and the zeroed owner matches key 0, so the normal release also
    // cleans up a workspace with members still null.
    free_wtagger_workspace(w, 0);
    return nullptr;
  }
  // Members made here carry the workspace's owner key: it holds one reference on each.
  if (w->mrph->owner == w->owner) w->mrph->refcount++;
  if (w->fsos->owner == w->owner) w->fsos->refcount++;
  // This pool keeps its owner and count in an embedded scratch record, unlike the other four.
  if (w->light->scratch.owner == w->owner) w->light->scratch.refcount++;
  if (w->entries->owner == w->owner) w->entries->refcount++;
  if (w->records->owner == w->owner) w->records->refcount++;
  return w;
}

void free_wtagger_workspace(wtagger_workspace* w, int32_t owner) {
  if (!w || w->owner != owner) return;
  if (w->refcount >= 2) {
    w->refcount--;
    return;
  }
  // Each member is released with the key stored in w, so the record must be freed last.
  free_mrph_scratch_pool(w->mrph, w->owner);
  release_fso_scratch_pool(w->fsos, w->owner);
  free_light_scratch_pool(w->light, (uint32_t)w->owner);
  free_wdic_entry_pool(w->entries, w->owner);
  free_empty_pool(w->records, w->owner);
  free_mem(w);
}

fsobject* fill_lattice_wtagger(fsobject* lattice, fsobject* words, wtagger* t, wtagger_workspace* w) {
  if (!lattice || !words || !t || !t->automaton) return nullptr;
  hash_lpair* pairs = w && w->fsos ? take_hash_lpair_fso_scratch_pool(w->fsos) : nullptr;
  fsobject* r = build_lattice_fsobject_buff(lattice, words, t->automaton, pairs);
  // The pair table goes back whether or not the lattice was built; without a workspace none was
  // taken and the builder gets null.
  if (pairs) recycle_hash_lpair_fso_scratch_pool(w->fsos, pairs);
  return r;
}

uint32_t apply_wtagger(fsobject* out, fsobject* words, wtagger* t, wtagger_workspace* w) {
  if (!words || !t || !t->dic || !w || !w->mrph) return QB_ABSENT;
  // The lattice is made over the word automaton's alphabet, which it would take
  // anyway, so the pooled lattice is found again on the next call.
  fsobject* lattice = new_lattice_fso_wdic(t->dic, w->mrph, words->getAlph(words, 0));
  if (!lattice) return QB_ABSENT;
  // This stays the answer when the lattice cannot be filled, and the lattice is returned to the
  // pool in either case.
  uint32_t best = QB_ABSENT;
  if (fill_lattice_wtagger(lattice, words, t, w)) best = best_paths_fsobject(out, lattice, 1, 1);
  release_fso_mrph_scratch_pool(w->mrph, lattice);
  return best;
}
