// The dictionary-lattice tokenizer: fewest-token segmentation, chunks, split
// entries and their diagnostics, the universal wrapper's unit offsets, both
// file forms and malformed bodies.
#include "cjk/tokenizer_files/dict_lattice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "cjk/tokenizer_files/dict_lattice_kit.h"
#include "cjk/tokenizer_files/u_tokenizer_loader.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "base/dstrings/d_ustring.h"
#include "unicode/u_tokenizer_o/u_tkzo_state.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"
#include "u_tokenizer_slots.h"

using namespace dict_lattice_kit;

namespace {

constexpr uint32_t NO = DICT_LATTICE_NO_TYPE;

// Token ends are inclusive and a token's type is the entry's position in the list: in "xxabyy" the
// match "ab" covers bytes 2 to 3 and its value 1 gives type 0, so the token is {2,3,0}.
TEST(DictLattice, Segments) {
  capture_errors errors;
  struct row {
    const char* what;
    std::vector<std::pair<std::string, std::string>> words;
    std::string text;
    std::vector<token> want;
  } rows[] = {
      {"no match: one token per run", {{"ab", "N"}}, "xyz", {{0, 2, NO}}},
      {"match between runs", {{"ab", "N,more"}}, "xxabyy", {{0, 1, NO}, {2, 3, 0}, {4, 5, NO}}},
      // "a"+"bc" and "ab"+"c" both take two tokens: the plain edge of 0 comes first.
      {"equal counts", {{"ab", "A"}, {"bc", "B"}}, "abc", {{0, 0, NO}, {1, 2, 1}}},
      {"fewest tokens", {{"ab", "A"}, {"abcd", "B"}, {"cd", "C"}}, "abcd", {{0, 3, 1}}},
      // The blank after ". " starts the next chunk and a token of its own.
      {"chunk after a full stop", {}, "ab. cd", {{0, 2, NO}, {3, 5, NO}}},
      {"no chunk without a blank", {}, "ab.cd", {{0, 4, NO}}},
      {"last chunk ends with the text", {}, "a!", {{0, 1, NO}}},
      // A run after a matched byte starts a new token.
      {"run after a match", {{"b", "B"}}, "abcc", {{0, 0, NO}, {1, 1, 0}, {2, 3, NO}}},
      {"a matched blank gives no token", {{" ", "SP"}}, "a b", {{0, 0, NO}, {2, 2, NO}}},
      {"empty text", {{"a", "A"}}, "", {}},
  };
  for (const row& r : rows) {
    // Each row gets its own tokenizer because types count from the start of that row's word list.
    tokenizer_o* t = tokenizer(r.words);
    EXPECT_EQ(tokens(t, r.text), r.want) << r.what;
    t->free(t, 0);
  }
  // One check covers all rows, since none of them may report anything.
  EXPECT_TRUE(errors.empty());
}

// The match is always "xyz", three bytes. "2/1|N/V" cuts it into bytes 0 to 1 with N's id 5 and
// byte 2 with V's id 6. Q is not in the tag table, so its part gets NO. With "1/1|N/V" the lengths
// add up to two, and byte 2 gives no token at all.
TEST(DictLattice, SplitEntries) {
  capture_errors errors;
  struct row {
    const char* entry;
    std::vector<token> want;
    const char* message;  // null: none
  } rows[] = {
      {"2/1|N/V", {{0, 1, 5}, {2, 2, 6}}, nullptr},
      {"1/2|V/Q", {{0, 0, 6}, {1, 2, NO}}, nullptr},
      // Lengths beyond the match are cut to it; a zero length adds nothing.
      {"5/5|N/V", {{0, 2, 5}}, nullptr},
      {"0/3|N/V", {{0, 2, 6}}, nullptr},
      {"1/1|N/V", {{0, 0, 5}, {1, 1, 6}}, nullptr},
      // Malformed split entries count as plain entries.
      {"2x1|N/V", {{0, 2, 0}}, "wrong format, miss / or |"},
      {"2/1", {{0, 2, 0}}, "wrong format, miss ,"},
      {"2/1|N", {{0, 2, 0}}, "nb not match"},
  };
  for (const row& r : rows) {
    // The capture is shared by the rows, so it is emptied for the count below to belong to this
    // row alone.
    errors.clear();
    // The only entry has plain type 0, which differs from both tag ids. A split entry that falls
    // back to a plain one therefore shows up as {0,2,0}.
    tokenizer_o* t = tokenizer({{"xyz", r.entry}}, {{"N", 5}, {"V", 6}});
    EXPECT_EQ(tokens(t, "xyz"), r.want) << r.entry;
    if (r.message) {
      ASSERT_EQ(errors.size(), 1u) << r.entry;
      // The first member of the pair is the report's code, 0 here as for the write slot's report.
      EXPECT_EQ(errors[0], std::make_pair(0u, std::string(r.message))) << r.entry;
    } else {
      EXPECT_TRUE(errors.empty()) << r.entry;
    }
    t->free(t, 0);
  }
}

TEST(DictLattice, StatesAndTags) {
  capture_errors errors;
  tokenizer_o* t = tokenizer({{"ab", "N,x"}, {"cd", "V"}});
  tkzo_state* a = t->new_state(t);
  tkzo_state* b = t->new_state(t);
  const char* text = "abcdzz";
  ASSERT_NE(t->first_token(t, a, text), nullptr);
  EXPECT_EQ(std::string(a->text->buf), "ab");
  // State b never had a first_token call, so the copy must carry both the token list and the
  // position in it. The next token from b is then "cd", the one after "ab" where a stands.
  t->copy_state(t, b, a);
  ASSERT_NE(t->next_token(t, b, text), nullptr);
  EXPECT_EQ(std::string(b->text->buf), "cd");
  // "cd" is the second entry, so its value is 2 and its type 1.
  EXPECT_EQ(b->token_type, 1u);
  d_string_holder tag;
  EXPECT_STREQ(tag_of_type_dict_lattice(tag.s, t, 0), "N");
  EXPECT_STREQ(entry_of_type_dict_lattice(t, 0), "N,x");
  EXPECT_STREQ(tag_of_type_dict_lattice(tag.s, t, NO), "");
  EXPECT_EQ(t->ready(t), 0u);
  // States go back through the tokenizer's own slot, so they are released while it still exists.
  t->free_state(t, a, 0);
  t->free_state(t, b, 0);
  // Counted references: the first release only decrements, whatever the key.
  t->ref_count = 2;
  t->free(t, 9);
  // The count is read between the two calls because the second one, at count 1, frees the
  // tokenizer.
  EXPECT_EQ(t->ref_count, 1u);
  t->free(t, 9);
  // A tokenizer without data yields no token.
  tokenizer_o* empty = new_dictionary_lattice_tokenizer_o();
  // This also shows that a state can be made and freed while there is no data.
  EXPECT_EQ(tokens(empty, "abc").size(), 0u);
  empty->free(empty, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(DictLattice, WrapperGivesUnits) {
  capture_errors errors;
  u_tokenizer_o* u = wrapper({{"é", "X,more"}, {"ab", "N"}});
  // "é" takes two bytes in UTF-8 but one 16-bit unit. The inner tokenizer sees "d" at byte 5, and
  // the wrapper must report it as unit 4.
  std::u16string text = u"abcéd";
  std::vector<uint16_t> units(text.begin(), text.end());
  // The slots take a bare pointer without a length, so the text needs a closing zero unit.
  units.push_back(0);
  struct got {
    uint32_t start, end;
    std::u16string word, tag;
    bool operator==(const got& o) const = default;
  };
  // The strings are copied out for each token because the wrapper refills the same state on every
  // call.
  std::vector<got> all;
  u_tkzo_state* s = u->new_state(u);
  for (u_tkzo_state* x = u->first_token(u, s, units.data()); x && all.size() < 10;
       x = u->next_token(u, s, units.data()))
    all.push_back({x->start, x->end, std::u16string((char16_t*)x->token_text->units, x->token_text->length),
                   std::u16string((char16_t*)x->tag_text->units, x->tag_text->length)});
  u->free_state(u, s, 0);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0], (got{0, 1, u"ab", u"N"}));
  EXPECT_EQ(all[1], (got{2, 2, u"c", u""}));
  // The wrapper's tag is the whole entry string, not the part before the comma that
  // tag_of_type_dict_lattice returns.
  EXPECT_EQ(all[2], (got{3, 3, u"é", u"X,more"}));
  EXPECT_EQ(all[3], (got{4, 4, u"d", u""}));
  EXPECT_EQ(inner_tokenizer_dict_lattice(u), (tokenizer_o*)u->data);
  u_slots::free(u, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(DictLattice, FilesOfBothKindsLoad) {
  capture_errors errors;
  scratch_dir dir;
  tokenizer_o* t = tokenizer({{"ab", "N"}, {"xyz", "2/1|N/V"}}, {{"N", 0}, {"V", 3}});
  const std::string body_bytes = body(t);
  // Taken before t is handed to the wrapper. The expected tokens are "ab" with type 0, "xy" with
  // N's id 0, "z" with V's id 3 and the unmatched "q" with NO, so a lost tag table or entry list
  // would change them.
  const std::vector<token> want = tokens(t, "abxyzq");
  // A tokenizer file: 1, 8872393, then the write slot's bytes.
  std::string path = dir.write("t.tok", le32_text(1) + le32_text(8872393) + body_bytes);
  tokenizer_o* loaded = load_tokenizer_o(path.c_str());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(tokens(loaded, "abxyzq"), want);
  // Writing the loaded tokenizer must give back the same bytes, which also covers fields the
  // tokens don't show.
  EXPECT_EQ(body(loaded), body_bytes);
  EXPECT_EQ(((dict_lattice_data*)loaded->data)->stored_word, 7u);
  loaded->free(loaded, 0);
  // A universal tokenizer file: the file word, then the wrapper's write slot.
  u_tokenizer_o* u = new_dictionary_lattice_u_tokenizer_o();
  // From here the wrapper owns t. Freeing u at the end frees both, so t has no free of its own.
  u->data = t;
  std::vector<uint8_t> wrapped = bytes_written([&](FILE* f) { u->write(u, f); });
  std::string ubytes = le32_text(DICT_LATTICE_U_KIND) + std::string(wrapped.begin(), wrapped.end());
  // The universal kind stands twice: once as the file word and once as the first word of the write
  // slot. The inner tokenizer's kind follows.
  EXPECT_EQ(ubytes.substr(0, 12), le32_text(DICT_LATTICE_U_KIND) + le32_text(DICT_LATTICE_U_KIND) +
                                      le32_text(DICT_LATTICE_KIND));
  path = dir.write("t.utok", ubytes);
  u_tokenizer_o* uloaded = slot_fn<u_tokenizer_o* (*)(const char*)>(1879)(path.c_str());
  ASSERT_NE(uloaded, nullptr);
  EXPECT_EQ(uloaded->kind, DICT_LATTICE_U_KIND);
  std::vector<uint8_t> again = bytes_written([&](FILE* f) { uloaded->write(uloaded, f); });
  EXPECT_EQ(again, wrapped);
  uloaded->free(uloaded, 0);
  u->free(u, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(DictLattice, MalformedBodies) {
  capture_errors errors;
  tokenizer_o* t = tokenizer({{"ab", "N"}, {"xyz", "2/1|N/V"}}, {{"N", 0}});
  // The read slot starts behind the kind word, so these four bytes are taken off before the body
  // is cut up.
  const std::string whole = body(t).substr(4);  // behind the kind word
  t->free(t, 0);
  // Cut anywhere: no data, a message, nothing leaked.
  for (size_t n = 0; n < whole.size(); n++) {
    errors.clear();
    FILE* f = stream_with_text(whole.substr(0, n));
    tokenizer_o* r = new_dictionary_lattice_tokenizer_o();
    r->read(r, f);
    EXPECT_EQ(r->data, nullptr) << n;
    EXPECT_FALSE(errors.empty()) << n;
    r->free(r, 0);
    fclose(f);
  }
  // The offsets follow the body's layout: the body word at 0, the version at 4, the stored word at
  // 8 and the entry count at 12. Each row replaces the words up to the one it spoils and keeps the
  // rest, so the last row resumes at 16.
  struct row {
    const char* what;
    std::string bytes;
    const char* message;
  } rows[] = {
      {"body word other than 1", le32_text(2) + whole.substr(4), nullptr},
      {"version 2", le32_text(1) + le32_text(2) + whole.substr(8), "Unknown version"},
      {"huge entry count", le32_text(1) + le32_text(1) + le32_text(7) + le32_text(0x7fffffff) + whole.substr(16),
       "Incorrect file type"},
  };
  for (const row& r : rows) {
    errors.clear();
    FILE* f = stream_with_text(r.bytes);
    tokenizer_o* x = new_dictionary_lattice_tokenizer_o();
    x->read(x, f);
    EXPECT_EQ(x->data, nullptr) << r.what;
    // A row without a message checks only that no data was kept, not whether something was
    // reported.
    if (r.message) {
      ASSERT_FALSE(errors.empty()) << r.what;
      // Only the first report is compared, so further ones from outer readers do not fail the row.
      EXPECT_EQ(errors[0].second, r.message) << r.what;
    }
    x->free(x, 0);
    fclose(f);
  }
  // The reader by kind word drops a tokenizer left without data.
  errors.clear();
  // The body word 0 is not 1, so the read slot leaves no data. The caller then gets null and not
  // an empty tokenizer.
  FILE* f = stream_with_text(le32_text(DICT_LATTICE_KIND) + le32_text(0));
  EXPECT_EQ(read_tokenizer_o(f), nullptr);
  fclose(f);
}

// New tokenizers of either kind have no dictionary until read: their write
// slots write nothing (the kind words alone are a body the readers refuse)
// and say why; once they hold one, they write it.
TEST(DictLattice, KindsWithoutADictionaryWriteNothing) {
  capture_errors errors;
  const char* message = "Dictionary lattice tokenizer without a dictionary cannot be written.";
  tokenizer_o* t = new_dictionary_lattice_tokenizer_o();
  u_tokenizer_o* u = new_dictionary_lattice_u_tokenizer_o();
  // The first pass runs with neither object holding data. Its end fills both, and the second pass
  // repeats the same writes.
  for (int with_data = 0; with_data < 2; with_data++) {
    SCOPED_TRACE(with_data);
    errors.clear();
    const std::vector<uint8_t> inner = bytes_written([&](FILE* f) { t->write(t, f); });
    const std::vector<uint8_t> outer = bytes_written([&](FILE* f) { u->write(u, f); });
    if (with_data) {
      // The size test keeps le_word_at inside the bytes. If too little was written, the 0 put in
      // its place fails the comparison.
      EXPECT_EQ(inner.size() > 8 ? le_word_at(inner, 0) : 0u, DICT_LATTICE_KIND);
      EXPECT_EQ(outer.size() > 8 ? le_word_at(outer, 0) : 0u, DICT_LATTICE_U_KIND);
      EXPECT_EQ(outer.size() > 8 ? le_word_at(outer, 1) : 0u, DICT_LATTICE_KIND);
      EXPECT_TRUE(errors.empty());
      break;
    }
    EXPECT_TRUE(inner.empty());
    EXPECT_TRUE(outer.empty());
    // One report comes from each write: the inner tokenizer lacks its data, and the wrapper has no
    // inner tokenizer yet.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string(message)));
    EXPECT_EQ(errors[1], std::make_pair(0u, std::string(message)));
    t->data = data({{"ab", "N"}});
    // The wrapper takes over t, so the single free after the loop releases both.
    u->data = t;
  }
  u_slots::free(u, 0);
}

}  // namespace
