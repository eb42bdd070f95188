/* Indexes text files through an index handle and prints the files a query
 * finds, through the entry table alone.
 *   search QUERY FILE...
 * The index lives in a temporary directory and is deleted at the end. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "host_table.h"

int main(int argc, char** argv) {
  char dir[] = "/tmp/rvqb_example_XXXXXX", tok_path[64], prefix[64], command[64];
  void** t;
  int i, status = 0;
  uint64_t k, n;
  if (argc < 3) return fprintf(stderr, "usage: search QUERY FILE...\n"), 2;
  if (!(t = ex_start()) || !mkdtemp(dir)) return fprintf(stderr, "cannot start the engine\n"), 1;
  EX_SLOT(t, set_error_handler, set_handler);
  set_handler(ex_on_report);
  snprintf(tok_path, sizeof tok_path, "%s/words.tok", dir), snprintf(prefix, sizeof prefix, "%s/index/docs", dir);

  /* The index module's shared objects, once per process. */
  EX_SLOT(t, init_qix_module, init_module);
  EX_SLOT(t, release_qix_module, release_module);
  if (init_module() != 0) return fprintf(stderr, "cannot set the index module up\n"), 1;

  /* Words are cut by the default tokenizer, saved as a file the index keeps. */
  EX_SLOT(t, get_specified_tokenizer_o, get_tokenizer);
  EX_SLOT(t, save_tokenizer_o, save_tokenizer);
  EX_SLOT(t, free_tokenizer_o, free_tokenizer);
  struct tokenizer_o* tok = get_tokenizer(NULL);
  if (!tok || save_tokenizer(tok_path, tok) != 1) return fprintf(stderr, "no default tokenizer\n"), 1;
  free_tokenizer(tok, RVQB_OWNER_DEFAULT);

  /* The fields: a file's name and its text, both searchable words. */
  EX_SLOT(t, new_qix_index_config, new_config);
  EX_SLOT(t, add_field_qix_index_config, add_field);
  EX_SLOT(t, set_tokenizer_qix_index_config, set_config_tokenizer);
  EX_SLOT(t, free_qix_index_config, free_config);
  struct qix_index_config* config = new_config();
  add_field(config, "name", RVQB_QIX_FIELD_TEXT);
  add_field(config, "body", RVQB_QIX_FIELD_TEXT);
  set_config_tokenizer(config, tok_path);

  /* Create the index, add the documents (one per file, its name as URL)
   * and fold the work index into the main one. Every handle operation
   * returns 0, or -1 with the reason in the handle's message. */
  EX_SLOT(t, new_qix_handle, new_handle);
  EX_SLOT(t, free_qix_handle, free_handle);
  EX_SLOT(t, get_message_qix_handle, get_message);
  EX_SLOT(t, create_index_qix_handle, create_index);
  EX_SLOT(t, update_docs_qix_handle, update_docs);
  EX_SLOT(t, union_index_qix_handle, union_index);
  EX_SLOT(t, delete_index_qix_handle, delete_index);
  EX_SLOT(t, new_qix_doc, new_doc);
  EX_SLOT(t, set_id_qix_doc, set_id);
  EX_SLOT(t, set_field_qix_doc, set_field);
  EX_SLOT(t, new_qix_doc_list, new_doc_list);
  EX_SLOT(t, add_qix_doc_list, add_doc);
  EX_SLOT(t, free_qix_doc_list, free_doc_list);
  struct qix_handle* h = new_handle();
  struct qix_doc_list* docs = new_doc_list();
  for (i = 2; i < argc; i++) {
    const char* base = strrchr(argv[i], '/') ? strrchr(argv[i], '/') + 1 : argv[i];
    char* text = ex_read_file(argv[i]);
    struct qix_doc* doc;
    if (!text) {
      fprintf(stderr, "%s: cannot open file\n", argv[i]), status = 1;
      continue;
    }
    doc = new_doc();
    set_id(doc, base);
    set_field(doc, "name", base);
    set_field(doc, "body", text);
    add_doc(docs, doc); /* the list takes the document */
    free(text);
  }
  if (create_index(h, prefix, config) != 0 || update_docs(h, prefix, docs) != 0 || union_index(h, prefix) != 0)
    fprintf(stderr, "index: %s\n", (const char*)get_message(h)), status = 1;
  free_doc_list(docs);

  /* A search given as option keys: the query text over the body field, the
   * first 100 hits. */
  EX_SLOT(t, new_qix_search_options, new_options);
  EX_SLOT(t, set_qix_search_options, set_option);
  EX_SLOT(t, free_qix_search_options, free_options);
  EX_SLOT(t, new_qix_result_set, new_result_set);
  EX_SLOT(t, free_qix_result_set, free_result_set);
  EX_SLOT(t, search_qix_handle, search);
  EX_SLOT(t, get_documents_qix_result_set, get_documents);
  EX_SLOT(t, get_count_qix_doc_list, count_docs);
  EX_SLOT(t, get_qix_doc_list, get_doc);
  EX_SLOT(t, get_id_qix_doc, get_id);
  struct qix_search_options* options = new_options();
  struct qix_result_set* found = new_result_set();
  set_option(options, "query.type", "fsearch");
  set_option(options, "query.field", "body");
  set_option(options, "query.string", argv[1]);
  set_option(options, "range.to", "99");
  if (status == 0 && search(found, NULL, prefix, options) == 0) {
    struct qix_doc_list* hits = get_documents(found);
    n = count_docs(hits);
    printf("%s: %llu %s\n", argv[1], (unsigned long long)n, n == 1 ? "file" : "files");
    for (k = 0; k < n; k++) printf("  %s\n", get_id(get_doc(hits, k)));
  } else if (status == 0) {
    fprintf(stderr, "the search was refused\n"), status = 1;
  }

  free_result_set(found), free_options(options);
  delete_index(h, prefix); /* the index's files */
  free_handle(h), free_config(config);
  release_module();
  snprintf(command, sizeof command, "rm -rf '%s'", dir); /* what else is in the directory */
  if (system(command) != 0) fprintf(stderr, "%s: not removed\n", dir);
  EX_SLOT(t, shutdown, shutdown);
  shutdown(t);
  return status || ex_errors ? 1 : 0;
}
