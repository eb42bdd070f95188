// The automaton tokenizer's stored form (nine versions) and memory image.
#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "automata/alph_o_fs/alph_o_fs.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "tokenizers/aut_tokenizer/aut_tokenizer.h"
#include "tokenizers/aut_tokenizer/aut_tokenizer_internal.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/error/error.h"
#include "base/shared/at_offset.h"
#include "base/static_tables/static_d_strings.h"
#include "base/stream/stream.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/unicode_db/case_mapping.h"

namespace {

// Stands in the stream for an absent member and for a zero count, and in a version 3 rebuild it
// also closes each tag list.
constexpr uint32_t NONE = QB_ABSENT;
// The location this reader's located messages carry.
constexpr const char* SOURCE = "qbltk/aut_tokenizer/aut_tokenizer";
// The record is copied raw to the front of the kind image and copied raw out again, so a change to
// the layout of aut_tokenizer changes the memory image as well.
constexpr uint32_t RECORD_BYTES = sizeof(aut_tokenizer);

// First compatibility date of each version from 2 on (version 9 also for date 0).
constexpr struct {
  // Rows must stay in descending date order, because version_for_date takes the first row whose
  // date is not later than the one asked for.
  int32_t from;
  uint32_t version;
} VERSION_DATES[] = {{20150311, 9}, {20100222, 8}, {20090210, 7}, {20081210, 6},
                     {20080929, 5}, {20080925, 4}, {20080403, 3}, {20050120, 2}};

// For 20090101 the rows of versions 9, 8 and 7 start later and are passed over, and 20081210 is
// the first that fits, giving version 6. A date before 20050120 matches no row and gives version
// 1.
uint32_t version_for_date() {
  int32_t d = get_compatibility_date();
  if (d == 0) return AUT_TOKENIZER_VERSION;
  for (const auto& row : VERSION_DATES)
    if (d >= row.from) return row.version;
  return 1;
}

// ---- writing

void write_fso_item(FILE* f, fsobject* fso) {
  // An item is either the container word followed by the automaton's own form, or the absent word
  // alone. read_fso_item tells the two apart by this first word.
  if (fso && fso->write) {
    write_uint32_stream(f, FSO_CONTAINER_WORD);
    fso->write(fso, f);
  } else {
    write_uint32_stream(f, NONE);
  }
}

// Zero goes out as the absent word, which read_count turns back into 0.
inline void write_count(FILE* f, uint32_t n) { write_uint32_stream(f, n ? n : NONE); }

// Nothing is written for n = 0, just as read_words consumes nothing for it. The cast means that
// the elements must be four bytes wide; the signed part_offsets go through here too.
inline void write_words(FILE* f, const void* words, uint32_t n) {
  if (n) write_uint32_block_stream(f, (const uint32_t*)words, n);
}

void write_tag_table(FILE* f, const aut_tokenizer* a) {
  write_count(f, a->tag_count);
  if (a->tag_strings) {
    write_static_d_strings(f, a->tag_strings);
    return;
  }
  // read_tag_table expects a table after the count even when there are no tags, so an empty one is
  // made, written and released again to keep the stream in step.
  static_d_strings* empty = new_empty_static_d_strings();
  if (empty) write_static_d_strings(f, empty);
  free_static_d_strings(empty, (int32_t)(empty ? empty->owner : 0));
}

// Without a map the block is the single absent word, and read_known_block stops at the same point.
// The order of fields here must match that reader, including the version 3 branch.
void write_known_block(FILE* f, const aut_tokenizer* a, uint32_t version) {
  write_fso_item(f, a->known_fso);
  if (!a->known_fso) return;
  write_count(f, a->known_count);
  write_words(f, a->known_types, a->known_count);
  if (version == 3) {
    // One tag per entry: the first of its list.
    for (uint32_t i = 0; i < a->known_count; i++) {
      // With starts {0, 2} and items {7, NONE, 9, NONE} this writes 7 and 9. An entry whose start
      // lies at the end of the items has no tag and gets the absent word. Any further tags of a
      // list are not kept in this version.
      uint32_t at = a->known_tag_starts[i];
      write_uint32_stream(f, at < a->known_tag_item_count ? a->known_tag_items[at] : NONE);
    }
  } else {
    write_words(f, a->known_tag_starts, a->known_count);
    write_count(f, a->known_tag_item_count);
    write_words(f, a->known_tag_items, a->known_tag_item_count);
  }
  write_tag_table(f, a);
}

// Entry e covers split_part_counts[e] consecutive parts from split_first_part[e] on. part_ids and
// part_offsets run in parallel and share the one count part_total.
void write_split_block(FILE* f, const aut_tokenizer* a) {
  write_fso_item(f, a->split_fso);
  if (!a->split_fso) return;
  write_count(f, a->split_count);
  write_words(f, a->split_part_counts, a->split_count);
  write_words(f, a->split_first_part, a->split_count);
  write_count(f, a->part_total);
  write_words(f, a->part_ids, a->part_total);
  write_words(f, a->part_offsets, a->part_total);
  write_alph_o(f, a->part_alphabet);
}

// ---- reading

// An automaton the scans can walk: bands bands (at least), and the walking slots.
bool walkable(fsobject* fso, uint32_t bands) {
  // The slots of an automaton depend on its kind, which the input decides, so those needed for
  // walking are checked here once, when the tokenizer is built, before a scan can call through a
  // null one.
  if (!fso->spaceDim || !fso->getTransX || !fso->freeTransX || !fso->firstTransLetX || !fso->arrStateX ||
      !fso->stateType)
    return false;
  uint32_t n = fso->spaceDim(fso);
  // One band is an exact demand, so an automaton of two bands is refused where one is expected.
  // For more it is a minimum: with bands = 2, an automaton of three passes.
  return bands == 1 ? n == 1 : n >= bands;
}

// Failure is sticky: once ok is false, read_word and read_words read nothing more and return 0 or
// null. Block readers can therefore make several reads in a row and test ok afterwards, before
// they use the arrays.
struct reading {
  FILE* f;
  bool ok;
  bool reported;  // a member's reader reported the failure
};

// A failed read gives 0, not the absent word, so a caller that treats the absent word specially
// has to look at ok as well.
uint32_t read_word(reading* r) {
  uint32_t w = 0;
  if (r->ok && !read_uint32_checked_stream(r->f, &w)) r->ok = false;
  return w;
}

// A counted block's count: 0 for 100000000.
uint32_t read_count(reading* r) {
  uint32_t n = read_word(r);
  return n == NONE ? 0 : n;
}

// n words into a new array (null for none).
template <typename T>
T* read_words(reading* r, uint32_t n) {
  // Null for n = 0 is not a failure; ok tells the two apart. The size is computed in 64 bits
  // because n = 0x40000000 times 4 would wrap to 0 in 32. T must be a four-byte type.
  if (!r->ok || !n) return nullptr;
  T* out = (T*)read_alloc_stream(r->f, (uint64_t)n * 4, 0);
  if (!out) r->ok = false;
  return out;
}

// Null has two meanings: with ok still true the member is absent, with ok false the read failed.
// bands is passed on to walkable.
fsobject* read_fso_item(reading* r, uint32_t bands) {
  uint32_t w = read_word(r);
  if (!r->ok || w == NONE) return nullptr;
  // Any word other than the absent or the container word means that the stream does not hold a
  // member here, so nothing after it can be interpreted.
  if (w != FSO_CONTAINER_WORD) {
    r->ok = false;
    return nullptr;
  }
  fsobject* fso = read_internal_fsobject(r->f);
  if (!fso) {
    r->ok = false;
    r->reported = true;
    return nullptr;
  }
  if (!walkable(fso, bands)) {
    // Nothing refers to the refused automaton yet, so it is given back here, under its own owner
    // as the key, or through destroy when it has no release slot.
    if (fso->releaseFSO) fso->releaseFSO(fso, fso->owner);
    else if (fso->destroy) fso->destroy(fso);
    r->ok = false;
    return nullptr;
  }
  // The tokenizer takes a reference only on an automaton with owner 0; one with another owner
  // keeps its count unchanged.
  if (fso->owner == 0) fso->refcount++;
  return fso;
}

// The count is a field of its own, stored ahead of the table and not derived from it.
void read_tag_table(reading* r, aut_tokenizer* a) {
  a->tag_count = read_count(r);
  if (!r->ok) return;
  a->tag_strings = read_static_d_strings(r->f);
  if (!a->tag_strings) {
    r->ok = false;
    r->reported = true;
    return;
  }
  a->tag_strings->refcount++;
}

// Whatever the version, the result has the same shape in memory: a start per entry into one shared
// item array. Code that uses the map needs no case for version 3.
void read_known_block(reading* r, aut_tokenizer* a, uint32_t version) {
  a->known_fso = read_fso_item(r, 1);
  if (!a->known_fso) return;
  a->known_count = read_count(r);
  a->known_types = read_words<uint32_t>(r, a->known_count);
  if (version == 3) {
    // One tag per entry: entry i's list (tag, 100000000) starts at 2i.
    uint32_t* tags = read_words<uint32_t>(r, a->known_count);
    if (r->ok && a->known_count) {
      // Tags {5, 8} become starts {0, 2} and items {5, NONE, 8, NONE}: two items per entry, hence
      // the doubled count and the 8 bytes per entry below.
      a->known_tag_item_count = 2 * a->known_count;
      a->known_tag_starts = (uint32_t*)alloc_mem((uint64_t)a->known_count * 4);
      a->known_tag_items = (uint32_t*)alloc_mem((uint64_t)a->known_count * 8);
      // If just one of the two allocations succeeded, its array stays in the record and goes when
      // read_aut_tokenizer frees the tokenizer.
      if (!a->known_tag_starts || !a->known_tag_items) {
        r->ok = false;
      } else {
        for (uint32_t i = 0; i < a->known_count; i++) {
          a->known_tag_starts[i] = 2 * i;
          a->known_tag_items[2 * i] = tags[i];
          a->known_tag_items[2 * i + 1] = NONE;
        }
      }
    }
    // The single tags were copied into the item array, so this temporary array goes on the failing
    // path too. It is null when there were no entries or the read failed.
    free_mem(tags);
  } else {
    a->known_tag_starts = read_words<uint32_t>(r, a->known_count);
    a->known_tag_item_count = read_count(r);
    a->known_tag_items = read_words<uint32_t>(r, a->known_tag_item_count);
    // A start equal to the item count is allowed and means an empty list: with 4 items, 4 passes
    // and 5 fails. Testing ok in the condition also keeps the loop off an array that was not read.
    for (uint32_t i = 0; r->ok && i < a->known_count; i++)
      if (a->known_tag_starts[i] > a->known_tag_item_count) r->ok = false;
  }
  read_tag_table(r, a);
}

void read_split_block(reading* r, aut_tokenizer* a) {
  a->split_fso = read_fso_item(r, 1);
  if (!a->split_fso) return;
  a->split_count = read_count(r);
  a->split_part_counts = read_words<uint32_t>(r, a->split_count);
  a->split_first_part = read_words<uint32_t>(r, a->split_count);
  a->part_total = read_count(r);
  a->part_ids = read_words<uint32_t>(r, a->part_total);
  a->part_offsets = read_words<int32_t>(r, a->part_total);
  // Each entry's run of parts must end within part_total: with 5 parts, first 3 and count 2 pass,
  // while first 4 and count 2 fail. The sum is taken in 64 bits, since first 4294967295 plus count
  // 2 would wrap to 1 and pass.
  for (uint32_t e = 0; r->ok && e < a->split_count; e++)
    if ((uint64_t)a->split_first_part[e] + a->split_part_counts[e] > a->part_total) r->ok = false;
  if (!r->ok) return;
  a->part_alphabet = read_alph_o_fs(r->f);
  if (!a->part_alphabet) {
    r->ok = false;
    r->reported = true;
    return;
  }
  // As with the automata, a reference is taken only when the owner is 0, whereas the tag table
  // above has its count raised unconditionally.
  if (a->part_alphabet->owner == 0) add_ref_alph_o(a->part_alphabet);
}

// The encoding word is stored only beside a mapping. Without one, the field keeps the value that
// new_aut_tokenizer gave it.
void read_case_block(reading* r, aut_tokenizer* a) {
  uint32_t w = read_word(r);
  if (!r->ok || w == NONE) return;
  if (w != CASE_MAPPING_TAG) {
    r->ok = false;
    return;
  }
  a->case_map = read_case_mapping(r->f);
  if (!a->case_map) {
    r->ok = false;
    r->reported = true;
    return;
  }
  a->case_map->ref_count++;
  a->encoding = read_word(r);
}

}  // namespace

// The compatibility date picks the version, and members that the version does not know are left
// out without a message. Every version test here has its counterpart in read_aut_tokenizer, so the
// two must change together.
void write_aut_tokenizer(FILE* f, aut_tokenizer* a) {
  uint32_t version = version_for_date();
  write_header_stream(f, AUT_TOKENIZER_KIND, version);
  if (version == 9) {
    uint32_t cookie;
    // A tokenizer already written to this file is stored as a reference to its cookie with no
    // body. Otherwise its cookie is defined ahead of the body, where the reader looks for it.
    if (find_cookie_file_cookies(f, a, &cookie)) {
      write_reference_file_cookies(f, cookie);
      return;
    }
    write_definition_file_cookies(f, add_object_file_cookies(f, a));
  }
  if (version >= 2) {
    write_uint32_stream(f, a->trail_mode);
    write_uint32_stream(f, a->trail_label);
  }
  write_fso_item(f, a->token_fso);
  if (version >= 3) write_known_block(f, a, version);
  if (version >= 5) write_split_block(f, a);
  if (version >= 6) write_fso_item(f, a->cut_fso);
  if (version >= 7) write_fso_item(f, a->normalizer_fso);
  if (version < 8) return;
  if (!a->case_map) {
    write_uint32_stream(f, NONE);
    return;
  }
  write_uint32_stream(f, CASE_MAPPING_TAG);
  write_case_mapping(f, a->case_map);
  write_uint32_stream(f, a->encoding);
}

// Returns a new tokenizer, or for a version 9 reference the one already read from this file. Null
// means failure, and then no partly filled tokenizer is left behind.
aut_tokenizer* read_aut_tokenizer(FILE* f) {
  uint32_t tag;
  uint32_t version = read_header_stream(f, &tag);
  if (version < 1 || version > AUT_TOKENIZER_VERSION) {
    REPORT_PREFIXED_ERROR(ERR_ERROR, SOURCE, "read_aut_tokenizer", "Unknown input version.\n");
    return nullptr;
  }
  uint32_t cookie = NONE;
  if (version == 9) {
    int32_t defined;
    cookie = read_cookie_file_cookies(f, &defined);
    // A reference has no body after it, so reading ends here. The object is shared, and the raised
    // count stands for the new holder.
    if (!defined) {
      aut_tokenizer* shared = (aut_tokenizer*)get_kind_object_from_file_cookies(cookie, AUT_TOKENIZER_KIND, f);
      if (shared) shared->ref_count++;
      return shared;
    }
  }
  aut_tokenizer* a = new_aut_tokenizer();
  if (!a) return nullptr;
  reading r{f, true, false};
  if (version >= 2) {
    a->trail_mode = read_word(&r);
    a->trail_label = read_word(&r);
  }
  a->token_fso = read_fso_item(&r, 1);
  // An absent token automaton leaves ok true in read_fso_item, since other members may be missing,
  // so this one has to be demanded separately.
  if (r.ok && !a->token_fso) r.ok = false;  // nothing to tokenize with
  if (r.ok && version >= 3) read_known_block(&r, a, version);
  if (r.ok && version >= 5) read_split_block(&r, a);
  if (r.ok && version >= 6) a->cut_fso = read_fso_item(&r, 1);
  if (r.ok && version >= 7) a->normalizer_fso = read_fso_item(&r, 2);
  if (r.ok && version >= 8) read_case_block(&r, a);
  if (!r.ok) {
    // A member's reader may have reported already, or not (some stay silent
    // on a body cut short): the tokenizer's own failure is always reported.
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    // Members not yet read still hold what new_aut_tokenizer put there, so the ordinary release
    // also serves a tokenizer that is only partly filled.
    free_aut_tokenizer(a, a->owner);
    return nullptr;
  }
  // The cookie is bound only after the whole body was read, so a tokenizer that failed halfway
  // can't be handed out by a later reference.
  if (version == 9) {
    a->ref_count = 1;
    set_kind_object_file_cookies(cookie, a, AUT_TOKENIZER_KIND, f);
  }
  return a;
}

// ---- memory images

namespace {

// Adds to *size rather than setting it, and leaves it alone for an absent member. Both slots are
// demanded here because place_fso later calls serialize without a test.
bool fso_image_size(fsobject* fso, uint64_t* size) {
  if (!fso) return true;
  if (!fso->serializedSize || !fso->serialize) {
    REPORT_ERROR(ERR_ERROR, "An automaton tokenizer member has no memory image");
    return false;
  }
  *size += align8_size(fso->serializedSize(fso));
  return true;
}

// Three words take 12 bytes and are rounded up to 16. A null array takes none, matching
// place_words, which places nothing for it.
inline uint64_t words_size(const void* p, uint32_t n) { return p ? align8_size((uint64_t)n * 4) : 0; }

// Bytes of the kind data image (record and members); 0 when a member has none.
uint64_t kind_image_size(aut_tokenizer* a) {
  // Must count the same members, with the same rounding, as write_kind_image places. Since the
  // record itself has a size, a total of 0 can't arise from a real image and is free to signal
  // failure.
  uint64_t size = RECORD_BYTES;
  fsobject* automata[] = {a->token_fso, a->known_fso, a->split_fso, a->cut_fso, a->normalizer_fso};
  for (fsobject* fso : automata)
    if (!fso_image_size(fso, &size)) return 0;
  size += words_size(a->known_types, a->known_count) + words_size(a->known_tag_starts, a->known_count) +
          words_size(a->known_tag_items, a->known_tag_item_count) +
          words_size(a->split_part_counts, a->split_count) + words_size(a->split_first_part, a->split_count) +
          words_size(a->part_ids, a->part_total) + words_size(a->part_offsets, a->part_total);
  if (a->tag_strings) size += align8_size(get_serialized_size_static_d_strings(a->tag_strings));
  if (a->part_alphabet) size += align8_size(size_serialized_alph_o(a->part_alphabet));
  if (a->case_map) size += align8_size(size_serialized_case_mapping(a->case_map));
  return size;
}

// Places fso's image at base + *pos; returns its address there (null for none).
fsobject* place_fso(char* base, uint64_t* pos, fsobject* fso) {
  // The position moves on by what serialize returns, not by the size announced earlier, so the two
  // slots of an automaton have to agree for the total to hold.
  if (!fso) return nullptr;
  char* at = base + *pos;
  *pos += align8_size(fso->serialize(fso, at));
  return (fsobject*)at;
}

template <typename T>
T* place_words(char* base, uint64_t* pos, T* words, uint32_t n) {
  return words ? (T*)place_block(base, pos, words, (uint64_t)n * 4) : nullptr;
}

// The whole record is copied first, then each pointer in the copy is replaced by the address of
// its member inside the block. Those are addresses at the time of writing, which is why a rebuild
// has to shift them. Members that are null stay null from the copy.
uint64_t write_kind_image(char* base, aut_tokenizer* a) {
  uint64_t pos = 0;
  aut_tokenizer* r = (aut_tokenizer*)place_block(base, &pos, a, RECORD_BYTES);
  r->token_fso = place_fso(base, &pos, a->token_fso);
  r->known_fso = place_fso(base, &pos, a->known_fso);
  r->known_types = place_words(base, &pos, a->known_types, a->known_count);
  r->known_tag_starts = place_words(base, &pos, a->known_tag_starts, a->known_count);
  r->known_tag_items = place_words(base, &pos, a->known_tag_items, a->known_tag_item_count);
  if (a->tag_strings) {
    r->tag_strings = (static_d_strings*)(base + pos);
    pos += align8_size(serialize_static_d_strings(base + pos, a->tag_strings));
  }
  r->split_fso = place_fso(base, &pos, a->split_fso);
  r->split_part_counts = place_words(base, &pos, a->split_part_counts, a->split_count);
  r->split_first_part = place_words(base, &pos, a->split_first_part, a->split_count);
  r->part_ids = place_words(base, &pos, a->part_ids, a->part_total);
  r->part_offsets = place_words(base, &pos, a->part_offsets, a->part_total);
  if (a->part_alphabet) {
    r->part_alphabet = (alph_o*)(base + pos);
    pos += align8_size(serialize_alph_o(base + pos, a->part_alphabet));
  }
  r->cut_fso = place_fso(base, &pos, a->cut_fso);
  r->normalizer_fso = place_fso(base, &pos, a->normalizer_fso);
  if (a->case_map) {
    r->case_map = (case_mapping*)(base + pos);
    pos += align8_size(serialize_case_mapping(base + pos, a->case_map));
  }
  return pos;
}

// Memory comes from the region when there is one, else from the heap. The region's size argument
// has 32 bits; the requests made here are for single records.
inline void* take(plmr* region, uint64_t n) { return region ? plmr_alloc(region, (uint32_t)n) : alloc_mem(n); }

template <typename T>
inline T* moved(T* p, uint64_t delta, int32_t direction) {
  // Null marks an absent member and has to stay null, so it is not shifted.
  return p ? (T*)offset_pointer(p, delta, direction) : nullptr;
}

// An automaton over its image; *ok false when it cannot be rebuilt.
fsobject* rebuilt_fso(fsobject* image, uint64_t delta, int32_t direction, plmr* region, bool* ok) {
  // After an earlier failure this gives null even for a member that is present. The caller stores
  // the result over the image address, so the release never meets an automaton that was not
  // rebuilt.
  if (!image || !*ok) return nullptr;
  fsobject* fso = offset_pointers_fsobject_with_plmr(moved(image, delta, direction), delta, direction, region);
  if (!fso) *ok = false;
  return fso;
}

}  // namespace

// Zero means that no image can be made: the tokenizer has no data, or one of its automata lacks
// the slots for it.
uint64_t image_size_aut_tokenizer_o(tokenizer_o* t) {
  aut_tokenizer* a = (aut_tokenizer*)t->data;
  uint64_t n = a ? kind_image_size(a) : 0;
  return n ? image_size_with_kind_tokenizer_o(n) : 0;
}

uint32_t write_image_aut_tokenizer_o(tokenizer_o* t, void* block) {
  aut_tokenizer* a = (aut_tokenizer*)t->data;
  // The size is computed again before anything is written, so a tokenizer without an image leaves
  // the block untouched. The block's length is not passed, so it must already have room for the
  // size from image_size_aut_tokenizer_o.
  if (!a || !kind_image_size(a)) return 0;
  char* kind_image = (char*)place_record_image_tokenizer_o(t, block);
  return (uint32_t)(TOKENIZER_O_IMAGE_BYTES + write_kind_image(kind_image, a));
}

// Only the records that hold pointers are made anew. The word arrays and the tag bytes are used
// where they lie in the image, so the image must outlive the tokenizer. The image argument is a
// usable address already, while the pointers inside it still need the shift. No bounds are checked
// here, unlike in offset_pointers_in_range_aut_tokenizer.
aut_tokenizer* offset_pointers_aut_tokenizer_with_plmr(aut_tokenizer* image, uint64_t delta, int32_t direction,
                                                       plmr* region) {
  if (!image) return nullptr;
  aut_tokenizer* a = (aut_tokenizer*)take(region, RECORD_BYTES);
  if (!a) return nullptr;
  memcpy(a, image, RECORD_BYTES);
  // The copied count, owner and region flag describe the tokenizer that was written, so they are
  // set afresh. The owner becomes the key under which this one is released.
  a->ref_count = 0;
  a->owner = (uint32_t)-1;
  a->in_region = region ? 1 : 0;
  // Members are rebuilt in record order; on a failure the ones not reached are dropped.
  bool ok = true;
  a->token_fso = rebuilt_fso(a->token_fso, delta, direction, region, &ok);
  a->known_fso = rebuilt_fso(a->known_fso, delta, direction, region, &ok);
  a->known_types = moved(a->known_types, delta, direction);
  a->known_tag_starts = moved(a->known_tag_starts, delta, direction);
  a->known_tag_items = moved(a->known_tag_items, delta, direction);
  if (a->tag_strings) {
    static_d_strings* tags = ok ? (static_d_strings*)take(region, sizeof(static_d_strings)) : nullptr;
    if (tags) {
      // The table's wrapper is copied out because its pointers must be changed, while the offsets
      // and bytes it leads to remain in the image.
      memcpy(tags, moved(a->tag_strings, delta, direction), sizeof *tags);
      tags->owner = (uint32_t)-1;
      tags->offsets = moved(tags->offsets, delta, direction);
      tags->bytes = moved(tags->bytes, delta, direction);
    } else {
      ok = false;
    }
    a->tag_strings = tags;
  }
  a->split_fso = rebuilt_fso(a->split_fso, delta, direction, region, &ok);
  a->split_part_counts = moved(a->split_part_counts, delta, direction);
  a->split_first_part = moved(a->split_first_part, delta, direction);
  a->part_ids = moved(a->part_ids, delta, direction);
  a->part_offsets = moved(a->part_offsets, delta, direction);
  if (a->part_alphabet) {
    a->part_alphabet = ok ? offset_pointers_alph_o_with_plmr(moved(a->part_alphabet, delta, direction), delta,
                                                             direction, region)
                          : nullptr;
    if (!a->part_alphabet) ok = false;
    // A heap rebuild's table is released under the rebuild's key; a region's
    // goes with its region (only the wrapper is freed).
    else if (!region) a->part_alphabet->owner = -1;
  }
  a->cut_fso = rebuilt_fso(a->cut_fso, delta, direction, region, &ok);
  a->normalizer_fso = rebuilt_fso(a->normalizer_fso, delta, direction, region, &ok);
  if (a->case_map) {
    a->case_map = ok ? clone_case_mapping(moved(a->case_map, delta, direction), delta, direction, region) : nullptr;
    if (!a->case_map) ok = false;
  }
  if (!ok) {
    // By now each automaton and table field is either rebuilt or null, so the release does not
    // take an image address for an object of its own.
    free_aut_tokenizer(a, a->owner);
    return nullptr;
  }
  return a;
}

namespace {

// The checked rebuild's pass over one image: *ok turns false at the first part
// that does not hold, after which nothing more is rebuilt.
struct checked_rebuild {
  image_move move;
  plmr* region;
  image_range range;
  bool ok = true;
  bool reported = false;  // a member's rebuild reported the failure

  template <typename T>
  T* at(T* p) const {
    // Unlike moved, this has no test for null, so callers test the pointer first.
    return (T*)offset_pointer(p, move.magnitude, move.direction);
  }
  // An automaton of bands bands the scans can walk, or null (absent, or *ok false).
  fsobject* automaton(fsobject* image, uint32_t bands) {
    if (!image || !ok) return nullptr;
    fsobject* fso = offset_pointers_in_range_fsobject(at(image), move, region, range);
    if (!fso) {
      ok = false;
      // A failed range rebuild counts as reported, while the refusal by walkable below does not.
      // The caller uses the flag to give one message per failure.
      reported = true;
      return nullptr;
    }
    if (!walkable(fso, bands)) {
      if (fso->releaseFSO) fso->releaseFSO(fso, fso->owner);
      else if (fso->destroy) fso->destroy(fso);
      ok = false;
      return nullptr;
    }
    return fso;
  }
  // The n words at image, inside the range; null for none (n must then be 0).
  template <typename T>
  T* words(T* image, uint32_t n) {
    if (!ok) return nullptr;
    // A count without an array fails, as the loops over the counts would otherwise read through
    // null.
    if (!image) {
      if (n) ok = false;
      return nullptr;
    }
    T* p = at(image);
    // The address is returned even when the words fall outside the range, so a caller must test ok
    // before it reads them, as the loops below do.
    if (!image_range_holds_items(range, p, n)) ok = false;
    return p;
  }
};

}  // namespace

aut_tokenizer* offset_pointers_in_range_aut_tokenizer(const aut_tokenizer* image, image_move move, plmr* region,
                                                      image_range range) {
  // The record's own bounds are tested before the copy reads it. The image argument has already
  // been shifted to its present address; the pointers inside the record have not.
  if (!image || !image_range_holds_items(range, image, 1)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  aut_tokenizer* a = (aut_tokenizer*)take(region, RECORD_BYTES);
  if (!a) return nullptr;
  memcpy(a, image, RECORD_BYTES);
  a->ref_count = 0;
  a->owner = (uint32_t)-1;
  a->in_region = region ? 1 : 0;
  // The same parts hold together as in the stored form: a token automaton, and with
  // each optional automaton the arrays and tables its block stores beside it.
  // Members not reached are dropped (null) so that the release frees only what was made.
  checked_rebuild c{move, region, range};
  a->token_fso = c.automaton(a->token_fso, 1);
  if (!a->token_fso) c.ok = false;
  a->known_fso = c.automaton(a->known_fso, 1);
  // The image address is held aside and the field cleared, so that a failure before the table is
  // rebuilt leaves null in the record. The alphabet and the case mapping are handled the same way.
  static_d_strings* tags = a->tag_strings;
  a->tag_strings = nullptr;
  if (a->known_fso) {
    a->known_types = c.words(a->known_types, a->known_count);
    a->known_tag_starts = c.words(a->known_tag_starts, a->known_count);
    a->known_tag_items = c.words(a->known_tag_items, a->known_tag_item_count);
    // The same bound as in read_known_block, needed again because an image does not pass through
    // that reader. It runs after words has confirmed that the starts lie within the range.
    for (uint32_t i = 0; c.ok && i < a->known_count; i++)
      if (a->known_tag_starts[i] > a->known_tag_item_count) c.ok = false;
    if (c.ok && !tags) c.ok = false;
    if (c.ok && !(a->tag_strings = offset_pointers_in_range_static_d_strings(c.at(tags), move, region, range)))
      c.ok = false, c.reported = true;
  } else {
    // Without the map the stored form keeps none of its parts.
    a->known_count = a->known_tag_item_count = a->tag_count = 0;
    a->known_types = a->known_tag_starts = a->known_tag_items = nullptr;
  }
  a->split_fso = c.automaton(a->split_fso, 1);
  alph_o* part_alphabet = a->part_alphabet;
  a->part_alphabet = nullptr;
  if (a->split_fso) {
    a->split_part_counts = c.words(a->split_part_counts, a->split_count);
    a->split_first_part = c.words(a->split_first_part, a->split_count);
    a->part_ids = c.words(a->part_ids, a->part_total);
    a->part_offsets = c.words(a->part_offsets, a->part_total);
    // As in read_split_block, the 64-bit sum keeps a large first part plus its count from wrapping
    // to a small value that would pass.
    for (uint32_t e = 0; c.ok && e < a->split_count; e++)
      if ((uint64_t)a->split_first_part[e] + a->split_part_counts[e] > a->part_total) c.ok = false;
    if (c.ok && !part_alphabet) c.ok = false;
    if (c.ok && !(a->part_alphabet = offset_pointers_in_range_alph_o(c.at(part_alphabet), move, region, range)))
      c.ok = false, c.reported = true;
    // A heap rebuild's table is released under the rebuild's key; a region's
    // goes with its region (only the wrapper is freed).
    if (a->part_alphabet && !region) a->part_alphabet->owner = -1;
  } else {
    // The counts are cleared with the arrays, so no later loop over them runs on a null pointer.
    a->split_count = a->part_total = 0;
    a->split_part_counts = a->split_first_part = a->part_ids = nullptr;
    a->part_offsets = nullptr;
  }
  a->cut_fso = c.automaton(a->cut_fso, 1);
  a->normalizer_fso = c.automaton(a->normalizer_fso, 2);
  case_mapping* case_map = a->case_map;
  a->case_map = nullptr;
  if (case_map && c.ok && !(a->case_map = clone_case_mapping_in_range(c.at(case_map), move, region, range)))
    c.ok = false, c.reported = true;
  if (!c.ok) {
    // Reports only what no member has reported, such as a bad start, a missing table or an
    // automaton that can't be walked.
    if (!c.reported) REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    free_aut_tokenizer(a, a->owner);
    return nullptr;
  }
  return a;
}

// The range covers the tokenizer record as well as the kind data. Of the image's record only the
// data pointer is used; the slots come from aut_tokenizer_slots, so function addresses stored in
// the image are not called.
tokenizer_o* offset_pointers_in_range_aut_tokenizer_o(const tokenizer_o* image, image_move move, plmr* region,
                                                      image_range range) {
  if (!image || !image_range_holds_items(range, image, 1) || !image->data) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  aut_tokenizer* a = offset_pointers_in_range_aut_tokenizer(
      (const aut_tokenizer*)offset_pointer(image->data, move.magnitude, move.direction), move, region, range);
  if (!a) return nullptr;
  tokenizer_o* t = new_from_slots_tokenizer_o(aut_tokenizer_slots(), region);
  if (!t) {
    // The kind data is not yet attached to a tokenizer, so it has to be freed separately here.
    free_aut_tokenizer(a, a->owner);
    return nullptr;
  }
  t->owner = (uint32_t)-1;
  t->data = a;
  return t;
}

// The counterpart without a range: it makes the kind data first and then the tokenizer around it,
// so a failure in the first step leaves nothing to undo. Image addresses are taken as they are, so
// the caller must vouch for the block and for the delta.
tokenizer_o* offset_pointers_aut_tokenizer_o_with_plmr(tokenizer_o* image, uint64_t delta, int32_t direction,
                                                       plmr* region) {
  if (!image || !image->data) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  aut_tokenizer* a =
      offset_pointers_aut_tokenizer_with_plmr(moved((aut_tokenizer*)image->data, delta, direction), delta, direction,
                                              region);
  if (!a) return nullptr;
  tokenizer_o* t = new_from_slots_tokenizer_o(aut_tokenizer_slots(), region);
  if (!t) {
    free_aut_tokenizer(a, a->owner);
    return nullptr;
  }
  t->owner = (uint32_t)-1;
  t->data = a;
  return t;
}
