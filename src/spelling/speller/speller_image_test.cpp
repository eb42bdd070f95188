/*
 * Writes a speller as an image, copies the image to a second address without adjusting it, and
 * rebuilds a speller from the copy. The fixture keeps the source speller for comparison and
 * derives from its two buffers the move and the range that the rebuild takes. The tests cover a
 * rebuild in a region of its own, one in the caller's region, and the refusal of damaged addresses
 * and counts.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "termlookup/huf_hash_string/huf_hash_string.h"
#include "filters/tagged/tag_strip.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "spelling/speller/speller.h"
#include "spelling/speller/speller_word_tkzo.h"
#include "spelling/speller/user_dic.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "scratch_dir.h"
#include "spell_kit/spell_kit.h"
#include "stream_bytes.h"
#include "test_support.h"

using namespace spell_kit;

namespace {

struct image_fixture : testing::Test {
  scratch_dir dir;
  speller* sp = nullptr;
  image_out out{1 << 20};
  std::vector<uint64_t> copy;  // the image moved to another address

  void SetUp() override {
    set_verbose_huf_hash_string(0);
    speller_spec s;
    s.checking = true;
    s.matcher_path = dir.write("terms.txt", "hello world,GREETING\n");
    speller* kit = kit_speller(s);
    std::vector<uint8_t> bytes = speller_bytes(kit);
    free_kit_speller(kit);
    sp = read_from_bytes(bytes, [](FILE* f) { return read_speller(f); });
    ASSERT_NE(sp, nullptr);
    // Tokenizers of the speller's own kinds in the first two slots.
    free_tokenizer_o(sp->tokenizers[0], 0);
    free_tokenizer_o(sp->tokenizers[1], 0);
    sp->tokenizers[0] = new_speller_word_tkzo2(nullptr);
    sp->tokenizers[1] = new_speller_word_tkzo(nullptr);
    sp->tokenizers[0]->ref_count++;
    sp->tokenizers[1]->ref_count++;
    // The table has the 256 entries that the rebuild checks for inbound; the one non-zero entry
    // shows that the rebuilt address reaches this table.
    sp->inbound = (uint8_t*)alloc_zeroed_mem(256);
    sp->inbound['Q'] = 'k';
    ASSERT_NE(speller_image(out, sp), nullptr);
    // The copied addresses still refer to out, so the rebuild has to move each one it follows.
    copy.assign(out.words.begin(), out.words.end());
  }
  void TearDown() override { free_speller(sp, 0); }

  // An address stored as out.base() + 40 becomes copy.data() + 40 under this move.
  image_move move() const { return image_move_between(out.base(), copy.data()); }
  // The range ends after the used bytes, not at the vector's end, so an address in the unused tail
  // is refused.
  image_range range() const {
    return image_range{copy.data(), (const uint8_t*)copy.data() + out.used};
  }
  const speller* copied() const { return (const speller*)copy.data(); }
};

using SpellerImage = image_fixture;

void expect_rebuilt(const speller* sp, speller* r) {
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->owner, (uint32_t)-1);
  EXPECT_EQ(r->core->owner, (uint32_t)-1);
  EXPECT_EQ(r->context->owner, (uint32_t)-1);
  EXPECT_EQ(r->user_dics->owner, (uint32_t)-1);
  EXPECT_EQ(r->header_word, sp->header_word);
  EXPECT_EQ(r->setting_word, sp->setting_word);
  EXPECT_EQ(r->context_required, sp->context_required);
  EXPECT_EQ(r->context->maxstates, sp->context->maxstates);
  ASSERT_EQ(r->context->nphases, 2u);
  for (uint32_t i = 0; i < 2; i++) {
    // The first four bytes are left out, and the owner, which the rebuild sets to -1, is checked
    // on its own.
    EXPECT_EQ(memcmp((const char*)r->context->phases[i] + 4, (const char*)sp->context->phases[i] + 4, 88), 0);
    EXPECT_EQ(r->context->phases[i]->owner, (uint32_t)-1);
    EXPECT_EQ(r->context->phases[i]->accept, sp->context->phases[i]->accept);
  }
  EXPECT_EQ(r->core->check_complete, 1u);
  ASSERT_NE(r->core->check_first, nullptr);
  EXPECT_EQ(r->core->check_first['x'], (int32_t)QB_ABSENT);
  EXPECT_NE(r->core->check_first['h'], (int32_t)QB_ABSENT);
  ASSERT_NE(r->core->fcheck, nullptr);
  EXPECT_NE(isin_num_at_dir_13("hello", r->core->fcheck), QB_ABSENT);
  // A prefix of a stored word must not count as a word.
  EXPECT_EQ(isin_num_at_dir_13("hell", r->core->fcheck), QB_ABSENT);
  ASSERT_NE(r->accents, nullptr);
  EXPECT_EQ(memcmp(r->accents->to_upper, sp->accents->to_upper, 256), 0);
  EXPECT_EQ(r->inbound['Q'], 'k');
  ASSERT_NE(r->matcher, nullptr);
  // This compares addresses, not contents: the rebuild shares the main automaton when the image
  // did, and the release code relies on that equality to release it once.
  EXPECT_EQ(r->dictionary, r->core->main);
  // The user dictionary is looked up through the rebuilt speller's own engine.
  EXPECT_EQ(r->word_engine_free, 1);
  EXPECT_EQ(find_word_user_dics_speller("zork", r, nullptr), 1u);
  EXPECT_EQ(find_word_user_dics_speller("zor", r, nullptr), 0u);
  // The lookups must have handed the engine back.
  EXPECT_EQ(r->word_engine_free, 1);
  // The tokenizers tokenize as the originals.
  for (int i = 0; i < 3; i++) {
    tokenizer_o* t = r->tokenizers[i];
    EXPECT_EQ(t->kind, sp->tokenizers[i]->kind);
    tkzo_state* s = new_tkzo_state();
    ASSERT_NE(t->first_token(t, s, "don't stop"), nullptr);
    EXPECT_STREQ(get_text_buf_tkzo_state(s), "don't");
    free_tkzo_state(s, 0);
  }
}

}  // namespace

TEST_F(SpellerImage, RebuildsOnTheHeapAndFreesOnlyItsOwn) {
  capture_errors errors;
  speller* r = offset_pointers_in_range_speller(copied(), move(), nullptr, range());
  expect_rebuilt(sp, r);
  // The message is evaluated only when the check fails, so errors[0] is not touched while the list
  // is empty.
  EXPECT_TRUE(errors.empty()) << errors[0].second;
  free_speller(r, 0);  // its work objects and its own region; the image stays
}

// This entry point passes a null range, so the walk over the arrival list that looks for its end
// marker is skipped.
TEST_F(SpellerImage, RebuildsInTheCallersRegion) {
  capture_errors errors;
  plmr* region = new_plmr(4096);
  speller* r = offset_pointers_speller_with_plmr((speller*)copy.data(), move().magnitude, move().direction, region);
  expect_rebuilt(sp, r);
  EXPECT_EQ(r->own_region, nullptr);
  // The speller goes first, because its record lies in the region freed next.
  free_speller(r, 0);
  free_plmr(region);
}

TEST_F(SpellerImage, PointersOutsideTheImageAreRefused) {
  capture_errors errors;
  speller* image = (speller*)copy.data();
  struct row {
    const char* name;
    size_t offset;  // of the address in the speller record
  };
  const row rows[] = {{"core", offsetof(speller, core)},       {"context", offsetof(speller, context)},
                      {"user dictionaries", offsetof(speller, user_dics)}, {"accents", offsetof(speller, accents)},
                      {"tokenizer", offsetof(speller, tokenizers)},    {"inbound", offsetof(speller, inbound)},
                      {"matcher", offsetof(speller, matcher)}};
  for (const row& r : rows) {
    uint64_t saved;
    memcpy(&saved, (char*)image + r.offset, 8);
    // Once moved, this address lies 4096 bytes past the range's end; with 10000 bytes used it is
    // at offset 14096.
    uint64_t outside = (uint64_t)(uintptr_t)out.base() + out.used + 4096;
    memcpy((char*)image + r.offset, &outside, 8);
    // Cleared for each row, so that an earlier row's report cannot satisfy the check below.
    errors.clear();
    EXPECT_EQ(offset_pointers_in_range_speller(image, move(), nullptr, range()), nullptr) << r.name;
    EXPECT_FALSE(errors.empty()) << r.name;
    // Put back so that the next row fails for its own address alone.
    memcpy((char*)image + r.offset, &saved, 8);
  }
  // A phase address outside, and a huge phase count.
  speller_context* ctx = (speller_context*)offset_pointer(image->context, move().magnitude, move().direction);
  // At 8 bytes an address this count needs 17179869176 bytes, so the range check refuses the array
  // before memory is requested for it.
  ctx->nphases = 0x7FFFFFFF;
  EXPECT_EQ(offset_pointers_in_range_speller(image, move(), nullptr, range()), nullptr);
  ctx->nphases = 2;
  // Still whole: the rebuild works again.
  speller* r = offset_pointers_in_range_speller(image, move(), nullptr, range());
  ASSERT_NE(r, nullptr);
  free_speller(r, 0);
}
