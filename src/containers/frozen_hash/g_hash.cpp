// g_hash_long and g_hash_string: each operation picks the frozen or the
// growable table of the handle.
#include "containers/frozen_hash/g_hash.h"

#include <stddef.h>
#include <string.h>

#include "containers/hash/hash_long.h"
#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_long.h"
#include "containers/static_hash/static_hash_string.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/error/error.h"
#include "base/runtime/wrappers.h"

namespace {

// Serves both as the answer for a failed lookup or a refused set and as the file word for "no
// table here". A key stored with the value 100000000 therefore looks the same as a missing key.
constexpr uint32_t ABSENT = 100000000;

// Zeroed memory is what makes a fresh handle valid: count 0, owner 0 and both table pointers null.
// The readers rely on it when they give up halfway and pass a partly filled handle to the normal
// release.
template <typename H>
H* new_handle() {
  return (H*)alloc_zeroed_mem(sizeof(H));
}

// A null pointer stays null. Shifting it by the move would give a non-null address that the
// callers would then treat as a table.
inline const void* moved(const void* p, image_move move) {
  return p ? offset_pointer(p, move.magnitude, move.direction) : nullptr;
}

// The nullptr type converts to any pointer type, so one helper can end both the integer and the
// string rebuild.
decltype(nullptr) fail_image() {
  report_error_text(ERR_ERROR, "Incorrect file type");
  return nullptr;
}

}  // namespace

// ---- g_hash_long

g_hash_long* new_g_hash_long(uint32_t hint) {
  g_hash_long* h = new_handle<g_hash_long>();
  if (!h) return nullptr;
  h->growable = new_hash_long(hint);
  if (!h->growable) {
    free_mem(h);
    return nullptr;
  }
  return h;
}

uint32_t set_g_hash_long(g_hash_long* h, uint32_t key, uint32_t value) {
  // Testing growable first keeps a handle whose freeze ran out of memory writable, since it still
  // holds that table. Only a frozen handle reports; an empty one, such as a mixed merge gives, is
  // refused silently.
  if (h->growable) return set_hash_long(h->growable, key, value);
  if (h->frozen) report_error_text(ERR_ERROR, "try to use hash int32_t after freeze!!!");
  return ABSENT;
}

uint32_t find_g_hash_long(uint32_t key, g_hash_long* h) {
  if (h->frozen) return find_static_hash_long(key, h->frozen);
  if (h->growable) return find_hash_long(key, h->growable);
  return ABSENT;
}

uint32_t get_size_g_hash_long(g_hash_long* h) {
  if (h->growable) return get_size_hash_long(h->growable);
  // An empty handle also gets here, with a null pointer, so its answer of 0 depends on
  // get_size_static_hash_long accepting null.
  return get_size_static_hash_long(h->frozen);
}

void freeze_g_hash_long(g_hash_long* h) {
  // Makes a second freeze, or a freeze of an empty handle, do nothing, so write_g_hash_long can
  // call this without looking at the state first.
  if (!h->growable || h->frozen) return;
  h->frozen = new_static_hash_long(h->growable);
  // The growable table is given up only once its replacement exists. Freeing it earlier would lose
  // the entries when memory runs out.
  if (!h->frozen) return;
  free_hash_long(h->growable);
  // The null keeps a later release from freeing the table twice, and it is how set_g_hash_long
  // learns that the handle is now read-only.
  h->growable = nullptr;
}

void write_g_hash_long(FILE* f, g_hash_long* h) {
  // This changes the caller's handle: after a write, sets are normally refused.
  freeze_g_hash_long(h);
  write_header_stream(f, G_HASH_LONG_TYPE, 1);
  if (h->growable) {
    write_uint32_stream(f, HASH_LONG_TYPE);
    write_hash_long(f, h->growable);
  } else {
    // The marker is written even without a table, because the reader expects two markers in fixed
    // order. A frozen handle gives 37998, 1, 100000000, 37937 and then the table's form, which
    // starts with its own 37937.
    write_uint32_stream(f, ABSENT);
  }
  if (h->frozen) {
    write_uint32_stream(f, STATIC_HASH_LONG_TYPE);
    write_static_hash_long(f, h->frozen);
  } else {
    write_uint32_stream(f, ABSENT);
  }
}

g_hash_long* read_g_hash_long(FILE* f) {
  uint32_t tag = 0, version = 0;
  // A stream too short to hold the word fails in the same way as a wrong tag, so tag is compared
  // only after a full read.
  if (!read_uint32_checked_stream(f, &tag) || tag != G_HASH_LONG_TYPE) {
    report_error_text(ERR_ERROR, "Unknown file type.");
    return nullptr;
  }
  if (!read_uint32_checked_stream(f, &version) || version != 1) {
    report_error_text(ERR_ERROR, "Unknown version.");
    return nullptr;
  }
  g_hash_long* h = new_handle<g_hash_long>();
  if (!h) return nullptr;
  // Each marker is its table's tag or 100000000; a table that fails to read
  // has reported why.
  uint32_t mark = 0;
  // marks_ok is kept apart from ok to tell the two failures apart: a bad marker has not been
  // reported by anyone yet, while a failed table has.
  bool marks_ok = read_uint32_checked_stream(f, &mark) && (mark == HASH_LONG_TYPE || mark == ABSENT);
  bool ok = marks_ok;
  if (ok && mark == HASH_LONG_TYPE) ok = (h->growable = read_hash_long(f)) != nullptr;
  // Skipped when the growable table failed, which leaves marks_ok true from the first marker and
  // so prevents a second report below.
  if (ok) ok = marks_ok = read_uint32_checked_stream(f, &mark) && (mark == STATIC_HASH_LONG_TYPE || mark == ABSENT);
  if (ok && mark == STATIC_HASH_LONG_TYPE) {
    ok = (h->frozen = read_static_hash_long(f)) != nullptr;
    // Counts the handle's own reference to the table, which takes the count from 0 to 1.
    if (ok) h->frozen->refcount++;
  }
  if (ok) return h;
  // The count is still 0 here, so this frees the handle at once, along with a growable table that
  // was read before the second part failed.
  free_g_hash_long(h);
  if (!marks_ok) report_error_text(ERR_ERROR, "Unknown file type.");
  return nullptr;
}

g_hash_long* load_g_hash_long(const char* path) {
  // The tag is checked twice on this path: the loader looks for it in the second word of the
  // object header, then read_g_hash_long expects it again as the first word of the handle.
  return load_typed_file_stream(path, G_HASH_LONG_TYPE, read_g_hash_long, "Unable to open %s.", "Unknown version in %s.");
}

void release_g_hash_long(g_hash_long* h, int32_t owner) {
  if (!h || owner != h->owner) return;
  // Counts 0 and 1 both mean one holder, since new handles start at 0. A count of 2 takes two
  // releases: the first lowers it to 1, the second frees.
  if (h->refcount < 2) {
    free_hash_long(h->growable);
    release_static_hash_long(h->frozen, owner);
    free_mem(h);
  } else {
    h->refcount--;
  }
}

void free_g_hash_long(g_hash_long* h) {
  if (!h) return;
  if (h->refcount < 2) {
    free_hash_long(h->growable);
    release_static_hash_long(h->frozen, 0);
    free_mem(h);
  } else {
    h->refcount--;
  }
}

uint64_t size_serialized_g_hash_long(g_hash_long* h) {
  return sizeof(g_hash_long) + (h->frozen ? size_serialized_static_hash_long(h->frozen) : 0);
}

uint64_t serialize_g_hash_long(void* dest, g_hash_long* h) {
  g_hash_long* image = (g_hash_long*)dest;
  // Copies the count, the owner and the growable address as they are, so the image carries values
  // that mean nothing to its user. Both rebuild functions overwrite them for that reason.
  memcpy(image, h, sizeof(g_hash_long));
  if (!h->frozen) {
    image->frozen = nullptr;
    return sizeof(g_hash_long);
  }
  // The table follows the 24-byte record directly and the pointer is absolute. With dest at 0x1000
  // it holds 0x1018; once the image is copied to 0x5000, a delta of 0x4000 with a positive
  // direction turns that into 0x5018.
  image->frozen = (static_hash_long*)((uint8_t*)dest + sizeof(g_hash_long));
  return sizeof(g_hash_long) + serialize_static_hash_long(image->frozen, h->frozen);
}

g_hash_long* offset_pointers_g_hash_long(g_hash_long* image, uint64_t delta, int32_t direction) {
  g_hash_long* h = new_handle<g_hash_long>();
  if (!h) return nullptr;
  memcpy(h, image, sizeof(g_hash_long));
  h->owner = -1;
  h->refcount = 0;  // counted by the rebuild's holder, not the writer
  h->growable = nullptr;  // never part of an image
  if (image->frozen) {
    h->frozen = offset_pointers_static_hash_long_with_plmr(
        (static_hash_long*)offset_pointer(image->frozen, delta, direction), delta, direction, nullptr);
    if (!h->frozen) {
      // Freeing the record alone is enough, as no table was attached.
      free_mem(h);
      return nullptr;
    }
  }
  return h;
}

g_hash_long* offset_pointers_in_range_g_hash_long(const g_hash_long* image, image_move move, image_range range) {
  // Must come before the memcpy, which reads the whole record from the image.
  if (!image_range_holds_items(range, image, 1)) return fail_image();
  g_hash_long* h = new_handle<g_hash_long>();
  if (!h) return nullptr;
  memcpy(h, image, sizeof(g_hash_long));
  h->owner = -1;
  h->refcount = 0;  // counted by the rebuild's holder, not the writer
  h->growable = nullptr;
  // Drops the writer's address that the memcpy brought in, so the handle holds either null or a
  // rebuilt table.
  h->frozen = nullptr;
  if (image->frozen) {
    // moved only computes an address and reads nothing there; range is passed along so that the
    // table's rebuild can check what lies at it.
    h->frozen = offset_pointers_in_range_static_hash_long((const static_hash_long*)moved(image->frozen, move),
                                                          move, nullptr, range);
    if (!h->frozen) {
      free_mem(h);
      return nullptr;
    }
  }
  return h;
}

// ---- g_hash_string

g_hash_string* new_g_hash_string(uint32_t hint, int32_t string_values) {
  g_hash_string* h = new_handle<g_hash_string>();
  if (!h) return nullptr;
  h->growable = new_hash_string(hint, string_values);
  if (!h->growable) {
    free_mem(h);
    return nullptr;
  }
  return h;
}

uint32_t set_g_hash_string(g_hash_string* h, const char* key, uint32_t value) {
  if (h->growable) return set_hash_string(h->growable, key, value);
  if (h->frozen) report_error_text(ERR_ERROR, "try to use hash string after freeze!!!");
  return ABSENT;
}

uint32_t set_svalue_g_hash_string(g_hash_string* h, const char* key, const char* text) {
  if (h->growable) return set_svalue_hash_string(h->growable, key, text);
  if (h->frozen) report_error_text(ERR_ERROR, "try to use hash string after freeze!!!");
  return ABSENT;
}

uint32_t find_g_hash_string(const char* key, g_hash_string* h) {
  if (h->frozen) return find_static_hash_string(key, h->frozen);
  if (h->growable) return find_hash_string(key, h->growable);
  return ABSENT;
}

void freeze_g_hash_string(g_hash_string* h) {
  if (!h->growable || h->frozen) return;
  h->frozen = new_static_hash_string(h->growable);
  if (!h->frozen) return;
  free_hash_string(h->growable);
  h->growable = nullptr;
}

void write_g_hash_string(FILE* f, g_hash_string* h) {
  freeze_g_hash_string(h);
  // With no version word, the first marker follows the tag directly.
  write_uint32_stream(f, G_HASH_STRING_TYPE);
  if (h->growable) {
    write_uint32_stream(f, HASH_STRING_TYPE);
    write_hash_string(f, h->growable);
  } else {
    write_uint32_stream(f, ABSENT);
  }
  if (h->frozen) {
    write_uint32_stream(f, STATIC_HASH_STRING_TYPE);
    write_static_hash_string(f, h->frozen);
  } else {
    write_uint32_stream(f, ABSENT);
  }
}

g_hash_string* read_g_hash_string(FILE* f) {
  uint32_t tag = 0;
  if (!read_uint32_checked_stream(f, &tag) || tag != G_HASH_STRING_TYPE) {
    report_error_text(ERR_ERROR, "it is not the generic hash string");
    return nullptr;
  }
  g_hash_string* h = new_handle<g_hash_string>();
  if (!h) return nullptr;
  uint32_t mark = 0;
  bool marks_ok = read_uint32_checked_stream(f, &mark) && (mark == HASH_STRING_TYPE || mark == ABSENT);
  bool ok = marks_ok;
  if (ok && mark == HASH_STRING_TYPE) ok = (h->growable = read_hash_string(f)) != nullptr;
  if (ok)
    ok = marks_ok = read_uint32_checked_stream(f, &mark) && (mark == STATIC_HASH_STRING_TYPE || mark == ABSENT);
  if (ok && mark == STATIC_HASH_STRING_TYPE) ok = (h->frozen = read_static_hash_string(f)) != nullptr;
  if (ok) return h;
  // Owner 0 matches because the handle came zeroed from new_handle; another key would make this
  // call do nothing and leak the handle.
  release_g_hash_string(h, 0);
  if (!marks_ok) report_error_text(ERR_ERROR, "Unknown file type.");
  return nullptr;
}

void release_g_hash_string(g_hash_string* h, int32_t owner) {
  if (!h || owner != h->owner) return;
  if (h->refcount < 2) {
    free_hash_string(h->growable);
    release_static_hash_string(h->frozen, owner);
    free_mem(h);
  } else {
    h->refcount--;
  }
}

g_hash_string* merge_g_hash_string(g_hash_string* a, g_hash_string* b) {
  // Starting from a zeroed handle lets the mixed case fall through both branches below and still
  // return a valid handle without a table.
  g_hash_string* h = new_handle<g_hash_string>();
  if (!h) return nullptr;
  // The two branches number values differently. With x=0 and y=1 in a and z=0 in b, a growable
  // pair gives z the value 2, while a frozen pair leaves it 0. Either result is growable and must
  // be frozen before it can go into an image.
  if (a->growable && b->growable)
    h->growable = union_hash_string(a->growable, b->growable);
  else if (a->frozen && b->frozen)
    h->growable = merge_static_hash_string(a->frozen, b->frozen);
  return h;
}

uint64_t size_serialized_g_hash_string(g_hash_string* h) {
  return sizeof(g_hash_string) + (h->frozen ? size_serialized_static_hash_string(h->frozen) : 0);
}

uint64_t serialize_g_hash_string(void* dest, g_hash_string* h) {
  g_hash_string* image = (g_hash_string*)dest;
  memcpy(image, h, sizeof(g_hash_string));
  if (!h->frozen) {
    image->frozen = nullptr;
    return sizeof(g_hash_string);
  }
  image->frozen = (static_hash_string*)((uint8_t*)dest + sizeof(g_hash_string));
  return sizeof(g_hash_string) + serialize_static_hash_string(image->frozen, h->frozen);
}

g_hash_string* offset_pointers_g_hash_string_with_plmr(g_hash_string* image, uint64_t delta, int32_t direction,
                                                       plmr* region) {
  // The memory need not be zeroed, since the memcpy fills every byte of the record.
  g_hash_string* h = (g_hash_string*)(region ? plmr_alloc(region, sizeof(g_hash_string))
                                             : alloc_mem(sizeof(g_hash_string)));
  if (!h) return nullptr;
  memcpy(h, image, sizeof(g_hash_string));
  h->owner = -1;
  h->refcount = 0;  // counted by the rebuild's holder, not the writer
  h->growable = nullptr;  // never part of an image
  if (image->frozen) {
    // Passing region on puts the table's record in the same place as the handle, so both have the
    // same lifetime.
    h->frozen = offset_pointers_static_hash_string_with_plmr(
        (static_hash_string*)offset_pointer(image->frozen, delta, direction), delta, direction, region);
    if (!h->frozen) {
      // Memory taken from a region is given back with the region as a whole, so only a separately
      // allocated handle is freed here.
      if (!region) free_mem(h);
      return nullptr;
    }
  }
  return h;
}

g_hash_string* offset_pointers_g_hash_string(g_hash_string* image, uint64_t delta, int32_t direction) {
  return offset_pointers_g_hash_string_with_plmr(image, delta, direction, nullptr);
}

g_hash_string* offset_pointers_in_range_g_hash_string(const g_hash_string* image, image_move move, plmr* region,
                                                      image_range range) {
  if (!image_range_holds_items(range, image, 1)) return fail_image();
  g_hash_string* h = (g_hash_string*)(region ? plmr_alloc(region, sizeof(g_hash_string))
                                             : alloc_mem(sizeof(g_hash_string)));
  if (!h) return nullptr;
  memcpy(h, image, sizeof(g_hash_string));
  h->owner = -1;
  h->refcount = 0;  // counted by the rebuild's holder, not the writer
  h->growable = nullptr;
  h->frozen = nullptr;
  if (image->frozen) {
    h->frozen = offset_pointers_in_range_static_hash_string(
        (const static_hash_string*)moved(image->frozen, move), move, region, range);
    if (!h->frozen) {
      // As in the unchecked rebuild, a handle placed in a region is left for the region to
      // reclaim.
      if (!region) free_mem(h);
      return nullptr;
    }
  }
  return h;
}
