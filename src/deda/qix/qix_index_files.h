// Index-file operations of the index core that the patch and the loader call.
// Until the index core provides them each reports "operation not available"
// (code 0) and gives its failure value.
#pragma once
#include <stdint.h>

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
// Writes index's files under prefix; 1 done, 0 failed.
int32_t write_index_file_qix(const char* prefix, qix* index);
// Moves the index files of from to the names of to; 1 done, 0 failed.
int32_t move_index_files_qix(const char* from, const char* to, qix_alph* alph, int32_t flag);
// The index the builder's chunks, tables and alphabet make (the chunks merged
// into its postings); null when it cannot be built.
qix* build_index_from_builder_qix(qix_builder* builder);
// Recomputes the index's date bounds and date-ordered units.
void update_date_bounds_qix(qix* index);
// The single index the description names, or null.
qix* load_single_from_loader_qix(loader_qix* loader, plmr* first, plmr* second);
// out = document doc's boolean term ids without those the patch removed, plus
// the terms it added, ascending; returns their count (0 when not available).
uint32_t get_doc_bool_terms_patched_qix(int_array* out, qix* index, uint32_t doc);
