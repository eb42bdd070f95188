// Index-file operations of the index core that the patch and the loader call.
// Until the index core provides them each reports "operation not available"
// (code 0) and gives its failure value.
#pragma once
#include <stdint.h>

#include "deda/doc_access/qix_doc_access.h"
#include "deda/load/qix_load.h"

struct qix;
struct qix_alph;
struct qix_builder;
struct loader_qix;
struct plmr;
struct int_array;

// Deletes from index the documents whose URLs the file lists, one per line; 1 done, 0 failed.
int32_t delete_docs_qix(qix* index, const char* url_file, const char* prefix);
// Applies the boolean-term updates of the file to index; 1 done, 0 failed.
int32_t update_bool_terms_qix(qix* index, const char* update_file, const char* prefix, qix_alph* alph);
// Moves the index files of from to the names of to; 1 done, 0 failed.
int32_t move_index_files_qix(const char* from, const char* to, qix_alph* alph, int32_t flag);
