// The categorizer record, its stored form and its release.
#include "categorize/categorizer/mcatobj_record.h"

#include <string.h>

#include "termlookup/clmatcher/clmatcher.h"
#include "containers/static_hash/static_hash_string.h"
#include "patterns/fpat/fpat.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/array/float_array.h"
#include "base/array/ptr_array.h"
#include "base/dstrings/d_strings.h"
#include "base/encoding/encoding.h"
#include "base/error/error.h"
#include "base/runtime/wrappers.h"
#include "base/static_tables/static_d_strings.h"
#include "base/static_tables/static_int_lists.h"
#include "extract/concepts/concepts.h"
#include "categorize/categorizer/mcatobj_internal.h"
#include "categorize/rule_match/mcat_fields.h"
#include "categorize/rule_match/mcatrules.h"
#include "unicode/unicode_db/case_mapping.h"
#include "unicode/unicode_db/uni_punc_mapping.h"

namespace {

// Stored where a thesaurus, a marker or a bundle's classes would begin when there is none. A
// marker length of 0 thus stays free to mean an empty marker.
constexpr uint32_t ABSENT = 100000000;

// Layout by compatibility date, newest first: (first date of the layout, layout).
constexpr struct {
  // The search takes the first row whose date is not after the compatibility date, so the rows
  // must stay newest first. A date between two rows gets the older row's layout.
  int32_t from;
  uint32_t layout;
} LAYOUTS[] = {{20150330, 19}, {20080125, 18}, {20070322, 17}, {20070131, 16}, {20061018, 15}, {20061011, 14},
               {20060224, 13}, {20060104, 12}, {20051220, 11}, {20050510, 10}, {20040909, 9},  {20030924, 8}};

// Serves heap records only: a rebuilt record has its table headers in the region and leaves
// free_mcatobj before this is reached.
void release_tables(mcatobj* m) {
  free_static_d_strings(m->description, 0);
  for (static_d_strings* t : m->metadata) free_static_d_strings(t, 0);
  free_static_d_strings(m->rule_status, 0);
}

// ---- writing

void write_words(FILE* f, const uint32_t* words, uint32_t n) {
  // An empty array may be a null pointer and writes nothing. The count stored separately tells the
  // reader to expect nothing.
  if (n) write_uint32_block_stream(f, words, n);
}

// Writes the presence word that read_table expects, followed by the table when there is one.
void write_table(FILE* f, static_d_strings* t) {
  write_uint32_stream(f, t ? 1 : 0);
  if (t) write_static_d_strings(f, t);
}

// The caller passes m as the number of flags. With m 0 and flags present, only the word 1 goes
// out, and read_flags turns it back into a non-null array.
void write_flags(FILE* f, const uint32_t* flags, uint32_t m, bool with_presence) {
  if (with_presence) {
    write_uint32_stream(f, flags ? 1 : 0);
    if (flags) write_words(f, flags, m);
    return;
  }
  // Layout 14 has no presence word: a categorizer without flags stores zeros.
  for (uint32_t i = 0; i < m; i++) write_uint32_stream(f, flags ? flags[i] : 0);
}

// The NUL is not stored: a marker of seven letters takes one length word and seven bytes, and
// read_marker allocates the eighth byte itself.
void write_marker(FILE* f, const char* marker, uint32_t length) {
  if (!marker) {
    write_uint32_stream(f, ABSENT);
    return;
  }
  write_uint32_stream(f, length);
  if (length) write_block_stream(marker, 1, length, f);
}

// Every layout the writers produce holds a name index and a rule set, which
// the reader requires: a categorizer without them (a new one, before a build
// or a model fills it) has no stored form. Reports why not.
bool storable(const mcatobj* m) {
  if (!m->name_index) {
    REPORT_ERROR(ERR_ERROR, "Categorizer without a name index cannot be written.");
    return false;
  }
  // The rule-set writer refuses a set without its field table.
  if (!m->rules || !m->rules->fields) {
    REPORT_ERROR(ERR_ERROR, "Categorizer without a rule set cannot be written.");
    return false;
  }
  // Nor may the rule set stop after the categorizer's own part is out: a term
  // matcher or link it cannot write is found before any byte.
  if (!can_write_mcatrules(m->rules)) {
    REPORT_ERROR(ERR_ERROR, "Categorizer whose rule set cannot be written is not written.");
    return false;
  }
  return true;
}

// Writes the parts in a fixed order and returns before the first part that the chosen layout
// lacks: for layout 11 the output ends after the thresholds. read_body follows the same order with
// the same version steps, so the two must change together. Callers run storable first, because the
// name index and rule set are written without a test here.
void write_body(FILE* f, mcatobj* m, bool with_link_objects) {
  const uint32_t v = write_layout_mcatobj();
  write_uint32_stream(f, MCATOBJ_TAG);
  write_uint32_stream(f, v);
  write_uint32_stream(f, m->category_count);
  write_words(f, (const uint32_t*)m->ids, m->category_count);
  write_words(f, m->name_offsets, m->category_count);
  write_uint32_stream(f, m->name_block_size);
  if (m->name_block_size) write_block_stream(m->names, 1, m->name_block_size, f);
  write_static_hash_string(f, m->name_index);
  write_uint32_stream(f, m->rule_count);
  write_words(f, m->rule_map, m->rule_count);
  // Layout 7 uses the full rule-set writer whatever the caller asked for.
  if (with_link_objects || v == 7) {
    write_mcatrules(f, m->rules);
  } else {
    write_mcatrules_without_link_objects(f, m->rules);
  }
  if (m->thesaurus) {
    write_uint32_stream(f, MCATOBJ_THESAURUS_TAG);
    write_mcatobj_thesaurus(f, m->thesaurus);
  } else {
    write_uint32_stream(f, ABSENT);
  }
  // The reader takes a nonzero word as a promise that both lists follow. A flag set without both
  // lists is therefore stored as 0.
  bool texts = m->rule_text_flag && m->rule_texts && m->rule_quotes;
  write_uint32_stream(f, texts ? m->rule_text_flag : 0);
  if (texts) {
    write_d_strings(f, m->rule_texts);
    write_d_strings(f, m->rule_quotes);
    bool flags = m->rule_flags && m->rule_flag_strings;
    write_uint32_stream(f, flags ? 1 : 0);
    if (flags) {
      if (m->rule_count) write_block_stream(m->rule_flags, 1, m->rule_count, f);
      write_d_strings(f, m->rule_flag_strings);
    }
  }
  write_uint32_stream(f, m->cases ? 1 : 0);
  if (m->cases) write_case_mapping(f, m->cases);
  if (v < 8) return;
  // Both arrays must exist, since after a 1 the reader fetches the factor and then two arrays.
  bool weights = m->weights_flag == 1 && m->prior_weights && m->score_multipliers;
  write_uint32_stream(f, weights ? 1 : 0);
  if (weights) {
    // Readers take the factor as a whole number: say so when that changes it.
    int32_t whole = (int32_t)m->base_factor;
    // For 2.5, whole is 2 and differs from the factor, so the warning is given and a reader gets
    // 2.
    if ((float)whole != m->base_factor)
      REPORT_ERROR(ERR_WARNING, "Base factor %g is stored as %d.\n", (double)m->base_factor, whole);
    write_uint32_stream(f, (uint32_t)whole);
    write_float_array(f, m->prior_weights);
    write_float_array(f, m->score_multipliers);
  }
  if (v < 9) return;
  write_uint32_stream(f, m->punctuation ? 1 : 0);
  if (m->punctuation) write_uni_punc_mapping(f, m->punctuation);
  if (v < 10) return;
  write_table(f, m->description);
  if (v < 11) return;
  bool thresholds = m->thresholds_flag == 1 && m->category_thresholds;
  write_uint32_stream(f, thresholds ? 1 : 0);
  if (thresholds) {
    write_float_stream(f, m->default_threshold);
    write_float_array(f, m->category_thresholds);
  }
  if (v < 12) return;
  write_uint32_stream(f, m->term_weights ? 1 : 0);
  if (m->term_weights) write_static_hash_string(f, m->term_weights);
  if (v < 13) return;
  for (static_d_strings* t : m->metadata) write_table(f, t);
  if (v < 14) return;
  // Layout 14 alone stores the category flags without a presence word. The hidden flags, which
  // begin with layout 16, have one in each layout that holds them.
  write_flags(f, m->category_flags, m->rule_count, v >= 15);
  if (v >= 16) write_flags(f, m->hidden_flags, m->rule_count, true);
  if (v < 17) return;
  write_table(f, m->rule_status);
  if (v < 18) return;
  write_uint32_stream(f, m->encoding);
  if (v < 19) return;
  write_marker(f, m->opening, m->opening_length);
  write_marker(f, m->closing, m->closing_length);
}

// ---- reading

mcatobj* fail(mcatobj* m) {
  // Releases a record that was only partly read. This works because read_body stores each part in
  // the record as soon as it has it, while the parts not yet reached are still null from the
  // zeroed allocation, as is the owner.
  free_mcatobj(m, 0);
  return nullptr;
}

bool read_word(FILE* f, uint32_t* out) { return read_uint32_checked_stream(f, out); }

// n words into a new array; a regular file must hold them first.
bool read_words(FILE* f, uint32_t n, uint32_t** out) {
  // Success with nothing read: *out keeps its value, which is null in a new record.
  if (!n) return true;
  // Widened before multiplying, as 0x40000000 words would come to 0 bytes in 32 bits.
  uint64_t bytes = (uint64_t)n * 4;
  uint32_t* w = (uint32_t*)read_alloc_stream(f, bytes, bytes);
  if (!w) return false;
  for (uint32_t i = 0; i < n; i++) {
    const uint8_t* p = (const uint8_t*)&w[i];
    // Stored words have their lowest byte first. Putting them together from single bytes gives the
    // right value on a host of either byte order: 01 02 00 00 becomes 513. All four bytes are read
    // before the word is overwritten in place.
    w[i] = (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
  }
  *out = w;
  return true;
}

// A presence word (0 or 1) and, when 1, the table.
bool read_table(FILE* f, static_d_strings** out) {
  uint32_t present = 0;
  // Any word other than 0 or 1 is taken as a damaged stream, not as "present".
  if (!read_word(f, &present) || present > 1) return false;
  if (present && !(*out = read_static_d_strings(f))) return false;
  return true;
}

bool read_flags(FILE* f, uint32_t m, uint32_t** out, bool with_presence) {
  // Without a presence word, as in layout 14, the flags count as present and are read in any case.
  uint32_t present = 1;
  if (with_presence && (!read_word(f, &present) || present > 1)) return false;
  if (!present) return true;
  if (!m) {
    // Keep "present" visible for a categorizer without rules.
    *out = (uint32_t*)alloc_zeroed_mem(4);
    return *out != nullptr;
  }
  return read_words(f, m, out);
}

// ABSENT is a success that leaves both outputs alone, null and 0 in a new record. A stored length
// of 0 instead gives an empty marker that is not null, so the two cases stay apart after loading.
bool read_marker(FILE* f, char** out, uint32_t* length) {
  uint32_t n = 0;
  if (!read_word(f, &n)) return false;
  if (n == ABSENT) return true;
  if (!stream_may_hold(f, n)) return false;
  // One byte more than is stored, for the terminator that the stream does not hold.
  char* s = (char*)read_alloc_stream(f, n, (uint64_t)n + 1);
  if (!s) return false;
  *out = s;
  *length = n;
  return true;
}

// Every name offset inside the block and every name ended by a NUL there.
bool names_hold(const mcatobj* m) {
  if (!m->category_count) return true;
  // The size is tested first so that size - 1 cannot wrap. With the NUL at the end, offsets 0 to 5
  // in a block of 6 each start a string that ends inside the block.
  if (!m->name_block_size || m->names[m->name_block_size - 1] != 0) return false;
  for (uint32_t i = 0; i < m->category_count; i++)
    if (m->name_offsets[i] >= m->name_block_size) return false;
  return true;
}

// Each rule's entry must be an index below category_count. Without categories even one rule fails,
// while a categorizer without rules passes.
bool map_holds(const mcatobj* m) {
  for (uint32_t r = 0; r < m->rule_count; r++)
    if (m->rule_map[r] >= m->category_count) return false;
  return true;
}

// Reads the parts in write_body's order and returns the record at the last part that layout v
// holds; whatever later layouts added stays zero or null. It also takes layouts older than 7,
// which write_layout_mcatobj does not choose. Each failure goes through fail, so the caller gets a
// complete record or null.
mcatobj* read_body(FILE* f, uint32_t v) {
  mcatobj* m = new_mcatobj();
  if (!m) return nullptr;
  uint32_t n = 0;
  // Each category takes at least eight bytes further on, four for its id and four for its name
  // offset, so a count too big for the stream is refused before the arrays are allocated.
  if (!read_word(f, &n) || !stream_may_hold(f, (uint64_t)n * 8)) return fail(m);
  m->category_count = n;
  if (!read_words(f, n, (uint32_t**)&m->ids) || !read_words(f, n, &m->name_offsets)) return fail(m);
  if (!read_word(f, &m->name_block_size)) return fail(m);
  if (m->name_block_size &&
      !(m->names = (char*)read_alloc_stream(f, m->name_block_size, (uint64_t)m->name_block_size + 1)))
    return fail(m);
  if (n && (!m->ids || !m->name_offsets)) return fail(m);
  // Must follow the reads of the offsets and of the block, since it compares the one with the
  // other.
  if (!names_hold(m)) return fail(m);
  // Records from older layouts come back without a name index, and storable refuses to write them
  // until they have one.
  if (v >= 4 && !(m->name_index = read_static_hash_string(f))) return fail(m);
  if (!read_word(f, &m->rule_count) || !stream_may_hold(f, (uint64_t)m->rule_count * 4)) return fail(m);
  if (!read_words(f, m->rule_count, &m->rule_map) || (m->rule_count && !m->rule_map) || !map_holds(m))
    return fail(m);
  if (!(m->rules = read_mcatrules(f))) return fail(m);
  // The record counts itself as a holder of the rule set. free_mcatobj gives that hold up through
  // free_mcatrules.
  m->rules->refcount++;
  if (v == 1) return m;
  uint32_t word = 0;
  if (!read_word(f, &word)) return fail(m);
  // The tag appears twice in the stream: once here as the presence word, and again at the head of
  // the thesaurus, where read_mcatobj_thesaurus checks it. write_body writes both. Any word other
  // than the tag or ABSENT is an error.
  if (word == MCATOBJ_THESAURUS_TAG) {
    if (!(m->thesaurus = read_mcatobj_thesaurus(f))) return fail(m);
    m->thesaurus->refcount++;
  } else if (word != ABSENT) {
    return fail(m);
  }
  if (!read_word(f, &m->rule_text_flag)) return fail(m);
  if (m->rule_text_flag) {
    if (!(m->rule_texts = read_into_d_strings(nullptr, f))) return fail(m);
    m->rule_texts->refcount++;
    if (!(m->rule_quotes = read_into_d_strings(nullptr, f))) return fail(m);
    m->rule_quotes->refcount++;
    // Layout 5 stores the rule flags whenever there are rule texts, without saying so. From layout
    // 6 a word tells whether they follow, and older layouts have none, so flags stays 0.
    uint32_t flags = v == 5 ? 1 : 0;
    if (v >= 6 && (!read_word(f, &flags) || flags > 1)) return fail(m);
    if (v >= 5 && flags) {
      if (!stream_may_hold(f, m->rule_count)) return fail(m);
      if (!(m->rule_flags = (uint8_t*)read_alloc_stream(f, m->rule_count, (uint64_t)m->rule_count + 1)))
        return fail(m);
      if (!(m->rule_flag_strings = read_into_d_strings(nullptr, f))) return fail(m);
      m->rule_flag_strings->refcount++;
    }
  }
  if (v <= 6) return m;
  if (!read_word(f, &word) || word > 1) return fail(m);
  if (word && !(m->cases = read_case_mapping(f))) return fail(m);
  if (v == 7) return m;
  if (!read_word(f, &m->weights_flag)) return fail(m);
  // Only the value 1 brings the factor and the two arrays. Other values are kept in the record,
  // and nothing more is read for them.
  if (m->weights_flag == 1) {
    uint32_t whole = 0;
    if (!read_word(f, &whole)) return fail(m);
    m->base_factor = (float)whole;
    if (!(m->prior_weights = read_float_array(f)) || !(m->score_multipliers = read_float_array(f))) return fail(m);
  }
  if (v == 8) return m;
  if (!read_word(f, &word) || word > 1) return fail(m);
  if (word && !(m->punctuation = read_uni_punc_mapping(f))) return fail(m);
  if (v == 9) return m;
  if (!read_table(f, &m->description)) return fail(m);
  if (v == 10) return m;
  if (!read_word(f, &m->thresholds_flag)) return fail(m);
  if (m->thresholds_flag == 1) {
    uint32_t bits = 0;
    if (!read_word(f, &bits)) return fail(m);
    // The threshold is stored as the bits of a float, so they are copied unchanged. The base
    // factor above is a whole number and is converted instead.
    memcpy(&m->default_threshold, &bits, 4);
    if (!(m->category_thresholds = read_float_array(f))) return fail(m);
  }
  if (v == 11) return m;
  if (!read_word(f, &word) || word > 1) return fail(m);
  if (word && !(m->term_weights = read_static_hash_string(f))) return fail(m);
  if (v == 12) return m;
  // Taken by reference so that each table lands in the record at once and fail can free it.
  for (static_d_strings*& t : m->metadata)
    if (!read_table(f, &t)) return fail(m);
  if (v == 13) return m;
  if (!read_flags(f, m->rule_count, &m->category_flags, v >= 15)) return fail(m);
  if (v >= 16 && !read_flags(f, m->rule_count, &m->hidden_flags, true)) return fail(m);
  if (v <= 16) return m;
  if (!read_table(f, &m->rule_status)) return fail(m);
  if (v == 17) return m;
  if (!read_word(f, &m->encoding)) return fail(m);
  if (v == 18) return m;
  if (!read_marker(f, &m->opening, &m->opening_length) || !read_marker(f, &m->closing, &m->closing_length))
    return fail(m);
  return m;
}

}  // namespace

// ---- record

mcatobj* new_mcatobj(void) { return (mcatobj*)alloc_zeroed_mem(sizeof(mcatobj)); }

// Does nothing unless owner equals the record's own, which is 0 for a record from new_mcatobj and
// -1 for a rebuilt one. Counts of 0 and 1 both mean that the last holder is leaving: from 2 the
// first call only drops to 1 and the second frees.
void free_mcatobj(mcatobj* m, int32_t owner) {
  if (!m || m->owner != owner) return;
  if (m->refcount >= 2) {
    m->refcount--;
    return;
  }
  // A rebuilt record lies in a region and its arrays do not come from the heap one by one, so it
  // must leave before the free_mem calls below.
  if (m->owner == -1) {
    mcatobj_internal::free_rebuilt(m);
    return;
  }
  if (m->ids) free_mem(m->ids);
  if (m->name_offsets) free_mem(m->name_offsets);
  if (m->names) free_mem(m->names);
  release_static_hash_string(m->name_index, owner);
  free_d_strings(m->rule_texts, 0);
  free_d_strings(m->rule_quotes, 0);
  if (m->rule_flags) free_mem(m->rule_flags);
  free_d_strings(m->rule_flag_strings, 0);
  if (m->rule_map) free_mem(m->rule_map);
  free_mcatrules(m->rules, owner);
  free_mcatobj_thesaurus(m->thesaurus, owner);
  release_case_mapping(m->cases, 0);
  if (m->prior_weights) free_array(m->prior_weights);
  if (m->score_multipliers) free_array(m->score_multipliers);
  if (m->category_thresholds) free_array(m->category_thresholds);
  release_uni_punc_mapping(m->punctuation, 0);
  release_tables(m);
  release_static_hash_string(m->term_weights, 0);
  if (m->category_flags) free_mem(m->category_flags);
  if (m->hidden_flags) free_mem(m->hidden_flags);
  if (m->opening) free_mem(m->opening);
  if (m->closing) free_mem(m->closing);
  free_mem(m);
}

// Takes an untyped pointer and raises its first int32_t, so it works only for objects whose count
// is their first field. Null is ignored.
void add_ref_mcatobj(void* object) {
  if (object) ((int32_t*)object)[0]++;
}

// The record takes over the caller's hold on t: the count is not raised here, and free_mcatobj
// releases the table later. Passing null just drops the present one.
void set_term_weights_mcatobj(mcatobj* m, static_hash_string* t) {
  if (!m) return;
  release_static_hash_string(m->term_weights, 0);
  m->term_weights = t;
}

// Stores the looked-up kind, then passes the name on to the default context of the extractor on
// the rule set's own link; links in the field matchers are not touched. A result of 0 does not
// mean that nothing changed: it is also returned when there is no link, extractor or context, with
// the encoding already stored.
int32_t set_encoding_mcatobj(mcatobj* m, const char* name) {
  if (!m) return 0;
  m->encoding = lookup_kind_encoding(name);
  mcat_concepts_matcher* link = m->rules ? m->rules->concepts_link : nullptr;
  concepts* extractor = link ? link->extractor : nullptr;
  if (extractor && extractor->default_context)
    return set_encoding_concepts_context(extractor->default_context, name);
  return 0;
}

uint32_t get_encoding_mcatobj(mcatobj* m) { return m ? m->encoding : 0; }

namespace {

// Calls visit on every concept-term link of the categorizer's rule set: the
// set's own and each field matcher's; returns how many visit took.
template <class Visit>
uint32_t each_concepts_link(mcatobj* m, Visit visit) {
  mcatrules* r = m ? m->rules : nullptr;
  if (!r) return 0;
  uint32_t n = r->concepts_link && visit(r->concepts_link) ? 1 : 0;
  // The slot count comes from the field table, so the loop is skipped when that table or the
  // matcher array is missing. Single slots may still be null.
  uint32_t slots = r->matchers && r->fields ? get_slot_count_mcat_fields(r->fields) : 0;
  for (uint32_t i = 0; i < slots; i++) {
    mcat_matcher* f = r->matchers[i];
    if (f && f->concepts_matcher && visit(f->concepts_matcher)) n++;
  }
  return n;
}

}  // namespace

// Fills only links that have no extractor yet, so a set attached earlier is not replaced, and
// returns how many it filled. The bare pointer is stored and no reference is counted here, so the
// caller must keep the set alive or detach it first.
uint32_t attach_concepts_links_mcatobj(mcatobj* m, concepts* set) {
  if (!set) return 0;
  return each_concepts_link(m, [set](mcat_concepts_matcher* link) {
    if (link->extractor) return false;
    link->extractor = set;
    return true;
  });
}

// Undoes attach_concepts_links_mcatobj: only links that point to this very set are cleared and
// counted, and those with another extractor stay as they are.
uint32_t detach_concepts_links_mcatobj(mcatobj* m, concepts* set) {
  if (!set) return 0;
  return each_concepts_link(m, [set](mcat_concepts_matcher* link) {
    if (link->extractor != set) return false;
    link->extractor = nullptr;
    return true;
  });
}

uint32_t get_qualified_fields_mcatobj(mcatobj* m) {
  return m && m->rules && m->rules->fields ? m->rules->fields->qualified_default : 0;
}

// Date 0 sets no limit and gives the newest layout. A date before the last row's gives 7, the
// shortest form write_body has.
uint32_t write_layout_mcatobj(void) {
  int32_t date = get_compatibility_date();
  if (date == 0) return MCATOBJ_NEWEST_LAYOUT;
  for (const auto& row : LAYOUTS)
    if (date >= row.from) return row.layout;
  return 7;
}

// ---- stored form

mcatobj* read_mcatobj(FILE* f) {
  uint32_t tag = 0, v = 0;
  if (!f || !read_word(f, &tag) || tag != MCATOBJ_TAG) return nullptr;
  // Layout 2 is refused along with 0 and anything newer than this reader knows. Nothing is
  // reported here; load_mcatobj does that for files.
  if (!read_word(f, &v) || v == 0 || v == 2 || v > MCATOBJ_NEWEST_LAYOUT) return nullptr;
  return read_body(f, v);
}

// A host that gets none back must be able to tell a missing file from one of
// another kind and from a damaged categorizer: each says so with the path.
mcatobj* load_mcatobj(const char* path) {
  FILE* f = path ? open_stream(path, "rb") : nullptr;
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "Unable to open %s.", path ? path : "");
    return nullptr;
  }
  uint32_t first = 0, second = 0;
  mcatobj* m = nullptr;
  // A saved file begins with a leading word, the tag, the tag again and the layout. The first two
  // are consumed here and read_mcatobj starts at the second tag. The leading word has to be there,
  // but its value is not compared.
  if (!read_word(f, &first) || !read_word(f, &second) || second != MCATOBJ_TAG)
    REPORT_ERROR(ERR_ERROR, "Unknown file type in %s.", path);
  else if (!(m = read_mcatobj(f)))
    REPORT_ERROR(ERR_ERROR, "Damaged or truncated categorizer in %s.", path);
  close_file_cookies(f);
  return m;
}

// Writes the form that read_mcatobj takes, starting at the tag, for use inside a larger stream. A
// record that storable refuses leaves the stream untouched.
void write_mcatobj(FILE* f, mcatobj* m) {
  if (f && m && storable(m)) write_body(f, m, true);
}

// Writes the file form that load_mcatobj opens: the two extra words must come before the body,
// whose own first word is the tag once more.
void save_mcatobj(FILE* f, mcatobj* m) {
  if (!f || !m || !storable(m)) return;
  write_uint32_stream(f, 1);
  write_uint32_stream(f, MCATOBJ_TAG);
  write_body(f, m, true);
}

// Gives the same stream as write_mcatobj except for the rule set, and at layout 7 there is no
// difference at all.
void write_mcatobj_without_link_objects(FILE* f, mcatobj* m) {
  if (f && m && storable(m)) write_body(f, m, false);
}

// ---- thesaurus

mcatobj_thesaurus* read_mcatobj_thesaurus(FILE* f) {
  uint32_t tag = 0, v = 0;
  if (!read_word(f, &tag) || tag != MCATOBJ_THESAURUS_TAG || !read_word(f, &v) || v != 1) return nullptr;
  mcatobj_thesaurus* t = (mcatobj_thesaurus*)alloc_zeroed_mem(sizeof(mcatobj_thesaurus));
  if (!t) return nullptr;
  // The memory was zeroed, so when the lists fail the release below finds owner 0, the patterns
  // already read and a null for the lists.
  if (!(t->patterns = read_fpat(f)) || !(t->lists = read_static_int_lists(f))) {
    free_mcatobj_thesaurus(t, 0);
    return nullptr;
  }
  return t;
}

// Repeats the tag that write_body has just written as its presence word, because the reader checks
// it again, and then stores the only version the reader accepts, 1.
void write_mcatobj_thesaurus(FILE* f, mcatobj_thesaurus* t) {
  write_uint32_stream(f, MCATOBJ_THESAURUS_TAG);
  write_uint32_stream(f, 1);
  write_fpat(f, t->patterns);
  write_static_int_lists(f, t->lists);
}

// Follows the owner and count rules of free_mcatobj: a mismatched owner does nothing, and a count
// of 2 or more only drops by one.
void free_mcatobj_thesaurus(mcatobj_thesaurus* t, int32_t owner) {
  if (!t || t->owner != owner) return;
  if (t->refcount >= 2) {
    t->refcount--;
    return;
  }
  if (t->owner == -1) return;  // a rebuilt copy goes with its categorizer's region
  free_fpat(t->patterns, 0);
  free_static_int_lists(t->lists, 0);
  free_mem(t);
}

// ---- bundle

mcatobj_bundle* load_mcatobj_bundle(const char* path) {
  FILE* f = path ? open_stream(path, "rb") : nullptr;
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "Unable to open %s.", path ? path : "");
    return nullptr;
  }
  mcatobj_bundle* b = nullptr;
  uint32_t first = 0, second = 0, tag = 0, v = 0;
  // The result is not tested because a stream that ends here also fails the next read. The value
  // itself is not used.
  read_word(f, &first);
  if (!read_word(f, &second) || second != MCATOBJ_BUNDLE_TAG) {
    REPORT_ERROR(ERR_ERROR, "Unknown file type in %s.", path);
  } else if (!read_word(f, &tag) || tag != MCATOBJ_BUNDLE_TAG) {
    REPORT_ERROR(ERR_ERROR, "%s", "Incorrect file type");
  } else if (!read_word(f, &v) || v < 1 || v > 4) {
    REPORT_ERROR(ERR_ERROR, "%s", "Unknown version");
  } else if ((b = (mcatobj_bundle*)alloc_zeroed_mem(sizeof(mcatobj_bundle)))) {
    // The categorizer and the keys are in each version. The chain stops at the first failure,
    // because the following parts have no position of their own and can only be read in order.
    bool ok = (b->categorizer = read_mcatobj(f)) && (b->keys = read_static_hash_string(f));
    if (ok && v >= 3) ok = (b->values = read_static_d_strings(f)) != nullptr;
    uint32_t word = 0;
    // The classes come after the values in the stream, although they begin with version 2 and the
    // values with version 3. A version 2 bundle thus goes straight from the keys to this word.
    if (ok && v >= 2) {
      ok = read_word(f, &word);
      // ABSENT means that no matcher follows. Any other word is used up as a mere sign that one
      // does.
      if (ok && word != ABSENT) ok = (b->classes = read_clmatcher(f)) != nullptr;
    }
    if (ok && v == 4) {
      // Here 0 means absent and any other value present, unlike the classes word above.
      ok = read_word(f, &word);
      if (ok && word) ok = (b->second = read_static_d_strings(f)) != nullptr;
    }
    // A partly filled bundle can go through the normal release: it was zeroed, so its owner is 0
    // and the parts not reached are null.
    if (!ok) {
      free_mcatobj_bundle(b, 0);
      b = nullptr;
    }
  }
  close_file_cookies(f);
  return b;
}

void free_mcatobj_bundle(mcatobj_bundle* b, int32_t owner) {
  if (!b || b->owner != owner) return;
  if (b->refcount >= 2) {
    b->refcount--;
    return;
  }
  // This gives up one hold on the categorizer, so one that is also held elsewhere only has its
  // count lowered.
  free_mcatobj(b->categorizer, 0);
  release_static_hash_string(b->keys, 0);
  free_static_d_strings(b->values, 0);
  free_clmatcher(b->classes, 0);
  free_static_d_strings(b->second, 0);
  free_mem(b);
}
