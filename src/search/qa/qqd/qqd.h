// qqd: the data with which question answering decomposes a question: a
// question fact engine, query string and query constraint templates by
// predicate name, named answer template automata and an optional concept tree.
//
// Built from a configuration text (lines "KEY:value": LEI_QUESTION,
// QUESTION_TO_QUERY_STRING, QUESTION_TO_FSO_TEMPLATE,
// QUESTION_TO_QUERY_CONSTRAINT required, BUILD_CONCEPTS_TREE optional) into a
// file, and loaded from that file.
//
// File (u32 little-endian): 1, 29874938; 29874938, version (3 written, 1-3
// read); the fact engine; the query table; version 3: the constraint table;
// the template count and the automata; the template index; versions 2-3: 1
// and the concept tree, or 0.
//
// Release rule (free_qqd): nothing for null or another owner key; above one
// reference the count drops; the last releases every member.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct lei_d;
struct classifier;
struct static_hash_string;
struct ptr_array;
struct path_table;
struct hash_string;

constexpr uint32_t QQD_TAG = 29874938;
constexpr uint32_t QQD_VERSION = 3;

struct qqd {
  uint32_t refcount;
  int32_t owner;
  lei_d* engine;                   // extracts the facts of a question
  classifier* stop;                // never set by build or load; its terms are skipped in query strings
  static_hash_string* queries;     // predicate -> query string template
  static_hash_string* constraints; // predicate -> query constraint template, or null
  uint32_t template_count;
  uint32_t pad44;
  ptr_array* templates;            // fsobject by template index
  static_hash_string* template_index;  // template name -> index
  path_table* tree;                // concept paths, or null
  hash_string* markers;            // concept names + "_" of the tree, or null
};
static_assert(sizeof(qqd) == 80);
static_assert(offsetof(qqd, engine) == 8);
static_assert(offsetof(qqd, queries) == 24);
static_assert(offsetof(qqd, template_count) == 40);
static_assert(offsetof(qqd, templates) == 48);
static_assert(offsetof(qqd, tree) == 64);
static_assert(offsetof(qqd, markers) == 72);

// Builds the qqd of the configuration at config_path into output_path: 1
// written; 0 when the configuration cannot be opened, lacks a required key,
// its fact engine cannot be loaded, or the output cannot be opened.
int32_t build_qqd(const char* output_path, const char* config_path);
// Writes the file form (version 3).
void write_qqd(FILE* stream, qqd* q);
// The qqd of the file at path; null after "%s: cannot open file\n",
// "%s: incorrect file type (%u)\n", "Unknown version (%u)\n" or a member's
// report. The file is closed in every case.
qqd* load_qqd(const char* path);
// The qqd after the two header words; null as above.
qqd* read_qqd(FILE* stream);
// Release rule above; nothing for null.
void free_qqd(qqd* q, int32_t owner);
// Rebuilds the concept markers from the tree (nothing without a tree).
void build_markers_qqd(qqd* q);
