// JSON search records: request, query-tree, output, highlight and hit texts
// read and written back, the kind and precedence rules of the readers, the
// escaping of the writers, and the records reached through the entry table.
#include "search/query/json/json_search_records.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "entry_fixture.h"
#include "containers/string_map/string_map.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "scratch_dir.h"
#include "test_support.h"

#if __has_include(<nlohmann/json.hpp>)
#include <nlohmann/json.hpp>
#define HAVE_NLOHMANN 1
#endif

namespace {

struct text_holder {
  d_string* s = new_d_string(64);
  ~text_holder() { free_d_string(s); }
};

// The request read from text and written back, or "(none)".
std::string request_round(const char* text) {
  text_holder work, out;
  json_search_request* r = read_json_search_request(text, work.s);
  if (!r) return "(none)";
  std::string written = write_json_search_request(r, out.s);
  free_json_search_request(r);
  return written;
}

struct round_case {
  const char* in;
  const char* out;
  const char* again = nullptr;  // the written text read and written again, when it differs
};

TEST(JsonSearchRecords, RequestTextsReadAndWrittenBack) {
  capture_errors errors;
  const round_case cases[] = {
      // Missing start and size read as 0; rounding adds 0.5 and truncates.
      {"{\"index\":\"/x/idx\"}", "{\"index\":\"/x/idx\",\"start\":0,\"size\":0}"},
      {"{\"start\":2.5,\"size\":-2.5}", "{\"index\":\"\",\"start\":3,\"size\":-2}"},
      // Whole numbers are taken as they are: -3 stays -3.
      {"{\"start\":-3,\"size\":1e300}", "{\"index\":\"\",\"start\":-3,\"size\":9223372036854775808}"},
      {"{\"index\":7,\"start\":\"4\",\"size\":true}", "{\"index\":\"\",\"start\":0,\"size\":0}"},
      // Node-key precedence: a later key replaces an earlier one, "geofilter" beats all.
      {"{\"query\":{\"simplequery\":{\"query\":\"a\"},\"geofilter\":{\"field\":\"loc\",\"shape\":"
       "{\"type\":\"Point\",\"coordinates\":[1,2]}}}}",
       "{\"index\":\"\",\"start\":0,\"size\":0,\"query\":{\"geofilter\":{\"field\":\"loc\",\"shape\":"
       "{\"type\":\"Point\",\"coordinates\":[1,2]}}}}"},
      {"{\"query\":{\"andquery\":[],\"orquery\":[{\"fieldmatch\":{\"field\":\"f\",\"terms\":[\"x\",1,\"y\"]}}]}}",
       "{\"index\":\"\",\"start\":0,\"size\":0,\"query\":{\"orquery\":[{\"fieldmatch\":{\"field\":\"f\",\"terms\":"
       "[\"x\",\"y\"]}}]}}"},
      {"{\"query\":{\"orquery\":5,\"andquery\":[]}}", "{\"index\":\"\",\"start\":0,\"size\":0}"},
      {"{\"query\":{\"other\":1}}", "{\"index\":\"\",\"start\":0,\"size\":0}"},
      // Simple query: "and" exactly gives 0, another string 1, absent 0; proximity %d.
      {"{\"query\":{\"simplequery\":{\"query\":\"new york\",\"operator\":\"AND\",\"proximity\":4.6,"
       "\"fields\":[\"title\",3]}}}",
       "{\"index\":\"\",\"start\":0,\"size\":0,\"query\":{\"simplequery\":{\"query\":\"new york\","
       "\"operator\":\"or\",\"proximity\":5,\"fields\":[\"title\"]}}}"},
      {"{\"query\":{\"simplequery\":{\"operator\":1}}}",
       "{\"index\":\"\",\"start\":0,\"size\":0,\"query\":{\"simplequery\":{\"query\":\"\","
       "\"operator\":\"and\",\"proximity\":0,\"fields\":[]}}}"},
      // Range bounds only as strings, written type, field, lt, gt, lte, gte.
      {"{\"query\":{\"rangefilter\":{\"gte\":\"1\",\"gt\":2,\"lt\":\"9\",\"field\":\"n\",\"type\":\"int\",\"x\":\"y\"}}}",
       "{\"index\":\"\",\"start\":0,\"size\":0,\"query\":{\"rangefilter\":{\"type\":\"int\",\"field\":\"n\","
       "\"lt\":\"9\",\"gte\":\"1\"}}}"},
      // A shape that is not an object or array stores nothing and writes null.
      {"{\"query\":{\"geofilter\":{\"field\":\"g\",\"shape\":\"text\"}}}",
       "{\"index\":\"\",\"start\":0,\"size\":0,\"query\":{\"geofilter\":{\"field\":\"g\",\"shape\":null}}}"},
      // Composite elements that give no node keep their place.
      {"{\"query\":{\"notquery\":[3,{\"notquery\":[]},{}]}}",
       "{\"index\":\"\",\"start\":0,\"size\":0,\"query\":{\"notquery\":[{},{\"notquery\":[]},{}]}}"},
      // Output blocks: absent members written as empty blocks; empty tag left out.
      {"{\"output\":{\"fields\":[\"a\",\"b\"],\"highlight\":{\"fields\":[\"t\"],\"tag\":\"b\"}}}",
       "{\"index\":\"\",\"start\":0,\"size\":0,\"output\":{\"fields\":[\"a\",\"b\"],\"highlight\":"
       "{\"fields\":[\"t\"],\"tag\":\"b\"}}}"},
      // (an absent block or an empty tag reads back as tag "em")
      {"{\"output\":{\"fields\":\"a\",\"highlight\":[]}}",
       "{\"index\":\"\",\"start\":0,\"size\":0,\"output\":{\"fields\":[],\"highlight\":{\"fields\":[]}}}",
       "{\"index\":\"\",\"start\":0,\"size\":0,\"output\":{\"fields\":[],\"highlight\":{\"fields\":[],\"tag\":\"em\"}}}"},
      {"{\"output\":{\"highlight\":{}}}",
       "{\"index\":\"\",\"start\":0,\"size\":0,\"output\":{\"fields\":[],\"highlight\":{\"fields\":[],\"tag\":\"em\"}}}"},
      {"{\"output\":{\"highlight\":{\"tag\":\"\"}}}",
       "{\"index\":\"\",\"start\":0,\"size\":0,\"output\":{\"fields\":[],\"highlight\":{\"fields\":[]}}}",
       "{\"index\":\"\",\"start\":0,\"size\":0,\"output\":{\"fields\":[],\"highlight\":{\"fields\":[],\"tag\":\"em\"}}}"},
      {"{\"output\":[1]}", "{\"index\":\"\",\"start\":0,\"size\":0}"},
      // Escaping: quote, backslash and control characters; high bytes unchanged.
      {"{\"index\":\"a\\\"b\\\\c\\nd\\te\\rf\xc3\xa9\"}",
       "{\"index\":\"a\\\"b\\\\c\\nd\\te\\rf\xc3\xa9\",\"start\":0,\"size\":0}"},
      // Not an object, not JSON, too deep.
      {"[{\"index\":\"x\"}]", "(none)"},
      {"index", "(none)"},
      {"", "(none)"},
      {"{\"index\":", "(none)"},
  };
  for (const round_case& c : cases) {
    std::string written = request_round(c.in);
    EXPECT_EQ(written, c.out) << c.in;
    if (written != "(none)") {
      EXPECT_EQ(request_round(written.c_str()), c.again ? c.again : written) << c.in;
    }
  }
  std::string deep = "{\"query\":" + std::string(1001, '[') + std::string(1001, ']') + "}";
  EXPECT_EQ(request_round(deep.c_str()), "(none)");
  EXPECT_TRUE(errors.empty());
}

TEST(JsonSearchRecords, ClearedRequestAndDefaults) {
  text_holder out;
  json_search_request* r = new_json_search_request();
  EXPECT_EQ(r->start, 0);
  EXPECT_EQ(r->size, 0);
  EXPECT_EQ(r->query, nullptr);
  EXPECT_EQ(r->output, nullptr);
  text_holder work;
  json_search_request* read = read_json_search_request(
      "{\"index\":\"p\",\"start\":4,\"size\":7,\"query\":{\"orquery\":[]},\"output\":{\"fields\":[\"a\"]}}", work.s);
  ASSERT_NE(read, nullptr);
  clear_json_search_request(read);
  EXPECT_STREQ(write_json_search_request(read, out.s),
               "{\"index\":\"\",\"start\":0,\"size\":10,\"output\":{\"fields\":[],\"highlight\":{\"fields\":[]}}}");
  EXPECT_EQ(read->query, nullptr);
  clear_json_search_request(r);
  EXPECT_EQ(get_size_json_search_request(r), 10);
  free_json_search_request(read);
  free_json_search_request(r);

  json_output* o = new_json_output();
  EXPECT_STREQ(write_json_output(o, out.s), "{\"fields\":[],\"highlight\":{\"fields\":[],\"tag\":\"em\"}}");
  EXPECT_EQ(get_fields_json_output(nullptr), nullptr);
  EXPECT_EQ(get_highlight_json_output(nullptr), nullptr);
  free_json_output(o);
}

TEST(JsonSearchRecords, HitTextsAndMaps) {
  capture_errors errors;
  text_holder out, work, name, value;
  json_hit* h = new_json_hit();
  EXPECT_STREQ(write_json_hit(h, out.s), "{\"id\":\"\",\"relevance\":0.000000,\"fields\":{},\"highlight\":{}}");
  set_id_json_hit(h, "doc \"1\"");
  set_relevance_json_hit(h, 1.25);
  EXPECT_EQ(set_field_json_hit(h, "title", "old"), 1);
  set_field_json_hit(h, "body", "line\none");
  EXPECT_STREQ(write_json_hit(h, out.s),
               "{\"id\":\"doc \\\"1\\\"\",\"relevance\":1.250000,\"fields\":{\"title\":\"old\","
               "\"body\":\"line\\none\"},\"highlight\":{}}");
  set_field_json_hit(h, "ctl", "\x01\x1f\x7f");
  EXPECT_STREQ(write_json_hit(h, out.s) + 82, "\"ctl\":\"\\u0001\\u001f\x7f\"},\"highlight\":{}}");
  clear_json_hit(h);
  set_id_json_hit(h, "doc \"1\"");
  set_relevance_json_hit(h, 1.25);
  set_field_json_hit(h, "title", "old");
  set_field_json_hit(h, "body", "line\none");
  set_field_json_hit(h, "title", "new");  // keeps its place
  set_highlight_json_hit(h, "title", "<em>new</em>");
  const char* expected =
      "{\"id\":\"doc \\\"1\\\"\",\"relevance\":1.250000,\"fields\":{\"title\":\"new\",\"body\":\"line\\none\"},"
      "\"highlight\":{\"title\":\"<em>new</em>\"}}";
  EXPECT_STREQ(write_json_hit(h, out.s), expected);
  EXPECT_EQ(count_fields_json_hit(h), 2u);
  EXPECT_EQ(count_highlights_json_hit(h), 1u);
  EXPECT_EQ(get_field_json_hit(h, name.s, value.s, 1), 1);
  EXPECT_STREQ(name.s->buf, "body");
  EXPECT_STREQ(value.s->buf, "line\none");
  EXPECT_EQ(get_field_json_hit(h, name.s, value.s, 2), 0);
  EXPECT_EQ(get_highlight_json_hit(h, name.s, value.s, 1), 0);

  json_hit* back = read_json_hit(expected, work.s);
  ASSERT_NE(back, nullptr);
  text_holder again;
  EXPECT_STREQ(write_json_hit(back, again.s), expected);
  free_json_hit(back);

  // Members of the wrong kind keep their defaults; non-string map values are skipped.
  back = read_json_hit("{\"id\":1,\"relevance\":\"2\",\"fields\":{\"a\":1,\"b\":\"x\"},\"highlight\":[]}", work.s);
  ASSERT_NE(back, nullptr);
  EXPECT_STREQ(write_json_hit(back, out.s),
               "{\"id\":\"\",\"relevance\":0.000000,\"fields\":{\"b\":\"x\"},\"highlight\":{}}");
  free_json_hit(back);
  EXPECT_EQ(read_json_hit("[]", work.s), nullptr);
  EXPECT_EQ(read_json_hit("x", work.s), nullptr);

  clear_json_hit(h);
  EXPECT_STREQ(write_json_hit(h, out.s), "{\"id\":\"\",\"relevance\":0.000000,\"fields\":{},\"highlight\":{}}");
  free_json_hit(h);
  EXPECT_TRUE(errors.empty());
}

// The relevance is written as "%f" writes it in the C locale: the exact
// binary value rounded to six decimals, ties to even, the sign of a negative
// zero kept; values the short form cannot take go to the formatter.
TEST(JsonSearchRecords, RelevanceWrittenAsPrintfWritesIt) {
  text_holder out;
  json_hit* h = new_json_hit();
  std::vector<double> values = {0.0, -0.0, 1.25, -1.25, 0.1, 2.0 / 3, 1e-7, -1e-7, 4.9999995e-7, 5e-7,
                                0.0078125,     // 0.007812|5: ties to the even 2
                                0.0234375,     // 0.023437|5: ties up to the even 8
                                -0.0234375, 999999.9999995, 123456789.123456789, 1.7999999999e13, 1.8e13,
                                -1.8e13, 1e15, 1e300, -1e300, 4.9e-324, 2.2250738585072014e-308,
                                1.0 / 0.0, -1.0 / 0.0, 0.0 / 0.0, 9007199254740993.0, 0.5e-6, 1.5e-6, 2.5e-6};
  std::mt19937_64 rng(5);
  for (int i = 0; i < 2000; i++) {
    uint64_t bits = rng();
    double v;
    memcpy(&v, &bits, 8);
    values.push_back(v);                                      // any bit pattern
    values.push_back((double)(int64_t)(rng() % 2000000000) / (double)(UINT64_C(1) << (rng() % 40)));  // binary fractions
    values.push_back((double)(rng() % 100000000000) / 1000000.0);                   // near six decimals
  }
  for (double v : values) {
    set_relevance_json_hit(h, v);
    char expected[400];
    snprintf(expected, sizeof expected, "{\"id\":\"\",\"relevance\":%f,\"fields\":{},\"highlight\":{}}", v);
    ASSERT_STREQ(write_json_hit(h, out.s), expected) << v;
  }
  free_json_hit(h);
}

// Every byte escaped at every place of a text, across the eight-byte steps
// of the writer, and a text written into a buffer with no room to spare.
TEST(JsonSearchRecords, QuotedTextsEscapeEveryByteAnywhere) {
  auto reference = [](const std::string& t) {
    std::string r = "\"";
    for (unsigned char c : t) {
      if (c == '"') r += "\\\"";
      else if (c == '\\') r += "\\\\";
      else if (c == '\n') r += "\\n";
      else if (c == '\t') r += "\\t";
      else if (c == '\r') r += "\\r";
      else if (c < 0x20) {
        char u[8];
        snprintf(u, sizeof u, "\\u%04x", c);
        r += u;
      } else {
        r += (char)c;
      }
    }
    return r + "\"";
  };
  for (uint32_t len : {1u, 7u, 8u, 9u, 16u, 17u, 23u}) {
    for (uint32_t at = 0; at < len; at++) {
      for (uint32_t b = 1; b < 256; b++) {
        std::string t(len, 'a');
        t[at] = (char)b;
        if (at + 1 < len) t[len - 1] = (char)(b ^ 0x80 ? b ^ 0x80 : 1);  // a second special or a high byte
        d_string* out = new_d_string(1);  // grows for every text
        append_fast_d_string(out, "x");
        append_quoted_json_search(out, t.c_str());
        ASSERT_EQ(std::string(out->buf, out->len), "x" + reference(t)) << len << " " << at << " " << b;
        ASSERT_EQ(strlen(out->buf), out->len);
        free_d_string(out);
      }
    }
  }
  // A text taken from the string it is appended to, which grows.
  d_string* out = new_d_string(8);
  set_d_string(out, "a\"b");
  append_quoted_json_search(out, out->buf);
  EXPECT_STREQ(out->buf, "a\"b\"a\\\"b\"");
  free_d_string(out);
  // And one lying past the string's end, where the writing goes.
  out = new_d_string(64);
  set_d_string(out, "ab");
  strcpy(out->buf + 10, "q\"x");
  append_quoted_json_search(out, out->buf + 10);
  EXPECT_STREQ(out->buf, "ab\"q\\\"x\"");
  free_d_string(out);
}

// A hit refilled for one document after another (as a search context does)
// keeps room for one document's texts, whatever their lengths.
TEST(JsonSearchRecords, RefilledHitStaysBounded) {
  json_hit* h = new_json_hit();
  text_holder name, value;
  for (uint32_t n = 0; n < 2000; n++) {
    clear_json_hit(h);
    std::string text(50 + (n * 37) % 400, (char)('a' + n % 26));
    set_field_json_hit(h, "title", text.c_str());
    set_highlight_json_hit(h, "body", text.c_str());
    ASSERT_EQ(get_highlight_json_hit(h, name.s, value.s, 0), 1);
    ASSERT_EQ(value.s->buf, text);
  }
  EXPECT_LT(h->highlight->values->bytes_used, 1000u);
  EXPECT_LT(h->fields->values->bytes_used, 1000u);
  EXPECT_EQ(count_highlights_json_hit(h), 1u);
  free_json_hit(h);
}

// Every text a writer makes is JSON by other readers' standards.
TEST(JsonSearchRecords, WrittenTextsParseElsewhere) {
  text_holder out, work;
  const char* nasty = "q\"b\\s\nl\tt\rr\x01\x1f\x7f\xc3\xa9";
  json_search_request* r = read_json_search_request(
      "{\"index\":\"i\",\"query\":{\"andquery\":[{\"simplequery\":{\"query\":\"a\",\"fields\":[\"f\"]}},"
      "{\"geofilter\":{\"field\":\"g\",\"shape\":1}},{\"rangefilter\":{\"type\":\"int\"}},{}]},"
      "\"output\":{\"highlight\":{\"tag\":\"\"}}}",
      work.s);
  ASSERT_NE(r, nullptr);
  set_d_string(r->index_prefix, nasty);
  json_hit* h = new_json_hit();
  set_id_json_hit(h, nasty);
  set_field_json_hit(h, nasty, nasty);
  std::string texts[] = {write_json_search_request(r, out.s), write_json_hit(h, work.s)};
  free_json_hit(h);
  free_json_search_request(r);
  scratch_dir dir;
  for (const std::string& text : texts) {
#ifdef HAVE_NLOHMANN
    EXPECT_TRUE(nlohmann::json::accept(text)) << text;
#endif
    std::string path = dir.write("t.json", text);
    std::string cmd = "jq -e . < '" + path + "' > /dev/null 2>&1";
    EXPECT_EQ(system(cmd.c_str()), 0) << text;
  }
}

TEST(JsonSearchRecords, ThroughTheEntryTable) {
  using new_fn = void* (*)();
  using add_fn = uint32_t (*)(void*, const char*);
  using count_fn = uint32_t (*)(void*);
  using get_fn = const char* (*)(void*, uint32_t);
  using write_fn = char* (*)(void*, d_string*);
  using read_fn = void* (*)(const char*, d_string*);
  using free_fn = void (*)(void*);
  text_holder out, work;

  // A highlight block's field list answers the string-list operations.
  void* h = slot_fn<new_fn>(2602)();
  EXPECT_EQ(slot_fn<add_fn>(3041)(h, "title"), 0u);
  EXPECT_EQ(slot_fn<add_fn>(3035)(h, "body"), 1u);
  EXPECT_EQ(slot_fn<count_fn>(3039)(h), 2u);
  EXPECT_STREQ(slot_fn<get_fn>(3042)(h, 1), "body");
  EXPECT_STREQ(slot_fn<get_fn>(3042)(h, 2), "");
  EXPECT_STREQ(slot_fn<write_fn>(3040)(h, out.s), "{\"fields\":[\"title\",\"body\"],\"tag\":\"em\"}");
  slot_fn<free_fn>(3038)(h);

  void* r = slot_fn<read_fn>(2988)("{\"index\":\"p\",\"start\":1,\"size\":2,\"output\":{\"fields\":[\"a\"]}}", work.s);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(((const char* (*)(void*))test_entry_table()[3050])(r), "p");
  EXPECT_EQ(((int64_t(*)(void*))test_entry_table()[3053])(r), 1);
  EXPECT_EQ(((int64_t(*)(void*))test_entry_table()[3052])(r), 2);
  void* o = ((void* (*)(void*))test_entry_table()[3051])(r);
  void* fields = ((void* (*)(void*))test_entry_table()[3045])(o);
  EXPECT_STREQ(slot_fn<get_fn>(3036)(fields, 0), "a");
  EXPECT_EQ(((void* (*)(void*))test_entry_table()[3046])(o), nullptr);
  EXPECT_STREQ(slot_fn<write_fn>(3054)(r, out.s),
               "{\"index\":\"p\",\"start\":1,\"size\":2,\"output\":{\"fields\":[\"a\"],\"highlight\":{\"fields\":[]}}}");
  slot_fn<free_fn>(3049)(r);

  void* hit = slot_fn<read_fn>(2987)("{\"id\":\"u\",\"relevance\":0.5}", work.s);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(((double (*)(void*))test_entry_table()[3023])(hit), 0.5);
  EXPECT_STREQ(((const char* (*)(void*))test_entry_table()[3020])(hit), "u");
  slot_fn<free_fn>(3019)(hit);
}

}  // namespace
