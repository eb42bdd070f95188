/*
 * Trains a two-class text model, naive Bayes or support vector, from positive and negative
 * documents. A builder carries the loaded resources, settings and working arrays; the two build
 * functions fill it, train, flush its log and free it, while the model holds references of its
 * own. Training writes feature counts per document to the first data file; naive Bayes weighting
 * turns them into weights in the second and sums those by feature and class. With test documents
 * present, the ranking is first chosen on a split of the training documents, then the full lists
 * are trained, with the arrays cleared between passes.
 */
#include "sentiment/sam_stat/samstat_build.h"

#include <ctype.h>
#include <stdarg.h>
#include <math.h>
#include <string.h>

#include <initializer_list>

#include "platform/native_path.h"
#include "cjk/universal_tagger/uhtagger.h"
#include "containers/alphabet/alph_o.h"
#include "containers/pool/scratch_pool.h"
#include "containers/sort/callback_sort.h"
#include "automata/at_l13/at_l13_list.h"
#include "automata/alp_dic_d143/alp_dic_d143.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "morphology/stopwords/stopwords.h"
#include "rules/rule_sets/li.h"
#include "rules/rule_build/li_build_entries.h"
#include "sentiment/doc_set/sam_doc_set.h"
#include "containers/pool_set_holder/pool_set_holder.h"
#include "sentiment/sam_rule/sam_grammars.h"
#include "sentiment/sam_stat/samstat.h"
#include "base/array/array_2d.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "base/runtime/wrappers.h"
#include "base/shared/shared_bodies.h"
#include "base/static_tables/static_d_strings.h"
#include "base/stream/stream.h"
#include "tagging/htagger/htagger.h"
#include "extract/concepts/concepts.h"
#include "extract/concepts/concepts_names.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"

namespace {

// What str_alph_o returns for an id that has no text to print; the report and the keyword writer
// skip a feature on it.
constexpr uint32_t NONE = 100000000;
// Used in place of zero for a feature a document lacks, so that the class means stay above zero
// and both p / q and q / p in the weighting pass have a divisor.
constexpr float ABSENT_WEIGHT = 0.00000001f;
constexpr uint32_t MiB = 1048576;
// The kernel-row cache a support vector build gets without "cache_size:":
// room for the rows of any corpus the builder is meant for.
constexpr uint64_t DEFAULT_SVM_CACHE = 100ull * MiB;

// The default covers 0 and whatever lies above 3, matching weight_of, which falls back to the same
// formula for those modes.
const char* mode_name(uint32_t mode) {
  switch (mode) {
    case 1: return "Relative Frequency";
    case 2: return "Okapi BM25";
    case 3: return "Pivoted Length Normalization";
    default: return "Smoothed Relative Frequency";
  }
}

// 0 and 1 are told apart by name here, but the report and the keyword writer take the risk ratio
// scores for both.
const char* ranking_name(uint32_t ranking) {
  switch (ranking) {
    case 1: return "Risk Ratio";
    case 2: return "Chi Square";
    case 3: return "Information Gain";
    default: return "No Feature Ranking";
  }
}

// Reads 0 for a null array or an index past the end, so the sort and the report need no bounds
// checks of their own.
float float_at(const float_array* a, uint32_t i) { return a && i < a->size ? a->items[i] : 0.0f; }

// Takes the second int of an object as its owner key, which the free functions expect to be given
// back. Rule sets (li) are laid out the other way round, so their owner member is read directly
// instead.
uint32_t owner_of(void* object) { return (uint32_t)get_second_int_member(object); }

// A rule set keeps its owner key before its count.
li* hold_li(li* rules) {
  // A count of 0 is raised to 1 so that the builder or model holding the rules counts as one
  // reference; a count already above 0 is left alone.
  if (rules && rules->ref_count == 0) rules->ref_count = 1;
  return rules;
}

// The builder's own reference to a resource it loaded.
template <class T>
T* hold(T* object) {
  // Loaders hand out objects with a count of 0 or 1; either way the builder's is the one reference.
  if (object && get_first_int_member(object) == 0) add_ref_object(object);
  return object;
}

// Takes one more reference for the model being made, so that freeing the builder leaves the
// model's resources in place. Null passes through, because a resource may not have been
// configured.
template <class T>
T* shared(T* object) {
  if (object) add_ref_object(object);
  return object;
}

// Formats into a temporary string and queues it in the builder's log, where it waits for the
// flush. The separate declaration carries the format attribute, which lets the compiler check the
// arguments against the format. With no memory for the string the line is dropped.
void log_line(sam_stat_builder* b, const char* format, ...) __attribute__((format(printf, 2, 3)));
void log_line(sam_stat_builder* b, const char* format, ...) {
  d_string* s = new_d_string(128);
  if (!s) return;
  va_list args;
  va_start(args, format);
  set_vprintf_d_string(s, format, args);
  va_end(args);
  add_log_line_sam_stat_builder(b, s->buf);
  free_d_string(s);
}

// Reads the accuracies the last evaluate_sam_stat call left in the set, so it must follow that
// call. They are fractions: 0.875 is logged as 87.50%. The optional newline adds to the one the
// flush writes and leaves a blank line between candidates.
void log_precision(sam_stat_builder* b, const sam_doc_set* set, bool trailing_newline) {
  log_line(b, "\tOverall precision: %.2f%%", set->accuracy * 100);
  log_line(b, "\tPositive precision: %.2f%%", set->positive_accuracy * 100);
  log_line(b, trailing_newline ? "\tNegative precision: %.2f%%\n" : "\tNegative precision: %.2f%%",
           set->negative_accuracy * 100);
}

// Gives the model an array of n entries independent of the builder's, which is cleared or freed
// later. A null or shorter source is filled up with zeros; null comes back only when there is no
// memory.
float_array* copy_floats(const float_array* from, uint32_t n) {
  float_array* a = new_float_array(n ? n : 1);
  if (!a) return nullptr;
  for (uint32_t i = 0; i < n; i++) a->items[i] = from && i < from->size ? from->items[i] : 0.0f;
  // One entry is requested when n is 0, so the size is cut back here and code that goes by size
  // finds the array empty.
  if (a->size > n) a->size = n;
  return a;
}

bool read_u32(FILE* f, uint32_t* v) { return read_uint32_checked_stream(f, v); }

// Set while a candidate is trained on part of the training documents.
thread_local bool candidate_pass = false;

// What the compiler of the keyword rules says (its tokenizer self-test among
// it) is a warning: the model is made with or without the keyword rules.
void keyword_compile_message(const char* text) { REPORT_ERROR(ERR_WARNING, "%s", text ? text : ""); }

// ---- configuration

struct config {
  d_string* values[19];
};

// These values index both the values array and PATH_KEYS, so a new entry needs its key text at the
// same place there. K_COUNT sizes the arrays and has to stay last.
enum config_key {
  K_TOKENIZER, K_CONCEPTS, K_SENTENCES, K_TAGGER, K_CONSTANT_STOP, K_RUNTIME_STOP, K_POS_LIST, K_NEG_LIST,
  K_TRAIN_POS, K_TRAIN_NEG, K_TEST_POS, K_TEST_NEG, K_REPORT, K_TMP, K_RUXO, K_COUNT
};

const char* const PATH_KEYS[K_COUNT] = {
    "tokenizer:",           "concepts:",           "sentence_tokenizer:",    "tagger:",
    "constant_stopwords:",  "runtime_stopwords:",  "pos_doc_flist:",         "neg_doc_flist:",
    "training_pos_doc_flist:", "training_neg_doc_flist:", "testing_pos_doc_flist:", "testing_neg_doc_flist:",
    "weighted_features:",   "tmp_files:",          "ruxo:"};

const char* value_of(d_string* const* values, int k) { return values[k] ? values[k]->buf : nullptr; }

// Case-sensitive match at the start of the line. Since the keys end in their colon, one key cannot
// match as the beginning of another, and "pos_doc_flist:" does not match inside
// "training_pos_doc_flist:".
bool starts_with(const char* line, const char* key) { return strncmp(line, key, strlen(key)) == 0; }

// Reads the configuration lines into b and values; false when the file cannot be opened.
bool read_config(const char* path, sam_stat_builder* b, d_string** values, float* share) {
  FILE* f = fopen_native(path, "r");
  if (!f) return false;
  d_string* line = new_d_string(256);
  while (line && read_line_d_string(line, f)) {
    const char* l = line->buf;
    unsigned char c0 = (unsigned char)l[0];
    // Keys have to begin in the first column: an indented line is passed over just like an empty
    // one or a # comment.
    if (c0 == 0 || c0 == '#' || isspace(c0)) continue;
    bool matched = false;
    // Paths, in the order they are compared.
    static const int ORDER[] = {K_TOKENIZER,   K_CONCEPTS,     K_SENTENCES, K_TAGGER,   K_CONSTANT_STOP,
                                K_RUNTIME_STOP, K_POS_LIST,    K_NEG_LIST,  K_TRAIN_POS, K_TRAIN_NEG,
                                K_TEST_POS,    K_TEST_NEG,     K_REPORT,    K_TMP};
    // The value is the rest of the line after the colon, leading spaces included, and a key given
    // twice keeps its last value. K_RUXO is absent from ORDER because its key is compared further
    // down, among the settings.
    for (int k : ORDER) {
      if (!starts_with(l, PATH_KEYS[k])) continue;
      const char* v = l + strlen(PATH_KEYS[k]);
      if (!values[k]) values[k] = new_d_string(strlen(v) + 1);
      if (values[k]) set_d_string(values[k], v);
      matched = true;
      break;
    }
    if (matched) continue;
    auto number = [l](const char* key) { return l + strlen(key); };
    if (starts_with(l, "debug:")) {
      b->debug = parse_int_string(number("debug:"));
    } else if (starts_with(l, "log:")) {
      // A repeated key closes the file opened before, so no handle is lost. If the new file cannot
      // be opened, log_file becomes null and the flush writes to stdout.
      if (b->log_file) fclose(b->log_file);
      b->log_file = fopen_native(number("log:"), "w");
    } else if (starts_with(l, "solution:")) {
      // 0 trains naive Bayes, 1 a support vector model, and 2 or more searches normalizations and
      // rankings. A negative number becomes a large unsigned one and therefore searches as well.
      b->kind = (uint32_t)parse_int_string(number("solution:"));
    } else if (starts_with(l, "kernel_type:")) {
      b->kernel = (uint32_t)parse_int_string(number("kernel_type:"));
    } else if (starts_with(l, "degree:")) {
      b->degree = (float)parse_double_c_string(number("degree:"), nullptr);
    } else if (starts_with(l, "coef0:")) {
      b->coef0 = (float)parse_double_c_string(number("coef0:"), nullptr);
    } else if (starts_with(l, "train_percent:")) {
      *share = (float)parse_double_c_string(number("train_percent:"), nullptr);
    } else if (starts_with(l, "C:")) {
      b->c = (float)parse_double_c_string(number("C:"), nullptr);
    } else if (starts_with(l, "cache_size:")) {
      // Widened to 64 bits before the multiplication: a value of 4096 gives 4294967296 bytes,
      // which would wrap to 0 in 32 bits.
      b->cache_size = (uint64_t)(uint32_t)parse_int_string(number("cache_size:")) * MiB;
    } else if (starts_with(l, "ruxo:")) {
      const char* v = number("ruxo:");
      if (!values[K_RUXO]) values[K_RUXO] = new_d_string(strlen(v) + 1);
      if (values[K_RUXO]) set_d_string(values[K_RUXO], v);
    } else if (starts_with(l, "positive_threshold:")) {
      b->threshold = (float)parse_double_c_string(number("positive_threshold:"), nullptr);
    } else if (starts_with(l, "text_normalization_mode:")) {
      // Selects the formula in weight_of. A search replaces it with the mode it settles on.
      b->mode = (uint32_t)parse_int_string(number("text_normalization_mode:"));
    }
  }
  free_d_string(line);
  fclose(f);
  return true;
}

// Chooses the loader by the text from the last dot of the path. With no dot or another ending
// nothing is loaded and the builder's taggers stay as they were.
void load_tagger_by_ending(sam_stat_builder* b, const char* path) {
  const char* dot = strrchr(path, '.');
  if (!dot) return;
  if (strcmp(dot, ".htagger") == 0)
    load_htagger_sam_stat_builder(b, path);
  else if (strcmp(dot, ".uhtagger") == 0)
    load_uhtagger_sam_stat_builder(b, path);
}

// Counts a null set as having no test documents. The naive Bayes paths use it to decide whether a
// ranking is chosen and whether the report and keyword rules are written.
uint32_t test_count(const sam_doc_set* s) { return s ? s->pos_test_count + s->neg_test_count : 0; }

// A null path means that no report was asked for. A path that cannot be opened costs a warning but
// not the model, which is complete by then.
void write_report_file(sam_stat_builder* b, sam_stat* model, const char* path) {
  if (!path) return;
  FILE* f = fopen_native(path, "w");
  if (!f) {
    REPORT_ERROR(ERR_WARNING, "Unable to open %s", path);
    return;
  }
  write_ranking_report_sam_stat_builder(f, model->best_ranking, b);
  fclose(f);
}

// Per-feature statistics of the weighting pass.
struct feature_tables {
  // Weight sums by class, indexed by feature id. A document that lacks the feature adds its absent
  // weight here too, so both present and absent documents count toward the class mean.
  float* pos_sum;
  float* neg_sum;
  // Numbers of documents, split by class and by whether the feature occurs in them; present and
  // absent hold the totals over both classes. The chi-square and information gain scores are
  // computed from these counts alone.
  uint32_t* pos_present;
  uint32_t* neg_present;
  uint32_t* present;
  uint32_t* pos_absent;
  uint32_t* neg_absent;
  uint32_t* absent;
  // Set for the features of the record being read and put back to 0 before the next record.
  uint8_t* marked;
};

// Also called after a failed alloc_tables, when some of the pointers may still be null.
void free_tables(feature_tables* t) {
  for (void* p : {(void*)t->pos_sum, (void*)t->neg_sum, (void*)t->pos_present, (void*)t->neg_present,
                  (void*)t->present, (void*)t->pos_absent, (void*)t->neg_absent, (void*)t->absent,
                  (void*)t->marked})
    free_mem(p);
}

// Zeroed, because the tables are added to from the first record on. The size is 64-bit so that m *
// 4 cannot wrap for a large feature count, and at least one entry is requested so that n = 0 does
// not look like an allocation failure. What was allocated before a failure is left for
// free_tables.
bool alloc_tables(feature_tables* t, uint32_t n) {
  uint64_t m = n ? n : 1;
  t->pos_sum = (float*)alloc_zeroed_mem(m * sizeof(float));
  t->neg_sum = (float*)alloc_zeroed_mem(m * sizeof(float));
  t->pos_present = (uint32_t*)alloc_zeroed_mem(m * 4);
  t->neg_present = (uint32_t*)alloc_zeroed_mem(m * 4);
  t->present = (uint32_t*)alloc_zeroed_mem(m * 4);
  t->pos_absent = (uint32_t*)alloc_zeroed_mem(m * 4);
  t->neg_absent = (uint32_t*)alloc_zeroed_mem(m * 4);
  t->absent = (uint32_t*)alloc_zeroed_mem(m * 4);
  t->marked = (uint8_t*)alloc_zeroed_mem(m);
  return t->pos_sum && t->neg_sum && t->pos_present && t->neg_present && t->present && t->pos_absent &&
         t->neg_absent && t->absent && t->marked;
}

// The weight of a present feature (tf > 0) or the absent weight (tf = 0) of document d.
float weight_of(const sam_stat_builder* b, uint32_t mode, float tf, float length, float distinct, float lavg,
                float uavg, float favg) {
  float n = (float)b->feature_count, k = b->smoothing, s = b->slope, k1 = b->k1;
  switch (mode) {
    case 1: {
      if (tf == 0) return ABSENT_WEIGHT;
      // The slope pulls the document's length toward the average. With s 0.2, lavg 100 and length
      // 50 the divisor is 20 + 40 = 60, so tf 3 weighs 0.05.
      float w = tf / (s * lavg + (1 - s) * length);
      return w == 0 ? ABSENT_WEIGHT : w;
    }
    case 2: {
      if (tf == 0) return ABSENT_WEIGHT;
      // The weight levels off toward k1 + 1 as tf grows. With k1 1.2, s 0.2 and a document of
      // average length, tf 2 gives 4.4 / 3.2 = 1.375. Here s is the constant share of the length
      // factor and 1 - s the share that follows the document's length.
      float w = (k1 + 1) * tf / (tf + k1 * (s + (1 - s) * length / lavg));
      return w == 0 ? ABSENT_WEIGHT : w;
    }
    case 3: {
      // Here s weighs the document's own distinct count and 1 - s the average, the reverse of
      // modes 0 and 1. With s 0.2, distinct 100 and uavg 50 the pivot is 20 + 40 = 60.
      double pivot = (double)s * distinct + (1 - (double)s) * uavg;
      double base = log((double)favg) + 1;
      // The absent weight depends on the document in this mode. With favg 1 the base is 1, so a
      // pivot of 60 gives 1 / 60, about 0.0167, for an absent feature and (ln 2 + 1) / 60, about
      // 0.0282, for tf 1.
      if (tf == 0) return (float)((1 / base) / pivot);
      return (float)(((log((double)tf + 1) + 1) / base) / pivot);
    }
    default:  // 0, and the modes the log names after it
      // Adding k to the count keeps an absent feature above zero, and n * k in the divisor
      // balances that over all features. With k 0.0001, n 10000, s 0.2, lavg 100 and length 50 the
      // divisor is 20 + 40 + 1 = 61: tf 3 weighs about 0.0492 and tf 0 about 0.0000016.
      return (tf + k) / (s * lavg + (1 - s) * length + n * k);
  }
}

// The sort works on positions in order, not on the scores. data[0] is the order array and data[1]
// the scores; the feature ids at both positions are looked up and their scores compared.
int32_t compare_positions(uint32_t i, uint32_t j, void* data) {
  void** d = (void**)data;
  int_array* order = (int_array*)d[0];
  return compare_floats_descending((uint32_t)order->items[i], (uint32_t)order->items[j], d[1]);
}

// Moves ids within order and leaves the scores where they are, because those are indexed by
// feature id everywhere else.
void swap_positions(uint32_t i, uint32_t j, void* data) {
  int_array* order = (int_array*)((void**)data)[0];
  int32_t t = order->items[i];
  order->items[i] = order->items[j];
  order->items[j] = t;
}

}  // namespace

// ---- builder

sam_stat_builder* new_sam_stat_builder(void) {
  // Zeroed memory means kind 0, mode 0, no resources and a reference count of 0, which the free
  // function treats like 1.
  sam_stat_builder* b = (sam_stat_builder*)alloc_zeroed_mem(sizeof(sam_stat_builder));
  if (!b) return nullptr;
  b->k1 = 1.2f;
  b->slope = 0.2f;
  b->smoothing = 0.0001f;
  b->eps = 0.001f;
  b->c = 1.0f;
  b->cache_size = DEFAULT_SVM_CACHE;
  b->log_lines = new_d_strings(1024);
  alp_dic_d143* dic = new_alp_dic_d143(100);
  b->alphabet = dic ? init_alp_dic_d143(dic) : nullptr;
  // The dictionary is removed separately only when no alphabet could be made from it; otherwise it
  // goes with the alphabet.
  if (dic && !b->alphabet) rm_alp_dic_d143(dic, 0);
  if (b->alphabet && b->alphabet->refcount == 0) add_ref_alph_o(b->alphabet);
  // Default names, relative to the working directory. Builds that run side by side need names of
  // their own, set by prefix or one by one, because a pass overwrites these files.
  const char* names[3] = {"samstat_data1.bin", "samstat_data2.bin", "samstat_data3.bin"};
  bool ok = b->log_lines && b->alphabet;
  for (int i = 0; i < 3 && ok; i++) ok = (b->data_files[i] = new_copy_d_string(names[i])) != nullptr;
  // From here on a step runs only if the ones before it succeeded, so after a failure the later
  // members are still null from the zeroed allocation and the builder can be freed as it stands.
  b->doc_occurrences = ok ? new_int_array(100) : nullptr;
  b->doc_distinct = b->doc_occurrences ? new_int_array(100) : nullptr;
  b->doc_labels = b->doc_distinct ? new_int_array(100) : nullptr;
  ok = b->doc_labels != nullptr;
  float_array** floats[] = {&b->positive_weights, &b->negative_weights, &b->risk_ratio,      &b->chi_square,
                            &b->info_gain,        &b->cutoffs,          &b->sv_coefficients};
  for (float_array** a : floats) ok = ok && (*a = new_float_array(100)) != nullptr;
  ok = ok && (b->sv_lengths = new_int_array(100)) && (b->sv_indexes = new_array_2d(100)) &&
       (b->sv_values = new_array_2d(100)) && (b->keyword_texts = new_d_strings(1024)) &&
       (b->keyword_positive = new_float_array(1024)) && (b->keyword_negative = new_float_array(1024)) &&
       (b->keyword_score = new_float_array(1024));
  if (!ok) {
    b->ref_count = 0;
    free_sam_stat_builder(b, 0);
    return nullptr;
  }
  return b;
}

// With more than one reference this only lowers the count, and only for the matching owner key;
// another key changes nothing. With a count of 0 or 1 the builder is torn down whatever key is
// passed, including its log file and its document set.
void free_sam_stat_builder(sam_stat_builder* b, uint32_t owner) {
  if (!b) return;
  if (b->ref_count > 1) {
    if (owner == b->owner) b->ref_count--;
    return;
  }
  for (float_array* a : {b->positive_weights, b->negative_weights, b->risk_ratio, b->chi_square, b->info_gain,
                         b->cutoffs, b->sv_coefficients, b->keyword_positive, b->keyword_negative, b->keyword_score})
    if (a) free_array(a);
  for (int_array* a : {b->doc_occurrences, b->doc_distinct, b->doc_labels, b->sv_lengths})
    if (a) free_array(a);
  free_int_array_2d(b->sv_indexes);
  free_float_array_2d(b->sv_values);
  if (b->keyword_texts) free_d_strings(b->keyword_texts, 0);
  if (b->log_lines) free_d_strings(b->log_lines, 0);
  for (d_string* s : b->data_files) free_d_string(s);
  free_sam_doc_set(b->documents);
  if (b->log_file) fclose(b->log_file);
  if (b->alphabet) release_alph_o(b->alphabet, (int32_t)owner_of(b->alphabet));
  // The builder's own references to its resources.
  if (b->fact_rules) free_li(b->fact_rules, b->fact_rules->owner);
  if (b->concepts_set) free_concepts(b->concepts_set, owner_of(b->concepts_set));
  if (b->sentences) free_sentence_tkzo(b->sentences, owner_of(b->sentences));
  if (b->tokenizer) free_tokenizer_o(b->tokenizer, owner_of(b->tokenizer));
  if (b->tagger) free_htagger(b->tagger, (int32_t)owner_of(b->tagger));
  if (b->utagger) free_uhtagger(b->utagger, 0);
  if (b->stop_words) free_stopwords(b->stop_words, (int32_t)owner_of(b->stop_words));
  free_mem(b);
}

// Prepares the builder for another pass by emptying what a pass accumulates. Settings, loaded
// resources, documents, queued log lines and the alphabet are kept, so a feature keeps its id from
// a candidate's pass to the final one.
void clear_sam_stat_builder(sam_stat_builder* b) {
  for (int_array* a : {b->doc_occurrences, b->doc_distinct, b->doc_labels, b->sv_lengths}) clear_int_array(a);
  for (float_array* a : {b->positive_weights, b->negative_weights, b->risk_ratio, b->chi_square, b->info_gain,
                         b->cutoffs, b->sv_coefficients, b->keyword_positive, b->keyword_negative, b->keyword_score})
    clear_float_array(a);
  clear_int_array_2d(b->sv_indexes);
  clear_float_array_2d(b->sv_values);
  clear_d_strings(b->keyword_texts);
  b->keyword_count = 0;
  b->sv_count = 0;
  b->document_count = 0;
  b->feature_count = 0;
  b->total_occurrences = 0;
  b->total_distinct = 0;
}

void set_positive_threshold_sam_stat_builder(sam_stat_builder* b, float threshold) { b->threshold = threshold; }

// Loads first and releases the previous tokenizer only on success, so a path that fails to load
// leaves the builder as it was. The other loaders of single resources follow the same order.
void load_tokenizer_sam_stat_builder(sam_stat_builder* b, const char* path) {
  tokenizer_o* t = load_tokenizer_o(path);
  if (!t) return;
  if (b->tokenizer) free_tokenizer_o(b->tokenizer, owner_of(b->tokenizer));
  b->tokenizer = hold(t);
}

void load_htagger_sam_stat_builder(sam_stat_builder* b, const char* path) {
  htagger* t = load_htagger(path);
  if (!t) return;
  if (b->tagger) free_htagger(b->tagger, (int32_t)owner_of(b->tagger));
  b->tagger = hold(t);
}

void load_uhtagger_sam_stat_builder(sam_stat_builder* b, const char* path) {
  uhtagger* t = load_uhtagger(path);
  if (!t) return;
  if (b->utagger) free_uhtagger(b->utagger, 0);
  // Stored without going through hold, and released with owner key 0 rather than a key read from
  // the object.
  b->utagger = t;
}

void load_sentence_tokenizer_sam_stat_builder(sam_stat_builder* b, const char* path) {
  sentence_tkzo* s = load_sentence_tkzo(path);
  if (!s) return;
  if (b->sentences) free_sentence_tkzo(b->sentences, owner_of(b->sentences));
  b->sentences = hold(s);
}

void load_li_sam_stat_builder(sam_stat_builder* b, const char* path) {
  li* rules = load_li(path);
  if (!rules) return;
  if (b->fact_rules) free_li(b->fact_rules, b->fact_rules->owner);
  b->fact_rules = hold_li(rules);
}

void load_concepts_sam_stat_builder(sam_stat_builder* b, const char* path) {
  concepts* set = load_concepts(path);
  if (!set) return;
  if (b->concepts_set) free_concepts(b->concepts_set, owner_of(b->concepts_set));
  // Without a tokenizer of its own the builder reads with the concepts' one,
  // which stays the concepts' (the model finds it there too).
  b->concepts_set = hold(set);
}

// Leaves the builder with a stop word set even when no constant list is given or it cannot be
// built: an empty one is used then. Words from the runtime file are added one by one to that same
// set.
void load_stopwords_sam_stat_builder(sam_stat_builder* b, const char* constant_path, const char* runtime_path) {
  stopwords* s = constant_path ? build_stopwords(constant_path, nullptr) : nullptr;
  if (!s) s = new_empty_stopwords();
  if (!s) return;
  if (b->stop_words) free_stopwords(b->stop_words, (int32_t)owner_of(b->stop_words));
  b->stop_words = hold(s);
  FILE* f = runtime_path ? fopen_native(runtime_path, "r") : nullptr;
  if (!f) return;
  d_string* line = new_d_string(64);
  while (line && read_line_d_string(line, f)) {
    unsigned char c = (unsigned char)line->buf[0];
    // Reading ends at the first line that is empty or begins with # or white space; unlike in the
    // configuration, such a line is not skipped but closes the list.
    if (c == 0 || c == '#' || isspace(c)) break;
    add_stopword(s, line->buf);
  }
  free_d_string(line);
  fclose(f);
}

// Derives the three file names from one prefix: "run1" gives run1_data1.bin, run1_data2.bin and
// run1_data3.bin. It has to be called before training, which opens the files by these names.
void set_data_prefix_sam_stat_builder(sam_stat_builder* b, const char* prefix) {
  const char* tails[3] = {"_data1.bin", "_data2.bin", "_data3.bin"};
  for (int i = 0; i < 3; i++) {
    set_d_string(b->data_files[i], prefix);
    append_d_string(b->data_files[i], tails[i]);
  }
}

// A null name keeps the one already set, so a caller may replace just some of the three.
void set_data_files_sam_stat_builder(sam_stat_builder* b, const char* data1, const char* data2, const char* data3) {
  const char* names[3] = {data1, data2, data3};
  for (int i = 0; i < 3; i++)
    if (names[i]) set_d_string(b->data_files[i], names[i]);
}

// The count moves on only when the text was stored, so a line that could not be kept leaves no gap
// in the log; the next one takes its slot.
void add_log_line_sam_stat_builder(sam_stat_builder* b, const char* text) {
  if (set_d_strings(b->log_lines, b->log_count, text)) b->log_count++;
}

// Writes to stdout when no log file is open. The queue is emptied afterwards, so a second flush
// prints just what was added since.
void flush_log_sam_stat_builder(sam_stat_builder* b) {
  FILE* out = b->log_file ? b->log_file : stdout;
  for (uint32_t i = 0; i < b->log_count; i++) fprintf(out, "%s\n", get_d_strings(nullptr, b->log_lines, i));
  fflush(out);
  clear_d_strings(b->log_lines);
  b->log_count = 0;
}

// ---- training

namespace {

// The trained support vectors' lengths, index rows and value rows, copied
// into the model; false when no memory.
bool copy_support_vectors(sam_stat* m, const sam_stat_builder* b) {
  if (!m->sv_lengths || !m->sv_indexes || !m->sv_values) return false;
  for (uint32_t k = 0; k < b->sv_count; k++) {
    // Rows differ in length, so the length is stored beside them; entry c of the index row belongs
    // to entry c of the value row.
    const uint32_t len = (uint32_t)get_int_array(b->sv_lengths, k);
    if (!set_int_array(m->sv_lengths, k, (int32_t)len)) return false;
    for (uint32_t c = 0; c < len; c++)
      if (!set_int_array_2d(m->sv_indexes, k, c, get_int_array_2d(b->sv_indexes, k, c)) ||
          !set_float_array_2d(m->sv_values, k, c, get_float_array_2d(b->sv_values, k, c)))
        return false;
  }
  return true;
}

}  // namespace

// Runs one training pass: extracts features from the training documents into the first data file,
// computes weights or support vectors from it, and copies the outcome into a new model. The
// builder has to be cleared beforehand if it has trained already. Null means failure; otherwise
// the caller owns the model's single reference.
sam_stat* add_training_doc_sam_stat_builder(sam_stat_builder* b, pool_set_holder* holder) {
  // Opening for writing empties the file, so records of an earlier pass cannot reach this one.
  FILE* data = fopen_native(b->data_files[0]->buf, "wb");
  if (!data) {
    REPORT_ERROR(ERR_ERROR, "Unable to open %s", b->data_files[0]->buf);
    return nullptr;
  }
  // The builder's own tokenizer wins; failing that, the one belonging to the concepts is borrowed
  // and not released here.
  tokenizer_o* tokenizer = b->tokenizer ? b->tokenizer
                           : b->concepts_set ? get_tokenizer_concepts(b->concepts_set)
                                             : nullptr;
  d_string* text = new_d_string(1024);
  int_array* features = new_int_array(100);
  // Indexed by feature id, whereas features is a dense list of the ids found in the document. Both
  // are reused from one document to the next.
  int_array* counts = new_int_array(100);
  uint32_t positives = 0, negatives = 0;
  bool ok = text && features && counts;
  sam_doc_set* set = b->documents;
  if (!tokenizer && !b->tagger && !b->utagger) {
    // Nothing can segment a document: said once, and the pass (and so the
    // build) fails rather than skip every document one report at a time.
    const char* message = "You should specify a tokenizer to segment the input text for training!\n";
    add_log_line_sam_stat_builder(b, message);
    REPORT_ERROR(ERR_ERROR, "%s", message);
    ok = false;
  }
  for (int cls = 0; cls < 2 && ok && set; cls++) {
    d_strings* list = cls == 0 ? set->pos_train : set->neg_train;
    uint32_t n = cls == 0 ? set->pos_train_count : set->neg_train_count;
    for (uint32_t i = 0; i < n && ok; i++) {
      const char* name = get_d_strings(nullptr, list, i);
      FILE* doc = fopen_native(name, "rb");
      if (!doc) {
        // Skipped, and said (once per build: a candidate's pass leaves it to
        // the final one): the model is trained on less than was listed.
        if (!candidate_pass) REPORT_ERROR(ERR_WARNING, "Unable to open %s", name);
        continue;
      }
      reset_d_string(text);
      read_stream_d_string(text, doc);
      fclose(doc);
      // The number comes from the documents read so far, not from the list position, so a skipped
      // file leaves no gap and d stays below document_count, which the weighting pass checks.
      uint32_t d = b->document_count, occurrences = 0;
      uint32_t distinct = extract_features_sam_stat(features, counts, &occurrences, text->buf, b->fact_rules,
                                                    b->concepts_set, tokenizer, b->sentences, b->tagger, b->utagger,
                                                    b->stop_words, b->alphabet, 1, holder);
      // The per-document totals are also kept in memory, because the weighting pass looks up
      // lengths by d while it reads the records back.
      ok = set_int_array(b->doc_labels, d, cls == 0 ? 1 : 0) && set_int_array(b->doc_occurrences, d, (int32_t)occurrences) &&
           set_int_array(b->doc_distinct, d, (int32_t)distinct);
      b->total_occurrences += (float)occurrences;
      b->total_distinct += (float)distinct;
      // One record is the document number, the label (1 positive, 0 negative), the distinct and
      // total counts, then an id and count pair for each distinct feature, and a closing newline.
      // weight_features_sam_stat_builder reads the fields in exactly this order, so the two must
      // change together.
      write_uint32_stream(data, d);
      write_uint32_stream(data, cls == 0 ? 1 : 0);
      write_uint32_stream(data, distinct);
      write_uint32_stream(data, occurrences);
      for (uint32_t k = 0; k < distinct; k++) {
        uint32_t f = (uint32_t)get_int_array(features, k);
        write_uint32_stream(data, f);
        write_uint32_stream(data, (uint32_t)get_int_array(counts, f));
        // Ids start at 0, so the count is the highest id plus one: ids 0, 3 and 7 give 8. Tables
        // of this size can be indexed by id directly, even if some ids below it do not occur in
        // this pass.
        if (f + 1 > b->feature_count) b->feature_count = f + 1;
        // Puts back to 0 just the entries this document used, so its counts cannot show up in the
        // next one and the whole array need not be cleared.
        set_int_array(counts, f, 0);
      }
      fputc('\n', data);
      b->document_count++;
      (cls == 0 ? positives : negatives)++;
    }
  }
  free_array(counts);
  free_array(features);
  free_d_string(text);
  // fclose stands first so that the file is closed even after an earlier failure. Its result
  // matters too: buffered records may fail to reach the disk only at this point.
  ok = fclose(data) == 0 && ok;
  if (!ok) return nullptr;
  // The records are complete and the file is closed by now, so the weighting pass can open it by
  // name and read to its end.
  if (b->kind == 1) {
    if (train_svm_sam_stat_builder(b, holder) != 0) return nullptr;
  } else {
    // Mean weights divide by both class sizes.
    if (!positives || !negatives) {
      report_error_text(ERR_ERROR, "No positive or no negative training document.\n");
      return nullptr;
    }
    if (weight_features_sam_stat_builder(b, holder) != 0) return nullptr;
  }
  sam_stat* m = new_sam_stat();
  if (!m) return nullptr;
  // The one reference handed to the caller. The resources below are shared with the builder, which
  // is freed at the end of a build while the model lives on.
  m->ref_count = 1;
  m->alphabet = b->alphabet;
  add_ref_alph_o(m->alphabet);
  m->fact_rules = b->fact_rules;
  // Raised by hand because a rule set does not have the count and owner layout that the generic
  // reference helper is used with here.
  if (m->fact_rules) m->fact_rules->ref_count++;
  m->concepts_set = shared(b->concepts_set);
  m->sentences = shared(b->sentences);
  m->tokenizer = shared(b->tokenizer);
  m->tagger = shared(b->tagger);
  m->stop_words = shared(b->stop_words);
  m->kind = b->kind;
  uint32_t n = b->feature_count;
  m->feature_count = n;
  m->cutoffs = copy_floats(b->cutoffs, SAM_STAT_CUTOFFS);
  if (b->kind == 0) {
    m->mode = b->mode;
    m->avg_length = b->avg_length;
    m->avg_distinct = b->avg_distinct;
    m->avg_occurrences = b->avg_occurrences;
    m->k1 = b->k1;
    m->slope = b->slope;
    m->smoothing = b->smoothing;
    m->threshold = b->threshold;
    for (int i = 0; i < 3; i++) m->norms[i] = b->norms[i];
    m->prior_positive = (float)((double)set->pos_train_count / b->document_count);
    m->prior_negative = (float)((double)set->neg_train_count / b->document_count);
  }
  // For a support vector model these five become arrays of n zeros, so both kinds of model carry
  // them at the same length.
  m->positive_weights = copy_floats(b->kind == 0 ? b->positive_weights : nullptr, n);
  m->negative_weights = copy_floats(b->kind == 0 ? b->negative_weights : nullptr, n);
  m->risk_ratio = copy_floats(b->kind == 0 ? b->risk_ratio : nullptr, n);
  m->chi_square = copy_floats(b->kind == 0 ? b->chi_square : nullptr, n);
  m->info_gain = copy_floats(b->kind == 0 ? b->info_gain : nullptr, n);
  m->sv_coefficients = copy_floats(b->sv_coefficients, b->sv_count);
  // As in copy_floats, one entry is requested for an empty result and the size is then cut back to
  // the real count.
  m->sv_lengths = new_int_array(b->sv_count ? b->sv_count : 1);
  if (m->sv_lengths && m->sv_lengths->size > b->sv_count) m->sv_lengths->size = b->sv_count;
  m->sv_indexes = new_array_2d(100);
  m->sv_values = new_array_2d(100);
  // The copy checks its three targets itself, so it can run ahead of the null check below.
  if (b->kind == 1 && !copy_support_vectors(m, b)) {
    free_sam_stat(m, 0);
    return nullptr;
  }
  if (b->kind == 1) {
    m->kernel = b->kernel;
    m->degree = b->degree;
    m->gamma = b->gamma;
    m->coef0 = b->coef0;
    m->rho = b->rho;
    m->c = b->c;
    m->sv_count = b->sv_count;
  }
  // Collects the allocation failures of the copies above, which is why those steps carry no checks
  // of their own.
  if (!m->cutoffs || !m->positive_weights || !m->negative_weights || !m->risk_ratio || !m->chi_square ||
      !m->info_gain || !m->sv_coefficients || !m->sv_lengths || !m->sv_indexes || !m->sv_values) {
    free_sam_stat(m, 0);
    return nullptr;
  }
  return m;
}

// Turns the counts in the first data file into class weights and ranking scores in the builder, in
// two passes joined by the second data file. It relies on the counts, totals and per-document
// arrays of the training pass just finished and on both classes having documents, since it divides
// by the class sizes. Returns 0, or -1 when a file or memory fails.
int32_t weight_features_sam_stat_builder(sam_stat_builder* b, pool_set_holder*) {
  FILE* in = fopen_native(b->data_files[0]->buf, "rb");
  if (!in) {
    REPORT_ERROR(ERR_ERROR, "Unable to open %s", b->data_files[0]->buf);
    return -1;
  }
  FILE* out = fopen_native(b->data_files[1]->buf, "wb");
  if (!out) {
    REPORT_ERROR(ERR_ERROR, "Unable to open %s", b->data_files[1]->buf);
    fclose(in);
    return -1;
  }
  uint32_t n = b->feature_count, docs = b->document_count;
  // Average occurrences per feature, then occurrences and distinct features per document. With 3
  // documents, 200 features, 600 occurrences and 240 distinct in total, favg is 3, lavg 200 and
  // uavg 80.
  float favg = b->total_occurrences / (float)n;
  float lavg = b->total_occurrences / (float)docs;
  float uavg = b->total_distinct / (float)docs;
  b->avg_occurrences = favg;
  b->avg_length = lavg;
  b->avg_distinct = uavg;
  uint32_t mode = b->mode;
  bool ok = true;
  // Pass 1: counts to weights, record by record.
  for (;;) {
    uint32_t d, label, count, occurrences;
    // Running out of data is a normal end only here, at the start of a record; a record that
    // breaks off later makes the pass fail.
    if (!read_u32(in, &d)) break;
    if (!read_u32(in, &label) || !read_u32(in, &count) || !read_u32(in, &occurrences) || d >= docs) {
      ok = false;
      break;
    }
    float length = (float)get_int_array(b->doc_occurrences, d), distinct = (float)get_int_array(b->doc_distinct, d);
    write_uint32_stream(out, label);
    write_uint32_stream(out, count);
    // One absent weight per record is enough: it depends on the document and not on which feature
    // is missing. Pass 2 applies it to the features that the record does not list.
    write_float_stream(out, weight_of(b, mode, 0, length, distinct, lavg, uavg, favg));
    for (uint32_t k = 0; k < count && ok; k++) {
      uint32_t f, tf;
      // An id outside the feature count fails the pass here and is checked again in pass 2, where
      // it indexes the tables directly.
      ok = read_u32(in, &f) && read_u32(in, &tf) && f < n;
      if (!ok) break;
      write_uint32_stream(out, f);
      write_float_stream(out, weight_of(b, mode, (float)tf, length, distinct, lavg, uavg, favg));
    }
    // The newline closing a record shows that the reader is still in step with the writer; a wrong
    // pair count would be noticed here.
    ok = ok && fgetc(in) == '\n';
    fputc('\n', out);
    if (!ok) break;
  }
  fclose(in);
  ok = fclose(out) == 0 && ok;
  if (!ok) return -1;

  // Pass 2: per-feature sums and presence counts.
  feature_tables t{};
  in = fopen_native(b->data_files[1]->buf, "rb");
  if (!in || !alloc_tables(&t, n)) {
    if (in) fclose(in);
    free_tables(&t);
    return -1;
  }
  int_array* listed = new_int_array(100);
  ok = listed != nullptr;
  for (;;) {
    uint32_t label, count, bits;
    if (!ok || !read_u32(in, &label)) break;
    // The absent weight was written as a float and is read as 32 raw bits, then copied with
    // memcpy, which keeps the bit pattern where a cast would convert the number.
    if (!read_u32(in, &count) || !read_u32(in, &bits)) break;
    float absent;
    memcpy(&absent, &bits, 4);
    uint32_t seen = 0;
    for (uint32_t k = 0; k < count; k++) {
      uint32_t f;
      if (!read_u32(in, &f) || !read_u32(in, &bits) || f >= n) {
        ok = false;
        break;
      }
      float w;
      memcpy(&w, &bits, 4);
      if (label == 1) {
        t.pos_sum[f] += w;
        t.pos_present[f]++;
      } else {
        t.neg_sum[f] += w;
        t.neg_present[f]++;
      }
      t.present[f]++;
      // An id enters listed once even if a record repeats it, so listed holds just the marks that
      // have to be undone after the record.
      if (!t.marked[f]) {
        t.marked[f] = 1;
        set_int_array(listed, seen++, (int32_t)f);
      }
    }
    if (fgetc(in) != '\n') ok = false;
    if (!ok) break;
    // Features the document lacks add its absent weight to their class sum. This visits all n
    // features for every document, so the time of the pass grows with documents times features.
    for (uint32_t i = 0; i < n; i++) {
      if (t.marked[i]) continue;
      t.absent[i]++;
      if (label == 1) {
        t.pos_sum[i] += absent;
        t.pos_absent[i]++;
      } else {
        t.neg_sum[i] += absent;
        t.neg_absent[i]++;
      }
    }
    // Undoes the marks of this record alone, which is cheaper than clearing n entries for a short
    // document.
    for (uint32_t k = 0; k < seen; k++) t.marked[get_int_array(listed, k)] = 0;
  }
  fclose(in);
  if (listed) free_array(listed);
  if (!ok) {
    free_tables(&t);
    return -1;
  }
  float npos = (float)b->documents->pos_train_count, nneg = (float)b->documents->neg_train_count;
  // The shares of the two classes among the training documents; the information gain below uses
  // them as class probabilities.
  double total = (double)npos + nneg, p1 = npos / total, p0 = nneg / total;
  float sq[3] = {0, 0, 0};
  for (uint32_t i = 0; i < n; i++) {
    float p = t.pos_sum[i] / npos, q = t.neg_sum[i] / nneg;
    set_float_array(b->positive_weights, i, p);
    set_float_array(b->negative_weights, i, q);
    // Equal means give the minimum, 2, and the score grows with a lean to either class: p 0.02 and
    // q 0.01 give 2 + 0.5 = 2.5, the same as with p and q exchanged.
    float r = p / q + q / p;
    // Replaces a zero count by a tiny one, so that no factor of the chi-square divisor becomes
    // zero. A feature present in all documents would otherwise have bb + h = 0.
    auto nz = [](uint32_t v) { return v ? (float)v : 0.00000001f; };
    float a = nz(t.pos_present[i]), bb = nz(t.pos_absent[i]), g = nz(t.neg_present[i]), h = nz(t.neg_absent[i]);
    float num = a * h - bb * g;
    // The squared difference over the four margins, without the document count as a factor. With
    // the feature in 3 of 4 positive and 1 of 4 negative documents, num is 9 - 1 = 8 and the score
    // 64 / 256 = 0.25.
    float x = num * num / ((a + bb) * (a + g) * (bb + h) * (g + h));
    // One is added to each of the four cells so that no logarithm receives 0. The totals r_p and
    // r_a add 2 because they are sums of two cells.
    double q_na = (t.neg_absent[i] + 1) / total, q_np = (t.neg_present[i] + 1) / total;
    double q_pa = (t.pos_absent[i] + 1) / total, q_pp = (t.pos_present[i] + 1) / total;
    double r_p = (t.present[i] + 2) / total, r_a = (t.absent[i] + 2) / total;
    float ig = 0;
    // Adds q * log(q / (p * r)) over the four pairs of class and presence. With 3 of 4 positive
    // and 1 of 4 negative documents having the feature, q_pp and q_na are 0.5, the other two 0.25,
    // r_p and r_a 0.75 and p1 and p0 0.5, which comes to about 0.085.
    ig = (float)(ig + q_na * log(q_na / (p0 * r_a)));
    ig = (float)(ig + q_np * log(q_np / (p0 * r_p)));
    ig = (float)(ig + q_pa * log(q_pa / (p1 * r_a)));
    ig = (float)(ig + q_pp * log(q_pp / (p1 * r_p)));
    set_float_array(b->risk_ratio, i, r);
    set_float_array(b->chi_square, i, x);
    set_float_array(b->info_gain, i, ig);
    sq[0] += r * r;
    sq[1] += x * x;
    sq[2] += ig * ig;
  }
  // The root mean square of each score over the features: two features scoring 3 and 4 give
  // sqrt(25 / 2), about 3.54. Without features it is 0 rather than a division by zero.
  for (int k = 0; k < 3; k++) b->norms[k] = n ? sqrtf(sq[k] / (float)n) : 0.0f;
  free_tables(&t);
  return 0;
}

// Takes indexes into the array, not values, and puts the larger score first by returning 1 when
// the first is smaller. Equal scores return 0, so their relative order is up to the sort.
int32_t compare_floats_descending(uint32_t a, uint32_t b, void* data) {
  const float_array* v = (const float_array*)data;
  float x = float_at(v, a), y = float_at(v, b);
  return x < y ? 1 : x > y ? -1 : 0;
}

// Sorts the features by the chosen score, derives the cutoffs from that order and prints both. It
// needs the weights and scores of the latest pass still in the builder and stores the cutoffs
// there as a side effect. Returns -1 for a model that is not naive Bayes or when memory runs out.
int32_t write_ranking_report_sam_stat_builder(FILE* out, uint32_t ranking, sam_stat_builder* b) {
  if (b->kind != 0) return -1;
  float_array* scores = ranking == 2 ? b->chi_square : ranking == 3 ? b->info_gain : b->risk_ratio;
  uint32_t n = b->feature_count;
  int_array* order = new_int_array(n ? n : 1);
  if (!order) return -1;
  // Starts as the identity, position i holding feature i; after the sort, order->items[0] is the
  // id with the highest score.
  for (uint32_t i = 0; i < n; i++) order->items[i] = (int32_t)i;
  void* data[2] = {order, scores};
  sort_with_callbacks(n, compare_positions, swap_positions, data);
  for (uint32_t i = 0; i < SAM_STAT_CUTOFFS; i++) {
    // The first ten positions mark the top 1% to 10% in steps of 1, the next ones 15% to 60% in
    // steps of 5. With n 1000, i 0 gives position 10, i 9 gives 100 and i 10 gives 150.
    double at = i < 10 ? (double)n * 0.01 * (i + 1) : (double)n * ((double)(i - 9) * 0.05 + 0.1);
    uint32_t pos = (uint32_t)floor(at);
    // The cutoff is the score found at that rank. With few features it may be the best score
    // itself: n 50 and i 0 give 0.5, rounded down to position 0. Without features it is 0.
    float v = n && pos < n ? float_at(scores, (uint32_t)order->items[pos]) : 0.0f;
    set_float_array(b->cutoffs, i, v);
  }
  fprintf(out, "#FEATURE RANKING: %s\n#\n", ranking_name(ranking));
  fprintf(out, "#FEATURE CUTOFF: ");
  for (uint32_t i = 0; i < 10; i++) fprintf(out, "[Top %d%%] %.4f\t", (int)(i + 1), float_at(b->cutoffs, i));
  for (uint32_t i = 10; i < 20; i++)
    fprintf(out, "[Top %d%%] %.4f\t", (int)(15 + 5 * (i - 10)), float_at(b->cutoffs, i));
  fprintf(out, "\n#FEATURE\tRANK\tINDEX\tPOSITIVE\tNEGATIVE\n#\n");
  d_string* s = new_d_string(64);
  for (uint32_t k = 0; k < n && s; k++) {
    uint32_t f = (uint32_t)order->items[k];
    reset_d_string(s);
    // Feature ids start at 0 but the alphabet's entries at 1, hence f + 1.
    if (str_alph_o(b->alphabet, s, f + 1) == NONE) continue;
    // Leaves out features that are one single-byte character other than a letter or digit, such as
    // a comma. A multi-byte character has a second byte and is kept.
    if (s->buf[0] && !s->buf[1] && !isalnum((unsigned char)s->buf[0])) continue;
    float p = float_at(b->positive_weights, f), q = float_at(b->negative_weights, f);
    // The two class means are scaled to add up to 1, so they read as shares: p 0.02 and q 0.01
    // print as 0.666667 and 0.333333.
    fprintf(out, "%s\t%.6f\t%d\t%.6f\t%.6f\n", s->buf, float_at(scores, f), (int)f, p / (p + q),
            q / (p + q));
  }
  free_d_string(s);
  free_array(order);
  return 0;
}

// Evaluates one trained model under the four rankings and returns the one with the highest overall
// accuracy on the set. The caller's options and the set's accuracy fields are overwritten in each
// round.
uint32_t select_ranking_sam_stat_builder(sam_stat* model, sam_doc_set* set, sam_stat_builder* b,
                                         pool_set_holder* holder, sam_stat_options* options) {
  uint32_t best = 0;
  float best_accuracy = 0;
  for (uint32_t i = 0; i < 4; i++) {
    options->threshold = 0.5f;
    options->ranking = (int32_t)i;
    options->cutoff = 0;
    evaluate_sam_stat(set, model, options, holder);
    log_line(b, "With text normalization algorithm [%s] and feature ranking algorithm [%s]:", mode_name(model->mode),
             ranking_name(i));
    log_precision(b, set, true);
    // A strict comparison, so a tie keeps the earlier ranking, and 0 stays the answer when no
    // ranking gets a single document right.
    if (set->accuracy > best_accuracy) {
      best_accuracy = set->accuracy;
      best = i;
    }
  }
  log_line(b, "\nBEST MODEL is %s and %s", mode_name(model->mode), ranking_name(best));
  return best;
}

// Writes one concept rule per printable feature to the third data file, compiles that file and
// attaches the rules to the model with the text, class shares and score of each keyword. It reads
// the weights of the latest pass, so the builder must not be cleared in between.
void write_keyword_concepts_sam_stat_builder(sam_stat* model, sam_stat_builder* b, const char* tokenizer_path,
                                             pool_set_holder*) {
  // Stays 0 until the end, so an early return leaves a model that reports no keywords.
  model->keyword_count = 0;
  if (b->kind != 0) return;
  FILE* out = fopen_native(b->data_files[2]->buf, "w");
  if (!out) {
    REPORT_ERROR(ERR_WARNING, "Unable to open %s", b->data_files[2]->buf);
    return;
  }
  float_array* scores = model->best_ranking == 2 ? b->chi_square : model->best_ranking == 3 ? b->info_gain
                                                                                              : b->risk_ratio;
  fprintf(out, "tokenizer:%s\n\n", tokenizer_path);
  d_string* s = new_d_string(64);
  uint32_t k = 0;
  clear_d_strings(b->keyword_texts);
  for (uint32_t f = 0; f < b->feature_count && s; f++) {
    reset_d_string(s);
    if (str_alph_o(b->alphabet, s, f + 1) == NONE) continue;
    // The same filter as in the ranking report, so single punctuation characters do not become
    // rules.
    if (s->buf[0] && !s->buf[1] && !isalnum((unsigned char)s->buf[0])) continue;
    fprintf(out, "CONCEPT:KEYWORD%d:%s\n", (int)k, s->buf);
    float p = float_at(b->positive_weights, f), q = float_at(b->negative_weights, f);
    set_d_strings(b->keyword_texts, k, s->buf);
    set_float_array(b->keyword_positive, k, p / (p + q));
    set_float_array(b->keyword_negative, k, q / (p + q));
    set_float_array(b->keyword_score, k, float_at(scores, f));
    // Advances for kept features only, so the keyword numbers have no gaps: if feature 1 of 0, 1
    // and 2 is skipped, feature 2 becomes KEYWORD1. The same number indexes the texts, shares and
    // scores, which is how a rule finds its values.
    k++;
  }
  free_d_string(s);
  b->keyword_count = k;
  // The file has to be closed before the compiler reads it by name; a failed close means it may be
  // incomplete, and the model then goes without keyword rules.
  if (fclose(out) != 0) return;
  start_grammars_sam();
  li* rules = build_from_lirdl_li(b->data_files[2]->buf, keyword_compile_message);
  // A failed compile returns before anything in the model is replaced.
  if (!rules) return;
  if (model->keyword_rules) free_li(model->keyword_rules, model->keyword_rules->owner);
  model->keyword_rules = hold_li(rules);
  note_rules_changed_sam_stat();
  if (model->keyword_texts) free_static_d_strings(model->keyword_texts, (int32_t)owner_of(model->keyword_texts));
  model->keyword_texts = k ? hold(new_static_d_strings(k, b->keyword_texts)) : nullptr;
  for (float_array** a : {&model->keyword_positive, &model->keyword_negative, &model->keyword_score})
    if (*a) free_array(*a), *a = nullptr;
  model->keyword_positive = copy_floats(b->keyword_positive, k);
  model->keyword_negative = copy_floats(b->keyword_negative, k);
  model->keyword_score = copy_floats(b->keyword_score, k);
  model->keyword_count = k;
}

// ---- whole builds

namespace {

// The documents that choose the feature ranking (and, searching, the text
// normalization): every fifth training document of each class, or the last one
// of a class of two to four, is held out. The test lists stay for measuring
// the model chosen, so that their accuracy is not the one the choice was made
// on. Null when a class has fewer than two training documents or no memory.
sam_doc_set* held_out_split(const sam_doc_set* all) {
  if (!all || all->pos_train_count < 2 || all->neg_train_count < 2) return nullptr;
  sam_doc_set* split = new_sam_doc_set();
  if (!split) return nullptr;
  for (int cls = 0; cls < 2; cls++) {
    const d_strings* list = cls == 0 ? all->pos_train : all->neg_train;
    const uint32_t n = cls == 0 ? all->pos_train_count : all->neg_train_count;
    for (uint32_t i = 0; i < n; i++) {
      const char* name = get_d_strings(nullptr, list, i);
      // With 12 documents the indexes 4 and 9 are held out and ten remain for training; with 3 it
      // is index 2 alone. At least one document per class therefore lands on each side.
      const bool held = n < 5 ? i == n - 1 : i % 5 == 4;
      if (cls == 0) (held ? add_pos_test_sam_doc_set : add_pos_train_sam_doc_set)(split, name);
      else (held ? add_neg_test_sam_doc_set : add_neg_train_sam_doc_set)(split, name);
    }
  }
  // The add calls are not checked one by one; a name that could not be stored shows up here as a
  // shortfall, and the split is given up.
  if (split->pos_train_count + split->pos_test_count != all->pos_train_count ||
      split->neg_train_count + split->neg_test_count != all->neg_train_count) {
    free_sam_doc_set(split);
    return nullptr;
  }
  return split;
}

void log_held_out(sam_stat_builder* b, const sam_doc_set* split, const char* what) {
  log_line(b, "Choosing %s on %u held-out training documents (%u positive, %u negative); the test documents measure the model chosen.",
           what, split->pos_test_count + split->neg_test_count, split->pos_test_count, split->neg_test_count);
}

// A candidate trained on the split's training lists; the builder keeps its
// own documents. Null (reported) when it could not be trained.
sam_stat* train_candidate(sam_stat_builder* b, pool_set_holder* holder, sam_doc_set* split) {
  // The training pass reads b->documents, so the split is put there for the duration and the full
  // set restored afterwards, on failure too. The caller frees the split, and the builder frees
  // whatever b->documents points to at its end.
  sam_doc_set* all = b->documents;
  b->documents = split;
  clear_sam_stat_builder(b);
  candidate_pass = true;
  sam_stat* candidate = add_training_doc_sam_stat_builder(b, holder);
  candidate_pass = false;
  b->documents = all;
  return candidate;
}

// The final model measured on the test documents with its ranking, in the log.
void measure_on_tests(sam_stat_builder* b, sam_stat* model, pool_set_holder* holder) {
  // Measures on the full set's test lists, which took no part in choosing the model. The
  // evaluation leaves its accuracies in b->documents, where log_precision picks them up.
  if (test_count(b->documents) == 0) return;
  sam_stat_options options;
  options.threshold = 0.5f;
  options.ranking = (int32_t)model->best_ranking;
  options.cutoff = 0;
  evaluate_sam_stat(b->documents, model, &options, holder);
  log_line(b, "On the test documents, with text normalization algorithm [%s] and feature ranking algorithm [%s]:",
           mode_name(model->mode), ranking_name(model->best_ranking));
  log_precision(b, b->documents, false);
}

// The final naive Bayes model on every training document with the ranking
// chosen; with test documents it is measured there and its ranking report and
// keyword rules are written.
sam_stat* finish_naive_bayes(sam_stat_builder* b, pool_set_holder* holder, uint32_t ranking, const char* report,
                             const char* tokenizer_path) {
  // Without this the candidate's document numbers, totals and weights would carry over into the
  // final pass.
  clear_sam_stat_builder(b);
  sam_stat* model = add_training_doc_sam_stat_builder(b, holder);
  if (!model || test_count(b->documents) == 0) return model;
  model->best_ranking = ranking;
  measure_on_tests(b, model, holder);
  // The report and the keyword rules take their numbers from the builder, so they have to be
  // written before it is cleared or freed.
  write_report_file(b, model, report);
  if (tokenizer_path) write_keyword_concepts_sam_stat_builder(model, b, tokenizer_path, holder);
  return model;
}

// Naive Bayes: with test documents the feature ranking is chosen on held-out
// training documents first.
sam_stat* train_naive_bayes(sam_stat_builder* b, pool_set_holder* holder, const char* report,
                            const char* tokenizer_path) {
  uint32_t ranking = 0;
  if (test_count(b->documents) > 0) {
    sam_doc_set* split = held_out_split(b->documents);
    if (!split) {
      // Choosing needs two documents of both classes; with fewer, training goes ahead with ranking
      // 0.
      log_line(b, "Too few training documents to hold any out: the feature ranking stays [%s].", ranking_name(0));
    } else {
      log_held_out(b, split, "the feature ranking");
      sam_stat* candidate = train_candidate(b, holder, split);
      if (candidate) {
        sam_stat_options options;
        ranking = select_ranking_sam_stat_builder(candidate, split, b, holder, &options);
        free_sam_stat(candidate, 0);
      }
      // The split is freed before the result is looked at, so it is released on the failure path
      // as well.
      free_sam_doc_set(split);
      if (!candidate) return nullptr;
    }
  }
  return finish_naive_bayes(b, holder, ranking, report, tokenizer_path);
}

// Trains candidates with every (mode, ranking) pair on held-out training
// documents, then the final model with the best pair.
sam_stat* search_best(sam_stat_builder* b, pool_set_holder* holder, const char* report, const char* tokenizer_path) {
  // The training code tests kind for 0 and 1, so the value that asked for a search is replaced
  // before the first candidate.
  b->kind = 0;
  float best_accuracy = 0;
  uint32_t best_mode = 0, best_ranking = 0;
  sam_doc_set* split = held_out_split(b->documents);
  if (!split) {
    log_line(b, "Too few training documents to hold any out: the text normalization stays [%s] and the feature ranking [%s].",
             mode_name(0), ranking_name(0));
  } else {
    log_held_out(b, split, "the text normalization and the feature ranking");
    sam_stat_options options;
    // Four trainings cover the 16 pairs: a normalization changes the weights and needs a new
    // model, while a ranking is just an option of the evaluation.
    for (uint32_t i = 0; i < 4; i++) {
      b->mode = i;
      sam_stat* candidate = train_candidate(b, holder, split);
      if (!candidate) {
        free_sam_doc_set(split);
        return nullptr;
      }
      for (uint32_t j = 0; j < 4; j++) {
        options.threshold = 0.5f;
        options.ranking = (int32_t)j;
        options.cutoff = 0;
        evaluate_sam_stat(split, candidate, &options, holder);
        // A strict comparison across all pairs, so a tie keeps the pair tried first, the one with
        // the lower mode.
        if (split->accuracy > best_accuracy) {
          best_accuracy = split->accuracy;
          best_mode = i;
          best_ranking = j;
        }
        log_line(b, "With text normalization [%s] and feature ranking algorithm [%s]", mode_name(i), ranking_name(j));
        log_precision(b, split, true);
      }
      log_line(b, "Best feature ranking algorithm for text normalization [%s] is [%s]\n", mode_name(best_mode),
               ranking_name(best_ranking));
      free_sam_stat(candidate, 0);
    }
    free_sam_doc_set(split);
    log_line(b,
             "BEST BAYES MODEL (PRECISION %.2f%%) is text normalization [%s] and feature ranking algorithm [%s]\n\n",
             best_accuracy * 100, mode_name(best_mode), ranking_name(best_ranking));
  }
  b->best_ranking = best_ranking;
  // The loop leaves the mode at 3, so the winner has to be set before the final training. When
  // nothing could be held out this sets 0, whatever the configuration asked for.
  b->mode = best_mode;
  return finish_naive_bayes(b, holder, best_ranking, report, tokenizer_path);
}

// Both classes are needed: a model of one class would decide nothing.
bool has_both_classes(const sam_doc_set* set) { return set && set->pos_train_count && set->neg_train_count; }

}  // namespace

// Builds a model from a configuration file: reads the settings, loads the resources, gathers the
// documents and trains by the chosen kind. Null comes back when the file cannot be opened, a class
// has no training document or training fails; the log is flushed in these cases too. The caller
// owns the model.
sam_stat* build_from_config_sam_stat(const char* path) {
  // The list compiles of a build (its stop words) stay silent: a build speaks
  // through the report handler and its log, never around them.
  int32_t was_quiet = set_thread_quiet_builders(1);
  sam_stat_builder* b = new_sam_stat_builder();
  pool_set_holder* holder = b ? new_pool_set_holder() : nullptr;
  // A null holder stands for either failure, because it is not created without a builder. The
  // thread's quiet setting is restored on this way out as well.
  if (!holder) {
    free_sam_stat_builder(b, 0);
    set_thread_quiet_builders(was_quiet);
    return nullptr;
  }
  d_string* values[K_COUNT] = {};
  float share = 0;
  sam_stat* model = nullptr;
  if (!read_config(path, b, values, &share)) {
    REPORT_ERROR(ERR_ERROR, "Unable to open %s", path);
  } else {
    const char* tokenizer_path = value_of(values, K_TOKENIZER);
    if (tokenizer_path) load_tokenizer_sam_stat_builder(b, tokenizer_path);
    if (value_of(values, K_TAGGER)) load_tagger_by_ending(b, value_of(values, K_TAGGER));
    // Called even without any path, so that the builder gets at least an empty stop word set.
    load_stopwords_sam_stat_builder(b, value_of(values, K_CONSTANT_STOP), value_of(values, K_RUNTIME_STOP));
    if (value_of(values, K_CONCEPTS)) load_concepts_sam_stat_builder(b, value_of(values, K_CONCEPTS));
    if (value_of(values, K_SENTENCES)) load_sentence_tokenizer_sam_stat_builder(b, value_of(values, K_SENTENCES));
    if (value_of(values, K_RUXO)) load_li_sam_stat_builder(b, value_of(values, K_RUXO));
    // Explicit training lists take precedence over the combined lists. Only the combined ones are
    // divided by train_percent; the training and testing lists are used as given.
    if (values[K_TRAIN_POS] || values[K_TRAIN_NEG])
      b->documents = build_from_lists_sam_doc_set(value_of(values, K_TRAIN_POS), value_of(values, K_TRAIN_NEG),
                                                  nullptr, value_of(values, K_TEST_POS),
                                                  value_of(values, K_TEST_NEG), nullptr);
    else if (values[K_POS_LIST] || values[K_NEG_LIST])
      b->documents = split_lists_sam_doc_set(value_of(values, K_POS_LIST), value_of(values, K_NEG_LIST), nullptr,
                                             share);
    // Set ahead of the first training pass, which opens the data files by name.
    if (values[K_TMP]) set_data_prefix_sam_stat_builder(b, values[K_TMP]->buf);
    const char* report = value_of(values, K_REPORT);
    if (!has_both_classes(b->documents)) {
      // No document list, or one class only: nothing to train on.
      report_error_text(ERR_ERROR, "No positive or no negative training document.\n");
    } else if (b->kind >= 2) {
      model = search_best(b, holder, report, tokenizer_path);
    } else if (b->kind == 1) {
      // This kind has no feature ranking to choose, so it trains on the full lists straight away
      // and uses the test documents just to log the accuracy.
      model = add_training_doc_sam_stat_builder(b, holder);
      if (model && test_count(b->documents) > 0) {
        sam_stat_options options;
        init_sam_stat_options(&options);
        evaluate_sam_stat(b->documents, model, &options, holder);
        add_log_line_sam_stat_builder(b, "SUPPORT VECTOR MACHINES:");
        log_precision(b, b->documents, false);
      }
    } else {
      model = train_naive_bayes(b, holder, report, tokenizer_path);
    }
  }
  for (d_string* v : values) free_d_string(v);
  // The queued lines and the log file belong to the builder, so they are written out before it is
  // freed. The model is unaffected, having its own copies and references.
  flush_log_sam_stat_builder(b);
  free_pool_set_holder(holder, 0);
  free_sam_stat_builder(b, 0);
  set_thread_quiet_builders(was_quiet);
  return model;
}

// The naive Bayes build with its inputs as arguments and documents from directories instead of
// lists. Null resource paths are skipped. The normalization is the caller's mode; the feature
// ranking is still chosen on held-out documents when there are test documents. The order of steps
// and the clean-up match the configuration build.
sam_stat* build_sam_stat(const char* positive_dir, const char* negative_dir, const char* neutral_dir,
                         const char* report_path, const char* log_path, const char* data1, const char* data2,
                         const char* data3, const char* constant_stopwords, const char* runtime_stopwords,
                         const char* tokenizer_path, const char* sentence_tokenizer_path, const char* htagger_path,
                         const char* uhtagger_path, const char* concepts_path, uint32_t mode, float share,
                         float threshold) {
  int32_t was_quiet = set_thread_quiet_builders(1);
  sam_stat_builder* b = new_sam_stat_builder();
  pool_set_holder* holder = b ? new_pool_set_holder() : nullptr;
  if (!holder) {
    free_sam_stat_builder(b, 0);
    set_thread_quiet_builders(was_quiet);
    return nullptr;
  }
  b->kind = 0;
  if (log_path) b->log_file = fopen_native(log_path, "w");
  // The build goes on without the file; the flush then writes the log to stdout.
  if (log_path && !b->log_file) REPORT_ERROR(ERR_WARNING, "Unable to open %s", log_path);
  b->threshold = threshold;
  b->mode = mode;
  set_data_files_sam_stat_builder(b, data1, data2, data3);
  if (tokenizer_path) load_tokenizer_sam_stat_builder(b, tokenizer_path);
  if (sentence_tokenizer_path) load_sentence_tokenizer_sam_stat_builder(b, sentence_tokenizer_path);
  if (concepts_path) load_concepts_sam_stat_builder(b, concepts_path);
  // Only one tagger is loaded: when both paths are given, the htagger one wins.
  if (htagger_path)
    load_htagger_sam_stat_builder(b, htagger_path);
  else if (uhtagger_path)
    load_uhtagger_sam_stat_builder(b, uhtagger_path);
  load_stopwords_sam_stat_builder(b, constant_stopwords, runtime_stopwords);
  // The share divides the files of the directories between training and testing, and so decides
  // whether there are test documents to measure on.
  b->documents = build_from_dirs_sam_doc_set(positive_dir, negative_dir, neutral_dir, share);
  sam_stat* model = nullptr;
  if (!has_both_classes(b->documents))
    report_error_text(ERR_ERROR, "No positive or no negative training document.\n");
  else
    model = train_naive_bayes(b, holder, report_path, tokenizer_path);
  flush_log_sam_stat_builder(b);
  free_pool_set_holder(holder, 0);
  free_sam_stat_builder(b, 0);
  set_thread_quiet_builders(was_quiet);
  return model;
}
