// The three fills of the text items (tokenizer, tagger, universal tagger), the
// character-to-word map and the classifier text.
#include <string.h>

#include "cjk/universal_tagger/uhtagger.h"
#include "cjk/universal_tagger/uhtagger_items.h"
#include "containers/alphabet/alph_o.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "tokenizers/sentence/token_list.h"
#include "morphology/analyzers/mdic_analyzer.h"
#include "rules/rule_sets/li.h"
#include "rules/rule_sets/li_case.h"
#include "rules/rule_sets/li_context.h"
#include "rules/rule_sets/li_match_state.h"
#include "rules/text_items/ti.h"
#include "rules/text_items/ti_internal.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/dstrings/d_ustring.h"
#include "tagging/htagger/htagger.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/utf8/utf8.h"

using namespace ti_detail;

namespace {

// Splits a chunk of text into numbered words and builds a graph over them, in which node k stands
// before word k and each one-word item runs from position k to k + 1 under a label. Each fill
// finds the paragraph starts first, then takes words from its source in text order and passes them
// through store_word, which keeps the parallel per-word arrays and the byte map in step. Labels
// for the word, its token type or tag and its lower-case form then become items.
// finish_char_map_ti completes the map after a fill, and build_classifier_text_ti reads the stored
// words, so both must run after one.
constexpr uint32_t UTF8_ENCODING = 85;

// Paragraph starts into t->paragraph_starts (with the context's second
// sentence tokenizer, else the rule set's paragraph tokenizer); their count.
uint32_t find_paragraphs(ti* t, li* rules, li_context* context) {
  sentence_tkzo* st = context && context->second_sentence_tokenizer ? context->second_sentence_tokenizer
                                                                      : find_second_sentence_tokenizer_li(rules);
  // With no tokenizer the count is 0, and store_word then leaves every word in paragraph 0.
  if (!st) return 0;
  sentence_state* s = new_state_sentence_tkzo(st);
  if (!s) return 0;
  uint32_t n = 0;
  // Empty spans are skipped without using up a number, so the stored starts stay contiguous.
  for (sentence_state* p = first_token_sentence_tkzo(s, t->text->buf, st, nullptr); p;
       p = next_token_sentence_tkzo(s, t->text->buf, st, nullptr))
    if (p->start != p->end) put(t->paragraph_starts, n++, p->start);
  free_state_sentence_tkzo(s, st, s->owner);
  return n;
}

// What the word loop carries from word to word.
struct word_walk {
  // Index of the current paragraph. It only moves forward, so words must be stored in order of
  // their start offset.
  uint32_t paragraph;
  uint32_t paragraph_count;
};

// Stores word j's text, span (end inclusive), type, sentence and paragraph
// and fills the character-to-word map up to its end.
void store_word(ti* t, word_walk* w, uint32_t j, const char* text, uint32_t start, uint32_t end, uint32_t type,
                uint32_t sentence) {
  append_d_strings(t->words, text);
  put(t->word_sentences, j, sentence);
  // Moves on while the next paragraph starts at or before this word. With starts 0, 20 and 40, a
  // word at 45 goes from paragraph 0 straight to 2. The bound on paragraph_count keeps the read
  // inside the entries that were written.
  while (w->paragraph + 1 < w->paragraph_count && start >= get(t->paragraph_starts, w->paragraph + 1))
    w->paragraph++;
  put(t->word_paragraphs, j, w->paragraph);
  put(t->word_types, j, type);
  put(t->word_starts, j, start);
  put(t->word_ends, j, end);
  // The value at the last mapped byte is the previous word's index, and the bytes between the two
  // words take it. Words at bytes 0-1 and 3-4 give the map 0 0 0 1 1, so a blank belongs to the
  // word before it.
  uint32_t fill = get(t->char_map, t->char_map_last);
  if (end + 1 > t->char_map->size) reserve_doubling_int_array(t->char_map, end + 1);
  for (uint32_t b = t->char_map_last; b < start; b++) put(t->char_map, b, fill);
  for (uint32_t b = start; b <= end; b++) put(t->char_map, b, j);
  // The next call reads its fill value here, so this must be the last byte written, not one past
  // it.
  t->char_map_last = end;
}

// Adds an item covering word k alone, from position k to k + 1. Returns 0 when there is no label
// or no item, else the result of add_item_ti.
uint32_t add_word_item(ti* t, uint32_t label, uint32_t k, uint32_t sentence, uint32_t rule) {
  if (label == QB_ABSENT) return 0;  // the label could not be added: no item to index under it
  ti_item* item = new_item_ti(t);
  if (!item) return 0;
  item->label = label;
  item->start = k;
  item->end = k + 1;
  item->sentence = sentence;
  item->rule = rule;
  return add_item_ti(t, item);
}

void add_token_type_item(ti* t, li* rules, uint32_t k, uint32_t sentence) {
  if (!rules || !rules->export_types) return;
  uint32_t type = get(t->word_types, k);
  for (uint32_t row = 0; row < rules->nb_exports; row++) {
    // The first row with the word's type decides. The search ends there even if that row has no
    // concept, so later rows of the same type have no effect.
    if (get(rules->export_types, row) != type) continue;
    uint32_t label = get(rules->export_concepts, row);
    if (label != QB_ABSENT) add_word_item(t, label, k, sentence, LI_TOKEN_TYPE_RULE);
    return;
  }
}

void add_case_insensitive_item(ti* t, li* rules, uint32_t k, uint32_t sentence) {
  if (!rules || !count_case_insensitive_concepts_li(rules)) return;
  // Reads word k back from t->words, so store_word must have run for it. The shared ci_buffer is
  // overwritten here, and whatever it held must already have been turned into a label.
  lower_case_text_li(t->ci_buffer, get_d_strings(nullptr, t->words, k), rules);
  const char* suffix = get_case_insensitive_suffix_li(rules);
  if (suffix) append_d_string(t->ci_buffer, suffix);
  uint32_t label = add_label_ti(t, t->ci_buffer->buf);
  // Stored even when the label is QB_ABSENT. If the rule set has no case-insensitive concepts, the
  // function has returned by now and the entry is not touched.
  put(t->ci_labels, k, label);
  add_word_item(t, label, k, sentence, LI_CIS_TERM_RULE);
}

// The word item, the token-type item and the case-insensitive item of word k.
void add_word_items(ti* t, li* rules, uint32_t k, uint32_t sentence) {
  uint32_t label = add_label_ti(t, get_d_strings(nullptr, t->words, k));
  add_word_item(t, label, k, sentence, LI_ACTUAL_TERM_RULE);
  put(t->word_labels, k, label);
  add_token_type_item(t, rules, k, sentence);
  add_case_insensitive_item(t, rules, k, sentence);
}

// Takes the next free node number, gives it an empty edge list (both ends QB_ABSENT, count 0) and
// records it as the node of this position. The fills call it once per position, from 0 up to the
// word count, so n words have n + 1 nodes.
void create_node(ti* t, uint32_t position) {
  uint32_t node = t->node_count++;
  put(t->node_values, node, 0);
  put(t->node_edge_counts, node, 0);
  put(t->node_first, node, QB_ABSENT);
  put(t->node_last, node, QB_ABSENT);
  put(t->position_nodes, position, node);
}

// Tokenizes text (whose byte 0 is at offset base of the chunk) into words from
// t->word_count on, each followed by the node of the position after it.
void tokenize_into(ti* t, word_walk* w, tokenizer_o* tok, tkzo_state* state, const char* text, uint32_t base,
                   uint32_t sentence) {
  // Token offsets count from the start of text, so base turns them into chunk offsets: a token at
  // 0-3 in a sentence that starts at 10 is stored as 10-13. The caller must have made node 0, as
  // only the node after each word is created here.
  for (tkzo_state* s = first_token_tokenizer_o(tok, state, text); s; s = next_token_tokenizer_o(tok, state, text)) {
    uint32_t j = t->word_count++;
    store_word(t, w, j, s->text ? s->text->buf : "", base + s->start, base + s->end, s->token_type, sentence);
    create_node(t, j + 1);
  }
}

// Entries from to to (exclusive) of map set to value: grown once, then
// written directly.
void fill_map(int_array* map, uint32_t from, uint32_t to, uint32_t value) {
  // Writing the last entry first makes the map grow at once to cover the whole range, so the loop
  // below can skip put. The range must not be empty, since to - 1 would wrap round for to = 0;
  // callers check this before the call.
  put(map, to - 1, value);
  if (to - 1 >= map->size) {  // it could not grow: what room there is is written as before
    for (uint32_t i = from; i + 1 < to; i++) put(map, i, value);
    return;
  }
  for (uint32_t i = from; i + 1 < to; i++) map->items[i] = (int32_t)value;
}

// Appends word to the classifier text with every '/' written as " s" (the
// '/' separates words there), each byte it writes mapped to word k. The text
// is made by appends alone, so its length is its end: appending there spares
// measuring the whole text again for every word.
void append_classifier_word(d_string* out, int_array* map, const char* word, uint32_t k) {
  uint32_t from = (uint32_t)out->len;
  // Each pass copies the part before a slash and then " s", so "1/2" becomes "1 s2". The text
  // grows by one byte per slash, which is why the mapped range is measured on out and not on word.
  for (const char* slash; (slash = strchr(word, '/')) != nullptr; word = slash + 1) {
    append_n_padded_d_string(out, word, (uint64_t)(slash - word));
    append_n_padded_d_string(out, " s", 2);
  }
  append_fast_d_string(out, word);
  // An empty word adds no bytes and must not reach fill_map, which needs a non-empty range.
  if (map && out->len > from) fill_map(map, from, (uint32_t)out->len, k);
}

// A sentence tokenizer in the context takes precedence over the rule set's own. The result can be
// null, and callers then treat the text as a single sentence.
sentence_tkzo* sentence_tokenizer_for(li* rules, li_context* context) {
  if (context && context->sentence_tokenizer) return context->sentence_tokenizer;
  return find_sentence_tokenizer_li(rules);
}

}  // namespace

int32_t fill_from_tokenizer_ti(ti* t, li* rules, li_context* context) {
  if (!t->alphabet) sync_alph_ti(t, rules ? rules->alphabet : nullptr);
  tokenizer_o* tok = find_tokenizer_li(rules);
  t->tokenizer = tok;
  // Must come before any word is stored, because store_word compares each word's start with these
  // paragraph starts.
  word_walk w = {0, find_paragraphs(t, rules, context)};
  uint32_t mode = rules ? rules->tokenization_mode : 0;
  bool context_sentences = context && context->sentence_tokenizer;
  tkzo_state* state = tok ? new_state_tokenizer_o(tok) : nullptr;
  const char* text = t->text->buf;
  t->word_count = 0;
  t->sentence_count = 0;
  // Mode 0 without a sentence tokenizer in the context tokenizes the whole text in one run as
  // sentence 0. A context tokenizer forces the sentence-by-sentence branch whatever the mode.
  if (mode == 0 && !context_sentences) {
    if (state) {
      for (tkzo_state* s = first_token_tokenizer_o(tok, state, text); s;
           s = next_token_tokenizer_o(tok, state, text)) {
        uint32_t j = t->word_count++;
        create_node(t, j);
        store_word(t, &w, j, s->text ? s->text->buf : "", s->start, s->end, s->token_type, 0);
      }
    }
    t->sentence_count = 1;
    put(t->sentence_starts, 0, 0);
    // The loop above makes the node before each word, so this one closes the graph after the last
    // word. With no words it is the only node, at position 0.
    create_node(t, t->word_count);
    // Items are added in a second pass because the node after word k does not exist yet when word
    // k is stored.
    for (uint32_t k = 0; k < t->word_count; k++) add_word_items(t, rules, k, 0);
  } else if (mode == 0 || mode == 1 || context_sentences) {
    create_node(t, 0);
    sentence_tkzo* st = sentence_tokenizer_for(rules, context);
    sentence_state* ss = st ? new_state_sentence_tkzo(st) : nullptr;
    if (!ss) {
      // No sentence tokenizer at all (a rule set compiled while its sentence
      // tokenizer failed to load): the whole text is one sentence.
      put(t->sentence_starts, 0, 0);
      t->sentence_count = 1;
      if (state) tokenize_into(t, &w, tok, state, text, 0, 0);
      for (uint32_t k = 0; k < t->word_count; k++) add_word_items(t, rules, k, 0);
    } else {
      for (sentence_state* p = first_token_sentence_tkzo(ss, text, st, nullptr); p;
           p = next_token_sentence_tkzo(ss, text, st, nullptr)) {
        // An empty sentence is passed over before the count goes up, so it takes no sentence
        // number.
        if (p->start == p->end) continue;
        uint32_t s = t->sentence_count++;
        put(t->sentence_starts, s, p->start);
        // Marks where this sentence's words begin, so that the item loop below covers just the
        // words tokenize_into is about to add.
        uint32_t first_word = t->word_count;
        if (state) tokenize_into(t, &w, tok, state, get_text_sentence_tkzo(p)->buf, p->start, s);
        for (uint32_t k = first_word; k < t->word_count; k++) add_word_items(t, rules, k, s);
      }
      free_state_sentence_tkzo(ss, st, ss->owner);
    }
  }
  t->paragraph_count = w.paragraph_count;
  if (state) free_state_tokenizer_o(tok, state, state->owner);
  return 1;
}

// Creates the tagger results once and keeps them for later calls. It returns 1 even when there is
// no tagger, so callers must test t->tagging and not the return value.
int32_t new_tagging_results_ti(ti* t, li* rules) {
  if (!t->tagging) {
    htagger* h = find_htagger_li(rules);
    if (h) t->tagging = new_htagger_results(h);
  }
  return 1;
}

namespace {

// Looks up word j in the shared token list, which is taken to run parallel to the tagged words.
// Type 0 is given when there is no list, no entry or j is past its end.
uint32_t tagged_token_type(ti* t, uint32_t j) {
  token_list* tokens = t->tokens;
  if (!tokens || j >= tokens->count) return 0;
  tkzo_state* s = (tkzo_state*)get_ptr_array(tokens->tokens, j);
  return s ? s->token_type : 0;
}

// The item of label ":" + tag.
void add_tag_item(ti* t, const char* tag, uint32_t k, uint32_t sentence, uint32_t rule) {
  // Borrows ci_buffer for the label text, so tag "NN" gives ":NN" and a null tag gives ":" alone.
  // The label is made before add_case_insensitive_item reuses the buffer.
  reset_d_string(t->ci_buffer);
  append_char_d_string(t->ci_buffer, ':');
  if (tag) append_d_string(t->ci_buffer, tag);
  add_word_item(t, add_label_ti(t, t->ci_buffer->buf), k, sentence, rule);
}

}  // namespace

int32_t fill_from_tagger_ti(ti* t, li* rules, li_context* context, li_match_state* state) {
  if (!t->alphabet) sync_alph_ti(t, rules ? rules->alphabet : nullptr);
  htagger* h = find_htagger_li(rules);
  tokenizer_o* tok = find_tokenizer_li(rules);
  t->tokenizer = tok;
  t->word_count = 0;
  uint32_t mode = rules ? rules->tokenization_mode : 0;
  bool context_sentences = context && context->sentence_tokenizer;
  word_walk w = {0, find_paragraphs(t, rules, context)};
  t->paragraph_count = w.paragraph_count;
  new_tagging_results_ti(t, rules);
  // Stays 0 if the tagger, its results or the match state is missing, or if the mode is not
  // handled. The code below then makes just node 0 and reports one sentence.
  uint32_t n = 0;
  if (h && t->tagging && state && (mode == 0 || mode == 1 || context_sentences)) {
    // In mode 0 without a context tokenizer this is null, and the tagger is called without a
    // sentence tokenizer.
    sentence_tkzo* st = (mode == 1 || context_sentences) ? sentence_tokenizer_for(rules, context) : nullptr;
    n = tag_text_htagger(t->tagging, t->text->buf, nullptr, h, state->tagging, tok, st);
    // The token list is shared with the tagging results, not copied, so the extra reference
    // records this second holder. It must be in place before the word loop, where
    // tagged_token_type reads t->tokens.
    if (!t->tokens && t->tagging->tokens) {
      t->tokens = t->tagging->tokens;
      t->tokens->ref_count++;
    }
    if (context && context->tagger_results)
      set_paragraphs_htagger_results(t->tagging, t->paragraph_starts, w.paragraph_count);
  }
  // The number of words is already known, so all n + 1 nodes are made up front and items can be
  // added in the same pass that stores the words.
  for (uint32_t p = 0; p <= n; p++) create_node(t, p);
  uint32_t last_sentence = 0;
  for (uint32_t j = 0; j < n; j++) {
    const char* word = get_word_htagger_results(t->tagging, j);
    uint32_t sentence = get_sentence_htagger_results(t->tagging, j);
    store_word(t, &w, j, word ? word : "", get_start_htagger_results(t->tagging, j),
               get_end_htagger_results(t->tagging, j), tagged_token_type(t, j), sentence);
    t->word_count = j + 1;
    uint32_t label = add_label_ti(t, word ? word : "");
    add_word_item(t, label, j, sentence, LI_ACTUAL_TERM_RULE);
    put(t->word_labels, j, label);
    add_tag_item(t, get_tag_htagger_results(t->tagging, j), j, sentence, LI_ACTUAL_TERM_RULE);
    add_token_type_item(t, rules, j, sentence);
    add_case_insensitive_item(t, rules, j, sentence);
    last_sentence = sentence;
  }
  // Sentence numbers start at 0, so the last word's number plus one is the count. This relies on
  // the tagger numbering sentences in ascending order.
  t->sentence_count = n ? last_sentence + 1 : 1;
  return 1;
}

namespace {

// One tagged word of the universal tagger, at chunk offsets.
struct tagged_word {
  const char* word;
  // May point into the buffer that first_tag reuses, so it holds only until the next word's tag is
  // fetched.
  const char* tag;
  uint32_t start;
  uint32_t end;
  uint32_t sentence;
};

// The tag of item i: its first alternative when it carries a list.
const char* first_tag(d_string* buffer, uhtagger_result* r, uint32_t i) {
  if (!has_tag_list_uhtagger_result(r, i) || !buffer) return get_tag_uhtagger_result(r, i);
  // The tags are joined with blanks and cut at the first one: "NN VB" becomes "NN" with length 2.
  // The returned pointer is the buffer's own text, which the next call overwrites.
  get_tag_list_uhtagger_result(buffer, r, i, " ");
  char* blank = strchr(buffer->buf, ' ');
  if (blank) {
    *blank = 0;  // the length alone leaves the other tags in the text
    set_len_d_string(buffer, (uint64_t)(blank - buffer->buf));
  }
  return buffer->buf;
}

// Stores one word with the node after it and adds its items: the word, its tag, its analyses if an
// analyzer is given, and the lower-case form. The token type is stored as 0 and no token-type item
// is added. Node j must already exist.
void add_tagged_word(ti* t, li* rules, word_walk* w, tagged_word* tw, mdic_analyzer* analyzer, d_strings* first,
                     d_strings* second) {
  uint32_t j = t->word_count++;
  store_word(t, w, j, tw->word ? tw->word : "", tw->start, tw->end, 0, tw->sentence);
  create_node(t, j + 1);
  uint32_t label = add_label_ti(t, tw->word ? tw->word : "");
  add_word_item(t, label, j, tw->sentence, LI_ACTUAL_TERM_RULE);
  put(t->word_labels, j, label);
  add_tag_item(t, tw->tag, j, tw->sentence, LI_TAG_CAP_W_RULE);
  if (analyzer && first && second) {
    uint32_t n = apply_analyzer_mdic(first, second, tw->word ? tw->word : "", analyzer);
    uint32_t previous = QB_ABSENT;
    for (uint32_t a = 0; a < n; a++) {
      uint32_t analysis = add_label_ti(t, get_d_strings(nullptr, second, a));
      // Drops only repeats that follow each other: labels A, A, B, A give items for A, B, A. As
      // previous starts as QB_ABSENT, a first analysis without a label is skipped here too.
      if (analysis == previous) continue;
      add_word_item(t, analysis, j, tw->sentence, LI_TAG_CAP_W_RULE);
      previous = analysis;
    }
  }
  add_case_insensitive_item(t, rules, j, tw->sentence);
}

}  // namespace

int32_t fill_from_uhtagger_ti(ti* t, li* rules, li_context* context, li_match_state* state) {
  if (!t->alphabet) sync_alph_ti(t, rules ? rules->alphabet : nullptr);
  uhtagger* u = find_uhtagger_li(rules);
  tokenizer_o* tok = find_tokenizer_li(rules);
  t->tokenizer = tok;
  t->word_count = 0;
  t->sentence_count = 0;
  word_walk w = {0, find_paragraphs(t, rules, context)};
  t->paragraph_count = w.paragraph_count;
  // Made before the early returns below, so position 0 has a node even when nothing can be tagged.
  create_node(t, 0);
  if (!u || !state) {
      return 1;
  }
  // The results are created once and kept, and the tokenizer is bound only at that moment. The
  // tagging context is kept in the match state in the same way.
  if (!t->utagging && (t->utagging = new_uhtagger_result(u)) != nullptr) bind_tokenizer_uhtagger_result(t->utagging, tok);
  if (!state->utagging) state->utagging = new_uhtagger_context();
  if (!t->roots) t->roots = new_d_strings(1024);
  if (!t->utagging || !state->utagging || !t->roots) {
      return 1;
  }
  // Roots are matched to words by index. Word numbering restarts at 0, so roots from an earlier
  // fill must go.
  clear_d_strings(t->roots);
  bool expand = context && context->tag_expansion != 0;
  mdic_analyzer* analyzer = expand ? get_analyzer_uhtagger(u) : nullptr;
  d_strings* first = analyzer ? new_d_strings(16) : nullptr;
  d_strings* second = analyzer ? new_d_strings(16) : nullptr;
  d_string* tag_buffer = new_d_string(32);
  uint32_t mode = rules ? rules->tokenization_mode : 0;
  const char* text = t->text->buf;
  // Tags one stretch of text and stores its words, with base added to turn offsets within the
  // stretch into chunk offsets. It shares the walk and the buffers, so stretches must be passed in
  // text order.
  auto tag_span = [&](const char* sentence_text, uint32_t base, uint32_t sentence, bool use_roots) {
    uint32_t n = tag_text_uhtagger(t->utagging, sentence_text, UTF8_ENCODING, u, state->utagging);
    for (uint32_t i = 0; i < n; i++) {
      const char* root = get_root_uhtagger_result(t->utagging, i);
      const char* word = get_word_uhtagger_result(t->utagging, i);
      // Falls back to the word when there is no root, so that each word adds exactly one entry and
      // the indexes stay aligned.
      append_d_strings(t->roots, root && *root ? root : (word ? word : ""));
      tagged_word tw = {word, first_tag(tag_buffer, t->utagging, i), base + get_start_uhtagger_result(t->utagging, i),
                        base + get_end_uhtagger_result(t->utagging, i), sentence};
      // Here the root replaces the word as stored text and as label, while start and end still
      // give the span of the word in the chunk.
      if (use_roots && root && *root) tw.word = root;
      add_tagged_word(t, rules, &w, &tw, analyzer, first, second);
    }
  };
  if (mode == 1 || (context && context->sentence_tokenizer)) {
    sentence_tkzo* st = sentence_tokenizer_for(rules, context);
    sentence_state* ss = st ? new_state_sentence_tkzo(st) : nullptr;
    if (!ss) {
      put(t->sentence_starts, t->sentence_count++, 0);
      tag_span(text, 0, 0, expand);
    } else {
      for (sentence_state* p = first_token_sentence_tkzo(ss, text, st, nullptr); p;
           p = next_token_sentence_tkzo(ss, text, st, nullptr)) {
        // Every sentence takes a number here, even an empty one, unlike in the tokenizer fill.
        uint32_t s = t->sentence_count++;
        put(t->sentence_starts, s, p->start);
        tag_span(get_text_sentence_tkzo(p)->buf, p->start, s, expand);
      }
      free_state_sentence_tkzo(ss, st, ss->owner);
    }
  } else {
    // The sentence reader works on 16-bit text; the byte offset of every unit
    // gives each sentence's place in the chunk.
    d_ustring* units = new_d_ustring(t->text->len + 1);
    // UTF-8 text never has more UTF-16 units than bytes, so one entry per byte plus one for the
    // end is enough.
    int_array* offsets = new_int_array((uint32_t)t->text->len + 1);
    sentence_reader_utf16* reader = units && offsets ? new_sentence_reader_uc_htagger(u) : nullptr;
    d_string* sentence = new_d_string(256);
    if (reader && sentence) {
      utf8_to_d_ustring_with_pos(units, offsets, text);
      uint32_t from, to;
      for (uint32_t more = first_sentence_reader_utf16(reader, units->units, units->length, &from, &to); more;
           more = next_sentence_reader_utf16(reader, &from, &to)) {
        // Turns unit positions into byte offsets, with the end exclusive. In "é a" the units start
        // at bytes 0, 2 and 3, so a sentence beginning at unit 2 begins at byte 3.
        uint32_t start = get(offsets, from);
        uint32_t end = get(offsets, to);
        if (end <= start || end > t->text->len) continue;
        // The tagger call takes no length, so the sentence is put in a string of its own.
        set_n_d_string(sentence, text + start, end - start);
        uint32_t s = t->sentence_count++;
        put(t->sentence_starts, s, start);
        // Roots are never put in place of words on this path, even with tag expansion on; the
        // analyzer's items are still added.
        tag_span(sentence->buf, start, s, false);
      }
    }
    free_sentence_reader_utf16(reader);
    free_d_string(sentence);
    free_d_ustring(units);
    if (offsets) free_array(offsets);
  }
  free_d_strings(first, 0);
  free_d_strings(second, 0);
  free_d_string(tag_buffer);
  // Text in which no sentence was found still counts as one.
  if (!t->sentence_count) t->sentence_count = 1;
  return 1;
}

// Gives the bytes after the last word that word's index, so the map covers the whole text. If word
// 3 ends at byte 6 of a 10-byte text, bytes 7 to 9 also map to 3. Run it after the fill, since it
// starts from char_map_last.
int32_t finish_char_map_ti(ti* t) {
  uint32_t length = (uint32_t)t->text->len;
  uint32_t fill = get(t->char_map, t->char_map_last);
  if (length > t->char_map->size) reserve_doubling_int_array(t->char_map, length);
  for (uint32_t b = t->char_map_last + 1; b < length; b++) put(t->char_map, b, fill);
  return 1;
}

// Joins the words with '/' in out and, in lower case, in mapped_out, and records which word each
// byte came from. Words "a" and "b/c" give "a/b sc" with the map 0 0 1 1 1 1. The maps and
// mapped_out are optional and may be null.
void build_classifier_text_ti(ti* t, li* rules, d_string* out, d_string* mapped_out, int_array* joined_map,
                              int_array* mapped_map, int_array* text_map) {
  reset_d_string(out);
  if (mapped_out) reset_d_string(mapped_out);
  d_string* folded = new_d_string(64);
  uint32_t previous_end = 0;
  for (uint32_t k = 0; k < t->word_count; k++) {
    const char* word = get_d_strings(nullptr, t->words, k);
    if (k) {
      append_char_d_string(out, '/');
      // The separator just appended is the last byte of out, and it is counted with the word
      // before it.
      if (joined_map) put(joined_map, (uint32_t)out->len - 1, k - 1);
    }
    append_classifier_word(out, joined_map, word, k);
    if (mapped_out && folded) {
      // Folding word by word keeps the second map right even where lower-casing changes a word's
      // length in bytes, which is also why it has its own map.
      lower_case_text_li(folded, word, rules);
      if (k) {
        append_char_d_string(mapped_out, '/');
        if (mapped_map) put(mapped_map, (uint32_t)mapped_out->len - 1, k - 1);
      }
      append_classifier_word(mapped_out, mapped_map, folded->buf ? folded->buf : "", k);
    }
    if (text_map) {
      uint32_t start = get(t->word_starts, k);
      uint32_t end = get(t->word_ends, k);
      // Bytes between words go to the word before them, and bytes ahead of the first word go to
      // word 0. With words at 2-4 and 6-7, bytes 0 to 5 map to 0 and bytes 6 and 7 to 1. Bytes
      // after the last word are not written.
      if (start > previous_end) fill_map(text_map, previous_end, start, k ? k - 1 : 0);
      if (end + 1 > start) fill_map(text_map, start, end + 1, k);
      // Word ends are inclusive, so one is added to get the first byte not yet mapped.
      previous_end = end + 1;
    }
  }
  free_d_string(folded);
  lower_case_text_li(t->mapped_text, t->text->buf, rules);
}
