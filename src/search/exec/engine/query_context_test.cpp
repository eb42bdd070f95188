/*
 * Checks the query context's life cycle, the protocol holder's byte layout and the string list
 * holder's bounds. Many calls go through numbered entry slots, so each test calls
 * test_entry_table() before it uses slot_fn. Two tests also count allocations, and there the hooks
 * go in before the first object is made and come out after the last is freed.
 */
#include "search/index/context/query_context.h"

#include <gtest/gtest.h>
#include <string.h>

#include "counting_hooks.h"
#include "search/index/records/qix_context.h"
#include "search/postings/filter/qix_term_filter.h"
#include "search/index/core/qix_loader.h"
#include "search/postings/cursors/vterm.h"
#include "entry_fixture.h"
#include "containers/string_map/ptr_pqueue.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "test_support.h"

namespace {

using new_context_fn = qix_query_context* (*)(void);
using free_context_fn = void (*)(qix_query_context*, int32_t);
using context_ptr_fn = void* (*)(qix_query_context*);
using trace_flag_fn = void* (*)(qix_query_context*, uint32_t);
using new_holder_fn = qix_protocol_holder* (*)(void);
using free_holder_fn = void (*)(qix_protocol_holder*);
using set_ptr_fn = void (*)(void*, void*);
using set_u32_fn = void (*)(void*, uint32_t);
using clear_list_fn = d_strings* (*)(string_list_holder*);
using get_list_fn = const char* (*)(string_list_holder*, uint32_t);

TEST(QueryContext, MadeAndReleasedThroughTheEntryTable) {
  test_entry_table();
  capture_errors errors;
  counting_hooks::install();
  // The slot number picks the function and the alias supplies its type, so the alias has to match
  // the real signature.
  qix_query_context* c = slot_fn<new_context_fn>(2626)();
  ASSERT_NE(c, nullptr);
  // Members of this index area's own types are made; the others wait for their owners.
  EXPECT_NE(c->zeroed_pair, nullptr);
  EXPECT_NE(c->parsed, nullptr);
  ASSERT_NE(c->hit_heap, nullptr);
  EXPECT_EQ(c->hit_heap->bound, 10u);
  EXPECT_NE(c->doc_bool_terms, nullptr);
  EXPECT_NE(c->work[4], nullptr);
  EXPECT_NE(c->group_marks, nullptr);
  EXPECT_NE(c->folded, nullptr);
  EXPECT_NE(c->node_pool, nullptr);
  EXPECT_NE(c->decoded, nullptr);
  EXPECT_EQ(c->decoded->level, 4u);
  ASSERT_NE(c->loader, nullptr);
  EXPECT_EQ(c->loader->load_ccd, 1u);
  EXPECT_NE(c->regions[0], nullptr);
  EXPECT_NE(c->regions[1], nullptr);
  EXPECT_NE(c->string_holder, nullptr);
  // These three are filled in by later work, so a new context holds null for them.
  EXPECT_EQ(c->current, nullptr);
  EXPECT_EQ(c->result, nullptr);
  EXPECT_EQ(c->qa_context, nullptr);
  EXPECT_EQ(c->expansion_limit, 50u);
  EXPECT_EQ(c->proximity_window, 0u);
  EXPECT_EQ(c->vsvr_list_read, 0u);

  // Heaps: the held array while it holds enough, new ones otherwise.
  ptr_pqueue** heaps = ensure_heaps_qix_query_context(c, 5, 3);
  ASSERT_NE(heaps, nullptr);
  EXPECT_EQ(c->heap_count, 3u);
  EXPECT_EQ(heaps[2]->bound, 5u);
  // Two heaps fit in the three already held, so the same array returns and the capacity of 9 is
  // ignored: the bound below is still 5.
  EXPECT_EQ(ensure_heaps_qix_query_context(c, 9, 2), heaps);
  EXPECT_EQ(heaps[0]->bound, 5u);
  // Four exceeds the three held, so all are rebuilt with bound 7. The pointers in heaps are dead
  // from here on.
  ptr_pqueue** more = ensure_heaps_qix_query_context(c, 7, 4);
  ASSERT_NE(more, nullptr);
  EXPECT_EQ(c->heap_count, 4u);
  EXPECT_EQ(more[3]->bound, 7u);
  // The term pool is an empty query-term set, released with the context.
  ASSERT_NE(get_term_pool_qix_query_context(c), nullptr);
  EXPECT_EQ(((vterm_set*)get_term_pool_qix_query_context(c))->count, 0u);

  // Without a question-answering context the template workspace accessors give none.
  EXPECT_EQ(slot_fn<context_ptr_fn>(2786)(c), (void*)c->string_holder);
  EXPECT_EQ(slot_fn<context_ptr_fn>(2787)(c), nullptr);
  EXPECT_EQ(slot_fn<context_ptr_fn>(2788)(c), nullptr);
  EXPECT_EQ(slot_fn<context_ptr_fn>(2789)(c), nullptr);
  EXPECT_EQ(slot_fn<trace_flag_fn>(2790)(c, 3), nullptr);
  // The flag is kept although the call returned null.
  EXPECT_EQ(c->qa_trace, 3u);

  slot_fn<free_context_fn>(2997)(c, 0);
  // Every counted allocation has to be gone, including both generations of heaps. The check on
  // allocs shows that the hooks really counted, without which a live count of 0 would prove
  // nothing.
  EXPECT_EQ(counting_hooks::live, 0);
  EXPECT_GT(counting_hooks::allocs, 30u);
  counting_hooks::remove();
  EXPECT_TRUE(errors.empty());
}

TEST(QueryContext, ProtocolHolderAndMemberSetters) {
  test_entry_table();
  counting_hooks::install();
  qix_protocol_holder* h = slot_fn<new_holder_fn>(2635)();
  ASSERT_NE(h, nullptr);
  const char* bytes = (const char*)h;
  uint32_t words[3];
  // Reads first, limit and window as raw words at bytes 56, 60 and 64, so moving a field in the
  // struct fails here even if the code still compiles.
  memcpy(words, bytes + 56, sizeof(words));
  EXPECT_EQ(words[0], 1u);
  EXPECT_EQ(words[1], 50u);
  EXPECT_EQ(words[2], 0u);
  d_string* text;
  // The three words end at byte 68, and an 8-byte pointer aligns next at 72.
  memcpy(&text, bytes + 72, sizeof(text));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->len, 0u);
  EXPECT_GE(text->capacity, 100u);
  EXPECT_EQ(h->index, nullptr);
  EXPECT_EQ(h->lock, nullptr);

  // The host installs its mutex, lock and first flag by position.
  int mutex_stand_in = 0, lock_stand_in = 0;
  slot_fn<set_ptr_fn>(3010)(h, &mutex_stand_in);
  slot_fn<set_ptr_fn>(3012)(h, &lock_stand_in);
  slot_fn<set_u32_fn>(3011)(h, 0xABCD1234u);
  void* p;
  // Bytes 40 and 48 are pointer slots 5 and 6, the ones the two setters wrote.
  memcpy(&p, bytes + 40, sizeof(p));
  EXPECT_EQ(p, &mutex_stand_in);
  memcpy(&p, bytes + 48, sizeof(p));
  EXPECT_EQ(p, &lock_stand_in);
  memcpy(words, bytes + 56, sizeof(words));
  EXPECT_EQ(words[0], 0xABCD1234u);
  EXPECT_EQ(words[1], 50u);  // a 32-bit store: the next word stays
  slot_fn<free_holder_fn>(2966)(h);
  EXPECT_EQ(counting_hooks::live, 0);
  counting_hooks::remove();
}

TEST(QueryContext, StringListHolder) {
  test_entry_table();
  string_list_holder* h = new_string_list_holder();
  append_d_strings(h->list, "alpha");
  append_d_strings(h->list, "beta");
  // Set by hand because appending straight to the list leaves the holder's count alone.
  h->count = 2;
  EXPECT_STREQ(slot_fn<get_list_fn>(2968)(h, 1), "beta");
  // Index 2 equals the number of strings, the first position out of range.
  EXPECT_EQ(slot_fn<get_list_fn>(2968)(h, 2), nullptr);
  // Clearing hands back the same list object, and both counts checked below return to 0.
  EXPECT_EQ(slot_fn<clear_list_fn>(2991)(h), h->list);
  EXPECT_EQ(h->count, 0u);
  EXPECT_EQ(h->list->count, 0u);
  EXPECT_EQ(slot_fn<get_list_fn>(2968)(h, 0), nullptr);
  free_string_list_holder(h);
}

}  // namespace
