/*
 * Runs both word tokenizers over the same texts and compares their tokens, then checks the hyphen
 * switch, the reference counts and the rebuilding from an image. The tokenizing tests go through
 * one helper that walks first_token and next_token with a fresh state and returns the tokens as
 * strings. The switch changes the whole process, so its test runs in a child, where it cannot
 * alter the results of the other tests.
 */
#include "spelling/speller/speller_word_tkzo.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "test_support.h"

namespace {

using tokens = std::vector<std::string>;

// The tokens with their offsets checked against the text.
tokens tokenize(tokenizer_o* t, const std::string& text) {
  tkzo_state* s = new_tkzo_state();
  tokens v;
  for (tkzo_state* r = t->first_token(t, s, text.c_str()); r; r = t->next_token(t, s, text.c_str())) {
    std::string tok = get_text_buf_tkzo_state(s);
    // The end offset is the last byte of the token, not one past it: "stop" in "don't stop" has
    // start 6 and end 9, so its length is 9 - 6 + 1 = 4.
    EXPECT_EQ(text.substr(s->start, s->end - s->start + 1), tok) << text;
    v.push_back(tok);
    // Ends the loop at 101 tokens, so a tokenizer that never returns null fails the comparison
    // instead of hanging the test.
    if (v.size() > 100) break;
  }
  free_tkzo_state(s, 0);
  return v;
}

struct both {
  tokenizer_o* first = new_speller_word_tkzo(nullptr);
  tokenizer_o* second = new_speller_word_tkzo2(nullptr);
  ~both() {
    free_tokenizer_o(first, 0);
    free_tokenizer_o(second, 0);
  }
};

}  // namespace

TEST(SpellerWordTkzo, BothKinds) {
  both t;
  struct row {
    const char* text;
    tokens first, second;
  };
  // The rows pin where the kinds part. A final dot stays in "end." for the first kind only, while
  // a dot before a space is dropped by both. Digits and _ make the first kind pass over route66
  // and a_b; + makes both pass over a+b.
  const row rows[] = {
      {"don't stop", {"don't", "stop"}, {"don't", "stop"}},
      {"rock'n roll", {"rock", "n", "roll"}, {"rock", "'n", "roll"}},
      {"route66 a_b a+b ok", {"ok"}, {"route66", "a_b", "ok"}},
      {"e.g", {"e.g"}, {"e.g"}},
      {"the end. next", {"the", "end", "next"}, {"the", "end", "next"}},
      {"the end.", {"the", "end."}, {"the", "end"}},
      {"O'Neil", {"O'Neil"}, {"O'Neil"}},
      {"they're home", {"they're", "home"}, {"they're", "home"}},
      {"'tis", {"tis"}, {"'tis"}},
      {"\\cmd and x\\y", {"and", "x"}, {"\\cmd", "and", "x\\y"}},
      {"a==b c^d", {}, {"c^d"}},
      {"\xBFqu\xE9?", {"\xBFqu\xE9"}, {"qu\xE9"}},
      {"well-known", {"well", "known"}, {"well", "known"}},
      {" -~@\"`()][{}%$:,;?/!\t\r\n", {}, {}},
      {"", {}, {}},
  };
  for (const row& r : rows) {
    EXPECT_EQ(tokenize(t.first, r.text), r.first) << r.text;
    EXPECT_EQ(tokenize(t.second, r.text), r.second) << r.text;
  }
}

TEST(SpellerWordTkzo, KeepingHyphensChangesTheSecondKindOnly) {
  // The switch is process-wide and never undone: try it in a child process.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    both t;
    // The tokenizers already exist at this point, so the test also shows that the switch reaches
    // those made before it.
    keep_hyphen_speller_word_tkzo();
    bool ok = tokenize(t.second, "well-known") == tokens{"well-known"} &&
              tokenize(t.first, "well-known") == tokens{"well", "known"};
    // The exit status carries the result, because a failed expectation in the child would not
    // reach the parent. _exit leaves without running destructors or exit handlers.
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(SpellerWordTkzo, ReleaseRules) {
  speller_word_tkzo_data* d = new_speller_word_tkzo_data();
  tokenizer_o* a = new_speller_word_tkzo(d);
  tokenizer_o* b = new_speller_word_tkzo2(d);
  EXPECT_EQ(d->ref_count, 2);
  // The first kind does nothing for another owner; the second goes below 2 whatever the key.
  a->owner = 7;
  free_tokenizer_o(a, 0);
  EXPECT_EQ(d->ref_count, 2);
  free_tokenizer_o(a, 7);
  EXPECT_EQ(d->ref_count, 1);
  b->owner = 7;
  free_tokenizer_o(b, 0);  // frees b and the kind data (ASan reports a leak otherwise)
}

TEST(SpellerWordTkzo, ImagesRebuildAndTokenizeAlike) {
  capture_errors errors;
  both t;
  const std::string text = "don't stop rock'n roll e.g end.";
  for (tokenizer_o* k : {t.first, t.second}) {
    ASSERT_EQ(k->image_size(k), 184u);
    // 184 bytes are the 176-byte record and 8 bytes of kind data. The block has 184 / 8 + 1 = 24
    // words, which gives 8-byte alignment and one spare word that stays outside the checked range.
    std::vector<uint64_t> block(184 / 8 + 1);
    ASSERT_EQ(k->write_image(k, block.data()), 184u);
    // Moved elsewhere: the kind data is found by its offset.
    std::vector<uint64_t> moved(block);
    const void* begin = moved.data();
    const void* end = (const char*)begin + 184;
    tokenizer_o* r = offset_pointers_in_range_tokenizer_o((const tokenizer_o*)begin, image_move{0, 1}, nullptr,
                                                          image_range{begin, end});
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->owner, (uint32_t)-1);
    EXPECT_EQ(tokenize(r, text), tokenize(k, text));
    free_tokenizer_o(r, 0);  // nothing for a rebuilt tokenizer
    // A rebuild on the heap is given back here; the one made in a region below goes with
    // free_plmr.
    r->free_image(r);
    plmr* region = new_plmr(1024);
    r = offset_pointers_tokenizer_o_with_plmr((tokenizer_o*)moved.data(), 0, 1, region);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(tokenize(r, text), tokenize(k, text));
    free_plmr(region);
    // A kind data offset pointing outside the image is refused.
    uint64_t far = 4096;
    // Byte 8 holds the record's data word; 4096 lies well past the 184 bytes of the range.
    memcpy((char*)moved.data() + 8, &far, 8);
    EXPECT_EQ(offset_pointers_in_range_tokenizer_o((const tokenizer_o*)begin, image_move{0, 1}, nullptr,
                                                   image_range{begin, end}),
              nullptr);
    EXPECT_EQ(errors[errors.size() - 1].second, "Incorrect file type");
  }
}
