// Stop-word lists: the built-in list, lists from files with and without a
// normalizer, added words, the stored form through the entry table, and
// malformed files.
#include "morphology/stopwords/stopwords.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <set>
#include <string>
#include <vector>

#include "entry_fixture.h"
#include "containers/hash/hash_string.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fso_test_util.h"
#include "automata/fsobject/fsobject.h"
#include "morphology/mdic/mdic.h"
#include "base/shared/shared_bodies.h"
#include "base/stream/stream.h"
#include "scoped_env.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

using load_fn = stopwords* (*)(const char*);
using free_fn = void (*)(stopwords*, int32_t);
using is_fn = uint32_t (*)(const char*, stopwords*, mrph_scratch_pool*);

// The set is empty both for an empty directory and for one that cannot be opened.
std::set<std::string> entries_of(const std::string& dir) {
  std::set<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.insert(n);
  }
  closedir(d);
  return names;
}

// A transducer upper-casing nothing but mapping the letters of from to those of to.
fsobject* rewriting(const std::string& from, const std::string& to) {
  fso_test::letters l;
  alph_o* alphs[2] = {l.a, l.a};
  fsobject* t = new_fso_from_alphs(2, alphs, 1);
  // The states form a chain with one more state than letters. For OF to of there are states 0, 1
  // and 2: O:o leads from 0 to 1, F:f from 1 to 2, and state 2 is final. Any other word, or a mere
  // prefix such as O, is rejected.
  for (size_t i = 0; i <= from.size(); i++) t->addState(t);
  for (size_t i = 0; i < from.size(); i++) {
    // The byte value of a letter serves directly as its symbol id in the shared alphabet.
    uint32_t labels[2] = {(uint8_t)from[i], (uint8_t)to[i]};
    t->addTrans(t, (uint32_t)i, labels, (uint32_t)i + 1);
  }
  t->setStateType(t, (uint32_t)from.size(), 1);
  return t;
}

// Frees the pool at the end of the scope, also when a failed ASSERT leaves the test early.
struct pool_holder {
  mrph_scratch_pool* p = new_mrph_scratch_pool();
  ~pool_holder() { free_mrph_scratch_pool(p, 0); }
};

// A whole file as load_stopwords expects it. The 7 fills the word that is read past, and the tag
// appears twice: load_stopwords checks the one at byte 4, and read_stopwords reads the one at byte
// 8. The version is then at byte 12, the number at 16 and the automaton from 20.
std::string file_form(stopwords* s) {
  std::vector<uint8_t> b = bytes_written([&](FILE* f) {
    write_uint32_stream(f, 7);
    write_uint32_stream(f, STOPWORDS_TAG);
    write_stopwords(f, s);
  });
  return std::string(b.begin(), b.end());
}

TEST(Stopwords, DefaultListAddedWordsAndNoTemporaryFileLeft) {
  scratch_dir tmp;
  // Temporary files are directed into an empty directory of the test's own, so one left behind by
  // the build would show up in entries_of.
  scoped_env env("TMPDIR", tmp.path.c_str());
  capture_errors errors;
  pool_holder pool;
  stopwords* s = build_default_stopwords();
  ASSERT_NE(nullptr, s);
  EXPECT_TRUE(entries_of(tmp.path).empty());
  auto is = slot_fn<is_fn>(895);
  for (const char* w : {"a", "an", "the"}) EXPECT_EQ(1u, is(w, s, pool.p)) << w;
  // Covers the empty word, a prefix of a listed word (th), an extension of one (then), another
  // case (A) and words not listed.
  for (const char* w : {"", "th", "then", "A", "and", "b"}) EXPECT_EQ(0u, is(w, s, pool.p)) << w;
  EXPECT_EQ(0u, add_stopword(s, "and"));
  EXPECT_EQ(1u, is("and", s, pool.p));
  // number is a stored field of its own, not a count of words: adding a word leaves it at 0.
  EXPECT_EQ(0u, s->number);
  slot_fn<free_fn>(890)(s, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(Stopwords, EmptyListStillAnswersAddedWords) {
  capture_errors errors;
  pool_holder pool;
  stopwords* s = new_empty_stopwords();
  ASSERT_NE(nullptr, s);
  for (const char* w : {"", "a", "the"}) EXPECT_EQ(0u, is_stopword(w, s, pool.p)) << w;
  add_stopword(s, "the");
  EXPECT_EQ(1u, is_stopword("the", s, pool.p));
  // Its stored form reads back.
  std::vector<uint8_t> b = bytes_written([&](FILE* f) { write_stopwords(f, s); });
  // read_stopwords starts at the tag, so the two leading words that file_form adds are not wanted
  // here.
  stopwords* back = read_from_bytes(b, [](FILE* f) { return read_stopwords(f); });
  ASSERT_NE(nullptr, back);
  EXPECT_EQ(1u, is_stopword("the", back, pool.p));
  EXPECT_EQ(0u, is_stopword("a", back, pool.p));
  free_stopwords(back, 0);
  free_stopwords(s, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(Stopwords, ListFileWithNormalizer) {
  scratch_dir dir, tmp;
  scoped_env env("TMPDIR", tmp.path.c_str());
  capture_errors errors;
  pool_holder pool;
  std::string list = dir.path + "/stop.txt";
  // One line ends in CR LF and the others in LF. OF is found below without its CR, so both line
  // ends are accepted.
  ASSERT_TRUE(write_file_text(list, "OF\r\nand\nin\n"));
  // Without a normalizer the words are taken as they are.
  stopwords* plain = build_stopwords(list.c_str(), nullptr);
  ASSERT_NE(nullptr, plain);
  EXPECT_EQ(1u, is_stopword("OF", plain, pool.p));
  EXPECT_EQ(0u, is_stopword("of", plain, pool.p));
  free_stopwords(plain, 0);
  // The normalizer rewrites the list's lines and the tested words; a word it
  // rejects stays as it is.
  fsobject* t = rewriting("OF", "of");
  add_ref_object(t);  // the test's own
  stopwords* s = build_stopwords(list.c_str(), t);
  ASSERT_NE(nullptr, s);
  EXPECT_TRUE(entries_of(tmp.path).empty());
  EXPECT_EQ(1u, is_stopword("of", s, pool.p));   // not rewritten, listed as rewritten
  EXPECT_EQ(1u, is_stopword("OF", s, pool.p));   // rewritten to of
  EXPECT_EQ(1u, is_stopword("and", s, pool.p));  // rejected by the normalizer, listed
  // The normalizer takes O but has no transition for f from state 1, so Of is looked up unchanged,
  // and the list holds only of, and, in.
  EXPECT_EQ(0u, is_stopword("Of", s, pool.p));
  // The list holds its own reference.
  EXPECT_EQ(2u, t->refcount);
  free_stopwords(s, 0);
  // free_stopwords gave back the list's reference; this drops the remaining one, the test's.
  t->releaseFSO(t, 0);
  // A missing list file gives null and no report, as the check on errors after it shows.
  EXPECT_EQ(nullptr, build_stopwords((dir.path + "/missing").c_str(), nullptr));
  EXPECT_TRUE(errors.empty());
}

TEST(Stopwords, StoredFormThroughTheEntryTable) {
  scratch_dir dir;
  capture_errors errors;
  pool_holder pool;
  stopwords* s = build_default_stopwords();
  ASSERT_NE(nullptr, s);
  // A value other than 0, so that a number lost in storing would be noticed.
  s->number = 42;
  add_stopword(s, "of");
  std::string path = dir.path + "/stop.bin";
  ASSERT_TRUE(write_file_text(path, file_form(s)));
  auto load = slot_fn<load_fn>(883);
  auto is = slot_fn<is_fn>(895);
  stopwords* back = load(path.c_str());
  ASSERT_NE(nullptr, back);
  EXPECT_EQ(42u, back->number);
  for (const char* w : {"a", "an", "the", "of"}) EXPECT_EQ(1u, is(w, back, pool.p)) << w;
  EXPECT_EQ(0u, is("off", back, pool.p));
  // Comparing the bytes written again covers every stored member at once.
  EXPECT_EQ(file_form(s), file_form(back));
  slot_fn<free_fn>(890)(back, 0);

  // Stored without added words: adding creates the table.
  hash_string* added = s->added;
  // The table is detached only while the form is written, so that its slot holds the absent
  // marker. It is put back afterwards, because s must still own it when it is freed.
  s->added = nullptr;
  ASSERT_TRUE(write_file_text(path, file_form(s)));
  s->added = added;
  back = load(path.c_str());
  ASSERT_NE(nullptr, back);
  EXPECT_EQ(nullptr, back->added);
  EXPECT_EQ(0u, is("of", back, pool.p));
  add_stopword(back, "of");
  EXPECT_EQ(1u, is("of", back, pool.p));

  // Another owner's release does nothing; a shared list only loses a count.
  back->refcount = 2;
  slot_fn<free_fn>(890)(back, 3);
  EXPECT_EQ(2u, back->refcount);
  slot_fn<free_fn>(890)(back, 0);
  EXPECT_EQ(1u, back->refcount);
  slot_fn<free_fn>(890)(back, 0);
  free_stopwords(s, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(Stopwords, AutomatonOfAnotherFormatAnswersNothing) {
  capture_errors errors;
  pool_holder pool;
  stopwords* s = build_default_stopwords();
  ASSERT_NE(nullptr, s);
  fso_test::letters l;
  fsobject* other = fso_test::words_fso(l.a, {{"a", 1}, {"of", 1}});
  // This reference belongs to the list and is given back by free_stopwords. The old automaton is
  // released before its slot is overwritten, or its reference would be lost.
  add_ref_object(other);
  s->words->releaseFSO(s->words, 0);
  s->words = other;
  add_stopword(s, "of");
  EXPECT_EQ(0u, is_stopword("a", s, pool.p));
  // Even a word in the added table is not found, so the answer for added words depends on the
  // automaton's format as well.
  EXPECT_EQ(0u, is_stopword("of", s, pool.p));
  free_stopwords(s, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(Stopwords, MalformedFiles) {
  scratch_dir dir;
  stopwords* s = build_default_stopwords();
  ASSERT_NE(nullptr, s);
  const std::string good = file_form(s);
  free_stopwords(s, 0);
  // Overwrites four bytes of a good file, low byte first: 77 becomes 4D 00 00 00. The offset must
  // leave four bytes before the end.
  auto with = [&](size_t at, uint32_t v) {
    std::string b = good;
    for (int i = 0; i < 4; i++) b[at + i] = (char)(v >> (8 * i));
    return b;
  };
  struct bad {
    const char* name;
    std::string bytes;
    const char* message;  // %s: the path; null: any report
  };
  // The offsets follow file_form: a cut at 18 falls inside the number (bytes 16 to 19) and one at
  // 40 inside the automaton. The added-words marker is found as the doubled HASH_STRING_TYPE,
  // since the table writes its own type right after the marker. The default list has no
  // normalizer, so the last four bytes are that slot's absent marker, and dropping two of them
  // cuts it in half.
  const bad cases[] = {
      {"empty", "", "%s: incorrect file type (0)"},
      {"file type", with(4, 5), "%s: incorrect file type (5)"},
      {"version", with(12, 2), "Unknown version (2)"},
      {"cut in the number", good.substr(0, 18), "Incorrect file type"},
      {"cut in the automaton", good.substr(0, 40), nullptr},
      {"added-words marker", with(good.find(le32_text(HASH_STRING_TYPE) + le32_text(HASH_STRING_TYPE)), 77),
       "Incorrect file type"},
      {"normalizer marker", with(good.size() - 4, 77), "Incorrect file type"},
      {"cut at the end", good.substr(0, good.size() - 2), "Incorrect file type"},
  };
  std::string path = dir.path + "/bad.bin";
  for (const bad& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(write_file_text(path, c.bytes));
    // Declared inside the loop so that errors[0] is the first report of this case and not of an
    // earlier one.
    capture_errors errors;
    EXPECT_EQ(nullptr, slot_fn<load_fn>(883)(path.c_str()));
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(0u, errors[0].first);
    if (c.message) {
      char expected[512];
      // The path argument is simply ignored by the messages without %s. The expected texts have no
      // line end, although some of the reports are made with one.
      snprintf(expected, sizeof expected, c.message, path.c_str());
      EXPECT_EQ(expected, errors[0].second);
    }
  }
  capture_errors errors;
  std::string missing = dir.path + "/missing";
  EXPECT_EQ(nullptr, load_stopwords(missing.c_str()));
  ASSERT_EQ(1u, errors.size());
  EXPECT_EQ(missing + ": cannot open file", errors[0].second);
}

}  // namespace
