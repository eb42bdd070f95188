// Fact engine configuration files and the build from them, reached through
// the entry table as a host does.
#include "facts/engine/lei_config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "containers/string_map/string_map.h"
#include "facts/engine/lei_context.h"
#include "facts/engine/lei_d_io.h"
#include "facts/engine/lei_extract.h"
#include "facts/engine/lei_config_test_util.h"
#include "facts/engine/lei_extract_test_util.h"
#include "facts/engine/lei_result.h"
#include "facts/engine/lei_work.h"
#include "test_support.h"

namespace {

using lei_config_test::component_files;

// Each type must agree with the function in the slot it is used with, because the slot numbers
// below say nothing about parameters. A changed signature has to be changed here too.
typedef lei_config* (*new_config_fn)(void);
typedef void (*set_config_fn)(lei_config*, const char*, const char*);
typedef void (*free_config_fn)(lei_config*, int32_t);
typedef lei_d* (*build_fn)(lei_config*);
typedef void (*build_file_fn)(const char*, const char*);
typedef lei_d* (*load_fn)(const char*);
typedef void (*free_engine_fn)(lei_d*, int32_t);
typedef lei_context* (*new_context_fn)(int32_t);
typedef void (*free_context_fn)(lei_context*, int32_t);
typedef void (*set_flag_fn)(lei_context*, int32_t);
typedef lei_work* (*new_work_fn)(void);
typedef void (*free_work_fn)(lei_work*, lei_d*, int32_t);
typedef void (*extract_fn)(lei_result*, const char*, lei_d*, lei_context*, lei_work*);

}  // namespace

TEST(LeiConfig, FileLinesAndKeys) {
  capture_errors errors;
  scratch_dir dir;
  // One line for each case: a space after the colon with a CRLF ending, a longer word that starts
  // with a key, a key in lower case, a key given twice, and a key with nothing after its colon.
  std::string path = dir.write("a.cfg", "GRAM: g\r\nMDICS:x\nmdic:y\nFSRULES:a\nFSRULES:b\nSSEMDB:\n");
  lei_config* c = read_file_lei_config(path.c_str());
  ASSERT_NE(c, nullptr);
  // The rest of the line as it stands; a later line replaces; other lines ignored.
  EXPECT_STREQ(get_value_lei_config(c, "GRAM"), " g");
  EXPECT_STREQ(get_value_lei_config(c, "FSRULES"), "b");
  // "SSEMDB:" has 7 characters against a key of 6, so it passes the length test and stores an
  // empty string. An empty value is an entry and reads back as "", not as null.
  EXPECT_STREQ(get_value_lei_config(c, "SSEMDB"), "");
  EXPECT_EQ(get_value_lei_config(c, "MDIC"), nullptr);
  // GRAM, FSRULES and SSEMDB are left; the second FSRULES line replaced the first instead of
  // adding an entry.
  EXPECT_EQ(c->values->count, 3u);
  free_lei_config(c, 0);
  EXPECT_TRUE(errors.empty());

  std::string missing = dir.path + "/none.cfg";
  EXPECT_EQ(read_file_lei_config(missing.c_str()), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  // This message has no full stop after the path, unlike the one the engine build reports for a
  // GRAM file.
  EXPECT_EQ(errors[0], std::make_pair(0u, "Unable to open " + missing));
}

TEST(LeiConfig, BuiltEngineExtractsThroughTheEntryTable) {
  capture_errors errors;
  scratch_dir dir;
  // The SSEMDB line lands after the FSRULES line in the file. The fact rules are still built,
  // since the build looks components up by key in its own order.
  std::string config = component_files(dir, "SSEMDB:" + dir.path + "/relations.ssem\n");
  std::string engine_path = dir.path + "/engine.lei";
  slot_fn<build_file_fn>(674)(engine_path.c_str(), config.c_str());
  // The first TOKENIZER line named no file, but the later one replaced it.
  EXPECT_TRUE(errors.empty());
  for (size_t i = 0; i < errors.size(); i++) ADD_FAILURE() << errors[i].second;
  // The engine used from here on is the one read back from the file, so the checks below cover
  // writing and loading as well as the build.
  lei_d* e = slot_fn<load_fn>(667)(engine_path.c_str());
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->tokenizer && e->sentence_tokenizer && e->morphology && e->concept_set && e->relations && e->facts);
  EXPECT_EQ(e->rule_count, 1u);
  // The fact rules are numbered in the engine's symbols.
  EXPECT_NE(find_alph_o(get_alphabet_lei_d(e), "COMPANY"), lei_test::ABSENT);

  lei_context* context = slot_fn<new_context_fn>(672)(0);
  lei_work* work = slot_fn<new_work_fn>(653)();
  lei_result* result = new_lei_result();
  const char* text = "nobody works here. mary jones works for globex.";
  // Both modes must give the same result, so sentence mode has to report positions counted from
  // the start of the whole text and not from the start of the sentence.
  for (int32_t whole : {0, 1}) {
    slot_fn<set_flag_fn>(659)(context, whole);
    EXPECT_EQ(context->whole_text, whole);
    slot_fn<extract_fn>(678)(result, text, e, context, work);
    ASSERT_EQ(get_nb_facts_lei_result(result), 1u);
    uint32_t sb = 0, eb = 0, st = 0, et = 0;
    get_positions_lei_result(&sb, &eb, &st, &et, 0, result);
    // Three tokens of the first sentence come before the fact.
    EXPECT_EQ(std::vector<uint32_t>({sb, eb, st, et}), std::vector<uint32_t>({19, 45, 3, 7}));
    d_string_holder s(16);
    get_text_lei_result(s.s, 0, result);
    EXPECT_EQ(s.text(), "mary jones works for globex");
    get_argument_lei_result(nullptr, s.s, 0, 1, result, e);
    EXPECT_EQ(s.text(), "globex");
  }
  free_lei_result(result, 0);
  // The work record is released with the engine as an argument, so it has to go before the engine
  // does.
  slot_fn<free_work_fn>(664)(work, e, 0);
  slot_fn<free_context_fn>(658)(context, 0);
  slot_fn<free_engine_fn>(671)(e, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(LeiConfig, ComponentsMissingOrOutOfOrder) {
  capture_errors errors;
  scratch_dir dir;
  // With no extra text the configuration has an FSRULES line but no SSEMDB line.
  std::string config_path = component_files(dir, "");
  lei_config* config = read_file_lei_config(config_path.c_str());
  ASSERT_NE(config, nullptr);
  // Fact rules need the relation database.
  lei_d* e = slot_fn<build_fn>(655)(config);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->facts, nullptr);
  EXPECT_NE(e->tokenizer, nullptr);
  // A single error also shows that the missing tokenizer file was never tried, because its line
  // had been replaced before the build.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("A semantic SSEM_DB needs to be specified when FSRULES is used")));
  free_lei_d(e, 0);
  free_lei_config(config, 0);

  // Through the entry table: a configuration of its own, an unopenable GRAM
  // file and history rules without relation database.
  errors.clear();
  lei_config* c = slot_fn<new_config_fn>(652)();
  std::string gram = dir.path + "/none.gram";
  slot_fn<set_config_fn>(656)(c, "GRAM", gram.c_str());
  // This file exists, so the automaton loads and the only thing in the way of the history rules is
  // the missing relation database.
  slot_fn<set_config_fn>(656)(c, "NH_HISTORY_RULES", (dir.path + "/facts.fso").c_str());
  e = build_lei_d(c);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->rule_count, 0u);
  EXPECT_EQ(e->symbols, nullptr);
  ASSERT_NE(e->names, nullptr);
  // The names records are made before the relation database is checked, so they are present even
  // though no history rules were built.
  ASSERT_NE(e->names->first_names, nullptr);
  EXPECT_EQ(e->names->first_names->history, nullptr);
  ASSERT_EQ(errors.size(), 2u);
  // The errors come in build order, GRAM before the history rules.
  EXPECT_EQ(errors[0], std::make_pair(0u, "Unable to open " + gram + "."));
  EXPECT_EQ(errors[1], std::make_pair(0u, std::string("Unable to build NH_HISTORY_RULES before SSEM_DB is loaded")));
  free_lei_d(e, 0);
  slot_fn<free_config_fn>(657)(c, 0);

  // An output that cannot be opened writes nothing.
  errors.clear();
  // The parent directory does not exist, so the open fails after a full build and the engine still
  // has to be freed.
  std::string out = dir.path + "/no/such/dir/engine.lei";
  build_file_lei_d(out.c_str(), config_path.c_str());
  EXPECT_EQ(file_text(out), "");
}
