/*
 * Tests the store of extracted facts: facts and their argument spans go in, and come back out
 * through accessors, an XML writer and template expansion. Every test but the release one starts
 * from a fixture that pairs an empty result with an engine holding a one-predicate relation
 * database, because argument names and counts come from that database and not from the result. The
 * first test and the fixture's set-up and tear-down reach functions by slot number, the other
 * calls go by name. Tests that capture errors also check which messages were reported, usually
 * that there were none.
 */
#include "facts/engine/lei_result.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "entry_fixture.h"
#include "containers/string_map/string_map.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "facts/engine/lei_d.h"
#include "facts/engine/text_item_graph.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "facts/relations/ssem_db.h"
#include "test_support.h"

namespace {

// slot_fn takes only a number, so the type given with it decides how the call is made; each
// typedef has to match the function behind the slot it is used with.
typedef lei_result* (*new_fn)(void);
typedef void (*free_fn)(lei_result*, int32_t);
typedef void (*free_engine_fn)(lei_d*, int32_t);
typedef uint32_t (*count_fn)(lei_result*);
typedef int32_t (*predicate_fn)(d_string*, uint32_t, lei_result*, lei_d*);
typedef int32_t (*positions_fn)(uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t, lei_result*);
typedef int32_t (*text_fn)(d_string*, uint32_t, lei_result*);
typedef uint32_t (*nb_args_fn)(uint32_t, lei_result*);
typedef int32_t (*argument_fn)(d_string*, d_string*, uint32_t, uint32_t, lei_result*, lei_d*);
typedef int32_t (*xml_fn)(d_string*, uint32_t, lei_result*, lei_d*, lei_work*);

// An engine whose database has WORKS(PERSON,TITLE,COMPANY).
struct fixture {
  lei_d* engine = new_lei_d();
  lei_result* result = slot_fn<new_fn>(654)();
  // Being the only predicate, WORKS has index 0, and its argument indexes follow the relation
  // text: PERSON 0, TITLE 1, COMPANY 2.
  fixture() { engine->relations = build_predicate_ssem_db(nullptr, "WORKS(PERSON,TITLE,COMPANY)"); }
  ~fixture() {
    // The second argument is the owner key. Freeing the engine also frees its database, so a test
    // that swaps the database must free the old one itself.
    slot_fn<free_fn>(679)(result, 0);
    slot_fn<free_engine_fn>(671)(engine, 0);
  }
  // A fact of predicate 0 over "Ann, CTO of Acme" with position 1 filled.
  uint32_t add_one(const char* title = "CTO") {
    const char* text = "Ann, CTO of Acme";
    // Token positions 3 to 7 come first, then byte positions 10 to 25. Both ends are inclusive:
    // the text has 16 bytes, and 10 to 25 is 16 positions.
    uint32_t i = add_fact_span_lei_result(result, 0, 3, 7, 10, 25, text, (uint32_t)strlen(text), engine);
    set_argument_span_lei_result(result, i, 1, 5, 5, title, (uint32_t)strlen(title));
    return i;
  }
};

}  // namespace

TEST(lei_result, fact_with_one_of_three_arguments_filled) {
  capture_errors errors;
  fixture fx;
  ASSERT_NE(fx.result, nullptr);
  EXPECT_EQ(fx.add_one(), 0u);
  EXPECT_EQ(slot_fn<count_fn>(677)(fx.result), 1u);

  d_string_holder name(8), text(8);
  ASSERT_EQ(slot_fn<predicate_fn>(662)(name.s, 0, fx.result, fx.engine), 1);
  EXPECT_EQ(name.text(), "WORKS");
  uint32_t sb = 0, eb = 0, st = 0, et = 0;
  // Bytes are returned before tokens, the reverse of the order in which the fact was added. The
  // four values all differ, so a swapped pair would show.
  ASSERT_EQ(slot_fn<positions_fn>(676)(&sb, &eb, &st, &et, 0, fx.result), 1);
  EXPECT_EQ(std::make_tuple(sb, eb, st, et), std::make_tuple(10u, 25u, 3u, 7u));
  ASSERT_EQ(slot_fn<text_fn>(661)(text.s, 0, fx.result), 1);
  EXPECT_EQ(text.text(), "Ann, CTO of Acme");
  EXPECT_EQ(slot_fn<nb_args_fn>(665)(0, fx.result), 3u);

  // Each row holds an argument index, the expected return value, and the expected name and text.
  // An unfilled argument returns 0 yet still yields its type name.
  struct row {
    uint32_t j;
    int32_t answer;
    const char *name, *text;
  } rows[] = {{0, 0, "PERSON", ""}, {1, 1, "TITLE", "CTO"}, {2, 0, "COMPANY", ""}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.j);
    // Old content is put in first, so that an empty text proves the accessor cleared the string
    // and did not just leave it alone.
    set_d_string(text.s, "stale");
    EXPECT_EQ(slot_fn<argument_fn>(660)(name.s, text.s, 0, r.j, fx.result, fx.engine), r.answer);
    EXPECT_EQ(name.text(), r.name);
    EXPECT_EQ(text.text(), r.text);
  }
  uint32_t a = 9, b = 9;
  get_argument_positions_lei_result(&a, &b, 0, 1, fx.result);
  EXPECT_EQ(std::make_pair(a, b), std::make_pair(5u, 5u));

  d_string_holder xml(8);
  // Unfilled arguments still get an ARG element, so argpos runs over the whole relation. The
  // engine is needed for the concept names; the work record may be null.
  ASSERT_EQ(slot_fn<xml_fn>(663)(xml.s, 0, fx.result, fx.engine, nullptr), 1);
  EXPECT_EQ(xml.text(),
            "<FACT predicate=\"WORKS\">\n"
            "<ARG argpos=\"0\" concept=\"PERSON\"></ARG>\n"
            "<ARG argpos=\"1\" concept=\"TITLE\">CTO</ARG>\n"
            "<ARG argpos=\"2\" concept=\"COMPANY\"></ARG>\n"
            "</FACT>\n");
  EXPECT_TRUE(errors.empty());
}

TEST(lei_result, xml_escapes_document_text) {
  capture_errors errors;
  fixture fx;
  // This title holds all five characters that XML escapes: angle brackets, ampersand, double quote
  // and apostrophe.
  fx.add_one("<b>\"R&D\"</b> 'x'");
  d_string_holder xml(8);
  ASSERT_EQ(get_xml_lei_result(xml.s, 0, fx.result, fx.engine, nullptr), 1);
  // The pattern runs from the end of the opening tag to the closing tag, so it covers the whole
  // argument. It also shows that escaping happens once: the ampersand of an entity is not escaped
  // again.
  EXPECT_NE(xml.text().find(">&lt;b&gt;&quot;R&amp;D&quot;&lt;/b&gt; &apos;x&apos;</ARG>"), std::string::npos)
      << xml.text();
  EXPECT_EQ(xml.text().find("<b>"), std::string::npos);
}

TEST(lei_result, accessors_out_of_range) {
  capture_errors errors;
  fixture fx;
  fx.add_one();
  d_string_holder a(8), b(8);
  // The value 7 is a marker. It must survive each failed position call below, as those leave their
  // outputs untouched.
  uint32_t x = 7, y = 7, z = 7, w = 7;
  // With one fact stored, 1 is the first index past the end.
  for (uint32_t i : {1u, QB_ABSENT}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(get_predicate_lei_result(a.s, i, fx.result, fx.engine), 0);
    EXPECT_EQ(get_positions_lei_result(&x, &y, &z, &w, i, fx.result), 0);
    EXPECT_EQ(get_text_lei_result(a.s, i, fx.result), 0);
    // A missing fact gives QB_ABSENT, which keeps it apart from an existing fact with no
    // arguments, whose count is 0 as checked further down.
    EXPECT_EQ(get_nb_arguments_lei_result(i, fx.result), QB_ABSENT);
    EXPECT_EQ(get_argument_lei_result(a.s, b.s, i, 0, fx.result, fx.engine), 0);
    // Unlike the position accessors, the XML writer empties its output even when it fails.
    set_d_string(a.s, "kept");
    EXPECT_EQ(get_xml_lei_result(a.s, i, fx.result, fx.engine, nullptr), 0);
    EXPECT_EQ(a.text(), "");
  }
  // Fact 0 exists here but has arguments 0 to 2, so 3 is the first argument index out of range.
  EXPECT_EQ(get_argument_lei_result(a.s, b.s, 0, 3, fx.result, fx.engine), 0);
  get_argument_positions_lei_result(&x, &y, 0, 3, fx.result);
  EXPECT_EQ(std::make_tuple(x, y, z, w), std::make_tuple(7u, 7u, 7u, 7u));
  // Writing out of range changes nothing.
  set_argument_text_lei_result(fx.result, 0, 3, "x");
  // Fact 1 does not exist, and writing an argument to it must not create it: the count checked
  // next stays 1.
  set_argument_span_lei_result(fx.result, 1, 0, 0, 0, "x", 1);
  EXPECT_EQ(get_nb_facts_lei_result(fx.result), 1u);
  // A predicate the database does not know: no name, no arguments.
  uint32_t i = add_fact_span_lei_result(fx.result, 9, 0, 0, 0, 0, "", 0, fx.engine);
  EXPECT_EQ(get_predicate_lei_result(a.s, i, fx.result, fx.engine), 0);
  EXPECT_EQ(get_nb_arguments_lei_result(i, fx.result), 0u);
  EXPECT_TRUE(errors.empty());
}

TEST(lei_result, template_expansion) {
  fixture fx;
  // The fixture's database is freed before the pointer is replaced, since the engine's release
  // reaches only the one it holds at that time.
  free_ssem_db(fx.engine->relations, 0);
  fx.engine->relations = build_predicate_ssem_db(nullptr, "WORKS_FOR(PERSON,COMPANY)");
  uint32_t i = add_fact_span_lei_result(fx.result, 0, 0, 3, 0, 19, "John works for Acme", 19, fx.engine);
  set_argument_span_lei_result(fx.result, i, 0, 0, 0, "John", 4);
  set_argument_span_lei_result(fx.result, i, 1, 3, 3, "Acme", 4);
  // In warned, null means no message is expected, while an empty string means a message with an
  // empty type name. A reference takes the longest run of name characters, so $PERSONX looks up
  // PERSONX and not PERSON. In "$a b" the name is empty: the dollar sign goes and the letter
  // stays.
  struct row {
    const char *tpl, *out, *warned;
  } rows[] = {
      {"$PERSON works for $COMPANY.", "John works for Acme.", nullptr},
      {"$PERSONX!", "!", "PERSONX"},
      {"$a b", "a b", ""},
      {"cost: $", "cost: ", ""},
      {"no references", "no references", nullptr},
  };
  d_string_holder out(8);
  for (const row& r : rows) {
    SCOPED_TRACE(r.tpl);
    // Capturing inside the loop gives each row its own list, so the size check counts one
    // expansion only.
    capture_errors errors;
    // An unresolved reference is reported but does not fail the expansion; the answer is 1 for
    // every row.
    EXPECT_EQ(expand_template_lei_result(out.s, r.tpl, i, fx.result, fx.engine, nullptr), 1);
    EXPECT_EQ(out.text(), r.out);
    if (r.warned) {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0], std::make_pair(1u, "No argument of type " + std::string(r.warned) +
                                                  " in the extracted predicate"));
    } else {
      EXPECT_TRUE(errors.empty());
    }
  }
}

TEST(lei_result, default_values_fill_empty_arguments) {
  capture_errors errors;
  fixture fx;
  uint32_t i = fx.add_one();
  string_map* defaults = new_string_map();
  set_value_string_map(defaults, "COMPANY", "Unknown Corp");
  // TITLE already holds "CTO", so this default must lose; defaults are matched by type name and go
  // only into unfilled arguments.
  set_value_string_map(defaults, "TITLE", "ignored: filled already");
  fill_defaults_from_map_lei_result(fx.result, i, fx.engine, defaults);
  d_string_holder name(8), text(8);
  EXPECT_EQ(get_argument_lei_result(name.s, text.s, i, 2, fx.result, fx.engine), 1);
  EXPECT_EQ(text.text(), "Unknown Corp");
  EXPECT_EQ(get_argument_lei_result(name.s, text.s, i, 1, fx.result, fx.engine), 1);
  EXPECT_EQ(text.text(), "CTO");
  // PERSON is neither filled nor in the map, so it stays unfilled.
  EXPECT_EQ(get_argument_lei_result(name.s, text.s, i, 0, fx.result, fx.engine), 0);
  d_string_holder xml(8);
  get_xml_lei_result(xml.s, i, fx.result, fx.engine, nullptr);
  EXPECT_NE(xml.text().find("concept=\"COMPANY\">Unknown Corp</ARG>"), std::string::npos);
  release_string_map(defaults, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(lei_result, a_new_run_overwrites_earlier_facts) {
  fixture fx;
  fx.add_one();
  clear_lei_result(fx.result);
  EXPECT_EQ(get_nb_facts_lei_result(fx.result), 0u);
  // The same slot again: every argument starts unfilled.
  uint32_t i = add_fact_span_lei_result(fx.result, 0, 0, 0, 0, 2, "Bob", 3, fx.engine);
  d_string_holder name(8), text(8);
  // Argument 1 held "CTO" before the clear. Reusing the slot without resetting its arguments would
  // bring that text back here.
  EXPECT_EQ(get_argument_lei_result(name.s, text.s, i, 1, fx.result, fx.engine), 0);
  EXPECT_EQ(text.text(), "");
  EXPECT_EQ(get_text_lei_result(text.s, i, fx.result), 1);
  EXPECT_EQ(text.text(), "Bob");
}

TEST(lei_d, release_follows_count_and_owner) {
  lei_d* e = new_lei_d();
  ASSERT_NE(e, nullptr);
  e->relations = build_predicate_ssem_db(nullptr, "A(B)");
  e->rule_starts = (uint32_t*)alloc_zeroed_mem(8);
  e->owner = 3;
  // Two references: the call with key 4 leaves 2, the first with key 3 makes it 1, and the second
  // frees the record. The count cannot be read after that.
  e->refcount = 2;
  free_lei_d(e, 4);  // another owner: nothing
  free_lei_d(e, 3);  // count drops
  EXPECT_EQ(e->refcount, 1u);
  free_lei_d(e, 3);  // last reference: members and record go (checked by the leak sanitizer)
  free_lei_d(nullptr, 0);
}

TEST(lei_result, facts_and_arguments_take_their_text_from_the_graph) {
  capture_errors errors;
  fixture fx;
  free_ssem_db(fx.engine->relations, 0);
  fx.engine->relations = build_predicate_ssem_db(nullptr, "WORKS_FOR(PERSON,COMPANY)");
  tokenizer_o* letters = new_charset_from_str_tokenizer_o("[A-Za-z]");
  text_item_graph* g = new_text_item_graph();
  reset_text_text_item_graph(g, "John works for Acme");
  // Only letters form tokens, so the spaces split the text into four: bytes 0-3, 5-9, 11-13 and
  // 15-18.
  ASSERT_EQ(add_tokens_text_item_graph(g, letters), 4u);
  uint32_t i = add_fact_lei_result(fx.result, 0, 0, 3, fx.engine, g);
  // With a null text the argument takes the words of its tokens, here token 0, "John". The next
  // call passes a text, which wins over the graph's "Acme".
  set_argument_lei_result(fx.result, i, 0, 0, 0, nullptr, fx.engine, g);
  set_argument_lei_result(fx.result, i, 1, 3, 3, "ACME Corp", fx.engine, g);
  set_argument_lei_result(fx.result, i, 2, 1, 1, nullptr, fx.engine, g);  // no such position
  d_string_holder name(8), text(8);
  uint32_t sb = 0, eb = 0, st = 0, et = 0;
  ASSERT_EQ(get_positions_lei_result(&sb, &eb, &st, &et, i, fx.result), 1);
  // The byte range runs from the first byte of token 0 to the last byte of token 3, hence 18 and
  // not 19.
  EXPECT_EQ(std::make_tuple(sb, eb, st, et), std::make_tuple(0u, 18u, 0u, 3u));
  get_text_lei_result(text.s, i, fx.result);
  EXPECT_EQ(text.text(), "John works for Acme");
  EXPECT_EQ(get_argument_lei_result(name.s, text.s, i, 0, fx.result, fx.engine), 1);
  EXPECT_EQ(text.text(), "John");
  EXPECT_EQ(get_argument_lei_result(name.s, text.s, i, 1, fx.result, fx.engine), 1);
  EXPECT_EQ(text.text(), "ACME Corp");
  // Tokens of another sentence: global indexes, bytes from the sentence start.
  g->token_offset = 10;
  g->sentence_start = 100;
  uint32_t k = add_fact_lei_result(fx.result, 0, 10, 11, fx.engine, g);
  get_positions_lei_result(&sb, &eb, &st, &et, k, fx.result);
  // Global tokens 10 and 11 are the graph's tokens 0 and 1, "John works", at bytes 0 to 9; adding
  // the sentence start 100 gives 100 to 109.
  EXPECT_EQ(std::make_tuple(sb, eb, st, et), std::make_tuple(100u, 109u, 10u, 11u));
  free_text_item_graph(g, nullptr, 0);
  free_tokenizer_o(letters, 0);
  EXPECT_TRUE(errors.empty());
}
