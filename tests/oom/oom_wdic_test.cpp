// The allocation-failure sweep (oom_sweep.h) over the readers of paradigm and
// word dictionaries, and over the tag-lattice builder.
#include "oom_sweep.h"
#include "automata/fsobject/fsobject.h"
#include "morphology/mdic/mdic.h"
#include "morphology/mrph_dic/mrph_dic.h"
#include "morphology/mrph_dic/mrph_dic_test_util.h"
#include "morphology/wdic/wdic.h"
#include "morphology/wdic/wdic_test_util.h"

using namespace oom;

TEST(OutOfMemory, ParadigmDictionaryReader) {
  // The description is what write_mrph_dic makes of the loaded object, not the stored input, so
  // the three stored versions need not come back byte for byte.
  for (uint32_t version : {3u, 1u, 103u}) {
    std::vector<uint8_t> b = mrph_test::stored_form(version);
    sweep("read_mrph_dic", stream_loader<mrph_dic>(std::string(b.begin(), b.end()), read_mrph_dic,
                                                   [](FILE* out, mrph_dic* x) { write_mrph_dic(out, x); },
                                                   [](mrph_dic* x) { free_mrph_dic(x, 0); }));
  }
}

TEST(OutOfMemory, WordDictionaryReader) {
  wdic* d = wdic_test::dictionary();
  d->morphology = new_mdic();
  d->morphology->words = d->words;
  // The word automaton now has two holders, the dictionary and its morphology. The extra count
  // keeps it from being freed twice when free_wdic releases both.
  d->words->refcount++;
  FILE* cod = stream_with_text("2\n20\n:N\n1:V\n");
  d->morphology->codes = compile_cod(cod);
  fclose(cod);
  std::string bytes = written_text([&](FILE* out) {
    write_wdic(out, d);
    release_file_cookies(out);
  });
  free_wdic(d, 0);
  sweep("read_wdic", stream_loader<wdic>(bytes, read_wdic, [](FILE* out, wdic* x) { write_wdic(out, x); },
                                         [](wdic* x) { free_wdic(x, 0); }));
}

// A lattice built under failing allocations is either complete or refused,
// and nothing is left allocated once the pool and the lattice are freed.
TEST(OutOfMemory, LatticeBuilder) {
  // The dictionary and the tokens are shared by all attempts and stay outside the sweep, so a
  // failed attempt must leave them usable for the next one.
  wdic* d = wdic_test::dictionary();
  struct built {
    mrph_scratch_pool* pool;
    fsobject* lattice;
  };
  // The tokens come from the caller, made before the sweep.
  token_list* list = wdic_test::tokens(d, {{"walk"}, {"Runs"}, {"Zorg"}, {"IBM"}, {"1999", 3}, {"/", 4}});
  loader l{[&]() -> void* {
             mrph_scratch_pool* pool = new_mrph_scratch_pool();
             fsobject* lattice = pool ? new_lattice_fso_wdic(d, pool, nullptr) : nullptr;
             // The builder reports success by handing back the lattice it was given; any other
             // value counts as a refusal.
             bool ok = lattice && build_lattice_wdic(lattice, list, d, pool) == lattice;
             if (!ok) {
               // The lattice lives in the pool, so freeing the pool is all the cleanup it gets,
               // here and in the drop function.
               free_mrph_scratch_pool(pool, 0);
               return nullptr;
             }
             // The holder is itself an allocation that may be refused, after the lattice is
             // complete. The pool must then be freed here, since no object reaches the drop
             // function.
             built* b = (built*)alloc_mem(sizeof(built));
             if (!b) {
               free_mrph_scratch_pool(pool, 0);
               return nullptr;
             }
             *b = {pool, lattice};
             return b;
           },
           [&](void* p) {
             // Walks the finished lattice segment by segment, so a lost or extra reading shows up
             // as a different text.
             built* b = (built*)p;
             std::string out;
             for (const auto& seg : wdic_test::segments(b->lattice, d->paradigms->boundary_label))
               for (const std::string& s : seg) out += s + "|";
             return out;
           },
           [](void* p) {
             built* b = (built*)p;
             free_mrph_scratch_pool(b->pool, 0);
             free_mem(b);
           }};
  sweep("build_lattice_wdic", l);
  // The tokens go first, because freeing them still takes the dictionary.
  wdic_test::free_tokens(list, d);
  free_wdic(d, 0);
}
