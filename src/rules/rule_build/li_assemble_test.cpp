/*
 * Builds small rule sets and collections from rules written in the tests, then checks their
 * tables, the matches they find and the references they leave behind. A test fills a build
 * fixture, which owns a builder and its engine, runs one or both assemblies on it and releases the
 * result itself. The collection tests go one step further: a collection is assembled, in most
 * cases saved and loaded again, and imported into a second builder. A builder holds the
 * collections placed in it, so results that must outlive it are checked after its scope has
 * closed.
 */
#include "rules/rule_build/li_assemble.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_long.h"
#include "containers/hash/hash_string.h"
#include "containers/sort/callback_sort.h"
#include "parsekit/repository/parse_repository.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "rules/rule_sets/eli.h"
#include "rules/rule_sets/li.h"
#include "rules/rule_sets/li_context.h"
#include "rules/rule_sets/li_match.h"
#include "rules/rule_sets/li_match_state.h"
#include "rules/rule_sets/li_result.h"
#include "rules/rule_sets/li_result_test_util.h"
#include "rules/rule_sets/li_trigset.h"
#include "rules/rule_build/li_builder.h"
#include "rules/rule_build/li_repository.h"
#include "rules/rule_build/li_top.h"
#include "rules/rule_classifier/li_classifier.h"
#include "rules/script_program/pli_program.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/static_tables/static_d_strings.h"
#include "extract/concepts/concepts.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

// What the lookups here give for an absent name or key. The sequence test also stores it as the
// level of a removal sequence, which is selected by its kind and not by a level.
constexpr uint32_t NONE = 100000000;
// One above NONE, so a sequence can hold 100000000 as a label and still be told from its end mark.
constexpr uint32_t END = 100000001;

typedef std::vector<std::string> names;

// A builder whose rule texts split at blanks, and its engine; the rule
// grammars are built once for the program.
struct build {
  li_builder* b;
  li_builder_engine* e;
  // The parse repository is shared by the builds of the program, so it is made only when there is
  // none yet. The tokenizer is set last because it goes into the classifier builder that the new
  // builder brings with it.
  build() {
    if (!get_parse_repository()) init_parse_repository();
    init_li_repository();
    b = new_li_builder();
    e = new_li_builder_engine();
    set_tokenizer_li_classifier_builder(b->classifier_builder, new_charset_from_str_tokenizer_o("[^ \t\n]"));
  }
  // Releasing the builder also gives back its references to imported collections and to the
  // concept set; the tests that compare reference counts rely on this.
  ~build() {
    free_li_builder_engine(e, 0);
    free_li_builder(b, 0);
  }
  // The helpers differ in the last argument, the kind of rule: 0 for a plain definition, 2 for a
  // rule written with operators, 3 for a removal rule.
  void define(const char* name, const char* body) { add_concept_rule_li_builder(b, name, body, "", 0); }
  void rule(const char* name, const char* body) { add_concept_rule_li_builder(b, name, body, "", 2); }
  void remove(const char* name, const char* body) { add_concept_rule_li_builder(b, name, body, "", 3); }
  // Takes a single argument name, so "P" with "x" gets the signature P(x). The argument list is
  // made for the call and released here; it stays the helper's own.
  void predicate(const char* name, const char* arg, const char* body) {
    d_strings* args = new_d_strings(1);
    append_d_strings(args, arg);
    add_predicate_rule_li_builder(b, name, 1, args, body, 0, 0);
    free_d_strings(args, 0);
  }
  // A field-based classifier line, its definition file beside path.
  void field_term(const std::string& path, const char* field, const char* line) {
    // path is only the stem of the file name: the lines of the field with id 1 end up in
    // path.1.conf.tmp.
    add_field_based_classfiers_li_builder(b, path.c_str(), field, line, e);
  }
};

// Every concept a match of text finds: "name:first token-end token".
names concepts_of(li* rules, const char* text) {
  // Context, state and result are new for each call, so nothing found in one text can show up in
  // the next. The names are sorted before they are returned, which makes comparisons independent
  // of the order in which matches are reported.
  li_context* context = new_li_context();
  li_match_state* state = new_li_match_state();
  li_result* result = new_li_result();
  match_text_li(result, text, rules, context, state);
  names out = li_test::concept_tokens(result);
  free_li_result(result, 0);
  free_li_context(context, 0);
  free_li_match_state(state, nullptr, 0);
  std::sort(out.begin(), out.end());
  return out;
}

uint32_t symbol(li_builder* b, const char* name) { return find_alph_o(b->alphabet, name); }

// An id the alphabet cannot name gives "?", which differs from the names the tests expect and so
// fails the comparison visibly.
std::string alphabet_name(alph_o* a, uint32_t id) {
  d_string_holder s(16);
  if (str_alph_o(a, s.s, id) == NONE) return "?";
  return s.text();
}

// A consists of plain words and B uses A, which puts them on levels 0 and 1. The unless rule, the
// removal rule and the two fields are there so that the other tables of the rule set have an
// entry, or an empty slot, to check.
TEST(Assemble, LevelsRemovalAndUnlessSetsThenMatches) {
  capture_errors errors;
  build x;
  x.define("A", "a b");
  x.define("B", "A c");
  x.rule("U", "(UNLESS, \"u\", \"v\")");
  x.remove("R", "(ALIGNED, \"R\", \"z\")");
  scratch_dir dir;
  std::string path = dir.path + "/rules";
  // This field has no definition file and takes id 0, so "title" gets id 1. The classifier at
  // index 0 then has field id 1, and a mix-up of index and id would show.
  add_field_li_builder(x.b, "spare", nullptr);
  x.field_term(path, "title", "CLASSIFIER:T:t1");
  // Both lines name the same field, so they go to one file and give one classifier.
  x.field_term(path, "title", "REGEX:T:t[0-9]");
  li* r = build_li_from_li_builder(x.b, x.e);
  ASSERT_NE(r, nullptr);
  // One classifier for the field with a definition file; the file stays, open for reading.
  ASSERT_EQ(r->nb_field_classifiers, 1u);
  EXPECT_EQ(r->field_ids[0], 1u);
  EXPECT_EQ(r->nb_field_names, 2u);
  EXPECT_STREQ(get_field_string_li(1, r), "title");
  EXPECT_EQ(file_text(path + ".1.conf.tmp"), "CLASSIFIER:T:t1\nREGEX:T:t[0-9]\n");
  FILE* reopened = (FILE*)get_ptr_array(x.b->field_files, 1);
  ASSERT_NE(reopened, nullptr);
  char first[32] = {0};
  // The build has used this stream, so its position is set back to the start before the first line
  // is compared.
  rewind(reopened);
  ASSERT_NE(fgets(first, sizeof first, reopened), nullptr);
  EXPECT_STREQ(first, "CLASSIFIER:T:t1\n");
  // B uses A: two levels. The unless rule is of level 0: level 1 has no unless set.
  ASSERT_EQ(r->nb_levels, 2u);
  EXPECT_NE(r->levels[0], nullptr);
  EXPECT_NE(r->levels[1], nullptr);
  EXPECT_NE(r->removal, nullptr);
  // There is one slot per level, so a level without an unless rule has a null entry and the index
  // still equals the level.
  ASSERT_EQ(r->nb_exceptions, 2u);
  EXPECT_NE(r->exceptions[0], nullptr);
  EXPECT_EQ(r->exceptions[1], nullptr);
  EXPECT_EQ(r->alphabet, x.b->alphabet);
  ASSERT_EQ(r->nb_classifiers, 1u);
  // The tokens are x 0, a 1, b 2 and c 3. A covers tokens 1 and 2 and so ends at 3; B is the A
  // just found followed by c, so it starts at 1 and ends at 4.
  EXPECT_EQ(concepts_of(r, "x a b c"), (names{"A:1-3", "B:1-4"}));
  free_li(r, 0);
}

// Two small builds: one without concepts, where levels is null and not an empty array, and one
// whose level 0 has no normal sequence.
TEST(Assemble, WithoutConceptsNoLevelsAndEmptyLevelSlots) {
  capture_errors errors;
  {
    build x;
    li* r = build_li_from_li_builder(x.b, x.e);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->nb_levels, 0u);
    EXPECT_EQ(r->levels, nullptr);
    EXPECT_EQ(r->removal, nullptr);
    EXPECT_EQ(r->nb_exceptions, 0u);
    free_li(r, 0);
  }
  {
    // Level 0 holds only an unless rule: its normal slot stays empty.
    build x;
    x.rule("U", "(UNLESS, \"u\", \"v\")");
    // Using U puts B on level 1. Level 0 must keep its empty slot, or B's trigger set would move
    // down to index 0.
    x.define("B", "U w");
    li* r = build_li_from_li_builder(x.b, x.e);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->nb_levels, 2u);
    EXPECT_EQ(r->levels[0], nullptr);
    EXPECT_NE(r->levels[1], nullptr);
    free_li(r, 0);
  }
  // Neither build may report anything: having no concepts, or a level without normal rules, is no
  // error.
  EXPECT_TRUE(errors.empty());
}

// A needs B and B needs A, so neither can be given a level. The assembly returns null and the
// builder stays whole for the fixture to release.
TEST(Assemble, CycleGivesNoRuleSet) {
  capture_errors errors;
  build x;
  x.define("A", "B a");
  x.define("B", "A b");
  EXPECT_EQ(build_li_from_li_builder(x.b, x.e), nullptr);
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors[0].second.find("Cyclic dependency"), std::string::npos);
}

// Sequences stored by hand: (labels, level, kind).
struct stored {
  std::vector<int32_t> labels;
  // The level counts for normal and unless rows; a removal row is stored with NONE instead.
  uint32_t level, kind;
};

// The rows are stored by hand, so their indices 0 to 5 are known. Sorting is seen in
// sequence_order, whose entries are these original indices.
TEST(Assemble, SortedOrderAndSelectionOfSequences) {
  build x;
  li_builder* b = x.b;
  uint32_t c = register_concept_li_builder(b, "C", LI_CONCEPT_KIND_CONCEPT);
  const stored table[] = {
      {{2, 90, 80}, 0, LI_TRIGGER_UNLESS},  // smallest unless sequence, level 0
      {{2, 90}, 1, LI_TRIGGER_UNLESS},      // a prefix sorts first; level 1
      {{2, 70}, 0, LI_TRIGGER_NORMAL},
      {{2, 70}, 0, LI_TRIGGER_NORMAL},      // identical: both offered
      {{2, 100000000}, 1, LI_TRIGGER_NORMAL},  // compared unsigned, after 70
      {{2, 60}, 0, LI_TRIGGER_REMOVAL},
  };
  for (const stored& s : table) {
    add_trigger_codes_li_builder(b, s.labels.data(), (uint32_t)s.labels.size(), c, s.kind);
    // The sequence just added is the last one, at sequence_count - 1, and its level is set before
    // the next is added.
    set_int_array(b->sequence_levels, b->sequence_count - 1, s.kind == LI_TRIGGER_REMOVAL ? (int32_t)NONE : (int32_t)s.level);
  }
  // Before the sort, position i still stands for row i. Rows 2 and 3 are identical, row 1 is a
  // prefix of row 0, and row 4 differs from row 2 in the second label, 100000000 against 70.
  EXPECT_EQ(compare_sequences_li_builder(2, 3, b), 0);
  EXPECT_EQ(compare_sequences_li_builder(1, 0, b), -1);
  EXPECT_EQ(compare_sequences_li_builder(4, 2, b), 1);
  sort_with_callbacks(b->sequence_count, compare_sequences_li_builder, swap_sequences_li_builder, b);
  std::vector<int32_t> order;
  for (uint32_t i = 0; i < b->sequence_count; i++) order.push_back(get_int_array(b->sequence_order, i));
  EXPECT_EQ(order[0], 5);  // [2, 60]
  // Equal sequences may come out in either order; the sort is not required to be stable.
  EXPECT_TRUE((order[1] == 2 && order[2] == 3) || (order[1] == 3 && order[2] == 2));
  // After the 60 and the two 70s come [2, 90], then [2, 90, 80], which it is a prefix of, then [2,
  // 100000000]: rows 1, 0 and 4.
  EXPECT_EQ((std::vector<int32_t>(order.begin() + 3, order.end())), (std::vector<int32_t>{1, 0, 4}));

  struct {
    int32_t removal, unless;
    uint32_t level;
    std::vector<std::vector<uint32_t>> expected;
  } selections[] = {
      {0, 0, 0, {{2, 70}, {2, 70}}},
      {0, 0, 1, {{2, 100000000}}},
      {0, 1, 0, {{2, 90, 80}}},
      {0, 1, 1, {{2, 90}}},
      {1, 0, 0, {{2, 60}}},
      {0, 0, 2, {}},
  };
  for (const auto& s : selections) {
    // The selection is read from these builder fields and not passed as arguments, so they must be
    // set before the first call. Level 2 has no rows and gives null at once.
    b->removal_mode = s.removal;
    b->unless_mode = s.unless;
    b->iteration_level = s.level;
    std::vector<std::vector<uint32_t>> got;
    // position starts at 0 for each selection. The call passes over rows that are not selected and
    // leaves position behind the one it returns.
    uint32_t position = 0, value = 7;
    while (const uint32_t* l = next_sequence_li_builder(&position, &value, b)) {
      std::vector<uint32_t> seq;
      for (; *l != END; l++) seq.push_back(*l);
      got.push_back(seq);
    }
    EXPECT_EQ(got, s.expected) << "removal " << s.removal << " unless " << s.unless << " level " << s.level;
  }
}

// The same definitions go through both assemblies. The collection drops Q and K2, which are not
// enabled; the rule set keeps them and carries the enabled ids beside them.
TEST(Assemble, EnableKeepsOnlyEnabledSignaturesAndClassifierConceptsInACollection) {
  capture_errors errors;
  // Predicates P and Q, classifier concepts K1 and K2, P enabled.
  auto fill = [](build& b) {
    b.predicate("P", "x", "_x{ a }");
    b.predicate("Q", "y", "_y{ b }");
    get_symbol_id_li_builder(b.b, "K1");
    get_symbol_id_li_builder(b.b, "K2");
    add_concept_li_classifier_builder(b.b->classifier_builder, "K1");
    add_concept_li_classifier_builder(b.b->classifier_builder, "K2");
    enable_concept_li_builder(b.b, "P", 1);
  };
  build x;
  fill(x);
  enable_concept_li_builder(x.b, "K1", 1);
  eli* c = build_eli_from_li_builder(x.b, x.e);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(get_nb_predicates_eli(c), 1u);
  EXPECT_STREQ(get_predicate_signature_eli(nullptr, 0, c), "P(x)");
  d_string_holder name(16);
  ASSERT_EQ(get_nb_classifier_concepts_eli(c), 1u);
  EXPECT_STREQ(get_classifier_concept_name_eli(name.s, 0, c), "K1");
  free_eli(c, 0);

  // A rule set keeps them all, with the enabled set.
  build y;
  fill(y);
  li* r = build_li_from_li_builder(y.b, y.e);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(get_nb_predicates_li(r), 2u);
  EXPECT_EQ(get_nb_classifier_concepts_li(r), 2u);
  ASSERT_NE(r->enabled, nullptr);
  // The rule set has a copy of the enabled set, because it and the builder are released
  // separately.
  EXPECT_NE(r->enabled, y.b->enabled);
  EXPECT_EQ(r->nb_enabled, 1u);
  EXPECT_NE(find_hash_long(symbol(y.b, "P"), r->enabled), NONE);
  free_li(r, 0);
}

// Follows one classifier and two concept sets through both assemblies, checking their places in
// the result and that the references taken are given back.
TEST(Assemble, OwnClassifierFirstAndConceptSetOrderOfBothResults) {
  capture_errors errors;
  // An imported collection with one classifier and one concept set.
  eli* imported = new_eli();
  imported->classifiers = new_ptr_array(0);
  li_classifier* theirs = new_li_classifier();
  // This reference is the collection's own, given back when the collection is released at the end
  // of the test.
  theirs->ref_count = 1;
  set_ptr_array(imported->classifiers, 0, theirs);
  imported->nb_classifiers = 1;
  imported->extractors = new_ptr_array(0);
  concepts* their_set = new_concepts();
  their_set->ref_count = 1;
  set_ptr_array(imported->extractors, 0, their_set);
  imported->nb_extractors = 1;
  imported->ref_count = 1;  // the test's own hold, beside each builder's
  concepts* own_set = new_concepts();
  own_set->ref_count = 1;

  // Kind 0 makes a rule set, kind 1 a collection. The builder's own classifier comes first in
  // both, but the concept sets differ: its own set is first in the rule set and last in the
  // collection.
  for (int kind = 0; kind < 2; kind++) {
    build x;
    // The builder gives back a reference to the collection when it goes, so one is added for it
    // first; the same is done for own_set below.
    imported->ref_count++;
    set_ptr_array(x.b->elis, 0, imported);
    x.b->eli_count = 1;
    own_set->ref_count++;
    x.b->concept_set = own_set;
    x.define("A", "a");
    if (kind == 0) {
      li* r = build_li_from_li_builder(x.b, x.e);
      ASSERT_NE(r, nullptr);
      ASSERT_EQ(r->nb_classifiers, 2u);
      // The builder's own classifier is made during the assembly, so no pointer to it is known
      // beforehand; it can only be told from the imported one.
      EXPECT_NE(r->classifiers[0], theirs);
      EXPECT_EQ(r->classifiers[1], theirs);
      ASSERT_EQ(r->nb_extractors, 2u);
      EXPECT_EQ(r->extractors[0], own_set);
      EXPECT_EQ(r->extractors[1], their_set);
      free_li(r, 0);
    } else {
      eli* c = build_eli_from_li_builder(x.b, x.e);
      ASSERT_NE(c, nullptr);
      ASSERT_EQ(c->nb_classifiers, 2u);
      EXPECT_NE(get_ptr_array(c->classifiers, 0), theirs);
      EXPECT_EQ(get_ptr_array(c->classifiers, 1), theirs);
      ASSERT_EQ(c->nb_extractors, 2u);
      EXPECT_EQ(get_ptr_array(c->extractors, 0), their_set);
      EXPECT_EQ(get_ptr_array(c->extractors, 1), own_set);
      free_eli(c, 0);
    }
  }
  // Every holder gave its reference back: the last ones go now.
  EXPECT_EQ(theirs->ref_count, 1u);
  EXPECT_EQ(their_set->ref_count, 1u);
  EXPECT_EQ(own_set->ref_count, 1u);
  EXPECT_EQ(imported->ref_count, 1u);
  free_eli(imported, 0);
  free_concepts(own_set, 0);
}

TEST(Assemble, ProgramsCarryTheirTextAndRoundTrip) {
  capture_errors errors;
  scratch_dir dir;
  build x;
  add_plio_exec_li_builder(x.b, "first", "print(1)");
  add_plio_exec_li_builder(x.b, "second", "print(2)");
  li* r = build_li_from_li_builder(x.b, x.e);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->nb_programs, 2u);
  EXPECT_STREQ(r->programs[1]->first_text->buf, "print(2)");
  EXPECT_STREQ(get_static_d_strings(0, r->program_names), "first");
  // The second assembly runs on the same builder, so the first must have left its programs in
  // place.
  eli* c = build_eli_from_li_builder(x.b, x.e);
  ASSERT_NE(c, nullptr);
  std::string path = dir.path + "/p.eli";
  ASSERT_EQ(save_eli(path.c_str(), c), 1);
  eli* back = load_eli(path.c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->nb_programs, 2u);
  free_eli(back, 0);
  free_eli(c, 0);
  free_li(r, 0);
}

// ---- collections

// A collection saved and read back, as a build imports it.
eli* stored_collection(build& x, const std::string& path) {
  eli* c = build_eli_from_li_builder(x.b, x.e);
  if (!c) return nullptr;
  // The assembled collection is dropped after saving, so the one returned has only what the file
  // carries. A failed assembly, save or load gives null, which the tests check before they import.
  int32_t saved = save_eli(path.c_str(), c);
  free_eli(c, 0);
  return saved ? load_eli(path.c_str()) : nullptr;
}

// A fresh build importing the collections in order, as the build entries do.
void import_all(build& x, const std::vector<eli*>& collections) {
  for (size_t i = 0; i < collections.size(); i++) {
    // The builder takes over the caller's reference, so a test does not free a collection it has
    // passed in here.
    set_ptr_array(x.b->elis, (uint32_t)i, collections[i]);
    x.b->eli_count++;
    if (i == 0) {
      // A failed ASSERT leaves only this helper; the test that called it goes on.
      ASSERT_EQ(restore_eli_li_builder(x.b, collections[i], x.e), 1);
    }
    else ASSERT_EQ(merge_eli_li_builder(x.b, collections[i], x.e), 1);
  }
}

// A is defined in both collections, by different words, while B, D, the fields and the templates
// exist in one of them. The ids therefore differ between the two, and the merge has to translate
// them by name.
TEST(Collections, TwoDefiningTheSameConceptMergeIntoOneAndMapTheirFields) {
  capture_errors errors;
  scratch_dir dir;
  std::string rules1 = dir.path + "/one.lirdl", rules2 = dir.path + "/two.lirdl";
  eli* first;
  eli* second;
  {
    build x;
    x.b->record_pairs = 1;
    x.define("A", "a");
    x.field_term(rules1, "title", "CLASSIFIER:T:t1");
    add_fullpath_li_builder(x.b, "A:Top/A");
    add_concept_template_li_builder(x.b, "T1:{p}");
    first = stored_collection(x, dir.path + "/one.eli");
  }
  {
    build x;
    x.b->record_pairs = 1;
    x.define("A", "b");
    x.define("B", "A c");
    // More symbols than the first collection has: id 100 names a word here.
    for (int i = 0; i < 60; i++) get_symbol_id_li_builder(x.b, ("w" + std::to_string(i)).c_str());
    // Here 100 is a distance, but it is also the id of a symbol in this collection. A merge that
    // translated it like a symbol would change the rule.
    x.rule("D", "(DIST_100, \"d\", \"e\")");
    // In this collection "spare" is field 0 and "body" field 1, while "title" is field 0 in the
    // first. After the merge they must be 1 and 2.
    x.field_term(rules2, "spare", "CLASSIFIER:S:s1");
    x.field_term(rules2, "body", "CLASSIFIER:Y:y1");
    add_concept_template_li_builder(x.b, "T2:{q,r}");
    second = stored_collection(x, dir.path + "/two.eli");
  }
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(second->nb_field_classifiers, 2u);

  li* r;
  {
    build x;
    import_all(x, {first, second});
    li_builder* b = x.b;
    // One "A"; every imported rule of A refers to it.
    uint32_t a = concept_index_li_builder(b, "A");
    ASSERT_NE(a, NONE);
    uint32_t with_a = 0;
    for (uint32_t s = 0; s < b->sequence_count; s++) with_a += (uint32_t)get_int_array(b->sequence_concepts, s) == a;
    // One is the rule "a" of the first collection, the other the rule "b" of the second. B's rule
    // has A among its labels, but its concept is B, so it does not count.
    EXPECT_EQ(with_a, 2u);
    EXPECT_EQ(b->concept_count, first->nb_concepts + 2);  // B and D added
    // Fields: the first collection's ids unchanged, the second's mapped by name.
    EXPECT_EQ(get_mapped_eli_field_id_li_builder_engine(x.e, first, 0), 0u);
    uint32_t body = NONE;
    // The field is present already, so adding it again only returns the id it has.
    add_field_li_builder(b, "body", &body);
    EXPECT_EQ(body, 2u);
    EXPECT_EQ(get_mapped_eli_field_id_li_builder_engine(x.e, second, 1), body);
    EXPECT_EQ(get_mapped_eli_field_id_li_builder_engine(x.e, second, 0), 1u);
    // The distance stays a number; the merged template's parameters are its own.
    bool distance_kept = false;
    // LI_TOP_START_DIST is followed by the distance itself, so the label after it is compared with
    // 100. The bound on i + 1 keeps that read inside the labels.
    for (uint32_t i = 0; i + 1 < b->label_count; i++)
      if ((uint32_t)get_int_array(b->labels, i) == LI_TOP_START_DIST)
        distance_kept = get_int_array(b->labels, i + 1) == 100;
    EXPECT_TRUE(distance_kept);
    // Parameters are found by offset into one text shared by the templates. An offset taken over
    // from the second collection unchanged could land on T1's "p".
    uint32_t t2 = find_hash_string("T2", b->template_map);
    ASSERT_NE(t2, NONE);
    EXPECT_STREQ(b->template_params->buf + get_int_array(b->template_param_offsets, t2), "q");
    r = build_li_from_li_builder(x.b, x.e);
    ASSERT_NE(r, nullptr);
    // The builder goes, with the collections it holds.
  }
  // The field classifiers outlive the builder and the collections.
  ASSERT_EQ(r->nb_field_classifiers, 3u);
  EXPECT_EQ(r->field_ids[0], 0u);
  EXPECT_EQ(r->field_ids[1], 1u);
  EXPECT_EQ(r->field_ids[2], 2u);
  // Reading the classifiers now shows that they do not lean on the builder or the collections,
  // both released above.
  for (uint32_t i = 0; i < r->nb_field_classifiers; i++) EXPECT_GT(r->field_classifiers[i]->concept_count, 0u);
  EXPECT_EQ(alphabet_name(r->alphabet, r->fullpath_items[r->fullpath_starts[0]]), "Top");
  // The tokens are a 0, c 1, b 2 and c 3. A matches a or b, giving 0-1 and 2-3, and B adds the c
  // after each, giving 0-2 and 2-4. So B, from the second collection, also works with the A of the
  // first.
  EXPECT_EQ(concepts_of(r, "a c b c"), (names{"A:0-1", "A:2-3", "B:0-2", "B:2-4"}));
  free_li(r, 0);
}

// The same rules are built directly and by way of a file, and the two rule sets are compared. N
// nests one operator in another, so operator labels have to survive the trip as well.
TEST(Collections, ARestoredCollectionBuildsTheSameMatchesAsItsRules) {
  capture_errors errors;
  scratch_dir dir;
  li* direct;
  eli* stored;
  {
    build x;
    x.define("A", "a b");
    x.define("B", "A c");
    x.rule("N", "(AND, \"n\", (OR, \"o\", \"p\"))");
    direct = build_li_from_li_builder(x.b, x.e);
  }
  {
    build x;
    x.b->record_pairs = 1;
    x.define("A", "a b");
    x.define("B", "A c");
    x.rule("N", "(AND, \"n\", (OR, \"o\", \"p\"))");
    stored = stored_collection(x, dir.path + "/c.eli");
  }
  ASSERT_NE(direct, nullptr);
  ASSERT_NE(stored, nullptr);
  build x;
  import_all(x, {stored});
  li* rebuilt = build_li_from_li_builder(x.b, x.e);
  ASSERT_NE(rebuilt, nullptr);
  // The same trigger sets, level by level, the operator rule's included.
  ASSERT_EQ(rebuilt->nb_levels, direct->nb_levels);
  for (uint32_t i = 0; i < direct->nb_levels; i++) {
    ASSERT_EQ(rebuilt->levels[i] == nullptr, direct->levels[i] == nullptr) << i;
    if (!direct->levels[i]) continue;
    // These are sizes and not contents; the matches compared below cover what the sets find.
    EXPECT_EQ(rebuilt->levels[i]->nb_states, direct->levels[i]->nb_states) << i;
    EXPECT_EQ(rebuilt->levels[i]->list_size, direct->levels[i]->list_size) << i;
  }
  for (const char* text : {"a b c", "x a b c a b"}) {
    names want = concepts_of(direct, text);
    // Two empty lists would be equal too, so the text must match something for the comparison to
    // mean anything.
    EXPECT_FALSE(want.empty()) << text;
    EXPECT_EQ(concepts_of(rebuilt, text), want) << text;
  }
  // The collection is not freed here, as the builder holds it and releases it with itself.
  free_li(rebuilt, 0);
  free_li(direct, 0);
}

// Each case spoils one table of a collection that is otherwise in order. The second, for example,
// cuts the items off after the first item of rule 0, so the end mark of that rule lies beyond
// them.
TEST(Collections, InconsistentTablesAreRefused) {
  capture_errors errors;
  struct {
    const char* what;
    void (*spoil)(eli*);
  } cases[] = {
      {"rule concept beyond the concepts", [](eli* c) { set_int_array(c->rule_concepts, 0, 99); }},
      {"rule without its end mark", [](eli* c) { c->nb_rule_items = (uint32_t)get_int_array(c->rule_starts, 0) + 1; }},
      {"order entry beyond the rules", [](eli* c) { set_int_array(c->rule_index, 0, 1000); }},
      {"dependency beyond the concepts", [](eli* c) { set_int_array(c->dependencies, 0, 77); }},
      {"no alphabet", [](eli* c) {
         release_alph_o(c->alphabet, 0);
         c->alphabet = nullptr;
       }},
  };
  for (const auto& k : cases) {
    eli* c;
    {
      build x;
      x.b->record_pairs = 1;
      x.define("A", "a");
      x.define("B", "A b");
      c = build_eli_from_li_builder(x.b, x.e);
    }
    ASSERT_NE(c, nullptr);
    // One case overwrites dependency 0, so there must be at least one.
    ASSERT_GT(c->nb_dependencies, 0u);
    k.spoil(c);
    // Cleared for each case, so that errors[0] below comes from this collection.
    errors.clear();
    build x;
    // A refused import must leave the builder as it was, so the tables have to be checked before
    // anything of them is added.
    uint32_t before = x.b->sequence_count;
    EXPECT_EQ(restore_eli_li_builder(x.b, c, x.e), 0) << k.what;
    EXPECT_EQ(merge_eli_li_builder(x.b, c, x.e), 0) << k.what;
    EXPECT_EQ(x.b->sequence_count, before) << k.what;
    EXPECT_EQ(x.b->concept_count, 0u) << k.what;
    ASSERT_FALSE(errors.empty()) << k.what;
    EXPECT_EQ(errors[0].second, "Incorrect file type") << k.what;
    // The collection was not placed in the builder's elis, so the test still owns it.
    free_eli(c, 0);
  }
}

}  // namespace
