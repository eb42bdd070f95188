// Index-file operations of the index core that the patch and the loader call:
// the rewrites of search/index/rewrite, and the move of an index's files.
#pragma once
#include <stdint.h>

#include "search/index/doc_values/qix_doc_access.h"
#include "search/index/load/qix_load.h"
#include "search/index/rewrite/qix_rewrite.h"

struct qix;
struct qix_alph;
struct qix_builder;
struct loader_qix;
struct plmr;
struct int_array;

// Moves the main-index files of from to the names of to ("alph", "idx", then
// to's patch removed, then "ccd", "ctx", "toc", "sidx", "salph", "tkzo"; each
// when present), with flag set under the write lock of to's index lock file.
// 1 done, 0 when a move failed or the lock could not be had.
int32_t move_index_files_qix(const char* from, const char* to, qix_alph* alph, int32_t flag);
