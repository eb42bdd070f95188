// The normalizer: rewriting spans (years, joined symbols, dropped tokens), the
// stored form and its failures.
#include "extract/normalizer/normalizer.h"

#include <gtest/gtest.h>

#include "automata/fsobject/fso_scratch_pool.h"
#include "tokenizers/sentence/token_list.h"
#include "base/dstring/d_string.h"
#include "extract/normalizer/normalizer_test_util.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

using namespace normalizer_test;

namespace {

// The caller's pools; their token lists free their states through the
// tokenizers they served, so they go before the normalizers do.
struct pools {
  token_list_pool* lists = new_token_list_pool();
  fso_scratch_pool* scratch = new_fso_scratch_pool();
  void release() {
    free_token_list_pool(lists, 0);
    release_fso_scratch_pool(scratch, 0);
    lists = nullptr;
    scratch = nullptr;
  }
  ~pools() { release(); }
};

const std::vector<rewrite> REWRITES = {
    {{"in", EMPTY}, {"_YEAR", "_YEAR"}},
    {{"a", "X"}, {"b", "Y"}},
    {{"in", EMPTY}, {"_YEAR", "_YEAR"}, {"and", EMPTY}, {"_YEAR", "_YEAR"}},
};

// (result, output) of apply_normalizer on text; the output starts as "old".
std::pair<uint32_t, std::string> apply(normalizer* n, const char* text, pools& p) {
  d_string_holder out;
  set_d_string(out.s, "old");
  uint32_t r = apply_normalizer(out.s, text, n, p.lists, p.scratch);
  return {r, out.text()};
}

}  // namespace

TEST(Normalizer, RewritesSpans) {
  capture_errors errors;
  normalizer* years = make_normalizer(REWRITES, 1);
  normalizer* plain = make_normalizer(REWRITES, 0);
  pools p;
  struct row {
    normalizer* n;
    const char* text;
    uint32_t result;
    const char* out;
  } rows[] = {
      {years, "in 1999", 1, "[Y:1999]"},
      {plain, "in 1999", 1, "_YEAR"},
      {years, "in 99", 1, "[Y:99]"},
      // Three digits get no year arc: nothing rewrites the sequence.
      {years, "in 199", 0, "old"},
      // Output symbols are joined as they are.
      {years, "a b", 1, "XY"},
      // Dropped tokens leave later tokens their own year text.
      {years, "in 1999 and 2004", 1, "[Y:1999][Y:2004]"},
      {years, "", 0, "old"},
      {years, "b a", 0, "old"},
  };
  for (const row& r : rows) {
    EXPECT_EQ(apply(r.n, r.text, p), std::make_pair(r.result, std::string(r.out))) << r.text;
  }
  // The pools are reused: a second round gives the same answers.
  EXPECT_EQ(apply(years, "in 1999 and 2004", p).second, "[Y:1999][Y:2004]");
  EXPECT_TRUE(errors.empty());
  p.release();
  free_normalizer(years, 0);
  free_normalizer(plain, 0);
}

TEST(Normalizer, StoredFormRoundTrips) {
  capture_errors errors;
  normalizer* n = make_normalizer(REWRITES, 1);
  std::vector<uint8_t> bytes = bytes_written([&](FILE* f) { write_normalizer(f, n); });
  ASSERT_GE(bytes.size(), 16u);
  EXPECT_EQ(le_word_at(bytes, 0), NORMALIZER_TAG);
  EXPECT_EQ(le_word_at(bytes, 1), 1u);
  normalizer* back = read_from_bytes(bytes, read_normalizer);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->setting, 77u);
  EXPECT_EQ(back->year_flag, 1u);
  EXPECT_EQ(back->patterns->refcount, 1u);
  EXPECT_EQ(back->tokenizer->ref_count, 1u);
  // What was read writes back the same bytes, the transducer's room included.
  EXPECT_EQ(bytes_written([&](FILE* f) { write_normalizer(f, back); }), bytes);
  pools p;
  EXPECT_EQ(apply(back, "in 1999 and 2004", p).second, "[Y:1999][Y:2004]");
  EXPECT_EQ(apply(back, "a b", p).second, "XY");

  // The file form: a skipped word and the tag before the stream form.
  scratch_dir dir;
  std::string path = dir.path + "/n.bin";
  FILE* f = fopen(path.c_str(), "wb");
  write_header_stream(f, 106, NORMALIZER_TAG);
  write_normalizer(f, n);
  fclose(f);
  normalizer* loaded = load_normalizer(path.c_str());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(apply(loaded, "in 1999", p).second, "[Y:1999]");
  EXPECT_TRUE(errors.empty());
  p.release();
  free_normalizer(loaded, 0);
  free_normalizer(back, 0);
  free_normalizer(n, 0);
}

TEST(Normalizer, MalformedInputs) {
  normalizer* n = make_normalizer(REWRITES, 1);
  std::vector<uint8_t> good = bytes_written([&](FILE* f) { write_normalizer(f, n); });
  free_normalizer(n, 0);
  {
    capture_errors errors;
    std::vector<uint8_t> v2 = good;
    v2[4] = 2;
    EXPECT_EQ(read_from_bytes(v2, read_normalizer), nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].first, 0u);
    const std::string& text = errors[0].second;
    EXPECT_EQ(text.rfind("[", 0), 0u) << text;
    EXPECT_NE(text.find(",read_normalizer] error 0.\nUnknown file type."), std::string::npos) << text;
  }
  // Every cut of the stream fails without a crash or a leak.
  for (size_t cut = 8; cut < good.size(); cut += (cut < 64 ? 1 : 13)) {
    capture_errors errors;
    std::vector<uint8_t> part(good.begin(), good.begin() + cut);
    EXPECT_EQ(read_from_bytes(part, read_normalizer), nullptr) << cut;
    EXPECT_FALSE(errors.empty()) << cut;
  }
  {
    capture_errors errors;
    EXPECT_EQ(load_normalizer("/nonexistent/n.bin"), nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].second, "/nonexistent/n.bin: cannot open file");
  }
  {
    capture_errors errors;
    scratch_dir dir;
    std::string path = dir.path + "/w.bin";
    FILE* f = fopen(path.c_str(), "wb");
    write_header_stream(f, 106, 7);
    fclose(f);
    EXPECT_EQ(load_normalizer(path.c_str()), nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].second, path + ": unknown file type (7)");
  }
}
