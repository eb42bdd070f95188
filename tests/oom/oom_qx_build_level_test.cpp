// The allocation-failure sweep (oom_sweep.h) over the level automaton build:
// three pattern automata joined, determinized, minimized and compressed.
#include "oom_sweep.h"
#include "containers/alphabet/alph_o.h"
#include "automata/alph_o_fs/alph_o_fs.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fsobject.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "automata/alph_o_fs/alp_ascii.h"
#include "base/array/array_2d.h"
#include "extract/extraction_data/qx_build_classifiers.h"
#include "extract/extraction_data/qx_build_level.h"

using namespace oom;

namespace {

// Builds a one-band automaton with a single path: state 0 is added first, then one state and one
// transition per symbol. Each target state is added before the transition that leads to it. For
// {"x", "y"} the transitions are 0 -x-> 1 -y-> 2, and only state 2, the last value of s, gets the
// final type 5.
fsobject* sequence(alph_o* a, std::initializer_list<const char*> symbols) {
  fsobject* f = new_fso_from_alphs(1, &a, 1);
  f->addState(f);
  uint32_t s = 0;
  for (const char* sym : symbols) {
    uint32_t label = a->add(a, sym);
    f->addState(f);
    f->addTrans(f, s, &label, s + 1);
    s++;
  }
  f->setStateType(f, s, 5);
  return f;
}

// What one run gives out: plen and vlen tell how many entries of patterns and index are filled.
struct level_result {
  fsobject* fso;
  int_array* patterns;
  int_array* index;
  uint32_t plen, vlen;
};

}  // namespace

TEST(OutOfMemory, LevelAutomatonBuild) {
  alph_o* a = init_alph_o_from_type(ALPH_DICTIONARY);
  // The test holds its own reference, given back at the end after the automata that use the
  // alphabet.
  add_ref_alph_o(a);
  // The paths are prefixes of one another, so the joined automaton has to tell apart patterns that
  // end after one, two and three symbols. The same inputs serve each run and are released only
  // after the sweep.
  fsobject* in[3] = {sequence(a, {"x", "y"}), sequence(a, {"x"}), sequence(a, {"x", "y", "z"})};
  sweep("build_level_fso_qx_data",
        {[&]() -> void* {
           // Zeroed memory keeps the pointers null until they are set, which the cleanup below
           // relies on.
           level_result* r = (level_result*)alloc_zeroed_mem(sizeof(level_result));
           if (!r) return nullptr;
           r->patterns = new_int_array(4);
           r->index = new_int_array(4);
           r->fso = r->patterns && r->index
                        ? build_level_fso_qx_data(r->patterns, &r->plen, r->index, &r->vlen, in, 3)
                        : nullptr;
           if (r->fso) return r;
           // The arrays were made before the build and stay the run's own when it gives null;
           // either may be null itself.
           if (r->patterns) free_array(r->patterns);
           if (r->index) free_array(r->index);
           free_mem(r);
           return nullptr;
         },
         [](void* p) {
           level_result* r = (level_result*)p;
           std::string s = written_text([&](FILE* out) { r->fso->write(r->fso, out); });
           // Commas end pattern entries and semicolons end index entries, so a value moving from
           // one list to the other changes the text.
           for (uint32_t i = 0; i < r->plen; i++) s += std::to_string(get_int_array(r->patterns, i)) + ",";
           for (uint32_t i = 0; i < r->vlen; i++) s += std::to_string(get_int_array(r->index, i)) + ";";
           return s;
         },
         [](void* p) {
           level_result* r = (level_result*)p;
           release_or_destroy_fso(r->fso);
           free_array(r->patterns);
           free_array(r->index);
           free_mem(r);
         }});
  for (fsobject* f : in) release_or_destroy_fso(f);
  release_alph_o(a, 0);
}

TEST(OutOfMemory, UnionWithListValuedFinals) {
  alph_o* a = new_alph_o_ascii(0);
  add_ref_alph_o(a);
  // "ab" (row 0) and "ab" or "b" (row 1): the merged row (0, 1) is new.
  fsobject* x = new_fso_from_alphs(1, &a, 1);
  fsobject* y = new_fso_from_alphs(1, &a, 1);
  for (int i = 0; i < 3; i++) {
    x->addState(x);
    y->addState(y);
  }
  uint32_t la = 'a', lb = 'b';
  x->addTrans(x, 0, &la, 1);
  x->addTrans(x, 1, &lb, 2);
  x->setStateType(x, 2, 1);
  y->addTrans(y, 0, &la, 1);
  y->addTrans(y, 1, &lb, 2);
  y->addTrans(y, 0, &lb, 2);
  y->setStateType(y, 2, 2);
  struct result {
    // Each row is a list of values ended by 100000001. The final states' types 1 and 2 stand for
    // rows 0 and 1, one more than the row number.
    fsobject* fso;
    int_array_2d* rows;
    uint32_t count;
  };
  sweep("union_with_lists_fso",
        {[&]() -> void* {
           result* r = (result*)alloc_zeroed_mem(sizeof(result));
           if (!r) return nullptr;
           // The rows are made anew in each run because the union takes the table and its count as
           // in-and-out arguments. Row 0 starts as {0} and row 1 as {1}; the first refused store
           // stops the chain and skips the union.
           r->rows = new_array_2d(4);
           r->count = 2;
           bool ready = r->rows && set_int_array_2d(r->rows, 0, 0, 0) && set_int_array_2d(r->rows, 0, 1, 100000001) &&
                        set_int_array_2d(r->rows, 1, 0, 1) && set_int_array_2d(r->rows, 1, 1, 100000001);
           r->fso = ready ? union_with_lists_fso(x, y, r->rows, &r->count) : nullptr;
           if (r->fso) return r;
           if (r->rows) free_int_array_2d(r->rows);
           free_mem(r);
           return nullptr;
         },
         [](void* p) {
           result* r = (result*)p;
           std::string s = written_text([&](FILE* out) { r->fso->write(r->fso, out); });
           // Rows {0}, {1} and {0, 1} are written as "0;1;0,1;". Reading v[1] stays inside the
           // row, since *v is not yet the end mark.
           for (uint32_t i = 0; i < r->count; i++)
             for (const int32_t* v = get_row_items_int_array_2d(r->rows, i); v && *v != 100000001; v++)
               s += std::to_string(*v) + (v[1] == 100000001 ? ";" : ",");
           return s;
         },
         [](void* p) {
           result* r = (result*)p;
           release_or_destroy_fso(r->fso);
           free_int_array_2d(r->rows);
           free_mem(r);
         }});
  release_or_destroy_fso(x);
  release_or_destroy_fso(y);
  release_alph_o(a, 0);
}
