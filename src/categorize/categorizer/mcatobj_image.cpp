// Rebuilding a categorizer over a memory-mapped image.
#include <string.h>

#include "termlookup/huf_hash_string/image_parts.h"
#include "containers/static_hash/static_hash_string.h"
#include "patterns/fpat/fpat.h"
#include "base/regions/plmr.h"
#include "base/array/float_array.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/static_tables/static_d_strings.h"
#include "base/static_tables/static_int_lists.h"
#include "extract/concepts/concepts_image_nest.h"
#include "categorize/categorizer/mcatobj_internal.h"
#include "categorize/categorizer/mcatobj_record.h"
#include "categorize/rule_match/mcatrules.h"
#include "unicode/unicode_db/case_mapping.h"
#include "unicode/unicode_db/uni_punc_mapping.h"

namespace {

constexpr const char* CORRUPT = "Incorrect file type";
// The private region a copy makes when the caller gives none sits behind the record.
constexpr uint64_t RECORD_BYTES = sizeof(mcatobj) + sizeof(plmr*);
// Passed to new_plmr when the caller supplies no region and the copy has to make its own.
constexpr uint32_t OWN_BLOCK = 4096;

// State handed through the rebuild helpers. m.ok is the shared failure flag: a helper that fails
// clears it, and callers test it before the next step, so one bad sub-object stops the rest.
// checked selects the routines that test against m.range; the unchecked entry leaves both ends of
// that range null.
struct rebuild_work {
  term_image::mover m;
  bool checked;
  concepts_image_nest* nest;  // the concept sets the whole rebuild has met
};

// Turns a recorded pointer to count objects into its address at the image's present place. The
// 64-bit count keeps the byte size from wrapping: 0x40000000 four-byte entries ask for 4294967296
// bytes, not 0. Callers take a null result with ok still set as an absent block and look at ok
// alone for failure.
template <typename T>
T* move_block(rebuild_work& w, T* p, uint64_t count) {
  return (T*)term_image::moved(w.m, p, count * sizeof(T), alignof(T));
}

// A table's header copied, its offsets and bytes moved; checked, every offset
// must fall inside the bytes and the bytes end in a NUL.
static_d_strings* rebuild_table(rebuild_work& w, static_d_strings* recorded) {
  static_d_strings* at = move_block(w, recorded, 1);
  if (!at || !w.m.ok) return nullptr;
  static_d_strings* t = (static_d_strings*)plmr_alloc(w.m.region, sizeof(static_d_strings));
  if (!t) {
    w.m.ok = false;
    return nullptr;
  }
  memcpy(t, at, sizeof *t);
  // The count saved in the image says nothing about who holds this copy, so it restarts at 0.
  // Owner -1 marks a rebuilt object, as on the record itself.
  t->refcount = 0;
  t->owner = -1;
  t->offsets = move_block(w, t->offsets, t->count);
  t->bytes = move_block(w, t->bytes, t->byte_count);
  if (!w.m.ok) return nullptr;
  // An empty table skips these tests. For the others, a NUL in the last byte and each offset below
  // byte_count mean that a string starts and ends inside the block. With byte_count 6, offset 5
  // passes and is the empty string, while offset 6 is refused.
  if (w.checked && t->count) {
    if (!t->offsets || !t->bytes || !t->byte_count || t->bytes[t->byte_count - 1] != 0) w.m.ok = false;
    // Testing ok in the loop condition keeps offsets from being read when the line above found it
    // null.
    for (uint32_t i = 0; w.m.ok && i < t->count; i++)
      if (t->offsets[i] >= t->byte_count) w.m.ok = false;
  }
  return t;
}

// An absent table returns null and leaves ok set. Once the header has been found, a null from
// either offset routine can only mean failure, so it clears ok.
static_hash_string* rebuild_hash(rebuild_work& w, static_hash_string* recorded) {
  static_hash_string* at = move_block(w, recorded, 1);
  if (!at || !w.m.ok) return nullptr;
  static_hash_string* t = w.checked ? offset_pointers_in_range_static_hash_string(at, w.m.move, w.m.region, w.m.range)
                                    : offset_pointers_static_hash_string_with_plmr(at, w.m.move.magnitude,
                                                                                   w.m.move.direction, w.m.region);
  if (!t) w.m.ok = false;
  return t;
}

// Follows the same contract as rebuild_hash. The resulting list is one of those that
// release_members frees with owner -1.
d_strings* rebuild_list(rebuild_work& w, d_strings* recorded) {
  d_strings* at = move_block(w, recorded, 1);
  if (!at || !w.m.ok) return nullptr;
  d_strings* l = w.checked ? copy_d_strings_in_range(at, w.m.move, w.m.region, w.m.range)
                           : copy_d_strings_with_plmr(at, w.m.move.magnitude, w.m.move.direction, w.m.region);
  if (!l) w.m.ok = false;
  return l;
}

// Runs for the prior weights, the score multipliers and the thresholds. A categorizer without one
// of them still rebuilds, since an absent array gives null without clearing ok.
float_array* rebuild_floats(rebuild_work& w, float_array* recorded) {
  float_array* at = move_block(w, recorded, 1);
  if (!at || !w.m.ok) return nullptr;
  float_array* a = w.checked ? copy_float_array_in_range(at, w.m.move, w.m.region, w.m.range)
                             : copy_float_array_with_plmr(at, w.m.move.magnitude, w.m.move.direction, w.m.region);
  if (!a) w.m.ok = false;
  return a;
}

// Makes a new header in the region and rebuilds the two parts it points to. The header is returned
// even when a part failed and ok is cleared: the caller then stores it in the record, where
// release_members finds and frees the part that did succeed.
mcatobj_thesaurus* rebuild_thesaurus(rebuild_work& w, mcatobj_thesaurus* recorded) {
  mcatobj_thesaurus* at = move_block(w, recorded, 1);
  if (!at || !w.m.ok) return nullptr;
  mcatobj_thesaurus* t = (mcatobj_thesaurus*)plmr_alloc(w.m.region, sizeof(mcatobj_thesaurus));
  if (!t) {
    w.m.ok = false;
    return nullptr;
  }
  t->refcount = at->refcount;
  t->owner = -1;
  // Both parts start null so that cleanup after a failure does not meet an address from the image.
  t->patterns = nullptr;
  t->lists = nullptr;
  const uint64_t d = w.m.move.magnitude;
  const int32_t dir = w.m.move.direction;
  if (fpat* p = move_block(w, at->patterns, 1); p && w.m.ok) {
    t->patterns = w.checked ? offset_pointers_in_range_fpat(p, w.m.move, w.m.region, w.m.range)
                            : offset_pointers_fpat_with_plmr(p, d, dir, w.m.region);
    if (!t->patterns) w.m.ok = false;
  }
  // If the patterns failed, ok is already false here and lists stays null.
  if (static_int_lists* l = move_block(w, at->lists, 1); l && w.m.ok) {
    t->lists = w.checked ? copy_static_int_lists_in_range(l, w.m.move, w.m.region, w.m.range)
                         : copy_static_int_lists_with_plmr(l, d, dir, w.m.region);
    if (!t->lists) w.m.ok = false;
  }
  return t;
}

// Releases what the sub-object rebuilds took from outside the region (the
// hash tables' rebuilds take nothing there).
void release_members(mcatobj* m) {
  free_d_strings(m->rule_texts, -1);
  free_d_strings(m->rule_quotes, -1);
  free_d_strings(m->rule_flag_strings, -1);
  free_mcatrules(m->rules, -1);
  // Only the two parts are freed. The header was allocated in the region and goes with it.
  if (m->thesaurus) {
    free_fpat(m->thesaurus->patterns, -1);
    free_static_int_lists(m->thesaurus->lists, -1);
  }
  release_case_mapping(m->cases, (uint32_t)-1);
  release_uni_punc_mapping(m->punctuation, (uint32_t)-1);
}

// Copies the record into the region, moves its flat arrays, then rebuilds the sub-objects one by
// one while ok holds. Once the record exists, a failure only clears ok, and the single exit at the
// end reports and releases. The result has owner -1 and count 0.
mcatobj* rebuild(const mcatobj* image, rebuild_work& w) {
  // The record must lie in the range and be aligned before any field is read, because the sizes of
  // all later moves come from its counts.
  if (w.checked && (!image_range_holds(w.m.range, image, sizeof *image) || !image_aligned(image, 8))) {
    REPORT_ERROR(ERR_ERROR, "%s", CORRUPT);
    return nullptr;
  }
  plmr* own = nullptr;
  // own stays null when the caller gave a region, so neither the cleanup below nor free_rebuilt
  // frees a region that belongs to the caller.
  if (!w.m.region && !(own = w.m.region = new_plmr(OWN_BLOCK))) return nullptr;
  uint8_t* block = (uint8_t*)plmr_alloc(w.m.region, (uint32_t)RECORD_BYTES);
  if (!block) {
    if (own) free_plmr(own);
    return nullptr;
  }
  mcatobj* m = (mcatobj*)block;
  memcpy(m, image, sizeof *m);
  // Stored behind the record even when null, because free_rebuilt reads this slot each time. It
  // has to be filled before the failure exit below can run.
  memcpy(block + sizeof(mcatobj), &own, sizeof own);
  m->refcount = 0;
  m->owner = -1;
  const uint32_t n = m->category_count, rules = m->rule_count;
  m->ids = move_block(w, m->ids, n);
  m->name_offsets = move_block(w, m->name_offsets, n);
  m->names = move_block(w, m->names, m->name_block_size);
  m->rule_flags = move_block(w, m->rule_flags, rules);
  m->rule_map = move_block(w, m->rule_map, rules);
  // Without rules one word is still moved, since read_flags keeps a four-byte block in that case
  // to show that the flags were present.
  m->category_flags = move_block(w, m->category_flags, rules ? rules : 1);
  m->hidden_flags = move_block(w, m->hidden_flags, rules ? rules : 1);
  // Markers are handed on as C strings: their NUL is part of what must be mapped.
  m->opening = move_block(w, m->opening, (uint64_t)m->opening_length + 1);
  m->closing = move_block(w, m->closing, (uint64_t)m->closing_length + 1);
  // A missing marker must not keep a length, or a reader of the pair would use it with a null
  // pointer.
  if (!m->opening) m->opening_length = 0;
  if (!m->closing) m->closing_length = 0;
  // The index equals the length because one byte more was moved. For a seven-letter marker eight
  // bytes were moved, and opening[7] has to be the NUL.
  if (w.checked && w.m.ok &&
      ((m->opening && m->opening[m->opening_length]) || (m->closing && m->closing[m->closing_length])))
    w.m.ok = false;
  if (w.checked && w.m.ok) {
    bool ok = (!n || (m->ids && m->name_offsets && m->names)) && (!rules || m->rule_map);
    for (uint32_t i = 0; ok && i < n; i++) ok = m->name_offsets[i] < m->name_block_size;
    // A block of size 0 has already failed in the loop above, as no offset is below 0, so the
    // subtraction cannot wrap.
    if (ok && n) ok = m->names[m->name_block_size - 1] == 0;
    // Map entries are category indexes: with three categories 0 to 2 pass and 3 is refused.
    for (uint32_t r = 0; ok && r < rules; r++) ok = m->rule_map[r] < n;
    if (!ok) w.m.ok = false;
  }
  // Sub-objects: clear first so a failure part-way leaves only what was rebuilt.
  static_hash_string* names = m->name_index;
  static_hash_string* weights = m->term_weights;
  d_strings *texts = m->rule_texts, *quotes = m->rule_quotes, *queries = m->rule_flag_strings;
  mcatrules* set = m->rules;
  mcatobj_thesaurus* thesaurus = m->thesaurus;
  case_mapping* cases = m->cases;
  uni_punc_mapping* punctuation = m->punctuation;
  float_array *prior = m->prior_weights, *multipliers = m->score_multipliers, *thresholds = m->category_thresholds;
  // Position 0 is the description, 1 to 6 are the metadata tables and 7 is the rule status. The
  // rebuild calls below rely on this order.
  static_d_strings* tables[MCATOBJ_METADATA_COLUMNS] = {m->description, m->metadata[0], m->metadata[1],
                                                        m->metadata[2], m->metadata[3], m->metadata[4],
                                                        m->metadata[5], m->rule_status};
  // The locals above still hold addresses as recorded, so each goes through move_block before it
  // is used.
  m->name_index = m->term_weights = nullptr;
  m->rule_texts = m->rule_quotes = m->rule_flag_strings = nullptr;
  m->rules = nullptr;
  m->thesaurus = nullptr;
  m->cases = nullptr;
  m->punctuation = nullptr;
  m->prior_weights = m->score_multipliers = m->category_thresholds = nullptr;
  m->description = m->rule_status = nullptr;
  for (auto& t : m->metadata) t = nullptr;

  if (w.m.ok) m->name_index = rebuild_hash(w, names);
  if (w.m.ok) m->term_weights = rebuild_hash(w, weights);
  if (w.m.ok) m->rule_texts = rebuild_list(w, texts);
  if (w.m.ok) m->rule_quotes = rebuild_list(w, quotes);
  if (w.m.ok) m->rule_flag_strings = rebuild_list(w, queries);
  if (w.m.ok) m->prior_weights = rebuild_floats(w, prior);
  if (w.m.ok) m->score_multipliers = rebuild_floats(w, multipliers);
  if (w.m.ok) m->category_thresholds = rebuild_floats(w, thresholds);
  if (w.m.ok) m->description = rebuild_table(w, tables[0]);
  for (int i = 0; i < 6 && w.m.ok; i++) m->metadata[i] = rebuild_table(w, tables[i + 1]);
  if (w.m.ok) m->rule_status = rebuild_table(w, tables[7]);
  if (w.m.ok) m->thesaurus = rebuild_thesaurus(w, thesaurus);
  const uint64_t d = w.m.move.magnitude;
  const int32_t dir = w.m.move.direction;
  // A mapping that was recorded must also come out: if either the move or the clone leaves
  // m->cases null, the whole rebuild fails. An unrecorded one is skipped.
  if (w.m.ok && cases) {
    case_mapping* at = move_block(w, cases, 1);
    if (at && w.m.ok)
      m->cases = w.checked ? clone_case_mapping_in_range(at, w.m.move, w.m.region, w.m.range)
                           : clone_case_mapping(at, d, dir, w.m.region);
    if (!m->cases) w.m.ok = false;
  }
  if (w.m.ok && punctuation) {
    uni_punc_mapping* at = move_block(w, punctuation, 1);
    if (at && w.m.ok)
      m->punctuation = w.checked ? clone_uni_punc_mapping_in_range(at, w.m.move, w.m.region, w.m.range)
                                 : clone_uni_punc_mapping(at, d, dir, w.m.region);
    if (!m->punctuation) w.m.ok = false;
  }
  // This is the one sub-object that is given the nest. An unchecked rebuild passes two null bounds
  // in place of a range.
  if (w.m.ok && set) {
    mcatrules* at = move_block(w, set, 1);
    if (at && w.m.ok)
      m->rules = offset_pointers_nested_mcatrules(at, w.m.move, w.m.region,
                                                  w.checked ? w.m.range : image_range{nullptr, nullptr}, w.nest);
    if (!m->rules) w.m.ok = false;
  }
  // Only a checked rebuild reports. free_rebuilt frees what was finished and the private region,
  // if there is one; in a caller's region the block stays until that region goes.
  if (!w.m.ok) {
    if (w.checked) REPORT_ERROR(ERR_ERROR, "%s", CORRUPT);
    mcatobj_internal::free_rebuilt(m);
    return nullptr;
  }
  return m;
}

}  // namespace

namespace mcatobj_internal {

void free_rebuilt(mcatobj* m) {
  // The members come first, because the record that points to them may lie in the region freed
  // below.
  release_members(m);
  plmr* own = nullptr;
  // Copied to a local because the slot itself lies inside the region about to be freed.
  memcpy(&own, (uint8_t*)m + sizeof(mcatobj), sizeof own);
  if (own) free_plmr(own);
}

}  // namespace mcatobj_internal

// Tests no count, offset or pointer, so the image must be known to be well formed and the delta
// and direction right. Returns null for a null image. With a null region the copy makes one of its
// own.
mcatobj* offset_pointers_mcatobj_with_plmr(mcatobj* image, uint64_t delta, int32_t direction, plmr* region) {
  if (!image) return nullptr;
  concepts_image_nest nest;
  nest.count = 0;
  rebuild_work w{{{delta, direction}, {nullptr, nullptr}, region, true}, false, &nest};
  return rebuild(image, w);
}

// Starts a checked rebuild with an empty nest, which lives only for this call. The nested form
// deals with a null image.
mcatobj* offset_pointers_in_range_mcatobj(const mcatobj* image, image_move move, plmr* region, image_range range) {
  concepts_image_nest nest;
  nest.count = 0;
  return offset_pointers_nested_mcatobj(image, move, region, range, &nest);
}

// Entry for a rebuild already under way: the caller's nest is carried on, not reset, so the sets
// recorded in it stay known here.
mcatobj* offset_pointers_nested_mcatobj(const mcatobj* image, image_move move, plmr* region, image_range range,
                                        concepts_image_nest* nest) {
  if (!image) return nullptr;
  rebuild_work w{{move, range, region, true}, true, nest};
  return rebuild(image, w);
}
