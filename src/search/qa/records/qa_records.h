// Question-answering records that the normalizer workspace may hold and
// releases: nodes and node lists, the search object and its tables.
//
// Release rules: a record with a reference count and an owner key is left
// alone for another owner, loses one reference at a count of 2 or more, and
// is freed below that (its members first). Nodes and row tables carry no
// count and are always freed. "Blocks" are plain memory-layer blocks; arrays
// are engine arrays (free_array). Nothing for null.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "base/array/array_2d.h"
#include "base/bitset/d_strings_2d.h"

struct d_string;
struct d_strings;
struct d_string_array;
struct int_array;
struct ptr_array;
struct int_heap;
struct qx_context;
struct qx_results;
struct qx_work;
struct query_speller_context;
struct query_speller_search_context;
struct query_speller_buffers;

struct qa_node_list;

struct qa_node {
  uint32_t count;               // entries 0..count of each pointer array are the node's
  uint32_t pad4;
  ptr_array* parts[4];          // present entries are blocks
  void* block;
  d_string* text;
  int_array* values;
  qa_node_list* children;
  void* last_block;
};

struct qa_node_list {
  uint32_t refcount;
  int32_t owner;
  uint32_t count;
  uint32_t pad12;
  ptr_array* nodes;             // qa_node
};

struct qa_counted_record {
  uint32_t refcount;
  int32_t owner;
  void* block;
};

struct qa_block_pair {
  uint32_t refcount;
  int32_t owner;
  void* first;
  void* second;
};

struct qa_member_record {
  uint32_t refcount;
  int32_t owner;
  void* blocks[4];
  d_string* text;
};

struct qa_index_table {
  uint32_t refcount;
  int32_t owner;
  void* arrays[8];
  d_string* text;
};

struct qa_array_pair {
  uint32_t refcount;
  int32_t owner;
  void* array;
  int_array_2d* table;
};

struct qa_row_table {
  uint32_t row_count;
  uint32_t pad4;
  void* array;
  d_string_array* names;
  void* arrays[2];
  ptr_array* rows[2];           // entries below row_count are arrays
  void* last_arrays[2];
};

struct qa_list_record {
  d_strings* texts;
  void* array;
  d_strings_2d* table;
};

struct qa_table {
  uint32_t refcount;
  int32_t owner;
  void* arrays[3];
  qa_row_table* rows;
  d_string_array* names[2];
  qa_list_record* lists;
  void* array;
  qa_array_pair* pair;
  d_string* text;
};

struct qa_search_object {
  uint32_t refcount;
  int32_t owner;
  qa_block_pair* pair;
  qa_member_record* members[9];
  qa_table* tables[2];
  qa_index_table* index_table;
  int_heap* heap;
  void* arrays[3];
  d_string* texts[2];
  d_string_array* names;
  query_speller_buffers* speller_buffers;
  query_speller_search_context* speller_search;
  query_speller_context* speller_context;
  qx_context* extraction_context;
  qx_results* extraction_results;
  qx_work* extraction_work;
};

void free_qa_node(qa_node* node, int32_t owner);
void free_qa_node_list(qa_node_list* list, int32_t owner);
void release_qa_search_object(qa_search_object* object, int32_t owner);
void release_qa_table(qa_table* table, int32_t owner);
void release_qa_index_table(qa_index_table* table, int32_t owner);
void release_qa_block_pair(qa_block_pair* pair, int32_t owner);
void release_qa_counted_record(qa_counted_record* record, int32_t owner);
void free_qa_row_table(qa_row_table* table, int32_t owner);
void free_qa_array_pair(qa_array_pair* pair, int32_t owner);
