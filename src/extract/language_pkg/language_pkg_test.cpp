// Language packages: reading every file kind, user lists, contexts, the tag
// test and term expansion, through the entry table where hosts call them.
#include "extract/language_pkg/language_pkg.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "containers/alphabet/alph_o.h"
#include "memory/mem/mem.h"
#include "morphology/mrph_dic/mrph_dic.h"
#include "morphology/wdic/wdic.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "extract/language_pkg/language_pkg_test_util.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

using strings = std::vector<std::string>;

// The n NUL-terminated forms at the start of out.
strings forms_of(const d_string* out, uint32_t n) {
  strings r;
  const char* c = out->buf;
  for (uint32_t i = 0; i < n; i++) {
    r.emplace_back(c);
    // The forms lie end to end, each closed by its own NUL: after car and its NUL the next form
    // begins at offset 4.
    c += strlen(c) + 1;
  }
  return r;
}

std::string as_text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Slots as hosts reach them.
auto load_pkg() { return slot_fn<language_pkg* (*)(const char*)>(1515); }
auto free_pkg() { return slot_fn<void (*)(language_pkg*, int32_t)>(1516); }
auto expand() {
  return slot_fn<uint32_t (*)(d_string*, const char*, language_pkg_context*, language_pkg*,
                              language_pkg_workspace*)>(897);
}
auto load_context() { return slot_fn<language_pkg_context* (*)(const char*)>(899); }
auto free_context() { return slot_fn<void (*)(language_pkg_context*, int32_t)>(1513); }
// A workspace is made for one package and handed back with it, so it has to be freed while that
// package still exists.
auto new_workspace() { return slot_fn<language_pkg_workspace* (*)(language_pkg*)>(904); }
auto free_workspace() { return slot_fn<void (*)(language_pkg_workspace*, language_pkg*)>(905); }

// A package made in memory: both dictionaries, case semantics, language 2.
language_pkg* memory_package(const char* classes) {
  language_pkg* p = new_language_pkg();
  p->analysis = langpkg_test::analysis();
  p->generation = langpkg_test::generation();
  p->cases = langpkg_test::cases();
  // Storing the pointer takes no reference by itself, so the count is raised by hand for the
  // package's hold on it.
  p->cases->ref_count++;
  p->language = 2;
  // With null the package gets no classes here; the rows that pass null bring a context to supply
  // them, or a filter letter.
  if (classes) set_tag_classes_language_pkg(p, classes);
  return p;
}

strings run(const char* term, language_pkg* p, language_pkg_context* c = nullptr) {
  language_pkg_workspace* w = new_workspace()(p);
  d_string_holder out;
  uint32_t n = expand()(out.s, term, c, p, w);
  free_workspace()(w, p);
  return forms_of(out.s, n);
}

TEST(LanguagePkgFile, VersionSixLoadsThroughTheSlotsAndExpandsThroughItsUserTable) {
  capture_errors errors;
  scratch_dir dir;
  std::string path = dir.write("en.pkg", as_text(langpkg_test::full_package_file()));
  language_pkg* p = load_pkg()(path.c_str());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->version, 6u);
  EXPECT_EQ(p->language, 2u);
  EXPECT_NE(p->tagger, nullptr);
  EXPECT_NE(p->generation, nullptr);
  EXPECT_NE(p->analysis, nullptr);
  EXPECT_NE(p->automaton1, nullptr);
  EXPECT_EQ(p->automaton2, nullptr);
  EXPECT_NE(p->cases, nullptr);
  EXPECT_EQ(p->classes_matcher, nullptr);
  ASSERT_NE(p->users, nullptr);
  alph_o* tags = p->tagger->dic->paradigms->alph;
  EXPECT_EQ(p->tag_ids[LANGUAGE_PKG_TAG_N], tags->find(tags, "N", nullptr));
  // N has a real id in the tagger's alphabet, while Npl holds 100000000, the number that the
  // package writer also puts down for an absent part.
  EXPECT_NE(p->tag_ids[LANGUAGE_PKG_TAG_N], 100000000u);
  EXPECT_EQ(p->tag_ids[LANGUAGE_PKG_TAG_NPL], 100000000u);
  // Cars is folded to cars before the lookup, and each of the three keys maps to the whole group,
  // so the forms and their order do not depend on the term.
  for (const char* term : {"car", "Cars", "auto"}) EXPECT_EQ(run(term, p), (strings{"car", "cars", "auto"})) << term;
  free_pkg()(p, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(LanguagePkgFile, VersionTwoAndBareTaggerFiles) {
  capture_errors errors;
  scratch_dir dir;
  wtagger* t = wtagger_test::tagger(false);
  mdic* g = langpkg_test::generation();

  // Version 2: the tagger's form follows the version word with no presence word.
  langpkg_test::parts two;
  // A version 2 file ends after its two automaton slots: the analysis dictionary comes with
  // version 3, case semantics with 4 and the user table with 6, so this file brings just a tagger,
  // a generation dictionary and a language.
  two.version = 2;
  two.tagger = t;
  two.generation = g;
  two.language = 7;
  language_pkg* p = load_pkg()(dir.write("v2.pkg", as_text(langpkg_test::package_file(two))).c_str());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->version, 2u);
  EXPECT_NE(p->tagger, nullptr);
  EXPECT_NE(p->generation, nullptr);
  EXPECT_EQ(p->analysis, nullptr);
  EXPECT_EQ(p->language, 7u);
  free_pkg()(p, 0);

  // A bare tagger form, then a generation dictionary.
  std::vector<uint8_t> bare = bytes_written([&](FILE* f) {
    write_wtagger(f, t);
    write_uint32_stream(f, LANGUAGE_PKG_MDIC_SLOT);
    write_mdic(f, g);
  });
  p = load_pkg()(dir.write("bare.wt", as_text(bare)).c_str());
  ASSERT_NE(p, nullptr);
  // A bare file carries neither a version nor a language; the loader sets them to 1 and 2.
  EXPECT_EQ(p->version, 1u);
  EXPECT_EQ(p->language, 2u);
  EXPECT_NE(p->generation, nullptr);
  EXPECT_EQ(p->cases, nullptr);
  EXPECT_EQ(p->users, nullptr);
  alph_o* tags = p->tagger->dic->paradigms->alph;
  const char* names[4] = {"A", "N", "Npl", "PN"};
  for (int i = 0; i < 4; i++) EXPECT_EQ(p->tag_ids[i], tags->find(tags, names[i], nullptr)) << names[i];
  free_pkg()(p, 0);
  EXPECT_TRUE(errors.empty());

  // A file that is neither: its tagger does not read, so no package.
  p = load_pkg()(dir.write("junk.bin", as_text(le_words({1, 2, 3, 4}))).c_str());
  EXPECT_EQ(p, nullptr);
  EXPECT_FALSE(errors.empty());
  free_wtagger(t, 0);
  free_mdic(g, 0);
}

TEST(LanguagePkgFile, MalformedFilesGiveNoPackage) {
  capture_errors errors;
  scratch_dir dir;
  // Each row gives the words of one file. In the last one the three zeros fill the tagger,
  // generation and analysis slots; zero is not taken as a part's marker, so reading goes on until
  // the stream ends where the language is due. Version 1 is refused under this header, although a
  // bare tagger file loads with that version.
  struct {
    std::vector<uint32_t> words;
    std::string message;
  } cases[] = {
      // Each refusal names the file, however far the reader got.
      {{106, LANGUAGE_PKG_TAG, 5, 6}, "incorrect file type"},  // third word not the tag
      {{106, LANGUAGE_PKG_TAG, LANGUAGE_PKG_TAG, 7}, "Unknown file version (7)"},
      {{106, LANGUAGE_PKG_TAG, LANGUAGE_PKG_TAG, 1}, "Unknown file version (1)"},
      {{106, LANGUAGE_PKG_TAG, LANGUAGE_PKG_TAG}, "incorrect file type"},  // cut before the version
      {{106, LANGUAGE_PKG_TAG, LANGUAGE_PKG_TAG, 3, 0, 0, 0}, "incorrect file type"},  // cut before the language
  };
  for (const auto& c : cases) {
    errors.clear();
    const std::string bad = dir.write("bad.pkg", as_text(le_words(c.words)));
    EXPECT_EQ(load_pkg()(bad.c_str()), nullptr);
    ASSERT_EQ(errors.size(), 1u) << c.message;
    EXPECT_EQ(errors[0], std::make_pair((uint32_t)ERR_ERROR, bad + ": " + c.message));
  }
  errors.clear();
  std::string missing = dir.file("missing.pkg");
  EXPECT_EQ(load_pkg()(missing.c_str()), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, missing + ": cannot open file");

  // Every cut of a whole file fails cleanly.
  std::vector<uint8_t> full = langpkg_test::full_package_file();
  // The reader starts after the first two words, so 8 bytes are skipped and n = 8 gives an empty
  // stream. Cuts fall every 4 bytes up to 256 and then every 52, which keeps the number of reads
  // down; the whole length is left out because it would load.
  for (size_t n = 8; n < full.size(); n += n < 256 ? 4 : 52) {
    FILE* f = stream_with(std::vector<uint8_t>(full.begin() + 8, full.begin() + (long)n));
    language_pkg* p = read_language_pkg(f);
    close_file_cookies(f);
    EXPECT_EQ(p, nullptr) << n;
    free_language_pkg(p, 0);
  }
}

TEST(LanguagePkgUsers, GroupsExpandEveryMemberAndNothingElseWithoutCaseSemantics) {
  capture_errors errors;
  scratch_dir dir;
  std::string path = dir.write("users.txt", "car:cars,auto\nno colon here\nempty:\nbus:coach\n");
  language_pkg* p = new_language_pkg();
  ASSERT_EQ(add_user_language_pkg(p, path.c_str()), 1u);
  // Key and members are equal: whichever is asked for, the key comes first and the members follow
  // in file order.
  for (const char* term : {"car", "cars", "auto"}) EXPECT_EQ(run(term, p), (strings{"car", "cars", "auto"})) << term;
  EXPECT_EQ(run("coach", p), (strings{"bus", "coach"}));
  EXPECT_EQ(run("empty", p), strings{});
  EXPECT_EQ(run("lorry", p), strings{});  // no case semantics anywhere
  // A list that cannot be opened keeps the table.
  std::string missing = dir.file("none.txt");
  EXPECT_EQ(add_user_language_pkg(p, missing.c_str()), 0u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, missing + ": cannot open file");
  EXPECT_EQ(run("auto", p).size(), 3u);
  free_language_pkg(p, 0);
}

TEST(LanguagePkgContext, LinesBecomeLanguagesAndClasses) {
  capture_errors errors;
  scratch_dir dir;
  std::string path = dir.write("ctx.txt",
                               "English:  Nouns, Verbs,Determiners,Pronouns, Adjectives,Adjective,Other \n"
                               "no colon\n"
                               "Klingon: Nouns\n"
                               "French:\n");
  language_pkg_context* c = load_context()(path.c_str());
  ASSERT_NE(c, nullptr);
  // English and French count; the line without a colon and the unknown language are passed over
  // without a report, and French is kept although it names no class.
  ASSERT_EQ(c->language_count, 2u);
  EXPECT_EQ(get_int_array(c->languages, 0), 2);
  EXPECT_EQ(get_int_array(c->class_counts, 0), 7);
  EXPECT_EQ(get_int_array(c->class_counts, 1), 0);
  // The classes of the languages share one list: English takes entries 0 to 6, so French starts at
  // 0 + 7 = 7.
  EXPECT_EQ(get_int_array(c->first_classes, 1), 7);
  strings classes;
  for (int i = 0; i < 7; i++) classes.emplace_back(c->class_texts->buf + get_int_array(c->class_offsets, i));
  // Known plural names shrink to a letter; other words stay as written, like Adjective. Spaces
  // before a class are dropped, those after it are kept.
  EXPECT_EQ(classes, (strings{"N", "V", "D", "P", "A", "Adjective", "Other "}));
  free_context()(c, 0);
  EXPECT_TRUE(errors.empty());

  std::string missing = dir.file("none.txt");
  c = load_context()(missing.c_str());
  // Unlike a package or a table, a context whose file cannot be opened comes back empty, not null,
  // so the failure shows in the report and the zero count.
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->language_count, 0u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, missing + ": cannot open file");
  free_context()(c, 0);
}

TEST(LanguagePkgExpand, AnalysedTermsGiveTheAcceptedFormsOfTheirLemmas) {
  capture_errors errors;
  scratch_dir dir;
  // Cars, traced: it folds to cars, whose analysis 1:Npl cuts one letter and gives car with tag
  // Npl. Class N accepts that, and the generation items :N and s:Npl of car give car and cars. For
  // walks the V items give walk, walks and walked, and the N items repeat the first two, which are
  // written once.
  struct {
    const char* context;  // context file text, or null
    const char* classes;  // the package's own classes
    int letter;           // letter mode's filter letter, or 0
    const char* term;
    strings forms;
  } cases[] = {
      {nullptr, "Nouns", 0, "Cars", {"car", "cars"}},
      {nullptr, "Nouns,Verbs", 0, "walks", {"walk", "walks", "walked"}},  // shared forms once
      {nullptr, "Nouns", 0, "walks", {"walk", "walks"}},
      {nullptr, "Nouns,Verbs", 0, "fast", {}},                          // every analysis refused
      {nullptr, "Adjectives", 0, "fast", {"fast", "faster"}},
      {"English: Nouns, Verbs\n", nullptr, 0, "boats", {"boat", "boats"}},  // lower-case tags too
      {"English: Nouns, Verbs\n", nullptr, 0, "walks", {"walk", "walks", "walked"}},
      {"English: Adjective\n", nullptr, 0, "fast", {}},
      {"English: Adjectives\n", nullptr, 0, "fast", {"fast", "faster"}},
      {"German: Verbs\n", "Nouns", 0, "walks", {"walk", "walks"}},  // another language: the package decides
      {"English: Adjectives\n", "Verbs", 'N', "walks", {"walk", "walks", "walked"}},
      {"English: Verbs\n", nullptr, 'N', "walks", {"walk", "walks"}},
      {nullptr, "Nouns", 0, "zebra", {"zebra"}},  // unanalysed, no compounds: itself
  };
  for (const auto& c : cases) {
    language_pkg* p = memory_package(c.classes);
    language_pkg_context* ctx = c.context ? load_context()(dir.write("ctx.txt", c.context).c_str()) : nullptr;
    if (ctx && c.letter) {
      // In letter mode the context's classes play no part: the letter N joins the package's own
      // classes. With Verbs in the package, walks also gives walked; with no package classes it
      // stops at walk and walks.
      ctx->letter_mode = 1;
      ctx->filter_letter = (uint8_t)c.letter;
    }
    EXPECT_EQ(run(c.term, p, ctx), c.forms) << c.term << " " << (c.context ? c.context : "") << " "
                                            << (c.classes ? c.classes : "");
    free_context()(ctx, 0);
    free_language_pkg(p, 0);
  }
  EXPECT_TRUE(errors.empty());
}

TEST(LanguagePkgExpand, CompoundsAndMissingDictionaries) {
  capture_errors errors;
  language_pkg* p = memory_package("Nouns");
  free_mdic(p->analysis, 0);
  // In this dictionary haus alone may be followed by another part. Hausboot splits into haus and
  // boot, boot's forms are boot and boote, and haus is put before each.
  p->analysis = langpkg_test::compound_analysis();
  EXPECT_EQ(run("Hausboot", p), (strings{"hausboot", "hausboote"}));
  EXPECT_EQ(run("bootx", p), strings{"bootx"});  // does not split
  set_tag_classes_language_pkg(p, "Verbs");
  EXPECT_EQ(run("hausboot", p), strings{});  // head refused
  // Without dictionaries the folded term stands alone.
  free_mdic(p->analysis, 0);
  free_mdic(p->generation, 0);
  // The pointers are cleared because their dictionaries are gone: left in place, they would be
  // used by the expansion and freed again with the package.
  p->analysis = p->generation = nullptr;
  EXPECT_EQ(run("WALKS", p), strings{"walks"});
  free_language_pkg(p, 0);

  // Analysed, but no generation dictionary: no forms.
  p = memory_package("Nouns");
  free_mdic(p->generation, 0);
  p->generation = nullptr;
  EXPECT_EQ(run("cars", p), strings{});
  free_language_pkg(p, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(LanguagePkgExpand, OutputIsLaidFromTheStartOverEarlierContent) {
  capture_errors errors;
  language_pkg* p = memory_package("Nouns");
  language_pkg_workspace* w = new_language_pkg_workspace(p);
  d_string_holder out;
  set_d_string(out.s, "a much longer earlier text");
  ASSERT_EQ(expand_term_language_pkg(out.s, "cars", nullptr, p, w), 2u);
  EXPECT_EQ(forms_of(out.s, 2), (strings{"car", "cars"}));
  // The workspace serves term after term.
  for (int i = 0; i < 3; i++) EXPECT_EQ(expand_term_language_pkg(out.s, "walks", nullptr, p, w), 2u);
  free_language_pkg_workspace(w, p);
  free_language_pkg(p, 0);
}

}  // namespace
