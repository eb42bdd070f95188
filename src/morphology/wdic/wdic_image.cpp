// Word dictionary images: the rebuild over a mapping (the layout is in the header).
#include <string.h>

#include "termlookup/huf_hash_string/image_parts.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "morphology/mdic/mdic.h"
#include "morphology/mdic/mdic_image.h"
#include "morphology/mrph_dic/mrph_dic.h"
#include "morphology/wdic/wdic.h"
#include "base/error/error.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

// A range with both ends null means that no limits are known; one end set is enough to choose the
// checked rebuild.
bool range_checked(image_range r) { return r.begin || r.end; }

}  // namespace

// Copies the record, clears its pointers and rebuilds the parts one by one from the recorded
// addresses. The first part that fails clears m.ok, which skips the rest and leads to the single
// failure exit. The returned dictionary has a reference count of 0, so a caller who keeps it must
// take a reference.
wdic* offset_pointers_in_range_wdic(const wdic* image, image_move move, plmr* region, image_range range) {
  if (!image || !image_range_holds_items(range, image, 1)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  bool checked = range_checked(range);
  term_image::mover m{move, range, region, true};
  wdic* d = (wdic*)term_image::copy_record(region, image, sizeof(wdic));
  // Nothing has been built yet, so there is nothing to free.
  if (!d) return nullptr;
  // The count and owner in the image belong to the process that wrote it and mean nothing here.
  d->refcount = 0;
  d->owner = -1;
  d->in_region = region != nullptr;
  // Keeps the recorded addresses, since the members of d are cleared next. From then on d holds
  // only null or rebuilt parts, which free_wdic relies on after a failure.
  const wdic rec = *d;
  d->paradigms = nullptr;
  d->words = nullptr;
  d->tokenizer = nullptr;
  d->codes = nullptr;
  d->morphology = nullptr;
  // Gives null both for a part the image does not have and after an earlier failure. Callers test
  // m.ok again because the move itself can clear it.
  auto part = [&](const void* recorded, uint64_t n) -> void* {
    return m.ok && recorded ? term_image::moved(m, recorded, n, 8) : nullptr;
  };
  if (void* p = part(rec.paradigms, sizeof(mrph_dic)); p && m.ok) {
    d->paradigms = checked ? offset_pointers_in_range_mrph_dic((const mrph_dic*)p, move, region, range)
                           : offset_pointers_mrph_dic_with_plmr((mrph_dic*)p, move.magnitude, move.direction, region);
    if (!d->paradigms) m.ok = false;
  }
  if (void* p = part(rec.words, sizeof(fsobject)); p && m.ok) {
    d->words = checked ? offset_pointers_in_range_fsobject((fsobject*)p, move, region, range)
                       : offset_pointers_fsobject_with_plmr((fsobject*)p, move.magnitude, move.direction, region);
    if (!d->words) m.ok = false;
  }
  if (void* p = part(rec.tokenizer, sizeof(tokenizer_o)); p && m.ok) {
    d->tokenizer = checked ? offset_pointers_in_range_tokenizer_o((const tokenizer_o*)p, move, region, range)
                           : offset_pointers_tokenizer_o_with_plmr((tokenizer_o*)p, move.magnitude, move.direction,
                                                                   region);
    if (!d->tokenizer) m.ok = false;
  }
  if (void* p = part(rec.codes, sizeof(morpho_dic)); p && m.ok) {
    d->codes = checked ? offset_pointers_in_range_morpho_dic((const morpho_dic*)p, move, region, range)
                       : offset_pointers_morpho_dic_with_plmr((morpho_dic*)p, move.magnitude, move.direction, region);
    if (!d->codes) m.ok = false;
  }
  if (void* p = part(rec.morphology, sizeof(mdic)); p && m.ok) {
    d->morphology = checked ? offset_pointers_in_range_mdic((const mdic*)p, move, region, range)
                            : offset_pointers_mdic_with_plmr((mdic*)p, move.magnitude, move.direction, region);
    if (!d->morphology) m.ok = false;
  }
  // The lattice builder needs the paradigms and the word automaton.
  if (m.ok && (!d->paradigms || !d->words)) m.ok = false;
  // A null tokenizer, codes or morphology passes as absent; one that was recorded but could not be
  // rebuilt has cleared m.ok.
  if (!m.ok) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    free_wdic(d, 0);  // the members' heap parts; in a region nothing more
    return nullptr;
  }
  return d;
}

// The empty range selects the rebuild without limits for every part.
wdic* offset_pointers_wdic_with_plmr(wdic* image, uint64_t delta, int32_t direction, plmr* region) {
  return offset_pointers_in_range_wdic(image, image_move{delta, direction}, region, image_range{nullptr, nullptr});
}
