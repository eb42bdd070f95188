/*
 * Exercises the multi speller from reading to release: choosing a language, correcting text,
 * adding a language by name, owner keys, damaged input and rebuilding over a memory image. One
 * helper composes the stored bytes from word lists; another holds the tokenizer, work areas and
 * output arrays and turns corrections into strings such as 0-1:hello. Bundles for different
 * languages know different words, so the word offered for helo tells which bundle answered. The
 * image test instead lays the records out in memory, copies them and rebuilds over the copy, so
 * addresses must really be moved.
 */
#include "spelling/speller/multi_speller.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "language_id_model.h"
#include "termlookup/classifier/classifier.h"
#include "termlookup/huf_hash_string/huf_hash_string.h"
#include "automata/fsobject/fso_scratch_pool.h"
#include "base/language_codes/language_codes.h"
#include "langid/language_id/language_id.h"
#include "base/regions/plmr.h"
#include "tokenizers/sentence/token_list.h"
#include "spelling/cspeller/cspeller.h"
#include "spelling/speller/speller.h"
#include "spelling/speller/thread_speller.h"
#include "spelling/speller/thread_speller_kit.h"
#include "spelling/thsrs_speller/thsrs_speller.h"
#include "base/array/array_2d.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "thesaurus/thesaurus/thesaurus_kit.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

using thread_kit::bundle_spec;

// Codes 2 and 3 match the codes the forms below give their bundles. A word listed under both
// cannot decide between them alone.
const lid_model::word_lists MODEL = {{"xa", {2}}, {"xb", {3}}, {"both", {2, 3}}};

std::vector<uint8_t> bytes_of(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

bundle_spec words(std::initializer_list<const char*> w) {
  bundle_spec b;
  b.words.assign(w.begin(), w.end());
  b.accents = false;
  b.threshold = 0.5f;
  return b;
}

// The stored form of a multi speller over kit spellers: primary bundles of
// primaries, secondary ones of secondaries (an empty spec list: none there).
struct multi_form {
  uint32_t version = 2;
  std::vector<bundle_spec> primaries;
  std::vector<std::vector<std::string>> secondaries;  // words; empty: absent
  // Needs one code per primary bundle: the count written in the header is that of primaries, and a
  // reader takes that many codes.
  std::vector<uint32_t> codes;
  std::vector<uint32_t> extra = {7, 8};
  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> out;
    // These three words fix the offsets the malformed-stream test patches: the version at byte 4
    // and the number of languages at byte 8.
    spell_kit::append_words(out, {99, version, (uint32_t)primaries.size()});
    std::vector<uint8_t> model = bytes_of(lid_model::stored(lid_model::compose(MODEL)));
    out.insert(out.end(), model.begin(), model.end());
    for (const bundle_spec& b : primaries) {
      std::vector<uint8_t> sp = thread_kit::speller_stored(b);
      // Version 2 stores each speller wrapped in a bundle; version 1 stores the bare speller and
      // leaves the wrapping to the reader.
      std::vector<uint8_t> body = version == 2 ? thread_kit::bundle_stored(sp, {}) : sp;
      out.insert(out.end(), body.begin(), body.end());
    }
    // The version test sits in the loop condition, so a version 1 form writes no markers at all,
    // even when secondaries is filled.
    for (size_t i = 0; version == 2 && i < primaries.size(); i++) {
      const std::vector<std::string>* w = i < secondaries.size() ? &secondaries[i] : nullptr;
      if (!w || w->empty()) {
        // Any word other than the bundle tag marks an absent secondary. It must still be written,
        // because the reader expects one marker per language.
        spell_kit::append_words(out, {0});
        continue;
      }
      // The secondary bundle keeps the primary's settings and differs only in its words, so a
      // different correction can come only from the word list.
      bundle_spec b = primaries[i];
      b.words = *w;
      // This tag is the marker; the bundle written after it begins with the same tag again, so the
      // value appears twice in a row.
      spell_kit::append_words(out, {THREAD_SPELLER_TAG});
      std::vector<uint8_t> body = thread_kit::bundle_stored(thread_kit::speller_stored(b), {});
      out.insert(out.end(), body.begin(), body.end());
    }
    for (uint32_t c : codes) spell_kit::append_words(out, {c});
    spell_kit::append_words(out, {(uint32_t)extra.size()});
    for (uint32_t e : extra) spell_kit::append_words(out, {e});
    tokenizer_o* t = spell_kit::kit_tokenizer("[a-z]");
    std::vector<uint8_t> tk = spell_kit::written_bytes([&](FILE* f) { t->write(t, f); });
    free_tokenizer_o(t, 0);
    out.insert(out.end(), tk.begin(), tk.end());
    return out;
  }
  multi_speller* read() const {
    return spell_kit::read_bytes_with(bytes(), [](FILE* f) { return read_multi_speller(f); });
  }
};

// Keeps one set of work areas and output arrays for many corrections, so a test that calls correct
// repeatedly also checks that results of an earlier call do not leak into a later one.
struct session {
  tokenizer_o* tokenizer = spell_kit::kit_tokenizer("[A-Za-z]");
  token_list* tokens = new_token_list();
  fso_scratch_pool* pool = new_fso_scratch_pool();
  thread_speller_work* work = new_thread_speller_work();
  int_array *token_spans = new_int_array(4), *byte_spans = new_int_array(4), *counts = new_int_array(4),
            *firsts = new_int_array(4), *offsets = new_int_array(4);
  d_string_holder texts;
  array_2d* costs = new_array_2d(4);
  ~session() {
    // The token list is released with the help of the tokenizer, so it has to go before the
    // tokenizer does.
    free_token_list(tokens, tokenizer, 0);
    free_tokenizer_o(tokenizer, 0);
    release_fso_scratch_pool(pool, 0);
    free_thread_speller_work(work, 0);
    for (int_array* a : {token_spans, byte_spans, counts, firsts, offsets}) free_array(a);
    free_float_array_2d(costs);
  }
  // Returns the session's own list, which the next call refills; use the result before tokenizing
  // again.
  token_list* tokenize(const std::string& text) {
    fill_token_list(tokens, text.c_str(), tokenizer);
    return tokens;
  }
  // Each correction as "first-last:alt|alt", checking the end marks.
  std::vector<std::string> correct(multi_speller* ms, const std::string& input, std::vector<int32_t> languages,
                                   uint32_t mode, uint32_t primary_only = 0) {
    // The corrector takes a writable, zero-terminated buffer, so it gets a copy; the check after
    // the call verifies that the text came back unchanged.
    std::vector<char> text(input.begin(), input.end());
    text.push_back(0);
    tokenize(input);
    uint32_t n = correct_tokens_multi_speller(token_spans, byte_spans, counts, firsts, offsets, texts.s, costs,
                                              tokens, text.data(), ms, primary_only, languages.data(), mode, 2, 0, 0,
                                              pool, work, nullptr);
    EXPECT_EQ(std::string(text.data()), input);
    std::vector<std::string> out;
    for (uint32_t c = 0; c < n; c++) {
      // Spans lie in pairs, start at 2c and end at 2c+1, and the end is one past the last token: a
      // correction of token 0 alone reads 0-1.
      std::string s = std::to_string(get_int_array(token_spans, 2 * c)) + "-" +
                      std::to_string(get_int_array(token_spans, 2 * c + 1)) + ":";
      // Alternatives are reached in two steps: firsts gives the correction's first index in
      // offsets, and each offset is a byte position in the shared text buffer. With first 3 and
      // count 2, entries 3 and 4 are alternatives and entry 5 must hold the end mark.
      int32_t first = get_int_array(firsts, c), k = get_int_array(counts, c);
      for (int32_t a = 0; a < k; a++) s += std::string(a ? "|" : "") + (texts.s->buf + get_int_array(offsets, first + a));
      EXPECT_EQ(get_int_array(offsets, (uint32_t)(first + k)), (int32_t)QB_LIST_END) << s;
      out.push_back(s);
    }
    return out;
  }
};

}  // namespace

// Covers the choice among listed languages, then checks through the corrected word that the chosen
// code leads to the bundle at the same position in the code array.
TEST(MultiSpeller, LanguageChoice) {
  capture_errors errors;
  multi_form form;
  form.primaries = {words({"hello"}), words({"hallo"})};
  form.codes = {2, 3};
  multi_speller* ms = form.read();
  ASSERT_NE(ms, nullptr);
  EXPECT_EQ(ms->n, 2u);
  EXPECT_EQ(ms->extra_count, 2u);
  session s;
  struct row {
    const char* text;
    std::vector<int32_t> languages;
    int32_t expect;
  };
  const row rows[] = {
      {"xa xb", {2, 3, 1}, 2},        // a tie: the first listed
      {"xa xb", {3, 2, 1}, 3},
      {"xb both", {2, 3, 1}, 3},      // more tokens for 3
      {"none here", {0, 3, 2, 1}, 3},  // nothing recognised: the first nonzero listed
      {"xa", {0, 1}, 0},
  };
  for (const row& r : rows) EXPECT_EQ(pick_language_multi_speller(s.tokenize(r.text), r.languages.data(), ms), r.expect) << r.text;
  // A missing token list or a missing language list gives 0 instead of a crash.
  EXPECT_EQ(pick_language_multi_speller(nullptr, rows[0].languages.data(), ms), 0);
  EXPECT_EQ(pick_language_multi_speller(s.tokenize("xa"), nullptr, ms), 0);
  // Version 2 without secondary bundles: the primary bundles answer.
  EXPECT_EQ(s.correct(ms, "helo", {2, 1}, 1), (std::vector<std::string>{"0-1:hello"}));
  // Code 3 is second in the code array, so position 1 answers, whose only word is hallo.
  EXPECT_EQ(s.correct(ms, "helo", {3, 1}, 1), (std::vector<std::string>{"0-1:hallo"}));
  // Mode 0 detects the language: the model knows only xb here and gives it to 3, so the second
  // bundle corrects helo although 2 is listed first.
  EXPECT_EQ(s.correct(ms, "helo xb", {2, 3, 1}, 0), (std::vector<std::string>{"0-1:hallo"}));
  EXPECT_TRUE(s.correct(ms, "helo", {5, 1}, 1).empty());  // a code absent from the array
  EXPECT_TRUE(s.correct(ms, "helo", {0, 1}, 1).empty());
  free_multi_speller(ms, 0);
  EXPECT_TRUE(errors.empty());
}

// All four bundles hold a different word, so each expected string identifies one bundle: hello and
// hallo are primary, hullo and hillo secondary.
TEST(MultiSpeller, SecondaryPrimaryAndVersionOne) {
  capture_errors errors;
  multi_form form;
  form.primaries = {words({"hello"}), words({"hallo"})};
  form.secondaries = {{"hullo"}, {"hillo"}};
  form.codes = {2, 3};
  multi_speller* ms = form.read();
  ASSERT_NE(ms, nullptr);
  session s;
  EXPECT_EQ(s.correct(ms, "helo", {2, 1}, 1), (std::vector<std::string>{"0-1:hullo"}));
  EXPECT_EQ(s.correct(ms, "helo", {2, 1}, 1, 1), (std::vector<std::string>{"0-1:hello"}));  // primary_only
  // In mode 2 the first entry is a position and not a code, so the leading 1 selects the second
  // bundle and does not end the list.
  EXPECT_EQ(s.correct(ms, "helo xa", {1, 1}, 2), (std::vector<std::string>{"0-1:hillo"}));  // mode 2, position 1
  EXPECT_TRUE(s.correct(ms, "helo", {2, 1}, 2).empty());                                     // no position 2
  free_multi_speller(ms, 0);

  // The secondaries are still set in the form, but version 1 does not store them; the same request
  // for code 2 that gave hullo now gives hello.
  form.version = 1;
  ms = form.read();
  ASSERT_NE(ms, nullptr);
  EXPECT_EQ(ms->secondary, nullptr);
  EXPECT_EQ(s.correct(ms, "helo", {2, 1}, 1), (std::vector<std::string>{"0-1:hello"}));
  EXPECT_EQ(s.correct(ms, "helo", {3, 1}, 1), (std::vector<std::string>{"0-1:hallo"}));
  // Position 0 exists, but mode 2 asks for a secondary bundle and a version 1 form has none, so
  // nothing is corrected.
  EXPECT_TRUE(s.correct(ms, "helo", {0, 1}, 2).empty());
  free_multi_speller(ms, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(MultiSpeller, AddedLanguagesAndOwners) {
  capture_errors errors;
  multi_form form;
  form.primaries = {words({"hello"})};
  form.codes = {2};
  form.version = 1;
  multi_speller* ms = form.read();
  ASSERT_NE(ms, nullptr);
  // The multi speller takes the bundle's one reference: its release frees it.
  thread_speller* added = new_thread_speller(thread_kit::kit_speller(words({"hallo"})), nullptr);
  ASSERT_NE(added, nullptr);
  ASSERT_EQ(add_language_multi_speller(ms, "en", added), 1u);
  // One language was read, so the added one takes position 1; its bundle is secondary and the
  // primary entry there stays null.
  EXPECT_EQ(ms->n, 2u);
  EXPECT_EQ(ms->names_in_use, 1u);
  EXPECT_EQ(ms->primary[1], nullptr);
  EXPECT_EQ(added->ref_count, 1);
  set_owner_multi_speller(ms, 9, 1);  // passes over the empty primary entry
  EXPECT_EQ(ms->owner, 9u);
  EXPECT_EQ(ms->primary[0]->owner, 9u);
  EXPECT_EQ(added->owner, 9u);
  session s;
  // With a name index, the language's two-letter name picks the position.
  int32_t english = 0, german = 0;
  // Looks the codes up by their short names, keeping the first match, so the test does not depend
  // on the numeric values of the language codes.
  for (int32_t c = 1; c < 308; c++) {
    if (!english && strcmp(get_language_short_code(c), "en") == 0) english = c;
    if (!german && strcmp(get_language_short_code(c), "de") == 0) german = c;
  }
  ASSERT_NE(english, 0);
  ASSERT_NE(german, 0);
  EXPECT_EQ(s.correct(ms, "helo", {english, 1}, 1), (std::vector<std::string>{"0-1:hallo"}));
  EXPECT_TRUE(s.correct(ms, "helo", {german, 1}, 1).empty());  // no position named "de"
  free_multi_speller(ms, 0);  // another owner: nothing
  // Reading the owner again shows that the release with key 0 left the record alone; the next
  // call, with the matching key 9, frees it and the added bundle.
  EXPECT_EQ(ms->owner, 9u);
  free_multi_speller(ms, 9);
  EXPECT_TRUE(errors.empty());
}

// Neither york nor yolk is in the bundle's word list, so new york city can come only from the
// thesaurus speller attached below.
TEST(MultiSpeller, PhraseThenTokenCorrections) {
  capture_errors errors;
  scratch_dir dir;
  set_verbose_huf_hash_string(0);
  multi_form form;
  form.primaries = {words({"hello", "world", "new", "city"})};
  form.codes = {2};
  multi_speller* ms = form.read();
  ASSERT_NE(ms, nullptr);
  // The bundle's thesaurus speller: yolk may stand for york in "new york city".
  thesaurus_kit::plain_form plain;
  plain.entries = {{"yolk", "yolk|york;"}};
  std::vector<uint8_t> file;
  // The file is put together in the order the loader reads it: the leading words, the thesaurus
  // object, then the classifier that knows the phrase.
  spell_kit::append_words(file, {1, THSRS_SPELLER_TAG, THSRS_SPELLER_TAG, THSRS_SPELLER_VERSION});
  std::vector<uint8_t> t = plain.object();
  file.insert(file.end(), t.begin(), t.end());
  classifier* c = scan_info_in_filename_for_string(dir.write("p.txt", "new/york/city,P\n").c_str(), '/', ',', 1);
  ASSERT_NE(c, nullptr);
  std::vector<uint8_t> cl = spell_kit::written_bytes([&](FILE* f) { write_classifier(f, c); });
  release_classifier(c, 0);
  file.insert(file.end(), cl.begin(), cl.end());
  thsrs_speller* ts = load_thsrs_speller(dir.write("k.ts", std::string(file.begin(), file.end())).c_str());
  ASSERT_NE(ts, nullptr);
  // The pointer is stored directly in the bundle on the next line, so the reference the bundle
  // holds has to be counted by hand.
  ts->ref_count++;
  ms->primary[0]->ts = ts;
  session s;
  // The phrase covers tokens 1 to 3, hence 1-4, and is listed between the corrections of tokens 0
  // and 4 because results follow byte order. The tokens inside the phrase get no correction of
  // their own.
  EXPECT_EQ(s.correct(ms, "helo new yolk city wrld", {2, 1}, 1),
            (std::vector<std::string>{"0-1:hello", "1-4:new york city", "4-5:world"}));
  EXPECT_EQ(s.correct(ms, "new yolk city", {2, 1}, 1), (std::vector<std::string>{"0-3:new york city"}));
  EXPECT_EQ(s.correct(ms, "helo wrld", {2, 1}, 1), (std::vector<std::string>{"0-1:hello", "1-2:world"}));
  free_multi_speller(ms, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(MultiSpeller, MalformedStreams) {
  capture_errors errors;
  multi_form form;
  form.primaries = {words({"hello"}), words({"hallo"})};
  // One absent and one present secondary, so the cuts below run through both kinds of marker.
  form.secondaries = {{}, {"hillo"}};
  form.codes = {2, 3};
  std::vector<uint8_t> good = form.bytes();
  std::vector<uint8_t> v3 = good;
  // Words are little-endian, so changing the low byte at offset 4 turns version 2 into 3.
  v3[4] = 3;
  EXPECT_EQ(spell_kit::read_bytes_with(v3, [](FILE* f) { return read_multi_speller(f); }), nullptr);
  EXPECT_TRUE(errors.empty());  // an unknown version says nothing
  // The step gives at most 23 cuts spread over the form, starting with an empty stream. For 2300
  // bytes it is 101, and the last cut is at 2222. Each cut is shorter than the form, so some part
  // is always missing.
  for (size_t cut = 0; cut < good.size(); cut += good.size() / 23 + 1) {
    std::vector<uint8_t> b(good.begin(), good.begin() + (long)cut);
    EXPECT_EQ(spell_kit::read_bytes_with(b, [](FILE* f) { return read_multi_speller(f); }), nullptr) << cut;
  }
  std::vector<uint8_t> huge = good;
  // A count of 4294967295 languages, far more than the stream holds, must end in null.
  memset(huge.data() + 8, 0xFF, 4);  // n
  EXPECT_EQ(spell_kit::read_bytes_with(huge, [](FILE* f) { return read_multi_speller(f); }), nullptr);
  // The undamaged bytes still read, which shows that the failures above come from the damage and
  // not from the form itself.
  multi_speller* ms = spell_kit::read_bytes_with(good, [](FILE* f) { return read_multi_speller(f); });
  ASSERT_NE(ms, nullptr);
  EXPECT_EQ(ms->secondary[0], nullptr);
  EXPECT_NE(ms->secondary[1], nullptr);
  free_multi_speller(ms, 0);
}

namespace {

// The image of a multi speller whose bundles hold a context speller each.
multi_speller* multi_image(spell_kit::image_out& out, language_id* model, tokenizer_o* tk,
                           const std::vector<cspeller*>& bundles, const std::vector<int32_t>& codes) {
  // The record goes in first because the test casts the start of the image to a multi_speller.
  // Fields not set below, such as secondary and names, stay zero, which means none in an image.
  multi_speller rec = {};
  rec.n = (uint32_t)bundles.size();
  // This pointer is written through after later pieces are taken, so the image buffer must not
  // move while it is being filled.
  multi_speller* p = out.put(rec);
  uint8_t* m = out.take(get_serialized_size_language_id(model));
  serialize_language_id(m, model);
  p->model = (language_id*)m;
  p->codes = (int32_t*)out.take(codes.size() * 4);
  memcpy(p->codes, codes.data(), codes.size() * 4);
  p->primary = (thread_speller**)out.take(bundles.size() * 8);
  for (size_t i = 0; i < bundles.size(); i++) {
    // Each bundle is all zero apart from its context speller, so that speller alone has to answer
    // for the words.
    thread_speller* b = out.put(thread_speller{});
    b->cs = spell_kit::cspeller_image(out, bundles[i]);
    p->primary[i] = b;
  }
  uint8_t* t = out.take(tk->image_size(tk));
  tk->write_image(tk, t);
  p->tokenizer = (tokenizer_o*)t;
  p->extra_count = 1;
  p->extra = (uint32_t*)out.take(8);
  p->extra[0] = 5;
  return p;
}

}  // namespace

TEST(MultiSpeller, RebuiltImage) {
  capture_errors errors;
  language_id* model = lid_model::model(MODEL);
  ASSERT_NE(model, nullptr);
  tokenizer_o* tk = spell_kit::kit_tokenizer("[a-z]");
  cspeller* a = spell_kit::kit_cspeller({{"pars"}});
  cspeller* b = spell_kit::kit_cspeller({{"rome"}});
  spell_kit::image_out out(1 << 20);
  ASSERT_NE(multi_image(out, model, tk, {a, b}, {2, 3}), nullptr);
  // The addresses inside the copy still point into the first buffer, so the rebuild works only if
  // it moves every address it follows. Elements of 64 bits keep the copy aligned for the records.
  std::vector<uint64_t> copy(out.words.begin(), out.words.end());
  image_move move = image_move_between(out.base(), copy.data());
  // The range ends after the bytes in use, not at the end of the larger buffer, so an address into
  // the unused rest counts as outside.
  image_range range{copy.data(), (const uint8_t*)copy.data() + out.used};
  // Rebuilds twice from the same image, first with a region the record makes for itself, then with
  // one from the caller; the second pass relies on the first having left the image intact.
  for (bool own : {true, false}) {
    plmr* region = own ? nullptr : new_plmr(4096);
    multi_speller* ms = offset_pointers_in_range_multi_speller((const multi_speller*)copy.data(), move, region, range);
    ASSERT_NE(ms, nullptr);
    EXPECT_EQ(ms->owner, (uint32_t)-1);
    EXPECT_EQ(ms->n, 2u);
    EXPECT_EQ(ms->codes[1], 3);
    EXPECT_EQ(ms->extra[0], 5u);
    session s;
    std::vector<int32_t> list = {2, 3, 1};
    EXPECT_EQ(pick_language_multi_speller(s.tokenize("xb"), list.data(), ms), 3);
    EXPECT_EQ(is_correct_word_thread_speller("rome", ms->primary[1], nullptr), 1u);
    EXPECT_EQ(s.correct(ms, "paris", {2, 1}, 1), (std::vector<std::string>{"0-1:pars"}));
    // A rebuilt record carries key -1, so it is released with that key. The caller's region goes
    // afterwards, since the record lives in it.
    free_multi_speller(ms, (uint32_t)-1);
    if (region) free_plmr(region);
  }
  // An address outside the image: none.
  multi_speller* image = (multi_speller*)copy.data();
  // Written as an address of the first buffer, like the others in the image; once moved it lands
  // 4096 bytes past the end of the range.
  image->primary = (thread_speller**)(out.base() + out.used + 4096);
  EXPECT_EQ(offset_pointers_in_range_multi_speller(image, move, nullptr, range), nullptr);
  EXPECT_FALSE(errors.empty());
  free_cspeller(a, 0);
  free_cspeller(b, 0);
  free_tokenizer_o(tk, 0);
  free_language_id(model, 0);
}
