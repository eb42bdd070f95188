/*
 * Tests the build entries from the outside: rule files are written to a scratch directory, built
 * through numbered slots, and the results are matched against short texts. The fixture saves a
 * blank-splitting tokenizer that the rule files name by path, and a second fixture adds two stored
 * collections on disk. Build messages land in one shared list through the callback, while the
 * error handler's reports are captured separately, so a test can tell which way a message went.
 * The match helper turns a result into plain strings, which lets built, reloaded and imported rule
 * sets be compared with the same expectations.
 */
#include "rules/rule_build/li_build_entries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "entry_fixture.h"
#include "parsekit/repository/parse_repository.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "rules/rule_sets/eli.h"
#include "rules/rule_sets/li.h"
#include "rules/rule_sets/li_context.h"
#include "rules/rule_sets/li_match_state.h"
#include "rules/rule_sets/li_result.h"
#include "rules/rule_build/li_repository.h"
#include "rules/rule_classifier/li_classifier.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "tokenizers/charset/charset_tkize.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

// These types repeat the signatures of the entries for slot_fn, which gets a slot only by number.
// When an entry's parameters change, its type here has to change with it.
typedef li* (*build_lirdl_fn)(const char*, li_builder_callback);
typedef li* (*build_simple_fn)(const char*);
typedef li* (*build_params_fn)(const char*, const char*, const char*, const char*, const char*, const char*,
                               const char*, const char*, const char*, const char*, const char*, const char*,
                               const char*, li_builder_callback);
// The path and the twelve parameters, then the count and the paths of the collections.
typedef li* (*build_params_elis_fn)(const char*, const char*, const char*, const char*, const char*, const char*,
                                    const char*, const char*, const char*, const char*, const char*, const char*,
                                    const char*, uint32_t, const char* const*, li_builder_callback);
typedef li* (*build_li_elis_fn)(uint32_t, const char* const*, const char*, li_builder_callback);
typedef eli* (*build_eli_elis_fn)(uint32_t, const char* const*, const char*, li_builder_callback);
// Here the collections come first, then the path and the twelve parameters.
typedef eli* (*build_eli_params_fn)(uint32_t, const char* const*, const char*, const char*, const char*,
                                    const char*, const char*, const char*, const char*, const char*, const char*,
                                    const char*, const char*, const char*, const char*, li_builder_callback);
typedef int32_t (*add_external_fn)(li*, const char*);

// The build callback is a plain function pointer that receives only the text, so the messages have
// to be kept in a place that any function can reach. The list outlives a test; SetUp empties it.
std::vector<std::string>& messages() {
  static std::vector<std::string> m;
  return m;
}
// Stores a copy, because the builder's code frees the message string after sending it.
void collect(const char* text) { messages().push_back(text); }

// A tokenizer that splits "_per{ab}" into "_per", "ab" and "}".
tokenizer_o* brace_tokenizer(const std::string& dir) {
  std::string seq = dir + "/braces.txt";
  // One character per line by its hexadecimal code: blank, '{' and '}'. Only '}' has a 1, and it
  // is the one that comes out as a token of its own.
  write_file_text(seq, "20,0\n7B,0\n7D,1\n");
  charset_tkize* c = init_from_file_charset_utf8_tkize(seq.c_str());
  return c ? new_charset_tkize_tokenizer_o(c) : nullptr;
}

// What a host reads of one match.
struct matched {
  std::vector<std::string> concepts;  // name:text
  std::vector<std::string> facts;     // name(arg=text,...)
  // Only the concepts that have a rule name add an entry, so this list can be shorter than
  // concepts.
  std::vector<std::string> rule_names;
  std::string listing;
};

// With fields set, the context tries a match start per document field, which
// is what lets rules tied to a field (or to the default fields) match at all.
matched match(li* rules, const std::string& text, bool fields = false) {
  auto new_state = slot_fn<li_match_state* (*)()>(2074);
  auto free_state = slot_fn<void (*)(li_match_state*, li*, uint32_t)>(2163);
  auto new_result = slot_fn<li_result* (*)()>(2077);
  auto free_result = slot_fn<void (*)(li_result*, uint32_t)>(2198);
  auto new_context = slot_fn<li_context* (*)()>(2072);
  auto free_context = slot_fn<void (*)(li_context*, uint32_t)>(2194);
  auto match_text = slot_fn<int32_t (*)(li_result*, const char*, li*, li_context*, li_match_state*)>(2220);
  auto format = slot_fn<void (*)(d_string*, li_result*, const char*)>(2152);
  li_match_state* state = new_state();
  li_result* result = new_result();
  li_context* context = new_context();
  if (fields) slot_fn<void (*)(li_context*, int32_t)>(2124)(context, 1);
  match_text(result, text.c_str(), rules, context, state);
  matched m;
  // Both strings are reused by every getter below, so each value is copied out before the next
  // call.
  d_string_holder a(16), b(16);
  for (uint32_t i = 0; i < get_nb_concepts_li_result(result); i++) {
    get_concept_name_li_result(a.s, i, result);
    get_concept_text_li_result(b.s, i, result);
    m.concepts.push_back(a.text() + ":" + b.text());
    const char* rule = get_concept_rule_name_li_result(nullptr, i, result, rules);
    if (rule) m.rule_names.push_back(rule);
  }
  for (uint32_t i = 0; i < get_nb_facts_li_result(result); i++) {
    get_fact_name_li_result(a.s, i, result);
    std::string f = a.text() + "(";
    for (uint32_t j = 0; j < get_nb_fact_args_li_result(i, result); j++) {
      get_fact_arg_li_result(a.s, b.s, i, j, result);
      // The comma goes in front of every argument but the first, giving for example
      // "Knows(a=John,b=Mary)".
      f += (j ? "," : "") + a.text() + "=" + b.text();
    }
    m.facts.push_back(f + ")");
  }
  format(a.s, result, "d");
  m.listing = a.text();
  free_context(context, 0);
  // The state is released together with the rule set it was used with, so the rule set must still
  // be alive here.
  free_state(state, rules, 0);
  free_result(result, 0);
  return m;
}

// The path is read from the output string; the returned pointer is not used.
std::string fullpath(li* rules, const char* name) {
  d_string_holder out(16);
  slot_fn<const char* (*)(d_string*, const char*, li*)>(2147)(out.s, name, rules);
  return out.text();
}

// Every test starts with an empty message list and with tok naming a saved tokenizer that splits
// at blanks, tabs and line ends.
struct Entries : ::testing::Test {
  capture_errors errors;
  scratch_dir dir;
  std::string tok;
  void SetUp() override {
    messages().clear();
    // The repository is shared by the whole process, so only the first test creates it.
    if (!get_parse_repository()) init_parse_repository();
    slot_fn<uint32_t (*)()>(2067)();
    tokenizer_o* t = new_charset_from_str_tokenizer_o("[^ \t\n]");
    tok = dir.path + "/blank.tok";
    // Rule headers and parameters name tokenizers by file, so the tokenizer has to be on disk
    // before a test can use it.
    ASSERT_EQ(save_tokenizer_o(tok.c_str(), t), 1);
    free_tokenizer_o(t, t->owner);
  }
  // Writes text under name in the scratch directory and returns the full path, ready to be put
  // into a header or passed to an entry.
  std::string file(const std::string& name, const std::string& text) {
    std::string p = dir.path + "/" + name;
    write_file_text(p, text);
    return p;
  }
  // The overloads pick the matching free slot by type, so a test can release either kind of result
  // in the same way.
  void release(li* r) { slot_fn<void (*)(li*, uint32_t)>(2192)(r, 0); }
  void release(eli* r) { slot_fn<void (*)(eli*, uint32_t)>(2161)(r, 0); }
};

// Every rule keyword. Rule texts are split at blanks, so span tags stand apart
// from their terms. Levels: Name, Num, Greeting, Meet and the operator rules
// 0 (classifier concepts have no rules to depend on), Pair 1.
const char* const ALL_KEYWORDS =
    "CLASSIFIER:Name:John\n"
    "CLASSIFIER:Name:Mary\n"
    "REGEX:Num:[0-9]+\n"
    "CONCEPT:Greeting:hello # a comment\n"
    "C_CONCEPT:Meet:_c{ Name } met\n"
    "CONCEPT:Pair:Meet met Name\n"
    "CONCEPT_RULE:Near:(DIST_3, \"_c{ Greeting }\", \"Name\")\n"
    "CONCEPT_RULE:Calm:(AND, \"_c{ Greeting }\", (NOT, \"bye\"))\n"
    "CONCEPT_RULE:Unless:(UNLESS, \"stop\", \"_c{ Greeting }\")\n"
    "PREDICATE_RULE:Knows(a,b):(AND, \"_a{ Name } met _b{ Name }\")\n"
    "REMOVE_ITEM:Num:(AND, \"_c{ Num } here\")\n"
    "NO_BREAK: _c{ Dr . } Smith\n"
    "EXPORT_TOKEN_TYPE:7:Url\n"
    "FULLPATH:Greeting:Top/Greeting\n"
    "CONCEPT_TEMPLATE:T:{p}\n"
    "CONCEPT:T:p x\n"
    "ACTIVATE:l:T{zz}\n"
    "ENABLE:Greeting\n"
    "ENABLE:Meet\n"
    "ENABLE:Pair\n"
    "ENABLE:Name\n"
    "ENABLE:Num\n"
    "ENABLE:Near\n"
    "ENABLE:Calm\n"
    "ENABLE:Knows\n"
    "ENABLE:l\n";

// Takes the list by value: the caller's order is kept, and expectations do not depend on the order
// in which matches are reported.
std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Takes one rule file with every keyword through build, save, load and match, and holds the built
// and the loaded rule set to the same results.
TEST_F(Entries, HostBuildsSavesLoadsAndMatches) {
  // The header lines end at the blank line; the rules follow it.
  std::string rules = file("all.lirdl", "tokenizer:" + tok + "\nbuild-mode:debug\n\n" + ALL_KEYWORDS);
  li* built = slot_fn<build_lirdl_fn>(2181)(rules.c_str(), collect);
  ASSERT_NE(built, nullptr);
  // The blank tokenizer fails its self-test; from the header it stays installed.
  EXPECT_EQ(messages(), std::vector<std::string>{"Tokenizer doesn't tokenize _per{ab} correctly"});
  EXPECT_NE(find_tokenizer_li(built), nullptr);
  // One level per dependency depth, one unless set per level, a removal set.
  EXPECT_EQ(built->nb_levels, 2u);
  EXPECT_EQ(built->nb_exceptions, built->nb_levels);
  EXPECT_NE(built->removal, nullptr);
  // One for each ENABLE: line of the rule text: Greeting, Meet, Pair, Name, Num, Near, Calm, Knows
  // and l. Unless and the template T have no such line.
  EXPECT_EQ(built->nb_enabled, 9u);

  std::string saved = dir.path + "/all.li";
  ASSERT_EQ(slot_fn<int32_t (*)(const char*, li*)>(2176)(saved.c_str(), built), 1);
  li* loaded = slot_fn<li* (*)(const char*)>(2179)(saved.c_str());
  ASSERT_NE(loaded, nullptr);
  // The same checks on both sets show that saving and loading lose none of what is tested here.
  for (li* r : {built, loaded}) {
    // 42 is removed, 7 stays; "stop" keeps the unless rule quiet.
    matched m = match(r, "hello John met Mary 42 here zz x 7");
    // Meet gives only "John", the part inside _c{ }, while Pair spans "John met Mary". Calm
    // matches because the text has no "bye". "l:zz x" comes from the template T, whose rule "p x"
    // was activated with zz for p.
    EXPECT_EQ(sorted(m.concepts),
              (std::vector<std::string>{"Calm:hello", "Greeting:hello", "Meet:John", "Name:John", "Name:Mary",
                                        "Near:hello", "Num:7", "Pair:John met Mary", "l:zz x"}));
    // One fact; its arguments by name, in whatever order the result keeps them.
    ASSERT_EQ(m.facts.size(), 1u);
    // rfind with position 0 tests for a prefix.
    EXPECT_EQ(m.facts[0].rfind("Knows(", 0), 0u);
    EXPECT_NE(m.facts[0].find("a=John"), std::string::npos);
    EXPECT_NE(m.facts[0].find("b=Mary"), std::string::npos);
    // Debug mode names the rules: the classifier kind, or the rule's text.
    std::vector<std::string> names = sorted(m.rule_names);
    // "hello " keeps the blank that stood before its comment: stripping cuts at the '#' and not
    // before. The activated template rule is listed by its text as written, "p x".
    for (const char* name : {"LI_CLASSIFIER_RULE", "LI_REGEX_RULE", "hello ", "_c{ Name } met", "Meet met Name",
                             "p x", "(DIST_3, \"_c{ Greeting }\", \"Name\")"})
      EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    // Comes from the FULLPATH: line, and so has to survive saving as well.
    EXPECT_EQ(fullpath(r, "Greeting"), "Top/Greeting");
  }
  release(built);
  release(loaded);
}

// Rules restricted to the default field find nothing in it yet; kept to be
// enabled when they do.
TEST_F(Entries, DefaultFieldRulesMatchInsideTheField) {
  // The header restricts rules that name no field of their own to the field body.
  std::string rules = file("all.lirdl", "tokenizer:" + tok + "\ndefault_fields:body\n\nCONCEPT:Greeting:hello\n");
  li* r = slot_fn<build_lirdl_fn>(2181)(rules.c_str(), collect);
  ASSERT_NE(r, nullptr);
  const std::vector<std::string> found{"Greeting:hello"}, none;
  // The same document appears with fields on and off: inside body, "hello" is found only when the
  // context tries the fields. A text without any tags still matches with fields on, while a
  // "hello" in the title alone does not.
  struct row {
    const char* text;
    bool fields;
    std::vector<std::string> concepts;
  } rows[] = {
      {"<doc><title>hello</title><body>hello</body></doc>", true, found},
      {"<doc><body>hello</body></doc>", true, found},
      {"<doc><body>hello</body></doc>", false, none},
      {"hello", true, found},
      {"<doc><title>hello</title><body>goodbye</body></doc>", true, none},
      {"<doc><title>hello</title></doc>", true, none},
  };
  // The text and the flag are printed on failure, since the rows share one line of code.
  for (const row& c : rows) EXPECT_EQ(match(r, c.text, c.fields).concepts, c.concepts) << c.text << " " << c.fields;
  release(r);
}

// The tokenizer given as a parameter fails the same self-test as the one in the header test above,
// with the same message, but here it is dropped. The rule set is still built, just without a
// tokenizer.
TEST_F(Entries, ParameterTokenizerThatFailsItsTestIsNotInstalled) {
  std::string rules = file("r.lirdl", "CONCEPT:Greeting:hello\n");
  li* r = slot_fn<build_params_fn>(2087)(rules.c_str(), tok.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, collect);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(messages(), std::vector<std::string>{"Tokenizer doesn't tokenize _per{ab} correctly"});
  EXPECT_EQ(find_tokenizer_li(r), nullptr);
  release(r);
}

// A sentence tokenizer named in the header that does not load is no reason to stop: the build goes
// on with mode 0. The same file given as a parameter ends the build, as a later test shows.
TEST_F(Entries, SentenceTokenizerThatDoesNotLoadLeavesOneSentenceMode) {
  std::string rules = file("r.lirdl", "sentence_tokenizer:" + dir.path + "/none.st\n\nCONCEPT:Greeting:hello\n");
  li* r = slot_fn<build_lirdl_fn>(2181)(rules.c_str(), collect);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->tokenization_mode, 0u);
  release(r);
}

// Checks for each entry that a missing rule file gives null, what the message says, and whether it
// goes to the callback or to the error handler.
TEST_F(Entries, RuleFilesThatDoNotOpen) {
  std::string missing = dir.path + "/missing.lirdl";
  // 250 characters for the file name alone push the message past the limit of 199.
  std::string longer = dir.path + "/" + std::string(250, 'm');
  // Passed with a count of 0, so its null element is not read as a path.
  const char* const paths[] = {nullptr};
  struct row {
    const char* name;
    // Returns void* so that entries giving li and entries giving eli fit in one table.
    std::function<void*()> call;
    // True when the message is expected in the callback's list, false when it is expected in the
    // error handler.
    bool callback_message;
    std::string message;
  } rows[] = {
      {"2177", [&] { return (void*)slot_fn<build_simple_fn>(2177)(missing.c_str()); }, false,
       "Unable to open " + missing},
      {"2181", [&] { return (void*)slot_fn<build_lirdl_fn>(2181)(missing.c_str(), collect); }, false,
       "Unable to open " + missing},
      {"2087", [&] {
         // This entry picks the callback itself when one is given and words its message "Unable to
         // open file".
         return (void*)slot_fn<build_params_fn>(2087)(missing.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                      collect);
       },
       true, "Unable to open file " + missing},
      {"2087 long", [&] {
         return (void*)slot_fn<build_params_fn>(2087)(longer.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                      collect);
       },
       true, ("Unable to open file " + longer).substr(0, 199)},
      {"2087 no callback", [&] {
         // The same call without a callback: the message moves to the error handler and keeps its
         // wording.
         return (void*)slot_fn<build_params_fn>(2087)(missing.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                      nullptr);
       },
       false, "Unable to open file " + missing},
      {"2088", [&] {
         // A callback is given, yet the report goes to the error handler, because this entry opens
         // the file before it has a builder.
         return (void*)slot_fn<build_params_elis_fn>(2088)(missing.c_str(), nullptr, nullptr, nullptr, nullptr,
                                                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                           nullptr, nullptr, 0, paths, collect);
       },
       false, "Unable to open " + missing},
      {"2199", [&] { return (void*)slot_fn<build_eli_elis_fn>(2199)(0, nullptr, missing.c_str(), collect); }, true,
       "Unable to open " + missing},
      {"2201", [&] {
         // The collection entries open the rule file after their builder exists, so their message
         // reaches the callback.
         return (void*)slot_fn<build_eli_params_fn>(2201)(0, nullptr, missing.c_str(), nullptr, nullptr, nullptr,
                                                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                          nullptr, nullptr, nullptr, collect);
       },
       true, "Unable to open " + missing},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // Both places are emptied for each row, so a message left by the row before cannot satisfy
    // this one.
    messages().clear();
    errors.clear();
    EXPECT_EQ(r.call(), nullptr);
    if (r.callback_message) {
      EXPECT_EQ(messages(), std::vector<std::string>{r.message});
    } else {
      // Asserted first because the next line reads the first element.
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0], std::make_pair(0u, r.message));
    }
  }
  // The same file missing from the li-from-collections entry is passed over.
  errors.clear();
  // Even with no collection and no readable rule file this entry returns a rule set, and it
  // reports no error for the file.
  li* nothing = slot_fn<build_li_elis_fn>(2200)(0, nullptr, missing.c_str(), collect);
  ASSERT_NE(nothing, nullptr);
  EXPECT_TRUE(errors.empty());
  release(nothing);
}

// The counterpart of the header case: as a parameter, a sentence tokenizer that does not load
// makes the configuration fail, and this entry then returns null after its message.
TEST_F(Entries, SentenceTokenizerParameterThatDoesNotLoadGivesNone) {
  std::string rules = file("r.lirdl", "CONCEPT:Greeting:hello\n");
  std::string st = dir.path + "/none.st";
  EXPECT_EQ(slot_fn<build_params_fn>(2087)(rules.c_str(), nullptr, st.c_str(), nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, collect),
            nullptr);
  EXPECT_EQ(messages(), std::vector<std::string>{"Unable to open sentence_tokenizer file " + st});
}

// ---- stored collections

struct StoredCollections : Entries {
  std::string one, two;
  void SetUp() override {
    // Has to come first, since the files below need the scratch directory and the saved tokenizer.
    Entries::SetUp();
    // Both define A, each with a field of its own.
    std::string r1 = file("one.lirdl", "tokenizer:" + tok + "\n\nCONCEPT:A:a b\nCLASSIFIER:T:_title:tt\n");
    // No header in this file: the parameter entry treats every line as a rule line.
    std::string r2 = file("two.lirdl", "CONCEPT:A:c d\nCLASSIFIER:U:_body:bb\n");
    // A parameter tokenizer must pass its self-test to be installed.
    tokenizer_o* braces = brace_tokenizer(dir.path);
    // A null tokenizer must stop the setup before it is saved.
    ASSERT_NE(braces, nullptr);
    std::string good = dir.path + "/braces.tok";
    ASSERT_EQ(save_tokenizer_o(good.c_str(), braces), 1);
    free_tokenizer_o(braces, braces->owner);
    one = dir.path + "/one.eli";
    two = dir.path + "/two.eli";
    auto save = slot_fn<int32_t (*)(const char*, eli*)>(2175);
    eli* e1 = slot_fn<build_eli_elis_fn>(2199)(0, nullptr, r1.c_str(), collect);
    eli* e2 = slot_fn<build_eli_params_fn>(2201)(0, nullptr, r2.c_str(), good.c_str(), nullptr, nullptr, nullptr,
                                                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                 nullptr, collect);
    ASSERT_NE(e1, nullptr);
    ASSERT_NE(e2, nullptr);
    // Only the saved files are used by the tests, so the collections in memory are released right
    // after saving.
    ASSERT_EQ(save(one.c_str(), e1), 1);
    ASSERT_EQ(save(two.c_str(), e2), 1);
    release(e1);
    release(e2);
  }
};

// Both collections define A and each has a classifier for a field of its own. The merged rule set
// must have one A with both rules and must keep the two fields apart.
TEST_F(StoredCollections, ImportedTwiceDefinedConceptIsOneAndFieldsAreMapped) {
  // A single comment line, so the rule file opens but adds nothing.
  std::string rules = file("top.lirdl", "# the collections only\n");
  const char* const paths[] = {one.c_str(), two.c_str()};
  li* r = slot_fn<build_params_elis_fn>(2088)(rules.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 2, paths,
                                              collect);
  ASSERT_NE(r, nullptr);
  // The builder and the collections are gone: the field classifiers live on in the rule set.
  ASSERT_EQ(r->nb_field_classifiers, 2u);
  std::vector<std::string> fields;
  for (uint32_t i = 0; i < r->nb_field_classifiers; i++) {
    EXPECT_GT(r->field_classifiers[i]->concept_count, 0u);
    // The field's name is looked up through the rule set by its stored id; a wrong mapping during
    // the merge would show the wrong name here.
    fields.push_back(get_field_string_li(r->field_ids[i], r));
  }
  EXPECT_EQ(sorted(fields), (std::vector<std::string>{"body", "title"}));
  // "a b" comes from the first collection and "c d" from the second, both under the one name A.
  EXPECT_EQ(sorted(match(r, "a b x y c d").concepts), (std::vector<std::string>{"A:a b", "A:c d"}));
  release(r);
}

// Compares three ways to the same rules: written in one file, imported from two collections, and
// imported from one collection that was itself built from the two.
TEST_F(StoredCollections, StoredCollectionsBuildTheSameMatchesAsTheirRules) {
  std::string both = file("both.lirdl", "tokenizer:" + tok + "\n\nCONCEPT:A:a b\nCONCEPT:A:c d\n");
  li* direct = slot_fn<build_lirdl_fn>(2181)(both.c_str(), collect);
  // The file starts with a blank line where a header would stand, because this entry reads a
  // header before the rules.
  std::string rules = file("top.lirdl", "\n# the collections only\n");
  const char* const paths[] = {one.c_str(), two.c_str()};
  li* imported = slot_fn<build_li_elis_fn>(2200)(2, paths, rules.c_str(), collect);
  // A collection of collections reloads and builds the same.
  std::string merged = dir.path + "/merged.eli";
  eli* e = slot_fn<build_eli_elis_fn>(2199)(2, paths, rules.c_str(), collect);
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(slot_fn<int32_t (*)(const char*, eli*)>(2175)(merged.c_str(), e), 1);
  release(e);
  const char* const merged_path[] = {merged.c_str()};
  // No rule file this time: the merged collection alone has to carry everything.
  li* reloaded = slot_fn<build_li_elis_fn>(2200)(1, merged_path, nullptr, collect);
  for (li* r : {direct, imported, reloaded}) {
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(sorted(match(r, "a b x y c d").concepts), (std::vector<std::string>{"A:a b", "A:c d"}));
    release(r);
  }
}

// The collections do not lend their tokenizer: a rule file read after them
// names its own.
TEST_F(StoredCollections, RulesReadAfterTheCollectionsJoinThem) {
  std::string rules = file("top.lirdl", "tokenizer:" + tok + "\n\nCONCEPT:C:x y\n");
  // One collection is only restored, two also take the merge path; the rule C from the file has to
  // join in both cases.
  for (uint32_t n : {1u, 2u}) {
    const char* const paths[] = {one.c_str(), two.c_str()};
    li* r = slot_fn<build_li_elis_fn>(2200)(n, paths, rules.c_str(), collect);
    ASSERT_NE(r, nullptr);
    std::vector<std::string> expected = {"A:a b", "C:x y"};
    // "c d" is defined only in the second collection, so it can match only when both are imported.
    if (n == 2) expected = {"A:a b", "A:c d", "C:x y"};
    EXPECT_EQ(sorted(match(r, "a b x y c d").concepts), expected) << n;
    release(r);
  }
}

// Covers the empty case, where the rule set entry builds an empty set and the collection entries
// return null, and then collections that cannot be used.
TEST_F(StoredCollections, NothingToBuildFromAndUnreadableCollections) {
  li* empty = slot_fn<build_li_elis_fn>(2200)(0, nullptr, nullptr, collect);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->nb_levels, 0u);
  release(empty);
  EXPECT_EQ(slot_fn<build_eli_elis_fn>(2199)(0, nullptr, nullptr, collect), nullptr);
  EXPECT_EQ(slot_fn<build_eli_params_fn>(2201)(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                               collect),
            nullptr);

  std::string junk = file("junk.eli", "not a collection");
  std::string none = dir.path + "/none.eli";
  // A collection that reads but whose rules name a concept it does not have.
  std::string spoiled = dir.path + "/spoiled.eli";
  {
    eli* c = load_eli(two.c_str());
    ASSERT_NE(c, nullptr);
    // Makes the first rule point to concept 99, which the collection does not have. The file still
    // loads, so the refusal has to come from the import and not from the reader.
    set_int_array(c->rule_concepts, 0, 99);
    ASSERT_EQ(save_eli(spoiled.c_str(), c), 1);
    free_eli(c, c->owner);
  }
  // A good rule file, so that a null result can only come from the collections.
  std::string rules = file("top.lirdl", "CONCEPT:B:A e\n");
  struct row {
    uint32_t count;
    std::vector<const char*> paths;
    bool given;
  } rows[] = {
      {2, {one.c_str(), junk.c_str()}, true},
      {2, {one.c_str(), spoiled.c_str()}, true},
      {1, {spoiled.c_str()}, true},
      {1, {none.c_str()}, true},
      {2, {}, false},  // a count without paths
  };
  // The rows reach different steps: a bad file after a good one, a refusal in the merge, a refusal
  // in the restore of the first, a missing file, and a count without paths. All three entries must
  // return null for each.
  for (const row& r : rows) {
    // The last row passes a null pointer and not an empty list, since data() of an empty vector
    // need not be null.
    const char* const* p = r.given ? r.paths.data() : nullptr;
    EXPECT_EQ(slot_fn<build_li_elis_fn>(2200)(r.count, p, rules.c_str(), collect), nullptr);
    EXPECT_EQ(slot_fn<build_eli_elis_fn>(2199)(r.count, p, rules.c_str(), collect), nullptr);
    EXPECT_EQ(slot_fn<build_params_elis_fn>(2088)(rules.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, r.count, p,
                                                  collect),
              nullptr);
  }
}

// ---- external classifier

TEST_F(Entries, ExternalClassifierMatchesThroughTheRuleSet) {
  std::string rules = file("r.lirdl", "tokenizer:" + tok + "\n\nCONCEPT:Found:Ext\nCONCEPT:Coded:Code\n");
  li* r = slot_fn<build_lirdl_fn>(2181)(rules.c_str(), collect);
  ASSERT_NE(r, nullptr);
  auto add = slot_fn<add_external_fn>(2191);

  // Drops whatever the build reported, so the count below covers only the failed add.
  errors.clear();
  std::string missing = dir.path + "/none.cls";
  EXPECT_EQ(add(r, missing.c_str()), 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, "Unable to open " + missing));
  // A failed add leaves the rule set without an external classifier, and the text then matches
  // nothing.
  EXPECT_EQ(r->second_classifier, nullptr);
  EXPECT_TRUE(match(r, "a Zebra k9x").concepts.empty());

  // The first line must be skipped as a comment and the last ignored as a keyword that external
  // files do not support; neither may show up in the matches.
  std::string cls = file("ext.cls",
                         "# CLASSIFIER:Ext:comment\n"
                         "CASE_INSENSITIVE_MATCH:Ext\n"
                         "CLASSIFIER:Ext:zebra\n"
                         "REGEX:Code:[a-z][0-9]x\n"
                         "CONCEPT:Found:ignored\n");
  EXPECT_EQ(add(r, cls.c_str()), 1);
  ASSERT_NE(r->second_classifier, nullptr);
  // "Zebra" meets the entry "zebra" because Ext is marked case-insensitive, and "k9x" fits the
  // expression. Found and Coded come from the rule set's own rules on top of them.
  EXPECT_EQ(sorted(match(r, "a Zebra k9x").concepts),
            (std::vector<std::string>{"Code:k9x", "Coded:k9x", "Ext:Zebra", "Found:Zebra"}));
  // A second file replaces the first.
  std::string other = file("other.cls", "CLASSIFIER:Ext:lion\n");
  EXPECT_EQ(add(r, other.c_str()), 1);
  // "Zebra" no longer matches: the second file has only "lion", so the entries of the first are
  // gone and not added to.
  EXPECT_EQ(sorted(match(r, "a Zebra lion").concepts), (std::vector<std::string>{"Ext:lion", "Found:lion"}));
  release(r);
}

}  // namespace
