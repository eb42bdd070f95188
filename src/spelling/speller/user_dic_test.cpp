/*
 * Exercises user dictionaries on a speller that was written to bytes and read back, so the set
 * starts empty and the first list gets position 0. The tests add lists through add_words, activate
 * them on the set or on the speller, and then look words up. They also pin down the shared state
 * behind this: which automaton the set's union is, when the speller's dictionary is replaced, and
 * what a busy word engine stops.
 */
#include "spelling/speller/user_dic.h"

#include <gtest/gtest.h>

#include <string>

#include "memory/mem/mem.h"
#include "spelling/speller/speller.h"
#include "spell_kit/spell_kit.h"
#include "stream_bytes.h"
#include "test_support.h"

using namespace spell_kit;

namespace {

// A speller read from a kit stream: the main words, no user dictionaries.
speller* plain_speller(gene_kind gene = gene_kind::identity) {
  // The kit speller serves only to produce the bytes and is freed before they are read, so the
  // tests run on what read_speller builds.
  speller_spec s;
  s.user_dics = {};
  s.matcher = false;
  s.gene = gene;
  speller* kit = kit_speller(s);
  std::vector<uint8_t> bytes = speller_bytes(kit);
  free_kit_speller(kit);
  return read_from_bytes(bytes, [](FILE* f) { return read_speller(f); });
}

uint32_t add_words(speller* sp, const std::string& lines) {
  FILE* f = stream_with_text(lines);
  uint32_t pos = add_user_dic_speller(sp, f);
  fclose(f);
  return pos;
}

}  // namespace

TEST(UserDic, WordsAreFoundOnlyAfterActivation) {
  capture_errors errors;
  speller* sp = plain_speller(gene_kind::vowels);
  ASSERT_NE(sp, nullptr);
  fsobject* main = sp->dictionary;
  // The list mixes empty lines with a line ending in a carriage return; the later lookup of
  // "barre" shows that the return does not become part of the word.
  uint32_t pos = add_words(sp, "\nfoo\n\nbarre\r\n\n");
  ASSERT_EQ(pos, 0u);
  user_dic* d = sp->user_dics->dics[0];
  EXPECT_EQ(d->word_count, 2);  // empty lines skipped
  EXPECT_EQ(d->stored, 0);
  // Adding alone changes neither the lookup nor the speller's dictionary.
  EXPECT_EQ(find_word_user_dics_speller("foo", sp, nullptr), 0u);
  EXPECT_EQ(sp->dictionary, main);
  EXPECT_EQ(activate_user_dic_speller(sp, 0), 1u);
  EXPECT_EQ(sp->context->uses_user_dic, 1);
  EXPECT_NE(sp->dictionary, main);
  EXPECT_EQ(find_word_user_dics_speller("foo", sp, nullptr), 1u);
  EXPECT_EQ(find_word_user_dics_speller("barre", sp, nullptr), 1u);
  // "bar" is a prefix of "barre": its path exists, but it ends in a state that is not final.
  EXPECT_EQ(find_word_user_dics_speller("bar", sp, nullptr), 0u);
  EXPECT_EQ(find_word_user_dics_speller("hello", sp, nullptr), 0u);
  // The pairs carry the gene-map letters: vowels as '*'.
  fsobject* f = d->fso;
  fso_iter* it = f->getTransX(f);
  fso_iter* t = f->firstTransLetX(f, it, 0, 'f', 0);
  ASSERT_NE(t, nullptr);
  uint32_t o = f->arrStateX(f, t);
  t = f->firstTransLetX(f, it, o, 'o', 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(f->labelX(f, t, 1), (uint32_t)'*');
  f->freeTransX(f, it);
  // Activating again changes nothing; beyond the count gives 0.
  fsobject* dictionary = sp->dictionary;
  EXPECT_EQ(activate_user_dic_speller(sp, 0), 1u);
  EXPECT_EQ(sp->dictionary, dictionary);
  EXPECT_EQ(sp->user_dics->active_count, 1);
  EXPECT_EQ(activate_user_dic_speller(sp, 1), 0u);
  EXPECT_TRUE(errors.empty());
  free_speller(sp, 0);
}

TEST(UserDic, TheSetUnitesItsActiveDictionaries) {
  capture_errors errors;
  speller* sp = plain_speller();
  ASSERT_NE(sp, nullptr);
  ASSERT_EQ(add_words(sp, "alpha\n"), 0u);
  ASSERT_EQ(add_words(sp, "beta\n"), 1u);
  ASSERT_EQ(add_words(sp, "gamma\n"), 2u);
  user_dic_set* set = sp->user_dics;
  // Activating on the set alone builds its union step by step: the first dictionary's automaton is
  // shared as it is, and the second forces a separate union and the pair table.
  ASSERT_EQ(activate_user_dic_set(set, 0), 1u);
  EXPECT_EQ(set->union_fso, set->dics[0]->fso);
  EXPECT_EQ(set->pairs, nullptr);
  ASSERT_EQ(activate_user_dic_set(set, 1), 1u);
  EXPECT_NE(set->union_fso, set->dics[0]->fso);
  EXPECT_NE(set->union_fso, set->dics[1]->fso);
  EXPECT_NE(set->pairs, nullptr);
  // Going through the speller for the last one also rebuilds the speller's dictionary.
  ASSERT_EQ(activate_user_dic_speller(sp, 2), 1u);
  EXPECT_EQ(set->active_count, 3);
  EXPECT_EQ(std::string(set->flags->buf, 3), std::string("\1\1\1", 3));
  for (const char* w : {"alpha", "beta", "gamma"}) EXPECT_EQ(find_word_user_dics_speller(w, sp, nullptr), 1u) << w;
  EXPECT_EQ(find_word_user_dics_speller("delta", sp, nullptr), 0u);
  // Through the caller's engine while the speller's own is busy.
  speller_word_engine* own = get_speller_word_engine(sp);
  speller_word_engine* mine = new_speller_word_engine();
  EXPECT_EQ(find_word_user_dics_speller("beta", sp, mine), 1u);
  EXPECT_TRUE(errors.empty());
  // The word is in the union, yet the result is 0 because no engine can be had; one error is
  // reported.
  EXPECT_EQ(find_word_user_dics_speller("beta", sp, nullptr), 0u);
  EXPECT_EQ(errors.size(), 1u);
  // A busy engine also stops a word list from being added.
  EXPECT_EQ(add_words(sp, "omega\n"), QB_ABSENT);
  release_speller_word_engine(sp);
  (void)own;
  free_speller_word_engine(mine, 0);
  free_speller(sp, 0);
}

TEST(UserDic, InboundByteMapAppliesToTheWords) {
  capture_errors errors;
  speller* sp = plain_speller();
  ASSERT_NE(sp, nullptr);
  sp->inbound = (uint8_t*)alloc_zeroed_mem(256);
  // The other entries stay 0 and leave their bytes alone, so "Qiwi" is stored as "kiwi".
  sp->inbound['Q'] = 'k';
  ASSERT_EQ(add_words(sp, "Qiwi\n"), 0u);
  ASSERT_EQ(activate_user_dic_speller(sp, 0), 1u);
  EXPECT_EQ(find_word_user_dics_speller("kiwi", sp, nullptr), 1u);
  // The lookup does not apply the map, so the spelling used in the list is not found.
  EXPECT_EQ(find_word_user_dics_speller("Qiwi", sp, nullptr), 0u);
  free_speller(sp, 0);
}
