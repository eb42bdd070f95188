// The fact engine's stored pieces: the relation database (read_ssem_db,
// selector 0) and light concepts (read_light_concepts, selector 1).
//
// A database read is looked up at every index its counts name (and past
// them); light concepts are matched over sample texts, every record's tokens
// and bytes lying inside its text. Both are then written back, read again and
// written again: the two forms must be equal.
#include <string.h>

#include <string>
#include <vector>

#include "harness.h"
#include "record_check.h"
#include "automata/at_l13/at_l13.h"
#include "patterns/fpat/fpat_test_util.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/static_tables/static_d_strings.h"
#include "base/static_tables/static_int_lists.h"
#include "base/stream/stream.h"
#include "extract/light_concepts/light_concepts.h"
#include "extract/light_concepts/light_concepts_test_util.h"
#include "facts/relations/ssem_db.h"
#include "at_l13_words.h"

namespace {

using fuzz::check_record;
using fuzz::fault;
using fuzz::written_form;

// The empty text has length 0, so use_light faults on any match reported in it.
const char* const TEXTS[] = {"new york a/b abcdefghijk", "", "abc", "/ / new"};

void use_db(ssem_db* db) {
  d_string* s = new_d_string(16);
  uint32_t n = db->predicate_count < 64 ? db->predicate_count : 64;
  // The bound is inclusive to try one index past the end: a count of 3 looks up 0 to 3. Counts of
  // 64 or more stop at index 64, which keeps a huge stored count from stalling the run.
  for (uint32_t i = 0; i <= n; i++) {
    get_predicate_name_ssem_db(s, i, db);
    find_predicate_ssem_db(s->buf, db);
    get_priority_ssem_db(db, i);
    uint32_t args = get_nb_arguments_ssem_db(i, db);
    // The j < 64 test also ends the loop when args is the largest uint32_t, where j <= args could
    // never turn false.
    for (uint32_t j = 0; j <= args && j < 64; j++) {
      uint32_t c = get_argument_concept_ssem_db(i, j, db);
      get_concept_name_ssem_db(s, c, db);
    }
  }
  // Walks the concept ids directly, so concepts that no predicate names as an argument are reached
  // too.
  for (uint32_t c = 0; c <= db->concept_count && c < 64; c++) get_concept_name_ssem_db(s, c, db);
  free_d_string(s);
}

void use_light(light_concepts* set) {
  light_concepts_result* r = new_light_concepts_result();
  for (const char* text : TEXTS) {
    match_light_concepts(r, text, set, nullptr, 0);
    int32_t len = (int32_t)strlen(text);
    for (uint32_t k = 0; k < r->count; k++) {
      int32_t sb = get_int_array(r->start_bytes, k), eb = get_int_array(r->end_bytes, k);
      // End bytes are inclusive, hence eb >= len: in "abc" the last valid end is 2.
      if (sb < 0 || eb < sb || eb >= len) fault("a light concept outside its text");
      int32_t st = get_int_array(r->start_tokens, k), et = get_int_array(r->end_tokens, k);
      // Token spans are checked for sign and order only, as no token count of the text is at hand.
      if (st < 0 || et < st) {
        fprintf(stderr, "text \"%s\": tokens %d-%d, bytes %d-%d\n", text, st, et, sb, eb);
        fault("a light concept with a bad token span");
      }
    }
  }
  free_light_concepts_result(r, 0);
}

void write_db(FILE* f, ssem_db* db) { write_ssem_db(f, db); }

// Fills both matchers of the set, the dictionary and the automaton. "cdef" lies inside
// "abcdefghijk" at bytes 2 to 5, so the first sample text offers overlapping words. The caller
// frees the set.
light_concepts* sample_light() {
  light_concepts* s = light_concepts_test::make({"CITY", "PATH", "LONG"}, {{0}, {1, 2}, {2}});
  s->dictionary = fpat_test::hand_built({"/new/york/", "/a sb/"});
  at_l13* a = init_at_l13(16);
  add_word_at_l13(a, "abcdefghijk", 3);
  add_word_at_l13(a, "cdef", 3);
  s->automaton = fso_from_at_l13(a);
  return s;
}

}  // namespace

// The first byte picks both the reader and the kind of stream, and the rest is the stored body. A
// null read means the input was refused, and only the stream is left to close.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
  if (fuzz::pick(data[0], 2) == 0) {
    if (ssem_db* db = read_ssem_db(f)) {
      use_db(db);
      // check_record runs while db is still owned here; the lambda supplies the second argument of
      // the free call for the copies it reads back.
      check_record(db, read_ssem_db, write_db, [](ssem_db* x) { free_ssem_db(x, 0); });
      free_ssem_db(db, 0);
    }
  } else if (light_concepts* s = read_light_concepts(f)) {
    use_light(s);
    check_record(s, read_light_concepts, write_light_concepts, [](light_concepts* x) { free_light_concepts(x, 0); });
    free_light_concepts(s, 0);
  }
  fuzz::close_bytes(f);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  for (int32_t date : {0, 20070224, 20050613}) {
    d_string* name = new_d_string(8);
    ssem_db* db = build_predicate_ssem_db(name, "WORKS_FOR(PERSON,COMPANY,PERSON)");
    free_d_string(name);
    // The compatibility date is global and is set only after the database is built, so it bears on
    // the writing alone. It goes back to 0 before the next seed.
    set_compatibility_date(date);
    fuzz::add_seed(out, 0, written_form([&](FILE* f) { write_ssem_db(f, db); }));
    set_compatibility_date(0);
    free_ssem_db(db, 0);
  }
  light_concepts* s = sample_light();
  fuzz::add_seed(out, 1, written_form([&](FILE* f) { write_light_concepts(f, s); }));
  free_light_concepts(s, 0);
  // A set with nothing added gives a seed for the stored form without names, patterns or words.
  light_concepts* bare = new_light_concepts();
  fuzz::add_seed(out, 1, written_form([&](FILE* f) { write_light_concepts(f, bare); }));
  free_light_concepts(bare, 0);
}
