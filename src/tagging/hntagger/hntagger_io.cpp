// hntagger: the stored forms of the model and its three member records, files, releases.
#include <string.h>

#include "encoding/case_semantic_ext/case_semantic_ext.h"
#include "containers/alphabet/alph_o.h"
#include "containers/static_hash/static_hash_long.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "patterns/fpat/fpat.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/error/error.h"
#include "base/runtime/wrappers.h"
#include "base/static_tables/static_int_lists.h"
#include "base/stream/stream.h"
#include "tagging/hntagger/hntagger.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"

namespace {

// Closes an entry's run in the tags array. It sits one above QB_ABSENT (100000000), so a position
// with no tag and the end of a run stay distinct values.
constexpr uint32_t LIST_END = 100000001;

// ---- small readers

bool word(FILE* stream, uint32_t* w) { return read_uint32_checked_stream(stream, w); }

// n u32 values into a new buffer (null for 0); false when the stream cannot hold them.
bool u32s(FILE* stream, uint32_t n, uint32_t** out) {
  *out = nullptr;
  // A zero count succeeds with a null buffer, so callers can tell an empty array from a failed
  // read by the return value alone.
  if (n == 0) return true;
  // The byte count is computed in 64 bits because n comes from the file: n = 0x40000000 gives
  // 4294967296 bytes, where a 32-bit product would wrap to 0.
  return (*out = (uint32_t*)read_alloc_stream(stream, (uint64_t)n * 4, (uint64_t)n * 4)) != nullptr;
}

// Writes the values only. The caller writes the count beforehand, and for n = 0 nothing follows
// it, which is what u32s expects.
void put_u32s(FILE* stream, const uint32_t* a, uint32_t n) {
  if (n) write_uint32_block_stream(stream, a, n);
}

// Every value below bound or equal to QB_ABSENT.
bool all_below(const uint32_t* a, uint32_t n, uint32_t bound) {
  // With n = 0 the array is not touched, so a null array with a zero count passes. Records of
  // older versions rely on this for the tables they lack.
  for (uint32_t i = 0; i < n; i++)
    if (a[i] >= bound && a[i] != QB_ABSENT) return false;
  return true;
}

// n lists, list r of exactly lengths[r] values each below bound (or 100000000).
bool lists_fit(const static_int_lists* t, uint32_t n, const uint32_t* lengths, uint32_t bound) {
  // A null table fails even for n = 0, so callers skip this check when there are no rules.
  if (!t || t->list_count != n) return false;
  for (uint32_t r = 0; r < n; r++) {
    uint32_t len = get_length_static_int_lists(t, r);
    if (len != lengths[r]) return false;
    // The sum is taken in 64 bits: an offset of 4294967290 with length 10 gives 4294967300 and is
    // rejected, where 32 bits would wrap to 4 and pass.
    uint64_t end = (uint64_t)t->offsets[r] + len;
    if (end > t->value_count) return false;
    if (!all_below(t->values + t->offsets[r], len, bound)) return false;
  }
  return true;
}

// QB_ABSENT stands for an unknown size, when there is no alphabet or it has no size function.
uint32_t alph_size(alph_o* a) { return a && a->size ? a->size(a) : QB_ABSENT; }

// The FSO stream form (code, then the format's body), as read_internal_fsobject reads it.
void put_fso(FILE* stream, fsobject* f) {
  if (f && f->write) f->write(f, stream);
}

void release_fso(fsobject* f, int32_t owner) {
  release_fso_for_owner(f, owner);
}

// Decides whether a release must free the record. A null record or one held by another owner is
// left as it is. With refcount 2 the count drops to 1 and the answer is false; with refcount 1 the
// answer is true and the caller must free the parts at once, since the count is not lowered.
template <class T>
bool last_reference(T* r, int32_t owner) {
  if (!r || r->owner != owner) return false;
  if (r->refcount > 1) {
    r->refcount--;
    return false;
  }
  return true;
}

// ---- dictionary

void dic_parts_free(hntagger_dic* d, int32_t owner) {
  // Frees without looking at the dictionary's own refcount, so call it only after last_reference
  // agreed or on a record still being read. Members not yet read are null because the record
  // starts zeroed. The alphabet, automaton and case record go through their own release functions
  // with the same owner, as they may have other holders.
  if (d->alph) release_alph_o(d->alph, owner);
  release_fso(d->fso, owner);
  if (d->case_semantic) release_case_semantic_ext(d->case_semantic, (uint32_t)owner);
  free_mem(d->map);
  free_mem(d->entry_starts);
  free_mem(d->tags);
  free_mem(d->cut_counts);
  free_mem(d->suffix_offsets);
  free_mem(d->suffix_text);
  free_mem(d->guess_flags);
  free_mem(d);
}

// Ends a failed read: frees what was built and returns null so that the caller can return the
// result directly. Pass report = false when the member's own reader failed, so that the general
// message is not added.
hntagger_dic* dic_failed(hntagger_dic* d, bool report) {
  if (report) REPORT_ERROR(ERR_ERROR, "Incorrect file type");
  dic_parts_free(d, d->owner);
  return nullptr;
}

// Entry runs, suffix offsets, tag and special ids checked against what was read.
bool dic_consistent(const hntagger_dic* d) {
  uint32_t symbols = alph_size(d->alph);
  uint32_t L = d->list_length;
  // A highest tag of QB_ABSENT is accepted here as "none", but dic_body has already refused that
  // value when a map follows.
  if (d->highest_tag != QB_ABSENT && symbols != QB_ABSENT && d->highest_tag >= symbols) return false;
  for (uint32_t i = 0; i < HN_SPECIAL_COUNT; i++)
    if (d->special[i] != QB_ABSENT && d->special[i] >= symbols) return false;
  // The map is indexed by tag from 0 to highest_tag inclusive, hence one more value than
  // highest_tag.
  if (d->map && !all_below(d->map, d->highest_tag + 1, symbols)) return false;
  // The last byte must be 0 so that a string started at any offset below suffix_size ends inside
  // the block. With the 6 bytes "ed\0ly\0", offsets 0 and 3 give "ed" and "ly".
  if (d->suffix_size && d->suffix_text[d->suffix_size - 1] != 0) return false;
  for (uint32_t p = 0; p < L; p++) {
    // At a closing position only the tag is meaningful, so its suffix offset is not checked.
    if (d->tags[p] == LIST_END) continue;
    if (d->tags[p] >= symbols) return false;
    if (d->suffix_offsets[p] >= d->suffix_size) return false;
  }
  for (uint32_t e = 0; e < d->nb_entries; e++) {
    // Walks from the entry's start to its LIST_END. With tags {5, 7, LIST_END, 3, LIST_END} and
    // starts {0, 3} the walks stop at 2 and 4. Without the last mark the second would reach L = 5
    // and the dictionary is refused, so code that follows a run needs no length test of its own.
    uint32_t p = d->entry_starts[e];
    while (p < L && d->tags[p] != LIST_END) p++;
    if (p >= L) return false;
  }
  return true;
}

// Reads what follows the tag and version, in the order write_hntagger_dic emits it; the two must
// change together. Fields missing from an older version keep the values new_hntagger_dic gave
// them.
hntagger_dic* dic_body(FILE* stream, uint32_t version) {
  hntagger_dic* d = new_hntagger_dic();
  if (!d) return nullptr;
  uint32_t w = 0;
  if (!(d->alph = read_alph_o(stream))) return dic_failed(d, false);
  // The dictionary's reference: the stream may share the alphabet with other holders.
  if (d->alph->owner == 0) add_ref_alph_o(d->alph);
  if (!word(stream, &d->highest_tag) || !word(stream, &d->second_value) || !word(stream, &w)) return dic_failed(d, true);
  // QB_ABSENT means no map; any other word is taken as the mark that one follows.
  if (w != QB_ABSENT) {
    // Checked before the + 1 below: a highest tag of 4294967295 would wrap to a count of 0 and
    // read no map at all.
    if (d->highest_tag >= alph_size(d->alph)) return dic_failed(d, true);
    if (!u32s(stream, d->highest_tag + 1, &d->map)) return dic_failed(d, true);
  }
  // Version 1 leaves suffix_mode at 0, which also turns off the guess flags further down.
  if (version >= 2 && !word(stream, &d->suffix_mode)) return dic_failed(d, true);
  // Before version 4 four special ids are stored; any beyond them stay QB_ABSENT.
  uint32_t nb_special = version >= 4 ? (uint32_t)HN_SPECIAL_COUNT : 4u;
  for (uint32_t i = 0; i < nb_special; i++)
    if (!word(stream, &d->special[i])) return dic_failed(d, true);
  if (!(d->fso = read_internal_fsobject(stream))) return dic_failed(d, false);
  if (!word(stream, &d->nb_entries) || !u32s(stream, d->nb_entries, &d->entry_starts)) return dic_failed(d, true);
  if (!word(stream, &d->list_length)) return dic_failed(d, true);
  for (uint32_t e = 0; e < d->nb_entries; e++)
    if (d->entry_starts[e] >= d->list_length) return dic_failed(d, true);
  if (!u32s(stream, d->list_length, &d->tags) || !u32s(stream, d->list_length, &d->cut_counts) ||
      !u32s(stream, d->list_length, &d->suffix_offsets))
    return dic_failed(d, true);
  if (!word(stream, &d->suffix_size)) return dic_failed(d, true);
  // The buffer is one byte larger than the text read into it, and the size is widened first so
  // that the + 1 cannot wrap.
  if (d->suffix_size &&
      !(d->suffix_text = (char*)read_alloc_stream(stream, d->suffix_size, (uint64_t)d->suffix_size + 1)))
    return dic_failed(d, true);
  if (version >= 2 && d->suffix_mode && d->nb_entries &&
      !(d->guess_flags = (uint8_t*)read_alloc_stream(stream, d->nb_entries, d->nb_entries)))
    return dic_failed(d, true);
  if (version >= 3) {
    if (!word(stream, &d->case_flag)) return dic_failed(d, true);
    if (d->case_flag && !(d->case_semantic = read_case_semantic_ext(stream))) return dic_failed(d, false);
  }
  // Comes last because the checks compare members with one another: tags with the alphabet,
  // offsets with the suffix text, entry starts with the runs.
  if (!dic_consistent(d)) return dic_failed(d, true);
  return d;
}

// ---- lexical rules

void lexical_parts_free(hntagger_lexical* x, int32_t owner) {
  // As with the dictionary, the record's refcount is not consulted; the lists and patterns receive
  // the owner and the plain arrays are freed outright.
  free_mem(x->entry_to_rule);
  free_mem(x->entry_to_concept);
  free_mem(x->lengths);
  free_mem(x->weights);
  free_mem(x->equivalent_tags);
  if (x->outputs) free_static_int_lists(x->outputs, owner);
  free_mem(x->concept_ids);
  if (x->patterns) free_fpat(x->patterns, owner);
  free_mem(x);
}

hntagger_lexical* lexical_failed(hntagger_lexical* x, bool report) {
  if (report) REPORT_ERROR(ERR_ERROR, "Incorrect file type");
  lexical_parts_free(x, x->owner);
  return nullptr;
}

// 0 ok, 1 cut or inconsistent, 2 a member reader reported.
int read_rule_block(FILE* stream, uint32_t* nb, uint32_t** lengths, uint32_t** weights, uint32_t** equivalents,
                    static_int_lists** outputs) {
  // Shared by the lexical rules and the model, whose streams order the two arrays differently. The
  // parameter names follow the lexical form; read_hntagger passes its weights buffer first and its
  // lengths second.
  if (!word(stream, nb)) return 1;
  // With no rules the count is the whole block: no arrays and no list table follow, and the
  // outputs stay null.
  if (*nb == 0) return 0;
  if (!u32s(stream, *nb, lengths) || !u32s(stream, *nb, weights)) return 1;
  // A null equivalents argument means that the stream has no such column, as in the model's own
  // rules.
  if (equivalents && !u32s(stream, *nb, equivalents)) return 1;
  if (!(*outputs = read_static_int_lists(stream))) return 1;
  return 0;
}

// A mark then a pattern dictionary, or 100000000. 0 ok, 1 cut, 2 the reader reported.
int read_opt_fpat(FILE* stream, fpat** out) {
  uint32_t w = 0;
  if (!word(stream, &w)) return 1;
  if (w == QB_ABSENT) return 0;
  if (w != HNTAGGER_FPAT_MARK) return 1;
  // The result 2 keeps a failure inside read_fpat apart from a bad mark, so that callers add their
  // own message only for 1.
  return (*out = read_fpat(stream)) ? 0 : 2;
}

// A null dictionary still writes one word, because read_opt_fpat expects a word in either case.
void write_opt_fpat(FILE* stream, fpat* f) {
  if (f) {
    write_uint32_stream(stream, HNTAGGER_FPAT_MARK);
    write_fpat(stream, f);
  } else {
    write_uint32_stream(stream, QB_ABSENT);
  }
}

// ---- model

void model_parts_free(hntagger* h, int32_t owner) {
  // The dictionary, lexical and concept releases accept null through last_reference, so a model
  // abandoned halfway through reading can be passed here. The owner goes down to them, and each
  // drops one reference or frees its record according to its own count.
  if (h->tokenizer) free_tokenizer_o(h->tokenizer, (uint32_t)owner);
  if (h->sentences) free_sentence_tkzo(h->sentences, (uint32_t)owner);
  free_hntagger_dic(h->dic, owner);
  release_fso(h->rules, owner);
  free_mem(h->weights);
  free_mem(h->lengths);
  if (h->outputs) free_static_int_lists(h->outputs, owner);
  if (h->inputs) free_static_int_lists(h->inputs, owner);
  free_hntagger_lexical(h->lexical, owner);
  free_hntagger_concept(h->concepts, owner);
  if (h->class_starts) release_static_hash_long(h->class_starts, owner);
  if (h->class_runs) free_array(h->class_runs);
  free_mem(h);
}

hntagger* model_failed(hntagger* h, bool report) {
  if (report) REPORT_ERROR(ERR_ERROR, "Incorrect file type");
  model_parts_free(h, h->owner);
  return nullptr;
}

// Every class start inside the run array.
bool classes_fit(hntagger* h) {
  // Needs class_starts and class_runs both loaded. It collects the keys, then looks each one up
  // again to test its start: with 6 values in the run array, starts 0 to 5 pass and 6 is refused.
  // Failing to get the key array also counts as a refusal.
  int_array* keys = new_int_array(8);
  if (!keys) return false;
  uint32_t n = get_keys_static_hash_long(keys, h->class_starts);
  bool ok = true;
  for (uint32_t i = 0; i < n && ok; i++) {
    uint32_t start = find_static_hash_long((uint32_t)get_int_array(keys, i), h->class_starts);
    ok = start < h->class_runs->size;
  }
  free_array(keys);
  return ok;
}

}  // namespace

// The owner stays 0 from the zeroed memory, so free_hntagger(h, 0) is the release that matches a
// new model.
hntagger* new_hntagger(void) {
  hntagger* h = (hntagger*)alloc_zeroed_mem(sizeof(hntagger));
  if (h) h->refcount = 1;
  return h;
}

hntagger_dic* new_hntagger_dic(void) {
  hntagger_dic* d = (hntagger_dic*)alloc_zeroed_mem(sizeof(hntagger_dic));
  if (!d) return nullptr;
  d->refcount = 1;
  // Zero would pass for a real symbol id, so the unset ids need an explicit QB_ABSENT.
  for (uint32_t i = 0; i < HN_SPECIAL_COUNT; i++) d->special[i] = QB_ABSENT;
  return d;
}

hntagger_lexical* new_hntagger_lexical(void) {
  hntagger_lexical* x = (hntagger_lexical*)alloc_zeroed_mem(sizeof(hntagger_lexical));
  if (x) x->refcount = 1;
  return x;
}

hntagger_concept* new_hntagger_concept(void) {
  hntagger_concept* c = (hntagger_concept*)alloc_zeroed_mem(sizeof(hntagger_concept));
  if (c) c->refcount = 1;
  return c;
}

// ---- versions by target date

uint32_t write_version_hntagger(void) {
  // A target of 0 selects the newest form. The test for version 3 excludes its boundary value,
  // which therefore still gets version 2, while the other tests include theirs.
  int32_t date = get_compatibility_date();
  if (date == 0 || date >= 20080409) return 4;
  if (date > 20030730) return 3;
  if (date >= 20030625) return 2;
  return 1;
}

// The dictionary has its own thresholds and its own header, so its version can differ from that of
// the model that contains it.
uint32_t write_version_hntagger_dic(void) {
  int32_t date = get_compatibility_date();
  if (date == 0 || date >= 20041227) return 4;
  if (date >= 20030715) return 3;
  if (date >= 20030611) return 2;
  return 1;
}

uint32_t write_version_hntagger_lexical(void) {
  int32_t date = get_compatibility_date();
  // The condition groups as (date != 0 && date < limit) ? 1 : 2, so a target of 0 gives version 2.
  return date != 0 && date < 20030621 ? 1 : 2;
}

uint32_t write_version_hntagger_concept(void) {
  int32_t date = get_compatibility_date();
  return date != 0 && date < 20041203 ? 1 : 2;
}

// ---- dictionary

hntagger_dic* read_hntagger_dic(FILE* stream) {
  uint32_t tag = 0;
  if (!word(stream, &tag) || tag != HNTAGGER_DIC_TAG) {
    REPORT_ERROR(ERR_ERROR, "Incorrect object type (%u)\n", tag);
    return nullptr;
  }
  uint32_t version = 0;
  if (!word(stream, &version)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  // The range is settled here because dic_body only compares the version with >= and would read a
  // higher number as version 4.
  if (version < 1 || version > 4) {
    REPORT_ERROR(ERR_ERROR, "Unknown version (%u)\n", version);
    return nullptr;
  }
  return dic_body(stream, version);
}

// The version comes from the target date, not from the file the dictionary was read from, so
// saving may change the stored form. The fields must stay in the order dic_body reads them.
void write_hntagger_dic(FILE* stream, hntagger_dic* d) {
  uint32_t version = write_version_hntagger_dic();
  write_header_stream(stream, HNTAGGER_DIC_TAG, version);
  write_alph_o(stream, d->alph);
  write_uint32_stream(stream, d->highest_tag);
  write_uint32_stream(stream, d->second_value);
  if (d->map) {
    write_uint32_stream(stream, HNTAGGER_MAP_MARK);
    put_u32s(stream, d->map, d->highest_tag + 1);
  } else {
    write_uint32_stream(stream, QB_ABSENT);
  }
  if (version >= 2) write_uint32_stream(stream, d->suffix_mode);
  uint32_t nb_special = version >= 4 ? (uint32_t)HN_SPECIAL_COUNT : 4u;
  for (uint32_t i = 0; i < nb_special; i++) write_uint32_stream(stream, d->special[i]);
  put_fso(stream, d->fso);
  write_uint32_stream(stream, d->nb_entries);
  put_u32s(stream, d->entry_starts, d->nb_entries);
  write_uint32_stream(stream, d->list_length);
  put_u32s(stream, d->tags, d->list_length);
  put_u32s(stream, d->cut_counts, d->list_length);
  put_u32s(stream, d->suffix_offsets, d->list_length);
  write_uint32_stream(stream, d->suffix_size);
  if (d->suffix_size) write_block_stream(d->suffix_text, 1, d->suffix_size, stream);
  if (version >= 2 && d->suffix_mode && d->nb_entries) {
    if (d->guess_flags) {
      write_block_stream(d->guess_flags, 1, d->nb_entries, stream);
    } else {
      // The reader expects one byte per entry whenever suffix_mode is set, so missing flags are
      // written as zeros to keep the stream aligned with it.
      for (uint32_t e = 0; e < d->nb_entries; e++) write_uint8_stream(stream, 0);
    }
  }
  if (version >= 3) {
    // The flag is written as 1 only when a case record really follows; a flag without its record
    // is stored as 0, or the reader would look for one.
    bool cases = d->case_flag && d->case_semantic;
    write_uint32_stream(stream, cases ? 1 : 0);
    if (cases) write_case_semantic_ext(stream, d->case_semantic);
  }
}

void free_hntagger_dic(hntagger_dic* d, int32_t owner) {
  if (last_reference(d, owner)) dic_parts_free(d, owner);
}

// ---- lexical rules

hntagger_lexical* read_hntagger_lexical(FILE* stream) {
  uint32_t tag = 0;
  uint32_t version = read_header_stream(stream, &tag);
  if (tag != HNTAGGER_LEXICAL_TAG) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type.");
    return nullptr;
  }
  if (version != 1 && version != 2) {
    REPORT_ERROR(ERR_ERROR, "Unknown version");
    return nullptr;
  }
  hntagger_lexical* x = new_hntagger_lexical();
  if (!x) return nullptr;
  // Version 1 has neither entry tables nor concept ids. Their counts stay 0, which lets the range
  // checks below pass on the null arrays.
  if (version == 2) {
    if (!word(stream, &x->nb_entries)) return lexical_failed(x, true);
    if (!u32s(stream, x->nb_entries, &x->entry_to_rule) || !u32s(stream, x->nb_entries, &x->entry_to_concept))
      return lexical_failed(x, true);
  }
  if (read_rule_block(stream, &x->nb_rules, &x->lengths, &x->weights, &x->equivalent_tags, &x->outputs))
    return lexical_failed(x, true);
  if (version == 2) {
    if (!word(stream, &x->nb_concepts) || !u32s(stream, x->nb_concepts, &x->concept_ids)) return lexical_failed(x, true);
  }
  // Skipped without rules, since the outputs are then null and lists_fit refuses a null table. The
  // bound QB_ABSENT puts no alphabet limit on these values.
  if (x->nb_rules && !lists_fit(x->outputs, x->nb_rules, x->lengths, QB_ABSENT)) return lexical_failed(x, true);
  // An entry maps to a rule index or to QB_ABSENT for none: with 3 rules, {0, 100000000, 2} passes
  // and {3} is refused.
  if (!all_below(x->entry_to_rule, x->nb_entries, x->nb_rules) ||
      !all_below(x->entry_to_concept, x->nb_entries, x->nb_concepts))
    return lexical_failed(x, true);
  int r = read_opt_fpat(stream, &x->patterns);
  if (r) return lexical_failed(x, r == 1);
  return x;
}

void write_hntagger_lexical(FILE* stream, hntagger_lexical* x) {
  uint32_t version = write_version_hntagger_lexical();
  if (version == 1 && x->nb_concepts)
    REPORT_ERROR(ERR_ERROR, "Cannot write old version if any lexical concept is defined");
  write_header_stream(stream, HNTAGGER_LEXICAL_TAG, version);
  if (version == 2) {
    write_uint32_stream(stream, x->nb_entries);
    put_u32s(stream, x->entry_to_rule, x->nb_entries);
    put_u32s(stream, x->entry_to_concept, x->nb_entries);
  }
  write_uint32_stream(stream, x->nb_rules);
  // The zero count alone ends the block, matching the early return of read_rule_block.
  if (x->nb_rules) {
    put_u32s(stream, x->lengths, x->nb_rules);
    put_u32s(stream, x->weights, x->nb_rules);
    put_u32s(stream, x->equivalent_tags, x->nb_rules);
    write_static_int_lists(stream, x->outputs);
  }
  if (version == 2) {
    write_uint32_stream(stream, x->nb_concepts);
    put_u32s(stream, x->concept_ids, x->nb_concepts);
  }
  write_opt_fpat(stream, x->patterns);
}

void free_hntagger_lexical(hntagger_lexical* x, int32_t owner) {
  if (last_reference(x, owner)) lexical_parts_free(x, owner);
}

// ---- concept rules

hntagger_concept* read_hntagger_concept(FILE* stream) {
  uint32_t tag = 0;
  uint32_t version = read_header_stream(stream, &tag);
  if (tag != HNTAGGER_CONCEPT_TAG) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type.");
    return nullptr;
  }
  if (version != 1 && version != 2) {
    REPORT_ERROR(ERR_ERROR, "Unknown version");
    return nullptr;
  }
  hntagger_concept* c = new_hntagger_concept();
  if (!c) return nullptr;
  // The main dictionary is required and the second is optional. A failure on the first skips the
  // second, so the stream is not read further.
  int r = (c->main = read_fpat(stream)) ? 0 : 2;
  if (!r && version == 2) r = read_opt_fpat(stream, &c->second);
  if (r) {
    if (r == 1) REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    // The record is new and its count is 1, so this release frees it with whatever was read.
    free_hntagger_concept(c, c->owner);
    return nullptr;
  }
  return c;
}

void write_hntagger_concept(FILE* stream, hntagger_concept* c) {
  uint32_t version = write_version_hntagger_concept();
  write_header_stream(stream, HNTAGGER_CONCEPT_TAG, version);
  write_fpat(stream, c->main);
  // Version 1 has no place for the second dictionary, not even a word saying it is absent.
  if (version == 2) write_opt_fpat(stream, c->second);
}

void free_hntagger_concept(hntagger_concept* c, int32_t owner) {
  if (!last_reference(c, owner)) return;
  if (c->main) free_fpat(c->main, owner);
  if (c->second) free_fpat(c->second, owner);
  free_mem(c);
}

// ---- model

hntagger* read_hntagger(FILE* stream) {
  uint32_t tag = 0;
  uint32_t version = read_header_stream(stream, &tag);
  if (tag != HNTAGGER_TAG) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  if (version < 1 || version > 4) {
    REPORT_ERROR(ERR_ERROR, "Unknown version");
    return nullptr;
  }
  hntagger* h = new_hntagger();
  if (!h) return nullptr;
  uint32_t w = 0;
  // Streams before version 3 do not store the encoding and get this value; later ones overwrite
  // it.
  h->encoding = 3;
  if (version >= 3 && !word(stream, &h->encoding)) return model_failed(h, true);
  if (!(h->tokenizer = read_tokenizer_o(stream))) return model_failed(h, false);
  if (version == 4) {
    if (!word(stream, &w)) return model_failed(h, true);
    // Only the mark or QB_ABSENT is accepted here, so a stream out of step is caught at this word.
    if (w == HNTAGGER_SENTENCE_MARK) {
      if (!(h->sentences = read_sentence_tkzo(stream))) return model_failed(h, false);
    } else if (w != QB_ABSENT) {
      return model_failed(h, true);
    }
  }
  // Must precede the rules, because their output values are checked against the size of the
  // dictionary's alphabet.
  if (!(h->dic = read_hntagger_dic(stream))) return model_failed(h, false);
  if (read_rule_block(stream, &h->nb_rules, &h->weights, &h->lengths, nullptr, &h->outputs))
    return model_failed(h, true);
  if (h->nb_rules) {
    uint32_t symbols = alph_size(h->dic->alph);
    if (!(h->inputs = read_static_int_lists(stream))) return model_failed(h, true);
    // Both tables hold one list per rule, each exactly as long as lengths says, so rule r pairs
    // its inputs and outputs position by position. Outputs must be symbols of the alphabet or
    // QB_ABSENT; inputs are held only to the general limit.
    if (!lists_fit(h->outputs, h->nb_rules, h->lengths, symbols) ||
        !lists_fit(h->inputs, h->nb_rules, h->lengths, QB_ABSENT))
      return model_failed(h, true);
    if (!(h->rules = read_internal_fsobject(stream))) return model_failed(h, false);
  }
  if (!word(stream, &w)) return model_failed(h, true);
  // This word announces the record, whose own header then repeats the same tag. The concept rules
  // below are stored the same way.
  if (w == HNTAGGER_LEXICAL_TAG) {
    if (!(h->lexical = read_hntagger_lexical(stream))) return model_failed(h, false);
  } else if (w != QB_ABSENT) {
    return model_failed(h, true);
  }
  if (!word(stream, &w)) return model_failed(h, true);
  if (w == HNTAGGER_CONCEPT_TAG) {
    if (!(h->concepts = read_hntagger_concept(stream))) return model_failed(h, false);
  } else if (w != QB_ABSENT) {
    return model_failed(h, true);
  }
  if (version >= 2) {
    if (!word(stream, &w)) return model_failed(h, true);
    // Any word but QB_ABSENT announces the two class tables, and both must load before classes_fit
    // can compare them.
    if (w != QB_ABSENT) {
      if (!(h->class_starts = read_static_hash_long(stream))) return model_failed(h, true);
      if (!(h->class_runs = read_int_array(stream))) return model_failed(h, true);
      if (!classes_fit(h)) return model_failed(h, true);
    }
  }
  return h;
}

// Mirrors read_hntagger field by field. The model's version governs only its own fields; the
// nested records pick theirs from the same target date.
void write_hntagger(FILE* stream, hntagger* h) {
  uint32_t version = write_version_hntagger();
  write_header_stream(stream, HNTAGGER_TAG, version);
  if (version >= 3) write_uint32_stream(stream, h->encoding);
  write_body_tokenizer_o(h->tokenizer, stream);
  if (version == 4) {
    if (h->sentences) {
      write_uint32_stream(stream, HNTAGGER_SENTENCE_MARK);
      write_sentence_tkzo(stream, h->sentences);
    } else {
      write_uint32_stream(stream, QB_ABSENT);
    }
  }
  write_hntagger_dic(stream, h->dic);
  write_uint32_stream(stream, h->nb_rules);
  if (h->nb_rules) {
    // Weights go before lengths here, the reverse of the lexical rules; read_hntagger depends on
    // this order.
    put_u32s(stream, h->weights, h->nb_rules);
    put_u32s(stream, h->lengths, h->nb_rules);
    write_static_int_lists(stream, h->outputs);
    write_static_int_lists(stream, h->inputs);
    put_fso(stream, h->rules);
  }
  if (h->lexical) {
    write_uint32_stream(stream, HNTAGGER_LEXICAL_TAG);
    write_hntagger_lexical(stream, h->lexical);
  } else {
    write_uint32_stream(stream, QB_ABSENT);
  }
  if (h->concepts) {
    write_uint32_stream(stream, HNTAGGER_CONCEPT_TAG);
    write_hntagger_concept(stream, h->concepts);
  } else {
    write_uint32_stream(stream, QB_ABSENT);
  }
  if (version >= 2) {
    // The tables are stored as a pair or not at all, since the reader requires both after the
    // mark.
    if (h->class_starts && h->class_runs) {
      write_uint32_stream(stream, HNTAGGER_CLASSES_MARK);
      write_static_hash_long(stream, h->class_starts);
      write_int_array(stream, h->class_runs);
    } else {
      write_uint32_stream(stream, QB_ABSENT);
    }
  }
}

hntagger* load_hntagger(const char* path) {
  // The loader gets the expected tag and read_hntagger as the reader to run, with one message for
  // a file that cannot be opened and one for a wrong type.
  return load_typed_file_stream(path, HNTAGGER_TAG, read_hntagger, "Unable to open %s.", "Incorrect file type in %s.");
}

void free_hntagger(hntagger* h, int32_t owner) {
  // The owner must match the model's own, otherwise nothing happens; while other references
  // remain, only the count drops.
  if (last_reference(h, owner)) model_parts_free(h, owner);
}
