#include "crawler/normalize/nvlink_normalizer.h"

#include <string.h>

#include "encoding/chmap/chmap.h"
#include "encoding/chmap/chmap_convert.h"
#include "crawler/normalize/idna.h"
#include "crawler/document/nvdoc.h"
#include "containers/pool/scratch_pool.h"
#include "http/url/url_http.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/encoding/encoding.h"
#include "base/regex/regex.h"
#include "threads/sync/mutex_cond.h"
#include "threads/sync/rw_lock.h"

namespace {

const char BANNER[] = "************ NVLINK NORMALIZER ************\n";

// Replaces out with text where every group of re's current match is replaced
// by replacement. Groups are taken left to right; a group that did not take
// part, or that starts inside an earlier one, is passed over.
void replace_groups(d_string* out, regex* re, const char* text, uint64_t len, const char* replacement) {
  reset_d_string(out);
  set_len_d_string(out, 0);
  uint64_t at = 0;
  uint32_t groups = get_match_count_regex(re);
  for (uint32_t g = 1; g < groups; g++) {
    int32_t s = get_group_start_regex(re, (int32_t)g), e = get_group_end_regex(re, (int32_t)g);
    if (s < 0 || e < s || (uint64_t)s < at || (uint64_t)e > len) continue;
    append_bytes_d_string(out, text + at, (uint64_t)s - at);
    append_d_string(out, replacement);
    at = (uint64_t)e;
  }
  append_bytes_d_string(out, text + at, len - at);
}

// Applies the substitute rules to text (changed in place); whether any changed it.
bool substitute(nvlink_normalizer* norm, regex* re, d_string* text, d_string* next) {
  bool changed = false;
  for (uint64_t r = 0; r < norm->count; r++) {
    reset_match_regex(re, get_d_strings(nullptr, norm->patterns, (uint32_t)r));
    if (has_error_regex(re)) continue;
    const char* replacement = get_d_strings(nullptr, norm->replacements, (uint32_t)r);
    for (uint32_t k = 0; k < NVLINK_NORMALIZER_MAX_APPLICATIONS; k++) {
      if (text->len == 0 || text->len > 0x7FFFFFFF) break;
      if (set_pattern_regex(re, nullptr, text->buf, (int32_t)text->len) < 2) break;
      replace_groups(next, re, text->buf, text->len, replacement);
      if (next->len == text->len && memcmp(next->buf, text->buf, text->len) == 0) break;
      set_d_string(text, next->buf);
      changed = true;
    }
    clear_match_regex(re);
  }
  return changed;
}

}  // namespace

nvlink_normalizer* new_nvlink_normalizer(void) {
  nvlink_normalizer* n = (nvlink_normalizer*)alloc_zeroed_mem(sizeof(nvlink_normalizer));
  if (!n) return nullptr;
  n->patterns = new_d_strings(4);
  n->replacements = n->patterns ? new_d_strings(4) : nullptr;
  n->idna = n->replacements ? new_idna_context() : nullptr;
  n->lock = n->idna ? new_rw_lock() : nullptr;
  n->regexes = n->lock ? new_regex_pool() : nullptr;
  n->regex_guard = n->regexes ? new_mutex_cond() : nullptr;
  if (!n->regex_guard) {
    free_nvlink_normalizer(n);
    return nullptr;
  }
  return n;
}

void free_nvlink_normalizer(nvlink_normalizer* norm) {
  if (!norm) return;
  if (norm->patterns) free_d_strings(norm->patterns, 0);
  if (norm->replacements) free_d_strings(norm->replacements, 0);
  free_idna_context(norm->idna);
  if (norm->lock) free_rw_lock(norm->lock);
  if (norm->regexes) free_regex_pool(norm->regexes);
  if (norm->regex_guard) free_mutex_cond(norm->regex_guard);
  free_mem(norm);
}

int32_t add_substitute_rule_nvlink_normalizer(nvlink_normalizer* norm, const char* pattern, const char* replacement) {
  write_lock_rw_lock(norm->lock);
  uint32_t at = (uint32_t)norm->count;
  int32_t ok = set_d_strings(norm->patterns, at, pattern ? pattern : "") &&
               set_d_strings(norm->replacements, at, replacement ? replacement : "");
  if (ok) norm->count++;
  write_unlock_rw_lock(norm->lock);
  return ok;
}

int32_t load_chmap_nvlink_normalizer(nvlink_normalizer* norm, const char* path) {
  chmap* cm = load_chmap(path);
  write_lock_rw_lock(norm->lock);
  set_chmap_idna_context(norm->idna, cm);
  norm->cm = cm;
  write_unlock_rw_lock(norm->lock);
  return cm != nullptr;
}

chmap* get_chmap_nvlink_normalizer(nvlink_normalizer* norm) {
  read_lock_rw_lock(norm->lock);
  chmap* cm = norm->cm;
  read_unlock_rw_lock(norm->lock);
  return cm;
}

int32_t normalize_link_nvlink_normalizer(nvlink_normalizer* norm, nvlink* link, scratch_pool* sp) {
  scratch_pool* own = sp ? nullptr : new_scratch_pool();
  if (!sp) sp = own;
  if (!sp) return 1;
  read_lock_rw_lock(norm->lock);
  if (norm->count) {
    d_string* text = get_tmp_d_string(sp);
    d_string* next = text ? get_tmp_d_string(sp) : nullptr;
    lock_mutex_cond(norm->regex_guard);
    regex* re = next ? take_regex_pool(norm->regexes) : nullptr;
    unlock_mutex_cond(norm->regex_guard);
    if (re) {
      set_d_string(text, get_url_nvlink(link));
      if (substitute(norm, re, text, next)) set_url_nvlink(link, text->buf);
      lock_mutex_cond(norm->regex_guard);
      uint32_t held = norm->regexes->count;
      give_regex_pool(norm->regexes, re);
      if (norm->regexes->count == held) free_regex(re);
      unlock_mutex_cond(norm->regex_guard);
    }
    if (next) release_tmp_d_string(sp, next);
    if (text) release_tmp_d_string(sp, text);
  }
  normalize_url_components(link->url, norm->idna, link->encoding, sp);
  // A fragment names a place inside the page, not another page.
  if (link->url->fragment->len) set_fragment_url_http(link->url, "");
  if (norm->cm && link->encoding != ENCODING_UTF8) {
    d_string* converted = get_tmp_d_string(sp);
    if (converted && map_map_chmap(converted, link->text->buf, ENCODING_UTF8, link->encoding, norm->cm)) {
      set_d_string(link->text, converted->buf);
      link->encoding = ENCODING_UTF8;
    }
    if (converted) release_tmp_d_string(sp, converted);
  }
  sort_query_nvlink(link);
  read_unlock_rw_lock(norm->lock);
  if (own) release_scratch_pool(own, 0);
  return 1;
}

void dump_nvlink_normalizer(nvlink_normalizer* norm, FILE* out) {
  fputs(BANNER, out);
  read_lock_rw_lock(norm->lock);
  fprintf(out, "number of substitute rules = %lu\n", (unsigned long)norm->count);
  read_unlock_rw_lock(norm->lock);
  fputs(BANNER, out);
}
