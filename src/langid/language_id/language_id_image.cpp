// language_id: the memory image and its rebuild.
#include <string.h>

#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "langid/language_id/language_id.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/error/error.h"
#include "base/shared/at_offset.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

// A null array takes no room whatever its count says, since the writer skips it too. Three words
// make 12 bytes, padded to 16.
inline uint64_t words_bytes(const uint32_t* words, uint32_t n) { return words ? align8_size(4 * (uint64_t)n) : 0; }

// Bytes of the automaton's and the tokenizer's images; false (after "Not
// implemented\n") when one of them has none.
bool part_sizes(language_id* m, uint64_t* automaton, uint64_t* tokenizer) {
  *automaton = *tokenizer = 0;
  fsobject* fso = m->automaton;
  // Zero stands for "no image". Size function and writer are tested together, so
  // serialize_language_id can later call the writer without a check of its own.
  if (fso) *automaton = fso->serializedSize && fso->serialize ? fso->serializedSize(fso) : 0;
  tokenizer_o* t = m->tokenizer;
  if (t) *tokenizer = t->image_size && t->write_image ? t->image_size(t) : 0;
  if ((fso && !*automaton) || (t && !*tokenizer)) {
    REPORT_ERROR(ERR_ERROR, "Not implemented\n");
    return false;
  }
  return true;
}

template <typename T>
inline T* moved(T* p, image_move move) {
  // Null stays null: shifting it would turn an absent part into a wild address.
  return p ? (T*)offset_pointer(p, move.magnitude, move.direction) : nullptr;
}

inline bool unchecked(image_range r) { return !r.begin && !r.end; }

}  // namespace

uint64_t get_serialized_size_language_id(language_id* model) {
  if (!model) return 0;
  uint64_t automaton, tokenizer;
  if (!part_sizes(model, &automaton, &tokenizer)) return 0;
  // The sum must equal the position serialize_language_id returns, so a block added or padded
  // there needs the same change here.
  return sizeof(language_id) + words_bytes(model->table, model->table_size) + align8_size(automaton) +
         words_bytes(model->offsets, model->offset_count) + words_bytes(model->pool, model->pool_size) +
         align8_size(tokenizer);
}

uint64_t serialize_language_id(void* buffer, language_id* model) {
  if (!buffer || !model) return 0;
  uint64_t automaton_bytes, tokenizer_bytes;
  // Settled before the first write, so a refused model leaves the buffer untouched.
  if (!part_sizes(model, &automaton_bytes, &tokenizer_bytes)) return 0;
  char* base = (char*)buffer;
  // Pointers are redirected in a copy, which leaves the live model usable; the copy goes to the
  // head of the buffer once each block has its place.
  language_id rec;
  memcpy(&rec, model, sizeof rec);
  rec.ref_count = 0;
  rec.owner = 0;
  rec.in_region = 0;
  rec.pad1 = rec.pad2 = 0;
  uint64_t pos = sizeof rec;
  // The record keeps absolute addresses inside this buffer; a reader elsewhere must shift them by
  // the distance moved.
  if (model->table) rec.table = (uint32_t*)place_block(base, &pos, model->table, 4 * (uint64_t)model->table_size);
  if (model->automaton) {
    rec.automaton = (fsobject*)(base + pos);
    uint64_t n = model->automaton->serialize(model->automaton, base + pos);
    // Zeros fill the gap to the next 8-byte boundary, so the next block starts aligned and no old
    // buffer bytes enter the image.
    memset(base + pos + n, 0, align8_size(n) - n);
    pos += align8_size(n);
  }
  if (model->offsets)
    rec.offsets = (uint32_t*)place_block(base, &pos, model->offsets, 4 * (uint64_t)model->offset_count);
  if (model->pool) rec.pool = (uint32_t*)place_block(base, &pos, model->pool, 4 * (uint64_t)model->pool_size);
  if (model->tokenizer) {
    rec.tokenizer = (tokenizer_o*)(base + pos);
    uint64_t n = model->tokenizer->write_image(model->tokenizer, base + pos);
    memset(base + pos + n, 0, align8_size(n) - n);
    pos += align8_size(n);
  }
  memcpy(base, &rec, sizeof rec);
  return pos;
}

language_id* offset_pointers_in_range_language_id(const language_id* image, image_move move, plmr* region,
                                                  image_range range) {
  // The record must lie within the range before any of its fields is read.
  if (!image || !image_range_holds_items(range, image, 1)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  language_id* m = (language_id*)(region ? plmr_alloc(region, sizeof(language_id)) : alloc_mem(sizeof(language_id)));
  if (!m) return nullptr;
  memcpy(m, image, sizeof *m);
  m->ref_count = 0;
  m->owner = -1;
  m->in_region = region ? 1 : 0;
  fsobject* automaton = m->automaton;
  tokenizer_o* tokenizer = m->tokenizer;
  // Both still hold addresses from where the image was written. They stay null until rebuilt,
  // because the failure path frees the model and would follow them.
  m->automaton = nullptr;
  m->tokenizer = nullptr;
  // The arrays are not copied: they keep pointing into the image, which must therefore outlive the
  // model.
  m->table = moved(m->table, move);
  m->offsets = moved(m->offsets, move);
  m->pool = moved(m->pool, move);
  bool ok = (!m->table || image_range_holds_items(range, m->table, m->table_size)) &&
            (!m->offsets || image_range_holds_items(range, m->offsets, m->offset_count)) &&
            (!m->pool || image_range_holds_items(range, m->pool, m->pool_size));
  // A count without its array would be read through null: no such part.
  if (!m->table) m->table_size = 0;
  if (!m->offsets) m->offset_count = 0;
  if (!m->pool) m->pool_size = 0;
  bool checked = !unchecked(range);
  if (ok && automaton) {
    // The stored address has to be shifted before the part's own rebuild can read from it.
    fsobject* at = moved(automaton, move);
    m->automaton = checked ? offset_pointers_in_range_fsobject(at, move, region, range)
                           : offset_pointers_fsobject_with_plmr(at, move.magnitude, move.direction, region);
    ok = m->automaton != nullptr;
  }
  if (ok && tokenizer) {
    tokenizer_o* at = moved(tokenizer, move);
    m->tokenizer = checked ? offset_pointers_in_range_tokenizer_o(at, move, region, range)
                           : offset_pointers_tokenizer_o_with_plmr(at, move.magnitude, move.direction, region);
    ok = m->tokenizer != nullptr;
  }
  if (!ok) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    // Releases a part already rebuilt along with the record; the key is the owner value set above.
    free_language_id(m, (uint32_t)-1);
    return nullptr;
  }
  return m;
}

language_id* offset_pointers_language_id_with_plmr(language_id* image, uint64_t delta, int32_t direction,
                                                   plmr* region) {
  // A null range selects the variants without bounds, so the image must be known to be whole.
  return offset_pointers_in_range_language_id(image, image_move{delta, direction}, region,
                                              image_range{nullptr, nullptr});
}
