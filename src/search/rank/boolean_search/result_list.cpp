/*
 * Holds search hits in parallel arrays indexed by hit number, with flags as rows of flag_width
 * bytes in one buffer. Adding either merges into the last hit or fills the next row. Range copies
 * move hits between lists and may change the target's row width. The feature set is merely pointed
 * to, so freeing a list leaves it alive.
 */
#include "search/rank/boolean_search/result_list.h"

#include <string.h>

#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"

namespace {

void free_arrays(qix_result_list* l) {
  free_mem(l->docs);
  free_mem(l->scores);
  free_mem(l->kept_scores);
  free_mem(l->proximity);
  free_mem(l->further1);
  free_mem(l->further2);
  free_mem(l->freshness);
  free_mem(l->matched);
  free_mem(l->feature_entries);
  if (l->flags) free_d_string(l->flags);
}

void set_flag(qix_result_list* l, uint32_t hit, uint32_t flag_index) {
  if (flag_index == RESULT_LIST_NO_FLAG || flag_index >= l->flag_width) return;
  // Hit 2 at width 4 with flag 1 lands on byte 9; the product is widened to 64 bits so that large
  // lists do not wrap.
  l->flags->buf[(uint64_t)hit * l->flag_width + flag_index] = '1';
}

}  // namespace

qix_result_list* new_qix_result_list(uint32_t capacity, uint32_t flag_width) {
  qix_result_list* l = (qix_result_list*)alloc_zeroed_mem(sizeof(qix_result_list));
  if (!l) return nullptr;
  // Capacity 0 still asks for one element, so a null can be read as lack of memory; the stored
  // capacity stays 0 and adds are refused.
  uint64_t n = capacity ? capacity : 1;
  l->capacity = capacity;
  l->flag_width = flag_width;
  l->docs = (uint32_t*)alloc_zeroed_mem(n * 4);
  l->scores = (float*)alloc_zeroed_mem(n * 4);
  l->kept_scores = (float*)alloc_zeroed_mem(n * 4);
  l->proximity = (float*)alloc_zeroed_mem(n * 4);
  l->further1 = (uint32_t*)alloc_zeroed_mem(n * 4);
  l->further2 = (uint32_t*)alloc_zeroed_mem(n * 4);
  l->freshness = (float*)alloc_zeroed_mem(n * 4);
  l->matched = (uint32_t*)alloc_zeroed_mem(n * 4);
  l->feature_entries = (uint32_t*)alloc_zeroed_mem(n * 4);
  l->flags = new_d_string((uint64_t)capacity * flag_width);
  if (!l->docs || !l->scores || !l->kept_scores || !l->proximity || !l->further1 || !l->further2 ||
      !l->freshness || !l->matched || !l->feature_entries || !l->flags) {
    free_arrays(l);
    free_mem(l);
    return nullptr;
  }
  return l;
}

void free_qix_result_list(qix_result_list* l) {
  if (!l) return;
  free_arrays(l);
  free_mem(l);
}

uint32_t add_qix_result_list(qix_result_list* l, uint32_t doc, float score, uint32_t matched,
                             uint32_t flag_index, const char* flag_text) {
  // Just the last hit is compared, so documents 7, 9, 7 make three hits. This runs before the
  // capacity check, so a full list still merges; flag_text is ignored on a merge.
  if (l->count && l->docs[l->count - 1] == doc) {
    uint32_t last = l->count - 1;
    l->scores[last] += score;
    l->matched[last] += matched;
    set_flag(l, last, flag_index);
    return 0;
  }
  // The list never grows: a hit past its capacity would land past every array.
  if (l->count >= l->capacity) return 0;
  uint32_t h = l->count;
  l->docs[h] = doc;
  l->scores[h] = score;
  l->matched[h] = matched;
  if (flag_text) {
    char* flags = l->flags->buf + (uint64_t)h * l->flag_width;
    for (uint32_t i = 0; i < l->flag_width; i++)
      if (flag_text[i] == '1') flags[i] = '1';
  }
  set_flag(l, h, flag_index);
  l->count++;
  return 1;
}

void copy_range_qix_result_list(qix_result_list* target, uint32_t target_start, const qix_result_list* source,
                                uint32_t source_start, uint32_t count) {
  // Limits are the capacities, not the counts. Starts below capacity also keep the subtractions
  // that follow from wrapping. The two ranges must not overlap, as memcpy moves them.
  if (source_start >= source->capacity || target_start >= target->capacity) return;
  if (count > source->capacity - source_start) count = source->capacity - source_start;
  if (count > target->capacity - target_start) count = target->capacity - target_start;
  if (!count) return;
  uint64_t bytes = (uint64_t)count * 4;
  memcpy(target->docs + target_start, source->docs + source_start, bytes);
  memcpy(target->scores + target_start, source->scores + source_start, bytes);
  memcpy(target->matched + target_start, source->matched + source_start, bytes);
  memcpy(target->feature_entries + target_start, source->feature_entries + source_start, bytes);
  // The target takes the source's flag width; its flag bytes must then hold
  // every hit at that width. Without memory for them the flags stay as they were.
  uint32_t width = source->flag_width;
  if (reserve_d_string(target->flags, (uint64_t)target->capacity * width + 1)) {
    target->flag_width = width;
    if (width)
      memcpy(target->flags->buf + (uint64_t)target_start * width,
             source->flags->buf + (uint64_t)source_start * width, (uint64_t)count * width);
  }
  // Grows by the number copied, wherever target_start lies: two hits copied to slot 1 of an empty
  // list give count 2.
  target->count += count;
  if (target->count > target->capacity) target->count = target->capacity;
}
