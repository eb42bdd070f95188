// An H tagger that embeds an HN tagger, as a host drives it through the entry
// table: saved and loaded, tagging, reading the results, the model's
// character map, encoding and tokenizer, the workspace's flag and releases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "encoding/case_semantic_ext/case_semantic_ext.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/encoding/encoding.h"
#include "base/stream/stream.h"
#include "tagging/hntagger/hntagger.h"
#include "tagging/hntagger/hntagger_results.h"
#include "tagging/hntagger/hntagger_tag.h"
#include "tagging/hntagger/hntagger_test_util.h"
#include "tagging/htagger/htagger.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

using load_fn = htagger* (*)(const char*);
using workspace_fn = htagger_workspace* (*)();
using results_fn = htagger_results* (*)(htagger*);
using tag_fn = uint32_t (*)(htagger_results*, const char*, hash_string*, htagger*, htagger_workspace*, tokenizer_o*,
                            sentence_tkzo*);
using index_fn = uint32_t (*)(htagger_results*, uint32_t);
using text_fn = const char* (*)(htagger_results*, uint32_t);
using canonical_fn = uint32_t (*)(d_string*, htagger_results*, uint32_t);

// Every accessor's answer for word i, through the slots.
std::string word_line(htagger_results* r, uint32_t i) {
  d_string_holder canonical;
  uint32_t has = slot_fn<canonical_fn>(623)(canonical.s, r, i);
  const char* w = slot_fn<text_fn>(647)(r, i);
  const char* t = slot_fn<text_fn>(646)(r, i);
  return std::string(w ? w : "(null)") + "/" + (t ? t : "(null)") + "/" + std::to_string(has) + ":" +
         canonical.text() + "/" + std::to_string(slot_fn<index_fn>(645)(r, i)) + "-" +
         std::to_string(slot_fn<index_fn>(644)(r, i)) + "/s" + std::to_string(slot_fn<index_fn>(640)(r, i)) + "/p" +
         std::to_string(slot_fn<index_fn>(639)(r, i));
}

std::string hn_word_line(hntagger_results* r, uint32_t i) {
  return std::string(get_word_hntagger_results(r, i)) + "/" + get_tag_hntagger_results(r, i) + "/1:" +
         get_canonical_hntagger_results(r, i) + "/" + std::to_string(get_start_hntagger_results(r, i)) + "-" +
         std::to_string(get_end_hntagger_results(r, i)) + "/s" + std::to_string(get_sentence_hntagger_results(r, i)) +
         "/p" + std::to_string(get_paragraph_hntagger_results(r, i));
}

std::string saved(const scratch_dir& dir, hntagger* hn) {
  htagger* t = new_htagger();
  t->hn = hn;
  FILE* f = tmpfile();
  write_header_stream(f, 1, HTAGGER_TAG);
  write_htagger(f, t);
  fseek(f, 0, SEEK_END);
  std::vector<uint8_t> b = stream_contents(f);
  close_file_cookies(f);
  t->hn = nullptr;
  free_htagger(t, 0);
  return dir.write("hn.htg", std::string(b.begin(), b.end()));
}

TEST(HtaggerWithHn, TagsThroughTheSlotsAsTheHnTagger) {
  capture_errors errors;
  scratch_dir dir;
  hntagger* hn = hntagger_test::tagging_model();
  std::string path = saved(dir, hn);
  htagger* t = slot_fn<load_fn>(649)(path.c_str());
  ASSERT_NE(t, nullptr) << (errors.empty() ? "" : errors[0].second);
  ASSERT_NE(t->hn, nullptr);
  htagger_workspace* w = slot_fn<workspace_fn>(619)();
  htagger_results* r = slot_fn<results_fn>(632)(t);
  ASSERT_NE(w, nullptr);
  ASSERT_NE(r, nullptr);
  hntagger_lattice* l = new_tag_lattice_hntagger();
  hntagger_results* ref = new_hntagger_results(hn);
  int_array* paragraphs = new_int_array(2);
  set_int_array(paragraphs, 0, 0);
  set_int_array(paragraphs, 1, 20);
  for (const char* text : {"The big dog barks . the Dog barks 3,5", "big dog barks", ""}) {
    SCOPED_TRACE(text);
    uint32_t n = slot_fn<tag_fn>(642)(r, text, nullptr, t, w, nullptr, nullptr);
    ASSERT_EQ(n, tag_text_hntagger(ref, text, hn, l, nullptr, nullptr));
    EXPECT_EQ(slot_fn<index_fn>(638)(r, 0), n);
    set_paragraphs_htagger_results(r, paragraphs, 2);
    set_paragraphs_hntagger_results(ref, paragraphs, 2);
    for (uint32_t i = 0; i < n; i++) EXPECT_EQ(word_line(r, i), hn_word_line(ref, i)) << i;
    // One past the last word: 0 or none.
    EXPECT_EQ(word_line(r, n), "(null)/(null)/0:/0-0/s0/p0");
  }
  // The model's character map and encoding are the HN dictionary's.
  EXPECT_EQ(slot_fn<chmap* (*)(htagger*)>(630)(t), t->hn->dic->case_semantic->map);
  EXPECT_NE(t->hn->dic->case_semantic->map, nullptr);
  EXPECT_EQ(slot_fn<uint32_t (*)(htagger*)>(631)(t), hn->encoding);
  // The ignore-capitals flag has the HN effect: a capital inside a sentence is then looked up in lower case.
  const char* capital = "the Dog barks";
  slot_fn<tag_fn>(642)(r, capital, nullptr, t, w, nullptr, nullptr);
  std::string before = slot_fn<text_fn>(646)(r, 1);
  EXPECT_EQ(slot_fn<uint32_t (*)(htagger_workspace*, uint32_t)>(624)(w, 1), 1u);
  slot_fn<tag_fn>(642)(r, capital, nullptr, t, w, nullptr, nullptr);
  set_ignore_capitals_tag_lattice_hntagger(l, 1);
  tag_text_hntagger(ref, capital, hn, l, nullptr, nullptr);
  EXPECT_NE(before, slot_fn<text_fn>(646)(r, 1));
  EXPECT_STREQ(slot_fn<text_fn>(646)(r, 1), get_tag_hntagger_results(ref, 1));
  // 633 and 634 reach the HN tagger's tokenizer (of the word-list kind); 635 replaces it.
  EXPECT_EQ(slot_fn<uint32_t (*)(htagger*, const char*)>(633)(t, "zorp:1\n"),
            set_words_hntagger(t->hn, "zorp:1\n"));
  EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0].second);
  EXPECT_EQ(slot_fn<uint32_t (*)(htagger*, const char*)>(634)(t, dir.file("none").c_str()), 0u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, dir.file("none") + ": cannot open file"));
  errors.clear();
  // Releases: results and workspace (whose tokens the old tokenizer made), then the model.
  slot_fn<void (*)(htagger_results*, int32_t)>(643)(r, 0);
  slot_fn<void (*)(htagger_workspace*, int32_t)>(625)(w, 0);
  tokenizer_o* other = hntagger_test::word_tokenizer();
  EXPECT_EQ(slot_fn<uint32_t (*)(htagger*, tokenizer_o*)>(635)(t, other), 1u);
  EXPECT_EQ(t->hn->tokenizer, other);
  slot_fn<void (*)(htagger*, int32_t)>(636)(t, 0);
  free_array(paragraphs);
  free_hntagger_results(ref, 0);
  free_tag_lattice_hntagger(l, 0);
  free_hntagger(hn, 0);
  EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0].second);
}

// A text in another encoding than the model's is converted, and its words are
// placed back in it by the offsets of that conversion, whatever encoding it
// comes from: never by the offsets an earlier text left behind.
TEST(HtaggerWithHn, WordsOfAConvertedTextArePlacedInIt) {
  capture_errors errors;
  hntagger* hn = hntagger_test::tagging_model();  // Latin-1, with a character map
  ASSERT_EQ(hn->encoding, 3u);
  htagger* t = new_htagger();
  t->hn = hn;
  htagger_workspace* w = slot_fn<workspace_fn>(619)();
  htagger_results* r = slot_fn<results_fn>(632)(t);
  hntagger_lattice* l = new_tag_lattice_hntagger();
  hntagger_results* ref = new_hntagger_results(hn);
  uint32_t* cell = slot_fn<uint32_t* (*)()>(618)();
  using tag_encoding_fn = uint32_t (*)(htagger_results*, const char*, hash_string*, htagger*, uint32_t*,
                                       htagger_workspace*, tokenizer_o*, sentence_tkzo*);
  auto tag = [&](const char* text, uint32_t encoding) {
    slot_fn<void (*)(uint32_t*, uint32_t)>(622)(cell, encoding);
    return slot_fn<tag_encoding_fn>(641)(r, text, nullptr, t, cell, w, nullptr, nullptr);
  };
  // Each word's line as the reference tagger gives it over the Latin-1 text,
  // its offsets moved by the given text's.
  auto lines = [&](uint32_t n) {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < n; i++) out.push_back(word_line(r, i));
    return out;
  };
  // First a UTF-8 text, whose two-byte letters shift every later offset.
  const uint32_t n8 = tag("\xc3\xa9\xc3\xa9 big dog barks", 85);
  ASSERT_GT(n8, 0u);
  EXPECT_EQ(word_line(r, n8 - 1).substr(0, 6), "barks/");
  // Then Windows-1252 text: one byte a character, as in Latin-1 (the euro
  // sign, which Latin-1 lacks, becomes a space).
  const uint32_t n = tag("\xe9\xe9 big dog barks \x80", ENCODING_CP1252);
  ASSERT_EQ(n, tag_text_hntagger(ref, "\xe9\xe9 big dog barks  ", hn, l, nullptr, nullptr));
  std::vector<std::string> expected;
  for (uint32_t i = 0; i < n; i++) expected.push_back(hn_word_line(ref, i));
  EXPECT_EQ(lines(n), expected);
  EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0].second);
  // ISO-2022-JP text cannot be placed back character by character: refused.
  EXPECT_EQ(tag("big dog", 67), 0u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Text in encoding 'jis' cannot be tagged: its words could not be placed in it")));
  EXPECT_EQ(slot_fn<index_fn>(638)(r, 0), 0u);
  slot_fn<void (*)(uint32_t*)>(620)(cell);
  slot_fn<void (*)(htagger_results*, int32_t)>(643)(r, 0);
  slot_fn<void (*)(htagger_workspace*, int32_t)>(625)(w, 0);
  t->hn = nullptr;
  free_htagger(t, 0);
  free_hntagger_results(ref, 0);
  free_tag_lattice_hntagger(l, 0);
  free_hntagger(hn, 0);
}

TEST(HtaggerWithHn, WrappedResultsAndParagraphs) {
  hntagger* hn = hntagger_test::tagging_model();
  hntagger_results* part = new_hntagger_results(hn);
  hntagger_lattice* l = new_tag_lattice_hntagger();
  tag_text_hntagger(part, "big dog barks", hn, l, nullptr, nullptr);
  htagger_results* whole = wrap_hntagger_results(new_hntagger_results(hn));
  whole->hn->refcount--;  // the wrapper's reference is the only one
  htagger_results* p = wrap_hntagger_results(part);
  EXPECT_EQ(part->refcount, 2u);
  EXPECT_EQ(append_paragraph_htagger_results(whole, p, 100, 2, 3), 3u);
  EXPECT_EQ(get_start_htagger_results(whole, 0), 100u);
  EXPECT_EQ(get_sentence_htagger_results(whole, 2), get_sentence_hntagger_results(part, 2) + 2);
  EXPECT_EQ(get_paragraph_htagger_results(whole, 0), 3u);
  reset_htagger_results(whole);
  EXPECT_EQ(get_count_htagger_results(whole), 0u);
  free_htagger_results(p, 0);
  EXPECT_EQ(part->refcount, 1u);
  free_htagger_results(whole, 0);
  free_hntagger_results(part, 0);
  free_tag_lattice_hntagger(l, 0);
  free_hntagger(hn, 0);
}

}  // namespace
