/*
 * Checks token lists, their joins and maps, the automaton path and two pools against values worked
 * out by hand. Some functions are reached through numbered entry slots with slot_fn, others are
 * called directly. Small tokenizers built from character sets or a short grammar supply the
 * tokens, or the tests add them by hand. Lists and pools are released before the tokenizers they
 * were used with, because freeing a state may call back into its tokenizer.
 */
#include "tokenizers/sentence/token_list.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "containers/alphabet/alph_o.h"
#include "automata/alp_dic_d143/alp_dic_d143.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fsobject.h"
#include "tokenizers/gram_tokenizer/gram_tokenizer.h"
#include "tokenizers/sentence/light_scratch_pool.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/shared/shared_bodies.h"
#include "tokenizers/case/case_semantic.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include <algorithm>
#include "stream_bytes.h"
#include "test_support.h"

namespace {

// Reads the storage directly, so n must not exceed the number of entries written.
std::vector<int32_t> items(int_array* a, uint32_t n) { return std::vector<int32_t>(a->items, a->items + n); }

TEST(TokenList, FilledThroughTheEntryTableAndReused) {
  // The types given to slot_fn have to agree with the functions in those slots, since the calls go
  // through them.
  auto new_list = slot_fn<token_list* (*)()>(992);
  auto end = slot_fn<uint32_t (*)(token_list*, uint32_t)>(993);
  auto start = slot_fn<uint32_t (*)(token_list*, uint32_t)>(994);
  auto text = slot_fn<const char* (*)(token_list*, uint32_t)>(995);
  auto fill = slot_fn<uint32_t (*)(token_list*, const char*, tokenizer_o*)>(996);
  auto release = slot_fn<void (*)(token_list*, tokenizer_o*, uint32_t)>(997);
  tokenizer_o* t = new_charset_from_str_tokenizer_o("[a-z]");
  token_list* list = new_list();
  EXPECT_EQ(fill(list, "ab cd ef", t), 3u);
  // "cd" covers bytes 3 and 4 of "ab cd ef"; the end is inclusive.
  EXPECT_EQ((std::vector<uint32_t>{start(list, 1), end(list, 1)}), (std::vector<uint32_t>{3, 4}));
  EXPECT_STREQ(text(list, 2), "ef");
  EXPECT_EQ(text(list, 3), nullptr);
  EXPECT_EQ(start(list, 3), 100000000u);
  // Both addresses are kept so that the refills below can be shown to use the same records.
  tkzo_state* first = get_token_token_list(list, 0);
  tkzo_state* work = list->work;

  // Refilling makes no new state: fewer tokens reuse the first states, as many reuse all.
  EXPECT_EQ(fill(list, "xyz", t), 1u);
  EXPECT_EQ(list->allocated, 3u);
  EXPECT_EQ(get_token_token_list(list, 0), first);
  EXPECT_EQ(list->work, work);
  EXPECT_STREQ(text(list, 0), "xyz");
  // Slot 1 still holds a state from the first fill, but the count of 1 hides it.
  EXPECT_EQ(text(list, 1), nullptr);
  EXPECT_EQ(fill(list, "a b c", t), 3u);
  EXPECT_EQ(list->allocated, 3u);
  // An empty text is a valid fill with no tokens, not an error; the result 0 is the same for both.
  EXPECT_EQ(fill(list, "", t), 0u);
  reset_count_object(list);
  EXPECT_EQ(get_count_list(list), 0u);
  release(list, t, 0);
  t->free(t, 0);
}

TEST(TokenList, SentencesJoinsAndPositions) {
  // The tokens are added by hand without a tokenizer, so the states are also freed without one.
  token_list* list = new_token_list();
  // Starts 0, 10, 20: a token at 25 right after first-sentence tokens moves one sentence on.
  add_token_with_text_token_list(list, nullptr, nullptr, "a/b", 0, 2, 0, 0);
  add_token_with_text_token_list(list, nullptr, nullptr, "c", 5, 5, 1, 1);
  add_token_with_text_token_list(list, nullptr, nullptr, "d", 25, 25, 2, 2);
  int_array* starts = new_int_array(3);
  // Dividing by 10 turns the offsets 0, 10, 20 into the indexes 0, 1, 2.
  for (int32_t s : {0, 10, 20}) set_int_array(starts, (uint32_t)(s / 10), s);
  EXPECT_EQ(assign_sentences_token_list(list, starts, 3), 1u);
  std::vector<uint32_t> sentences;
  for (uint32_t i = 0; i < 3; i++) sentences.push_back(get_token_token_list(list, i)->sentence_number);
  EXPECT_EQ(sentences, (std::vector<uint32_t>{0, 0, 1}));
  EXPECT_EQ(assign_sentences_token_list(list, nullptr, 3), 0u);
  EXPECT_EQ(assign_sentences_token_list(nullptr, starts, 3), 0u);
  free_array(starts);

  d_string_holder out;
  // Hides the token "d" from the joins. Its state is still freed at the end, because the release
  // goes by allocated, which stays 3.
  list->count = 2;
  join_tokens_token_list(out.s, list, nullptr, nullptr);
  EXPECT_EQ(out.text(), "a sb/c");
  EXPECT_EQ(out.s->buf[out.s->len], '\0');
  int_array* byte_map = new_int_array(8);
  int_array* out_map = new_int_array(8);
  // Two entries per token, a start and an end, make 4 for the two tokens.
  int_array* spans = new_int_array(4);
  join_tokens_with_positions_token_list(out.s, byte_map, out_map, spans, list, nullptr, nullptr);
  EXPECT_EQ(out.text(), "a sb/c");
  EXPECT_EQ(items(spans, 4), (std::vector<int32_t>{0, 2, 5, 5}));
  // Offsets 3 and 4 lie between the tokens and go to token 0; token 1 takes over at its start, 5.
  EXPECT_EQ(items(byte_map, 6), (std::vector<int32_t>{0, 0, 0, 0, 0, 1}));
  // "a sb" fills entries 0 to 3 for token 0. Entry 4 is the separator, which counts for token 1
  // along with "c".
  EXPECT_EQ(items(out_map, 6), (std::vector<int32_t>{0, 0, 0, 0, 1, 1}));
  // Tokens out of text order: each offset goes to the last token starting at
  // or before it, in list order.
  token_list* back = new_token_list();
  add_token_with_text_token_list(back, nullptr, nullptr, "cd", 3, 4, 0, 0);
  add_token_with_text_token_list(back, nullptr, nullptr, "ab", 0, 1, 0, 0);
  add_token_with_text_token_list(back, nullptr, nullptr, "e", 6, 6, 0, 0);
  // The maps from the join above are reused and overwritten from index 0; spans is left out by
  // passing null.
  EXPECT_TRUE(join_tokens_with_positions_token_list(out.s, byte_map, out_map, nullptr, back, nullptr, nullptr));
  EXPECT_EQ(out.text(), "cd/ab/e");
  // Token 1 starts at 0, so the walk has already passed token 0 at the first offset and token 0
  // gets no entry.
  EXPECT_EQ(items(byte_map, 7), (std::vector<int32_t>{1, 1, 1, 1, 1, 1, 2}));
  EXPECT_EQ(items(out_map, 7), (std::vector<int32_t>{0, 0, 1, 1, 1, 2, 2}));
  free_token_list(back, nullptr, 0);
  free_array(byte_map);
  free_array(out_map);
  free_array(spans);
  free_token_list(list, nullptr, 0);
}

TEST(TokenList, CaseClassesOfAddedTokens) {
  FILE* f = stream_with_text("CASE_STANDARD\nAa\nBb\n\n");
  case_semantic* cs = load_from_txt_stream_case_semantic(f);
  fclose(f);
  token_list* list = new_token_list();
  tokenizer_o* plain = new_charset_from_str_tokenizer_o("[a-z]");
  // The tokenizer has no case semantics of its own, so the fallback cs decides the class.
  EXPECT_EQ(add_token_with_text_token_list(list, plain, cs, "Ab", 0, 1, 0, 0)->case_class, 1u);
  // With no fallback and no usable case mapping in the tokenizer, the class ends as 7, not
  // determined.
  EXPECT_EQ(add_token_with_text_token_list(list, plain, nullptr, "Ab", 0, 1, 0, 0)->case_class, 7u);
  // Equal texts at equal offsets are both kept; adding does not look for duplicates.
  EXPECT_EQ(list->count, 2u);
  free_token_list(list, plain, 0);
  plain->free(plain, 0);
  free_case_semantic(cs, 0);
}

TEST(TokenList, TokenPathWithYears) {
  FILE* f = stream_with_text("ALPHABETIC=[a-z]\nDIGIT=[0-9]\n");
  tokenizer_o* t = new_gram_tokenizer_o(build_from_config_gram_tokenizer(f));
  fclose(f);
  token_list* list = new_token_list();
  // A wrong count stops the test here, since the path and its expected arcs depend on these two
  // tokens.
  ASSERT_EQ(fill_token_list(list, "in 1999", t), 2u);
  alph_o* dictionary = init_alp_dic_d143(new_alp_dic_d143(16));
  fsobject* path = new_fso_from_alphs(1, &dictionary, 1);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(token_path_token_list(path, list), 3u);
  EXPECT_EQ(path->nb_states, 3u);
  // Collects the label text and target state of each arc leaving a state. The pairs are sorted so
  // that the comparison does not depend on the order the automaton yields them in.
  auto arcs = [&](uint32_t state) {
    std::vector<std::pair<std::string, uint32_t>> out;
    d_string_holder s;
    fso_iter* it = path->getTransX(path);
    for (fso_iter* x = path->firstTransX(path, it, state); x; x = path->nextTransX(path, x)) {
      dictionary->str(dictionary, s.s, path->labelX(path, x, 0));
      out.emplace_back(s.text(), path->arrStateX(path, x));
    }
    path->freeTransX(path, it);
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(arcs(0), (std::vector<std::pair<std::string, uint32_t>>{{"in", 1}}));
  // Both arcs run from state 1 to state 2, so the year label is an alternative to the text. "1999"
  // sorts first because '1' is below '_' in ASCII.
  EXPECT_EQ(arcs(1), (std::vector<std::pair<std::string, uint32_t>>{{"1999", 2}, {"_YEAR", 2}}));
  EXPECT_EQ(path->stateType(path, 2), 5u);
  // Only the last state gets the final value; a middle state keeps 0.
  EXPECT_EQ(path->stateType(path, 1), 0u);
  release_or_destroy_fso(path);
  free_token_list(list, t, 0);
  t->free(t, 0);
}

TEST(TokenListPool, ListsPerTokenizerAndGivenBack) {
  tokenizer_o* a = new_charset_from_str_tokenizer_o("[a-z]");
  tokenizer_o* b = new_charset_from_str_tokenizer_o("[0-9]");
  token_list_pool* pool = new_token_list_pool();
  token_list* first = take_token_list_pool(pool, a);
  // The first list is still in use, so the same tokenizer gets a second one.
  token_list* second = take_token_list_pool(pool, a);
  token_list* other = take_token_list_pool(pool, b);
  EXPECT_NE(first, second);
  EXPECT_NE(first, other);
  EXPECT_EQ(first->ref_count, 1u);
  EXPECT_EQ(fill_token_list(first, "x y", a), 2u);
  // Giving the list back clears its in-use mark, which lets the next take for the same tokenizer
  // find it.
  EXPECT_EQ(recycle_item_pool(&pool->lists, first), 0u);
  token_list* again = take_token_list_pool(pool, a);
  EXPECT_EQ(again, first);
  EXPECT_EQ(again->count, 0u);
  // Three lists were made; the fourth take reused one and added none.
  EXPECT_EQ(pool->lists.count, 3u);
  // The pool's count is below 2, so it goes whatever the key. The tokenizers must still exist at
  // this point.
  free_token_list_pool(pool, 7);
  a->free(a, 0);
  b->free(b, 0);
}

TEST(LightScratchPool, ReleaseRuleAndSharedTakes) {
  auto make = slot_fn<light_scratch_pool* (*)()>(998);
  auto release = slot_fn<void (*)(light_scratch_pool*, uint32_t)>(1001);
  release(make(), 9);  // a fresh pool goes whatever the key

  light_scratch_pool* pool = make();
  ASSERT_NE(pool, nullptr);
  d_string* s = take_d_string_fso_scratch_pool(&pool->scratch);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(recycle_d_string_fso_scratch_pool(pool, s), 0u);
  // The cast relies on scratch being at the start of the pool record. The string just given back
  // is handed out again.
  EXPECT_EQ(take_d_string_fso_scratch_pool((fso_scratch_pool*)pool), s);
  tokenizer_o* t = new_charset_from_str_tokenizer_o("[a-z]");
  EXPECT_NE(take_token_list_pool(pool->token_lists, t), nullptr);

  // Count and key are set by hand to stand for a pool with two holders.
  pool->scratch.refcount = 2;
  pool->scratch.owner = 5;
  // A wrong key leaves a shared pool untouched; the right key below takes the count from 2 to 1.
  release(pool, 6);
  EXPECT_EQ(pool->scratch.refcount, 2u);
  release(pool, 5);
  EXPECT_EQ(pool->scratch.refcount, 1u);
  // At a count of 1 the key no longer matters, so 6 frees the pool.
  release(pool, 6);
  t->free(t, 0);
}

}  // namespace
