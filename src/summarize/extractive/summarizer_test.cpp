/*
 * Checks that summarizer models can be assembled from resource files, saved, loaded and refused,
 * with the right messages. The fixture builds a full set of resource files for each test and
 * collects reported errors. A model is then judged by a string showing which members it holds and
 * by its stored bytes, and older forms are written by hand from a current model so that the reader
 * can be tried on them. Some calls go through numbered slots and others straight to the functions.
 * Errors pile up until cleared, so a test that looks at the first message must clear the earlier
 * ones.
 */
#include "summarize/extractive/summarizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "encoding/chmap/chmap.h"
#include "tagging/htagger/htagger.h"
#include "extract/extraction_data/qx_data.h"
#include "summarize/extractive/summarizer_records.h"
#include "summarize/extractive/summarizer_test_util.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "test_support.h"

using namespace summarizer_test;

namespace {

using assemble_fn = summarizer* (*)(const char*, const char*, const char*, const char*, const char*, const char*,
                                    const char*, const char*);
using save_fn = int32_t (*)(const char*, summarizer*);
using load_fn = summarizer* (*)(const char*);
using read_fn = summarizer* (*)(FILE*);
using free_fn = void (*)(summarizer*, uint32_t);

// An empty path becomes null, which is how a resource is passed as not given.
const char* given(const std::string& path) { return path.empty() ? nullptr : path.c_str(); }

// Slot 1361 takes a concepts object file as its second argument and slot 1362 a class-list matcher
// file; the other seven arguments are the same. Pairing a slot with the other kind of file would
// test a failure instead.
summarizer* assemble_all(const files& f, bool with_concepts = false) {
  return slot_fn<assemble_fn>(with_concepts ? 1361 : 1362)(
      f.tokenizer.c_str(), with_concepts ? f.concepts.c_str() : f.concepts_matcher.c_str(), f.special.c_str(),
      f.tagger.c_str(), f.case_classifier.c_str(), f.u_tokenizer.c_str(), given(f.maps), f.expansion.c_str());
}

// Which members a summarizer holds, as one letter each in record order.
std::string members(const summarizer* s) {
  // The expected strings in the tests depend on this order. For example "xx--x-------" means a
  // sentence tokenizer, a concept matcher and a word tagger, at places 0, 1 and 4, and nothing
  // else.
  const void* m[] = {s->sentence_tokenizer, s->concept_matcher, s->special_matcher, s->concept_set,
                     s->word_tagger,        s->h_tagger,        s->case_classifier, s->u_tokenizer,
                     s->maps,               s->expansion_classifier, s->name_matcher, s->extraction};
  std::string out;
  for (const void* p : m) out += p ? 'x' : '-';
  return out;
}

// Writes an optional member: its tag and body, or the single word 100000000 when it is null, so a
// reader can tell the two apart from one word.
template <class T, class W>
void put(FILE* f, uint32_t tag, T* member, W write) {
  if (!member) {
    write_uint32_stream(f, 100000000);
    return;
  }
  write_uint32_stream(f, tag);
  write(f, member);
}

// The stored form of version v of s's members, as older writers laid it out.
std::vector<uint8_t> version_form(summarizer* s, uint32_t v) {
  return bytes_written([&](FILE* f) {
    write_header_stream(f, SUMMARIZER_TAG, v);
    write_body_tokenizer_o(s->sentence_tokenizer, f);
    // Version 7 puts a word before the concepts that names their kind; 0 stands for the matcher.
    // It is the only difference in layout from version 6.
    if (v == 7) write_uint32_stream(f, 0);
    write_clmatcher(f, s->concept_matcher);
    // Versions 1 and 2 store the tagger with no marker before it, so s must have one.
    if (v <= 2) {
      write_wtagger(f, s->word_tagger);
      if (v == 2) put(f, 20398493, s->case_classifier, write_classifier);
      return;
    }
    if (v >= 5) put(f, CLMATCHER_TAG, s->special_matcher, write_clmatcher);
    put(f, 430238, s->word_tagger, write_wtagger);
    put(f, 20398493, s->case_classifier, write_classifier);
    if (v == 3) return;
    // The tokenizer's own kind doubles as its marker, so no separate tag is written.
    write_uint32_stream(f, s->u_tokenizer ? s->u_tokenizer->kind : 100000000);
    if (s->u_tokenizer) s->u_tokenizer->write(s->u_tokenizer, f);
    put(f, 29347938, s->maps, [](FILE* g, chmap* c) { write_chmap(g, c); });
    if (v == 4) return;
    put(f, 20398493, s->expansion_classifier, write_classifier);
    if (v == 5) return;
    put(f, CLMATCHER_TAG, s->name_matcher, write_clmatcher);
    put(f, 39287383, s->extraction, write_qx_data);
  });
}

// Reads a model through slot 1309 from bytes in memory. The caller frees the result, which is null
// when the bytes are refused.
summarizer* read_bytes(const std::vector<uint8_t>& bytes) {
  FILE* f = stream_with(bytes);
  summarizer* s = slot_fn<read_fn>(1309)(f);
  close_file_cookies(f);
  return s;
}

// Members are initialized in the order declared, so dir must stay above f, whose files are written
// into it.
struct SummarizerModel : ::testing::Test {
  capture_errors errors;
  scratch_dir dir;
  files f = all_files(dir);
};

TEST_F(SummarizerModel, AssembledModelSavesAndLoadsWithTheSameMembers) {
  summarizer* s = assemble_all(f);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(members(s), "xxx-x-xxxx--");
  EXPECT_EQ(s->u_tokenizer->kind, 32120324u);
  std::string path = dir.file("model.sum");
  EXPECT_EQ(slot_fn<save_fn>(1322)(path.c_str(), s), 0);
  summarizer* back = slot_fn<load_fn>(1307)(path.c_str());
  // The load may fail without a report, so the message is fetched only if there is one.
  ASSERT_NE(back, nullptr) << (errors.empty() ? "" : errors[0].second);
  EXPECT_EQ(members(back), members(s));
  EXPECT_EQ(stored(back), stored(s));
  // Word 0 of the stored form is the tag and word 1 the version.
  EXPECT_EQ(le_word_at(stored(s), 1), 7u);
  slot_fn<free_fn>(1351)(back, 0);
  slot_fn<free_fn>(1351)(s, 0);

  // With a concepts object the model holds a concept set and no matcher: compared with the first
  // model, the x moves from place 1 to place 3.
  summarizer* c = assemble_all(f, true);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(members(c), "x-xxx-xxxx--");
  std::vector<uint8_t> form = stored(c);
  EXPECT_EQ(le_word_at(form, 0), SUMMARIZER_TAG);
  summarizer* cb = read_bytes(form);
  ASSERT_NE(cb, nullptr);
  EXPECT_EQ(members(cb), members(c));
  free_summarizer(cb, 0);
  free_summarizer(c, 0);
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

TEST_F(SummarizerModel, OlderVersionsReadWithLaterMembersEmpty) {
  summarizer* s = assemble_all(f);
  ASSERT_NE(s, nullptr);
  // Indexed by version, so entry 0 is a filler. Version 2 adds the case classifier at place 6,
  // version 4 the places 7 and 8, and version 5 the special matcher at 2 and the expansion
  // classifier at 9. Version 6 adds places for two members that s lacks, so its string does not
  // change.
  const char* expected[] = {"", "xx--x-------", "xx--x-x-----", "xx--x-x-----", "xx--x-xxx---",
                            "xxx-x-xxxx--", "xxx-x-xxxx--", "xxx-x-xxxx--"};
  for (uint32_t v = 1; v <= 7; v++) {
    summarizer* r = read_bytes(version_form(s, v));
    ASSERT_NE(r, nullptr) << v;
    EXPECT_EQ(members(r), expected[v]) << v;
    if (v == 3) {
      // Saved again, the model is version 7 with every missing member absent
      // (the special matcher's place comes before the tagger's).
      std::vector<uint8_t> again = stored(r);
      EXPECT_EQ(le_word_at(again, 1), 7u);
      summarizer* rr = read_bytes(again);
      ASSERT_NE(rr, nullptr);
      EXPECT_EQ(members(rr), "xx--x-x-----");
      EXPECT_EQ(stored(rr), again);
      free_summarizer(rr, 0);
      // The five places after the case classifier are the universal tokenizer, maps, expansion
      // classifier, name matcher and extraction, so the last 5 * 4 = 20 bytes must all be absent
      // markers.
      const uint32_t absent = 100000000;
      std::vector<uint8_t> tail(again.end() - 5 * 4, again.end());
      EXPECT_EQ(tail, le_words({absent, absent, absent, absent, absent}));
    }
    free_summarizer(r, 0);
  }
  free_summarizer(s, 0);
  EXPECT_TRUE(errors.empty());
}

TEST_F(SummarizerModel, ConceptSourceWordAndAbsentMembers) {
  summarizer* c = assemble_all(f, true);
  ASSERT_NE(c, nullptr);
  std::vector<uint8_t> form = stored(c);
  // Any nonzero source word selects the concepts object.
  size_t at = form.size();
  {
    // Writing the header and tokenizer alone gives the byte offset of the source word, which
    // follows them directly.
    std::vector<uint8_t> head = bytes_written([&](FILE* g) {
      write_header_stream(g, SUMMARIZER_TAG, 7);
      write_body_tokenizer_o(c->sentence_tokenizer, g);
    });
    at = head.size();
  }
  // le_word_at counts in words, hence the division by 4. The writer stores 1 for a concepts
  // object.
  ASSERT_EQ(le_word_at(form, at / 4), 1u);
  // The word is little-endian, so changing its lowest byte turns 1 into 5.
  form[at] = 5;
  summarizer* r = read_bytes(form);
  ASSERT_NE(r, nullptr);
  EXPECT_NE(r->concept_set, nullptr);
  free_summarizer(r, 0);

  // Only the required members, 100000000 in every optional place.
  std::vector<uint8_t> bare = bytes_written([&](FILE* g) {
    write_header_stream(g, SUMMARIZER_TAG, 7);
    write_body_tokenizer_o(c->sentence_tokenizer, g);
    write_uint32_stream(g, 1);
    write_concepts(g, c->concept_set);
    // Eight places: special matcher, tagger, case classifier, universal tokenizer, maps, expansion
    // classifier, name matcher and extraction.
    for (int i = 0; i < 8; i++) write_uint32_stream(g, 100000000);
  });
  r = read_bytes(bare);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(members(r), "x--x--------");
  EXPECT_EQ(stored(r), bare);
  free_summarizer(r, 0);
  free_summarizer(c, 0);
}

TEST_F(SummarizerModel, AssemblyFailuresAndMessages) {
  std::string missing = dir.file("missing");
  // An unreadable tokenizer stops before any other file is opened.
  summarizer* s = slot_fn<assemble_fn>(1362)(missing.c_str(), missing.c_str(), missing.c_str(), missing.c_str(),
                                             missing.c_str(), missing.c_str(), missing.c_str(), missing.c_str());
  EXPECT_EQ(s, nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, missing + ": cannot open file");
  errors.clear();

  // No concept source: no model.
  s = assemble_summarizer(f.tokenizer.c_str(), missing.c_str(), nullptr, f.tagger.c_str(), nullptr, nullptr, nullptr,
                          nullptr);
  EXPECT_EQ(s, nullptr);
  errors.clear();

  // A tagger file that is no tagger, or none at all: the model has no tagger.
  s = assemble_summarizer(f.tokenizer.c_str(), f.concepts_matcher.c_str(), nullptr, f.case_classifier.c_str(),
                          missing.c_str(), nullptr, nullptr, nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(members(s), "xx----------");
  // The missing case classifier may add a report of its own, so only the first one is pinned down.
  ASSERT_GE(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, "Unknown file type in " + f.case_classifier + "."));
  free_summarizer(s, 0);
  errors.clear();
  s = assemble_summarizer(f.tokenizer.c_str(), f.concepts_matcher.c_str(), nullptr, missing.c_str(), nullptr,
                          nullptr, nullptr, nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(errors[0].second, "Can't open file " + missing + " for reading.");
  free_summarizer(s, 0);
  errors.clear();

  // Saving a model without a concept source writes nothing.
  summarizer* empty = new_summarizer();
  std::string out = dir.file("empty.sum");
  EXPECT_EQ(save_summarizer(out.c_str(), empty), -1);
  EXPECT_EQ(errors[0].second, "Incorrect file type");
  // A null here shows that the file was not even created.
  EXPECT_EQ(fopen(out.c_str(), "rb"), nullptr);
  free_summarizer(empty, 0);
  errors.clear();

  EXPECT_EQ(slot_fn<load_fn>(1307)(missing.c_str()), nullptr);
  EXPECT_EQ(errors[0].second, "Unable to open " + missing + ".");
  errors.clear();
  // This file opens but holds another type, so the message names the path, which a bare stream
  // read cannot do.
  EXPECT_EQ(load_summarizer(f.case_classifier.c_str()), nullptr);
  EXPECT_EQ(errors[0].second, "Incorrect file type in " + f.case_classifier + ".");
}

TEST_F(SummarizerModel, MalformedStreamsGiveNone) {
  summarizer* s = assemble_all(f);
  ASSERT_NE(s, nullptr);
  std::vector<uint8_t> good = stored(s);
  struct row {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* first_message;
  };
  std::vector<uint8_t> version9 = good, unknown_kind = version_form(s, 4), empty;
  // Byte 4 is the low byte of the version word, after the four bytes of the tag.
  version9[4] = 9;
  std::vector<uint8_t> wrong_tag = good;
  wrong_tag[0] ^= 1;
  // The v4 form ends: ..., kind word, tokenizer, chmap; replace the kind word
  // (at the position after the case classifier) by another kind.
  summarizer* v3 = read_bytes(version_form(s, 3));
  ASSERT_NE(v3, nullptr);
  // Up to the kind word the version 3 and 4 forms have the same layout and length, so the size of
  // the version 3 form is the offset of that word in version 4.
  size_t kind_at = version_form(s, 3).size();
  free_summarizer(v3, 0);
  unknown_kind[kind_at] = 0x37;
  unknown_kind[kind_at + 1] = unknown_kind[kind_at + 2] = unknown_kind[kind_at + 3] = 0;
  const row rows[] = {
      {"wrong tag", wrong_tag, "Incorrect file type"},
      {"version 9", version9, "Unknown version"},
      {"other universal kind", unknown_kind, "utkzo file is not supported."},
      {"empty", empty, "Incorrect file type"},
  };
  for (const row& r : rows) {
    errors.clear();
    EXPECT_EQ(read_bytes(r.bytes), nullptr) << r.what;
    ASSERT_FALSE(errors.empty()) << r.what;
    EXPECT_EQ(errors[0].second, r.first_message) << r.what;
  }
  // Cut anywhere: none, and something said.
  const size_t step = good.size() / 40 + 1;
  // The first 24 bytes are cut at each length, from the empty stream on, as they hold the header.
  // The full length is never reached, since that form is valid.
  for (size_t n = 0; n < good.size(); n += (n < 24 ? 1 : step)) {
    errors.clear();
    std::vector<uint8_t> cut(good.begin(), good.begin() + n);
    EXPECT_EQ(read_bytes(cut), nullptr) << n;
    EXPECT_FALSE(errors.empty()) << n;
  }
  free_summarizer(s, 0);
}

}  // namespace
