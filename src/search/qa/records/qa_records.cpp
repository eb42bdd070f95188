/*
 * Releases the trees, tables and search object of question answering, members before the record
 * that holds them. Counted records first ask last_holder and stop there while other references
 * remain or the key differs; nodes and row tables have no count and go at once. The caller's owner
 * key is handed down to counted members, so a member under another key survives its holder.
 */
#include "search/qa/records/qa_records.h"

#include "containers/heap/int_heap.h"
#include "memory/mem/mem.h"
#include "search/qa/records/last_holder.h"
#include "spelling/query_speller/query_speller_context.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "extract/extraction_data/qx_context.h"
#include "extract/extraction_data/qx_results.h"

namespace {

// True when the record is to be freed now; otherwise a reference went (or
// another owner asked, and nothing happened).

void free_arrays(void** arrays, uint32_t n) {
  // n is written by hand at each call and must equal the length of the struct's array member, such
  // as 8 for qa_index_table.
  for (uint32_t i = 0; i < n; i++) free_array(arrays[i]);
}

void release_member(qa_member_record* m, int32_t owner) {
  if (!last_holder(m, owner)) return;
  for (void* b : m->blocks) free_mem(b);
  free_d_string(m->text);
  free_mem(m);
}

}  // namespace

void free_qa_node(qa_node* n, int32_t owner) {
  if (!n) return;
  for (ptr_array* a : n->parts) {
    if (!a) continue;
    // The bound is inclusive: a count of 2 frees entries 0, 1 and 2. The size check stops the loop
    // when the array is shorter than that.
    for (uint32_t i = 0; i <= n->count && i < a->size; i++) free_mem(a->items[i]);
    free_array(a);
  }
  free_mem(n->block);
  free_d_string(n->text);
  free_array(n->values);
  // Nodes and lists free each other recursively down the tree. A child list that is still shared
  // only loses a reference.
  free_qa_node_list(n->children, owner);
  free_mem(n->last_block);
  free_mem(n);
}

void free_qa_node_list(qa_node_list* l, int32_t owner) {
  if (!last_holder(l, owner)) return;
  // Unlike the entries of a node, count is exclusive here: 2 frees nodes 0 and 1.
  for (uint32_t i = 0; l->nodes && i < l->count && i < l->nodes->size; i++)
    free_qa_node((qa_node*)l->nodes->items[i], owner);
  free_array(l->nodes);
  free_mem(l);
}

void release_qa_counted_record(qa_counted_record* r, int32_t owner) {
  if (!last_holder(r, owner)) return;
  free_mem(r->block);
  free_mem(r);
}

void release_qa_block_pair(qa_block_pair* p, int32_t owner) {
  if (!last_holder(p, owner)) return;
  free_mem(p->first);
  free_mem(p->second);
  free_mem(p);
}

void release_qa_index_table(qa_index_table* t, int32_t owner) {
  if (!last_holder(t, owner)) return;
  free_arrays(t->arrays, 8);
  free_d_string(t->text);
  free_mem(t);
}

void free_qa_array_pair(qa_array_pair* p, int32_t owner) {
  if (!last_holder(p, owner)) return;
  free_array(p->array);
  free_int_array_2d(p->table);
  free_mem(p);
}

void free_qa_row_table(qa_row_table* t, int32_t owner) {
  if (!t) return;
  free_array(t->array);
  free_d_string_array(t->names, owner);
  free_arrays(t->arrays, 2);
  for (ptr_array* rows : t->rows) {
    if (!rows) continue;
    // The row arrays must go before the pointer array that lists them, since that is the only way
    // to reach them here.
    for (uint32_t i = 0; i < t->row_count && i < rows->size; i++) free_array(rows->items[i]);
    free_array(rows);
  }
  free_arrays(t->last_arrays, 2);
  free_mem(t);
}

void release_qa_table(qa_table* t, int32_t owner) {
  if (!last_holder(t, owner)) return;
  free_arrays(t->arrays, 3);
  free_qa_row_table(t->rows, owner);
  for (d_string_array* n : t->names) free_d_string_array(n, owner);
  // The list record has no count or owner of its own, so it is taken apart here and goes with its
  // table.
  if (qa_list_record* l = t->lists) {
    free_d_strings(l->texts, owner);
    free_array(l->array);
    free_d_strings_2d(l->table);
    free_mem(l);
  }
  free_array(t->array);
  free_qa_array_pair(t->pair, owner);
  free_d_string(t->text);
  free_mem(t);
}

void release_qa_search_object(qa_search_object* o, int32_t owner) {
  if (!last_holder(o, owner)) return;
  // From here on this was the last reference. Each counted member still decides for itself, so one
  // that is shared elsewhere just drops a reference.
  release_qa_block_pair(o->pair, owner);
  for (qa_member_record* m : o->members) release_member(m, owner);
  for (qa_table* t : o->tables) release_qa_table(t, owner);
  release_qa_index_table(o->index_table, owner);
  if (o->heap) release_int_heap(o->heap, owner);
  free_arrays(o->arrays, 3);
  for (d_string* s : o->texts) free_d_string(s);
  free_d_string_array(o->names, owner);
  if (o->speller_buffers) free_query_speller_buffers(o->speller_buffers, owner);
  if (o->speller_search) free_query_speller_search_context(o->speller_search, owner);
  if (o->speller_context) free_query_speller_context(o->speller_context, owner);
  // The extraction functions take the key as unsigned. The cast keeps the bits, so -1 arrives as
  // 4294967295.
  if (o->extraction_context) free_qx_context(o->extraction_context, (uint32_t)owner);
  if (o->extraction_results) free_qx_results(o->extraction_results, (uint32_t)owner);
  if (o->extraction_work) free_qx_work(o->extraction_work, (uint32_t)owner);
  free_mem(o);
}
