#include "automata/alp_dic_d143/alp_dic_d143.h"
#include "automata/alp_dic_d143/alp_dic_d143_internal.h"

#include <gtest/gtest.h>
#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "containers/pool/destructor_registry.h"
#include "containers/pool/scratch_pool.h"
#include "containers/static_hash/static_hash_string.h"
#include "automata/alph_o_fs/alp_ascii.h"
#include "automata/alph_o_fs/alph_o_fs.h"
#include "automata/at_l13/at_l13.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "automata/tr_d143/tr_d143.h"
#include "automata/tr_l143/transducer_test_util.h"
#include "base/regions/plmr.h"
#include "base/array/int_array.h"

using namespace transducer_test;

namespace {

constexpr uint32_t ABSENT = 100000000;

std::string text_of(alp_dic_d143* d, uint32_t id, uint32_t* value = nullptr, uint32_t* result = nullptr) {
  d_string_holder out;
  uint32_t r = get_str_alp_dic_d143(out.s, value, id, d);
  if (result) *result = r;
  return r == ABSENT ? "<none>" : out.text();
}

uint32_t add(alp_dic_d143* d, const char* text) { return in_add_alp_dic_d143(nullptr, text, d); }

// ---- a stored dictionary over a fixed part, built with the engine's writers

struct stored_parts {
  fsobject* automaton = nullptr;  // written after 543
  tr_d143* transducer = nullptr;  // written after 164
  uint32_t fixed_words = 0;       // ids 1 .. fixed_words are fixed
};

std::vector<uint8_t> stored_dictionary(const stored_parts& p) {
  return bytes_written([&](FILE* f) {
    write_header_stream(f, 106, 9977);
    write_uint32_stream(f, 1);
    write_definition_file_cookies(f, 1);
    for (uint32_t w : {0u, 0u, 48u, p.fixed_words + 1, p.fixed_words + 1}) write_uint32_stream(f, w);
    if (p.transducer) {
      write_uint32_stream(f, 164);
      write_tr_d143(f, p.transducer);
    } else {
      write_uint32_stream(f, 24);
    }
    if (p.automaton) {
      write_uint32_stream(f, 543);
      p.automaton->write(p.automaton, f);
    } else {
      write_uint32_stream(f, ABSENT);
    }
    write_uint32_stream(f, 0);
    at_l13* trie = init_at_l13(4);
    add_state_atl13(trie);
    write_at_l13(f, trie);
    release_at_l13(trie, 0);
    for (int i = 0; i < 2; i++) write_uint32_stream(f, 10);  // values, offsets: room only
    write_uint32_stream(f, 100);                              // buffer capacity
    release_file_cookies(f);
  });
}

alp_dic_d143* read_dictionary(const std::vector<uint8_t>& bytes) {
  return read_from_bytes(bytes, [](FILE* f) {
    alp_dic_d143* d = read_alp_dic_d143(f);
    release_file_cookies(f);
    return d;
  });
}

// A numbering automaton of words, as an FSO.
fsobject* numbering_fso(const std::vector<std::string>& words) { return fso_from_tr_l143(numbering(words)); }

TEST(AlpDicD143, NewDictionaryHoldsTheEmptyText) {
  alp_dic_d143* d = new_alp_dic_d143(10);
  EXPECT_EQ(d->next_id, 1u);
  EXPECT_EQ(d->nb_dynamic, 1u);
  uint32_t value = 0, result = 0;
  EXPECT_EQ(find_alp_dic_d143(&value, "", d, nullptr), 0u);
  EXPECT_EQ(value, 5u);
  EXPECT_EQ(add(d, ""), 0u);
  EXPECT_EQ(text_of(d, 0, &value, &result), "");
  EXPECT_EQ(value, 1u);
  EXPECT_EQ(result, 0u);
  // The empty text records position 1 though the buffer is still empty.
  EXPECT_EQ(get_int_array(d->offsets, 0), 1);
  EXPECT_EQ(d->strings->len, 0u);
  rm_alp_dic_d143(d, 0);
}

TEST(AlpDicD143, TextsEndingOnExistingStatesReadBack) {
  alp_dic_d143* d = new_alp_dic_d143(10);
  uint32_t value = 9;
  EXPECT_EQ(in_add_alp_dic_d143(&value, "ab", d), 1u);
  EXPECT_EQ(add(d, "a"), 2u);  // ends on the state ab made
  EXPECT_EQ(add(d, "ab"), 1u);
  EXPECT_EQ(text_of(d, 1, &value), "ab");
  EXPECT_EQ(value, 9u);
  EXPECT_EQ(text_of(d, 2, &value), "a");
  EXPECT_EQ(value, 5u);
  EXPECT_EQ(text_of(d, 3), "<none>");
  value = 0;
  EXPECT_EQ(in_add_alp_dic_d143(&value, "ab", d), 1u);
  EXPECT_EQ(value, 9u);  // a known symbol reports its stored value
  EXPECT_EQ(find_alp_dic_d143(nullptr, "abc", d, nullptr), ABSENT);
  // Into a caller's buffer: cut to its room.
  char buf[2];
  EXPECT_EQ(get_str_buf_alp_dic_d143(buf, sizeof buf, &value, 1, d), 1u);
  EXPECT_STREQ(buf, "a");
  EXPECT_EQ(get_str_buf_alp_dic_d143(buf, sizeof buf, &value, 0, d), 0u);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(get_str_buf_alp_dic_d143(buf, sizeof buf, &value, 3, d), ABSENT);
  rm_alp_dic_d143(d, 0);
}

TEST(AlpDicD143, StringOperations) {
  alp_dic_d143* d = new_alp_dic_d143(10);
  uint32_t abc = add(d, "abc"), abd = add(d, "abd"), ab = add(d, "ab"), abcd = add(d, "abcd");
  uint32_t ax = add(d, "ax");
  // Product: the epsilon letter changes nothing; a letter is appended.
  EXPECT_EQ(concat_letter_alp_dic_d143(d, abc, '0'), abc);
  uint32_t x = concat_letter_alp_dic_d143(d, 0, 'x');
  EXPECT_EQ(text_of(d, x), "x");
  EXPECT_EQ(concat_letter_alp_dic_d143(d, ab, 'c'), abc);
  EXPECT_EQ(concat_letter_alp_dic_d143(d, 999, 'c'), ABSENT);
  // Sum: the longest common prefix.
  EXPECT_EQ(common_prefix_alp_dic_d143(d, abc, abd), ab);
  EXPECT_EQ(common_prefix_alp_dic_d143(d, ab, abc), ab);
  EXPECT_EQ(common_prefix_alp_dic_d143(d, abc, ab), ab);
  EXPECT_EQ(common_prefix_alp_dic_d143(d, abc, 0), 0u);
  uint32_t a = common_prefix_alp_dic_d143(d, abc, ax);  // added
  EXPECT_EQ(text_of(d, a), "a");
  // Residual: what follows a prefix.
  EXPECT_EQ(text_of(d, remove_prefix_alp_dic_d143(d, ab, abcd)), "cd");
  EXPECT_EQ(remove_prefix_alp_dic_d143(d, ax, abcd), ABSENT);
  EXPECT_EQ(remove_prefix_alp_dic_d143(d, 0, abd), abd);
  EXPECT_EQ(remove_prefix_alp_dic_d143(d, abc, abc), 0u);
  rm_alp_dic_d143(d, 0);
}

TEST(AlpDicD143, SaveResetAndLock) {
  alp_dic_d143* d = new_alp_dic_d143(10);
  save_state_alp_dic_d143(d);
  EXPECT_EQ(d->saved_state, (uint32_t)ALP_DIC_SAVED_EPSILON);
  EXPECT_EQ(add(d, "tagged"), 1u);
  EXPECT_EQ(add(d, "words"), 2u);
  save_state_alp_dic_d143(d);  // once saved, the state stays
  EXPECT_EQ(d->saved_state, (uint32_t)ALP_DIC_SAVED_EPSILON);
  reset_alp_dic_d143(d);
  EXPECT_EQ(d->next_id, 1u);
  EXPECT_EQ(find_alp_dic_d143(nullptr, "tagged", d, nullptr), ABSENT);
  EXPECT_EQ(add(d, ""), 0u);
  EXPECT_EQ(add(d, "next"), 1u);
  EXPECT_EQ(text_of(d, 1), "next");  // placed after the old texts

  lock_alp_dic_d143(d);
  capture_errors errors;
  EXPECT_EQ(add(d, "next"), 1u);
  EXPECT_EQ(add(d, "new"), ABSENT);
  EXPECT_EQ(d->next_id, 2u);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[1], std::make_pair(0u, std::string("Alphabet is locked, modification not authorized")));
  unlock_alp_dic_d143(d);
  EXPECT_EQ(add(d, "new"), 2u);
  rm_alp_dic_d143(d, 0);

  // A dictionary without dynamic symbols saves state 1 and goes back to nothing.
  alp_dic_d143* fixed_only = read_dictionary(stored_dictionary({}));
  ASSERT_NE(fixed_only, nullptr);
  save_state_alp_dic_d143(fixed_only);
  EXPECT_EQ(fixed_only->saved_state, (uint32_t)ALP_DIC_SAVED_EMPTY);
  EXPECT_EQ(add(fixed_only, "x"), 1u);
  reset_alp_dic_d143(fixed_only);
  EXPECT_EQ(fixed_only->next_id, 1u);
  EXPECT_EQ(fixed_only->nb_dynamic, 0u);
  rm_alp_dic_d143(fixed_only, 0);
}

TEST(AlpDicD143, FixedAutomatonNumbersItsWords) {
  fsobject* fixed = numbering_fso({"bee", "cat", "dog"});
  stored_parts p;
  p.automaton = fixed;
  p.fixed_words = 3;
  alp_dic_d143* d = read_dictionary(stored_dictionary(p));
  ASSERT_NE(d, nullptr);
  uint32_t value = 77;
  EXPECT_EQ(find_alp_dic_d143(&value, "cat", d, nullptr), 2u);
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(add(d, "dog"), 3u);
  EXPECT_EQ(text_of(d, 1), "bee");
  EXPECT_EQ(text_of(d, 3), "dog");
  EXPECT_EQ(add(d, "emu"), 4u);  // new symbols come after the fixed ones
  EXPECT_EQ(text_of(d, 4), "emu");

  // Finds through a scratch pool keep the automaton's iterator in the pool's slot.
  scratch_pool* pool = new_scratch_pool();
  EXPECT_EQ(find_alp_dic_d143(nullptr, "bee", d, pool), 1u);
  void* walker = get_destructor_registry(pool->destructors, ALP_DIC_D143_POOL_SLOT);
  ASSERT_NE(walker, nullptr);
  fsobject* held = *(fsobject**)walker;
  EXPECT_EQ(held, d->fixed_fso);
  EXPECT_EQ(find_alp_dic_d143(nullptr, "dog", d, pool), 3u);
  EXPECT_EQ(get_destructor_registry(pool->destructors, ALP_DIC_D143_POOL_SLOT), walker);
  // Another dictionary's automaton takes the slot over.
  alp_dic_d143* other = read_dictionary(stored_dictionary(p));
  EXPECT_EQ(find_alp_dic_d143(nullptr, "cat", other, pool), 2u);
  EXPECT_EQ(*(fsobject**)walker, other->fixed_fso);
  // The pool may outlive the dictionaries: it holds a reference on the automaton.
  rm_alp_dic_d143(other, 0);
  EXPECT_EQ(find_alp_dic_d143(nullptr, "cat", d, pool), 2u);

  // An extendable copy shares the fixed part and numbers from the source's size.
  alp_dic_d143* source = read_dictionary(stored_dictionary(p));
  alp_dic_d143* copy = create_extendable_copy_alp_dic_143(source);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->borrowed, 1u);
  EXPECT_EQ(copy->fixed_fso, source->fixed_fso);
  EXPECT_EQ(add(copy, "cat"), 2u);
  EXPECT_EQ(add(copy, "fox"), 4u);
  EXPECT_EQ(text_of(copy, 4), "fox");
  rm_alp_dic_d143(copy, 0);
  EXPECT_EQ(find_alp_dic_d143(nullptr, "dog", source, nullptr), 3u);  // the fixed part stays
  rm_alp_dic_d143(source, 0);
  rm_alp_dic_d143(d, 0);
  release_scratch_pool(pool, 0);
  fixed->releaseFSO(fixed, 0);
}

TEST(AlpDicD143, FixedTransducerHitsOnlyWholeWords) {
  tr_l143* t = numbering({"cat", "cats", "dog"});
  stored_parts p;
  p.transducer = tr_l143_to_tr_d143(t, nullptr, 0);
  p.fixed_words = 3;
  alp_dic_d143* d = read_dictionary(stored_dictionary(p));
  ASSERT_NE(d, nullptr);
  uint32_t value = 0;
  EXPECT_EQ(find_alp_dic_d143(&value, "cats", d, nullptr), 1u);
  EXPECT_EQ(value, 1u);  // the transducer's final value
  // A prefix of a word is no word of the fixed part.
  EXPECT_EQ(find_alp_dic_d143(nullptr, "ca", d, nullptr), ABSENT);
  EXPECT_EQ(add(d, "ca"), 4u);
  // A transducer alone cannot name its words.
  EXPECT_EQ(text_of(d, 2), "<none>");
  rm_alp_dic_d143(d, 0);
  release_tr_d143(p.transducer, 0);
  release_tr_l143(t, 0);
}

TEST(AlpDicD143, ExtendableCopyOfANewDictionaryIsRefused) {
  alp_dic_d143* d = new_alp_dic_d143(4);
  alph_o* a = init_alp_dic_d143(d);
  capture_errors errors;
  EXPECT_EQ(create_extendable_copy_alp_dic_143(d), nullptr);
  EXPECT_EQ(a->create_extendable_copy(a, nullptr, nullptr, nullptr), nullptr);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Operation not possible")));
  release_alph_o(a, 0);
}

TEST(AlpDicD143, AlphabetCells) {
  alp_dic_d143* d = new_alp_dic_d143(4);
  alph_o* a = init_alp_dic_d143(d);
  add_ref_alph_o(a);
  EXPECT_EQ(a->type, ALPH_DICTIONARY);
  EXPECT_EQ(d->refcount, 1u);
  EXPECT_EQ(a->size(a), 1u);
  EXPECT_EQ(a->add(a, "red"), 1u);
  EXPECT_EQ(a->size(a), 2u);
  EXPECT_EQ(a->find(a, "red", nullptr), 1u);
  char buf[8];
  EXPECT_EQ(a->str_buf(a, buf, sizeof buf, 1), 1u);
  EXPECT_STREQ(buf, "red");
  EXPECT_EQ(a->extend(a, 1, 's'), 2u);
  EXPECT_EQ(a->plus(a, 1, 2), 1u);
  uint32_t rest = a->divide(a, 1, 2);
  EXPECT_EQ(rest, a->find(a, "s", nullptr));
  EXPECT_EQ(a->to_dictionary(a), nullptr);
  d->string_output = 1;
  EXPECT_EQ(a->to_dictionary(a), a);
  a->set_epsilon(a, 0x1203);
  EXPECT_EQ(a->get_epsilon(a), 3u);
  EXPECT_EQ(a->check_struct(a, nullptr, nullptr, nullptr), 1);
  a->prepare(a);
  EXPECT_EQ(d->locked, 1u);
  a->unlock_dictionary(a);
  EXPECT_EQ(d->locked, 0u);
  EXPECT_EQ(a->inner_dictionary, nullptr);
  EXPECT_EQ(a->serialize, nullptr);
  save_state_alph_o(a);
  EXPECT_NE(d->saved_state, 0u);
  reset_alph_o(nullptr);
  // Another owner's release does nothing; the last one frees the dictionary too.
  release_alph_o(a, 5);
  EXPECT_EQ(a->refcount, 1u);
  release_alph_o(a, 0);

  // The forced free warns.
  alph_o* forced = init_alp_dic_d143(new_alp_dic_d143(4));
  capture_errors errors;
  forced->free(forced);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(1u, std::string("Call rm_alp_dic_d143() instead.")));
}

TEST(AlpDicD143, LetterAlphabetsMakeStringAlphabets) {
  alph_o* letters = new_alph_o_ascii('#');
  alph_o* strings = letters->to_dictionary(letters);
  ASSERT_NE(strings, nullptr);
  EXPECT_EQ(strings->type, ALPH_DICTIONARY);
  EXPECT_EQ(((alp_dic_d143*)strings->impl)->epsilon_letter, (uint32_t)'#');
  release_alph_o(strings, 0);
  release_alph_o(letters, 0);
  alph_o* made = init_alph_o_from_type(ALPH_DICTIONARY);
  ASSERT_NE(made, nullptr);
  made->add(made, "one");
  alph_o* copied = copy_alph_o(made);
  EXPECT_EQ(copied->find(copied, "one", nullptr), 1u);
  release_alph_o(copied, 0);
  release_alph_o(made, 0);
}

TEST(AlpDicD143, ImagesHoldTheFrozenForm) {
  alph_o* a = init_alp_dic_d143(new_alp_dic_d143(4));
  for (const char* w : {"alpha", "beta", "gamma"}) a->add(a, w);
  static_hash_string* frozen = to_static_hash_string_alp_dic_d143((alp_dic_d143*)a->impl);
  ASSERT_NE(frozen, nullptr);
  EXPECT_EQ(find_static_hash_string("beta", frozen), 2u);
  d_string_holder key;
  EXPECT_EQ(get_key_static_hash_string(key.s, 3, frozen), 0u);
  EXPECT_EQ(key.text(), "gamma");
  release_static_hash_string(frozen, 0);
  uint64_t size = size_serialized_alph_o(a);
  std::vector<uint64_t> block(size / 8 + 1);
  EXPECT_EQ(serialize_alph_o(block.data(), a), size);
  EXPECT_EQ(*(uint32_t*)block.data(), ALPH_STATIC_HASH_STRING);
  plmr* region = new_plmr(256);
  alph_o* back = offset_pointers_alph_o_with_plmr(block.data(), 0, 1, region);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->find(back, "gamma", nullptr), 3u);
  release_alph_o(back, 0);
  free_plmr(region);
  release_alph_o(a, 0);
}

// ---- stored form

TEST(AlpDicD143, StoredOnceAndReadAsOneObject) {
  alp_dic_d143* d = new_alp_dic_d143(4);
  add(d, "one");
  add(d, "two");
  FILE* f = tmpfile();
  write_alp_dic_d143(f, d);
  long once = ftell(f);
  write_alp_dic_d143(f, d);
  EXPECT_EQ(ftell(f) - once, 20);  // header, version, (0, cookie)
  release_file_cookies(f);
  rewind(f);
  alp_dic_d143* first = read_alp_dic_d143(f);
  alp_dic_d143* second = read_alp_dic_d143(f);
  release_file_cookies(f);
  fclose(f);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(second, first);
  EXPECT_EQ(first->next_id, 3u);
  EXPECT_EQ(text_of(first, 2), "two");
  EXPECT_EQ(find_alp_dic_d143(nullptr, "one", first, nullptr), 1u);
  // Written again, the copy stores the same bytes.
  std::vector<uint8_t> bytes = bytes_written([&](FILE* out) {
    write_alp_dic_d143(out, d);
    release_file_cookies(out);
  });
  std::vector<uint8_t> again = bytes_written([&](FILE* out) {
    write_alp_dic_d143(out, first);
    release_file_cookies(out);
  });
  EXPECT_EQ(again, bytes);
  rm_alp_dic_d143(first, 0);
  rm_alp_dic_d143(d, 0);
}

TEST(AlpDicD143, OlderLayoutAndTheCompressedReader) {
  alp_dic_d143* d = new_alp_dic_d143(4);
  add(d, "older");
  std::vector<uint8_t> bytes = bytes_written([&](FILE* out) {
    write_alp_dic_d143(out, d);
    release_file_cookies(out);
  });
  // The older layout has no version word and no cookie pair.
  std::vector<uint8_t> older(bytes.begin(), bytes.begin() + 8);
  older.insert(older.end(), bytes.begin() + 20, bytes.end());
  {
    capture_errors errors;
    alp_dic_d143* back = read_dictionary(older);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(text_of(back, 1), "older");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], std::make_pair(1u, std::string("Older version (0)")));
    rm_alp_dic_d143(back, 0);
  }
  {
    std::vector<uint8_t> wrong = older;
    wrong[4] = 7;
    capture_errors errors;
    alp_dic_d143* back = read_from_bytes(wrong, [](FILE* f) { return read_alp_dic_d143_compress(f); });
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string("The file is of incorrect type.")));
    EXPECT_EQ(errors[1], std::make_pair(1u, std::string("Older version of ALP_DIC_D143")));
    rm_alp_dic_d143(back, 0);
  }
  rm_alp_dic_d143(d, 0);
}

TEST(AlpDicD143, AlphabetReadersReadDictionaries) {
  alph_o* a = init_alp_dic_d143(new_alp_dic_d143(4));
  add_ref_alph_o(a);
  a->add(a, "kept");
  std::vector<uint8_t> bytes = bytes_written([&](FILE* f) {
    write_alph_o(f, a);
    write_alph_o(f, a);
    release_file_cookies(f);
  });
  for (bool compressed : {false, true}) {
    FILE* f = stream_with(bytes);
    alph_o* first = compressed ? read_alph_o_compress(f) : read_alph_o_fs(f);
    alph_o* second = compressed ? read_alph_o_compress(f) : read_alph_o_fs(f);
    release_file_cookies(f);
    fclose(f);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->type, ALPH_DICTIONARY);
    EXPECT_EQ(first->find(first, "kept", nullptr), 1u);
    release_alph_o(first, 0);
  }
  release_alph_o(a, 0);
}

TEST(AlpDicD143, MalformedStoredFormsGiveNothing) {
  alp_dic_d143* d = new_alp_dic_d143(4);
  add(d, "abc");
  add(d, "de");
  std::vector<uint8_t> good = bytes_written([&](FILE* f) {
    write_alp_dic_d143(f, d);
    release_file_cookies(f);
  });
  expect_every_cut_refused<alp_dic_d143>(
      good,
      [](FILE* f) {
        alp_dic_d143* r = read_alp_dic_d143(f);
        release_file_cookies(f);
        return r;
      },
      [](alp_dic_d143* r) { rm_alp_dic_d143(r, 0); }, "");
  // Offsets of the words that follow the trie, from the end: texts (bytes used, length,
  // the bytes), capacity, offsets (size, n), values (size, n).
  size_t n = d->nb_dynamic;
  uint64_t used = (uint64_t)get_int_array(d->offsets, n - 1) + 3;  // "de" and its NUL
  size_t texts = good.size() - used - 8, capacity = texts - 4, offsets = capacity - 4 * (n + 1),
         values = offsets - 4 * (n + 1);
  auto patched = [&](size_t at, uint32_t value) { return patched_word(good, at, value); };
  struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"n above the values size", patched(values, (uint32_t)n - 1)},
      {"n not next id - first dynamic id", patched(20 + 12, 7)},
      {"offset past the buffer", patched(offsets + 4 + 4, 100000)},
      {"bytes used past the buffer", patched(texts, (uint32_t)d->strings->capacity + 1)},
      {"length past the buffer", patched(texts + 4, (uint32_t)d->strings->capacity)},
  };
  for (auto& c : cases) {
    capture_errors errors;
    EXPECT_EQ(read_dictionary(c.bytes), nullptr) << c.name;
    ASSERT_EQ(errors.size(), 1u) << c.name;
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Incorrect type"))) << c.name;
  }
  // Room the stream cannot vouch for is made up to a bound; the rest comes on demand.
  {
    std::vector<uint8_t> b = patched_word(patched(values, 1u << 30), capacity, 1u << 30);
    alp_dic_d143* roomy = read_dictionary(b);
    ASSERT_NE(roomy, nullptr);
    EXPECT_EQ(roomy->values->size, n + (1u << 17));
    EXPECT_EQ(roomy->offsets->size, d->offsets->size);
    EXPECT_LE(roomy->strings->capacity, used + (1u << 20));
    EXPECT_EQ(text_of(roomy, 2), "de");
    EXPECT_EQ(add(roomy, "more"), 3u);
    EXPECT_EQ(text_of(roomy, 3), "more");
    rm_alp_dic_d143(roomy, 0);
  }
  // A length past the texts (as a reset that dropped texts leaves it) is kept,
  // so the dictionary writes back the same bytes; past the buffer's room it is refused.
  {
    std::vector<uint8_t> b = patched(texts + 4, (uint32_t)used + 40);
    b = patched_word(b, capacity, (uint32_t)used + 100);
    alp_dic_d143* kept = read_dictionary(b);
    ASSERT_NE(kept, nullptr);
    std::vector<uint8_t> again = bytes_written([&](FILE* f) {
      write_alp_dic_d143(f, kept);
      release_file_cookies(f);
    });
    EXPECT_EQ(again, b);
    rm_alp_dic_d143(kept, 0);
    capture_errors errors;
    b = patched_word(patched(texts + 4, (uint32_t)used + (1u << 21)), capacity, 1u << 30);
    EXPECT_EQ(read_dictionary(b), nullptr);
    EXPECT_EQ(errors.size(), 1u);
  }
  // A trie without its root.
  {
    std::vector<uint8_t> b = bytes_written([&](FILE* f) {
      write_header_stream(f, 106, 9977);
      write_uint32_stream(f, 1);
      write_definition_file_cookies(f, 1);
      for (uint32_t w : {0u, 0u, 48u, 0u, 0u, 24u, ABSENT, 0u}) write_uint32_stream(f, w);
      at_l13* empty = init_at_l13(4);
      write_at_l13(f, empty);
      release_at_l13(empty, 0);
      for (uint32_t w : {1u, 1u, 10u}) write_uint32_stream(f, w);
      release_file_cookies(f);
    });
    capture_errors errors;
    EXPECT_EQ(read_dictionary(b), nullptr);
    EXPECT_EQ(errors.size(), 1u);
  }
  rm_alp_dic_d143(d, 0);
}

// A dictionary saved with the room its builder reserved (or grew to) reads back
// with that room, so saving it again gives the same bytes.
TEST(AlpDicD143, SavedDictionariesSaveAgainTheSame) {
  for (uint32_t capacity : {10u, 10000u}) {
    for (uint32_t words : {1u, 3000u}) {
      alp_dic_d143* d = new_alp_dic_d143(capacity);
      for (uint32_t i = 0; i < words; i++) add(d, ("w" + std::to_string(i)).c_str());
      std::vector<uint8_t> first = bytes_written([&](FILE* f) {
        write_alp_dic_d143(f, d);
        release_file_cookies(f);
      });
      alp_dic_d143* back = read_dictionary(first);
      ASSERT_NE(back, nullptr);
      std::vector<uint8_t> second = bytes_written([&](FILE* f) {
        write_alp_dic_d143(f, back);
        release_file_cookies(f);
      });
      EXPECT_EQ(first, second) << capacity << " " << words;
      rm_alp_dic_d143(back, 0);
      rm_alp_dic_d143(d, 0);
    }
  }
}

}  // namespace

namespace {

// Texts whose offsets are not in symbol order (as a file may hold them): every
// text is written, so the dictionary reads back and writes again the same.
TEST(AlpDicD143, TextsOutOfOrderAreAllWritten) {
  alp_dic_d143* d = new_alp_dic_d143(10);
  add(d, "alpha");
  add(d, "b");
  uint32_t n = d->nb_dynamic;
  ASSERT_GE(n, 2u);
  std::swap(d->offsets->items[n - 2], d->offsets->items[n - 1]);  // the last symbol's text now comes first
  auto form = [](alp_dic_d143* x) {
    return bytes_written([&](FILE* f) {
      write_alp_dic_d143(f, x);
      release_file_cookies(f);
    });
  };
  std::vector<uint8_t> first = form(d);
  alp_dic_d143* back = read_dictionary(first);
  ASSERT_NE(back, nullptr);
  for (uint32_t i = 0; i < n; i++) EXPECT_STREQ(dynamic_text_alp_dic_d143(back, i), dynamic_text_alp_dic_d143(d, i));
  EXPECT_EQ(form(back), first);
  rm_alp_dic_d143(back, 0);
  rm_alp_dic_d143(d, 0);
}

}  // namespace

namespace {

uint32_t word_at(const std::vector<uint8_t>& b, size_t at) {
  return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}
void put_word(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; k++) b[at + k] = (uint8_t)(v >> (8 * k));
}

// A stored form whose bytes run past the end of every text: those bytes are not
// the dictionary's, and what it writes reads back and writes again the same.
TEST(AlpDicD143, BytesPastTheTextsAreDropped) {
  alp_dic_d143* d = new_alp_dic_d143(10);
  add(d, "alpha");
  add(d, "b");
  auto form = [](alp_dic_d143* x) {
    return bytes_written([&](FILE* f) {
      write_alp_dic_d143(f, x);
      release_file_cookies(f);
    });
  };
  std::vector<uint8_t> bytes = form(d);
  // The form ends with the capacity, the bytes used, the length and the bytes.
  size_t used_at = 0;
  for (size_t p = bytes.size() - 1; p >= 8 && !used_at; p--)
    if (word_at(bytes, p - 8) == bytes.size() - p) used_at = p - 8;
  ASSERT_GT(used_at, 4u);
  uint32_t used = word_at(bytes, used_at);
  put_word(bytes, used_at, used + 3);
  // A capacity far past the bytes: the room made for them follows the bytes used.
  put_word(bytes, used_at - 4, used + 3 + (4u << 20));
  bytes.insert(bytes.end(), {'x', 'y', 'z'});
  alp_dic_d143* back = read_dictionary(bytes);
  ASSERT_NE(back, nullptr);
  std::vector<uint8_t> first = form(back);
  alp_dic_d143* again = read_dictionary(first);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(form(again), first);
  rm_alp_dic_d143(again, 0);
  rm_alp_dic_d143(back, 0);
  rm_alp_dic_d143(d, 0);
}

}  // namespace
