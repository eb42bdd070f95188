// The weighted categorizer: build from weight files, the run over texts,
// folding that changes byte lengths, stored forms, images and build failures.
#include "categorize/weighted/wcat.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "containers/static_hash/static_hash_string.h"
#include "patterns/fpat/fpat.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/dstring/d_string.h"
#include "categorize/weighted/wcat_test_util.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

using wcat_test::files;

const char* const TEXT = "Goal! The match ended. NYSE fell, goal after goal. stock nyse";

struct span {
  int32_t first, last;
  bool operator==(const span& o) const { return first == o.first && last == o.last; }
};

std::ostream& operator<<(std::ostream& os, const span& s) { return os << "(" << s.first << "," << s.last << ")"; }

struct entry {
  uint32_t id;
  float score;
  std::vector<span> bytes, tokens;
};

// The byte span of the n-th occurrence (from 0) of word in text.
span at(const std::string& text, const std::string& word, int n = 0) {
  size_t p = text.find(word);
  while (n-- > 0) p = text.find(word, p + 1);
  return {(int32_t)p, (int32_t)(p + word.size() - 1)};
}

std::vector<entry> entries_of(mcat_result* r) {
  std::vector<entry> out;
  for (uint32_t i = 0; i < r->nb_rules; i++) {
    entry e{(uint32_t)get_int_array(r->rules, i), 0, {}, {}};
    get_float_array(r->scores, i, &e.score);
    int32_t n = get_int_array(r->position_counts, i);
    for (int32_t m = 0; m < n; m++) {
      e.bytes.push_back({get_int_array_2d(r->position_bytes, i, 2 * m), get_int_array_2d(r->position_bytes, i, 2 * m + 1)});
      e.tokens.push_back(
          {get_int_array_2d(r->position_tokens, i, 2 * m), get_int_array_2d(r->position_tokens, i, 2 * m + 1)});
    }
    out.push_back(e);
  }
  return out;
}

// One run over text into a fresh result and engine.
struct run {
  mcat_result* result = wcat_test::new_result();
  mcat_engine* engine = wcat_test::new_engine();
  uint32_t count = 0;
  run(wcat* w, const char* text, case_mapping* mapping = nullptr, uint32_t map_positions = 0) {
    wcat_work* k = new_wcat_work();
    count = categorize_wcat(result, text, map_positions, mapping, w, k, engine);
    free_wcat_work(k, 0);
  }
  ~run() {
    wcat_test::free_result(result);
    wcat_test::free_engine(engine);
  }
  float triple(uint32_t i) {
    float v = 0;
    get_float_array(engine->triples, i, &v);
    return v;
  }
};

TEST(WcatRun, CategoriesAreReportedAsTheyCrossTheirThresholds) {
  capture_errors errors;
  files f;
  wcat* w = f.build();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->category_count, 3u);
  EXPECT_EQ(w->thresholds[0], 2.0f);
  EXPECT_EQ(w->thresholds[2], 3.0f);
  EXPECT_EQ(find_static_hash_string("markets", w->category_names), 2u);
  EXPECT_EQ(w->term_count, 4u);  // goal, match, stock (both lists), NYSE
  ASSERT_NE(w->cased, nullptr);
  EXPECT_EQ(w->tokenizer, nullptr);

  std::string text = TEXT;
  run r(w, TEXT);
  ASSERT_EQ(r.count, 2u);
  std::vector<entry> got = entries_of(r.result);
  ASSERT_EQ(got.size(), 2u);
  // sports crosses 2 at "match" (1 + 1.5); goal three times, stock from both lists.
  EXPECT_EQ(got[0].id, 0u);
  EXPECT_FLOAT_EQ(got[0].score, 1 + 1.5f + 1 + 1 + 0.25f + 0.25f);
  EXPECT_EQ(got[0].bytes, (std::vector<span>{at(text, "Goal"), at(text, "match"), at(text, "goal", 0),
                                             at(text, "goal", 1), at(text, "stock"), at(text, "stock")}));
  EXPECT_EQ(got[0].tokens, (std::vector<span>{{0, 0}, {2, 2}, {6, 6}, {8, 8}, {9, 9}, {9, 9}}));
  // markets crosses 3 at NYSE (1 from stock, then 3); "nyse" is not the term.
  EXPECT_EQ(got[1].id, 2u);
  EXPECT_FLOAT_EQ(got[1].score, 5.0f);
  EXPECT_EQ(got[1].bytes, (std::vector<span>{at(text, "stock"), at(text, "NYSE"), at(text, "stock")}));
  // The threshold-0 category is never reported, however high its score.
  // Score triples at 3k.
  EXPECT_EQ(r.triple(0), 0.0f);
  EXPECT_FLOAT_EQ(r.triple(1), got[0].score);
  EXPECT_EQ(r.triple(2), 0.0f);
  EXPECT_EQ(r.triple(3), 2.0f);
  EXPECT_EQ(r.triple(5), 1.0f);
  EXPECT_EQ(r.result->nb_spans, 9u);
  EXPECT_EQ(get_int_array(r.result->byte_spans, 2 * 6 + 0), at(text, "stock").first);
  // The run attached the object's tokenizer to nothing: the dictionaries had theirs.
  EXPECT_EQ(w->tokenizer, nullptr);
  free_wcat(w, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(WcatRun, MapsEmptyTextsAndPositionMaps) {
  capture_errors errors;
  files f;
  wcat* w = f.build();
  ASSERT_NE(w, nullptr);
  {
    run none(w, nullptr);
    EXPECT_EQ(none.count, 0u);
    EXPECT_EQ(none.result->nb_rules, 0u);
  }
  {
    run below(w, "goal goal");  // 2 for sports, but reached only at the second goal
    ASSERT_EQ(below.count, 1u);
    EXPECT_EQ(entries_of(below.result)[0].bytes.size(), 2u);
  }
  // A map of one entry: category 0 under rule 70, category 2 under its own index.
  uint32_t* map = (uint32_t*)alloc_mem(4);
  map[0] = 70;
  w->category_map = map;
  w->map_count = 1;
  {
    run mapped(w, TEXT);
    std::vector<entry> got = entries_of(mapped.result);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].id, 70u);
    EXPECT_EQ(got[1].id, 2u);
    EXPECT_EQ(mapped.triple(0), 70.0f);
  }
  // With the map-positions flag every position goes through the engine's map.
  {
    mcat_result* result = wcat_test::new_result();
    mcat_engine* engine = wcat_test::new_engine();
    for (int32_t i = 0; i < 200; i++) set_int_array(engine->work_ints, (uint32_t)i, 1000 + i);
    wcat_work* k = new_wcat_work();
    // An earlier entry stays; the new ones follow it.
    set_int_array(result->rules, 0, 9);
    result->nb_rules = 1;
    ASSERT_EQ(categorize_wcat(result, "match goal", 1, nullptr, w, k, engine), 1u);
    std::vector<entry> got = entries_of(result);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].bytes, (std::vector<span>{{1000, 1004}, {1006, 1009}}));
    EXPECT_EQ(got[1].tokens, (std::vector<span>{{1000, 1000}, {1001, 1001}}));
    free_wcat_work(k, 0);
    wcat_test::free_result(result);
    wcat_test::free_engine(engine);
  }
  free_wcat(w, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(WcatRun, FoldingThatChangesByteLengthsKeepsTheOriginalSpans) {
  capture_errors errors;
  files f("__threshold,fruit:1\n\xC3\x84pfel,a:1\ngoal,a:1\n");
  // Ä to ä (two bytes each), and Z to U+1E93 (one byte to three).
  f.write_mapping({{0xC4, 0xE4}, {'Z', 0x1E93}});
  wcat* w = f.build(true);
  ASSERT_NE(w, nullptr);
  case_mapping* mapping = load_case_mapping(f.mapping.c_str());
  ASSERT_NE(mapping, nullptr);
  std::string text = "ZZZ Gro\xC3\x9F" "e \xC3\x84pfel und goal";
  run r(w, text.c_str(), mapping);
  ASSERT_EQ(r.count, 1u);
  std::vector<entry> got = entries_of(r.result);
  EXPECT_EQ(got[0].bytes, (std::vector<span>{at(text, "\xC3\x84pfel"), at(text, "goal")}));
  // Lengthening at the very end of the text reads nothing past it.
  run end(w, "goal ZZZZ", mapping);
  EXPECT_EQ(end.count, 1u);
  run only(w, "Z", mapping);
  EXPECT_EQ(only.count, 0u);
  release_case_mapping(mapping, 0);
  free_wcat(w, 0);
  EXPECT_TRUE(errors.empty());
}

// Folding through the byte table takes ASCII runs in blocks: terms in capitals
// are found across block edges, in blocks that hold bytes above 127 (folded by
// the table, Latin-1 capitals included) and in the short tail.
TEST(WcatRun, ByteTableFoldingFindsTermsAcrossBlocksAndHighBytes) {
  capture_errors errors;
  files f("__threshold,c:1\n\xE9t\xE9,a:1\ngoal,a:1\n");
  wcat* w = f.build();
  ASSERT_NE(w, nullptr);
  // Bytes 0-15 hold a high byte; GOAL crosses from the second block into the third.
  std::string text = "GOAL \xC9T\xC9 goal xy" " zzzzzzzzzzzz GO" "AL zzzzzzzzzzzz " "Goal \xC9T\xC9";
  ASSERT_EQ(text.size(), 56u);
  run r(w, text.c_str());
  ASSERT_EQ(r.count, 1u);
  std::vector<entry> got = entries_of(r.result);
  ASSERT_EQ(got.size(), 1u);
  std::vector<span> want = {at(text, "GOAL"), at(text, "\xC9T\xC9"), at(text, "goal"), {30, 33},
                            at(text, "Goal"), at(text, "\xC9T\xC9", 1)};
  std::vector<span> seen = got[0].bytes;
  std::sort(seen.begin(), seen.end(), [](const span& a, const span& b) { return a.first < b.first; });
  EXPECT_EQ(seen, want);
  free_wcat(w, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(WcatBuild, FailuresGiveNoObjectWithTheirMessage) {
  capture_errors errors;
  files f;
  std::string missing = f.dir.file("missing");
  std::string wrong_type = f.dir.write("wrong.tok", std::string(le32_text(1) + le32_text(5)));
  struct {
    const char* weights;
    const char* tokenizer;
    const char* cases;
    std::string message;
  } cases[] = {
      {nullptr, f.tokenizer.c_str(), f.cases.c_str(), "No weight file specified."},
      {f.weights.c_str(), nullptr, f.cases.c_str(), "No tokenizer file specified."},
      {f.weights.c_str(), missing.c_str(), f.cases.c_str(), "Unable to open " + missing + "."},
      {f.weights.c_str(), wrong_type.c_str(), f.cases.c_str(), "Unknown file type in " + wrong_type + "."},
      {f.weights.c_str(), f.tokenizer.c_str(), nullptr, "No case semantic file specified."},
      {missing.c_str(), f.tokenizer.c_str(), f.cases.c_str(), "Could not open file " + missing},
  };
  for (const auto& c : cases) {
    errors.clear();
    testing::internal::CaptureStderr();
    EXPECT_EQ(build_wcat(c.weights, c.tokenizer, c.cases, nullptr), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(errors.size(), 1u) << c.message;
    EXPECT_EQ(errors[0], std::make_pair((uint32_t)ERR_ERROR, c.message));
  }
  errors.clear();

  // An empty weight file: nothing, silently.
  std::string empty = f.dir.write("empty.txt", "");
  testing::internal::CaptureStderr();
  EXPECT_EQ(build_wcat(empty.c_str(), f.tokenizer.c_str(), f.cases.c_str(), nullptr), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  // The entries file cannot be created: a directory stands in its place.
  std::string blocked = f.dir.write("blocked.txt", wcat_test::SAMPLE_WEIGHTS);
  ASSERT_EQ(mkdir((blocked + ".fpat").c_str(), 0700), 0);
  EXPECT_EQ(build_wcat(blocked.c_str(), f.tokenizer.c_str(), f.cases.c_str(), nullptr), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair((uint32_t)ERR_ERROR, "Could not create file " + blocked + ".fpat"));

  // Case semantics or a case mapping that do not load fail with their loader's message.
  errors.clear();
  EXPECT_EQ(build_wcat(f.weights.c_str(), f.tokenizer.c_str(), missing.c_str(), nullptr), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  errors.clear();
  EXPECT_EQ(build_wcat(f.weights.c_str(), f.tokenizer.c_str(), f.cases.c_str(), missing.c_str()), nullptr);
  ASSERT_EQ(errors.size(), 1u);
}

TEST(WcatBuild, StrayLinesAreSkippedAndTheDictionaryFilesRemoved) {
  capture_errors errors;
  files f("early,a:1\n__THRESHOLD,one:1\nno separators\nno colon,x\ngoal,a:1\n__threshold,one:5\ngoal,a:2\n");
  testing::internal::CaptureStderr();
  wcat* w = f.build();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_NE(w, nullptr);
  std::vector<std::pair<uint32_t, std::string>> warnings;
  for (const auto& e : capture_errors::log())
    if (e.first == ERR_WARNING) warnings.push_back(e);
  EXPECT_EQ(warnings, (std::vector<std::pair<uint32_t, std::string>>{
                          {ERR_WARNING, "Weight line before the first threshold line skipped: early,a:1"},
                          {ERR_WARNING, "Weight line without \",\" and \":\" skipped: no separators"},
                          {ERR_WARNING, "Weight line without \",\" and \":\" skipped: no colon,x"}}));
  errors.clear();
  // A name declared twice: both categories, the name table points to the later one.
  EXPECT_EQ(w->category_count, 2u);
  EXPECT_EQ(find_static_hash_string("one", w->category_names), 1u);
  EXPECT_EQ(w->cased, nullptr);
  for (const char* suffix : {".fpat", ".fpat.m1.tmp", ".fpat.m2.tmp", ".fpat.m3.tmp"})
    EXPECT_EQ(file_text(f.weights + suffix), "") << suffix;
  run r(w, "goal goal");
  ASSERT_EQ(r.count, 1u);  // "one" (1) at the first goal; the second "one" (5) is not reached
  EXPECT_EQ(get_int_array(r.result->rules, 0), 0);
  free_wcat(w, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(WcatBuild, OnlyCaseSensitiveTerms) {
  capture_errors errors;
  files f("__threshold,a:1\nNYSE_C,x:1\n");
  testing::internal::CaptureStderr();
  wcat* w = f.build();
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_NE(w, nullptr) << err;
  ASSERT_NE(w->cased, nullptr);
  run r(w, "nyse NYSE");
  ASSERT_EQ(r.count, 1u);
  EXPECT_EQ(entries_of(r.result)[0].bytes, (std::vector<span>{{5, 8}}));
  free_wcat(w, 0);
  EXPECT_TRUE(errors.empty());
}

// ---- stored forms

std::vector<uint8_t> stored(wcat* w, bool compact, int32_t date = 0) {
  set_compatibility_date(date);
  std::vector<uint8_t> b = bytes_written([&](FILE* f) { (compact ? write_wcat_compact : write_wcat)(f, w); });
  set_compatibility_date(0);
  return b;
}

wcat* read_back(const std::vector<uint8_t>& b) { return read_from_bytes(b, read_wcat); }

std::vector<entry> categorized(wcat* w, const char* text = TEXT) {
  run r(w, text);
  return entries_of(r.result);
}

bool same_entries(const std::vector<entry>& a, const std::vector<entry>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (a[i].id != b[i].id || a[i].score != b[i].score || !(a[i].bytes == b[i].bytes)) return false;
  return true;
}

TEST(WcatStored, BothWritersAndBothVersionsReadBackEqual) {
  capture_errors errors;
  files f;
  wcat* w = f.build();
  ASSERT_NE(w, nullptr);
  uint32_t* map = (uint32_t*)alloc_mem(8);
  map[0] = 11;
  map[1] = 12;
  w->category_map = map;
  w->map_count = 2;
  std::vector<entry> want = categorized(w);

  std::vector<uint8_t> full = stored(w, false);
  EXPECT_EQ(le_word_at(full, 0), WCAT_TAG);
  EXPECT_EQ(le_word_at(full, 1), 2u);
  wcat* back = read_back(full);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(stored(back, false), full);
  EXPECT_TRUE(same_entries(categorized(back), want));
  free_wcat(back, 0);

  // Compact: the dictionaries come back without tokenizers and get the object's on the first run.
  std::vector<uint8_t> compact = stored(w, true);
  back = read_back(compact);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->folded->tokenizer, nullptr);
  EXPECT_EQ(stored(back, true), compact);
  {
    run none(back, TEXT);  // no tokenizer anywhere
    EXPECT_EQ(none.count, 0u);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].first, (uint32_t)ERR_WARNING);
    errors.clear();
  }
  set_tokenizer_wcat(back, w->folded->tokenizer);
  EXPECT_TRUE(same_entries(categorized(back), want));
  EXPECT_EQ(back->folded->tokenizer, w->folded->tokenizer);
  free_wcat(back, 0);

  // Before 20061207: version 1, no case-sensitive part, whichever writer.
  std::vector<uint8_t> old = stored(w, false, 20061206);
  EXPECT_EQ(le_word_at(old, 1), 1u);
  EXPECT_EQ(stored(w, true, 20061206), old);
  back = read_back(old);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->cased, nullptr);
  EXPECT_EQ(back->map_count, 2u);
  free_wcat(back, 0);
  EXPECT_EQ(le_word_at(stored(w, false, 20061207), 1), 2u);
  free_wcat(w, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(WcatStored, MalformedFormsGiveNoObject) {
  capture_errors errors;
  files f;
  wcat* w = f.build();
  ASSERT_NE(w, nullptr);
  std::vector<uint8_t> good = stored(w, false);
  free_wcat(w, 0);
  // Another tag or version: nothing, silently.
  for (uint32_t version : {0u, 3u}) {
    std::vector<uint8_t> b = good;
    b[4] = (uint8_t)version;
    EXPECT_EQ(read_back(b), nullptr);
  }
  std::vector<uint8_t> b = good;
  b[0] ^= 1;
  EXPECT_EQ(read_back(b), nullptr);
  EXPECT_TRUE(errors.empty());
  // A huge category count, and every cut of the form.
  b = good;
  b[8] = b[9] = b[10] = 0xFF;
  b[11] = 0x7F;
  EXPECT_EQ(read_back(b), nullptr);
  for (size_t n = 0; n < good.size(); n += n < 400 ? 1 : 37)
    EXPECT_EQ(read_back(std::vector<uint8_t>(good.begin(), good.begin() + (long)n)), nullptr) << n;
}

// ---- images

// Lays out an image of w (no dictionaries, no tokenizer) at the start of block;
// every pointer holds the address at which its part was written.
std::vector<uint64_t> image_of(wcat* w, uint8_t* block, size_t* used) {
  size_t at = 0;
  auto take = [&](size_t n) {
    uint8_t* p = block + at;
    at = (at + n + 7) & ~(size_t)7;
    return p;
  };
  wcat* rec = (wcat*)take(sizeof(wcat));
  *rec = *w;
  rec->folded = rec->cased = nullptr;
  rec->tokenizer = nullptr;
  float* thresholds = (float*)take(w->category_count * 4);
  memcpy(thresholds, w->thresholds, w->category_count * 4);
  rec->thresholds = thresholds;
  uint32_t* map = (uint32_t*)take(w->map_count * 4);
  memcpy(map, w->category_map, w->map_count * 4);
  rec->category_map = map;
  for (static_hash_string** h : {&rec->category_names, &rec->term_keys}) {
    uint8_t* p = take(size_serialized_static_hash_string(*h));
    serialize_static_hash_string(p, *h);
    *h = (static_hash_string*)p;
  }
  // The weights: the table record, its row array, the row pointers, each row.
  array_2d* t = (array_2d*)take(sizeof(array_2d));
  ptr_array* rows = (ptr_array*)take(sizeof(ptr_array));
  uint32_t n = w->weights->rows->size;
  void** row_ptrs = (void**)take(n * sizeof(void*));
  *t = {w->weights->top, rows};
  *rows = {0, row_ptrs, n, nullptr};
  for (uint32_t i = 0; i < n; i++) {
    float_array* src = (float_array*)w->weights->rows->items[i];
    row_ptrs[i] = nullptr;
    if (!src) continue;
    float_array* dst = (float_array*)take(sizeof(float_array));
    float* items = (float*)take(src->size * 4);
    memcpy(items, src->items, src->size * 4);
    *dst = {0, items, src->size};
    row_ptrs[i] = dst;
  }
  rec->weights = t;
  *used = at;
  return {};
}

TEST(WcatImage, RebuildsOverAMovedImageAndRefusesPointersOutsideIt) {
  capture_errors errors;
  files f;
  wcat* w = f.build();
  ASSERT_NE(w, nullptr);
  uint32_t* map = (uint32_t*)alloc_mem(4);
  map[0] = 40;
  w->category_map = map;
  w->map_count = 1;
  std::vector<uint64_t> first(4096), second(4096);
  size_t used = 0;
  image_of(w, (uint8_t*)first.data(), &used);
  memcpy(second.data(), first.data(), used);
  image_move move = image_move_between(first.data(), second.data());
  image_range range{second.data(), (uint8_t*)second.data() + used};
  const wcat* image = (const wcat*)second.data();

  for (plmr* region : {(plmr*)nullptr, new_plmr(4096)}) {
    wcat* r = offset_pointers_in_range_wcat(image, move, region, range);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->owner, (uint32_t)-1);
    EXPECT_EQ(r->category_count, 3u);
    EXPECT_EQ(r->thresholds[2], 3.0f);
    EXPECT_EQ(r->category_map[0], 40u);
    EXPECT_EQ(find_static_hash_string("markets", r->category_names), 2u);
    EXPECT_EQ(get_float_array_2d(r->weights, 0, 0), get_float_array_2d(w->weights, 0, 0));
    free_wcat(r, 0);  // not the image's owner: nothing happens
    free_wcat(r, -1);
    if (region) free_plmr(region);
  }
  wcat* r = offset_pointers_wcat_with_plmr((wcat*)second.data(), move.magnitude, move.direction, nullptr);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->thresholds[0], 2.0f);
  free_wcat(r, -1);
  EXPECT_TRUE(errors.empty());

  // A member pointer outside the mapping is refused.
  wcat* rec = (wcat*)second.data();
  float* saved = rec->thresholds;
  rec->thresholds = (float*)((uint8_t*)first.data() + 8 * 4096 * 4);
  EXPECT_EQ(offset_pointers_in_range_wcat(image, move, nullptr, range), nullptr);
  EXPECT_FALSE(errors.empty());
  rec->thresholds = saved;
  errors.clear();
  // So is a record that does not lie inside it.
  EXPECT_EQ(offset_pointers_in_range_wcat(image, move, nullptr, image_range{range.begin, (uint8_t*)range.begin + 40}),
            nullptr);
  EXPECT_FALSE(errors.empty());
  free_wcat(w, 0);
}

// ---- term ids kept by a run's buffers

// Memory hooks that hand out one fixed record for the next allocation of a
// categorizer's size, so that a categorizer can be made where a freed one was.
alignas(16) unsigned char reused_record[sizeof(wcat)];
bool hand_out_record = false;
void* record_alloc(uint64_t n) {
  if (hand_out_record && n == sizeof(wcat)) {
    hand_out_record = false;
    return reused_record;
  }
  return malloc(n);
}
void* record_realloc(void* p, uint64_t n) { return realloc(p, n); }
void record_free(void* p) {
  if (p != reused_record) free(p);
}

TEST(WcatRun, KeptTermIdsNeverOutliveTheirCategorizer) {
  capture_errors errors;
  files a;
  files b(
      "__threshold,sports:0.5\n"
      "match,a:0.25\n"
      "goal,a:0.5\n"
      "Stock,a:2\n"
      "__threshold,zero:0\n"
      "__threshold,markets:9\n"
      "NYSE_C,a:1\n"
      "stock_C,a:4\n");
  wcat* built_a = a.build();
  wcat* built_b = b.build();
  ASSERT_NE(built_a, nullptr);
  ASSERT_NE(built_b, nullptr);
  // Compact forms: both get one tokenizer, so that only the address tells them apart.
  std::vector<uint8_t> form_a = stored(built_a, true), form_b = stored(built_b, true);
  tokenizer_o* t = new_charset_from_str_tokenizer_o(wcat_test::word_charset().c_str());
  ASSERT_NE(t, nullptr);
  t->ref_count++;
  std::vector<entry> fresh_a = categorized(built_a), fresh_b = categorized(built_b);
  const char* other = "nothing here but goal and Stock";
  std::vector<entry> fresh_other = categorized(built_a, other);
  ASSERT_FALSE(same_entries(fresh_a, fresh_b));
  free_wcat(built_a, 0);
  free_wcat(built_b, 0);

  set_hooks_mem(record_alloc, record_realloc, record_free);
  hand_out_record = true;
  wcat* w = read_back(form_a);
  ASSERT_EQ((void*)w, (void*)reused_record);
  attach_tokenizer_wcat(w, t);
  wcat_work* k = new_wcat_work();
  mcat_result* result = wcat_test::new_result();
  mcat_engine* engine = wcat_test::new_engine();
  auto again = [&](wcat* x, const char* text) {
    clear_mcat_result(result);
    categorize_wcat(result, text, 0, nullptr, x, k, engine);
    return entries_of(result);
  };
  // One buffer set over several texts gives what fresh buffers give.
  EXPECT_TRUE(same_entries(again(w, TEXT), fresh_a));
  EXPECT_TRUE(same_entries(again(w, other), fresh_other));
  EXPECT_TRUE(same_entries(again(w, TEXT), fresh_a));
  // Another categorizer with the same terms at the same address.
  free_wcat(w, 0);
  hand_out_record = true;
  w = read_back(form_b);
  ASSERT_EQ((void*)w, (void*)reused_record);
  attach_tokenizer_wcat(w, t);
  EXPECT_TRUE(same_entries(again(w, TEXT), fresh_b));
  EXPECT_TRUE(same_entries(again(w, TEXT), fresh_b));
  free_wcat(w, 0);
  free_wcat_work(k, 0);
  wcat_test::free_result(result);
  wcat_test::free_engine(engine);
  free_tokenizer_o(t, 0);
  reset_hooks_mem();
  EXPECT_TRUE(errors.empty());
}

// ---- tokenizer attachment from several threads

TEST(WcatRun, FirstRunsOnSeveralThreadsAttachOneTokenizerOnce) {
  capture_errors errors;
  files f;
  wcat* w = f.build();
  ASSERT_NE(w, nullptr);
  wcat* back = read_back(stored(w, true));
  ASSERT_NE(back, nullptr);
  tokenizer_o* t = w->folded->tokenizer;
  uint32_t before = t->ref_count;
  set_tokenizer_wcat(back, t);
  EXPECT_EQ(t->ref_count, before + 1);
  std::vector<uint32_t> counts(4);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; i++)
    threads.emplace_back([&, i] {
      mcat_result* result = wcat_test::new_result();
      wcat_work* k = new_wcat_work();
      counts[i] = categorize_wcat(result, TEXT, 0, nullptr, back, k, nullptr);
      free_wcat_work(k, 0);
      wcat_test::free_result(result);
    });
  for (auto& th : threads) th.join();
  for (uint32_t c : counts) EXPECT_EQ(c, 2u);
  // The object's reference, plus one per dictionary (the container and each sub-dictionary).
  free_wcat(back, 0);
  EXPECT_EQ(t->ref_count, before);
  free_wcat(w, 0);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
