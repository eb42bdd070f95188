// The Korean tokenizer build through slot 1905, as a host calls it: the file
// it writes, its by-products, its chunks and its refusals.
#include "qbcjk/k_tools/k_build.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "qbcjk/korean/k_mdic_kit.h"
#include "qbcjk/unitok/u_tokenizer_loader.h"
#include "test_support.h"

using namespace k_mdic_kit;

namespace {

// The argument types of slot 1905. The slot is fetched by number, so a change in the build
// function's parameters must be repeated here by hand.
typedef void (*build_fn)(const char*, d_strings*, d_strings*, uint32_t, const char*, const char*, const char*,
                         const char*, const char*, const char*, const char*, const char*);

bool exists(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0;
}

// Makes the work directory before the call and frees both lists after it. One count, taken from
// the names, serves the lists and the names, so the two must be equally long. The build returns
// nothing; callers judge it by the error log and the files.
void build_through_slot(const scratch_dir& dir, const sources& s) {
  std::string work = dir.file("work");
  mkdir(work.c_str(), 0700);
  d_strings* lists = strings_of(s.lists);
  d_strings* names = strings_of(s.names);
  slot_fn<build_fn>(1905)(dir.file("out.k").c_str(), lists, names, (uint32_t)s.names.size(), or_null(s.verb_stems),
                          or_null(s.verb_endings), or_null(s.adjective_stems), or_null(s.adjective_endings),
                          or_null(s.pattern), or_null(s.scores), or_null(s.sub_tokenizer), work.c_str());
  free_d_strings(lists, 0);
  free_d_strings(names, 0);
}

TEST(KoreanBuild, WritesTokenizerFileAndByProducts) {
  capture_errors errors;
  scratch_dir dir;
  sources s = write_sample(dir, true, true);
  build_through_slot(dir, s);
  // Each logged error becomes a failure of its own without ending the test, so the build's
  // messages are shown even when a later assertion stops it.
  for (const auto& e : errors.log()) ADD_FAILURE() << e.first << " " << e.second;
  std::string out = file_text(dir.file("out.k"));
  // Stops here on a short file, since the two header words are read from it next.
  ASSERT_GT(out.size(), 16u);
  EXPECT_EQ(le_word_at(std::vector<uint8_t>(out.begin(), out.end()), 0), K_MDIC_FILE_WORD);
  EXPECT_EQ(le_word_at(std::vector<uint8_t>(out.begin(), out.end()), 1), K_MDIC_KIND);
  // A missing by-product is reported by name and the loop goes on, so one run lists all that are
  // absent.
  for (const char* f : {"pattern.fso", "N.fso", "J.fso", "korean.weights", "vp.fso", "ap.fso", "vp.uni", "ap.uni",
                        "vp_tmp", "vp_stem_tmp", "korean.weights.vp.0", "korean.weights.adj.0", "vp_pt.dcp",
                        "vp_pt.code", "vp_pt.sort", "vp_pt.uniq", "vp_pt.at", "vp_stem.fso", "adj_stem.fso",
                        "korean.kmd"})
    EXPECT_TRUE(exists(dir.file("work/") + f)) << f;
  EXPECT_NE(file_text(dir.file("work/korean.weights")).find("사람,사람:N\n"), std::string::npos);
  // Both forms need more than joining stem and ending: 가 and 았다 contract to 갔다, and the ㄷ of 걷다
  // turns to ㄹ before a vowel, giving 걸어.
  std::string vp = file_text(dir.file("work/korean.weights.vp.0"));
  EXPECT_NE(vp.find("갔다,가다:VP\n"), std::string::npos) << vp;
  EXPECT_NE(vp.find("걸어,걷다:VP\n"), std::string::npos) << vp;
  EXPECT_NE(file_text(dir.file("work/korean.weights.adj.0")).find("작은,작다:AD\n"), std::string::npos);
  // Loading the written file back shows that the parts survive storing, not just that the build
  // made them. The dictionary is reached through the tokenizer, so only the tokenizer is released.
  u_tokenizer_o* t = load_u_tokenizer_o(dir.file("out.k").c_str());
  ASSERT_NE(t, nullptr);
  k_mdic* d = k_mdic_of_u_tokenizer_o(t);
  ASSERT_NE(d, nullptr);
  EXPECT_NE(d->sub_tokenizer, nullptr);
  EXPECT_GT(d->score_count, 0u);
  EXPECT_NE(d->verb.automaton, nullptr);
  EXPECT_NE(d->adjective.automaton, nullptr);
  t->free(t, 0);
}

}  // namespace
