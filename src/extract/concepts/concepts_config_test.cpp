// The concepts configuration reader and the levels of grammar and matcher
// concepts.
#include "extract/concepts/concepts_config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_string.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "extract/concepts/concepts_build_test_util.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

using messages = std::vector<std::pair<uint32_t, std::string>>;

// Copies the captured entries in their order, so one comparison checks severity, text, sequence
// and number, and an empty list proves that nothing was reported.
messages all(const capture_errors& e) {
  messages m;
  for (size_t i = 0; i < e.size(); i++) m.push_back(e[i]);
  return m;
}

// A null string becomes the visible text "(null)", so a path that was never set shows up as a
// failed comparison and does not crash the test.
std::string text(const d_string* s) { return s ? s->buf : "(null)"; }

}  // namespace

TEST(ConceptsConfig, SettingsLines) {
  scratch_dir dir;
  capture_errors errors;
  // The first line is what matters here: the same CLASSIFIER type gives a regex kind for this file
  // and a plain classifier kind for plain.txt, as the kinds table further down expects.
  std::string re = dir.write("re.txt", "__REGEX__,x\nab+,y\n");
  std::string plain = dir.write("plain.txt", "dog,\n");
  // One file exercises the whole keyword list. A commented TAGGER line, a repeated TAGGER line and
  // an unknown key stand among the valid ones, to show that comments and unknown keys are passed
  // over silently and that the last value of a single-valued key wins.
  std::string config = dir.write(
      "c.cfg",
      "# TAGGER=commented.bin\n"
      "TAGGER=first.bin\nTAGGER=tagger.bin\nLEXSYNTAX=lex.fso\n"
      "INDIVIDUAL_ANCHORS\nDO_STEMMING=0\n"
      "SENT_TOK=sent.bin\nSTKZO=stkzo.bin\n"
      "UTF8_TOKENIZER=u.bin\nTOKENIZER=t.bin\nCASE_MAPPING=map.txt\n"
      "SEMANTIC_DICTIONARY=s1.txt\nSEMANTIC_DICTIONARY=s2.txt\nUSER_SEMANTIC_DICTIONARY=u1.txt\n"
      "FULL_FPAT=12abc\nPARAGRAPH_FPAT=para.fpat\nSYNONYM_LIST=syn.clm\n"
      "RESTRICTED_CONCEPTS=pets.xml\nMCAT_RELATIONS=rel.xml\n"
      "EMPTY_CONCEPT=Top/X\nEMPTY_CONCEPT=Top/Y\nUNKNOWN_KEY=1\n"
      "CONCEPT=a:CLASSIFIER:" + re + "\nCONCEPT=b:CLASSIFIER/I:" + re + "\nCONCEPT=c:CLASSIFIER/I:" + plain +
      "\nCONCEPT=d:NORMALIZER:n.bin\nCONCEPT=e:REGEX:" + re + "\nCONCEPT=Top/f:REGEX/I:" + re + "\n");
  concepts_config* c = parse_config_concepts(config.c_str());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(all(errors), messages{});
  EXPECT_EQ(text(c->tagger), "tagger.bin");
  EXPECT_EQ(text(c->lexsyntax), "lex.fso");
  EXPECT_EQ(c->individual_anchors, 1u);
  // The line reads "DO_STEMMING=0" and still gives 1: the presence of the key sets the flag, not
  // the number after it.
  EXPECT_EQ(c->stemming, 1u);
  // Both sentence tokenizer keys set the path; only "STKZO=" hands it on.
  EXPECT_EQ(text(c->sentence_tokenizer), "stkzo.bin");
  EXPECT_EQ(c->has_stkzo, 1u);
  // "UTF8_TOKENIZER=" is not a "TOKENIZER=" line.
  EXPECT_EQ(text(c->utf8_tokenizer), "u.bin");
  EXPECT_EQ(text(c->tokenizer), "t.bin");
  EXPECT_EQ(c->has_case_mapping, 1u);
  EXPECT_EQ(c->has_case_semantic, 0u);
  ASSERT_EQ(c->nb_semantic_dictionaries, 2u);
  EXPECT_STREQ(get_d_string_array(c->semantic_dictionaries, 1), "s2.txt");
  ASSERT_EQ(c->nb_user_dictionaries, 1u);
  EXPECT_STREQ(get_d_string_array(c->user_dictionaries, 0), "u1.txt");
  // The value is "12abc"; the leading digits count and the rest is dropped.
  EXPECT_EQ(c->full_fpat, 12);
  EXPECT_EQ(text(c->paragraph_fpat), "para.fpat");
  EXPECT_EQ(c->has_synonym_list, 1u);
  EXPECT_EQ(text(c->concept_categorizer), "pets.xml");
  EXPECT_EQ(text(c->relation_categorizer), "rel.xml");
  ASSERT_EQ(c->nb_empty_concepts, 2u);
  EXPECT_STREQ(get_d_string_array(c->empty_concepts, 1), "Top/Y");
  ASSERT_EQ(c->nb_concepts, 6u);
  // In line order: CLASSIFIER on the regex file becomes REGEX, CLASSIFIER/I on the same file
  // IREGEX, and CLASSIFIER/I on the plain list ICLASSIFIER. The last three take their kind from
  // the type word and its marker alone.
  const int32_t kinds[] = {CONCEPT_KIND_REGEX,      CONCEPT_KIND_IREGEX, CONCEPT_KIND_ICLASSIFIER,
                           CONCEPT_KIND_NORMALIZER, CONCEPT_KIND_REGEX, CONCEPT_KIND_IREGEX};
  for (uint32_t i = 0; i < 6; i++) EXPECT_EQ(get_int_array(c->kinds, i), kinds[i]) << i;
  EXPECT_STREQ(get_d_string_array(c->names, 5), "Top/f");
  EXPECT_STREQ(get_d_string_array(c->definitions, 3), "n.bin");
  // Levels are kept by leaf name.
  EXPECT_EQ(find_hash_string("f", c->levels), 0u);
  // None of the six concepts is a grammar or a matcher, so no definition could raise the level
  // above 0.
  EXPECT_EQ(c->max_level, 0u);
  free_config_concepts(c);

  errors.clear();
  std::string missing = dir.file("none.cfg");
  // A configuration that cannot be opened gives null and one message, unlike the syntax errors of
  // the next test, which leave a usable record.
  EXPECT_EQ(parse_config_concepts(missing.c_str()), nullptr);
  EXPECT_EQ(all(errors), (messages{{0, missing + ": cannot open configuration file"}}));
}

TEST(ConceptsConfig, ConceptAndRelationSyntax) {
  scratch_dir dir;
  std::string plain = dir.write("plain.txt", "dog,\n");
  // Each row is a configuration of a single line, with the one concept that must come out of it
  // and the messages reported on the way.
  const struct {
    const char* what;
    std::string line;
    std::string name, definition;
    int32_t kind;
    messages expected;
  } cases[] = {
      {"no colon", "CONCEPT=lonely", "lonely", "(null)", CONCEPT_KIND_NONE,
       {{0, "Syntax error in concept definition: CONCEPT=lonely..."}}},
      {"no second colon", "CONCEPT=a:REGEX", "a", "", CONCEPT_KIND_REGEX,
       {{0, "Syntax error in concept definition: CONCEPT=a:REGEX..."}}},
      // The definition starts after the character that follows the "/" or the "/I".
      {"a slash without I", "CONCEPT=a:REGEX/X:file", "a", ":file", CONCEPT_KIND_REGEX,
       {{0, "Syntax error in concept definition: CONCEPT=a:REGEX/X:file..."}}},
      {"a character after the marker", "CONCEPT=a:REGEX/Iz:file", "a", ":file", CONCEPT_KIND_IREGEX,
       {{0, "Syntax error in concept definition: CONCEPT=a:REGEX/Iz:file..."}}},
      {"an unknown type", "CONCEPT=a:WORDS:file", "a", "file", CONCEPT_KIND_NONE, {}},
      {"the marker on a normalizer", "CONCEPT=a:NORMALIZER/I:n.bin", "a", "n.bin", CONCEPT_KIND_NORMALIZER,
       {{0, "Syntax error in relation definition: CONCEPT=a:NORMALIZER/I:n.bin...\n"
            "Only classifier concepts can be case insensitive."}}},
      {"a definition holding colons", "CONCEPT=a:CLASSIFIER:" + plain + ":x", "a", plain + ":x",
       CONCEPT_KIND_CLASSIFIER, {}},
      {"a relation without a colon", "RELATION=lonely", "lonely", "(null)", CONCEPT_KIND_NONE,
       {{0, "Syntax error in relation definition: RELATION=lonely..."}}},
      {"a relation without its arguments", "RELATION=r:WORDS:g.txt", "r", "g.txt", CONCEPT_KIND_NONE,
       {{0, "Syntax error in concept definition: RELATION=r:WORDS:g.txt..."},
        {0, "Syntax error in relation definition: RELATION=r:WORDS:g.txt..."}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new capture for each row keeps the messages of one case out of the next comparison.
    capture_errors errors;
    std::string config = dir.write("c.cfg", c.line + "\n");
    concepts_config* k = parse_config_concepts(config.c_str());
    // Malformed lines are reported but do not stop the reading: in each row the result is a
    // configuration holding exactly one concept, relations included.
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(all(errors), c.expected);
    ASSERT_EQ(k->nb_concepts, 1u);
    EXPECT_EQ(get_d_string_array(k->names, 0), c.name);
    // A null definition and an empty one are different results. "CONCEPT=lonely" leaves null,
    // while "CONCEPT=a:REGEX" leaves an empty string.
    const char* d = get_d_string_array(k->definitions, 0);
    EXPECT_EQ(d ? d : "(null)", c.definition);
    EXPECT_EQ(get_int_array(k->kinds, 0), c.kind);
    free_config_concepts(k);
  }
}

TEST(ConceptsConfig, GrammarLevels) {
  scratch_dir dir;
  hash_string* levels = new_hash_string(31, 0);
  // The levels 0, 2 and 4 are spaced so that the result tells which name was the highest found: 1
  // for a, 3 for b and 5 for c_d.
  set_hash_string(levels, "a", 0);
  set_hash_string(levels, "b", 2);
  set_hash_string(levels, "c_d", 4);
  const std::string missing = dir.file("missing.txt");
  const struct {
    const char* what;
    std::string grammar;  // empty: no file
    uint32_t level;
    std::string root;
    messages expected;
  } cases[] = {
      {"no reference", "#ROOT *S\n*S = <N>\n", 0, "*S", {}},
      {"plain and braced names", "#ROOT *S\n*S = !a !{b} x!a\n", 3, "*S", {}},
      {"a spaced root marker and the root up to a blank", "# ROOT   *Top rest\n*Top = !b\n", 3, "*Top", {}},
      {"a root line is scanned too", "#ROOT *S !b\n", 3, "*S", {}},
      {"a name ends at a slash, a brace or a blank", "*S = !c_d/x !a}y\n", 5, "", {}},
      {"a comment is skipped", "# !zzz\n*S = !a\n", 1, "", {}},
      {"a root line without a star", "#ROOT S\n*S = !a\n", 1, "",
       {{0, "G: grammar does not specify a root"}}},
      {"a braced name holding a slash", "*S = !{b/x} more\n", 3, "",
       {{0, "G: illegal concept name \"{b/x} more\""}}},
      {"a braced name left open", "*S = !{a\n", 1, "", {{0, "G: illegal concept name \"{a\""}}},
      {"an undefined concept", "*S = !a !zzz !b\n", 100000000u, "", {{0, "G: undefined concept \"zzz\""}}},
      {"no grammar file", "", 100000000u, "", {{0, missing + ": cannot open file"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    capture_errors errors;
    // An empty grammar text stands for a file that does not exist, so the same loop covers the
    // failure to open.
    std::string path = c.grammar.empty() ? missing : dir.write("g.txt", c.grammar);
    d_string_holder root;
    EXPECT_EQ(get_level_of_this_concept(root.s, path.c_str(), levels), c.level);
    EXPECT_EQ(root.text(), c.root);
    messages expected = c.expected;
    // The expected messages are written with "G" for the grammar path, which is known only once
    // the file is in the scratch directory. Dropping that one letter keeps the colon that follows
    // the path.
    for (auto& m : expected)
      if (m.second.rfind("G:", 0) == 0) m.second = path + m.second.substr(1);
    EXPECT_EQ(all(errors), expected);
  }
  free_hash_string(levels);
}

TEST(ConceptsConfig, MatcherLevels) {
  scratch_dir dir;
  capture_errors errors;
  hash_string* levels = new_hash_string(31, 0);
  set_hash_string(levels, "verb", 1);
  set_hash_string(levels, "noun_x", 3);
  auto level = [&](const std::vector<std::vector<std::string>>& paths) {
    // The tagger's symbol alphabet, as matchers over the lattice have.
    wtagger* t = wtagger_test::tagger(false);
    std::string path = dir.file("m.fso");
    concepts_build_test::save_symbol_paths(path, wtagger_test::dict_alph(t->dic), paths);
    // The tagger is needed only for its alphabet while the file is written. It can go before the
    // level is computed, which works from the saved file and the level table.
    free_wtagger(t, 0);
    return get_level_of_this_fso_concept(path.c_str(), levels);
  };
  // The name is the letters and underscores after the "!".
  EXPECT_EQ(level({{"<b>", "V"}}), 0u);
  // verb has level 1 and noun_x level 3, so the result is 3 + 1 = 4. The digit in "!noun_x9" ends
  // the name, which is why noun_x is found.
  EXPECT_EQ(level({{"!verb", "x"}, {"!noun_x9"}}), 4u);
  EXPECT_EQ(all(errors), messages{});
  // One undefined name decides the result even though verb on the other path is defined.
  EXPECT_EQ(level({{"!verb"}, {"!other"}}), 100000000u);
  std::string path = dir.file("m.fso");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, path + ": undefined concept \"other\""));
  errors.clear();
  std::string missing = dir.file("none.fso");
  EXPECT_EQ(get_level_of_this_fso_concept(missing.c_str(), levels), 100000000u);
  ASSERT_FALSE(errors.empty());
  // Only the last message is compared, which leaves room for others reported before it while the
  // file is being opened.
  EXPECT_EQ(errors[errors.size() - 1], std::make_pair(0u, missing + ": cannot load FSO file"));
  free_hash_string(levels);
}
