// fpat: records, release and the inspection operations.
#include "patterns/fpat/fpat.h"

#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "automata/at_dir_13/at_dir_13.h"
#include "automata/mul_dir_4/mul_dir_4.h"
#include "automata/tr_d143/tr_d143.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/static_tables/static_int_lists.h"
#include "tokenizers/case/case_semantic.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "bitcodes/bit_vector/bit_vector.h"
#include "bitcodes/code/hf_ascii.h"

namespace {

// Releases through releaseFSO, which is told the owner key, when the automaton provides it;
// destroy, which takes no key, is the fallback. Null is accepted, so callers pass optional members
// unchecked.
void release_fso(fsobject* fso, int32_t owner) {
  if (!fso) return;
  if (fso->releaseFSO)
    fso->releaseFSO(fso, owner);
  else if (fso->destroy)
    fso->destroy(fso);
}

// The data pointer is read from the record, so data has to be freed first.
void free_bit_vector_record(bit_vector* v) {
  if (!v) return;
  free_mem(v->data);
  free_mem(v);
}

// Releases what a rebuild without a region copied to the heap; the parts stay in the image.
void release_heap_rebuild(fpat* d) {
  release_fso(d->fso, -1);
  release_fso(d->rev_fso, -1);
  release_fso(d->gram_fso, -1);
  if (d->gram_alph) release_alph_o(d->gram_alph, -1);
  // Only the array record is freed here, where free_fpat calls free_array: the entries belong to
  // the image.
  free_mem(d->fail);
  if (d->case_semantic) free_case_semantic(d->case_semantic, (uint32_t)-1);
  if (d->tokenizer && d->tokenizer->free_image) d->tokenizer->free_image(d->tokenizer);
  // free_fpat_values returns without freeing anything for owner key -1, so the table is taken
  // apart by hand. Only the code, the bit vector record and the table record go; numbers,
  // info_offsets, info_text and the bit data stay in the image.
  if (d->values) {
    if (d->values->info_code) free_hf_ascii(d->values->info_code);
    free_mem(d->values->info_bits);
    free_mem(d->values);
  }
  // Each sub-dictionary goes back through free_fpat with key -1, which comes here again when it
  // has neither a mapping nor a region.
  for (uint32_t i = 0; d->subdics && i < d->nb_subdics; i++) free_fpat(d->subdics[i], -1);
  free_mem(d->subdics);
  if (d->value_lists) free_static_int_lists(d->value_lists, -1);
  free_mem(d);
}

}  // namespace

fpat* new_fpat(void) { return (fpat*)alloc_zeroed_mem(sizeof(fpat)); }

fpat_values* new_fpat_values(void) {
  fpat_values* v = (fpat_values*)alloc_zeroed_mem(sizeof(fpat_values));
  // Code that fills in plain strings must set this to 0, otherwise get_info_fpat_values looks for
  // info_bits and info_code and returns 0.
  if (v) v->compressed = 1;
  return v;
}

void free_fpat_values(fpat_values* v, int32_t owner) {
  if (!v || owner != v->owner) return;
  // Counts 0 and 1 both mean a last holder, so a zeroed new table is freed by its first release.
  // With a count of 2 the first call leaves 1 and the second frees.
  if (v->ref_count >= 2) {
    v->ref_count--;
    return;
  }
  if (v->owner == -1) return;  // rebuilt over an image: its holder frees it
  free_mem(v->numbers);
  free_mem(v->info_offsets);
  free_bit_vector_record(v->info_bits);
  if (v->info_code) free_hf_ascii(v->info_code);
  free_mem(v->info_text);
  free_mem(v);
}

void free_fpat(fpat* d, int32_t owner) {
  if (!d || owner != d->owner) return;
  if (d->owner == -1) {
    // Rebuilt over an image: a mapped one goes with free_mmap_fpat, a region's
    // records with the region; only a heap rebuild is released here.
    if (!d->mapping && !d->region) release_heap_rebuild(d);
    return;
  }
  // This test comes after the -1 branch, so the count of a dictionary rebuilt over an image is not
  // touched here.
  if (d->ref_count >= 2) {
    d->ref_count--;
    return;
  }
  // The same key is handed to every keyed part. A value table or sub-dictionary that carries
  // another key is left alone by its own release function.
  release_fso(d->fso, owner);
  release_fso(d->rev_fso, owner);
  if (d->fail) free_array(d->fail);
  if (d->case_semantic) free_case_semantic(d->case_semantic, (uint32_t)owner);
  if (d->tokenizer) free_tokenizer_o(d->tokenizer, (uint32_t)owner);
  free_fpat_values(d->values, owner);
  for (uint32_t i = 0; d->subdics && i < d->nb_subdics; i++) free_fpat(d->subdics[i], owner);
  free_mem(d->subdics);
  free_mem(d->separators);
  release_fso(d->gram_fso, owner);
  if (d->gram_alph) release_alph_o(d->gram_alph, owner);
  free_mem(d->event_starts);
  free_mem(d->events);
  free_mem(d->closes);
  free_mem(d->opens);
  free_mem(d->event_values);
  free_mem(d->gram_extra1);
  free_mem(d->gram_extra2);
  free_mem(d->gram_extra3);
  free_mem(d->gram_text);
  if (d->value_lists) free_static_int_lists(d->value_lists, owner);
  free_mem(d);
}

// ---- inspection

tokenizer_o* get_tokenizer_fpat(fpat* d) { return d ? d->tokenizer : nullptr; }

uint32_t has_tokenizer_fpat(fpat* d) {
  if (!d) return 0;
  if (d->tokenizer) return 1;
  // Only one level is searched: a tokenizer held by a sub-dictionary of a sub-dictionary is not
  // seen.
  for (uint32_t i = 0; d->subdics && i < d->nb_subdics; i++)
    if (d->subdics[i] && d->subdics[i]->tokenizer) return 1;
  return 0;
}

uint32_t get_lowercase_fpat(fpat* d) {
  if (!d) return 0;
  // The dictionary's own flag is returned with its stored value, while a flag found in a
  // sub-dictionary is reported as 1.
  if (d->lowercase) return d->lowercase;
  for (uint32_t i = 0; d->subdics && i < d->nb_subdics; i++)
    if (d->subdics[i] && d->subdics[i]->lowercase) return 1;
  return 0;
}

namespace {

// Both tests accept null, which lets answering pass sub-dictionary entries without checking them.
bool table_has_infos(const fpat* d) { return d && d->values && d->values->info_offsets; }
bool table_has_numbers(const fpat* d) { return d && d->values && d->values->nb_numbers; }

// The dictionary itself when has(d), else its first sub-dictionary with has; null when none.
const fpat* answering(const fpat* d, bool (*has)(const fpat*)) {
  if (!d) return nullptr;
  if (has(d)) return d;
  // The choice depends on the table being there, not on a value being in it. If the first
  // sub-dictionary with numbers has 10 of them, value 12 gives QB_ABSENT even when a later one has
  // 50.
  for (uint32_t i = 0; d->subdics && i < d->nb_subdics; i++)
    if (has(d->subdics[i])) return d->subdics[i];
  return nullptr;
}

}  // namespace

uint32_t has_infos_fpat(fpat* d) { return answering(d, table_has_infos) ? 1 : 0; }
uint32_t has_numbers_fpat(fpat* d) { return answering(d, table_has_numbers) ? 1 : 0; }

uint32_t get_number_fpat_values(uint32_t value, fpat_values* v) {
  if (!v || !v->numbers || value >= v->nb_numbers) return QB_ABSENT;
  return v->numbers[value];
}

int32_t get_info_fpat_values(d_string* out, uint32_t value, fpat_values* v) {
  if (!out || !v || !v->info_offsets || value >= v->nb_infos) return 0;
  uint32_t start = v->info_offsets[value];
  // From here on out is emptied even if 0 is returned below; the earlier return leaves its old
  // text in place.
  set_d_string(out, "");
  if (!v->compressed) {
    if (!v->info_text || start >= v->info_size) return 0;
    const char* s = v->info_text + start;
    // strnlen keeps the read inside info_text if the last string has no NUL. With info_size 6 and
    // the bytes "ab", NUL, "cd", NUL, offset 3 leaves 3 bytes to scan and gives "cd".
    set_n_d_string(out, s, strnlen(s, v->info_size - start));
    return 1;
  }
  if (!v->info_bits || !v->info_code) return 0;
  // Widened before multiplying, because a bit count needs three more bits than a byte count:
  // 536870912 bytes are 4294967296 bits, which a uint32_t would wrap to 0.
  uint64_t end = (uint64_t)v->info_bits->byte_size * 8;
  uint64_t pos = start;
  while (pos < end) {
    uint32_t length = 0;
    uint32_t byte = decode_bv_hf_ascii(v->info_code, v->info_bits, (uint32_t)pos, &length);
    // A length of 0 would leave pos where it is and loop forever, so it ends the string just as
    // the newline code does. A string coded as the newline alone gives an empty out and a return
    // of 1.
    if (length == 0 || byte == '\n') break;
    char c = (char)byte;
    append_n_d_string(out, &c, 1);
    pos += length;
  }
  return 1;
}

uint32_t get_number_fpat(uint32_t value, fpat* d) {
  const fpat* a = answering(d, table_has_numbers);
  return a ? get_number_fpat_values(value, a->values) : QB_ABSENT;
}

int32_t get_info_fpat(d_string* out, uint32_t value, fpat* d) {
  const fpat* a = answering(d, table_has_infos);
  return a ? get_info_fpat_values(out, value, a->values) : 0;
}

// ---- state numbers

uint32_t state_bound_fpat(fsobject* fso) {
  if (!fso) return 0;
  if (fso->fso_type_code == FSO_AT_DIR_13 && fso->inner) {
    const at_dir_13* a = (const at_dir_13*)fso->inner;
    // A base is usable only if its whole span of cells lies in the table, so the last one is
    // nb_cells - span. If the span were 256, 1000 cells would allow bases 0 to 744 and a bound of
    // 745. A table shorter than one span has no usable base.
    return a->nb_cells >= AT_DIR_13_SPAN ? a->nb_cells - AT_DIR_13_SPAN + 1 : 0;
  }
  if (fso->fso_type_code == FSO_TR_D143 && fso->inner) {
    const tr_d143* t = (const tr_d143*)fso->inner;
    return t->n >= TR_D143_SPAN ? t->n - TR_D143_SPAN + 1 : 0;
  }
  if (fso->fso_type_code == FSO_MUL_DIR_4 && fso->inner) {
    // A state is a base here too: every base whose cells lie in the columns.
    const mul_dir_4* m = (const mul_dir_4*)fso->inner;
    if (m->direct_band >= m->dimension || !m->columns || !m->max_labels) return 0;
    uint32_t max = m->max_labels[m->direct_band];
    // The highest cell read from a base is base + max, which must stay below cells. With 500 cells
    // and max 40 the bound is 460, since 459 + 40 = 499 is the last cell.
    return m->cells > max ? m->cells - max : 0;
  }
  // The other types number their states without gaps as far as this bound is concerned; syncCounts
  // is preferred to the stored nb_states when the type provides it.
  return fso->syncCounts ? fso->syncCounts(fso) : fso->nb_states;
}

// A null automaton has bound 0, so every state is refused.
bool valid_state_fpat(fsobject* fso, uint32_t state) { return state < state_bound_fpat(fso); }
