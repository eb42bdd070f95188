// hash_compounds: lookup, stored forms, image and release.
#include "termlookup/hash_compounds/hash_compounds.h"

#include <string.h>

#include "termlookup/huf_hash_string/image_parts.h"
#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_lset.h"
#include "automata/alph_o_fs/alph_o_fs.h"
#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "bitcodes/bit_vector/bit_vector.h"

namespace {

// Width 32 has its own case because shifting a 32-bit value by 32 is undefined. Width 4 gives 15.
inline uint32_t all_ones(uint32_t width) { return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1; }

// Each 32-bit word carries 16 filter bits, in its low half: i = 21 is bit 5 of word 1.
inline bool filter_hit(const static_hash_lset* s, uint32_t i) { return (s->filter[i >> 4] >> (i & 15)) & 1u; }

// The list number of ids (ended by 100000001) in the compact form, or 100000000.
uint32_t find_static(const static_hash_lset* s, const uint32_t* ids) {
  uint32_t c = s->bucket_count;
  if (c == 0) return QB_ABSENT;
  // A clear bit proves the list was not stored; two set bits prove nothing, so the buckets still
  // have to be probed.
  if (!filter_hit(s, hash_filter1_hash_lset(ids, c)) || !filter_hit(s, hash_filter2_hash_lset(ids, c))) return QB_ABSENT;
  uint32_t j = hash_probe_hash_lset(ids, c);
  uint32_t end = all_ones(s->element_width);
  uint64_t bits = (uint64_t)s->elements->byte_size * 8;
  // The bound ends the search in a table that has no empty bucket; otherwise an absent list would
  // be probed for without end.
  for (uint32_t probes = 0; probes < c; probes++) {
    uint32_t n = s->buckets[j];
    // An empty bucket ends the probe chain: an equal list would have been placed here or earlier.
    if (n == QB_ABSENT || n >= s->list_count) return QB_ABSENT;
    // Starts count elements, not bits: start 3 at width 4 is bit 12.
    uint64_t pos = (uint64_t)s->list_starts[n] * s->element_width;
    bool equal = true;
    for (uint32_t k = 0;; k++) {
      // An element that would run past the vector reads as the end mark, so a list with no
      // terminator still stops.
      uint32_t e = pos + s->element_width <= bits ? (uint32_t)read_bits_bit_vector(s->elements, (uint32_t)pos, s->element_width) : end;
      pos += s->element_width;
      // Both lists must end at the same step, so [a] does not match a stored [a b]. This test
      // comes before the comparison because the two end marks differ in value: all ones at the
      // element width here, QB_LIST_END in ids.
      if (e == end || ids[k] == QB_LIST_END) {
        equal = e == end && ids[k] == QB_LIST_END;
        break;
      }
      if (e != ids[k]) {
        equal = false;
        break;
      }
    }
    if (equal) return n;
    j = j + 1 == c ? 0 : j + 1;
  }
  return QB_ABSENT;
}

}  // namespace

// Splits the term at the separators, turns each part into an id and looks up the id list; the
// list's number then indexes values. A stored value of 0 can't be told from a missing term.
uint32_t lookup_hash_compounds(const char* term, hash_compounds* h, char separator) {
  if (!h || !term || !h->parts) return 0;
  size_t len = strlen(term);
  // A trailing separator adds no part.
  if (len > 0 && term[len - 1] == separator) len--;
  // One more than the separators: "a/b" has 2 parts and needs 3 slots, the last for the end mark.
  // An empty term has 0 parts and is looked up as the empty list.
  uint32_t parts = len ? 1 : 0;
  for (size_t i = 0; i < len; i++) parts += term[i] == separator;
  uint32_t* ids = (uint32_t*)alloc_mem(4 * ((uint64_t)parts + 1));
  d_string* part = new_d_string(len + 1);
  uint32_t result = 0;
  bool ok = ids && part;
  uint32_t n = 0;
  // i runs up to len itself so that the end of the term closes the last part. In "a//b" the second
  // separator is at i = 2, where start is already 2, so the part is empty and the lookup fails.
  for (size_t i = 0, start = 0; ok && len && i <= len; i++) {
    if (i < len && term[i] != separator) continue;
    if (i == start) {
      ok = false;  // an empty part
      break;
    }
    set_n_d_string(part, term + start, i - start);
    uint32_t id = find_alph_o(h->parts, part->buf);
    if (id == QB_ABSENT) ok = false;
    ids[n++] = id;
    start = i + 1;
  }
  if (ok) {
    ids[n] = QB_LIST_END;
    uint32_t number = QB_ABSENT;
    if (h->compact)
      number = find_static(h->compact, ids);
    else if (h->dynamic)
      number = find_set_hash_lset(h->dynamic, ids);
    // The list number comes from the table and the value count is stored separately, so the index
    // is checked before use.
    if (number != QB_ABSENT && number < h->value_count) result = h->values[number];
  }
  free_mem(ids);
  free_d_string(part);
  return result;
}

// ---- stored form

namespace {

// Frees without looking at the refcount; that decision is the caller's. It also takes a half-read
// record, whose unread pointers are still null from the zeroed allocation.
void free_static(static_hash_lset* s) {
  if (!s) return;
  free_mem(s->buckets);
  free_mem(s->filter);
  free_mem(s->list_starts);
  if (s->elements) free_array(s->elements);
  free_mem(s);
}

void write_static(FILE* stream, const static_hash_lset* s) {
  // The tag goes out twice: read_hash_compounds consumes this one to choose the form, and
  // read_static_hash_lset reads the second as part of its header.
  write_uint32_stream(stream, STATIC_HASH_LSET_TAG);
  write_header_stream(stream, STATIC_HASH_LSET_TAG, 1);
  write_uint32_stream(stream, s->list_count);
  write_uint32_stream(stream, s->bucket_count);
  write_uint32_stream(stream, s->filter_words);
  write_uint32_block_stream(stream, s->buckets, s->bucket_count);
  write_uint32_block_stream(stream, s->filter, s->filter_words);
  write_uint32_stream(stream, s->element_width);
  write_uint32_block_stream(stream, s->list_starts, s->list_count);
  write_bit_vector(stream, s->elements);
}

uint32_t* read_words(FILE* stream, uint32_t n) {
  // Checked before allocating, so a damaged count can't ask for memory far beyond what the stream
  // could fill.
  if (!stream_may_hold(stream, 4 * (uint64_t)n)) return nullptr;
  // The extra word keeps the size above zero when n is 0, so callers can take null as failure.
  uint32_t* w = (uint32_t*)alloc_mem(4 * ((uint64_t)n + 1));
  if (w && read_uint32_block_stream(stream, w, n) != n) {
    free_mem(w);
    return nullptr;
  }
  return w;
}

// Counts and offsets agree: buckets within the lists, the filter covering the
// buckets, every list start inside the element vector.
bool static_consistent(const static_hash_lset* s) {
  if (s->bucket_count == 0 || s->element_width == 0 || s->element_width > 32) return false;
  // Each filter word covers 16 buckets: one word is enough for 16, while 17 need two. Both filter
  // hashes are below the bucket count, so this keeps filter_hit inside the array.
  if (4 * (uint64_t)s->filter_words * 4 < s->bucket_count) return false;
  for (uint32_t j = 0; j < s->bucket_count; j++)
    if (s->buckets[j] != QB_ABSENT && s->buckets[j] >= s->list_count) return false;
  // Whole elements that fit: 8 bytes at width 4 hold 16, so the highest valid start is 15. Only
  // starts are checked; find_static handles a list that runs off the end.
  uint64_t elements = (uint64_t)s->elements->byte_size * 8 / s->element_width;
  for (uint32_t n = 0; n < s->list_count; n++)
    if (s->list_starts[n] >= elements) return false;
  return true;
}

}  // namespace

// Expects the stream just after the form mark. The refcount stays 0 here; read_hash_compounds sets
// it to 1.
static_hash_lset* read_static_hash_lset(FILE* stream) {
  uint32_t tag;
  uint32_t version = read_header_stream(stream, &tag);
  if (tag != STATIC_HASH_LSET_TAG) {
    REPORT_ERROR(ERR_ERROR, "Incorrect object type (%u)\n", tag);
    return nullptr;
  }
  if (version != 1) {
    REPORT_ERROR(ERR_ERROR, "Unknown version (%u)\n", version);
    return nullptr;
  }
  static_hash_lset* s = (static_hash_lset*)alloc_zeroed_mem(sizeof(static_hash_lset));
  if (!s) return nullptr;
  // The reads follow the order of write_static, with the element width between filter and list
  // starts. The chain stops at the first failure, and static_consistent comes last because it
  // follows the pointers read before it.
  bool ok = read_uint32_checked_stream(stream, &s->list_count) && read_uint32_checked_stream(stream, &s->bucket_count) &&
            read_uint32_checked_stream(stream, &s->filter_words);
  ok = ok && (s->buckets = read_words(stream, s->bucket_count)) && (s->filter = read_words(stream, s->filter_words)) &&
       read_uint32_checked_stream(stream, &s->element_width) && (s->list_starts = read_words(stream, s->list_count)) &&
       (s->elements = read_bit_vector(stream)) && static_consistent(s);
  if (!ok) {
    REPORT_ERROR(ERR_ERROR, "Incorrect object type (%u)\n", tag);
    free_static(s);
    return nullptr;
  }
  return s;
}

namespace {

hash_compounds* incorrect(hash_compounds* h, uint32_t tag) {
  REPORT_ERROR(ERR_ERROR, "Incorrect object type (%u)\n", tag);
  if (h) {
    // With the count at 0 and the record's own key, the release below takes the full path and
    // frees whatever had been read so far.
    h->refcount = 0;
    release_hash_compounds(h, h->owner);
  }
  return nullptr;
}

}  // namespace

void write_hash_compounds(FILE* stream, hash_compounds* h) {
  write_header_stream(stream, HASH_COMPOUNDS_TAG, 1);
  write_alph_o(stream, h->parts);
  write_uint32_stream(stream, h->value_count);
  if (h->compact) {
    write_static(stream, h->compact);
  } else {
    write_uint32_stream(stream, DYNAMIC_LSET_MARK);
    write_hash_lset(stream, h->dynamic);
  }
  write_uint32_block_stream(stream, h->values, h->value_count);
}

hash_compounds* read_hash_compounds(FILE* stream) {
  uint32_t tag;
  uint32_t version = read_header_stream(stream, &tag);
  if (tag != HASH_COMPOUNDS_TAG) return incorrect(nullptr, tag);
  if (version != 1) {
    REPORT_ERROR(ERR_ERROR, "Unknown version (%u)\n", version);
    return nullptr;
  }
  hash_compounds* h = (hash_compounds*)alloc_zeroed_mem(sizeof(hash_compounds));
  if (!h) return nullptr;
  if (!(h->parts = read_alph_o_fs(stream))) return incorrect(h, tag);
  // This is the record's own reference to the alphabet; release_hash_compounds gives it back.
  add_ref_alph_o(h->parts);
  uint32_t mark = 0;
  if (!read_uint32_checked_stream(stream, &h->value_count) || !read_uint32_checked_stream(stream, &mark))
    return incorrect(h, tag);
  // The mark picks the form and is already consumed; the compact reader goes on to read its own
  // tag and version.
  if (mark == STATIC_HASH_LSET_TAG) {
    if (!(h->compact = read_static_hash_lset(stream))) return incorrect(h, tag);
    h->compact->refcount = 1;
  } else {
    if (!(h->dynamic = read_hash_lset(stream))) return incorrect(h, tag);
    h->dynamic->refcount = 1;
  }
  if (!(h->values = read_words(stream, h->value_count))) return incorrect(h, tag);
  return h;
}

void release_hash_compounds(hash_compounds* h, int32_t owner) {
  if (!h) return;
  // A rebuilt record is freed whatever key is passed, unless a region holds it; key -1 on an
  // ordinary record does nothing. Buckets, filter, list starts and values point into the image, so
  // only the copied records are freed.
  if (h->owner == -1 || owner == -1) {
    if (h->owner != -1 || h->in_region) return;
    if (h->parts) release_alph_o(h->parts, -1);
    if (h->compact) {
      free_mem(h->compact->elements);
      free_mem(h->compact);
    }
    if (h->dynamic) release_hash_lset(h->dynamic, -1);
    free_mem(h);
    return;
  }
  // Other holders remain: a matching key drops one reference, and a different key changes nothing.
  if (h->refcount > 1) {
    if (owner == h->owner) h->refcount--;
    return;
  }
  if (h->parts) release_alph_o(h->parts, owner);
  // The compact form has its own count, so it can outlive this record when something else holds
  // it.
  if (static_hash_lset* s = h->compact) {
    if (s->refcount <= 1)
      free_static(s);
    else if (s->owner == 0)
      s->refcount--;
  }
  if (h->dynamic) release_hash_lset(h->dynamic, 0);
  free_mem(h->values);
  free_mem(h);
}

// ---- image

namespace {

// Must add up the same pieces as the compact branch of serialize_hash_compounds, or the image
// would not fit its buffer. Seven buckets are 28 bytes and take 32.
uint64_t static_image_size(const static_hash_lset* s) {
  uint64_t size = sizeof(static_hash_lset);
  advance_align8_offset(&size, 4 * (uint64_t)s->bucket_count);
  advance_align8_offset(&size, 4 * (uint64_t)s->filter_words);
  advance_align8_offset(&size, 4 * (uint64_t)s->list_count);
  advance_align8_offset(&size, get_serialized_size_bit_vector(s->elements));
  return size;
}

}  // namespace

uint64_t get_serialized_size_hash_compounds(hash_compounds* h) {
  uint64_t size = sizeof(hash_compounds);
  if (h->parts) advance_align8_offset(&size, size_serialized_alph_o(h->parts));
  if (h->compact) advance_align8_offset(&size, static_image_size(h->compact));
  if (h->dynamic) advance_align8_offset(&size, size_serialized_hash_lset(h->dynamic));
  advance_align8_offset(&size, 4 * (uint64_t)h->value_count);
  return size;
}

// Lays the parts out one after another and returns the size used. Pointers in the image are
// absolute addresses in this buffer, so a copy placed elsewhere needs
// offset_pointers_in_range_hash_compounds before use.
uint64_t serialize_hash_compounds(void* image, hash_compounds* h) {
  char* base = (char*)image;
  hash_compounds rec = *h;
  rec.in_region = 0;
  uint64_t pos = sizeof rec;
  if (h->parts) {
    rec.parts = (alph_o*)(base + pos);
    advance_align8_offset(&pos, serialize_alph_o(base + pos, h->parts));
  }
  if (const static_hash_lset* s = h->compact) {
    static_hash_lset srec = *s;
    srec.in_region = 0;
    rec.compact = (static_hash_lset*)(base + pos);
    // Room for the compact record is kept here and filled after its arrays, because put sets the
    // record's pointers as it copies them.
    char* at = base + pos;
    uint64_t p = pos + sizeof srec;
    auto put = [&](uint32_t** field, const void* src, uint64_t n) {
      *field = (uint32_t*)(base + p);
      memcpy(base + p, src, n);
      advance_align8_offset(&p, n);
    };
    p = align8_size(p);
    put(&srec.buckets, s->buckets, 4 * (uint64_t)s->bucket_count);
    put(&srec.filter, s->filter, 4 * (uint64_t)s->filter_words);
    put(&srec.list_starts, s->list_starts, 4 * (uint64_t)s->list_count);
    srec.elements = (bit_vector*)(base + p);
    advance_align8_offset(&p, serialize_bit_vector(base + p, s->elements));
    memcpy(at, &srec, sizeof srec);
    pos = p;
  }
  if (h->dynamic) {
    rec.dynamic = (hash_lset*)(base + pos);
    advance_align8_offset(&pos, serialize_hash_lset(h->dynamic, base + pos));
  }
  rec.values = (uint32_t*)(base + pos);
  memcpy(base + pos, h->values, 4 * (uint64_t)h->value_count);
  advance_align8_offset(&pos, 4 * (uint64_t)h->value_count);
  // Written last, when every pointer in the record has its final address.
  memcpy(base, &rec, sizeof rec);
  return pos;
}

hash_compounds* offset_pointers_in_range_hash_compounds(const hash_compounds* image, image_move move, plmr* region,
                                                        image_range range) {
  if (!image || !image_range_holds_items(range, image, 1)) return incorrect(nullptr, HASH_COMPOUNDS_TAG);
  term_image::mover m{move, range, region, true};
  hash_compounds* h = (hash_compounds*)term_image::copy_record(region, image, sizeof(hash_compounds));
  if (!h) return nullptr;
  // The copy still holds the image's old pointers. Owner -1 and null children let
  // release_hash_compounds run at any later failure without touching image memory.
  h->owner = -1;
  h->refcount = 0;
  h->in_region = region != nullptr;
  h->parts = nullptr;
  h->compact = nullptr;
  h->dynamic = nullptr;
  h->values = (uint32_t*)term_image::moved(m, image->values, 4 * (uint64_t)image->value_count, 4);
  const void* parts = term_image::moved(m, image->parts, 8, 8);
  if (m.ok && parts && !(h->parts = offset_pointers_in_range_alph_o(parts, move, region, range))) m.ok = false;
  if (m.ok && image->compact) {
    const static_hash_lset* s = (const static_hash_lset*)term_image::moved(m, image->compact, sizeof(static_hash_lset), 8);
    if (m.ok) {
      static_hash_lset* c = (static_hash_lset*)term_image::copy_record(region, s, sizeof(static_hash_lset));
      if (c) {
        c->owner = -1;
        c->in_region = region != nullptr;
        c->buckets = (uint32_t*)term_image::moved(m, c->buckets, 4 * (uint64_t)c->bucket_count, 4);
        c->filter = (uint32_t*)term_image::moved(m, c->filter, 4 * (uint64_t)c->filter_words, 4);
        c->list_starts = (uint32_t*)term_image::moved(m, c->list_starts, 4 * (uint64_t)c->list_count, 4);
        const bit_vector* elements = c->elements;
        // Cleared until the rebuild succeeds, so a failure in between does not leave an image
        // address for the release to free.
        c->elements = nullptr;
        if (m.ok) c->elements = term_image::rebuild_bit_vector(m, elements);
        // Attached before the checks so that the release on failure also finds this copy.
        // static_consistent is tested last because it reads through the moved pointers.
        h->compact = c;
        if (!m.ok || !c->buckets || !c->filter || (c->list_count && !c->list_starts) || !c->elements ||
            !static_consistent(c))
          m.ok = false;
      } else {
        m.ok = false;
      }
    }
  }
  if (m.ok && image->dynamic) {
    const hash_lset* d = (const hash_lset*)term_image::moved(m, image->dynamic, sizeof(hash_lset), 8);
    if (m.ok && !(h->dynamic = offset_pointers_in_range_hash_lset(d, move, region, range))) m.ok = false;
  }
  // A usable record needs one of the two tables, and values whenever the count is not 0.
  if (m.ok && ((!h->compact && !h->dynamic) || (h->value_count && !h->values))) m.ok = false;
  if (!m.ok) {
    REPORT_ERROR(ERR_ERROR, "Incorrect object type (%u)\n", HASH_COMPOUNDS_TAG);
    release_hash_compounds(h, -1);
    return nullptr;
  }
  return h;
}

hash_compounds* offset_pointers_hash_compounds_with_plmr(hash_compounds* image, uint64_t delta, int32_t direction,
                                                         plmr* region) {
  return offset_pointers_in_range_hash_compounds(image, image_move{delta, direction}, region,
                                                 image_range{nullptr, nullptr});
}
