// Bottom-up grammar word: stored form, release and image rebuilds.
#include "tagging/grammar_bundle/botup_gram_word.h"

#include "termlookup/huf_hash_string/image_parts.h"
#include "containers/alphabet/alph_o.h"
#include "automata/alph_o_fs/alph_o_fs.h"
#include "automata/fso_set/fso_set.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "morphology/wdic/wdic.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {

constexpr const char* CORRUPT = "Incorrect file type";

// Releases every member (the alphabet with owner) and the record. A rebuild's
// alphabet holds an unkeyed reference, given back under key 0 (-1 for a heap
// rebuild, whose alphabet table goes with it); a region keeps its record.
void free_parts(botup_gram_word* g, int32_t owner) {
  if (g->owner == -1) {
    // Only an alphabet with owner key 0 is given back, since rebuild takes a reference on no other
    // kind.
    if (g->alph && g->alph->owner == 0) release_alph_o(g->alph, g->in_region ? 0 : -1);
  } else if (g->alph) {
    release_alph_o(g->alph, owner);
  }
  release_fso_for_owner(g->automaton, 0);
  fso_set* sets[2] = {g->first_set, g->second_set};
  for (fso_set* set : sets) {
    if (!set) continue;
    if (set->owner != -1) {
      free_fso_set(set, 0);
      continue;
    }
    // A rebuilt set: its values lie in the image, its record with ours.
    release_fso_for_owner(set->fso, 0);
    if (!g->in_region) free_mem(set);
  }
  free_wdic(g->dic, 0);
  // The record is left alone only if it is both a rebuild and in a region; a heap rebuild or a
  // record that was read is freed here.
  if (g->owner != -1 || !g->in_region) free_mem(g);
}

// A member reader failed: a stream that ended inside the member is reported as
// cut short, whatever the member's reader said.
botup_gram_word* member_failed(botup_gram_word* g, FILE* f) {
  if (feof(f)) REPORT_ERROR(ERR_ERROR, "%s", CORRUPT);
  free_parts(g, 0);
  return nullptr;
}

// Reports, releases what has been read so far and returns null, so a reader can leave with one
// statement. Members not reached yet are still null from the zeroed allocation.
botup_gram_word* corrupt(botup_gram_word* g) {
  REPORT_ERROR(ERR_ERROR, "%s", CORRUPT);
  free_parts(g, 0);
  return nullptr;
}

// Reads a slot marker: 1 for tag, 0 for 100000000, -1 for anything else or a cut stream.
int32_t slot(FILE* f, uint32_t tag) {
  // Reports nothing itself; the caller must do so on -1. For tag 8533, the word 8533 gives 1,
  // 100000000 gives 0 and 7 gives -1.
  uint32_t word;
  if (!read_uint32_checked_stream(f, &word)) return -1;
  if (word == QB_ABSENT) return 0;
  return word == tag ? 1 : -1;
}

// Null has two meanings, told apart by ok: still true for an absent set, false for a failure that
// has already been reported. The flag is never set back to true, so one serves both sets.
fso_set* read_set(FILE* f, bool* ok) {
  int32_t s = slot(f, BOTUP_SET_SLOT);
  if (s < 0) {
    REPORT_ERROR(ERR_ERROR, "%s", CORRUPT);
    *ok = false;
    return nullptr;
  }
  if (!s) return nullptr;
  fso_set* set = read_fso_set(f);
  if (!set) {
    // The set reader refuses a count beyond the stream without a word of its own.
    REPORT_ERROR(ERR_ERROR, "%s", CORRUPT);
    *ok = false;
  }
  return set;
}

void write_set(FILE* f, fso_set* set) {
  if (!set) {
    write_uint32_stream(f, QB_ABSENT);
    return;
  }
  write_uint32_stream(f, BOTUP_SET_SLOT);
  write_fso_set(f, set);
}

// The rebuild of both forms: members relocated by their trusted or checked operations.
botup_gram_word* rebuild(const botup_gram_word* image, term_image::mover& m, bool checked) {
  const botup_gram_word* src = (const botup_gram_word*)image;
  if (checked) {
    // The range and alignment must be checked before the copy below, which is the first read of
    // the image record.
    if (!image_range_holds(m.range, src, sizeof *src) || !image_aligned(src, 8)) {
      REPORT_ERROR(ERR_ERROR, "%s", CORRUPT);
      return nullptr;
    }
  }
  botup_gram_word* g = (botup_gram_word*)term_image::copy_record(m.region, src, sizeof *src);
  if (!g) return nullptr;
  // Owner key -1 marks the record as a rebuild for the release code, and in_region tells it
  // whether the record is its own to free.
  g->owner = -1;
  g->refcount = 0;
  g->in_region = m.region != nullptr;
  // The copied pointers still hold addresses from the image. They are moved to locals and cleared
  // in g, so that a failure half way releases only members already rebuilt and never an image
  // address.
  alph_o* alph = g->alph;
  fsobject* automaton = g->automaton;
  fso_set* sets[2] = {g->first_set, g->second_set};
  wdic* dic = g->dic;
  g->alph = nullptr;
  g->automaton = nullptr;
  g->first_set = g->second_set = nullptr;
  g->dic = nullptr;
  bool ok = true;
  const uint64_t d = m.move.magnitude;
  const int32_t dir = m.move.direction;
  if (alph) {
    void* block = term_image::moved(m, alph, 8, 8);
    // A move that fails shows in m.ok, so it is read after each one, before the address is used.
    ok = m.ok;
    if (ok) {
      g->alph = checked ? offset_pointers_in_range_alph_o(block, m.move, m.region, m.range)
                        : offset_pointers_alph_o_with_plmr(block, d, dir, m.region);
      ok = g->alph != nullptr;
      // This reference is matched in free_parts, which tests for the same owner key 0; the two
      // conditions must change together.
      if (ok && g->alph->owner == 0) add_ref_alph_o(g->alph);
    }
  }
  if (ok && automaton) {
    fsobject* at = (fsobject*)term_image::moved(m, automaton, sizeof(fsobject), 8);
    ok = m.ok;
    if (ok) {
      g->automaton = checked ? offset_pointers_in_range_fsobject(at, m.move, m.region, m.range)
                             : offset_pointers_fsobject_with_plmr(at, d, dir, m.region);
      ok = g->automaton != nullptr;
    }
  }
  for (int i = 0; ok && i < 2; i++) {
    if (!sets[i]) continue;
    fso_set* at = (fso_set*)term_image::moved(m, sets[i], sizeof(fso_set), 8);
    ok = m.ok;
    if (!ok) break;
    fso_set* s = checked ? offset_pointers_in_range_fso_set(at, m.move, m.region, m.range)
                         : offset_pointers_fso_set_with_plmr(at, d, dir, m.region);
    // Once ok is false the loop ends and the dictionary is skipped, so no member is rebuilt after
    // a failure.
    ok = s != nullptr;
    (i ? g->second_set : g->first_set) = s;
  }
  if (ok && dic) {
    wdic* at = (wdic*)term_image::moved(m, dic, sizeof(wdic), 8);
    ok = m.ok;
    if (ok) {
      g->dic = checked ? offset_pointers_in_range_wdic(at, m.move, m.region, m.range)
                       : offset_pointers_wdic_with_plmr(at, d, dir, m.region);
      ok = g->dic != nullptr;
    }
  }
  if (!ok) {
    // Only a failed range check is reported here. When m.ok still holds, a member's own relocation
    // failed, and the report is left to it.
    if (checked && !m.ok) REPORT_ERROR(ERR_ERROR, "%s", CORRUPT);
    free_parts(g, -1);
    return nullptr;
  }
  return g;
}

}  // namespace

botup_gram_word* new_botup_gram_word(void) {
  return (botup_gram_word*)alloc_zeroed_mem(sizeof(botup_gram_word));
}

botup_gram_word* read_botup_gram_word(FILE* f) {
  uint32_t type, version;
  if (!read_uint32_checked_stream(f, &type) || !read_uint32_checked_stream(f, &version)) {
    REPORT_ERROR(ERR_ERROR, "%s", CORRUPT);
    return nullptr;
  }
  if (version != BOTUP_GRAM_WORD_VERSION) {
    if (version == 1)
      REPORT_ERROR(ERR_ERROR, "Cannot load an old version 1 BOTUP_GRAM_WORD -- it is too different\n");
    else
      REPORT_ERROR(ERR_ERROR, "Unknown version (%u)\n", version);
    // The caller gets an empty record, not null, so a null test does not catch this case. The body
    // is not read, and the stream stays just after the version word.
    return new_botup_gram_word();
  }
  botup_gram_word* g = new_botup_gram_word();
  if (!g) return nullptr;
  if (!read_uint32_checked_stream(f, &g->first_value)) return corrupt(g);
  int32_t s = slot(f, BOTUP_ALPH_SLOT);
  if (s < 0) return corrupt(g);
  if (s) {
    g->alph = read_alph_o_fs(f);
    if (!g->alph) return member_failed(g, f);
    // The reference is taken as soon as the member is read, so a later failure can release it
    // through free_parts like a finished record's. The automaton and dictionary do the same.
    add_ref_alph_o(g->alph);
  }
  if (!read_uint32_checked_stream(f, &g->second_value)) return corrupt(g);
  s = slot(f, BOTUP_FSO_SLOT);
  if (s < 0) return corrupt(g);
  if (s) {
    g->automaton = read_internal_fsobject(f);
    if (!g->automaton) return member_failed(g, f);
    g->automaton->refcount++;
  }
  bool ok = true;
  g->first_set = read_set(f, &ok);
  // The second set is tried only if the first was read or absent, as the stream position is
  // unknown after a failure.
  if (ok) g->second_set = read_set(f, &ok);
  // read_set has already reported, so the record is released directly; corrupt would report twice.
  if (!ok) {
    free_parts(g, 0);
    return nullptr;
  }
  s = slot(f, BOTUP_WDIC_SLOT);
  if (s < 0) return corrupt(g);
  if (s) {
    g->dic = read_wdic(f);
    if (!g->dic) return member_failed(g, f);
    g->dic->refcount++;
  }
  return g;
}

// The order and markers must match read_botup_gram_word, which takes the members strictly in
// sequence.
void write_botup_gram_word(FILE* f, botup_gram_word* g) {
  write_header_stream(f, BOTUP_GRAM_WORD_TYPE, BOTUP_GRAM_WORD_VERSION);
  write_uint32_stream(f, g->first_value);
  if (g->alph) {
    write_uint32_stream(f, BOTUP_ALPH_SLOT);
    write_alph_o(f, g->alph);
  } else {
    write_uint32_stream(f, QB_ABSENT);
  }
  write_uint32_stream(f, g->second_value);
  // An automaton with no write operation is stored as absent, so it is missing when the record is
  // read back.
  if (g->automaton && g->automaton->write) {
    write_uint32_stream(f, BOTUP_FSO_SLOT);
    g->automaton->write(g->automaton, f);
  } else {
    write_uint32_stream(f, QB_ABSENT);
  }
  write_set(f, g->first_set);
  write_set(f, g->second_set);
  if (g->dic) {
    write_uint32_stream(f, BOTUP_WDIC_SLOT);
    write_wdic(f, g->dic);
  } else {
    write_uint32_stream(f, QB_ABSENT);
  }
}

void free_botup_gram_word(botup_gram_word* g, int32_t owner) {
  if (!g) return;
  if (g->owner == -1) {
    // While a rebuild has other holders, only key -1 drops the count and other keys do nothing.
    // Below 2, any key releases it.
    if (g->refcount >= 2) {
      if (owner == -1) g->refcount--;
      return;
    }
    free_parts(g, owner);
    return;
  }
  if (g->owner != owner) return;
  // Counts 0 and 1 both mean the last reference, so a new record goes at its first release. With a
  // count of 2 the first call leaves 1 and the second frees.
  if (g->refcount >= 2) {
    g->refcount--;
    return;
  }
  free_parts(g, owner);
}

botup_gram_word* offset_pointers_botup_gram_word_with_plmr(botup_gram_word* image, uint64_t delta,
                                                           int32_t direction, plmr* region) {
  if (!image) return nullptr;
  // The range stays empty because rebuild is told not to check.
  term_image::mover m{{delta, direction}, {nullptr, nullptr}, region, true};
  return rebuild(image, m, false);
}

botup_gram_word* offset_pointers_in_range_botup_gram_word(const botup_gram_word* image, image_move move,
                                                          plmr* region, image_range range) {
  if (!image) return nullptr;
  // The mover starts with ok true and carries the range into each member's check.
  term_image::mover m{move, range, region, true};
  return rebuild(image, m, true);
}
