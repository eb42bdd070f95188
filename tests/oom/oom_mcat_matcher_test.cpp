// The allocation-failure sweep (oom_sweep.h) over the term matcher reader and
// the readers of its numeric matcher and its two links.
#include "oom_sweep.h"
#include "containers/hash/hash_string.h"
#include "patterns/fpat/fpat.h"
#include "patterns/fpat/fpat_strings.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "categorize/rule_match/mcat_matcher.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

using namespace oom;

namespace {

// Makes a link of two names whose values, 0 and 1, match the two slots of map: link_of("PERSON",
// 8, 1) stores PERSON with 0 and map[0] = 8, OTHER with 1 and map[1] = 0.
mcat_link_matcher* link_of(const char* name, uint32_t entry, uint32_t option) {
  mcat_link_matcher* m = new_mcat_link_matcher();
  // Eight bytes are two 32-bit entries; map_size below has to change together with this size.
  m->map = (uint32_t*)alloc_mem(8);
  set_hash_string(m->names, name, 0);
  set_hash_string(m->names, "OTHER", 1);
  m->map[0] = entry;
  m->map[1] = 0;
  m->map_size = 2;
  m->option = option;
  return m;
}

// The three arrays run in parallel, one slot for each condition: slot 0 is greater, 40 and action
// set 5, slot 1 is less, 7.5 and action set 6. Zeroed memory gives the fields not set here a
// defined value.
mcat_numeric_matcher* two_conditions() {
  mcat_numeric_matcher* n = (mcat_numeric_matcher*)alloc_zeroed_mem(sizeof(mcat_numeric_matcher));
  n->nb_conditions = 2;
  n->kinds = (uint32_t*)alloc_mem(8);
  n->thresholds = (float*)alloc_mem(8);
  n->action_sets = (uint32_t*)alloc_mem(8);
  n->kinds[0] = MCAT_NUMERIC_GREATER;
  n->kinds[1] = MCAT_NUMERIC_LESS;
  n->thresholds[0] = 40.0f;
  n->thresholds[1] = 7.5f;
  n->action_sets[0] = 5;
  n->action_sets[1] = 6;
  return n;
}

}  // namespace

TEST(OutOfMemory, TermMatcherReaders) {
  // Zeroed, so that the parts this test does not fill are null when the matcher is written and
  // freed.
  mcat_matcher* m = (mcat_matcher*)alloc_zeroed_mem(sizeof(mcat_matcher));
  m->tokenizer = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
  // The fields are filled by hand, so the matcher's hold on each shared part is counted by hand
  // too, here and for the dictionary, the links and the numeric matcher below.
  m->tokenizer->ref_count++;
  fpat_strings* s = new_fpat_strings();
  add_fpat_strings(s, "/comput", 3);
  add_fpat_strings(s, "/pear/", 4);
  m->fpat_3 = build_fpat_strings(s);
  // The strings are only input to the build and go before its result is checked, so a failed build
  // does not leak them.
  free_fpat_strings(s);
  ASSERT_NE(m->fpat_3, nullptr);
  m->fpat_3->ref_count++;
  m->concepts_matcher = link_of("PERSON", 8, 1);
  m->concepts_matcher->count++;
  m->ruxo_matcher = link_of("Company", 3, 0);
  m->ruxo_matcher->count++;
  m->numeric_matcher = two_conditions();
  m->numeric_matcher->count++;
  sweep("read_mcat_matcher",
        stream_loader<mcat_matcher>(written_text([&](FILE* f) { write_mcat_matcher(f, m); }), read_mcat_matcher,
                                    [](FILE* f, mcat_matcher* x) { write_mcat_matcher(f, x); },
                                    [](mcat_matcher* x) { free_mcat_matcher(x, 0); }));
  // From here on each part is written alone and read by its own reader, so the failure points fall
  // inside that part. The bytes come from the parts m still holds, so m must live until the last
  // sweep has been set up.
  sweep("read_mcat_numeric_matcher",
        stream_loader<mcat_numeric_matcher>(
            written_text([&](FILE* f) { write_mcat_numeric_matcher(f, m->numeric_matcher); }),
            read_mcat_numeric_matcher, [](FILE* f, mcat_numeric_matcher* x) { write_mcat_numeric_matcher(f, x); },
            [](mcat_numeric_matcher* x) { free_mcat_numeric_matcher(x, 0); }));
  sweep("read_mcat_concepts_matcher",
        stream_loader<mcat_concepts_matcher>(
            written_text([&](FILE* f) { write_mcat_concepts_matcher(f, m->concepts_matcher); }),
            read_mcat_concepts_matcher,
            [](FILE* f, mcat_concepts_matcher* x) { write_mcat_concepts_matcher(f, x); },
            [](mcat_concepts_matcher* x) { free_mcat_concepts_matcher(x, 0); }));
  sweep("read_mcat_ruxo_matcher",
        stream_loader<mcat_ruxo_matcher>(
            written_text([&](FILE* f) { write_mcat_ruxo_matcher(f, m->ruxo_matcher); }), read_mcat_ruxo_matcher,
            [](FILE* f, mcat_ruxo_matcher* x) { write_mcat_ruxo_matcher(f, x); },
            [](mcat_ruxo_matcher* x) { free_mcat_ruxo_matcher(x, 0); }));
  // No part is freed separately: the links, the numeric matcher, the dictionary and the tokenizer
  // are left to this call.
  free_mcat_matcher(m, 0);
}
