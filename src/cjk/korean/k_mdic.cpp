/*
 * Builds, reads, writes and releases the Korean dictionary record, and keeps its stem-rule tables.
 * Reading goes from read_k_mdic to read_body, which fills a zeroed record in stored order and
 * returns where the stored version ends; parts are hung on the record as they arrive, so one
 * free_k_mdic call also clears a read that stopped halfway. Writing takes the same parts in the
 * same order, so a change on one side needs its match on the other. Automata and the sub-tokenizer
 * are held by reference count, while rule offsets, rule texts and jamo tables belong to the
 * record.
 */
#include "cjk/korean/k_mdic.h"

#include <string.h>

#include "cjk/korean/jamo_tables.h"
#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_lset.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/error/error.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

// Ends in the all-zero state, which stands for an absent table, so the record can be filled again
// afterwards.
void clear_rules(k_stem_rules* r) {
  if (r->automaton) release_fso_for_owner(r->automaton, 0);
  free_mem(r->offsets);
  free_mem(r->text);
  memset(r, 0, sizeof(*r));
}

// Why a read stopped: the stream's bytes did not hold together (reported
// here), or a part reported itself (or memory ran out).
enum class stop { none, corrupt, reported };

// An automaton position: 543 and an FSO stream, or 100000000. *a stays null
// for the absent mark.
stop read_fso_position(FILE* f, fsobject** a) {
  uint32_t w;
  if (!read_uint32_checked_stream(f, &w)) return stop::corrupt;
  // The absent mark also returns none, so a caller that needs the automaton must test the pointer
  // too, as read_rules does.
  if (w == QB_ABSENT) return stop::none;
  if (w != K_MDIC_FSO_MARK) return stop::corrupt;
  *a = read_internal_fsobject(f);
  if (!*a) return stop::reported;
  (*a)->refcount++;  // the dictionary's reference
  return stop::none;
}

// n words into a new buffer grown as they arrive (a stream that is not a
// regular file may claim any count).
stop read_words(FILE* f, uint32_t n, uint32_t** out) {
  uint32_t capacity = 0;
  for (uint32_t k = 0; k < n; k++) {
    if (k == capacity) {
      // Growth is at least 65536 words and doubles beyond that, but never passes n: for n = 200000
      // the capacity goes 65536, 131072, 200000. As k < n here, n - capacity cannot wrap. *out
      // follows each growth, so the caller's record holds the current buffer even when the read
      // stops.
      uint32_t more = capacity > 65536 ? capacity : 65536;
      uint32_t next = n - capacity < more ? n : capacity + more;
      uint32_t* grown = (uint32_t*)realloc_mem(*out, (uint64_t)next * 4);
      if (!grown) return stop::reported;
      *out = grown;
      capacity = next;
    }
    if (!read_uint32_checked_stream(f, &(*out)[k])) return stop::corrupt;
  }
  return stop::none;
}

stop read_rules(FILE* f, k_stem_rules* r) {
  stop s = read_fso_position(f, &r->automaton);
  if (s != stop::none || !r->automaton) return s;
  if (!read_uint32_checked_stream(f, &r->count) || !stream_may_hold(f, (uint64_t)r->count * 4 + 4))
    return stop::corrupt;
  stop s2 = read_words(f, r->count, &r->offsets);
  if (s2 != stop::none) return s2;
  if (!read_uint32_checked_stream(f, &r->text_size) || !stream_may_hold(f, r->text_size)) return stop::corrupt;
  // One byte more than stored: the text always ends with a NUL in memory.
  r->text = (char*)read_alloc_stream(f, r->text_size, (uint64_t)r->text_size + 1);
  if (!r->text) return stop::corrupt;
  // An offset equal to text_size passes, as it still points at the extra NUL; stem_rule_k_mdic
  // finds no rule there.
  for (uint32_t k = 0; k < r->count; k++)
    if (r->offsets[k] > r->text_size) return stop::corrupt;
  return stop::none;
}

void write_fso_position(FILE* f, fsobject* a) {
  if (!a) {
    write_uint32_stream(f, QB_ABSENT);
    return;
  }
  write_uint32_stream(f, K_MDIC_FSO_MARK);
  FSO_write(a, f);
}

void write_rules(FILE* f, const k_stem_rules* r) {
  write_fso_position(f, r->automaton);
  if (!r->automaton) return;
  write_uint32_stream(f, r->count);
  for (uint32_t k = 0; k < r->count; k++) write_uint32_stream(f, r->offsets[k]);
  write_uint32_stream(f, r->text_size);
  if (r->text_size) write_block_stream(r->text, 1, r->text_size, f);
}

stop read_scores(FILE* f, k_mdic* d) {
  if (!read_uint32_checked_stream(f, &d->score_count)) return stop::corrupt;
  if (d->score_count == 0) return stop::none;
  d->morphemes = read_hash_lset(f);
  if (!d->morphemes) return stop::reported;
  if (!stream_may_hold(f, (uint64_t)d->score_count * 4)) return stop::corrupt;
  // The count is only a claim until the scores arrive, so the first allocation is capped at 100000
  // and set_int_array extends the array as they come.
  d->scores = new_int_array(d->score_count < 100000 ? d->score_count : 100000);
  if (!d->scores) return stop::reported;
  for (uint32_t k = 0; k < d->score_count; k++) {
    uint32_t v;
    if (!read_uint32_checked_stream(f, &v)) return stop::corrupt;
    if (!set_int_array(d->scores, k, (int32_t)v)) return stop::reported;
  }
  return stop::none;
}

// The slot table grown to hold slot k and up to 65536 more (never past n), the new
// slots zeroed; d->slot_count follows the table so that a failed read releases
// exactly what was read.
stop grow_slots(k_mdic* d, uint32_t k, uint32_t n) {
  // Called with k equal to the present slot_count and below n. For n = 150000 the table takes
  // 65536, 131072 and then 150000 slots. When the growth fails, the table and the count in d stay
  // as they were and still match.
  uint32_t more = k > 65536 ? k : 65536;
  uint32_t next = n - k < more ? n : k + more;
  fsobject** grown = (fsobject**)realloc_mem(d->tag_dictionaries, (uint64_t)next * sizeof(fsobject*));
  if (!grown) return stop::reported;
  memset(grown + k, 0, (uint64_t)(next - k) * sizeof(fsobject*));
  d->tag_dictionaries = grown;
  d->slot_count = next;
  return stop::none;
}

stop read_body(FILE* f, k_mdic* d, uint32_t version) {
  uint32_t slots;
  if (!read_uint32_checked_stream(f, &d->tag_dictionary_count) || !read_uint32_checked_stream(f, &slots) ||
      !stream_may_hold(f, (uint64_t)slots * 4))
    return stop::corrupt;
  // Each slot takes at least a word; a stream of unknown length may claim any
  // count, so the table grows only as the slots really arrive.
  for (uint32_t k = 0; k < slots; k++) {
    if (k == d->slot_count) {
      stop s = grow_slots(d, k, slots);
      if (s != stop::none) return s;
    }
    stop s = read_fso_position(f, &d->tag_dictionaries[k]);
    if (s != stop::none) return s;
  }
  // Version 1 has no absent mark here: the tag-sequence automaton must be present, and the body
  // ends after it.
  if (version == 1) {
    uint32_t w;
    if (!read_uint32_checked_stream(f, &w)) return stop::corrupt;
    if (w != K_MDIC_FSO_MARK) {
      REPORT_ERROR(ERR_ERROR, "Incorrect object type (%d)\n", (int32_t)w);
      return stop::reported;
    }
    d->tag_sequences = read_internal_fsobject(f);
    if (!d->tag_sequences) return stop::reported;
    d->tag_sequences->refcount++;
    return stop::none;
  }
  stop s = read_fso_position(f, &d->tag_sequences);
  if (s != stop::none) return s;
  uint32_t w;
  if (!read_uint32_checked_stream(f, &w)) return stop::corrupt;
  if (w == K_MDIC_TOKENIZER_MARK) {
    d->sub_tokenizer = read_tokenizer_o(f);
    if (!d->sub_tokenizer) return stop::reported;
    d->sub_tokenizer->ref_count++;
  } else if (w != QB_ABSENT) {
    return stop::corrupt;
  }
  // Later versions add parts behind those of the earlier ones, so the read returns where the
  // stored version stops and the parts it lacks stay null or zero.
  if (version == 2) return stop::none;
  // The stem rules work on jamo bytes and the stream holds no code tables, so they are built here;
  // dictionaries of versions 1 and 2 are read without them.
  if (!ensure_jamo_tables_k_mdic(d)) return stop::reported;
  if ((s = read_rules(f, &d->adjective)) != stop::none) return s;
  if ((s = read_rules(f, &d->verb)) != stop::none) return s;
  if (version == 3) return stop::none;
  return read_scores(f, d);
}

}  // namespace

int32_t ensure_jamo_tables_k_mdic(k_mdic* d) {
  if (d->byte_to_jamo && d->jamo_to_byte) return 1;
  free_jamo_code_tables(d->byte_to_jamo, d->jamo_to_byte);
  return new_jamo_code_tables(&d->byte_to_jamo, &d->jamo_to_byte);
}

k_mdic* build_k_mdic(uint32_t n, fsobject** dictionaries, const char* const* names, fsobject* tag_sequences) {
  if (!tag_sequences) return nullptr;
  alph_o* alphabet = tag_sequences->getAlph(tag_sequences, 0);
  k_mdic* d = (k_mdic*)alloc_zeroed_mem(sizeof(k_mdic));
  if (!d) return nullptr;
  uint32_t* ids = n ? (uint32_t*)alloc_mem((uint64_t)n * sizeof(uint32_t)) : nullptr;
  if (n && !ids) {
    free_mem(d);
    return nullptr;
  }
  d->tag_dictionary_count = n;
  // The first pass turns names into ids, and the highest id sets the table size: ids 3 and 7 give
  // slot_count 8, with the unnamed slots null. tag_dictionary_count stays n even when some names
  // are not placed.
  for (uint32_t i = 0; i < n; i++) {
    ids[i] = alphabet && names[i] ? alphabet->find(alphabet, names[i], nullptr) : QB_ABSENT;
    if (ids[i] == QB_ABSENT) {
      REPORT_ERROR(ERR_ERROR, "The label dictionary label \"%s\" is not known in the pattern automaton.\n",
                   names[i] ? names[i] : "");
      continue;
    }
    if (ids[i] + 1 > d->slot_count) d->slot_count = ids[i] + 1;
  }
  if (d->slot_count) {
    d->tag_dictionaries = (fsobject**)alloc_zeroed_mem((uint64_t)d->slot_count * sizeof(fsobject*));
    if (!d->tag_dictionaries) {
      free_mem(ids);
      free_mem(d);
      return nullptr;
    }
  }
  for (uint32_t i = 0; i < n; i++) {
    if (ids[i] == QB_ABSENT || !dictionaries[i]) continue;
    fsobject*& slot = d->tag_dictionaries[ids[i]];
    if (slot) release_fso_for_owner(slot, 0);
    slot = dictionaries[i];
    slot->refcount++;
  }
  free_mem(ids);
  d->tag_sequences = tag_sequences;
  tag_sequences->refcount++;
  return d;
}

// Follows the order in which read_body takes the parts. option, span_mode and the jamo tables are
// not written, so after a read the first two are 0 and the tables are built anew.
void write_k_mdic(FILE* f, k_mdic* d) {
  write_uint32_stream(f, K_MDIC_TYPE);
  write_uint32_stream(f, K_MDIC_VERSION);
  write_uint32_stream(f, d->tag_dictionary_count);
  write_uint32_stream(f, d->slot_count);
  for (uint32_t k = 0; k < d->slot_count; k++) write_fso_position(f, d->tag_dictionaries[k]);
  write_fso_position(f, d->tag_sequences);
  if (d->sub_tokenizer) {
    write_uint32_stream(f, K_MDIC_TOKENIZER_MARK);
    write_body_tokenizer_o(d->sub_tokenizer, f);
  } else {
    write_uint32_stream(f, QB_ABSENT);
  }
  write_rules(f, &d->adjective);
  write_rules(f, &d->verb);
  // A count is written only when both the set and the scores are there to follow it; otherwise 0
  // ends the body.
  const uint32_t scores = d->morphemes && d->scores ? d->score_count : 0;
  write_uint32_stream(f, scores);
  if (!scores) return;
  write_hash_lset(f, d->morphemes);
  for (uint32_t k = 0; k < scores; k++) write_uint32_stream(f, (uint32_t)get_int_array(d->scores, k));
}

k_mdic* read_k_mdic(FILE* f) {
  uint32_t tag = 0, version = 0;
  if (!read_uint32_checked_stream(f, &tag) || tag != K_MDIC_TYPE) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type (%d)\n", (int32_t)tag);
    return nullptr;
  }
  if (!read_uint32_checked_stream(f, &version) || version < 1 || version > 4) {
    REPORT_ERROR(ERR_ERROR, "Unknown version (%d)\n", (int32_t)version);
    return nullptr;
  }
  // A helper that fails for lack of memory can also come back as corrupt, for example when the
  // rule text cannot be allocated. If this counter has moved by the end of the read, memory was
  // the cause and the file is not reported as wrong.
  const uint64_t failed = failed_allocations_mem();
  k_mdic* d = (k_mdic*)alloc_zeroed_mem(sizeof(k_mdic));
  if (!d) return nullptr;
  stop s = read_body(f, d, version);
  if (s == stop::none) return d;
  if (s == stop::corrupt && failed_allocations_mem() == failed) REPORT_ERROR(ERR_ERROR, "Incorrect file type");
  free_k_mdic(d);
  return nullptr;
}

void free_k_mdic(k_mdic* d) {
  if (!d) return;
  // Counts 0 and 1 both mean the last holder, since a dictionary starts at 0 when built or read.
  if (d->ref_count > 1) {
    d->ref_count--;
    return;
  }
  for (uint32_t k = 0; d->tag_dictionaries && k < d->slot_count; k++)
    if (d->tag_dictionaries[k]) release_fso_for_owner(d->tag_dictionaries[k], 0);
  free_mem(d->tag_dictionaries);
  if (d->tag_sequences) release_fso_for_owner(d->tag_sequences, 0);
  free_tokenizer_o(d->sub_tokenizer, 0);
  free_jamo_code_tables(d->byte_to_jamo, d->jamo_to_byte);
  clear_rules(&d->adjective);
  clear_rules(&d->verb);
  if (d->morphemes) release_hash_lset(d->morphemes, 0);
  free_array(d->scores);
  free_mem(d);
}

void set_sub_tokenizer_k_mdic(k_mdic* d, tokenizer_o* t) {
  // Setting the tokenizer already attached changes no count, and a null t only detaches. The new
  // reference is taken before the old one is released.
  if (!d || t == d->sub_tokenizer) return;
  if (t) t->ref_count++;
  free_tokenizer_o(d->sub_tokenizer, 0);
  d->sub_tokenizer = t;
}

int32_t set_stem_rules_k_mdic(k_stem_rules* r, fsobject* automaton, uint32_t count, const uint32_t* offsets,
                              uint32_t text_size, const char* text) {
  if (!automaton) {
    clear_rules(r);
    return 1;
  }
  // Both copies are made before r is touched, so a failed allocation leaves the table whole. They
  // are also finished before the old buffers are freed, so offsets and text may point into the
  // table itself.
  uint32_t* o = count ? (uint32_t*)alloc_mem((uint64_t)count * 4) : nullptr;
  char* t = (char*)alloc_zeroed_mem((uint64_t)text_size + 1);
  if ((count && !o) || !t) {
    free_mem(o);
    free_mem(t);
    return 0;
  }
  if (count) memcpy(o, offsets, (uint64_t)count * 4);
  if (text_size) memcpy(t, text, text_size);
  // The automaton may be the one the table already holds.
  if (r->automaton != automaton) {
    if (r->automaton) release_fso_for_owner(r->automaton, 0);
    r->automaton = automaton;
    automaton->refcount++;
  }
  free_mem(r->offsets);
  free_mem(r->text);
  r->count = count;
  r->offsets = o;
  r->text_size = text_size;
  r->text = t;
  return 1;
}

int32_t stem_rule_k_mdic(const k_stem_rules* r, uint32_t type, uint32_t* remove, const char** replacement,
                         uint32_t* replacement_length) {
  // Types 0 and 1 name no rule; type i uses offsets[i - 1]. With offsets[2] = 5 and the text "2ab"
  // at 5, type 3 gives remove 2, replacement "ab" and length 2.
  if (type < 2 || !r->offsets || type - 1 >= r->count) return 0;
  uint32_t p = r->offsets[type - 1];
  if (p >= r->text_size) return 0;
  const char* t = r->text;
  uint64_t n = 0;
  bool digits = false;
  // All leading digits belong to the count, so a replacement cannot begin with a digit. The test
  // after each digit keeps n far inside 64 bits: it never exceeds 42949672959 before the return.
  for (; p < r->text_size && t[p] >= '0' && t[p] <= '9'; p++) {
    digits = true;
    n = n * 10 + (uint32_t)(t[p] - '0');
    if (n > 0xFFFFFFFFu) return 0;
  }
  if (!digits) return 0;
  // The replacement runs to the first NUL or the end of the text. It points into r->text, so it is
  // valid only until the table is replaced or cleared.
  uint32_t e = p;
  while (e < r->text_size && t[e]) e++;
  *remove = (uint32_t)n;
  *replacement = t + p;
  *replacement_length = e - p;
  return 1;
}
