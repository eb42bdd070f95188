/*
 * Stores what one tagging or chunking call finds, as parallel columns in which index i of every
 * item column describes item i. A result is one of two record types, both starting with the
 * variant word; functions taking void* read that word to choose the type. After creation, each
 * round resets the result and then appends through the add functions, which write at the current
 * count and raise it, and the getters read by index. Items and chunks have separate counts but
 * share the starts and ends columns, so adding chunks overwrites item positions from index 0 up.
 */
#include <string.h>

#include <initializer_list>

#include "cjk/cjk_tagger/cjk_tagger.h"
#include "cjk/cjk_tagger/cjk_tagger_ops.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {

constexpr uint32_t INITIAL = 10;

// These ranges must agree with the layout letters in the dispatch table. Variant 1 is layout A,
// which uses the same record type as B but leaves the chunk columns null.
bool is_layout_c(uint32_t v) { return v == 2 || v == 7; }
bool is_layout_b(uint32_t v) { return v >= 3 && v <= 6; }
bool known(uint32_t v) { return v >= 1 && v <= 7; }

// Accepts null because a result whose creation failed partway is freed through the same path.
void drop_array(int_array* a) {
  if (a) free_array(a);
}
void drop_list(d_strings* l) {
  if (l) free_d_strings(l, 0);
}

// The bytes before the first '.' of tag.
void cut_at_dot(d_string* out, const char* tag) {
  // "N.x" gives "N", a tag without a dot is taken whole, and one that starts with a dot gives an
  // empty string.
  const char* dot = strchr(tag, '.');
  if (dot)
    set_n_d_string(out, tag, (uint64_t)(dot - tag));
  else
    set_d_string(out, tag);
}

}  // namespace

// Returns null for variant 0, for a variant above 7 and when memory runs out.
void* new_cjk_tagger_result(uint32_t variant) {
  if (!known(variant)) return nullptr;
  if (is_layout_c(variant)) {
    cjk_tagger_result_c* r = (cjk_tagger_result_c*)alloc_zeroed_mem(sizeof(cjk_tagger_result_c));
    if (!r) return nullptr;
    // Set before any column is created: free_cjk_tagger_result reads it to pick the record type if
    // a later allocation fails.
    r->variant = variant;
    r->text = new_d_string(INITIAL);
    r->starts = new_int_array(INITIAL);
    r->ends = new_int_array(INITIAL);
    r->chunk_first = new_int_array(INITIAL);
    r->chunk_last = new_int_array(INITIAL);
    r->chunk_texts = new_d_strings(INITIAL);
    r->chunk_roots = new_d_strings(INITIAL);
    r->tags = new_d_strings(INITIAL);
    r->roots = new_d_strings(INITIAL);
    r->words = new_d_strings(INITIAL);
    // All columns are tried first and tested together; those that were created are released by the
    // free call, and the zeroed or failed ones are null.
    if (!r->text || !r->starts || !r->ends || !r->chunk_first || !r->chunk_last || !r->chunk_texts ||
        !r->chunk_roots || !r->tags || !r->roots || !r->words) {
      free_cjk_tagger_result(r);
      return nullptr;
    }
    return r;
  }
  cjk_tagger_result* r = (cjk_tagger_result*)alloc_zeroed_mem(sizeof(cjk_tagger_result));
  if (!r) return nullptr;
  r->variant = variant;
  r->text = new_d_string(INITIAL);
  r->starts = new_int_array(INITIAL);
  r->ends = new_int_array(INITIAL);
  r->tags = new_d_strings(INITIAL);
  r->roots = new_d_strings(INITIAL);
  r->words = new_d_strings(INITIAL);
  bool ok = r->text && r->starts && r->ends && r->tags && r->roots && r->words;
  // Only layout B gets chunk columns in this record. They are skipped if an earlier column failed,
  // since everything is then released anyway.
  if (ok && is_layout_b(variant)) {
    r->chunk_first = new_int_array(INITIAL);
    r->chunk_last = new_int_array(INITIAL);
    r->chunk_texts = new_d_strings(INITIAL);
    r->chunk_roots = new_d_strings(INITIAL);
    ok = r->chunk_first && r->chunk_last && r->chunk_texts && r->chunk_roots;
  }
  if (!ok) {
    free_cjk_tagger_result(r);
    return nullptr;
  }
  return r;
}

// Empties the columns but keeps them allocated for the next text. The work of a layout-B result is
// left alone too, as it serves several tagging calls.
void reset_cjk_tagger_result(void* result) {
  if (!result) return;
  uint32_t v = *(const uint32_t*)result;
  // A result with an unknown variant is left as it is, because its record type cannot be told.
  if (!known(v)) return;
  // For variants 1, 3 and 7 the text is not cleared here and keeps its earlier content.
  bool clear_text = v == 2 || v == 4 || v == 5 || v == 6;
  if (is_layout_c(v)) {
    cjk_tagger_result_c* r = (cjk_tagger_result_c*)result;
    r->item_count = 0;
    r->chunk_count = 0;
    if (clear_text) clear_d_string(r->text);
    for (int_array* a : {r->starts, r->ends, r->chunk_first, r->chunk_last}) clear_int_array(a);
    for (d_strings* l : {r->chunk_texts, r->chunk_roots, r->tags, r->roots, r->words}) clear_d_strings(l);
    return;
  }
  cjk_tagger_result* r = (cjk_tagger_result*)result;
  r->item_count = 0;
  r->chunk_count = 0;
  if (clear_text) clear_d_string(r->text);
  clear_int_array(r->starts);
  clear_int_array(r->ends);
  for (d_strings* l : {r->tags, r->roots, r->words}) clear_d_strings(l);
  // Layout A has null chunk columns, which must not reach the clear functions.
  if (is_layout_b(v)) {
    clear_int_array(r->chunk_first);
    clear_int_array(r->chunk_last);
    clear_d_strings(r->chunk_texts);
    clear_d_strings(r->chunk_roots);
  }
}

// Also takes half-built results, so each column is tested for null. The caller's pointer is dead
// afterwards.
void free_cjk_tagger_result(void* result) {
  if (!result) return;
  uint32_t v = *(const uint32_t*)result;
  if (is_layout_c(v)) {
    cjk_tagger_result_c* r = (cjk_tagger_result_c*)result;
    if (r->text) free_d_string(r->text);
    for (int_array* a : {r->starts, r->ends, r->chunk_first, r->chunk_last}) drop_array(a);
    for (d_strings* l : {r->chunk_texts, r->chunk_roots, r->tags, r->roots, r->words}) drop_list(l);
  } else {
    cjk_tagger_result* r = (cjk_tagger_result*)result;
    if (r->text) free_d_string(r->text);
    for (int_array* a : {r->starts, r->ends, r->chunk_first, r->chunk_last}) drop_array(a);
    for (d_strings* l : {r->tags, r->roots, r->words, r->chunk_texts, r->chunk_roots}) drop_list(l);
    // Only this record type has work; layout C has no such field to release.
    free_tagging_work_cjk(r->work);
  }
  free_mem(result);
}

uint32_t get_count_cjk_tagger_result(const void* result) {
  if (!result) return 0;
  uint32_t v = *(const uint32_t*)result;
  // The count is 0 for an unknown variant, so loops over the items simply do not run.
  if (!known(v)) return 0;
  return is_layout_c(v) ? ((const cjk_tagger_result_c*)result)->item_count
                        : ((const cjk_tagger_result*)result)->item_count;
}

// i is not compared with item_count here; callers keep it below the count. A null result or an
// unknown variant gives QB_ABSENT.
uint32_t get_start_cjk_tagger_result(const void* result, uint32_t i) {
  uint32_t v = result ? *(const uint32_t*)result : 0;
  if (!known(v)) return QB_ABSENT;
  const int_array* a = is_layout_c(v) ? ((const cjk_tagger_result_c*)result)->starts
                                      : ((const cjk_tagger_result*)result)->starts;
  return (uint32_t)get_int_array(a, i);
}

// For morphemes located inside a token the end is that of the last byte, not one past it: a 2-byte
// word at 10 ends at 11.
uint32_t get_end_cjk_tagger_result(const void* result, uint32_t i) {
  uint32_t v = result ? *(const uint32_t*)result : 0;
  if (!known(v)) return QB_ABSENT;
  const int_array* a = is_layout_c(v) ? ((const cjk_tagger_result_c*)result)->ends
                                      : ((const cjk_tagger_result*)result)->ends;
  return (uint32_t)get_int_array(a, i);
}

namespace {

// Column column (0 tags, 1 roots, 2 words) of a result of a known variant; null otherwise.
const d_strings* item_list(const void* result, int column) {
  // Null is mapped to variant 0, which known refuses, so one test covers both cases.
  uint32_t v = result ? *(const uint32_t*)result : 0;
  if (!known(v)) return nullptr;
  if (is_layout_c(v)) {
    const cjk_tagger_result_c* r = (const cjk_tagger_result_c*)result;
    return column == 0 ? r->tags : column == 1 ? r->roots : r->words;
  }
  const cjk_tagger_result* r = (const cjk_tagger_result*)result;
  return column == 0 ? r->tags : column == 1 ? r->roots : r->words;
}

// Chunk texts (0) or roots (1) of layouts B and C, variants 3 to 7.
const d_strings* chunk_list(const void* result, int column) {
  uint32_t v = result ? *(const uint32_t*)result : 0;
  // Variant 1 is turned away because its record has no chunk columns.
  if (v < 3 || v > 7) return nullptr;
  if (is_layout_c(v)) {
    const cjk_tagger_result_c* r = (const cjk_tagger_result_c*)result;
    return column == 0 ? r->chunk_texts : r->chunk_roots;
  }
  const cjk_tagger_result* r = (const cjk_tagger_result*)result;
  return column == 0 ? r->chunk_texts : r->chunk_roots;
}

// Passes a refused list on as null, so the getters below return null, not an empty string, for a
// null result or an unknown variant.
const char* entry(const d_strings* l, uint32_t i) { return l ? get_d_strings(nullptr, l, i) : nullptr; }

}  // namespace

// The column numbers here must match the ones item_list tests. The same holds for chunk_list and
// the two chunk getters.
const char* get_tag_cjk_tagger_result(const void* result, uint32_t i) { return entry(item_list(result, 0), i); }
const char* get_root_cjk_tagger_result(const void* result, uint32_t i) { return entry(item_list(result, 1), i); }
const char* get_word_cjk_tagger_result(const void* result, uint32_t i) { return entry(item_list(result, 2), i); }
const char* get_chunk_cjk_tagger_result(const void* result, uint32_t i) { return entry(chunk_list(result, 0), i); }
const char* get_chunk_roots_cjk_tagger_result(const void* result, uint32_t i) {
  return entry(chunk_list(result, 1), i);
}

void add_item_cjk_tagger_result(cjk_tagger_result* r, uint32_t start, uint32_t end, const char* tag,
                                const char* root, const char* word) {
  // One index is used for all five columns and the count is raised last, which keeps the columns
  // in step.
  uint32_t k = r->item_count;
  set_int_array(r->starts, k, (int32_t)start);
  set_int_array(r->ends, k, (int32_t)end);
  set_d_strings(r->tags, k, tag);
  set_d_strings(r->roots, k, root);
  set_d_strings(r->words, k, word);
  r->item_count++;
}

// Stores only the part of the tag before its first dot; root and word pass through unchanged.
void add_morpheme_cjk_tagger_result(cjk_tagger_result* r, uint32_t start, uint32_t end, const char* tag,
                                    const char* root, const char* word) {
  const char* dot = strchr(tag, '.');
  if (!dot) {
    add_item_cjk_tagger_result(r, start, end, tag, root, word);
    return;
  }
  // Most tags are short: their head is cut on the stack, a long one in a string.
  const size_t n = (size_t)(dot - tag);
  char head[64];
  // The limit leaves room for the ending zero: a head of 63 bytes fits, with the zero at head[63],
  // and one of 64 bytes goes to the string below.
  if (n < sizeof head) {
    memcpy(head, tag, n);
    head[n] = 0;
    add_item_cjk_tagger_result(r, start, end, head, root, word);
    return;
  }
  d_string* cut = new_d_string(n);
  // Without memory the item is left out and the count stays as it was.
  if (!cut) return;
  cut_at_dot(cut, tag);
  add_item_cjk_tagger_result(r, start, end, cut->buf, root, word);
  free_d_string(cut);
}

void add_located_morpheme_cjk_tagger_result(cjk_tagger_result* r, uint32_t token_start, uint32_t token_end,
                                            const char* token, const char* tag, const char* root,
                                            const char* word) {
  // The token's own range is the fallback, used when the word is empty or does not occur in the
  // token.
  uint32_t start = token_start, end = token_end;
  size_t len = strlen(word);
  // strstr finds an empty word at once, which would give an end one before the start, so the
  // length is tested first.
  const char* at = len ? strstr(token, word) : nullptr;
  if (at) {
    start = token_start + (uint32_t)(at - token);
    end = start + (uint32_t)len - 1;
    if (r->item_count > 0) {
      uint32_t previous_end = (uint32_t)get_int_array(r->ends, r->item_count - 1);
      // Moves a repeated word past the item before it. Take token "abcab" at 10 with "c" just
      // added at 12: "ab" is first found at 10, but 12 > 10, so the search goes on and finds it at
      // 13 to 14, where the loop ends. A previous item from an earlier token ends before this one
      // and changes nothing.
      while (previous_end > start) {
        // Starting one byte further on makes each round advance, so the loop must end.
        const char* further = strstr(at + 1, word);
        if (!further) {
          // The last place found is kept and the item is still added, so the item count does not
          // depend on this error.
          REPORT_ERROR(ERR_ERROR, "can't find the term");
          break;
        }
        at = further;
        start = token_start + (uint32_t)(at - token);
        end = start + (uint32_t)len - 1;
      }
    }
  }
  add_morpheme_cjk_tagger_result(r, start, end, tag, root, word);
}

// With five items and two chunks, entries 0 and 1 of starts and ends then hold chunk positions,
// while 2 to 4 still belong to items. Item positions needed later must therefore be read before
// the chunks are added.
void add_chunk_cjk_tagger_result(cjk_tagger_result* r, const char* text, const char* roots, uint32_t start,
                                 uint32_t end, uint32_t first, uint32_t last) {
  uint32_t k = r->chunk_count;
  set_int_array(r->starts, k, (int32_t)start);
  set_int_array(r->ends, k, (int32_t)end);
  set_int_array(r->chunk_first, k, (int32_t)first);
  set_int_array(r->chunk_last, k, (int32_t)last);
  set_d_strings(r->chunk_texts, k, text);
  set_d_strings(r->chunk_roots, k, roots);
  r->chunk_count++;
}

// Needs its own version because the other record type has its fields elsewhere; a pointer to one
// must not be cast to the other. The tag is stored as given, without cutting at a dot.
void add_item_c_cjk_tagger_result(cjk_tagger_result_c* r, uint32_t start, uint32_t end, const char* tag,
                                  const char* root, const char* word) {
  uint32_t k = r->item_count;
  set_int_array(r->starts, k, (int32_t)start);
  set_int_array(r->ends, k, (int32_t)end);
  set_d_strings(r->tags, k, tag);
  set_d_strings(r->roots, k, root);
  set_d_strings(r->words, k, word);
  r->item_count++;
}

// Shares starts and ends with the items just as the other record does, so here too item positions
// must be read first.
void add_chunk_c_cjk_tagger_result(cjk_tagger_result_c* r, const char* text, const char* roots, uint32_t start,
                                   uint32_t end, uint32_t first, uint32_t last) {
  // Counts chunks apart from items: the first chunk goes to index 0 however many items there are.
  uint32_t k = r->chunk_count;
  set_int_array(r->starts, k, (int32_t)start);
  set_int_array(r->ends, k, (int32_t)end);
  set_int_array(r->chunk_first, k, (int32_t)first);
  set_int_array(r->chunk_last, k, (int32_t)last);
  set_d_strings(r->chunk_texts, k, text);
  set_d_strings(r->chunk_roots, k, roots);
  r->chunk_count++;
}
