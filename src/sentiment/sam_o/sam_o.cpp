/*
 * Wraps rule-based, statistical and hybrid sentiment models in one object, sam_o, whose kind word
 * tells how its model pointer is to be cast. The creation functions fill the object's slots with
 * the operations defined here; the dispatchers check object and slot and call through them, and
 * the operations branch on the kind to reach the model's own functions. Analysis runs from a text
 * check through settings and workspace to analyze_by_kind. A stored model is a kind word and a
 * body, and load and save put a file header before it. Kind and model must change together,
 * because release and the casts rely on the kind.
 */
#include "sentiment/sam_o/sam_o.h"

#include <string.h>

#include "memory/mem/mem.h"
#include "rules/rule_sets/li_match_state.h"
#include "sentiment/doc_set/sam_doc_set.h"
#include "sentiment/options/sam_options.h"
#include "containers/pool_set_holder/pool_set_holder.h"
#include "sentiment/results/sam_result.h"
#include "sentiment/rule_scoring/rule_scoring.h"
#include "sentiment/sam_hybrid/sam_hybrid.h"
#include "sentiment/sam_rule/rule_precision.h"
#include "sentiment/sam_rule/sam_grammars.h"
#include "sentiment/sam_rule/sam_project.h"
#include "sentiment/sam_rule/sam_rule.h"
#include "sentiment/sam_rule/sam_rule_analysis.h"
#include "sentiment/sam_rule/samrule_build.h"
#include "sentiment/sam_stat/samstat.h"
#include "sentiment/sam_stat/samstat_build.h"
#include "sentiment/xml/sam_xml.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/file/temp_file.h"
#include "base/load/load.h"
#include "base/runtime/wrappers.h"
#include "base/shared/shared_bodies.h"
#include "base/stream/stream.h"
#include "unicode/utf8/utf8.h"

namespace {

// Both kinds are read through a sam_hybrid pointer elsewhere in this code, so a linked model must
// stay usable as one.
bool is_hybrid(uint32_t kind) { return kind == SAM_KIND_HYBRID || kind == SAM_KIND_LINKED_HYBRID; }

// Releases a model of kind; a link leaves the two models to their objects.
void release_model(uint32_t kind, void* model) {
  // An object may have no model, for instance when it is blank or after a failed build.
  if (!model) return;
  switch (kind) {
    case SAM_KIND_STATISTICAL: free_sam_stat((sam_stat*)model, 0); break;
    case SAM_KIND_RULE_BASED: free_sam_rule((sam_rule*)model, 0); break;
    case SAM_KIND_HYBRID: free_sam_hybrid((sam_hybrid*)model, 0); break;
    case SAM_KIND_LINKED_HYBRID: free_sam_hybrid_link((sam_hybrid_link*)model, 0); break;
    default: break;
  }
}

// The kind word (into *kind, whatever it is) and the model after it; false
// (no model) for an unknown kind or a body its reader refuses (its reader
// reports why).
bool read_body(FILE* f, uint32_t* kind, void** model) {
  uint32_t k = 0;
  // When the word cannot be read, *kind keeps the caller's value. The callers start it at 0, which
  // their error messages treat as no known kind.
  if (!read_uint32_checked_stream(f, &k)) return false;
  *kind = k;
  void* m = nullptr;
  // The linked kind is refused here as unknown: it is written as a plain hybrid, so it does not
  // occur in a stored form.
  switch (k) {
    case SAM_KIND_STATISTICAL: m = read_sam_stat(f); break;
    case SAM_KIND_RULE_BASED: m = read_sam_rule(f); break;
    case SAM_KIND_HYBRID: m = read_sam_hybrid(f); break;
    default: return false;
  }
  // *model is set only on success, so the caller never holds a half-read body.
  if (!m) return false;
  *kind = k;
  *model = m;
  return true;
}

// The object takes over the new model. Callers come here only after the new one has been read in
// full, so a failed load or read leaves the old model in place.
void replace_model(sam_o* o, uint32_t kind, void* model) {
  release_model(o->kind, o->model);
  o->kind = kind;
  o->model = model;
}

// The kind as written, or 0 for a kind with no stored form.
uint32_t written_kind(uint32_t kind) {
  // Also serves as a check on kinds that were read: a kind that does not map to itself, such as
  // the linked one, cannot be a valid stored kind.
  switch (kind) {
    case SAM_KIND_STATISTICAL:
    case SAM_KIND_RULE_BASED: return kind;
    case SAM_KIND_HYBRID:
    // A linked hybrid is stored with the contents of both parts, so reading it back gives a plain
    // hybrid that no longer depends on two other objects.
    case SAM_KIND_LINKED_HYBRID: return SAM_KIND_HYBRID;
    default: return 0;
  }
}

// Writes the model's stored form: 0, or 1 when its writer refused it.
int32_t write_model(FILE* f, uint32_t kind, void* model) {
  if (kind == SAM_KIND_RULE_BASED) {
    write_sam_rule(f, (sam_rule*)model);
    return 0;
  }
  // The hybrid writer reports a refusal itself, returning 1 when it has neither part.
  if (is_hybrid(kind)) return write_sam_hybrid(f, (const sam_hybrid*)model);
  // The statistical writer refuses a model by writing nothing.
  int64_t before = (int64_t)ftello(f);
  write_sam_stat(f, (sam_stat*)model);
  int64_t after = (int64_t)ftello(f);
  // An unmoved position means nothing was written: in save_sam the model starts at byte 12, after
  // two header words and the kind, and 12 again afterwards gives 1. On a stream without a
  // position, such as a pipe, ftello returns -1 and the refusal cannot be seen, so the answer is
  // 0.
  return before >= 0 && after >= 0 && after == before ? 1 : 0;
}

// A hybrid needs both parts to analyse; the other kinds need their model.
bool can_analyze(const sam_o* o) {
  if (!o || !o->model) return false;
  if (is_hybrid(o->kind)) {
    const sam_hybrid* h = (const sam_hybrid*)o->model;
    // A hybrid model can exist with a part absent, as in a newly made object or after a build that
    // managed only one side.
    return h->statistical && h->rule_based;
  }
  return o->kind == SAM_KIND_STATISTICAL || o->kind == SAM_KIND_RULE_BASED;
}

// The threshold goes to both sides, the cutoff only to the statistical one and the ratio only to
// the rule one. The values are copied, so callers must bring options->threshold into range before
// this call.
void fill_settings(sam_settings* s, const sam_options* options) {
  s->statistical->threshold = options->threshold;
  s->statistical->cutoff = options->cutoff;
  s->rule->threshold = options->threshold;
  s->rule->pos_to_neg_ratio = options->pos_to_neg_ratio;
}

// The pointer still belongs to options, so it is good only while that filter string is unchanged.
const char* filter_of(const sam_options* options) {
  return options->product_filter ? options->product_filter->buf : nullptr;
}

// True when text can be analysed: some text, all of it well-formed UTF-8.
// Otherwise says why (naming the file a text came from, when given): an
// empty or undecodable text has no sentiment, and a default answer would
// pass for one.
bool analyzable_text(const char* text, const char* file) {
  const char* from = file ? file : "the text";
  // Tested first, since strlen below needs a real string.
  if (!text || !text[0]) {
    REPORT_ERROR(ERR_WARNING, "Nothing to analyze: %s is empty", from);
    return false;
  }
  const uint64_t length = strlen(text);
  const uint64_t bad = first_invalid_utf8(text, length);
  // The check returns the offset of the first bad byte, or the length when there is none. In a
  // three-byte text whose last byte is bad, offset 2 is below 3 and is the number reported.
  if (bad < length) {
    REPORT_ERROR(ERR_WARNING, "Nothing analyzed: %s is not valid UTF-8 (byte %llu)", from, (unsigned long long)bad);
    return false;
  }
  return true;
}

// One document by kind: the analysis step every analysing operation shares.
void analyze_by_kind(sam_o* o, sam_result* result, sam_summary* summary, const char* text, sam_options* options,
                     sam_settings* settings, sam_workspace* workspace, li_context* context, li_match_state* state,
                     bool with_work) {
  // The caller must have passed can_analyze and filled the settings, as the model is used here
  // without further checks. The return values of the analyses are dropped; the verdict reaches the
  // caller through result and summary.
  if (is_hybrid(o->kind)) {
    // The hybrid takes neither context nor state, so those two matter only for a rule-based
    // object.
    analyze_sam_hybrid(result, summary, text, filter_of(options), options->rule_contribution, (sam_hybrid*)o->model,
                       settings, workspace);
  } else if (o->kind == SAM_KIND_RULE_BASED) {
    // With work, the rule analysis uses the workspace, context and state handed in; without it,
    // the shorter call needs none of them.
    if (with_work)
      analyze_with_work_sam_rule(result, summary, text, filter_of(options), (sam_rule*)o->model, settings->rule,
                                 workspace->rule, context, state);
    else
      analyze_sam_rule(result, summary, text, filter_of(options), (sam_rule*)o->model, settings->rule);
  } else {
    // Only the statistical kind is left here, because can_analyze has turned away the others.
    classify_sam_stat(result, summary, text ? text : "", (sam_stat*)o->model, settings->statistical,
                      workspace->statistical);
  }
}

// The settings and workspace of one call.
struct call_work {
  // Either pointer may be null: make_work can fail halfway, and analyze_with_work_sam fills in
  // only what its caller did not supply.
  sam_settings* settings;
  sam_workspace* workspace;
};

// On false one of the two may still have been made, so the caller has to call drop_work in that
// case as well.
bool make_work(call_work* w) {
  w->settings = new_sam_settings();
  w->workspace = new_sam_workspace();
  return w->settings && w->workspace;
}

void drop_work(call_work* w) {
  free_sam_settings(w->settings);
  free_sam_workspace(w->workspace, 0);
}

sam_o* new_filled_sam_o(uint32_t kind, void* model) {
  // Zeroed memory gives owner 0 and a reference count of 0, so one release under key 0 frees the
  // object.
  sam_o* o = (sam_o*)alloc_zeroed_mem(sizeof(sam_o));
  if (!o) return nullptr;
  o->kind = kind;
  o->model = model;
  // The slots are the same for each kind; the operations themselves look at the kind, so load or
  // build can change it without touching them.
  o->load = load_sam;
  o->save = save_sam;
  o->read = read_sam;
  o->release = free_sam;
  o->write = write_sam;
  o->report_rule_precision = report_rule_precision_sam;
  o->add_stop_word = add_stop_word_sam;
  o->build = build_sam;
  o->analyze = analyze_sam;
  o->analyze_with_work = analyze_with_work_sam;
  o->analyze_files = analyze_files_sam;
  o->product_features = write_product_features_sam;
  return o;
}

// A new object of kind holding model, or null (model released) when no memory.
sam_o* object_or_release(uint32_t kind, void* model) {
  // Takes over the model whether or not it succeeds, so the creation functions need no cleanup of
  // their own.
  sam_o* o = new_filled_sam_o(kind, model);
  if (!o) release_model(kind, model);
  return o;
}

}  // namespace

// ---- creation

sam_o* new_hybrid_sam_o(void) {
  // The hybrid starts without its two parts. It counts as having a model, but cannot analyse until
  // both parts have been loaded or built.
  sam_hybrid* h = new_sam_hybrid();
  return h ? object_or_release(SAM_KIND_HYBRID, h) : nullptr;
}

sam_o* new_stat_sam_o(void) {
  sam_stat* m = new_sam_stat();
  return m ? object_or_release(SAM_KIND_STATISTICAL, m) : nullptr;
}

sam_o* new_rule_sam_o(void) {
  sam_rule* m = new_sam_rule();
  return m ? object_or_release(SAM_KIND_RULE_BASED, m) : nullptr;
}

sam_o* link_sam_o(sam_o* rule_object, sam_o* stat_object) {
  // Order matters: the rule object comes first and the statistical one second, and swapped or
  // hybrid arguments give null.
  if (!rule_object || !stat_object || rule_object->kind != SAM_KIND_RULE_BASED ||
      stat_object->kind != SAM_KIND_STATISTICAL)
    return nullptr;
  // The two source objects keep their models. Releasing the linked object does not release them,
  // so the caller still has to.
  sam_hybrid_link* link = new_sam_hybrid_link(rule_object, stat_object);
  return link ? object_or_release(SAM_KIND_LINKED_HYBRID, link) : nullptr;
}

// With no slots filled, the dispatchers answer 1 for this object, and release_sam_o falls back to
// free_sam.
sam_o* new_blank_sam_o(void) { return (sam_o*)alloc_zeroed_mem(sizeof(sam_o)); }

sam_o* new_built_sam_o(int32_t selector, const char* project_path, const char* rule_file_path,
                       const char* tokenizer_path, const char* sentence_tokenizer_path, const char* htagger_path,
                       const char* uhtagger_path, const char* case_mapping_path, const char* concepts_path,
                       const char* qlp_package_path, const char* qlp_context_path, const char* default_fields,
                       const char* ignore_fields, const char* positive_dir, const char* negative_dir,
                       const char* neutral_dir, const char* report_path, const char* log_path, const char* data1,
                       const char* data2, const char* data3, const char* constant_stopwords,
                       const char* runtime_stopwords, uint32_t mode, float share, float threshold) {
  start_grammars_sam();
  // Selector 0 gives a rule-based model and 1 a statistical one; any other value, such as 2 or -1,
  // gives a hybrid.
  const uint32_t kind = selector == 0   ? SAM_KIND_RULE_BASED
                        : selector == 1 ? SAM_KIND_STATISTICAL
                                        : SAM_KIND_HYBRID;
  // The object is made before the build, so running out of memory here costs no finished model. If
  // the build then fails, the object is still returned with a null model, and the caller finds out
  // through has_model_sam_o.
  sam_o* o = new_filled_sam_o(kind, nullptr);
  if (!o) return nullptr;
  if (kind == SAM_KIND_RULE_BASED)
    o->model = build_from_project_params_sam_rule(project_path, rule_file_path, tokenizer_path,
                                                  sentence_tokenizer_path, htagger_path, uhtagger_path,
                                                  case_mapping_path, concepts_path, qlp_package_path,
                                                  qlp_context_path, default_fields, ignore_fields);
  else if (kind == SAM_KIND_STATISTICAL)
    o->model = build_sam_stat(positive_dir, negative_dir, neutral_dir, report_path, log_path, data1, data2, data3,
                              constant_stopwords, runtime_stopwords, tokenizer_path, sentence_tokenizer_path,
                              htagger_path, uhtagger_path, concepts_path, mode, share, threshold);
  else
    o->model = build_sam_hybrid(project_path, rule_file_path, tokenizer_path, sentence_tokenizer_path, htagger_path,
                                uhtagger_path, case_mapping_path, concepts_path, qlp_package_path, qlp_context_path,
                                default_fields, ignore_fields, positive_dir, negative_dir, neutral_dir, report_path,
                                log_path, data1, data2, data3, constant_stopwords, runtime_stopwords, mode, share,
                                threshold);
  return o;
}

// ---- queries

int32_t has_model_sam_o(sam_o* object) { return object && object->model ? 1 : 0; }

// A linked hybrid answers 0 here, although a plain hybrid answers 1.
int32_t is_statistical_sam_o(sam_o* object) {
  return object && (object->kind == SAM_KIND_STATISTICAL || object->kind == SAM_KIND_HYBRID) ? 1 : 0;
}

// ---- dispatchers

int32_t load_sam_o(sam_o* object, const char* path) {
  // A null object or an empty slot gives 1, the same value the operations use for failure; the
  // dispatchers below follow the same pattern.
  return object && object->load ? object->load(object, path) : 1;
}

int32_t save_sam_o(sam_o* object, const char* path) {
  return object && object->save ? object->save(object, path) : 1;
}

int32_t read_sam_o(sam_o* object, FILE* stream) {
  return object && object->read ? object->read(object, stream) : 1;
}

void release_sam_o(sam_o* object, uint32_t owner) {
  if (!object) return;
  // A blank object has no release slot but must still be freed, so this dispatcher has a fallback
  // where the others report 1.
  if (object->release) object->release(object, owner);
  else free_sam(object, owner);
}

int32_t write_sam_o(sam_o* object, FILE* stream) {
  return object && object->write ? object->write(object, stream) : 1;
}

int32_t report_rule_precision_sam_o(sam_o* object, FILE* output, const char* positive_list,
                                    const char* negative_list) {
  return object && object->report_rule_precision
             ? object->report_rule_precision(object, output, positive_list, negative_list)
             : 1;
}

int32_t add_stop_word_sam_o(sam_o* object, const char* word) {
  return object && object->add_stop_word ? object->add_stop_word(object, word) : 1;
}

int32_t build_sam_o(sam_o* object, const char* project_path, const char* config_path) {
  return object && object->build ? object->build(object, project_path, config_path) : 1;
}

int32_t analyze_sam_o(sam_o* object, sam_result* result, sam_summary* summary, const char* text,
                      sam_options* options) {
  return object && object->analyze ? object->analyze(object, result, summary, text, options) : 1;
}

int32_t analyze_with_work_sam_o(sam_o* object, sam_result* result, sam_summary* summary, const char* text,
                                sam_options* options, sam_settings* settings, sam_workspace* workspace,
                                li_context* context, li_match_state* state) {
  return object && object->analyze_with_work
             ? object->analyze_with_work(object, result, summary, text, options, settings, workspace, context, state)
             : 1;
}

int32_t analyze_files_sam_o(sam_o* object, sam_result_list* results, sam_summary* summary,
                            const char* const* names, uint32_t count, sam_options* options) {
  return object && object->analyze_files ? object->analyze_files(object, results, summary, names, count, options)
                                         : 1;
}

void free_match_state_sam_o(li_match_state* state, sam_o* object, uint32_t owner) {
  if (!state || !object || !object->model) return;
  // A hybrid's states matched with its rule-based part: they go against those rules.
  const sam_rule* rules = object->kind == SAM_KIND_RULE_BASED ? (const sam_rule*)object->model
                          : is_hybrid(object->kind)          ? ((const sam_hybrid*)object->model)->rule_based
                                                             : nullptr;
  // A statistical or unknown kind has no rules, so the state is left untouched. A hybrid that
  // lacks its rule part still goes on, with null rules.
  if (object->kind != SAM_KIND_RULE_BASED && !is_hybrid(object->kind)) return;
  free_li_match_state(state, rules ? rules->rules : nullptr, owner);
}

// Runs the object over the three test lists and stores the share of right verdicts for each class
// and overall. With 8 of 10 positive and 1 of 2 negative texts right, the classes get 0.8 and 0.5,
// and the total is 9 / 12 = 0.75, not the mean of the two.
float evaluate_sam_doc_set(sam_doc_set* set, float rule_contribution, sam_o* object) {
  if (!set) return 0.0f;
  sam_result* result = new_sam_result();
  d_string* text = new_d_string(1024);
  sam_options* options = new_sam_options();
  uint32_t correct[3] = {0, 0, 0};
  const d_strings* lists[3] = {set->pos_test, set->neg_test, set->neu_test};
  const uint32_t counts[3] = {set->pos_test_count, set->neg_test_count, set->neu_test_count};
  if (result && text && options) {
    for (int k = 0; k < 3; k++) {
      // The count and the list are separate fields, so the loop stops at whichever ends first and
      // copes with an absent list.
      for (uint32_t i = 0; i < counts[k] && lists[k] && i < lists[k]->count; i++) {
        // A file that cannot be opened is reported by the loader and read as an empty text.
        if (!internal_load_filename_d_string(text, get_d_strings(nullptr, lists[k], i))) reset_d_string(text);
        // One result serves all texts, so it is cleared to keep the last verdict and highlights
        // from running into the next.
        clear_sam_result(result);
        options->rule_contribution = rule_contribution;
        analyze_sam_o(object, result, nullptr, text->buf, options);
        const float p = result->probability;
        // A neutral text counts as right only at exactly 0.5; a probability of 0.51 counts as
        // positive.
        if (k == 0 ? p > 0.5f : k == 1 ? p < 0.5f : p == 0.5f) correct[k]++;
      }
    }
  }
  free_sam_result(result);
  free_d_string(text);
  free_sam_options(options);
  const uint32_t all = counts[0] + counts[1] + counts[2];
  const uint32_t right = correct[0] + correct[1] + correct[2];
  // Dividing only when something was right also avoids a division by zero, since a class with no
  // texts cannot have a right one. The divisor is the count held in the set, not the number of
  // texts that were read.
  set->positive_accuracy = correct[0] ? (float)((double)correct[0] / counts[0]) : 0.0f;
  set->negative_accuracy = correct[1] ? (float)((double)correct[1] / counts[1]) : 0.0f;
  set->neutral_accuracy = correct[2] ? (float)((double)correct[2] / counts[2]) : 0.0f;
  set->accuracy = right ? (float)((double)right / all) : 0.0f;
  return set->accuracy;
}

// ---- the operations behind the slots

int32_t load_sam(sam_o* object, const char* path) {
  if (!object) return 1;
  if (!path) {
    REPORT_ERROR(ERR_ERROR, "No path given for the sentiment model");
    return 1;
  }
  FILE* f = open_stream(path, "rb");
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "Unable to open %s", path);
    return 1;
  }
  // The file begins with a tag, then a version word if the tag is the current one, then the kind
  // and the model. Files with the old tag go straight from the tag to the kind.
  uint32_t tag = 0;
  if (!read_uint32_checked_stream(f, &tag)) {
    close_file_cookies(f);
    REPORT_ERROR(ERR_ERROR, "%s is not a sentiment model: it is empty or ends early (truncated)", path);
    return 1;
  }
  if (tag == SAM_FILE_TAG) {
    uint32_t version = 0;
    const bool whole = read_uint32_checked_stream(f, &version);
    // A short read leaves version at 0, so whole is tested as well, to tell a cut file from one
    // with another version.
    if (!whole || version != 1) {
      close_file_cookies(f);
      if (!whole) REPORT_ERROR(ERR_ERROR, "Sentiment model %s ends early: the file is truncated", path);
      else REPORT_ERROR(ERR_ERROR, "Unknown version of sam object");
      return 1;
    }
  } else if (tag != SAM_FILE_OLD_TAG) {
    close_file_cookies(f);
    REPORT_ERROR(ERR_ERROR, "%s is not a sentiment model (first word %u)", path, tag);
    return 1;
  }
  uint32_t kind = 0;
  void* model = nullptr;
  // The body is read into locals, so the object stays as it was until everything has succeeded.
  bool ok = read_body(f, &kind, &model);
  if (!ok) {
    // A model's reader says what it met; this says which file, and whether
    // the file simply stopped short.
    const bool ended = feof(f) || stream_bytes_left(f) == 0;
    // The end of the file is tested first, because a cut file may also leave the kind at 0 and
    // would then be reported as an unknown kind. A known kind with bytes left over falls through
    // to the last message.
    if (ended) REPORT_ERROR(ERR_ERROR, "Sentiment model %s ends early: the file is truncated", path);
    else if (written_kind(kind) != kind || !kind)
      REPORT_ERROR(ERR_ERROR, "Sentiment model %s holds an unknown kind of model (%u)", path, kind);
    else REPORT_ERROR(ERR_ERROR, "Sentiment model %s cannot be read: it is truncated (ends early) or corrupt", path);
  }
  // Closed only now, since the checks above still ask the stream for its position and end.
  close_file_cookies(f);
  if (!ok) return 1;
  replace_model(object, kind, model);
  return 0;
}

// Writes to a temporary file beside the target and gives it the real name at the end, so a model
// whose writer refuses does not take the place of an earlier file.
int32_t save_sam(sam_o* object, const char* path) {
  if (!object || !path) return 1;
  const uint32_t kind = written_kind(object->kind);
  // A known kind without its model has nothing that would read back.
  if (kind && !object->model) return 1;
  d_string* temp = new_d_string(256);
  FILE* f = temp ? create_temp_file_beside(path, temp) : nullptr;
  if (!f) {
    free_d_string(temp);
    return 1;
  }
  write_header_stream(f, SAM_FILE_TAG, 1);
  int32_t failed = 0;
  if (kind) {
    // The kind word is the written one, while write_model gets the object's own kind; both lead to
    // the same writer, also for a linked hybrid.
    write_uint32_stream(f, kind);
    failed = write_model(f, object->kind, object->model);
  }
  // This has to run after a refusal too, as it is what finishes with the open temporary file; its
  // last argument tells it whether to keep the result.
  int32_t renamed = finish_temp_file_beside(f, temp->buf, path, !failed);
  free_d_string(temp);
  return renamed ? 0 : 1;
}

// Reads a model embedded in a larger stream: there is no tag or version, only the kind word and
// the body. The stream stays open and belongs to the caller.
int32_t read_sam(sam_o* object, FILE* stream) {
  if (!object || !stream) return 1;
  uint32_t kind = 0;
  void* model = nullptr;
  if (!read_body(stream, &kind, &model)) {
    if (feof(stream)) REPORT_ERROR(ERR_ERROR, "The sentiment model ends early: the stream is truncated");
    else if (written_kind(kind) != kind || !kind)
      REPORT_ERROR(ERR_ERROR, "Unknown kind of sentiment model (%u)", kind);
    return 1;
  }
  // As in load_sam, the old model is given up only after the new one is complete.
  replace_model(object, kind, model);
  return 0;
}

// The counterpart of read_sam, so no file header is written. Unlike save_sam, it refuses a kind
// that has no stored form.
int32_t write_sam(sam_o* object, FILE* stream) {
  if (!object || !stream) return 1;
  const uint32_t kind = written_kind(object->kind);
  if (!kind || !object->model) return 1;
  write_uint32_stream(stream, kind);
  return write_model(stream, object->kind, object->model);
}

void free_sam(sam_o* object, uint32_t owner) {
  if (!object || object->owner != owner) return;
  // Counts of 0 and 1 both mean a single holder. Starting from 3, two releases lower the count to
  // 1 and the third frees the object.
  if (object->ref_count >= 2) {
    object->ref_count--;
    return;
  }
  // The models the object made or read are its own, held under key 0.
  release_model(object->kind, object->model);
  object->kind = 0;
  object->model = nullptr;
  free_mem(object);
}

int32_t report_rule_precision_sam(sam_o* object, FILE* output, const char* positive_list,
                                  const char* negative_list) {
  // Only a plain rule-based object qualifies; a hybrid is refused even though it has a rule part.
  if (!object || object->kind != SAM_KIND_RULE_BASED || !object->model) return 1;
  start_grammars_sam();
  report_rule_precision_sam_rule((sam_rule*)object->model, output, positive_list, negative_list);
  return 0;
}

// Stop words belong to the statistical side, so a rule-based object answers 1.
int32_t add_stop_word_sam(sam_o* object, const char* word) {
  if (!object || !object->model) return 1;
  if (object->kind == SAM_KIND_STATISTICAL) {
    add_runtime_stopword_sam_stat((sam_stat*)object->model, word);
    return 0;
  }
  if (is_hybrid(object->kind)) {
    add_stop_word_sam_hybrid((sam_hybrid*)object->model, word);
    return 0;
  }
  return 1;
}

// The paths given choose the kind: a configuration alone builds a statistical model, a project
// alone a rule-based one, and both together a hybrid.
int32_t build_sam(sam_o* object, const char* project_path, const char* config_path) {
  if (!object) return 1;
  // The old model goes before the build starts, so unlike a failed load, a failed build leaves the
  // object without it. The pointer is cleared at once because the early return below would
  // otherwise leave it dangling.
  release_model(object->kind, object->model);
  object->model = nullptr;
  if (!project_path && !config_path) {
    object->kind = QB_ABSENT;
    return 1;
  }
  start_grammars_sam();
  if (!project_path) {
    object->kind = SAM_KIND_STATISTICAL;
    object->model = build_from_config_sam_stat(config_path);
  } else if (config_path) {
    object->kind = SAM_KIND_HYBRID;
    object->model = build_from_project_sam_hybrid(project_path, config_path);
  } else {
    object->kind = SAM_KIND_RULE_BASED;
    object->model = build_from_project_sam_rule(project_path);
  }
  // A build that made less than it was asked for has failed: the builders
  // reported why, and the host learns it here, not from has_model_sam_o alone.
  if (!object->model) return 1;
  if (object->kind == SAM_KIND_HYBRID) {
    const sam_hybrid* h = (const sam_hybrid*)object->model;
    // The half-built hybrid stays in the object and is freed with it; can_analyze refuses it in
    // the meantime.
    if (!h->rule_based || !h->statistical) return 1;
  }
  return 0;
}

// Returns 0 when the analysis ran and 1 when it could not; the verdict itself is in result.
int32_t analyze_sam(sam_o* object, sam_result* result, sam_summary* summary, const char* text, sam_options* options) {
  if (!can_analyze(object) || !result || !options) return 1;
  if (!analyzable_text(text, nullptr)) return 1;
  start_grammars_sam();
  call_work w;
  if (!make_work(&w)) {
    drop_work(&w);
    return 1;
  }
  // Written as a negated range so that NaN fails it as well. The values 0, 1 and 1.5 all become
  // 0.5, while 0.3 stays; the change is made in the caller's options.
  if (!(options->threshold > 0.0f && options->threshold < 1.0f)) options->threshold = 0.5f;
  fill_settings(w.settings, options);
  analyze_by_kind(object, result, summary, text, options, w.settings, w.workspace, nullptr, nullptr, false);
  drop_work(&w);
  return 0;
}

int32_t analyze_with_work_sam(sam_o* object, sam_result* result, sam_summary* summary, const char* text,
                              sam_options* options, sam_settings* settings, sam_workspace* workspace,
                              li_context* context, li_match_state* state) {
  if (!can_analyze(object) || !result || !options) return 1;
  if (!analyzable_text(text, nullptr)) return 1;
  start_grammars_sam();
  // Without the caller's work objects the call makes its own.
  call_work own = {nullptr, nullptr};
  // A caller's settings with a side absent are passed over as a whole, not completed, and remain
  // the caller's to free. The workspace is treated the same way.
  if (!settings || !settings->statistical || !settings->rule) settings = own.settings = new_sam_settings();
  if (!workspace || !workspace->statistical || !workspace->rule) workspace = own.workspace = new_sam_workspace();
  if (!settings || !workspace) {
    drop_work(&own);
    return 1;
  }
  // Here the limits 0 and 1 themselves are accepted, unlike in analyze_sam.
  if (options->threshold < 0.0f || options->threshold > 1.0f) options->threshold = 0.5f;
  // Overwrites the thresholds, cutoff and ratio in the caller's settings too, so values for these
  // must be given through options.
  fill_settings(settings, options);
  analyze_by_kind(object, result, summary, text, options, settings, workspace, context, state, true);
  drop_work(&own);
  return 0;
}

int32_t analyze_files_sam(sam_o* object, sam_result_list* results, sam_summary* summary, const char* const* names,
                          uint32_t count, sam_options* options) {
  // Null names are accepted when count is 0, as the loop then never looks at them.
  if (!can_analyze(object) || !results || !options || (count && !names)) return 1;
  start_grammars_sam();
  call_work w;
  // The text buffer is borrowed from the workspace's scratch strings and reused for each file. A
  // null here means that either the work objects or the buffer could not be had.
  d_string* text = make_work(&w) ? get_tmp_d_string(w.workspace->statistical->scratch) : nullptr;
  if (!text) {
    drop_work(&w);
    return 1;
  }
  if (!(options->threshold > 0.0f && options->threshold < 1.0f)) options->threshold = 0.5f;
  fill_settings(w.settings, options);
  for (uint32_t i = 0; i < count; i++) {
    // A file that cannot be used is skipped and its place in results is not set, so entry i still
    // belongs to names[i].
    if (!names[i] || !internal_load_filename_d_string(text, names[i])) continue;
    if (!analyzable_text(text->buf, names[i])) continue;
    sam_result* r = new_sam_result();
    if (!r) continue;
    analyze_by_kind(object, r, summary, text->buf, options, w.settings, w.workspace, nullptr, nullptr, false);
    // Once stored, the result belongs to the list; if the list refuses it, it has to be freed
    // here.
    if (!set_sam_result_list(results, i, r)) free_sam_result(r);
  }
  // The buffer goes back before the workspace that lent it is freed.
  release_tmp_d_string(w.workspace->statistical->scratch, text);
  drop_work(&w);
  return 0;
}

// Returns 0 on each path, so the caller can tell the outcome only from out, which is left
// unchanged when there are no rules to describe.
int32_t write_product_features_sam(sam_o* object, d_string* out) {
  if (!object || !out) return 0;
  if (object->kind == SAM_KIND_STATISTICAL) {
    // A statistical model has no products, so it gets an empty element even when the object holds
    // no model.
    set_d_string(out, "<product_features />\n");
    return 0;
  }
  sam_rule* rules = nullptr;
  if (object->kind == SAM_KIND_RULE_BASED) rules = (sam_rule*)object->model;
  else if (is_hybrid(object->kind) && object->model) rules = ((sam_hybrid*)object->model)->rule_based;
  if (!rules) return 0;
  // The text is built in a separate string, and out is replaced only when it is complete.
  d_string* built = new_d_string(1024);
  if (!built) return 0;
  write_product_features_sam_rule(built, rules);
  set_bytes_d_string(out, built->buf, built->len);
  free_d_string(built);
  return 0;
}
