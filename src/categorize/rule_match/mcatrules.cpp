// The compiled rule set record: creation, release and the orderings its users sort with.
#include "categorize/rule_match/mcatrules.h"

#include <string.h>

#include "termlookup/clmatcher/clmatcher.h"
#include "containers/hash/hash_long.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "memory/mem/mem.h"
#include "categorize/rule_match/mcat_fields.h"
#include "categorize/rule_match/mcatrules_image.h"
#include "categorize/weighted/wcat.h"

// Creates and destroys rule sets and supplies comparators for sorting. A new record starts with
// count 0, and a release at count 0 or 1 destroys it, so a creator that never raised the count can
// still let go of it. A destroying release first moves a global epoch, then frees matchers,
// arrays, sub-objects and last the record, or for a rebuilt copy gives up its region alone. The
// comparators copy their operands out with memcpy, so the sorted records need no alignment.
mcatrules* new_mcatrules(void) {
  mcatrules* r = (mcatrules*)alloc_zeroed_mem(sizeof(mcatrules));
  if (!r) return nullptr;
  r->level_count = 1;
  r->default_mode = 2;
  return r;
}

namespace {
uint64_t rule_set_epoch = 1;
}  // namespace

uint64_t epoch_mcatrules(void) { return __atomic_load_n(&rule_set_epoch, __ATOMIC_ACQUIRE); }

void free_mcatrules(mcatrules* r, int32_t owner) {
  if (!r || r->owner != owner) return;
  // Counts 0 and 1 both mean the last holder: a set at 2 drops to 1 and lives on, and the next
  // release takes it down.
  if (r->refcount >= 2) {
    r->refcount--;
    return;
  }
  // Moved before any memory goes back, so the number has already changed when the allocator can
  // hand out this address again.
  __atomic_fetch_add(&rule_set_epoch, 1, __ATOMIC_ACQ_REL);
  if (r->owner == -1) {
    // A rebuilt copy: its records and parts live in one region; the image is the caller's.
    mcat_image::abandon(mcat_image::own_region(r, sizeof(mcatrules)));
    return;
  }
  uint32_t key = (uint32_t)owner;
  if (r->matchers) {
    // The slot count comes from the field table, which goes last.
    uint32_t slots = r->fields ? get_slot_count_mcat_fields(r->fields) : 0;
    for (uint32_t i = 0; i < slots; i++) free_mcat_matcher(r->matchers[i], key);
    free_mem(r->matchers);
  }
  // Optional arrays are null here when the set has none; a new array member must join this list to
  // be freed.
  void* arrays[] = {r->field_exists_sets, r->field_absent_sets, r->set_starts,     r->set_items,
                    r->term_active,       r->term_rules,        r->term_in_rule,   r->term_concept_flags,
                    r->program_starts,    r->program_words,     r->program_lengths, r->position_flags,
                    r->only_or_flags,     r->node_weights,      r->weight_types,   r->weight_starts,
                    r->macro_levels,      r->macro_sets,        r->dependency_starts, r->dependency_lists,
                    r->term_metadata,     r->term_marks,        r->term_has_text,  r->term_text_offsets,
                    r->metadata_texts,    r->rule_trailers,     r->link_set_starts, r->link_set_items};
  for (void* a : arrays) free_mem(a);
  if (r->concepts_link) free_mcat_concepts_matcher(r->concepts_link, key);
  if (r->ruxo_link) free_mcat_ruxo_matcher(r->ruxo_link, key);
  if (r->u_numbers) release_hash_long(r->u_numbers, owner);
  if (r->sentence_splitter) free_sentence_tkzo(r->sentence_splitter, key);
  if (r->paragraph_splitter) free_sentence_tkzo(r->paragraph_splitter, key);
  if (r->weighted) free_wcat(r->weighted, 0);
  if (r->replacement) free_clmatcher(r->replacement, owner);
  if (r->fields) free_mcat_fields(r->fields, owner);
  free_mem(r);
}

// Compares rather than subtracts, since -2147483648 minus 1 would overflow.
int32_t compare_ints_mcatrules(const void* a, const void* b) {
  int32_t x, y;
  memcpy(&x, a, 4);
  memcpy(&y, b, 4);
  return x < y ? -1 : x > y ? 1 : 0;
}

int32_t compare_scored_triples_mcatrules(const void* a, const void* b) {
  float x, y;
  memcpy(&x, (const char*)a + 4, 4);
  memcpy(&y, (const char*)b + 4, 4);
  return x > y ? -1 : x < y ? 1 : 0;
}

// (3, 9) sorts before (4, 1), and (3, 2) before (3, 9).
int32_t compare_pairs_mcatrules(const void* a, const void* b) {
  uint32_t x[2], y[2];
  memcpy(x, a, 8);
  memcpy(y, b, 8);
  if (x[0] != y[0]) return x[0] < y[0] ? -1 : 1;
  if (x[1] != y[1]) return x[1] < y[1] ? -1 : 1;
  return 0;
}
