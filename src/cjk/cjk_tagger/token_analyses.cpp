#include "cjk/cjk_tagger/token_analyses.h"

#include <string.h>

#include <initializer_list>

#include "containers/hash/hash_string.h"
#include "memory/mem/mem.h"
#include "morphology/analyzers/mdic_analyzer.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstrings/d_strings.h"
#include "base/stream/stream.h"

namespace {

// Bounds of the store: the index never rehashes, so its chains stay short
// below the run bound; the lists' offsets are 32-bit.
constexpr uint32_t INDEX_HINT = 100000;
constexpr uint32_t MAX_RUNS = 100000;
constexpr uint32_t MAX_LIST_BYTES = 32u << 20;

// Entries of a one-application list beyond which it is made anew rather than
// cleared: clearing zeroes the list's whole offset table, and one token with
// very many analyses would make every later token pay for its table.
constexpr uint32_t ONE_LIST_ENTRIES = 64;

// Empties a one-application list, made anew when its table grew past the
// bound (cleared and kept when there is no memory for a new one).
void empty_one_list(d_strings** l) {
  if ((*l)->offsets->size > ONE_LIST_ENTRIES) {
    if (d_strings* fresh = new_d_strings(10)) {
      free_d_strings(*l, 0);
      *l = fresh;
      return;
    }
  }
  clear_d_strings(*l);
}

void start_afresh(token_analyses* t, uint64_t identity) {
  if (t->runs > 0 || t->roots->count > 0) {
    clear_hash_string(t->index);
    clear_d_strings(t->roots);
    clear_d_strings(t->tags);
  }
  t->runs = 0;
  t->identity = identity;
}

uint32_t count_slashes(const char* s) {
  uint32_t n = 0;
  for (; *s; s++)
    if (*s == '/') n++;
  return n;
}

}  // namespace

uint32_t preferred_analysis(const d_strings* roots, const d_strings* tags, uint32_t first, uint32_t count) {
  if (count == 0) return first;
  uint32_t best = first;
  uint32_t tb = count_slashes(get_d_strings(nullptr, tags, best));
  size_t lb = strlen(get_d_strings(nullptr, roots, best));
  for (uint32_t k = first + 1; k < first + count; k++) {
    const uint32_t tk = count_slashes(get_d_strings(nullptr, tags, k));
    const size_t lk = strlen(get_d_strings(nullptr, roots, k));
    if (tk < tb || (tk == tb && lk < lb)) {
      best = k;
      tb = tk;
      lb = lk;
    }
  }
  return best;
}

token_analyses* new_token_analyses(void) {
  token_analyses* t = (token_analyses*)alloc_zeroed_mem(sizeof(token_analyses));
  if (!t) return nullptr;
  t->index = new_hash_string(INDEX_HINT, 0);
  t->run_first = new_int_array(64);
  t->run_count = new_int_array(64);
  t->roots = new_d_strings(64);
  t->tags = new_d_strings(64);
  t->one_roots = new_d_strings(10);
  t->one_tags = new_d_strings(10);
  t->work = new_analyzer_work_mdic();
  t->run_preferred = new_int_array(64);
  if (!t->index || !t->run_first || !t->run_count || !t->roots || !t->tags || !t->one_roots || !t->one_tags ||
      !t->work || !t->run_preferred) {
    free_token_analyses(t);
    return nullptr;
  }
  return t;
}

void free_token_analyses(token_analyses* t) {
  if (!t) return;
  if (t->index) free_hash_string(t->index);
  if (t->run_first) free_array(t->run_first);
  if (t->run_count) free_array(t->run_count);
  if (t->run_preferred) free_array(t->run_preferred);
  for (d_strings* l : {t->roots, t->tags, t->one_roots, t->one_tags})
    if (l) free_d_strings(l, 0);
  free_analyzer_work_mdic(t->work);
  free_mem(t);
}

void begin_sentence_token_analyses(token_analyses* t, const mdic_analyzer* analyzer) {
  const uint64_t identity = analyzer ? identity_analyzer_mdic(analyzer) : 0;
  if (identity == 0 || identity != t->identity || t->runs >= MAX_RUNS || t->roots->bytes_used >= MAX_LIST_BYTES ||
      t->tags->bytes_used >= MAX_LIST_BYTES)
    start_afresh(t, identity);
}

token_run find_token_analyses(token_analyses* t, mdic_analyzer* analyzer, const char* text, bool* stored) {
  *stored = true;
  if (!analyzer) return {t->roots, t->tags, 0, 0, 0};
  // The index holds texts only for an analyzer with an identity (an empty
  // text is never found in it).
  const bool remember = t->identity != 0 && text[0] != 0;
  if (remember) {
    const uint32_t run = find_hash_string(text, t->index);
    if (run != QB_ABSENT)
      return {t->roots, t->tags, (uint32_t)get_int_array(t->run_first, run),
              (uint32_t)get_int_array(t->run_count, run), (uint32_t)get_int_array(t->run_preferred, run)};
  }
  empty_one_list(&t->one_roots);
  empty_one_list(&t->one_tags);
  const uint64_t failed_before = failed_allocations_mem();
  const uint32_t count = apply_with_work_analyzer_mdic(t->one_roots, t->one_tags, text, analyzer, t->work);
  // Analyses made while memory ran out may be short of some: they serve this
  // token this once and are not remembered.
  const bool whole = failed_allocations_mem() == failed_before;
  const uint32_t first = t->roots->count;
  bool ok = true;
  for (uint32_t k = 0; ok && k < count; k++)
    ok = append_d_strings(t->roots, get_d_strings(nullptr, t->one_roots, k)) != QB_ABSENT &&
         append_d_strings(t->tags, get_d_strings(nullptr, t->one_tags, k)) != QB_ABSENT;
  if (!ok) {
    // The lists may differ in length now: the store starts afresh, and the
    // runs it gave before are no longer valid.
    start_afresh(t, t->identity);
    *stored = false;
    return {t->one_roots, t->one_tags, 0, count, preferred_analysis(t->one_roots, t->one_tags, 0, count)};
  }
  // Worked out once per text remembered, not each time the text is met.
  const uint32_t preferred = preferred_analysis(t->roots, t->tags, first, count);
  if (remember && whole && set_int_array(t->run_first, t->runs, (int32_t)first) &&
      set_int_array(t->run_count, t->runs, (int32_t)count) &&
      set_int_array(t->run_preferred, t->runs, (int32_t)preferred)) {
    const uint32_t before = t->index->count;
    if (set_hash_string(t->index, text, t->runs) > before) t->runs++;
  }
  return {t->roots, t->tags, first, count, preferred};
}
