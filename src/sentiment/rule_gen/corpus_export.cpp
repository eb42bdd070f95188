// The annotated corpus as a B/M/E/O training file.
#include <stdio.h>
#include <string.h>

#include <initializer_list>

#include "platform/native_path.h"
#include "containers/hash/hash_string.h"
#include "containers/sort/callback_sort.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "memory/mem/mem.h"
#include "sentiment/rule_gen/sam_rule_gen_internal.h"
#include "sentiment/rule_gen/sam_rule_generator.h"
#include "crf/crf/crf_config.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "base/regex/regex.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"

using namespace sam_gen;

namespace {

// Stands in both columns of the two lines that close a sequence.
constexpr const char* SENT_END = "QB_SENT_END";

// Annotations as parallel arrays: start of "[", end after the label, offset of "]", label, phrase number.
struct annotations {
  // For "[seat]car" at byte 10 the start is 10, close is 15 and end is 19, one past the label. The
  // offsets also hold in the blanked text, because blanking replaces bytes and does not move them.
  int_array* start;
  int_array* end;
  int_array* close;
  int_array* label;
  // Counts within the label, so it has meaning only together with the label entry at the same
  // index.
  int_array* phrase;
  uint32_t count;
};

// The order decides which label claims markup first. "car/price" (one "/") has to come before
// "car" (none), since the pattern for "car" would also match the beginning of "[cheap]car/price"
// and blank part of it.
int32_t compare_slashes(uint32_t i, uint32_t j, void* user) {
  d_strings* l = (d_strings*)user;
  uint32_t a = slash_count(get_d_strings(nullptr, l, i)), b = slash_count(get_d_strings(nullptr, l, j));
  if (a != b) return a > b ? -1 : 1;  // most "/" first
  // Then the longer label first, so that one a shorter label begins never loses its annotations to it.
  uint64_t la = strlen(get_d_strings(nullptr, l, i)), lb = strlen(get_d_strings(nullptr, l, j));
  return la > lb ? -1 : la < lb ? 1 : 0;
}
void swap_strings(uint32_t i, uint32_t j, void* user) { swap_d_strings((d_strings*)user, i, j); }

// Two annotations can't have the same start: the "[" of a match is blanked as soon as it is
// recorded, so no later match can begin there. The lack of a stable order in a heap sort therefore
// does no harm.
int32_t compare_starts(uint32_t i, uint32_t j, void* user) {
  annotations* a = (annotations*)user;
  int32_t x = get_int_array(a->start, i), y = get_int_array(a->start, j);
  return x < y ? -1 : x > y ? 1 : 0;
}
// The five arrays describe one annotation per index and have to move together; an array added to
// the struct belongs in this list too.
void swap_annotations(uint32_t i, uint32_t j, void* user) {
  annotations* a = (annotations*)user;
  for (int_array* v : {a->start, a->end, a->close, a->label, a->phrase}) {
    int32_t t = v->items[i];
    v->items[i] = v->items[j];
    v->items[j] = t;
  }
}

// The pattern of one label: any bracketed text without brackets, then the label literally.
void label_pattern(d_string* out, const char* label) {
  set_d_string(out, "(\\[[^\\[\\]]*?\\]\\Q");
  for (const char* p = label; *p; p++) {
    // A "\E" inside the label would end the literal quoting early. It is written as an end of
    // quoting, an escaped backslash with E, and a new start, so the label a\Eb becomes
    // \Qa\E\\E\Qb\E. The extra step of p skips the E.
    if (p[0] == '\\' && p[1] == 'E') {
      append_d_string(out, "\\E\\\\E\\Q");
      p++;
    } else {
      append_char_d_string(out, *p);
    }
  }
  append_d_string(out, "\\E)");
}

// Works on lengths rather than on a terminator, so a zero byte in the corpus does not stop the
// search. An empty needle is refused because it would match everywhere and a caller's loop would
// not advance.
const char* find_bytes(const char* text, uint64_t len, uint64_t from, const char* needle, uint64_t n) {
  if (n == 0 || from > len) return nullptr;
  return (const char*)memmem(text + from, len - from, needle, n);
}

// Gap bookkeeping of one export.
struct gap_state {
  int32_t previous;  // annotation index of the last annotation begun in this sentence, -1 for none
  int32_t o_count;   // O tokens since
};

// Keeps the maximum: the gaps 2, 5 and 3 for one pair leave 5.
void raise(int_array* a, uint32_t i, int32_t v) {
  if (get_int_array(a, i) < v) set_int_array(a, i, v);
}

struct export_run {
  // Borrowed, like the configuration, dictionary, file and annotations below. pair_gaps, lowered
  // and trimmed are created for the run and released at the end of the export.
  sam_rule_generator* g;
  const crf_config* c;
  sam_word_tags* dictionary;
  FILE* out;
  annotations* a;
  // Moves forward only, which is why the annotations have to be sorted by start.
  uint32_t current;  // next annotation
  uint32_t begun;    // a token of the current annotation was written
  gap_state gaps;
  // Row times label_count plus column. note_gap raises both orders of a pair, so either label can
  // be used as the row.
  int_array* pair_gaps;  // label x label
  // Scratch that write_token overwrites; a token text passed to it must not live in here.
  d_string* lowered;
  d_string* trimmed;
  int32_t pos_label;
  int32_t neg_label;
};

// Runs when the first token of an annotation is about to be written. For "[seat]car is very
// [good]POS" two O tokens lie between the phrases, so 2 is raised for car with POS and for POS
// with car. With four labels, and car as 1 and POS as 2, these are the entries 1 * 4 + 2 = 6 and 2
// * 4 + 1 = 9.
void note_gap(export_run* r, uint32_t ann) {
  if (r->gaps.previous >= 0) {
    uint32_t n = r->g->label_count;
    uint32_t la = (uint32_t)get_int_array(r->a->label, (uint32_t)r->gaps.previous);
    uint32_t lb = (uint32_t)get_int_array(r->a->label, ann);
    raise(r->pair_gaps, la * n + lb, r->gaps.o_count);
    raise(r->pair_gaps, lb * n + la, r->gaps.o_count);
    if (r->c->feature_generation) {
      // The feature may come before or after the polarity word, so both roles are tried: first the
      // previous annotation as the feature, then the current one. A side counts when its label is
      // of the feature kind and the other label is POS or NEG.
      for (int side = 0; side < 2; side++) {
        uint32_t f = side ? ann : (uint32_t)r->gaps.previous, o = side ? (uint32_t)r->gaps.previous : ann;
        uint32_t lf = (uint32_t)get_int_array(r->a->label, f), lo = (uint32_t)get_int_array(r->a->label, o);
        if (get_int_array(r->g->label_kinds, lf) != SAM_GEN_FEATURE) continue;
        if ((int32_t)lo != r->pos_label && (int32_t)lo != r->neg_label) continue;
        const char* phrase = get_d_strings_2d(r->g->label_phrases, lf, (uint32_t)get_int_array(r->a->phrase, f));
        uint32_t id = phrase ? find_hash_string(phrase, r->g->feature_phrase_ids) : QB_ABSENT;
        if (id == QB_ABSENT) continue;
        raise((int32_t)lo == r->pos_label ? r->g->positive_gaps : r->g->negative_gaps, id, r->gaps.o_count);
      }
    }
  }
  // Done for the first annotation of a sentence too, which has no partner yet but is the left side
  // of the next pair.
  r->gaps.previous = (int32_t)ann;
  r->gaps.o_count = 0;
}

// The file gets the token as it was written in the corpus, the dictionary its lowercase form. Tag
// and label are joined without a separator: "B" and "car" give "Bcar".
void write_token(export_run* r, const char* text, const char* tag, const char* label) {
  fprintf(r->out, "%s\t%s%s\n", text, tag, label);
  lower_letters(r->lowered, text);
  if (strcmp(tag, "O") == 0) {
    add_word_tag(r->dictionary, r->lowered->buf, "O");
    return;
  }
  // Reuses trimmed as a buffer; take_sentence needs its content no longer once it has seen that
  // the token is not blank.
  d_string* full = r->trimmed;
  set_d_string(full, tag);
  append_d_string(full, label);
  add_word_tag(r->dictionary, r->lowered->buf, full->buf);
}

// One token at absolute bytes [start, end) of the blanked text.
void take_token(export_run* r, const char* blanked, const char* text, uint32_t start, uint32_t end) {
  annotations* a = r->a;
  // An annotation no token completed is left behind once a token starts past it.
  while (r->current < a->count && start >= (uint32_t)get_int_array(a->end, r->current)) {
    r->current++;
    r->begun = 0;
  }
  if (r->current >= a->count || start < (uint32_t)get_int_array(a->start, r->current)) {
    write_token(r, text, "O", "");
    r->gaps.o_count++;
    return;
  }
  uint32_t close = (uint32_t)get_int_array(a->close, r->current);
  const char* label = get_d_strings(nullptr, r->g->labels, (uint32_t)get_int_array(a->label, r->current));
  // The token runs across the closing bracket, so it does not lie wholly in the phrase. With close
  // at 15, a token [11, 17) is written as O, counts towards the gap, and the annotation is given
  // up, even if earlier tokens of it were already tagged.
  if (end > close) {
    write_token(r, text, "O", "");
    r->gaps.o_count++;
    r->current++;
    r->begun = 0;
    return;
  }
  // Blanks before the bracket must not hide the last token. For "[seat ]car" at byte 10 close is
  // 16 and the token ends at 15; skipping one blank reaches 16, so it counts as the last.
  uint32_t after = end;
  while (after < close && (blanked[after] == ' ' || blanked[after] == '\t' || blanked[after] == '\r')) after++;
  bool last = after == close;
  // The first token is B even when it is also the last, so a phrase of one token gives B, of two B
  // E, and of three B M E.
  if (!r->begun) {
    note_gap(r, r->current);
    write_token(r, text, "B", label);
    r->begun = 1;
  } else {
    write_token(r, text, last ? "E" : "M", label);
  }
  if (last) {
    r->current++;
    r->begun = 0;
  }
}

// Gaps are not measured across sentences, hence the reset. current and begun stay: an annotation
// that spans the break goes on with M or E in the next sequence. A sentence without tokens still
// writes its end lines and is counted.
void sentence_end(export_run* r) {
  r->g->sequences++;
  fprintf(r->out, "%s\t%s\n%s\t%s\n\n", SENT_END, SENT_END, SENT_END, SENT_END);
  r->gaps.previous = -1;
  r->gaps.o_count = 0;
}

// Tokens of one sentence (bytes at absolute offset base).
void take_sentence(export_run* r, const char* blanked, const char* sentence, uint32_t base, tkzo_state* state) {
  tokenizer_o* t = r->g->tokenizer;
  for (tkzo_state* s = first_token_tokenizer_o(t, state, sentence); s; s = next_token_tokenizer_o(t, s, sentence)) {
    if (!s->text) continue;
    // Trimmed just to recognise tokens of nothing but white space, which get no line.
    set_d_string(r->trimmed, s->text->buf);
    trim_d_string(r->trimmed);
    if (r->trimmed->len == 0) continue;
    uint32_t start = base + s->start;
    // s->end is the last byte of the token, so one is added: base 20, start 3 and end 6 give [23,
    // 27). An end before the start falls back on the length of the text.
    uint32_t end = base + (s->end >= s->start ? s->end + 1 : s->start + (uint32_t)s->text->len);
    set_d_string(r->lowered, s->text->buf);  // keep the untrimmed text for the line
    // write_token puts the lowercase form into r->lowered, so the text handed down has to be a
    // separate copy.
    d_string* copy = new_copy_d_string(r->lowered->buf);
    if (!copy) continue;
    take_token(r, blanked, copy->buf, start, end);
    free_d_string(copy);
  }
  sentence_end(r);
}

// Cuts the blanked corpus into lines, the lines into sentences and these into tokens. The two
// tokenizer states are created once and used for all lines. If either tokenizer is not set, no
// sequence is written.
void take_lines(export_run* r, const d_string* blanked) {
  d_string* line = new_d_string(256);
  tkzo_state* tokens = r->g->tokenizer ? new_state_tokenizer_o(r->g->tokenizer) : nullptr;
  sentence_state* sentences = r->g->sentences ? new_state_sentence_tkzo(r->g->sentences) : nullptr;
  if (line && tokens && sentences) {
    uint64_t at = 0;
    while (at < blanked->len) {
      const char* lf = (const char*)memchr(blanked->buf + at, '\n', blanked->len - at);
      uint64_t stop = lf ? (uint64_t)(lf - blanked->buf) : blanked->len;
      uint64_t n = stop - at;
      while (n > 0 && (blanked->buf[at + n - 1] == '\r' || blanked->buf[at + n - 1] == '\n')) n--;
      set_n_d_string(line, blanked->buf + at, n);
      for (sentence_state* s = first_token_sentence_tkzo(sentences, line->buf, r->g->sentences, nullptr); s;
           s = next_token_sentence_tkzo(s, line->buf, r->g->sentences, nullptr)) {
        d_string* text = get_text_sentence_tkzo(s);
        if (!text) continue;
        d_string* copy = new_copy_d_string(text->buf);
        if (!copy) continue;
        // s->start counts from the line, so the offset of the line is added. take_token compares
        // the sum with annotation offsets, which count from the start of the corpus.
        take_sentence(r, blanked->buf, copy->buf, (uint32_t)at + s->start, tokens);
        free_d_string(copy);
      }
      // Steps over the line feed. On a last line without one, stop is the length, and the step
      // past it ends the loop.
      at = stop + 1;
    }
  }
  if (sentences) free_state_sentence_tkzo(sentences, r->g->sentences, sentences->owner);
  if (tokens && r->g->tokenizer->free_state) r->g->tokenizer->free_state(r->g->tokenizer, tokens, tokens->owner);
  free_d_string(line);
}

}  // namespace

// Returns the number of feature labels, or 0 when an argument is missing, a file can't be read or
// opened, or the set-up fails. The label tables of g are rebuilt, and gaps, if given, receives two
// values per feature label.
uint32_t export_crf_training_sam_rule_generator(sam_rule_generator* g, const crf_config* c, sam_word_tags* dictionary,
                                                int_array* gaps) {
  if (!g || !c || !dictionary) return 0;
  g->sequences = 0;
  d_string* corpus = new_d_string(1024);
  if (!corpus) return 0;
  // Loaded before the training file is opened, because "wb" truncates: a corpus that can't be read
  // leaves an earlier training file as it was.
  if (!load_file_allow_empty_d_string(corpus, text_of(c->corpus))) {
    REPORT_ERROR(ERR_ERROR, "Error loading corpus file %s", text_of(c->corpus));
    free_d_string(corpus);
    return 0;
  }
  FILE* out = fopen_native(text_of(c->train_file), "wb");
  if (!out) {
    REPORT_ERROR(ERR_ERROR, "Error open file %s for writing", text_of(c->train_file));
    free_d_string(corpus);
    return 0;
  }
  // Labels: features, products, POS, NEG; each text's kind bound to it by the index.
  d_strings* feature_labels = new_d_strings(8);
  d_strings* product_labels = new_d_strings(8);
  d_strings* sorted = new_d_strings(8);
  hash_string* kinds = new_hash_string(32, 0);
  d_string* pattern = new_d_string(64);
  d_string* phrase = new_d_string(64);
  d_strings* matches = new_d_strings(16);
  hash_string* distinct = new_hash_string(64, 0);
  regex* re = new_regex(nullptr);
  annotations a = {new_int_array(64), new_int_array(64), new_int_array(64), new_int_array(64), new_int_array(64), 0};
  // Zeroed so that its three owned pointers are null rather than undefined at the shared clean-up
  // when the set-up did not succeed.
  export_run r = {};
  uint32_t feature_count = 0;
  bool ready = feature_labels && product_labels && sorted && kinds && pattern && phrase && matches && distinct &&
               re && a.start && a.end && a.close && a.label && a.phrase;
  if (ready) {
    feature_count = split_list(feature_labels, c->feature_labels);
    split_list(product_labels, c->product_labels);
    // The first kind wins and a repeated label is dropped: one that is in both lists stays a
    // feature, and its number in the sorted list is unique.
    auto add = [&](const char* label, int32_t kind) {
      if (find_hash_string(label, kinds) != QB_ABSENT) return;
      set_hash_string(kinds, label, (uint32_t)kind);
      append_d_strings(sorted, label);
    };
    for (uint32_t i = 0; i < feature_labels->count; i++)
      add(get_d_strings(nullptr, feature_labels, i), SAM_GEN_FEATURE);
    for (uint32_t i = 0; i < product_labels->count; i++)
      add(get_d_strings(nullptr, product_labels, i), SAM_GEN_PRODUCT);
    add("POS", SAM_GEN_POLARITY);
    add("NEG", SAM_GEN_POLARITY);
    // From here on the position in sorted is the label number, used in labels, label_kinds,
    // phrase_counts, the annotations and pair_gaps.
    heap_sort_with_callbacks(sorted->count, compare_slashes, swap_strings, sorted);
    free_d_strings_2d(g->label_phrases);
    g->label_phrases = new_array_2d(8);
    clear_hash_string(g->label_index);
    clear_d_strings(g->labels);
    clear_int_array(g->phrase_counts);
    clear_int_array(g->label_kinds);
    clear_hash_string(g->feature_phrase_ids);
    clear_int_array(g->positive_gaps);
    clear_int_array(g->negative_gaps);
    g->label_count = 0;
    // Runs on across labels, unlike the phrase numbers, and indexes positive_gaps and
    // negative_gaps.
    uint32_t next_phrase_id = 0;
    for (uint32_t l = 0; g->label_phrases && l < sorted->count; l++) {
      const char* label = get_d_strings(nullptr, sorted, l);
      set_hash_string(g->label_index, label, l);
      set_d_strings(g->labels, l, label);
      int32_t kind = (int32_t)find_hash_string(label, kinds);
      set_int_array(g->label_kinds, l, kind);
      set_int_array(g->phrase_counts, l, 0);
      g->label_count = l + 1;
      label_pattern(pattern, label);
      clear_d_strings(matches);
      clear_match_regex(re);
      // Searches the corpus as the earlier labels left it, with their markup already blanked. The
      // length is an int32_t, so text beyond 0x7fffffff bytes is not searched.
      match_all_regex(re, pattern->buf, corpus->buf, (int32_t)(corpus->len > 0x7fffffff ? 0x7fffffff : corpus->len),
                      matches);
      clear_hash_string(distinct);
      uint64_t label_len = strlen(label);
      for (uint32_t m = 0; m < matches->count; m++) {
        const char* match = get_d_strings(nullptr, matches, m);
        uint64_t match_len = strlen(match);
        // The length test keeps the subtraction below from wrapping around. A match seen before is
        // skipped because its first appearance already recorded all its occurrences.
        if (match_len < label_len + 2 || find_hash_string(match, distinct) != QB_ABSENT) continue;
        uint32_t number = (uint32_t)get_int_array(g->phrase_counts, l);
        set_hash_string(distinct, match, number);
        // Cuts the brackets and the label off: "[seat]car" has 9 bytes, so 9 - 3 - 2 = 4 bytes
        // from the second one give "seat".
        set_n_d_string(phrase, match + 1, match_len - label_len - 2);
        set_d_strings_2d(g->label_phrases, l, number, phrase->buf);
        set_int_array(g->phrase_counts, l, (int32_t)number + 1);
        // The same phrase under two feature labels shares one id, and so its gaps.
        if (c->feature_generation && kind == SAM_GEN_FEATURE &&
            find_hash_string(phrase->buf, g->feature_phrase_ids) == QB_ABSENT) {
          set_hash_string(g->feature_phrase_ids, phrase->buf, next_phrase_id);
          set_int_array(g->positive_gaps, next_phrase_id, 0);
          set_int_array(g->negative_gaps, next_phrase_id, 0);
          next_phrase_id++;
        }
        // Every occurrence becomes an annotation; its markup is blanked so a
        // shorter label never matches it again and offsets stay.
        uint64_t from = 0;
        const char* hit;
        while ((hit = find_bytes(corpus->buf, corpus->len, from, match, match_len)) != nullptr) {
          uint64_t at = (uint64_t)(hit - corpus->buf);
          set_int_array(a.start, a.count, (int32_t)at);
          set_int_array(a.end, a.count, (int32_t)(at + match_len));
          set_int_array(a.close, a.count, (int32_t)(at + match_len - label_len - 1));
          set_int_array(a.label, a.count, (int32_t)l);
          set_int_array(a.phrase, a.count, (int32_t)number);
          a.count++;
          corpus->buf[at] = ' ';
          // Covers the "]" and the label. The phrase itself stays for the tokenizers: "[seat]car"
          // becomes "seat" with one blank before it and four after.
          memset(corpus->buf + at + match_len - label_len - 1, ' ', label_len + 1);
          from = at + match_len;
        }
      }
    }
    // The annotations were collected label by label; take_token needs them in text order.
    heap_sort_with_callbacks(a.count, compare_starts, swap_annotations, &a);

    r.g = g;
    r.c = c;
    r.dictionary = dictionary;
    r.out = out;
    r.a = &a;
    r.gaps.previous = -1;
    r.pair_gaps = new_int_array(g->label_count * g->label_count + 1);
    r.lowered = new_d_string(64);
    r.trimmed = new_d_string(64);
    uint32_t p = find_hash_string("POS", g->label_index), n = find_hash_string("NEG", g->label_index);
    r.pos_label = p == QB_ABSENT ? -1 : (int32_t)p;
    r.neg_label = n == QB_ABSENT ? -1 : (int32_t)n;
    if (r.pair_gaps && r.lowered && r.trimmed) take_lines(&r, corpus);
    // Gap pairs per feature label in list order, found by the label's text.
    if (gaps) clear_int_array(gaps);
    // Feature f fills 2f with its widest gap to POS and 2f + 1 with that to NEG. For f = 1 with
    // gaps 2 and 0 this sets entry 2 to 2 and entry 3 to 0. The lookup by text is needed because
    // sorting changed the label numbers.
    for (uint32_t f = 0; gaps && r.pair_gaps && f < feature_count; f++) {
      uint32_t l = find_hash_string(get_d_strings(nullptr, feature_labels, f), g->label_index);
      int32_t pg = 0, ng = 0;
      if (l != QB_ABSENT && r.pos_label >= 0) pg = get_int_array(r.pair_gaps, l * g->label_count + (uint32_t)r.pos_label);
      if (l != QB_ABSENT && r.neg_label >= 0) ng = get_int_array(r.pair_gaps, l * g->label_count + (uint32_t)r.neg_label);
      set_int_array(gaps, 2 * f, pg);
      set_int_array(gaps, 2 * f + 1, ng);
    }
  }
  // Reached with or without a complete set-up, so whatever was allocated is released in one place.
  fclose(out);
  free_array(r.pair_gaps);
  free_d_string(r.lowered);
  free_d_string(r.trimmed);
  free_d_strings(feature_labels, 0);
  free_d_strings(product_labels, 0);
  free_d_strings(sorted, 0);
  free_hash_string(kinds);
  free_d_string(pattern);
  free_d_string(phrase);
  free_d_strings(matches, 0);
  free_hash_string(distinct);
  free_regex(re);
  for (int_array* v : {a.start, a.end, a.close, a.label, a.phrase}) free_array(v);
  free_d_string(corpus);
  return ready ? feature_count : 0;
}
