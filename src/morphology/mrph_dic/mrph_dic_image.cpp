// Paradigm dictionary images: the rebuild over a mapping (the layout is in the header).
#include <string.h>

#include "termlookup/huf_hash_string/image_parts.h"
#include "containers/alphabet/alph_o.h"
#include "automata/alph_o_fs/alph_o_fs.h"
#include "morphology/mrph_dic/mrph_dic.h"
#include "base/error/error.h"
#include "bitcodes/bit_vector/bit_vector.h"

namespace {

// The arrays in image order: member and byte count.
struct dic_array {
  // A member pointer with its element type erased, so that one loop can relocate arrays of
  // different types.
  void* mrph_dic::*member;
  uint64_t bytes;
};

// Must equal the number of add calls in arrays_of, which writes to out without a bound check.
constexpr uint32_t ARRAY_COUNT = 16;

void arrays_of(const mrph_dic* d, dic_array out[ARRAY_COUNT]) {
  // Widened to 64 bits so that a huge count cannot wrap: 0x40000000 * 4 would be 0 in 32 bits.
  uint64_t P = d->nb_paradigms, C = d->nb_codes;
  bool w = d->weights_flag != 0;
  uint32_t i = 0;
  auto add = [&](auto member, uint64_t bytes) { out[i++] = {(void* mrph_dic::*)member, bytes}; };
  add(&mrph_dic::state_counts, P * 4);
  add(&mrph_dic::cells, (uint64_t)d->nb_cells * 4);
  add(&mrph_dic::trans_start, P * 4);
  add(&mrph_dic::paradigm_values, P * 4);
  add(&mrph_dic::extra_values, (uint64_t)d->nb_extra * 4);
  add(&mrph_dic::weight_start, w ? (uint64_t)d->nb_weight_starts * 4 : 0);
  add(&mrph_dic::weights, w ? (uint64_t)d->nb_weights * 4 : 0);
  add(&mrph_dic::code_counts, P);
  add(&mrph_dic::code_start, P * 4);
  add(&mrph_dic::code_offsets, C * 4);
  add(&mrph_dic::code_text, d->code_text_size);
  add(&mrph_dic::cell_list_start, P * 4);
  add(&mrph_dic::cell_list_offsets, C * 4);
  add(&mrph_dic::cell_lists, (uint64_t)d->cell_list_size * 4);
  add(&mrph_dic::lemma_start, P * 4);
  add(&mrph_dic::lemma_lists, (uint64_t)d->lemma_list_size * 4);
}

// Two null bounds select the unchecked rebuild; one non-null bound is enough to turn the checks
// on.
bool range_checked(image_range r) { return r.begin || r.end; }

}  // namespace

// Works on a copy of the record: pointers are set aside and nulled, then moved one by one. The
// first failure clears m.ok, later steps then do nothing, and a single exit releases what was
// built.
mrph_dic* offset_pointers_in_range_mrph_dic(const mrph_dic* image, image_move move, plmr* region,
                                            image_range range) {
  if (!image || !image_range_holds_items(range, image, 1)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  bool checked = range_checked(range);
  term_image::mover m{move, range, region, true};
  mrph_dic* d = (mrph_dic*)term_image::copy_record(region, image, sizeof(mrph_dic));
  if (!d) return nullptr;
  // A count below 2 means that one free_mrph_dic call releases the rebuild, whatever key it is
  // given.
  d->refcount = 0;
  d->owner = -1;
  d->in_region = region != nullptr;
  alph_o* recorded_alph = d->alph;
  alph_o* recorded_weights = d->weight_alph;
  bit_vector* recorded_bits = d->weighted_cells;
  // The recorded addresses are not yet moved, so they must not stay in the record, where the
  // failure path's free_mrph_dic would find them.
  d->alph = d->weight_alph = nullptr;
  d->weighted_cells = nullptr;
  dic_array a[ARRAY_COUNT];
  arrays_of(d, a);
  for (const dic_array& x : a) {
    void* recorded = d->*x.member;
    // Nulled before the test, so that after a failure the remaining arrays also lose their
    // recorded addresses.
    d->*x.member = nullptr;
    if (!recorded || !m.ok) continue;
    // A size that is not a multiple of 4 can only belong to a byte array, so it asks for alignment
    // 1: five code counts take 5 bytes. The other sizes ask for 4.
    d->*x.member = term_image::moved(m, recorded, x.bytes, x.bytes % 4 ? 1 : 4);
  }
  auto alph_member = [&](alph_o* recorded) -> alph_o* {
    if (!recorded || !m.ok) return nullptr;
    void* p = term_image::moved(m, recorded, 8, 8);
    if (!p || !m.ok) return nullptr;
    alph_o* al = checked ? offset_pointers_in_range_alph_o(p, move, region, range)
                         : offset_pointers_alph_o_with_plmr(p, move.magnitude, move.direction, region);
    if (!al) m.ok = false;
    else if (al->owner == 0) add_ref_alph_o(al);
    return al;
  };
  d->alph = alph_member(recorded_alph);
  d->weight_alph = alph_member(recorded_weights);
  if (recorded_bits && m.ok && d->weights_flag) d->weighted_cells = term_image::rebuild_bit_vector(m, recorded_bits);
  // Weights need their bit vector, so a set flag without one fails the rebuild.
  if (d->weights_flag && !d->weighted_cells) m.ok = false;
  // Consistency is tested only once every pointer has moved, since it reads through them; the
  // unchecked form skips it.
  if (!m.ok || (checked && !mrph_dic_consistent(d))) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    free_mrph_dic(d, 0);  // the alphabets' heap parts; in a region nothing more
    return nullptr;
  }
  return d;
}

mrph_dic* offset_pointers_mrph_dic_with_plmr(mrph_dic* image, uint64_t delta, int32_t direction, plmr* region) {
  return offset_pointers_in_range_mrph_dic(image, image_move{delta, direction}, region, image_range{nullptr, nullptr});
}
