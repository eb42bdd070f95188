/*
 * Holds the settings of one summarization profile and turns its section patterns into a single
 * automaton. Sections live in parallel lists and arrays that share one index, with entry 0 for the
 * initial section, which exists from creation and has an empty pattern. Setters and added sections
 * change these lists, and the automaton is compiled from them only when its build function is
 * called, so later sections need another build. The writer and reader follow the same field order,
 * with the special-concepts fields present only in layout 2.
 */
#include "summarize/configurable/qb_summarizer_profile.h"

#include <string.h>

#include "termlookup/clmatcher/clmatcher.h"
#include "containers/static_hash/static_hash_string.h"
#include "automata/fsobject/fso_minimize.h"
#include "automata/fsobject/fso_prune.h"
#include "automata/fsobject/fso_union.h"
#include "automata/fsobject/fsobject.h"
#include "patterns/fpat/fpat.h"
#include "parsekit/regex/qreg.h"
#include "memory/mem/mem.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/stream/stream.h"
#include "summarize/configurable/qb_summarizer_internal.h"
#include "summarize/configurable/qb_summarizer_special.h"

namespace {

constexpr uint32_t kMatcherMark = 3402938;
constexpr uint32_t kConditionsMark = 2987832;
constexpr uint32_t kDictionaryMark = 23984738;

// Releases everything whatever the reference count says, so callers decide first that the profile
// is finished. The lists and arrays are tested for null because a profile whose creation ran out
// of memory arrives here partly filled.
void destroy(qb_summarizer_profile* p) {
  free_fpat(p->heading_patterns, 0);
  if (p->section_names) free_d_strings(p->section_names, p->section_names->owner);
  if (p->section_patterns) free_d_strings(p->section_patterns, p->section_patterns->owner);
  if (p->section_weights) free_array(p->section_weights);
  if (p->section_rank_weights) free_array(p->section_rank_weights);
  if (p->section_rank_steps) free_array(p->section_rank_steps);
  if (p->section_rank_modes) free_array(p->section_rank_modes);
  free_clmatcher(p->special_matcher, 0);
  release_static_hash_string(p->special_conditions, 0);
  free_mem(p);
}

void drop_special(qb_summarizer_profile* p) {
  free_clmatcher(p->special_matcher, 0);
  release_static_hash_string(p->special_conditions, 0);
  // The pointers are cleared because a rebuild may leave them unset, and destroy would otherwise
  // release the same objects again.
  p->special_matcher = nullptr;
  p->special_conditions = nullptr;
}

// Walks the items of a pattern list (cut at every '|'); fn(item, length) per
// item, stopping when it returns false. False when a call did.
template <class Fn>
bool for_each_item(const char* list, Fn fn) {
  // An empty list still gives one item of length 0, and "a||b" gives "a", an empty item and "b",
  // so callbacks must accept empty items.
  const char* s = list;
  for (;;) {
    const char* bar = strchr(s, '|');
    uint64_t n = bar ? (uint64_t)(bar - s) : strlen(s);
    if (!fn(s, n)) return false;
    if (!bar) return true;
    s = bar + 1;
  }
}

// Items of the list that fail the syntax check, each checked as its own text.
uint32_t bad_items(const char* list, qy_context* context, d_string* item) {
  uint32_t bad = 0;
  for_each_item(list, [&](const char* s, uint64_t n) {
    // The item is copied out because the checker takes terminated text, while the list's items end
    // at a bar. It is checked as written, with its backslash escapes still in place.
    set_n_d_string(item, s, n);
    if (!check_syntax_qreg(item->buf, context)) bad++;
    return true;
  });
  return bad;
}

// Sets entry i of the four section arrays; false when memory runs out.
bool set_section_values(qb_summarizer_profile* p, uint32_t i, float weight, float rank_weight, float rank_step,
                        int32_t rank_mode) {
  // Stops at the first array that cannot be set, so the arrays before it may already hold the new
  // value.
  return set_float_array(p->section_weights, i, weight) && set_float_array(p->section_rank_weights, i, rank_weight) &&
         set_float_array(p->section_rank_steps, i, rank_step) && set_int_array(p->section_rank_modes, i, rank_mode);
}

// ---- reading

void report_read(const char* format, uint32_t value) {
  QBS_REPORT("read_qb_summarizer_profile", format, value);
}

// The profile is destroyed directly, without the count or owner test, since nobody else has seen
// it yet. report is false when a nested reader failed, true when this reader found the fault
// itself.
qb_summarizer_profile* bad_form(qb_summarizer_profile* p, bool report) {
  if (report) QBS_REPORT("read_qb_summarizer_profile", "Incorrect file type\n");
  destroy(p);
  return nullptr;
}

bool read_word(FILE* f, uint32_t* w) { return read_uint32_checked_stream(f, w); }

bool read_f32(FILE* f, float* v) {
  uint32_t w = 0;
  if (!read_word(f, &w)) return false;
  // The stored word is the float's bit pattern, so it is copied and not converted: 0x3F800000
  // becomes 1.0, where a cast would give 1065353216.0.
  memcpy(v, &w, 4);
  return true;
}

}  // namespace

// ---- records

qb_summarizer_profile* new_qb_summarizer_profile(void) {
  // Zeroed memory gives a count of 0, owner key 0 and null optional members, so destroy can run at
  // any point after this.
  qb_summarizer_profile* p = (qb_summarizer_profile*)alloc_zeroed_mem(sizeof(qb_summarizer_profile));
  if (!p) return nullptr;
  // The count starts at 1 because entry 0, the initial section, is filled below; added sections
  // therefore begin at index 1.
  p->section_count = 1;
  p->special_type = 1;
  p->section_names = new_d_strings(10);
  p->section_patterns = new_d_strings(10);
  p->section_weights = new_float_array(1);
  p->section_rank_weights = new_float_array(1);
  p->section_rank_steps = new_float_array(1);
  p->section_rank_modes = new_int_array(1);
  if (!p->section_names || !p->section_patterns || !p->section_weights || !p->section_rank_weights ||
      !p->section_rank_steps || !p->section_rank_modes || !set_d_strings(p->section_names, 0, "Initial") ||
      !set_d_strings(p->section_patterns, 0, "")) {
    destroy(p);
    return nullptr;
  }
  return p;
}

void free_qb_summarizer_profile(qb_summarizer_profile* p, uint32_t owner) {
  if (!p || owner != p->owner) return;
  // Counts of 0 (newly made) and 1 (read from a stream) both mean the last reference, so either
  // one destroys the profile.
  if (p->ref_count > 1) {
    p->ref_count--;
    return;
  }
  destroy(p);
}

// ---- stored form

void write_qb_summarizer_profile(FILE* stream, qb_summarizer_profile* p) {
  uint32_t version = wants_layout_before(QB_SUMMARIZER_PROFILE_V2_DATE) ? 1 : QB_SUMMARIZER_PROFILE_VERSION;
  write_header_stream(stream, QB_SUMMARIZER_PROFILE_TAG, version);
  write_uint32_stream(stream, (uint32_t)p->document_type);
  // Heading patterns are stored for text documents alone; for another type not even a marker is
  // written. The document type must stay ahead of them, because the reader uses it to decide
  // whether a marker follows.
  if (p->document_type == QB_DOCUMENT_TEXT) {
    if (p->heading_patterns) {
      write_uint32_stream(stream, kDictionaryMark);
      write_fpat(stream, p->heading_patterns);
    } else {
      write_uint32_stream(stream, QB_ABSENT);
    }
  }
  write_float_stream(stream, p->rank_weight);
  write_float_stream(stream, p->rank_step);
  write_uint32_stream(stream, (uint32_t)p->rank_mode);
  write_uint32_stream(stream, p->section_count);
  write_d_strings(stream, p->section_names);
  write_d_strings(stream, p->section_patterns);
  write_float_array(stream, p->section_weights);
  write_float_array(stream, p->section_rank_weights);
  write_float_array(stream, p->section_rank_steps);
  write_int_array(stream, p->section_rank_modes);
  write_uint32_stream(stream, (uint32_t)p->ignore_quote_sentences);
  write_uint32_stream(stream, p->min_sentence_length);
  write_float_stream(stream, p->important_concepts_weight);
  // Layout 1 ends here, so the special type, matcher and conditions of the profile are not stored
  // in it.
  if (version < 2) return;
  write_uint32_stream(stream, (uint32_t)p->special_type);
  if (p->special_matcher) {
    write_uint32_stream(stream, kMatcherMark);
    write_clmatcher(stream, p->special_matcher);
  } else {
    write_uint32_stream(stream, QB_ABSENT);
  }
  if (p->special_conditions) {
    write_uint32_stream(stream, kConditionsMark);
    write_static_hash_string(stream, p->special_conditions);
  } else {
    write_uint32_stream(stream, QB_ABSENT);
  }
}

qb_summarizer_profile* read_qb_summarizer_profile(FILE* stream) {
  uint32_t tag = 0;
  uint32_t version = read_header_stream(stream, &tag);
  if (tag != QB_SUMMARIZER_PROFILE_TAG) {
    report_read("Incorrect file type (%u)\n", tag);
    return nullptr;
  }
  if (version != 1 && version != 2) {
    report_read("Unknown version (%u)\n", version);
    return nullptr;
  }
  qb_summarizer_profile* p = new_qb_summarizer_profile();
  if (!p) return nullptr;
  p->ref_count = 1;
  uint32_t w = 0;
  if (!read_word(stream, &w)) return bad_form(p, true);
  p->document_type = (int32_t)w;
  if (p->document_type == QB_DOCUMENT_TEXT) {
    if (!read_word(stream, &w)) return bad_form(p, true);
    // Any word other than QB_ABSENT announces the patterns. On failure heading_patterns is null,
    // which destroy accepts.
    if (w != QB_ABSENT && !(p->heading_patterns = read_fpat(stream))) return bad_form(p, false);
  }
  if (!read_f32(stream, &p->rank_weight) || !read_f32(stream, &p->rank_step) || !read_word(stream, &w))
    return bad_form(p, true);
  p->rank_mode = (int32_t)w;
  // A count of 0 is refused because the initial section must exist.
  if (!read_word(stream, &p->section_count) || p->section_count == 0) return bad_form(p, true);
  if (!read_into_d_strings(p->section_names, stream) || !read_into_d_strings(p->section_patterns, stream))
    return bad_form(p, false);
  float_array** floats[] = {&p->section_weights, &p->section_rank_weights, &p->section_rank_steps};
  for (float_array** a : floats) {
    // The array made at creation is freed before its replacement is read. If that read fails, the
    // pointer becomes null and destroy passes over it, so nothing is freed twice.
    free_array(*a);
    if (!(*a = read_float_array(stream))) return bad_form(p, false);
  }
  free_array(p->section_rank_modes);
  if (!(p->section_rank_modes = read_int_array(stream))) return bad_form(p, false);
  // Every definition below the count has its name, patterns, weights and mode.
  uint32_t n = p->section_count;
  if (p->section_names->count < n || p->section_patterns->count < n || p->section_weights->size < n ||
      p->section_rank_weights->size < n || p->section_rank_steps->size < n || p->section_rank_modes->size < n)
    return bad_form(p, true);
  if (!read_word(stream, &w)) return bad_form(p, true);
  p->ignore_quote_sentences = (int32_t)w;
  if (!read_word(stream, &p->min_sentence_length) || !read_f32(stream, &p->important_concepts_weight))
    return bad_form(p, true);
  // A layout 1 profile keeps the special type of 1 and the null matcher and conditions it was
  // created with.
  if (version < 2) return p;
  if (!read_word(stream, &w)) return bad_form(p, true);
  p->special_type = (int32_t)w;
  if (!read_word(stream, &w)) return bad_form(p, true);
  // Here only the exact marker announces a member; any other word is taken as none and reading
  // goes on with the next word.
  if (w == kMatcherMark && !(p->special_matcher = read_clmatcher(stream))) return bad_form(p, false);
  if (!read_word(stream, &w)) return bad_form(p, true);
  if (w == kConditionsMark && !(p->special_conditions = read_static_hash_string(stream))) return bad_form(p, false);
  return p;
}

// ---- settings

void set_document_type_qb_summarizer_profile(qb_summarizer_profile* p, const char* word) {
  // Text words must match in full, while the HTM and SGM tests compare three bytes, so "HTML" and
  // "sgml" are accepted too. A word that matches nothing leaves the type as it was.
  static const char* const text_words[] = {"TEXT", "text", "Text", "TXT", "txt", "Txt"};
  for (const char* t : text_words)
    if (strcmp(word, t) == 0) {
      p->document_type = QB_DOCUMENT_TEXT;
      return;
    }
  if (strncmp(word, "HTM", 3) == 0 || strncmp(word, "htm", 3) == 0)
    p->document_type = QB_DOCUMENT_HTML;
  else if (strcmp(word, "XML") == 0 || strcmp(word, "xml") == 0)
    p->document_type = QB_DOCUMENT_XML;
  else if (strncmp(word, "SGM", 3) == 0 || strncmp(word, "sgm", 3) == 0)
    p->document_type = QB_DOCUMENT_SGML;
}

void set_document_rank_qb_summarizer_profile(qb_summarizer_profile* p, float weight, float step, int32_t mode) {
  p->rank_weight = weight;
  p->rank_step = step;
  p->rank_mode = mode;
}

void set_initial_section_qb_summarizer_profile(qb_summarizer_profile* p, const char* name, float weight,
                                               float rank_weight, float rank_step, int32_t rank_mode) {
  // A null or empty name keeps the present one; the four values are replaced in either case.
  if (name && name[0]) set_d_strings(p->section_names, 0, name);
  set_section_values(p, 0, weight, rank_weight, rank_step, rank_mode);
}

uint32_t count_bad_patterns_qb_summarizer_profile(const char* patterns) {
  qy_context* context = new_qy_context();
  d_string* item = new_d_string(100);
  // Null patterns are checked as one empty item. The result is also 0 when the context or the
  // buffer could not be made.
  uint32_t bad = context && item ? bad_items(patterns ? patterns : "", context, item) : 0;
  free_d_string(item);
  free_qy_context(context, 0);
  return bad;
}

int32_t add_section_qb_summarizer_profile(qb_summarizer_profile* p, const char* name, const char* patterns,
                                          float weight, float rank_weight, float rank_step, int32_t rank_mode) {
  qy_context* context = new_qy_context();
  d_string* item = new_d_string(100);
  // Unlike the counting function, lack of memory here refuses the section. One bad item refuses
  // the whole list, before the profile is touched.
  bool ok = context && item && bad_items(patterns, context, item) == 0;
  free_d_string(item);
  free_qy_context(context, 0);
  if (!ok) return 0;
  // The new section goes just past the last counted one: with only the initial section present, i
  // is 1 and the count becomes 2.
  uint32_t i = p->section_count;
  // Every list grows first, so a failure leaves the count (and what it covers) as it was.
  if (!reserve_float_array(p->section_weights, i + 1) || !reserve_float_array(p->section_rank_weights, i + 1) ||
      !reserve_float_array(p->section_rank_steps, i + 1) || !reserve_exact_int_array(p->section_rank_modes, i + 1) ||
      !set_d_strings(p->section_names, i, name) || !set_d_strings(p->section_patterns, i, patterns) ||
      !set_section_values(p, i, weight, rank_weight, rank_step, rank_mode))
    return 0;
  // Raised last, so entries written by a call that failed halfway stay beyond the count and the
  // next added section overwrites them.
  p->section_count = i + 1;
  return 1;
}

void set_ignore_quote_sentences_qb_summarizer_profile(qb_summarizer_profile* p, int32_t value) {
  p->ignore_quote_sentences = value;
}

void set_min_sentence_length_qb_summarizer_profile(qb_summarizer_profile* p, uint32_t length) {
  p->min_sentence_length = length;
}

void set_important_concepts_weight_qb_summarizer_profile(qb_summarizer_profile* p, float weight) {
  p->important_concepts_weight = weight;
}

int32_t set_special_concepts_qb_summarizer_profile(qb_summarizer_profile* p, int32_t type, const char* special_path,
                                                   const char* tokenizer_path) {
  // The old matcher and conditions go first and the type is stored at once, so a build that yields
  // nothing leaves the profile without special concepts, not with the former ones.
  drop_special(p);
  p->special_type = type;
  return build_special_concepts_qb_summarizer(&p->special_matcher, &p->special_conditions, special_path,
                                              tokenizer_path);
}

clmatcher* get_special_matcher_qb_summarizer_profile(qb_summarizer_profile* p) { return p->special_matcher; }

void build_fpat_section_qb_summarizer_profile(qb_summarizer_profile* p) {
  // The old automaton is dropped before anything else, so every early return below leaves the
  // profile with no heading patterns; the new one is attached only in the last step.
  free_fpat(p->heading_patterns, 0);
  p->heading_patterns = nullptr;
  d_string* item = new_d_string(100);
  if (!item) return;
  fsobject* kept = nullptr;
  for (uint32_t i = 0; i < p->section_count; i++) {
    for_each_item(get_d_strings(nullptr, p->section_patterns, i), [&](const char* s, uint64_t n) {
      qbs::unescape(item, s, n);
      // Skips empty items, among them the initial section's pattern as set at creation, which
      // therefore adds nothing to the automaton.
      if (item->len == 0) return true;
      fsobject* a = compile_str_qreg(item->buf, 0, nullptr, nullptr);
      if (!a) {
        // A pattern that does not compile is reported and left out; returning true lets the
        // remaining items go on.
        QBS_REPORT("build_fpat_section_qb_summarizer_profile", "Failed to parse regular expression \"%s\"\n",
                   item->buf);
        return true;
      }
      // Marks each state of nonzero type with its section before the union, while the automaton
      // still belongs to one section. The label is the index plus 1 because type 0 is the unmarked
      // state: section 0 gives 1 and section 2 gives 3.
      for (uint32_t q = 0; q < a->nb_states; q++)
        if (a->stateType(a, q) != 0) a->setStateType(a, q, i + 1);
      if (!kept) {
        kept = a;
        return true;
      }
      fsobject* u = union_fso(kept, a);
      // The item's automaton is finished with whether or not the union worked. When it failed,
      // kept stays as it was and the build continues without this item.
      release_or_destroy_fso(a);
      if (u) {
        release_or_destroy_fso(kept);
        kept = u;
      }
      return true;
    });
  }
  free_d_string(item);
  if (!kept) return;
  // Minimizing changes kept itself, while pruning returns another automaton, so kept is released
  // afterwards even when pruning fails.
  gmnm_fso_buff(kept, 1, nullptr, nullptr, nullptr);
  fsobject* pruned = prune_fso(kept, 0);
  release_or_destroy_fso(kept);
  if (!pruned) return;
  fpat* d = new_fpat();
  if (!d) {
    release_or_destroy_fso(pruned);
    return;
  }
  // Counts the reference that d->fso is about to hold, which goes away when the profile's patterns
  // are freed.
  pruned->refcount++;
  d->fso = pruned;
  d->transducer_mode = 1;
  p->heading_patterns = d;
}
