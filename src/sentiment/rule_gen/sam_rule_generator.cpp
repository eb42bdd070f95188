/*
 * Creates and frees the rule generator and the word-tag dictionary, loads the resources a
 * crf_config names, and defines the text helpers shared through the internal header. A generator
 * starts with empty tables; loading resources first drops the earlier set, so it can be repeated
 * on one generator. Generation itself is handed to generate_sam_rule_project. The gap getters and
 * the word-tag dictionary use the same layout: a hash turns a string into an index, and arrays
 * hold the data at that index.
 */
#include "sentiment/rule_gen/sam_rule_generator.h"

#include <stdio.h>
#include <string.h>

#include "platform/native_path.h"
#include "cjk/universal_tagger/uhtagger.h"
#include "containers/hash/hash_string.h"
#include "containers/sort/callback_sort.h"
#include "parsekit/repository/parse_repository.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "rules/rule_sets/li.h"
#include "sentiment/rule_gen/sam_rule_gen_internal.h"
#include "crf/crf/crf_config.h"
#include "crf/crf/crf_model.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "base/regex/regex.h"
#include "tagging/htagger/htagger.h"
#include "extract/concepts/concepts.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/xml/xml_writer.h"

namespace sam_gen {

const char* text_of(const d_string* s) { return s && s->buf ? s->buf : ""; }

uint32_t split_list(d_strings* list, const d_string* text) {
  clear_d_strings(list);
  return split_d_strings(list, text_of(text), ',');
}

// "camera/battery/lens" gives 2, and a name without a slash gives 0. s must not be null.
uint32_t slash_count(const char* s) {
  uint32_t n = 0;
  for (; *s; s++) n += *s == '/';
  return n;
}

void append_escaped(d_string* out, const char* text, d_string* scratch) {
  escape_xml_d_string(text, scratch);
  // Replaces byte for byte inside scratch, so its length still holds; the caller's scratch is left
  // changed.
  for (uint64_t i = 0; i < scratch->len; i++)
    if (scratch->buf[i] == '\r' || scratch->buf[i] == '\n') scratch->buf[i] = ' ';
  append_d_string(out, scratch->buf);
}

void lower_letters(d_string* out, const char* text) {
  set_d_string(out, text);
  for (uint64_t i = 0; i < out->len; i++) {
    char c = out->buf[i];
    // Tests the ASCII range instead of calling tolower, so the result does not depend on the
    // locale and the bytes of multi-byte UTF-8 characters stay as they are.
    if (c >= 'A' && c <= 'Z') out->buf[i] = (char)(c - 'A' + 'a');
  }
}

bool has_char(const char* s, const char* set) { return strpbrk(s, set) != nullptr; }

int32_t read_rule_lines(d_strings* lines, const char* path) {
  FILE* f = fopen_native(path, "rb");
  if (!f) return 0;
  d_string* line = new_d_string(256);
  while (line && read_line_d_string(line, f)) {
    // Only a "#" in the first byte marks a comment; a line such as " # x" is kept as an entry.
    if (line->len == 0 || line->buf[0] == '#') continue;
    append_d_strings(lines, line->buf);
  }
  free_d_string(line);
  fclose(f);
  return 1;
}

}  // namespace sam_gen

using namespace sam_gen;

namespace {

// Pointers are set to null after freeing, so this can run before every load and again when the
// generator is freed. The negation and degree lists are only emptied, since the next load fills
// them again. The parse repository is left running.
void release_resources(sam_rule_generator* g) {
  free_tokenizer_o(g->tokenizer, g->tokenizer ? g->tokenizer->owner : 0);
  g->tokenizer = nullptr;
  free_sentence_tkzo(g->sentences, 0);
  g->sentences = nullptr;
  free_htagger(g->tagger, 0);
  g->tagger = nullptr;
  free_uhtagger(g->utagger, 0);
  g->utagger = nullptr;
  free_li(g->rules, 0);
  g->rules = nullptr;
  free_concepts(g->concept_set, 0);
  g->concept_set = nullptr;
  free_hash_string(g->stop_words);
  g->stop_words = nullptr;
  // The lists can be null here when new_sam_rule_generator gives up halfway and frees what it has.
  if (g->negations) clear_d_strings(g->negations);
  if (g->degrees) clear_d_strings(g->degrees);
  g->negation_count = g->degree_count = 0;
}

// A word list file: one entry per line; "Cannot load template from file" when it cannot be read.
uint32_t load_word_list(d_strings* list, const d_string* path) {
  // Cleared before the file is opened, so a failed read leaves an empty list and not the previous
  // entries. A result of 0 can also mean a readable file without entries; only the unreadable one
  // is reported.
  clear_d_strings(list);
  if (!read_rule_lines(list, text_of(path))) {
    REPORT_ERROR(ERR_WARNING, "Cannot load template from file %s", text_of(path));
    return 0;
  }
  return list->count;
}

}  // namespace

sam_rule_generator* new_sam_rule_generator(void) {
  // Zeroed memory matters: if an allocation below fails, free_sam_rule_generator runs on the
  // half-built object and must find null in the fields not yet set.
  sam_rule_generator* g = (sam_rule_generator*)alloc_zeroed_mem(sizeof(sam_rule_generator));
  if (!g) return nullptr;
  g->label_index = new_hash_string(64, 0);
  g->label_phrases = new_array_2d(8);
  g->labels = new_d_strings(8);
  g->phrase_counts = new_int_array(8);
  g->label_kinds = new_int_array(8);
  g->feature_phrase_ids = new_hash_string(64, 0);
  g->positive_gaps = new_int_array(8);
  g->negative_gaps = new_int_array(8);
  g->negations = new_d_strings(8);
  g->degrees = new_d_strings(8);
  g->rule_definition_files = new_d_string(16);
  if (!g->label_index || !g->label_phrases || !g->labels || !g->phrase_counts || !g->label_kinds ||
      !g->feature_phrase_ids || !g->positive_gaps || !g->negative_gaps || !g->negations || !g->degrees ||
      !g->rule_definition_files) {
    free_sam_rule_generator(g);
    return nullptr;
  }
  return g;
}

void free_sam_rule_generator(sam_rule_generator* g) {
  if (!g) return;
  release_resources(g);
  // Released only if this generator started it, as a repository found already running belongs to
  // someone else. The rules have been freed by then.
  if (g->started_parse_repository) release_parse_repository();
  free_hash_string(g->label_index);
  free_d_strings_2d(g->label_phrases);
  free_d_strings(g->labels, 0);
  free_array(g->phrase_counts);
  free_array(g->label_kinds);
  free_hash_string(g->feature_phrase_ids);
  free_array(g->positive_gaps);
  free_array(g->negative_gaps);
  free_d_strings(g->negations, 0);
  free_d_strings(g->degrees, 0);
  free_d_string(g->rule_definition_files);
  free_mem(g);
}

void set_rule_definition_files_sam_rule_generator(sam_rule_generator* g, const char* files) {
  if (g && g->rule_definition_files) set_d_string(g->rule_definition_files, files ? files : "");
}

// The tokenizer and sentence tokenizer are loaded whatever their paths hold; the other resources
// are optional and stay null or empty when their path is empty. Neither g nor c may be null.
void load_resources_sam_rule_generator(sam_rule_generator* g, const crf_config* c) {
  release_resources(g);
  g->tokenizer = load_from_file_tokenizer_o(text_of(c->tokenizer));
  g->sentences = load_sentence_tkzo(text_of(c->stkzo));
  if (*text_of(c->stop_words)) {
    d_strings* words = new_d_strings(16);
    // Used as a set: each stop word is a key with the value 1. If the list cannot be read, the
    // table stays in place but empty.
    g->stop_words = new_hash_string(256, 0);
    if (words && g->stop_words && load_word_list(words, c->stop_words))
      for (uint32_t i = 0; i < words->count; i++) set_hash_string(g->stop_words, get_d_strings(nullptr, words, i), 1);
    free_d_strings(words, 0);
  }
  if (*text_of(c->negations)) g->negation_count = load_word_list(g->negations, c->negations);
  if (*text_of(c->degrees)) g->degree_count = load_word_list(g->degrees, c->degrees);
  // A non-empty text_of proves that both the string and its buffer exist, so buf can be used
  // directly here and in the tests below.
  if (*text_of(c->tagger)) g->tagger = load_htagger(c->tagger->buf);
  if (*text_of(c->rule_file)) {
    g->rules = load_li(c->rule_file->buf);
    if (g->rules && !get_parse_repository()) {
      init_parse_repository();
      // Not reset by release_resources, so after a reload, which finds the repository running, the
      // generator still knows it has to release it.
      g->started_parse_repository = 1;
    }
  }
  if (*text_of(c->uhtagger)) g->utagger = load_uhtagger(c->uhtagger->buf);
  if (*text_of(c->concepts)) g->concept_set = load_concepts(c->concepts->buf);
}

int32_t get_pos_gap_sam_rule_generator(sam_rule_generator* g, const char* phrase) {
  // Null arguments and unknown phrases both end as QB_ABSENT and give 0, so callers cannot tell
  // them from a stored gap of 0.
  uint32_t id = g && phrase ? find_hash_string(phrase, g->feature_phrase_ids) : QB_ABSENT;
  return id == QB_ABSENT ? 0 : get_int_array(g->positive_gaps, id);
}

int32_t get_neg_gap_sam_rule_generator(sam_rule_generator* g, const char* phrase) {
  uint32_t id = g && phrase ? find_hash_string(phrase, g->feature_phrase_ids) : QB_ABSENT;
  return id == QB_ABSENT ? 0 : get_int_array(g->negative_gaps, id);
}

// ---- word-tag dictionary

sam_word_tags* new_sam_word_tags(void) {
  sam_word_tags* d = (sam_word_tags*)alloc_zeroed_mem(sizeof(sam_word_tags));
  if (!d) return nullptr;
  d->index = new_hash_string(1024, 0);
  d->tags = new_array_2d(64);
  d->counts = new_int_array(64);
  if (!d->index || !d->tags || !d->counts) {
    free_sam_word_tags(d);
    return nullptr;
  }
  return d;
}

void free_sam_word_tags(sam_word_tags* d) {
  if (!d) return;
  free_hash_string(d->index);
  free_d_strings_2d(d->tags);
  free_array(d->counts);
  free_mem(d);
}

uint32_t get_tag_count_sam_word_tags(sam_word_tags* d, const char* word) {
  uint32_t e = d && word ? find_hash_string(word, d->index) : QB_ABSENT;
  return e == QB_ABSENT ? 0 : (uint32_t)get_int_array(d->counts, e);
}

namespace sam_gen {

void add_word_tag(sam_word_tags* d, const char* word, const char* tag) {
  uint32_t e = find_hash_string(word, d->index);
  if (e == QB_ABSENT) {
    e = d->count;
    // If the insertion fails, count is not advanced and the next new word takes the same index.
    if (set_hash_string(d->index, word, e) == QB_ABSENT) return;
    d->count++;
  }
  // Nothing has been stored for a new word yet, so this relies on an unset element reading as 0.
  uint32_t n = (uint32_t)get_int_array(d->counts, e);
  for (uint32_t i = 0; i < n; i++)
    if (strcmp(get_d_strings_2d(d->tags, e, i), tag) == 0) return;
  // The count rises only once the tag is stored, so it never covers a missing one. Adding "N", "V"
  // and "N" to a new word fills places 0 and 1 and leaves the count at 2.
  if (set_d_strings_2d(d->tags, e, n, tag)) set_int_array(d->counts, e, (int32_t)n + 1);
}

}  // namespace sam_gen

void generate_project_sam_rule_generator(sam_rule_generator* g, const crf_config* config, d_string* out) {
  if (!g || !config || !out) return;
  // For another project type, or none, out is left untouched and nothing is reported.
  if (strcmp(text_of(config->project_type), "SAM") == 0) generate_sam_rule_project(g, config, out);
}
