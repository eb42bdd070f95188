// Morphology dictionaries: the stored dictionary (reader 0), the stored code
// table (reader 1) and the code-table text form (reader 2). A dictionary read
// is looked up with sample words and the input's own bytes, written back, read
// again and written again: both forms must be equal.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "at_l13_words.h"
#include "harness.h"
#include "automata/at_l13/at_l13.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "morphology/mdic/mdic.h"
#include "morphology/analyzers/mdic_o_test_util.h"
#include "base/dstring/d_string.h"
#include "stream_bytes.h"

namespace {

// Takes a stored dictionary, a stored code table or a code table in text form, chosen by the first
// byte. A dictionary goes straight to the lookups and the round trip. A code table is first
// wrapped in a small dictionary whose words reach its first codes, so both kinds pass through the
// same checks. A failed or unequal reread aborts the process, which the fuzzer reports as a crash.
const char* const WORDS[] = {"running", "walking", "went", "", "gesagt", "cabana", ("\xc3\xbc" "ber"), "undo", "haus"};

[[noreturn]] void fault(const char* what) {
  fprintf(stderr, "fuzz: %s\n", what);
  abort();
}

// Runs each word through the lookup functions, reusing the same output buffers. A null pool skips
// the two lookups that need one.
void look_up_all(mdic* d, mrph_scratch_pool* pool, const std::string& extra) {
  d_string* out = new_d_string(100);
  d_string* scratch = new_d_string(100);
  if (!out || !scratch) {
    free_d_string(out);
    free_d_string(scratch);
    return;
  }
  std::vector<std::string> words(std::begin(WORDS), std::end(WORDS));
  words.push_back(extra);
  char buf[64];
  for (const std::string& w : words) {
    (void)lookup_mdic(out, w.c_str(), d);
    (void)lookup_word_nogermanic_mdic(out, w.c_str(), d, 1);
    (void)lookup_word_nogermanic_mdic_words_only(out, w.c_str(), d, 0);
    (void)lookup_word_str_mdic(buf, sizeof buf, w.c_str(), d);
    (void)lookup_forms_mdic(out, w.c_str(), d, '|', scratch);
    (void)lookup_tags_mdic(out, w.c_str(), d, '|', scratch);
    (void)get_first_root_mdic(out, w.c_str(), d);
    (void)isin_mdic(w.c_str(), d);
    if (pool) {
      (void)lookup_rewrite_mdic(out, w.c_str(), d, pool);
      // Tagged lookups take the word and its tag as one string, such as "haus:N".
      std::string query = w + ":N";
      (void)lookup_tagged_forms_mdic(out, query.c_str(), d, pool);
    }
  }
  free_d_string(out);
  free_d_string(scratch);
}

std::string written_form(mdic* d) {
  return fuzz::written([&](FILE* f) {
    write_mdic(f, d);
    // The cookies belong to the stream, so they are released while it is still open.
    release_file_cookies(f);
  });
}

// Compares the first written form with the second, not with the input, which may encode the same
// dictionary in other bytes.
void check_round_trip(mdic* d) {
  std::string form = written_form(d);
  FILE* f = fuzz::open_bytes((const uint8_t*)form.data(), form.size(), true);
  mdic* back = read_mdic(f);
  fuzz::close_bytes(f);
  if (!back) fault("a dictionary read back from what it wrote failed");
  std::string again = written_form(back);
  free_mdic(back, 0);
  if (again != form) fault("a dictionary read back differently from what it wrote");
}

// ---- seeds

fsobject* words_fso(const std::vector<std::pair<std::string, uint32_t>>& words) {
  at_l13* a = init_at_l13(64);
  // Codes are stored one higher than their table index, so code 0 goes in as 1.
  for (const auto& [w, code] : words) add_word_at_l13(a, w, code + 1);
  return fso_from_at_l13(a);
}

mdic* sample(const std::vector<std::pair<std::string, uint32_t>>& words, const std::string& cod) {
  FILE* f = stream_with_text(cod);
  mdic* d = new_from_cod_mdic(words_fso(words), f, nullptr);
  fclose(f);
  return d;
}

// A version-3 code table with prefixes, front counts and letter changes.
std::string extended_table() {
  std::vector<uint8_t> b = le_words({MORPHO_DIC_TAG, 3, 2, 0, 5});
  const char endings[] = "en:V\0er:N,:N";  // with its final NUL
  // sizeof counts the inner and the final NUL, 13 bytes here; strlen would stop at 4.
  append_le_words(b, {(uint32_t)sizeof endings});
  append_bytes(b, endings, sizeof endings);
  // The last word before each byte block is that block's length, here 3. Lengths are passed
  // explicitly because the blocks contain NULs.
  append_le_words(b, {0, 1, 3});
  append_bytes(b, "\1\0\0", 3);
  append_le_words(b, {1, 0, 1, 5});
  append_bytes(b, "\0ge,\0", 5);
  append_le_words(b, {0, 1, 3});
  append_bytes(b, "\2\0\0", 3);
  append_le_words(b, {1, 0, 1, 6});
  append_bytes(b, "\0A,1A\0", 6);
  append_le_words(b, {','});
  return std::string(b.begin(), b.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint32_t k = fuzz::pick(data[0], 3);
  FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
  // Going through c_str cuts the text at its first NUL; the next line caps it at 200 bytes.
  std::string extra = fuzz::text_of(data + 1, size - 1).c_str();
  if (extra.size() > 200) extra.resize(200);
  if (k == 0) {
    mdic* d = read_mdic(f);
    fuzz::close_bytes(f);
    if (!d) return 0;
    mrph_scratch_pool* pool = new_mrph_scratch_pool();
    look_up_all(d, pool, extra);
    free_mrph_scratch_pool(pool, 0);
    check_round_trip(d);
    free_mdic(d, 0);
    return 0;
  }
  morpho_dic* t = k == 1 ? read_morpho_dic(f) : compile_cod(f);
  fuzz::close_bytes(f);
  if (!t) return 0;
  // Every code of the table, through a dictionary whose automaton knows none
  // of them, and through one whose words reach the first codes.
  mdic* d = new_mdic();
  if (!d) {
    // Nothing holds the table yet, so it is released directly. Once assigned below, it goes with
    // the dictionary.
    release_morpho_dic(t, 0);
    return 0;
  }
  {
    d->codes = t;  // the dictionary's only holder
    std::vector<std::pair<std::string, uint32_t>> words;
    // At most eight codes are used, so the index never wraps past the nine words. The number keeps
    // words distinct: code 0 gives "running0", and code 3, whose word is empty, gives "3".
    for (uint32_t c = 0; c < t->count && c < 8; c++) words.push_back({WORDS[c % 9] + std::to_string(c), c});
    d->words = words_fso(words);
    if (d->words) d->words->refcount++;
    // The flags are copied so that the dictionary agrees with the table it wraps.
    d->prefix_flag = t->prefix_flag;
    d->change_flag = t->change_flag;
    d->base_letters = (uint8_t*)alloc_zeroed_mem(256);
    if (d->base_letters)
      for (int i = 'A'; i <= 'Z'; i++) d->base_letters[i] = (uint8_t)(i + 32);
    // Without a pool, the rewrite and tagged lookups are left out here.
    for (const auto& [w, c] : words) look_up_all(d, nullptr, w);
    look_up_all(d, nullptr, extra);
    check_round_trip(d);
    free_mdic(d, 0);
  }
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  // Each word's number is the index of a code line after the two leading numbers, so "empty" gets
  // the blank line and "went" the line after it.
  mdic* d = sample({{"running", 0}, {"walking", 1}, {"empty", 2}, {"went", 3}, {"!haus", 4}},
                   "5\n200\n4:V\n3:V,3,3s:N\n\n4go:V,4go:N,4went:V\n:N,:M\n");
  if (!d) abort();
  for (int32_t date : {0, 20030312, 20030313, 20050126, 20060101, 20090514}) {
    set_compatibility_date(date);
    fuzz::add_seed(out, 0, written_form(d));
    fuzz::add_seed(out, 1, fuzz::written([&](FILE* f) { write_morpho_dic(f, d->codes); }));
  }
  set_compatibility_date(0);
  // Set after the loop, so just the seed written below carries these flags and letters.
  d->latin1_flag = 1;
  d->base_letters = (uint8_t*)alloc_zeroed_mem(256);
  d->base_letters[(uint8_t)'A'] = 'a';
  d->prefix_flag = 1;
  fuzz::add_seed(out, 0, written_form(d));
  free_mdic(d, 0);

  fuzz::add_seed(out, 1, extended_table());
  fuzz::add_seed(out, 2, "3\n40\n3ing,2e:V\n\n4go:V,,went:V\n");

  mdic_test::body analyzer = mdic_test::seg_body(mdic_test::undo_seg_spec(0));
  // This header is laid out by hand, with the analyzer's bytes placed right after it.
  std::vector<uint8_t> v11 = le_words({MDIC_TAG, 11, 1});
  v11.insert(v11.end(), analyzer.bytes.begin(), analyzer.bytes.end());
  fuzz::add_seed(out, 0, std::string(v11.begin(), v11.end()));
}
