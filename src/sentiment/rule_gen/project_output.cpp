// Rules from the trained tagger's state features, and the SAM_RULE text.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <initializer_list>
#include <strings.h>

#include "containers/hash/hash_string.h"
#include "containers/sort/callback_sort.h"
#include "memory/mem/mem.h"
#include "sentiment/rule_gen/sam_rule_gen_internal.h"
#include "sentiment/rule_gen/sam_rule_generator.h"
#include "crf/crf/crf_config.h"
#include "crf/crf/crf_model.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "tagging/htagger/htagger.h"

using namespace sam_gen;

namespace {

// An empty string gives false. Bytes of non-ASCII text fail both ranges, so words in other scripts
// are refused too.
bool ascii_letters(const char* s) {
  if (!*s) return false;
  for (; *s; s++)
    if (!((*s >= 'a' && *s <= 'z') || (*s >= 'A' && *s <= 'Z'))) return false;
  return true;
}

// Reads the first character even of an empty label, where it is the terminating zero and matches
// none of the letters asked for.
bool starts(const char* s, char c) { return s[0] == c; }

// Expects a word already put in lower case by the caller. Without a stop word table, nothing is a
// stop word.
bool is_stop(const sam_crf_rule_settings* st, const char* lowered) {
  return st->stop_words && find_hash_string(lowered, st->stop_words) != QB_ABSENT;
}

// Tags word; 1 with its first word's tag and canonical form when tagging gave a word.
int32_t tag_word(const sam_crf_rule_settings* st, const char* word, d_string* tag, d_string* canonical) {
  // The results object is shared by all words, so the previous word's results must go before
  // tagging the next.
  reset_htagger_results(st->results);
  uint32_t n = tag_text_htagger(st->results, word, nullptr, st->tagger, st->workspace, st->tokenizer, st->sentences);
  // On 0 the two output strings keep their old content, so callers may read them only after a 1.
  if (n == 0) return 0;
  const char* t = get_tag_htagger_results(st->results, 0);
  set_d_string(tag, t ? t : "");
  get_canonical_htagger_results(canonical, st->results, 0);
  return 1;
}

// Adds one rule element without a closing line feed. The caller ends the line when it writes the
// rule out.
void rule_line(d_string* out, bool leading_lf, const char* body, double weight, int32_t type, d_string* scratch) {
  if (leading_lf) append_d_string(out, "\n");
  append_d_string(out, "<rule body=\"");
  append_escaped(out, body, scratch);
  // The real weight becomes an integer: 0.5 is written as 50000.
  double w = 100000.0 * weight;
  // Clamped to the 32-bit range before the cast: a weight of 30000 would give 3000000000 and is
  // written as 2147483647. The limits are tested as doubles because casting a value that is out of
  // range is undefined.
  int64_t wi = w >= 2147483647.0 ? 2147483647 : w <= -2147483648.0 ? -2147483647 - 1 : (int64_t)w;
  append_printf_d_string(out, "\" weight=\"%lld\" type=\"%d\" state=\"1\"/>", (long long)wi, type);
}

}  // namespace

// Joins the words into a rule body with the marked word wrapped in _c{...}. The words "not" and
// "good" with marked 1 give "not _c{good}". If marked is not below count, no word is wrapped.
void join_words_rule_text(const d_strings* words, uint32_t count, const char* language, uint32_t marked,
                          d_string* out) {
  // Chinese and Japanese are written without spaces between words, so their words are joined
  // directly.
  bool glued = language && (strcmp(language, "Chinese") == 0 || strcmp(language, "Japanese") == 0);
  for (uint32_t i = 0; i < count; i++) {
    if (i > 0 && !glued) append_d_string(out, " ");
    const char* w = get_d_strings(nullptr, words, i);
    if (i == marked) {
      append_d_string(out, "_c{");
      append_d_string(out, w);
      append_d_string(out, "}");
    } else {
      append_d_string(out, w);
    }
  }
}

// Splits the attribute into a template name and a value, finds the window in that template, then
// takes either the one-word or the multi-word path. Returns 1 with the rule in rule_text, or 0
// with it empty. used_words and letter_patterns collect data across calls for one label, so an
// entry can be added to them even when the result is 0.
int32_t make_rule_from_crf_feature(const char* attribute, const char* label, double weight,
                                   const sam_crf_rule_settings* st, double one_word_threshold,
                                   double multi_word_threshold, hash_string* used_words, d_strings* letter_patterns,
                                   d_string* rule_text) {
  // Emptied before any test, so each early exit leaves no text from the previous feature.
  reset_d_string(rule_text);
  if (!attribute || !label || has_char(attribute, "#@") || strstr(attribute, "QB_SENT_END")) return 0;
  const char* eq = strchr(attribute, '=');
  if (!eq) return 0;
  d_string* name = new_d_string(32);
  d_string* lowered = new_d_string(32);
  d_string* body = new_d_string(64);
  d_string* second = new_d_string(64);
  d_string* tag = new_d_string(16);
  d_string* canonical = new_d_string(32);
  d_string* scratch = new_d_string(64);
  d_strings* words = new_d_strings(4);
  int32_t made = 0;
  if (!name || !lowered || !body || !second || !tag || !canonical || !scratch || !words) goto done;
  {
    set_n_d_string(name, attribute, (uint64_t)(eq - attribute));
    const char* value = eq + 1;
    // The part before "=" is the template's name, and template_index gives its position in
    // templates. The attribute "a=good" with the template line "a=[0,0]" therefore means the
    // current word is "good".
    uint32_t line = st->template_index ? find_hash_string(name->buf, st->template_index) : QB_ABSENT;
    if (line == QB_ABSENT) goto done;
    const char* tl = get_d_strings(nullptr, st->templates, line);
    const char* window = strchr(tl, '=');
    // A template line without "=" leaves an empty window, which matches none of the known forms
    // and ends in no rule.
    window = window ? window + 1 : "";
    int32_t type = 0, second_type = 1;
    bool have_second = false, dropped = false;
    if (strcmp(window, "[0,0]") == 0) {
      if (weight < one_word_threshold) goto done;
      lower_letters(lowered, value);
      // With the filter on, a word seen with more than one tag in the dictionary gives no rule for
      // labels starting with E or B, being too ambiguous.
      if (st->filter && (starts(label, 'E') || starts(label, 'B')) &&
          get_tag_count_sam_word_tags(st->dictionary, lowered->buf) > 1)
        goto done;
      // A stop word is refused only where it would begin a phrase; other labels may still use it.
      if (is_stop(st, lowered->buf) && starts(label, 'B')) goto done;
      set_d_string(body, value);
      // Recorded before the part-of-speech tests below, so a word those tests refuse still keeps
      // multi-word rules around it from being made.
      if (used_words) set_hash_string(used_words, lowered->buf, 1);
      type = 0;
      // If tagging gives no word, the plain body is kept and none of the tag tests apply.
      if (st->part_of_speech && st->tagger && tag_word(st, value, tag, canonical)) {
        if (!ascii_letters(value)) goto done;
        // A plain substring test: a tag is refused if it contains one of these anywhere, so "C"
        // covers every tag with a capital C.
        for (const char* bad : {"C", "Pro", "Prep", "Adv"})
          if (strstr(tag->buf, bad)) goto done;
        // The canonical form is tested as well, because an inflected word may not be in the stop
        // list while its base form is.
        lower_letters(scratch, canonical->buf);
        if (starts(label, 'B') && is_stop(st, scratch->buf)) goto done;
        set_d_string(second, canonical->buf);
        append_d_string(second, "@");
        have_second = true;
        second_type = 1;
      }
      if (st->letter_patterns && st->language && strcasecmp(st->language, "english") == 0) {
        // Letters only, each run of one letter reduced to one: good -> god -> g+o+d+.
        d_string* squeezed = scratch;
        reset_d_string(squeezed);
        char last = 0;
        for (const char* p = lowered->buf; *p; p++) {
          if (!((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z'))) continue;
          // last is updated for every letter, so only neighbouring equal letters merge: "noon"
          // becomes "non", not "no".
          if (*p != last) append_char_d_string(squeezed, *p);
          last = *p;
        }
        // Squeezing can turn a harmless word into a stop word, "too" into "to" for example, so the
        // result is tested again.
        if (squeezed->len > 0 && !is_stop(st, squeezed->buf)) {
          d_string* pattern = canonical == nullptr ? nullptr : tag;  // reuse a scratch string
          reset_d_string(pattern);
          for (uint64_t i = 0; i < squeezed->len; i++) {
            append_char_d_string(pattern, squeezed->buf[i]);
            append_char_d_string(pattern, '+');
          }
          if (letter_patterns) {
            // Both spellings of the first letter are stored, "g+o+d+" and then "G+o+d+". The
            // letter comes from the lower-cased word, so taking away the distance between 'a' and
            // 'A' makes it a capital.
            append_d_strings(letter_patterns, pattern->buf);
            pattern->buf[0] = (char)(pattern->buf[0] - 'a' + 'A');
            append_d_strings(letter_patterns, pattern->buf);
          }
          // The pattern stands in for the plain rule, which is then not written. A rule built from
          // the canonical form is still written if there is one.
          dropped = true;
        }
      }
    } else {
      // needed is the number of words the window covers, marked the position of the current word
      // among them, and check_used tells whether a word that already has its own one-word entry
      // blocks this rule.
      uint32_t needed, marked;
      bool check_used;
      if (strcmp(window, "[-1,0]/[0,0]") == 0) {
        needed = 2, marked = 1, check_used = true;
      } else if (strcmp(window, "[0,0]/[1,0]") == 0) {
        needed = 2, marked = 0, check_used = st->filter != 0;
      } else if (strcmp(window, "[-1,0]/[0,0]/[1,0]") == 0) {
        needed = 3, marked = 1, check_used = st->filter != 0;
      } else {
        goto done;
      }
      // Phrases are anchored at their beginning, so labels for the end and the middle get no
      // multi-word rules.
      if (weight < multi_word_threshold || starts(label, 'E') || starts(label, 'M')) goto done;
      uint32_t n = split_keep_empty_d_strings(words, value, '/');
      if (n < needed) goto done;
      // Empty parts are kept by the split on purpose: a neighbour without text shows up here and
      // drops the feature, and the words do not shift to wrong positions.
      for (uint32_t i = 0; i < n; i++)
        if (!*get_d_strings(nullptr, words, i)) goto done;
      const char* at = get_d_strings(nullptr, words, marked);
      lower_letters(lowered, at);
      // Depends on the order of calls. learn_rules passes features from the largest weight down,
      // so "not/good" at 1.5 is dropped if "good" was recorded at 2.0, but is kept if its own
      // weight is 2.5.
      if (check_used && used_words && find_hash_string(lowered->buf, used_words) != QB_ABSENT) goto done;
      join_words_rule_text(words, n, st->language, marked, body);
      type = 5;
      if (st->part_of_speech && st->tagger && ascii_letters(at) && tag_word(st, at, tag, canonical)) {
        append_d_string(canonical, "@");
        // Only the marked word is replaced by its canonical form and "@"; its neighbours stay as
        // written. body was joined before this and keeps the original word.
        set_d_strings(words, marked, canonical->buf);
        join_words_rule_text(words, n, st->language, marked, second);
        have_second = true;
        second_type = 5;
      }
    }
    // The canonical rule replaces the plain one, so at most one rule element comes out of a call.
    // It starts with a line feed, the plain one does not.
    if (have_second) {
      rule_line(rule_text, true, second->buf, weight, second_type, scratch);
    } else if (!dropped) {
      rule_line(rule_text, false, body->buf, weight, type, scratch);
    }
    // A word that only gave letter patterns leaves rule_text empty and returns 0; its patterns
    // reach the output through letter_patterns.
    made = rule_text->len > 0;
  }
done:
  free_d_string(name);
  free_d_string(lowered);
  free_d_string(body);
  free_d_string(second);
  free_d_string(tag);
  free_d_string(canonical);
  free_d_string(scratch);
  free_d_strings(words, 0);
  return made;
}

namespace {

// attribute and label are numbers from the model. The attribute's text is looked up only when a
// rule is about to be made.
struct state_feature {
  uint32_t attribute;
  uint32_t label;
  double weight;
};

struct feature_list {
  state_feature* items;
  uint32_t count;
};

// The descending order matters for more than looks: make_rule_from_crf_feature relies on it to let
// a strong single word block weaker word groups.
int32_t compare_weights(uint32_t i, uint32_t j, void* user) {
  feature_list* l = (feature_list*)user;
  double a = l->items[i].weight, b = l->items[j].weight;
  return a > b ? -1 : a < b ? 1 : 0;  // largest first
}
void swap_features(uint32_t i, uint32_t j, void* user) {
  feature_list* l = (feature_list*)user;
  state_feature t = l->items[i];
  l->items[i] = l->items[j];
  l->items[j] = t;
}

// Leaves both elements open; every caller has to add its rules and then ENTITY_END, or the output
// is not well formed.
void entity_head(d_string* out, const char* name, d_string* scratch) {
  append_d_string(out, "<IntermediateEntity parent=\"\" enable=\"0\" name=\"");
  append_escaped(out, name, scratch);
  append_d_string(out, "\" displayName=\"");
  append_escaped(out, name, scratch);
  append_d_string(out, "\">\n<Definitions>\n");
}
// Closes the two elements entity_head opens, in the reverse order.
const char* ENTITY_END = "</Definitions>\n</IntermediateEntity>\n";

// For bodies that are not learned: the weight is always 100 and the line ends here, unlike in
// rule_line.
void fixed_rule(d_string* out, const char* body, int32_t type, d_string* scratch) {
  append_d_string(out, "<rule body=\"");
  append_escaped(out, body, scratch);
  append_printf_d_string(out, "\" weight=\"100\" type=\"%d\" state=\"1\"/>\n", type);
}

void one_rule_entity(d_string* out, const char* name, const char* body, d_string* scratch) {
  entity_head(out, name, scratch);
  fixed_rule(out, body, 4, scratch);
  append_d_string(out, ENTITY_END);
}

void word_entity(d_string* out, const char* name, const d_strings* words, uint32_t count, d_string* scratch) {
  entity_head(out, name, scratch);
  for (uint32_t i = 0; i < count; i++) fixed_rule(out, get_d_strings(nullptr, words, i), 0, scratch);
  append_d_string(out, ENTITY_END);
}

// Selects the labels that carry an opinion; the other labels get no entity in the output.
bool polar(const char* s) { return strstr(s, "POS") || strstr(s, "NEG"); }

// Writes one body for each allowed phrase length, made of references to the label entities. For x
// = "POS" and length 4 the body is _def{BPOS} _def{MPOS} _def{MPOS} _def{EPOS}. A label that
// contains both POS and NEG counts as positive.
void phrase_entity(d_string* out, const char* x, uint32_t min, uint32_t max, d_string* scratch) {
  entity_head(out, strstr(x, "POS") ? "PositivePhrase" : "NegativePhrase", scratch);
  d_string* body = new_d_string(128);
  if (body) {
    if (min < 2) {
      set_printf_d_string(body, "_def{B%s}", x);
      fixed_rule(out, body->buf, 1, scratch);
    }
    if (min <= 2) {
      set_printf_d_string(body, "_def{B%s} _def{E%s}", x, x);
      fixed_rule(out, body->buf, 1, scratch);
    }
    // Lengths 1 and 2 have no middle part and are handled above, so the loop starts at 3 or at min
    // if that is larger.
    for (uint32_t l = min > 3 ? min : 3; max > 2 && l <= max; l++) {
      set_printf_d_string(body, "_def{B%s}", x);
      // Adds l - 2 middle words, written as k + 2 < l so that the unsigned subtraction cannot
      // wrap.
      for (uint32_t k = 0; k + 2 < l; k++) append_printf_d_string(body, " _def{M%s}", x);
      append_printf_d_string(body, " _def{E%s}", x);
      fixed_rule(out, body->buf, 1, scratch);
    }
  }
  free_d_string(body);
  append_d_string(out, ENTITY_END);
}

// Learned rules per model label: label j's lines in row j of rules (count in counts).
void learn_rules(sam_rule_generator* g, const crf_config* c, crf_model* m, sam_word_tags* dictionary,
                 d_strings_2d* rules, int_array* counts) {
  uint32_t labels = get_label_count_crf_model(m);
  uint32_t features = get_feature_count_crf_model(m);
  feature_list list = {(state_feature*)alloc_mem(sizeof(state_feature) * (features ? features : 1)), 0};
  float_array* largest = new_float_array(labels + 1);
  d_strings* templates = new_d_strings(8);
  hash_string* template_index = new_hash_string(16, 0);
  crf_attribute_view* view = new_crf_attribute_view(m);
  hash_string* used = new_hash_string(64, 0);
  d_strings* patterns = new_d_strings(8);
  d_string* text = new_d_string(128);
  d_string* scratch = new_d_string(64);
  htagger_results* results = g->tagger ? new_htagger_results(g->tagger) : nullptr;
  htagger_workspace* workspace = g->tagger ? new_htagger_workspace() : nullptr;
  if (list.items && largest && templates && template_index && view && used && patterns && text && scratch) {
    for (uint32_t l = 0; l < labels; l++) set_float_array(largest, l, 0);
    double* top = (double*)alloc_zeroed_mem(sizeof(double) * (labels + 1));
    bool* seen = (bool*)alloc_zeroed_mem(labels + 1);
    for (uint32_t f = 0; top && seen && f < features; f++) {
      // Only state features tie a word attribute to a label. Other kinds hold no text to make a
      // rule from.
      if (get_feature_kind_crf_model(m, f) != CRF_STATE) continue;
      uint32_t label = get_feature_destination_crf_model(m, f);
      if (label >= labels) continue;
      double w = get_feature_weight_crf_model(m, f);
      list.items[list.count++] = {get_feature_source_crf_model(m, f), label, w};
      // seen lets the first weight of a label set the maximum even when it is negative, which the
      // zeroed start value would otherwise hide.
      if (!seen[label] || w > top[label]) top[label] = w, seen[label] = true;
    }
    heap_sort_with_callbacks(list.count, compare_weights, swap_features, &list);
    if (!read_rule_lines(templates, text_of(c->templates)))
      REPORT_ERROR(ERR_WARNING, "Cannot load template from file %s", text_of(c->templates));
    // Maps each template's name, the text before "=", to its line number. Attribute names are
    // looked up here, so a template file that differs from the one used in training would leave
    // attributes without a window.
    for (uint32_t i = 0; i < templates->count; i++) {
      const char* line = get_d_strings(nullptr, templates, i);
      const char* eq = strchr(line, '=');
      set_n_d_string(scratch, line, eq ? (uint64_t)(eq - line) : strlen(line));
      set_hash_string(template_index, scratch->buf, i);
    }
    sam_crf_rule_settings st = {templates, template_index, text_of(c->language), g->tagger, g->tokenizer,
                                g->sentences, results, workspace, g->stop_words, dictionary,
                                c->part_of_speech, c->filter, c->letter_patterns, 0};
    // With no buffers for tagging, the tagger is taken out of the settings, so
    // make_rule_from_crf_feature skips the part-of-speech steps and never reaches tag_word with
    // null buffers.
    if (g->tagger && (!results || !workspace)) st.tagger = nullptr;
    for (uint32_t j = 0; top && j < labels; j++) {
      const char* name = get_label_crf_model(m, j);
      if (!name || strcmp(name, "O") == 0 || strcmp(name, "QB_SENT_END") == 0) continue;
      // Used words and patterns belong to one label. Left from the previous label, they would
      // block rules and mix patterns across labels.
      clear_hash_string(used);
      clear_d_strings(patterns);
      // Thresholds are shares of the label's own largest weight: with a maximum of 4.0 and a
      // one-word share of 0.1, a single word needs at least 0.4.
      double most = top[j];
      uint32_t n = 0;
      for (uint32_t k = 0; k < list.count; k++) {
        // Written as a negated test so that a weight that is not a number is dropped along with
        // zero and negative ones.
        if (list.items[k].label != j || !(list.items[k].weight > 0)) continue;
        const char* attribute = get_crf_attribute_view(view, list.items[k].attribute);
        if (!attribute) continue;
        if (make_rule_from_crf_feature(attribute, name, list.items[k].weight, &st, c->one_word_weight * most,
                                       c->multi_word_weight * most, used, patterns, text))
          set_d_strings_2d(rules, j, n++, text->buf);
      }
      // The letter patterns as one regular-expression rule (an empty body without any).
      d_string* alternation = text;
      reset_d_string(alternation);
      for (uint32_t p = 0; p < patterns->count; p++) {
        if (p) append_d_string(alternation, "|");
        // Each pattern gets its own group, so "|" separates whole patterns: (?:g+o+d+)|(?:G+o+d+).
        append_d_string(alternation, "(?:");
        append_d_string(alternation, get_d_strings(nullptr, patterns, p));
        append_d_string(alternation, ")");
      }
      d_string* line = new_d_string(alternation->len + 64);
      if (line) {
        append_d_string(line, "<rule body=\"");
        append_escaped(line, alternation->buf, scratch);
        append_d_string(line, "\" weight=\"100\" type=\"3\" state=\"1\"/>");
        set_d_strings_2d(rules, j, n++, line->buf);
      }
      free_d_string(line);
      // The reader of rules relies on this count for the length of row j. Labels skipped above get
      // no count, and generate_sam_rule_project skips the same names.
      set_int_array(counts, j, (int32_t)n);
    }
    free_mem(top);
    free_mem(seen);
  }
  free_mem(list.items);
  free_array(largest);
  free_d_strings(templates, 0);
  free_hash_string(template_index);
  free_crf_attribute_view(view);
  free_hash_string(used);
  free_d_strings(patterns, 0);
  free_d_string(text);
  free_d_string(scratch);
  if (results) free_htagger_results(results, 0);
  if (workspace) free_htagger_workspace(workspace, 0);
}

void write_products(sam_rule_generator* g, const crf_config* c, const int_array* gaps, d_string* out,
                    d_string* scratch) {
  d_string* corpus = new_d_string(64);
  if (!corpus) return;
  // The corpus text itself is not used here. Loading it only checks that it can be read; if not,
  // an error is reported and no Products element is written.
  if (!load_file_allow_empty_d_string(corpus, text_of(c->corpus))) {
    REPORT_ERROR(ERR_ERROR, "Error loading corpus file %s", text_of(c->corpus));
    free_d_string(corpus);
    return;
  }
  free_d_string(corpus);
  d_strings* labels = new_d_strings(8);
  d_strings* names = new_d_strings(8);
  d_strings* ids = new_d_strings(8);
  hash_string* index = new_hash_string(16, 0);
  d_string** features = nullptr;
  uint32_t n = 0;
  if (labels && names && ids && index) {
    uint32_t nl = split_list(labels, c->product_labels), nn = split_list(names, c->product_names);
    if (nl != nn) REPORT_ERROR(ERR_WARNING, "Number of product tags does not eaqual product names, use the smaller one");
    // Labels and names are paired by position, so the shorter list decides the number of products.
    n = nl < nn ? nl : nn;
    features = (d_string**)alloc_zeroed_mem(sizeof(d_string*) * (n ? n : 1));
    for (uint32_t j = 0; features && j < n; j++) {
      features[j] = new_d_string(64);
      set_printf_d_string(scratch, "Product%u", j);
      set_d_strings(ids, j, scratch->buf);
      const char* name = get_d_strings(nullptr, names, j);
      // With a repeated name the first product keeps the entry, so features under that name go to
      // the first one.
      if (find_hash_string(name, index) == QB_ABSENT) set_hash_string(index, name, j);
    }
    bool ready = features != nullptr;
    // Every product needs its buffer before anything is written. If one is missing, the whole
    // Products element is left out.
    for (uint32_t j = 0; ready && j < n; j++) ready = features[j] != nullptr;
    if (ready) {
      // One call fills the buffers of all products, because features are ordered by depth and not
      // by product. It must run before the loop below copies each buffer into its product.
      write_features_sam_rule_generator(g, ids, index, n, c, gaps, features);
      append_d_string(out, "<Products>\n");
      for (uint32_t j = 0; j < n; j++) {
        const char* name = get_d_strings(nullptr, names, j);
        append_d_string(out, "<Product weight=\"1\" displayName=\"");
        append_escaped(out, name, scratch);
        append_printf_d_string(out, "\" name=\"Product%u\">\n<Definitions>\n", j);
        uint32_t l = find_hash_string(name, g->label_index);
        uint32_t count = l == QB_ABSENT ? 0 : (uint32_t)get_int_array(g->phrase_counts, l);
        for (uint32_t p = 0; p < count; p++) {
          const char* phrase = get_d_strings_2d(g->label_phrases, l, p);
          if (!phrase || has_char(phrase, "#@")) continue;
          append_d_string(out, "<rule body=\"");
          append_escaped(out, phrase, scratch);
          append_d_string(out, "\" weight=\"100\" type=\"0\" state=\"1\"/>\n");
        }
        append_d_string(out, "</Definitions>\n<Positive/>\n<Negative/>\n<Neutral/>\n<Features>\n");
        append_d_string(out, features[j]->buf);
        append_d_string(out, "</Features>\n</Product>\n");
      }
      append_d_string(out, "</Products>\n");
    }
  }
  for (uint32_t j = 0; features && j < n; j++) free_d_string(features[j]);
  free_mem(features);
  free_d_strings(labels, 0);
  free_d_strings(names, 0);
  free_d_strings(ids, 0);
  free_hash_string(index);
}

}  // namespace

// Runs the whole chain: load resources, export training data, train, learn rules from the model,
// then write the project text. The element for the root is always opened and closed, so a run
// without a model still gives a complete document, only with fewer rules.
void generate_sam_rule_project(sam_rule_generator* g, const crf_config* c, d_string* out) {
  if (!g || !c || !out) return;
  sam_word_tags* dictionary = new_sam_word_tags();
  int_array* gaps = new_int_array(8);
  d_strings_2d* rules = new_array_2d(8);
  int_array* counts = new_int_array(8);
  hash_string* distinct = new_hash_string(64, 0);
  d_string* scratch = new_d_string(128);
  crf_model* m = nullptr;
  if (dictionary && gaps && rules && counts && distinct && scratch) {
    // Must come first: it fills the lists in g, and the export after it fills the dictionary and
    // gaps that learn_rules and write_products use.
    load_resources_sam_rule_generator(g, c);
    export_crf_training_sam_rule_generator(g, c, dictionary, gaps);
    // Without exported sentences there is nothing to train on: no model is
    // trained or read (an older model file at the path is not taken for this corpus).
    if (g->sequences > 0 && train_crf_config(c)) m = load_crf_model(text_of(c->model));
    if (m) learn_rules(g, c, m, dictionary, rules, counts);
  }
  append_d_string(out, "<!DOCTYPE SAM_RULE>\n<SAM_RULE version=\"1.4\">\n");
  // Every writer below needs the scratch buffer for escaping. Without it only the empty root
  // element is written.
  if (scratch) {
    append_d_string(out,
                    "<Polarity>\n<Positive>\n<rule body=\"_def{OverallPositive}\" weight=\"100\" type=\"1\" "
                    "state=\"1\"/>\n</Positive>\n<Negative>\n<rule body=\"_def{OverallNegative}\" weight=\"100\" "
                    "type=\"1\" state=\"1\"/>\n</Negative>\n</Polarity>\n");
    append_d_string(out, "<IntermediateEntities>\n");
    // Without a model there are no labels, so both label loops below do nothing while the fixed
    // entities are still written.
    uint32_t labels = m ? get_label_count_crf_model(m) : 0;
    for (uint32_t j = 0; j < labels; j++) {
      const char* name = get_label_crf_model(m, j);
      if (!name || strcmp(name, "O") == 0 || strcmp(name, "QB_SENT_END") == 0 || !polar(name)) continue;
      // The entity takes the label's own name, such as "BPOS", which is the name phrase_entity
      // refers to in its _def{...} bodies. The two have to stay the same.
      entity_head(out, name, scratch);
      // Duplicates are removed within one label only; the same rule may appear under several
      // labels.
      clear_hash_string(distinct);
      uint32_t n = (uint32_t)get_int_array(counts, j);
      for (uint32_t k = 0; k < n; k++) {
        const char* line = get_d_strings_2d(rules, j, k);
        // Compares the whole line, weight included, so the same body with another weight is kept.
        // Rows run from the largest weight down, and the first copy stays in place.
        if (!line || find_hash_string(line, distinct) != QB_ABSENT) continue;
        set_hash_string(distinct, line, 1);
        append_d_string(out, line);
        append_d_string(out, "\n");
      }
      append_d_string(out, ENTITY_END);
    }
    word_entity(out, "Negation", g->negations, g->negation_count, scratch);
    word_entity(out, "Degree", g->degrees, g->degree_count, scratch);
    one_rule_entity(out, "PositiveDegree",
                    "(SENT,(ORDDIST_10,\"_a{_def{PositivePhrase}}\",\"_b{_def{Degree}}\"))", scratch);
    one_rule_entity(out, "NegativeDegree",
                    "(SENT,(ORDDIST_10,\"_a{_def{NegativePhrase}}\",\"_b{_def{Degree}}\"))", scratch);
    // Only labels starting with B are used, so each opinion type gives one phrase entity, not one
    // each for its beginning, middle and end.
    for (uint32_t j = 0; j < labels; j++) {
      const char* name = get_label_crf_model(m, j);
      if (name && name[0] == 'B' && polar(name + 1))
        phrase_entity(out, name + 1, c->min_phrase_length, c->max_phrase_length, scratch);
    }
    one_rule_entity(out, "NegationNegative",
                    "(SENT,(ORDDIST_3,\"_a{_def{Negation}}\",\"_b{_def{PositivePhrase}}\"))", scratch);
    one_rule_entity(out, "NegationPositive",
                    "(SENT,(ORDDIST_3,\"_a{_def{Negation}}\",\"_b{_def{NegativePhrase}}\"))", scratch);
    // The Polarity section above and proximity_rule refer to OverallPositive and OverallNegative
    // by name, so a new name has to be changed in all of these places.
    one_rule_entity(out, "OverallPositive", "(OR,\"_a{_def{PositivePhrase}}\",\"_b{_def{PositiveDegree}}\")",
                    scratch);
    one_rule_entity(out, "OverallNegative", "(OR,\"_a{_def{NegativePhrase}}\",\"_d{_def{NegationNegative}}\")",
                    scratch);
    append_d_string(out, "</IntermediateEntities>\n");
    // Comes after the entities and before the closing tag. Its feature rules point at entities
    // written above, and gaps must already be filled by the export.
    write_products(g, c, gaps, out, scratch);
  }
  append_d_string(out, "</SAM_RULE>\n");
  free_crf_model(m);
  free_sam_word_tags(dictionary);
  free_array(gaps);
  free_d_strings_2d(rules);
  free_array(counts);
  free_hash_string(distinct);
  free_d_string(scratch);
}
