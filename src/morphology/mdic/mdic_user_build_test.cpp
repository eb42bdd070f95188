// User dictionary builds through the entry table: codes, grouping, numbering
// after the base codes, compounds, "minus", compression, the configuration
// file and the temporary directory left as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include <dirent.h>

#include "at_l13_words.h"
#include "entry_fixture.h"
#include "automata/at_l13/at_l13.h"
#include "morphology/mdic/mdic.h"
#include "morphology/mdic/mdic_compound.h"
#include "morphology/mdic/mdic_user.h"
#include "base/stream/stream.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

using create_fn = mdic* (*)(const char*, const char*, const char*, uint32_t, uint32_t);
using simple_fn = mdic* (*)(const char*, const char*, const char*, uint32_t);
using conf_fn = mdic* (*)(const char*);

std::set<std::string> entries_of(const std::string& dir) {
  std::set<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.insert(n);
  }
  closedir(d);
  return names;
}

// Version-3 base data: base forms and their codes, no optional member. With
// cycle, the base also accepts "x" followed by any number of "y" (value 2).
std::string base_file(const scratch_dir& dir, bool cycle = false) {
  at_l13* words = init_at_l13(16);
  add_state_atl13(words);
  add_word_at_l13(words, "running", 1);
  add_word_at_l13(words, "run", 2);
  add_word_at_l13(words, "walks", 3);
  if (cycle) {
    add_word_at_l13(words, "x", 2);
    for (at_l13_trans* t = words->states[0].first; t; t = t->next)
      if (label_of_trans_at_l13(t->word) == 'x') {
        uint32_t x = arr_state_of_trans_at_l13(t->word);
        add_trans_at_l13(words, x, 'y', x);
      }
  }
  const std::string codes = "4:V\n:V\n1:N\n";
  std::vector<uint8_t> b = bytes_written([&](FILE* f) {
    for (uint32_t w : {1u, MDIC_BINDATA_TAG, MDIC_BINDATA_TAG, 3u}) write_uint32_stream(f, w);
    write_at_l13(f, words);
    for (int i = 0; i < 3; i++) write_uint32_stream(f, 0);  // no case semantics, no classifiers
    write_uint32_stream(f, (uint32_t)codes.size());
    fwrite(codes.data(), 1, codes.size(), f);
    write_uint32_stream(f, 100000000);
  });
  free_at_l13(words);
  std::string path = dir.path + "/base.bin";
  write_file_text(path, std::string(b.begin(), b.end()));
  return path;
}

const char* const LEXICON =
    "running,run:V\nwent,go:V\nrun,run:V\nhaus,haus:N;PS\nt\xc3\xbcr,t\xc3\xbcr:N;S\nwalks,walk:V\nwalks,walk:N\n"
    "broken line,without colon\n";

std::string lookup(mdic* d, const char* w) {
  d_string_holder out(10);
  lookup_mdic(out.s, w, d);
  return out.text();
}

std::vector<std::string> codes_of(mdic* d) {
  std::vector<std::string> v;
  for (uint32_t i = 0; i < d->codes->count; i++) v.push_back(d->codes->ending_text + d->codes->ending_offsets[i]);
  return v;
}

TEST(MdicUserBuild, LexiconOverBaseData) {
  scratch_dir dir, tmp;
  capture_errors errors;
  std::string base = base_file(dir), lexicon = dir.path + "/lexicon.txt";
  write_file_text(lexicon, LEXICON);
  auto create = slot_fn<create_fn>(863);
  mdic* d = create(base.c_str(), lexicon.c_str(), tmp.path.c_str(), 0, 0);
  ASSERT_NE(nullptr, d);
  EXPECT_EQ(1u, d->compound_switch);
  // Base codes keep their numbers; new code strings follow in file order:
  // "4:V" (0), ":V" (1), "1:N" (2), then "1:N,1:V", "4go:V", ":N". The table
  // keeps the endings, the removal counts apart.
  EXPECT_EQ((std::vector<std::string>{":V", ":V", ":N", ":N,:V", "go:V", ":N"}), codes_of(d));
  std::vector<uint32_t> removals;
  for (uint64_t i = 0; i < d->codes->removal_size; i++) removals.push_back(d->codes->removal_counts[i]);
  EXPECT_EQ((std::vector<uint32_t>{4, 0, 1, 1, 1, 4, 0}), removals);
  EXPECT_EQ("go:V", lookup(d, "went"));
  EXPECT_EQ("run:V", lookup(d, "running"));
  EXPECT_EQ("walk:N", lookup(d, "walks"));  // the base keeps its analyses
  EXPECT_EQ("", lookup(d, "haus"));         // only a compound part
  d_string_holder parts(10), analyses(10);
  mrph_scratch_pool* pool = new_mrph_scratch_pool();
  uint32_t n = lookup_germanic_mdic(parts.s, analyses.s, "haust\xc3\xbcr", d, pool, 0);
  EXPECT_EQ(2u, n) << parts.text() << " " << analyses.text();
  EXPECT_NE(std::string::npos, parts.text().find("haus")) << parts.text();
  free_mrph_scratch_pool(pool, 0);
  free_mdic(d, 0);

  mdic* minus = create(base.c_str(), lexicon.c_str(), tmp.path.c_str(), 0, 1);
  ASSERT_NE(nullptr, minus);
  EXPECT_EQ("walk:N,walk:V", lookup(minus, "walks"));  // the lexicon's analyses only
  EXPECT_EQ("run:V", lookup(minus, "run"));
  free_mdic(minus, 0);

  mdic* simple = slot_fn<simple_fn>(862)(base.c_str(), lexicon.c_str(), tmp.path.c_str(), 0);
  ASSERT_NE(nullptr, simple);
  EXPECT_EQ("walk:N", lookup(simple, "walks"));
  free_mdic(simple, 0);
  EXPECT_TRUE(entries_of(tmp.path).empty());
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

// "minus" takes the lexicon's words out of the base over the two automata
// together: a base that accepts endlessly many words (a cycle) builds, and
// keeps every word the lexicon does not name.
TEST(MdicUserBuild, MinusOverABaseWithACycle) {
  scratch_dir dir, tmp;
  capture_errors errors;
  std::string base = base_file(dir, true), lexicon = dir.path + "/lexicon.txt";
  write_file_text(lexicon, "xy,xy:N\nrun,run:N\n");
  auto create = slot_fn<create_fn>(863);
  for (uint32_t compress : {0u, 1u}) {
    mdic* d = create(base.c_str(), lexicon.c_str(), tmp.path.c_str(), compress, 1);
    ASSERT_NE(nullptr, d) << compress;
    const std::pair<const char*, const char*> cases[] = {
        {"xy", "xy:N"},   {"x", "x:V"},       {"xyyy", "xyyy:V"}, {"run", "run:N"},
        {"running", "run:V"}, {"walks", "walk:N"}, {"xz", ""},
    };
    for (const auto& [word, analyses] : cases) EXPECT_EQ(analyses, lookup(d, word)) << word << " " << compress;
    free_mdic(d, 0);
  }
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

TEST(MdicUserBuild, ConfigurationFile) {
  scratch_dir dir, tmp;
  capture_errors errors;
  std::string base = base_file(dir), lexicon = dir.path + "/lexicon.txt";
  write_file_text(lexicon, LEXICON);
  std::string target = dir.path + "/target";
  write_file_text(target, "keep\n");
  ASSERT_EQ(0, symlink(target.c_str(), (tmp.path + "/tmp.mdic.a1").c_str()));
  std::string conf = dir.path + "/user.conf";
  write_file_text(conf, "M_BINDATA:" + base + "\nUSER:" + lexicon + "\nTMPDIR:" + tmp.path + "\nCOMPRESSED\n");
  auto load = slot_fn<conf_fn>(864);
  mdic* d = load(conf.c_str());
  ASSERT_NE(nullptr, d);
  mdic* same = create_simple_user_mdic(base.c_str(), lexicon.c_str(), tmp.path.c_str(), 1);
  ASSERT_NE(nullptr, same);
  for (const char* w : {"went", "running", "run", "walks", "haus", "none"}) EXPECT_EQ(lookup(same, w), lookup(d, w)) << w;
  EXPECT_EQ(codes_of(same), codes_of(d));
  free_mdic(d, 0);
  free_mdic(same, 0);
  EXPECT_EQ((std::set<std::string>{"tmp.mdic.a1"}), entries_of(tmp.path));
  EXPECT_EQ("keep\n", file_text(target));
  EXPECT_TRUE(errors.empty());

  // A configuration without its user lexicon is refused, naming the file.
  write_file_text(conf, "M_BINDATA:" + base + "\n");
  EXPECT_EQ(nullptr, load(conf.c_str()));
  ASSERT_EQ(1u, errors.size());
  EXPECT_EQ(conf + ": incorrect file type", errors[0].second);
  errors.clear();
  std::string missing = dir.path + "/none.conf";
  EXPECT_EQ(nullptr, load(missing.c_str()));
  ASSERT_EQ(1u, errors.size());
  EXPECT_EQ("Unable to open configuration file " + missing + ".", errors[0].second);
}

// A base data file that is missing, empty or of another kind refuses the
// build with one report naming it and the cause; the lexicon stays readable.
TEST(MdicUserBuild, UnreadableBaseDataIsReported) {
  scratch_dir dir, tmp;
  capture_errors errors;
  std::string lexicon = dir.path + "/lexicon.txt", empty = dir.path + "/empty.bin", text = dir.path + "/text.bin";
  write_file_text(lexicon, LEXICON);
  write_file_text(empty, "");
  write_file_text(text, "running,run:V\nwent,go:V\n");
  const std::string missing = dir.path + "/none.bin";
  const std::pair<std::string, std::string> cases[] = {
      {missing, missing + ": cannot open file"},
      {empty, empty + ": empty file"},
      {text, text + ": incorrect file type"},
  };
  auto create = slot_fn<create_fn>(863);
  auto simple = slot_fn<simple_fn>(862);
  for (const auto& [path, report] : cases) {
    errors.clear();
    EXPECT_EQ(nullptr, create(path.c_str(), lexicon.c_str(), tmp.path.c_str(), 0, 1)) << path;
    ASSERT_EQ(1u, errors.size()) << path;
    EXPECT_EQ(std::make_pair(0u, report), errors[0]);
    errors.clear();
    EXPECT_EQ(nullptr, simple(path.c_str(), lexicon.c_str(), tmp.path.c_str(), 1)) << path;
    ASSERT_EQ(1u, errors.size()) << path;
    EXPECT_EQ(std::make_pair(0u, report), errors[0]);
  }
  // Through a configuration file the one report names the configuration, then
  // the base data file it names.
  std::string conf = dir.path + "/user.conf";
  write_file_text(conf, "M_BINDATA:" + missing + "\nUSER:" + lexicon + "\n");
  errors.clear();
  EXPECT_EQ(nullptr, slot_fn<conf_fn>(864)(conf.c_str()));
  ASSERT_EQ(1u, errors.size());
  EXPECT_EQ(conf + ": " + missing + ": cannot open file", errors[0].second);
  EXPECT_TRUE(entries_of(tmp.path).empty());
}

}  // namespace
