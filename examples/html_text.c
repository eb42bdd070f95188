/* Prints the plain text of HTML pages as UTF-8. Character references become
 * their UTF-8 characters (entry slot 1506 with entity_utf8 set), so that
 * "Caf&eacute; &#20013;&#25991;" comes out as "Café 中文".
 *   html_text FILE...                                                        */
#include <stdio.h>
#include "host_table.h"

int main(int argc, char** argv) {
  void** t;
  int i;
  uint8_t* options;
  struct d_string* text;
  if (argc < 2) return fprintf(stderr, "usage: html_text FILE...\n"), 2;
  if (!(t = ex_start())) return fprintf(stderr, "cannot start the engine\n"), 1;
  {
    EX_SLOT(t, set_error_handler, set_handler);
    EX_SLOT(t, new_html_text_options, new_options);
    EX_SLOT(t, clean_html_text_with_flags, clean_html);
    EX_SLOT(t, new_d_string, new_string);
    EX_SLOT(t, get_buf_d_string, get_buf);
    EX_SLOT(t, free_d_string, free_string);
    EX_SLOT(t, free_mem, free_mem);
    EX_SLOT(t, shutdown, shutdown);
    set_handler(ex_on_report);

    /* The table says which decoded characters become spaces (by default the
     * no-break space); made once, read by every conversion. */
    options = new_options();
    text = options ? new_string(1024) : NULL;
    if (!text) return fprintf(stderr, "no memory\n"), 1;
    for (i = 1; i < argc; i++) {
      char* page = ex_read_file(argv[i]);
      if (!page) {
        fprintf(stderr, "cannot read %s\n", argv[i]);
        continue;
      }
      /* No META values, no scratch pool, no limit; references as UTF-8;
       * block tags end a line without adding a period. */
      clean_html(text, page, 0, options, 0, NULL, 0, 1, 0);
      printf("%s\n", (const char*)get_buf(text));
      free(page);
    }
    free_string(text);
    free_mem(options);
    shutdown(t);
  }
  return ex_errors ? 1 : 0;
}
