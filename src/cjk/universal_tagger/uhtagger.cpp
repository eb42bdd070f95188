/*
 * Reads, writes, releases and rebuilds a bundle that joins a tagger with its tokenizer, character
 * map, patterns and tag lists. Kind 0 bundles are built around an htagger and a universal
 * tokenizer; the others around a cjk_tagger, with an optional map and optional tag lists. The
 * stream version decides which of these parts are present, so the reading and writing branches
 * must change together. A bundle read from a stream owns references to its members, while one
 * rebuilt over an image is marked by owner -1 and is released without touching them.
 */
#include "cjk/universal_tagger/uhtagger.h"

#include <string.h>

#include "cjk/c_seg_dic/c_seg_dic.h"
#include "cjk/chinese/c_mdic.h"
#include "cjk/cjk_tagger/cjk_tagger.h"
#include "cjk/j_mdic/j_mdic.h"
#include "cjk/tokenizer_files/dict_lattice.h"
#include "cjk/tokenizer_files/u_tokenizer_loader.h"
#include "encoding/chmap/chmap.h"
#include "containers/alphabet/alph_o.h"
#include "patterns/fpat/fpat.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "morphology/mdic/mdic.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/error/error.h"
#include "base/stream/stream.h"
#include "tagging/htagger/htagger.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

constexpr uint32_t ABSENT = 100000000;
constexpr uint32_t LIST_END = 100000001;
constexpr uint32_t PRESENT = 1;
constexpr uint32_t KOREAN_KIND = 923874;
constexpr uint32_t CHINESE_TOKENIZER_KIND = 12354039;
// The image rebuild marks a record it took from the heap in pad.
constexpr uint32_t HEAP_RECORD = 1;

void incorrect() { REPORT_ERROR(ERR_ERROR, "Incorrect file type"); }
void unknown_version() { REPORT_ERROR(ERR_ERROR, "Unknown version"); }

// Version 1 knows the two multi-dictionary kinds; the other three are accepted from version 2 on.
bool accepted_tokenizer(uint32_t version, uint32_t kind) {
  if (kind == J_MDIC_TAG || kind == C_MDIC_KIND) return true;
  return version >= 2 && (kind == CHINESE_TOKENIZER_KIND || kind == KOREAN_KIND || kind == DICT_LATTICE_U_KIND);
}

// Variant 4 keeps its owner key in a different place from the other variants, so the field has to
// be chosen by variant.
int32_t owner_of_cjk(cjk_tagger* t) {
  return (int32_t)(t->variant == 4 ? ((cjk_tagger_v4*)t)->owner : t->owner);
}

// Releases what the bundle holds, each member under its own key (the bundle
// holds their references), and the arrays.
void release_members(uhtagger* t) {
  if (t->h) free_htagger(t->h, t->h->owner);
  if (t->tokenizer && t->tokenizer->free) t->tokenizer->free(t->tokenizer, t->tokenizer->owner);
  if (t->map) release_chmap(t->map, t->map->owner);
  if (t->patterns) free_fpat(t->patterns, t->patterns->owner);
  if (t->cjk) free_cjk_tagger(t->cjk, (uint32_t)owner_of_cjk(t->cjk));
  if (t->tags) release_alph_o(t->tags, 0);
  if (t->tag_offsets) free_array(t->tag_offsets);
  if (t->tag_values) free_array(t->tag_values);
}

// Kind 0's body (version 2 on; version 1 without the pattern marker).
bool read_kind0(FILE* f, uhtagger* t, uint32_t version, bool* reported) {
  if (!(t->h = read_htagger(f))) return *reported = true, false;
  uint32_t kind = 0;
  if (!read_uint32_checked_stream(f, &kind)) return false;
  if (!accepted_tokenizer(version, kind)) {
    unknown_version();
    return *reported = true, false;
  }
  if (!(t->tokenizer = read_embedded_u_tokenizer_o(f, kind))) {
    // A kind that has no embedded reader here, or a body its reader refused.
    return false;
  }
  // Takes the bundle's reference, which release_members gives back through the tokenizer's free
  // slot.
  t->tokenizer->ref_count++;
  if (!(t->map = read_chmap(f))) return *reported = true, false;
  if (version == 1) return true;
  uint32_t marker = 0;
  if (!read_uint32_checked_stream(f, &marker)) return false;
  // Any other marker means no patterns; the writer uses ABSENT for that.
  if (marker == PRESENT) {
    if (!(t->patterns = read_fpat(f))) return *reported = true, false;
  }
  return true;
}

// The alphabet's id lists: offsets non-decreasing and inside the values.
bool tag_lists_hold(const int_array* offsets, const int_array* values) {
  int32_t last = 0;
  for (uint32_t i = 0; i < offsets->size; i++) {
    const int32_t o = offsets->items[i];
    if (o < last || (uint32_t)o > values->size) return false;
    last = o;
  }
  return true;
}

// Later versions append to earlier ones: version 3 ends after the tagger, 4 adds the optional map,
// and 5 adds the optional tag lists.
bool read_kinds(FILE* f, uhtagger* t, uint32_t version, bool* reported) {
  // The tagger's reader is silent on a body cut short.
  if (!(t->cjk = read_cjk_tagger(f))) return *reported = stream_bytes_left(f) != 0, false;
  if (version == 3) return true;
  uint32_t marker = 0;
  if (!read_uint32_checked_stream(f, &marker)) return false;
  if (marker == PRESENT) {
    if (!(t->map = read_chmap(f))) return *reported = true, false;
  }
  if (version == 4) return true;
  uint32_t word = 0;
  if (!read_uint32_checked_stream(f, &word)) return false;
  // Both 0 and ABSENT mean that no lists follow.
  if (word == 0 || word == ABSENT) return true;
  if (!(t->tags = read_alph_o(f))) return *reported = true, false;
  add_ref_alph_o(t->tags);
  if (!(t->tag_offsets = read_int_array(f)) || !(t->tag_values = read_int_array(f))) return false;
  // Checked before the bundle is handed out, so that get_tag_ids_uhtagger can walk from one offset
  // to the next.
  if (!tag_lists_hold(t->tag_offsets, t->tag_values)) return false;
  t->tag_map_word = word;
  return true;
}

}  // namespace

uhtagger* read_uhtagger(FILE* f) {
  uint32_t tag = 0, version = 0;
  if (!read_uint32_checked_stream(f, &tag) || tag != UHTAGGER_TAG || !read_uint32_checked_stream(f, &version)) {
    incorrect();
    return nullptr;
  }
  if (version < 1 || version > 5) {
    unknown_version();
    return nullptr;
  }
  // Remembered so that a failure caused by lack of memory can be told from a malformed stream
  // further down.
  const uint64_t failed = failed_allocations_mem();
  uhtagger* t = (uhtagger*)alloc_zeroed_mem(sizeof(uhtagger));
  if (!t) return nullptr;
  bool reported = false, ok;
  // The kind word exists from version 3 on. For versions 1 and 2 the zeroed record leaves kind 0,
  // which leads to read_kind0.
  if (version >= 3 && !read_uint32_checked_stream(f, &t->kind)) {
    ok = false;
  } else {
    ok = t->kind == 0 ? read_kind0(f, t, version, &reported) : read_kinds(f, t, version, &reported);
  }
  if (ok) return t;
  // Adds the general message only when no reader has reported and no allocation has failed since
  // the start.
  if (!reported && failed_allocations_mem() == failed) incorrect();
  release_members(t);
  free_mem(t);
  return nullptr;
}

uhtagger* load_uhtagger(const char* path) {
  return load_typed_file_stream(path, UHTAGGER_TAG, read_uhtagger, "Unable to open %s.\n",
                                "Unknown file type in %s.\n");
}

// Picks the stream version from the compatibility date, and a date of 0 gives the newest. An older
// version makes write_uhtagger leave out the map or the tag lists of a bundle that is not kind 0.
uint32_t write_version_uhtagger(void) {
  const int32_t date = get_compatibility_date();
  if (date == 0 || date >= 20110518) return 5;
  return date >= 20110511 ? 4 : 3;
}

void write_uhtagger(FILE* f, uhtagger* t) {
  if (!f || !t) return;
  const uint32_t version = write_version_uhtagger();
  write_uint32_stream(f, UHTAGGER_TAG);
  write_uint32_stream(f, version);
  // Can be written unconditionally, because write_version_uhtagger returns 3 or more and the
  // reader expects a kind word from 3 on.
  write_uint32_stream(f, t->kind);
  if (t->kind == 0) {
    write_htagger(f, t->h);
    write_uint32_stream(f, t->tokenizer ? t->tokenizer->kind : 0);
    write_embedded_u_tokenizer_o(f, t->tokenizer);
    write_chmap(f, t->map);
    if (t->patterns) {
      write_uint32_stream(f, PRESENT);
      write_fpat(f, t->patterns);
    } else {
      write_uint32_stream(f, ABSENT);
    }
    return;
  }
  write_cjk_tagger(f, t->cjk);
  // A map or tag lists the bundle may hold are left out here, since a version 3 reader stops after
  // the tagger.
  if (version == 3) return;
  if (t->map) {
    write_uint32_stream(f, PRESENT);
    write_chmap(f, t->map);
  } else {
    write_uint32_stream(f, ABSENT);
  }
  if (version == 4) return;
  // The lists are useful only together, so one missing part makes the whole group absent.
  if (t->tag_map_word && t->tags && t->tag_offsets && t->tag_values) {
    write_uint32_stream(f, t->tag_map_word);
    write_alph_o(f, t->tags);
    write_int_array(f, t->tag_offsets);
    write_int_array(f, t->tag_values);
  } else {
    write_uint32_stream(f, ABSENT);
  }
}

void write_file_uhtagger(FILE* f, uhtagger* t) {
  if (!f || !t) return;
  // The tag is written here as the file's type and again by write_uhtagger, whose reader expects
  // it at the start.
  write_header_stream(f, 1, UHTAGGER_TAG);
  write_uhtagger(f, t);
}

// Above one reference, just a matching key lowers the count. At one or none the bundle is released
// without comparing keys, except that owner -1 marks a rebuilt image.
void free_uhtagger(uhtagger* t, uint32_t owner) {
  if (!t) return;
  if (t->ref_count > 1) {
    if (owner == t->owner) t->ref_count--;
    return;
  }
  if (t->owner == (uint32_t)-1) {
    // Rebuilt over an image: the members live in its region.
    if (t->pad == HEAP_RECORD) free_mem(t);
    return;
  }
  release_members(t);
  free_mem(t);
}

u_tokenizer_o* get_tokenizer_uhtagger(uhtagger* t) { return t ? t->tokenizer : nullptr; }
chmap* get_chmap_uhtagger(uhtagger* t) { return t ? t->map : nullptr; }
cjk_tagger* get_cjk_tagger_uhtagger(uhtagger* t) { return t ? t->cjk : nullptr; }

// The htagger's tokenizer comes first. Otherwise the cjk_tagger's variant decides which record
// layout to read; 5 and 6 share one, and a variant not listed gives null.
tokenizer_o* get_word_tokenizer_uhtagger(uhtagger* t) {
  if (!t) return nullptr;
  if (t->h && t->h->tokenizer) return t->h->tokenizer;
  if (!t->cjk) return nullptr;
  switch (t->cjk->variant) {
    case 1: return ((cjk_tagger_v1*)t->cjk)->tokenizer;
    case 2: return ((cjk_tagger_v2*)t->cjk)->tokenizer;
    case 3: return ((cjk_tagger_v3*)t->cjk)->tokenizer;
    case 4: return ((cjk_tagger_v4*)t->cjk)->tokenizer;
    case 5:
    case 6: return ((cjk_tagger_v5*)t->cjk)->tokenizer;
    default: return nullptr;
  }
}

// Answers for kinds 1 and 2. Variant 7 gives null, and a variant not listed is read with the v0
// layout, unlike in get_word_tokenizer_uhtagger, so a new variant needs its own case here.
mdic* get_mdic_uhtagger(uhtagger* t) {
  if (!t || (t->kind != 1 && t->kind != 2) || !t->cjk) return nullptr;
  switch (t->cjk->variant) {
    case 1: return ((cjk_tagger_v1*)t->cjk)->dic;
    case 2: return ((cjk_tagger_v2*)t->cjk)->dic;
    case 3: return ((cjk_tagger_v3*)t->cjk)->dic;
    case 4: return ((cjk_tagger_v4*)t->cjk)->dic;
    case 5:
    case 6: return ((cjk_tagger_v5*)t->cjk)->dic;
    case 7: return nullptr;
    default: return ((cjk_tagger_v0*)t->cjk)->dic;
  }
}

// An htagger answers by itself if there is one. Otherwise the name's id picks a slice of the
// values: with offsets 0, 2, 5, id 1 gives the values at 2, 3 and 4. A null or empty name is
// looked up as "inc".
void get_tag_ids_uhtagger(int_array* out, const char* name, uhtagger* t) {
  if (!out) return;
  if (t && t->h) {
    get_tag_ids_htagger(out, name, t->h);
    return;
  }
  uint32_t n = 0;
  if (t && t->tags && t->tag_offsets && t->tag_values) {
    const uint32_t id = find_alph_o(t->tags, name && name[0] ? name : "inc");
    // The slice ends at the following offset, so an id with no entry after it gives nothing.
    if (id != ABSENT && id + 1 < t->tag_offsets->size) {
      const int32_t from = get_int_array(t->tag_offsets, id), to = get_int_array(t->tag_offsets, id + 1);
      for (int32_t k = from; k < to && (uint32_t)k < t->tag_values->size; k++)
        set_int_array(out, n++, get_int_array(t->tag_values, (uint32_t)k));
    }
  }
  // Written on this path even when nothing was found, so readers can stop at LIST_END without
  // knowing the count.
  set_int_array(out, n, (int32_t)LIST_END);
}

// Has an effect for variant 4 alone; other taggers are left as they are.
void set_method_uhtagger(uhtagger* t, uint32_t value) {
  if (t && t->cjk && t->cjk->variant == 4) ((cjk_tagger_v4*)t->cjk)->method = (int32_t)value;
}

// ---- images

namespace {

// Copies the record bit by bit, so its pointers still hold the image's old addresses until the
// caller replaces them. Owner -1 keeps free_uhtagger away from the members, and pad tells it
// whether the record itself came from the heap.
uhtagger* new_image_record(const uhtagger* image, plmr* region) {
  uhtagger* t = region ? (uhtagger*)plmr_alloc(region, sizeof(uhtagger)) : (uhtagger*)alloc_mem(sizeof(uhtagger));
  if (!t) return nullptr;
  memcpy(t, image, sizeof(uhtagger));
  t->owner = (uint32_t)-1;
  t->pad = region ? 0 : HEAP_RECORD;
  return t;
}

template <class T>
T* moved(T* p, uint64_t delta, int32_t direction) {
  // Null stays null instead of becoming an address. With a delta of 0x1000, 0x5000 becomes 0x6000
  // for a positive direction and 0x4000 for zero or a negative one.
  if (!p) return nullptr;
  return (T*)(direction > 0 ? (uintptr_t)p + delta : (uintptr_t)p - delta);
}

}  // namespace

uhtagger* offset_pointers_uhtagger_with_plmr(uhtagger* image, uint64_t delta, int32_t direction, plmr* region) {
  if (!image) return nullptr;
  uhtagger* t = new_image_record(image, region);
  if (!t) return nullptr;
  // These three are not rebuilt from an image, so the copied addresses are cleared. Without tags,
  // get_tag_ids_uhtagger finds no id even if the two arrays are present.
  t->cjk = nullptr;
  t->tokenizer = nullptr;
  t->tags = nullptr;
  // Each member is first found at its moved address, then rebuilt with the same delta and
  // direction so that its inner pointers shift as well.
  if (image->h) t->h = offset_pointers_htagger_with_plmr(moved(image->h, delta, direction), delta, direction, region);
  if (image->map) t->map = clone_chmap(moved(image->map, delta, direction), delta, direction, region);
  if (image->tag_offsets)
    t->tag_offsets = copy_int_array_with_plmr(moved(image->tag_offsets, delta, direction), delta, direction, region);
  if (image->tag_values)
    t->tag_values = copy_int_array_with_plmr(moved(image->tag_values, delta, direction), delta, direction, region);
  if (image->patterns)
    t->patterns = offset_pointers_fpat_with_plmr(moved(image->patterns, delta, direction), delta, direction, region);
  return t;
}

// Does the work of offset_pointers_uhtagger_with_plmr with checks against range. It refuses an
// image that has one of the three unsupported members, where the other function clears them, and
// it returns null as soon as one member fails.
uhtagger* offset_pointers_in_range_uhtagger(const uhtagger* image, image_move move, plmr* region,
                                             image_range range) {
  // The record must lie inside the range before any of its fields is read.
  if (!image || !image_range_holds_items(range, image, 1)) {
    incorrect();
    return nullptr;
  }
  // Those three have no image form: a set field cannot be used as it stands.
  if (image->cjk || image->tokenizer || image->tags || image->kind != 0) {
    incorrect();
    return nullptr;
  }
  uhtagger* t = new_image_record(image, region);
  if (!t) return nullptr;
  const uint64_t d = move.magnitude;
  const int32_t dir = move.direction;
  bool ok = true;
  // The flag chains the steps: after the first failure no further member is rebuilt.
  if (image->h) ok = (t->h = offset_pointers_in_range_htagger(moved(image->h, d, dir), move, region, range)) != nullptr;
  if (ok && image->map) ok = (t->map = clone_chmap_in_range(moved(image->map, d, dir), move, region, range)) != nullptr;
  if (ok && image->tag_offsets)
    ok = (t->tag_offsets = copy_int_array_in_range(moved(image->tag_offsets, d, dir), move, region, range)) != nullptr;
  if (ok && image->tag_values)
    ok = (t->tag_values = copy_int_array_in_range(moved(image->tag_values, d, dir), move, region, range)) != nullptr;
  if (ok && image->patterns)
    ok = (t->patterns = offset_pointers_in_range_fpat(moved(image->patterns, d, dir), move, region, range)) != nullptr;
  if (ok) return t;
  // What was rebuilt stays in the region until the caller releases it.
  if (!region) free_mem(t);
  return nullptr;
}
