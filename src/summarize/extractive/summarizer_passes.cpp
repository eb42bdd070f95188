// The summarizer's passes: sentences and paragraphs, concepts, weights, marks.
#include "summarize/extractive/summarizer_passes.h"

#include <ctype.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cjk/universal_tagger/uhtagger_items.h"
#include "encoding/chmap/chmap_convert.h"
#include "termlookup/clmatcher/clmatcher.h"
#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_string.h"
#include "containers/pool/scratch_pool.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "base/array/array_2d.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/dstrings/d_ustring.h"
#include "base/shared/shared_bodies.h"
#include "extract/concepts/concepts.h"
#include "extract/concepts/concepts_context.h"
#include "extract/concepts/concepts_extract.h"
#include "extract/concepts/concepts_result.h"
#include "summarize/extractive/summarizer.h"
#include "summarize/extractive/summarizer_input.h"
#include "summarize/extractive/summarizer_records.h"
#include "tokenizers/case/accentuated_char.h"

namespace {

// Compared with find_hash_string results to tell that a class string is not in a table.
// count_top_concept also uses it as the upper bound for alphabet ids.
constexpr uint32_t kAbsent = 100000000;
// Fills both halves of the pair stored after the last paragraph, so the paragraphs array has a
// closing entry that no sentence number is meant to equal.
constexpr uint32_t kEnd = 100000001;
constexpr uint32_t kUtf8 = 85;

// A carriage return is not blank here, so it is not trimmed from the front of a sentence and
// counts as a visible byte in split_words.
bool blank(char c) { return c == '\t' || c == '\n' || c == ' '; }

// The array holds signed values. The casts here and in set_weight carry the unsigned weights,
// including the special SUMMARIZER_MUST and SUMMARIZER_NEVER, through it unchanged.
uint32_t weight_at(sentence_table* t, uint32_t i) { return (uint32_t)get_int_array(t->weights, i); }
void set_weight(sentence_table* t, uint32_t i, uint32_t w) { set_int_array(t->weights, i, (int32_t)w); }

// Scratch objects of one pass, given back at its end.
struct scratch {
  summarizer_engine* e;
  d_string* strings[4] = {};
  int_array* ints[2] = {};
  // Takes the objects from the engine's pool, so engine must not be null. There is no destructor:
  // each way out of a pass has to call give_back, also when ok() is false, because some of the
  // objects may have been obtained.
  explicit scratch(summarizer_engine* engine) : e(engine) {
    for (d_string*& s : strings) s = get_tmp_d_string(e->scratch);
    for (int_array*& a : ints) a = take_int_array_scratch_pool(e->scratch);
  }
  bool ok() const {
    for (d_string* s : strings)
      if (!s) return false;
    for (int_array* a : ints)
      if (!a) return false;
    return true;
  }
  // Skips the entries that could not be obtained, so it works after a partly failed construction.
  // It does not clear the pointers and must run once only.
  void give_back() {
    for (d_string* s : strings)
      if (s) release_tmp_d_string(e->scratch, s);
    for (int_array* a : ints)
      if (a) recycle_int_array_scratch_pool(e->scratch, a);
  }
};

// The concept matches of one text: class strings (NUL-separated) and spans.
struct matches {
  // The pointers refer to the caller's scratch objects and own nothing. The next call of match
  // with the same scratch overwrites what they show.
  uint32_t n = 0;
  const char* classes = nullptr;
  int_array* spans = nullptr;
  int_array* tokens = nullptr;
};

// Matches against a lower-case copy, so class lookups do not depend on case. Callers apply the
// returned spans to the original text, which requires that lowering keeps byte positions. The
// outputs are emptied first because the same scratch serves one sentence after another.
matches match(clmatcher* m, const char* text, d_string* lower, d_string* classes, int_array* tokens, int_array* spans) {
  matches out;
  tolower_d_string_case(lower, text);
  reset_d_string(classes);
  clear_int_array(tokens);
  clear_int_array(spans);
  out.n = match_clmatcher(tokens, spans, classes, lower->buf, 1, m);
  // Read only after the matcher has run, since filling the string may move its buffer.
  out.classes = classes->buf;
  out.spans = spans;
  out.tokens = tokens;
  return out;
}

// The next class string of a NUL-separated list (cursor advanced).
const char* next_class(const char** cursor, const char* end) {
  const char* c = *cursor;
  // An exhausted list yields "" and leaves the cursor where it is, so asking for more strings than
  // the list holds does not read past its end.
  if (c >= end) return "";
  *cursor = c + strlen(c) + 1;
  return c;
}

// The concepts run of one caller: its default context, workspace and result.
struct concept_run {
  concepts_context* context = nullptr;
  concepts_workspace* work = nullptr;
  concepts_result* result = nullptr;
  concept_run() = default;
  explicit concept_run(concepts* set) { start(set); }
  // Any of the three may come back null. Callers test ok() before extracting and call release in
  // either case.
  void start(concepts* set) {
    context = get_default_context_concepts(set);
    work = new_concepts_workspace();
    result = new_concepts_result(set);
  }
  bool ok() const { return context && work && result; }
  void release() {
    // The result is freed under the owner key it carries, the other two under key 0. Null members
    // are skipped, so a run that started only partly can be released.
    if (result) free_concepts_result(result, result->owner);
    if (work) free_concepts_workspace(work, 0);
    if (context) free_concepts_context(context, 0);
  }
};

// Sentence numbers are inclusive and stored as pairs: paragraph 1 covering sentences 3 to 5 puts 3
// in slot 2 and 5 in slot 3.
void add_paragraph(sentence_table* t, uint32_t first, uint32_t last) {
  const uint32_t p = t->paragraph_count;
  set_int_array(t->paragraphs, 2 * p, (int32_t)first);
  set_int_array(t->paragraphs, 2 * p + 1, (int32_t)last);
  t->paragraph_count = p + 1;
}

// Keeps texts, starts, ends and lengths parallel, so one sentence number indexes them all. The
// count goes up last, after the four entries are written.
void add_sentence(sentence_table* t, const char* bytes, uint32_t n, uint32_t start, uint32_t end, uint32_t length) {
  const uint32_t i = t->count;
  // The list was emptied for the document: the new entry is number i.
  append_n_d_strings(t->texts, bytes, n);
  set_int_array(t->starts, i, (int32_t)start);
  set_int_array(t->ends, i, (int32_t)end);
  set_int_array(t->lengths, i, (int32_t)length);
  t->count = i + 1;
}

// Splits on a UTF-16 copy of the document and stores each sentence as UTF-8. The starts, ends and
// lengths recorded here therefore count UTF-16 units, while split_words records byte positions. On
// return first is the first sentence not yet in a paragraph.
void split_cjk(sentence_table* t, summarizer* s, summarizer_input* in, summarizer_engine* e, d_string* utf8,
               uint32_t* first) {
  d_ustring* units = e->units;
  clear_d_ustring(units);
  touni16_map_chmap(units, in->text->buf, (uint32_t)in->text->len, in->encoding, s->maps);
  if (!units->units) return;
  sentence_reader_utf16* r = new_sentence_reader_uc_htagger(nullptr);
  if (!r) return;
  const uint16_t* u = units->units;
  const uint32_t n = units->length;
  for (sentence_reader_utf16* k = first_sentence_with_ends_utf16(r, u); k; k = next_sentence_with_ends_utf16(r, u)) {
    // Ends are inclusive, so a sentence of one unit has end equal to start. Only a span with no
    // units is skipped.
    if (k->end + 1 <= k->start) continue;
    fromuni16_with_len_map_chmap(utf8, nullptr, u + k->start, k->end - k->start + 1, kUtf8, s->maps);
    const uint32_t m = t->count;
    add_sentence(t, utf8->buf, (uint32_t)utf8->len, k->start, k->end, k->end - k->start + 1);
    // Two line feeds among the next ten units end the paragraph.
    uint32_t feeds = 0;
    // For a sentence ending at unit 40 this looks at units 41 to 50, stopping early at the end of
    // the text or at a zero unit.
    for (uint32_t x = k->end + 1; x < n && x <= k->end + 10 && u[x]; x++)
      if (u[x] == '\n') feeds++;
    // Sentence m, just added, closes the paragraph, and the next one opens at m + 1. If no further
    // sentence follows, first equals the count and the caller adds nothing.
    if (feeds >= 2) {
      add_paragraph(t, *first, m);
      *first = m + 1;
    }
  }
  free_sentence_reader_utf16(r);
}

void split_words(sentence_table* t, summarizer* s, summarizer_input* in, summarizer_engine* e, uint32_t* first) {
  tokenizer_o* tok = s->sentence_tokenizer;
  const char* text = in->text->buf;
  const uint64_t len = in->text->len;
  sentence_state* st = new_state_for_tokenizer_sentence_tkzo(tok);
  if (!st) return;
  static const char* const dropped[] = {"Copyright 1", "Copyright 2", "Copyright,", "COPYRIGHT"};
  for (sentence_state* k = first_sentence_words_tkzo(st, text, tok, e->light_scratch); k;
       k = next_sentence_words_tkzo(st, text, tok, e->light_scratch)) {
    // The end is inclusive, so an end equal to the text length would already lie outside the text.
    if (k->end >= len || k->start > k->end) continue;
    uint32_t start = k->start;
    // The length is taken before the front is trimmed. A sentence reported at 10 to 49 with two
    // leading blanks gets start 12 and length 40, although its stored text has 38 bytes.
    const uint32_t end = k->end, length = end - k->start + 1;
    // Drops two single quotes left at the front when a space or line feed follows them. The test
    // start + 2 <= end keeps the third byte read inside the sentence.
    if (text[start] == '\'' && start + 2 <= end && text[start + 1] == '\'' &&
        (text[start + 2] == ' ' || text[start + 2] == '\n'))
      start += 2;
    while (start <= end && blank(text[start])) start++;
    if (start > end) continue;
    bool drop = false;
    // Compares only the front of the trimmed sentence and respects case, so a notice that appears
    // later in a sentence does not drop it.
    for (const char* p : dropped) {
      const size_t n = strlen(p);
      if (end - start + 1 >= n && strncmp(text + start, p, n) == 0) drop = true;
    }
    uint32_t visible = 0;
    for (uint32_t x = start; x <= end; x++)
      if (!blank(text[x])) visible++;
    // Sentences with fewer than 20 non-blank bytes are left out. A skipped sentence gets no number
    // and does not reach the paragraph check below.
    if (drop || visible < 20) continue;
    const uint32_t i = t->count;
    add_sentence(t, text + start, end - start + 1, start, end, length);
    // A line feed before the next capital ends a paragraph of six or more.
    const char c = end + 1 < len ? text[end + 1] : 0;
    // A lower-case letter directly after the sentence means the text runs on, so no break is
    // sought. For the last sentence c is 0, and split_sentences_summarizer closes the open
    // paragraph.
    if (c && !(c >= 'a' && c <= 'z')) {
      uint32_t feeds = 0;
      // Passes over digits, punctuation and blanks and stops at the first ASCII letter of either
      // case, counting the line feeds on the way.
      for (uint64_t x = end + 1; x < len; x++) {
        const char b = text[x];
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) break;
        if (b == '\n') feeds++;
      }
      // The difference is one less than the number of sentences. With min_paragraph 5 and first 0,
      // sentence 5, the sixth, is the earliest that can close the paragraph.
      if (feeds && i - *first >= t->min_paragraph) {
        add_paragraph(t, *first, i);
        *first = i + 1;
      }
    }
  }
  free_state_for_tokenizer_sentence_tkzo(tok, st, st->owner);
}

}  // namespace

// A null return comes with n set to 0, so callers need to test only the count before reading the
// row.
const int32_t* marks_of_sentence_table(sentence_table* t, uint32_t i, uint32_t* n) {
  *n = (uint32_t)get_int_array(t->mark_counts, i);
  const int32_t* row = *n ? get_row_items_int_array_2d(t->marks, i) : nullptr;
  if (!row) *n = 0;
  return row;
}

void split_sentences_summarizer(sentence_table* t, summarizer* s, summarizer_input* in, summarizer_engine* e) {
  // The table is reused between documents. Counts and lists are emptied together because
  // add_sentence appends the text but writes the other arrays at index count; a leftover text
  // would shift the two against each other.
  t->count = 0;
  t->paragraph_count = 0;
  clear_int_array(t->paragraphs);
  clear_int_array(t->starts);
  clear_int_array(t->ends);
  clear_int_array(t->lengths);
  clear_d_strings(t->texts);
  clear_hash_string(t->names);
  t->selection_count = 0;
  uint32_t first = 0;
  // A non-null input must have a text object, even if that is empty. Without a tokenizer, input or
  // text the table still gets the closing steps below.
  if (s && s->sentence_tokenizer && in && in->text->len) {
    if (s->u_tokenizer) {
      d_string* utf8 = get_tmp_d_string(e->scratch);
      if (utf8) {
        split_cjk(t, s, in, e, utf8, &first);
        release_tmp_d_string(e->scratch, utf8);
      }
    } else {
      split_words(t, s, in, e, &first);
    }
  }
  // A document without sentences still gets one paragraph, 0 to 0, so the paragraph list is not
  // empty. Sentence 0 does not exist then, and readers have to check the sentence count. Otherwise
  // the sentences after the last break form the final paragraph.
  if (t->count == 0 && t->paragraph_count == 0)
    add_paragraph(t, 0, 0);
  else if (first < t->count)
    add_paragraph(t, first, t->count - 1);
  // The closing pair lies just behind the last paragraph and is not included in paragraph_count.
  set_int_array(t->paragraphs, 2 * t->paragraph_count, (int32_t)kEnd);
  set_int_array(t->paragraphs, 2 * t->paragraph_count + 1, (int32_t)kEnd);
  clear_int_array(t->mark_counts);
  if (t->count) set_int_array(t->mark_counts, t->count - 1, 0);
}

namespace {

// Adds one occurrence of a class string to the concept index; returns its count.
uint32_t count_class(sentence_table* t, const char* cls) {
  // A new class gets the current table size as its number, so numbers run from 0 without gaps and
  // also index concept_weights. Until count_concepts_summarizer finishes, that array holds
  // occurrence counts, not weights.
  uint32_t idx = find_hash_string(cls, t->concept_index);
  if (idx == kAbsent) {
    idx = t->concept_index->count;
    set_hash_string(t->concept_index, cls, idx);
    set_int_array(t->concept_weights, idx, 1);
    return 1;
  }
  const uint32_t n = (uint32_t)get_int_array(t->concept_weights, idx) + 1;
  set_int_array(t->concept_weights, idx, (int32_t)n);
  return n;
}

// Raises the count of a known class string by half (the title's concepts).
uint32_t boost_class(sentence_table* t, const char* cls) {
  // A title concept that no sentence contains is ignored. The result is cut to a whole number: 4
  // becomes 6, and 9 if the title has the concept twice, while a count of 1 stays 1.
  const uint32_t idx = find_hash_string(cls, t->concept_index);
  if (idx == kAbsent) return 0;
  const uint32_t n = (uint32_t)((double)(uint32_t)get_int_array(t->concept_weights, idx) * 1.5);
  set_int_array(t->concept_weights, idx, (int32_t)n);
  return n;
}

}  // namespace

void count_concepts_summarizer(sentence_table* t, summarizer* s, summarizer_input* in, summarizer_engine* e) {
  clear_hash_string(t->concept_index);
  clear_int_array(t->concept_weights);
  if (!s || (!s->concept_matcher && !s->concept_set)) return;
  scratch w(e);
  if (!w.ok()) {
    w.give_back();
    return;
  }
  d_string *lower = w.strings[0], *classes = w.strings[1], *text = w.strings[2];
  // Starts at 1 so that the division by its square root below is defined even when nothing
  // matched.
  uint32_t most = 1;
  const bool title = in && in->has_title && in->title->len;
  if (s->concept_matcher) {
    // The extra round with i equal to the count handles the title. It has to come last, because
    // boost_class raises only classes the sentences have already entered.
    for (uint32_t i = 0; i <= t->count; i++) {
      const bool is_title = i == t->count;
      if (is_title && !title) break;
      const char* source = is_title ? in->title->buf : get_d_strings(text, t->texts, i);
      matches m = match(s->concept_matcher, source, lower, classes, w.ints[0], w.ints[1]);
      const char* cursor = m.classes;
      for (uint32_t j = 0; j < m.n; j++) {
        const char* cls = next_class(&cursor, classes->buf + classes->len);
        const uint32_t n = is_title ? boost_class(t, cls) : count_class(t, cls);
        if (n > most) most = n;
      }
    }
  } else {
    concept_run run(s->concept_set);
    if (run.ok()) {
      for (uint32_t i = 0; i <= t->count; i++) {
        const bool is_title = i == t->count;
        if (is_title && !title) break;
        const char* source = is_title ? in->title->buf : get_d_strings(text, t->texts, i);
        const uint32_t n = extract_concepts(run.result, source, s->concept_set, run.context, run.work);
        for (uint32_t j = 0; j < n; j++) {
          get_string_concepts_result(classes, j, run.result);
          const uint32_t c = is_title ? boost_class(t, classes->buf) : count_class(t, classes->buf);
          if (c > most) most = c;
        }
      }
    }
    run.release();
  }
  const uint32_t concepts = t->concept_index->count;
  for (uint32_t c = 0; c < concepts; c++) {
    const uint32_t n = (uint32_t)get_int_array(t->concept_weights, c);
    // Scales by square root so that frequent concepts do not drown the others. With a highest
    // count of 16, a count of 16 gives 100, 4 gives 50 and 1 gives 25. A result cut to 0 is raised
    // to 1, so a counted concept keeps some weight.
    uint32_t weight = (uint32_t)(100.0 / sqrt((double)most) * sqrt((double)n));
    set_int_array(t->concept_weights, c, (int32_t)(weight ? weight : 1));
  }
  w.give_back();
}

namespace {

// Counts the normalized span as a top concept.
void count_top_concept(sentence_table* t, summarizer* s, summarizer_engine* e, const char* sentence, uint32_t start,
                       uint32_t end, d_string* span, d_string* phrase) {
  alph_o* a = e->concept_alphabet;
  const uint64_t len = strlen(sentence);
  // The span end is inclusive, hence the test against the length here and the + 1 in the copy
  // below.
  if (!a || start > end || end >= len) return;
  set_n_d_string(span, sentence + start, end - start + 1);
  // Counts go by the normalized phrase, so spans with the same normal form share one alphabet id.
  normalize_phrase_summarizer(phrase, span->buf, 1, s, e);
  const uint32_t c = a->add(a, phrase->buf);
  if (c >= kAbsent) return;
  // Each id owns a pair: its count, then the id plus 1. Id 4 uses slots 8 and 9, and slot 9 holds
  // 5.
  set_int_array(t->top_pairs, 2 * c, get_int_array(t->top_pairs, 2 * c) + 1);
  set_int_array(t->top_pairs, 2 * c + 1, (int32_t)(c + 1));
  if (c + 1 > t->concept_id_count) t->concept_id_count = c + 1;
}

}  // namespace

// Needs the concept index and weights that count_concepts_summarizer built from the same
// sentences. It rewrites all sentence weights, so it has to run before mark_sentences_summarizer,
// which adjusts them.
void weight_sentences_summarizer(sentence_table* t, summarizer* s, summarizer_context* c, summarizer_engine* e,
                                 uint32_t multiplier) {
  clear_int_array(t->weights);
  if (t->count) set_int_array(t->weights, t->count - 1, 0);
  const bool top = c && c->top_concepts;
  // The top concepts are reset before the early return below, so those of an earlier document do
  // not remain when there is nothing to match with.
  if (top) {
    clear_int_array(t->top_pairs);
    concept_alphabet_summarizer_engine(e);
    t->concept_id_count = 0;
  }
  if (!s || (!s->concept_matcher && !s->concept_set)) return;
  scratch w(e);
  if (!w.ok()) {
    w.give_back();
    return;
  }
  d_string *lower = w.strings[0], *classes = w.strings[1], *text = w.strings[2], *phrase = w.strings[3];
  d_string* span = get_tmp_d_string(e->scratch);
  concept_run* run = nullptr;
  concept_run concept_state;
  if (s->concept_set) {
    concept_state.start(s->concept_set);
    run = &concept_state;
  }
  for (uint32_t i = 0; span && i < t->count; i++) {
    get_d_strings(text, t->texts, i);
    uint32_t weight = 0;
    if (s->concept_matcher) {
      matches m = match(s->concept_matcher, text->buf, lower, classes, w.ints[0], w.ints[1]);
      const char* cursor = m.classes;
      for (uint32_t j = 0; j < m.n; j++) {
        const char* cls = next_class(&cursor, classes->buf + classes->len);
        const uint32_t idx = find_hash_string(cls, t->concept_index);
        if (idx != kAbsent) {
          // A class string may carry its own weight after a bar: one ending in "|30" adds 30,
          // without the multiplier. Otherwise a concept weight of 50 with multiplier 2 adds 100.
          const char* bar = strchr(cls, '|');
          weight += bar ? (uint32_t)atoi(bar + 1) : multiplier * (uint32_t)get_int_array(t->concept_weights, idx);
        }
        if (top)
          count_top_concept(t, s, e, text->buf, (uint32_t)get_int_array(m.spans, 2 * j),
                            (uint32_t)get_int_array(m.spans, 2 * j + 1), span, phrase);
      }
    } else if (run && run->ok()) {
      const uint32_t n = extract_concepts(run->result, text->buf, s->concept_set, run->context, run->work);
      for (uint32_t j = 0; j < n; j++) {
        get_string_concepts_result(classes, j, run->result);
        uint32_t from = 0, to = 0;
        get_position_concepts_result(&from, &to, j, run->result);
        if (top) count_top_concept(t, s, e, text->buf, from, to, span, phrase);
        const uint32_t idx = find_hash_string(classes->buf, t->concept_index);
        if (idx == kAbsent) continue;
        const char* bar = strchr(classes->buf, '|');
        // In this branch a weight given after a bar replaces the sum so far and ends the sentence.
        // Concepts after it are neither added nor counted as top concepts.
        if (bar) {
          weight = (uint32_t)atoi(bar + 1);
          break;
        }
        weight += multiplier * (uint32_t)get_int_array(t->concept_weights, idx);
      }
    }
    set_weight(t, i, weight);
  }
  if (run) run->release();
  if (span) release_tmp_d_string(e->scratch, span);
  w.give_back();
  uint32_t most = 0;
  for (uint32_t i = 0; i < t->count; i++)
    if (weight_at(t, i) > most) most = weight_at(t, i);
  for (uint32_t j = 0; j < t->count; j++) {
    const uint32_t weight = weight_at(t, j);
    // The 0.01 avoids a division by zero when no sentence has weight, and it makes the highest
    // sentence 99: a highest weight of 50 gives 5000 / 50.01, cut to 99.
    uint32_t scaled = (uint32_t)((double)weight * 100.0 / ((double)most + 0.01));
    // Keeps a sentence that has concepts apart from one that has none: weight 1 against a highest
    // of 200 would otherwise be cut to 0.
    if (weight && !scaled) scaled = 1;
    // The first ten sentences get a bonus for their position, from 20 for sentence 0 down to 2 for
    // sentence 9. Even a sentence without concepts can thus have weight.
    set_weight(t, j, scaled + (j <= 9 ? 20 - 2 * j : 0));
  }
}

namespace {

// n is both the next free column of row j and the running count. The caller stores it in
// mark_counts once the row is complete.
void append_mark(sentence_table* t, uint32_t j, uint32_t* n, int32_t mark) {
  set_int_array_2d(t->marks, j, *n, mark);
  (*n)++;
}

// 1 when one of the words listed after "2:" (2:first|2:second|...) occurs in
// text at its start or after a byte that is no letter or digit.
bool listed_word(const char* list, const char* text) {
  // Skips the leading "2:", which the caller has checked. The text passed in is lower case, so
  // listed words match only if they are lower case too.
  const char* p = list + 2;
  while (*p) {
    const char* bar = strchr(p, '|');
    const size_t n = bar ? (size_t)(bar - p) : strlen(p);
    if (n) {
      for (const char* at = text; (at = (const char*)memmem(at, strlen(at), p, n)); at++) {
        // Only the byte before a hit is tested, so "first" also matches in "firstly" but not in
        // "headfirst". The unsigned cast keeps bytes above 127 within the range isalnum accepts.
        const unsigned char before = at > text ? (unsigned char)at[-1] : 0;
        if (at == text || !(isalnum(before))) return true;
      }
    }
    if (!bar) break;
    p = bar + 1;
    // Skips the "2:" in front of the next word, checking for the end of the string at each step.
    for (int k = 0; k < 2 && *p; k++) p++;
  }
  return false;
}

// A double quote that no other one closes within the next 25 bytes.
bool long_quotation(const char* text) {
  // This phrase anywhere in the sentence, in exactly this case, exempts it from the quotation
  // mark.
  if (strstr(text, "information that")) return false;
  for (const char* q = strchr(text, '"'); q; q = strchr(q, '"')) {
    const char* close = nullptr;
    for (uint32_t k = 1; k <= 25 && q[k]; k++) {
      if (q[k] == '"') {
        close = q + k;
        break;
      }
    }
    if (!close) return true;
    // Continues behind the closing quote, so quotes are taken in pairs and a closing one is not
    // mistaken for an opening one.
    q = close + 1;
  }
  return false;
}

}  // namespace

// Works in two rounds: the first collects the marks of each sentence, the second turns them into
// weight changes. The weights must already be set by weight_sentences_summarizer.
void mark_sentences_summarizer(sentence_table* t, summarizer* s, summarizer_context* c, summarizer_engine* e) {
  scratch w(e);
  if (!w.ok()) {
    w.give_back();
    return;
  }
  d_string *lower = w.strings[0], *classes = w.strings[1], *text = w.strings[2];
  hash_string* seen = e->second_table;
  for (uint32_t j = 0; j < t->count; j++) {
    uint32_t n = 0;
    get_d_strings(text, t->texts, j);
    if (long_quotation(text->buf)) append_mark(t, j, &n, 5);
    if (s && s->special_matcher) {
      matches m = match(s->special_matcher, text->buf, lower, classes, w.ints[0], w.ints[1]);
      clear_hash_string(seen);
      const char* cursor = m.classes;
      for (uint32_t k = 0; k < m.n; k++) {
        const char* cls = next_class(&cursor, classes->buf + classes->len);
        // A class string takes effect once per sentence, however often it matches, so repeated
        // phrases do not add up.
        if (find_hash_string(cls, seen) != kAbsent) continue;
        set_hash_string(seen, cls, 1);
        const bool at_first = get_int_array(m.tokens, 2 * k) == 0;
        if (strncmp(cls, "2:", 2) == 0) {
          if (listed_word(cls, lower->buf)) append_mark(t, j, &n, 2);
          continue;
        }
        const int32_t mark = (int32_t)atoi(cls);
        char canonical[4];
        // Accepts a class only if it is exactly its number in decimal. "05" and "5x" both parse as
        // 5 but differ from the printed "5" and are skipped. The buffer holds three digits; longer
        // numbers are cut and fail the comparison.
        snprintf(canonical, sizeof(canonical), "%d", mark);
        if (strcmp(canonical, cls) != 0) continue;
        // These marks count only when the match begins at the first token of the sentence. The
        // group below counts anywhere, and a plain "2" is in neither.
        if (mark == 1 || mark == 3 || mark == 4 || mark == 6 || mark == 8) {
          if (at_first) append_mark(t, j, &n, mark);
        } else if (mark == 5 || mark == 7 || mark == 9 || mark == 10) {
          append_mark(t, j, &n, mark);
        }
      }
    }
    set_int_array(t->mark_counts, j, (int32_t)n);
  }
  w.give_back();
  const float factor = c ? c->mark_factor : 2.0f;
  for (uint32_t j = 0; j < t->count; j++) {
    uint32_t n = 0;
    const int32_t* marks = marks_of_sentence_table(t, j, &n);
    if (!n) continue;
    int64_t o = 0;
    bool stop = false;
    for (uint32_t k = 0; k < n && !stop; k++) {
      const uint32_t weight = weight_at(t, j);
      switch (marks[k]) {
        case 3:
        case 4:
          // Looks at the previous sentence after its own marks were applied, so this loop must run
          // in ascending order. A run of such sentences behind a required one becomes required one
          // after another.
          if (j > 0 && weight_at(t, j - 1) == SUMMARIZER_MUST) {
            set_weight(t, j, SUMMARIZER_MUST);
            stop = true;
          }
          break;
        case 5:
          // Lowers the adjustment by factor times the weight: weight 40 and factor 2 give -80. A
          // mark 1 in the same sentence adds 80 and cancels it.
          o = (int64_t)((double)factor * (0.0 - (double)weight) + (double)o);
          break;
        case 6:
        case 7:
          // Ends the evaluation, so marks stored after this one have no effect. Between this group
          // and marks 8 and 9, the one stored first decides.
          set_weight(t, j, SUMMARIZER_MUST);
          stop = true;
          break;
        case 8:
        case 9:
          // Serves as a signal rather than an amount: the code after the loop turns exactly this
          // value into SUMMARIZER_NEVER.
          o = -100000000;
          stop = true;
          break;
        default:  // 1, 2, 10
          o = (int64_t)((float)weight * factor + (float)o);
          break;
      }
    }
    const uint32_t weight = weight_at(t, j);
    if (weight == SUMMARIZER_MUST) continue;
    // With weight 40 and factor 2, one raising mark gives 40 + 80 = 120, while a lone mark 5 gives
    // 40 - 80, which is stored as 0 because weights are unsigned.
    if (o >= 0)
      set_weight(t, j, (uint32_t)((int64_t)weight + o));
    else if (o == -100000000)
      set_weight(t, j, SUMMARIZER_NEVER);
    else
      set_weight(t, j, (int64_t)weight + o > 0 ? (uint32_t)((int64_t)weight + o) : 0);
  }
}
