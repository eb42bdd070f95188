// Rebuilding a compiled rule set over a memory image: the record and its field
// table are copied, the blocks relocated in place, every sub-object rebuilt by
// its own rebuild, all in one region (see mcatrules_image.h).
#include <string.h>

#include "termlookup/clmatcher/clmatcher.h"
#include "containers/hash/hash_long.h"
#include "containers/hash/hash_string.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "base/regions/plmr.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstring/d_string_io.h"
#include "base/dstrings/d_strings.h"
#include "base/static_tables/static_d_strings.h"
#include "extract/concepts/concepts_image_nest.h"
#include "categorize/rule_match/mcat_fields.h"
#include "categorize/rule_match/mcatrules.h"
#include "categorize/rule_match/mcatrules_image.h"
#include "categorize/weighted/wcat.h"

namespace mcat_image {

namespace {
// The first block of a private region: a small set fits in it whole.
constexpr uint32_t OWN_BLOCK = 16384;
}  // namespace

// The return value is the region the rebuild has to free if it fails, not a success flag. With a
// caller's region it is null although all is well, so lack of memory is seen in w->region, and the
// result goes on to copy_record and abandon.
plmr* begin(work* w, plmr* region) {
  if (region) {
    w->region = region;
    return nullptr;
  }
  w->region = new_plmr(OWN_BLOCK);
  return w->region;
}

// The trailer starts directly behind the record's size bytes, which is where own_region looks, so
// both must be given the same size. A record of 400 bytes takes 408, with the private region's
// address in bytes 400 to 407.
void* copy_record(const work& w, const void* image, uint64_t size, plmr* own) {
  uint8_t* r = (uint8_t*)plmr_alloc(w.region, (uint32_t)(size + sizeof(plmr*)));
  if (!r) return nullptr;
  memcpy(r, image, size);
  memcpy(r + size, &own, sizeof own);
  return r;
}

void* copy_part(const work& w, const void* image, uint64_t size) {
  void* r = plmr_alloc(w.region, (uint32_t)size);
  if (r) memcpy(r, image, size);
  return r;
}

plmr* own_region(const void* record, uint64_t size) {
  plmr* own;
  memcpy(&own, (const uint8_t*)record + size, sizeof own);
  return own;
}

void abandon(plmr* own) {
  if (own) free_plmr(own);
}

}  // namespace mcat_image

namespace {

using mcat_image::moved;
using mcat_image::relocate;
using mcat_image::work;

constexpr uint32_t ABSENT = 100000000;
// Field counts a genuine table stays far below; n + 1 never wraps under it.
constexpr uint32_t MAX_FIELDS = 16777216;

// The marker tags: the record copied, its offsets and bytes relocated, every
// offset inside the bytes and the last text ended.
static_d_strings* rebuild_marker_tags(const work& w, const static_d_strings* recorded) {
  // The recorded pointer still names the place where the image was written, so it is moved before
  // anything is read through it.
  const static_d_strings* image = moved(w, recorded);
  if (!mcat_image::record_holds(w, image, sizeof(static_d_strings))) return nullptr;
  static_d_strings* t = (static_d_strings*)mcat_image::copy_part(w, image, sizeof(static_d_strings));
  if (!t) return nullptr;
  t->refcount = 0;
  t->owner = (uint32_t)-1;
  // relocate lets null pass, so a table with entries but no block has to be refused here, before
  // the loop below reads it.
  if ((t->count && !t->offsets) || (t->byte_count && !t->bytes)) return nullptr;
  if (!relocate(w, &t->offsets, t->count) || !relocate(w, &t->bytes, t->byte_count)) return nullptr;
  // A NUL in the last byte and offsets below byte_count together mean that each text ends inside
  // the block. For two three-letter texts with their NULs, 8 bytes in all, offsets 0 and 4 pass
  // and 8 is refused.
  if (t->count && (t->byte_count == 0 || t->bytes[t->byte_count - 1] != 0)) return nullptr;
  for (uint32_t i = 0; i < t->count; i++)
    if (t->offsets[i] >= t->byte_count) return nullptr;
  return t;
}

struct id_check {
  uint32_t bound;
  bool ok;
};

// ok only goes from true to false, so the verdict stands even if more keys are visited after a bad
// one. length counts the key's closing NUL, hence the test for at least one byte before key[length
// - 1] is read.
int32_t check_id(const uint8_t* key, uint32_t length, uint32_t value, void* user) {
  id_check* c = (id_check*)user;
  if (value >= c->bound || length < 1 || key[length - 1] != 0) c->ok = false;
  return c->ok ? 1 : 0;
}

// The field table: the record copied with owner -1, each part copied by its own
// rebuild, then held to what a read of the table accepts.
mcat_fields* rebuild_fields(const work& w, const mcat_fields* recorded) {
  const mcat_fields* image = moved(w, recorded);
  if (!mcat_image::record_holds(w, image, sizeof(mcat_fields))) return nullptr;
  // The copy's pointers are recorded addresses until the lines below replace them one by one. A
  // failure on the way returns null and leaves the half-built copy to the region.
  mcat_fields* t = (mcat_fields*)mcat_image::copy_part(w, image, sizeof(mcat_fields));
  if (!t) return nullptr;
  t->refcount = 0;
  t->owner = -1;
  uint32_t n = t->count;
  if (n >= MAX_FIELDS || t->group_count >= MAX_FIELDS) return nullptr;
  // Every lookup reaches these four parts.
  if (!t->name_offsets || !t->name_bytes || !t->names || !t->existence_only) return nullptr;
  if (!(t->name_offsets = copy_int_array_in_range(moved(w, t->name_offsets), w.move, w.region, w.range)))
    return nullptr;
  if (!(t->name_bytes = copy_d_string_in_range(moved(w, t->name_bytes), w.move, w.region, w.range))) return nullptr;
  if (!(t->names = offset_pointers_in_range_hash_string(moved(w, t->names), w.move, w.region, w.range)))
    return nullptr;
  if (!(t->existence_only = copy_int_array_in_range(moved(w, t->existence_only), w.move, w.region, w.range)))
    return nullptr;
  if (t->match_options &&
      !(t->match_options = copy_int_array_in_range(moved(w, t->match_options), w.move, w.region, w.range)))
    return nullptr;
  if (t->group_names &&
      !(t->group_names = copy_d_strings_in_range(moved(w, t->group_names), w.move, w.region, w.range)))
    return nullptr;
  if (t->marker_tags && !(t->marker_tags = rebuild_marker_tags(w, t->marker_tags))) return nullptr;
  // An empty range skips only the checks below; the size limits, the required parts and the marker
  // tags have been tested by now in either case.
  if (mcat_image::trusted(w)) return t;

  // Names: inside the name bytes, each ended by a NUL.
  uint32_t size = t->name_bytes_size;
  const d_string* bytes = t->name_bytes;
  // size is a recorded number, so it must fit the rebuilt buffer before buf[size - 1] is read. A
  // table with fields but no name bytes is refused, since no offset could lead to a name.
  if (size > bytes->capacity || (size && (!bytes->buf || bytes->buf[size - 1] != 0)) || (n && !size)) return nullptr;
  // All groups together add one slot behind the regular fields: 3 fields and 2 groups make 4
  // slots.
  uint32_t slots = n + (t->group_count ? 1 : 0);
  // The cast turns a negative offset into a large number, which the same comparison refuses. With
  // no name bytes the bound is 1, which leaves 0 as the one accepted offset.
  for (uint32_t i = 0; i < slots; i++)
    if ((uint32_t)get_int_array(t->name_offsets, i) >= (size ? size : 1)) return nullptr;
  // Ids: a group's shared id is at most n, and so is every regular field's.
  id_check ids = {n + 1, true};
  // The bound n + 1 lets ids 0 to n pass: with n = 3, id 3 is accepted and 4 is not.
  foreach_hash_string(t->names, check_id, &ids);
  if (!ids.ok) return nullptr;
  if (t->macro_field != ABSENT && t->macro_field > n) return nullptr;
  if (t->group_count && t->first_group > n) return nullptr;
  // List and count must agree: a list needs exactly group_count names, and without a list the
  // count must be 0. The marker test on the next line is looser and lets the table hold more tags
  // than marker_count.
  if (t->group_names ? t->group_names->count != t->group_count : t->group_count != 0) return nullptr;
  if (t->marker_tags ? t->marker_count > t->marker_tags->count : t->marker_count != 0) return nullptr;
  return t;
}

// The arrays every walk over the set indexes by their counts: present whenever
// their count is not 0.
bool required_present(const mcatrules* r, uint32_t slots) {
  // relocate accepts null and tables_hold reads several of these arrays without a null test, so
  // this check has to come before both.
  uint32_t e = r->term_count, n = r->rule_count;
  struct {
    const void* p;
    uint32_t count;
  } required[] = {{r->field_exists_sets, slots},    {r->field_absent_sets, slots},
                  {r->set_starts, r->set_start_count}, {r->set_items, r->set_item_count},
                  {r->term_active, e},              {r->term_rules, e},
                  {r->program_starts, n},           {r->program_words, r->program_length},
                  {r->program_lengths, n},          {r->position_flags, n},
                  {r->only_or_flags, n},            {r->term_metadata, e},
                  {r->term_marks, e},               {r->term_has_text, e},
                  {r->term_text_offsets, e},        {r->rule_trailers, n},
                  {r->metadata_texts, r->metadata_text_length},
                  {r->link_set_starts, r->link_set_start_count},
                  {r->link_set_items, r->link_set_item_count}};
  for (const auto& a : required)
    if (a.count && !a.p) return false;
  if (r->weight_count && (!r->node_weights || !r->weight_types || (n && !r->weight_starts))) return false;
  if (r->level_count > 1 && n && (!r->macro_levels || !r->macro_sets)) return false;
  if (r->dependency_length && !r->dependency_lists) return false;
  return true;
}

// Every block of the set moved in place, each checked over the bytes its count covers.
bool relocate_blocks(const work& w, mcatrules* r, uint32_t slots) {
  // The pointers changed are those of the copy r, and the image keeps its own. The chain stops at
  // the first block that fails and leaves the later pointers at their recorded addresses, so r
  // must be dropped on false.
  uint32_t e = r->term_count, n = r->rule_count;
  return relocate(w, &r->field_exists_sets, slots) && relocate(w, &r->field_absent_sets, slots) &&
         relocate(w, &r->set_starts, r->set_start_count) && relocate(w, &r->set_items, r->set_item_count) &&
         relocate(w, &r->term_active, e) && relocate(w, &r->term_rules, e) && relocate(w, &r->term_in_rule, e) &&
         relocate(w, &r->term_concept_flags, e) && relocate(w, &r->program_starts, n) &&
         relocate(w, &r->program_words, r->program_length) && relocate(w, &r->program_lengths, n) &&
         relocate(w, &r->position_flags, n) && relocate(w, &r->only_or_flags, n) &&
         relocate(w, &r->node_weights, r->weight_count) && relocate(w, &r->weight_types, r->weight_count) &&
         relocate(w, &r->weight_starts, n) && relocate(w, &r->macro_levels, n) && relocate(w, &r->macro_sets, n) &&
         relocate(w, &r->dependency_starts, n) && relocate(w, &r->dependency_lists, r->dependency_length) &&
         relocate(w, &r->term_metadata, e) && relocate(w, &r->term_marks, e) && relocate(w, &r->term_has_text, e) &&
         relocate(w, &r->term_text_offsets, e) && relocate(w, &r->metadata_texts, r->metadata_text_length) &&
         relocate(w, &r->rule_trailers, n) && relocate(w, &r->link_set_starts, r->link_set_start_count) &&
         relocate(w, &r->link_set_items, r->link_set_item_count);
}

sentence_tkzo* rebuild_splitter(const work& w, const sentence_tkzo* recorded) {
  return offset_pointers_in_range_sentence_tkzo(moved(w, recorded), w.move, w.region, w.range);
}

clmatcher* rebuild_replacement(const work& w, const clmatcher* recorded) {
  clmatcher* at = moved(w, (clmatcher*)recorded);
  if (mcat_image::trusted(w))
    return offset_pointers_clmatcher_with_plmr(at, w.move.magnitude, w.move.direction, w.region);
  return offset_pointers_in_range_clmatcher(at, w.move, w.region, w.range);
}

// Fills the copy r (the image's record copied): false at the first part that
// does not hold or cannot be rebuilt.
bool rebuild_set(const work& w, mcatrules* r) {
  // This snapshot keeps the recorded pointers as the source of each rebuild once the fields of r
  // are cleared.
  const mcatrules image = *r;
  // Nothing of the copy may point into the image until it is rebuilt or relocated.
  r->fields = nullptr;
  r->matchers = nullptr;
  r->concepts_link = r->ruxo_link = nullptr;
  r->u_numbers = nullptr;
  r->sentence_splitter = r->paragraph_splitter = nullptr;
  r->weighted = nullptr;
  r->replacement = nullptr;

  // The field table comes first because the slot count, which sizes the matcher array and the
  // field sets, is taken from it.
  if (!image.fields || !(r->fields = rebuild_fields(w, image.fields))) return false;
  uint32_t slots = get_slot_count_mcat_fields(r->fields);
  if (!required_present(r, slots) || !relocate_blocks(w, r, slots)) return false;
  if (r->metadata_text_length && r->metadata_texts[r->metadata_text_length - 1] != 0) return false;

  // The term matchers: S slots of the image's array, each present one rebuilt.
  if (slots && !image.matchers) return false;
  r->matchers = (mcat_matcher**)plmr_alloc(w.region, (slots ? slots : 1) * (uint32_t)sizeof(mcat_matcher*));
  if (!r->matchers) return false;
  memset(r->matchers, 0, (uint64_t)(slots ? slots : 1) * sizeof(mcat_matcher*));
  // stored is a local pointer, so relocate changes it and not the image. The entries behind it are
  // still recorded addresses and are moved one at a time.
  mcat_matcher** stored = image.matchers;
  if (!relocate(w, &stored, slots)) return false;
  for (uint32_t i = 0; i < slots; i++) {
    if (!stored[i]) continue;
    // The null own tells the matcher's trailer that it has no region of its own to free: it lives
    // in the region of the set.
    if (!(r->matchers[i] = mcat_image::rebuild_matcher(w, moved(w, stored[i]), nullptr))) return false;
  }

  // true makes the link a concept link, whose concept set is rebuilt through w's nest and so
  // shared with a term matcher that names the same set.
  if (image.concepts_link &&
      !(r->concepts_link = mcat_image::rebuild_link(w, moved(w, image.concepts_link), true)))
    return false;
  if (image.ruxo_link && !(r->ruxo_link = mcat_image::rebuild_link(w, moved(w, image.ruxo_link), false)))
    return false;
  if (image.u_numbers &&
      !(r->u_numbers = offset_pointers_in_range_hash_long(moved(w, image.u_numbers), w.move, w.region, w.range)))
    return false;
  if (image.sentence_splitter && !(r->sentence_splitter = rebuild_splitter(w, image.sentence_splitter))) return false;
  if (image.paragraph_splitter && !(r->paragraph_splitter = rebuild_splitter(w, image.paragraph_splitter)))
    return false;
  if (image.weighted) {
    wcat* at = moved(w, image.weighted);
    if (!mcat_image::record_holds(w, at, 8)) return false;
    if (!(r->weighted = offset_pointers_in_range_wcat(at, w.move, w.region, w.range))) return false;
  }
  if (image.replacement && !(r->replacement = rebuild_replacement(w, image.replacement))) return false;
  // This check comes last because it walks the relocated blocks and the maps of the rebuilt links.
  return mcat_image::trusted(w) || mcat_image::tables_hold(r, slots);
}

}  // namespace

mcatrules* offset_pointers_in_range_mcatrules(const mcatrules* image, image_move move, plmr* region,
                                              image_range range) {
  // The nest lasts for this one call, so concept sets are shared within the rebuild and not with a
  // later one.
  concepts_image_nest nest;
  nest.count = 0;
  return offset_pointers_nested_mcatrules(image, move, region, range, &nest);
}

mcatrules* offset_pointers_nested_mcatrules(const mcatrules* image, image_move move, plmr* region, image_range range,
                                            concepts_image_nest* nest) {
  work w{move, range, nullptr, nest};
  // Refused before begin, while there is no region to give back.
  if (!mcat_image::record_holds(w, image, sizeof(mcatrules))) return nullptr;
  plmr* own = mcat_image::begin(&w, region);
  // own is also null when the caller gave a region, so the region itself is tested.
  if (!w.region) return nullptr;
  mcatrules* r = (mcatrules*)mcat_image::copy_record(w, image, sizeof(mcatrules), own);
  if (!r) {
    mcat_image::abandon(own);
    return nullptr;
  }
  // The copy starts unreferenced under owner key -1, whatever the image recorded, and its release
  // must name that key.
  r->refcount = 0;
  r->owner = -1;
  if (!rebuild_set(w, r)) {
    mcat_image::abandon(own);
    return nullptr;
  }
  return r;
}

// The empty range turns off the range and alignment checks, so distance and direction must be
// right for the image. Missing required arrays are still refused.
mcatrules* offset_pointers_mcatrules_with_plmr(mcatrules* image, uint64_t distance, int32_t direction, plmr* region) {
  return offset_pointers_in_range_mcatrules(image, image_move{distance, direction}, region,
                                            image_range{nullptr, nullptr});
}
