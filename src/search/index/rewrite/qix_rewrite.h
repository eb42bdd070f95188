// Rewrites of a loaded index: documents removed, or the documents that hold
// boolean field values re-assigned. Each works on a local index loaded at
// mmap level 0 and writes "<prefix>.toc", "<prefix>.alph" and, for deletion
// with context records, "<prefix>.ctx" under an output prefix; the caller then
// writes the index file (write_index_file_qix) and loads the new file set.
// After a rewrite the in-memory index is fit only for that: its postings and
// context mappings are the old files'.
//
// Every file is written under a temporary name beside its destination and
// moved into place only when all of them were written whole, and the index's
// tables are replaced only then: a rewrite that stops leaves the index and
// the files under the prefix as they were. Refusals are reported with code 0:
// "can't delete documents on this index type\n" (not a local index), "can't
// do this operation with mmaped index" (mmap level not 0), "do not delete
// document from patched index, apply the patch first\n", "do not update
// boolean terms from patched index, apply the patch first\n"; file failures
// "can't open context file", "can't write alph file\n", "can't open toc
// file\n"; bad input "can't open boolean update file\n", "can't update boolean
// terms in the field which is not originally in the document\n", "update
// boolean contains duplicated entries\n", "corrupted data\n", "wrong
// estimate\n". All but the mmap refusal also go to standard error.
//
// URL list: one URL a line (CR and LF removed), an empty line the empty URL,
// a URL possibly listed several times; a list that cannot be opened is empty.
// Update file: "URL <== field:value" gives the value to the document of that
// URL (the last one bearing it); "field:value" names the value for no
// document. Every value a line names ends up held by exactly the documents
// the lines give it. Empty lines are skipped.
#pragma once
#include <stdint.h>

struct qix;
struct scratch_pool;

// Removes every document whose URL is listed; 1 when done, 0 when stopped.
int32_t delete_docs_qix(qix* index, const char* url_list, const char* prefix);
// The same; with counted set a URL listed n times removes at most the first n
// documents that bear it. The result starts at initial and becomes 1 when a
// document is removed; with nothing to remove it is 0 and nothing is written.
// 0 when stopped.
int32_t delete_docs_counted_qix(qix* index, const char* url_list, const char* prefix, int32_t counted,
                                int32_t initial);
// Applies the update file's boolean values; 1 when done, 0 when stopped.
// holder lends scratch strings to the alphabet lookups (may be null).
int32_t update_bool_terms_qix(qix* index, const char* update_file, const char* prefix, scratch_pool* holder);
