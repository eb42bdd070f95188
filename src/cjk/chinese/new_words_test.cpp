// New-word discovery: what counts as a finding (split across tokens, not a
// dictionary word, repeated without overlapping its first occurrence), byte
// ranges in UTF-8, 16-bit units and Big5, and the two file operations.
#include "cjk/chinese/new_words.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "entry_fixture.h"
#include "cjk/c_seg_dic/c_seg_dic.h"
#include "cjk/c_seg_dic/c_seg_dic_build.h"
#include "cjk/chinese/c_mdic.h"
#include "cjk/chinese/c_mdic_kit.h"
#include "chmap_iconv_tables.h"
#include "encoding/chmap/chmap.h"
#include "automata/at_l13/at_l13_list.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/encoding/encoding.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

typedef uint32_t (*find_fn)(int_array*, int_array*, const char*, uint32_t, uint32_t, uint32_t, u_tokenizer_o*,
                            chmap*);
typedef void (*file_fn)(const char*, const char*, uint32_t, chmap*, u_tokenizer_o*, uint32_t);
typedef void (*count_fn)(const char*, const char*, uint32_t, chmap*, u_tokenizer_o*, uint32_t, uint32_t);

typedef std::vector<std::pair<int32_t, int32_t>> ranges;

// A Chinese segmentation tokenizer knowing 人民 and the one-character word 丁.
struct seg_tokenizer {
  scratch_dir dir;
  u_tokenizer_o* t = nullptr;
  seg_tokenizer() {
    const std::string words = dir.write("words.txt", "人民,n\n丁,q\n");
    const std::string tok = dir.file("ascii.tok");
    tokenizer_o* g = c_mdic_kit::gram_sub_tokenizer();
    save_tokenizer_o(tok.c_str(), g);
    free_tokenizer_o(g, 0);
    set_quiet_builders(1);
    c_seg_dic* d = build_c_seg_dic(words.c_str(), nullptr, nullptr, tok.c_str(), dir.path.c_str(),
                                   dir.file("sorted.txt").c_str());
    set_quiet_builders(1);
    t = d ? wrap_c_seg_dic_u_tokenizer_o(d) : nullptr;
  }
  ~seg_tokenizer() {
    if (t) t->free(t, 0);
  }
};

ranges find(u_tokenizer_o* t, const std::string& bytes, uint32_t encoding, uint32_t m, chmap* map = nullptr) {
  int_array* starts = new_int_array(4);
  int_array* ends = new_int_array(4);
  const uint32_t n =
      slot_fn<find_fn>(1851)(starts, ends, bytes.data(), (uint32_t)bytes.size(), encoding, m, t, map);
  ranges out;
  for (uint32_t i = 0; i < n; i++) out.emplace_back(get_int_array(starts, i), get_int_array(ends, i));
  free_array(starts);
  free_array(ends);
  return out;
}

TEST(NewWords, FindingsOfOneText) {
  capture_errors errors;
  seg_tokenizer seg;
  ASSERT_NE(seg.t, nullptr);
  // 人民|丁|人民|丁: 民丁 crosses tokens twice; 丁人 occurs once; 人民 is a word.
  const std::string text = "人民丁人民丁";
  EXPECT_EQ(find(seg.t, text, ENCODING_UTF8, 3), (ranges{{3, 9}}));
  EXPECT_EQ(find(seg.t, text, ENCODING_UTF8, 4), (ranges{{3, 9}, {0, 9}}));
  EXPECT_EQ(find(seg.t, text, ENCODING_UTF8, 2), ranges{});
  // Overlapping occurrences of 丁丁丁 (at 0 and 1) count once, at 0 and 3 twice.
  EXPECT_EQ(find(seg.t, "丁丁丁丁", ENCODING_UTF8, 4), (ranges{{0, 6}}));
  EXPECT_EQ(find(seg.t, "丁丁丁丁丁丁", ENCODING_UTF8, 4), (ranges{{0, 6}, {0, 9}}));
  // Not ideographs, or all inside one (unknown) token: nothing.
  EXPECT_EQ(find(seg.t, "ab ab", ENCODING_UTF8, 4), ranges{});
  EXPECT_EQ(find(seg.t, "甲乙，甲乙", ENCODING_UTF8, 4), ranges{});
  // 16-bit units: byte ranges twice the unit positions.
  const std::u16string units = u"人民丁人民丁";
  EXPECT_EQ(find(seg.t, std::string((const char*)units.data(), units.size() * 2), 84, 3), (ranges{{2, 6}}));
  EXPECT_TRUE(errors.empty());
}

// A character-map set holding only iconv's Big5 table.
chmap* big5_chmap() {
  using namespace chmap_iconv;
  std::string s;
  put32(s, 29347938);
  put32(s, 1);
  s += jp_forms({});
  put_two_byte(s, two_byte("BIG5"));
  put_two_byte(s, two_byte_table{});
  put_two_byte(s, two_byte_table{});
  FILE* f = stream_with_text(s);
  chmap* m = read_chmap(f);
  fclose(f);
  return m;
}

TEST(NewWords, ByteRangesOfLegacyEncodings) {
  capture_errors errors;
  chmap* map = big5_chmap();
  ASSERT_NE(map, nullptr);
  seg_tokenizer seg;
  ASSERT_NE(seg.t, nullptr);
  // Big5: a one byte, each ideograph two.
  const std::string big5 = "a\xA4\x48\xA5\xC1\xA4\x42\xA4\x48\xA5\xC1\xA4\x42";  // a人民丁人民丁
  EXPECT_EQ(find(seg.t, big5, ENCODING_BIG5, 3, map), (ranges{{3, 7}}));
  EXPECT_TRUE(errors.empty());
  // ISO-2022-JP gives no offsets: the warning and no findings.
  EXPECT_EQ(find(seg.t, "\x1b$B?ML1\x1b(B", ENCODING_JIS, 3, map), ranges{});
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].first, 1u);
  release_chmap(map, 0);
}

TEST(NewWords, DictionaryWordsAcrossTokensAndOtherKinds) {
  capture_errors errors;
  // The greedy c_mdic kind cuts 中国人|民|中国人|民: the word 人民 crosses two
  // tokens but is known; 民中 occurs once.
  c_mdic* d = c_mdic_kit::sample(false);
  u_tokenizer_o* greedy = new_c_mdic_greedy_u_tokenizer_o();
  greedy->data = d;
  d->ref_count++;
  EXPECT_EQ(find(greedy, "中国人民中国人民", ENCODING_UTF8, 3), ranges{});
  EXPECT_EQ(find(greedy, "国民国民", ENCODING_UTF8, 3), (ranges{{0, 6}}));
  greedy->free(greedy, 0);
  // Another kind finds nothing.
  u_tokenizer_o* other = new_u_tokenizer_o();
  other->kind = 23098;
  other->data = other;
  EXPECT_EQ(find(other, "国民国民", ENCODING_UTF8, 3), ranges{});
  free_mem(other);
  EXPECT_TRUE(errors.empty());
}

TEST(NewWords, ReportAndCorpusFiles) {
  capture_errors errors;
  seg_tokenizer seg;
  ASSERT_NE(seg.t, nullptr);
  scratch_dir dir;
  const std::string text = dir.write("a.txt", "人民丁人民丁");
  const std::string report = dir.file("report.txt");
  slot_fn<file_fn>(1900)(report.c_str(), text.c_str(), ENCODING_UTF8, nullptr, seg.t, 4);
  EXPECT_EQ(file_text(report), "民丁 [3-9]\n人民丁 [0-9]\n");

  // 民丁 twice in each of three documents; 丁丁 in one.
  std::string list;
  for (const char* name : {"d1.txt", "d2.txt", "d3.txt"}) list += dir.write(name, "人民丁人民丁") + "\n";
  list += dir.write("d4.txt", "丁丁丁丁") + "\n" + dir.file("missing.txt") + "\n";
  const std::string list_file = dir.write("list.txt", list);
  const std::string out = dir.file("out.txt");
  struct row {
    uint32_t threshold;
    std::string lines;
  };
  for (const row& r : {row{1, "民丁\n丁丁\n"}, row{3, "民丁\n"}, row{4, ""}}) {
    slot_fn<count_fn>(1897)(out.c_str(), list_file.c_str(), ENCODING_UTF8, nullptr, seg.t, 3, r.threshold);
    EXPECT_EQ(file_text(out), r.lines) << r.threshold;
  }
  EXPECT_TRUE(errors.empty());
  // Outputs that cannot be created are reported; nothing is written.
  const std::string bad = dir.file("no/such/out.txt");
  find_new_words_file_u_tokenizer_o(bad.c_str(), text.c_str(), ENCODING_UTF8, nullptr, seg.t, 4);
  count_new_words_files_u_tokenizer_o(bad.c_str(), list_file.c_str(), ENCODING_UTF8, nullptr, seg.t, 3, 1);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], std::make_pair(0u, "Unable to open " + bad + "."));
  // An unreadable list gives an output without lines.
  count_new_words_files_u_tokenizer_o(out.c_str(), dir.file("none.txt").c_str(), ENCODING_UTF8, nullptr, seg.t, 3, 1);
  EXPECT_EQ(file_text(out), "");
}

}  // namespace
