/*
 * Exercises the sequence alphabet and the alphabet chain through their alph_o cells, their own
 * functions and the host slots. Ids are checked against the order in which texts were added, and
 * reference counts against who should still hold each alphabet. Stored forms are made in memory by
 * writing a live alphabet, then read back whole, with single words changed or cut short. A refused
 * form must give null together with a report, which capture_errors collects for the test to
 * compare.
 */
#include "automata/alp4/alp4.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_string.h"
#include "automata/alp4/alph_chain.h"
#include "automata/alp_dic_d143/alp_dic_d143.h"
#include "automata/alph_o_fs/alph_o_fs.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

// The cell's result is ignored, so an id the alphabet cannot spell shows as whatever the cell left
// in the fresh string, which is empty if it wrote nothing.
std::string text_of(alph_o* a, uint32_t id) {
  d_string_holder out;
  a->str(a, out.s, id);
  return out.text();
}

// Everything write_alph_o stores for a, as a stream of its own.
std::vector<uint8_t> stored(alph_o* a) {
  // The stream's cookies are released inside the callback, while f is still at hand; the reading
  // helper does the same after its reader returns.
  return bytes_written([&](FILE* f) {
    write_alph_o(f, a);
    release_file_cookies(f);
  });
}

alph_o* read_stored(const std::vector<uint8_t>& bytes, alph_o* (*reader)(FILE*)) {
  return read_from_bytes(bytes, [&](FILE* f) {
    alph_o* a = reader(f);
    release_file_cookies(f);
    return a;
  });
}

// A hash-string alphabet of the texts, a reference held by the test.
alph_o* hash_alphabet(const std::vector<std::string>& texts) {
  hash_string* t = new_hash_string(16, 0);
  enable_ids_hash_string(t);
  alph_o* a = new_alph_o_hash_string(t);
  // This brings the count to 1, the value the chain tests expect again once each chain has given
  // its own reference back.
  add_ref_alph_o(a);
  for (const std::string& s : texts) a->add(a, s.c_str());
  return a;
}

TEST(Alp4, TextsSplitIntoPartsAndReadBack) {
  alp4* r = new_alp4(4, nullptr, 1);
  ASSERT_NE(r, nullptr);
  alph_o* a = init_alp4(r);
  struct {
    const char* text;
    const char* back;
  } cases[] = {
      {"a/b/", "a/b"}, {"/a", "/a"}, {"a//b", "a//b"}, {"a", "a"}, {"", ""}, {"b/a", "b/a"},
  };
  // Ids are handed out in row order, so row i must get id i. Only "a/b/" reads back differently
  // from its spelling, having lost its trailing separator.
  std::vector<uint32_t> ids;
  for (const auto& c : cases) {
    uint32_t id = a->add(a, c.text);
    ASSERT_NE(id, QB_ABSENT) << c.text;
    ids.push_back(id);
    EXPECT_EQ(text_of(a, id), c.back) << c.text;
    // Added again, or spelled as it reads back: the same symbol.
    EXPECT_EQ(a->add(a, c.text), id) << c.text;
    EXPECT_EQ(a->add(a, c.back), id) << c.text;
    EXPECT_EQ(a->find(a, c.text, nullptr), id) << c.text;
  }
  EXPECT_EQ(ids, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(a->size(a), 6u);
  // "a/b" and "a" share the tree; "b/a" is another sequence of the same parts.
  EXPECT_EQ(r->dic->next_id, 3u);  // "", a, b
  EXPECT_EQ(r->nb_symbols, 6u);

  // Lookups add nothing: not to the symbols, not to the parts.
  EXPECT_EQ(a->find(a, "a/c", nullptr), QB_ABSENT);
  // "b" was met only inside longer sequences, so its state in the tree ends no symbol and the
  // lookup fails although the part exists.
  EXPECT_EQ(a->find(a, "b", nullptr), QB_ABSENT);  // a part, not a symbol
  EXPECT_EQ(r->dic->next_id, 3u);
  EXPECT_EQ(a->size(a), 6u);

  // Values: 5 through the add cell, the caller's otherwise.
  uint32_t value = 9;
  // "c" is new both as a part and as a symbol, so this call stores the 9 passed in; the later
  // lookup must hand the same 9 back.
  uint32_t c = in_add_alp4(&value, "c", r);
  uint32_t got = 0;
  EXPECT_EQ(find_alp4(&got, "c", r), c);
  EXPECT_EQ(got, 9u);
  d_string_holder out;
  EXPECT_EQ(get_str_alp4(out.s, &got, ids[0], r), ids[0]);
  EXPECT_EQ(got, 5u);
  // The string is filled first so that finding it empty afterwards proves the failed call cleared
  // it. Id 100 is out of range, as the next id is 7 by now.
  set_d_string(out.s, "kept?");
  EXPECT_EQ(get_str_alp4(out.s, nullptr, 100, r), QB_ABSENT);
  EXPECT_EQ(out.text(), "");

  // The alphabet of the parts.
  alph_o* parts = a->inner_dictionary(a);
  ASSERT_NE(parts, nullptr);
  EXPECT_EQ(parts->type, ALPH_DICTIONARY);
  // The expected 2 follows the part order "", a, b given above, not the order in which the texts
  // first use the parts, where "b" comes before the empty one.
  EXPECT_EQ(parts->find(parts, "b", nullptr), 2u);
  release_alph_o(parts, 0);
  // This also releases r, since init_alp4 took no reference of its own; r must not be used after
  // it.
  release_alph_o(a, 0);
}

TEST(Alp4, StoredFormRoundTripsThroughTheAlphabetReaders) {
  alph_o* a = init_alph_o_from_type(ALP4_TYPE);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->type, ALP4_TYPE);
  // The ids are 0 to 3 in this order, and "y/x/" is stored as the sequence y, x, which is why
  // "y/x" is found as 3 below.
  for (const char* t : {"x/y", "x", "/z", "y/x/"}) a->add(a, t);
  std::vector<uint8_t> bytes = stored(a);
  // The reference, then the header twice.
  EXPECT_EQ(le_word_at(bytes, 0), 8533u);
  // Words 1 to 3 are the version and the cookie pair. The write cell puts the header in words 4
  // and 5, and write_alp4 repeats it in words 6 and 7.
  for (size_t w : {4, 6}) EXPECT_EQ(le_word_at(bytes, w), 106u);
  for (size_t w : {5, 7}) EXPECT_EQ(le_word_at(bytes, w), 11112u);

  // Both readers get the same bytes and must rebuild the same ids, which shows the form does not
  // depend on which of them is used.
  for (auto reader : {read_alph_o_fs, read_alph_o_compress}) {
    capture_errors errors;
    alph_o* back = read_stored(bytes, reader);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(back->type, ALP4_TYPE);
    EXPECT_EQ(back->size(back), 4u);
    for (uint32_t id = 0; id < 4; id++) {
      EXPECT_EQ(text_of(back, id), text_of(a, id)) << id;
      EXPECT_EQ(back->find(back, text_of(a, id).c_str(), nullptr), id);
    }
    // Additions go on after the stored symbols, and the form writes back the same.
    EXPECT_EQ(stored(back), bytes);
    EXPECT_EQ(back->add(back, "x/y/z"), 4u);
    EXPECT_EQ(text_of(back, 4), "x/y/z");
    EXPECT_EQ(back->add(back, "y/x"), 3u);
    release_alph_o(back, 0);
  }
  release_alph_o(a, 0);
}

TEST(Alp4, MalformedStoredForms) {
  alph_o* a = init_alph_o_from_type(ALP4_TYPE);
  for (const char* t : {"p/q", "q"}) a->add(a, t);
  std::vector<uint8_t> good = stored(a);
  // A wrong header is reported and reading goes on.
  {
    std::vector<uint8_t> b = good;
    // Only the low byte changes: 11112 is 0x2B68, and 13 in place of 0x68 makes it 0x2B0D, or
    // 11021. Word 5 keeps its value, so the mismatch is met in read_alp4 itself.
    b[7 * 4] = 13;  // the repeated 11112
    capture_errors errors;
    alph_o* back = read_stored(b, read_alph_o_fs);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(text_of(back, 0), "p/q");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].first, 0u);
    EXPECT_EQ(errors[0].second.rfind("[", 0), 0u);
    // The path and line before the bracket are left out of the comparison, so moving the reporting
    // code does not break the test.
    EXPECT_NE(errors[0].second.find("] error 0 read_alp4.\nThe file is of incorrect type."), std::string::npos);
    release_alph_o(back, 0);
  }
  // Every cut is refused with a report.
  for (size_t cut = 0; cut < good.size(); cut += (cut + 4 < good.size() ? 4 : 1)) {
    std::vector<uint8_t> prefix(good.begin(), good.begin() + (long)cut);
    capture_errors errors;
    alph_o* back = read_stored(prefix, read_alph_o_fs);
    EXPECT_EQ(back, nullptr) << "cut at " << cut;
    if (back) release_alph_o(back, 0);
    EXPECT_FALSE(errors.empty()) << "cut at " << cut;
  }
  // Counts beyond what the arrays hold: additions would write far outside them.
  alp4* r = (alp4*)a->impl;
  // With "p/q" and "q" the good record has 2 symbols, next id 2 and 5 store words in use: p, q,
  // end, q, end. Each value here contradicts those counts, for example a first id of 5 above the
  // next id of 2.
  struct {
    const char* name;
    uint32_t alp4::*field;
    uint32_t value;
  } cases[] = {
      {"a billion symbols", &alp4::nb_symbols, 1000000000},
      {"next id before first id", &alp4::first_id, 5},
      {"store used past the store", &alp4::store_used, 4000000000u},
  };
  for (const auto& c : cases) {
    uint32_t kept = r->*c.field;
    r->*c.field = c.value;
    std::vector<uint8_t> bad = stored(a);
    // The field is put back before anything is checked, because the next case writes the same
    // record and the release at the end relies on it.
    r->*c.field = kept;
    capture_errors errors;
    EXPECT_EQ(read_stored(bad, read_alph_o_fs), nullptr) << c.name;
    ASSERT_EQ(errors.size(), 1u) << c.name;
    EXPECT_NE(errors[0].second.find("] error 0 read_alp4.\nThe file is of incorrect type."), std::string::npos)
        << c.name;
  }
  // A NUL separator: every lookup would split past the end of its text.
  {
    r->separator = 0;
    std::vector<uint8_t> bad = stored(a);
    r->separator = ALP4_DEFAULT_SEPARATOR;
    capture_errors errors;
    alph_o* back = read_stored(bad, read_alph_o_fs);
    EXPECT_EQ(back, nullptr);
    // Runs only if the form was accepted, in which case the lookup shows what the NUL separator
    // does and the alphabet is still released.
    if (back) {
      EXPECT_EQ(find_alph_o(back, "p"), QB_ABSENT);
      release_alph_o(back, 0);
    }
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].second.find("] error 0 read_alp4.\nThe file is of incorrect type."), std::string::npos);
  }
  release_alph_o(a, 0);
}

TEST(AlphChain, MembersFollowOneAnother) {
  std::vector<std::string> words;
  for (int i = 0; i < 10; i++) words.push_back("w" + std::to_string(i));
  alph_o* base = hash_alphabet(words);
  alph_o* member = hash_alphabet({});
  alph_chain* c = new_alph_chain();
  ASSERT_NE(c, nullptr);
  // The append is refused before a reference is taken, so the same member can be appended once a
  // base is set.
  EXPECT_EQ(append_alph_chain(c, member), 0u);  // no base yet
  EXPECT_EQ(clear_last_alph_chain(c), 0u);
  EXPECT_EQ(set_base_alph_chain(c, base), 1u);
  EXPECT_EQ(append_alph_chain(c, member), 1u);
  // The alph_o takes a reference on the chain, so c stays usable through the test and is freed
  // when a is released.
  alph_o* a = init_alph_chain(c);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->type, ALPH_CHAIN_TYPE);
  EXPECT_EQ(a->size(a), 10u);
  EXPECT_EQ(a->find(a, "w3", nullptr), 3u);
  // The base is searched before the last member, so a text it holds keeps its base id and nothing
  // is added.
  EXPECT_EQ(a->add(a, "w3"), 3u);
  // The member gives its first text id 0, and the 10 texts of the base before it make that 10. The
  // recorded total rises from 10 to 11 only because 10 is not below the old total.
  EXPECT_EQ(a->add(a, "new"), 10u);
  EXPECT_EQ(a->size(a), 11u);
  // The member returns its id 0 again, and 0 + 10 is below the recorded 11, so the size must stay
  // as it is.
  EXPECT_EQ(a->add(a, "new"), 10u);
  EXPECT_EQ(a->size(a), 11u);
  EXPECT_EQ(a->find(a, "new", nullptr), 10u);
  EXPECT_EQ(a->find(a, "none", nullptr), QB_ABSENT);
  EXPECT_EQ(text_of(a, 3), "w3");
  EXPECT_EQ(text_of(a, 10), "new");
  char buf[8] = "x";
  // Id 20 is past the total of 11, so no member's range holds it and the cell fails before writing
  // to buf.
  EXPECT_EQ(a->str_buf(a, buf, sizeof buf, 20), QB_ABSENT);

  EXPECT_EQ(clear_last_alph_chain(c), 1u);
  EXPECT_EQ(a->size(a), 10u);
  EXPECT_EQ(a->find(a, "new", nullptr), QB_ABSENT);
  // Another base: the sizes follow it.
  alph_o* small = hash_alphabet({"s0", "s1"});
  EXPECT_EQ(set_base_alph_chain(c, small), 1u);
  EXPECT_EQ(a->size(a), 2u);
  // "w3" went away with the old base, so it is now new: the cleared member gives it id 0, after
  // the 2 texts of the small base.
  EXPECT_EQ(a->add(a, "w3"), 2u);
  EXPECT_EQ(base->refcount, 1u);  // the chain gave its reference back
  release_alph_o(a, 0);
  for (alph_o* x : {base, member, small}) {
    // Releasing the chain gave back its references on the member and the second base; the first
    // base got its own back when it was replaced. The test's reference is left on each.
    EXPECT_EQ(x->refcount, 1u);
    release_alph_o(x, 0);
  }
}

TEST(AlphChain, StoredWithoutItsBase) {
  alph_o* base = hash_alphabet({"b0", "b1", "b2"});
  alph_o* member = hash_alphabet({"m0"});
  alph_chain* c = new_alph_chain();
  set_base_alph_chain(c, base);
  append_alph_chain(c, member);
  alph_o* a = init_alph_chain(c);
  std::vector<uint8_t> bytes = stored(a);
  capture_errors errors;
  alph_o* back = read_stored(bytes, read_alph_o_fs);
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(errors.empty());
  // Member 0 is empty until a base is set; the member keeps its place.
  EXPECT_EQ(back->size(back), 4u);
  EXPECT_EQ(back->find(back, "b1", nullptr), QB_ABSENT);
  EXPECT_EQ(back->find(back, "m0", nullptr), 3u);
  EXPECT_EQ(text_of(back, 3), "m0");
  EXPECT_EQ(text_of(back, 1), "");
  alph_chain* bc = (alph_chain*)back->impl;
  // Setting the base recomputes the sizes from the members, giving 3 and 4 again, so "m0" keeps id
  // 3 and "m1" takes 1 + 3 = 4.
  EXPECT_EQ(set_base_alph_chain(bc, base), 1u);
  EXPECT_EQ(back->find(back, "b1", nullptr), 1u);
  EXPECT_EQ(back->add(back, "m1"), 4u);
  // The compressed layout knows no chains.
  EXPECT_EQ(read_stored(bytes, read_alph_o_compress), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "Unknown alphabet type.");
  errors.clear();

  // The chain's own header: after 8533, 1, the cookie pair and 106, 9988323.
  auto patched = [&](size_t word, uint32_t value) {
    std::vector<uint8_t> b = bytes;
    for (int k = 0; k < 4; k++) b[4 * word + k] = (uint8_t)(value >> (8 * k));
    return b;
  };
  // Word 6 is the chain's tag, word 7 its version, words 8 and 9 its cookie pair and word 10 the
  // number of members. A billion members would need nearly 20 billion bytes by the reader's
  // minimum, so the count is refused before any array is made.
  struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  } cases[] = {
      {"wrong tag", patched(6, 2309484), "Incorrect file type"},
      {"version 2", patched(7, 2), "Unknown version"},
      {"a billion members", patched(10, 1000000000), "Incorrect file type"},
  };
  for (const auto& k : cases) {
    errors.clear();
    EXPECT_EQ(read_stored(k.bytes, read_alph_o_fs), nullptr) << k.name;
    ASSERT_EQ(errors.size(), 1u) << k.name;
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string(k.message))) << k.name;
  }
  // Cuts fall on whole words only. The number of reports is left open, since a cut inside a member
  // may be reported at more than one level.
  for (size_t cut = 0; cut < bytes.size(); cut += 4) {
    std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + (long)cut);
    errors.clear();
    alph_o* r = read_stored(prefix, read_alph_o_fs);
    EXPECT_EQ(r, nullptr) << "cut at " << cut;
    if (r) release_alph_o(r, 0);
    EXPECT_FALSE(errors.empty()) << "cut at " << cut;
  }
  release_alph_o(back, 0);
  release_alph_o(a, 0);
  // Both chains held the base, a from the start and back since its base was set, so the count is 1
  // only if both gave it back.
  EXPECT_EQ(base->refcount, 1u);
  release_alph_o(base, 0);
  release_alph_o(member, 0);
}

// Chains whose members are chains read back to a bounded depth.
TEST(AlphChain, NestingIsBounded) {
  // The depths lie on either side of the reader's bound of 32. The outermost chain is read at
  // count 0, so 20 levels reach 19, while in 40 levels the 33rd chain meets 32 and is refused.
  for (int depth : {20, 40}) {
    alph_o* top = hash_alphabet({"x"});
    for (int i = 0; i < depth; i++) {
      alph_chain* c = new_alph_chain();
      // A null base still makes member 0, with size 0, which the append needs. It adds nothing to
      // the ids, so "x" stays 0 at every depth.
      set_base_alph_chain(c, nullptr);
      append_alph_chain(c, top);
      // Only the hash alphabet carries a reference of the test. The chains made below start
      // without one, so the chain around each is its sole holder.
      if (i == 0) release_alph_o(top, 0);  // the test's reference: the chain holds it now
      top = init_alph_chain(c);
    }
    std::vector<uint8_t> bytes = stored(top);
    capture_errors errors;
    alph_o* back = read_stored(bytes, read_alph_o_fs);
    if (depth == 20) {
      ASSERT_NE(back, nullptr);
      EXPECT_EQ(back->find(back, "x", nullptr), 0u);
      EXPECT_TRUE(errors.empty());
      release_alph_o(back, 0);
    } else {
      EXPECT_EQ(back, nullptr);
      ASSERT_FALSE(errors.empty());
      // Only the first report is compared: it comes from the chain that met the bound, before the
      // levels around it give up.
      EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Incorrect file type")));
    }
    release_alph_o(top, 0);
  }
}

// A host reaches both kinds through the generic alphabet slots.
TEST(Alp4, HostUsesTheGenericAlphabetSlots) {
  // The function types must match the slots exactly, as the numbers alone do not tie them
  // together. Here find takes no scratch pool, unlike the cell, and write takes the stream first.
  auto str = slot_fn<uint32_t (*)(alph_o*, d_string*, uint32_t)>(13);
  auto add = slot_fn<uint32_t (*)(alph_o*, const char*)>(14);
  auto find = slot_fn<uint32_t (*)(alph_o*, const char*)>(15);
  auto release = slot_fn<void (*)(alph_o*, int32_t)>(16);
  auto write = slot_fn<void (*)(FILE*, alph_o*)>(17);
  capture_errors errors;
  alph_o* seq = init_alph_o_from_type(ALP4_TYPE);
  EXPECT_EQ(add(seq, "n/p/"), 0u);
  EXPECT_EQ(add(seq, "n"), 1u);
  EXPECT_EQ(find(seq, "n/p"), 0u);
  d_string_holder out;
  EXPECT_EQ(str(seq, out.s, 0), 0u);
  EXPECT_EQ(out.text(), "n/p");
  std::vector<uint8_t> bytes = bytes_written([&](FILE* f) {
    write(f, seq);
    release_file_cookies(f);
  });
  alph_o* back = read_stored(bytes, read_alph_o_fs);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(find(back, "n"), 1u);

  alph_chain* c = new_alph_chain();
  // The test takes no reference on back or seq, so the chain becomes their only holder and neither
  // is released separately.
  set_base_alph_chain(c, back);
  append_alph_chain(c, seq);
  alph_o* chain = init_alph_chain(c);
  // Both members hold "n" as id 1; the base answers first, so the result is 1 and not 1 + 2 = 3.
  EXPECT_EQ(add(chain, "n"), 1u);
  EXPECT_EQ(add(chain, "q/r"), 4u);  // 2 in the base, then the member's third
  EXPECT_EQ(find(chain, "q/r"), 4u);
  release(chain, 0);  // the chain's members go with it
  EXPECT_TRUE(errors.empty());
}

}  // namespace
