// rtn grammars read from streams, then parsed against a small lattice,
// flattened into their item-set automaton (under small bounds) and written back.
#include "harness.h"
#include "record_check.h"
#include "grammar/rtn/rtn.h"
#include "grammar/rtn/rtn_build.h"
#include "grammar/rtn/rtn_items.h"
#include "grammar/rtn/rtn_parse.h"
#include "automata/at_l44/at_l44.h"
#include "automata/fsobject/fsobject.h"
#include "automata/fsobject/fso_scratch_pool.h"
#include "base/stream/stream.h"

namespace {

// The one reader: the selector only chooses the stream kind.
constexpr uint32_t STREAM = 0;

void use(rtn* g) {
  fuzz::check_record(g, read_rtn, write_rtn, [](rtn* x) { release_rtn(x, 0); });
  // A lattice of three states whose labels are the grammar's first ids.
  at_l44* lattice = init_at_l44(4);
  for (uint32_t s = 0; s < 3; s++) add_state_at_l44(lattice);
  for (uint32_t label = 0; label < 6 && label < g->flags_length; label++)
    add_trans_at_l44(lattice, label % 2, label, label % 2 + 1);
  lattice->states[2].value = 5;
  if (at_l44* result = parse_at_l44_rtn(lattice, g, nullptr)) release_at_l44(result, 0);
  release_at_l44(lattice, 0);
  fso_scratch_pool* pool = new_fso_scratch_pool();
  if (fsobject* items = build_item_fso_bounded_rtn(g, 1, pool, 500, 20000)) FSO_release(items);
  release_fso_scratch_pool(pool, 0);
  FILE* f = tmpfile();
  write_rtn(f, g);
  close_file_cookies(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
  if (rtn* g = read_rtn(f)) {
    use(g);
    release_rtn(g, 0);
  }
  fuzz::close_bytes(f);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  const char* const grammars[][2] = {
      {"*NP = DET N\n*NP = DET ADJ N\n*S = *NP V *NP\n*S = *NP V\n", "*S"},
      {"*L = *L x\n*L = x\n", "*L"},
  };
  for (const auto& g : grammars) {
    FILE* text = tmpfile();
    fputs(g[0], text);
    rewind(text);
    rtn* r = build_from_gram_file_rtn(text, g[1]);
    fclose(text);
    if (!r) continue;
    fuzz::add_seed(out, STREAM, fuzz::written([&](FILE* f) { write_rtn(f, r); }));
    release_rtn(r, 0);
  }
}
