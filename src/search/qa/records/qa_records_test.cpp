/*
 * Builds QA record trees whose pointer members each own a separate allocation, then runs the
 * release functions over them. The builders nest: a search object takes its tables from the table
 * builder, and a node calls itself for its children. All records come from zeroed memory, so they
 * start with owner 0 and reference count 0, and the test writes other counts by hand where it
 * needs a shared record. Count rules are checked by reading the fields; complete release of the
 * members is left to the memory checker.
 */
#include "search/qa/records/qa_records.h"

#include <gtest/gtest.h>

#include "containers/heap/int_heap.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "extract/extraction_data/qx_context.h"
#include "extract/extraction_data/qx_results.h"
#include "test_support.h"

namespace {

// Local builders: every member present, so that ASan sees any member a
// release forgets.
template <class T>
T* record() {
  return (T*)alloc_zeroed_mem(sizeof(T));
}

void* block() { return alloc_mem(16); }

// Builds a binary tree: each level above depth 0 adds two children, so node(2) makes 1 + 2 + 4 = 7
// nodes.
qa_node* node(uint32_t depth) {
  qa_node* n = record<qa_node>();
  n->count = 1;
  for (ptr_array*& a : n->parts) {
    a = new_ptr_array(4);
    set_ptr_array(a, 0, block());
    set_ptr_array(a, 1, block());  // entry count is the node's too
  }
  // The block stored above has to be freed by hand before the slot is cleared, or the test itself
  // would leak it.
  free_mem(n->parts[3]->items[0]);
  n->parts[3]->items[0] = nullptr;  // an empty entry is passed over
  n->block = block();
  n->text = new_copy_d_string("node");
  n->values = new_int_array(3);
  n->last_block = block();
  if (depth) {
    n->children = record<qa_node_list>();
    n->children->nodes = new_ptr_array(2);
    set_ptr_array(n->children->nodes, 0, node(depth - 1));
    set_ptr_array(n->children->nodes, 1, node(depth - 1));
    n->children->count = 2;
  }
  return n;
}

qa_table* table() {
  qa_table* t = record<qa_table>();
  for (void*& a : t->arrays) a = new_int_array(2);
  t->rows = record<qa_row_table>();
  t->rows->array = new_int_array(1);
  t->rows->names = new_d_string_array(2);
  for (void*& a : t->rows->arrays) a = new_int_array(1);
  t->rows->row_count = 2;
  for (ptr_array*& rows : t->rows->rows) {
    rows = new_ptr_array(2);
    set_ptr_array(rows, 0, new_int_array(1));
    set_ptr_array(rows, 1, new_int_array(1));
  }
  for (void*& a : t->rows->last_arrays) a = new_int_array(1);
  for (d_string_array*& n : t->names) n = new_d_string_array(2);
  t->lists = record<qa_list_record>();
  t->lists->texts = new_d_strings(2);
  t->lists->array = new_int_array(1);
  t->lists->table = (d_strings_2d*)new_array_2d(2);
  // Only row 1 gets a text, so the release also meets a row that was never filled.
  set_d_strings_2d(t->lists->table, 1, 0, "x");
  t->array = new_int_array(1);
  t->pair = record<qa_array_pair>();
  t->pair->array = new_int_array(1);
  t->pair->table = (int_array_2d*)new_array_2d(2);
  t->text = new_copy_d_string("table");
  return t;
}

qa_search_object* search_object() {
  qa_search_object* o = record<qa_search_object>();
  o->pair = record<qa_block_pair>();
  o->pair->first = block();
  o->pair->second = block();
  for (qa_member_record*& m : o->members) {
    m = record<qa_member_record>();
    for (void*& b : m->blocks) b = block();
    m->text = new_copy_d_string("m");
  }
  for (qa_table*& t : o->tables) t = table();
  o->index_table = record<qa_index_table>();
  for (void*& a : o->index_table->arrays) a = new_int_array(1);
  o->index_table->text = new_copy_d_string("i");
  o->heap = new_min_int_heap(4);
  for (void*& a : o->arrays) a = new_int_array(1);
  for (d_string*& s : o->texts) s = new_copy_d_string("t");
  o->names = new_d_string_array(2);
  o->extraction_context = new_qx_context();
  o->extraction_results = new_qx_results();
  o->extraction_work = new_qx_work();
  return o;
}

TEST(QaRecords, ReleasesFreeEveryMemberAndKeepTheirCountRules) {
  capture_errors errors;
  qa_search_object* o = search_object();
  // Another owner's release does nothing; a shared one loses a reference.
  release_qa_search_object(o, 7);
  // The count starts at 0, which a release treats as the last reference, so a shared object has to
  // be set up by hand.
  o->refcount = 2;
  release_qa_search_object(o, 0);
  EXPECT_EQ(o->refcount, 1u);
  o->members[4]->refcount = 2;  // still held elsewhere
  qa_member_record* held = o->members[4];
  // The count is now 1, so this call frees the object. Its member 4 was at 2 and only drops to 1,
  // which keeps that record and its contents alive.
  release_qa_search_object(o, 0);
  EXPECT_EQ(held->refcount, 1u);
  // The test now holds the last reference to this member and takes it apart itself: text, blocks,
  // then the record.
  free_d_string(held->text);
  for (void* b : held->blocks) free_mem(b);
  free_mem(held);

  free_qa_node(node(2), 0);
  qa_counted_record* c = record<qa_counted_record>();
  c->block = block();
  release_qa_counted_record(c, 0);
  qa_table* t = table();
  // Three references need three releases: 3 to 2, 2 to 1, then the free. Reading the count after
  // the second call is valid because the table still exists.
  t->refcount = 3;
  release_qa_table(t, 0);
  release_qa_table(t, 0);
  EXPECT_EQ(t->refcount, 1u);
  release_qa_table(t, 0);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
