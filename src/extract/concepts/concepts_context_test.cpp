/*
 * Tests for the concepts context, a record of extraction options, and for the workspace used
 * beside it. Functions are reached either by number through slot_fn or by direct call, and the
 * results are read straight from the record's fields, arrays and name tables. The stream tests
 * write a context under a chosen compatibility date and read the bytes back, so one sample covers
 * several stored versions. Reports go to a capture_errors object declared ahead of the contexts. A
 * test that expects a report clears it afterwards, so that the next check counts only new ones.
 */
#include "extract/concepts/concepts_context.h"

#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "entry_fixture.h"
#include "termlookup/classifier/term_test_util.h"
#include "termlookup/clmatcher/clmatcher.h"
#include "containers/hash/hash_string.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/stream/stream.h"
#include "extract/extraction_data/qx_context.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "tokenizers/case/case_semantic.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

using new_fn = concepts_context* (*)();
using free_fn = void (*)(concepts_context*, uint32_t);
using u32_fn = void (*)(concepts_context*, uint32_t);
using i32_fn = void (*)(concepts_context*, int32_t);
using name_fn = void (*)(concepts_context*, const char*);
using name_i32_fn = void (*)(concepts_context*, const char*, int32_t);
using name_f_fn = void (*)(concepts_context*, const char*, float);
using f_fn = void (*)(concepts_context*, float);
using ctx_fn = void (*)(concepts_context*);
using ptr_fn = void (*)(concepts_context*, void*);
using name_ptr_fn = void (*)(concepts_context*, const char*, void*);

// Owns one reference: slot 113 creates the context and slot 156 gives it back with owner 0 when
// the scope ends, also after a failed ASSERT. Pass it by reference, since a copy would release the
// same reference a second time.
struct context_holder {
  concepts_context* c = slot_fn<new_fn>(113)();
  ~context_holder() { slot_fn<free_fn>(156)(c, 0); }
};

// Puts the table before the name, the reverse of find_hash_string, so that assertions read as
// table and then key.
uint32_t value(hash_string* t, const char* name) { return find_hash_string(name, t); }

// Only the address matters, as the tests store it and compare pointers. The parameter list still
// has to fit the callback type, because the stream test passes it without a cast.
int32_t tag_cb(d_string*, const char*, const char*, const char*, int32_t, uint32_t, uint32_t, int32_t, uint32_t,
               const char*, const char*, const char*, void*) {
  return 0;
}
// The parameter list differs from tag_cb. Where both are passed as void pointers the compiler
// cannot catch a swap, so the tests compare the stored addresses.
int32_t header_cb(d_string*, const char*, const char*, const char*, int32_t, int32_t, uint32_t, const char*,
                  const char*, const char*, void*) {
  return 0;
}

// The condition callback records its arguments and accepts with an info.
struct condition_seen {
  // Held as std::string, so the recorded text stays valid after the buffers passed to the callback
  // are gone.
  std::string name, matched, info, input;
  int32_t score = 0;
  uint32_t start = 0, end = 0;
};
// Here input comes after the score and the two positions, while call_condition_callback takes it
// before them. The callback test depends on this difference.
int32_t condition_cb(d_string* out, const char* name, const char* matched, const char* info, int32_t score,
                     uint32_t start, uint32_t end, const char* input, void* user) {
  // The user pointer has to be the address of a condition_seen, set beforehand with
  // set_user_data_concepts_context. Nothing checks its type.
  condition_seen* s = (condition_seen*)user;
  *s = {name, matched, info, input, score, start, end};
  set_d_string(out, "accepted");
  // Neither 0 nor 1, so the test can tell that the callback's own result is handed back rather
  // than a plain yes or no.
  return 7;
}

}  // namespace

// Pins the values of a new context, then the release rule. The count is raised by hand to 2, so
// that a release can be observed without the record being freed.
TEST(ConceptsContext, DefaultsAndRelease) {
  capture_errors errors;
  context_holder h;
  concepts_context* c = h.c;
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->ref_count, 1u);
  EXPECT_EQ(c->match_type, 1u);
  EXPECT_EQ(c->format, 0u);
  EXPECT_EQ(c->sort_by_relevancy, 1u);
  EXPECT_EQ(c->active_default, 1u);
  EXPECT_EQ(c->tag_everywhere, 1u);
  EXPECT_EQ(c->header_default, 1u);
  EXPECT_EQ(c->all_elements, 1);
  EXPECT_EQ(c->legacy_text, nullptr);
  EXPECT_EQ(c->rewrite_matcher, nullptr);
  // An ASSERT, because the lines below read through this pointer.
  ASSERT_NE(c->qx, nullptr);
  EXPECT_EQ(c->qx->longest_match, 0u);
  EXPECT_EQ(c->qx->merge_mode, 1u);
  EXPECT_EQ(c->qx->use_tags, 1u);
  EXPECT_EQ(c->qx->option3, 0u);
  EXPECT_EQ(c->qx->compute_analyses, 0u);
  EXPECT_EQ(c->qx->use_categorizer, 1u);
  // Another owner does nothing; a second reference is only dropped.
  c->ref_count = 2;
  // The second argument says who is releasing. Owner 5 leaves the count at 2, and the call with 0
  // below takes it to 1.
  slot_fn<free_fn>(156)(c, 5);
  EXPECT_EQ(c->ref_count, 2u);
  slot_fn<free_fn>(156)(c, 0);
  // One reference has to be left, because the holder's destructor releases it after the body ends.
  EXPECT_EQ(c->ref_count, 1u);
  EXPECT_TRUE(errors.empty());
}

// Each setter through its slot, and what it leaves in the context.
TEST(ConceptsContext, SettersThroughTheEntryTable) {
  capture_errors errors;
  // One setter scenario: call acts on a fresh context, check inspects that same context
  // afterwards, and what labels a failure.
  struct row {
    const char* what;
    std::function<void(concepts_context*)> call;
    std::function<void(concepts_context*)> check;
  };
  // The rows share no state, so they can be reordered or extended freely. A field that already has
  // the wanted value in a new context is first moved away from it, or the row would prove nothing.
  const std::vector<row> rows = {
      {"activate all", [](concepts_context* c) { c->active_default = 0; slot_fn<ctx_fn>(135)(c); },
       [](concepts_context* c) { EXPECT_EQ(c->active_default, 1u); }},
      {"reset active",
       [](concepts_context* c) {
         // A is listed first so that the reset has something to remove. The 0 passed to slot 160
         // becomes the default, replacing the 1 of a new context.
         slot_fn<name_i32_fn>(144)(c, "A", 0);
         slot_fn<i32_fn>(160)(c, 0);
       },
       [](concepts_context* c) {
         EXPECT_EQ(c->active_concepts->count, 0u);
         EXPECT_EQ(c->active_default, 0u);
       }},
      {"set active, both slots",
       [](concepts_context* c) {
         slot_fn<name_i32_fn>(144)(c, "A", 0);
         // The value 3 shows that the number is kept as given and not reduced to a flag.
         slot_fn<name_i32_fn>(152)(c, "B", 3);
       },
       [](concepts_context* c) {
         EXPECT_EQ(is_active_concepts_context(c, "A"), 0);
         EXPECT_EQ(is_active_concepts_context(c, "B"), 3);
         // A name that is not in the table gets active_default, which is 1 in a new context.
         EXPECT_EQ(is_active_concepts_context(c, "other"), 1);
       }},
      {"header concept", [](concepts_context* c) { slot_fn<name_i32_fn>(153)(c, "H", 1); },
       [](concepts_context* c) {
         EXPECT_EQ(value(c->header_concepts, "H"), 1u);
         // A new context has header_default 1. Listing a single header concept drops it to 0.
         EXPECT_EQ(c->header_default, 0u);
       }},
      {"reset header",
       [](concepts_context* c) {
         slot_fn<name_i32_fn>(153)(c, "H", 1);
         // Adding H has already set the default to 0, so the 4 seen afterwards can only come from
         // this reset.
         slot_fn<i32_fn>(166)(c, 4);
       },
       [](concepts_context* c) {
         EXPECT_EQ(c->header_concepts->count, 0u);
         EXPECT_EQ(c->header_default, 4u);
       }},
      {"priorities",
       [](concepts_context* c) {
         slot_fn<name_i32_fn>(154)(c, "P", 9);
         slot_fn<i32_fn>(163)(c, 2);
       },
       [](concepts_context* c) {
         EXPECT_EQ(value(c->concept_priorities, "P"), 9u);
         EXPECT_EQ(c->default_priority, 2u);
       }},
      {"elements: adding an existing name still clears all_elements",
       [](concepts_context* c) {
         // These two names would take ids 0 and 1. The clear through slot 136 restarts the
         // numbering, so p gets id 0 and not 2.
         slot_fn<name_fn>(146)(c, "title");
         slot_fn<name_fn>(146)(c, "body");
         slot_fn<ctx_fn>(136)(c);
         slot_fn<name_fn>(146)(c, "p");
         // Put back by hand, because the first add of p has already cleared it. The repeated add
         // must clear it again without counting p twice.
         c->all_elements = 1;
         slot_fn<name_fn>(146)(c, "p");
       },
       [](concepts_context* c) {
         EXPECT_EQ(c->nb_elements, 1u);
         EXPECT_EQ(value(c->element_names, "p"), 0u);
         EXPECT_EQ(c->all_elements, 0);
       }},
      {"element groups restart at 0 after a reset",
       [](concepts_context* c) {
         // Elements are numbered title 0, body 1, p 2 and h1 3, while the groups are A 0 and B 1.
         // The reset empties the groups but not the element names, so B comes back as group 0 and
         // the repeated p adds no fifth element.
         slot_fn<name_fn>(146)(c, "title");
         slot_fn<void (*)(concepts_context*, const char*, const char*)>(151)(c, "A", "body");
         slot_fn<void (*)(concepts_context*, const char*, const char*)>(151)(c, "B", "p");
         slot_fn<void (*)(concepts_context*, const char*, const char*)>(151)(c, "A", "h1");
         slot_fn<i32_fn>(165)(c, 1);
         slot_fn<void (*)(concepts_context*, const char*, const char*)>(151)(c, "B", "p");
       },
       [](concepts_context* c) {
         EXPECT_EQ(c->nb_groups, 1u);
         EXPECT_EQ(value(c->concept_groups, "B"), 0u);
         // The reset was called with 1, yet the flag reads 0 once a group has been added again.
         EXPECT_EQ(c->tag_everywhere, 0u);
         d_strings* list = (d_strings*)get_ptr_array(c->group_elements, 0);
         // Inside a lambda an ASSERT leaves only the lambda, so the remaining rows still run.
         ASSERT_NE(list, nullptr);
         EXPECT_EQ(list->count, 1u);
         // Index 1 belonged to B before the reset. It must be empty now, or a group added later
         // would inherit old elements.
         EXPECT_EQ(get_ptr_array(c->group_elements, 1), nullptr);
         // Group elements join the element names with the next ids, all_elements kept.
         EXPECT_EQ(c->nb_elements, 4u);
         EXPECT_EQ(value(c->element_names, "h1"), 3u);
         // The explicit add of title is what cleared this flag.
         EXPECT_EQ(c->all_elements, 0);
       }},
      {"callbacks share one index per concept",
       [](concepts_context* c) {
         // A takes index 0 and B index 1, and the second call for A reuses 0, which gives two
         // concepts for three registrations.
         slot_fn<name_ptr_fn>(149)(c, "A", (void*)&tag_cb);
         slot_fn<name_ptr_fn>(150)(c, "B", (void*)&header_cb);
         slot_fn<name_ptr_fn>(150)(c, "A", (void*)&header_cb);
         slot_fn<ptr_fn>(141)(c, (void*)&tag_cb);
         slot_fn<ptr_fn>(142)(c, (void*)&header_cb);
         slot_fn<ptr_fn>(140)(c, (void*)&condition_cb);
         // The context serves as its own user data only because it is a pointer at hand that can
         // be compared.
         slot_fn<ptr_fn>(157)(c, (void*)c);
       },
       [](concepts_context* c) {
         EXPECT_EQ(c->nb_callback_concepts, 2u);
         EXPECT_EQ(get_ptr_array(c->tag_callbacks, 0), (void*)&tag_cb);
         EXPECT_EQ(get_ptr_array(c->header_callbacks, 0), (void*)&header_cb);
         EXPECT_EQ(get_ptr_array(c->header_callbacks, 1), (void*)&header_cb);
         // B registered only a header callback, so its place in the tag array has to read as null
         // and not as a neighbour's pointer.
         EXPECT_EQ(get_ptr_array(c->tag_callbacks, 1), nullptr);
         EXPECT_EQ((void*)c->default_tag_callback, (void*)&tag_cb);
         EXPECT_EQ((void*)c->default_header_callback, (void*)&header_cb);
         EXPECT_EQ((void*)c->condition_callback, (void*)&condition_cb);
         EXPECT_EQ(c->user_data, (void*)c);
       }},
      {"keep overlapped", [](concepts_context* c) { slot_fn<name_fn>(143)(c, "all"); },
       [](concepts_context* c) {
         EXPECT_EQ(c->keep_overlapped, 1u);
         EXPECT_STREQ(c->keep_overlapped_concept->buf, "all");
       }},
      {"clear keep overlapped",
       [](concepts_context* c) {
         // A name is set first so that both the flag and the text have something to lose. The
         // string object itself stays and only its length drops to 0.
         slot_fn<name_fn>(143)(c, "A");
         slot_fn<ctx_fn>(137)(c);
       },
       [](concepts_context* c) {
         EXPECT_EQ(c->keep_overlapped, 0u);
         EXPECT_EQ(c->keep_overlapped_concept->len, 0u);
       }},
      {"relevancy 1 selects method 1", [](concepts_context* c) { slot_fn<i32_fn>(162)(c, 1); },
       [](concepts_context* c) {
         EXPECT_EQ(c->compute_relevancy, 1u);
         EXPECT_EQ(c->relevancy_method, 1u);
       }},
      {"relevancy method 2 leaves compute_relevancy 0",
       [](concepts_context* c) {
         // Method 1 is turned on first, so compute_relevancy is 1 and selecting method 2 has to
         // bring it back to 0.
         slot_fn<i32_fn>(162)(c, 1);
         slot_fn<i32_fn>(168)(c, 2);
       },
       [](concepts_context* c) {
         EXPECT_EQ(c->compute_relevancy, 0u);
         EXPECT_EQ(c->relevancy_method, 2u);
       }},
      {"sort and keep relevant",
       [](concepts_context* c) {
         slot_fn<i32_fn>(169)(c, 0);
         slot_fn<i32_fn>(159)(c, 1);
       },
       [](concepts_context* c) {
         EXPECT_EQ(c->sort_by_relevancy, 0u);
         EXPECT_EQ(c->keep_relevant_only, 1u);
       }},
      {"thresholds: 0 falls back to the default",
       [](concepts_context* c) {
         slot_fn<name_f_fn>(115)(c, "A", 0.5f);
         // A stored 0 counts as no threshold. Z therefore reads 2.0, the same as a name that was
         // never listed, while A keeps its 0.5.
         slot_fn<name_f_fn>(115)(c, "Z", 0.0f);
         slot_fn<f_fn>(116)(c, 2.0f);
       },
       [](concepts_context* c) {
         EXPECT_EQ(c->has_thresholds, 1u);
         EXPECT_FLOAT_EQ(get_threshold_concepts_context(c, "A"), 0.5f);
         EXPECT_FLOAT_EQ(get_threshold_concepts_context(c, "Z"), 2.0f);
         EXPECT_FLOAT_EQ(get_threshold_concepts_context(c, "unlisted"), 2.0f);
       }},
      {"keep replaced texts takes 0 or 1 only",
       [](concepts_context* c) {
         slot_fn<u32_fn>(158)(c, 1);
         // The 2 is ignored and the earlier 1 stays. It is also ignored silently, since the
         // capture must still be empty after the last row.
         slot_fn<u32_fn>(158)(c, 2);
       },
       [](concepts_context* c) { EXPECT_EQ(slot_fn<uint32_t (*)(concepts_context*)>(138)(c), 1u); }},
      {"extraction options",
       [](concepts_context* c) {
         slot_fn<i32_fn>(161)(c, 1);
         slot_fn<i32_fn>(167)(c, 1);
         // use_tags starts at 1, so passing 0 is what makes a change visible. The other two
         // options are switched on instead.
         slot_fn<i32_fn>(170)(c, 0);
       },
       [](concepts_context* c) {
         EXPECT_EQ(c->qx->fold_case, 1u);
         EXPECT_EQ(c->qx->keep_token_analyses, 1u);
         EXPECT_EQ(c->qx->use_tags, 0u);
       }},
      {"encoding", [](concepts_context* c) {
         // Checked inside the call step because the returned encoding is only available here,
         // which leaves the check step empty.
         EXPECT_EQ(slot_fn<uint32_t (*)(concepts_context*, const char*)>(145)(c, "ISO-8859-1"), c->qx->encoding);
       },
       [](concepts_context*) {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // Built inside the loop, so that what one row leaves behind cannot reach the next.
    context_holder h;
    r.call(h.c);
    r.check(h.c);
  }
  EXPECT_TRUE(errors.empty());
}

// A context is a record the host holds: every setter, and the reset, refuses
// a null one with a report naming itself instead of crashing.
TEST(ConceptsContext, ANullContextIsRefusedByEverySetter) {
  capture_errors errors;
  // A named variable gives the null a type and lets the lambdas below capture it by reference.
  concepts_context* none = nullptr;
  // Each string must be spelled exactly as the function it calls, because the expected report is
  // built from it. Functions with a result also check what they return for null: a null pointer or
  // 0.
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"reset_concepts_context", [&] { EXPECT_EQ(reset_concepts_context(none), nullptr); }},
      {"set_match_type_concepts_context", [&] { set_match_type_concepts_context(none, 1); }},
      {"set_format_concepts_context", [&] { set_format_concepts_context(none, "xml"); }},
      {"set_hierarchy_concepts_context", [&] { set_hierarchy_concepts_context(none, "/nowhere"); }},
      {"activate_all_concepts_context", [&] { activate_all_concepts_context(none); }},
      {"reset_active_concepts_context", [&] { reset_active_concepts_context(none, 1); }},
      {"set_active_concepts_context", [&] { set_active_concepts_context(none, "A", 1); }},
      {"set_active_subtree_concepts_context", [&] { set_active_subtree_concepts_context(none, "A", 1); }},
      {"add_header_concept_concepts_context", [&] { add_header_concept_concepts_context(none, "A", 1); }},
      {"reset_header_concepts_context", [&] { reset_header_concepts_context(none, 1); }},
      {"set_priority_concepts_context", [&] { set_priority_concepts_context(none, "A", 1); }},
      {"set_default_priority_concepts_context", [&] { set_default_priority_concepts_context(none, 1); }},
      {"clear_elements_concepts_context", [&] { clear_elements_concepts_context(none); }},
      {"add_element_concepts_context", [&] { add_element_concepts_context(none, "p"); }},
      {"add_element_group_concepts_context", [&] { add_element_group_concepts_context(none, "g", "p"); }},
      {"reset_element_groups_concepts_context", [&] { reset_element_groups_concepts_context(none, 1); }},
      {"set_tag_callback_concepts_context", [&] { set_tag_callback_concepts_context(none, "A", nullptr); }},
      {"set_header_callback_concepts_context", [&] { set_header_callback_concepts_context(none, "A", nullptr); }},
      {"set_default_tag_callback_concepts_context", [&] { set_default_tag_callback_concepts_context(none, nullptr); }},
      {"set_default_header_callback_concepts_context", [&] { set_default_header_callback_concepts_context(none, nullptr); }},
      {"set_condition_callback_concepts_context", [&] { set_condition_callback_concepts_context(none, nullptr); }},
      {"set_user_data_concepts_context", [&] { set_user_data_concepts_context(none, nullptr); }},
      {"set_keep_overlapped_concepts_context", [&] { set_keep_overlapped_concepts_context(none, "all"); }},
      {"clear_keep_overlapped_concepts_context", [&] { clear_keep_overlapped_concepts_context(none); }},
      {"set_relevancy_concepts_context", [&] { set_relevancy_concepts_context(none, 1); }},
      {"set_relevancy_method_concepts_context", [&] { set_relevancy_method_concepts_context(none, 1); }},
      {"set_sort_by_relevancy_concepts_context", [&] { set_sort_by_relevancy_concepts_context(none, 1); }},
      {"set_keep_relevant_concepts_context", [&] { set_keep_relevant_concepts_context(none, 1); }},
      {"set_threshold_concepts_context", [&] { set_threshold_concepts_context(none, "A", 0.5f); }},
      {"set_default_threshold_concepts_context", [&] { set_default_threshold_concepts_context(none, 0.5f); }},
      {"set_keep_replaced_texts_concepts_context", [&] { set_keep_replaced_texts_concepts_context(none, 1); }},
      {"get_keep_replaced_texts_concepts_context", [&] { EXPECT_EQ(get_keep_replaced_texts_concepts_context(none), 0u); }},
      {"set_encoding_concepts_context", [&] { EXPECT_EQ(set_encoding_concepts_context(none, "utf-8"), 0u); }},
      {"set_option18_concepts_context", [&] { set_option18_concepts_context(none, 1); }},
      {"set_option21_concepts_context", [&] { set_option21_concepts_context(none, 1); }},
      {"set_option2_concepts_context", [&] { set_option2_concepts_context(none, 1); }},
  };
  for (const auto& [name, call] : calls) {
    call();
    // Exactly one report per call. It is an ASSERT because errors[0] is read next, and the clear
    // at the end of the loop keeps the count at one for the following call.
    ASSERT_EQ(errors.size(), 1u) << name;
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string(name) + ": no concepts context given"));
    errors.clear();
  }
}

TEST(ConceptsContext, MatchTypeAndFormat) {
  capture_errors errors;
  // The value passed in, then the match_type and the qx merge_mode expected after the call.
  struct type_case {
    uint32_t value, type, merge;
  };
  // Values 4 and 5 give the same match types as 0 and 1 but merge modes 1 and 2. Value 1 leaves
  // the merge mode alone, which shows as the 7 planted below.
  for (type_case t : {type_case{0, 0, 0}, {1, 1, 7}, {2, 2, 0}, {4, 0, 1}, {5, 1, 2}}) {
    SCOPED_TRACE(t.value);
    context_holder h;
    h.c->qx->merge_mode = 7;
    slot_fn<u32_fn>(164)(h.c, t.value);
    EXPECT_EQ(h.c->match_type, t.type);
    EXPECT_EQ(h.c->qx->merge_mode, t.merge);
  }
  EXPECT_TRUE(errors.empty());
  for (uint32_t bad : {3u, 6u}) {
    context_holder h;
    // Sets 2 first because a new context has 1. Finding 2 after the bad value proves that the
    // refusal neither changed the type nor restored the default.
    slot_fn<u32_fn>(164)(h.c, 2);
    slot_fn<u32_fn>(164)(h.c, bad);
    EXPECT_EQ(h.c->match_type, 2u);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].first, 0u);
    EXPECT_EQ(errors[0].second, "Improper match_type parameter (" + std::to_string(bad) + ")");
    errors.clear();
  }
  struct format_case {
    const char* name;
    uint32_t format;  // 9: refused
  };
  // Case is ignored and a longer name is accepted by its beginning, so Html5 is 1 and xmlfoo is 2.
  // A name cut short, such as htm, and the empty name are refused.
  for (format_case f : {format_case{"TEXT", 0}, {"txt", 0}, {"Html5", 1}, {"xmlfoo", 2}, {"htm", 9}, {"", 9}}) {
    SCOPED_TRACE(f.name);
    context_holder h;
    // Not a format the setter yields here, so a 9 still in place afterwards means the name was
    // refused without touching the field.
    h.c->format = 9;
    slot_fn<name_fn>(148)(h.c, f.name);
    EXPECT_EQ(h.c->format, f.format);
    if (f.format == 9) {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0].second, std::string("Illegal format \"") + f.name + "\"");
    } else {
      EXPECT_TRUE(errors.empty());
    }
    errors.clear();
  }
}

// The active names in the order they were first set.
static std::vector<std::string> activation_order(concepts_context* c) {
  std::vector<std::string> names;
  d_string_holder key;
  // Ids run from 0 in order of insertion, so walking them upwards gives the order of activation.
  // The caller enables ids on the table beforehand, since keys are looked up by id here.
  for (uint32_t id = 0; id < c->active_concepts->count; id++)
    if (get_key_hash_string(key.s, id, c->active_concepts) == 1) names.push_back(key.text());
  return names;
}

TEST(ConceptsContext, HierarchyAndSubtreeActivation) {
  capture_errors errors;
  scratch_dir dir;
  // Mixes accepted lines with ones to skip: a comment, a line without NODE=, a line ending in a
  // carriage return, and a node without children. The name w must come out without its carriage
  // return for the lookups below to match.
  std::string path = dir.write("tree.txt", "# comment\nNODE=x:y,z\nother line\nNODE=y:w\r\nNODE=leafless\n");
  context_holder h;
  slot_fn<name_fn>(147)(h.c, path.c_str());
  // Prints the text of a loading error, which tells more than a failed lookup further down.
  for (size_t i = 0; i < errors.size(); i++) ADD_FAILURE() << errors[i].second;
  // Done before the first activation, so the names that follow can be read back by id.
  enable_ids_hash_string(h.c->active_concepts);
  slot_fn<name_i32_fn>(155)(h.c, "x", 0);
  // The walk goes depth first: x, then its child y, then y's child w, and only then z. Going level
  // by level would give x, y, z, w.
  EXPECT_EQ(activation_order(h.c), (std::vector<std::string>{"x", "y", "w", "z"}));
  for (const char* n : {"x", "y", "w", "z"}) EXPECT_EQ(is_active_concepts_context(h.c, n), 0) << n;
  // A child-only name gets its own value; an unlisted one changes nothing.
  slot_fn<name_i32_fn>(155)(h.c, "w", 5);
  EXPECT_EQ(is_active_concepts_context(h.c, "w"), 5);
  EXPECT_EQ(is_active_concepts_context(h.c, "y"), 0);
  uint32_t before = h.c->active_concepts->count;
  slot_fn<name_i32_fn>(155)(h.c, "nowhere", 0);
  EXPECT_EQ(h.c->active_concepts->count, before);
  // Listed as a node but without children, so it gets the value itself, unlike a name missing from
  // the file.
  slot_fn<name_i32_fn>(155)(h.c, "leafless", 3);
  EXPECT_EQ(is_active_concepts_context(h.c, "leafless"), 3);

  // A cycle ends.
  std::string cycle = dir.write("cycle.txt", "NODE=a:b\nNODE=b:a,c\n");
  slot_fn<name_fn>(147)(h.c, cycle.c_str());
  // The walk goes from a to b and meets a again. It has to stop there and still reach c, the other
  // child of b.
  slot_fn<name_i32_fn>(155)(h.c, "a", 8);
  for (const char* n : {"a", "b", "c"}) EXPECT_EQ(is_active_concepts_context(h.c, n), 8) << n;

  // A missing file leaves the hierarchy empty.
  std::string missing = dir.path + "/missing.txt";
  slot_fn<name_fn>(147)(h.c, missing.c_str());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, missing + ": cannot open file");
  // The nodes of the cycle file were loaded just before, so a failed load drops the old hierarchy
  // and does not keep it.
  EXPECT_EQ(h.c->hierarchy_nodes->count, 0u);
}

TEST(ConceptsContext, ResetKeepsWhatItShould) {
  capture_errors errors;
  context_holder h;
  concepts_context* c = h.c;
  // The calls from here on move fields away from their defaults, so that a reset that skipped one
  // of them would show.
  set_format_concepts_context(c, "xml");
  set_relevancy_method_concepts_context(c, 2);
  set_active_concepts_context(c, "A", 0);
  // Empties the table and makes unlisted names inactive. The reset has to bring the default back
  // to 1.
  reset_active_concepts_context(c, 0);
  add_header_concept_concepts_context(c, "H", 1);
  set_priority_concepts_context(c, "P", 3);
  set_default_priority_concepts_context(c, 3);
  set_match_type_concepts_context(c, 2);
  add_element_concepts_context(c, "p");
  add_element_group_concepts_context(c, "A", "p");
  set_keep_overlapped_concepts_context(c, "all");
  set_keep_replaced_texts_concepts_context(c, 1);
  c->qx->longest_match = 1;
  c->qx->use_tags = 1;
  // The reset works in place and returns the pointer it was given.
  EXPECT_EQ(slot_fn<concepts_context* (*)(concepts_context*)>(139)(c), c);
  EXPECT_EQ(c->active_default, 1u);
  EXPECT_EQ(c->header_default, 1u);
  EXPECT_EQ(c->header_concepts->count, 0u);
  EXPECT_EQ(c->concept_priorities->count, 0u);
  EXPECT_EQ(c->default_priority, 0u);
  EXPECT_EQ(c->match_type, 1u);
  EXPECT_EQ(c->all_elements, 1);
  EXPECT_EQ(c->nb_elements, 0u);
  EXPECT_EQ(c->nb_groups, 0u);
  EXPECT_EQ(get_ptr_array(c->group_elements, 0), nullptr);
  EXPECT_EQ(c->tag_everywhere, 1u);
  EXPECT_EQ(c->keep_overlapped, 0u);
  EXPECT_EQ(c->qx->longest_match, 0u);
  // A new context has use_tags 1, so a reset context is not the same as a new one. Code that needs
  // tags has to turn them on again after a reset.
  EXPECT_EQ(c->qx->use_tags, 0u);
  // Left as they were.
  EXPECT_EQ(c->format, 2u);
  EXPECT_EQ(c->relevancy_method, 2u);
  EXPECT_EQ(c->keep_replaced_texts, 1u);
  EXPECT_TRUE(errors.empty());
}

namespace {

std::vector<uint8_t> written(concepts_context* c, int32_t date) {
  // The date is a global setting that selects the stored version. It goes back to 0 before
  // returning, or later writes would silently use the older form.
  set_compatibility_date(date);
  FILE* f = tmpfile();
  write_concepts_context(f, c);
  std::vector<uint8_t> bytes = stream_contents(f);
  fclose(f);
  set_compatibility_date(0);
  return bytes;
}

// The caller owns the returned context and gets null when the bytes are refused. The stream is
// closed here, so the context cannot depend on it afterwards.
concepts_context* read_back(const std::vector<uint8_t>& bytes) {
  FILE* f = stream_with(bytes);
  concepts_context* c = read_concepts_context(f);
  fclose(f);
  return c;
}

// A context with a value in every stored field.
concepts_context* stored_sample(const scratch_dir& dir) {
  concepts_context* c = new_concepts_context();
  set_match_type_concepts_context(c, 2);
  set_format_concepts_context(c, "html");
  c->legacy_text = new_copy_d_string("legacy");
  set_relevancy_concepts_context(c, 1);
  set_sort_by_relevancy_concepts_context(c, 0);
  set_active_concepts_context(c, "A", 0);
  // Removes A again and makes unlisted names inactive. After a read only B is listed, and A reads
  // 0 through the default.
  reset_active_concepts_context(c, 0);
  set_active_concepts_context(c, "B", 1);
  // Filled directly in the table, as are the tag names and the matched text concepts below.
  set_hash_string(c->restricted_concepts, "R", 1);
  add_header_concept_concepts_context(c, "H", 1);
  c->map_tag_names = 1;
  set_svalue_hash_string(c->tag_name_map, "H", "Head");
  set_default_priority_concepts_context(c, 4);
  set_priority_concepts_context(c, "P", 6);
  std::string path = dir.write("h.txt", "NODE=x:y,z\n");
  set_hierarchy_concepts_context(c, path.c_str());
  // Also clears all_elements, which the stream test expects to find as 0 after reading.
  add_element_concepts_context(c, "title");
  set_hash_string(c->matched_text_concepts, "M", 1);
  set_option18_concepts_context(c, 1);
  c->strip_element_markup = 1;
  set_threshold_concepts_context(c, "T", 0.25f);
  set_default_threshold_concepts_context(c, 1.5f);
  // Never stored.
  set_keep_overlapped_concepts_context(c, "all");
  set_keep_relevant_concepts_context(c, 1);
  set_keep_replaced_texts_concepts_context(c, 1);
  set_user_data_concepts_context(c, c);
  // Reuses title, so the element count stays at 1 and only the group is new.
  add_element_group_concepts_context(c, "A", "title");
  return c;
}

}  // namespace

TEST(ConceptsContext, StreamVersionsByDate) {
  capture_errors errors;
  scratch_dir dir;
  concepts_context* c = stored_sample(dir);
  struct version_case {
    int32_t date;
    uint32_t version;
  };
  // The dates sit on both sides of each switch, so a comparison that is off by one day would pick
  // the wrong version. Date 0 selects the newest form.
  for (version_case v : {version_case{0, 3}, {20080131, 3}, {20080130, 2}, {20060613, 2}, {20060612, 1}}) {
    SCOPED_TRACE(v.date);
    std::vector<uint8_t> bytes = written(c, v.date);
    // The tag and the version are the first two words, so at least 8 bytes are needed before they
    // are compared.
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(le_word_at(bytes, 0), CONCEPTS_CONTEXT_TAG);
    EXPECT_EQ(le_word_at(bytes, 1), v.version);
    concepts_context* r = read_back(bytes);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->ref_count, 1u);
    EXPECT_EQ(r->match_type, 2u);
    EXPECT_EQ(r->format, 1u);
    ASSERT_NE(r->legacy_text, nullptr);
    EXPECT_STREQ(r->legacy_text->buf, "legacy");
    EXPECT_EQ(r->compute_relevancy, 1u);
    EXPECT_EQ(r->sort_by_relevancy, 0u);
    EXPECT_EQ(r->active_default, 0u);
    EXPECT_EQ(is_active_concepts_context(r, "B"), 1);
    EXPECT_EQ(is_active_concepts_context(r, "A"), 0);
    EXPECT_EQ(value(r->restricted_concepts, "R"), 1u);
    EXPECT_EQ(value(r->header_concepts, "H"), 1u);
    EXPECT_EQ(r->header_default, 0u);
    EXPECT_EQ(r->map_tag_names, 1u);
    d_string_holder tag;
    // 100000000 is the answer when a key has no string, so any other result means the string was
    // found.
    EXPECT_NE(get_svalue_hash_string(tag.s, "H", r->tag_name_map), 100000000u);
    EXPECT_EQ(tag.text(), "Head");
    // Reading does not build the id index of this table.
    EXPECT_EQ(r->tag_name_map->id_offsets, nullptr);
    EXPECT_EQ(r->default_priority, 4u);
    EXPECT_EQ(value(r->concept_priorities, "P"), 6u);
    EXPECT_EQ(value(r->hierarchy_nodes, "x"), 0u);
    // z appears in the hierarchy only as a child, so unlike x it has no node id here and gives
    // this large marker value.
    EXPECT_EQ(value(r->hierarchy_nodes, "z"), 100000001u);
    // x has node id 0, and its line x:y,z gives it two children.
    EXPECT_EQ(get_int_array(r->hierarchy_child_counts, 0), 2);
    EXPECT_EQ(r->nb_elements, 1u);
    EXPECT_EQ(value(r->element_names, "title"), 0u);
    EXPECT_EQ(r->all_elements, 0);
    EXPECT_EQ(value(r->matched_text_concepts, "M"), 1u);
    EXPECT_EQ(r->qx->fold_case, 1u);
    EXPECT_EQ(r->strip_element_markup, 1u);
    // Version 1 has no place for the method or the thresholds, so they come back as 0 although the
    // sample set them. From version 2 on they survive.
    EXPECT_EQ(r->relevancy_method, v.version == 1 ? 0u : 1u);
    EXPECT_EQ(r->has_thresholds, v.version == 1 ? 0u : 1u);
    if (v.version > 1) {
      EXPECT_FLOAT_EQ(r->default_threshold, 1.5f);
      EXPECT_FLOAT_EQ(get_threshold_concepts_context(r, "T"), 0.25f);
    }
    // Never stored: back absent, empty or 0.
    EXPECT_EQ(r->keep_overlapped, 0u);
    EXPECT_EQ(r->keep_overlapped_concept->len, 0u);
    EXPECT_EQ(r->keep_relevant_only, 0u);
    EXPECT_EQ(r->keep_replaced_texts, 0u);
    EXPECT_EQ(r->user_data, nullptr);
    EXPECT_EQ(r->nb_groups, 0u);
    EXPECT_EQ(r->nb_callback_concepts, 0u);
    // The setters work on what was read.
    add_element_group_concepts_context(r, "A", "p");
    // Groups and callbacks are not in the stream, so the reader has to set up their arrays itself
    // for these calls to work.
    set_tag_callback_concepts_context(r, "A", &tag_cb);
    free_concepts_context(r, 0);
  }
  // Version 3 keeps sort_by_relevancy; all_elements follows the element list
  // in version 2 and is stored in version 3.
  set_sort_by_relevancy_concepts_context(c, 1);
  // With no elements listed, all_elements is 1. The sample had 0 in both this flag and
  // sort_by_relevancy, which could not show what older versions lose.
  clear_elements_concepts_context(c);
  for (version_case v : {version_case{0, 3}, {20080130, 2}, {20060612, 1}}) {
    concepts_context* r = read_back(written(c, v.date));
    ASSERT_NE(r, nullptr);
    // Versions 1 and 2 bring this back as 0 even though the context had 1.
    EXPECT_EQ(r->sort_by_relevancy, v.version == 3 ? 1u : 0u) << v.version;
    // Version 1 gives 0 even for an empty element list. Version 2 gets 1 because the list is
    // empty, and version 3 gets it from the stored field.
    EXPECT_EQ(r->all_elements, v.version == 1 ? 0 : 1) << v.version;
    free_concepts_context(r, 0);
  }
  free_concepts_context(c, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(ConceptsContext, TagNameStringsTravelInTheMapsTextBlock) {
  capture_errors errors;
  // Owned by hand and not by a holder, like the other contexts in this test, so each one needs its
  // own release before the end.
  concepts_context* c = new_concepts_context();
  c->map_tag_names = 1;
  set_svalue_hash_string(c->tag_name_map, "animal", "Animals");
  set_svalue_hash_string(c->tag_name_map, "city", "Places");
  set_svalue_hash_string(c->tag_name_map, "animal", "Pets");  // rewritten in place
  std::vector<uint8_t> bytes = written(c, 0);
  concepts_context* r = read_back(bytes);
  ASSERT_NE(r, nullptr);
  d_string_holder tag;
  get_svalue_hash_string(tag.s, "animal", r->tag_name_map);
  EXPECT_EQ(tag.text(), "Pets");
  get_svalue_hash_string(tag.s, "city", r->tag_name_map);
  EXPECT_EQ(tag.text(), "Places");
  // Written again, the strings are still there.
  concepts_context* again = read_back(written(r, 0));
  ASSERT_NE(again, nullptr);
  get_svalue_hash_string(tag.s, "city", again->tag_name_map);
  EXPECT_EQ(tag.text(), "Places");
  free_concepts_context(again, 0);
  free_concepts_context(r, 0);

  // A map stored without strings (as older files hold it) keeps its keys and
  // gives no string; a block whose last string is cut off ends inside it.
  concepts_context* plain = new_concepts_context();
  // A plain value is stored with no text behind it, so the key is found with 0 while the string
  // lookup gives the no-string answer.
  set_hash_string(plain->tag_name_map, "animal", 0);
  r = read_back(written(plain, 0));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(find_hash_string("animal", r->tag_name_map), 0u);
  EXPECT_EQ(get_svalue_hash_string(tag.s, "animal", r->tag_name_map), 100000000u);
  free_concepts_context(r, 0);
  free_concepts_context(plain, 0);

  concepts_context* one = new_concepts_context();
  set_svalue_hash_string(one->tag_name_map, "a", "xyz");
  bytes = written(one, 0);
  // The block's length word sits before its 4 bytes "xyz\0" at the map's end:
  // find "xyz" and drop the NUL from the block.
  std::string text(bytes.begin(), bytes.end());
  // The length is passed explicitly, because a string built from the literal alone would stop
  // before the NUL.
  size_t at = text.find(std::string("xyz\0", 4));
  ASSERT_NE(at, std::string::npos);
  ASSERT_GE(at, 4u);
  // Confirms that the word in front really is the block length, 3 letters plus the NUL, before the
  // bytes are altered.
  ASSERT_EQ(std::vector<uint8_t>(bytes.begin() + (long)at - 4, bytes.begin() + (long)at), le_words({4}));
  // Lowering the length together with the erase keeps the form consistent. The block is now 3
  // bytes, xyz, and whatever follows still lines up.
  bytes[at - 4] = 3;
  bytes.erase(bytes.begin() + (long)at + 3);
  r = read_back(bytes);
  ASSERT_NE(r, nullptr);
  get_svalue_hash_string(tag.s, "a", r->tag_name_map);
  // With no NUL to stop at, the string has to end where the block ends and take in none of the
  // bytes after it.
  EXPECT_EQ(tag.text(), "xyz");
  free_concepts_context(r, 0);
  free_concepts_context(one, 0);
  free_concepts_context(c, 0);
  EXPECT_TRUE(errors.empty());
}


TEST(ConceptsContext, MalformedStreams) {
  capture_errors errors;
  concepts_context* c = new_concepts_context();
  // Makes sure the threshold values are present at the end of the form, where the damaged count is
  // placed below.
  set_threshold_concepts_context(c, "T", 1.0f);
  std::vector<uint8_t> good = written(c, 0);
  // Read before the context is freed, as it is needed to find the count in the bytes.
  uint32_t nb_values = c->threshold_values->size;
  free_concepts_context(c, 0);
  struct bad_case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  std::vector<uint8_t> wrong_tag = good, wrong_version = good, huge_count = good;
  // Flips the lowest bit of the first byte, which is enough to turn the tag into a different
  // number.
  wrong_tag[0] ^= 1;
  // Byte 4 is the low byte of the version word, so this asks for version 4, one above the newest.
  wrong_version[4] = 4;
  // The threshold value count comes right before the values, which end the form.
  size_t count_at = good.size() - 4 - 4 * nb_values;
  // Comparing one byte is enough to confirm the position as long as the count is below 256.
  ASSERT_EQ(good[count_at], nb_values);
  // Sets the top byte of the little-endian count. The number becomes more than two thousand
  // million but stays positive when read as signed, far beyond what the stream holds.
  huge_count[count_at + 3] = 0x7f;
  std::vector<bad_case> cases = {
      {"wrong tag", wrong_tag, "Incorrect file type (2005030725)"},
      {"unknown version", wrong_version, "Unknown version (4)"},
      {"empty", {}, "Incorrect file type (0)"},
      {"huge threshold count", huge_count, "Incorrect file type"},
  };
  // The cuts fall one byte past the tag and version, a little later, in the middle, and one byte
  // short of the end. The message is left null because only the refusal matters for them.
  for (size_t cut : {9ul, 20ul, good.size() / 2, good.size() - 1})
    cases.push_back({"cut", std::vector<uint8_t>(good.begin(), good.begin() + cut), nullptr});
  for (const bad_case& b : cases) {
    SCOPED_TRACE(b.what);
    // Each case leaves reports behind, so they are dropped before the next one is judged.
    errors.clear();
    EXPECT_EQ(read_back(b.bytes), nullptr);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[errors.size() - 1].first, 0u);
    if (b.message) {
      // Only the last report is compared, which leaves room for others before it.
      EXPECT_EQ(errors[errors.size() - 1].second, b.message);
    }
  }
}

namespace {

// A rewrite matcher over the lines: a word tokenizer and case folding.
clmatcher* rewrite_matcher(const scratch_dir& dir, const std::vector<std::string>& lines,
                           const char* charset = "[A-Za-z0-9]") {
  // Each line holds a term, a comma and its replacement, with a slash between the words of a
  // longer term. So long/word,L turns the text long word into L.
  classifier* terms = term_test::build(dir, lines, 1);
  tokenizer_o* t = new_charset_from_str_tokenizer_o(charset);
  FILE* f = stream_with_text("CASE_STANDARD\nAa\n\n");
  case_semantic* cs = load_from_txt_stream_case_semantic(f);
  fclose(f);
  // Any part that could not be built gives null, which the callers check before rewriting.
  if (!terms || !t || !cs) return nullptr;
  return new_clmatcher(t, terms, cs);
}

// Reads the first n entries. The callers ask for one more than the length of the output, because
// the map also has an entry for its end.
std::vector<int32_t> map_of(int_array* map, uint32_t n) {
  std::vector<int32_t> v;
  for (uint32_t i = 0; i < n; i++) v.push_back(get_int_array(map, i));
  return v;
}

}  // namespace

TEST(ConceptsContext, RewriteKeepsAPositionMap) {
  capture_errors errors;
  scratch_dir dir;
  context_holder h;
  concepts_workspace* w = slot_fn<concepts_workspace* (*)()>(114)();
  ASSERT_NE(w, nullptr);
  h.c->rewrite_matcher = rewrite_matcher(dir, {"b,XY", "dd,", "long/word,L"});
  ASSERT_NE(h.c->rewrite_matcher, nullptr);
  d_string_holder out;
  int_array* map = new_int_array(4);
  // Entry i of map is the input position that belongs to output position i, and the last entry
  // stands for the end of the text.
  struct rewrite_case {
    const char* text;
    uint32_t replacements;
    const char* out;
    std::vector<int32_t> map;
  };
  // In a XY c, X maps to 2, where b stood, and Y to 3, just past b. The following space also maps
  // to 3, c to 4 and the end to 5. In the dd case the map jumps from 1 to 4, skipping the two
  // removed letters.
  const std::vector<rewrite_case> cases = {
      {"a c", 0, "a c", {0, 1, 2, 3}},
      {"a b c", 1, "a XY c", {0, 1, 2, 3, 3, 4, 5}},
      // An empty replacement writes nothing.
      {"a dd c", 1, "a  c", {0, 1, 4, 5, 6}},
      {"long word", 1, "L", {0, 9}},
  };
  for (const rewrite_case& r : cases) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(rewrite_text_concepts_context(out.s, map, r.text, h.c, w), r.replacements);
    EXPECT_EQ(out.text(), r.out);
    EXPECT_EQ(map_of(map, (uint32_t)strlen(r.out) + 1), r.map);
  }
  // With b the only token, inside a word: the span of XY maps back onto b.
  free_clmatcher(h.c->rewrite_matcher, 0);
  // Only b is a token character now, so b can match inside abc, which the wider set would read as
  // one word. The previous matcher is released first, as this assignment overwrites the pointer to
  // it.
  h.c->rewrite_matcher = rewrite_matcher(dir, {"b,XY"}, "[b]");
  ASSERT_NE(h.c->rewrite_matcher, nullptr);
  EXPECT_EQ(rewrite_text_concepts_context(out.s, map, "abc", h.c, w), 1u);
  EXPECT_EQ(out.text(), "aXYc");
  // The output a, X, Y, c and the end map to 0, 1, 2, 2 and 3.
  EXPECT_EQ(map_of(map, 5), (std::vector<int32_t>{0, 1, 2, 2, 3}));
  EXPECT_EQ(get_int_array(map, 1), 1);
  // An inclusive end is mapped through the position after it. XY ends at output 2, so entry 3,
  // which is 2, less 1 gives 1, the place of b. Reading entry 2 directly would give 2, which is c.
  EXPECT_EQ(get_int_array(map, 2 + 1) - 1, 1);
  free_array(map);
  slot_fn<void (*)(concepts_workspace*, uint32_t)>(181)(w, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(ConceptsContext, ConditionCallbackArgumentOrder) {
  capture_errors errors;
  context_holder h;
  d_string_holder out;
  // Old text is put in so that the empty result below proves the output is cleared even when no
  // callback is set.
  set_d_string(out.s, "stale");
  EXPECT_EQ(call_condition_callback(out.s, "C", "text", "__COND:x", "input", 3, 4, 7, h.c), 0);
  EXPECT_EQ(out.text(), "");
  condition_seen seen;
  set_condition_callback_concepts_context(h.c, &condition_cb);
  set_user_data_concepts_context(h.c, &seen);
  set_d_string(out.s, "stale");
  // The strings differ from one another and so do 3, 4 and 7, so two swapped arguments would show
  // up in the checks below.
  EXPECT_EQ(call_condition_callback(out.s, "C", "text", "__COND:x", "input", 3, 4, 7, h.c), 7);
  EXPECT_EQ(out.text(), "accepted");
  EXPECT_EQ(seen.name, "C");
  EXPECT_EQ(seen.matched, "text");
  EXPECT_EQ(seen.info, "__COND:x");
  EXPECT_EQ(seen.input, "input");
  EXPECT_EQ(seen.score, 3);
  EXPECT_EQ(seen.start, 4u);
  EXPECT_EQ(seen.end, 7u);
  EXPECT_TRUE(errors.empty());
}

// The workspace follows the same release rule as the context, again with the count raised by hand
// to make it visible.
TEST(ConceptsWorkspace, MembersAndRelease) {
  capture_errors errors;
  concepts_workspace* w = slot_fn<concepts_workspace* (*)()>(114)();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->ref_count, 1u);
  EXPECT_NE(w->tag_lattice, nullptr);
  EXPECT_NE(w->work, nullptr);
  ASSERT_NE(w->html_options, nullptr);
  EXPECT_EQ(w->html_options[160], 1);
  // A new workspace has no categorizer bundle, so code that uses it has to allow for null.
  EXPECT_EQ(w->categorizer_bundle, nullptr);
  w->ref_count = 2;
  // Owner 3 holds nothing here, so the count stays at 2.
  slot_fn<void (*)(concepts_workspace*, uint32_t)>(181)(w, 3);
  EXPECT_EQ(w->ref_count, 2u);
  slot_fn<void (*)(concepts_workspace*, uint32_t)>(181)(w, 0);
  EXPECT_EQ(w->ref_count, 1u);
  // Gives up the last reference, so w must not be used after this call.
  slot_fn<void (*)(concepts_workspace*, uint32_t)>(181)(w, 0);
  EXPECT_TRUE(errors.empty());
}
