// Index-file operations of the index core that the patch and the loader call:
// the rewrites of deda/rewrite, and the move of an index's files, which until
// the index core provides it reports "operation not available" (code 0) and
// gives its failure value.
#pragma once
#include <stdint.h>

#include "deda/doc_access/qix_doc_access.h"
#include "deda/load/qix_load.h"
#include "deda/rewrite/qix_rewrite.h"

struct qix;
struct qix_alph;
struct qix_builder;
struct loader_qix;
struct plmr;
struct int_array;

// Moves the index files of from to the names of to; 1 done, 0 failed.
int32_t move_index_files_qix(const char* from, const char* to, qix_alph* alph, int32_t flag);
