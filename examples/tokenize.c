/* Splits a UTF-8 text into words with the engine's default tokenizer and
 * prints each word with the byte offsets of its first and last byte.
 *   tokenize TEXT                                                             */
#include <stdio.h>
#include "host_table.h"

int main(int argc, char** argv) {
  void** t;
  uint32_t n, i;
  if (argc != 2) return fprintf(stderr, "usage: tokenize TEXT\n"), 2;
  if (!(t = ex_start())) return fprintf(stderr, "cannot start the engine\n"), 1;
  EX_SLOT(t, set_error_handler, set_handler);
  set_handler(ex_on_report);

  EX_SLOT(t, get_specified_tokenizer_o, get_tokenizer);
  EX_SLOT(t, free_tokenizer_o, free_tokenizer);
  EX_SLOT(t, new_token_list, new_list);
  EX_SLOT(t, fill_token_list, fill);
  EX_SLOT(t, get_text_token_list, get_text);
  EX_SLOT(t, get_start_token_list, get_start);
  EX_SLOT(t, get_end_token_list, get_end);
  EX_SLOT(t, free_token_list, free_list);
  EX_SLOT(t, shutdown, shutdown);

  /* No description: the default tokenizer. A list is made once and refilled
   * for every text; its tokens stay readable until the next fill. */
  struct tokenizer_o* tok = get_tokenizer(NULL);
  struct token_list* list = tok ? new_list() : NULL;
  if (!list) return fprintf(stderr, "no tokenizer\n"), 1;
  n = fill(list, argv[1], tok);
  for (i = 0; i < n; i++)
    printf("%u\t%u\t%s\n", get_start(list, i), get_end(list, i), get_text(list, i));

  free_list(list, tok, 0);
  free_tokenizer(tok, 0);
  shutdown(t);
  return ex_errors ? 1 : 0;
}
