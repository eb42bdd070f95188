// The extraction data rebuilt over its image at another address, and images
// whose pointers leave the mapping.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "fso_samples.h"
#include "automata/at_dir_13/at_dir_13.h"
#include "automata/fsobject/fso_scratch_pool.h"
#include "automata/mul_dir_4/mul_dir_4.h"
#include "automata/automata_test_util.h"
#include "tokenizers/sentence/token_list.h"
#include "base/regions/plmr.h"
#include "extract/extraction_data/qx_context.h"
#include "extract/extraction_data/qx_data_image_layout.h"
#include "extract/extraction_data/qx_data_test_util.h"
#include "test_support.h"

using namespace qx_test;
using qbfs_test::words_of;

namespace {

// The image written at one address and copied to another (both 8-aligned).
struct moved_image {
  // The recorded pointers lead into first, while the tests rebuild from second. Both stay alive,
  // so the two address ranges cannot coincide, and the uint64_t items give 8-byte alignment.
  std::vector<uint64_t> first, second;
  uint64_t size = 0;
  explicit moved_image(qx_data* d) {
    layout count{nullptr, 0};
    lay_out(count, d);
    size = count.pos;
    // One word more than size / 8 covers any remainder: 4100 bytes give 513 words, or 4104 bytes.
    first.assign(size / 8 + 1, 0);
    layout l{(char*)first.data(), 0};
    lay_out(l, d);
    // A plain byte copy: the pointers in second still lead into first until a rebuild moves them.
    second = first;
  }
  char* at() { return (char*)second.data(); }
  qx_data* record() { return (qx_data*)at(); }
  image_move move() { return image_move_between(first.data(), second.data()); }
  // Ends at the bytes laid out, not at the end of the vector, so the spare word counts as outside.
  image_range range() { return image_range{at(), at() + size}; }
};

fsobject* direct_words(std::initializer_list<const char*> words) {
  at_l13* a = words_at_l13(words);
  fsobject* f = fso_from_at_dir_13(at_l13_to_at_dir_13(a, nullptr, 0));
  free_at_l13(a);
  // The reference held by the slot this automaton is put into.
  f->refcount++;
  return f;
}

// Replaces the caller's reference: f is released once converted, and the new automaton comes back
// with one reference of its own.
fsobject* in_mul_dir_4(fsobject* f) {
  fsobject* m = fso_from_mul_dir_4(fso_to_mul_dir_4(f, 0));
  m->refcount++;
  f->releaseFSO(f, 0);
  return m;
}

// The sample with every member in a form that has an image: a level automaton
// in the direct-index form, a normalizer whose automata are in the
// multi-band direct form and whose tokenizer is a character-set one, and a
// context with relations and a pattern filter.
qx_data* image_data() {
  qx_data* d = sample(nullptr);
  // The old automaton is released before its slot is overwritten, as nothing else here would give
  // that reference back.
  release_fso_for_owner(d->level_automata[0], 0);
  d->level_automata[0] = direct_words({"x", "y"});
  free_normalizer(d->normalizers[2], 0);
  tokenizer_o* t = new_charset_from_str_tokenizer_o("[a-z]");
  normalizer* n = normalizer_test::make_normalizer({{{"a", "X"}, {"b", "Y"}}}, 1, t);
  n->transducer = in_mul_dir_4(n->transducer);
  n->patterns = in_mul_dir_4(n->patterns);
  // Counts the slot's reference, to match the release when the data is freed.
  n->ref_count++;
  d->normalizers[2] = n;
  d->context = new_qx_context();
  d->context->relations = copy_of<uint32_t>({1, 2, 3, 4});
  d->context->relation_count = 4;
  // A filter is set on purpose, so that the test can see the rebuild drop it.
  d->context->restrict_patterns = 1;
  d->context->active_patterns = copy_of<uint32_t>({1, 0, 1});
  return d;
}

std::string normalized(qx_data* d, const char* text) {
  token_list_pool* lists = new_token_list_pool();
  fso_scratch_pool* scratch = new_fso_scratch_pool();
  d_string_holder out;
  uint32_t r = apply_normalizer(out.s, text, d->normalizers[2], lists, scratch);
  free_token_list_pool(lists, 0);
  release_fso_scratch_pool(scratch, 0);
  // The marker keeps a text that no rule rewrote apart from one rewritten to an empty string.
  return r ? out.text() : "<none>";
}

}  // namespace

TEST(QxDataImage, RebuiltAtAnotherAddressAnswersAsTheOriginal) {
  capture_errors errors;
  qx_data* d = image_data();
  // Confirms the rules on the source first: a becomes X and b becomes Y, with no blank between
  // them. A later mismatch then points at the rebuild.
  ASSERT_EQ(normalized(d, "a b"), "XY");
  moved_image img(d);
  // Both entry points must give the same object from one image, which also shows that the first
  // rebuild left the image unchanged.
  for (bool checked : {true, false}) {
    SCOPED_TRACE(checked ? "checked" : "trusted");
    plmr* region = new_plmr(4096);
    image_move mv = img.move();
    qx_data* r = checked ? offset_pointers_in_range_qx_data(img.record(), mv, region, img.range())
                         : offset_pointers_qx_data_with_plmr(img.record(), mv.magnitude, mv.direction, region);
    ASSERT_NE(r, nullptr) << (errors.empty() ? "" : errors[0].second);
    // A rebuilt object carries its own key, not the key 0 under which the source is freed below.
    EXPECT_EQ(r->owner, (uint32_t)-1);
    EXPECT_EQ(leaf_names(r), leaf_names(d));
    EXPECT_STREQ(get_full_name_qx_data(1, r), "B/y");
    EXPECT_EQ(items(r->priorities, 3), items(d->priorities, 3));
    EXPECT_EQ(items(r->level_patterns[0], r->level_pattern_sizes[0]), (std::vector<uint32_t>{0, 100000001, 1, 100000001}));
    EXPECT_EQ(items(r->symbol_pairs[1], r->symbol_pair_sizes[1]), (std::vector<uint32_t>{1, 2, 3, 4}));
    ASSERT_NE(r->level_automata[0], nullptr);
    EXPECT_EQ(words_of(r->level_automata[0]), words_of(d->level_automata[0]));
    EXPECT_EQ(r->normalizers[0], nullptr);
    ASSERT_NE(r->normalizers[2], nullptr);
    EXPECT_EQ(r->normalizers[2]->owner, (uint32_t)-1);
    EXPECT_EQ(r->normalizers[2]->setting, 77u);
    EXPECT_EQ(normalized(r, "a b"), "XY");
    // The rebuilt alphabet cannot grow: a token it lacks rewrites nothing.
    EXPECT_EQ(normalized(r, "a c"), "<none>");
    EXPECT_EQ(normalized(d, "a c"), "<none>");
    ASSERT_NE(r->tokenizer, nullptr);
    ASSERT_NE(r->context, nullptr);
    EXPECT_EQ(r->context->owner, (uint32_t)-1);
    EXPECT_EQ(items(r->context->relations, r->context->relation_count), (std::vector<uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(r->context->restrict_patterns, 0u);
    EXPECT_EQ(r->context->active_patterns, nullptr);
    // Its plain arrays stay in the image.
    EXPECT_GE(r->names, img.at());
    EXPECT_LT(r->names, img.at() + img.size);
    free_qx_data(r, 0);  // another owner: nothing happens
    EXPECT_EQ(r->owner, (uint32_t)-1);
    // Its own key gives back what the member rebuilds made on the heap; the region keeps the rest.
    free_qx_data(r, (uint32_t)-1);
    free_plmr(region);
  }
  EXPECT_TRUE(errors.empty()) << errors[0].second;
  // Freed after the loop because both rounds compare against it.
  free_qx_data(d, 0);
}

TEST(QxDataImage, PointersOutsideTheMappingAreRefused) {
  qx_data* d = image_data();
  moved_image img(d);
  // The data goes before any rebuild, so the rows below depend on the image alone.
  free_qx_data(d, 0);
  // Added to any offset inside the image, this lands past its end: in an image of 5000 bytes,
  // offset 100 becomes 5164.
  const uint64_t outside = img.size + 64;
  // Each row spoils one field. Most push a pointer or a count past the end, and the pattern kinds
  // go before the start. The priorities stay inside and fail on alignment alone, and the universal
  // tokenizer is refused merely for being present.
  struct row {
    const char* name;
    void (*spoil)(qx_data* rec, uint64_t outside);
  } rows[] = {
      {"names", [](qx_data* rec, uint64_t o) { rec->names += o; }},
      {"name block longer", [](qx_data* rec, uint64_t o) { rec->names_size += (uint32_t)o; }},
      {"pattern kinds", [](qx_data* rec, uint64_t o) { rec->pattern_kinds = (uint32_t*)((char*)rec->pattern_kinds - o - 4096); }},
      {"more patterns", [](qx_data* rec, uint64_t) { rec->nb_patterns = 100000; }},
      {"level automata", [](qx_data* rec, uint64_t o) { rec->level_automata = (fsobject**)((char*)rec->level_automata + o); }},
      {"misaligned priorities", [](qx_data* rec, uint64_t) { rec->priorities = (uint32_t*)((char*)rec->priorities + 1); }},
      {"context", [](qx_data* rec, uint64_t o) { rec->context = (qx_context*)((char*)rec->context + o); }},
      {"tokenizer", [](qx_data* rec, uint64_t o) { rec->tokenizer = (tokenizer_o*)((char*)rec->tokenizer + o); }},
      {"universal tokenizer", [](qx_data* rec, uint64_t) { rec->u_tokenizer = (u_tokenizer_o*)rec->names; }},
  };
  for (const row& r : rows) {
    capture_errors errors;
    // Each row starts from an unspoiled image; without this copy, a later row could fail because
    // of an earlier one's damage.
    const std::vector<uint64_t> saved = img.second;
    r.spoil(img.record(), outside);
    plmr* region = new_plmr(4096);
    EXPECT_EQ(offset_pointers_in_range_qx_data(img.record(), img.move(), region, img.range()), nullptr) << r.name;
    img.second = saved;  // same size: the copy stays where it was
    ASSERT_FALSE(errors.empty()) << r.name;
    // Compares the last report, since others may come before it. In the tokenizer row the message
    // is not from rebuild, which stays silent when a member fails without clearing m.ok, but from
    // the tokenizer's own rebuild.
    EXPECT_EQ(errors[errors.size() - 1], std::make_pair(0u, std::string("Incorrect file type"))) << r.name;
    free_plmr(region);
  }
  // The record itself outside the range.
  capture_errors errors;
  // The range starts 8 bytes into the record, so the first check of rebuild refuses it before
  // reading a field or allocating; hence the null region and the single report.
  EXPECT_EQ(offset_pointers_in_range_qx_data(img.record(), img.move(), nullptr, image_range{img.at() + 8, img.at() + img.size}),
            nullptr);
  EXPECT_EQ(errors.size(), 1u);
}
