/*
 * Checks thread_speller bundles from loading to correction: stored streams, the file kinds, mapped
 * images, and the corrections found for short texts. The corrector fixture turns a text into
 * tokens, runs correct_tokens_thread_speller and gathers its parallel output arrays into
 * correction records that the tests compare. The image tests lay out a bundle with all five
 * members in a buffer, write it to a file and expect the mapped bundle to answer as the live one
 * does. They then spoil addresses or cut the file and expect a refusal with a report.
 */
#include "spelling/speller/thread_speller.h"

#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "termlookup/classifier/classifier.h"
#include "termlookup/huf_hash_string/huf_hash_string.h"
#include "automata/fsobject/fso_scratch_pool.h"
#include "tokenizers/sentence/token_list.h"
#include "spelling/cspeller/cspeller.h"
#include "spelling/speller/speller.h"
#include "spelling/speller/speller_word_tkzo.h"
#include "spelling/speller/thread_speller_kit.h"
#include "base/array/array_2d.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "hash_string_layout.h"
#include "spelling/thsrs_speller/thsrs_speller.h"
#include "thesaurus/thesaurus/thesaurus.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

using thread_kit::bundle_spec;

std::string as_text(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// A file of two header words, the second kind, then body.
std::string file_of(uint32_t kind, const std::vector<uint8_t>& body) {
  // The loader does not compare the first word, so 7 is an arbitrary value. The body still begins
  // with its own tag, which makes the kind appear twice in a row.
  std::vector<uint8_t> out;
  spell_kit::append_words(out, {7, kind});
  out.insert(out.end(), body.begin(), body.end());
  return as_text(out);
}

// The kit speller's default words and those of english() lack "cspword", so a bundle that accepts
// it has used its context speller.
std::vector<uint8_t> cspeller_stored() { return spell_kit::cspeller_bytes({{"cspword"}}); }

// One correction as read back from the outputs.
struct correction {
  int32_t first, last, start, end;
  std::vector<std::string> alternatives;
  std::vector<float> costs;
};

// Holds the output arrays, the pool and the token list, all reused from run to run, so a test can
// also show that an earlier run leaves no trace in a later one. The token list is freed before the
// tokenizer because freeing it takes that tokenizer.
struct corrector {
  int_array *token_spans = new_int_array(4), *byte_spans = new_int_array(4), *counts = new_int_array(4),
            *firsts = new_int_array(4), *offsets = new_int_array(4);
  d_string_holder texts;
  array_2d* costs = new_array_2d(10);
  fso_scratch_pool* pool = new_fso_scratch_pool();
  tokenizer_o* tokenizer = spell_kit::kit_tokenizer("[A-Za-z0-9]");
  token_list* tokens = new_token_list();
  ~corrector() {
    for (int_array* a : {token_spans, byte_spans, counts, firsts, offsets}) free_array(a);
    free_float_array_2d(costs);
    release_fso_scratch_pool(pool, 0);
    free_token_list(tokens, tokenizer, 0);
    free_tokenizer_o(tokenizer, 0);
  }
  std::vector<correction> run(thread_speller* ts, thread_speller_work* work, const std::string& input,
                              uint32_t min_length = 2, uint32_t keep_context = 0, uint32_t check_none = 0) {
    // The corrector takes a writable buffer, so it gets a copy ending in NUL; the comparison after
    // the call shows that the copy was not written.
    std::vector<char> text(input.begin(), input.end());
    text.push_back(0);
    fill_token_list(tokens, text.data(), tokenizer);
    // Costs are cleared before each run, so an alternative for which no cost is written reads back
    // as 0. Several tests rely on that to recognise corrections that did not come from the
    // speller.
    clear_float_array_2d(costs);
    uint32_t n = correct_tokens_thread_speller(token_spans, byte_spans, counts, firsts, offsets, texts.s, costs,
                                               tokens, text.data(), ts, min_length, keep_context, check_none, pool,
                                               work, nullptr);
    EXPECT_EQ(std::string(text.data()), input);
    std::vector<correction> out;
    for (uint32_t c = 0; c < n; c++) {
      // Spans are stored in pairs: correction 1 has its values at 2 and 3 of each span array.
      correction k{get_int_array(token_spans, 2 * c), get_int_array(token_spans, 2 * c + 1),
                   get_int_array(byte_spans, 2 * c), get_int_array(byte_spans, 2 * c + 1), {}, {}};
      // firsts gives the place in offsets where the alternatives of this correction begin; each
      // offset there is a byte position in the shared text buffer.
      int32_t first = get_int_array(firsts, c);
      for (int32_t a = 0; a < get_int_array(counts, c); a++) {
        k.alternatives.push_back(texts.s->buf + get_int_array(offsets, (uint32_t)(first + a)));
        k.costs.push_back(get_float_array_2d(costs, (uint32_t)k.first, (uint32_t)a));
      }
      // An end mark follows the last alternative: with first 0 and count 2 it stands at offsets 2.
      EXPECT_EQ(get_int_array(offsets, (uint32_t)(first + get_int_array(counts, c))), (int32_t)QB_LIST_END);
      out.push_back(k);
    }
    return out;
  }
};

// Lets alternatives of equal cost be compared without fixing the order in which the speller
// returns them.
std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// The words are chosen for pairs at one edit: "hav" becomes "have" by an insertion or "hat" by a
// substitution, and "drem" becomes "dream" or "dram" in the same way.
bundle_spec english() {
  bundle_spec b;
  b.words = {"I", "have", "hat", "a", "dream", "dram", "hello"};
  b.accents = false;
  b.threshold = 0.5f;  // the cost-1 suggestions only
  return b;
}

}  // namespace

TEST(ThreadSpeller, StreamAndFileKinds) {
  capture_errors errors;
  scratch_dir dir;
  std::vector<uint8_t> sp = thread_kit::speller_stored(bundle_spec{}), cs = cspeller_stored();
  // A stream holds the bundle body alone, without the two header words that file_of puts before
  // it.
  thread_speller* both =
      spell_kit::read_bytes_with(thread_kit::bundle_stored(sp, cs), [](FILE* f) { return read_thread_speller(f); });
  ASSERT_NE(both, nullptr);
  EXPECT_NE(both->sp, nullptr);
  EXPECT_NE(both->cs, nullptr);
  // One word from each member shows that either of them is enough to accept a word.
  EXPECT_EQ(is_correct_word_thread_speller("cspword", both, nullptr), 1u);
  EXPECT_EQ(is_correct_word_thread_speller("hello", both, nullptr), 1u);
  free_thread_speller(both, 0);

  struct row {
    const char* name;
    std::string bytes;
    bool speller, cspeller;
    const char* message;
  };
  std::vector<uint8_t> bundle = thread_kit::bundle_stored(sp, cs);
  // The last row carries a valid speller body under an unknown kind, so only the header word can
  // be the reason for its refusal.
  std::vector<row> rows = {
      {"bundle", file_of(THREAD_SPELLER_TAG, bundle), true, true, nullptr},
      {"speller", file_of(SPELLER_TAG, sp), true, false, nullptr},
      {"cspeller", file_of(CSPELLER_TAG, cs), false, true, nullptr},
      {"kind 5", file_of(5, sp), false, false, "Incorrect file type for %s."},
  };
  for (const row& r : rows) {
    errors.clear();
    std::string path = dir.write(std::string(r.name) + ".bin", r.bytes);
    thread_speller* ts = load_thread_speller(path.c_str(), 42);
    if (!r.message) {
      ASSERT_NE(ts, nullptr) << r.name;
      EXPECT_EQ(ts->owner, 42u);
      EXPECT_EQ(ts->sp != nullptr, r.speller) << r.name;
      EXPECT_EQ(ts->cs != nullptr, r.cspeller) << r.name;
      EXPECT_TRUE(errors.empty()) << r.name;
      // The bundle was loaded with key 42, and the same key is passed on to its release.
      free_thread_speller(ts, 42);
    } else {
      EXPECT_EQ(ts, nullptr);
      ASSERT_EQ(errors.size(), 1u) << r.name;
      char expect[512];
      snprintf(expect, sizeof expect, r.message, path.c_str());
      EXPECT_EQ(errors[0].second, expect);
    }
  }
  errors.clear();
  std::string missing = dir.file("none.bin");
  EXPECT_EQ(load_thread_speller(missing.c_str(), 0), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "Unable to open " + missing + ".");
}

TEST(ThreadSpeller, MalformedStreams) {
  capture_errors errors;
  std::vector<uint8_t> good = thread_kit::bundle_stored(thread_kit::speller_stored(bundle_spec{}), cspeller_stored());
  struct row {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<row> rows = {{"empty", {}}, {"tag only", {good.begin(), good.begin() + 4}}};
  std::vector<uint8_t> wrong_version = good;
  // Byte 4 is the low byte of the second word, the version, in little-endian order.
  wrong_version[4] = 2;
  rows.push_back({"version 2", wrong_version});
  // The cuts fall after the version (8), after the speller's marker (12), inside the speller (40),
  // halfway, and in the last bytes of the context speller, so that reading stops at different
  // depths and each partial bundle has to be released.
  for (size_t cut : {(size_t)8, (size_t)12, (size_t)40, good.size() / 2, good.size() - 4, good.size() - 1})
    rows.push_back({"cut", {good.begin(), good.begin() + (long)cut}});
  std::vector<uint8_t> huge = good;
  // Bytes 0 to 15 are the bundle tag, the version, the marker and the speller's tag; the two words
  // overwritten here are the first ones after that tag.
  memset(huge.data() + 16, 0xFF, 8);  // inside the speller's header
  rows.push_back({"huge words", huge});
  for (const row& r : rows) {
    thread_speller* ts = spell_kit::read_bytes_with(r.bytes, [](FILE* f) { return read_thread_speller(f); });
    if (ts) {
      // Only a cut after the speller can still give a whole bundle: never a crash or a leak.
      free_thread_speller(ts, 0);
    }
    // Only shortened streams must give null. Rows of full length just have to get through reading
    // and freeing.
    if (std::string(r.name) != "huge words" && r.bytes.size() < good.size()) {
      EXPECT_EQ(ts, nullptr) << r.name << " " << r.bytes.size();
    }
  }
}

TEST(ThreadSpeller, TokenCorrection) {
  capture_errors errors;
  thread_kit::bundle kit(english());
  ASSERT_NE(kit.ts, nullptr);
  corrector c;
  std::vector<correction> got = c.run(kit.ts, kit.work, "I hav a drem.");
  // The tokens are I, hav, a and drem, numbered 0 to 3. The single letters are below the minimum
  // length of 2, so only tokens 1 and 3 can be corrected; the full stop belongs to no token, and
  // "drem" ends at byte 11.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].first, 1);
  EXPECT_EQ(got[0].last, 2);
  EXPECT_EQ(got[0].start, 2);
  EXPECT_EQ(got[0].end, 4);
  EXPECT_EQ(sorted(got[0].alternatives), (std::vector<std::string>{"hat", "have"}));
  EXPECT_EQ(got[0].costs, (std::vector<float>{1, 1}));
  EXPECT_EQ(got[1].first, 3);
  EXPECT_EQ(got[1].start, 8);
  EXPECT_EQ(got[1].end, 11);
  EXPECT_EQ(sorted(got[1].alternatives), (std::vector<std::string>{"dram", "dream"}));
  EXPECT_EQ(got[1].costs, (std::vector<float>{1, 1}));
  // check_none: every token of min_length or more is corrected, even a known one.
  got = c.run(kit.ts, kit.work, "hello", 2, 0, 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].alternatives[0], "hello");
  EXPECT_TRUE(errors.empty());
}

TEST(ThreadSpeller, SuggestionCostsWithAndWithoutAPool) {
  capture_errors errors;
  thread_kit::bundle kit(english());
  ASSERT_NE(kit.ts, nullptr);
  corrector c;
  // The pool's integer arrays hold what earlier work left (NaN bits here):
  // every cost read back is still one the speller wrote.
  std::vector<int_array*> used;
  // All eight arrays are taken before any is given back, so they are different arrays and the pool
  // gets each of them back filled. NaN equals nothing, itself included, so a leftover value would
  // fail the cost comparisons below.
  for (int i = 0; i < 8; i++) {
    int_array* a = take_int_array_fso_scratch_pool(c.pool);
    ASSERT_NE(a, nullptr);
    for (uint32_t k = 0; k < 64; k++) set_int_array(a, k, 0x7fc00001);
    used.push_back(a);
  }
  for (int_array* a : used) recycle_int_array_fso_scratch_pool(c.pool, a);
  const std::string text = "I hav a drem.";
  // The second run works with arrays that the first one returned to the pool.
  std::vector<correction> pooled = c.run(kit.ts, kit.work, text), again = c.run(kit.ts, kit.work, text);
  release_fso_scratch_pool(c.pool, 0);
  // Gives the next run no pool, and keeps the corrector's destructor from releasing the same pool
  // again.
  c.pool = nullptr;
  std::vector<correction> alone = c.run(kit.ts, kit.work, text);
  ASSERT_EQ(pooled.size(), 2u);
  ASSERT_EQ(alone.size(), 2u);
  ASSERT_EQ(again.size(), 2u);
  for (size_t i = 0; i < 2; i++) {
    EXPECT_EQ(pooled[i].costs, (std::vector<float>{1, 1})) << i;
    EXPECT_EQ(pooled[i].alternatives, alone[i].alternatives) << i;
    EXPECT_EQ(pooled[i].costs, alone[i].costs) << i;
    EXPECT_EQ(again[i].costs, alone[i].costs) << i;
  }
  EXPECT_TRUE(errors.empty());
}

TEST(ThreadSpeller, TokenCorrectionSources) {
  capture_errors errors;
  scratch_dir dir;
  set_verbose_huf_hash_string(0);
  thread_kit::bundle kit(english());
  ASSERT_NE(kit.ts, nullptr);
  // Each line is a misspelling, a comma and its corrections separated by a colon. The "hello"
  // entry lists a word that the speller knows, to show that a correct word is left alone in spite
  // of its entry.
  kit.ts->corrections = scan_info_in_filename_for_string(dir.write("known.txt", "xy,x:y\nhello,hullo\nhelo,hello\n").c_str(), 0, ',', 1);
  ASSERT_NE(kit.ts->corrections, nullptr);
  // This is the bundle's reference; the kit's destructor releases the classifier along with the
  // bundle.
  kit.ts->corrections->refcount++;
  corrector c;
  // A listed short token gets the listed alternatives and no costs; an unlisted one nothing.
  std::vector<correction> got = c.run(kit.ts, kit.work, "xy zz", 3);
  // Both tokens have two letters, below the minimum of 3 passed here, so the speller is not asked
  // and only the listed "xy" yields a correction.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].first, 0);
  EXPECT_EQ(got[0].alternatives, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(got[0].costs, (std::vector<float>{0, 0}));
  // A listed token long enough to be checked: only when it is misspelled.
  EXPECT_TRUE(c.run(kit.ts, kit.work, "hello", 3).empty());
  got = c.run(kit.ts, kit.work, "helo", 3);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].alternatives, (std::vector<std::string>{"hello"}));
  // A token with a digit is left alone while the switch is 0.
  EXPECT_TRUE(c.run(kit.ts, kit.work, "abc1").empty());
  kit.work->check_digit_words = 1;
  // With the switch at 1 the digit no longer shields the token, and "hav1" is treated as
  // misspelled.
  EXPECT_EQ(c.run(kit.ts, kit.work, "hav1").size(), 1u);
  kit.work->check_digit_words = 0;
  // A context speller correction that changes the first letter gives way to the speller.
  kit.ts->cs = spell_kit::kit_cspeller({{"Hav"}});
  // Takes the reference that a bundle holds on its member, since the context speller is put in
  // place by hand.
  kit.ts->cs->ref_count++;
  got = c.run(kit.ts, kit.work, "hav");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(sorted(got[0].alternatives), (std::vector<std::string>{"hat", "have"}));
  // The first context speller is freed here because its pointer is about to be overwritten; the
  // second goes with the bundle.
  free_cspeller(kit.ts->cs, 0);
  // One that keeps it is the single alternative, without costs.
  kit.ts->cs = spell_kit::kit_cspeller({{"ha"}});
  kit.ts->cs->ref_count++;
  // "ha" keeps the h of "hav", so it is accepted and the speller's own "hat" and "have" do not
  // appear. No cost is written, hence the 0 below.
  got = c.run(kit.ts, kit.work, "hav");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].alternatives, (std::vector<std::string>{"ha"}));
  EXPECT_EQ(got[0].costs, (std::vector<float>{0}));
  EXPECT_TRUE(errors.empty());
}

TEST(ThreadSpeller, ContextConfirmsASuggestion) {
  capture_errors errors;
  scratch_dir dir;
  set_verbose_huf_hash_string(0);
  bundle_spec b = english();
  b.matcher_path = dir.write("phrases.txt", "have/a,P\n");
  thread_kit::bundle kit(b);
  ASSERT_NE(kit.ts, nullptr);
  ASSERT_NE(kit.ts->sp->matcher, nullptr);
  corrector c;
  std::vector<correction> got = c.run(kit.ts, kit.work, "I hav a drem.");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].alternatives, (std::vector<std::string>{"have"}));  // confirmed by "have/a"
  EXPECT_GT(got[1].alternatives.size(), 1u);                          // nothing confirms "drem"
  // With keep_context set, the correction takes in the context word as well: tokens 1 and 2, bytes
  // 2 to 6, replaced by "have a" as a whole.
  got = c.run(kit.ts, kit.work, "I hav a drem.", 2, 1);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].alternatives, (std::vector<std::string>{"have a"}));
  EXPECT_EQ(got[0].first, 1);
  EXPECT_EQ(got[0].last, 3);
  EXPECT_EQ(got[0].start, 2);
  EXPECT_EQ(got[0].end, 6);
  // Context required: an unconfirmed token gets nothing.
  kit.ts->sp->context_required = 1;
  got = c.run(kit.ts, kit.work, "I hav a drem.");
  // Only "hav" is left: "drem" had suggestions in the runs above, but no phrase confirms them.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].first, 1);
  EXPECT_TRUE(errors.empty());
}

namespace {

// Classifier images at the next place of out.
classifier* classifier_image(spell_kit::image_out& out, classifier* c) {
  // The space is claimed first at the exact serialized size, and the returned address is the one
  // stored in the image.
  uint8_t* p = out.take(get_serialized_size_classifier(c));
  if (p) serialize_classifier(p, c);
  return (classifier*)p;
}

// The members of a bundle's image that its live record does not hold.
struct image_members {
  hash_string* accepted;     // live
  classifier* corrections;   // live
  classifier* synonyms;      // live: the thesaurus's entries
  classifier* phrases;       // live
};

// The image of a bundle at the start of out.
thread_speller* bundle_image(spell_kit::image_out& out, const thread_speller* live, const image_members& m) {
  // Addresses are stored as they stand in the buffer, and the base word records where the buffer
  // begins, so the loader can move them all by one distance. The record is put first and filled in
  // later through p, so the buffer must not move while members are added.
  thread_speller rec = *live;
  thread_speller* p = out.put(rec);
  // Clears the count, the key, the base word, the mapping, its size and the region; the first
  // member pointer follows at offset 40. The copied member pointers are replaced one by one below,
  // so none of them still points to a live object.
  memset((uint8_t*)p, 0, 40);
  p->image_base = (uint64_t)(uintptr_t)out.base();
  p->sp = spell_kit::speller_image(out, live->sp);
  p->cs = spell_kit::cspeller_image(out, live->cs);
  // Taking 0 bytes gives the current place without claiming it. lay_out needs that address and the
  // room left before its size is known; the space is claimed afterwards with the size it returned.
  uint8_t* h = out.take(0);
  std::vector<uint8_t> laid = lay_out(m.accepted, h, out.words.size() * 8 - out.used);
  out.take(laid.size());
  p->accepted = (hash_string*)h;
  p->corrections = classifier_image(out, m.corrections);
  thsrs_speller* ts = out.put(thsrs_speller{});
  thesaurus* t = out.put(thesaurus{});
  t->list_start_marker = '|';
  t->cl = classifier_image(out, m.synonyms);
  ts->words = t;
  ts->phrases = classifier_image(out, m.phrases);
  p->ts = ts;
  return p;
}

}  // namespace

TEST(ThreadSpeller, MappedImage) {
  capture_errors errors;
  scratch_dir dir;
  thread_speller* live = spell_kit::read_bytes_with(
      thread_kit::bundle_stored(thread_kit::speller_stored(english()), cspeller_stored()),
      [](FILE* f) { return read_thread_speller(f); });
  ASSERT_NE(live, nullptr);
  speller* sp = live->sp;
  // Tokenizers of kinds with images.
  free_tokenizer_o(sp->tokenizers[0], 0);
  free_tokenizer_o(sp->tokenizers[1], 0);
  free_tokenizer_o(sp->tokenizers[2], 0);
  sp->tokenizers[0] = new_speller_word_tkzo2(nullptr);
  sp->tokenizers[1] = new_speller_word_tkzo(nullptr);
  sp->tokenizers[2] = spell_kit::kit_tokenizer("[A-Za-z']");
  // The new tokenizers get the reference that the speller holds on each of its own.
  for (tokenizer_o* t : sp->tokenizers) t->ref_count++;
  set_verbose_huf_hash_string(0);
  image_members m{thread_kit::accepted_words({"qqq"}),
                  scan_info_in_filename_for_string(dir.write("known.txt", "xy,x:y\n").c_str(), 0, ',', 1),
                  scan_info_in_filename_for_string(dir.write("syn.txt", "yolk,york\n").c_str(), '/', ',', 1),
                  scan_info_in_filename_for_string(dir.write("ph.txt", "new/york,P\n").c_str(), '/', ',', 1)};
  ASSERT_TRUE(m.corrections && m.synonyms && m.phrases);
  spell_kit::image_out out(1 << 20);
  ASSERT_NE(bundle_image(out, live, m), nullptr);
  // The image no longer needs the live members, so they go before it is written and loaded; what
  // the mapped bundle knows must come from the file.
  free_hash_string(m.accepted);
  for (classifier* k : {m.corrections, m.synonyms, m.phrases}) release_classifier(k, 0);
  std::string image((const char*)out.base(), out.used);
  std::string path = dir.write("kit.ss", image);

  // The ".ss" in the path selects mapping. The key 5 has no effect there, as the next check of the
  // key shows.
  thread_speller* mapped = load_thread_speller(path.c_str(), 5);
  ASSERT_NE(mapped, nullptr) << (errors.empty() ? "" : errors[0].second);
  EXPECT_EQ(mapped->owner, (uint32_t)-1);
  EXPECT_NE(mapped->mapping, nullptr);
  thread_speller_work* work = new_thread_speller_work();
  // The answers are compared between the two bundles rather than with fixed values, so the list
  // can mix known, unknown and unusual words.
  for (const char* w : {"hello", "cspword", "dream", "drem", "XIV", "hav"})
    EXPECT_EQ(is_correct_word_thread_speller(w, mapped, work), is_correct_word_thread_speller(w, live, work)) << w;
  corrector c;
  std::vector<correction> a = c.run(live, work, "I hav a drem."), b = c.run(mapped, work, "I hav a drem.");
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); i++) {
    EXPECT_EQ(sorted(a[i].alternatives), sorted(b[i].alternatives));
    EXPECT_EQ(a[i].start, b[i].start);
  }
  // The members the stored form does not carry: accepted words, known misspellings, phrases.
  EXPECT_EQ(is_correct_word_thread_speller("qqq", mapped, work), 1u);
  std::vector<correction> known = c.run(mapped, work, "xy", 3);
  ASSERT_EQ(known.size(), 1u);
  EXPECT_EQ(known[0].alternatives, (std::vector<std::string>{"x", "y"}));
  ASSERT_NE(mapped->ts, nullptr);
  EXPECT_EQ(mapped->ts->owner, (uint32_t)-1);
  fill_token_list(c.tokens, "new yolk", c.tokenizer);
  d_string_holder phrase;
  int_array* spans = new_int_array(2);
  // The synonym entry turns "yolk" into "york", and the phrase entry "new/york" confirms the
  // result, so both classifiers of the thesaurus speller have to work after the rebuild.
  EXPECT_EQ(correct_phrase_thsrs_speller(phrase.s, spans, c.tokens, mapped->ts, c.pool), 1u);
  EXPECT_EQ(phrase.text(), "new york");
  free_array(spans);
  // The work record goes before the bundle, because it may hold a token state made by one of the
  // bundle's tokenizers.
  free_thread_speller_work(work, 0);
  free_thread_speller(mapped, 0);
  EXPECT_TRUE(errors.empty()) << errors[0].second;

  // Addresses outside the file, a cut file: none, with the message.
  struct row {
    const char* name;
    size_t offset;
  };
  for (const row& r : {row{"speller", offsetof(thread_speller, sp)}, row{"cspeller", offsetof(thread_speller, cs)},
                       row{"accepted words", offsetof(thread_speller, accepted)},
                       row{"corrections", offsetof(thread_speller, corrections)},
                       row{"thesaurus speller", offsetof(thread_speller, ts)}}) {
    std::string bad = image;
    // The address is 4096 bytes past the end of the buffer. The loader moves it by the same
    // distance as the others, so it lands 4096 bytes past the end of the mapped file and fails the
    // range check.
    uint64_t outside = (uint64_t)(uintptr_t)out.base() + out.used + 4096;
    memcpy(&bad[r.offset], &outside, 8);
    std::string p = dir.write("bad.ss", bad);
    errors.clear();
    EXPECT_EQ(load_thread_speller(p.c_str(), 0), nullptr) << r.name;
    EXPECT_FALSE(errors.empty()) << r.name;
  }
  // The three lengths fail at different steps: 0 bytes cannot be mapped, 40 bytes are fewer than
  // the 80-byte record, and half the file holds the record but not everything it refers to.
  for (size_t cut : {(size_t)0, (size_t)40, image.size() / 2}) {
    std::string p = dir.write("cut.ss", image.substr(0, cut));
    errors.clear();
    EXPECT_EQ(load_thread_speller(p.c_str(), 0), nullptr) << cut;
    EXPECT_FALSE(errors.empty()) << cut;
  }
  errors.clear();
  EXPECT_EQ(get_mmap_thread_speller_with_plmr(dir.file("none.ss").c_str()), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  // The report's format ends in a newline, which the captured message does not contain.
  EXPECT_EQ(errors[0].second, dir.file("none.ss") + ": cannot open file");
  free_thread_speller(live, 0);
}
