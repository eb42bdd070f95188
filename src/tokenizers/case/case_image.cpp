// Memory images of letter tables and case semantics, and their rebuilds.
#include <string.h>

#include "automata/at_dir_13/read_only_format.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/error/error.h"
#include "base/shared/at_offset.h"
#include "base/stream/stream.h"
#include "tokenizers/case/accentuated_char.h"
#include "tokenizers/case/case_semantic.h"

using read_only_format::relocated;

namespace {

constexpr uint64_t TABLE_BYTES = 256;
constexpr uint64_t POINTERS_BYTES = 256 * sizeof(char*);
constexpr uint64_t STARTS_BYTES = CASE_CLASSES * 4;
constexpr uint64_t TAGS_BYTES = CASE_CLASSES * sizeof(char*);

// Memory comes from the region when there is one, else from the heap. Every piece of a rebuild
// must use the same source, because give_back and the in_region field decide by it who releases
// the piece.
inline void* take(plmr* region, uint64_t n) { return region ? plmr_alloc(region, (uint32_t)n) : alloc_mem(n); }

// Pieces taken from a region are not returned singly; they stay there until the region itself
// goes.
inline void give_back(plmr* region, void* p) {
  if (!region) free_mem(p);
}

// Places a string array whose entries point into pool (at pool_image in the
// image) as an array pointing into the image; returns its address there.
char** place_entries(char* dest, uint64_t* pos, char* const* entries, const char* pool, const char* pool_image) {
  // The copied entries still hold the addresses of the live pool, so each non-null one is
  // rewritten as the same distance into the pool's image. In a letter-table image the lower pool
  // starts at 96 + 5 * 256 = 1376, so a string 12 bytes into it gets the address of byte 1388.
  // Null entries stay null.
  char** out = (char**)place_block(dest, pos, entries, POINTERS_BYTES);
  for (uint32_t b = 0; b < 256; b++)
    if (entries[b]) store_at<const char*>(out, b * sizeof(char*), pool_image + (entries[b] - pool));
  return out;
}

// A fresh array (region or heap) of the 256 entries of the image array at
// image, each moved and required to point inside the pool of size bytes at
// pool; null (*ok false when the image is at fault) on failure.
char** rebuild_entries(char* const* image, const char* pool, uint32_t size, image_move move, plmr* region,
                       image_range range, bool* ok) {
  const char* const* at = (const char* const*)relocated(image, POINTERS_BYTES, 8, move, range, ok);
  if (!*ok || !at) {
    *ok = false;
    return nullptr;
  }
  char** out = (char**)take(region, POINTERS_BYTES);
  // *ok stays true here, which is how the caller tells lack of memory from a damaged image and
  // reports only the latter.
  if (!out) return nullptr;
  for (uint32_t b = 0; b < 256; b++) {
    const char* p = load_at<const char*>(at, b * sizeof(char*));
    out[b] = p ? (char*)offset_pointer(p, move.magnitude, move.direction) : nullptr;
    // pool must already be the moved address, so that both sides lie in the same mapping. A start
    // inside the pool is enough, because pool_whole has established that the pool ends in NUL.
    // When the pool is empty, any non-null entry fails.
    if (out[b] && (out[b] < pool || out[b] >= pool + size)) *ok = false;
  }
  if (!*ok) {
    give_back(region, out);
    return nullptr;
  }
  return out;
}

// True when the NUL-terminated text at p ends inside the range (always when unchecked).
bool text_inside(image_range range, const char* p) {
  // A range with both ends null stands for no checking.
  if (!range.begin && !range.end) return true;
  if (!image_range_holds(range, p, 1)) return false;
  // The search stops at the end of the range, so a text without its NUL is refused without reading
  // beyond the mapped bytes.
  return memchr(p, 0, (const char*)range.end - p) != nullptr;
}

// A pool of strings is whole: present exactly when it has bytes, its last one a NUL.
bool pool_whole(const char* pool, uint32_t size) { return !pool == !size && (!size || pool[size - 1] == 0); }

// Rules of one word kind in an image: starts and codes in range, every start
// below the count and the codes ending with 8.
bool rules_inside(const uint32_t* starts, const uint32_t* codes, uint32_t count) {
  // The count is tested before codes[count - 1] is read. With an end code last and every start
  // below the count, a scan forward from any start meets CASE_RULE_END inside the table.
  if (!starts || !codes || count == 0 || codes[count - 1] != CASE_RULE_END) return false;
  for (uint32_t c = 0; c < CASE_CLASSES; c++)
    if (starts[c] >= count) return false;
  return true;
}

}  // namespace

// ---- letter tables

uint64_t image_size_accentuated_char(accentuated_char* l) {
  // Has to add up the same blocks that write_image_accentuated_char places, each rounded up to 8.
  // With both pools empty this is 96 + 1280 + 4096 = 5472 bytes; pools of 10 and 13 bytes add 16
  // each, giving 5504.
  return align8_size(sizeof(accentuated_char)) + 5 * TABLE_BYTES + align8_size(l->lower_pool_size) +
         align8_size(l->family_pool_size) + 2 * POINTERS_BYTES;
}

uint64_t write_image_accentuated_char(void* dest, accentuated_char* l) {
  char* base = (char*)dest;
  uint64_t pos = 0;
  // r is the copy inside the image: its plain fields are already right, and each address is
  // replaced as its block is placed. A pool goes before its entry array because place_entries
  // needs the pool's new address.
  accentuated_char* r = (accentuated_char*)place_block(base, &pos, l, sizeof *l);
  r->upper = (uint8_t*)place_block(base, &pos, l->upper, TABLE_BYTES);
  r->accented = (uint8_t*)place_block(base, &pos, l->accented, TABLE_BYTES);
  r->base_to_upper = (uint8_t*)place_block(base, &pos, l->base_to_upper, TABLE_BYTES);
  r->to_upper = (uint8_t*)place_block(base, &pos, l->to_upper, TABLE_BYTES);
  r->unaccent = (uint8_t*)place_block(base, &pos, l->unaccent, TABLE_BYTES);
  // An empty pool is stored as a null address, the form that pool_whole demands when the image is
  // rebuilt.
  r->lower_pool = l->lower_pool_size ? (char*)place_block(base, &pos, l->lower_pool, l->lower_pool_size) : nullptr;
  r->to_lower = place_entries(base, &pos, l->to_lower, l->lower_pool, r->lower_pool);
  r->family_pool =
      l->family_pool_size ? (char*)place_block(base, &pos, l->family_pool, l->family_pool_size) : nullptr;
  r->family = place_entries(base, &pos, l->family, l->family_pool, r->family_pool);
  return pos;
}

accentuated_char* relocate_in_range_accentuated_char(const accentuated_char* image, image_move move,
                                                     plmr* region, image_range range) {
  // The record itself must lie in the range before any of its fields can be read.
  if (!image_range_holds_items(range, image, 1)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  accentuated_char* l = (accentuated_char*)take(region, sizeof *l);
  if (!l) return nullptr;
  memcpy(l, image, sizeof *l);
  // The rebuild starts with a count of its own. Owner -1 tells free_accentuated_char that the
  // tables and pools belong to the image, and in_region that even the record and its arrays are
  // not to be freed singly.
  l->ref_count = 0;
  l->owner = (uint32_t)-1;
  l->in_region = region ? 1 : 0;
  bool ok = true;
  uint8_t** tables[] = {&l->upper, &l->accented, &l->base_to_upper, &l->to_upper, &l->unaccent};
  for (uint8_t** t : tables) {
    *t = (uint8_t*)relocated(*t, TABLE_BYTES, 1, move, range, &ok);
    // A table may not be null, unlike a pool, which is null when its size is 0.
    if (!*t) ok = false;
  }
  l->lower_pool = (char*)relocated(l->lower_pool, l->lower_pool_size, 1, move, range, &ok);
  l->family_pool = (char*)relocated(l->family_pool, l->family_pool_size, 1, move, range, &ok);
  // pool_whole reads the last byte of each pool, so it may run only after both pools have been
  // found inside the range.
  ok = ok && pool_whole(l->lower_pool, l->lower_pool_size) && pool_whole(l->family_pool, l->family_pool_size);
  char** to_lower = ok ? rebuild_entries(l->to_lower, l->lower_pool, l->lower_pool_size, move, region, range, &ok)
                       : nullptr;
  char** family = ok ? rebuild_entries(l->family, l->family_pool, l->family_pool_size, move, region, range, &ok)
                     : nullptr;
  // The pieces go back one by one, not through free_accentuated_char, because l still holds the
  // image's own to_lower and family addresses, which that function would pass to free_mem. Lack of
  // memory leaves ok true and ends without a message.
  if (!to_lower || !family) {
    if (!ok) REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    give_back(region, to_lower);
    give_back(region, family);
    give_back(region, l);
    return nullptr;
  }
  l->to_lower = to_lower;
  l->family = family;
  return l;
}

accentuated_char* relocate_accentuated_char(accentuated_char* image, uint64_t delta, int32_t direction,
                                            plmr* region) {
  // Even with the null range, the tests on pool endings and on entries lying inside their pool
  // still run.
  return relocate_in_range_accentuated_char(image, image_move{delta, direction}, region,
                                            image_range{nullptr, nullptr});
}

// ---- case semantics

uint64_t image_size_case_semantic(case_semantic* cs) {
  // Must stay in step with write_image_case_semantic. The STARTS_BYTES blocks are the two start
  // tables and, last, the tag values; a null tag adds no string bytes.
  uint64_t size = align8_size(sizeof(case_semantic)) + 2 * align8_size(STARTS_BYTES) +
                  align8_size((uint64_t)cs->any_count * 4) + align8_size((uint64_t)cs->first_count * 4) +
                  TAGS_BYTES + align8_size(STARTS_BYTES);
  if (cs->letters) size += image_size_accentuated_char(cs->letters);
  for (uint32_t c = 0; c < CASE_CLASSES; c++)
    if (cs->tags[c]) size += align8_size(strlen(cs->tags[c]) + 1);
  return size;
}

uint64_t write_image_case_semantic(void* dest, case_semantic* cs) {
  char* base = (char*)dest;
  uint64_t pos = 0;
  case_semantic* r = (case_semantic*)place_block(base, &pos, cs, sizeof *cs);
  if (cs->letters) {
    // The letter tables form a complete image of their own at the current position, which must be
    // a multiple of 8. Their size is a sum of multiples of 8, so the blocks after them stay
    // aligned.
    r->letters = (accentuated_char*)(base + pos);
    pos += write_image_accentuated_char(base + pos, cs->letters);
  }
  r->any_starts = (uint32_t*)place_block(base, &pos, cs->any_starts, STARTS_BYTES);
  r->any_rules = (uint32_t*)place_block(base, &pos, cs->any_rules, (uint64_t)cs->any_count * 4);
  r->first_starts = (uint32_t*)place_block(base, &pos, cs->first_starts, STARTS_BYTES);
  r->first_rules = (uint32_t*)place_block(base, &pos, cs->first_rules, (uint64_t)cs->first_count * 4);
  // The array is placed first and its strings follow, each non-null entry then being pointed at
  // its placed string. The entries copied from cs would otherwise keep the addresses of the live
  // strings.
  char** tags = (char**)place_block(base, &pos, cs->tags, TAGS_BYTES);
  r->tags = tags;
  for (uint32_t c = 0; c < CASE_CLASSES; c++)
    if (cs->tags[c]) store_at<void*>(tags, c * sizeof(char*), place_block(base, &pos, cs->tags[c], strlen(cs->tags[c]) + 1));
  r->tag_values = (uint32_t*)place_block(base, &pos, cs->tag_values, STARTS_BYTES);
  return pos;
}

case_semantic* offset_pointers_in_range_case_semantic(const case_semantic* image, image_move move, plmr* region,
                                                      image_range range) {
  if (!image_range_holds_items(range, image, 1)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  case_semantic* cs = (case_semantic*)take(region, sizeof *cs);
  // Only the record and the tag array are made afresh, because their addresses have to be
  // rewritten; starts, rules, tag values and tag strings are used where they lie in the image.
  char** tags = (char**)take(region, TAGS_BYTES);
  if (!cs || !tags) {
    give_back(region, cs);
    give_back(region, tags);
    return nullptr;
  }
  memcpy(cs, image, sizeof *cs);
  cs->ref_count = 0;
  cs->owner = (uint32_t)-1;
  cs->in_region = region ? 1 : 0;
  bool ok = true;
  cs->any_starts = (uint32_t*)relocated(cs->any_starts, STARTS_BYTES, 4, move, range, &ok);
  cs->any_rules = (uint32_t*)relocated(cs->any_rules, (uint64_t)cs->any_count * 4, 4, move, range, &ok);
  cs->first_starts = (uint32_t*)relocated(cs->first_starts, STARTS_BYTES, 4, move, range, &ok);
  cs->first_rules = (uint32_t*)relocated(cs->first_rules, (uint64_t)cs->first_count * 4, 4, move, range, &ok);
  cs->tag_values = (uint32_t*)relocated(cs->tag_values, STARTS_BYTES, 4, move, range, &ok);
  const char* const* tags_image = (const char* const*)relocated(cs->tags, TAGS_BYTES, 8, move, range, &ok);
  // rules_inside reads through the moved addresses, so ok is tested first. It also refuses null
  // rule tables, which is why only tags_image and tag_values are tested for null here.
  ok = ok && tags_image && cs->tag_values && rules_inside(cs->any_starts, cs->any_rules, cs->any_count) &&
       rules_inside(cs->first_starts, cs->first_rules, cs->first_count);
  for (uint32_t c = 0; ok && c < CASE_CLASSES; c++) {
    const char* p = load_at<const char*>(tags_image, c * sizeof(char*));
    tags[c] = p ? (char*)offset_pointer(p, move.magnitude, move.direction) : nullptr;
    if (tags[c] && !text_inside(range, tags[c])) ok = false;
  }
  cs->tags = tags;
  bool reported = false;  // the letter tables report their own failures
  // The letters come last, so no failure before this point has a rebuilt letter table to undo.
  // Their address is only moved here; the called function checks it against the range.
  if (ok && cs->letters) {
    const accentuated_char* letters_image =
        (const accentuated_char*)offset_pointer(cs->letters, move.magnitude, move.direction);
    cs->letters = relocate_in_range_accentuated_char(letters_image, move, region, range);
    ok = cs->letters != nullptr;
    // Also set when the letters failed for lack of memory, so that case is not reported as a bad
    // file.
    reported = !ok;
  }
  if (!ok) {
    if (!reported) REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    cs->letters = nullptr;
    give_back(region, tags);
    give_back(region, cs);
    return nullptr;
  }
  return cs;
}

case_semantic* offset_pointers_case_semantic_with_plmr(case_semantic* image, uint64_t delta, int32_t direction,
                                                       plmr* region) {
  return offset_pointers_in_range_case_semantic(image, image_move{delta, direction}, region,
                                                image_range{nullptr, nullptr});
}
