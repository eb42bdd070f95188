/*
 * Exercises classifiers end to end: each is built from text lines or put together by hand,
 * queried, and in several tests queried again after a save and load or after its image is mapped.
 * Many calls go through slot_fn, which fetches a function by its slot number, so those tests cover
 * the numbered entry as well as the function. Reports are collected by capture_errors, and most
 * tests end by checking which were made. The last part sets a lookup memo against plain matching,
 * using memory hooks that make a second classifier land on the addresses of a released one.
 */
#include "termlookup/classifier/classifier.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <set>
#include <vector>

#include "counting_hooks.h"
#include "termlookup/classifier/info_codecs.h"
#include "termlookup/classifier/term_test_util.h"
#include "termlookup/hash_compounds/hash_compounds.h"
#include "termlookup/hash_match/hash_match.h"
#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_lset.h"
#include "containers/hash/hash_string.h"
#include "automata/at_l13/at_l13.h"
#include "automata/at_l13/at_l13_list.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/stream/stream.h"

using namespace term_test;

namespace {

using get_class_fn = uint32_t (*)(const char*, char, classifier*);
using save_fn = int32_t (*)(const char*, classifier*);
using load_fn = classifier* (*)(const char*);
using create_mmap_fn = int32_t (*)(classifier*, const char*, uint64_t*);
using get_mmap_fn = classifier* (*)(const char*);
using percent_fn = uint32_t (*)(uint32_t*, void*, const char*, void*, classifier*, match_offsets*);
using new_offsets_fn = match_offsets* (*)(void);
using free_offsets_fn = void (*)(match_offsets*, int32_t);
using prefix_fn = uint32_t (*)(d_string*, d_string*, const char*, classifier*, match_offsets*);

// 20k lines: repeated terms (the first line wins unless sampling makes the
// later one an exception), long terms sharing their sampled characters, and
// terms with '\c'.
struct fixture {
  // The lines as they go into the information file, with a comma inside a term still written as
  // \c.
  std::vector<std::string> lines;
  // What a lookup should return, keyed by the term as the caller spells it, with a real comma.
  std::map<std::string, std::string> expected;
  // Yields 19,000 distinct terms: 2,000 each of the prefix and comma kinds, 1,000 rep terms on two
  // lines each, and 14,000 t terms. The t numbers do not collide, because 100003 is prime and
  // larger than the count of lines.
  fixture() {
    for (int i = 0; i < 20000; i++) {
      std::string term, info = "info" + std::to_string(i % 997) + (i % 3 ? "" : "|x");
      if (i % 10 == 0)
        term = "prefix" + std::string(1, (char)('a' + i % 26)) + "q" + std::to_string(i);  // shares 'prefix'
      else if (i % 10 == 1)
        term = "comma\\c" + std::to_string(i);
      else if (i % 10 == 2)
        term = "rep" + std::to_string(i / 20);  // each repeated once, with other information
      else
        term = "t" + std::to_string(i * 7919 % 100003);
      lines.push_back(term + "," + info);
      std::string key;
      // Turns \c into a comma, so the line term comma\c1 is looked up as comma,1. The escape keeps
      // the first comma of a line as the end of its term.
      for (size_t k = 0; k < term.size(); k++) {
        if (term[k] == '\\' && k + 1 < term.size() && term[k + 1] == 'c') {
          key += ',';
          k++;
        } else {
          key += term[k];
        }
      }
      // The first line wins; a later differing one becomes the term's exception.
      auto it = expected.find(key);
      if (it == expected.end() || it->second != info) expected[key] = info;
    }
  }
};

// A repeated term's expected information: with three or more differing lines
// only the first exception is accepted, so those terms are left out.
std::map<std::string, int> differing_lines(const fixture& f) {
  // Sets drop equal repeats, so the count is of different informations. Keys keep the \c spelling,
  // which does no harm as the test asks about rep terms, and these have none.
  std::map<std::string, std::set<std::string>> seen;
  std::map<std::string, int> n;
  for (const std::string& l : f.lines) {
    std::string term = l.substr(0, l.find(','));
    seen[term].insert(l.substr(l.find(',') + 1));
  }
  for (auto& [t, infos] : seen) n[t] = (int)infos.size();
  return n;
}

}  // namespace

// One classifier must give the same answers as built, as loaded from its stored form and as mapped
// from its image.
TEST(Classifier, InformationFileLookupsThroughEveryForm) {
  capture_errors errors;
  scratch_dir dir;
  fixture f;
  classifier* c = build(dir, f.lines);
  ASSERT_NE(c, nullptr);
  std::map<std::string, int> differing = differing_lines(f);
  // The form name goes into each failure message. A failing ASSERT leaves just this lambda, so the
  // remaining forms are still checked.
  auto check = [&](classifier* k, const char* form) {
    size_t checked = 0;
    for (auto& [term, info] : f.expected) {
      if (term.rfind("rep", 0) == 0) continue;  // checked below
      ASSERT_EQ(term_test::info(k, term), info) << form << " " << term;
      checked++;
    }
    // Guards against a loop that skipped nearly everything; 18,000 of the terms are not rep terms.
    EXPECT_GT(checked, 15000u);
    // Repeated terms: two differing lines give the later one.
    for (int r = 0; r < 1000; r++) {
      std::string term = "rep" + std::to_string(r);
      if (differing[term] <= 2) {
        EXPECT_EQ(term_test::info(k, term), f.expected[term]) << form << " " << term;
      }
    }
    // Unknown terms matter for a hash that samples characters: it must still compare the term
    // before it answers.
    for (int a = 0; a < 1000; a++) EXPECT_EQ(term_test::info(k, "absent" + std::to_string(a)), "<absent>") << form;
  };
  check(c, "built");
  // Saved (slot 108) and loaded (slot 105).
  std::string saved = dir.file("c.cls");
  EXPECT_EQ(slot_fn<save_fn>(108)(saved.c_str(), c), 0);
  classifier* loaded = slot_fn<load_fn>(105)(saved.c_str());
  ASSERT_NE(loaded, nullptr);
  check(loaded, "loaded");
  // The image file (slot 99) copied elsewhere and mapped (slot 104).
  std::string image = dir.file("c.img");
  uint64_t size = 0;
  EXPECT_EQ(slot_fn<create_mmap_fn>(99)(c, image.c_str(), &size), 1);
  // Mapping a copy shows that the image depends on nothing but its bytes, and the length check
  // below that the reported size is the file's.
  std::string copy = dir.write("copy.img", file_text(image));
  EXPECT_EQ(file_text(copy).size(), size);
  classifier* mapped = slot_fn<get_mmap_fn>(104)(copy.c_str());
  ASSERT_NE(mapped, nullptr);
  EXPECT_EQ(mapped->owner, -1);
  check(mapped, "mapped");
  // Errors: only the repeated terms' refused third lines.
  for (size_t i = 0; i < errors.size(); i++) EXPECT_NE(errors[i].second.find("incompatible"), std::string::npos);
  // A mapped classifier is released under its owner -1, which is the road that unmaps the file and
  // frees the region.
  release(mapped, -1);
  release(loaded);
  release(c);
}

// Each store is placed alone in a classifier, because get_class_classifier stops at the first one
// it finds.
TEST(Classifier, ClassLookupOverEachStore) {
  capture_errors errors;
  scratch_dir dir;
  auto get_class = slot_fn<get_class_fn>(95);
  // String hash: id + 1.
  quiet();
  std::string numbers = dir.write("n.txt", "zero,0\nfive,5\n");
  classifier* s = new_classifier();
  s->strings = build_from_file_huf_hash_string(numbers.c_str(), ',', 0, 1, 1, nullptr);
  // Counts the classifier's own reference, so that releasing the classifier can release the hash.
  // The compound hash and the automaton below are given theirs in the same way.
  s->strings->refcount = 1;
  EXPECT_EQ(get_class("zero", '/', s), 1u);
  EXPECT_EQ(get_class("five", '/', s), 6u);
  EXPECT_EQ(get_class("six", '/', s), 0u);
  release(s);
  // Compound hash, written and read back through a classifier file.
  hash_string* table = new_hash_string(8, 0);
  alph_o* parts = new_alph_o_hash_string(table);
  uint32_t a = add_alph_o(parts, "a"), b = add_alph_o(parts, "b");
  hash_lset* lists = new_hash_lset(8, 64);
  // Each term is a list of part ids closed by QB_LIST_END. The list with nothing before the end
  // stands for the empty term.
  uint32_t ab[] = {a, b, QB_LIST_END}, only_a[] = {a, QB_LIST_END}, none[] = {QB_LIST_END};
  uint32_t values[3];
  // Values are stored under the index that add_set_hash_lset returns, so the test does not depend
  // on the order in which indexes are given out.
  values[add_set_hash_lset(lists, ab)] = 12;
  values[add_set_hash_lset(lists, only_a)] = 7;
  values[add_set_hash_lset(lists, none)] = 3;
  classifier* k = new_classifier();
  k->compounds = (hash_compounds*)alloc_zeroed_mem(sizeof(hash_compounds));
  k->compounds->refcount = 1;
  k->compounds->parts = parts;
  // The compound hash keeps parts by a pointer set by hand, so its reference has to be counted by
  // hand too.
  add_ref_alph_o(parts);
  k->compounds->dynamic = lists;
  lists->refcount = 1;
  k->compounds->value_count = 3;
  k->compounds->values = (uint32_t*)alloc_mem(sizeof values);
  memcpy(k->compounds->values, values, sizeof values);
  std::string path = dir.file("k.cls");
  ASSERT_EQ(slot_fn<save_fn>(108)(path.c_str(), k), 0);
  release(k);
  classifier* back = slot_fn<load_fn>(105)(path.c_str());
  ASSERT_NE(back, nullptr);
  // One separator at the end is ignored, so a/ equals a, but an empty part at the start or in the
  // middle makes the term unknown. The part b exists without being a term of its own, and c is no
  // part at all.
  struct {
    const char* term;
    uint32_t value;
  } cases[] = {{"a/b", 12}, {"a", 7}, {"a/", 7}, {"", 3}, {"a//b", 0}, {"/a", 0}, {"b", 0}, {"a/c", 0}};
  for (auto& c : cases) EXPECT_EQ(get_class(c.term, '/', back), c.value) << c.term;
  release(back);
  // Automaton road with a term of 3,000 bytes.
  at_l13* aut = init_at_l13(10);
  // State 0 has to exist before the paths are added, as both start from it.
  add_state_atl13(aut);
  // Longer than the 2,000 labels of the fixed buffer, so the lookup takes its label array from the
  // heap.
  std::string longterm(3000, 'x');
  add_path_tree_atl13(aut, 0, longterm.c_str(), 42);
  add_path_tree_atl13(aut, 0, "short", 9);
  classifier* f = new_classifier();
  f->automaton = fso_from_at_l13(aut);
  f->automaton->refcount = 1;
  EXPECT_EQ(get_class(longterm.c_str(), '/', f), 42u);
  EXPECT_EQ(get_class("short", '/', f), 9u);
  // These 2,999 bytes follow the stored path but stop one short of its end, so no value may come
  // back.
  EXPECT_EQ(get_class(longterm.substr(1).c_str(), '/', f), 0u);
  release(f);
  // With no store at all the lookup falls through to 0.
  classifier* empty = new_classifier();
  EXPECT_EQ(get_class("x", '/', empty), 0u);
  release(empty);
  // The message after << is evaluated when the check fails, so errors[0] is not read from an empty
  // list.
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

TEST(Classifier, PercentPairsThroughSlot110) {
  capture_errors errors;
  scratch_dir dir;
  quiet();
  // The percent record is set up by hand before the build, as the codec writes the pairs through
  // it. 1023 is the largest value of ten bits, and the ids used here, 12, 17 and 5, stay clear of
  // it.
  info_data_for_percent_cl* pd = (info_data_for_percent_cl*)alloc_zeroed_mem(sizeof(info_data_for_percent_cl));
  pd->end_marker = 1023;
  pd->id_width = 10;
  pd->scratch = new_d_string(100);
  info_codec* codec = new_percent_info_codec();
  codec->data = pd;
  // The record has two holders, the codec here and the classifier further down, and each counts
  // one reference.
  pd->refcount = 1;
  std::string path = dir.write("p.txt", "apple,12-80,17-20\npear,5-150\nnone,\n");
  classifier* c = new_classifier();
  c->strings = build_from_file_huf_hash_string(path.c_str(), ',', 0, 1, 1, codec);
  c->strings->refcount = 1;
  c->percent_info = pd;
  pd->refcount++;
  c->codec = codec;
  codec->refcount = 1;
  std::string saved = dir.file("p.cls");
  ASSERT_EQ(slot_fn<save_fn>(108)(saved.c_str(), c), 0);
  classifier* back = slot_fn<load_fn>(105)(saved.c_str());
  // Released before the lookups, so the answers can come from nothing but what was written and
  // read back.
  release(c);
  ASSERT_NE(back, nullptr);
  match_offsets* holder = slot_fn<new_offsets_fn>(94)();
  uint32_t out[8] = {0};
  auto pairs = slot_fn<percent_fn>(110);
  EXPECT_EQ(pairs(out, nullptr, "apple", nullptr, back, holder), 2u);
  EXPECT_EQ(std::vector<uint32_t>(out, out + 4), (std::vector<uint32_t>{12, 80, 17, 20}));
  EXPECT_EQ(pairs(out, nullptr, "pear", nullptr, back, holder), 1u);
  // The file says 150 for pear, and the percentage comes back limited to 100.
  EXPECT_EQ(out[1], 100u);
  // A known term without pairs and, on the next line, an unknown term both give 0. The second call
  // also passes no holder, which the lookup allows.
  EXPECT_EQ(pairs(out, nullptr, "none", nullptr, back, holder), 0u);
  EXPECT_EQ(pairs(out, nullptr, "plum", nullptr, back, nullptr), 0u);
  // The holder's owner key is 0, so 0 must be passed for it to be freed.
  slot_fn<free_offsets_fn>(100)(holder, 0);
  release(back);
  EXPECT_TRUE(errors.empty());
}

TEST(Classifier, PathPrefix) {
  capture_errors errors;
  scratch_dir dir;
  classifier* c = build(dir, {"a/b,AB", "x/y/z,XYZ"}, 1);
  ASSERT_NE(c, nullptr);
  auto prefix = slot_fn<prefix_fn>(109);
  d_string_holder p, i;
  // Both a//b/c and a/b/c match a/b and cut 4 bytes of their own text, hence a//b and a/b/. In
  // x/y/z,rest the last part is z,rest, so x/y/z does not match; with /w in between it does. b/a
  // has the parts in the wrong order, and a is a single part.
  struct {
    const char* path;
    uint32_t found;
    const char* prefix;
    const char* info;
  } cases[] = {{"a//b/c", 1, "a//b", "AB"}, {"a/b/c", 1, "a/b/", "AB"}, {"a/b", 1, "a/b", "AB"},
               {"x/y/z,rest", 0, "", ""}, {"x/y/z/w,rest", 1, "x/y/z/", "XYZ"}, {"b/a", 0, "", ""}, {"a", 0, "", ""}};
  for (auto& k : cases) {
    // A path without a match leaves both outputs alone, so text from the case before would
    // otherwise remain and spoil the comparison with empty strings.
    clear_d_string(p.s);
    clear_d_string(i.s);
    EXPECT_EQ(prefix(p.s, i.s, k.path, c, nullptr), k.found) << k.path;
    EXPECT_EQ(p.text(), k.prefix) << k.path;
    EXPECT_EQ(i.text(), k.info) << k.path;
  }
  release(c);
  EXPECT_TRUE(errors.empty());
}

TEST(Classifier, MalformedFilesAndImages) {
  capture_errors errors;
  scratch_dir dir;
  classifier* c = build(dir, {"a,1", "b,2"});
  ASSERT_NE(c, nullptr);
  // The stored form without the leading file word 106, so word 0 is the type word and word 1 the
  // version.
  std::vector<uint8_t> good = bytes_written([&](FILE* f) { write_classifier(f, c); });
  struct {
    const char* what;
    size_t word;
    uint32_t value;
    const char* message;
  } words[] = {{"tag", 0, 1, "incorrect file type (1)"}, {"version", 1, 7, "Unknown file version."},
               {"version 0", 1, 0, "Unknown file version."}};
  for (auto& w : words) {
    std::vector<uint8_t> b = good;
    put_word(b, 4 * w.word, w.value);
    errors.clear();
    EXPECT_EQ(read_from_bytes(b, read_classifier), nullptr) << w.what;
    ASSERT_EQ(errors.size(), 1u) << w.what;
    EXPECT_EQ(errors[0].second, w.message);
  }
  // 12 bytes end after three whole words, 30 bytes end inside a word, and the last cut drops 5
  // bytes from the tail. Each must give null and at least one report.
  for (size_t cut : {size_t(12), size_t(30), good.size() / 2, good.size() - 5}) {
    errors.clear();
    EXPECT_EQ(read_from_bytes(std::vector<uint8_t>(good.begin(), good.begin() + cut), read_classifier), nullptr) << cut;
    EXPECT_FALSE(errors.empty()) << cut;
  }
  // Files: missing, another type.
  errors.clear();
  EXPECT_EQ(load_classifier(dir.file("missing").c_str()), nullptr);
  // The first word is 106 as in a classifier file, so it is the second word, 1, that gets refused.
  // The length 8 is given because the text contains zero bytes.
  std::string other = dir.write("other", std::string("\x6a\0\0\0\x01\0\0\0", 8));
  EXPECT_EQ(load_classifier(other.c_str()), nullptr);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].second, "Cannot open " + dir.file("missing") + ".");
  EXPECT_EQ(errors[1].second, "Unknown file type in " + other + ".");
  // A mapped image whose pointer leaves the file.
  std::string image = dir.file("c.img");
  ASSERT_EQ(create_mmapfile_classifier(c, image.c_str(), nullptr), 1);
  std::string bytes = file_text(image);
  // Byte 48 is where the record keeps its strings pointer. Adding twice the file's size moves it
  // past the end of the mapping, whatever address the image was built at.
  uint64_t strings;
  memcpy(&strings, bytes.data() + 48, 8);
  strings += bytes.size() * 2;
  memcpy(&bytes[48], &strings, 8);
  std::string bad = dir.write("bad.img", bytes);
  errors.clear();
  EXPECT_EQ(get_mmap_classifier_with_plmr(bad.c_str()), nullptr);
  // One report in all: the rebuild says its line once, and the loader puts the file's name in
  // front.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, bad + ": Incorrect file type.");
  errors.clear();
  EXPECT_EQ(get_mmap_classifier_with_plmr(dir.file("missing").c_str()), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, dir.file("missing") + ": cannot open file");
  errors.clear();
  EXPECT_EQ(scan_info_in_filename_for_string(dir.file("missing").c_str(), '/', ',', 0), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "Unable to open " + dir.file("missing") + ".");
  release(c);
}

TEST(Classifier, StringInformationRebuiltInARegionLeavesNothingOnTheHeap) {
  capture_errors errors;
  // Information without a code: nothing in the record shows where it lies,
  // yet a region rebuild must put it there and its release leave it.
  info_data_for_string* d = new_info_data_for_string(nullptr);
  ASSERT_NE(d, nullptr);
  // Whole 64-bit words, with the size rounded up, keep the image on a multiple of 8; 13 bytes
  // would take two words.
  std::vector<uint64_t> image((get_serialized_size_info_data_for_string(d) + 7) / 8);
  serialize_info_data_for_string(image.data(), d);
  // Let go before the counting starts, so the count below covers the rebuild alone.
  release_info_data_for_string(d, 0);
  const char* at = (const char*)image.data();
  image_range range{at, at + image.size() * 8};
  for (bool in_region : {true, false}) {
    SCOPED_TRACE(in_region);
    // Installed before the region is made, so the region's own memory is counted and has to be
    // gone at the end as well.
    counting_hooks_scope hooks;
    plmr* region = in_region ? new_plmr(4096) : nullptr;
    // The move has distance 0 because the image still lies where it was serialized.
    info_data_for_string* r = offset_pointers_in_range_info_data_for_string(
        (const info_data_for_string*)image.data(), image_move{0, 1}, region, range);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->code, nullptr);
    // A region-held rebuild goes with its region: a classifier rebuilt in one
    // releases none of its parts.
    if (region) {
      free_plmr(region);
    } else {
      release_info_data_for_string(r, -1);
    }
    EXPECT_EQ(counting_hooks::live, 0);
  }
}

namespace {

// The matches of text with the lookups kept in memo (the caller's epoch 0).
std::vector<phrase> kept_matches(classifier* c, hash_match_memo* memo, const char* text, uint32_t mode) {
  // Has to come before the matching: the memo is told the current epochs first, so that answers
  // kept under older ones are not used. The addresses it files answers under cannot show that a
  // classifier was replaced.
  keep_epochs_hash_match_memo(memo, 0, epoch_hash_match());
  int_array* pairs = new_int_array(16);
  int_array* offsets = new_int_array(16);
  d_string_holder out;
  uint32_t n = match_info_strings_memo_classifier(pairs, offsets, out.s, text, (uint32_t)strlen(text), '/', c, mode,
                                                  1, nullptr, memo);
  std::vector<phrase> v = phrases_of(pairs, offsets, out.s, n);
  free_array(pairs);
  free_array(offsets);
  return v;
}

// Memory hooks that serve every allocation from one arena while a build runs,
// from its start each time: two builds of the same shape then make their
// classifier, match hash, string hash and information decoder at the same
// addresses. Arena blocks are never freed.
constexpr uint64_t ARENA_BYTES = (uint64_t)16 << 20;
alignas(16) unsigned char arena[ARENA_BYTES];
// Bytes handed out so far. Blocks are taken one after another, so equal sequences of requests get
// equal addresses.
uint64_t arena_used = 0;
bool arena_on = false;
bool in_arena(const void* p) { return p >= (const void*)arena && p < (const void*)(arena + ARENA_BYTES); }
void* arena_alloc(uint64_t n) {
  if (!arena_on) return malloc(n);
  // Each block has 16 bytes in front for its size, and its body is rounded up to 16, which keeps
  // the blocks aligned: a request for 20 takes 16 + 32 = 48.
  uint64_t need = 16 + ((n + 15) & ~(uint64_t)15);
  if (arena_used + need > ARENA_BYTES) return nullptr;
  unsigned char* p = arena + arena_used;
  arena_used += need;
  memcpy(p, &n, sizeof n);
  return p + 16;
}
void* arena_realloc(void* p, uint64_t n) {
  // A pointer from outside the arena, null included, belongs to the ordinary heap and stays there.
  if (!in_arena(p)) return realloc(p, n);
  uint64_t old;
  memcpy(&old, (unsigned char*)p - 16, sizeof old);
  // An arena block may be resized after its build has ended, so the arena is switched on for this
  // one request and then put back as it was. The old block stays intact, and the smaller of the
  // two sizes is copied.
  bool was = arena_on;
  arena_on = true;
  void* q = arena_alloc(n);
  arena_on = was;
  if (q) memcpy(q, p, old < n ? old : n);
  return q;
}
void arena_free(void* p) {
  // Arena blocks are left alone, since free must not be given an address that malloc did not
  // return.
  if (!in_arena(p)) free(p);
}
// Starting again at 0 overwrites whatever the previous build put in the arena, so the classifier
// made there must have been released first.
classifier* build_in_arena(const scratch_dir& dir, const std::vector<std::string>& lines) {
  arena_used = 0;
  arena_on = true;
  classifier* c = build(dir, lines, 1);
  arena_on = false;
  return c;
}

}  // namespace

// Lookups kept across texts answer as the classifier itself does, in every
// mode, from the first text on and again from the kept answers; a classifier
// made where a released one was (its match hash, string hash and information
// decoder at the same addresses too) is answered from its own terms.
TEST(Classifier, KeptLookupsAnswerAsTheClassifierAndNeverOutliveIt) {
  capture_errors errors;
  scratch_dir dir;
  hash_match_memo* memo = new_hash_match_memo();
  ASSERT_NE(memo, nullptr);
  // Unknown parts around known ones, a phrase next to the single parts it contains, a repeated
  // part, an empty text and a lone separator.
  const char* texts[] = {"/!!/apple/pear/tree/kiwi/!!/", "pear/tree/apple", "kiwi/kiwi/fig", "", "/"};
  set_hooks_mem(arena_alloc, arena_realloc, arena_free);
  {
    classifier* a = build_in_arena(dir, {"apple,1", "pear/tree,2", "pear,3", "kiwi,4"});
    ASSERT_NE(a, nullptr);
    // The addresses are noted while a is alive, to be compared with those of b after a is gone.
    void* a_parts[] = {a->match, a->match->strings, a->string_info};
    // Another classifier answered through the same memo in turn keeps its own answers.
    classifier* other = build(dir, {"apple,9", "kiwi,8"}, 1);
    ASSERT_NE(other, nullptr);
    // The first pass fills the memo and the second is answered from it. Taking a and other in turn
    // over the same texts shows that their answers, 1 and 9 for apple, are kept apart.
    for (int pass = 0; pass < 2; pass++)
      for (const char* t : texts)
        for (uint32_t mode = 0; mode < 4; mode++) {
          EXPECT_EQ(kept_matches(a, memo, t, mode), matches(a, t, mode)) << t << " mode " << mode;
          EXPECT_EQ(kept_matches(other, memo, t, mode), matches(other, t, mode)) << t << " mode " << mode;
        }
    release(other);
    // Leaves an answer for apple in the memo right before the release, which b must not be given.
    EXPECT_EQ(kept_matches(a, memo, "apple", 0), (std::vector<phrase>{{0, 0, 0, 5, "1"}}));
    release(a);
    // The same lines in another order, with the information moved about: the
    // same allocations, and other answers.
    classifier* b = build_in_arena(dir, {"kiwi,1", "pear,2", "pear/tree,3", "apple,4"});
    ASSERT_NE(b, nullptr);
    // Without equal addresses the rest would prove nothing: these four pointers are what the memo
    // files answers under, so an answer left from a would fit b as well.
    ASSERT_EQ((void*)b, (void*)a);
    void* b_parts[] = {b->match, b->match->strings, b->string_info};
    ASSERT_EQ(std::vector<void*>(a_parts, a_parts + 3), std::vector<void*>(b_parts, b_parts + 3));
    // The very first question to b is the one last kept for a; 4 shows that it came from b's own
    // terms, where a had 1.
    EXPECT_EQ(kept_matches(b, memo, "apple", 0), (std::vector<phrase>{{0, 0, 0, 5, "4"}}));
    for (const char* t : texts)
      for (uint32_t mode = 0; mode < 4; mode++)
        EXPECT_EQ(kept_matches(b, memo, t, mode), matches(b, t, mode)) << t << " mode " << mode;
    release(b);
  }
  // Comes after both arena classifiers are released, because their blocks may be given to no other
  // free than arena_free.
  reset_hooks_mem();
  free_hash_match_memo(memo);
  EXPECT_TRUE(errors.empty());
}
