// Accuracy of word-list language identification on held-out manual pages and
// message catalogues, beside CLD2 on the same UTF-8 paragraphs when it is
// installed. Skipped when the corpus (scripts/language_corpus.sh) has no texts.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <map>
#include <string>
#include <vector>

#include "language_corpus.h"
#include "test_support.h"

#ifdef RVQB_HAVE_CLD2
#include <cld2/public/compact_lang_det.h>
#endif

namespace {

constexpr size_t PARAGRAPHS_PER_LANGUAGE = 300;
// The identifier may trail CLD2 by at most this many points on any language.
constexpr double MAX_POINTS_BELOW = 10.0;

// The rule that keeps option lists, code and text in another script out of
// the scored paragraphs, over the kinds of text the rendered pages hold.
TEST(LanguageIdCorpus, RunningTextRule) {
  const lid_corpus::language en = {"en", "ISO-8859-1"}, ru = {"ru", "CP1251", true};
  struct row {
    const char* text;
    const lid_corpus::language* lang;
    bool running;
  } rows[] = {
      {" The chgpasswd command reads a list of group name and password pairs\n"
       " from standard input (see login.defs(5)) and uses this information.\n",
       &en, true},
      {" [-mcpu=cpu] [-EB|-EL] [--gdwarf-<N>] [-mno-relax]\n Target ARC options:\n", &en, false},
      {" %P2 = bitcast i32* %P to i8*\n store i32 %V, i32* %P\n ret i8 %A\n", &en, false},
      {" http://ftp.de.debian.org/debian/ type:deb priority:1\n", &en, false},
      {" Изменяет номер домашнего телефона пользователя, «%s» — см. passwd(5).\n", &ru, true},
      {" The options which apply to the chfn command are listed below.\n", &ru, false},
      {" Изменяет номер домашнего телефона пользователя.\n", &en, false},
      {" l'utilisateur peut-être «ouvert» ; aujourd'hui.\n", &en, true},
      {" Symbolitaulu %s sisältää %lu alkiota: \n Lohkon ’%s’ sisältöjä ei saada. \n", &en, true},
      {" %s: %s %d %5u\n", &en, false},
      {"", &en, false},
  };
  for (const row& r : rows) EXPECT_EQ(lid_corpus::is_running_text(r.text, *r.lang), r.running) << r.text;
}

TEST(LanguageIdCorpus, AccuracyBesideCld2) {
  const std::string dir = RVQB_LANGUAGE_CORPUS;
  std::vector<lid_corpus::language> langs = lid_corpus::present(dir);
  if (langs.size() < 2) GTEST_SKIP() << "no corpus texts under " << dir;
  capture_errors errors;
  tokenizer_o* t = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
  language_id* model = lid_corpus::compose_model(dir, langs, t);
  ASSERT_NE(model, nullptr);
  printf("%-4s %10s %10s %8s %8s  %s\n", "lang", "paragraphs", "set aside", "rvqb %", "CLD2 %",
         "wrong answers (code:count)");
  for (const lid_corpus::language& l : langs) {
    int32_t base = get_language_code_from_name(l.dir);
    size_t set_aside = 0;
    std::vector<std::string> ps = lid_corpus::paragraphs(dir, l, PARAGRAPHS_PER_LANGUAGE, &set_aside);
    if (ps.empty()) continue;
    size_t ours = 0, peer = 0;
    // What the wrong answers were, by code (0 for no language), for the log.
    std::map<int32_t, size_t> wrong;
    FILE* misses = getenv("LID_CORPUS_MISSES") ? fopen((std::string(getenv("LID_CORPUS_MISSES")) + "." + l.dir).c_str(), "w") : nullptr;
    for (const std::string& p : ps) {
      int32_t script, status, flag = 0, code = 0;
      int32_t r = identify_language_id(p.c_str(), model, t, t, lid_corpus::byte_map(), 5, 1000, 1.0f, &script,
                                       &status, 0, 15, &flag, &code, nullptr, nullptr);
      if (r == base || r == base + 150) ours++;
      else {
        wrong[r]++;
        if (misses) fprintf(misses, "=== got %d status %d\n%s\n", r, status, p.c_str());
      }
#ifdef RVQB_HAVE_CLD2
      bool reliable = false;
      CLD2::Language found = CLD2::DetectLanguage(p.data(), (int)p.size(), true, &reliable);
      if (std::string(CLD2::LanguageCode(found)) == l.dir) peer++;
#endif
    }
    double our_share = 100.0 * ours / ps.size();
#ifdef RVQB_HAVE_CLD2
    double peer_share = 100.0 * peer / ps.size();
    printf("%-4s %10zu %10zu %8.1f %8.1f ", l.dir, ps.size(), set_aside, our_share, peer_share);
    for (auto& w : wrong) printf(" %d:%zu", w.first, w.second);
    printf("\n");
    if (misses) fclose(misses);
    EXPECT_GE(our_share, peer_share - MAX_POINTS_BELOW) << l.dir;
#else
    (void)peer;
    printf("%-4s %10zu %10zu %8.1f %8s\n", l.dir, ps.size(), set_aside, our_share, "-");
#endif
  }
  free_language_id(model, 0);
  free_tokenizer_o(t, 0);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
