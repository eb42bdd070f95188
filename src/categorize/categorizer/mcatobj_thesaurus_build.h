// The thesaurus matcher (terms that point to categories) and per-category
// queries, read from their text files for the categorizer build.
#pragma once
#include <stdint.h>

struct case_semantic;
struct hash_string;
struct mcatobj;
struct mcatobj_thesaurus;
struct tokenizer_o;

// A matcher (count 0) from the thesaurus file at path, whose lines are
// "name:term, term, ..."; names is category name -> index. Null after "Unable
// to open %s." (code 0), or without a message when no term names a category
// or a work file or the dictionary cannot be made. Work files work".th2" to
// ".th4" (work null: path) stay on disk for the caller to remove.
mcatobj_thesaurus* build_mcatobj_thesaurus(const char* path, hash_string* names, tokenizer_o* tokenizer,
                                           case_semantic* cases, const char* work);
// Fills the categorizer's rule flags and rule flag strings from the query file
// ("name:query" lines); leaves it without them when the file cannot be opened
// or holds no non-empty line.
void load_queries_mcatobj(mcatobj* m, const char* path, hash_string* names);
