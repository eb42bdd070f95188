// The CRF training configuration and the run it drives.
#include "crf/crf/crf_config.h"

#include <stdio.h>
#include <string.h>

#include "platform/native_path.h"
#include "memory/mem/mem.h"
#include "crf/crf/crf_distributed.h"
#include "crf/crf/crf_extractor.h"
#include "crf/crf/crf_lbfgs.h"
#include "crf/crf/crf_model.h"
#include "crf/crf/crf_sgd.h"
#include "crf/crf/crf_trainer.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/runtime/clock.h"
#include "base/stream/stream.h"

namespace {

// Keeps the settings of a CRF training run as owned texts and plain numbers, and turns them into
// one complete run. Creating, resetting and freeing a configuration share a single walk over its
// text fields, so that list decides which texts exist. The setters only store values. For a run,
// the settings are translated into the trainer's form, the input files are opened, and an
// extractor fills the trainer. The trainer is then indexed and optimized, and a model built from
// it is saved. The run's settings borrow the checkpoint file text, so it must outlive the trainer.
constexpr const char* DEFAULT_CHECKPOINT_FILE = "trainer_dump.trainer";

// Applies fn to every text field of the record.
template <typename Fn>
void for_each_text(crf_config* c, Fn fn) {
  // Must name every d_string field of crf_config. One left out would stay null from the zeroed
  // allocation, its setter would silently do nothing, and it would never be freed.
  d_string** fields[] = {&c->train_file,     &c->templates,     &c->model,        &c->algorithm,
                         &c->checkpointfile, &c->corpus,        &c->product_labels, &c->product_names,
                         &c->feature_labels, &c->feature_names, &c->excluded_feature_labels,
                         &c->tokenizer,      &c->stkzo,         &c->project_type, &c->language,
                         &c->tagger,         &c->rule_file,     &c->concepts,     &c->uhtagger,
                         &c->stop_words,     &c->negations,     &c->degrees};
  // Passes the address of the field rather than its value, so that new_crf_config can store a
  // fresh string through it.
  for (d_string** f : fields) fn(f);
}

void set_text(d_string* s, const char* text) {
  if (s) set_d_string(s, text ? text : "");
}

}  // namespace

crf_config* new_crf_config(void) {
  crf_config* c = (crf_config*)alloc_zeroed_mem(sizeof(crf_config));
  if (!c) return nullptr;
  bool ok = true;
  // The walk goes on after a failed allocation; ok remembers the failure, and the field concerned
  // holds null.
  for_each_text(c, [&ok](d_string** f) {
    *f = new_d_string(16);
    ok = ok && *f;
  });
  if (!ok) {
    free_crf_config(c);
    return nullptr;
  }
  return c;
}

void free_crf_config(crf_config* c) {
  if (!c) return;
  // The texts go first, because the walk reads their pointers out of c.
  for_each_text(c, [](d_string** f) { free_d_string(*f); });
  free_mem(c);
}

void set_defaults_crf_config(crf_config* c) {
  // Clearing has to come before the named defaults below; run later, it would wipe algorithm,
  // checkpointfile and language.
  for_each_text(c, [](d_string** f) { set_text(*f, ""); });
  c->threads = 4;
  c->iterations = 100000;
  c->line_search_iterations = 40;
  c->epsilon = 0.00001;
  set_text(c->algorithm, "lbfgs");
  c->controlport = QB_ABSENT;
  c->checkpoint = QB_ABSENT;
  set_text(c->checkpointfile, DEFAULT_CHECKPOINT_FILE);
  c->use_rule_files = 0;
  c->max_phrase_length = 20;
  c->min_phrase_length = 0;
  set_text(c->language, "English");
  c->feature_generation = 0;
  c->part_of_speech = 0;
  c->filter = 0;
  // Written directly, not through set_one_word_weight_crf_config, whose zero case would cut the
  // 100000 iterations above to 10.
  c->one_word_weight = 0.0;
  c->multi_word_weight = 0.0;
  c->letter_patterns = 0;
  c->min_feature_freq = 0;
}

void set_train_file_crf_config(crf_config* c, const char* text) { set_text(c->train_file, text); }
void set_template_crf_config(crf_config* c, const char* text) { set_text(c->templates, text); }
void set_model_crf_config(crf_config* c, const char* text) { set_text(c->model, text); }
void set_iterations_crf_config(crf_config* c, uint32_t n) { c->iterations = n; }
void set_corpus_crf_config(crf_config* c, const char* text) { set_text(c->corpus, text); }
void set_product_labels_crf_config(crf_config* c, const char* text) { set_text(c->product_labels, text); }
void set_product_names_crf_config(crf_config* c, const char* text) { set_text(c->product_names, text); }
void set_feature_labels_crf_config(crf_config* c, const char* text) { set_text(c->feature_labels, text); }
void set_feature_names_crf_config(crf_config* c, const char* text) { set_text(c->feature_names, text); }
void set_excluded_feature_labels_crf_config(crf_config* c, const char* text) {
  set_text(c->excluded_feature_labels, text);
}
void set_tokenizer_crf_config(crf_config* c, const char* text) { set_text(c->tokenizer, text); }
void set_stkzo_crf_config(crf_config* c, const char* text) { set_text(c->stkzo, text); }
void set_project_type_crf_config(crf_config* c, const char* text) { set_text(c->project_type, text); }
void set_language_crf_config(crf_config* c, const char* text) { set_text(c->language, text); }
void set_feature_generation_crf_config(crf_config* c, uint32_t n) { c->feature_generation = n; }
void set_tagger_crf_config(crf_config* c, const char* text) { set_text(c->tagger, text); }
void set_rule_file_crf_config(crf_config* c, const char* text) { set_text(c->rule_file, text); }
void set_concepts_crf_config(crf_config* c, const char* text) { set_text(c->concepts, text); }
void set_uhtagger_crf_config(crf_config* c, const char* text) { set_text(c->uhtagger, text); }
void set_part_of_speech_crf_config(crf_config* c, uint32_t n) { c->part_of_speech = n; }
void set_filter_crf_config(crf_config* c, uint32_t n) { c->filter = n; }
void set_one_word_weight_crf_config(crf_config* c, double v) {
  c->one_word_weight = v;
  // The order of setter calls matters: with iterations at 500, a weight of 0.0 leaves 10, and a
  // later weight of 0.3 does not bring 500 back. Set the iterations after the weight to keep them.
  if (v == 0.0) c->iterations = 10;
}
void set_multi_word_weight_crf_config(crf_config* c, double v) { c->multi_word_weight = v; }
void set_stop_words_crf_config(crf_config* c, const char* text) { set_text(c->stop_words, text); }
void set_letter_patterns_crf_config(crf_config* c, uint32_t n) { c->letter_patterns = n; }
void set_negations_crf_config(crf_config* c, const char* text) { set_text(c->negations, text); }
void set_degrees_crf_config(crf_config* c, const char* text) { set_text(c->degrees, text); }

// ---- the run

namespace {

// The run settings of the configuration; checkpoint_file points at the
// configuration's text or at own, which the caller frees.
crf_run_settings settings_of(const crf_config* c, d_string** own) {
  // Fields that a branch does not set stay zero, such as threads and epsilon for "sgd".
  crf_run_settings s = {};
  s.checkpoint_period = c->checkpoint;
  s.checkpoint_file = c->checkpointfile;
  s.result_port = QB_ABSENT;
  const char* name = c->algorithm ? c->algorithm->buf : "";
  if (strcmp(name, "lbfgs") == 0) {
    s.control_port = c->controlport;
    s.algorithm = "lbfgs";
    s.threads = c->threads;
    s.iterations = c->iterations;
    s.line_search = c->line_search_iterations;
    s.epsilon = c->epsilon;
    s.min_frequency = c->min_feature_freq;
  } else if (strcmp(name, "sgd") == 0) {
    s.control_port = c->controlport;
    s.algorithm = "sgd";
    // The one iterations setting serves both optimizers; here it counts epochs, and s.iterations
    // stays 0.
    s.sgd_epochs = c->iterations;
    s.min_frequency = c->min_feature_freq;
  } else {
    fprintf(stderr, "Wrong algorithm name %s,use 'lbfgs' as default\n", name);
    // Drops the values already taken from the configuration, so the fallback uses none of its
    // numbers: threads 4 there still gives 1 here. The result port and the checkpoint fields must
    // therefore be set again below.
    s = crf_run_settings{};
    s.algorithm = "lbfgs";
    s.threads = 1;
    s.iterations = 100000000;
    s.line_search = 40;
    s.epsilon = 0.00001;
    s.result_port = QB_ABSENT;
    s.control_port = QB_ABSENT;
    s.checkpoint_period = 1;
    *own = new_copy_d_string(DEFAULT_CHECKPOINT_FILE);
    // The settings hold only the pointer; own hands the string to the caller, which frees it after
    // the run.
    s.checkpoint_file = *own;
  }
  return s;
}

FILE* open_input(const d_string* path) {
  const char* p = path ? path->buf : "";
  FILE* f = fopen_native(p, "r");
  if (!f) REPORT_ERROR(ERR_ERROR, "Unable to open %s.", p);
  return f;
}

}  // namespace

int32_t train_crf_config(const crf_config* c) {
  if (!c) return 0;
  d_string* own_checkpoint = nullptr;
  crf_run_settings settings = settings_of(c, &own_checkpoint);
  // Tests the resolved name, not c->algorithm, so an unknown name that fell back also counts as
  // L-BFGS.
  const bool lbfgs = strcmp(settings.algorithm, "lbfgs") == 0;
  FILE* data = open_input(c->train_file);
  // Each step runs only if the one before it succeeded. With a missing training file, the template
  // file is never tried and just one error is reported.
  FILE* templates = data ? open_input(c->templates) : nullptr;
  crf_feature_extractor* x = templates ? new_crf_feature_extractor(CRF_TRAINING) : nullptr;
  crf_trainer* t = x ? new_crf_trainer() : nullptr;
  int32_t saved = 0;
  if (t) {
    t->settings = settings;
    // Must be set before the fill below, which does the extraction.
    x->min_frequency = settings.min_frequency;
    double start = get_time_seconds();
    bool filled = fill_crf_trainer_from_files(x, templates, data, t);
    // The cast drops the fraction, so 2.9 seconds prints as 2. The line is printed even when
    // filling failed.
    fprintf(stderr, "Time of feature extraction:%u\n", (uint32_t)(get_time_seconds() - start));
    // A fill can succeed and still yield no sequences, which is reported here; a failed fill skips
    // both branches and leaves saved at 0.
    if (filled && t->sequence_count == 0) {
      REPORT_ERROR(ERR_ERROR, "%s: no training sequences\n", c->train_file->buf);
    } else if (filled && index_crf_trainer(t)) {
      int32_t status = lbfgs ? train_lbfgs_crf(t) : train_sgd_crf(t);
      // The optimizers signal errors differently: a status of -3 warns for L-BFGS but not for SGD.
      // The warning does not stop the save, so the run can still return 1.
      if (lbfgs ? status < 0 : status == -1) REPORT_ERROR(ERR_WARNING, "Training ended with status %d\n", status);
      crf_model* m = new_crf_model_from_trainer(t);
      saved = m ? save_crf_model(m, c->model->buf) : 0;
      free_crf_model(m);
    }
    // Reached whenever a trainer exists, after failures too, and before the trainer is freed.
    stop_control_crf(t);
  }
  free_crf_trainer(t);
  free_crf_feature_extractor(x);
  if (templates) fclose(templates);
  if (data) fclose(data);
  // Freed after the trainer, whose settings may still point at this text.
  free_d_string(own_checkpoint);
  return saved;
}
