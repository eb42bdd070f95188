// Memory images of pattern dictionaries: mapped from a file, rebuilt over a
// copy at another address, and refused when a pointer leaves the mapping.
#include <gtest/gtest.h>

#include <vector>

#include "entry_fixture.h"
#include "patterns/fpat/fpat.h"
#include "patterns/fpat/fpat_test_util.h"
#include "base/regions/plmr.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

using fpat_test::triple;

std::vector<triple> matches(fpat* d, const char* text) {
  int_array* pos = new_int_array(8);
  int_array* val = new_int_array(8);
  uint32_t n = match_fpat(pos, nullptr, val, text, d, 0);
  std::vector<triple> out = fpat_test::triples(pos, val, n);
  free_array(pos);
  free_array(val);
  return out;
}

std::string info(fpat* d, uint32_t value) {
  d_string_holder s(16);
  return get_info_fpat(s.s, value, d) ? s.text() : "<none>";
}

// A container of two full dictionaries in the direct formats (images hold
// automata of the formats that have one), one with a numbered reverse automaton.
fpat* sample() {
  fpat* a = fpat_test::full_dictionary({"he", "she", "his", "hers"});
  fpat_test::to_direct(a, false);
  fpat* b = fpat_test::full_dictionary({"ers", "us"});
  fpat_test::to_direct(b, true);
  return fpat_test::container_of({a, nullptr, b});
}

void expect_same(fpat* got, fpat* want) {
  EXPECT_EQ(matches(got, "ushers"), matches(want, "ushers"));
  ASSERT_EQ(got->nb_subdics, want->nb_subdics);
  for (uint32_t i = 0; i < want->nb_subdics; i++) {
    fpat* g = got->subdics[i];
    fpat* w = want->subdics[i];
    if (!w) {
      EXPECT_FALSE(g);  // an empty slot stays empty
      continue;
    }
    ASSERT_TRUE(g);
    EXPECT_EQ(g->owner, -1);
    EXPECT_EQ(info(g, 3), info(w, 3));
    EXPECT_EQ(get_number_fpat(4, g), 50u);
    ASSERT_TRUE(g->tokenizer);
    EXPECT_EQ(g->tokenizer->kind, w->tokenizer->kind);
    EXPECT_TRUE(g->case_semantic);
    EXPECT_EQ(g->token_delimiter, '|');
    EXPECT_TRUE(g->separators && g->separators[',']);
    EXPECT_EQ(g->nb_value_lists, 2u);
  }
}

typedef int32_t (*create_fn)(fpat*, const char*, uint64_t*);
typedef fpat* (*map_fn)(const char*);
typedef fpat* (*rebuild_fn)(void*, plmr*);
typedef void (*free_map_fn)(fpat*);

TEST(FpatImage, MappedAndMovedImagesMatchAsTheDictionary) {
  capture_errors errors;
  scratch_dir dir;
  fpat* d = sample();
  std::string path = dir.file("d.img");
  uint64_t size = 0;
  ASSERT_EQ(slot_fn<create_fn>(516)(d, path.c_str(), &size), 0);
  EXPECT_EQ(size, get_serialized_size_fpat(d));
  fpat* mapped = slot_fn<map_fn>(495)(path.c_str());
  ASSERT_TRUE(mapped);
  expect_same(mapped, d);
  free_fpat(mapped, 0);  // another owner's key: nothing happens
  EXPECT_EQ(matches(mapped, "ushers"), matches(d, "ushers"));
  slot_fn<free_map_fn>(510)(mapped);
  // The same bytes at another address, rebuilt in a region.
  std::string bytes = file_text(path);
  std::vector<uint64_t> buffer(bytes.size() / 8 + 1);
  memcpy(buffer.data(), bytes.data(), bytes.size());
  plmr* region = new_plmr(65536);
  fpat* moved = slot_fn<rebuild_fn>(520)(buffer.data(), region);
  ASSERT_TRUE(moved);
  expect_same(moved, d);
  free_plmr(region);
  // And without a region: the rebuilt records come from the heap.
  moved = rebuild_image_fpat_with_plmr(buffer.data(), nullptr);
  ASSERT_TRUE(moved);
  expect_same(moved, d);
  free_fpat(moved, -1);
  // At the address it was built at, nothing moves.
  std::vector<uint64_t> block(get_serialized_size_fpat(d) / 8 + 1, 0);
  EXPECT_EQ(serialize_fpat(block.data(), d), get_serialized_size_fpat(d));
  moved = rebuild_image_fpat_with_plmr(block.data(), nullptr);
  ASSERT_TRUE(moved);
  EXPECT_EQ(matches(moved, "ushers"), matches(d, "ushers"));
  free_fpat(moved, -1);
  free_fpat(d, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(FpatImage, PointersOutsideTheMappingAreRefused) {
  capture_errors errors;
  scratch_dir dir;
  fpat* d = fpat_test::full_dictionary({"he", "she"});
  fpat_test::to_direct(d, false);
  std::string path = dir.file("d.img");
  ASSERT_EQ(create_mmapfile_fpat(d, path.c_str(), nullptr), 0);
  std::string good = file_text(path);
  uint64_t base = 0;
  memcpy(&base, good.data() + 8, 8);
  struct bad {
    const char* what;
    size_t at;
    uint64_t value;
  };
  const bad cases[] = {
      {"fso past the end", 40, base + good.size() + 4096},
      {"fail before the start", 56, base - 64},
      {"failure count without its table", 56, 0},
      {"values misaligned", 224, base + 283},
      {"separators past the end", 240, base + good.size() - 8},
      {"nb_fail above the table", 52, 0xFFFFFFFFull | ((uint64_t)d->transducer_mode)},
  };
  for (const bad& b : cases) {
    std::string bytes = good;
    if (b.at == 52)
      memcpy(&bytes[b.at], &b.value, 4);
    else
      memcpy(&bytes[b.at], &b.value, 8);
    write_file_text(path, bytes);
    errors.clear();
    EXPECT_FALSE(get_mmap_fpat_with_plmr(path.c_str())) << b.what;
    ASSERT_EQ(errors.size(), 1u) << b.what;
    EXPECT_EQ(errors[0], std::make_pair(0u, path + ": Incorrect file type")) << b.what;
  }
  // A value table whose numbers or texts are missing while their count is not.
  uint64_t values = 0;
  memcpy(&values, good.data() + 224, 8);
  ASSERT_TRUE(values > base && values - base + 80 <= good.size());
  for (size_t member : {offsetof(fpat_values, numbers), offsetof(fpat_values, info_text)}) {
    std::string bytes = good;
    memset(&bytes[values - base + member], 0, 8);
    write_file_text(path, bytes);
    errors.clear();
    EXPECT_FALSE(get_mmap_fpat_with_plmr(path.c_str())) << member;
    ASSERT_EQ(errors.size(), 1u) << member;
    EXPECT_EQ(errors[0], std::make_pair(0u, path + ": Incorrect file type")) << member;
  }
  errors.clear();
  write_file_text(path, good.substr(0, 100));
  EXPECT_FALSE(get_mmap_fpat_with_plmr(path.c_str()));
  EXPECT_FALSE(get_mmap_fpat_with_plmr(dir.file("missing").c_str()));
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], std::make_pair(0u, path + ": incorrect file type"));  // shorter than the record
  EXPECT_EQ(errors[1], std::make_pair(0u, dir.file("missing") + ": cannot open file"));
  free_fpat(d, 0);
}

}  // namespace

TEST(FpatImage, DictionaryWithAPartWithoutImageFormIsNotWritten) {
  capture_errors errors;
  scratch_dir dir;
  // As built, the automata are editable ones, which have no image form: an
  // image would come out without them and never map back.
  fpat* d = fpat_test::full_dictionary({"he", "she"});
  std::string path = dir.file("d.img");
  EXPECT_EQ(create_mmapfile_fpat(d, path.c_str(), nullptr), 1);
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors[errors.size() - 1].second, "Not implemented");
  fpat* nested = fpat_test::container_of({fpat_test::full_dictionary({"us"})});
  errors.clear();
  EXPECT_EQ(create_mmapfile_fpat(nested, path.c_str(), nullptr), 1);
  EXPECT_EQ(errors.size(), 1u);
  free_fpat(d, 0);
  free_fpat(nested, 0);
}
