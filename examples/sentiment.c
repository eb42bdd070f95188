/* Builds a rule-based sentiment model from a small project and prints the
 * polarity and the probability of being positive of each text, through the
 * entry table alone.
 *   sentiment TEXT...
 * A host keeps its project (and the model built from it) in files of its
 * own; the example writes a project of a few keyword rules. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include "host_table.h"

/* A project: the tokenizer its rules are read with and where the build
 * writes its rule file (TempFilePrefix, followed by "_li.config"), then
 * keyword rules of the three polarities (each rule a body and a weight). */
static int write_project(const char* path, const char* tokenizer, const char* work) {
  FILE* f = fopen(path, "wb");
  int ok = f && fprintf(f,
                        "<?xml version=\"1.0\"?>\n<Project>\n<Tools><Tokenizer value=\"%s\"/>"
                        "<TempFilePrefix value=\"%s/m\"/></Tools>\n"
                        "<Polarity>\n"
                        " <Positive><R state=\"1\" type=\"1\" weight=\"1\" body=\"good\"/>"
                        "<R state=\"1\" type=\"1\" weight=\"2\" body=\"great\"/></Positive>\n"
                        " <Negative><R state=\"1\" type=\"1\" weight=\"1\" body=\"bad\"/>"
                        "<R state=\"1\" type=\"1\" weight=\"2\" body=\"broken\"/></Negative>\n"
                        " <Neutral><R state=\"1\" type=\"1\" weight=\"1\" body=\"okay\"/></Neutral>\n"
                        "</Polarity>\n</Project>\n",
                        tokenizer, work) > 0;
  return f && fclose(f) == 0 && ok;
}

int main(int argc, char** argv) {
  static const char* const names[] = {"none", "positive", "negative", "neutral", "unclassified", "no polarity"};
  char dir[] = "/tmp/rvqb_example_XXXXXX", tok_path[64], project[64], rule_file[64];
  void** t;
  int i;
  if (argc < 2) return fprintf(stderr, "usage: sentiment TEXT...\n"), 2;
  if (!(t = ex_start()) || !mkdtemp(dir)) return fprintf(stderr, "cannot start the engine\n"), 1;
  EX_SLOT(t, set_error_handler, set_handler);
  set_handler(ex_on_report);
  snprintf(tok_path, sizeof tok_path, "%s/words.tok", dir), snprintf(project, sizeof project, "%s/p.xml", dir);
  snprintf(rule_file, sizeof rule_file, "%s/m_li.config", dir);

  /* The rules are read, and texts matched, as words between blanks (the
   * rule compiler wants its own marks, such as "_per{ab}", kept whole). */
  EX_SLOT(t, new_charset_from_str_tokenizer_o, new_tokenizer);
  EX_SLOT(t, save_tokenizer_o, save_tokenizer);
  EX_SLOT(t, free_tokenizer_o, free_tokenizer);
  struct tokenizer_o* tok = new_tokenizer("[^ \t\n]");
  if (!tok || save_tokenizer(tok_path, tok) != 1 || !write_project(project, tok_path, dir))
    return fprintf(stderr, "cannot write the project\n"), 1;
  free_tokenizer(tok, RVQB_OWNER_DEFAULT);

  /* The model: a rule-based one, built from the project (a statistical or
   * hybrid model is built the same way from a configuration file as well). */
  EX_SLOT(t, new_rule_sam_o, new_model);
  EX_SLOT(t, build_sam_o, build);
  EX_SLOT(t, release_sam_o, release_model);
  struct sam_o* model = new_model();
  if (!model || build(model, project, NULL) != 0) return fprintf(stderr, "no model was built\n"), 1;

  /* Work objects, made once: a result, a summary over every text, options. */
  EX_SLOT(t, new_sam_result, new_result);
  EX_SLOT(t, new_sam_summary, new_summary);
  EX_SLOT(t, new_sam_options, new_options);
  EX_SLOT(t, analyze_sam_o, analyze);
  EX_SLOT(t, get_polarity_sam_result, get_polarity);
  EX_SLOT(t, get_probability_sam_result, get_probability);
  struct sam_result* result = new_result();
  struct sam_summary* summary = new_summary();
  struct sam_options* options = new_options();
  /* New options hold 0 everywhere: a positive rule then counts for nothing.
   * Positive and negative ranks weigh alike; above 0.5 is positive. */
  EX_SLOT(t, set_pos_to_neg_ratio_sam_options, set_ratio);
  EX_SLOT(t, set_probability_threshold_sam_options, set_threshold);
  set_ratio(options, 1.0f);
  set_threshold(options, 0.5f);
  for (i = 1; i < argc; i++) {
    uint32_t polarity;
    if (analyze(model, result, summary, argv[i], options) != 0) {
      fprintf(stderr, "%s: not analyzed\n", argv[i]);
      continue;
    }
    polarity = get_polarity(result);
    printf("%-40s %s (%.2f)\n", argv[i], polarity < 6 ? names[polarity] : "?", get_probability(result));
  }

  EX_SLOT(t, free_sam_result, free_result);
  EX_SLOT(t, free_sam_summary, free_summary);
  EX_SLOT(t, free_sam_options, free_options);
  EX_SLOT(t, shutdown, shutdown);
  free_result(result), free_summary(summary), free_options(options);
  release_model(model, RVQB_OWNER_DEFAULT);
  unlink(tok_path), unlink(project), unlink(rule_file), rmdir(dir);
  shutdown(t);
  return ex_errors ? 1 : 0;
}
