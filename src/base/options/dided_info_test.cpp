/*
 * Checks how the linguistic settings are resolved, printed and released. parse builds an argument
 * vector and calls the resolver through its numbered table slot; text and printed turn the result
 * into strings that can be compared, and release gives the record back. Environment variables
 * belong to the whole process, so tests that set them do it through env_guard, whose destructor
 * clears them again. Tests that set none count on an environment without these variables.
 */
#include "base/options/dided_info.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "test_support.h"

namespace {

using lingparg_fn = dided_info* (*)(int32_t, char**);
using getter_fn = char* (*)(const dided_info*);

// Sets variables for one test and removes them (and any DIDED_ leftovers it names) after.
struct env_guard {
  std::vector<std::string> names;
  void set(const char* name, const char* value) {
    setenv(name, value, 1);
    names.push_back(name);
  }
  // Does not put back a value the variable had before the test. It also runs when a failed ASSERT
  // leaves the test early, and a name already unset does no harm.
  ~env_guard() {
    for (auto& n : names) unsetenv(n.c_str());
  }
};

// Runs lingparg through the entry table on a vector of texts.
dided_info* parse(std::vector<std::string> args) {
  // v holds addresses inside args, which is gone once parse has returned. Getters are called after
  // that, so the info must own copies of the texts.
  std::vector<char*> v;
  for (auto& a : args) v.push_back(a.data());
  v.push_back(nullptr);
  dided_info* info = slot_fn<lingparg_fn>(692)((int32_t)args.size(), v.data());
  // Compares addresses, not characters: an entry that was moved, replaced or nulled fails here.
  for (size_t i = 0; i < args.size(); i++) EXPECT_EQ(v[i], args[i].data()) << "argv changed";
  return info;
}

// Gives an unset item a printable form, since building a std::string from a null pointer is
// undefined.
std::string text(getter_fn get, const dided_info* info) {
  const char* t = get(info);
  return t ? t : "(null)";
}

void release(dided_info* info) { slot_fn<void (*)(dided_info*, int32_t)>(691)(info, 0); }

TEST(DidedInfo, PrecedenceOfOptionsVariablesAndLanguage) {
  auto mdic = slot_fn<getter_fn>(685);
  auto stem = slot_fn<getter_fn>(687);
  auto language = slot_fn<getter_fn>(682);
  env_guard env;
  env.set("DIDED_LANGUAGE", "french");
  env.set("DIDED_french_MDIC", "a");
  env.set("DIDED_MDIC", "b");
  env.set("DIDED_french_STEM", "fs");
  env.set("DIDED_german_STEM", "gs");

  dided_info* info = parse({"cmd", "-set_mdic", "c"});
  EXPECT_EQ(text(mdic, info), "c");
  EXPECT_EQ(text(language, info), "french");
  EXPECT_EQ(text(stem, info), "fs");
  release(info);

  info = parse({"cmd"});
  EXPECT_EQ(text(mdic, info), "b");
  release(info);

  unsetenv("DIDED_MDIC");
  info = parse({"cmd"});
  EXPECT_EQ(text(mdic, info), "a");
  release(info);

  // The option language names the language-specific variables, not DIDED_LANGUAGE.
  info = parse({"cmd", "-set_language", "german"});
  EXPECT_EQ(text(language, info), "german");
  EXPECT_EQ(text(stem, info), "gs");
  // DIDED_french_MDIC still holds "a", but the language is now german and DIDED_MDIC is unset, so
  // nothing supplies a value.
  EXPECT_EQ(text(mdic, info), "(null)");
  release(info);
}

TEST(DidedInfo, EveryItemHasItsNamesAndGetter) {
  struct row {
    uint32_t slot;
    const char* option;
    const char* specific;
    const char* general;
  };
  const row rows[] = {
      {685, "-set_mdic", "DIDED_xx_MDIC", "DIDED_MDIC"},
      {689, "-set_wdic", "DIDED_xx_WDIC", "DIDED_WDIC"},
      {687, "-set_stem", "DIDED_xx_STEM", "DIDED_STEM"},
      {683, "-set_lex_syntax", "DIDED_xx_LEX_SYNTAX", "DIDED_LEX_SYNTAX"},
      {688, "-set_tkize_type", "DIDED_xx_TKIZE_TYPE", "DIDED_TKIZE_TYPE"},
      {684, "-set_macro_dir", "DIDED_xx_MACRO_DIR", "DIDED_MACRO_DIR"},
      {686, "-set_otagger", "DIDED_xx_OTAGGER", "DIDED_OTAGGER"},
      {681, "-set_case_semantic", "DIDED_xx_CASE_SEMANTIC", "CASE_SEMANTIC"},
      {690, "-set_wtagger", "DIDED_xx_WTAGGER", "WTAGGER"},
  };
  // The three parses of a row add one source at a time and leave the earlier ones set, so each
  // result shows that the newer source wins.
  for (const row& r : rows) {
    auto get = slot_fn<getter_fn>(r.slot);
    env_guard env;
    env.set("DIDED_LANGUAGE", "xx");
    env.set(r.specific, "specific");
    dided_info* info = parse({"cmd"});
    EXPECT_EQ(text(get, info), "specific") << r.option;
    release(info);
    env.set(r.general, "general");
    info = parse({"cmd"});
    EXPECT_EQ(text(get, info), "general") << r.option;
    release(info);
    info = parse({"cmd", r.option, "option"});
    EXPECT_EQ(text(get, info), "option") << r.option;
    release(info);
  }
  // The word tagger's general variable carries no prefix.
  env_guard env;
  // The loop's guards have removed the unprefixed names, so a null result below shows that the
  // prefixed ones are not read.
  env.set("DIDED_WTAGGER", "prefixed");
  env.set("DIDED_CASE_SEMANTIC", "prefixed");
  dided_info* info = parse({"cmd"});
  EXPECT_EQ(get_wtagger_dided_info(info), nullptr);
  EXPECT_EQ(get_case_semantic_dided_info(info), nullptr);
  release(info);
}

TEST(DidedInfo, ValuesAreScannedAsOptionsAndMissingValuesReported) {
  // The scan advances by one argument even after taking a value: "-set_stem" becomes the MDIC text
  // and is then read again as an option that takes "x".
  dided_info* info = parse({"cmd", "-set_mdic", "-set_stem", "x"});
  EXPECT_STREQ(get_mdic_dided_info(info), "-set_stem");
  EXPECT_STREQ(get_stem_dided_info(info), "x");
  release(info);

  capture_errors errors;
  info = parse({"cmd", "-set_mdic"});
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].first, 0u);
  EXPECT_EQ(errors[0].second, "-set_mdic takes an extra argument.");
  EXPECT_EQ(get_mdic_dided_info(info), nullptr);
  release(info);

  errors.clear();
  info = parse({"cmd", "-set_wtagger", "w", "-set_language"});
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "-set_language takes an extra argument.");
  EXPECT_STREQ(get_wtagger_dided_info(info), "w");
  release(info);
}

std::string printed(const dided_info* info) {
  FILE* f = tmpfile();
  slot_fn<void (*)(FILE*, const dided_info*)>(693)(f, info);
  std::string out(4096, '\0');
  rewind(f);
  // Cuts the buffer to the bytes read; output beyond 4096 bytes would be lost.
  out.resize(fread(out.data(), 1, out.size(), f));
  fclose(f);
  return out;
}

TEST(DidedInfo, PrintsSetItemsInOrder) {
  dided_info* info = parse({"cmd"});
  EXPECT_EQ(printed(info), "DIDED_INFO:\n");
  release(info);

  info = parse({"cmd", "-set_wtagger", "w", "-set_language", "en", "-set_macro_dir", "m", "-set_case_semantic", "c"});
  EXPECT_EQ(printed(info), "DIDED_INFO:\nLANGUAGE: en\nMACRO DIRECTORY: m\nCASE SEMANTIC: c\nWTAGGER: w\n");
  release(info);
}

TEST(DidedInfo, ReleaseFollowsCountAndOwner) {
  dided_info* info = parse({"cmd", "-set_stem", "s"});
  // A new info has count 0 and would be freed at once, so a shared one is made by hand: owner 0
  // changes nothing, owner 7 lowers 3 to 2 to 1, and the next call frees it.
  info->refcount = 3;
  info->owner = 7;
  release(info);  // another owner: nothing
  EXPECT_EQ(info->refcount, 3);
  slot_fn<void (*)(dided_info*, int32_t)>(691)(info, 7);
  EXPECT_EQ(info->refcount, 2);
  slot_fn<void (*)(dided_info*, int32_t)>(691)(info, 7);
  EXPECT_EQ(info->refcount, 1);
  release(info);  // the last reference goes whatever the owner (ASan checks the frees)
  release(nullptr);
}

}  // namespace
