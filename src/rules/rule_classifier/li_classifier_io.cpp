// Stored form of li_classifier: versions 1 to 9.
//
// Every count, offset and index read is checked against what the stream
// holds and against the classifier's own tables before it is used, so a
// corrupt body gives "Incorrect file type" and nothing else.
#include <string.h>

#include "cjk/universal_tagger/uhtagger.h"
#include "containers/hash/hash_long.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "patterns/fpat/fpat.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "rules/rule_classifier/li_classifier.h"
#include "base/dstring/d_string.h"
#include "base/dstring/d_string_io.h"
#include "base/error/error.h"
#include "base/static_tables/static_d_strings.h"
#include "base/static_tables/static_int_lists.h"
#include "base/stream/stream.h"
#include "rules/rule_sets/ruxo_stream_in.h"
#include "tagging/htagger/htagger.h"
#include "tokenizers/case/case_semantic.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/unicode_db/case_mapping.h"

namespace {

// Each mark is written just before its component, and the reader looks for the same value in the
// same place. Changing one would make stored classifiers load as if that component were absent.
constexpr uint32_t TOKENIZER_MARK = 8872393;
constexpr uint32_t SENTENCE_MARK = 9238743;
constexpr uint32_t FSO_MARK = 543;
constexpr uint32_t CASE_SEMANTIC_MARK = 230983;
constexpr uint32_t CASE_MAPPING_MARK = 442112;

// ---- writing

void put(FILE* f, uint32_t w) { write_uint32_stream(f, w); }

void put_array(FILE* f, const uint32_t* a, uint32_t n) {
  // A null array still takes up n words, each holding the absent value, so whatever follows stays
  // where the reader expects it. With n = 3 and no array, three absent words go out.
  for (uint32_t k = 0; k < n; k++) put(f, a ? a[k] : QB_ABSENT);
}

void put_bytes(FILE* f, const void* b, uint32_t n) {
  if (n) write_block_stream(b, 1, n, f);
}

void put_fpat(FILE* f, fpat* d) {
  if (!d) return put(f, QB_ABSENT);
  put(f, FPAT_TAG);
  write_fpat(f, d);
}

void put_fso(FILE* f, fsobject* o) {
  if (!o || !o->write) return put(f, QB_ABSENT);
  put(f, FSO_MARK);
  o->write(o, f);
}

void put_sentence(FILE* f, sentence_tkzo* s) {
  if (!s) return put(f, QB_ABSENT);
  put(f, SENTENCE_MARK);
  write_sentence_tkzo(f, s);
}

// A key table: count and values; absent as 100000000, and from version 7 an
// empty one too.
void put_keys(FILE* f, uint32_t version, const uint32_t* sets, uint32_t count) {
  // A null table is stored as absent whatever count says. get_keys treats a count of 0 and the
  // absent value alike, so both forms load as no table.
  if (!sets || (count == 0 && version >= 7)) return put(f, QB_ABSENT);
  put(f, count);
  put_array(f, sets, count);
}

void put_int_lists(FILE* f, static_int_lists* t) {
  if (t) {
    write_static_int_lists(f, t);
    return;
  }
  // This slot has no absent marker, and get_int_lists treats a failed load as a cut stream. A
  // missing table is therefore written as a bare header with two zeros.
  put(f, STATIC_INT_LISTS_TYPE), put(f, STATIC_INT_LISTS_VERSION), put(f, 0), put(f, 0);
}

// The stream holds no flag for the names block. Writer and reader both call this function to
// decide whether it is there, so both must get the same answer from the same parts. The version
// tests leave out matchers the older form cannot hold: a classifier whose sole matcher is
// folded_regex_automaton gives true at version 9 and false at version 8.
bool has_matcher(const li_classifier* c, uint32_t v) {
  if (c->plain_dictionary || c->annotated_dictionary || c->regex_automaton) return true;
  if (v >= 4 && (c->folded_plain_dictionary || c->folded_annotated_dictionary)) return true;
  return v >= 9 && c->folded_regex_automaton;
}

// Same as has_matcher but without the two plain dictionaries, which on their own bring no entries
// into the stream. A true result here implies a true result there, so entries are not stored
// without names.
bool has_entry_matcher(const li_classifier* c, uint32_t v) {
  if (c->annotated_dictionary || c->regex_automaton) return true;
  if (v >= 4 && c->folded_annotated_dictionary) return true;
  return v >= 9 && c->folded_regex_automaton;
}

void put_names(FILE* f, const li_classifier* c) {
  put(f, c->concept_count);
  if (c->concept_names) {
    write_static_d_strings(f, c->concept_names);
  } else {
    put(f, STATIC_D_STRINGS_TYPE), put(f, STATIC_D_STRINGS_VERSION), put(f, 0), put(f, 0);
  }
  put(f, c->concept_set_count);
  // A count of 0 ends the block here, with no sizes and no list table. Entry sets differ: in
  // versions 1 to 3 a list table follows even a zero count.
  if (c->concept_set_count) {
    put_array(f, c->concept_set_sizes, c->concept_set_count);
    put_int_lists(f, c->concept_set_members);
  }
}

// items tells how many parts the form has: 2 is entry sets and entries, 3 adds the annotated keys
// and 4 the folded annotated keys. get_entries takes the same number and must walk the same
// layout.
void put_entries(FILE* f, const li_classifier* c, uint32_t v, uint32_t items) {
  // 1: entry sets
  if (v >= 4 && c->entry_set_count == 0) {
    put(f, QB_ABSENT);
  } else {
    put(f, c->entry_set_count);
    put_array(f, c->entry_set_sizes, c->entry_set_count);
    put_int_lists(f, c->entry_set_members);
  }
  // 2: entries, groups, token texts and kinds
  uint32_t n = c->entry_count;
  put(f, n);
  // Without entries, the zero count is all this part stores. The key tables below follow in either
  // case.
  if (n) {
    put_array(f, c->entry_concepts, n);
    put_array(f, c->entry_group_counts, n);
    put_array(f, c->entry_group_starts, n);
    put(f, c->group_word_count);
    put_array(f, c->group_words, c->group_word_count);
    put(f, c->token_text_size);
    put_bytes(f, c->token_texts, c->token_text_size);
    bool kinds = c->group_kinds && c->group_kind_size;
    if (v == 5 || v == 6) {
      // This form has no marker for missing kind starts: each entry then gets
      // the absent value, read back as "no kinds".
      put_array(f, c->entry_kind_starts, n);
    } else if (v >= 7) {
      if (c->entry_kind_starts) {
        // The entry count is repeated here as the sign that kind starts follow. The reader rejects
        // a number that differs from the entry count.
        put(f, n);
        put_array(f, c->entry_kind_starts, n);
      } else {
        put(f, QB_ABSENT);
      }
    }
    if (v >= 5) {
      if (kinds) {
        put(f, c->group_kind_size);
        put_bytes(f, c->group_kinds, c->group_kind_size);
      } else {
        put(f, QB_ABSENT);
      }
    }
  }
  if (items >= 3) put_keys(f, v, c->annotated_key_sets, c->annotated_key_count);
  if (items >= 4) put_keys(f, v, c->folded_annotated_key_sets, c->folded_annotated_key_count);
}

}  // namespace

// Picks the newest form allowed by the compatibility date; a date of 0 means no limit and gives 9.
// The tests run from newest to oldest and the first match wins, so their order matters. Bounds
// with >= include the named day, while those with > start the day after it.
uint32_t write_version_li_classifier(void) {
  int32_t d = get_compatibility_date();
  if (d == 0 || d >= 20110418) return 9;
  if (d >= 20100616) return 8;
  if (d > 20100510) return 7;
  if (d > 20100505) return 6;
  if (d > 20100324) return 5;
  if (d >= 20100105) return 4;
  if (d > 20090514) return 3;
  if (d >= 20090303) return 2;
  return 1;
}

// Parts go out in a fixed order with no table of offsets, so read_li_classifier must take them in
// the same order under the same version tests. Parts that the chosen version has no place for are
// dropped without a message.
void write_li_classifier(FILE* f, li_classifier* c) {
  uint32_t v = write_version_li_classifier();
  put(f, LI_CLASSIFIER_TAG);
  put(f, v);
  // Components.
  if (c->tokenizer) {
    put(f, TOKENIZER_MARK);
    write_body_tokenizer_o(c->tokenizer, f);
  } else {
    put(f, QB_ABSENT);
  }
  put_sentence(f, c->sentence_tokenizer);
  if (c->htagger) {
    put(f, HTAGGER_TAG);
    write_htagger(f, c->htagger);
  } else {
    put(f, QB_ABSENT);
  }
  put_fpat(f, c->plain_dictionary);
  put_fso(f, c->regex_automaton);
  if (v >= 9) put_fso(f, c->folded_regex_automaton);
  put_fpat(f, c->annotated_dictionary);
  // Folded block.
  if (v >= 4) {
    put_fpat(f, c->folded_plain_dictionary);
    put_fpat(f, c->folded_annotated_dictionary);
    // The count doubles as the presence marker, so the block is stored when both the count and the
    // hash exist and is otherwise a single absent word.
    if (c->folded_concept_count && c->folded_concepts) {
      put(f, c->folded_concept_count);
      write_hash_long(f, c->folded_concepts);
      d_string* empty = nullptr;
      // The reader expects a string after the hash whenever the block is present. A temporary
      // empty one fills the slot for a missing suffix and is freed right after the write.
      if (!c->folded_suffix) empty = new_copy_d_string("");
      write_compact_d_string(f, c->folded_suffix ? c->folded_suffix : empty, 0);
      if (empty) free_d_string(empty);
    } else {
      put(f, QB_ABSENT);
    }
  }
  bool matcher = has_matcher(c, v), entry_matcher = has_entry_matcher(c, v);
  if (v <= 3) {
    if (matcher) {
      put_names(f, c);
      // Version 1 has no annotated key table, so it stops after two parts; versions 2 and 3 store
      // three.
      if (entry_matcher) put_entries(f, c, v, v == 1 ? 2 : 3);
      if (v >= 2) put_keys(f, v, c->plain_key_sets, c->plain_key_count);
    }
  } else {
    if (matcher) {
      put_names(f, c);
      if (entry_matcher) put_entries(f, c, v, 4);
    }
    // From version 4 the two plain key tables stand outside the matcher test. They take at least
    // one word each even when no names were written, and the reader reads them unconditionally
    // too.
    put_keys(f, v, c->plain_key_sets, c->plain_key_count);
    put_keys(f, v, c->folded_plain_key_sets, c->folded_plain_key_count);
  }
  if (v >= 3) {
    if (c->uhtagger) {
      put(f, UHTAGGER_TAG);
      write_uhtagger(f, c->uhtagger);
    } else {
      put(f, QB_ABSENT);
    }
  }
  // Versions 1 to 3 end here.
  if (v < 4) return;
  // Shares its mark with the sentence tokenizer, so position in the stream is all that tells the
  // two apart.
  put_sentence(f, c->paragraph_tokenizer);
  if (c->case_semantic) {
    put(f, CASE_SEMANTIC_MARK);
    write_case_semantic(f, c->case_semantic);
  } else {
    put(f, QB_ABSENT);
  }
  if (v >= 6) {
    if (c->priorities) {
      put(f, HASH_LONG_TYPE);
      write_hash_long(f, c->priorities);
    } else {
      put(f, QB_ABSENT);
    }
  }
  if (v >= 7) {
    // Starts and texts are useful only together, so the block is written whole or not at all. A
    // zero size also counts as absent, because the reader rejects a present block of size 0.
    if (c->regex_info_count && c->regex_info_starts && c->regex_infos && c->regex_info_size) {
      put(f, c->regex_info_count);
      put_array(f, c->regex_info_starts, c->regex_info_count);
      put(f, c->regex_info_size);
      put_bytes(f, c->regex_infos, c->regex_info_size);
    } else {
      put(f, QB_ABSENT);
    }
  }
  if (v >= 8) {
    if (c->case_mapping) {
      put(f, CASE_MAPPING_MARK);
      write_case_mapping(f, c->case_mapping);
    } else {
      put(f, QB_ABSENT);
    }
  }
}

// ---- reading

namespace {

struct in : ruxo_stream_in {
  // Takes one word from the stream whether or not it matches, so it must be called exactly once
  // per slot. Calling ok() after word() keeps a failed read from passing as a match.
  bool present(uint32_t tag) { return word() == tag && ok(); }
};

fpat* get_fpat(in& r) { return r.present(FPAT_TAG) ? r.part(read_fpat(r.f)) : nullptr; }
fsobject* get_fso(in& r) { return r.present(FSO_MARK) ? r.part(read_internal_fsobject(r.f)) : nullptr; }
sentence_tkzo* get_sentence(in& r) { return r.present(SENTENCE_MARK) ? r.part(read_sentence_tkzo(r.f)) : nullptr; }

// A key table; *sets stays null for an absent or empty one.
void get_keys(in& r, uint32_t** sets, uint32_t* count) {
  uint32_t n = r.word();
  // Nothing is stored through sets on this path, so the caller must pass a field that is already
  // null.
  if (!r.ok() || n == QB_ABSENT || n == 0) {
    *count = 0;
    return;
  }
  *count = n;
  *sets = r.words(n);
}

static_int_lists* get_int_lists(in& r) {
  // The loader reads straight from the stream, so it must not run once an earlier read has failed.
  if (!r.ok()) return nullptr;
  static_int_lists* t = read_static_int_lists(r.f);
  if (!t) r.cut = true;
  return t;
}

void get_names(in& r, li_classifier* c) {
  c->concept_count = r.word();
  if (!r.ok()) return;
  c->concept_names = read_static_d_strings(r.f);
  if (!c->concept_names) {
    // Sets reported rather than cut, because cut is what makes read_li_classifier issue its own
    // "Incorrect file type" message at the end.
    r.reported = true;
    return;
  }
  c->concept_set_count = r.word();
  if (r.ok() && c->concept_set_count) {
    c->concept_set_sizes = r.words(c->concept_set_count);
    c->concept_set_members = get_int_lists(r);
  }
}

void get_entries(in& r, li_classifier* c, uint32_t v, uint32_t items) {
  uint32_t n = r.word();
  // From version 4 the absent value means no entry sets and no list table. In older versions the
  // same number is an ordinary count, and a list table follows even when the count is 0, so it has
  // to be read to stay in step.
  if (!(v >= 4 && n == QB_ABSENT)) {
    c->entry_set_count = n;
    if (n) c->entry_set_sizes = r.words(n);
    c->entry_set_members = get_int_lists(r);
  }
  n = r.word();
  if (!r.ok()) return;
  c->entry_count = n;
  if (n) {
    c->entry_concepts = r.words(n);
    c->entry_group_counts = r.words(n);
    c->entry_group_starts = r.words(n);
    c->group_word_count = r.word();
    c->group_words = r.words(c->group_word_count);
    c->token_text_size = r.word();
    c->token_texts = r.bytes(c->token_text_size);
    if (v == 5 || v == 6) {
      c->entry_kind_starts = r.words(n);
    } else if (v >= 7) {
      uint32_t m = r.word();
      if (m != QB_ABSENT) {
        // The array is still sized by n, not m, because the later checks index it by entry.
        if (m != n) r.cut = true;
        c->entry_kind_starts = r.words(n);
      }
    }
    if (v >= 5) {
      uint32_t k = r.word();
      if (k != QB_ABSENT && k) {
        c->group_kind_size = k;
        c->group_kinds = (uint8_t*)r.bytes(k);
      }
    }
  }
  if (items >= 3) get_keys(r, &c->annotated_key_sets, &c->annotated_key_count);
  if (items >= 4) get_keys(r, &c->folded_annotated_key_sets, &c->folded_annotated_key_count);
}

// Every value of the n-entry array below bound.
bool all_below(const uint32_t* a, uint32_t n, uint32_t bound) {
  for (uint32_t k = 0; k < n; k++)
    if (a[k] >= bound) return false;
  return true;
}

// Sets: one list per set, each at least as long as its size, members below bound.
bool sets_fit(uint32_t count, const uint32_t* sizes, const static_int_lists* lists, uint32_t bound) {
  if (count == 0) return true;
  if (!sizes || !lists || lists->list_count != count) return false;
  for (uint32_t s = 0; s < count; s++) {
    // A list may be longer than its set's size; the extra members are not looked at. With size 2
    // and a list of 5, members 0 and 1 are checked against bound.
    if (sizes[s] > get_length_static_int_lists(lists, s)) return false;
    for (uint32_t k = 0; k < sizes[s]; k++)
      if (get_static_int_lists(lists, s, k) >= bound) return false;
  }
  return true;
}

// Every entry's groups lie in group_words, name known concepts and texts
// inside token_texts; kind starts leave room for a byte per group.
bool entries_fit(const li_classifier* c) {
  uint32_t n = c->entry_count;
  if (n == 0) return true;
  if (!c->entry_concepts || !c->entry_group_counts || !c->entry_group_starts) return false;
  // A zero as the last byte means that a text starting at any offset below the size ends inside
  // the block.
  if (c->token_text_size && c->token_texts[c->token_text_size - 1] != 0) return false;
  for (uint32_t e = 0; e < n; e++) {
    if (c->entry_concepts[e] >= c->concept_count) return false;
    // Kept in 64 bits so that a huge start cannot wrap round. A start of 4294967295 plus 3 is
    // 4294967298 and fails the test below; in 32 bits it would become 2 and might pass.
    uint64_t p = c->entry_group_starts[e];
    for (uint32_t g = 0; g < c->entry_group_counts[e]; g++) {
      // A group is three header words, namely concept, text offset and the number of further
      // words, followed by those words. The header must fit before it is read. A group at 4 with
      // w[2] = 2 covers words 4 to 8, so the next starts at 9, which is still allowed as an end
      // when group_word_count is 9.
      if (p + 3 > c->group_word_count) return false;
      const uint32_t* w = c->group_words + p;
      if (w[0] >= c->concept_count) return false;
      // The text offset is checked only for groups with further words; with w[2] = 0 it may hold
      // any value.
      if (w[2] && w[1] >= c->token_text_size) return false;
      p += 3 + (uint64_t)w[2];
      if (p > c->group_word_count) return false;
    }
    // An absent start means the entry has no kinds. Otherwise there must be one byte per group
    // from the start on: start 6 with 3 groups needs a group_kind_size of at least 9. If no kinds
    // were stored the size is 0, so a real start on an entry with groups fails.
    if (c->entry_kind_starts && c->entry_kind_starts[e] != QB_ABSENT &&
        (uint64_t)c->entry_kind_starts[e] + c->entry_group_counts[e] > c->group_kind_size)
      return false;
  }
  return true;
}

// Cross-checks the tables once they are all loaded. Plain keys, folded or not, index concept sets,
// whose members index concepts; annotated keys index entry sets, whose members index entries.
bool fits(const li_classifier* c) {
  if (c->concept_count && (!c->concept_names || c->concept_names->count != c->concept_count)) return false;
  if (!sets_fit(c->concept_set_count, c->concept_set_sizes, c->concept_set_members, c->concept_count)) return false;
  if (!sets_fit(c->entry_set_count, c->entry_set_sizes, c->entry_set_members, c->entry_count)) return false;
  if (!entries_fit(c)) return false;
  if (c->plain_key_sets && !all_below(c->plain_key_sets, c->plain_key_count, c->concept_set_count)) return false;
  if (c->folded_plain_key_sets &&
      !all_below(c->folded_plain_key_sets, c->folded_plain_key_count, c->concept_set_count))
    return false;
  if (c->annotated_key_sets && !all_below(c->annotated_key_sets, c->annotated_key_count, c->entry_set_count))
    return false;
  if (c->folded_annotated_key_sets &&
      !all_below(c->folded_annotated_key_sets, c->folded_annotated_key_count, c->entry_set_count))
    return false;
  if (c->regex_info_count) {
    if (!c->regex_info_starts || !c->regex_infos) return false;
    if (!all_below(c->regex_info_starts, c->regex_info_count, c->regex_info_size)) return false;
    // The size cannot be 0 here, since the all_below test above would already have failed with at
    // least one start, so the index does not wrap.
    if (c->regex_infos[c->regex_info_size - 1] != 0) return false;
  }
  return true;
}

}  // namespace

// Returns a new classifier that the caller must release, or null on failure. Tag and version are
// checked before anything is allocated, so those early exits have nothing to free.
li_classifier* read_li_classifier(FILE* stream) {
  in r{{stream, false, false}};
  uint32_t tag = r.word();
  if (!r.ok() || tag != LI_CLASSIFIER_TAG) {
    REPORT_ERROR(0, "Incorrect file type");
    return nullptr;
  }
  uint32_t v = r.word();
  if (!r.ok()) {
    REPORT_ERROR(0, "Incorrect file type");
    return nullptr;
  }
  if (v < 1 || v > LI_CLASSIFIER_NEWEST_VERSION) {
    REPORT_ERROR(0, "Unknown version");
    return nullptr;
  }
  li_classifier* c = new_li_classifier();
  if (!c) return nullptr;
  if (r.present(TOKENIZER_MARK)) c->tokenizer = r.part(read_tokenizer_o(stream));
  c->sentence_tokenizer = get_sentence(r);
  if (r.present(HTAGGER_TAG)) c->htagger = r.part(read_htagger(stream));
  c->plain_dictionary = get_fpat(r);
  c->regex_automaton = get_fso(r);
  if (v >= 9) c->folded_regex_automaton = get_fso(r);
  c->annotated_dictionary = get_fpat(r);
  if (v >= 4) {
    c->folded_plain_dictionary = get_fpat(r);
    c->folded_annotated_dictionary = get_fpat(r);
    uint32_t n = r.word();
    if (r.ok() && n != QB_ABSENT) {
      c->folded_concept_count = n;
      c->folded_concepts = r.part(read_hash_long(stream));
      if (r.ok()) c->folded_suffix = r.part(read_d_string(stream));
    }
  }
  // Must come after the dictionaries and automata are loaded and before the names, because the
  // loaded parts themselves tell which blocks come next.
  bool matcher = has_matcher(c, v), entry_matcher = has_entry_matcher(c, v);
  if (v <= 3) {
    if (matcher && r.ok()) {
      get_names(r, c);
      if (entry_matcher) get_entries(r, c, v, v == 1 ? 2 : 3);
      if (v >= 2) get_keys(r, &c->plain_key_sets, &c->plain_key_count);
    }
  } else {
    if (matcher && r.ok()) {
      get_names(r, c);
      if (entry_matcher) get_entries(r, c, v, 4);
    }
    get_keys(r, &c->plain_key_sets, &c->plain_key_count);
    get_keys(r, &c->folded_plain_key_sets, &c->folded_plain_key_count);
  }
  // The version test comes first so that older streams, which have no such slot, do not lose a
  // word to present(). The same holds for the later optional parts.
  if (v >= 3 && r.present(UHTAGGER_TAG)) c->uhtagger = r.part(read_uhtagger(stream));
  if (v >= 4) {
    c->paragraph_tokenizer = get_sentence(r);
    if (r.present(CASE_SEMANTIC_MARK)) c->case_semantic = r.part(read_case_semantic(stream));
  }
  if (v >= 6 && r.present(HASH_LONG_TYPE)) c->priorities = r.part(read_hash_long(stream));
  if (v >= 7) {
    uint32_t n = r.word();
    if (r.ok() && n != QB_ABSENT && n) {
      c->regex_info_count = n;
      c->regex_info_starts = r.words(n);
      c->regex_info_size = r.word();
      // A count with no text behind it is rejected, as no start could lie below a size of 0.
      if (r.ok() && c->regex_info_size == 0) r.cut = true;
      c->regex_infos = r.bytes(c->regex_info_size);
    }
  }
  if (v >= 8 && r.present(CASE_MAPPING_MARK)) c->case_mapping = r.part(read_case_mapping(stream));
  // Runs only on a stream that was read without failure, because the checks index arrays by the
  // counts just loaded. A misfit is marked as cut and so takes the same error path as a short
  // stream.
  if (r.ok() && !fits(c)) r.cut = true;
  if (!r.ok()) {
    if (r.cut) REPORT_ERROR(0, "Incorrect file type");
    // The classifier may be only partly filled at this point, so free_li_classifier has to cope
    // with parts that were not loaded.
    free_li_classifier(c, 0);
    return nullptr;
  }
  return c;
}
