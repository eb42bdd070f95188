// Rule morphology evaluation over a small corpus: the printed blocks, the work
// files, and incomplete or missing configurations.
#include <gtest/gtest.h>

#include <string>

#include "entry_fixture.h"
#include "automata/at_l13/at_l13.h"
#include "automata/fsobject/fsobject.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "morphology/mdic/mdic.h"
#include "morphology/mdic_alg/mdic_alg.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "at_l13_words.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

using stats_fn = uint32_t (*)(const char*, const char*);

// Words and their codes; code i is line i of the table below.
const std::pair<const char*, uint32_t> WORDS[] = {{"walks", 0}, {"walk", 1}, {"walking", 2}, {"qqqs", 3},
                                                  {"qqq", 4},   {"ponies", 5}, {"pony", 6}, {"the", 7},
                                                  {"news", 8},  {"new", 9}};
// qqqs and qqq analyse with an empty lemma; the has a tag outside the list.
const char* const CODES = "10\n200\n1:V\n:V\n3:V\n4:N\n3:N\n3y:N\n:N\n:DET\n:N\n:V\n";

std::string dictionary_file(const scratch_dir& dir) {
  at_l13* a = init_at_l13(64);
  for (const auto& [w, code] : WORDS) add_word_at_l13(a, w, code + 1);
  FILE* f = stream_with_text(CODES);
  mdic* d = new_from_cod_mdic(fso_from_at_l13(a), f, nullptr);
  fclose(f);
  EXPECT_NE(nullptr, d);
  std::vector<uint8_t> bytes = le_words({7, MDIC_TAG});
  std::vector<uint8_t> body = bytes_written([&](FILE* out) { write_mdic(out, d); });
  bytes.insert(bytes.end(), body.begin(), body.end());
  free_mdic(d, 0);
  std::string path = dir.path + "/dic.mdic";
  EXPECT_TRUE(write_file_text(path, std::string(bytes.begin(), bytes.end())));
  return path;
}

struct corpus {
  scratch_dir dir;
  std::string config, list;
  corpus() {
    std::string tokenizer = dir.path + "/letters.tkz";
    tokenizer_o* t = new_charset_from_str_tokenizer_o("[a-z]");
    EXPECT_EQ(1, save_tokenizer_o(tokenizer.c_str(), t));
    free_tokenizer_o(t, 0);
    // Rule 1's replacement carries commas, which the joined file reads as
    // more items: ponies goes to "pony,pony", grouped with pony itself.
    write_file_text(dir.path + "/rules.txt", "SUF:s\nSUF:ies,y,pony\nnot a rule\nPREF:zz\n");
    write_file_text(dir.path + "/pos.txt", "V\nN\n");
    write_file_text(dir.path + "/d1.txt", "Walks walks walk\nwalking the\n");
    write_file_text(dir.path + "/d2.txt", "qqqs qqq xyz news\n");
    write_file_text(dir.path + "/d3.txt", "new ponies, pony\n");
    list = dir.path + "/docs";
    write_file_text(list, dir.path + "/d1.txt\n" + dir.path + "/missing.txt\n" + dir.path + "/d2.txt\r\n" +
                              dir.path + "/d3.txt\n");
    config = dir.path + "/stats.conf";
    write_file_text(config, "MDIC_ALG:" + dir.path + "/rules.txt\nMDIC:" + dictionary_file(dir) + "\nTKZO:" +
                                tokenizer + "\nPOS:" + dir.path + "/pos.txt\nOTHER:x\n");
  }
};

TEST(MdicAlgStats, PrintsEachRulesConflations) {
  corpus c;
  capture_errors errors;
  testing::internal::CaptureStdout();
  EXPECT_EQ(0u, slot_fn<stats_fn>(865)(c.config.c_str(), c.list.c_str()));
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(
      "RESULTS FOR OPERATOR 0 <SUF:s>\n"
      "4 correct conflations\n"    // walks and walk; qqqs and qqq (both lemmas empty)
      "2 incorrect conflations\n"  // news and new
      "RESULTS FOR OPERATOR 1 <SUF:ies,y,pony>\n"
      "6 correct conflations\n"  // three items of lemma pony
      "0 incorrect conflations\n"
      "RESULTS FOR OPERATOR 2 <PREF:zz>\n"
      "0 correct conflations\n"
      "0 incorrect conflations\n",
      printed);
  // Only lower-case letters make tokens ("Walks" gives "alks", which the
  // dictionary lacks); "the" has no listed tag, "xyz" no analysis.
  EXPECT_EQ("1 new\n1 news\n1 ponies\n1 pony\n1 qqq\n1 qqqs\n1 walk\n1 walking\n1 walks\n",
            file_text(c.list + ".histo"));
  EXPECT_EQ("alks\nnew\nnews\nponies\npony\nqqq\nqqqs\nthe\nwalk\nwalking\nwalks\nxyz\n",
            file_text(c.list + ".sorted"));
  // The last rule's work files stay.
  EXPECT_EQ("new,new:1\nnews,news:1\nponies,ponies:1\npony,pony:1\nqqq,qqq:1\nqqqs,qqqs:1\nwalk,walk:1\n"
            "walking,walking:1\nwalks,walks:1\n",
            file_text(c.list + ".tmp6"));
  EXPECT_TRUE(errors.empty());
}

TEST(MdicAlgStats, IncompleteOrMissingConfiguration) {
  corpus c;
  std::string full = file_text(c.config);
  for (const char* key : {"MDIC_ALG:", "MDIC:", "TKZO:", "POS:"}) {
    SCOPED_TRACE(key);
    std::string text;
    size_t at = 0;
    while (at < full.size()) {
      size_t end = full.find('\n', at);
      std::string line = full.substr(at, end - at + 1);
      if (line.rfind(key, 0) != 0) text += line;
      at = end + 1;
    }
    write_file_text(c.config, text);
    capture_errors errors;
    testing::internal::CaptureStdout();
    EXPECT_EQ(0u, compute_stats_conf_mdic_alg(c.config.c_str(), c.list.c_str()));
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ("Incomplete configuration " + c.config + ".", errors.log().back().second);
    EXPECT_EQ("", file_text(c.list + ".tok"));
  }
  capture_errors errors;
  std::string missing = c.dir.path + "/none.conf";
  EXPECT_EQ(0u, compute_stats_conf_mdic_alg(missing.c_str(), c.list.c_str()));
  ASSERT_EQ(1u, errors.size());
  EXPECT_EQ(missing + ": cannot open configuration file", errors[0].second);
}

}  // namespace
