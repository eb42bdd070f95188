// The option parser through the entry table, as the index tool calls it, the
// option set read back through the string map's slots.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "search/index/doc_reader/doc_reader_settings.h"
#include "search/serve/tool_options/tool_line_test_util.h"
#include "search/serve/tool_options/tool_options.h"
#include "entry_fixture.h"
#include "containers/string_map/string_map.h"
#include "search/qa/router/qis_router_inexact.h"
#include "test_support.h"

namespace {

using pairs = std::vector<std::pair<std::string, std::string>>;

// Each pointer takes its type from a declared function and its target from a numbered slot of the
// entry table. The number and the decltype belong together: changing one without the other would
// call a function through the wrong signature.
struct parser_slots {
  decltype(&parse_options_qix) parse = slot_fn<decltype(&parse_options_qix)>(2643);
  decltype(&new_string_map) make = slot_fn<decltype(&new_string_map)>(18);
  decltype(&get_key_string_map) key = slot_fn<decltype(&get_key_string_map)>(23);
  decltype(&release_string_map) release = slot_fn<decltype(&release_string_map)>(24);
  decltype(&find_value_string_map) find = slot_fn<decltype(&find_value_string_map)>(25);
  decltype(&get_value_string_map) value = slot_fn<decltype(&get_value_string_map)>(26);
};

// Every (key, value) of the set, in the order the keys were first stored.
pairs contents(parser_slots& s, string_map* m) {
  // Keys are read by position and each value is then looked up by its key, so the result checks
  // the order of the set and its lookup together.
  pairs out;
  for (uint32_t i = 0; i < m->count; i++) {
    const char* k = s.key(m, i);
    const char* v = s.find(k, m);
    // Building a std::string from a null pointer is undefined, so a key without a value becomes a
    // visible marker that fails the comparison.
    out.emplace_back(k, v ? v : "(absent)");
  }
  return out;
}

// The stored pairs are compared for failing lines too, because the parser keeps what it stored
// before it stopped. Order counts: a key stored again keeps its first place, which is why
// number_of_preprocessor_plugins, already "2", stands before the keys of plug-in 1.
struct parse_case {
  tool_line line;
  int32_t result;
  pairs stored;
};

class OptionParser : public ::testing::Test {
 protected:
  // These three settings live outside the option set and outlast it, so they are put back after
  // each test. Otherwise a value set by one test would reach the next.
  void TearDown() override {
    set_preserve_flatsite_tags(0);
    set_boolean_term_separator(';');
    set_inexact_qis_router(0);
  }
  parser_slots s;
};

TEST_F(OptionParser, StoresEachOptionAsItsRowSays) {
  // Some rows rest on arithmetic. "-vsvr 1073741824" asks for 2147483648 words, which a 32-bit
  // product could not hold; in 64 bits it simply exceeds the words that remain and is refused.
  // "-bes_host" before the first "-bes" is stored under server -1, and two "-bes" leave
  // "-bes_max_servers" at 1, the highest server number and not their count. A plug-in without its
  // command line keeps its extension keys but does not raise number_of_preprocessor_plugins.
  const std::vector<parse_case> cases = {
      {{}, 1, {}},
      {{"-prefix"}, 0, {}},
      {{"-prefix", "idx"}, 1, {{"-prefix", "idx"}}},
      {{"-prefix", "a", "-prefix", "b"}, 1, {{"-prefix", "b"}}},
      // The parser does not look at a value's first byte.
      {{"-prefix", "-list", "-build"}, 1, {{"-prefix", "-list"}, {"-build", "-"}}},
      {{"--help"}, 1, {{"-h", "-"}}},
      {{"-h"}, 1, {{"-h", "-"}}},
      {{"-frobnicate", "-prefix", "p", "stray"}, 1, {{"-prefix", "p"}}},
      {{"-multi_prefix", "2", "a", "b"}, 1, {{"-multi_prefix", "2 a b"}}},
      {{"-multi_prefix", "02", "a", "b", "-query"}, 1, {{"-multi_prefix", "02 a b"}, {"-query", "-"}}},
      {{"-multi_prefix", "2", "a"}, 0, {}},
      {{"-multi_prefix", "0", "a", "b"}, 0, {}},
      {{"-multi_prefix", "-1", "a", "b"}, 0, {}},
      {{"-multi_prefix", "5", "a", "b"}, 0, {}},
      {{"-multi_prefix", "2147483647", "a", "b"}, 0, {}},
      {{"-multi_prefix"}, 0, {}},
      {{"-vsvr", "2", "h1", "1", "h2", "2"}, 1, {{"-vsvr", "2 h1 1 h2 2"}}},
      {{"-vsvr", "2", "h1", "1", "h2"}, 0, {}},
      {{"-vsvr", "0", "h1", "1"}, 0, {}},
      {{"-vsvr", "-1", "h1", "1"}, 0, {}},
      {{"-vsvr", "5", "h1", "1"}, 0, {}},
      {{"-vsvr", "1073741824", "h1", "1"}, 0, {}},
      {{"-main_aux_prefix", "m", "a"}, 1, {{"-main_aux_prefix", " m a"}}},
      {{"-multi_prefix", "1", "x", "-main_builder_prefix", "m", "a"},
       1,
       {{"-multi_prefix", "1 x"}, {"-main_builder_prefix", " m a"}}},
      {{"-main_aux_prefix", "m"}, 0, {}},
      {{"-ext", "txt", "txt", "html", "html", "-prefix", "x"},
       1,
       {{"-ext", "txt txt html html "}, {"-prefix", "x"}}},
      {{"-ext", "-prefix", "x"}, 1, {{"-ext", ""}, {"-prefix", "x"}}},
      {{"-ext"}, 0, {}},
      {{"-preprocessor_plugin", "txt", ";", "cmd one", "-preprocessor_plugin", "htm", "html", ";", "cmd2"},
       1,
       {{"preprocessor_plugin_0_ext_0", "txt"},
        {"preprocessor_plugin_0_number_of_exts", "1"},
        {"preprocessor_plugin_0_command_line", "cmd one"},
        {"number_of_preprocessor_plugins", "2"},
        {"preprocessor_plugin_1_ext_0", "htm"},
        {"preprocessor_plugin_1_ext_1", "html"},
        {"preprocessor_plugin_1_number_of_exts", "2"},
        {"preprocessor_plugin_1_command_line", "cmd2"}}},
      {{"-preprocessor_plugin", "txt", "htm"},
       0,
       {{"preprocessor_plugin_0_ext_0", "txt"},
        {"preprocessor_plugin_0_ext_1", "htm"},
        {"preprocessor_plugin_0_number_of_exts", "2"}}},
      {{"-preprocessor_plugin", "txt", ";"},
       0,
       {{"preprocessor_plugin_0_ext_0", "txt"}, {"preprocessor_plugin_0_number_of_exts", "1"}}},
      {{"-phrase_recognizer", "en", "f1", "-phrase_recognizer", "fr", "f2"},
       1,
       {{"phrase_recognizer_language_0", "en"},
        {"phrase_recognizer_filename_0", "f1"},
        {"number_of_phrase_recognizers", "2"},
        {"phrase_recognizer_language_1", "fr"},
        {"phrase_recognizer_filename_1", "f2"}}},
      {{"-phrase_recognizer", "en"}, 0, {}},
      {{"-union_wildcard_expander", "a", "b"},
       1,
       {{"-expo1", "a"}, {"-expo2", "b"}, {"-union_wildcard_expander", "-"}}},
      {{"-union_wildcard_expander", "a"}, 0, {}},
      {{"-bes_host", "z", "-bes", "-bes_host", "a", "-bes_qs_port", "7001", "-bes", "-bes_host", "b",
        "-bes_max_segments", "4"},
       1,
       {{"-bes_-1_host", "z"},
        {"-bes_max_servers", "1"},
        {"-bes_0_host", "a"},
        {"-bes_0_qs_port", "7001"},
        {"-bes_1_host", "b"},
        {"-bes_1_max_segments", "4"}}},
      {{"-bes", "-bes_prefix"}, 0, {{"-bes_max_servers", "0"}}},
      // Kept apart from the scan: these two store their value.
      {{"-match_wildcard_expander", "w", "-protocol", "p"}, 1, {{"-match_wildcard_expander", "w"}, {"-protocol", "p"}}},
      {{"-builder", "b", "-listen_address", "127.0.0.1"}, 1, {{"-builder", "b"}, {"-listen_address", "127.0.0.1"}}},
      {{"-op", "-query"}, 1, {{"-query", "-"}}},
  };
  for (const parse_case& c : cases) {
    // Adds the command line to each failure message, since all rows share the same assertions.
    SCOPED_TRACE(c.line.text());
    capture_errors errors;
    // A new set for each row, so that neither keys nor the counters kept in the set carry over
    // from the row before.
    string_map* m = s.make();
    EXPECT_EQ(s.parse(m, c.line.argc, c.line.argv.get()), c.result);
    EXPECT_EQ(contents(s, m), c.stored);
    d_string_holder v;
    // Reads the values a second way, through the slot that copies into a string and returns 1 when
    // the key is found. One holder serves all the keys, so each read has to replace the text of
    // the last.
    for (const auto& [key, value] : c.stored) {
      EXPECT_EQ(s.value(v.s, key.c_str(), m), 1) << key;
      EXPECT_EQ(v.text(), value) << key;
    }
    // Holds for the failing rows as well: a line with missing arguments is reported by the result
    // 0 alone, without a logged error.
    EXPECT_TRUE(errors.empty());
    s.release(m, 0);
  }
}

TEST_F(OptionParser, ProcessWideSettingsGoToTheirOwnersNotTheSet) {
  string_map* m = s.make();
  // The values carry extra characters on purpose. Only the first byte of "|x" becomes the
  // separator, and " 1z" is read as the number 1 despite the blank before it and the letter after
  // it.
  tool_line line{"-boolean_term_separator", "|x", "-preserve_flatsite_tags", " 1z", "-qis_allow_inexact_matches"};
  EXPECT_EQ(s.parse(m, line.argc, line.argv.get()), 1);
  // All five words were consumed, yet none of them left a key in the set.
  EXPECT_EQ(m->count, 0u);
  EXPECT_EQ(get_boolean_term_separator(), '|');
  EXPECT_EQ(get_preserve_flatsite_tags(), 1);
  EXPECT_EQ(get_inexact_qis_router(), 1);
  // Each one lacking its value ends the parse and changes nothing.
  for (const char* option : {"-boolean_term_separator", "-preserve_flatsite_tags"}) {
    // The option is the last word, so the parser finds no value after it and returns 0 before it
    // calls the setter.
    tool_line cut{option};
    EXPECT_EQ(s.parse(m, cut.argc, cut.argv.get()), 0) << option;
  }
  // Still the values from the first line, which shows that the failed parses did not reset them.
  EXPECT_EQ(get_boolean_term_separator(), '|');
  EXPECT_EQ(get_preserve_flatsite_tags(), 1);
  s.release(m, 0);
}

// Plug-ins and phrase recognisers are numbered from counts stored in the set. The first line
// leaves both at "1", so the second line stores its entries under number 1 and raises the counts
// to "2".
TEST_F(OptionParser, ASecondParseAddsToTheSetAndGoesOnCounting) {
  string_map* m = s.make();
  tool_line first{"-preprocessor_plugin", "txt", ";", "c0", "-phrase_recognizer", "en", "f", "-bes", "-prefix", "a"};
  tool_line second{"-preprocessor_plugin", "xml", ";", "c1", "-phrase_recognizer", "de", "g", "-bes", "-bes_host", "h"};
  EXPECT_EQ(s.parse(m, first.argc, first.argv.get()), 1);
  EXPECT_EQ(s.parse(m, second.argc, second.argv.get()), 1);
  EXPECT_STREQ(s.find("number_of_preprocessor_plugins", m), "2");
  EXPECT_STREQ(s.find("preprocessor_plugin_1_ext_0", m), "xml");
  EXPECT_STREQ(s.find("number_of_phrase_recognizers", m), "2");
  EXPECT_STREQ(s.find("phrase_recognizer_language_1", m), "de");
  // The server counter belongs to one call: it starts again at -1.
  EXPECT_STREQ(s.find("-bes_max_servers", m), "0");
  // Had the first call opened more servers, their keys would remain; here both calls open server
  // 0, and the host given in the second is stored for it.
  EXPECT_STREQ(s.find("-bes_0_host", m), "h");
  // The second line does not mention "-prefix", so the value from the first call stays.
  EXPECT_STREQ(s.find("-prefix", m), "a");
  s.release(m, 0);
}

TEST_F(OptionParser, ACounterAtItsLimitWrapsWithoutOverflow) {
  string_map* m = s.make();
  // Seeds the count directly, as if 2147483647 recognisers had been stored, to reach the limit
  // with a single option.
  set_value_string_map(m, "number_of_phrase_recognizers", "2147483647");
  tool_line line{"-phrase_recognizer", "en", "f"};
  EXPECT_EQ(s.parse(m, line.argc, line.argv.get()), 1);
  EXPECT_STREQ(s.find("phrase_recognizer_language_2147483647", m), "en");
  // The key is formed with the old count, 2147483647. The next one is added as unsigned, giving
  // 2147483648, and converted back to 32-bit signed it is stored as -2147483648.
  EXPECT_STREQ(s.find("number_of_phrase_recognizers", m), "-2147483648");
  s.release(m, 0);
}

// A count below 2 leaves no word after the program name, so the parser returns 1 at once without
// reading argv. Zero and a negative count take the same path, and an empty line is a success and
// not an error.
TEST_F(OptionParser, FewerThanTwoArgumentsStoreNothing) {
  string_map* m = s.make();
  tool_line none{};
  EXPECT_EQ(s.parse(m, 0, none.argv.get()), 1);
  EXPECT_EQ(s.parse(m, -5, none.argv.get()), 1);
  EXPECT_EQ(m->count, 0u);
  s.release(m, 0);
}

}  // namespace
