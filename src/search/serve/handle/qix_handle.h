// qix_handle: the host's simple way to keep a text index under a file prefix.
// Create it from a field configuration, add and replace documents, delete
// them by URL or by a search, fold the work index into the main one, delete
// the index and search it. Every change is one builder command run with a
// builder made from the creation settings stored beside the index ("<prefix>.sb");
// the handle keeps that builder while commands name the same prefix.
//
// Operations return 0 on success and -1 on failure, with the reason in the
// handle's message; the handle stays usable after any failure. A null handle
// or record is refused with the report "<operation>: no ... given." (code 0).
// One thread at a time uses a handle.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct builder_command_qix;
struct d_string;
struct d_strings;
struct object_pool;
struct qix_builder;
struct qix_doc_list;
struct qix_index_config;
struct qix_query_context;
struct qix_result_set;
struct qix_search_options;

struct qix_handle {
  qix_builder* builder;            // made for cached_prefix, or none
  qix_query_context* context;      // runs the builder commands
  d_string* cached_prefix;         // prefix the builder was made for
  d_string* message;               // why the last operation failed
  builder_command_qix* command;    // emptied after every run
  object_pool* string_pool;        // scratch strings for paths
};
static_assert(sizeof(qix_handle) == 48);
static_assert(offsetof(qix_handle, builder) == 0);
static_assert(offsetof(qix_handle, context) == 8);
static_assert(offsetof(qix_handle, cached_prefix) == 16);
static_assert(offsetof(qix_handle, message) == 24);
static_assert(offsetof(qix_handle, command) == 32);
static_assert(offsetof(qix_handle, string_pool) == 40);

// A new index handle with no index open yet (its builder is made by the first command
// naming a prefix); one thread at a time uses it. Free it with free_qix_handle. Null when
// no memory (reported by the memory layer).
qix_handle* new_qix_handle(void);
// Frees the index handle with its builder, query context, pending command and message;
// the index files stay on disk. Texts read from the handle become invalid. Nothing for
// null.
void free_qix_handle(qix_handle* handle);
// Empties the pending builder command and the message of the index handle and returns
// the message text, now "" (owned by the handle). A null handle is reported
// "reset_qix_handle: no handle given." (code 0) and "" returned.
const char* reset_qix_handle(qix_handle* handle);
// The message of the index handle: why its last operation failed ("" after a success
// or a reset). The handle owns the text; it stays valid until its next operation. A null
// handle is reported "get_message_qix_handle: no handle given." (code 0) and "" returned.
const char* get_message_qix_handle(qix_handle* handle);

// Writes "<prefix>.config" from config and the creation settings "<prefix>.sb",
// making the prefix's directory (mode 0700) first. -1 when "<prefix>.tkzo" or
// "<prefix>.idx" exists or the configuration file cannot be written (the reason in
// the handle's message); a null handle, prefix or config is reported
// "create_index_qix_handle: no handle given." (or "... no index prefix given.",
// "... no index configuration given.", code 0) and gives -1.
int32_t create_index_qix_handle(qix_handle* handle, const char* prefix, qix_index_config* config);
// Adds every document of docs to the index at prefix in one update command,
// each document's id as its URL: an indexed document with that URL is
// replaced. docs stays the caller's. 0 on success; -1 on failure with the
// reason in the handle's message, or with "update_docs_qix_handle: no handle
// given.", "... no index prefix given." or "... no document list given."
// (code 0) for a null handle, prefix or list.
int32_t update_docs_qix_handle(qix_handle* handle, const char* prefix, qix_doc_list* docs);
// Deletes the documents whose URLs are the first count entries of urls from the index at
// prefix; 0 at once for count 0, 0 on success, -1 with the reason in the handle's message.
// A null handle, prefix or (count not 0) urls is reported "delete_docs_qix_handle: no
// handle given." ("... no index prefix given.", "... no URL list given.", code 0), -1.
int32_t delete_docs_qix_handle(qix_handle* handle, const char* prefix, d_strings* urls, uint32_t count);
// Deletes the documents the options' search returns. Options without a query
// string, or whose request does not parse, are refused before the index is touched:
// -1 with the reason in the handle's message; 0 on success. A null handle, prefix or
// options is reported "delete_docs_by_query_qix_handle: no handle given." ("... no index
// prefix given.", "... no search options given.", code 0), -1.
int32_t delete_docs_by_query_qix_handle(qix_handle* handle, const char* prefix, qix_search_options* options);
// Merges the work index of the index under prefix (the documents added or replaced since
// the last merge) into its main index, so searches see them. Returns 0, or -1 with the
// reason in the handle's message ("Can't to find a valid index related to %s\n" when no
// index is there, "Command failed on %s." ...); a null handle or prefix is reported
// "union_index_qix_handle: no handle given." ("... no index prefix given.", code 0), -1.
int32_t union_index_qix_handle(qix_handle* handle, const char* prefix);
// Deletes every file of the index at prefix except "<prefix>.lock", the file
// other processes lock the index through (it may still be held; remove it
// once no process uses the prefix); 0 when there is no index at prefix, -1
// with the reason in the handle's message. A null handle or prefix is reported
// "delete_index_qix_handle: no handle given." ("... no index prefix given.", code 0), -1.
int32_t delete_index_qix_handle(qix_handle* handle, const char* prefix);
// Sets the options' "index.prefix" to prefix and runs the search into set
// (emptied first; the hits are get_documents_qix_result_set's); 0 when the
// request ran. -1 when it was refused, reported (code 0) with the cause, also
// kept as the options' message: "No index at <prefix>: ..." (with the
// system's reason), "The index at <prefix> cannot be read: it is damaged or
// incomplete.", "Invalid search request: ..." or the options' own refusal.
// A null set, prefix or options is reported "search_qix_handle: no result set
// given." ("... no index prefix given.", "... no search options given.",
// code 0), -1. unused is not read.
int32_t search_qix_handle(qix_result_set* set, void* unused, const char* prefix, qix_search_options* options);
