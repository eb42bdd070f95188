// The categorizer's stored form and the categorizer bundle file. Every
// categorizer read is written, read back and written again to the same bytes.
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "harness.h"
#include "record_check.h"
#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_string.h"
#include "base/stream/stream.h"
#include "categorize/categorizer/mcatobj_record.h"
#include "categorize/categorizer/mcatobj_test_parts.h"
#include "categorize/rule_match/mcat_context.h"
#include "categorize/rule_match/mcatrules.h"

namespace {

// Reads input as a stored categorizer or as a bundle file, chosen by the first byte, and puts the
// categorizer it gets through a write and a round-trip check. The seeds come from a small two-rule
// set compiled on the spot and assembled into a categorizer with its optional tables filled. That
// categorizer is written under several compatibility dates, once alone and once inside bundle
// framing.
enum reader : uint32_t { CATEGORIZER, BUNDLE, READERS };

// The result may be null, so callers test it before writing or closing.
FILE* sink() { return fopen("/dev/null", "wb"); }

// The bundle reader takes a path: the input goes to a private file first.
mcatobj_bundle* load_bundle(const uint8_t* data, size_t size) {
  // mkstemp overwrites the X's in place, so this must be a writable array; afterwards it holds the
  // real file name.
  char path[] = "/tmp/rvqb_fuzz_bundle_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return nullptr;
  // A short write counts as failure, so a cut-off copy of the input is not loaded. Empty input
  // needs no write.
  bool ok = size == 0 || write(fd, data, size) == (ssize_t)size;
  close(fd);
  mcatobj_bundle* b = ok ? load_mcatobj_bundle(path) : nullptr;
  unlink(path);
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::quiet_errors();
  uint32_t k = fuzz::pick(data[0], READERS);
  FILE* out = sink();
  if (k == CATEGORIZER) {
    FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
    if (mcatobj* m = read_mcatobj(f)) {
      if (out) write_mcatobj(out, m);
      if (m->name_index) (void)find_static_hash_string("Sports", m->name_index);
      // The categorizer is still freed below, so check_record must leave it alive.
      fuzz::check_record(m, read_mcatobj, write_mcatobj, [](mcatobj* x) { free_mcatobj(x, 0); });
      free_mcatobj(m, 0);
    }
    fuzz::close_bytes(f);
  } else if (mcatobj_bundle* b = load_bundle(data + 1, size - 1)) {
    if (out) write_mcatobj(out, b->categorizer);
    if (b->categorizer)
      fuzz::check_record(b->categorizer, read_mcatobj, write_mcatobj, [](mcatobj* x) { free_mcatobj(x, 0); });
    free_mcatobj_bundle(b, 0);
  }
  if (out) fclose(out);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  using fuzz::add_seed;
  using fuzz::written;
  scratch_dir dir;
  init_mcat();
  mcatrules* r = mcat_test::compile(dir, "Sports:(OR,\"ball\",\"goal\")\nGames:(AND,\"chess\",\"cards\")\n");
  if (!r) {
    fprintf(stderr, "fuzz_mcatobj: the seed rule set did not compile\n");
    release_mcat();
    return;
  }
  mcatobj* m = mcat_test::assemble(r, {{7, "Sports"}, {9, "Games"}});
  // Drops one count now that the categorizer has been assembled from the rule set; no separate
  // free of the set follows.
  r->refcount--;
  m->weights_flag = 1;
  m->base_factor = 1;
  // The per-category arrays have two entries, one for Sports and one for Games.
  m->prior_weights = mcat_test::floats({0.5f, 0.25f});
  m->score_multipliers = mcat_test::floats({1, 2});
  m->thresholds_flag = 1;
  m->category_thresholds = mcat_test::floats({0, 0.5f});
  m->description = mcat_test::table({"a", "b"});
  m->metadata[2] = mcat_test::table({"", "c"});
  m->hidden_flags = (uint32_t*)alloc_zeroed_mem(8);
  m->opening = strdup_mem("qzancqz");
  // The length leaves out the terminator and must be kept in step with the string.
  m->opening_length = 7;
  m->closing = strdup_mem("zqanczq");
  m->closing_length = 7;
  const int32_t dates[] = {0, 20080125, 20061011, 20040101, 20030923};
  for (int32_t date : dates) {
    set_compatibility_date(date);
    std::string body = written([&](FILE* f) { write_mcatobj(f, m); });
    add_seed(out, CATEGORIZER, body);
    std::string bundle = written([&](FILE* f) {
      // The order of these writes is the bundle layout, so a change in the loader's format has to
      // be repeated here.
      write_uint32_stream(f, 1);
      write_uint32_stream(f, MCATOBJ_BUNDLE_TAG);
      write_uint32_stream(f, MCATOBJ_BUNDLE_TAG);
      write_uint32_stream(f, 4);
      write_mcatobj(f, m);
      write_static_hash_string(f, m->name_index);
      write_static_d_strings(f, m->description);
      write_uint32_stream(f, 100000000);
      write_uint32_stream(f, 1);
      write_static_d_strings(f, m->description);
    });
    add_seed(out, BUNDLE, bundle);
  }
  set_compatibility_date(0);
  free_mcatobj(m, 0);
  release_mcat();
}
