// The term matcher's stored form and those of its numeric matcher and its
// concept and ruxo links. What reads (and can be written) is written, read back
// and written again: both forms must be equal.
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "harness.h"
#include "record_check.h"
#include "termlookup/classifier/classifier.h"
#include "termlookup/clmatcher/clmatcher.h"
#include "termlookup/huf_hash_string/huf_hash_string.h"
#include "containers/hash/hash_string.h"
#include "containers/pool/scratch_pool.h"
#include "patterns/fpat/fpat.h"
#include "patterns/fpat/fpat_strings.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "categorize/rule_match/mcat_matcher.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

// READERS must stay last: it is the count handed to pick. A new reader also needs its own branch
// in the entry point, where the final else takes whatever is left, now RUXO_LINK.
enum reader : uint32_t { MATCHER, NUMERIC, CONCEPT_LINK, RUXO_LINK, BARE_CLMATCHER, READERS };

// May return null, hence the tests of out before each use; the caller closes it.
FILE* sink() { return fopen("/dev/null", "wb"); }

// Uses what was read the way the rule set does: a numeric match and a rewrite.
void walk(mcat_numeric_matcher* m) {
  // The results are not compared with anything: the run only has to get through a match with
  // whatever conditions were read.
  int_array* tokens = new_int_array(4);
  int_array* bytes = new_int_array(4);
  d_string* infos = new_d_string(16);
  scratch_pool* pool = new_scratch_pool();
  match_mcat_numeric_matcher(tokens, bytes, infos, " 42.5 units", m, pool);
  release_scratch_pool(pool, 0);
  free_d_string(infos);
  free_array(tokens);
  free_array(bytes);
}

// Builds a link with two names. Each name is stored with its index, and map holds the entry for
// that index: link_of("PERSON", 8, 1) gives PERSON index 0 and map[0] = 8, while OTHER has index 1
// and map[1] = 0.
mcat_link_matcher* link_of(const char* name, uint32_t entry, uint32_t option) {
  mcat_link_matcher* m = new_mcat_link_matcher();
  // Eight bytes are two uint32_t entries; this size, map_size and the number of names must change
  // together.
  m->map = (uint32_t*)alloc_mem(8);
  set_hash_string(m->names, name, 0);
  set_hash_string(m->names, "OTHER", 1);
  m->map[0] = entry;
  m->map[1] = 0;
  m->map_size = 2;
  m->option = option;
  return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::quiet_errors();
  uint32_t k = fuzz::pick(data[0], READERS);
  FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
  FILE* out = sink();
  if (k == MATCHER || k == BARE_CLMATCHER) {
    // Both readers yield an mcat_matcher, so they share the checks below. A matcher read from a
    // bare clmatcher is therefore written and read back in the full matcher's form, not in the
    // bare one.
    mcat_matcher* m = k == MATCHER ? read_mcat_matcher(f) : read_from_clmatcher_mcat_matcher(f);
    if (m) {
      if (out && can_write_mcat_matcher(m)) write_mcat_matcher(out, m);
      // A matcher can be readable and still have no written form; such a one skips the round trip
      // but is still walked and freed.
      if (can_write_mcat_matcher(m))
        fuzz::check_record(m, read_mcat_matcher, write_mcat_matcher, [](mcat_matcher* x) { free_mcat_matcher(x, 0); });
      // The numeric part is optional, so it may be null in a matcher that read well.
      if (m->numeric_matcher) walk(m->numeric_matcher);
      free_mcat_matcher(m, 0);
    }
  } else if (k == NUMERIC) {
    // A null from the reader means the input was refused, and the branch has nothing to check or
    // free.
    if (mcat_numeric_matcher* m = read_mcat_numeric_matcher(f)) {
      walk(m);
      if (out) write_mcat_numeric_matcher(out, m);
      fuzz::check_record(m, read_mcat_numeric_matcher, write_mcat_numeric_matcher,
                         [](mcat_numeric_matcher* x) { free_mcat_numeric_matcher(x, 0); });
      free_mcat_numeric_matcher(m, 0);
    }
  } else if (k == CONCEPT_LINK) {
    if (mcat_concepts_matcher* m = read_mcat_concepts_matcher(f)) {
      (void)find_hash_string("PERSON", m->names);
      if (out) write_mcat_concepts_matcher(out, m);
      fuzz::check_record(m, read_mcat_concepts_matcher, write_mcat_concepts_matcher,
                         [](mcat_concepts_matcher* x) { free_mcat_concepts_matcher(x, 0); });
      free_mcat_concepts_matcher(m, 0);
    }
  } else if (mcat_ruxo_matcher* m = read_mcat_ruxo_matcher(f)) {
    if (out) write_mcat_ruxo_matcher(out, m);
    fuzz::check_record(m, read_mcat_ruxo_matcher, write_mcat_ruxo_matcher,
                       [](mcat_ruxo_matcher* x) { free_mcat_ruxo_matcher(x, 0); });
    free_mcat_ruxo_matcher(m, 0);
  }
  if (out) fclose(out);
  // Reached for refused input too, so the file is closed on every path.
  fuzz::close_bytes(f);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  using fuzz::add_seed;
  using fuzz::written;
  // mkdtemp writes the final name over the X's, so this must be a writable array and not a pointer
  // to a literal.
  char dir[] = "/tmp/rvqb_fuzz_mcat_XXXXXX";
  if (!mkdtemp(dir)) return;
  std::string terms = std::string(dir) + "/terms";
  FILE* t = fopen(terms.c_str(), "wb");
  if (t) {
    // One term per line; the slash and comma are the same characters that are passed to the scan
    // below.
    fputs("apple,0\nbig/apple,1\n", t);
    fclose(t);
  }
  set_verbose_huf_hash_string(0);
  // Zeroed memory leaves every part that is not set below null or 0.
  mcat_matcher* m = (mcat_matcher*)alloc_zeroed_mem(sizeof(mcat_matcher));
  m->tokenizer = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
  // The pointer is stored straight into the field, so its reference is counted by hand; the same
  // goes for the parts below.
  m->tokenizer->ref_count++;
  classifier* c = scan_info_in_filename_for_string(terms.c_str(), '/', ',', 1);
  // If the scan fails, clmatcher_1 stays null and the bare clmatcher seed is left out further
  // down.
  if (c) {
    m->clmatcher_1 = new_clmatcher(m->tokenizer, c, nullptr);
  }
  fpat_strings* s = new_fpat_strings();
  add_fpat_strings(s, "/comput", 3);
  add_fpat_strings(s, "/pear/", 4);
  m->fpat_3 = build_fpat_strings(s);
  // The string list is only needed to build the pattern, so it is released once fpat_3 exists.
  free_fpat_strings(s);
  if (m->fpat_3) m->fpat_3->ref_count++;
  m->concepts_matcher = link_of("PERSON", 8, 1);
  m->concepts_matcher->count++;
  m->ruxo_matcher = link_of("Company", 3, 0);
  m->ruxo_matcher->count++;
  mcat_numeric_matcher* n = (mcat_numeric_matcher*)alloc_zeroed_mem(sizeof(mcat_numeric_matcher));
  // The three arrays run in parallel, one entry per condition; eight bytes hold two 4-byte
  // entries, so they must grow along with nb_conditions.
  n->nb_conditions = 2;
  n->kinds = (uint32_t*)alloc_mem(8);
  n->thresholds = (float*)alloc_mem(8);
  n->action_sets = (uint32_t*)alloc_mem(8);
  n->kinds[0] = MCAT_NUMERIC_GREATER;
  n->kinds[1] = MCAT_NUMERIC_LESS;
  // walk() matches the number 42.5, which lies above both 40 and 7.5, so a "greater" and a "less"
  // condition see it differently.
  n->thresholds[0] = 40.0f;
  n->thresholds[1] = 7.5f;
  n->action_sets[0] = 5;
  n->action_sets[1] = 6;
  n->count = 1;
  // From here n is part of m: it is written on its own below but not freed on its own.
  m->numeric_matcher = n;
  // The compatibility date is a process-wide setting, so it is saved here and put back before the
  // remaining seeds are written.
  int32_t saved = get_compatibility_date();
  // Each pass writes the same matcher in the plain and the compact form, so the five dates give
  // ten calls to add_seed.
  for (int32_t date : {20030106, 20030107, 20040908, 20141229, 0}) {
    set_compatibility_date(date);
    add_seed(out, MATCHER, written([&](FILE* f) { write_mcat_matcher(f, m); }));
    add_seed(out, MATCHER, written([&](FILE* f) { write_mcat_matcher_compact(f, m); }));
  }
  set_compatibility_date(saved);
  add_seed(out, NUMERIC, written([&](FILE* f) { write_mcat_numeric_matcher(f, n); }));
  add_seed(out, CONCEPT_LINK, written([&](FILE* f) { write_mcat_concepts_matcher(f, m->concepts_matcher); }));
  add_seed(out, RUXO_LINK, written([&](FILE* f) { write_mcat_ruxo_matcher(f, m->ruxo_matcher); }));
  // A link with no names or map set, for the empty case. It is not part of m, so it is freed by
  // itself.
  mcat_ruxo_matcher* empty = new_mcat_link_matcher();
  add_seed(out, RUXO_LINK, written([&](FILE* f) { write_mcat_ruxo_matcher(f, empty); }));
  free_mcat_ruxo_matcher(empty, 0);
  if (m->clmatcher_1) add_seed(out, BARE_CLMATCHER, written([&](FILE* f) { write_clmatcher(f, m->clmatcher_1); }));
  free_mcat_matcher(m, 0);
  // The file goes first, because rmdir fails on a folder that is not empty.
  unlink(terms.c_str());
  rmdir(dir);
}
