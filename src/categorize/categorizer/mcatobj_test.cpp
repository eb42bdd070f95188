// The categorization work objects as a host reaches them: every slot through
// the entry table.
#include "categorize/categorizer/mcatobj.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <string.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "containers/hash/hash_string.h"
#include "parsekit/xml/nxml.h"
#include "base/array/array_2d.h"
#include "base/array/int_array.h"
#include "parsekit/repository/parse_repository.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "categorize/rule_match/mcat_result.h"
#include "unicode/xml/xml_tree.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

// Tests the categorization objects as a host would: a function is fetched by slot number, cast to
// the expected signature and called, and the objects' fields are then read to see what changed.
// Nothing checks the cast, so the signature written at the call must match the function behind the
// slot. Slots 702 and 698 start and release shared parse layers by count; a test that starts them
// has to release them as often, since the first test insists on finding them stopped.
template <typename F>
F op(uint32_t n) {
  return slot_fn<F>(n);
}

using new_fn = void* (*)(void);
using free_fn = void (*)(void*, uint32_t);
using set_fn = void (*)(void*, uint32_t);
using get_ptr_fn = void* (*)(void*);

// Starting the engine before init_mcat reports and still gives the engine;
// init_mcat and release_mcat then pair up.
TEST(McatobjEntry, EngineBeforeAndAfterInit) {
  ASSERT_EQ(nullptr, get_parse_repository()) << "another test left the parse layers started";
  capture_errors errors;
  mcat_engine* early = op<mcat_engine* (*)(void)>(703)();
  ASSERT_NE(nullptr, early);
  ASSERT_EQ(1u, errors.size());
  EXPECT_EQ(0u, errors[0].first);
  EXPECT_EQ("Call init_mcat() before initializing engine", errors[0].second);
  op<void (*)(mcat_engine*, uint32_t)>(751)(early, 0);

  // Two starts are counted here, so the first 698 below takes the count from 2 to 1 and the
  // repository stays; the second takes it to 0, and both the repository and the parsers are gone.
  EXPECT_EQ(1u, op<uint32_t (*)(void)>(702)());
  EXPECT_EQ(1u, op<uint32_t (*)(void)>(702)());
  EXPECT_NE(nullptr, get_parse_repository());
  errors.clear();
  mcat_engine* engine = op<mcat_engine* (*)(void)>(703)();
  EXPECT_TRUE(errors.empty());
  op<void (*)(mcat_engine*, uint32_t)>(751)(engine, 0);
  op<uint32_t (*)(void)>(698)();
  EXPECT_NE(nullptr, get_parse_repository());  // still one start counted
  op<uint32_t (*)(void)>(698)();
  EXPECT_EQ(nullptr, get_parse_repository());
  EXPECT_EQ(nullptr, get_nxml_parsers());
}

TEST(McatobjEntry, CreateAndReleaseHonourOwnerKeys) {
  capture_errors errors;
  op<uint32_t (*)(void)>(702)();
  struct row {
    uint32_t make, release;
  };
  for (row r : {row{708, 746}, row{709, 750}}) {
    SCOPED_TRACE(r.make);
    // Both types keep their reference count in the first 32-bit word, so one loop can test them
    // through a plain pointer; moving that member would break this. From 2, key 9 changes nothing,
    // the first key 0 gives 1 and the second frees the record.
    uint32_t* record = (uint32_t*)op<new_fn>(r.make)();
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(0u, record[0]);
    record[0] = 2;
    op<free_fn>(r.release)(record, 9);  // another owner: nothing
    EXPECT_EQ(2u, record[0]);
    op<free_fn>(r.release)(record, 0);
    EXPECT_EQ(1u, record[0]);
    op<free_fn>(r.release)(record, 0);  // the last reference: the sanitizer sees any leak
  }
  mcatobj_input* in = op<mcatobj_input* (*)(void)>(710)();
  ASSERT_NE(nullptr, in);
  // Members go with the caller's key: a host keys the whole object alike.
  in->owner = 4;
  in->input->owner = 4;
  // Key 0 does not match owner 4, so the object must survive and can still be read on the next
  // line. After the call with key 4 it must not be touched.
  free_mcatobj_input(in, 0);
  EXPECT_EQ(4u, in->owner);
  free_mcatobj_input(in, 4);
  EXPECT_TRUE(errors.empty());
  op<uint32_t (*)(void)>(698)();
}

TEST(McatobjEntry, InputFormatsTextAndXmlMembers) {
  mcatobj_input* in = op<mcatobj_input* (*)(void)>(710)();
  auto xml_flag = op<uint32_t (*)(mcatobj_input*)>(780);
  EXPECT_EQ(1u, xml_flag(in));
  EXPECT_EQ(0u, in->input->html);
  struct row {
    const char* name;
    uint32_t xml, html;
  };
  // One input serves all rows, so a row also shows that older flags are cleared: TEXT ends the
  // initial xml, pdf ends the html left by HTML5. Letter case does not matter, and unknown or
  // cut-off names leave both flags 0.
  for (row r : {row{"TEXT", 0, 0}, row{"Xml", 1, 0}, row{"HTML5", 0, 1}, row{"pdf", 0, 0}, row{"txtx", 0, 0},
                row{"te", 0, 0}}) {
    SCOPED_TRACE(r.name);
    op<void (*)(mcatobj_input*, const char*)>(783)(in, r.name);
    EXPECT_EQ(r.xml, xml_flag(in));
    EXPECT_EQ(r.html, in->input->html);
  }
  op<void (*)(mcat_input*, const char*)>(784)(in->input, "xml");
  EXPECT_EQ(1u, xml_flag(in));

  EXPECT_EQ(1, op<int32_t (*)(mcatobj_input*, const char*)>(781)(in, "some document"));
  EXPECT_STREQ("some document", in->input->text->buf);
  EXPECT_EQ(13u, in->input->text->len);
  EXPECT_EQ(in->input->doc, op<get_ptr_fn>(748)(in));
  EXPECT_EQ(in->input->doc, op<get_ptr_fn>(778)(in));
  EXPECT_EQ(in->input->tree, op<get_ptr_fn>(779)(in));
  EXPECT_NE(nullptr, in->input->tree);
  free_mcatobj_input(in, 0);

  struct guess {
    const char* path;
    const char* format;
  };
  // A path ending in a slash counts as html, an upper-case extension still matches, and a missing
  // or unknown extension falls back to txt.
  for (guess g : {guess{"a/", "html"}, guess{"p.HTM", "html"}, guess{"d.xml", "xml"}, guess{"README", "txt"},
                  guess{"x.sgm", "txt"}}) {
    SCOPED_TRACE(g.path);
    EXPECT_STREQ(g.format, op<const char* (*)(const char*)>(756)(g.path));
  }
}

TEST(McatobjEntry, ContextSlotsReachTheRulesContext) {
  mcatobj_context* c = op<mcatobj_context* (*)(void)>(708)();
  mcatrules_context* rc = (mcatrules_context*)op<get_ptr_fn>(715)(c);
  ASSERT_EQ(c->rules, rc);
  EXPECT_EQ((uint64_t)(uintptr_t)c->requested_names, op<uint64_t (*)(void*)>(797)(c));
  EXPECT_EQ(0u, c->use_cutoff);
  EXPECT_FLOAT_EQ(0.0f, c->default_cutoff);

  // Rules-context slots on the context slot 715 gave.
  auto get_extra = op<uint32_t (*)(mcatrules_context*)>(726);
  op<set_fn>(728)(rc, 1);
  EXPECT_EQ(1u, get_extra(rc));
  // Setting 2 after 1 still reads back as 1. A null context is accepted by both slots, and the
  // getter then gives 0.
  op<set_fn>(728)(rc, 2);
  EXPECT_EQ(1u, get_extra(rc));
  op<set_fn>(728)(nullptr, 1);
  EXPECT_EQ(0u, get_extra(nullptr));
  EXPECT_EQ(1, op<int32_t (*)(mcatrules_context*, const char*)>(727)(rc, "section"));
  EXPECT_NE(100000000u, find_hash_string("section", rc->marker_tags));
  // Slot 729 raises all_positions along with its own flag, so 730 is called after it to show that
  // all_positions can be lowered again.
  op<set_fn>(729)(rc, 1);
  EXPECT_EQ(1u, rc->use_marker_tags);
  EXPECT_EQ(1u, rc->all_positions);
  op<set_fn>(730)(rc, 0);
  EXPECT_EQ(0u, rc->all_positions);
  op<set_fn>(731)(rc, 1);
  EXPECT_EQ(1u, rc->term_option);
  op<set_fn>(732)(rc, 1);
  EXPECT_EQ(1u, rc->record_terms);

  // Categorization-context setters land in the rules context.
  struct setter {
    uint32_t slot;
    uint32_t value;
    const uint32_t* member;
  };
  // Slots 724 and 722 have two rows each because one call writes two members.
  for (setter s : {setter{717, 1, &rc->qualified_fields}, setter{720, 37, &rc->spare_setting},
                   setter{723, 1, &rc->keep_punctuation}, setter{724, 1, &rc->record_positions},
                   setter{724, 1, &rc->positions_in_rank_order}, setter{722, 3, &rc->mode},
                   setter{722, 3, &rc->mode_set}, setter{725, 1, &c->use_cutoff}}) {
    SCOPED_TRACE(s.slot);
    op<set_fn>(s.slot)(c, s.value);
    // Slot 722 stores the value 3 in mode but a plain 1 in mode_set; the other rows expect the
    // value just as passed.
    EXPECT_EQ(s.slot == 722 && s.member == &rc->mode_set ? 1u : s.value, *s.member);
  }
  op<set_fn>(721)(c, 0);
  EXPECT_EQ(0u, rc->extra_positions);
  op<set_fn>(721)(c, 5);
  EXPECT_EQ(0u, rc->extra_positions);

  auto add_weight = op<int32_t (*)(mcatobj_context*, const char*, float)>(718);
  EXPECT_NE(0, add_weight(c, "abstract", 1.5f));
  EXPECT_FLOAT_EQ(1.5f, get_field_weight_mcatrules_context(rc, 0));

  scratch_dir dir;
  auto load = op<int32_t (*)(mcatobj_context*, const char*)>(719);
  EXPECT_EQ(1, load(c, dir.write("w1", "title:2\nbody:0.5\n").c_str()));
  EXPECT_EQ(3u, rc->field_weight_count);
  EXPECT_FLOAT_EQ(0.5f, get_field_weight_mcatrules_context(rc, find_hash_string("body", rc->field_weight_index)));
  EXPECT_EQ(1, load(c, dir.write("w2", "").c_str()));
  // head is stored, but foot has no number and ends the load with 0, so next is never added. An
  // empty file, by contrast, loads with 1.
  EXPECT_EQ(0, load(c, dir.write("w3", "head:3\nfoot:\nnext:1\n").c_str()));
  EXPECT_NE(100000000u, find_hash_string("head", rc->field_weight_index));  // earlier lines stay
  EXPECT_EQ(100000000u, find_hash_string("next", rc->field_weight_index));
  EXPECT_EQ(0, load(c, dir.write("w4", "nocolon\n").c_str()));
  EXPECT_EQ(0, load(c, dir.file("missing").c_str()));
  EXPECT_EQ(0, load(c, nullptr));
  // Weights keep their decimal point whatever locale the host has set.
  const char* old = setlocale(LC_NUMERIC, nullptr);
  // Copied at once, because a later setlocale call may overwrite the string that the first one
  // returned.
  std::string saved = old ? old : "C";
  // The German locale writes decimals with a comma, so a locale-bound parse would read 0.25 as 0.
  // Where it is not installed, the test runs in the current locale and a failure message shows
  // "C".
  bool comma = setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  EXPECT_EQ(1, load(c, dir.write("w5", "summary:0.25\r\n").c_str()));
  setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_FLOAT_EQ(0.25f, get_field_weight_mcatrules_context(rc, find_hash_string("summary", rc->field_weight_index)))
      << (comma ? "de" : "C");

  op<free_fn>(746)(c, 0);
}

TEST(McatobjEntry, EngineSlotsAndHelpers) {
  capture_errors errors;
  op<uint32_t (*)(void)>(702)();
  mcatobj_engine* e = op<mcatobj_engine* (*)(void)>(709)();
  ASSERT_NE(nullptr, e);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(e->input, op<get_ptr_fn>(747)(e));
  EXPECT_EQ(1u, e->input->input->xml);
  EXPECT_NE(nullptr, e->context);
  nxml_parser* parser = op<nxml_parser* (*)(mcatobj_engine*)>(749)(e);
  ASSERT_NE(nullptr, parser);
  EXPECT_EQ(e->rules->parser, parser);
  // The engine's result is a working match result like any other.
  auto clear = op<void (*)(mcat_result*)>(818);
  add_rule_mcat_result(e->rules->result, 3, 1.0f);
  EXPECT_EQ(1u, op<uint32_t (*)(void*)>(819)(e->rules->result));
  clear(e->rules->result);
  EXPECT_EQ(0u, op<uint32_t (*)(void*)>(819)(e->rules->result));
  op<free_fn>(750)(e, 0);
  op<uint32_t (*)(void)>(698)();

  mcat_result* r = op<mcat_result* (*)(void)>(704)();
  // The one rule added takes row 0, whatever its number. Its position data is filled in by hand:
  // one occurrence, with first byte 14 and last byte 19 in columns 0 and 1.
  add_rule_mcat_result(r, 6, 1.0f);
  r->position_counts->items[0] = 1;
  set_int_array_2d(r->position_bytes, 0, 0, 14);
  set_int_array_2d(r->position_bytes, 0, 1, 19);
  EXPECT_EQ(1u, op<uint32_t (*)(mcat_result*, uint32_t)>(820)(r, 0));
  EXPECT_EQ(0u, op<uint32_t (*)(mcat_result*, uint32_t)>(820)(r, 1));
  uint32_t first = 0, last = 0;
  op<void (*)(uint32_t*, uint32_t*, uint32_t, uint32_t, mcat_result*)>(806)(&first, &last, 0, 0, r);
  EXPECT_EQ(14u, first);
  EXPECT_EQ(19u, last);
  // Occurrence 1 does not exist, as the count is 1; both outputs must be reset to 0 and not keep
  // 14 and 19.
  op<void (*)(uint32_t*, uint32_t*, uint32_t, uint32_t, mcat_result*)>(806)(&first, &last, 0, 1, r);
  EXPECT_EQ(0u, first + last);
  op<free_fn>(821)(r, 0);

  d_string_holder out;
  append_d_string(out.s, "x");
  char* buf = op<char* (*)(const char*, d_string*)>(823)("AbC", out.s);
  EXPECT_EQ(out.s->buf, buf);
  // The closing zero is counted in the length: x, a, b, c and the zero make 5 bytes. The length is
  // spelled out because a bare literal would end at the zero.
  EXPECT_EQ(std::string("xabc\0", 5), out.text());
}

}  // namespace
