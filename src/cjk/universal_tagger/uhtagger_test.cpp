// The universal tagger bundle: stored versions by date, markers for absent
// members, refused tokenizer kinds, tag ids, release rules, file loading,
// images and malformed streams.
#include "cjk/universal_tagger/uhtagger.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "cjk/universal_tagger/uhtagger_items.h"
#include "cjk/universal_tagger/uhtagger_kit.h"
#include "base/regions/plmr.h"
#include "encoding/chmap/chmap_convert.h"
#include "patterns/fpat/fpat_test_util.h"
#include "tagging/htagger/htagger_image_test_util.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

using namespace uhtagger_kit;

namespace {

constexpr uint32_t ABSENT = 100000000;

struct date_scope {
  explicit date_scope(int32_t d) { set_compatibility_date(d); }
  ~date_scope() { set_compatibility_date(0); }
};

uint32_t last_word(const std::string& b) {
  std::vector<uint8_t> tail(b.end() - 4, b.end());
  return le_word_at(tail, 0);
}

// A kind-3 bundle with a tag alphabet: "inc" -> {7, 8}, "N" -> {9}.
uhtagger* with_alphabet() {
  uhtagger* t = cjk_kind(3);
  t->tags = htagger_test::names_alphabet({"inc", "N"});
  t->tags->refcount++;
  t->tag_offsets = htagger_test::ints({0, 2, 3});
  t->tag_values = htagger_test::ints({7, 8, 9});
  t->tag_map_word = 5;
  return t;
}

std::vector<int32_t> ids(uhtagger* t, const char* name) {
  int_array* out = new_int_array(4);
  get_tag_ids_uhtagger(out, name, t);
  std::vector<int32_t> v;
  for (uint32_t i = 0; i < 10; i++) {
    v.push_back(get_int_array(out, i));
    if (v.back() == 100000001) break;
  }
  free_array(out);
  return v;
}

TEST(UHTagger, VersionsFollowTheDate) {
  capture_errors errors;
  uhtagger* t = cjk_kind(3);
  struct row {
    int32_t date;
    uint32_t version;
  } rows[] = {{0, 5}, {20110518, 5}, {20120101, 5}, {20110517, 4}, {20110511, 4}, {20110510, 3}, {19990101, 3}};
  for (const row& r : rows) {
    date_scope d(r.date);
    std::string b = stream_bytes(t);
    EXPECT_EQ(le_word_at(std::vector<uint8_t>(b.begin(), b.end()), 1), r.version) << r.date;
    uhtagger* back = read_bytes(b);
    ASSERT_NE(back, nullptr) << r.date;
    EXPECT_EQ(back->kind, 3u);
    EXPECT_EQ(stream_bytes(back), b) << r.date;
    free_uhtagger(back, 0);
  }
  free_uhtagger(t, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(UHTagger, AbsentMembersAndMarkers) {
  capture_errors errors;
  // Kind 0 without pattern dictionary: 100000000 where it would stand.
  uhtagger* k0 = kind0(h_model(), c_mdic_tokenizer());
  std::string b = stream_bytes(k0);
  EXPECT_EQ(last_word(b), ABSENT);
  uhtagger* back = read_bytes(b);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->patterns, nullptr);
  EXPECT_NE(back->map, nullptr);
  EXPECT_EQ(back->tokenizer->ref_count, 1u);
  EXPECT_EQ(stream_bytes(back), b);
  free_uhtagger(back, 0);
  free_uhtagger(k0, 0);
  // Kind 3, tag-map word 0, version 5: 100000000 and no alphabet.
  uhtagger* k3 = cjk_kind(3);
  b = stream_bytes(k3);
  EXPECT_EQ(last_word(b), ABSENT);
  back = read_bytes(b);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->tags, nullptr);
  EXPECT_EQ(back->tag_map_word, 0u);
  free_uhtagger(back, 0);
  // Version 4, kind 1 without byte map: 100000000 after the tagger.
  {
    date_scope d(20110515);
    uhtagger* k1 = cjk_kind(1);
    b = stream_bytes(k1);
    EXPECT_EQ(last_word(b), ABSENT);
    back = read_bytes(b);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->map, nullptr);
    EXPECT_EQ(back->kind, 1u);
    free_uhtagger(back, 0);
    free_uhtagger(k1, 0);
  }
  // Version 3 drops the byte map the record holds.
  {
    date_scope d(20100101);
    uhtagger* k2 = cjk_kind(2);
    const std::string without = stream_bytes(k2);
    k2->map = utf8_map();
    b = stream_bytes(k2);
    EXPECT_EQ(b, without);
    back = read_bytes(b);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->map, nullptr);
    free_uhtagger(back, 0);
    free_uhtagger(k2, 0);
  }
  free_uhtagger(k3, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(UHTagger, TagIdsAndTheAlphabet) {
  capture_errors errors;
  uhtagger* t = with_alphabet();
  EXPECT_EQ(ids(t, ""), (std::vector<int32_t>{7, 8, 100000001}));
  EXPECT_EQ(ids(t, "inc"), (std::vector<int32_t>{7, 8, 100000001}));
  EXPECT_EQ(ids(t, "N"), (std::vector<int32_t>{9, 100000001}));
  EXPECT_EQ(ids(t, "zzz"), (std::vector<int32_t>{100000001}));
  const std::string b = stream_bytes(t);
  uhtagger* back = read_bytes(b);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->tag_map_word, 5u);
  EXPECT_EQ(ids(back, "N"), (std::vector<int32_t>{9, 100000001}));
  EXPECT_EQ(stream_bytes(back), b);
  free_uhtagger(back, 0);
  free_uhtagger(t, 0);
  // Without an alphabet: only the end; with an H tagger, its own lookup.
  uhtagger* plain = cjk_kind(1);
  EXPECT_EQ(ids(plain, "inc"), (std::vector<int32_t>{100000001}));
  free_uhtagger(plain, 0);
  uhtagger* k0 = kind0(h_model(), c_mdic_tokenizer());
  EXPECT_EQ(ids(k0, "NOUNS"), (std::vector<int32_t>{3, 4, 100000001}));
  free_uhtagger(k0, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(UHTagger, AccessorsAndRelease) {
  capture_errors errors;
  uhtagger* k0 = kind0(h_model(), c_mdic_tokenizer());
  EXPECT_EQ(slot_fn<u_tokenizer_o* (*)(uhtagger*)>(1885)(k0), k0->tokenizer);
  EXPECT_EQ(slot_fn<chmap* (*)(uhtagger*)>(1883)(k0), k0->map);
  EXPECT_EQ(get_word_tokenizer_uhtagger(k0), k0->h->tokenizer);
  EXPECT_EQ(slot_fn<mdic* (*)(uhtagger*)>(1884)(k0), nullptr);
  EXPECT_EQ(get_analyzer_uhtagger(k0), nullptr);
  // Count 3 and a foreign key: nothing; the owner's key: one less.
  k0->ref_count = 3;
  k0->owner = 4;
  slot_fn<void (*)(uhtagger*, uint32_t)>(1940)(k0, 9);
  EXPECT_EQ(k0->ref_count, 3u);
  free_uhtagger(k0, 4);
  EXPECT_EQ(k0->ref_count, 2u);
  // Count 1 frees whatever the key (ASan sees anything left).
  k0->ref_count = 1;
  free_uhtagger(k0, 9);

  uhtagger* k1 = cjk_kind(1);
  EXPECT_NE(get_mdic_uhtagger(k1), nullptr);
  EXPECT_NE(get_analyzer_uhtagger(k1), nullptr);
  EXPECT_EQ(get_word_tokenizer_uhtagger(k1), ((cjk_tagger_v1*)k1->cjk)->tokenizer);
  slot_fn<void (*)(uhtagger*, uint32_t)>(1939)(k1, 3);  // not variant 4: nothing
  free_uhtagger(k1, 0);
  uhtagger* k2 = cjk_kind(2);  // variant 4
  set_method_uhtagger(k2, 0);
  EXPECT_EQ(((cjk_tagger_v4*)k2->cjk)->method, 0);
  EXPECT_NE(get_mdic_uhtagger(k2), nullptr);
  free_uhtagger(k2, 0);
  uhtagger* k5 = cjk_kind(5);  // variant 7
  EXPECT_EQ(get_word_tokenizer_uhtagger(k5), nullptr);
  EXPECT_EQ(get_mdic_uhtagger(k5), nullptr);
  free_uhtagger(k5, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(UHTagger, Files) {
  capture_errors errors;
  scratch_dir dir;
  uhtagger* t = kind0(h_model(), c_mdic_tokenizer());
  std::vector<uint8_t> file = bytes_written([&](FILE* f) { write_file_uhtagger(f, t); });
  const std::string path = dir.write("t.uht", std::string(file.begin(), file.end()));
  uhtagger* loaded = slot_fn<uhtagger* (*)(const char*)>(1933)(path.c_str());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(stream_bytes(loaded), stream_bytes(t));
  free_uhtagger(loaded, 0);
  free_uhtagger(t, 0);
  EXPECT_TRUE(errors.empty());
  const std::string missing = dir.path + "/none.uht";
  EXPECT_EQ(load_uhtagger(missing.c_str()), nullptr);
  const std::string other = dir.write("o.uht", le32_text(1) + le32_text(430240));
  EXPECT_EQ(load_uhtagger(other.c_str()), nullptr);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], std::make_pair(0u, "Unable to open " + missing + "."));
  EXPECT_EQ(errors[1], std::make_pair(0u, "Unknown file type in " + other + "."));
}

TEST(UHTagger, RefusedAndMalformedStreams) {
  capture_errors errors;
  uhtagger* k0 = kind0(h_model(), c_mdic_tokenizer());
  const std::string whole0 = stream_bytes(k0);
  free_uhtagger(k0, 0);
  uhtagger* k3 = with_alphabet();
  const std::string whole3 = stream_bytes(k3);
  free_uhtagger(k3, 0);
  // Version 1: kind 0 implied, only the two multi-dictionary tokenizers.
  const std::string h_bytes = whole0.substr(12, whole0.size() - 12);
  struct row {
    const char* what;
    std::string bytes;
    const char* message;
  } rows[] = {
      {"wrong tag", le32_text(304544) + whole0.substr(4), "Incorrect file type"},
      {"version 6", le32_text(304543) + le32_text(6) + whole0.substr(8), "Unknown version"},
      {"version 0", le32_text(304543) + le32_text(0) + whole0.substr(8), "Unknown version"},
      {"version 1, Korean tokenizer", le32_text(304543) + le32_text(1) + h_bytes.substr(0, 0), nullptr},
      {"empty", "", "Incorrect file type"},
  };
  for (const row& r : rows) {
    if (!r.message) continue;
    errors.clear();
    EXPECT_EQ(read_bytes(r.bytes), nullptr) << r.what;
    ASSERT_FALSE(errors.empty()) << r.what;
    EXPECT_EQ(errors[0].second, r.message) << r.what;
  }
  // Version 1 with the Korean tokenizer word after the H tagger.
  {
    std::vector<uint8_t> hb = bytes_written([&](FILE* f) {
      htagger* h = h_model();
      write_htagger(f, h);
      free_htagger(h, 0);
    });
    std::string v1 = le32_text(304543) + le32_text(1) + std::string(hb.begin(), hb.end()) + le32_text(923874);
    errors.clear();
    EXPECT_EQ(read_bytes(v1), nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].second, "Unknown version");
  }
  // Alphabet offsets past the values.
  {
    uhtagger* bad = with_alphabet();
    set_int_array(bad->tag_offsets, 2, 4);
    const std::string b = stream_bytes(bad);
    free_uhtagger(bad, 0);
    errors.clear();
    EXPECT_EQ(read_bytes(b), nullptr);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.log().back().second, "Incorrect file type");
  }
  // Cut at every word of the head and at a spread of points in the members
  // (the character map alone is large): a message and nothing leaked. The
  // character map's reader reports a cut inside its last byte maps and goes
  // on, so a bundle may still come back there; anywhere else none does.
  for (const std::string* whole : {&whole0, &whole3}) {
    const size_t step = whole->size() / 40 + 1;
    for (size_t n = 0; n < whole->size(); n += n < 512 ? 4 : step) {
      errors.clear();
      uhtagger* t = read_bytes(whole->substr(0, n));
      EXPECT_FALSE(errors.empty()) << n << " of " << whole->size();
      if (t) {
        EXPECT_EQ(whole, &whole0) << n;
        free_uhtagger(t, 0);
      }
    }
  }
}

// A kind-0 bundle's image as a host lays it out (record, then its H tagger,
// byte map and pattern dictionary), written at one address and copied to
// another.
struct bundle_image {
  std::vector<uint64_t> first, second;
  uint64_t size = 0;
  static void lay_out(hntagger_test::layout& l, uhtagger* t, bool with_tokenizer) {
    char* at = l.take(sizeof(uhtagger));
    uhtagger rec = *t;
    rec.h = (htagger*)(l.base ? l.base + l.pos : nullptr);
    htagger_test::lay_out(l, t->h);
    rec.map = l.part(t->map, get_serialized_size_chmap, [](char* p, chmap* m) { return serialize_chmap(p, m); });
    rec.patterns = l.patterns(t->patterns);
    // Standing for a tokenizer the image cannot hold.
    rec.tokenizer = with_tokenizer ? (u_tokenizer_o*)rec.h : nullptr;
    hntagger_test::put(at, rec);
  }
  bundle_image(uhtagger* t, bool with_tokenizer) {
    hntagger_test::layout count{nullptr, 0};
    lay_out(count, t, with_tokenizer);
    size = count.pos;
    first.assign(size / 8 + 1, 0);
    hntagger_test::layout l{(char*)first.data(), 0};
    lay_out(l, t, with_tokenizer);
    second = first;
  }
  uhtagger* at() { return (uhtagger*)second.data(); }
  image_move move() { return image_move_between(first.data(), second.data()); }
  image_range range() { return image_range{(char*)second.data(), (char*)second.data() + size}; }
};

TEST(UHTagger, RebuildsOverAnImage) {
  capture_errors errors;
  scratch_dir dir;
  htagger* h = htagger_test::older_image_model(dir);
  fpat* patterns = fpat_test::hand_built({"/N//N/"});
  fpat_test::to_direct(patterns, false);  // a form with an image
  uhtagger* t = kind0(h, c_mdic_tokenizer(), utf8_map(), patterns);
  bundle_image image(t, false);
  plmr* region = new_plmr(4096);
  uhtagger* r = offset_pointers_in_range_uhtagger(image.at(), image.move(), region, image.range());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->owner, (uint32_t)-1);
  EXPECT_EQ(r->tokenizer, nullptr);
  // The H tagger answers, the byte map converts, the patterns match.
  EXPECT_EQ(ids(r, "NOUNS"), (std::vector<int32_t>{3, 4, 100000001}));
  d_ustring* units = new_d_ustring(10);
  EXPECT_EQ(touni16_map_chmap(units, "ab", 2, 85, r->map), 1);
  EXPECT_EQ(units->length, 2u);
  free_d_ustring(units);
  int_array* pairs = new_int_array(4);
  int_array* values = new_int_array(4);
  EXPECT_EQ(match_fpat(pairs, nullptr, values, "/X//N//N/", r->patterns, 3), 1u);
  free_array(pairs);
  free_array(values);
  // Its release leaves the pieces to the region.
  free_uhtagger(r, 0);
  htagger_test::free_rebuilt(r->h, region);
  EXPECT_TRUE(errors.empty());
  // With the tokenizer field set the image is refused.
  bundle_image refused(t, true);
  plmr* region2 = new_plmr(4096);
  EXPECT_EQ(offset_pointers_in_range_uhtagger(refused.at(), refused.move(), region2, refused.range()), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "Incorrect file type");
  free_plmr(region2);
  free_uhtagger(t, 0);
}

}  // namespace
