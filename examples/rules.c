/* Builds a rule set of the rule engine from rule lines and prints the
 * concepts and facts it finds in each text, through the entry table alone.
 *   rules RULES TEXT...
 * RULES holds rule lines only ("CONCEPT:Name:words", "CLASSIFIER:Name:word",
 * "PREDICATE_RULE:Name(a,b):(AND, \"_a{ X } met _b{ Y }\")", ...); the
 * example adds the header that names the tokenizer the rules are read with. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include "host_table.h"

/* The build's own messages (configuration, tokenizer self-test) are advice to
 * the rules' author: shown, not counted. */
static void on_build_message(const char* text) { fprintf(stderr, "build: %s\n", text); }

/* Writes the header and then the lines of the rules file to path. */
static int write_rule_file(const char* path, const char* tokenizer, const char* rules) {
  FILE *in = fopen(rules, "rb"), *out = in ? fopen(path, "wb") : NULL;
  char buf[4096];
  size_t n;
  int ok = out && fprintf(out, "tokenizer:%s\n\n", tokenizer) > 0;
  while (ok && (n = fread(buf, 1, sizeof buf, in)) > 0) ok = fwrite(buf, 1, n, out) == n;
  if (in) fclose(in);
  return out && fclose(out) == 0 && ok;
}

int main(int argc, char** argv) {
  char dir[] = "/tmp/rvqb_example_XXXXXX", tok_path[64], rule_path[64];
  void** t;
  int i;
  uint32_t k, j;
  if (argc < 3) return fprintf(stderr, "usage: rules RULES TEXT...\n"), 2;
  if (!(t = ex_start()) || !mkdtemp(dir)) return fprintf(stderr, "cannot start the engine\n"), 1;
  EX_SLOT(t, set_error_handler, set_handler);
  set_handler(ex_on_report);
  snprintf(tok_path, sizeof tok_path, "%s/words.tok", dir), snprintf(rule_path, sizeof rule_path, "%s/rules", dir);

  /* Rule texts are read, and texts matched, as words between blanks, so
   * that a span mark such as "_c{" stays one word. (The build's self-test
   * says this tokenizer keeps "_per{ab}" whole; rules here put blanks around
   * their braces, which is all it needs.) */
  EX_SLOT(t, new_charset_from_str_tokenizer_o, new_tokenizer);
  EX_SLOT(t, save_tokenizer_o, save_tokenizer);
  EX_SLOT(t, free_tokenizer_o, free_tokenizer);
  struct tokenizer_o* tok = new_tokenizer("[^ \t\n]");
  if (!tok || save_tokenizer(tok_path, tok) != 1) return fprintf(stderr, "no tokenizer\n"), 1;
  free_tokenizer(tok, 0);
  if (!write_rule_file(rule_path, tok_path, argv[1])) return fprintf(stderr, "%s: cannot open file\n", argv[1]), 1;

  /* The rule grammars are loaded once per process, before the first build. */
  EX_SLOT(t, init_parse_repository, init_grammars);
  EX_SLOT(t, init_li_repository, init_rule_grammars);
  EX_SLOT(t, build_from_lirdl_li, build);
  init_grammars();
  init_rule_grammars();
  struct li* rules = build(rule_path, on_build_message);
  unlink(rule_path), unlink(tok_path), rmdir(dir);
  if (!rules) return fprintf(stderr, "%s: no rule set was built\n", argv[1]), 1;

  /* Work objects: made once, reused for every text. */
  EX_SLOT(t, new_li_context, new_context);
  EX_SLOT(t, new_li_match_state, new_state);
  EX_SLOT(t, new_li_result, new_result);
  EX_SLOT(t, new_d_string, new_string);
  struct li_context* context = new_context();
  struct li_match_state* state = new_state();
  struct li_result* result = new_result();
  struct d_string *name = new_string(64), *text = new_string(64);

  EX_SLOT(t, match_text_li, match);
  EX_SLOT(t, get_nb_concepts_li_result, nb_concepts);
  EX_SLOT(t, get_concept_name_li_result, concept_name);
  EX_SLOT(t, get_concept_text_li_result, concept_text);
  EX_SLOT(t, get_concept_positions_li_result, concept_positions);
  EX_SLOT(t, get_nb_facts_li_result, nb_facts);
  EX_SLOT(t, get_fact_name_li_result, fact_name);
  EX_SLOT(t, get_nb_fact_args_li_result, nb_args);
  EX_SLOT(t, get_fact_arg_li_result, fact_arg);
  EX_SLOT(t, get_buf_d_string, buf);
  for (i = 2; i < argc; i++) {
    printf("%s\n", argv[i]);
    if (match(result, argv[i], rules, context, state) < 0) {
      printf("  (no match run)\n");
      continue;
    }
    /* Byte offsets are of the first and last byte of the match. */
    for (k = 0; k < nb_concepts(result); k++) {
      int32_t start = 0, end = 0, first = 0, last = 0;
      concept_name(name, k, result), concept_text(text, k, result);
      concept_positions(&start, &end, &first, &last, k, result);
      printf("  concept %s: \"%s\" at %d-%d\n", (const char*)buf(name), (const char*)buf(text), start, end);
    }
    for (k = 0; k < nb_facts(result); k++) {
      fact_name(name, k, result);
      printf("  fact %s(", (const char*)buf(name));
      for (j = 0; j < nb_args(k, result); j++) {
        fact_arg(name, text, k, j, result);
        printf("%s%s=\"%s\"", j ? ", " : "", (const char*)buf(name), (const char*)buf(text));
      }
      printf(")\n");
    }
  }

  EX_SLOT(t, free_d_string, free_string);
  EX_SLOT(t, free_li_result, free_result);
  EX_SLOT(t, free_li_match_state, free_state);
  EX_SLOT(t, free_li_context, free_context);
  EX_SLOT(t, free_li, free_rules);
  EX_SLOT(t, shutdown, shutdown);
  free_string(name), free_string(text);
  free_result(result, 0), free_state(state, rules, 0), free_context(context, 0), free_rules(rules, 0);
  shutdown(t);
  return ex_errors ? 1 : 0;
}
