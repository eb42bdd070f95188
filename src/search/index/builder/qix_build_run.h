// Index build runs: a builder's pending documents read into its chunks, the
// chunks merged into an index record with its postings file, and whole
// indexes built from a list of XML documents or from a directory of documents
// of any type.
//
// Files under the builder's prefix P: P.ctx (context records, context level
// above 1), P.expt (expansion terms, one a line: every term longer than two
// bytes of the wildcard fields, ASCII lower-cased, duplicates kept), P.expo
// (the wildcard expander made from P.expt), P.toc (postings), P.alph. The log
// (log level above 0) is "<log prefix>.log".
//
// Progress goes to the log (log level above 0) or else, when progress is asked
// for (set_quiet_builders(0)), to the report handler as messages:
// "Document ID: ", then "TIME=%d FIELDS=%u DOCS=%u TERMS=%u\n" every 1000
// units (log) or "%d..." every 65536 units (messages), and "%d." with a last
// log line at the end of the reading. The finishing sends "Processing %d
// terms: ", "%d..." every 65536 terms and "%d.", or logs
// "TIME=%d TERM: %u\n" at term 0, every 10 seconds after it and at the end.
// TIME is in seconds since 1970.
#pragma once
#include <stdint.h>
#include <stdio.h>

struct qix;
struct qix_builder;

// Runs the builder: creates the prefix's directories, reads its pending
// documents (or, with no document source of any kind, takes chunk 0 as it
// stands), and unless the builder only collects chunks builds the index.
// The index (date summary computed), or null: chunk-only, or it could not be
// built.
qix* build_index_from_builder_qix(qix_builder* builder, void* server_state);
// Reads every document of the builder's source into its chunks and tables,
// writes P.ctx, P.expt and the log, then flushes the last chunk and writes
// P.alph.
void index_documents_builder_qix(qix_builder* builder, void* server_state);
// The index record of the builder's tables and chunks; writes P.toc (and
// P.expo when the configuration has wildcard fields). Null when P.toc cannot
// be created ("can't open toc file\n", code 0), a chunk cannot be read or
// memory runs out.
qix* make_index_from_builder_qix(qix_builder* builder);
// Writes count bytes of context records on stream; the bytes written.
uint64_t write_context_bytes_qix(FILE* stream, const void* bytes, uint64_t count);

// Builds the index at prefix from the XML documents the list file names
// (a text field "body" and a boolean field "phrase"); tokenizer and
// sentence-tokenizer files when not null. 1 when the index was written, else 0.
int32_t build_index_from_list_qix(const char* prefix, const char* list_path, const char* tokenizer_path,
                                  const char* sentence_tokenizer_path);
// Turns every readable document under input_dir (symlinked directories are
// not entered) into "<output_dir>/<relative path>.xml" holding its concepts
// as phrases and its text as body (both XML-escaped), lists them in list_path
// and builds the index at prefix from that list. 1 when the index was
// written; 0 when the concepts file does not load (nothing written), no
// document was written or the build failed.
int32_t build_phrase_index_qix(const char* input_dir, const char* output_dir, const char* concepts_path,
                               const char* list_path, const char* tokenizer_path, const char* sentence_tokenizer_path,
                               const char* prefix);
