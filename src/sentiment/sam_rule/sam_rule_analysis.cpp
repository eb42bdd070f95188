#include "sentiment/sam_rule/sam_rule_analysis.h"
#include "base/array/array_store.h"

#include <math.h>
#include <pthread.h>
#include <string.h>

#include "containers/hash/hash_string.h"
#include "containers/pool/destructor_registry.h"
#include "containers/pool/scratch_pool.h"
#include "memory/mem/mem.h"
#include "parsekit/xml/nxml.h"
#include "parsekit/repository/parse_repository.h"
#include "rules/rule_sets/li.h"
#include "rules/rule_sets/li_context.h"
#include "rules/rule_sets/li_match.h"
#include "rules/rule_sets/li_match_state.h"
#include "rules/rule_sets/li_result.h"
#include "rules/rule_build/li_repository.h"
#include "sentiment/results/sam_result.h"
#include "sentiment/rule_match_info/rule_match_info.h"
#include "sentiment/rule_scoring/rule_scoring.h"
#include "sentiment/sam_rule/sam_grammars.h"
#include "sentiment/sam_rule/sam_rule.h"
#include "sentiment/sam_rule/sam_rule_words.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/stream/stream.h"

namespace {

// The match state of an analysis that makes its own is held under this key.
constexpr uint32_t STATE_OWNER = 1;
constexpr float EXPONENT_LIMIT = 80.0f;

const char* const KEYWORD_SUBJECT = "KEYWORD_RULE";

// ---- the model's tables, any of which a model may lack

uint32_t count_of(const d_strings* l) { return l ? l->count : 0; }
const char* text_at(const d_strings* l, uint32_t i) { return l ? get_d_strings(nullptr, l, i) : ""; }
int32_t int_at(const int_array* a, uint32_t i, int32_t beyond) { return a && i < a->size ? a->items[i] : beyond; }
float float_at(const float_array* a, uint32_t i) { return a && i < a->size ? a->items[i] : 0.0f; }


// The three matching options every sentiment analysis uses.
void set_options(li_context* context) {
  set_selection_mode_li_context(context, 1);
  set_same_span_li_context(context, 1);
  set_fact_dedup_li_context(context, 0);
}

// What an analysis with the caller's match state keeps there from document
// to document: the model's word table (or the finding that it has none), the
// match record and the name and text strings of the matches.
struct kept_work {
  const sam_rule* model;
  const li* rules;
  uint64_t generation;
  bool checked;
  sam_rule_words* words;
  rule_match_info* info;
  d_string* name;
  d_string* text;
};

void free_kept_work(void* p) {
  kept_work* k = (kept_work*)p;
  free_sam_rule_words(k->words);
  free_rule_match_info(k->info);
  free_d_string(k->name);
  free_d_string(k->text);
  free_mem(k);
}

// The state's kept work, made on first use; null when no memory.
kept_work* kept_work_of(li_match_state* state) {
  scratch_pool* pool = state ? state->scratch : nullptr;
  if (!pool || !pool->destructors) return nullptr;
  kept_work* k = (kept_work*)get_destructor_registry(pool->destructors, SAM_RULE_WORK_SLOT);
  if (k) return k;
  k = (kept_work*)alloc_zeroed_mem(sizeof(kept_work));
  if (!k) return nullptr;
  k->info = new_rule_match_info();
  k->name = new_d_string(32);
  k->text = new_d_string(64);
  if (!k->info || !k->name || !k->text) {
    free_kept_work(k);
    return nullptr;
  }
  add_destructor_registry(pool->destructors, SAM_RULE_WORK_SLOT, k, free_kept_work);
  if (get_destructor_registry(pool->destructors, SAM_RULE_WORK_SLOT) != k) {
    free_kept_work(k);
    return nullptr;
  }
  return k;
}

// The word table of model, built when the kept one is of another model or of
// a model freed since; null when the model's rules need the rule engine (the
// finding is kept too, also after a build that met no memory: the engine
// then keeps matching, as correctly).
sam_rule_words* words_of(kept_work* k, sam_rule* model) {
  uint64_t generation = generation_sam_rule();
  if (!k->checked || k->model != model || k->rules != model->rules || k->generation != generation) {
    free_sam_rule_words(k->words);
    k->words = new_sam_rule_words(model->rules);
    k->model = model, k->rules = model->rules, k->generation = generation, k->checked = true;
  }
  return k->words;
}

// Every concept match, then every fact, of matched into info.
void collect(rule_match_info* info, sam_rule* model, li_result* matched, d_string* name, d_string* text) {
  int32_t start, end, word_start, word_end;
  uint32_t concepts = get_nb_concepts_li_result(matched);
  for (uint32_t i = 0; i < concepts; i++) {
    start = end = 0;
    get_concept_name_li_result(name, i, matched);
    get_concept_positions_li_result(&start, &end, &word_start, &word_end, i, matched);
    get_concept_text_li_result(text, i, matched);
    add_match_sam_rule(model, info, name->buf, start, end, text->buf);
  }
  uint32_t facts = get_nb_facts_li_result(matched);
  for (uint32_t i = 0; i < facts; i++) {
    start = end = 0;
    get_fact_name_li_result(name, i, matched);
    get_fact_positions_li_result(&start, &end, &word_start, &word_end, i, matched);
    get_fact_text_li_result(text, i, matched);
    add_match_sam_rule(model, info, name->buf, start, end, text->buf);
  }
}

struct word_sink {
  sam_rule* model;
  rule_match_info* info;
};

void add_word_match(void* data, const char* name, int32_t start, int32_t end, const char* text) {
  word_sink* s = (word_sink*)data;
  add_match_sam_rule(s->model, s->info, name, start, end, text);
}

// Matches text with the model's rules under context and state into info;
// context and state null: a context and a state of the call's own. With the
// caller's, kept (from the state) gives the word path when the model's rules
// allow it, unless graph_only.
void match_into(rule_match_info* info, const char* text, size_t length, sam_rule* model, li_context* context,
                li_match_state* state, kept_work* kept, bool graph_only) {
  if (!model || !model->rules) return;
  start_grammars_sam();
  bool own = !context || !state;
  if (!own && kept && !graph_only) {
    set_options(context);
    sam_rule_words* words = words_of(kept, model);
    word_sink sink{model, info};
    if (words && match_sam_rule_words(words, text, length, context, state, add_word_match, &sink)) return;
  }
  d_string* name = kept ? kept->name : new_d_string(32);
  d_string* matched_text = kept ? kept->text : new_d_string(64);
  if (own) {
    context = new_li_context();
    state = new_li_match_state();
    if (state) set_owner_li_match_state(state, STATE_OWNER);
  }
  // A caller's state keeps the result from text to text: making one costs
  // more than matching a short review.
  li_result* matched = own ? new_li_result() : kept_li_result(state->scratch, SAM_RULE_RESULT_SLOT);
  if (matched && name && matched_text && context && state) {
    set_options(context);
    match_text_li(matched, text, model->rules, context, state);
  }
  if (own) {
    free_li_context(context, 0);
    free_li_match_state(state, model->rules, STATE_OWNER);
  }
  if (matched && name && matched_text) collect(info, model, matched, name, matched_text);
  if (!kept) {
    free_d_string(name);
    free_d_string(matched_text);
  }
  if (own) free_li_result(matched, 0);
}

void set_neutral(sam_result* result, float t) {
  result->polarity = SAM_NEUTRAL;
  result->probability = t;
  result->confidence = 0;
}

int32_t code_of(uint32_t polarity) {
  switch (polarity) {
    case SAM_POSITIVE: return 1;
    case SAM_NEGATIVE: return -1;
    case SAM_UNCLASSIFIED: return 2;
    case SAM_NO_POLARITY: return 3;
    default: return 0;
  }
}

void count_document(sam_summary* summary, const sam_result* result, float t) {
  summary->document_count++;
  if (result->polarity == SAM_UNCLASSIFIED) summary->unclassified_documents++;
  else if (result->polarity == SAM_NO_POLARITY) summary->undecided_documents++;
  else if (result->probability > t) summary->positive_documents++;
  else if (result->probability < t) summary->negative_documents++;
  else summary->neutral_documents++;
}

int32_t analyze(sam_result* result, sam_summary* summary, const char* text, const char* product_filter,
                sam_rule* model, rule_options* options, li_context* context, li_match_state* state,
                bool graph_only) {
  if (!text) text = "";
  // With the caller's work objects the match record is the state's, cleared:
  // a new one per document cost more than matching a short review.
  kept_work* kept = context && state ? kept_work_of(state) : nullptr;
  rule_match_info* info = kept ? kept->info : new_rule_match_info();
  if (!info) {
    set_neutral(result, options->threshold);
    return 0;
  }
  if (kept) clear_rule_match_info(info);
  size_t length = strlen(text);
  info->document_length = length > UINT32_MAX ? UINT32_MAX : (uint32_t)length;
  match_into(info, text, length, model, context, state, kept, graph_only);
  score_products_rule_match_info(model, result, info, options);
  decide_sam_rule(result, info, model, product_filter, options);
  write_text_rule_result(result, result->text_report, info);
  write_xml_rule_match_info(result->match_info, info);
  if (summary) {
    add_to_summary_rule_match_info(model, summary, info);
    count_document(summary, result, options->threshold);
  }
  if (!kept) free_rule_match_info(info);
  return code_of(result->polarity);
}

}  // namespace

int32_t analyze_sam_rule(sam_result* result, sam_summary* summary, const char* text, const char* product_filter,
                         sam_rule* model, rule_options* options) {
  return analyze(result, summary, text, product_filter, model, options, nullptr, nullptr, false);
}

int32_t analyze_with_work_sam_rule(sam_result* result, sam_summary* summary, const char* text,
                                   const char* product_filter, sam_rule* model, rule_options* options,
                                   pool_set_holder* holder, li_context* context, li_match_state* state) {
  // Without both work objects the call makes its own, as the plain analysis does.
  if (!context || !state) context = nullptr, state = nullptr;
  return analyze(result, summary, text, product_filter, model, options, context, state, false);
}

int32_t analyze_graph_sam_rule(sam_result* result, sam_summary* summary, const char* text, const char* product_filter,
                               sam_rule* model, rule_options* options, li_context* context, li_match_state* state) {
  if (!context || !state) context = nullptr, state = nullptr;
  return analyze(result, summary, text, product_filter, model, options, context, state, true);
}

int32_t match_rules_sam_rule(rule_match_info* info, const char* text, sam_rule* model, pool_set_holder* holder) {
  match_into(info, text ? text : "", 0, model, nullptr, nullptr, nullptr, true);
  return 0;
}

int32_t add_match_sam_rule(sam_rule* model, rule_match_info* info, const char* name, int32_t start, int32_t end,
                           const char* text) {
  if (!name || strncmp(name, "SAM", 3) != 0) return -1;
  // Digits past the tables all read the same: the number saturates.
  uint32_t n = 0;
  for (const char* p = name + 3; *p >= '0' && *p <= '9'; p++) n = n > (UINT32_MAX - 9) / 10 ? UINT32_MAX : n * 10 + (uint32_t)(*p - '0');
  if (!model) return -1;
  uint32_t kind = (uint32_t)int_at(model->rule_kinds, n, 0);
  if (kind > 5) return -1;
  // Each kind looks up only the names it records: a keyword, the common
  // match, records none.
  auto product = [&] { return text_at(model->product_names, (uint32_t)int_at(model->rule_products, n, 0)); };
  auto feature = [&] {
    return text_at(model->feature_paths, (uint32_t)int_at(model->rule_features, n, (int32_t)QB_ABSENT));
  };
  int32_t polarity = int_at(model->rule_polarities, n, 0);
  float rank = float_at(model->rule_weights, n);
  switch (kind) {
    case SAM_RULE_PRODUCT_DEFINITION: {
      const char* name = product();
      add_product_def_rule_match_info(info, start, end, text, name);
      add_product_mention_rule_match_info(info, start, name);
      break;
    }
    case SAM_RULE_FEATURE_DEFINITION: add_feature_def_rule_match_info(info, start, end, text, feature(), product()); break;
    case SAM_RULE_FEATURE:
      add_feature_rule_rule_match_info(info, start, end, text, polarity, rank, feature(), product());
      break;
    case SAM_RULE_KEYWORD: add_keyword_rule_match_info(info, start, end, text, polarity, rank); break;
    case SAM_RULE_ENTITY_DEFINITION: {
      const char* entity = text_at(model->entity_names, (uint32_t)int_at(model->rule_entities, n, (int32_t)QB_ABSENT));
      if (*entity) add_entity_def_rule_match_info(info, start, end, text, entity);
      break;
    }
    default: add_product_rule_rule_match_info(info, start, end, text, polarity, rank, product()); break;
  }
  return 0;
}

void decide_sam_rule(sam_result* result, rule_match_info* info, sam_rule* model, const char* product_filter,
                     rule_options* options) {
  const float t = options->threshold, q = options->pos_to_neg_ratio;
  const bool filtered = product_filter && *product_filter;
  float s = 0;
  bool keywords = false;
  for (uint32_t j = 0; j < info->match_count; j++) {
    int32_t kind = get_int_array(info->kinds, j);
    int32_t polarity = get_int_array(info->polarities, j);
    float rank;
    get_float_array(info->ranks, j, &rank);
    // The product is read for a product's match and for the filter alone.
    const bool of_product = kind == SAM_RULE_PRODUCT_DEFINITION || kind == SAM_RULE_PRODUCT;
    const char* product = of_product || filtered ? get_d_strings(nullptr, info->product_names, j) : nullptr;
    const char* subject = of_product ? product
                          : kind == SAM_RULE_FEATURE_DEFINITION || kind == SAM_RULE_FEATURE
                              ? get_d_strings(nullptr, info->feature_paths, j)
                          : kind == SAM_RULE_ENTITY_DEFINITION ? get_d_strings(nullptr, info->entity_names, j)
                                                               : KEYWORD_SUBJECT;
    if (filtered && strcmp(product, product_filter) != 0) continue;
    uint32_t h = result->highlight_count;
    // Kept per highlight like the rule kind, so that one index gives a kind and the
    // subject of the same match whatever the product filter dropped.
    set_d_strings(result->match_subjects, h, subject);
    float positive = polarity == 1 ? 1.0f : polarity == -1 ? 0.0f : t;
    float negative = polarity == 1 ? 0.0f : polarity == -1 ? 1.0f : t;
    int32_t type = 4;
    if (kind == SAM_RULE_FEATURE || kind == SAM_RULE_KEYWORD || kind == SAM_RULE_PRODUCT)
      type = positive > t ? 3 : positive < t ? 2 : 1;
    if (kind == SAM_RULE_KEYWORD) {
      keywords = true;
      s += polarity == -1 ? -rank : (float)polarity * q * rank;
    }
    store_int_array(result->highlight_bounds, 2 * h, get_int_array(info->starts, j));
    store_int_array(result->highlight_bounds, 2 * h + 1, get_int_array(info->ends, j));
    store_float_array(result->highlight_weights, h, rank);
    store_float_array(result->highlight_positive, h, positive);
    store_float_array(result->highlight_negative, h, negative);
    store_int_array(result->highlight_types, h, type);
    set_d_strings(result->match_texts, h, get_d_strings(nullptr, info->matched_texts, j));
    store_int_array(result->match_rule_kinds, h, kind);
    result->highlight_count = h + 1;
  }
  // The products of the model that the result scored, in the model's order.
  const uint32_t products = model ? count_of(model->product_names) : 0;
  uint32_t evidence = 0;
  for (uint32_t i = 0; i < products; i++) {
    uint32_t k = find_hash_string(text_at(model->product_names, i), result->product_index);
    const sam_product_result* p = k < result->product_count ? (const sam_product_result*)get_ptr_array(result->products, k) : nullptr;
    if (p) evidence += p->polar_match_count;
  }
  set_neutral(result, t);
  if (evidence == 0 && !keywords) return;
  for (uint32_t i = 0; i < products; i++) {
    uint32_t k = find_hash_string(text_at(model->product_names, i), result->product_index);
    const sam_product_result* p = k < result->product_count ? (const sam_product_result*)get_ptr_array(result->products, k) : nullptr;
    if (p) s += float_at(model->product_weights, i) * p->aggregated_score;
  }
  float d = (float)(-(double)s * SAM_LN_1_5);
  // A NaN score (a damaged model's weights) stays neutral.
  if (!(d == d)) return;
  if (d > EXPONENT_LIMIT) d = EXPONENT_LIMIT;
  if (d < -EXPONENT_LIMIT) d = -EXPONENT_LIMIT;
  float probability = (float)(1.0 / (exp((double)d) + 1.0));
  if (probability == t) return;
  result->probability = probability;
  result->polarity = probability > t ? SAM_POSITIVE : SAM_NEGATIVE;
  result->confidence = compute_confidence_sam(probability, t);
}

float compute_confidence_sam(float probability, float threshold) {
  if (probability == threshold) return 0.0f;
  if (probability > threshold) return (float)(((double)probability - threshold) / (1.0 - threshold));
  return (threshold - probability) / threshold;
}
