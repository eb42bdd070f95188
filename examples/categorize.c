/* Builds a categorizer from a rules file (and its .wt weights beside it) and
 * prints the ranked categories of each document, through the entry table alone.
 *   categorize RULES DOC...                                                   */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <dirent.h>
#include <unistd.h>
#include "host_table.h"

/* Copies a file; 0 when it cannot be read or written. */
static int copy_file(const char* from, const char* to) {
  char* text = ex_read_file(from);
  FILE* f = text ? fopen(to, "wb") : NULL;
  int ok = f && fputs(text, f) >= 0;
  free(text);
  return f && fclose(f) == 0 && ok;
}

/* Removes the work directory and the files the build left in it. */
static void remove_dir(const char* dir) {
  char path[4096];
  DIR* d = opendir(dir);
  struct dirent* e;
  while (d && (e = readdir(d)) != NULL)
    if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..") && snprintf(path, sizeof path, "%s/%s", dir, e->d_name) > 0)
      unlink(path);
  if (d) closedir(d);
  rmdir(dir);
}

int main(int argc, char** argv) {
  char dir[] = "/tmp/rvqb_example_XXXXXX", rules[64], weights[64], tok_path[64], saved[64];
  void** t;
  int status = 0, i;
  if (argc < 3) return fprintf(stderr, "usage: categorize RULES DOC...\n"), 2;
  if (!(t = ex_start()) || !mkdtemp(dir)) return fprintf(stderr, "cannot start the engine\n"), 1;
  EX_SLOT(t, set_error_handler, set_handler);
  set_handler(ex_on_report);

  /* The build writes files beside the rules: work on a private copy. */
  char from_wt[4096];
  snprintf(rules, sizeof rules, "%s/rules", dir), snprintf(weights, sizeof weights, "%s/rules.wt", dir);
  snprintf(tok_path, sizeof tok_path, "%s/words.tok", dir), snprintf(saved, sizeof saved, "%s/categorizer.bin", dir);
  snprintf(from_wt, sizeof from_wt, "%s.wt", argv[1]);
  if (!copy_file(argv[1], rules)) return fprintf(stderr, "%s: cannot open file\n", argv[1]), 1;
  if (access(from_wt, R_OK) == 0) copy_file(from_wt, weights);

  /* The rules are matched over words: the default tokenizer, saved as a file. */
  EX_SLOT(t, get_specified_tokenizer_o, get_tokenizer);
  EX_SLOT(t, save_tokenizer_o, save_tokenizer);
  EX_SLOT(t, free_tokenizer_o, free_tokenizer);
  struct tokenizer_o* tok = get_tokenizer(NULL);
  if (!tok || save_tokenizer(tok_path, tok) != 1) return fprintf(stderr, "no default tokenizer\n"), 1;
  free_tokenizer(tok, 0);

  /* Build, save and load back: what a host ships is the saved categorizer. */
  EX_SLOT(t, build_simple_from_rules_mcatobj, build);
  EX_SLOT(t, save_mcatobj, save);
  EX_SLOT(t, load_mcatobj, load);
  EX_SLOT(t, free_mcatobj, free_categorizer);
  struct mcatobj* built = build(rules, tok_path, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 0, 2, 0, NULL, NULL, NULL,
                                NULL, 0, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL, 0, NULL, NULL, NULL);
  FILE* f = built ? fopen(saved, "wb") : NULL;
  if (!f) return fprintf(stderr, "%s: no categorizer was built\n", argv[1]), 1;
  save(f, built);
  fclose(f);
  free_categorizer(built, 0);
  struct mcatobj* cat = load(saved);
  if (!cat) return fprintf(stderr, "cannot load the categorizer\n"), 1;

  /* Work objects: made once, reused for every document. */
  EX_SLOT(t, init_mcat, init);
  EX_SLOT(t, new_mcatobj_context, new_context);
  EX_SLOT(t, new_mcatobj_engine, new_engine);
  EX_SLOT(t, new_mcatobj_result, new_result);
  EX_SLOT(t, set_mode_mcatobj_context, set_mode);
  init();
  struct mcatobj_context* context = new_context();
  struct mcatobj_engine* engine = new_engine();
  struct mcatobj_result* result = new_result();
  set_mode(context, 2);

  EX_SLOT(t, get_input_mcatobj_engine, get_input);
  EX_SLOT(t, guess_format_mcat_input, guess_format);
  EX_SLOT(t, get_xml_doc_mcatobj_input, get_xml_doc);
  EX_SLOT(t, get_xml_parser_mcatobj_engine, get_xml_parser);
  EX_SLOT(t, parse_str_nxml_doc, parse_xml);
  EX_SLOT(t, set_format_mcatobj_input, set_format);
  EX_SLOT(t, set_text_mcatobj_input, set_text);
  EX_SLOT(t, categorize_document_mcatobj, categorize);
  EX_SLOT(t, get_name_mcatobj_result, get_name);
  EX_SLOT(t, get_id_mcatobj_result, get_id);
  EX_SLOT(t, get_score_mcatobj_result, get_score);
  EX_SLOT(t, get_accepted_mcatobj_result, get_accepted);
  for (i = 2; i < argc; i++) {
    char* text = ex_read_file(argv[i]);
    const char* base = strrchr(argv[i], '/') ? strrchr(argv[i], '/') + 1 : argv[i];
    uint32_t n, r;
    if (!text) {
      fprintf(stderr, "%s: cannot open file\n", argv[i]), status = 1;
      continue;
    }
    struct mcatobj_input* input = (struct mcatobj_input*)get_input(engine);
    const char* format = guess_format(argv[i]);
    /* XML is parsed into the input's document first; text that does not parse
     * is categorized as plain text. */
    if (format && strncmp(format, "xml", 3) == 0 &&
        !parse_xml(get_xml_doc(input), text, get_xml_parser(engine)))
      format = "txt";
    set_format(input, format);
    set_text(input, text);
    n = categorize(result, input, cat, context, engine);
    printf("%s:\n", base);
    if (n == 0) printf("  (no category)\n");
    for (r = 0; r < n; r++)
      printf("  %u. %s (id %d) score %.3f%s\n", r + 1, get_name(r, result), get_id(r, result),
             get_score(r, result), get_accepted(r, result) ? "" : " (not accepted)");
    free(text);
  }

  EX_SLOT(t, free_mcatobj_result, free_result);
  EX_SLOT(t, free_mcatobj_engine, free_engine);
  EX_SLOT(t, free_mcatobj_context, free_context);
  EX_SLOT(t, release_mcat, release);
  EX_SLOT(t, shutdown, shutdown);
  free_result(result, 0), free_engine(engine, 0), free_context(context, 0), free_categorizer(cat, 0), release();
  remove_dir(dir);
  shutdown(t);
  return status || ex_errors ? 1 : 0;
}
