#include "rules/rule_build/li_dependencies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "containers/hash/hash_string.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "tokenizers/charset/charset_tkize.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

typedef li_dependencies* (*new_fn)(void);
typedef li_dependencies* (*build_fn)(const char*, li_builder_callback);
typedef uint32_t (*get_fn)(d_string*, const char*, li_dependencies*);
typedef uint32_t (*list_fn)(d_string*, li_dependencies*);
typedef int32_t (*clear_fn)(li_dependencies*);
typedef void (*free_fn)(li_dependencies*, uint32_t);

const char* const NO_TOKENIZER = "valid ruxo tokenizer is needed to compute dependencies";

std::vector<std::string>& messages() {
  static std::vector<std::string> m;
  return m;
}
void collect(const char* text) { messages().push_back(text); }

// Blanks, quotes, commas, parentheses and '{' separate; '}' is a token of its
// own, so "_per{ab}" gives three tokens and "_c{Wheel}" gives "Wheel".
std::string rule_tokenizer(const scratch_dir& dir) {
  std::string seq = dir.write("rule_seq.txt", "20,0\n09,0\n22,0\n2C,0\n28,0\n29,0\n7B,0\n7D,1\n");
  charset_tkize* c = init_from_file_charset_utf8_tkize(seq.c_str());
  EXPECT_NE(c, nullptr);
  tokenizer_o* t = new_charset_tkize_tokenizer_o(c);
  std::string path = dir.file("rules.tok");
  EXPECT_EQ(save_tokenizer_o(path.c_str(), t), 1);
  free_tokenizer_o(t, t->owner);
  return path;
}

// Splits at blanks only: "_per{ab}" is one token, which the self-test reports.
std::string blank_tokenizer(const scratch_dir& dir) {
  tokenizer_o* t = new_charset_from_str_tokenizer_o("[^ \t]");
  std::string path = dir.file("blank.tok");
  EXPECT_EQ(save_tokenizer_o(path.c_str(), t), 1);
  free_tokenizer_o(t, t->owner);
  return path;
}

// Rule lines after the header. Concept numbers follow first mention:
// Vehicle 0, Car 1, Truck 2, Wheel 3, Engine 4, drives 5, Driver 6, Lead 7,
// Odd 8, pair 9, Self 10.
const char* const RULES =
    "\n"
    "CONCEPT:Vehicle:Car Truck\n"
    "CONCEPT_RULE:Car:(AND, \"_c{Wheel}\", \"_c{Engine}\")\n"
    "C_CONCEPT:Truck:Wheel _c{Engine} Wheel\n"
    "CLASSIFIER:Wheel:wheel Car\n"
    "REGEX:Engine:engine[0-9]+ Truck\n"
    "CONCEPT:Car:Engine Wheel unrelated\n"
    "# CONCEPT:Ghost:Car\n"
    " CONCEPT:Blank:Car\n"
    "\tCONCEPT:Tabbed:Car\n"
    "PREDICATE_RULE:drives(x,y):(AND, \"_x{Driver}\", \"_y{Vehicle}\")\n"
    "CONCEPT:Driver:person\n"
    "CONCEPT:Lead:PRIORITY=5:Vehicle\n"
    "CONCEPT:Odd:PRIORITY=Car Truck\n"
    "SEQUENCE:pair(a):PRIORITY=3:Vehicle Driver\n"
    "CONCEPT:Self:Self Car # Truck\n"
    "CLASSIFIER:Empty:\n"
    "RULE:x:Car\n"
    "concept:Lower:Car\n"
    "CONCEPT:NoBody\n";

const char* const DEPENDENCY_LIST =
    "Vehicle: Car, Truck\n"
    "Car: Wheel, Engine\n"
    "Truck: Wheel, Engine\n"
    "Wheel: \n"
    "Engine: \n"
    "drives: Driver, Vehicle\n"
    "Driver: \n"
    "Lead: Vehicle\n"
    "Odd: \n"
    "pair: Vehicle, Driver\n"
    "Self: Self, Car, Truck\n";

const char* const DEPENDENT_LIST =
    "Vehicle:drives, Lead, pair\n"
    "Car:Vehicle, Self\n"
    "Truck:Vehicle, Self\n"
    "Wheel:Car, Truck\n"
    "Engine:Car, Truck\n"
    "drives:\n"
    "Driver:drives, pair\n"
    "Lead:\n"
    "Odd:\n"
    "pair:\n"
    "Self:Self\n";

struct Dependencies : ::testing::Test {
  capture_errors errors;
  scratch_dir dir;
  d_string_holder out;
  li_dependencies* t = nullptr;
  void SetUp() override { messages().clear(); }
  void TearDown() override {
    if (t) slot_fn<free_fn>(2196)(t, t->owner);
  }
  li_dependencies* build(const std::string& text, li_builder_callback cb = collect) {
    std::string path = dir.write("rules.txt", text);
    return slot_fn<build_fn>(2089)(path.c_str(), cb);
  }
  std::string dependencies(const char* name, uint32_t* n) {
    *n = slot_fn<get_fn>(2142)(out.s, name, t);
    return out.text();
  }
  std::string dependents(const char* name, uint32_t* n) {
    *n = slot_fn<get_fn>(2143)(out.s, name, t);
    return out.text();
  }
};

// The header ends at its first '#' line; the last "tokenizer:" line counts,
// so the missing file named first is never loaded.
TEST_F(Dependencies, RuleFileGivesUsesAndUsersThroughTheEntryTable) {
  std::string header = "tokenizer:" + dir.file("missing.tok") + "\ntokenizer:" + rule_tokenizer(dir) +
                       "\nconcept:ignored\n# end of header\n";
  t = build(header + RULES);
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(messages().empty()) << messages()[0];
  EXPECT_TRUE(errors.empty()) << errors[0].second;

  struct row {
    const char* name;
    uint32_t nb_dependencies;
    const char* dependencies;
    uint32_t nb_dependents;
    const char* dependents;
  } rows[] = {
      // A body naming a concept defined further down counts; a second mention
      // in the same or another rule of the concept adds nothing.
      {"Car", 2, "Wheel, Engine", 2, "Vehicle, Self"},
      {"Truck", 2, "Wheel, Engine", 2, "Vehicle, Self"},
      {"drives", 2, "Driver, Vehicle", 0, ""},
      // Classifier and regex concepts use nothing (their definitions are not
      // rule texts) but are used by others.
      {"Wheel", 0, "", 2, "Car, Truck"},
      {"Engine", 0, "", 2, "Car, Truck"},
      // "PRIORITY=n:" is not part of the rule text; without ':' all of it goes.
      {"Lead", 1, "Vehicle", 0, ""},
      {"Odd", 0, "", 0, ""},
      {"pair", 2, "Vehicle, Driver", 0, ""},
      // A concept may use itself; '#' inside a line is rule text.
      {"Self", 3, "Self, Car, Truck", 1, "Self"},
      // Skipped lines define nothing: comments, blank-started lines, unknown
      // keys, an empty classifier definition, a header without a body.
      {"Ghost", 0, "", 0, ""},
      {"Blank", 0, "", 0, ""},
      {"Tabbed", 0, "", 0, ""},
      {"Empty", 0, "", 0, ""},
      {"x", 0, "", 0, ""},
      {"Lower", 0, "", 0, ""},
      {"NoBody", 0, "", 0, ""},
      {"person", 0, "", 0, ""},
      {"", 0, "", 0, ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    uint32_t n = 0;
    EXPECT_EQ(dependencies(r.name, &n), r.dependencies);
    EXPECT_EQ(n, r.nb_dependencies);
    EXPECT_EQ(dependents(r.name, &n), r.dependents);
    EXPECT_EQ(n, r.nb_dependents);
  }

  EXPECT_EQ(slot_fn<list_fn>(2144)(out.s, t), 11u);
  EXPECT_EQ(out.text(), DEPENDENCY_LIST);
  EXPECT_EQ(slot_fn<list_fn>(2145)(out.s, t), 11u);
  EXPECT_EQ(out.text(), DEPENDENT_LIST);

  // Without an output string nothing is written; the whole-table listings
  // still give the number of concepts.
  set_d_string(out.s, "kept");
  EXPECT_EQ(slot_fn<get_fn>(2142)(nullptr, "Car", t), 0u);
  EXPECT_EQ(slot_fn<get_fn>(2143)(nullptr, "Car", t), 0u);
  EXPECT_EQ(slot_fn<list_fn>(2144)(nullptr, t), 11u);
  EXPECT_EQ(slot_fn<list_fn>(2145)(nullptr, t), 11u);
  EXPECT_EQ(out.text(), "kept");

  // An unknown name empties what the output held.
  uint32_t n = 7;
  EXPECT_EQ(dependencies("Nothing", &n), "");
  EXPECT_EQ(n, 0u);

  // Emptied: no names, no concepts; the table can be listed and filled again.
  EXPECT_EQ(slot_fn<clear_fn>(2195)(t), 0);
  EXPECT_EQ(t->nb_concepts, 0u);
  EXPECT_EQ(t->name_bytes, 0u);
  EXPECT_EQ(slot_fn<list_fn>(2144)(out.s, t), 0u);
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(dependencies("Car", &n), "");
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(dependents("Wheel", &n), "");
  EXPECT_EQ(n, 0u);
}

TEST_F(Dependencies, NamesAreStoredOnceInOrderOfFirstMention) {
  t = build("tokenizer:" + rule_tokenizer(dir) + "\n\n" + RULES);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->nb_concepts, 11u);
  const char* expected[] = {"Vehicle", "Car", "Truck", "Wheel", "Engine", "drives",
                            "Driver",  "Lead", "Odd",  "pair",  "Self"};
  uint32_t bytes = 0;
  for (uint32_t i = 0; i < 11; i++) {
    SCOPED_TRACE(expected[i]);
    EXPECT_EQ(find_hash_string(expected[i], t->names), i);
    int32_t offset = get_int_array(t->name_offsets, i);
    EXPECT_EQ((uint32_t)offset, bytes);
    EXPECT_STREQ(t->name_buffer->buf + offset, expected[i]);
    bytes += (uint32_t)strlen(expected[i]) + 1;
  }
  EXPECT_EQ(t->name_bytes, bytes);
}

// Rule texts and names are taken whole however long the line is.
TEST_F(Dependencies, LongLinesAreReadWhole) {
  std::string filler(200000, 'z');
  std::string long_name(200000, 'y');
  std::string rules = "CONCEPT:Long:" + filler + " Short " + filler + " Other\n"
                      "CONCEPT:" + long_name + ":Short\n"
                      "CONCEPT:Short:x\nCONCEPT:Other:y\n";
  t = build("tokenizer:" + rule_tokenizer(dir) + "\n#\n" + rules);
  ASSERT_NE(t, nullptr);
  uint32_t n = 0;
  EXPECT_EQ(dependencies("Long", &n), "Short, Other");
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(dependencies(long_name.c_str(), &n), "Short");
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(slot_fn<list_fn>(2144)(nullptr, t), 4u);
}

// Without a usable tokenizer the table still names every concept, with no
// dependencies; the message goes to the callback, else to the error handler.
TEST_F(Dependencies, WithoutTokenizerEveryConceptIsListedAlone) {
  struct row {
    const char* what;
    std::string header;
    bool callback;
  } rows[] = {
      {"no tokenizer line", "concept:x\n\n", true},
      {"header of a comment only", "# rules\n", true},
      {"last tokenizer line names a missing file",
       "tokenizer:" + rule_tokenizer(dir) + "\ntokenizer:" + dir.file("missing.tok") + "\n\n", true},
      {"no callback", "\n", false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    messages().clear();
    errors.clear();
    li_dependencies* d = build(r.header + "CONCEPT:A:B\nCONCEPT:B:A\n", r.callback ? collect : nullptr);
    ASSERT_NE(d, nullptr);
    t = d;
    EXPECT_EQ(slot_fn<list_fn>(2144)(out.s, d), 2u);
    EXPECT_EQ(out.text(), "A: \nB: \n");
    EXPECT_EQ(slot_fn<list_fn>(2145)(out.s, d), 2u);
    EXPECT_EQ(out.text(), "A:\nB:\n");
    if (r.callback) {
      ASSERT_EQ(messages().size(), 1u);
      EXPECT_EQ(messages()[0], NO_TOKENIZER);
    } else {
      EXPECT_TRUE(messages().empty());
      ASSERT_FALSE(errors.empty());
      EXPECT_EQ(errors[errors.size() - 1].first, ERR_ERROR);
      EXPECT_EQ(errors[errors.size() - 1].second, NO_TOKENIZER);
    }
    slot_fn<free_fn>(2196)(d, d->owner);
    t = nullptr;
  }
}

// The self-test runs every check, stemming and tagging included, and only
// informs: the table is built with the tokenizer anyway.
TEST_F(Dependencies, FailedSelfTestIsReportedAndTheTokenizerStillUsed) {
  t = build("tokenizer:" + blank_tokenizer(dir) + "\n\nCONCEPT:A:B C\nCONCEPT:B:x\nCONCEPT:C:y\n");
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0], "Tokenizer doesn't tokenize _per{ab} correctly");
  uint32_t n = 0;
  EXPECT_EQ(dependencies("A", &n), "B, C");
  EXPECT_EQ(n, 2u);
}

TEST_F(Dependencies, MissingFileIsReportedAndGivesNone) {
  std::string path = dir.file("absent.txt");
  EXPECT_EQ(slot_fn<build_fn>(2089)(path.c_str(), collect), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].first, ERR_ERROR);
  EXPECT_EQ(errors[0].second, "Unable to open " + path);
  EXPECT_TRUE(messages().empty());
}

TEST_F(Dependencies, ReleaseFollowsCountAndOwner) {
  t = slot_fn<new_fn>(2073)();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->ref_count, 0u);
  EXPECT_EQ(slot_fn<list_fn>(2144)(out.s, t), 0u);
  EXPECT_EQ(out.text(), "");
  t->ref_count = 2;
  t->owner = 5;
  slot_fn<free_fn>(2196)(t, 4);  // another owner: nothing
  EXPECT_EQ(t->ref_count, 2u);
  slot_fn<free_fn>(2196)(t, 5);
  EXPECT_EQ(t->ref_count, 1u);
  // The teardown's release frees it (a leak would fail under the sanitizer).
}

}  // namespace
