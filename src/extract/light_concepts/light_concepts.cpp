/*
 * Finds named concepts in a text and reports where they stand, as token numbers and as byte
 * offsets. A light_concepts object holds an optional tokenizer, pattern dictionary and automaton,
 * and tables that map each pattern to its concept names; it is read and written in a fixed member
 * order. Matching runs the dictionary over the tokens joined by slashes and the automaton over the
 * raw text, then turns each accepted pattern into one record per concept. The result object keeps
 * its buffers from call to call, and its parallel arrays are valid up to its count.
 */
#include "extract/light_concepts/light_concepts.h"

#include <stdlib.h>
#include <string.h>

#include "automata/fsobject/fso_match.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "patterns/fpat/fpat.h"
#include "tokenizers/sentence/token_list.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "base/array/array_put.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/static_tables/static_d_strings.h"
#include "base/static_tables/static_int_lists.h"
#include "base/stream/stream.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"

namespace {

// Reader and writer share these words. A word that differs from the marker is taken as an absent
// member, so after changing one, the reader would go on into the member's own bytes in files
// already written.
constexpr uint32_t kTokenizerMark = 8872393;
constexpr uint32_t kDictionaryMark = 23984738;
constexpr uint32_t kAutomatonMark = 543;

// Serves objects that were read halfway: members not yet set are null and are skipped. It looks at
// no reference count, so callers decide that first.
void destroy(light_concepts* s) {
  if (s->tokenizer) free_tokenizer_o(s->tokenizer, 0);
  if (s->concept_names) free_static_d_strings(s->concept_names, s->concept_names->owner);
  free_mem(s->pattern_concept_counts);
  if (s->pattern_concepts) free_static_int_lists(s->pattern_concepts, s->pattern_concepts->owner);
  if (s->dictionary) free_fpat(s->dictionary, 0);
  if (s->automaton) release_or_destroy_fso(s->automaton);
  free_mem(s);
}

// Reader failures are located at the reader, whichever helper finds them.
void report_read(const char* text) {
  report_located_error(ERR_ERROR, __FILE__, __LINE__, "read_light_concepts", new_printf_d_string("%s", text));
}

int32_t bad_body(light_concepts* s) {
  report_read("Incorrect file type");
  destroy(s);
  return 0;
}

// The word before an optional member: its marker (true) or another word
// (false). A stream that ends there is reported.
bool marked(FILE* f, uint32_t mark, bool* ok) {
  uint32_t w = 0;
  if (!read_uint32_checked_stream(f, &w)) {
    report_read("Incorrect file type");
    *ok = false;
  }
  // A false result means absent or failed, and ok tells which. An ok that was already false is
  // left so.
  return *ok && w == mark;
}

void destroy_result(light_concepts_result* r) {
  if (r->tokens) free_token_list(r->tokens, r->tokens_tokenizer, r->tokens->owner);
  if (r->names) free_d_strings(r->names, r->names->owner);
  int_array* arrays[] = {r->start_tokens, r->end_tokens, r->start_bytes, r->end_bytes, r->byte_map,
                         r->offset_map,   r->spans,      r->values,      r->triples};
  for (int_array* a : arrays)
    if (a) free_array(a);
  if (r->joined) free_d_string(r->joined);
  free_mem(r);
}

bool add_record(light_concepts_result* r, const char* name, int32_t st, int32_t et, int32_t sb, int32_t eb) {
  uint32_t k = r->count;
  // A text gives thousands of records: the entries the arrays hold already
  // are written inline.
  if (!set_d_strings(r->names, k, name) || !put_int_array(r->start_tokens, k, st) ||
      !put_int_array(r->end_tokens, k, et) || !put_int_array(r->start_bytes, k, sb) ||
      !put_int_array(r->end_bytes, k, eb))
    return false;
  // The count goes up after the name and the four numbers are stored, so a failure halfway leaves
  // a record that lies beyond the count and is not seen.
  r->count = k + 1;
  return true;
}

// One record per concept of pattern, in list order.
bool add_pattern(light_concepts_result* r, light_concepts* s, uint32_t pattern, int32_t st, int32_t et, int32_t sb,
                 int32_t eb) {
  // An unknown pattern is no failure. Callers subtract 1 from the matcher's value, so a value of 0
  // arrives here as 4294967295 and is passed over too.
  if (pattern >= s->pattern_count) return true;
  uint32_t n = s->pattern_concept_counts[pattern];
  for (uint32_t j = 0; j < n; j++) {
    const char* name = get_static_d_strings(get_static_int_lists(s->pattern_concepts, pattern, j), s->concept_names);
    if (!add_record(r, name ? name : "", st, et, sb, eb)) return false;
  }
  return true;
}

int compare_triples(const void* a, const void* b) {
  const int32_t* x = (const int32_t*)a;
  const int32_t* y = (const int32_t*)b;
  // Sorts by pattern, then by start, then by end with the longer span first: (0,5) comes before
  // (0,3), so the spans that lie inside another one of their pattern come after it.
  if (x[2] != y[2]) return x[2] < y[2] ? -1 : 1;
  if (x[0] != y[0]) return x[0] < y[0] ? -1 : 1;
  if (x[1] != y[1]) return x[1] > y[1] ? -1 : 1;
  return 0;
}

}  // namespace

// ---- the object

light_concepts* new_light_concepts(void) { return (light_concepts*)alloc_zeroed_mem(sizeof(light_concepts)); }

light_concepts* read_light_concepts(FILE* f) {
  uint32_t tag = 0;
  uint32_t v = read_header_stream(f, &tag);
  if (tag != LIGHT_CONCEPTS_TYPE) {
    report_read("Incorrect file type");
    return nullptr;
  }
  if (v != LIGHT_CONCEPTS_VERSION) {
    report_read("Unknown version");
    return nullptr;
  }
  light_concepts* s = new_light_concepts();
  if (!s) return nullptr;
  bool ok = true;
  // Member readers report their own failures; a failed member ends the read.
  if (marked(f, kTokenizerMark, &ok) && !(s->tokenizer = read_tokenizer_o(f))) ok = false;
  if (ok && marked(f, kDictionaryMark, &ok) && !(s->dictionary = read_fpat(f))) ok = false;
  if (ok && marked(f, kAutomatonMark, &ok) && !(s->automaton = read_internal_fsobject(f))) ok = false;
  if (!ok) {
    destroy(s);
    return nullptr;
  }
  if (!read_uint32_checked_stream(f, &s->concept_count)) return bad_body(s), nullptr;
  if (!(s->concept_names = read_static_d_strings(f))) {
    destroy(s);
    return nullptr;
  }
  if (!read_uint32_checked_stream(f, &s->pattern_count)) return bad_body(s), nullptr;
  uint32_t p = s->pattern_count;
  if (p) {
    // Read as the bytes arrive: a count from a stream of unknown length is
    // honoured only as far as the stream really holds it.
    uint8_t* b = (uint8_t*)read_alloc_stream(f, (uint64_t)p * 4, (uint64_t)p * 4);
    if (!b) return bad_body(s), nullptr;
    s->pattern_concept_counts = (uint32_t*)b;
    // The four bytes of each count are joined lowest first, whatever the host's byte order: 2, 1,
    // 0, 0 gives 2 + 256 = 258. It is done in place, since entry k overwrites just the bytes it
    // was read from.
    for (uint32_t k = 0; k < p; k++)
      s->pattern_concept_counts[k] =
          (uint32_t)b[4 * k] | (uint32_t)b[4 * k + 1] << 8 | (uint32_t)b[4 * k + 2] << 16 | (uint32_t)b[4 * k + 3] << 24;
  }
  s->pattern_concepts = read_static_int_lists(f);
  if (!s->pattern_concepts || s->pattern_concepts->list_count != p) return bad_body(s), nullptr;
  // Every pattern's list must hold its concepts: matching reads them unchecked.
  for (uint32_t k = 0; k < p; k++)
    if (s->pattern_concept_counts[k] > get_length_static_int_lists(s->pattern_concepts, k))
      return bad_body(s), nullptr;
  return s;
}

void write_light_concepts(FILE* f, light_concepts* s) {
  write_header_stream(f, LIGHT_CONCEPTS_TYPE, LIGHT_CONCEPTS_VERSION);
  if (s->tokenizer) {
    write_uint32_stream(f, kTokenizerMark);
    write_body_tokenizer_o(s->tokenizer, f);
  } else {
    write_uint32_stream(f, QB_ABSENT);
  }
  if (s->dictionary) {
    write_uint32_stream(f, kDictionaryMark);
    write_fpat(f, s->dictionary);
  } else {
    write_uint32_stream(f, QB_ABSENT);
  }
  if (s->automaton && s->automaton->write) {
    write_uint32_stream(f, kAutomatonMark);
    s->automaton->write(s->automaton, f);
  } else {
    write_uint32_stream(f, QB_ABSENT);
  }
  write_uint32_stream(f, s->concept_count);
  if (s->concept_names) {
    write_static_d_strings(f, s->concept_names);
  } else {
    // The reader expects a name table at this place, so a missing one is written as an empty
    // table: its header and two zeros.
    write_header_stream(f, STATIC_D_STRINGS_TYPE, STATIC_D_STRINGS_VERSION);
    write_uint32_stream(f, 0);
    write_uint32_stream(f, 0);
  }
  write_uint32_stream(f, s->pattern_count);
  for (uint32_t k = 0; k < s->pattern_count; k++)
    write_uint32_stream(f, s->pattern_concept_counts ? s->pattern_concept_counts[k] : 0);
  if (s->pattern_concepts) {
    write_static_int_lists(f, s->pattern_concepts);
  } else {
    write_header_stream(f, STATIC_INT_LISTS_TYPE, STATIC_INT_LISTS_VERSION);
    write_uint32_stream(f, 0);
    write_uint32_stream(f, 0);
  }
}

void free_light_concepts(light_concepts* s, int32_t owner) {
  if (!s || s->owner != owner) return;
  // A count of 0, as a new object has, and a count of 1 both stand for the last holder and lead to
  // the release below.
  if (s->refcount > 1) {
    s->refcount--;
    return;
  }
  destroy(s);
}

// ---- matching

light_concepts_result* new_light_concepts_result(void) {
  light_concepts_result* r = (light_concepts_result*)alloc_zeroed_mem(sizeof(light_concepts_result));
  if (!r) return nullptr;
  r->names = new_d_strings(16);
  r->start_tokens = new_int_array(16);
  r->end_tokens = new_int_array(16);
  r->start_bytes = new_int_array(16);
  r->end_bytes = new_int_array(16);
  r->joined = new_d_string(256);
  r->byte_map = new_int_array(256);
  r->offset_map = new_int_array(256);
  r->spans = new_int_array(32);
  r->values = new_int_array(16);
  r->triples = new_int_array(48);
  // The allocations are tested together; the zeroed result lets destroy_result free whichever
  // succeeded. The token list is made later, at the first match that needs it.
  if (!r->names || !r->start_tokens || !r->end_tokens || !r->start_bytes || !r->end_bytes || !r->joined ||
      !r->byte_map || !r->offset_map || !r->spans || !r->values || !r->triples) {
    destroy_result(r);
    return nullptr;
  }
  return r;
}

void free_light_concepts_result(light_concepts_result* r, int32_t owner) {
  if (!r || r->owner != owner) return;
  if (r->refcount > 1) {
    r->refcount--;
    return;
  }
  destroy_result(r);
}

// Drops matches that lie inside another match of the same pattern and moves the rest to the front
// of t, sorted by pattern and start. For one pattern, (0,9), (2,4), (3,12) keeps the first and
// third: the second lies within (0,9), while (3,12) overlaps it but reaches further.
uint32_t filter_matches_light_concepts(int32_t* t, uint32_t n) {
  if (n < 2) return n;
  qsort(t, n, 3 * sizeof(int32_t), compare_triples);
  // A dropped triple is marked by a start of -1 (starts are byte offsets).
  uint32_t ref = 0;
  // ref is the last triple not dropped; it stays put when b is dropped, so later ones are still
  // measured against the longer span.
  for (uint32_t k = 1; k < n; k++) {
    int32_t* a = t + 3 * ref;
    int32_t* b = t + 3 * k;
    int32_t ref_start = a[0];
    if (b[2] != a[2]) {
      // Overlaps are resolved within one pattern: the last match of the
      // pattern sorted before must not drop or be dropped by this one.
      ref = k;
    } else if (b[1] > a[1]) {
      if (b[0] <= ref_start) a[0] = -1;
      ref = k;
    } else if (b[1] < a[1]) {
      if (b[0] >= ref_start) b[0] = -1;
      else ref = k;
    } else if (b[0] > ref_start) {
      b[0] = -1;
    } else {
      if (b[0] < ref_start) a[0] = -1;
      ref = k;  // identical spans are both kept
    }
  }
  uint32_t kept = 0;
  for (uint32_t k = 0; k < n; k++) {
    if (t[3 * k] < 0) continue;
    if (kept != k) memmove(t + 3 * kept, t + 3 * k, 3 * sizeof(int32_t));
    kept++;
  }
  return kept;
}

namespace {

// The token written at offset o of the framed text "/" + joined + "/" (o is
// not a separator, so 0 < o < length - 1).
int32_t framed_token(const light_concepts_result* r, uint32_t o) { return get_int_array(r->offset_map, o - 1); }

int32_t byte_token(const light_concepts_result* r, int32_t b, uint32_t tokens) {
  // Without tokens the byte map is empty and tokens - 1 would wrap round, so this has to come
  // first.
  if (tokens == 0) return (int32_t)QB_ABSENT;
  if (b < 0) return 0;
  // The map covers the bytes up to the last token's end; later bytes follow it.
  if ((uint32_t)b > get_end_token_list(r->tokens, tokens - 1)) return (int32_t)tokens - 1;
  return get_int_array(r->byte_map, (uint32_t)b);
}

}  // namespace

// Returns 1 when the run was complete, even if it found nothing or had no text, dictionary or
// automaton to work with, and 0 for a null result or a failed step. Records of an earlier text are
// dropped before the object and the text are checked.
int32_t match_light_concepts(light_concepts_result* r, const char* text, light_concepts* s, void*, int32_t flag) {
  if (!r) return 0;
  r->count = 0;
  clear_d_strings(r->names);
  if (!s || !text) return 1;
  if (!s->dictionary && !s->automaton) return 1;
  // A token list can be used again with the tokenizer that filled it; for another one it is
  // released with its old tokenizer and made anew.
  if (r->tokens && r->tokens_tokenizer != s->tokenizer) {
    free_token_list(r->tokens, r->tokens_tokenizer, r->tokens->owner);
    r->tokens = nullptr;
  }
  uint32_t tokens = 0;
  if (s->tokenizer) {
    if (!r->tokens && !(r->tokens = new_token_list())) return 0;
    r->tokens_tokenizer = s->tokenizer;
    tokens = fill_token_list(r->tokens, text, s->tokenizer);
  }
  clear_int_array(r->byte_map);
  clear_int_array(r->offset_map);
  set_d_string(r->joined, "/");
  if (tokens) {
    if (!join_tokens_with_positions_token_list(r->joined, r->byte_map, r->offset_map, nullptr, r->tokens, nullptr,
                                               nullptr))
      return 0;
    // The joined text is framed by slashes; the offset map keeps joined offsets.
    d_string* j = r->joined;
    // Room for two slashes and the closing NUL. The text a/b becomes /a/b/, so its b moves from
    // offset 2 to 3, and framed_token takes the 1 off again.
    if (!reserve_d_string(j, j->len + 3)) return 0;
    memmove(j->buf + 1, j->buf, j->len + 1);
    j->buf[0] = '/';
    j->buf[j->len + 1] = '/';
    j->buf[j->len + 2] = 0;
    j->len += 2;
  }
  bool ok = true;
  if (s->dictionary && tokens) {
    uint32_t n = match_fpat(r->spans, nullptr, r->values, r->joined->buf, s->dictionary, flag == 0 ? 1 : 0);
    for (uint32_t m = 0; ok && m < n; m++) {
      // The slashes at either end of a match belong to no token: a match of
      // slashes alone spans none and gives nothing.
      uint32_t first = (uint32_t)get_int_array(r->spans, 2 * m);
      uint32_t last = (uint32_t)get_int_array(r->spans, 2 * m + 1);
      uint32_t len = (uint32_t)r->joined->len;
      // On /a/b/, a match from 0 to 2 shrinks to 1 and 1, the token a. The second loop stops at
      // first, so it cannot empty the span.
      if (last >= len) last = len - 1;
      while (first <= last && r->joined->buf[first] == '/') first++;
      while (last > first && r->joined->buf[last] == '/') last--;
      if (first > last) continue;
      int32_t st = framed_token(r, first), et = framed_token(r, last);
      int32_t sb = (int32_t)get_start_token_list(r->tokens, (uint32_t)st);
      int32_t eb = (int32_t)get_end_token_list(r->tokens, (uint32_t)et);
      ok = add_pattern(r, s, (uint32_t)get_int_array(r->values, m) - 1, st, et, sb, eb);
    }
  }
  if (ok && s->automaton) {
    // The automaton reads the raw text, so its spans are byte offsets already and it works without
    // tokens. Spans and values can be overwritten, as the dictionary's matches have become
    // records.
    uint32_t n = find_matches_with_values_fso(r->spans, r->values, text, s->automaton, FSO_MATCH_LONGEST);
    if (n && !reserve_int_array(r->triples, 3 * n)) return 0;
    for (uint32_t m = 0; ok && m < n; m++) {
      ok = set_int_array(r->triples, 3 * m, get_int_array(r->spans, 2 * m)) &&
           set_int_array(r->triples, 3 * m + 1, get_int_array(r->spans, 2 * m + 1)) &&
           set_int_array(r->triples, 3 * m + 2, get_int_array(r->values, m) - 1);
    }
    // The filter is applied to the automaton's matches alone; their records follow the
    // dictionary's, ordered by pattern and start rather than by place in the text.
    uint32_t kept = ok ? filter_matches_light_concepts(r->triples->items, n) : 0;
    for (uint32_t m = 0; ok && m < kept; m++) {
      const int32_t* t = r->triples->items + 3 * m;
      ok = add_pattern(r, s, (uint32_t)t[2], byte_token(r, t[0], tokens), byte_token(r, t[1], tokens), t[0], t[1]);
    }
  }
  return ok ? 1 : 0;
}
