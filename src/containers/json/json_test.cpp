/*
 * Checks the JSON reader, writer and value tree against each other with GoogleTest. Text goes
 * through the reader into a tree of json_value, the accessors look into it or change it, and the
 * writer turns it back into text in a d_string the test owns. The reader can also fill a second
 * d_string, the echo, with the input as it took it in. Containers own what is put into them, so a
 * test frees the root once and treats values found inside as borrowed. Every test builds its own
 * values.
 */
#include "containers/json/json.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <math.h>

#include <string>

#include "entry_fixture.h"
#include "base/dstring/d_string.h"

namespace {

using parse_fn = json_value* (*)(const char*, d_string*);
using write_fn = char* (*)(json_value*, d_string*);

// Owns the two buffers a test hands to the reader and the writer. The destructor frees them even
// when a failed ASSERT returns from the test early.
struct Strings {
  d_string* echo = new_d_string(8);
  d_string* out = new_d_string(8);
  ~Strings() {
    free_d_string(echo);
    free_d_string(out);
  }
};

TEST(Json, ReadEchoAndWriteThroughTheEntryTable) {
  Strings s;
  // The functions are fetched by slot number and cast to the signature given here, so a number and
  // its type must be changed together; the compiler can't check that they match.
  auto parse = slot_fn<parse_fn>(2031);
  auto write = slot_fn<write_fn>(2030);
  auto count_members = slot_fn<uint64_t (*)(json_value*)>(2048);
  auto find_key = slot_fn<json_value* (*)(json_value*, const char*)>(2053);
  auto get_kind = slot_fn<int32_t (*)(json_value*)>(2045);
  auto get_kind_other = slot_fn<int32_t (*)(json_value*)>(1613);
  auto count_array = slot_fn<uint64_t (*)(json_value*)>(2033);
  auto get_array = slot_fn<json_value* (*)(json_value*, uint64_t)>(2034);
  auto get_number = slot_fn<double (*)(json_value*)>(2041);
  auto get_boolean = slot_fn<int32_t (*)(json_value*)>(2037);
  auto set_boolean = slot_fn<void (*)(json_value*, int32_t)>(2038);
  auto get_text = slot_fn<char* (*)(json_value*)>(2056);
  auto free_value = slot_fn<void (*)(json_value*)>(2044);

  // The C++ literal holds a backslash and a t, which the reader turns into one tab. The echo
  // expected below therefore has a real tab, has lost the spaces between tokens and keeps 2.5 as
  // it was spelled.
  json_value* v = parse("{\"a\": [1, 2.5, true, null], \"b\": \"x\\ty\"}", s.echo);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(get_kind(v), JSON_OBJECT);
  // Two different slots must give the same kind for the same value.
  EXPECT_EQ(get_kind_other(v), JSON_OBJECT);
  EXPECT_EQ(count_members(v), 2u);
  EXPECT_STREQ(s.echo->buf, "{\"a\":[1,2.5,true,null],\"b\":\"x\ty\"}");
  json_value* a = find_key(v, "a");
  ASSERT_EQ(count_array(a), 4u);
  EXPECT_EQ(get_number(get_array(a, 1)), 2.5);
  EXPECT_EQ(get_kind(get_array(a, 3)), JSON_NULL);
  // Index 4 is one past the last of four elements and gives null.
  EXPECT_EQ(get_array(a, 4), nullptr);
  EXPECT_STREQ(get_text(find_key(v, "b")), "x\ty");
  // The writer formats from the stored double, not from the source text, so 2.5 gains six decimals
  // while the integral 1 has none; the tab is escaped again.
  EXPECT_STREQ(write(v, s.out), "{\"a\":[1,2.500000,true,null],\"b\":\"x\\ty\"}");

  // The shared body stores a boolean by position.
  json_value* t = get_array(a, 2);
  // get_array returned the element itself, not a copy, which is why the change made through t
  // shows up when the whole of v is written again.
  EXPECT_EQ(get_boolean(t), 1);
  set_boolean(t, 0);
  EXPECT_EQ(get_boolean(t), 0);
  EXPECT_STREQ(write(v, s.out), "{\"a\":[1,2.500000,false,null],\"b\":\"x\\ty\"}");

  EXPECT_EQ(write(get_array(a, 0), s.out), nullptr);  // not a container
  EXPECT_EQ(write(nullptr, s.out), nullptr);
  // This also ends the life of a and t, which point into the tree.
  free_value(v);
  free_value(nullptr);
}

TEST(Json, ReaderTable) {
  // Each row gives the input, the text written back from the tree, and the echo. One trailing
  // comma is accepted: "[1,2,]" is written as "[1,2]", while its echo keeps the comma. Text after
  // the closing bracket is ignored, and a top-level string gives no value. Literals such as "\x01"
  // "A" are split because C++ would otherwise take the A as another hex digit.
  struct Case {
    const char* text;
    const char* written;  // null: no value
    const char* echo;
  } cases[] = {
      {"[1,2,]", "[1,2]", "[1,2,]"},
      {"  [ 1 , 2 ]trailing", "[1,2]", "[1,2]"},
      {"{}", "{}", "{}"},
      {"[]", "[]", "[]"},
      {"[1,[]]", "[1,[]]", "[1,[]]"},
      {"{\"k\":{},\"l\":[{}]}", "{\"k\":{},\"l\":[{}]}", "{\"k\":{},\"l\":[{}]}"},
      {"{\"a\":1,}", "{\"a\":1}", "{\"a\":1,}"},
      // \u escapes give the character's UTF-8 bytes; a pair of surrogates is one
      // character, a lone one U+FFFD; a control character comes back whole.
      {"[\"\\u0041B\"]", "[\"AB\"]", "[\"AB\"]"},
      {"[\"\\u00e9\\u20AC\"]", "[\"\xc3\xa9\xe2\x82\xac\"]", "[\"\xc3\xa9\xe2\x82\xac\"]"},
      {"[\"\\ud83d\\ude00!\"]", "[\"\xf0\x9f\x98\x80!\"]", "[\"\xf0\x9f\x98\x80!\"]"},
      {"[\"\\ud83dx\\ude00\"]", "[\"\xef\xbf\xbdx\xef\xbf\xbd\"]", "[\"\xef\xbf\xbdx\xef\xbf\xbd\"]"},
      {"[\"\\u0001A\\u001f\"]", "[\"\\u0001A\\u001f\"]", "[\"\x01" "A\x1f\"]"},
      {"[\"\\u0009\"]", "[\"\\t\"]", "[\"\t\"]"},
      {"[\"a\\u0000b\"]", "[\"a\"]", "[\"a\"]"},
      {"[\"a\\/b\\\\\\\"\"]", "[\"a\\/b\\\\\\\"\"]", "[\"a/b\\\"\"]"},
      {"[\"ab\\x\"]", "[\"ab\"]", "[\"ab\"]"},
      {"[\"ab\\u12G\"]", "[\"ab\"]", "[\"ab\"]"},
      {"[-1.5e3,0,12]", "[-1500,0,12]", "[-1.5e3,0,12]"},
      {"[1e700,-1E530]", "[1e999,-1e999]", "[1e700,-1E530]"},
      {"[false,truex]", nullptr, nullptr},
      {"\n{}", nullptr, nullptr},
      {"[1,,2]", nullptr, nullptr},
      {"[1\t]", nullptr, nullptr},
      {"[1 2]", nullptr, nullptr},
      {"[-]", nullptr, nullptr},
      {"[\"ab\\xc\"]", nullptr, nullptr},
      {"[\"ab\\u12G4\"]", nullptr, nullptr},
      {"{1:2}", nullptr, nullptr},
      {"{\"a\" 1}", nullptr, nullptr},
      {"{\"a\":}", nullptr, nullptr},
      {"\"top\"", nullptr, nullptr},
      {"", nullptr, nullptr},
      // Text that ends early, inside strings and escapes.
      {"[\"a\\", nullptr, nullptr},
      {"[\"\\u12", nullptr, nullptr},
      {"[\"abc", nullptr, nullptr},
      {"[1,", nullptr, nullptr},
      {"{\"a\":1", nullptr, nullptr},
      {"{\"a", nullptr, nullptr},
      {"[tru", nullptr, nullptr},
  };
  Strings s;
  for (const Case& c : cases) {
    // Adds the input text to any failure message in this pass, since all rows share the same
    // checks.
    SCOPED_TRACE(c.text);
    json_value* v = parse_json(c.text, s.echo);
    if (!c.written) {
      EXPECT_EQ(v, nullptr);
      // For rejected input the echo is not compared, so the null in that column is only a filler.
      continue;
    }
    ASSERT_NE(v, nullptr);
    // The same echo buffer serves every row without being cleared here, so an exact match also
    // shows that the reader starts it afresh.
    EXPECT_STREQ(s.echo->buf, c.echo);
    EXPECT_STREQ(write_json(v, s.out), c.written);
    free_json(v);
  }
  // A control character comes back as itself; a NUL ends the stored text.
  json_value* v = parse_json("[\"\\u0001\",\"x\\u0000y\"]", nullptr);
  // A null echo is allowed; the reader then only builds the tree.
  ASSERT_NE(v, nullptr);
  EXPECT_STREQ(get_text_json(get_array_json(v, 0)), "\x01");
  EXPECT_STREQ(get_text_json(get_array_json(v, 1)), "x");
  free_json(v);
}

TEST(Json, DeepNestingGivesNoValue) {
  // Unclosed brackets would be rejected at any depth, so the closed form is tried next: there only
  // the depth can be the reason for a null result.
  std::string deep(100000, '[');
  EXPECT_EQ(parse_json(deep.c_str(), nullptr), nullptr);
  deep += std::string(100000, ']');
  EXPECT_EQ(parse_json(deep.c_str(), nullptr), nullptr);
  // The limit itself is still accepted and one level more is not, which pins the boundary exactly.
  std::string ok = std::string(JSON_MAX_DEPTH, '[') + std::string(JSON_MAX_DEPTH, ']');
  json_value* v = parse_json(ok.c_str(), nullptr);
  ASSERT_NE(v, nullptr);
  free_json(v);
  std::string over = std::string(JSON_MAX_DEPTH + 1, '[') + std::string(JSON_MAX_DEPTH + 1, ']');
  EXPECT_EQ(parse_json(over.c_str(), nullptr), nullptr);
}

// Trees built through the interface may nest deeper than the reader accepts: the
// writer stops there and fails instead of recursing on.
TEST(Json, WriterRefusesTreesDeeperThanTheReaderAccepts) {
  // Tries the last depth that is allowed, the first that is not, and one far beyond it.
  for (uint32_t depth : {JSON_MAX_DEPTH, JSON_MAX_DEPTH + 1, 5000u}) {
    json_value* root = new_array_json();
    json_value* at = root;
    // Starts at 1 because root is already the first level. With depth 3 the loop runs twice and
    // the tree is written as "[[[]]]".
    for (uint32_t i = 1; i < depth; i++) {
      json_value* inner = new_array_json();
      // The outer array takes over inner, so freeing root at the end releases the whole chain.
      append_array_json(at, inner);
      at = inner;
    }
    d_string* out = new_d_string(8);
    char* text = write_json(root, out);
    if (depth <= JSON_MAX_DEPTH) {
      ASSERT_NE(text, nullptr);
      // Each level adds one opening and one closing bracket, so depth 3 gives 6 characters.
      EXPECT_EQ(out->len, 2u * depth);
      json_value* back = parse_json(text, nullptr);  // what the writer gives, the reader takes
      EXPECT_NE(back, nullptr);
      free_json(back);
    } else {
      EXPECT_EQ(text, nullptr) << depth;
      // A failed write must leave the buffer empty, not holding the brackets written before the
      // limit was met.
      EXPECT_EQ(out->len, 0u);
      EXPECT_EQ(write_value_json(root, out), nullptr);
    }
    free_d_string(out);
    free_json(root);
  }
}

// Freeing takes no stack per level: 300,000 nested containers, objects and
// arrays taking turns, each also holding siblings (a string, a number, a
// container key) before and after the way down. ASan's leak check sees every
// value given back.
TEST(Json, FreeingDeepTreesTakesNoStack) {
  json_value* root = new_object_json();
  json_value* at = root;
  for (uint32_t i = 0; i < 300000; i++) {
    // The root is an object and i = 0 gives an array, so the kinds alternate all the way down and
    // both release paths are taken in turn.
    json_value* inner = i % 2 ? new_object_json() : new_array_json();
    ASSERT_NE(inner, nullptr);
    if (get_kind_json(at) == JSON_OBJECT) {
      json_value* key = new_string_json();
      set_text_json(key, "k");
      add_member_json(at, new_array_json(), new_number_json());  // a container as key
      // This member sits between two others, so the release has to come back for the remaining
      // sibling after going down through inner.
      add_member_json(at, key, inner);
      set_key_json(at, "after", new_string_json());
    } else {
      append_array_json(at, new_null_json());
      append_array_json(at, inner);
      append_array_json(at, new_object_json());
    }
    at = inner;
  }
  free_json(root);
  // The kind-specific releases take a tree too.
  json_value* a = new_array_json();
  append_array_json(a, new_object_json());
  free_array_json(a);
  json_value* o = new_object_json();
  set_key_json(o, "x", new_array_json());
  free_object_json(o);
}

TEST(Json, WriterTable) {
  // Integral values within the signed 32-bit range are written without decimals, others with six:
  // 2147483647 stays as it is, 2147483648 becomes "2147483648.000000". A null text marks a value
  // whose many digits are not compared.
  struct NumberCase {
    double value;
    const char* text;
  } numbers[] = {
      {3, "3"}, {0.5, "0.500000"}, {3000000000.0, "3000000000.000000"}, {-2147483648.0, "-2147483648"},
      {2147483647.0, "2147483647"}, {2147483648.0, "2147483648.000000"}, {-1e300, nullptr},
      // Written so that the reader takes them back (an infinity) or as JSON has it (a NaN).
      {INFINITY, "1e999"}, {-INFINITY, "-1e999"}, {NAN, "null"},
  };
  Strings s;
  json_value* n = new_number_json();
  // A new number value starts at 0.
  EXPECT_STREQ(write_value_json(n, s.out), "0");
  for (const NumberCase& c : numbers) {
    set_number_json(n, c.value);
    std::string got = write_value_json(n, s.out);
    if (c.text) {
      EXPECT_EQ(got, c.text);
    }
    else EXPECT_EQ(got.substr(got.size() - 7), ".000000");
  }
  // A host locale with a decimal comma changes nothing.
  const char* old = setlocale(LC_NUMERIC, nullptr);
  // Copied because a later setlocale call may overwrite the string that the query returned.
  std::string saved = old ? old : "C";
  // setlocale returns null when the host doesn't have this locale, and the block is then skipped
  // without a failure.
  if (setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
    set_number_json(n, 0.5);
    EXPECT_STREQ(write_value_json(n, s.out), "0.500000");
    json_value* v = parse_json("[2.5]", nullptr);
    EXPECT_EQ(get_number_json(get_array_json(v, 0)), 2.5);
    free_json(v);
    // The locale is process-wide, so it has to be put back before other tests run.
    setlocale(LC_NUMERIC, saved.c_str());
  }
  free_json(n);

  struct StringCase {
    const char* text;
    const char* written;
  } strings[] = {
      {"\x01" "A", "\"\\u0001A\""},
      {"\x1f", "\"\\u001f\""},
      {"a\"b\\c/d", "\"a\\\"b\\\\c\\/d\""},
      {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
      {"\xc3\xa9", "\"\xc3\xa9\""},
      {"", "\"\""},
  };
  json_value* str = new_string_json();
  for (const StringCase& c : strings) {
    set_text_json(str, c.text);
    EXPECT_STREQ(write_value_json(str, s.out), c.written) << c.text;
  }
  free_json(str);

  json_value* b = new_boolean_json();
  EXPECT_STREQ(write_value_json(b, s.out), "false");
  free_scalar_json(b);
  json_value* nul = new_null_json();
  EXPECT_STREQ(write_value_json(nul, s.out), "null");
  free_json(nul);
}

TEST(Json, NumbersAsIntegers) {
  // The expected values fit adding 0.5 and cutting toward zero: 2.5 gives 3, and -2.7 gives -2.2
  // and then -2, where rounding to nearest would give -3. Values out of range stop at the int64_t
  // limits, and a NaN gives 0.
  struct Case {
    double value;
    int64_t expected;
  } cases[] = {{2.5, 3}, {-2.7, -2}, {0, 0}, {1e300, INT64_MAX}, {-1e300, INT64_MIN}, {NAN, 0}};
  json_value* n = new_number_json();
  for (const Case& c : cases) {
    set_number_json(n, c.value);
    EXPECT_EQ(get_int_json(n), c.expected) << c.value;
  }
  free_json(n);
  EXPECT_EQ(get_int_json(nullptr), 0);
  EXPECT_EQ(get_number_json(nullptr), 0.0);
  // A missing value gives -1, which keeps it apart from false, which is 0.
  EXPECT_EQ(get_boolean_json(nullptr), -1);
  EXPECT_EQ(get_kind_json(nullptr), 0);
  EXPECT_EQ(get_text_json(nullptr), nullptr);
  EXPECT_EQ(count_array_json(nullptr), 0u);
  EXPECT_EQ(count_members_json(nullptr), 0u);
}

TEST(Json, MembersAndKeys) {
  Strings s;
  json_value* o = new_object_json();
  json_value* one = new_number_json();
  set_number_json(one, 1);
  set_key_json(o, "k", one);
  json_value* two = new_number_json();
  set_number_json(two, 2);
  // From here on one must not be used any more.
  set_key_json(o, "k", two);  // frees the old value
  EXPECT_EQ(count_members_json(o), 1u);
  EXPECT_EQ(find_key_json(o, "k"), two);

  json_value* key = new_string_json();
  set_text_json(key, "k");
  json_value* three = new_number_json();
  set_number_json(three, 3);
  add_member_json(o, key, three);  // a second member with the same key
  EXPECT_EQ(count_members_json(o), 2u);
  // Lookup goes by the text of the key and returns the first match in member order, so three stays
  // hidden behind two.
  EXPECT_EQ(find_member_json(o, key), two);

  json_value* probe = new_string_json();
  set_text_json(probe, "k");
  json_value* four = new_number_json();
  set_number_json(four, 4);
  set_member_json(o, probe, four);  // replaces the first; the key stays ours
  EXPECT_EQ(find_key_json(o, "k"), four);
  // The replacement left probe with the test, so it can be renamed and used for a second call.
  // That call appends, after which probe belongs to o and must not be freed here.
  set_text_json(probe, "new");
  json_value* five = new_boolean_json();
  set_member_json(o, probe, five);  // appended; the object takes the key
  EXPECT_EQ(count_members_json(o), 3u);

  json_value *k = nullptr, *v = nullptr;
  // 0 means the member was found and 1 that it was not. Indexes count from 0 in the order of
  // insertion, so index 2 is the member just appended.
  EXPECT_EQ(get_member_json(o, &k, &v, 2), 0);
  EXPECT_EQ(k, probe);
  EXPECT_EQ(v, five);
  EXPECT_EQ(get_member_json(o, &k, &v, 3), 1);
  EXPECT_EQ(get_member_json(nullptr, &k, &v, 0), 1);
  EXPECT_EQ(find_key_json(o, "none"), nullptr);

  // Containers grow past their first ten entries.
  json_value* arr = new_array_json();
  for (int i = 0; i < 25; i++) {
    json_value* n = new_number_json();
    set_number_json(n, i);
    append_array_json(arr, n);
  }
  set_key_json(o, "arr", arr);
  EXPECT_EQ(count_array_json(arr), 25u);
  EXPECT_EQ(get_number_json(get_array_json(arr, 24)), 24);
  std::string written = write_json(o, s.out);
  // The prefix shows that the replaced member kept its first place and that both "k" members are
  // written.
  EXPECT_EQ(written.substr(0, 39), "{\"k\":4,\"k\":3,\"new\":false,\"arr\":[0,1,2,3");

  // What the writer writes reads back to the same text.
  json_value* again = parse_json(written.c_str(), s.echo);
  // The reader must keep duplicate keys as separate members too, or the text compared below would
  // lose one "k".
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(std::string(write_json(again, s.out)), written);
  free_json(again);

  // A key that is not a string value is written as an empty key and never found.
  json_value* odd = new_object_json();
  add_member_json(odd, new_number_json(), new_null_json());
  EXPECT_STREQ(write_json(odd, s.out), "{\"\":null}");
  // Although the key is written as "", looking up an empty string must not match it.
  EXPECT_EQ(find_key_json(odd, ""), nullptr);
  free_json(odd);

  set_kind_json(nullptr, 3);
  EXPECT_EQ(get_kind_json(o), JSON_OBJECT);
  // Releases the keys and values that o took over, among them key, probe and arr.
  free_json(o);
}

}  // namespace
