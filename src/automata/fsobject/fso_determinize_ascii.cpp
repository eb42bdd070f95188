// Subset construction with default transitions over byte labels: for each
// output state the members' transitions are read once, through the transition
// handles, into per-member lists indexed by the band-X byte, so finding a
// member's transitions with one label is a table access.
#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_lset.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_det_default_core.h"
#include "automata/fsobject/fso_determinize.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/error/error.h"

namespace {

constexpr uint32_t BYTES = 256;
// Block size of a list region made for the call.
constexpr uint32_t LIST_REGION_BLOCK = 1000;
// Records the lists start with room for.
constexpr uint32_t RECORD_ROOM = 3000;

void report_merge_warning(void) {
  report_error_text(ERR_WARNING,
                    "[qbfs.fsobject.fsobject_det_default_ascii 261] error 0 det_default_fsobject_buff \n"
                    "Merging states with different terminal types");
}

struct byte_lookup {
  fsobject* in;
  uint32_t x, d;
  const uint32_t* members;
  plmr* bytes;       // the rows, one output state at a time
  uint32_t* rows;    // per member, 256 list heads: record index + 1, 0 for none
  int_array* recs;   // per record: d labels and the arrival
  int_array* next;   // per record: the next record of its list + 1, 0 at the end
  int_array* first;  // per member position: its first record; then the end
  uint32_t* labels;  // d labels
  uint8_t done[BYTES];

  const uint32_t* rec(uint32_t i) const { return (const uint32_t*)recs->items + (uint64_t)i * (d + 1); }

  void start(const uint32_t* m, uint32_t k) {
    members = m;
    memset(done, 0, sizeof done);
    reset_plmr(bytes);
    uint64_t row_bytes = (uint64_t)k * BYTES * 4;
    rows = row_bytes <= UINT32_MAX ? (uint32_t*)plmr_alloc(bytes, (uint32_t)row_bytes) : nullptr;
    if (!rows) return;
    memset(rows, 0, row_bytes);
    uint32_t n = 0;
    for (uint32_t pos = 0; pos < k; pos++) {
      set_int_array(first, pos, (int32_t)n);
      for (uint32_t h = FSO_firstTrans(in, m[pos], __FILE__, __LINE__); h; h = FSO_nextTrans(in, h, __FILE__, __LINE__)) {
        in->labels(in, labels, h);
        set_range_int_array(recs, n * (d + 1), d, (const int32_t*)labels);
        set_int_array(recs, n * (d + 1) + d, (int32_t)in->arrState(in, h));
        n++;
      }
    }
    set_int_array(first, k, (int32_t)n);
    reserve_doubling_int_array(next, n);
    // Lists in transition order: each member's records pushed from its last.
    for (uint32_t pos = 0; pos < k; pos++) {
      uint32_t* row = rows + (uint64_t)pos * BYTES;
      for (uint32_t i = (uint32_t)first->items[pos + 1]; i-- > (uint32_t)first->items[pos];) {
        uint32_t b = rec(i)[x];
        next->items[i] = (int32_t)row[b];
        row[b] = i + 1;
      }
    }
  }
  bool first_time(uint32_t y) {
    if (done[y]) return false;
    done[y] = 1;
    return true;
  }
  bool has(uint32_t pos, uint32_t y) const { return y < BYTES && rows && rows[(uint64_t)pos * BYTES + y]; }
  template <class F>
  void each(uint32_t pos, F f) {
    if (!rows) return;
    for (uint32_t i = (uint32_t)first->items[pos]; i < (uint32_t)first->items[pos + 1]; i++) f(rec(i), rec(i)[d]);
  }
  template <class F>
  void each_with(uint32_t pos, uint32_t y, F f) {
    if (y >= BYTES || !rows) return;
    for (uint32_t i = rows[(uint64_t)pos * BYTES + y]; i; i = (uint32_t)next->items[i - 1]) f(rec(i - 1), rec(i - 1)[d]);
  }
};

}  // namespace

bool bytes_suit_det_default(fsobject* in) {
  fso_props* p = in->props(in);
  uint32_t x = p->default_band;
  if (p->defaults[x] >= BYTES || !in->firstTrans || !in->nextTrans || !in->labels || !in->arrState) return false;
  fso_iter* it = in->getTransX(in);
  if (!it) return false;
  bool bytes = true;
  for (uint32_t s = 0; bytes && s < in->nb_states; s++)
    for (fso_iter* t = in->firstTransX(in, it, s); bytes && t; t = in->nextTransX(in, t))
      bytes = in->labelX(in, t, x) < BYTES;
  in->freeTransX(in, it);
  return bytes;
}

void run_det_default_bytes(fsobject* out, fsobject* in, plmr* region, hash_lset* table, tuple_heap* heap,
                           int_array* target, plmr* bytes) {
  det_default_run w;
  if (!open_det_default_run(&w, out, in, region, table, heap, target, nullptr)) return;
  w.report_conflict = report_merge_warning;
  byte_lookup look{};
  look.in = in;
  look.x = w.x;
  look.d = w.d;
  look.bytes = bytes ? bytes : new_plmr(LIST_REGION_BLOCK);
  look.recs = new_int_array(RECORD_ROOM);
  look.next = new_int_array(RECORD_ROOM);
  look.first = new_int_array(64);
  look.labels = (uint32_t*)alloc_mem((uint64_t)w.d * 4);
  if (look.bytes && look.recs && look.next && look.first && look.labels) construct_det_default(&w, &look);
  if (!bytes) free_plmr(look.bytes);
  free_array(look.recs);
  free_array(look.next);
  free_array(look.first);
  free_mem(look.labels);
  close_det_default_run(&w, region);
}

void det_default_ascii_fsobject_buff(fsobject* out, fsobject* in, plmr* region, hash_lset* table,
                                     tuple_heap* heap, int_array* target, hash_long* labels, plmr* bytes) {
  if (!has_default_band_det(in)) {
    det_simple_worker_fsobject_buff(out, in, region, table, heap, target, 0);
    return;
  }
  alph_o* a = in->getAlph(in, in->props(in)->default_band);
  if (!a || a->type != ALPH_BYTES || !bytes_suit_det_default(in)) {
    run_det_default_generic(out, in, region, table, heap, target, labels);
    return;
  }
  run_det_default_bytes(out, in, region, table, heap, target, bytes);
}
