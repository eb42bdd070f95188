// Rule classifiers: the stored body (read_li_classifier).
//
// Every classifier read is matched over sample texts (every reported token
// and offset must lie inside its text) and its accessors are walked; it is
// then written back, read again and written again: both forms must be equal.
#include <string.h>

#include <string>
#include <vector>

#include "harness.h"
#include "record_check.h"
#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_string.h"
#include "containers/pool/scratch_pool.h"
#include "parsekit/repository/parse_repository.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "rules/rule_classifier/li_classifier.h"
#include "rules/rule_classifier/li_classifier_test_util.h"
#include "base/array/int_array.h"
#include "base/stream/stream.h"
#include "unicode/unicode_db/case_mapping.h"

namespace {

using fuzz::check_record;
using fuzz::fault;
using fuzz::written_form;

// Reads a classifier, matches it against these fixed texts and checks that the reported positions
// stay within them. match() plays the part of a tokenizer, building the folded text, the
// slash-separated token string and the maps between them, and use() runs it per text before
// walking the accessors. After that the classifier goes through the write and read-back check.
// Seeds are ready-made samples written under several compatibility dates, plus classifiers built
// from a list of entries.
const char* const TEXTS[] = {"The big dog", "abc a dog", "", "BIG dog Cat"};

// Matches one text split at blanks with complete token maps.
void match(li_classifier* c, const char* text, li_classifier_matches* m, scratch_pool* sp) {
  // tokens is kept with a slash before and after each word: "abc a dog" becomes "/abc/a/dog/".
  std::string t = text, folded, tokens = "/";
  for (char ch : t) folded.push_back((char)tolower((unsigned char)ch));
  int_array* text_map = new_int_array(8);
  int_array* token_map = new_int_array(8);
  int_array* starts = new_int_array(8);
  int_array* ends = new_int_array(8);
  uint32_t token = 0;
  bool in = false;
  set_int_array(token_map, 0, 0);
  // Runs one step past the end, where letter is false, so that a word ending the text is closed
  // too.
  for (uint32_t i = 0; i <= t.size(); i++) {
    bool letter = i < t.size() && t[i] != ' ';
    if (letter && !in) set_int_array(starts, token, (int32_t)i), in = true;
    if (!letter && in) {
      // Ends are inclusive: "abc a dog" has starts 0, 4, 6 and ends 2, 4, 8.
      set_int_array(ends, token, (int32_t)i - 1);
      token++, in = false;
      tokens += "/";
      // The slash that closes a word already maps to the next token, as token was raised just
      // before. Positions count the leading slash: in "/abc/a/dog/" index 4 maps to token 1 and
      // index 10 to token 3.
      set_int_array(token_map, (uint32_t)tokens.size() - 1, (int32_t)token);
    }
    // A single blank after a word maps to the following token for the same reason: in "abc a dog"
    // index 3 gives 1.
    if (i < t.size()) set_int_array(text_map, i, (int32_t)token);
    if (letter) {
      tokens += t[i];
      set_int_array(token_map, (uint32_t)tokens.size() - 1, (int32_t)token);
    }
  }
  // Cuts the outer slashes, leaving "abc/a/dog". An empty text has just the first slash and gives
  // an empty string.
  std::string inner = tokens.size() > 1 ? tokens.substr(1, tokens.size() - 2) : "";
  match_text_li_classifier(m, text, folded.c_str(), inner.c_str(), text_map, token_map, inner.c_str(), token_map,
                           starts, ends, nullptr, c, sp);
  // Offsets may equal the text length and token numbers the token count; anything larger is a
  // fault.
  for (uint32_t i = 0; i < m->entry_match_count; i++)
    if (m->entry_starts[i] > t.size() || m->entry_ends[i] > t.size() || m->entry_lasts[i] > token)
      fault("an entry match outside its text");
  for (uint32_t i = 0; i < m->concept_match_count; i++)
    if (m->concept_starts[i] > t.size() || m->concept_ends[i] > t.size() || m->concept_lasts[i] > token)
      fault("a concept match outside its text");
  // A match names a set of entries rather than one entry, so its members are looked up one by one.
  for (uint32_t i = 0; i < m->entry_match_count; i++) {
    uint32_t set = get_entry_set_li_classifier_matches(m, i);
    for (uint32_t k = 0; k < get_entry_set_size_li_classifier(c, set); k++) {
      uint32_t e = get_entry_set_member_li_classifier(c, set, k);
      get_entry_concept_li_classifier(c, e);
      get_group_kinds_li_classifier(c, e);
    }
  }
  for (int_array* a : {text_map, token_map, starts, ends}) free_array(a);
}

// The matches object and the scratch pool are reused for the four texts, so a match also runs on
// what an earlier one left behind. The caps of 64 bound the accessor loops for large counts.
void use(li_classifier* c) {
  li_classifier_matches* m = new_li_classifier_matches();
  scratch_pool* sp = new_scratch_pool();
  for (const char* text : TEXTS) match(c, text, m, sp);
  int_array* g = new_int_array(8);
  for (uint32_t e = 0; e < c->entry_count && e < 64; e++)
    for (uint32_t l = 0; l < get_group_count_li_classifier(c, e) && l < 64; l++) get_group_li_classifier(c, e, l, g);
  for (uint32_t s = 0; s < c->concept_set_count && s < 64; s++) get_concept_set_member_li_classifier(c, s, 0);
  free_array(g);
  release_scratch_pool(sp, 0);
  free_li_classifier_matches(m);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
  if (li_classifier* c = read_li_classifier(f)) {
    use(c);
    check_record(c, read_li_classifier, write_li_classifier, [](li_classifier* x) { free_li_classifier(x, 0); });
    free_li_classifier(c, 0);
  }
  fuzz::close_bytes(f);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  li_classifier* plain = li_classifier_test::sample();
  li_classifier* full = li_classifier_test::full_sample();
  // The case mapping's two 70000-entry tables would make the seed too long to cut at every length.
  release_case_mapping(full->case_mapping, 0);
  // Cleared because the mapping has just been released, and both the writer and free_li_classifier
  // still get this object.
  full->case_mapping = nullptr;
  for (int32_t date : {20090302, 20090303, 20090515, 20100105, 20100325, 20100510, 20100511, 20100616, 0}) {
    set_compatibility_date(date);
    fuzz::add_seed(out, 0, written_form([&](FILE* f) { write_li_classifier(f, plain); }));
  }
  set_compatibility_date(0);
  fuzz::add_seed(out, 0, written_form([&](FILE* f) { write_li_classifier(f, full); }));
  free_li_classifier(plain, 0);
  free_li_classifier(full, 0);
  // Built ones: dictionaries and regex automata in the forms the build makes,
  // in the newer and the older form.
  init_parse_repository();
  for (int32_t date : {0, 20090302}) {
    li_classifier_builder* b = new_li_classifier_builder();
    set_tokenizer_li_classifier_builder(b, new_charset_from_str_tokenizer_o("[a-zA-Z]"));
    hash_string* ids = new_hash_string(11, 0);
    // LOW is given id 3 before the alphabet is made over the table; PERSON and ANIMAL are not
    // entered here.
    set_hash_string(ids, "LOW", 3);
    b->concept_alphabet = new_alph_o_hash_string(ids);
    add_case_insensitive_concept_li_classifier_builder(b, "LOW");
    // Columns are the kind, the concept and the entry text. "big dog" stands under two concepts,
    // so one phrase belongs to two entries, and several patterns fit words in TEXTS, such as
    // d[a-z]g for "dog".
    const char* entries[][3] = {{"C", "PERSON", "big dog,x"},
                                {"C", "ANIMAL", "big dog,y"},
                                {"C", "PERSON", "[export=ANIMAL:a b,c;coref=LOW:d] The big,t"},
                                {"C", "LOW", "Cat,f"},
                                {"C", "LOW", "[export=PERSON:e] cat,g"},
                                {"R", "ANIMAL", "[export=PERSON:a] d[a-z]g,INFO,r"},
                                {"R", "ANIMAL", "b[a-z]g,INFO,s"},
                                {"R", "LOW", "C[a-z]t,INFO,u"}};
    for (auto& e : entries) {
      if (e[0][0] == 'C') add_classifier_entry_li_classifier_builder(b, e[1], e[2]);
      else add_regex_entry_li_classifier_builder(b, e[1], e[2]);
    }
    // Set before the build and reset after the write, so both steps see the same date.
    set_compatibility_date(date);
    li_classifier* c = build_from_builder_li_classifier(b, b->work);
    fuzz::add_seed(out, 0, written_form([&](FILE* f) { write_li_classifier(f, c); }));
    set_compatibility_date(0);
    free_li_classifier(c, 0);
    free_li_classifier_builder(b, 0);
  }
  // Released after both builders are gone, matching the init before the loop.
  release_parse_repository();
}
