// Allocation failures while a context record is decoded, while a query
// execution context is made, and while a term filter is made and copied: a
// clean failure or a complete object at every failure point.
#include <gtest/gtest.h>

#include <string>

#include "search/index/records/qix_context.h"
#include "search/index/records/qix_context_fixture.h"
#include "search/postings/filter/qix_term_filter.h"
#include "search/postings/filter/doc_filter.h"
#include "search/index/context/query_context.h"
#include "oom_sweep.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"

namespace {

using oom::sweep;

TEST(OutOfMemory, ContextRecordDecoding) {
  qix_context* sample = qix_context_test::sample_context();
  // A longer record: every list grows past its first capacity.
  for (uint32_t i = 0; i < 300; i++) add_term_qix_context(sample, i * 977, i % 3, "Form");
  for (uint32_t i = 0; i < 150; i++) add_annotation_qix_context(sample, 2, 3, i);
  // The sample serves only to produce the record bytes. The index built over them is shared by all
  // loads, and each load decodes into a fresh context.
  std::vector<uint8_t> record = qix_context_test::record_bytes(sample);
  free_qix_context(sample);
  qix_context_test::context_index x(4, {record});
  sweep("read_qix_context",
        {[&]() -> void* {
           qix_context* c = new_qix_context();
           // A context that could not be made skips the read and is returned as null, which counts
           // as a failed load like a read that gave up.
           if (c && !read_qix_context(c, 0, 0, x.index, nullptr)) {
             free_qix_context(c);
             return nullptr;
           }
           return c;
         },
         [](void* p) {
           std::vector<uint8_t> b = qix_context_test::record_bytes((qix_context*)p);
           // The decoded context is encoded again for comparison, with its flat length added as a
           // number after the bytes.
           return std::string(b.begin(), b.end()) + std::to_string(((qix_context*)p)->flat_length);
         },
         [](void* p) { free_qix_context((qix_context*)p); }});
}

TEST(OutOfMemory, QueryExecutionContext) {
  sweep("new_query_context_qix",
        {[]() -> void* { return new_query_context_qix(); },
         [](void* p) {
           auto* c = (qix_query_context*)p;
           // A context that came back without its loader, decoded store or node pool is described
           // as partial, so its text differs from that of a complete one.
           return std::to_string(c->expansion_limit) + (c->loader && c->decoded && c->node_pool ? " made" : " partial");
         },
         [](void* p) { free_query_context_qix((qix_query_context*)p, 0); }},
        10, 20);
}

// A source filter with a tree, and its copy; freed together with their pool.
struct filter_pair {
  qix_filter_node_pool* pool;
  qix_term_filter* source;
  qix_term_filter* copy;
};

// Also used on pairs that are only partly built, whose missing members are still null. The filters
// go before the pool because the nodes of their trees were taken from it.
void drop_pair(filter_pair* p) {
  free_qix_term_filter(p->copy);
  free_qix_term_filter(p->source);
  free_qix_filter_node_pool(p->pool);
  free_mem(p);
}

TEST(OutOfMemory, TermFilterCopy) {
  sweep("copy_qix_term_filter",
        {[]() -> void* {
           auto* p = (filter_pair*)alloc_zeroed_mem(sizeof(filter_pair));
           if (!p) return nullptr;
           p->pool = new_qix_filter_node_pool();
           p->source = new_qix_term_filter();
           p->copy = new_qix_term_filter();
           if (!p->pool || !p->source || !p->copy) {
             drop_pair(p);
             return nullptr;
           }
           // The result of each add is not looked at here; a lost field shows up in the check of
           // field_count against 40 after the copy.
           for (uint32_t i = 0; i < 40; i++) add_field_qix_term_filter(p->source, i);
           qix_term_filter* s = p->source;
           for (uint32_t i = 0; i < 30; i++) {
             // Both arrays are written at the same index, so the count goes up only in the second
             // call. Entry 5, for example, gets group 1 and constraint id 95.
             set_int_array(s->groups, s->constraint_count, (int32_t)(i % 4));
             set_int_array(s->constraint_ids, s->constraint_count++, (int32_t)(100 - i));
           }
           s->group_count = 4;
           qix_filter_node* root = take_qix_filter_node(p->pool);
           // The root is hung on the source filter before anything else is done with it, so from
           // here on drop_pair reaches the tree through the filter.
           s->int_tree = root;
           if (!root) {
             drop_pair(p);
             return nullptr;
           }
           root->kind = 2;
           for (uint32_t i = 0; i < 12; i++) {
             qix_filter_node* n = take_qix_filter_node(p->pool);
             if (!n || !add_child_qix_filter_node(root, n)) {
               // A node that was taken but not attached is not reachable from the root, so
               // dropping the pair would miss it. It is given back on its own first.
               give_back_qix_filter_node(nullptr, n, 1);
               drop_pair(p);
               return nullptr;
             }
             n->field = i, n->has_min = 1, n->min = i;
           }
           // The copy is accepted only if the source itself was whole, with 40 fields and 30
           // constraints; otherwise a faithful copy of a short source would pass as complete.
           if (!copy_qix_term_filter(p->copy, p->source) || s->field_count != 40 || s->constraint_count != 30) {
             drop_pair(p);
             return nullptr;
           }
           return p;
         },
         [](void* v) {
           auto* p = (filter_pair*)v;
           qix_term_filter* t = p->copy;
           // A whole copy reads 40/30/12 followed by the thirty group numbers 0,1,2,3,0 and so on,
           // so the text covers the counts, the tree's children and the order of the groups.
           std::string s = std::to_string(t->field_count) + "/" + std::to_string(t->constraint_count) + "/" +
                           std::to_string(t->int_tree ? t->int_tree->child_count : 0);
           for (uint32_t i = 0; i < t->constraint_count; i++) s += "," + std::to_string(get_int_array(t->groups, i));
           return s;
         },
         [](void* p) { drop_pair((filter_pair*)p); }});
}

}  // namespace
