// Lays out the memory image of a concept set the way a host does, for the
// tests, the fuzz seeds and the benchmark.
#pragma once
#include <stdint.h>
#include <string.h>

#include <vector>

#include "containers/static_hash/static_hash_string.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstring/d_string_io.h"
#include "base/static_tables/static_d_strings.h"
#include "base/static_tables/static_int_lists.h"
#include "base/stream/stream.h"
#include "extract/concepts/concepts.h"
#include "extract/extraction_data/qx_data_image_layout.h"

namespace concepts_test {

// Bytes enough for the image lay_out_set makes of s.
inline uint64_t room_for_set(concepts* s) {
  uint64_t room = 4096 + 2 * (size_serialized_d_string(s->concept_names) + 8 * (uint64_t)s->nb_concepts) +
                  size_serialized_static_hash_string(s->name_index) +
                  get_serialized_size_static_int_lists(s->children);
  qx_test::layout count{nullptr, 0};
  if (s->extraction) qx_test::lay_out(count, s->extraction);
  room += count.pos;
  for (static_d_strings* t : s->attributes)
    if (t) room += get_serialized_size_static_d_strings(t);
  return room;
}

// The set's memory image as a host lays it out at base (8-aligned, at least
// room_for_set bytes, zeroed): the 31-word record, then each member in its own
// image form, every pointer valid at base (which word 1 records). Returns the
// bytes used.
inline uint64_t lay_out_set(concepts* s, char* base) {
  uint64_t pos = align8_size(sizeof(concepts));
  concepts rec = *s;
  rec.ref_count = 0;
  rec.owner = 0;
  rec.link_refs = 0;
  rec.image_base = (uint64_t)(uintptr_t)base;
  rec.image = nullptr;
  rec.image_size = 0;
  rec.image_region = nullptr;
  rec.relation_index = nullptr;
  rec.relation_texts = nullptr;
  rec.concept_levels = nullptr;
  rec.default_context = nullptr;
  rec.concept_categorizer = rec.relation_categorizer = nullptr;
  rec.synonym_matcher = nullptr;
  rec.tagger = nullptr;
  auto place = [&](uint64_t used) {
    char* at = base + pos;
    advance_align8_offset(&pos, used);
    return at;
  };
  if (s->concept_names) rec.concept_names = (d_string*)place(serialize_d_string(base + pos, s->concept_names));
  if (s->leaf_offsets) rec.leaf_offsets = (int_array*)place(serialize_int_array(base + pos, s->leaf_offsets));
  if (s->full_offsets) rec.full_offsets = (int_array*)place(serialize_int_array(base + pos, s->full_offsets));
  if (s->name_index)
    rec.name_index = (static_hash_string*)place(serialize_static_hash_string(base + pos, s->name_index));
  if (s->children) rec.children = (static_int_lists*)place(serialize_static_int_lists(base + pos, s->children));
  if (s->extraction) {
    qx_test::layout l{base + pos, 0};
    qx_test::lay_out(l, s->extraction);
    rec.extraction = (qx_data*)place(l.pos);
  }
  for (uint32_t k = 0; k < 10; k++)
    if (s->attributes[k])
      rec.attributes[k] = (static_d_strings*)place(serialize_static_d_strings(base + pos, s->attributes[k]));
  memcpy(base, &rec, sizeof rec);
  return pos;
}

// The set's image in a block of its own.
struct set_image {
  std::vector<uint64_t> block;
  uint64_t size = 0;

  explicit set_image(concepts* s) {
    block.assign(room_for_set(s) / 8 + 1, 0);
    size = lay_out_set(s, (char*)block.data());
  }
  char* at() { return (char*)block.data(); }
  concepts* record() { return (concepts*)at(); }
  std::vector<uint8_t> bytes() { return std::vector<uint8_t>(at(), at() + size); }
};

}  // namespace concepts_test
