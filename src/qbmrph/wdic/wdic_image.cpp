// Word dictionary images: size, layout and the rebuild over a mapping.
#include <string.h>

#include "qbcl/huf_hash_string/image_parts.h"
#include "qbfs/fsobject/fso_registry.h"
#include "qbfs/fsobject/fsobject.h"
#include "qbltk/tokenizer_o_2/tokenizer_o_2.h"
#include "qbmrph/mdic/mdic.h"
#include "qbmrph/mdic/mdic_image.h"
#include "qbmrph/mrph_dic/mrph_dic.h"
#include "qbmrph/wdic/wdic.h"
#include "qbstd/error/error.h"
#include "qbuni/u_tokenizer_o/tokenizer_o.h"

namespace {

// Gives 0 for an automaton lacking either hook: a size alone is of no use, because serialize_wdic
// calls the writing hook without testing it.
uint64_t fso_image_size(fsobject* fso) {
  return fso && fso->serializedSize && fso->serialize ? fso->serializedSize(fso) : 0;
}

uint64_t tokenizer_image_size(tokenizer_o* t) { return t && t->image_size && t->write_image ? t->image_size(t) : 0; }

// Bytes of the code table's image: serialized inside a morphology image only,
// so it is laid out through a dictionary shell around it.
bool range_checked(image_range r) { return r.begin || r.end; }

}  // namespace

// Returns 0 when the dictionary cannot be stored. Paradigms and words are required; a tokenizer or
// morphology may be absent, but one that is present and has no image size makes the whole result
// 0. The parts are added in the order in which serialize_wdic writes them, and the two must stay
// in step.
uint64_t get_serialized_size_wdic(wdic* d) {
  if (!d || !d->paradigms || !fso_image_size(d->words)) return 0;
  if (d->tokenizer && !tokenizer_image_size(d->tokenizer)) return 0;
  uint64_t size = align8_size(sizeof(wdic));
  advance_align8_offset(&size, get_serialized_size_mrph_dic(d->paradigms));
  advance_align8_offset(&size, fso_image_size(d->words));
  if (d->tokenizer) advance_align8_offset(&size, tokenizer_image_size(d->tokenizer));
  if (d->morphology) {
    uint64_t m = get_serialized_size_mdic(d->morphology);
    if (!m) return 0;
    advance_align8_offset(&size, m);
  }
  return size;
}

// Expects a dictionary for which get_serialized_size_wdic gave a non-zero size, and a buffer of at
// least that size, since nothing is checked again here. Pointers are recorded as addresses within
// dest, which the rebuild later moves to where the image then lies.
uint64_t serialize_wdic(void* dest, wdic* d) {
  char* base = (char*)dest;
  wdic rec = *d;
  rec.in_region = 0;
  // The code table has no part of its own in the image, so without a morphology the slot is stored
  // as null.
  rec.codes = nullptr;
  uint64_t pos = align8_size(sizeof rec);
  rec.paradigms = (mrph_dic*)(base + pos);
  advance_align8_offset(&pos, serialize_mrph_dic(base + pos, d->paradigms));
  rec.words = (fsobject*)(base + pos);
  advance_align8_offset(&pos, d->words->serialize(d->words, base + pos));
  if (d->tokenizer) {
    rec.tokenizer = (tokenizer_o*)(base + pos);
    advance_align8_offset(&pos, d->tokenizer->write_image(d->tokenizer, base + pos));
  }
  if (d->morphology) {
    rec.morphology = (mdic*)(base + pos);
    advance_align8_offset(&pos, serialize_mdic(base + pos, d->morphology));
    // The code-table slot names the table inside the morphology image.
    rec.codes = ((mdic*)(void*)rec.morphology)->codes;
  }
  // The record goes in last, once the address of each part is known; its space at the start was
  // set aside by the initial value of pos.
  memcpy(base, &rec, sizeof rec);
  return pos;
}

wdic* offset_pointers_in_range_wdic(const wdic* image, image_move move, plmr* region, image_range range) {
  if (!image || !image_range_holds_items(range, image, 1)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  // Without a range there are no bounds to test against, so each part below goes to its loader
  // without a range argument.
  bool checked = range_checked(range);
  term_image::mover m{move, range, region, true};
  wdic* d = (wdic*)term_image::copy_record(region, image, sizeof(wdic));
  if (!d) return nullptr;
  // The copy carries whatever count and owner the dictionary had when it was written, so both are
  // set afresh for the new object.
  d->refcount = 0;
  d->owner = -1;
  d->in_region = region != nullptr;
  // The recorded addresses are kept aside and the live slots cleared, so that free_wdic after a
  // failure meets only parts that were really rebuilt, never an address that has not been moved.
  const wdic rec = *d;
  d->paradigms = nullptr;
  d->words = nullptr;
  d->tokenizer = nullptr;
  d->codes = nullptr;
  d->morphology = nullptr;
  // Null means either that no part was recorded or that moving it failed; m.ok tells the two
  // apart. Once it is false, the remaining parts are skipped.
  auto part = [&](const void* recorded, uint64_t n) -> void* {
    return m.ok && recorded ? term_image::moved(m, recorded, n, 8) : nullptr;
  };
  if (void* p = part(rec.paradigms, sizeof(mrph_dic)); p && m.ok) {
    d->paradigms = checked ? offset_pointers_in_range_mrph_dic((const mrph_dic*)p, move, region, range)
                           : offset_pointers_mrph_dic_with_plmr((mrph_dic*)p, move.magnitude, move.direction, region);
    // A part that was recorded but could not be rebuilt fails the whole dictionary, whereas an
    // absent one just leaves its slot null.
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
  // The recorded address points into the morphology image, yet the table is rebuilt through its
  // own loader here, independently of the morphology below.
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
  if (!m.ok) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    free_wdic(d, 0);  // the members' heap parts; in a region nothing more
    return nullptr;
  }
  return d;
}

// An empty range makes range_checked false, so this shares all the steps above but uses the
// loaders that take only a distance and a direction.
wdic* offset_pointers_wdic_with_plmr(wdic* image, uint64_t delta, int32_t direction, plmr* region) {
  return offset_pointers_in_range_wdic(image, image_move{delta, direction}, region, image_range{nullptr, nullptr});
}
