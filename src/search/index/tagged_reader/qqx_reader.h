// The qqx-output document reader: a document reader whose documents the qqx
// tool has already processed, one unit per line, words separated by "/", and
// skip markers saying how many source words a tag replaced:
//
//   /the/SKIP2/PERSON_/said/   words "the", "said"; one skip after 1 word,
//                               length 2, tag "PERSON_"
//
// "SKIP" followed by decimal digits is a skip marker only when the next token
// is a tag (A-Z and "_" only, ending with "_"); every other token is a word.
// A line of any bytes parses; nothing fails.
//
// The reader wraps a plain document reader over the same document state, so
// the collection reads documents into it as into a plain one and every
// accessor answers as the plain reader's. With the qqx-line mode set (readers
// made for the index builder's "-qqx" run) each line of the current field
// text is one unit; with it clear the units are the plain reader's.
//
// Also here: the index module's small helpers is_nonempty_file_qix,
// is_coordinate_term_qix and the execution context's string-table record.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "search/index/collections/doc_collection.h"

struct d_string;
struct d_strings;
struct int_array;
struct qix_context;
struct string_map;

constexpr uint32_t QQX_DOC_READER_KIND = 3665733;

struct qqx_doc_reader {
  doc_object* plain;           // the wrapped plain reader; owns the document state
  uint64_t offset;             // of the next line in the current field text
  d_string* line;              // the line being parsed
  d_strings* words;
  uint32_t word_count;
  uint32_t skip_count;
  int_array* words_before_skip;  // per skip: words since the previous skip (or the line start)
  int_array* skip_lengths;
  d_strings* tags;
  uint32_t tag_count;
  int32_t qqx_lines;           // 1: units are qqx lines
};
static_assert(sizeof(qqx_doc_reader) == 72);
static_assert(offsetof(qqx_doc_reader, offset) == 8);
static_assert(offsetof(qqx_doc_reader, words_before_skip) == 40);
static_assert(offsetof(qqx_doc_reader, tags) == 56);
static_assert(offsetof(qqx_doc_reader, qqx_lines) == 68);

// The reader's operation record: a document object of kind 3665733 (its state
// the plain reader's) followed by the reader it runs.
struct qqx_doc_reader_ops {
  doc_object ops;
  qqx_doc_reader* reader;
};
static_assert(sizeof(qqx_doc_reader_ops) == 160);
static_assert(offsetof(qqx_doc_reader_ops, reader) == 152);

// A reader over state (which its plain reader then owns), the qqx-line mode
// clear, with empty lists; null (state freed) when no memory.
qqx_doc_reader* new_qqx_doc_reader(doc_state* state);
// The operation record of the reader (which it then owns); null (reader freed) when no memory.
doc_object* new_qqx_doc_reader_ops(qqx_doc_reader* reader);
// Frees the reader, its plain reader and lists, and the operation record.
void release_qqx_doc_reader(doc_object* ops);
// The record of the first unit of the current field text; its terms from the
// index alphabet (added when new). In the qqx-line mode the first line
// always gives a record, if without terms.
void* first_unit_qqx_doc_reader(doc_object* ops, void* terms, void* builder_context);
// The record of the next unit, or null at the end of the field text (blanks
// the field builder left at its end included). Lines lose their trailing blanks.
void* next_unit_qqx_doc_reader(doc_object* ops, void* terms, void* builder_context);
// Parses the reader's line into its words, skips and tags; returns 1.
uint32_t parse_qqx_line_qix(qqx_doc_reader* reader);

// 1 when path names a file whose size is not 0, else 0.
uint32_t is_nonempty_file_qix(const char* path);
// 1 for "xybt-", a name of letters, digits and "-", then "-x", digits and any
// further "x" digit groups up to the end (a coordinate field term), else 0.
uint32_t is_coordinate_term_qix(const char* text);

// The execution context's string-table record.
struct context_strings_qix {
  string_map* map;
  d_strings* first;   // capacity 100
  d_strings* second;  // capacity 100
  int_array* cells;   // 100 cells
};
static_assert(sizeof(context_strings_qix) == 32);

// A new record; null when no memory.
context_strings_qix* new_context_strings_qix(void);
// Releases the map and the lists for owner, then frees the record. Nothing for null.
void free_context_strings_qix(context_strings_qix* strings, int32_t owner);
