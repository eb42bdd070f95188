// Concepts result: the record, its accessors by result number, the relation
// argument walk and the text form.
#include "extract/concepts/concepts_result.h"

#include <string.h>

#include "containers/hash/hash_long.h"
#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_string.h"
#include "memory/mem/mem.h"
#include "base/array/array_2d.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/static_tables/static_d_strings.h"
#include "tagging/hntagger/hntagger_results.h"
#include "tagging/htagger/htagger.h"
#include "extract/concepts/concepts.h"
#include "extract/extraction_data/qx_data.h"
#include "extract/extraction_data/qx_results.h"

namespace {

// Means missing both in lookup results and in stored values: a span end, a relation's concept or
// an override index may hold it.
constexpr uint32_t ABSENT = 100000000;
// Closes one match's run of ids in qx->concept_ids.
constexpr uint32_t LIST_END = 100000001;

// Turns a result number into an entry number. Entries below nb_matches are matches held by qx; the
// others are relations, held at entry - nb_matches in the relation arrays. With nb_matches 3,
// entry 4 is relation 1. The scores, relevant and replaced_texts arrays are indexed by entry, so a
// result number must pass through here first.
uint32_t entry_of(concepts_result* r, uint32_t i) { return (uint32_t)get_int_array(r->order, i); }

// Results the last extraction gave r (not null).
inline uint32_t count_of(const concepts_result* r) {
  // A tagger-based result has its count in tagger_results, so nb_results alone must not be used as
  // the bound for a result number.
  return r->tagger_results ? r->tagger_results->concept_count : r->nb_results;
}

// Being cold and out of line, the reporting does not weigh on the inlined checks; it returns false
// so that they can return the call itself.
__attribute__((cold, noinline)) bool refuse(const concepts_result* r, uint32_t i, uint32_t count, const char* fn) {
  if (!r)
    REPORT_ERROR(ERR_ERROR, "%s: no concepts result given", fn);
  else
    REPORT_ERROR(ERR_ERROR, "%s: result %u asked of %u results", fn, i, count);
  return false;
}

// True when r holds result i; else false after a report. The order array is
// reused from text to text, so an index past the count would read an entry
// of another extraction.
inline bool has_result(const concepts_result* r, uint32_t i, const char* fn) {
  if (__builtin_expect(r != nullptr && i < count_of(r), 1)) return true;
  return refuse(r, i, r ? count_of(r) : 0, fn);
}

// True when r is given; else false after a report.
inline bool given(const concepts_result* r, const char* fn) {
  if (__builtin_expect(r != nullptr, 1)) return true;
  return refuse(r, 0, 0, fn);
}

bool is_match(concepts_result* r, uint32_t entry) { return entry < r->nb_matches; }

// Concept number of relation entry, or ABSENT.
uint32_t relation_concept(concepts_result* r, uint32_t entry) {
  if (entry < r->nb_matches) return ABSENT;
  // The relation arrays start at 0 for the first entry after the matches, hence the subtraction.
  return (uint32_t)get_int_array(r->relation_concepts, entry - r->nb_matches);
}

const char* name_at(concepts* set, int_array* offsets, uint32_t concept_id) {
  if (!set || !set->concept_names || !offsets || concept_id >= offsets->size) return nullptr;
  // Read as unsigned, so that -1 becomes 4294967295 and the one length test below also refuses
  // negative offsets.
  uint32_t offset = (uint32_t)offsets->items[concept_id];
  if (offset >= set->concept_names->len) return nullptr;
  return set->concept_names->buf + offset;
}


// The name of concept id of a match. The extraction data names its patterns;
// the concepts a build appends after them (the categorizers' own concepts)
// are named by the set alone.
const char* match_concept_name(concepts* set, uint32_t id, bool full) {
  qx_data* data = set ? set->extraction : nullptr;
  if (data && id < data->nb_patterns) {
    const char* name = full ? get_full_name_qx_data(id, data) : nullptr;
    // full is a preference: a pattern without a full name answers with its short one, and the
    // set's own concepts below do the same.
    return name ? name : get_name_qx_data(id, data);
  }
  const char* name = full ? name_at(set, set ? set->full_offsets : nullptr, id) : nullptr;
  return name ? name : name_at(set, set ? set->leaf_offsets : nullptr, id);
}

// Writes the type names of result i and returns how many there are. A tagger phrase is always the
// one type "NP", a match may carry several names separated by NULs, and a relation has a single
// name or, when the set has none for it, 0 with out empty.
uint32_t types_of(d_string* out, uint32_t i, concepts* set, concepts_result* r, bool full) {
  reset_d_string(out);
  if (r->tagger_results) {
    set_d_string(out, "NP");
    return 1;
  }
  uint32_t entry = entry_of(r, i);
  if (is_match(r, entry)) {
    return get_match_types_concepts_result(out, entry, set, r, full ? 1 : 0);
  }
  uint32_t concept_id = relation_concept(r, entry);
  const char* name = full ? name_at(set, set ? set->full_offsets : nullptr, concept_id) : nullptr;
  if (!name) name = name_at(set, set ? set->leaf_offsets : nullptr, concept_id);
  if (!name) return 0;
  set_d_string(out, name);
  return 1;
}

// The span of entry (bytes or words); 0 when either end is absent.
int32_t span_of_entry(uint32_t* start, uint32_t* end, uint32_t entry, concepts_result* r, bool words) {
  uint32_t s, e;
  if (is_match(r, entry)) {
    s = words ? get_word_start_qx_results(entry, r->qx) : get_start_qx_results(entry, r->qx);
    e = words ? get_word_end_qx_results(entry, r->qx) : get_end_qx_results(entry, r->qx);
  } else {
    int_array* spans = words ? r->relation_word_spans : r->relation_byte_spans;
    // Relation spans are stored as pairs: with nb_matches 3, entry 5 is relation 2 and reads slots
    // 4 and 5.
    uint32_t k = entry - r->nb_matches;
    s = (uint32_t)get_int_array(spans, 2 * k);
    e = (uint32_t)get_int_array(spans, 2 * k + 1);
  }
  *start = s;
  *end = e;
  // Both ends are written even when 0 is returned, so a caller that ignores the return value must
  // test them for ABSENT itself.
  return s == ABSENT || e == ABSENT ? 0 : 1;
}

// The analysed text (the one the table holds).
const char* analysed_text(concepts_result* r) { return r->qx && r->qx->text ? r->qx->text->buf : ""; }

// Keeps a value on one line of the text form. Leading line breaks and tabs are dropped and each
// later run of them becomes one space, so "\na\r\n\tb\n" gives "a b " with a space at the end.
// Ordinary spaces are copied as they are.
void clean_into(d_string* out, const char* text) {
  while (*text == '\n' || *text == '\r' || *text == '\t') text++;
  while (*text) {
    if (*text == '\n' || *text == '\r' || *text == '\t') {
      while (*text == '\n' || *text == '\r' || *text == '\t') text++;
      append_char_d_string(out, ' ');
      continue;
    }
    append_char_d_string(out, *text++);
  }
}

const char* attribute(uint32_t table, uint32_t i, concepts* set, concepts_result* r, const char* fn) {
  // fn is the name of the public accessor, so a bad index is reported under the function that was
  // called.
  if (!has_result(r, i, fn)) return nullptr;
  if (!set || r->tagger_results || !set->attributes[table] || !set->name_index) return nullptr;
  d_string* name = new_d_string(64);
  if (!name) return nullptr;
  const char* found = nullptr;
  // The tables are indexed by concept number, which is found by looking the full name up in
  // name_index. When a match has several names, the lookup reads up to the first NUL and so uses
  // the first name.
  if (get_full_type_concepts_result(name, i, set, r) > 0) {
    uint32_t id = find_static_hash_string(name->buf, set->name_index);
    if (id != ABSENT) found = get_static_d_strings(id, set->attributes[table]);
  }
  free_d_string(name);
  return found;
}

// ---- relation argument walk

enum token_kind { OPEN, CLOSE, WORD };

// Cursor over an analysis text made of tokens separated by spaces. kind, token and length describe
// the token that peek last looked at, not necessarily the one p stands on after a skip.
struct walker {
  const char* p;  // next token
  token_kind kind;
  const char* token;
  uint32_t length;
};

// Classifies the token at w->p without consuming it; false at the end.
bool peek(walker* w) {
  while (*w->p == ' ') w->p++;
  if (!*w->p) return false;
  const char* end = strchr(w->p, ' ');
  uint32_t n = end ? (uint32_t)(end - w->p) : (uint32_t)strlen(w->p);
  w->token = w->p;
  w->length = n;
  // "(*who" is an OPEN whose token is the bare name who, length 3; "*who)" and "*)" are CLOSE;
  // anything else is a WORD. The name in a closing token is not compared with the opening one.
  if (n >= 2 && w->p[0] == '(' && w->p[1] == '*') {
    w->kind = OPEN;
    w->token += 2;
    w->length -= 2;
  } else if (n >= 2 && w->p[0] == '*' && w->p[n - 1] == ')') {
    w->kind = CLOSE;
  } else {
    w->kind = WORD;
  }
  return true;
}

void skip_token(walker* w) {
  // p must stand on the token, as peek leaves it; on a leading space the call would step over that
  // space only.
  const char* end = strchr(w->p, ' ');
  w->p = end ? end + 1 : w->p + strlen(w->p);
}

bool next_is(walker* w, token_kind kind) {
  // peek moves p over spaces, so p is put back. kind, token and length are not restored and now
  // describe the token looked at.
  const char* saved = w->p;
  bool yes = peek(w) && w->kind == kind;
  w->p = saved;
  return yes;
}

bool is_arg_name(const char* names, const char* token, uint32_t n) {
  for (const char* a = names; *a;) {
    const char* comma = strchr(a, ',');
    uint32_t m = comma ? (uint32_t)(comma - a) : (uint32_t)strlen(a);
    // Lengths are compared before bytes, so loc does not match location in a list such as
    // "who,location".
    if (m == n && memcmp(a, token, n) == 0) return true;
    if (!comma) break;
    a = comma + 1;
  }
  return false;
}

// Collects the arguments of a relation from its bracketed analysis and returns the number of
// values stored, not of names. With arg_text "who,where" and the text "(*who John Smith *who)
// (*where Paris *where)", names receives who and where, values receives "John Smith" and "Paris",
// each with its NUL, and the result is 2.
uint32_t walk_relation(const char* text, const char* arg_text, d_string* names, d_string* values, d_string* value) {
  walker w{text, WORD, nullptr, 0};
  bool inside = false;
  uint32_t depth = 0, count = 0;
  // A stack with one kind for each open group: 0 is an outermost argument, 1 a nested argument
  // with the same name as the argument opened last, 2 a nested argument with another name, 3 a
  // group inside an argument that is not one itself.
  uint8_t kinds[256];
  const char* last = nullptr;
  uint32_t last_length = 0;
  // Stores the pieces gathered in value as one entry and empties value for the next argument.
  auto end_value = [&]() {
    append_bytes_d_string(values, value->buf, value->len);
    append_char_d_string(values, 0);
    reset_d_string(value);
    count++;
  };
  // Stores the given run alone as an entry; whatever had been gathered in value is discarded.
  auto complete = [&](const char* run, uint32_t n) {
    append_bytes_d_string(values, run, n);
    append_char_d_string(values, 0);
    reset_d_string(value);
    count++;
  };
  // Takes the next token only if it is a CLOSE and pops one level for it; depth stays at 0 when
  // nothing is open.
  auto consume_close = [&]() {
    if (next_is(&w, CLOSE)) {
      peek(&w);
      skip_token(&w);
      if (depth > 0) depth--;
      return true;
    }
    return false;
  };
  while (peek(&w)) {
    if (w.kind == OPEN) {
      bool arg = is_arg_name(arg_text, w.token, w.length);
      // Groups outside an argument are not pushed, so depth counts from the outermost argument;
      // the inside test at CLOSE ignores their closing tokens in the same way.
      if (arg || inside) {
        if (depth >= sizeof kinds) break;  // nesting this deep is not a relation text
        uint8_t k = 3;
        if (arg) {
          inside = true;
          if (depth == 0) {
            k = 0;
          } else {
            k = last && last_length == w.length && memcmp(last, w.token, w.length) == 0 ? 1 : 2;
          }
          // A group that repeats the name of the argument before it adds no second entry to names.
          if (k != 1) {
            append_bytes_d_string(names, w.token, w.length);
            append_char_d_string(names, 0);
          }
          last = w.token;
          last_length = w.length;
        }
        kinds[depth++] = k;
      }
      skip_token(&w);
      continue;
    }
    if (w.kind == CLOSE) {
      skip_token(&w);
      // Sees the closing tokens that consume_close did not take. In "(*who John (*x Smith *x)
      // *who)" the last one arrives here, brings depth to 0 and stores "John Smith " including the
      // space added after the last piece.
      if (inside && depth > 0) {
        depth--;
        if (depth == 0) {
          end_value();
          inside = false;
        }
      }
      continue;
    }
    // A run of words up to the next bracket.
    const char* run = w.p;
    // Moves to the end of each word in turn, so the run keeps the spaces between its words but not
    // those after the last one.
    const char* run_end = w.p;
    while (peek(&w) && w.kind == WORD) {
      run_end = w.token + w.length;
      skip_token(&w);
    }
    uint32_t n = (uint32_t)(run_end - run);
    // Words that belong to no argument are dropped.
    if (!inside || depth == 0) continue;
    uint8_t k = kinds[depth - 1];
    // A kind 1 run is not gathered here, because the unwinding below stores it directly.
    if (k != 1) append_bytes_d_string(value, run, n);
    consume_close();
    if (depth > 0) {
      // The argument is still open, so a space separates this piece from one that may follow.
      append_char_d_string(value, ' ');
    } else {
      end_value();
      inside = false;
    }
    // Words of a nested argument also settle the levels around it. Kinds 1 and 2 are popped, with
    // their closing token if it comes next, until a level of kind 0 or 3 takes the run as its
    // value. In "(*who (*who John *who) *who)" the inner close is consumed above, depth is 1, and
    // the outer level stores "John" once.
    if (k == 1 || (k == 2 && depth > 0)) {
      bool unwound = false;
      while (depth > 0) {
        uint8_t level = kinds[depth - 1];
        unwound = true;
        if (level == 1 || level == 2) {
          if (!consume_close()) depth--;
          if (level == 2) complete(run, n);
          continue;
        }
        complete(run, n);
        break;
      }
      // Closes the level at which the unwinding stopped, unless another group opens first; that
      // level then stays on the stack.
      if (unwound && !next_is(&w, OPEN)) consume_close();
    }
    // consume_close may have ended the outermost argument without passing through the CLOSE
    // branch, so the flag is brought in line here.
    if (depth == 0) inside = false;
  }
  return count;
}

}  // namespace

// ---- lifetime

concepts_result* new_concepts_result(concepts* set) {
  // Zeroed memory matters for the failure path: members not created yet are null, not garbage,
  // when free_concepts_result goes over them.
  concepts_result* r = (concepts_result*)alloc_zeroed_mem(sizeof(concepts_result));
  if (!r) return nullptr;
  r->ref_count = 1;
  bool ok = true;
  if (set && set->tagger) {
    r->tagger_results = new_hntagger_results(set->tagger);
    r->tagger_results_wrapper = r->tagger_results ? wrap_hntagger_results(r->tagger_results) : nullptr;
    // A failure does not return at once. ok stays false, the chains below then allocate nothing
    // more, and the cleanup at the end deals with what exists.
    ok = r->tagger_results_wrapper != nullptr;
  }
  r->qx = new_qx_results();
  int_array** hundreds[] = {&r->order,          &r->overlapped_entries,        &r->overlapped_winners,
                            &r->relation_nb_args, &r->relation_lengths,        &r->relation_concepts,
                            &r->arg_info_offsets, &r->arg_terms,               &r->remapped_spans,
                            &r->remapped_overlapped_spans, &r->relevant};
  for (int_array** a : hundreds) ok = ok && (*a = new_int_array(100)) != nullptr;
  int_array** spans[] = {&r->arg_word_spans, &r->arg_byte_spans, &r->relation_word_spans, &r->relation_byte_spans};
  for (int_array** a : spans) ok = ok && (*a = new_int_array(200)) != nullptr;
  ok = ok && r->qx && (r->frequencies = new_hash_string(251, 0)) && (r->relation_args = new_array_2d(100)) &&
       (r->scores = new_float_array(100)) && (r->arg_infos = new_d_string(1000)) &&
       (r->info_override_index = new_int_array(10)) && (r->info_overrides = new_d_strings(10)) &&
       (r->replaced_text = new_d_string(100)) && (r->replaced_texts = new_d_strings(100));
  if (!ok) {
    // With the count below 2 and owner still 0, the call below gets past its checks and releases
    // the partly built record.
    r->ref_count = 0;
    free_concepts_result(r, 0);
    return nullptr;
  }
  return r;
}

void free_concepts_result(concepts_result* r, uint32_t owner) {
  // A call with an owner other than the recorded one does nothing, so the caller must pass the
  // same owner value the record holds.
  if (!r || r->owner != owner) return;
  // While other references remain, only the count goes down and the contents stay valid for them.
  if (r->ref_count >= 2) {
    r->ref_count--;
    return;
  }
  // The wrapper was made from tagger_results, so it is released first.
  free_htagger_results(r->tagger_results_wrapper, (int32_t)owner);
  free_hntagger_results(r->tagger_results, (int32_t)owner);
  free_qx_results(r->qx, 0);
  free_hash_string(r->frequencies);
  int_array* arrays[] = {r->order,          r->relation_concepts,   r->relation_nb_args,    r->relation_lengths,
                         r->arg_word_spans, r->arg_byte_spans,      r->relation_word_spans, r->relation_byte_spans,
                         r->arg_info_offsets, r->arg_terms,         r->remapped_spans,      r->remapped_overlapped_spans,
                         r->overlapped_entries, r->overlapped_winners, r->relevant,         r->info_override_index};
  for (int_array* a : arrays) free_array(a);
  if (r->relation_args) free_int_array_2d(r->relation_args);
  free_array(r->scores);
  free_d_string(r->arg_infos);
  free_d_string(r->replaced_text);
  free_d_strings(r->info_overrides, 0);
  free_d_strings(r->replaced_texts, 0);
  free_mem(r);
}

// ---- accessors

uint32_t get_nb_results_concepts_result(concepts_result* r) {
  if (!given(r, __func__)) return 0;
  return count_of(r);
}

uint32_t get_type_concepts_result(d_string* out, uint32_t i, concepts* set, concepts_result* r) {
  // out is emptied on a refused index as well, so it cannot show the name of an earlier result.
  // When the return value is above 1, reading out as a C string gives the first name only.
  if (!has_result(r, i, __func__)) {
    reset_d_string(out);
    return 0;
  }
  return types_of(out, i, set, r, false);
}

uint32_t get_full_type_concepts_result(d_string* out, uint32_t i, concepts* set, concepts_result* r) {
  if (!has_result(r, i, __func__)) {
    reset_d_string(out);
    return 0;
  }
  return types_of(out, i, set, r, true);
}

int32_t get_string_concepts_result(d_string* out, uint32_t i, concepts_result* r) {
  reset_d_string(out);
  if (!has_result(r, i, __func__)) return 0;
  if (r->tagger_results) {
    get_concept_text_hntagger_results(out, i, r->tagger_results);
    return 1;
  }
  uint32_t start, end;
  // Remapped spans are stored by result number, at 2i and 2i + 1, so the order array is not
  // consulted for them.
  if (r->remapped) {
    start = (uint32_t)get_int_array(r->remapped_spans, 2 * i);
    end = (uint32_t)get_int_array(r->remapped_spans, 2 * i + 1);
  } else {
    uint32_t entry = entry_of(r, i);
    if (is_match(r, entry)) {
      get_text_qx_results(out, entry, r->qx);
      return 1;
    }
    // The return value can be ignored because the test below refuses absent ends too.
    span_of_entry(&start, &end, entry, r, false);
  }
  const char* text = analysed_text(r);
  uint64_t length = strlen(text);
  // end is the offset of the last byte, not one past it: start 4 and end 6 copy three bytes, and
  // an end equal to the length is already outside.
  if (end < start || start == ABSENT || end == ABSENT || end >= length) return 0;
  set_n_d_string(out, text + start, end - start + 1);
  return 1;
}

int32_t get_info_concepts_result(d_string* out, uint32_t i, concepts_result* r) {
  reset_d_string(out);
  if (!has_result(r, i, __func__)) return 0;
  if (r->tagger_results) return 1;
  uint32_t entry = entry_of(r, i);
  // An override takes the place of a match's own info, and it is the only way a relation entry
  // gets any.
  if (r->has_info_overrides) {
    uint32_t k = (uint32_t)get_int_array(r->info_override_index, entry);
    // The value read for an entry beyond the array's size is not used, whatever it is.
    if (k != ABSENT && entry < r->info_override_index->size) {
      get_d_strings(out, r->info_overrides, k);
      return 1;
    }
  }
  // A relation without an override still returns 1, with out empty: the result exists but has no
  // info.
  if (is_match(r, entry)) get_info_qx_results(out, entry, r->qx);
  return 1;
}

int32_t get_position_concepts_result(uint32_t* start, uint32_t* end, uint32_t i, concepts_result* r) {
  if (!has_result(r, i, __func__)) return 0;
  // Tested before the tagger branch, so remapped spans take precedence for both sorts of result.
  if (r->remapped) {
    *start = (uint32_t)get_int_array(r->remapped_spans, 2 * i);
    *end = (uint32_t)get_int_array(r->remapped_spans, 2 * i + 1);
    return *start == ABSENT || *end == ABSENT ? 0 : 1;
  }
  if (r->tagger_results) {
    // A phrase whose offsets cannot be had reads as 0, 0 and still returns 1, whereas an absent
    // end of a match or relation returns 0.
    if (!get_concept_offsets_hntagger_results(r->tagger_results, i, start, end)) *start = *end = 0;
    return 1;
  }
  return span_of_entry(start, end, entry_of(r, i), r, false);
}

// Word positions come from the entry or the tagger even when r->remapped is set; only byte
// positions are remapped.
int32_t get_word_position_concepts_result(uint32_t* first, uint32_t* last, uint32_t i, concepts_result* r) {
  if (!has_result(r, i, __func__)) return 0;
  if (r->tagger_results) {
    if (!get_concept_span_hntagger_results(r->tagger_results, i, first, last)) *first = *last = 0;
    return 1;
  }
  return span_of_entry(first, last, entry_of(r, i), r, true);
}

float get_relevancy_concepts_result(uint32_t i, concepts_result* r) {
  if (!has_result(r, i, __func__)) return 0;
  if (i >= r->nb_results) return 0;  // a tagger-based set's phrases have no score
  float v = 0;
  get_float_array(r->scores, entry_of(r, i), &v);
  return v;
}

int32_t is_relevant_concepts_result(uint32_t i, concepts_result* r) {
  if (!has_result(r, i, __func__)) return 0;
  if (i >= r->nb_results) return 1;  // a tagger-based set's phrases are all relevant
  return get_int_array(r->relevant, entry_of(r, i));
}

int32_t get_by_relevancy_concepts_result(concepts_result* r) { return given(r, __func__) ? r->by_relevancy : 0; }

uint32_t get_frequency_concepts_result(const char* key, concepts_result* r) {
  if (!given(r, __func__) || !key) return 0;
  uint32_t v = find_hash_string(key, r->frequencies);
  // A key that was not counted has frequency 0; ABSENT does not reach the caller.
  return v == ABSENT ? 0 : v;
}

int32_t is_relation_concepts_result(uint32_t i, concepts* set, concepts_workspace*, concepts_result* r) {
  if (!has_result(r, i, __func__)) return 0;
  if (!set || !set->relation_index || r->tagger_results) return 0;
  uint32_t entry = entry_of(r, i);
  // Entries from nb_matches on answer 0 here; a result counts as a relation only when it is a
  // match whose concept is in relation_index.
  if (!is_match(r, entry)) return 0;
  d_string* name = new_d_string(64);
  if (!name) return 0;
  int32_t yes = 0;
  // relation_index is keyed by leaf name, so full is 0. With several names in the buffer, the
  // lookup uses the first.
  if (get_match_types_concepts_result(name, entry, set, r, 0) > 0)
    yes = find_hash_string(name->buf, set->relation_index) != ABSENT ? 1 : 0;
  free_d_string(name);
  return yes;
}

uint32_t get_relation_args_concepts_result(d_string* concept_names, d_string* arg_names, d_string* arg_values,
                                           uint32_t i, concepts* set, concepts_workspace*, concepts_result* r) {
  reset_d_string(concept_names);
  reset_d_string(arg_names);
  reset_d_string(arg_values);
  if (!has_result(r, i, __func__)) return 0;
  if (r->tagger_results) return 0;
  uint32_t entry = entry_of(r, i);
  if (entry == ABSENT || !is_match(r, entry) || !set) return 0;
  // Filled before the relation lookup, so concept_names can hold names although the function
  // returns 0.
  if (get_match_types_concepts_result(concept_names, entry, set, r, 0) == 0) return 0;
  // The value stored for a relation is an offset into relation_texts, where its comma-separated
  // argument names begin; walk_relation reads them from there.
  uint32_t offset = set->relation_index ? find_hash_string(concept_names->buf, set->relation_index) : ABSENT;
  if (offset == ABSENT || !set->relation_texts || offset >= set->relation_texts->len) return 0;
  d_string* relation = new_d_string(256);
  d_string* value = new_d_string(64);
  uint32_t count = 0;
  if (relation && value && get_analysis_qx_results(relation, entry, r->qx) && relation->len > 0)
    count = walk_relation(relation->buf, set->relation_texts->buf + offset, arg_names, arg_values, value);
  free_d_string(relation);
  free_d_string(value);
  return count;
}

uint32_t get_nb_overlapped_concepts_result(concepts_result* r) {
  if (!given(r, __func__)) return 0;
  return r->tagger_results ? 0 : r->nb_overlapped;
}

int32_t get_overlapped_position_concepts_result(uint32_t* start, uint32_t* end, uint32_t k, concepts_result* r) {
  if (!given(r, __func__)) return 0;
  if (r->tagger_results) {
    *start = *end = 0;
    return 0;
  }
  if (__builtin_expect(k >= r->nb_overlapped, 0)) {
    REPORT_ERROR(ERR_ERROR, "%s: overlapped match %u asked of %u", __func__, k, r->nb_overlapped);
    return 0;
  }
  if (r->remapped) {
    *start = (uint32_t)get_int_array(r->remapped_overlapped_spans, 2 * k);
    *end = (uint32_t)get_int_array(r->remapped_overlapped_spans, 2 * k + 1);
    return 1;
  }
  // overlapped_entries holds entry numbers, so no step through the order array is needed.
  return span_of_entry(start, end, (uint32_t)get_int_array(r->overlapped_entries, k), r, false);
}

int32_t get_token_analysis_concepts_result(d_string* tag, d_string* canonical, uint32_t k, concepts_result* r) {
  if (!given(r, __func__)) return 0;
  if (r->tagger_results) {
    const char* t = get_tag_hntagger_results(r->tagger_results, k);
    const char* c = get_canonical_hntagger_results(r->tagger_results, k);
    set_d_string(tag, t ? t : "");
    set_d_string(canonical, c ? c : "");
    return 1;
  }
  // This callee takes canonical before tag, the reverse of the parameter order here.
  return (int32_t)get_token_analysis_qx_results(canonical, tag, r->qx, k);
}

htagger_results* get_tagger_results_concepts_result(concepts_result* r) {
  return given(r, __func__) ? r->tagger_results_wrapper : nullptr;
}

token_list* get_tokens_concepts_result(concepts_result* r) {
  return given(r, __func__) && r->qx ? r->qx->tokens : nullptr;
}

const char* get_replaced_text_concepts_result(concepts_result* r) {
  // An empty text counts as none, and a null r gives null without a report.
  if (!r || !r->replaced_text || r->replaced_text->len == 0) return nullptr;
  return r->replaced_text->buf;
}

const char* get_replaced_text_of_concepts_result(concepts_result* r, uint32_t i) {
  if (!has_result(r, i, __func__)) return nullptr;
  uint32_t entry = entry_of(r, i);
  // The list is only as long as the highest entry given a text, so a later entry has none.
  if (entry > r->replaced_texts->max_index || entry >= r->replaced_texts->count) return nullptr;
  const char* text = get_d_strings(nullptr, r->replaced_texts, entry);
  // Empty strings are the padding that set_replaced_texts_concepts_result puts between entries, so
  // they too read as no text.
  return text && *text ? text : nullptr;
}

// Writes NB_RESULT and then one line for each result, for example
// "STRING=cat^TYPE=ANIMAL^INFO=NULL^START=0^END=2^IS_RELATION=0". A relation goes on with ^NB_ARGS
// and one ^name=value for each argument. The fields come from the accessors above, which reuse s,
// so each must be appended before the next call.
void get_text_concepts_result(d_string* out, concepts* set, concepts_workspace* workspace, concepts_result* r) {
  reset_d_string(out);
  if (!given(r, __func__)) return;
  uint32_t n = get_nb_results_concepts_result(r);
  append_printf_d_string(out, "NB_RESULT=%d", (int32_t)n);
  d_string* s = new_d_string(256);
  d_string* names = new_d_string(64);
  d_string* values = new_d_string(256);
  if (!s || !names || !values) {
    free_d_string(s);
    free_d_string(names);
    free_d_string(values);
    return;
  }
  for (uint32_t i = 0; i < n; i++) {
    append_d_string(out, "\nSTRING=");
    get_string_concepts_result(s, i, r);
    clean_into(out, s->buf);
    append_d_string(out, "^TYPE=");
    get_type_concepts_result(s, i, set, r);
    // Several types are separated by NULs in s, so only the first one is printed.
    append_d_string(out, s->buf);
    append_d_string(out, "^INFO=");
    get_info_concepts_result(s, i, r);
    append_d_string(out, s->len ? s->buf : "NULL");
    // An absent position is printed as the number 100000000, not left out.
    uint32_t start = ABSENT, end = ABSENT;
    get_position_concepts_result(&start, &end, i, r);
    append_printf_d_string(out, "^START=%d^END=%d", (int32_t)start, (int32_t)end);
    int32_t relation = is_relation_concepts_result(i, set, workspace, r);
    append_printf_d_string(out, "^IS_RELATION=%d", relation);
    if (relation != 1) continue;
    uint32_t nb = get_relation_args_concepts_result(s, names, values, i, set, workspace, r);
    append_printf_d_string(out, "^NB_ARGS=%d", (int32_t)nb);
    // names and values hold NUL-terminated entries one after the other, and each cursor moves past
    // the NUL of the entry it printed. The comparisons with the lengths leave a side empty once
    // its list has run out, so the two lists need not be equally long.
    const char* name = names->buf;
    const char* value = values->buf;
    for (uint32_t k = 0; k < nb; k++) {
      append_char_d_string(out, '^');
      if (name < names->buf + names->len) {
        clean_into(out, name);
        name += strlen(name) + 1;
      }
      append_char_d_string(out, '=');
      if (value < values->buf + values->len) {
        clean_into(out, value);
        value += strlen(value) + 1;
      }
    }
  }
  free_d_string(s);
  free_d_string(names);
  free_d_string(values);
}

// Defines one public accessor for each attribute table; #fn passes the accessor's own name on for
// reports.
#define ATTRIBUTE_ACCESSOR(fn, table) \
  const char* fn(uint32_t i, concepts* set, concepts_result* r) { return attribute(table, i, set, r, #fn); }
ATTRIBUTE_ACCESSOR(get_description_concepts_result, CONCEPTS_ATTR_DESCRIPTION)
ATTRIBUTE_ACCESSOR(get_unique_id_concepts_result, CONCEPTS_ATTR_UNIQUE_ID)
ATTRIBUTE_ACCESSOR(get_comments_concepts_result, CONCEPTS_ATTR_COMMENTS)
ATTRIBUTE_ACCESSOR(get_related_links_concepts_result, CONCEPTS_ATTR_RELATED_LINKS)
ATTRIBUTE_ACCESSOR(get_author_concepts_result, CONCEPTS_ATTR_AUTHOR)
ATTRIBUTE_ACCESSOR(get_creation_date_concepts_result, CONCEPTS_ATTR_CREATION_DATE)
ATTRIBUTE_ACCESSOR(get_modification_date_concepts_result, CONCEPTS_ATTR_MODIFICATION_DATE)
ATTRIBUTE_ACCESSOR(get_rule_status_concepts_result, CONCEPTS_ATTR_RULE_STATUS)
ATTRIBUTE_ACCESSOR(get_query_concepts_result, CONCEPTS_ATTR_QUERY)
ATTRIBUTE_ACCESSOR(get_thesaurus_concepts_result, CONCEPTS_ATTR_THESAURUS)
#undef ATTRIBUTE_ACCESSOR

void set_replaced_texts_concepts_result(concepts_result* r, concepts*, hash_long* positions,
                                        d_strings* replaced_texts) {
  if (!r || !positions || !replaced_texts) return;
  for (uint32_t i = 0; i < r->nb_results; i++) {
    uint32_t start = ABSENT, end = ABSENT;
    get_position_concepts_result(&start, &end, i, r);
    // positions maps a start offset to an index in the given texts. A result whose start is not a
    // key keeps what it had.
    uint32_t n = find_hash_long(start, positions);
    if (n == ABSENT) continue;
    uint32_t entry = entry_of(r, i);
    // Entries between the last stored one and this one read as empty.
    while (r->replaced_texts->count < entry) append_d_strings(r->replaced_texts, "");
    const char* text = get_d_strings(nullptr, replaced_texts, n);
    // After the padding the count is at least entry: when equal the text is appended, when greater
    // the slot exists and is overwritten. This also works when the order array visits entries out
    // of sequence.
    if (r->replaced_texts->count == entry)
      append_d_strings(r->replaced_texts, text);
    else
      set_d_strings(r->replaced_texts, entry, text);
  }
}

uint32_t get_match_types_concepts_result(d_string* out, uint32_t entry, concepts* set, concepts_result* r,
                                         uint32_t full) {
  reset_d_string(out);
  qx_results* q = r ? r->qx : nullptr;
  if (!q || !set || entry >= q->nb_matches) return 0;
  // concept_index gives the place in concept_ids where this match's run starts; the run goes on to
  // LIST_END or to the end of the used part.
  uint32_t start = (uint32_t)get_int_array(q->concept_index, entry);
  if (start == ABSENT) return 0;
  uint32_t count = 0;
  for (uint32_t k = start; k < q->concept_ids_used; k++) {
    uint32_t id = (uint32_t)get_int_array(q->concept_ids, k);
    if (id == LIST_END) break;
    const char* name = match_concept_name(set, id, full != 0);
    // An id without a name is left out of both the text and the count.
    if (!name) continue;
    uint64_t before = out->len;
    uint64_t n = strlen(name);
    // Each name keeps its NUL; the length leaves out the last one.
    append_bytes_d_string(out, name, n + 1);
    // Fewer bytes than asked for means the append failed, so the loop stops and count covers only
    // names stored whole.
    if (out->len != before + n + 1) break;
    count++;
  }
  // Only the length drops; the NUL itself stays in the buffer. The names "A" and "BC" take five
  // bytes, leave len at 4 and return 2.
  if (out->len) out->len--;
  return count;
}
