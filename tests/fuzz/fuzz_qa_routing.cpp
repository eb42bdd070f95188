// Question answering: qqd files, transformation texts, query strings and info
// texts. A qqd that reads is written, read and written again: the two writes
// give the same bytes.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "harness.h"
#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_string.h"
#include "containers/tree/path_table.h"
#include "automata/alp_dic_d143/alp_dic_d143.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "search/qa/qqd/qqd.h"
#include "search/qa/records/qa_context.h"
#include "search/qa/records/question_record.h"
#include "search/qa/router/qis_router.h"
#include "search/qa/templates/templates.h"
#include "search/qa/transform/transformation.h"
#include "base/array/ptr_array.h"
#include "base/dstrings/d_strings.h"
#include "facts/engine/lei_d.h"
#include "facts/engine/lei_d_io.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "base/dstring/d_string.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"

namespace {

// The selector byte is reduced to one of these numbers and the seeds are filed under the same
// ones, so a new reader goes just before READERS; inserting one earlier would send saved inputs to
// a different parser.
enum reader : uint32_t { QQD, TRANSFORMATION, QUERY_STRING, INFO_PAIRS, READERS };

// Fills an ordinary hash, builds the static table from it, then frees the hash; the caller owns
// only the returned table.
static_hash_string* table(std::initializer_list<std::pair<const char*, const char*>> entries) {
  hash_string* h = new_hash_string(10, 1);
  for (const auto& [k, v] : entries) set_svalue_hash_string(h, k, v);
  static_hash_string* s = new_static_hash_string(h);
  free_hash_string(h);
  return s;
}

// A qqd of a tokenizer-only engine, two tables, one template automaton and a tree.
qqd* sample_qqd(bool with_tree) {
  // Zeroed because not every member is set below: without with_tree, the tree stays null.
  qqd* d = (qqd*)alloc_zeroed_mem(sizeof(qqd));
  d->engine = new_lei_d();
  d->engine->tokenizer = new_charset_from_str_tokenizer_o("[A-Za-z]");
  d->queries = table({{"WORKS_FOR", "$PERSON&(employer|boss)&COMPANY"}, {"BORN", "born&$PERSON"}});
  d->constraints = table({{"WORKS_FOR", "company:$COMPANY"}});
  // Each transition label is a triple, one symbol from each of these alphabets.
  alph_o* bands[3] = {init_alp_dic_d143(new_alp_dic_d143(10)), init_alp_dic_d143(new_alp_dic_d143(10)),
                      init_alp_dic_d143(new_alp_dic_d143(10))};
  fsobject* f = new_fso_from_alphs(3, bands, 1);
  for (int s = 0; s < 3; s++) f->addState(f);
  const char* words[] = {"PERSON_", "$COMPANY"};
  // Builds a single path through the three states: 0 to 1 on (PERSON_, x, y), then 1 to 2 on
  // ($COMPANY, x, y). State 2 gets type 1 below.
  for (uint32_t s = 0; s < 2; s++) {
    uint32_t l[3] = {bands[0]->add(bands[0], words[s]), bands[1]->add(bands[1], "x"), bands[2]->add(bands[2], "y")};
    f->addTrans(f, s, l, s + 1);
  }
  f->setStateType(f, 2, 1);
  // An optional method: the pointer may be null, so it is tested before the call.
  if (f->syncCounts) f->syncCounts(f);
  d->templates = new_ptr_array(2);
  set_ptr_array(d->templates, 0, f);
  // The array has room for two but holds one automaton. The index maps WORKS_FOR to slot 0; BORN
  // has a query but no template.
  d->template_count = 1;
  hash_string* index = new_hash_string(10, 0);
  set_hash_string(index, "WORKS_FOR", 0);
  d->template_index = new_static_hash_string(index);
  free_hash_string(index);
  if (with_tree) {
    d->tree = new_path_table();
    add_path_path_table(d->tree, "/A/B/C");
    add_path_path_table(d->tree, "/A/D");
    // Runs last because it takes the whole qqd, whose tree must already hold both paths.
    build_markers_qqd(d);
  }
  return d;
}

// The stream form read_qqd reads (after the two header words).
std::string qqd_body(qqd* d) {
  // The cookies kept for this FILE are released inside the callback, while the stream is still
  // open. A write shorter than the 8 header bytes gives an empty string, where substr alone would
  // throw.
  std::string bytes = fuzz::written([&](FILE* f) {
    write_qqd(f, d);
    release_file_cookies(f);
  });
  return bytes.size() >= 8 ? bytes.substr(8) : std::string();
}

// Built on first use and kept for the whole run, so query inputs share one qqd and must not free
// it.
qqd* routing_qqd() {
  static qqd* d = sample_qqd(true);
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint32_t k = fuzz::pick(data[0], READERS);
  std::string text = fuzz::text_of(data + 1, size - 1);
  switch (k) {
    case QQD: {
      FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
      qqd* d = read_qqd(f);
      fuzz::close_bytes(f);
      // Rejected input is an ordinary outcome; only a qqd that was accepted has to survive the
      // round trip.
      if (!d) break;
      std::string once = qqd_body(d);
      free_qqd(d, 0);
      FILE* g = fuzz::open_bytes((const uint8_t*)once.data(), once.size(), true);
      qqd* again = read_qqd(g);
      fuzz::close_bytes(g);
      // Here a failed read aborts, since these bytes came from the writer itself. The raw input is
      // never compared, only the first write with the second, so an input may differ from its
      // written form.
      if (!again) abort();
      if (qqd_body(again) != once) abort();
      free_qqd(again, 0);
      break;
    }
    case TRANSFORMATION: {
      parsed_transformation* p = new_parsed_transformation();
      d_strings* out = new_d_strings(4);
      // Substitutions are looked up only for the exact kind, and for the first 16 at most, which
      // bounds the work one input can cause.
      if (parse_transformation(p, text.c_str()) && p->kind == TRANSFORMATION_EXACT)
        for (int32_t s = 0; s < p->substitution_count && s < 16; s++)
          find_substitution_transformation(out, get_d_strings_2d(p->substitutions, (uint32_t)s, 0), p);
      free_d_strings(out, 0);
      free_parsed_transformation(p);
      break;
    }
    case QUERY_STRING: {
      // One record and workspace for every input, as a query execution context keeps them.
      static question_record* q = new_question_record();
      static template_workspace* w = new_template_workspace();
      static d_string* dump = new_d_string(100);
      // The record outlives each input, so it is reset before use; the two flags are then set
      // again for this query.
      reset_question_record(q);
      q->concept_set = q->all_sets = 1;
      read_query_string(q, text.c_str(), routing_qqd(), w);
      reset_d_string(dump);
      // The dump is not compared with anything; it makes the run walk the term list just built.
      dump_term_list(dump, q->terms);
      break;
    }
    // Handles INFO_PAIRS. The count returned by the reader bounds the loop, and every pair's name
    // and value is fetched just to exercise the accessors.
    default: {
      info_pair_list* l = new_info_pair_list();
      uint32_t n = read_info_pairs(l, text.c_str());
      for (uint32_t i = 0; i < n; i++) {
        (void)get_name_info_pair(l, i);
        (void)get_value_info_pair(l, i);
      }
      free_info_pair_list(l);
      break;
    }
  }
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  // One stored form with the tree and one without, each stripped of its header words because
  // read_qqd starts after them.
  for (bool tree : {true, false}) {
    qqd* d = sample_qqd(tree);
    fuzz::add_seed(out, QQD, qqd_body(d));
    free_qqd(d, 0);
  }
  // Well-formed texts stand beside broken ones, such as an empty bracket list, junk between parts
  // or an unclosed group.
  for (const char* t : {"SCRAMBLE[<a,0>,(<b,0>|<c,1>)]", "SCRAMBLE[]", "EXACT[who/(is,?)/x|y]junk[s/x/y,z]",
                        "EXACT[where/john/smith/born|where/(of,?)/john/smith][s/<V:be>/is,are,am,were,was]",
                        "FSO[NB_STATES=1;(STATE=0,TYPE=1):]"})
    fuzz::add_seed(out, TRANSFORMATION, t);
  for (const char* t : {"(a|b)&c d", "a&b", "Who&(X|)&PERSON works", "(open|group"})
    fuzz::add_seed(out, QUERY_STRING, t);
  for (const char* t : {"[TYPE:AFF],[X:Y]", "junk,[A:B],[C],[D:E"}) fuzz::add_seed(out, INFO_PAIRS, t);
}
