// fpat: the memory image, its rebuild (checked or trusted), image files and mapping.
#include <string.h>

#include "termlookup/huf_hash_string/image_parts.h"
#include "containers/alphabet/alph_o.h"
#include "automata/alph_o_fs/alph_o_fs.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "patterns/fpat/fpat.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/array/int_array.h"
#include "base/load/refused_file.h"
#include "base/error/error.h"
#include "base/file/file_info.h"
#include "base/runtime/wrappers.h"
#include "base/static_tables/static_int_lists.h"
#include "tokenizers/case/case_semantic.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "bitcodes/bit_vector/bit_vector.h"
#include "bitcodes/code/hf_ascii.h"

namespace {

// Depth limit for sub-dictionaries, shared by the check before writing and by the rebuild. The
// outermost dictionary has depth 0, so depth 64 is still accepted and depth 65 is refused. On
// reading, it also ends a chain of sub-dictionary pointers that leads back to itself.
constexpr uint32_t MAX_NESTING = 64;

// Lays the image out part by part: with a block it writes, without it only counts.
struct layout {
  char* base;  // null: size only
  // Offset of the next part from the start of the image. Counting and writing run the same code,
  // so the two passes must take the same parts in the same order for the sizes to agree.
  uint64_t pos;
  // Reserves n bytes at the next part; returns their address (null when counting).
  char* take(uint64_t n) {
    char* at = base ? base + pos : nullptr;
    advance_align8_offset(&pos, n);
    return at;
  }
  template <class T>
  T* copy(const T* items, uint64_t count) {
    // An empty array takes no room and is recorded as null, so it comes back from the image as
    // null even if it was allocated before.
    if (!items || !count) return nullptr;
    char* at = take(count * sizeof(T));
    if (at) memcpy(at, items, count * sizeof(T));
    return (T*)at;
  }
};

// A size of 0 stands for both "no automaton" and "a format without the two image slots"; put_fso
// then records null.
uint64_t fso_size(fsobject* fso) { return fso && fso->serializedSize && fso->serialize ? fso->serializedSize(fso) : 0; }

// False when a part the dictionary holds has no image form (an automaton of a
// format without one, a tokenizer without image slots): its image would lack it.
bool parts_have_images(const fpat* d, uint32_t depth) {
  // An absent dictionary is not an obstacle: null entries of subdics are kept as null in the
  // image.
  if (!d) return true;
  if (depth > MAX_NESTING) return false;
  fsobject* const automata[] = {d->fso, d->rev_fso, d->gram_fso};
  // An automaton that is present but reports size 0 would silently become null in put_fso, so it
  // is refused here.
  for (fsobject* f : automata)
    if (f && !fso_size(f)) return false;
  if (d->tokenizer && !(d->tokenizer->image_size && d->tokenizer->write_image)) return false;
  for (uint32_t i = 0; d->subdics && i < d->nb_subdics; i++)
    if (!parts_have_images(d->subdics[i], depth + 1)) return false;
  return true;
}

fsobject* put_fso(layout& l, fsobject* fso) {
  uint64_t n = fso_size(fso);
  if (!n) return nullptr;
  // The address is taken before the offset moves, since the offset advances by what serialize
  // returns. Counting advances by serializedSize instead, so the two must agree or the later parts
  // would not fit the block that was sized for them. The other parts written by their own
  // serializers follow the same pattern.
  char* at = l.base ? l.base + l.pos : nullptr;
  advance_align8_offset(&l.pos, at ? fso->serialize(fso, at) : n);
  return (fsobject*)at;
}

// Reserves the record first, so that it precedes its parts, but fills a local copy and stores that
// last, when the addresses of the parts are known. When counting, the result is null and only the
// offset has moved.
fpat_values* put_values(layout& l, const fpat_values* v) {
  char* rec_at = l.take(sizeof(fpat_values));
  fpat_values rec = *v;
  rec.numbers = l.copy(v->numbers, v->numbers ? v->nb_numbers : 0);
  rec.info_offsets = l.copy(v->info_offsets, v->info_offsets ? v->nb_infos : 0);
  // Cleared first so that the address held by the live object does not end up in the image when
  // there is no such part.
  rec.info_bits = nullptr;
  if (v->info_bits) {
    char* at = l.base ? l.base + l.pos : nullptr;
    advance_align8_offset(&l.pos, at ? serialize_bit_vector(at, v->info_bits) : get_serialized_size_bit_vector(v->info_bits));
    rec.info_bits = (bit_vector*)at;
  }
  rec.info_code = nullptr;
  if (v->info_code) {
    char* at = l.base ? l.base + l.pos : nullptr;
    advance_align8_offset(&l.pos, at ? serialize_hf_ascii(at, v->info_code) : get_serialized_size_hf_ascii(v->info_code));
    rec.info_code = (hf_ascii*)at;
  }
  rec.info_text = l.copy(v->info_text, v->info_text ? v->info_size : 0);
  if (rec_at) memcpy(rec_at, &rec, sizeof rec);
  return (fpat_values*)rec_at;
}

// Writes one dictionary and, recursively, its sub-dictionaries. Pointers in the image are absolute
// addresses within the block being written, and image_base records where the record itself stood.
// A reader derives the move from that: written at 0x1000 and mapped at 0x5000, the move is 0x4000
// upwards, so a part recorded at 0x1200 is found at 0x5200.
fpat* put_fpat(layout& l, fpat* d) {
  char* rec_at = l.take(sizeof(fpat));
  fpat rec = *d;
  rec.image_base = rec_at;
  // The mapping and the region belong to the live object and mean nothing to a reader, which sets
  // its own.
  rec.mapping = nullptr;
  rec.mapping_size = 0;
  rec.region = nullptr;
  rec.fso = put_fso(l, d->fso);
  rec.fail = nullptr;
  if (d->fail) {
    char* at = l.base ? l.base + l.pos : nullptr;
    advance_align8_offset(&l.pos, at ? serialize_int_array(at, d->fail) : get_serialized_size_int_array(d->fail));
    rec.fail = (int_array*)at;
  }
  rec.rev_fso = put_fso(l, d->rev_fso);
  rec.gram_fso = put_fso(l, d->gram_fso);
  rec.gram_alph = nullptr;
  if (d->gram_alph) {
    char* at = l.base ? l.base + l.pos : nullptr;
    advance_align8_offset(&l.pos, at ? serialize_alph_o(at, d->gram_alph) : size_serialized_alph_o(d->gram_alph));
    rec.gram_alph = (alph_o*)at;
  }
  rec.event_starts = l.copy(d->event_starts, d->nb_event_starts);
  rec.events = l.copy(d->events, d->nb_events);
  // The three arrays closes, opens and event_values share the one count nb_event_ids, and the
  // rebuild reads them back with that same count.
  rec.closes = l.copy(d->closes, d->nb_event_ids);
  rec.opens = l.copy(d->opens, d->nb_event_ids);
  rec.event_values = l.copy(d->event_values, d->nb_event_ids);
  rec.gram_extra1 = l.copy(d->gram_extra1, d->nb_gram_extra);
  rec.gram_extra2 = l.copy(d->gram_extra2, d->nb_gram_extra);
  rec.gram_extra3 = l.copy(d->gram_extra3, d->nb_gram_extra);
  rec.gram_text = l.copy(d->gram_text, d->gram_text_size);
  rec.case_semantic = nullptr;
  if (d->case_semantic) {
    char* at = l.base ? l.base + l.pos : nullptr;
    advance_align8_offset(&l.pos, at ? write_image_case_semantic(at, d->case_semantic)
                                     : image_size_case_semantic(d->case_semantic));
    rec.case_semantic = (struct case_semantic*)at;
  }
  rec.tokenizer = nullptr;
  // Both slots are needed, one to count and one to write. Without them the record gets null;
  // write_mmap_fpat turns such a dictionary away before it reaches this point.
  if (d->tokenizer && d->tokenizer->image_size && d->tokenizer->write_image) {
    char* at = l.base ? l.base + l.pos : nullptr;
    advance_align8_offset(&l.pos, at ? d->tokenizer->write_image(d->tokenizer, at) : d->tokenizer->image_size(d->tokenizer));
    rec.tokenizer = (tokenizer_o*)at;
  }
  rec.values = d->values ? put_values(l, d->values) : nullptr;
  // This table has no count field: its length is fixed at 256 entries here and in rebuild.
  rec.separators = l.copy(d->separators, d->separators ? 256 : 0);
  rec.subdics = nullptr;
  if (d->subdics && d->nb_subdics) {
    // The pointer array is reserved before the sub-dictionaries, whose records and parts follow
    // it. Null entries stay null, so the index of each sub-dictionary is preserved.
    fpat** array = (fpat**)l.take((uint64_t)d->nb_subdics * sizeof(fpat*));
    rec.subdics = array;
    for (uint32_t i = 0; i < d->nb_subdics; i++) {
      fpat* sub = d->subdics[i] ? put_fpat(l, d->subdics[i]) : nullptr;
      if (array) array[i] = sub;
    }
  }
  rec.value_lists = nullptr;
  if (d->value_lists) {
    char* at = l.base ? l.base + l.pos : nullptr;
    advance_align8_offset(&l.pos, at ? serialize_static_int_lists(at, d->value_lists)
                                     : get_serialized_size_static_int_lists(d->value_lists));
    rec.value_lists = (static_int_lists*)at;
  }
  // Stored last, because the local copy only now holds the final addresses of the parts.
  if (rec_at) memcpy(rec_at, &rec, sizeof rec);
  return (fpat*)rec_at;
}

// ---- rebuild

using term_image::mover;

// Translates a recorded array address to its present one without copying: the items stay in the
// image, which must therefore outlive the rebuilt dictionary. Once ok is false it returns null, so
// callers can translate several arrays in a row and test ok afterwards.
template <class T>
T* moved_items(mover& m, const T* recorded, uint64_t count) {
  if (!recorded || !m.ok) return nullptr;
  // Without this test the byte size could wrap around to a small number and a huge count would
  // pass as a short array.
  if (count > UINT64_MAX / sizeof(T)) {
    m.ok = false;
    return nullptr;
  }
  // A count of 0 still asks for one byte, so that a non-null pointer has to lead somewhere within
  // the range.
  return (T*)term_image::moved(m, recorded, count ? count * sizeof(T) : 1, alignof(T) < 8 ? alignof(T) : 8);
}

// Copies the values record, since its pointers must change, while numbers, info_offsets and
// info_text keep pointing into the image. Failure is signalled through ok; with a region the
// record may be returned even then, so the caller has to test ok and not just the pointer.
fpat_values* rebuild_values(mover& m, const fpat_values* recorded) {
  const fpat_values* image = (const fpat_values*)term_image::moved(m, recorded, sizeof(fpat_values), 8);
  if (!image || !m.ok) return nullptr;
  fpat_values* v = (fpat_values*)term_image::copy_record(m.region, image, sizeof(fpat_values));
  if (!v) {
    m.ok = false;
    return nullptr;
  }
  v->ref_count = 0;
  v->owner = -1;
  v->numbers = moved_items(m, image->numbers, image->nb_numbers);
  v->info_offsets = moved_items(m, image->info_offsets, image->nb_infos);
  v->info_text = moved_items(m, image->info_text, image->info_size);
  // A count whose array is missing would be written from nothing.
  if ((v->nb_numbers && !v->numbers) || (v->info_offsets && !v->compressed && v->info_size && !v->info_text))
    m.ok = false;
  v->info_bits = nullptr;
  v->info_code = nullptr;
  if (m.ok && image->info_bits) v->info_bits = term_image::rebuild_bit_vector(m, image->info_bits);
  if (m.ok && image->info_code) {
    const hf_ascii* code = (const hf_ascii*)term_image::moved(m, image->info_code, sizeof(hf_ascii), 8);
    if (m.ok && !(v->info_code = offset_pointers_in_range_hf_ascii(code, m.move, m.region, m.range))) m.ok = false;
  }
  // Offsets count bits when the infos are compressed and bytes otherwise, and each must lie below
  // the end of its data. With a byte_size of 10, compressed offsets may run from 0 to 79; with no
  // info_bits the limit is 0 and the first offset is refused.
  if (m.ok && v->info_offsets) {
    uint64_t limit = v->compressed ? (v->info_bits ? (uint64_t)v->info_bits->byte_size * 8 : 0) : v->info_size;
    for (uint32_t i = 0; i < v->nb_infos && m.ok; i++) m.ok = v->info_offsets[i] < limit;
  }
  // Without a region the pieces were allocated one by one and are released here. With a region
  // they are left to whoever releases the region.
  if (!m.ok && !m.region) {
    if (v->info_code) free_hf_ascii(v->info_code);
    free_mem(v->info_bits);
    free_mem(v);
    return nullptr;
  }
  return v;
}

// A null recorded pointer means the dictionary has no such automaton and leaves ok alone; a null
// result with ok false means the rebuild failed.
fsobject* rebuild_fso(mover& m, fsobject* recorded) {
  if (!recorded || !m.ok) return nullptr;
  fsobject* image = (fsobject*)term_image::moved(m, recorded, sizeof(fsobject), 8);
  if (!m.ok) return nullptr;
  fsobject* f = offset_pointers_in_range_fsobject(image, m.move, m.region, m.range);
  if (!f) m.ok = false;
  return f;
}

// Makes a live dictionary from an image record: the record is copied, parts with inner pointers
// are rebuilt by their own functions, and plain arrays are used in place. The first failure clears
// ok, after which the remaining steps do nothing and the cleanup at the end runs.
fpat* rebuild(mover& m, const fpat* image, uint32_t depth) {
  if (depth > MAX_NESTING || !image_range_holds_items(m.range, image, 1)) {
    m.ok = false;
    return nullptr;
  }
  fpat* d = (fpat*)term_image::copy_record(m.region, image, sizeof(fpat));
  if (!d) {
    m.ok = false;
    return nullptr;
  }
  d->ref_count = 0;
  d->owner = -1;
  d->mapping = nullptr;
  d->mapping_size = 0;
  d->region = m.region;
  // The copied record still holds recorded addresses. These pointers are cleared before anything
  // can fail, so that free_fpat on the failure path never follows one of them. The plain arrays
  // need no clearing, as moved_items gives null once ok is false.
  d->fso = d->rev_fso = d->gram_fso = nullptr;
  d->fail = nullptr;
  d->gram_alph = nullptr;
  d->case_semantic = nullptr;
  d->tokenizer = nullptr;
  d->values = nullptr;
  d->subdics = nullptr;
  d->value_lists = nullptr;
  d->fso = rebuild_fso(m, image->fso);
  if (m.ok && image->fail) {
    const void* p = term_image::moved(m, image->fail, sizeof(int_array), 8);
    if (m.ok && !(d->fail = copy_int_array_in_range(p, m.move, m.region, m.range))) m.ok = false;
  }
  d->rev_fso = rebuild_fso(m, image->rev_fso);
  d->gram_fso = rebuild_fso(m, image->gram_fso);
  if (m.ok && image->gram_alph) {
    const void* p = term_image::moved(m, image->gram_alph, 8, 8);
    if (m.ok && !(d->gram_alph = offset_pointers_in_range_alph_o(p, m.move, m.region, m.range))) m.ok = false;
  }
  d->event_starts = moved_items(m, image->event_starts, image->nb_event_starts);
  d->events = moved_items(m, image->events, image->nb_events);
  d->closes = moved_items(m, image->closes, image->nb_event_ids);
  d->opens = moved_items(m, image->opens, image->nb_event_ids);
  d->event_values = moved_items(m, image->event_values, image->nb_event_ids);
  d->gram_extra1 = moved_items(m, image->gram_extra1, image->nb_gram_extra);
  d->gram_extra2 = moved_items(m, image->gram_extra2, image->nb_gram_extra);
  d->gram_extra3 = moved_items(m, image->gram_extra3, image->nb_gram_extra);
  d->gram_text = moved_items(m, image->gram_text, image->gram_text_size);
  d->separators = moved_items(m, image->separators, 256);
  if (m.ok && image->case_semantic) {
    const case_semantic* p = (const case_semantic*)term_image::moved(m, image->case_semantic, 8, 8);
    if (m.ok && !(d->case_semantic = offset_pointers_in_range_case_semantic(p, m.move, m.region, m.range))) m.ok = false;
  }
  if (m.ok && image->tokenizer) {
    const tokenizer_o* p = (const tokenizer_o*)term_image::moved(m, image->tokenizer, 8, 8);
    if (m.ok && !(d->tokenizer = offset_pointers_in_range_tokenizer_o(p, m.move, m.region, m.range))) m.ok = false;
  }
  if (m.ok && image->values) d->values = rebuild_values(m, image->values);
  if (m.ok && image->value_lists) {
    const void* p = term_image::moved(m, image->value_lists, 8, 8);
    if (m.ok && !(d->value_lists = copy_static_int_lists_in_range(p, m.move, m.region, m.range))) m.ok = false;
  }
  // Failure links: every entry present and every target a state of fso. A
  // failure-link dictionary's count is stored, and read back only with its
  // table: a count without one is refused.
  if (m.ok && d->transducer_mode == 0 && d->nb_fail && !d->fail) m.ok = false;
  if (m.ok && d->fail) {
    if (d->nb_fail > d->fail->size || (d->nb_fail && !d->fso) || d->nb_fail > state_bound_fpat(d->fso)) m.ok = false;
    for (uint32_t i = 0; m.ok && i < d->nb_fail; i++) {
      // Read as unsigned, so a stored -1 becomes 4294967295 and fails the bound. With nb_fail 3,
      // the links 0, 0, 1 pass if those states are valid, while a link to 3 is refused.
      uint32_t t = (uint32_t)d->fail->items[i];
      m.ok = t < d->nb_fail && valid_state_fpat(d->fso, t);
    }
  }
  // The array in the image holds recorded addresses, so a new one is allocated for the rebuilt
  // sub-dictionaries rather than changing the image, which may be mapped read-only.
  if (m.ok && image->subdics && image->nb_subdics) {
    fpat* const* array = moved_items(m, (fpat* const*)image->subdics, image->nb_subdics);
    if (m.ok) {
      uint64_t bytes = (uint64_t)image->nb_subdics * sizeof(fpat*);
      // The region allocator takes a 32-bit size. With 8-byte pointers, 536870912 entries would
      // need 4294967296 bytes, which would be cut to 0.
      if (bytes > UINT32_MAX) m.ok = false;
      if (m.ok) d->subdics = (fpat**)(m.region ? plmr_alloc(m.region, (uint32_t)bytes) : alloc_zeroed_mem(bytes));
      if (!d->subdics) m.ok = false;
      // Zeroed so that a failure halfway leaves null in the entries not yet rebuilt, which the
      // release on the failure path can tell from real ones.
      if (d->subdics) memset(d->subdics, 0, bytes);
    }
    for (uint32_t i = 0; m.ok && i < image->nb_subdics; i++) {
      if (!array[i]) continue;
      const fpat* sub = (const fpat*)term_image::moved(m, array[i], sizeof(fpat), 8);
      if (m.ok) d->subdics[i] = rebuild(m, sub, depth + 1);
    }
  } else {
    // The count was copied with the record; it has to match the null array, also when an earlier
    // failure skipped the branch above.
    d->nb_subdics = 0;
  }
  if (!m.ok) {
    // Only separately allocated pieces are released here, with the owner key -1 that was set on
    // the copy. With a region, the caller that made the region releases it together with the
    // partial dictionary.
    if (!m.region) {
      if (!d->subdics) d->nb_subdics = 0;
      free_fpat(d, -1);
    }
    return nullptr;
  }
  return d;
}

}  // namespace

// Runs the writer with a null base, so the size follows the layout without a second description of
// it.
uint64_t get_serialized_size_fpat(fpat* d) {
  if (!d) return 0;
  layout l{nullptr, 0};
  put_fpat(l, d);
  return l.pos;
}

// The block must hold at least get_serialized_size_fpat bytes, as nothing here checks its length.
// Recorded pointers refer to the address of this block; moving the bytes afterwards is fine, since
// readers work from image_base.
uint64_t serialize_fpat(void* block, fpat* d) {
  if (!d || !block) return 0;
  layout l{(char*)block, 0};
  put_fpat(l, d);
  return l.pos;
}

// Returns 0 on success and 1 on failure, a null dictionary included, because its size is 0. The
// size is stored before the write, so it is set even when the write then fails.
int32_t write_mmap_fpat(fpat* d, FILE* stream, uint64_t* size) {
  if (d && !parts_have_images(d, 0)) {
    REPORT_ERROR(ERR_ERROR, "Not implemented\n");
    return 1;
  }
  uint64_t n = get_serialized_size_fpat(d);
  if (!n) return 1;
  if (size) *size = n;
  // The image is laid out in a memory block by this callback and goes to the stream from there,
  // because the record at the front can only be completed after the parts behind it.
  auto fill = [](void* block, void* object) { serialize_fpat(block, (fpat*)object); };
  return write_filled_block_stream(stream, n, fill, d) ? 0 : 1;
}

int32_t create_mmapfile_fpat(fpat* d, const char* path, uint64_t* size) {
  FILE* f = open_stream(path, "wb");
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "%s: cannot open file for writing\n", path);
    return 1;
  }
  int32_t r = write_mmap_fpat(d, f, size);
  // Buffered output may reach the disk only on closing, so a failed close counts as a failed
  // write.
  if (close_file_cookies(f) != 0) r = 1;
  return r;
}

// With a null region, memory is allocated piece by piece and the result is released with
// free_fpat; otherwise it comes from the region. A null image is reported in the same way as a
// malformed one.
fpat* offset_pointers_in_range_fpat(const fpat* image, image_move move, plmr* region, image_range range) {
  mover m{move, range, region, true};
  fpat* d = image ? rebuild(m, image, 0) : nullptr;
  if (!d) REPORT_ERROR(ERR_ERROR, "Incorrect file type\n");
  return d;
}

// For a caller that knows the move already. It passes no block bounds, so the recorded addresses
// cannot be compared with the end of the image.
fpat* offset_pointers_fpat_with_plmr(fpat* image, uint64_t distance, int32_t direction, plmr* region) {
  return offset_pointers_in_range_fpat(image, image_move{distance, direction}, region, image_range{nullptr, nullptr});
}

fpat* rebuild_image_fpat_with_plmr(void* image, plmr* region) {
  if (!image) return nullptr;
  const fpat* rec = (const fpat*)image;
  // The move is the difference between the address recorded at writing and the present one, so the
  // image may lie anywhere in memory.
  return offset_pointers_in_range_fpat(rec, image_move_between(rec->image_base, image), region,
                                       image_range{nullptr, nullptr});
}

static fpat* get_mmap_fpat_with_plmr_unreported(const char* path) {
  plmr* region = new_plmr(65536);
  if (!region) return nullptr;
  FILE* f = open_stream(path, "rb");
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "%s: cannot open file\n", path);
    free_plmr(region);
    return nullptr;
  }
  uint64_t size = qb_get_file_size_fp(f);
  // A file shorter than one record is not mapped but given the value mmap uses for failure, so
  // both cases share the refusal below. Otherwise image_base would be read past the end of the
  // file.
  void* mapped = size >= sizeof(fpat) ? mmap_mem(nullptr, size, MEM_PROT_READ, 0, fileno(f), 0) : (void*)-1;
  // A mapping stays valid after its file is closed, so the stream is not needed beyond this point.
  close_file_cookies(f);
  if (mapped == (void*)-1 || !mapped) {
    report_unmapped_file(path, size, sizeof(fpat));
    free_plmr(region);
    return nullptr;
  }
  const fpat* image = (const fpat*)mapped;
  image_range range{mapped, (const char*)mapped + size};
  fpat* d = offset_pointers_in_range_fpat(image, image_move_between(image->image_base, mapped), region, range);
  if (!d) {
    // Releasing the region also disposes of whatever a failed rebuild had already placed in it.
    munmap_mem(mapped, size);
    free_plmr(region);
    return nullptr;
  }
  // Recorded so that free_mmap_fpat can undo both: the arrays lie in the mapping, while the record
  // and the rebuilt parts lie in the region.
  d->mapping = mapped;
  d->mapping_size = size;
  d->region = region;
  return d;
}

// Every refusal is reported once, naming the file.
fpat* get_mmap_fpat_with_plmr(const char* path) { return load_naming_file(path, get_mmap_fpat_with_plmr_unreported); }

// Counterpart of get_mmap_fpat_with_plmr; it does not consult the reference count or the owner,
// and d must not be used afterwards.
void free_mmap_fpat(fpat* d) {
  if (!d) return;
  // Read before anything is released, since d itself lies in the region. For the same reason the
  // mapping is undone first, while its address and size can still be read from d.
  plmr* region = d->region;
  if (!d->mapping || munmap_mem(d->mapping, d->mapping_size) != 0)
    REPORT_ERROR(ERR_ERROR, "Not a valid mmap()'ed object\n");
  if (region) free_plmr(region);
}
