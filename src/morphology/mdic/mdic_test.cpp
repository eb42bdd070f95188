// Morphology dictionaries: the code-table compiler, the lookups through the
// entry table, every stored version, the extended mode, typed analyzers, the
// scratch pool and malformed stored forms.
#include "morphology/mdic/mdic.h"

#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "at_l13_words.h"
#include "counting_hooks.h"
#include "entry_fixture.h"
#include "termlookup/classifier/classifier.h"
#include "containers/alphabet/alph_o.h"
#include "containers/alphabet/hash_alph.h"
#include "automata/at_l13/at_l13.h"
#include "automata/at_lt44/at_lt44.h"
#include "tokenizers/case/accentuated_char.h"
#include "tokenizers/case/case_semantic.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "morphology/analyzers/mdic_o_test_util.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/shared/shared_bodies.h"
#include "base/stream/stream.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"
#include "threads.h"

namespace {

using word_codes = std::map<std::string, uint32_t>;

// A byte automaton giving each word the value 1 + its code.
fsobject* word_automaton(const word_codes& words) {
  at_l13* a = init_at_l13(64);
  // The shift by one keeps value 0 free, because the lookups read 0 as "no code" and subtract one
  // from the rest: code 0 is stored as 1, code 4 as 5.
  for (const auto& [w, code] : words) add_word_at_l13(a, w, code + 1);
  return fso_from_at_l13(a);
}

// A dictionary over words with the code table compiled from cod (header lines included).
mdic* dictionary(const word_codes& words, const std::string& cod) {
  FILE* f = stream_with_text(cod);
  // The automaton is handed over without a reference of the test's own; the dictionary takes one
  // and drops it when freed. The stream stays the caller's to close.
  mdic* d = new_from_cod_mdic(word_automaton(words), f, nullptr);
  fclose(f);
  return d;
}

// Owns a dictionary for the test's scope.
struct dic_holder {
  mdic* d;
  explicit dic_holder(mdic* dic) : d(dic) {}
  ~dic_holder() { free_mdic(d, 0); }
  // A copied holder would free the same dictionary a second time at the end of its scope.
  dic_holder(const dic_holder&) = delete;
  dic_holder& operator=(const dic_holder&) = delete;
};

// Key 0 in the destructor matches the owner a new pool starts with; another key would leave the
// pool allocated.
struct pool_holder {
  mrph_scratch_pool* p = new_mrph_scratch_pool();
  ~pool_holder() { free_mrph_scratch_pool(p, 0); }
};

// The number is the line of SAMPLE_COD that applies to the word. The map keeps the words sorted,
// so loops over it visit them in one fixed order, on which the answer lists of the tests rely.
const word_codes SAMPLE_WORDS = {{"running", 0}, {"walking", 1}, {"empty", 2}, {"went", 3}, {"walked", 4}};
// Two header lines, the number of codes and a text buffer size, precede one line per code. In an
// item the digits say how many letters to remove and the rest is appended: "3s:N" turns "walking"
// into "walks:N". The empty third code line gives "empty" a code without analyses.
const std::string SAMPLE_COD = "5\n200\n4:V\n3:V,3,3s:N\n\n4go:V,4go:N,4went:V\n2:V,2:VB\n";

// Returns an empty string for a count of 0, so text left in the output by a failed lookup cannot
// reach a comparison. The count itself goes to n when asked for.
std::string lookup(mdic* d, const std::string& word, uint32_t* n = nullptr) {
  d_string_holder out;
  uint32_t count = lookup_mdic(out.s, word.c_str(), d);
  if (n) *n = count;
  return count ? out.text() : std::string();
}

using lookup_fn = uint32_t (*)(d_string*, const char*, mdic*);
using tagged_fn = uint32_t (*)(d_string*, const char*, mdic*, mrph_scratch_pool*);
using forms_fn = uint32_t (*)(d_string*, const char*, mdic*, char, d_string*);
using str_fn = uint32_t (*)(char*, uint32_t, const char*, mdic*);
using isin_fn = uint32_t (*)(const char*, mdic*);
using load_fn = mdic* (*)(const char*);
using load_into_fn = uint32_t (*)(mdic*, const char*);
using free_fn = void (*)(mdic*, int32_t);
using new_pool_fn = mrph_scratch_pool* (*)();
using free_pool_fn = void (*)(mrph_scratch_pool*, int32_t);
using give_back_fn = uint32_t (*)(void*, void*);

}  // namespace

// The compiler splits a code line in two: the leading digits of the items go to removal_counts,
// while the remaining text is stored with its commas and a closing NUL.
TEST(MorphologyDictionary, CompilesCodeLines) {
  capture_errors errors;
  FILE* f = stream_with_text("1\n20\n3ing,2e:V\n");
  morpho_dic* t = compile_cod(f);
  fclose(f);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->count, 1u);
  EXPECT_EQ(t->removal_size, 2u);
  EXPECT_EQ(t->removal_counts[0], 3);
  EXPECT_EQ(t->removal_counts[1], 2);
  // The explicit length 8 covers the seven characters of "ing,e:V" and the NUL, which a plain C
  // string comparison would not see.
  EXPECT_EQ(std::string(t->ending_text, t->ending_size), std::string("ing,e:V\0", 8));
  EXPECT_EQ(t->separator, ',');
  EXPECT_EQ(t->prefix_flag, 0u);
  release_morpho_dic(t, 0);

  // A buffer size below what the lines need: the table grows.
  f = stream_with_text("2\n1\n12abcdefgh:X,3ijklmnop:Y\n0qrstuvwxyz:Z\n");
  // The announced size is 1, but the first line alone stores 21 characters and a NUL. The removal
  // count 12 also has two digits, so it must be read as one number.
  t = compile_cod(f);
  fclose(f);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(std::string(t->ending_text + t->ending_offsets[1]), "qrstuvwxyz:Z");
  // The two items of the first line take counts 0 and 1, so the second code starts at index 2.
  EXPECT_EQ(t->removal_index[1], 2u);
  EXPECT_EQ(t->removal_counts[1], 3);
  release_morpho_dic(t, 0);
  EXPECT_TRUE(errors.empty());

  // Fewer code lines than announced: a warning, the lines read kept.
  f = stream_with_text("3\n100\n1a\n");
  t = compile_cod(f);
  fclose(f);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->count, 1u);
  release_morpho_dic(t, 0);
  ASSERT_EQ(errors.size(), 1u);
  // A captured message is a pair of level and text. Level 1 stands here for the warning; the
  // failures checked further down carry level 0.
  EXPECT_EQ(errors[0], std::make_pair(1u, std::string("The input file has fewer lines than is specified in its header")));

  // Without two header lines there is no table and no message.
  errors.clear();
  f = stream_with_text("3\n");
  EXPECT_EQ(compile_cod(f), nullptr);
  fclose(f);
  EXPECT_TRUE(errors.empty());
}

TEST(MorphologyDictionary, LookupsThroughTheEntryTable) {
  capture_errors errors;
  dic_holder h(dictionary(SAMPLE_WORDS, SAMPLE_COD));
  ASSERT_NE(h.d, nullptr);
  // The functions are fetched from the entry table by slot number and cast to the given type. The
  // type must match the function behind the slot, since the cast checks nothing at run time.
  auto lookup_slot = slot_fn<lookup_fn>(868);
  d_string_holder out;
  struct row {
    const char* word;
    uint32_t n;
    const char* analyses;
  };
  // The rows cover one analysis, several, a code with an empty line, a word whose items replace it
  // entirely ("went" loses all four letters and gains "go"), and a word that is not stored.
  for (const row& r : std::vector<row>{{"running", 1, "run:V"},
                                       {"walking", 3, "walk:V,walk,walks:N"},
                                       {"empty", 0, ""},
                                       {"went", 3, "go:V,go:N,went:V"},
                                       {"unknown", 0, ""}}) {
    // The output is filled beforehand because an unknown word returns before the output is
    // touched, so "kept" must survive. "empty" does have a code, so its output is rewritten to
    // nothing although its count is 0 too.
    set_d_string(out.s, "kept");
    uint32_t n = lookup_slot(out.s, r.word, h.d);
    EXPECT_EQ(n, r.n) << r.word;
    if (n) {
      EXPECT_EQ(out.text(), r.analyses) << r.word;
    }
    if (!strcmp(r.word, "unknown")) {
      EXPECT_EQ(out.text(), "kept");
    }
  }

  d_string_holder scratch;
  auto forms = slot_fn<forms_fn>(871);
  auto tags = slot_fn<forms_fn>(872);
  // The analyses are go:V, go:N and went:V. The form "go" is appended once, which makes two forms,
  // and the separator follows the last one as well.
  EXPECT_EQ(forms(out.s, "went", h.d, '|', scratch.s), 2u);
  EXPECT_EQ(out.text(), "go|went|");
  // The tag lookup returns the number of analyses, 3, and not the number of distinct tags, of
  // which "V|N|" holds two.
  EXPECT_EQ(tags(out.s, "went", h.d, '|', scratch.s), 3u);
  EXPECT_EQ(out.text(), "V|N|");
  EXPECT_EQ(forms(out.s, "nothing", h.d, '|', scratch.s), 0u);

  pool_holder pool;
  auto tagged = slot_fn<tagged_fn>(867);
  // The query's part from the colon on must equal the whole tail of an analysis. "walked" has
  // walk:V and walk:VB, so ":V" selects only the first, although it is also the beginning of
  // ":VB".
  EXPECT_EQ(tagged(out.s, "walked:V", h.d, pool.p), 1u);
  EXPECT_EQ(out.text(), "walk");
  EXPECT_EQ(tagged(out.s, "walked:VB", h.d, pool.p), 1u);
  set_d_string(out.s, "kept");
  // A query without a colon is turned down before the output is reset.
  EXPECT_EQ(tagged(out.s, "walked", h.d, pool.p), 0u);
  EXPECT_EQ(out.text(), "kept");

  // The caller's buffer: exactly enough, one byte short, size 0.
  auto str = slot_fn<str_fn>(891);
  char buf[32];
  // "run:V" takes five bytes and the NUL a sixth. With size 5 only four characters fit, so the
  // copy stops after the colon and the count becomes 0.
  EXPECT_EQ(str(buf, 6, "running", h.d), 1u);
  EXPECT_STREQ(buf, "run:V");
  EXPECT_EQ(str(buf, 5, "running", h.d), 0u);
  EXPECT_STREQ(buf, "run:");  // terminated where it stood
  memset(buf, 'x', sizeof buf);
  // Size 0 leaves no room even for a NUL, so the buffer must stay as it was.
  EXPECT_EQ(str(buf, 0, "running", h.d), 0u);
  EXPECT_EQ(buf[0], 'x');
  EXPECT_EQ(str(buf, sizeof buf, "walking", h.d), 3u);
  EXPECT_STREQ(buf, "walk:V,walk,walks:N");
  // The full text has 19 characters and needs 20 bytes. At size 19 only the last letter fails to
  // fit, yet the result is 0 and not the number of complete analyses.
  EXPECT_EQ(str(buf, 19, "walking", h.d), 0u);

  auto isin = slot_fn<isin_fn>(894);
  EXPECT_EQ(isin("went", h.d), 1u);
  // "wen" is a beginning of a stored word but does not end in a final state, so it is not
  // accepted.
  EXPECT_EQ(isin("wen", h.d), 0u);

  d_string_holder root;
  // The result counts all analyses of the word, while the output receives only the form of the
  // first, cut at its colon.
  EXPECT_EQ(get_first_root_mdic(root.s, "walking", h.d), 3u);
  EXPECT_EQ(root.text(), "walk");
  // This variant stops after the first form, so it returns 1 for a word with three analyses and
  // writes no tag.
  EXPECT_EQ(lookup_word_nogermanic_mdic_words_only(root.s, "went", h.d, 0), 1u);
  EXPECT_EQ(root.text(), "go");
  // No "!" part: the member request makes the ordinary lookup.
  EXPECT_EQ(lookup_word_nogermanic_mdic(root.s, "running", h.d, 1), 1u);
  EXPECT_EQ(root.text(), "run:V");
  EXPECT_TRUE(errors.empty());
}

TEST(MorphologyDictionary, RemovalBeyondTheWordIsReported) {
  capture_errors errors;
  // The code removes five letters from a word of two. Both lookups must notice this before
  // computing the remaining length, which would wrap around in unsigned arithmetic.
  dic_holder h(dictionary({{"ab", 0}}, "1\n10\n5x:N\n"));
  d_string_holder out;
  EXPECT_EQ(lookup_mdic(out.s, "ab", h.d), 0u);
  char buf[16];
  EXPECT_EQ(lookup_word_str_mdic(buf, sizeof buf, "ab", h.d), 0u);
  // Each of the two lookups reports once. The expected text has no newline at its end, although
  // the report's format does.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("The word \"ab\" is shorter than the number of letters to remove (5)")));
}

TEST(MorphologyDictionary, RewriteAndInformationFilesThroughTheEntryTable) {
  capture_errors errors;
  scratch_dir dir;
  dic_holder h(dictionary(SAMPLE_WORDS, SAMPLE_COD));
  // A transducer rewriting "RUNNING" to "running", letter by letter.
  fso_test::letters l;
  alph_o* alphs[2] = {l.a, l.a};
  fsobject* t = new_fso_from_alphs(2, alphs, 1);
  const std::string from = "RUNNING", to = "running";
  // Seven letters need eight states, 0 to 7, because transition i leads from state i to state i +
  // 1.
  for (size_t i = 0; i <= from.size(); i++) t->addState(t);
  for (size_t i = 0; i < from.size(); i++) {
    // The first label is the letter read and the second the letter written; the byte values serve
    // as symbol numbers, for example 82 for "R" and 114 for "r".
    uint32_t labels[2] = {(uint8_t)from[i], (uint8_t)to[i]};
    t->addTrans(t, (uint32_t)i, labels, (uint32_t)i + 1);
  }
  // Only the last state is final, so a word that leaves the path or ends early has no rewriting.
  t->setStateType(t, (uint32_t)from.size(), 1);
  std::string path = dir.path + "/rewrite.fso";
  save_fso(path.c_str(), t);
  t->releaseFSO(t, 0);

  auto load_rewrite = slot_fn<load_into_fn>(885);
  // A failed load returns 0 and leaves the dictionary without a normalizer. What it reported is
  // not examined here, so the list is cleared before the successful load.
  EXPECT_EQ(load_rewrite(h.d, (dir.path + "/missing.fso").c_str()), 0u);
  EXPECT_EQ(h.d->normalizer, nullptr);
  errors.clear();
  EXPECT_EQ(load_rewrite(h.d, path.c_str()), 1u);
  ASSERT_NE(h.d->normalizer, nullptr);

  pool_holder pool;
  auto rewrite = slot_fn<tagged_fn>(870);
  d_string_holder out;
  // The plain lookup of "RUNNING" finds nothing, and only then is the word rewritten and looked up
  // again. "RUNNINX" fails at its last letter, so no second lookup takes place.
  EXPECT_EQ(rewrite(out.s, "RUNNING", h.d, pool.p), 1u);
  EXPECT_EQ(out.text(), "run:V");
  EXPECT_EQ(rewrite(out.s, "RUNNINX", h.d, pool.p), 0u);
  // The transducer has no path for "went". The three analyses come from the first lookup, which
  // shows that a direct hit needs no rewriting.
  EXPECT_EQ(rewrite(out.s, "went", h.d, pool.p), 3u);

  // The information file replaces the second expansion classifier.
  std::string info = dir.path + "/info.txt";
  ASSERT_TRUE(write_file_text(info, "haus,house\nbaum,tree\n"));
  auto load_info = slot_fn<load_into_fn>(886);
  EXPECT_EQ(load_info(h.d, info.c_str()), 1u);
  classifier* first = h.d->expansion2;
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(write_file_text(info, "haus,home\n"));
  EXPECT_EQ(load_info(h.d, info.c_str()), 1u);
  ASSERT_NE(h.d->expansion2, nullptr);
  // Only the old address is compared; the old classifier must not be read after it has been
  // replaced.
  EXPECT_NE(h.d->expansion2, first);
  d_string_holder value;
  // The same key gave "house" in the first file, so "home" shows that the new lines replace the
  // old ones and are not merged with them.
  EXPECT_EQ(get_info_string_classifier(value.s, "haus", nullptr, h.d->expansion2), 1u);
  EXPECT_EQ(value.text(), "home");
  EXPECT_TRUE(errors.empty());
  // A missing information file is a failure; the classifier in place stays.
  classifier* kept = h.d->expansion2;
  std::string missing = dir.path + "/missing.txt";
  EXPECT_EQ(load_info(h.d, missing.c_str()), 0u);
  EXPECT_EQ(h.d->expansion2, kept);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, "Unable to open " + missing + "."));
}

namespace {

// The words of a dictionary file: an unchecked word, 90532, then write_mdic.
std::vector<uint8_t> dictionary_file(mdic* d, int32_t date) {
  // The target date is global state that the writers consult. It is set back to 0 before
  // returning, or later writes in the same process would choose an old layout.
  set_compatibility_date(date);
  std::vector<uint8_t> bytes = le_words({7, MDIC_TAG});
  std::vector<uint8_t> body = bytes_written([&](FILE* f) { write_mdic(f, d); });
  set_compatibility_date(0);
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

// The index counts four-byte words, lowest byte first, and the vector must reach byte 4 * i + 3.
uint32_t word_at(const std::vector<uint8_t>& b, size_t i) {
  return (uint32_t)b[4 * i] | ((uint32_t)b[4 * i + 1] << 8) | ((uint32_t)b[4 * i + 2] << 16) |
         ((uint32_t)b[4 * i + 3] << 24);
}

std::string file_of(const scratch_dir& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
  std::string path = dir.path + "/" + name;
  // Building the string from a pair of iterators keeps zero bytes, at which a C string would end.
  write_file_text(path, std::string(bytes.begin(), bytes.end()));
  return path;
}

// Every lookup answer of the sample words.
std::vector<std::string> sample_answers(mdic* d) {
  // The answers follow the sorted order of the sample words, so two such lists can be compared
  // position by position.
  std::vector<std::string> out;
  for (const auto& [w, code] : SAMPLE_WORDS) out.push_back(lookup(d, w));
  return out;
}

classifier* info_classifier(const scratch_dir& dir, const std::string& lines) {
  std::string path = dir.path + "/c.txt";
  write_file_text(path, lines);
  classifier* c = scan_info_in_filename_for_string(path.c_str(), '/', ',', 0);
  // The dictionary that receives the classifier drops one reference when it is freed; this is that
  // reference.
  add_ref_object(c);
  return c;
}

}  // namespace

TEST(MorphologyDictionary, VersionsByTargetDate) {
  capture_errors errors;
  scratch_dir dir;
  dic_holder h(dictionary(SAMPLE_WORDS, SAMPLE_COD));
  // An arbitrary value that the loaded dictionary must show again, whichever layout was written.
  h.d->header_word = 4242;
  std::vector<std::string> expected = sample_answers(h.d);
  auto load = slot_fn<load_fn>(881);
  auto free_slot = slot_fn<free_fn>(887);
  struct row {
    int32_t date;
    uint32_t version;
  };
  // The dates 20030312 and 20030313 pin one boundary to the day, 7 before it and 8 from it on.
  // Date 0 sets no target, and these members then need no more than version 8.
  for (const row& r : std::vector<row>{{0, 8}, {20030312, 7}, {20030313, 8}, {20050126, 9}, {20051011, 9},
                                       {20060101, 10}, {20090514, 11}}) {
    std::vector<uint8_t> bytes = dictionary_file(h.d, r.date);
    // Words 0 and 1 are put in front by dictionary_file. The body starts at word 2 with the tag
    // once more, which places the version at word 3.
    EXPECT_EQ(word_at(bytes, 2), MDIC_TAG);
    EXPECT_EQ(word_at(bytes, 3), r.version) << r.date;
    mdic* back = load(file_of(dir, "d.mdic", bytes).c_str());
    ASSERT_NE(back, nullptr) << r.date;
    // A loaded dictionary comes without a holder, and a single free call is enough to release it.
    EXPECT_EQ(back->refcount, 0u);
    EXPECT_EQ(back->header_word, 4242u);
    // An older layout may store less, but the answers to the sample words must not change.
    EXPECT_EQ(sample_answers(back), expected) << r.date;
    free_slot(back, 0);
  }

  // The code table follows the same dates.
  for (auto [date, version] : std::vector<std::pair<int32_t, uint32_t>>{{20030312, 2}, {20030313, 3}, {0, 3}}) {
    set_compatibility_date(date);
    std::vector<uint8_t> t = bytes_written([&](FILE* f) { write_morpho_dic(f, h.d->codes); });
    set_compatibility_date(0);
    // The code table is written here without a dictionary around it, so its own tag is word 0 and
    // its version word 1.
    EXPECT_EQ(word_at(t, 0), MORPHO_DIC_TAG);
    EXPECT_EQ(word_at(t, 1), version);
  }

  // Newest layout by members: a transducer gives 9, a first expansion classifier 10.
  fso_test::letters l;
  h.d->normalizer = fso_test::words_fso(l.a, {{"x", 1}});
  // Members set by hand need the reference that free_mdic later drops.
  add_ref_object(h.d->normalizer);
  EXPECT_EQ(word_at(dictionary_file(h.d, 0), 3), 9u);
  h.d->expansion1 = info_classifier(dir, "a,b\n");
  std::vector<uint8_t> v10 = dictionary_file(h.d, 0);
  EXPECT_EQ(word_at(v10, 3), 10u);
  mdic* back = load(file_of(dir, "d10.mdic", v10).c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_NE(back->expansion1, nullptr);
  EXPECT_NE(back->normalizer, nullptr);
  // No second expansion classifier was set, and reading must give null for it and still find the
  // members stored around it.
  EXPECT_EQ(back->expansion2, nullptr);
  EXPECT_EQ(sample_answers(back), expected);
  free_mdic(back, 0);
  EXPECT_TRUE(errors.empty());
}

namespace {

// The FSO stream and code-table stream of the sample dictionary.
std::vector<uint8_t> sample_parts(mdic* d) {
  // The automaton stream followed by the code table is the common core of the hand-built layouts
  // below; the tests put different headers in front of it.
  std::vector<uint8_t> out = bytes_written([&](FILE* f) { d->words->write(d->words, f); });
  std::vector<uint8_t> t = bytes_written([&](FILE* f) { write_morpho_dic(f, d->codes); });
  out.insert(out.end(), t.begin(), t.end());
  return out;
}

mdic* read_dic(const std::vector<uint8_t>& bytes) {
  // These bytes begin at the dictionary's tag, unlike those of dictionary_file, which have two
  // file words before it.
  return read_from_bytes(bytes, [](FILE* f) { return read_mdic(f); });
}

}  // namespace

TEST(MorphologyDictionary, OldLayoutsAndSlotWords) {
  capture_errors errors;
  dic_holder h(dictionary(SAMPLE_WORDS, SAMPLE_COD));
  std::vector<uint8_t> parts = sample_parts(h.d);
  std::vector<std::string> expected = sample_answers(h.d);

  // Version 2 goes from the version word straight to the automaton and stores no character map, so
  // char_map must stay null.
  std::vector<uint8_t> v2 = le_words({MDIC_TAG, 2});
  v2.insert(v2.end(), parts.begin(), parts.end());
  mdic* d = read_dic(v2);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->char_map, nullptr);
  EXPECT_EQ(sample_answers(d), expected);
  free_mdic(d, 0);

  // Version 3 adds two words before the automaton, read as header_word (99) and compound_switch
  // (1). The reader supplies a map that lowers ASCII letters and leaves byte 0xC4 as it is.
  std::vector<uint8_t> v3 = le_words({MDIC_TAG, 3, 99, 1});
  v3.insert(v3.end(), parts.begin(), parts.end());
  d = read_dic(v3);
  ASSERT_NE(d, nullptr);
  ASSERT_NE(d->char_map, nullptr);
  EXPECT_EQ(d->char_map['A'], 'a');
  EXPECT_EQ(d->char_map['a'], 'a');
  EXPECT_EQ(d->char_map[0xC4], 0xC4);
  EXPECT_EQ(d->header_word, 99u);
  EXPECT_EQ(d->compound_switch, 1u);
  free_mdic(d, 0);

  // Version 6: classifier slots holding 0 and 100000000 read as absent, and the
  // next member follows directly.
  std::vector<uint8_t> v6 = le_words({MDIC_TAG, 6, 0, 0});
  v6.insert(v6.end(), parts.begin(), parts.end());
  std::vector<uint8_t> map(256);
  for (int i = 0; i < 256; i++) map[i] = (uint8_t)i;
  // An entry that no lower-casing would produce shows that the stored map is used and not a
  // built-in one.
  map['X'] = 'q';
  v6.insert(v6.end(), map.begin(), map.end());
  append_le_words(v6, {0, QB_ABSENT});
  d = read_dic(v6);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->expansion2, nullptr);
  EXPECT_EQ(d->prefix2, nullptr);
  EXPECT_EQ(d->char_map['X'], 'q');
  free_mdic(d, 0);
  EXPECT_TRUE(errors.empty());

  // A dictionary held twice: one release leaves it usable.
  mdic* held = read_dic(v3);
  // With two holders the first free call only counts down to 1, and the second one releases the
  // dictionary.
  held->refcount = 2;
  free_mdic(held, 0);
  EXPECT_EQ(held->refcount, 1u);
  EXPECT_EQ(sample_answers(held), expected);
  free_mdic(held, 0);
}

TEST(MorphologyDictionary, MemberPartBehindExclamationMark) {
  capture_errors errors;
  // The code lines have no digits, so nothing is removed and an analysis is the queried word with
  // its tag. The entry reached can therefore be told from the tag alone.
  dic_holder h(dictionary({{"haus", 0}, {"!haus", 1}}, "2\n20\n:N\n:M\n"));
  d_string_holder out;
  // The member flag is derived only when a dictionary is read.
  EXPECT_EQ(lookup_word_nogermanic_mdic(out.s, "haus", h.d, 1), 1u);
  EXPECT_EQ(out.text(), "haus:N");
  std::vector<uint8_t> bytes = bytes_written([&](FILE* f) { write_mdic(f, h.d); });
  mdic* d = read_dic(bytes);
  ASSERT_NE(d, nullptr);
  // Reading found the "!" entry and set the flag together with the state from which member lookups
  // start.
  EXPECT_EQ(d->member_flag, 1u);
  // The search starts behind the "!", so "haus" reaches the entry stored as "!haus" with code 1.
  // The output is built from the queried word, so no "!" appears in it.
  EXPECT_EQ(lookup_word_nogermanic_mdic(out.s, "haus", d, 1), 1u);
  EXPECT_EQ(out.text(), "haus:M");
  EXPECT_EQ(lookup_word_nogermanic_mdic(out.s, "haus", d, 0), 1u);
  EXPECT_EQ(out.text(), "haus:N");
  free_mdic(d, 0);
  EXPECT_TRUE(errors.empty());
}

namespace {

// A version-3 code table in its stored form, its codes given item by item.
struct cod_spec {
  std::vector<std::string> endings;   // items joined by ','
  // One list per code with one count per item of its ending, in the same order.
  std::vector<std::vector<uint8_t>> removals;
  std::vector<std::string> prefixes;  // one per code
  std::vector<std::vector<uint8_t>> fronts;
  std::vector<std::string> changes;   // one per code
};

// Builds the stored bytes by hand, so the reader is tested against a fixed layout and not against
// the project's own writer. The order is endings, removal counts, optional prefixes with front
// counts, optional changes, and the separator.
std::vector<uint8_t> stored_v3(const cod_spec& s) {
  uint32_t n = (uint32_t)s.endings.size();
  std::vector<uint8_t> b = le_words({MORPHO_DIC_TAG, 3, n});
  // Writes the offsets, then the total size, then the texts with their NULs: "en:V" and "s:N" give
  // offsets 0 and 5 and size 9.
  auto texts = [&](const std::vector<std::string>& items) {
    std::string text;
    std::vector<uint32_t> offsets;
    for (const auto& t : items) {
      offsets.push_back((uint32_t)text.size());
      text += t;
      text.push_back('\0');
    }
    append_bytes(b, le_words(offsets).data(), offsets.size() * 4);
    append_le_words(b, {(uint32_t)text.size()});
    append_bytes(b, text.data(), text.size());
  };
  // Writes for each code the index of its first count, then the number of counts, then the counts:
  // {1}, {0, 0}, {0} give indexes 0, 1, 3 and size 4.
  auto counts = [&](const std::vector<std::vector<uint8_t>>& per_code) {
    std::vector<uint32_t> index;
    std::vector<uint8_t> all;
    for (const auto& c : per_code) {
      index.push_back((uint32_t)all.size());
      all.insert(all.end(), c.begin(), c.end());
    }
    append_bytes(b, le_words(index).data(), index.size() * 4);
    append_le_words(b, {(uint32_t)all.size()});
    append_bytes(b, all.data(), all.size());
  };
  texts(s.endings);
  counts(s.removals);
  // A word of 0 or 1 says whether the optional part follows. The changes below are announced in
  // the same way.
  append_le_words(b, {s.prefixes.empty() ? 0u : 1u});
  if (!s.prefixes.empty()) {
    texts(s.prefixes);
    counts(s.fronts);
  }
  append_le_words(b, {s.changes.empty() ? 0u : 1u});
  if (!s.changes.empty()) texts(s.changes);
  append_le_words(b, {','});
  return b;
}

morpho_dic* read_table(const std::vector<uint8_t>& bytes) {
  return read_from_bytes(bytes, [](FILE* f) { return read_morpho_dic(f); });
}

// Position i of each row belongs to code i. Code 1 has two items in all five rows: "ge" goes
// before the first analysis only, and the letter changes are "A" and "1A". Code 5 removes five
// letters and is meant for a word that is too short.
const cod_spec EXTENDED = {
    {"en:V", "er:N,:N", "s:N", "s:N", "s:N", "x:N"},
    {{1}, {0, 0}, {0}, {0}, {0}, {5}},
    {"", "ge,", "", "", "", ""},
    {{2}, {0, 0}, {0}, {0}, {0}, {0}},
    {"", "A,1A", "2A", "1AA", "B", ""},
};

}  // namespace

TEST(MorphologyDictionary, ExtendedModeWithPrefixesAndLetterChanges) {
  capture_errors errors;
  mdic* d = new_mdic();
  d->words = word_automaton({{"gesagt", 0}, {"mann", 1}, {"banana", 2}, {"cabana", 3}, {"bob", 4}, {"ab", 5}});
  add_ref_object(d->words);
  d->codes = read_table(stored_v3(EXTENDED));
  ASSERT_NE(d->codes, nullptr);
  // A part is applied only when both the dictionary and the code table have its flag, and the
  // table got its own from the stored bytes.
  d->prefix_flag = 1;
  d->change_flag = 1;
  d->base_letters = (uint8_t*)alloc_zeroed_mem(256);
  // The change letter "A" replaces an "a". All other entries stay 0, so a change to "B" finds no
  // base letter and leaves the word alone.
  d->base_letters['A'] = 'a';
  dic_holder h(d);
  struct row {
    const char* word;
    uint32_t n;
    const char* analyses;
  };
  // In "cabanas" the change "1AA" first skips the a at index 1 and replaces the one at 3. The
  // search goes on from index 4 and replaces the a at 5. For "gesagt" dropping two letters in
  // front and one behind leaves "sag", to which "en:V" is added.
  for (const row& r : std::vector<row>{
           {"gesagt", 1, "sagen:V"},            // front count 2, one letter removed
           {"mann", 2, "gemAnner:N,mann:N"},    // prefix; second change finds too few a's
           {"banana", 1, "bananAs:N"},          // two a's skipped
           {"cabana", 1, "cabAnAs:N"},          // the second change goes on after the first
           {"bob", 1, "bobs:N"},                // base letter 0: nothing changes
       }) {
    uint32_t n = 0;
    EXPECT_EQ(lookup(d, r.word, &n), r.analyses) << r.word;
    EXPECT_EQ(n, r.n) << r.word;
  }
  EXPECT_TRUE(errors.empty());
  // Starting from 7 makes sure that the 0 comes from the lookup.
  uint32_t n = 7;
  lookup(d, "ab", &n);
  EXPECT_EQ(n, 0u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "The word \"ab\" is shorter than the number of letters to remove (5)");

  // Stored with the flags and the base-letter table, read back alike.
  errors.clear();
  std::vector<uint8_t> bytes = bytes_written([&](FILE* f) { write_mdic(f, d); });
  mdic* back = read_dic(bytes);
  ASSERT_NE(back, nullptr);
  ASSERT_NE(back->base_letters, nullptr);
  // "cabana" needs the table's changes, the dictionary's flag and the base letters at once, so
  // losing one of them in storage would alter this answer.
  EXPECT_EQ(lookup(back, "cabana"), "cabAnAs:N");
  free_mdic(back, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(MorphologyDictionary, Latin1DictionarySpeaksUtf8) {
  capture_errors errors;
  // The stored words and endings are Latin-1, one byte per letter, while queries and answers are
  // UTF-8. The literals are split after the escapes because a following "b" or "e" would be read
  // as another hexadecimal digit.
  dic_holder h(dictionary({{"\xFC" "ber", 0}, {"gr\xFC\xDF" "e", 1}}, "2\n30\n:P\n1\xDF:N\n"));
  h.d->latin1_flag = 1;
  EXPECT_EQ(lookup(h.d, "\xC3\xBC" "ber"), "\xC3\xBC" "ber:P");
  // The code removes the final "e" and appends byte 0xDF, which becomes the two bytes C3 9F on the
  // way out.
  EXPECT_EQ(lookup(h.d, "gr\xC3\xBC\xC3\x9F" "e"), "gr\xC3\xBC\xC3\x9F\xC3\x9F:N");
  // A word of 100 bytes reaches the limit of the local buffer and is refused before the search. At
  // 99 bytes the word is searched and simply not found.
  std::string long_word(100, 'a');
  uint32_t n = 9;
  EXPECT_EQ(lookup(h.d, long_word, &n), "");
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(lookup(h.d, std::string(99, 'a')), "");
  // A long output goes through the heap buffer.
  dic_holder big(dictionary({{"\xFC", 0}}, "1\n500\n" + std::string(400, '\xE9') + ":X\n"));
  // The Latin-1 answer has 1 + 400 + 2 = 403 bytes, which is over the limit of 300 for the local
  // buffer. In UTF-8 it grows to 804 bytes.
  big.d->latin1_flag = 1;
  std::string expected = "\xC3\xBC";
  for (int i = 0; i < 400; i++) expected += "\xC3\xA9";
  EXPECT_EQ(lookup(big.d, "\xC3\xBC"), expected + ":X");
  EXPECT_TRUE(errors.empty());
}

TEST(MorphologyDictionary, TypedAnalyzerDictionary) {
  capture_errors errors;
  mdic_test::body analyzer = mdic_test::seg_body(mdic_test::undo_seg_spec(0));
  // In this layout the word after the version says that a typed analyzer follows in place of an
  // automaton and a code table.
  std::vector<uint8_t> bytes = le_words({MDIC_TAG, 11, 1});
  bytes.insert(bytes.end(), analyzer.bytes.begin(), analyzer.bytes.end());
  mdic* d = read_dic(bytes);
  ASSERT_NE(d, nullptr);
  dic_holder h(d);
  EXPECT_EQ(d->analyzer_flag, 1u);
  d_string_holder out;
  auto lookup_slot = slot_fn<lookup_fn>(868);
  uint32_t n = lookup_slot(out.s, "undo", d);
  EXPECT_EQ(n, (uint32_t)mdic_test::analyze(d->analyzer, "undo").size());
  // Without this check two empty results would agree and the comparison below would prove nothing.
  ASSERT_GT(n, 0u);
  // Rebuilds the expected answer from the analyzer's own results: lemma and information joined by
  // a colon, the pairs by commas.
  std::string joined;
  for (const auto& [lemma, info] : mdic_test::analyze(d->analyzer, "undo"))
    joined += (joined.empty() ? "" : ",") + lemma + ":" + info;
  EXPECT_EQ(out.text(), joined);
  // The acceptance test and the buffer lookup work on the automaton and code table only, so they
  // return 0 even for a word the analyzer knows.
  EXPECT_EQ(slot_fn<isin_fn>(894)("undo", d), 0u);
  char buf[64];
  EXPECT_EQ(lookup_word_str_mdic(buf, sizeof buf, "undo", d), 0u);

  // Written as version 11 whatever the target date.
  set_compatibility_date(20050126);
  std::vector<uint8_t> again = bytes_written([&](FILE* f) { write_mdic(f, d); });
  set_compatibility_date(0);
  EXPECT_EQ(word_at(again, 1), 11u);
  mdic* reread = read_dic(again);
  ASSERT_NE(reread, nullptr);
  EXPECT_EQ(lookup(reread, "undo"), out.text());
  free_mdic(reread, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(MorphologyDictionary, ScratchPoolTakesAndGiveBacks) {
  capture_errors errors;
  auto new_pool = slot_fn<new_pool_fn>(861);
  auto free_pool = slot_fn<free_pool_fn>(877);
  auto give_back = slot_fn<give_back_fn>(373);
  mrph_scratch_pool* p = new_pool();
  ASSERT_NE(p, nullptr);
  int_array* a = take_int_array_mrph_scratch_pool(p);
  int_array* b = take_int_array_mrph_scratch_pool(p);
  EXPECT_NE(a, b);
  // This array belongs to the test, which frees it itself after the pool has declined it.
  int_array* foreign = new_int_array(4);
  give_back(p, foreign);  // not there: nothing changes
  int_array* c = take_int_array_mrph_scratch_pool(p);
  // Both earlier arrays are still lent, so the pool has to provide a third.
  EXPECT_NE(c, a);
  EXPECT_NE(c, b);
  free_array(foreign);
  give_back(p, b);
  // Only b is idle at this point, so the next take must return it and not allocate another.
  EXPECT_EQ(take_int_array_mrph_scratch_pool(p), b);
  d_string* s1 = get_tmp_d_string(p);
  d_string* s2 = get_tmp_d_string(p);
  EXPECT_NE(s1, s2);
  release_tmp_d_string(p, s1);
  EXPECT_EQ(get_tmp_d_string(p), s1);

  // Alphabet copies: a retaken copy holds only the source's symbols.
  fso_test::letters l;
  alph_o* copy = take_hash_alph_mrph_scratch_pool(p, l.a);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->type, (uint32_t)ALPH_HASH_ALPHABET);
  uint32_t base = copy->size(copy);
  uint32_t id = copy->add(copy, "added-symbol");
  // Symbol numbers are dense, so an added symbol gets the former size as its number.
  EXPECT_EQ(id, base);
  EXPECT_NE(take_hash_alph_mrph_scratch_pool(p, l.a), copy);  // in use: another copy
  release_hash_alph_mrph_scratch_pool(p, copy);
  release_hash_alph_mrph_scratch_pool(p, l.a);  // not a copy: ignored
  // The second copy is still lent, which leaves the first as the only idle one for this source.
  // Taking it again resets it, so the added symbol is gone and the size is back to base.
  EXPECT_EQ(take_hash_alph_mrph_scratch_pool(p, l.a), copy);
  EXPECT_EQ(copy->find(copy, "added-symbol", nullptr), QB_ABSENT);
  EXPECT_EQ(copy->size(copy), base);

  // The search heap is made once.
  auto compare = [](const void*, const void*) -> int32_t { return 0; };
  record_heap* heap = search_heap_mrph_scratch_pool(p, compare);
  ASSERT_NE(heap, nullptr);
  // The second call must hand out the existing heap; a new one would orphan the first.
  EXPECT_EQ(search_heap_mrph_scratch_pool(p, compare), heap);

  // Another owner key leaves the pool alone.
  free_pool(p, 7);
  EXPECT_EQ(take_int_array_mrph_scratch_pool(p) != nullptr, true);
  free_pool(p, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(MorphologyDictionary, WarmLookupsAllocateNothing) {
  capture_errors errors;
  dic_holder h(dictionary(SAMPLE_WORDS, SAMPLE_COD));
  dic_holder latin1(dictionary({{"gr\xFC\xDF" "e", 0}}, "1\n30\n1\xDF:N\n"));
  latin1.d->latin1_flag = 1;
  pool_holder pool;
  // The outputs start with room for 200 bytes, more than the answers below need.
  d_string_holder out(200), scratch(200);
  auto run = [&] {
    // The sum gives the lambda a result that depends on the lookups; the test itself does not
    // check it.
    uint32_t total = 0;
    for (int i = 0; i < 1000; i++) {
      // The Latin-1 answer stays below 300 bytes, so its conversion uses the local buffer and not
      // the heap.
      total += lookup_mdic(out.s, "gr\xC3\xBC\xC3\x9F" "e", latin1.d);
      total += lookup_mdic(out.s, "walking", h.d);
      total += lookup_mdic(out.s, "nothing", h.d);
      total += lookup_rewrite_mdic(out.s, "went", h.d, pool.p);
      total += lookup_tagged_forms_mdic(out.s, "walked:V", h.d, pool.p);
      total += lookup_forms_mdic(out.s, "went", h.d, '|', scratch.s);
      total += lookup_tags_mdic(out.s, "went", h.d, '|', scratch.s);
    }
    return total;
  };
  // The first pass lets the pool create its strings and the outputs reach their final size.
  // Counting starts after it, so only the steady state is measured.
  run();
  counting_hooks_scope counting;
  uint64_t before = counting_hooks::calls();
  run();
  EXPECT_EQ(counting_hooks::calls(), before);
  EXPECT_TRUE(errors.empty());
}

namespace {

// The threads share one job. They only read the dictionary and the expected answers; the one field
// they write is atomic.
struct thread_job {
  mdic* d;
  std::vector<std::string> expected;
  std::atomic<int> mismatches{0};
};

void* lookup_thread(void* arg) {
  thread_job* job = (thread_job*)arg;
  // Pool and output belong to the thread, because takes and give-backs change the pool without a
  // lock. Only the dictionary is shared.
  mrph_scratch_pool* p = new_mrph_scratch_pool();
  d_string* out = new_d_string(100);
  for (int round = 0; round < 200; round++) {
    size_t i = 0;
    for (const auto& [w, code] : SAMPLE_WORDS) {
      uint32_t n = lookup_rewrite_mdic(out, w.c_str(), job->d, p);
      std::string got = n ? std::string(out->buf, out->len) : std::string();
      // The index follows the sorted order of the sample words, the order in which sample_answers
      // filled the list.
      if (got != job->expected[i++]) job->mismatches++;
    }
  }
  free_d_string(out);
  free_mrph_scratch_pool(p, 0);
  return nullptr;
}

}  // namespace

TEST(MorphologyDictionary, ThreadsShareOneDictionary) {
  capture_errors errors;
  dic_holder h(dictionary(SAMPLE_WORDS, SAMPLE_COD));
  thread_job job;
  job.d = h.d;
  // The expected answers are computed before a thread starts. Four threads with 200 rounds of five
  // words then make 4000 comparisons.
  job.expected = sample_answers(h.d);
  run_threads(4, lookup_thread, &job);
  EXPECT_EQ(job.mismatches.load(), 0);
  EXPECT_TRUE(errors.empty());
}

TEST(MorphologyDictionary, MalformedCodeTables) {
  capture_errors errors;
  std::vector<uint8_t> good = stored_v3(EXTENDED);
  // The unchanged bytes must be readable, or the failures below could have another cause than the
  // damage.
  morpho_dic* t = read_table(good);
  ASSERT_NE(t, nullptr);
  release_morpho_dic(t, 0);
  // The tag and version fill bytes 0 to 7. The count is at 8, six offsets start at 12, the text
  // size is at 36 and the text at 40.
  size_t n_at = 8;                    // the code count
  size_t first_offset = 12;           // ending offset of code 0
  size_t text_size_at = 12 + 6 * 4;   // the ending text size
  // The explicit length 29 keeps the embedded NULs; it also makes 29 the first offset outside the
  // text, which a row below uses.
  std::string ending_text = std::string("en:V\0er:N,:N\0s:N\0s:N\0s:N\0x:N\0", 29);
  size_t text_at = text_size_at + 4;
  size_t removal_index_at = text_at + ending_text.size();
  // Overwrites one word, lowest byte first, in a fresh copy, so a row contains a single defect.
  auto patched = [&](size_t at, uint32_t w) {
    std::vector<uint8_t> b = good;
    for (int i = 0; i < 4; i++) b[at + i] = (uint8_t)(w >> (8 * i));
    return b;
  };
  std::vector<uint8_t> no_nul = good;
  // The byte before the removal indexes is the NUL of the last ending; without it that text would
  // run on past its block.
  no_nul[removal_index_at - 1] = 'x';
  struct row {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  std::vector<row> rows = {
      {"version 4", patched(4, 4), "Unknown version (4)"},
      {"huge count", patched(n_at, 0x80000000u), "Incorrect file type"},
      {"offset past text", patched(first_offset, 29), "Incorrect file type"},
      {"text without NUL", no_nul, "Incorrect file type"},
      {"removal index past counts", patched(removal_index_at + 4, 6), "Incorrect file type"},
      {"huge text size", patched(text_size_at, 0xFFFFFFF0u), "Incorrect file type"},
  };
  // The cuts start at 8, where tag and version are complete. A step of 3 also ends the data in the
  // middle of words.
  for (size_t cut = 8; cut < good.size(); cut += 3)
    rows.push_back({"cut", std::vector<uint8_t>(good.begin(), good.begin() + cut), "Incorrect file type"});
  for (const row& r : rows) {
    errors.clear();
    EXPECT_EQ(read_table(r.bytes), nullptr) << r.name;
    // A damaged table must give exactly one message, so the reader may not report the same failure
    // again on its way out.
    ASSERT_EQ(errors.size(), 1u) << r.name;
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string(r.message))) << r.name;
  }
}

TEST(MorphologyDictionary, MalformedDictionaries) {
  capture_errors errors;
  scratch_dir dir;
  dic_holder h(dictionary(SAMPLE_WORDS, SAMPLE_COD));
  fso_test::letters l;
  // A normalizer and base letters are added so that the stored form has more parts in which a cut
  // can fall.
  h.d->normalizer = fso_test::words_fso(l.a, {{"x", 1}});
  add_ref_object(h.d->normalizer);
  h.d->base_letters = (uint8_t*)alloc_zeroed_mem(256);
  std::vector<uint8_t> good = bytes_written([&](FILE* f) { write_mdic(f, h.d); });
  mdic* d = read_dic(good);
  ASSERT_NE(d, nullptr);
  free_mdic(d, 0);
  ASSERT_TRUE(errors.empty());

  std::vector<uint8_t> v12 = good;
  // Byte 4 is the lowest byte of the version word, which follows the four-byte tag.
  v12[4] = 12;
  EXPECT_EQ(read_dic(v12), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Unknown version (12)")));
  // Every cut body fails with a report and leaks nothing.
  for (size_t cut = 0; cut < good.size(); cut++) {
    errors.clear();
    EXPECT_EQ(read_dic(std::vector<uint8_t>(good.begin(), good.begin() + cut)), nullptr) << cut;
    EXPECT_FALSE(errors.empty()) << cut;
  }

  auto load = slot_fn<load_fn>(881);
  errors.clear();
  std::string missing = dir.path + "/missing.mdic";
  EXPECT_EQ(load(missing.c_str()), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, missing + ": cannot open file"));
  errors.clear();
  // The first word is not checked, so the loader must stop at the second and name the value 1234
  // it found there.
  std::string wrong = file_of(dir, "wrong.mdic", le_words({1, 1234, 5}));
  EXPECT_EQ(load(wrong.c_str()), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, wrong + ": incorrect file type (1234)"));
}

TEST(MorphologyDictionary, CharacterMapFromCaseSemantics) {
  capture_errors errors;
  FILE* letters_text = stream_with_text("Aa \xC4\xE4\n");
  // The struct is zeroed and only the letter table is set, which is all this test provides for the
  // map.
  case_semantic cs{};
  cs.letters = build_accentuated_char(letters_text);
  fclose(letters_text);
  ASSERT_NE(cs.letters, nullptr);
  FILE* cod = stream_with_text("1\n10\n:N\n");
  mdic* d = new_from_cod_mdic(word_automaton({{"a", 0}}), cod, &cs);
  fclose(cod);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->char_map['A'], 'a');
  // The pair comes from the letter text, so the map also covers bytes outside ASCII, unlike the
  // one supplied for stored version 3.
  EXPECT_EQ(d->char_map[0xC4], 0xE4);
  EXPECT_EQ(d->char_map['a'], 'a');
  EXPECT_EQ(d->char_map['Z'], 'Z');  // not among the letters: itself
  // The automaton came without a reference, so a count of 1 means that the dictionary alone holds
  // it.
  EXPECT_EQ(d->words->refcount, 1u);
  free_mdic(d, 0);
  // The dictionary has been freed by now and the letters are still the test's to free: building
  // the map did not take them over.
  free_accentuated_char(cs.letters, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(MorphologyDictionary, ScratchPoolAutomataAndTables) {
  capture_errors errors;
  pool_holder pool;
  fso_test::letters l;
  fsobject* f1 = take_fso_mrph_scratch_pool(pool.p, 1, &l.a);
  fsobject* f2 = take_fso_mrph_scratch_pool(pool.p, 1, &l.a);
  ASSERT_NE(f1, nullptr);
  EXPECT_NE(f1, f2);
  // The added state lets the check after the next take show that a reused automaton comes back
  // empty.
  f1->addState(f1);
  release_fso_mrph_scratch_pool(pool.p, f1);
  // f2 is still lent, so the automaton just given back is the one idle candidate.
  EXPECT_EQ(take_fso_mrph_scratch_pool(pool.p, 1, &l.a), f1);
  EXPECT_EQ(f1->nb_states, 0u);

  at_lt44* a1 = take_at_lt14_mrph_scratch_pool(pool.p, l.a);
  at_lt44* a2 = take_at_lt14_mrph_scratch_pool(pool.p, l.a);
  ASSERT_NE(a1, nullptr);
  EXPECT_NE(a1, a2);
  release_at_lt14_mrph_scratch_pool(pool.p, a2);
  EXPECT_EQ(take_at_lt14_mrph_scratch_pool(pool.p, l.a), a2);

  hash_lset* t = take_hash_lset_mrph_scratch_pool(pool.p);
  ASSERT_NE(t, nullptr);
  // The table taken here is deliberately not given back, which leaves t as the only idle one after
  // its release.
  EXPECT_NE(take_hash_lset_mrph_scratch_pool(pool.p), t);
  release_hash_lset_mrph_scratch_pool(pool.p, t);
  EXPECT_EQ(take_hash_lset_mrph_scratch_pool(pool.p), t);
  ptr_array* p1 = take_ptr_array_mrph_scratch_pool(pool.p);
  release_ptr_array_mrph_scratch_pool(pool.p, p1);
  EXPECT_EQ(take_ptr_array_mrph_scratch_pool(pool.p), p1);
  EXPECT_TRUE(errors.empty());
}

TEST(MorphologyDictionary, WordsWhoseCodeTheTableLacks) {
  capture_errors errors;
  // Two codes announced, one line given: the second word's code is missing.
  dic_holder h(dictionary({{"one", 0}, {"two", 1}, {"three", 7}}, "2\n10\n:A\n"));
  ASSERT_EQ(h.d->codes->count, 1u);
  // Drops the warning about the missing code line, so the last check sees only what the lookups
  // report.
  errors.clear();
  EXPECT_EQ(lookup(h.d, "one"), "one:A");
  d_string_holder out;
  char buf[16];
  // "two" has code 1 and "three" code 7, while the table holds one code. Both lie outside it and
  // count as not found, without a message.
  for (const char* w : {"two", "three"}) {
    EXPECT_EQ(lookup_mdic(out.s, w, h.d), 0u) << w;
    EXPECT_EQ(lookup_word_str_mdic(buf, sizeof buf, w, h.d), 0u) << w;
    // Acceptance asks the automaton alone, so a word whose code the table lacks still belongs to
    // the dictionary.
    EXPECT_EQ(isin_mdic(w, h.d), 1u) << w;
  }
  EXPECT_TRUE(errors.empty());
}
