// Carrying out builder commands on the files of one index prefix P while
// query servers keep reading it.
//
// New documents go to a work builder (P.work.bdr, .alph, .0.cnk, .ccd, .ctx)
// that is published to the servers as the auxiliary index (P.aux.*, copied
// through P.aux2.*); deletions of main-index documents go to the patch P.pch
// (written as P.pch2 first); a union merges the patched main index and the
// work builder into a new main index (built under P.pch.* and P.union.*).
// Files the servers read are replaced by renames under the write lock of the
// index lock file; one command runs on a prefix at a time (the lock
// directory P.lockdir).
//
// Every write, copy, move, build and load is checked: the first failure
// stops the command, which gives 0 and leaves its sources (the work builder,
// the patch, the auxiliary and main index files) as they were. A union
// removes the work builder only once the new main index is in place.
//
// The settings are a builder record filled from the builder's options: field
// configuration, tokenizers, context level, concordance and coordinates,
// limits (max_index_bytes, max_index_docs, max_vdocs), the directory clean-up
// flag and, in its names table, the over-the-byte-limit flag of each prefix.
#pragma once
#include <stdint.h>

struct builder_command_qix;
struct qix_builder;
struct qix_query_context;

// Runs the command under the prefix's lock directory: the command's result,
// -1 for STOP, 0 for type 0, an unknown type, or a lock directory that
// cannot be made.
int32_t execute_builder_command_qix(builder_command_qix* command, qix_builder* settings, qix_query_context* state);
// Runs an ADD_DOCS command: adds the command's documents (a URL given twice in the
// command counts once, with its last type and text) to the live index at the command's
// prefix, with settings giving the builder settings and state the query context. Returns
// 1 when done; 2 when a size limit left the documents out; 0 on failure (a null command,
// a work index that cannot be opened or built, or no memory).
int32_t add_docs_builder_qix(builder_command_qix* command, qix_builder* settings, qix_query_context* state);
// Carries out a DEL_DOCS builder command: the command's document_count URLs are deleted
// from the work builder of its prefix and added to the patch of the main index, which is
// then published to the query servers. settings and state are not read, and no lock is
// taken here. Returns 1, or 0 for a null command or when a write, load or publish fails
// (the index files are then left as they were).
int32_t delete_docs_builder_qix(builder_command_qix* command, qix_builder* settings, qix_query_context* state);
// DEL_DOCS_BY_QUERY: the URLs of the query's hits become the command's list
// and are deleted; 1, or 0 on failure.
int32_t delete_docs_by_query_builder_qix(builder_command_qix* command, qix_builder* settings,
                                         qix_query_context* state);
// Carries out an UPDATE_DOCS builder command: the command's documents are deleted by URL
// (as DEL_DOCS does) and then added again from the command's texts with settings and
// state. Returns 1 once the deletion succeeded, even when the adding then fails or is
// left out by a size limit; 0 when the deletion failed (nothing added). No lock is taken
// here.
int32_t update_docs_builder_qix(builder_command_qix* command, qix_builder* settings, qix_query_context* state);
// Carries out a UNION builder command: the patched main index of the command's prefix and
// its work builder are merged into a new main index (with settings' configuration and
// limits), which replaces the old one; without a work builder only a pending patch is
// applied. No lock is taken here. Returns 1, or 0 for a null command or at the first
// failed step (the sources are then left as they were).
int32_t union_builder_qix(builder_command_qix* command, qix_builder* settings, qix_query_context* state);
// DEL_INDEX: every file of the index but its lock file; 1, or 0 when the
// write lock cannot be had.
int32_t delete_index_builder_qix(builder_command_qix* command, qix_builder* settings, qix_query_context* state);
// The work builder loaded (or a new one) holding the command's documents,
// each at its own position; the caller owns it. None on failure.
qix_builder* prepare_add_docs_builder_qix(builder_command_qix* command, qix_builder* settings,
                                          qix_query_context* state);
// Finishes adding the command's documents to the index at the command's
// prefix from work, the builder prepare_add_docs_builder_qix gave, which it
// releases in every case. Unless the settings' size limits (index bytes,
// documents) are passed, builds the work index from it, saves and publishes
// it, then merges it into the main index when the settings' document count
// for a merge is reached or the prefix has no main index yet. 1 when done, 2
// when a size limit left the documents out, 0 on failure (also for a null
// command or work builder).
int32_t finish_add_docs_builder_qix(builder_command_qix* command, qix_builder* settings, qix_builder* work,
                                    qix_query_context* state);
// Copies the work builder's files to P.aux2.* and, when every copy
// succeeded, renames them to P.aux.* under the write lock; 1, or 0.
int32_t publish_work_qix(const char* prefix, qix_query_context* state);
// The same, also renaming P.pch2 to P.pch inside the lock.
int32_t publish_work_and_patch_qix(const char* prefix, qix_query_context* state);
