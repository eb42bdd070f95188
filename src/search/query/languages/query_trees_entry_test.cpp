// The query trees as a host reaches them: through the entry table of the
// minimal host, and from many threads sharing one parser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "query_trees_test_util.h"
#include "threads.h"

namespace {

// The types through which table entries are called. Nodes, pools and parsers are passed as void*,
// and one type serves several slots of the same shape: free_fn also calls the slot that only
// empties a term list.
typedef void* (*new_fn)(void);
typedef void (*free_fn)(void*);
typedef void* (*parse_tree_fn)(const char*, void*, void*, void*);
typedef const char* (*write_fn)(void*, d_string*);
typedef const char* (*text_fn)(void*);
typedef void* (*take_fn)(void*);
typedef void (*set_text_fn)(void*, const char*);
typedef void (*set_kind_fn)(void*, int32_t);
typedef void (*release_fn)(void*, void*);
typedef int32_t (*node_int_fn)(void*);
typedef void* (*child_fn)(void*, uint32_t);
typedef void (*add_child_fn)(void*, void*);

// Takes bsearch trees through parsing, writing, reading and release using table slots alone. The
// input quotes its terms with ^, while the writer answers with double quotes.
TEST(QueryTreesEntry, BsearchTreesThroughTheTable) {
  capture_errors errors;
  void* parser = slot_fn<new_fn>(2593)();
  ASSERT_NE(parser, nullptr);
  void* handle = slot_fn<new_fn>(2594)();
  void* pool = slot_fn<new_fn>(2610)();
  d_string_holder out;
  auto parse = slot_fn<parse_tree_fn>(2650);
  auto write = slot_fn<write_fn>(2861);
  void* root = parse("(AND,^a^,_f:^b^)", pool, parser, handle);
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(write(root, out.s), "(AND,\"a\",_f:\"b\")");
  void* f = slot_fn<child_fn>(2864)(root, 1);
  EXPECT_STREQ(slot_fn<text_fn>(2851)(f), "f");
  // This slot reads the term of a bsearch node here and the text of a picoquery node in the next
  // test, so it has to work for both.
  EXPECT_STREQ(slot_fn<text_fn>(2877)(f), "b");
  EXPECT_EQ(slot_fn<child_fn>(2864)(root, 2), nullptr);
  EXPECT_EQ(slot_fn<node_int_fn>(2858)(nullptr), 0);
  EXPECT_EQ(slot_fn<node_int_fn>(2858)(root), 1);
  void* dist = parse("(DIST_3,^x^,^y^)", pool, parser, handle);
  EXPECT_STREQ(write(dist, out.s), "(DIST_3,\"x\",\"y\")");
  void* term = slot_fn<take_fn>(2872)(pool);
  // A node fresh from the pool has no kind yet and writes as empty text. It becomes a term only
  // once the next two calls set kind and text.
  EXPECT_STREQ(write(term, out.s), "");
  slot_fn<set_kind_fn>(2870)(term, 1);
  slot_fn<set_text_fn>(2869)(term, "a\"b");
  EXPECT_STREQ(write(term, out.s), "\"a\\\"b\"");
  EXPECT_EQ(parse("(AND,^a^", pool, parser, handle), nullptr);
  // The single term goes back with the slot for one node and the parsed trees with the slot for
  // whole trees. All of them return before the pool is freed.
  slot_fn<release_fn>(2873)(pool, term);
  slot_fn<release_fn>(2874)(pool, dist);
  slot_fn<release_fn>(2874)(pool, root);
  slot_fn<free_fn>(2871)(pool);
  slot_fn<free_fn>(2652)(handle);
  slot_fn<free_fn>(2651)(parser);
  EXPECT_TRUE(errors.empty());
}

TEST(QueryTreesEntry, PicoqueryAndSimpleQueriesThroughTheTable) {
  capture_errors errors;
  void* parser = slot_fn<new_fn>(2613)();
  void* handle = slot_fn<new_fn>(2614)();
  void* pool = slot_fn<new_fn>(2611)();
  void* bpool = slot_fn<new_fn>(2610)();
  d_string_holder out;
  void* root = slot_fn<parse_tree_fn>(2901)("a b +c -d", pool, parser, handle);
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(slot_fn<write_fn>(2884)(root, out.s), "(\"a\" \"b\" +\"c\" -\"d\")");
  EXPECT_STREQ(slot_fn<text_fn>(2877)(slot_fn<child_fn>(2880)(root, 0)), "a");
  // Slot 2879 appends a child at the picoquery node's positions.
  void* extra = slot_fn<take_fn>(2888)(pool);
  slot_fn<set_kind_fn>(2886)(extra, 1);
  slot_fn<set_text_fn>(2885)(extra, "e");
  // The new term lands after "-d". In the conversion below it still gets c and (NOT,d), because
  // the constraints are gathered from the whole list and not just from the members before it.
  slot_fn<add_child_fn>(2879)(root, extra);
  EXPECT_EQ(slot_fn<node_int_fn>(2876)(root), 5);
  void* b = ((void* (*)(void*, void*))test_entry_table()[2882])(root, bpool);
  EXPECT_STREQ(slot_fn<write_fn>(2861)(b, out.s),
               "(OR,(AND,\"a\",\"c\",(NOT,\"d\")),(AND,\"b\",\"c\",(NOT,\"d\")),(AND,\"e\",\"c\",(NOT,\"d\")),"
               "(AND,\"c\",(NOT,\"d\")))");
  void* terms = slot_fn<new_fn>(2612)();
  // The result is 1 because every child is a term or a sign over one term. A nested group would
  // give 0 and an empty list.
  EXPECT_EQ(((int32_t(*)(void*, void*))test_entry_table()[2883])(root, terms), 1);
  EXPECT_STREQ(((const char* (*)(void*, d_string*))test_entry_table()[2895])(terms, out.s),
               "\"a\" \"b\" +\"c\" -\"d\" \"e\"");
  slot_fn<release_fn>(2890)(pool, root);
  slot_fn<release_fn>(2874)(bpool, b);
  void* sparser = slot_fn<new_fn>(2619)();
  void* shandle = slot_fn<new_fn>(2620)();
  // Empties the list but keeps it usable. Parsing appends to what is there, so without this call
  // the count checked below would be 5 + 2 = 7.
  slot_fn<free_fn>(2891)(terms);
  auto parse_squery_slot = (uint32_t(*)(const char*, void*, void*, void*))test_entry_table()[2984];
  EXPECT_NE(parse_squery_slot("x -y", terms, sparser, shandle), 0u);
  EXPECT_EQ(slot_fn<node_int_fn>(2893)(terms), 2);
  EXPECT_EQ(((int32_t(*)(void*, uint32_t))test_entry_table()[2897])(terms, 1), 3);
  // The list holds two items, so index 7 is out of range and reads as kind 0.
  EXPECT_EQ(((int32_t(*)(void*, uint32_t))test_entry_table()[2897])(terms, 7), 0);
  slot_fn<free_fn>(2892)(terms);
  slot_fn<free_fn>(2986)(shandle);
  slot_fn<free_fn>(2985)(sparser);
  slot_fn<free_fn>(2887)(pool);
  slot_fn<free_fn>(2871)(bpool);
  slot_fn<free_fn>(2903)(handle);
  slot_fn<free_fn>(2902)(parser);
  EXPECT_TRUE(errors.empty());
}

// ---- many threads, one parser each language

const char* const BSEARCH_TEXTS[] = {"(AND,^a^,(OR,_f:^b^,\"c d\"),(NOT,_g=^e^))", "(DIST_3,^x^,(ORD,^y^,^z^))",
                                     "(AND,^a^"};
// The last text does not parse, as in the bsearch texts above, so the threads also run the refusal
// path of the shared parser.
const char* const PICO_TEXTS[] = {"a b +c -d", "cat and (dog | \"big bird\")", "a -"};

struct thread_result {
  std::vector<std::string> written;
};

// Handle, pools and output string are created anew on every call, so the parsers are all that the
// threads share. A refused text is recorded as "-", which gives every run the same 3 + 3 + 1 = 7
// entries.
std::vector<std::string> run_once() {
  query_caller c;
  std::vector<std::string> out;
  for (const char* t : BSEARCH_TEXTS) {
    bsearch_node* n = c.parse(t);
    out.push_back(n ? c.write(n) : "-");
    release_bsearch_tree(c.bsearch, n);
  }
  for (const char* t : PICO_TEXTS) {
    picoquery_node* n = c.pico_parse(t);
    bsearch_node* b = n ? picoquery_to_bsearch_tree(n, c.bsearch) : nullptr;
    // Both writes go through the same output string, but each returns its own std::string, so
    // neither result can overwrite the other.
    out.push_back(n ? c.write(n) + " " + c.write(b) : "-");
    release_bsearch_tree(c.bsearch, b);
    release_picoquery_tree(c.pico, n);
  }
  squery_terms* l = new_squery_terms();
  out.push_back(parse_squery("a +\"b c\" -d", l, squery_parser(), c.handle) ? write_squery_terms(l, c.out) : "-");
  free_squery_terms(l);
  return out;
}

// Threads make no test assertions but leave their outcome in their own record. The first pass is
// stored and later ones are compared with it.
void* thread_body(void* arg) {
  thread_result* r = (thread_result*)arg;
  for (int i = 0; i < 50; i++) {
    std::vector<std::string> got = run_once();
    if (i == 0) r->written = got;
    else if (got != r->written) r->written.clear();
  }
  return nullptr;
}

TEST(QueryTreesEntry, ThreadsShareOneParser) {
  // These checks also build the three parsers before any thread starts, so the threads only use
  // them.
  ASSERT_NE(bsearch_parser(), nullptr);
  ASSERT_NE(picoquery_parser(), nullptr);
  ASSERT_NE(squery_parser(), nullptr);
  std::vector<std::string> expected = run_once();
  const int n = 8;
  // Sized before the first thread starts, because every thread keeps a pointer to its element and
  // the vector must not move.
  std::vector<thread_result> results(n);
  std::vector<pthread_t*> threads;
  for (int i = 0; i < n; i++) threads.push_back(start_thread(thread_body, &results[i]));
  // All threads are joined before any result is read, since they write to results until they end.
  for (pthread_t* t : threads) join_and_free(t);
  for (const thread_result& r : results) EXPECT_EQ(r.written, expected);
}

}  // namespace
