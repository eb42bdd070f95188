/*
 * Tests the rule builder through its public calls and then reads its tables directly. The fixture
 * gives each test a new builder and engine, and its helpers turn ids back into names so that
 * expectations can be written as text. The tests cover registration of concepts and predicates,
 * expansion of NOT, classifiers bound to fields, templates, and the sharing of alphabets. Many
 * expected numbers depend on the order of the calls, because concepts, fields and generated names
 * are numbered as they arrive.
 */
#include "rules/rule_build/li_builder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_long.h"
#include "containers/hash/hash_string.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "rules/rule_build/li_top.h"
#include "rules/rule_build/li_translate.h"
#include "rules/rule_classifier/li_classifier.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/stream/stream.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

// What lookups give for something not found, and the value of a default or ignored field that has
// not been set.
constexpr uint32_t NONE = 100000000;

// The captured errors let a test check both the text of a report and that nothing else was
// reported.
struct Builder : ::testing::Test {
  capture_errors errors;
  li_builder* b = nullptr;
  li_builder_engine* e = nullptr;
  void SetUp() override {
    b = new_li_builder();
    ASSERT_NE(b, nullptr);
    // A token is a run of characters other than blank, tab and newline.
    set_tokenizer_li_classifier_builder(b->classifier_builder, new_charset_from_str_tokenizer_o("[^ \t\n]"));
    e = new_li_builder_engine();
    ASSERT_NE(e, nullptr);
  }
  void TearDown() override {
    free_li_builder_engine(e, 0);
    free_li_builder(b, 0);
  }
  // The concept must already be registered, since the index found is used unchecked.
  uint32_t kind_of(const char* name) {
    return (uint32_t)get_int_array(b->concept_kinds, concept_index_li_builder(b, name));
  }
  std::string symbol(uint32_t id) {
    d_string_holder s;
    // An id without a name is shown as # and its number, so a failed comparison still tells which
    // id it was.
    return str_alph_o(b->alphabet, s.s, id) == NONE ? "#" + std::to_string(id) : s.text();
  }
  std::string concept_name(uint32_t index) { return symbol((uint32_t)get_int_array(b->concept_symbols, index)); }
  // Besides returning the text, the call registers the generated concepts in b, and their
  // numbering goes on from one call to the next.
  std::string not_expanded(const char* line) {
    d_string_holder out;
    expand_not_li_builder(b, out.s, line, e);
    return out.text();
  }
};

TEST_F(Builder, AlphabetStartsWithTheNodeNames) {
  EXPECT_EQ(symbol(0), "");
  for (uint32_t code = 1; code < LI_TOP_COUNT; code++) EXPECT_EQ(symbol(code), li_top_to_string(code));
  // The node names take the first ids, so a new symbol comes behind them.
  EXPECT_EQ(get_symbol_id_li_builder(b, "first"), 68u);
  EXPECT_EQ(b->default_field, NONE);
  EXPECT_EQ(b->ignored_field, NONE);
}

// A predicate rule leaves kind 1 of C as it is, but a concept rule with last argument 1 raises it
// to 2. P, first registered by a predicate, stays at 3.
TEST_F(Builder, ConceptKindsFollowTheFirstRegistration) {
  add_concept_rule_li_builder(b, "C", "a", "", 0);
  add_predicate_rule_li_builder(b, "C", 0, nullptr, "a", 0, 0);
  EXPECT_EQ(kind_of("C"), 1u);
  add_concept_rule_li_builder(b, "C", "x _c{ a }", "", 1);
  EXPECT_EQ(kind_of("C"), 2u);
  add_predicate_rule_li_builder(b, "P", 0, nullptr, "a", 0, 0);
  add_concept_rule_li_builder(b, "P", "a", "", 2);
  EXPECT_EQ(kind_of("P"), 3u);
  EXPECT_EQ(is_c_or_predicate_concept_li_builder(b, concept_index_li_builder(b, "P")), 1);
  // Empty names and bodies register nothing.
  EXPECT_EQ(add_concept_rule_li_builder(b, "E", "", "", 0), 1);
  EXPECT_EQ(add_predicate_rule_li_builder(b, "", 0, nullptr, "a", 0, 0), 1);
  // Only C and P are counted.
  EXPECT_EQ(b->concept_count, 2u);
}

TEST_F(Builder, OptionsGiveExportAndPriority) {
  // Only export=text switches export on. The priority is read behind ":PRIORITY=", past blanks and
  // up to the first character that is no digit, so ":PRIORITY=  42x" gives 42, while "PRIORITY=9"
  // has no colon in front and gives 0.
  struct {
    const char* options;
    uint32_t exported, priority;
  } cases[] = {
      {"", 0, 0},
      {"[export=text]", 1, 0},
      {"[export=json]", 0, 0},
      {"[export=text]::PRIORITY=3", 1, 3},
      {":PRIORITY=  42x", 0, 42},
      {"PRIORITY=9", 0, 0},
  };
  uint32_t n = 0;
  for (const auto& k : cases) {
    std::string name = "K" + std::to_string(n);
    add_concept_rule_li_builder(b, name.c_str(), "a", k.options, 0);
    EXPECT_EQ(get_concept_export_li_builder(b, name.c_str()), k.exported) << k.options;
    // Each case adds one definition, so case n is found at position n.
    EXPECT_EQ((uint32_t)get_int_array(b->definition_priorities, n), k.priority) << k.options;
    n++;
  }
  EXPECT_EQ(get_concept_export_li_builder(b, "unknown"), 0u);
}

TEST_F(Builder, DefinitionsKeepTheirBodies) {
  add_concept_rule_li_builder(b, "X", "(ALIGNED, \"a\", \"b\")", "", 3);
  add_concept_rule_li_builder(b, "Y", "(AND, \"a\", \"b\")", "", 2);
  add_concept_rule_li_builder(b, "Z", "a _ref{ b }", "", 0);
  // Last argument 3 wraps the body in REMOVE_ITEM with the concept's name; with 2 the body is kept
  // as given.
  EXPECT_STREQ(get_d_strings(nullptr, b->operator_bodies, 0), "REMOVE_ITEM \"X\" (ALIGNED, \"a\", \"b\")");
  EXPECT_STREQ(get_d_strings(nullptr, b->operator_bodies, 1), "(AND, \"a\", \"b\")");
  EXPECT_STREQ(get_d_strings(nullptr, b->definition_bodies, 2), "a _ref{ b }");
  // The length is passed explicitly because the flags contain zero bytes, which would end a plain
  // C string.
  EXPECT_EQ(std::string(b->operator_kinds->buf, b->operator_kinds->len), std::string("\3\1\0", 3));
  EXPECT_EQ(std::string(b->reference_flags->buf, b->reference_flags->len), std::string("\0\0\1", 3));

  // Predicate definitions: priority taken off the body, signature kept once.
  d_strings* args = new_d_strings(2);
  append_d_strings(args, "x");
  append_d_strings(args, "y");
  add_predicate_rule_li_builder(b, "P", 2, args, "PRIORITY=4:_x{ a } _y{ b }", 1, 0);
  add_predicate_rule_li_builder(b, "P", 2, args, "c", 1, 1);
  EXPECT_STREQ(get_d_strings(nullptr, b->predicate_bodies, 0), "_x{ a } _y{ b }");
  EXPECT_EQ(get_int_array(b->predicate_priorities, 0), 4);
  // Both rules have the same name and arguments, so they share one signature.
  EXPECT_EQ(b->signature_count, 1u);
  EXPECT_STREQ(b->signatures->buf, "P(x, y)");
  free_d_strings(args, 0);
}

TEST_F(Builder, GeneratedNamesInFileOrder) {
  add_no_break_rule_li_builder(b, nullptr, "_c{ Mr . }");
  add_no_break_rule_li_builder(b, "Person", "_c{ Dr . }");
  // An empty body adds no rule, so the count below stays at 2.
  add_no_break_rule_li_builder(b, nullptr, "");
  EXPECT_EQ(b->no_break_count, 2u);
  EXPECT_STREQ(get_d_strings(nullptr, b->no_break_names, 0), "no_break_0");
  // The number is the rule's position: the rule given for Person still uses up 1.
  EXPECT_STREQ(get_d_strings(nullptr, b->no_break_names, 1), "no_break_1");
  // Symbol 0, the empty name, stands for a rule without a concept.
  EXPECT_EQ(get_int_array(b->no_break_concepts, 0), 0);
  EXPECT_EQ(symbol((uint32_t)get_int_array(b->no_break_concepts, 1)), "Person");
  EXPECT_EQ(kind_of("no_break_1"), 4u);

  // The numbering of notjpr continues over separate lines and concepts.
  not_expanded("CONCEPT_RULE:A:(AND, \"a\", (NOT, \"b\"))");
  not_expanded("CONCEPT_RULE:B:(AND, \"c\", (NOT, \"d\"))");
  EXPECT_STREQ(get_d_strings(nullptr, b->not_names, 0), "notjpr0");
  EXPECT_STREQ(get_d_strings(nullptr, b->not_names, 1), "notjpr1");
  EXPECT_STREQ(get_d_strings(nullptr, b->not_texts, 1), "d");
  EXPECT_EQ(kind_of("notjpr1"), 5u);
  EXPECT_EQ(concept_name(0), "no_break_0");
  // Person has a symbol but was not registered as a concept, so the generated NOT concept directly
  // follows the two no_break ones.
  EXPECT_EQ(concept_name(2), "notjpr0");
}

TEST_F(Builder, NotExpansion) {
  // Untouched without NOT, blanks included.
  const char* plain = "CONCEPT_RULE:X:(AND,   \"a  b\",\t\"c\")";
  // Compared byte for byte: the tab and the double blanks must survive.
  EXPECT_EQ(not_expanded(plain), plain);
  EXPECT_EQ(b->not_count, 0u);

  // The first quoted text after each NOT becomes a generated concept; blanks
  // shrink outside the name segment.
  set_case_insensitive_li_builder(b, "My  X");
  // The first NOT holds a nested AND, and only its first quoted text is replaced, so "d" stays.
  // The name My  X keeps both blanks.
  EXPECT_EQ(not_expanded("CONCEPT_RULE:My  X:(AND,  \"a\", ( NOT , (AND, \"b  c\", \"d\")), (NOT,\"e\"))"),
            "CONCEPT_RULE:My  X:(AND, \"a\", (NOT,  (AND, \"notjpr0\", \"d\")), (NOT, \"notjpr1\"))");
  // The stored text has its blanks shrunk as well.
  EXPECT_STREQ(get_d_strings(nullptr, b->not_texts, 0), "b c");
  EXPECT_STREQ(get_d_strings(nullptr, b->not_texts, 1), "e");
  // The generated concept takes over the case setting of My  X, the concept it was made for.
  EXPECT_EQ(is_case_insensitive_li_builder(b, "notjpr0"), 1u);

  // The generated concept is translated from its text.
  build_from_internal_concept_li_builder(b, "notjpr1", "e", 0, e);
  ASSERT_EQ(b->sequence_count, 1u);
  EXPECT_EQ(concept_name((uint32_t)get_int_array(b->sequence_concepts, 0)), "notjpr1");
}

TEST_F(Builder, FieldClassifierLines) {
  // A field starts with an underscore directly behind the concept name or its bracketed options
  // and ends at the next colon. The lines with result 0 break this one way each: no underscore, a
  // blank in the name, an empty name, no closing colon, an open bracket, or a line that is neither
  // CLASSIFIER nor REGEX.
  struct {
    const char* line;
    int32_t result;
    const char* field;
    const char* rest;
  } cases[] = {
      {"CLASSIFIER:X:_title:a b", 1, "title", "CLASSIFIER:X:a b"},
      {"REGEX:X:[export=a]:_f:x+", 1, "f", "REGEX:X:[export=a]:x+"},
      {"CLASSIFIER:X:[coref=a]:_f:x", 1, "f", "CLASSIFIER:X:[coref=a]:x"},
      {"CLASSIFIER:X:a b", 0, "", ""},
      {"CLASSIFIER:X:_ti tle:a", 0, "", ""},
      {"CLASSIFIER:X:_:a", 0, "", ""},
      {"CLASSIFIER:X:_title", 0, "", ""},
      {"CLASSIFIER:X:[export=a_f:x", 0, "", ""},
      {"CONCEPT:X:_f:a", 0, "", ""},
  };
  for (const auto& k : cases) {
    d_string_holder field, rest;
    EXPECT_EQ(parse_field_classifier_line_li_builder(field.s, rest.s, k.line), k.result) << k.line;
    // The outputs are compared only when the line was accepted.
    if (k.result) {
      EXPECT_EQ(field.text(), k.field);
      EXPECT_EQ(rest.text(), k.rest);
    }
  }
}

TEST_F(Builder, FieldDefinitionFiles) {
  scratch_dir dir;
  std::string rules = dir.path + "/rules.txt";
  // A link planted under the name of field 1's file is not followed.
  std::string victim = dir.path + "/victim";
  ASSERT_TRUE(write_file_text(victim, "keep\n"));
  ASSERT_EQ(symlink(victim.c_str(), (rules + ".1.conf.tmp").c_str()), 0);

  EXPECT_EQ(add_field_based_classfiers_li_builder(b, rules.c_str(), "title", "CLASSIFIER:X:a", e), 1);
  EXPECT_EQ(add_field_based_classfiers_li_builder(b, rules.c_str(), "title", "REGEX:Y:b+", e), 1);
  // body becomes field 1, whose file name is taken by the planted link, so the line is reported
  // and not written.
  EXPECT_EQ(add_field_based_classfiers_li_builder(b, rules.c_str(), "body", "CLASSIFIER:Z:c", e), 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "classifier parse error:CLASSIFIER:Z:c for field: body");
  // The field itself stays registered although its file failed, which is why head gets id 2 below.
  EXPECT_EQ(b->field_count, 2u);
  uint32_t id;
  EXPECT_EQ(add_field_li_builder(b, "title", &id), 0);
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(add_field_li_builder(b, "head", &id), 1);
  EXPECT_EQ(id, 2u);
  EXPECT_EQ(add_field_li_builder(b, nullptr, &id), 0);
  // Without a name the id is still set, so the caller does not read an old value.
  EXPECT_EQ(id, NONE);
  EXPECT_STREQ(get_d_strings(nullptr, b->field_file_names, 0), (rules + ".0.conf.tmp").c_str());

  free_li_builder(b, 0);  // closes the files; they stay
  // TearDown frees b, so it needs a live builder again.
  b = new_li_builder();
  std::string file = rules + ".0.conf.tmp";
  EXPECT_EQ(file_text(file), "CLASSIFIER:X:a\nREGEX:Y:b+\n");
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  // Only the owner may read and write the file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(file_text(victim), "keep\n");
}

TEST_F(Builder, TemplatesAndInstances) {
  add_concept_template_li_builder(b, "T:{p}");
  add_concept_template_li_builder(b, "T:{q}");  // already declared
  add_concept_template_li_builder(b, "U:{p,q}");
  EXPECT_EQ(b->template_count, 2u);
  add_concept_rule_li_builder(b, "T", "p x", "", 0);
  // The template's own rule has to be translated first, because instances are made from its
  // labels.
  build_from_concept_sequence_li_builder(b, "T", "p x", 0, 0, NONE, e);
  activate_template_li_builder(b, "l:T{a}", e);
  activate_template_li_builder(b, "m:T{b}", e);
  // Values are kept as written.
  activate_template_li_builder(b, "n:W{a2b, c}", e);
  // Label and values of all uses of one template are collected in a single text, each closed by a
  // semicolon.
  EXPECT_STREQ(get_d_strings(nullptr, b->activations, 0), "l:a;m:b;");
  // W was never declared as a template, yet its use is recorded, at the next free position.
  EXPECT_STREQ(get_d_strings(nullptr, b->activations, 1), "n:a2b, c;");

  ASSERT_EQ(instantiate_template_triggers(b, e), 1);
  // The template's own rule and one for each use of T. W has no rule and adds none.
  ASSERT_EQ(b->sequence_count, 3u);
  // An instance is named after the template, the label and a running number, which gives T_l1 and
  // then T_m2.
  EXPECT_EQ(concept_name((uint32_t)get_int_array(b->sequence_concepts, 1)), "T_l1");
  EXPECT_EQ(concept_name((uint32_t)get_int_array(b->sequence_concepts, 2)), "T_m2");
  EXPECT_EQ(kind_of("T_m2"), 5u);
  uint32_t instance = get_symbol_id_li_builder(b, "T_l1");
  // The map leads from the instance's symbol back to its label.
  EXPECT_EQ(symbol(find_hash_long(instance, b->instance_map)), "l");
  // The parameter and the template's own name are replaced by the instance's.
  std::vector<std::string> labels;
  // Reads the third rule, that of label m, up to the mark that ends every label list.
  for (uint32_t i = (uint32_t)get_int_array(b->label_offsets, 2); (uint32_t)get_int_array(b->labels, i) != 100000001u; i++) {
    uint32_t l = (uint32_t)get_int_array(b->labels, i);
    labels.push_back(l < LI_TOP_COUNT ? std::to_string(l) : symbol(l));
  }
  // Numbers below LI_TOP_COUNT are node codes. b stands where p was and T_m2 where the template's
  // name was, while x is unchanged.
  EXPECT_EQ(labels, (std::vector<std::string>{"2", "4", "b", "x", "5", "T_m2", "3", "7", "29", "10"}));
  EXPECT_TRUE(errors.empty());
}

TEST_F(Builder, WrongParameterCountStopsInstantiation) {
  add_concept_template_li_builder(b, "U:{p,q}");
  add_concept_rule_li_builder(b, "U", "p q", "", 0);
  build_from_concept_sequence_li_builder(b, "U", "p q", 0, 0, NONE, e);
  activate_template_li_builder(b, "l:U{a,b,c}", e);
  activate_template_li_builder(b, "m:U{a,b}", e);
  EXPECT_EQ(instantiate_template_triggers(b, e), 1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>{0, "Incorrect number of parameters required: (2) specified:(3)"}));
  // Only the template's own rule is left: the use with label m has the right number of values but
  // is not instantiated after the error, although the call still returns 1.
  EXPECT_EQ(b->sequence_count, 1u);
}

TEST_F(Builder, OtherRegistrations) {
  add_default_fields_li_builder(b, "a,b");
  add_default_fields_li_builder(b, "b,c");
  add_ignore_fields_li_builder(b, "");
  d_string_holder joined;
  join_default_fields_li_builder(joined.s, b);
  // b was given twice and appears once, at its first place.
  EXPECT_EQ(joined.text(), "a,b,c");
  join_ignore_fields_li_builder(joined.s, b);
  EXPECT_EQ(joined.text(), "");

  // Without a colon there is no concept to attach the path to.
  EXPECT_EQ(add_fullpath_li_builder(b, "nopath"), 0);
  EXPECT_EQ(add_fullpath_li_builder(b, "P:a/b"), 1);
  EXPECT_EQ(add_fullpath_li_builder(b, "P:c"), 1);  // ignored: P has a path
  EXPECT_EQ(b->fullpath_count, 1u);
  EXPECT_EQ(symbol((uint32_t)get_int_array(b->fullpath_symbols, 1)), "b");
  // NONE closes the path, so a/b takes three positions.
  EXPECT_EQ((uint32_t)get_int_array(b->fullpath_symbols, 2), NONE);

  enable_concept_li_builder(b, "X", 1);
  enable_concept_li_builder(b, "", 1);
  // The empty name is not counted.
  EXPECT_EQ(b->enabled_count, 1u);
  EXPECT_EQ(find_hash_long(get_symbol_id_li_builder(b, "X"), b->enabled), 1u);

  add_rule_kind_names_li_builder(b);
  EXPECT_EQ(b->rule_id_count, 12u);
  EXPECT_STREQ(get_d_strings(nullptr, b->rule_texts, 10), "LI_MORPHOLOGY_EXPNASION_RULE");

  // The collection field map: "%p_%d" keys; an absent field id is reported.
  set_hash_string(e->eli_fields, "0x10_3", 7);
  // The address is only printed into the key and never read through, so an invented one will do.
  EXPECT_EQ(get_mapped_eli_field_id_li_builder_engine(e, (eli*)0x10, 3), 7u);
  // A field missing from the map gives NONE silently; only the field id NONE itself is reported,
  // as shown next.
  EXPECT_EQ(get_mapped_eli_field_id_li_builder_engine(e, (eli*)0x10, 4), NONE);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(get_mapped_eli_field_id_li_builder_engine(e, (eli*)0x10, NONE), NONE);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "Invalid field id in li trigger translation");

  d_string_holder word, tag;
  // At most one letter may follow the @, in either case, and it must be a known tag. No letter at
  // all is accepted, but a term without @ is not.
  struct {
    const char* term;
    int32_t result;
  } stems[] = {{"run@V", 1}, {"run@", 1}, {"run@n", 1}, {"run@X", 0}, {"run@VB", 0}, {"run", 0}};
  for (const auto& k : stems) EXPECT_EQ(split_stem_term_li_builder(word.s, tag.s, k.term, b), k.result) << k.term;
}

// An alphabet installed from outside is shared: the builder and its
// classifier builder each hold a reference and give it back.
TEST_F(Builder, InstalledAlphabetIsShared) {
  li_builder* other = new_li_builder();
  ASSERT_NE(other, nullptr);
  alph_o* a = other->alphabet;
  uint32_t before = a->refcount;
  set_alphabet_li_builder(b, a);
  // One reference is for the builder, the other for its classifier builder.
  EXPECT_EQ(a->refcount, before + 2);
  EXPECT_EQ(b->classifier_builder->concept_alphabet, a);
  add_concept_rule_li_builder(b, "C", "a", "", 0);
  // The concept was added through b but is found through the other builder, since both use the
  // same table.
  EXPECT_NE(find_alph_o(other->alphabet, "C"), NONE);
  free_li_builder(b, 0);
  b = new_li_builder();
  // The new builder starts with its own alphabet, so only the references of the freed one are
  // gone.
  EXPECT_EQ(a->refcount, before);
  // Freed last, as its reference keeps the alphabet alive for the count read above.
  free_li_builder(other, 0);
}

}  // namespace
