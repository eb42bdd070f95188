/*
 * Runs a rule-based and a statistical sentiment model over one text and merges their findings into
 * a single result, and also builds, stores, reads and releases such pairs of models. An analysis
 * lets each model write to a result of its own, then copies highlights and products into the
 * caller's result and derives the document's probability from both sides. The rule options'
 * threshold decides the merged polarity, whatever the statistical options hold. A pair may come
 * out of a build with one model null; analysis and writing refuse it, so callers check their
 * return values.
 */
#include "sentiment/sam_hybrid/sam_hybrid.h"

#include <string.h>

#include "memory/mem/mem.h"
#include "sentiment/options/sam_options.h"
#include "containers/pool_set_holder/pool_set_holder.h"
#include "sentiment/results/sam_result.h"
#include "sentiment/rule_match_info/rule_match_info.h"
#include "sentiment/rule_scoring/rule_scoring.h"
#include "sentiment/sam_o/sam_o.h"
#include "sentiment/sam_rule/sam_grammars.h"
#include "sentiment/sam_rule/sam_project.h"
#include "sentiment/sam_rule/sam_rule.h"
#include "sentiment/sam_rule/sam_rule_analysis.h"
#include "sentiment/sam_rule/samrule_build.h"
#include "sentiment/sam_stat/samstat.h"
#include "sentiment/sam_stat/samstat_build.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {

// An array that is null or shorter than the highlight list counts as 0 for the entries it lacks.
float float_at(const float_array* a, uint32_t i) { return a && i < a->size ? a->items[i] : 0.0f; }

// Appends highlight i of from to to, with type when it is not negative, else
// from's own type; false when no memory.
bool append_highlight(sam_result* to, const sam_result* from, uint32_t i, int32_t type) {
  // Bounds take two slots per highlight: highlight 3 has its pair at 6 and 7, while the other
  // arrays use slot 3.
  uint32_t h = to->highlight_count;
  bool ok = set_int_array(to->highlight_bounds, 2 * h, get_int_array(from->highlight_bounds, 2 * i)) &&
            set_int_array(to->highlight_bounds, 2 * h + 1, get_int_array(from->highlight_bounds, 2 * i + 1)) &&
            set_float_array(to->highlight_weights, h, float_at(from->highlight_weights, i)) &&
            set_float_array(to->highlight_positive, h, float_at(from->highlight_positive, i)) &&
            set_float_array(to->highlight_negative, h, float_at(from->highlight_negative, i)) &&
            set_int_array(to->highlight_types, h, type >= 0 ? type : get_int_array(from->highlight_types, i));
  // The count goes up only after every array took its value. When one of them fails, the slots
  // already written lie past the count, and the highlights before stay consistent.
  if (ok) to->highlight_count = h + 1;
  return ok;
}

// A position of the stream, or -1 where it cannot be told.
int64_t position(FILE* f) { return (int64_t)ftello(f); }

}  // namespace

sam_hybrid* new_sam_hybrid(void) { return (sam_hybrid*)alloc_zeroed_mem(sizeof(sam_hybrid)); }

// The tag decides whether a version word follows: the current form has one that must be 1, the old
// form goes straight on to the models. The rule-based model has to be read first, in the order
// write_sam_hybrid stores them, since nothing in between marks where one ends.
sam_hybrid* read_sam_hybrid(FILE* stream) {
  uint32_t tag = read_uint32_stream(stream);
  if (tag == SAM_HYBRID_TAG) {
    if (read_uint32_stream(stream) != 1) {
      REPORT_ERROR(ERR_ERROR, "Unknown version of hybrid sam object");
      return nullptr;
    }
  } else if (tag != SAM_HYBRID_OLD_TAG) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  sam_rule* rule_based = read_sam_rule(stream);
  if (!rule_based) return nullptr;
  sam_stat* statistical = read_sam_stat(stream);
  sam_hybrid* h = statistical ? new_sam_hybrid() : nullptr;
  // Reached when the statistical model could not be read or the record could not be allocated. No
  // hybrid owns the models yet, so what was read is released here.
  if (!h) {
    free_sam_stat(statistical, 0);
    free_sam_rule(rule_based, 0);
    return nullptr;
  }
  h->rule_based = rule_based;
  h->statistical = statistical;
  return h;
}

// Checks both parts before the first byte, so a missing part leaves the stream untouched. A
// refusal by the statistical writer shows only later, when the header and the rule-based model are
// already in the stream.
int32_t write_sam_hybrid(FILE* stream, const sam_hybrid* hybrid) {
  // A form without either model would not read back.
  if (!hybrid || !hybrid->rule_based || !hybrid->statistical) return 1;
  write_header_stream(stream, SAM_HYBRID_TAG, 1);
  write_sam_rule(stream, hybrid->rule_based);
  // The statistical writer refuses some models (an old form, a kernel it
  // cannot store) by writing nothing at all.
  int64_t before = position(stream);
  write_sam_stat(stream, hybrid->statistical);
  int64_t after = position(stream);
  // An unchanged position means the statistical writer refused. On a stream that cannot tell its
  // position, such as a pipe, both values are -1 and the result is 0, so a refusal goes unreported
  // there.
  return before >= 0 && after >= 0 && after == before ? 1 : 0;
}

void free_sam_hybrid(sam_hybrid* hybrid, uint32_t owner) {
  if (!hybrid || hybrid->owner != owner) return;
  // Counts 0 and 1 both mean the last reference, since a new hybrid starts at 0. At count 2 the
  // first call lowers it to 1 and the second releases the models and the record.
  if (hybrid->ref_count >= 2) {
    hybrid->ref_count--;
    return;
  }
  free_sam_rule(hybrid->rule_based, 0);
  free_sam_stat(hybrid->statistical, 0);
  free_mem(hybrid);
}

void free_sam_hybrid_link(sam_hybrid_link* link, uint32_t owner) {
  if (!link || link->owner != owner) return;
  if (link->ref_count >= 2) {
    link->ref_count--;
    return;
  }
  free_mem(link);
}

// Takes over the bare model pointers without raising any count, so both objects must outlive the
// link. The casts are unchecked: the first object has to hold a rule-based model and the second a
// statistical one. A null object leaves its part null, and analyze_sam_hybrid then returns 2.
sam_hybrid_link* new_sam_hybrid_link(sam_o* rule_object, sam_o* stat_object) {
  sam_hybrid_link* link = (sam_hybrid_link*)alloc_zeroed_mem(sizeof(sam_hybrid_link));
  if (!link) return nullptr;
  link->rule_based = rule_object ? (sam_rule*)rule_object->model : nullptr;
  link->statistical = stat_object ? (sam_stat*)stat_object->model : nullptr;
  return link;
}

// Both models write into temporary results, and result is touched only after the checks and the
// three allocations have succeeded. The rule contribution is used as given, without being limited
// to 0 to 1.
int32_t analyze_sam_hybrid(sam_result* result, sam_summary* summary, const char* text, const char* product_filter,
                           float rule_contribution, sam_hybrid* hybrid, sam_settings* settings,
                           sam_workspace* workspace) {
  if (!result || !hybrid || !hybrid->statistical || !hybrid->rule_based || !settings || !settings->statistical ||
      !settings->rule || !workspace)
    return 2;
  if (!text) text = "";
  const float t = settings->rule->threshold, w = rule_contribution;
  rule_match_info* info = new_rule_match_info();
  sam_result* statistical = new_sam_result();
  sam_result* r = new_sam_result();
  if (!info || !statistical || !r) {
    free_rule_match_info(info);
    free_sam_result(statistical);
    free_sam_result(r);
    return 2;
  }
  size_t length = strlen(text);
  // The length field has 32 bits; a longer text is recorded with the largest value instead of a
  // wrapped one.
  info->document_length = length > UINT32_MAX ? UINT32_MAX : (uint32_t)length;
  match_rules_sam_rule(info, text, hybrid->rule_based, workspace->rule);
  classify_sam_stat(statistical, nullptr, text, hybrid->statistical, settings->statistical, workspace->statistical);
  // Statistical highlights all get type 0, while the rule highlights below keep their own type
  // through -1. A failed append ends the loop but not the analysis.
  for (uint32_t i = 0; i < statistical->highlight_count; i++)
    if (!append_highlight(result, statistical, i, 0)) break;
  score_products_rule_match_info(hybrid->rule_based, r, info, settings->rule);
  decide_sam_rule(r, info, hybrid->rule_based, product_filter, settings->rule);
  for (uint32_t i = 0; i < r->highlight_count; i++)
    if (!append_highlight(result, r, i, -1)) break;

  const float ps = statistical->probability, pr = r->probability;
  float p;
  // The polarity is tested first because an undecided rule side may also carry probability 0,
  // which the next branch would take as a firm negative. The test for 0 lets a rule probability of
  // 0 at threshold 0 go on to that branch as well.
  if (r->polarity == SAM_UNCLASSIFIED || r->polarity == SAM_NO_POLARITY || (pr != 0.0f && pr == t)) {
    p = ps;
    result->confidence = compute_confidence_sam(ps, t);
  } else if (pr == 0.0f) {
    // A rule probability of exactly 0 overrides the other side whatever the weight: with a
    // statistical 0.9 the document still gets 0, at full confidence.
    p = 0.0f;
    result->confidence = 1.0f;
  } else {
    // With w = 0.5, a rule probability of 0.75 and a statistical one of 0.5, the mix is 0.625,
    // which is positive at threshold 0.5.
    p = w * pr + (1.0f - w) * ps;
    result->confidence = compute_confidence_sam(p, t);
  }
  result->probability = p;

  // The rule side's products, copied position by position.
  result->product_count = r->product_count;
  for (uint32_t i = 0; i < r->product_count; i++) {
    const sam_product_result* from = (const sam_product_result*)get_ptr_array(r->products, i);
    sam_product_result* old = (sam_product_result*)get_ptr_array(result->products, i);
    // The copy is needed because r, which owns the originals, is freed below. If cloning or
    // storing fails, the slot is set to null but still lies within product_count, so readers have
    // to expect null entries.
    sam_product_result* copy = from ? clone_sam_product_result(from) : nullptr;
    if (copy && !set_ptr_array(result->products, i, copy)) {
      free_sam_product_result(copy);
      copy = nullptr;
    }
    if (!copy) set_ptr_array(result->products, i, nullptr);
    // The replaced record is freed only after its slot holds something else, so the array does not
    // keep a pointer to freed memory.
    if (old && old != copy) free_sam_product_result(old);
  }
  result->polarity = p > t ? SAM_POSITIVE : p < t ? SAM_NEGATIVE : SAM_NEUTRAL;
  // Both reports are written from the match record, so they come before it is freed, and after the
  // probability, polarity and products of result are in place.
  write_text_rule_result(result, result->text_report, info);
  write_xml_rule_match_info(result->match_info, info);
  free_rule_match_info(info);
  free_sam_result(statistical);
  free_sam_result(r);
  // Only the document counts are raised here; the product and feature counts of the summary are
  // not changed by this step.
  if (summary) {
    summary->document_count++;
    if (p > t) summary->positive_documents++;
    else if (p < t) summary->negative_documents++;
    else summary->neutral_documents++;
  }
  return p > t ? 1 : p < t ? -1 : 0;
}

// The word goes to the model itself, not to a copy, so through a link it reaches the model of the
// linked object and everything else that uses it.
void add_stop_word_sam_hybrid(sam_hybrid* hybrid, const char* word) {
  if (hybrid && hybrid->statistical && word) add_runtime_stopword_sam_stat(hybrid->statistical, word);
}

sam_hybrid* build_from_project_sam_hybrid(const char* project_path, const char* config_path) {
  start_grammars_sam();
  sam_hybrid* h = new_sam_hybrid();
  sam_rule_builder* builder = h ? new_sam_rule_builder() : nullptr;
  pool_set_holder* holder = builder ? new_pool_set_holder() : nullptr;
  // Each allocation is tried only if the one before succeeded, so a null holder covers all three
  // failures. The hybrid has no models yet, and freeing its record is enough.
  if (!holder) {
    free_sam_rule_builder(builder, 0);
    free_mem(h);
    return nullptr;
  }
  clear_sam_rule_builder(builder);
  // The rule part stays null unless the project was read with result 0; the statistical model is
  // built either way.
  if (read_xml_sam_rule_builder(builder, project_path) == 0) h->rule_based = build_from_sam_rule_builder(builder, holder);
  h->statistical = build_from_config_sam_stat(config_path);
  free_sam_rule_builder(builder, 0);
  free_scratch_holder_sam(holder, 0);
  return h;
}

// Both models get the same tokenizer and tagger paths; the concepts path goes to the statistical
// one only. Nearly all arguments have the same type, so the compiler does not notice two that are
// swapped.
sam_hybrid* build_sam_hybrid(const char* project_path, const char* rule_file_path, const char* tokenizer_path,
                             const char* sentence_tokenizer_path, const char* htagger_path, const char* uhtagger_path,
                             const char* case_mapping_path, const char* concepts_path, const char* qlp_package_path,
                             const char* qlp_context_path, const char* default_fields, const char* ignore_fields,
                             const char* positive_dir, const char* negative_dir, const char* neutral_dir,
                             const char* report_path, const char* log_path, const char* data1, const char* data2,
                             const char* data3, const char* constant_stopwords, const char* runtime_stopwords,
                             uint32_t mode, float share, float threshold) {
  start_grammars_sam();
  sam_hybrid* h = new_sam_hybrid();
  if (!h) return nullptr;
  h->rule_based = build_from_project_params_sam_rule(project_path, rule_file_path, tokenizer_path,
                                                     sentence_tokenizer_path, htagger_path, uhtagger_path,
                                                     case_mapping_path, nullptr, qlp_package_path, qlp_context_path,
                                                     default_fields, ignore_fields);
  h->statistical = build_sam_stat(positive_dir, negative_dir, neutral_dir, report_path, log_path, data1, data2, data3,
                                  constant_stopwords, runtime_stopwords, tokenizer_path, sentence_tokenizer_path,
                                  htagger_path, uhtagger_path, concepts_path, mode, share, threshold);
  return h;
}

// ---- settings

sam_settings* new_sam_settings(void) {
  sam_settings* s = (sam_settings*)alloc_zeroed_mem(sizeof(sam_settings));
  if (!s) return nullptr;
  s->statistical = (sam_stat_options*)alloc_zeroed_mem(sizeof(sam_stat_options));
  // The cast holds because rule_options is asserted to be 160 bytes, the size of this record.
  s->rule = (rule_options*)new_record160_sam();
  if (!s->statistical || !s->rule) {
    free_sam_settings(s);
    return nullptr;
  }
  return s;
}

// The rule threshold is left alone, and analyze_sam_hybrid decides by it. After new_sam_settings
// it is still 0, at which a probability of 0.2 counts as positive, so the caller has to set it.
void clear_sam_settings(sam_settings* settings) {
  if (!settings) return;
  if (settings->statistical) init_sam_stat_options(settings->statistical);
  if (settings->rule) clear_rule_options(settings->rule);
}

// The option records are freed with the settings, so they must not be shared with another settings
// record.
void free_sam_settings(sam_settings* settings) {
  if (!settings) return;
  free_mem(settings->statistical);
  free_mem(settings->rule);
  free_mem(settings);
}
