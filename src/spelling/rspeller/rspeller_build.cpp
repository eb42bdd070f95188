// The rule speller made from one configuration line.
#include <stdlib.h>
#include <string.h>

#include "termlookup/classifier/classifier.h"
#include "termlookup/huf_hash_string/huf_hash_string.h"
#include "containers/hash/hash_string.h"
#include "memory/mem/mem.h"
#include "spelling/rspeller/rspeller.h"
#include "spelling/speller/speller.h"
#include "spelling/speller/speller_word_tkzo.h"
#include "spelling/speller/thread_speller.h"
#include "spelling/speller/user_dic.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/path/path.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"

namespace {

// The keys in the order an item is tested against them.
enum key : uint32_t {
  EXCLUDED_WORDS,
  BLACKLISTED_SUGG,
  USER_DIC,
  SIMPLE_FREQ,
  COMPOUND_FREQ,
  PREDEFINED,
  VARIATIONS,
  USER_VARIATIONS,
  USER_PHRASES,
  COMP_PREDEFINED,
  USER_SIMPLE_FREQ,
  USER_COMPOUND_FREQ,
  RESTRICT_WHITESPACE,
  HYPHENATED_WORDS,
  KEY_COUNT,
  MAIN_FILE = KEY_COUNT,  // the bare value
  VALUE_COUNT
};
constexpr const char* KEY_TEXT[KEY_COUNT] = {
    "EXCLUDED_WORDS=",  "BLACKLISTED_SUGG=",  "USER_DIC=",      "SIMPLE_FREQ=",
    "COMPOUND_FREQ=",   "PREDEFINED=",        "VARIATIONS=",    "USER_VARIATIONS=",
    "USER_PHRASES=",    "COMP_PREDEFINED=",   "USER_SIMPLE_FREQ=", "USER_COMPOUND_FREQ=",
    "RESTRICT_WHITESPACE_TO_COMPOUND=", "HYPHENATED_WORDS"};

bool blank(char c) { return c == ' ' || c == '\t'; }

// The values found on a line, null for an absent one.
struct line_values {
  d_string* v[VALUE_COUNT];
};

void free_values(line_values& lv) {
  for (d_string*& s : lv.v) {
    free_d_string(s);
    s = nullptr;
  }
}

// Stores n bytes of value under k (a later value replaces it); false when no memory.
bool set_value(line_values& lv, uint32_t k, const char* value, size_t n) {
  if (!lv.v[k] && !(lv.v[k] = new_d_string(n + 1))) return false;
  set_n_d_string(lv.v[k], value, n);
  return true;
}

// A classifier from a ".cl" file or a text file of "term,information" lines
// (multi-word terms joined by '/').
classifier* load_listed(const char* path) {
  if (strstr(path, ".cl")) return load_classifier(path);
  return scan_info_in_filename_for_string(path, '/', ',', 1);
}

// Puts c (one reference taken) in the slot, releasing what was there.
void take_member(classifier** slot, classifier* c) {
  if (*slot) release_classifier(*slot, (*slot)->owner);
  c->refcount++;
  *slot = c;
}

// The record around the main file.
rspeller* load_main(const char* path) {
  if (strstr(path, ".srs")) return get_mmap_rspeller_with_plmr(path);
  if (strstr(path, ".rs")) return load_rspeller(path);
  thread_speller* ts = load_thread_speller(path, 0);
  if (!ts) return nullptr;
  rspeller* rs = (rspeller*)alloc_zeroed_mem(sizeof(rspeller));
  if (!rs) {
    free_thread_speller(ts, ts->owner);
    return nullptr;
  }
  rs->encoding = 3;
  rs->speller = ts;
  ts->ref_count++;
  return rs;
}

// The user dictionary of the line: added to T's speller and its words accepted.
void add_user_words(thread_speller* t, const char* path, bool excluded_given) {
  FILE* f = open_stream(path, "r");
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "%s: cannot open file\n", path);
    return;
  }
  // A speller rebuilt over an image keeps its dictionary set in the image's
  // region, which cannot take another one: its words are accepted all the same.
  if (t->sp->owner != (uint32_t)-1) {
    uint32_t position = add_user_dic_speller(t->sp, f);
    if (position != 100000000) activate_user_dic_speller(t->sp, position);
  }
  close_file_cookies(f);
  if (excluded_given && t->accepted) {
    add_from_file_hash_string(t->accepted, path);
    return;
  }
  hash_string* words = build_membership_from_file_hash_string(path);
  if (!words) return;
  release_hash_string(t->accepted, t->accepted ? t->accepted->owner : 0);
  t->accepted = words;
}

// Applies the line's values other than the main file; false when a required
// classifier does not load.
bool apply_values(rspeller* rs, line_values& lv, uint32_t restrict_flag) {
  thread_speller* t = rs->speller;
  auto path = [&](uint32_t k) { return lv.v[k] ? (const char*)lv.v[k]->buf : nullptr; };
  classifier* c = nullptr;
  if (path(EXCLUDED_WORDS) && t) {
    hash_string* words = build_membership_from_file_hash_string(path(EXCLUDED_WORDS));
    if (words) {
      release_hash_string(t->accepted, t->accepted ? t->accepted->owner : 0);
      t->accepted = words;
    }
  }
  if (path(BLACKLISTED_SUGG) && (c = load_classifier(path(BLACKLISTED_SUGG)))) {
    take_member(&rs->blacklist, c);
    rs->has_blacklist = 1;
  }
  if (path(SIMPLE_FREQ) && (c = load_classifier(path(SIMPLE_FREQ)))) take_member(&rs->simple_freq, c);
  if (path(USER_SIMPLE_FREQ)) {
    set_verbose_huf_hash_string(0);
    if ((c = load_listed(path(USER_SIMPLE_FREQ)))) take_member(&rs->user_simple_freq, c);
  }
  if (path(COMPOUND_FREQ)) {
    set_verbose_huf_hash_string(0);
    if ((c = load_classifier(path(COMPOUND_FREQ)))) take_member(&rs->compound_freq, c);
  }
  if (path(USER_COMPOUND_FREQ) && (c = load_listed(path(USER_COMPOUND_FREQ))))
    take_member(&rs->user_compound_freq, c);
  rs->restrict_whitespace = restrict_flag;
  if (path(USER_DIC) && t && t->sp) add_user_words(t, path(USER_DIC), path(EXCLUDED_WORDS) != nullptr);
  if (path(VARIATIONS)) {
    if (!(c = load_classifier(path(VARIATIONS)))) return false;
    take_member(&rs->variations, c);
  }
  if (path(PREDEFINED)) {
    set_verbose_huf_hash_string(0);
    if (!t || !(c = load_listed(path(PREDEFINED)))) return false;
    take_member(&t->corrections, c);
  }
  if (path(COMP_PREDEFINED)) {
    set_verbose_huf_hash_string(0);
    if (!(c = load_listed(path(COMP_PREDEFINED)))) return false;
    take_member(&rs->comp_predefined, c);
  }
  return true;
}

}  // namespace

rspeller* load_from_line_rspeller(const char* line, const char* dir) {
  if (!line) return nullptr;
  const char* p = line;
  while (blank(*p)) p++;
  while (*p && *p != ':' && !blank(*p)) p++;  // the label: the query speller reads it itself
  while (blank(*p)) p++;
  if (*p != ':') {
    REPORT_ERROR(ERR_WARNING, "Ignoring invalid line in config file. %s", line);
    return nullptr;
  }
  p++;
  line_values lv = {};
  uint32_t restrict_flag = 0;
  bool ok = true;
  while (ok && *p) {
    while (blank(*p)) p++;
    uint32_t k = 0;
    while (k < KEY_COUNT && strncmp(p, KEY_TEXT[k], strlen(KEY_TEXT[k])) != 0) k++;
    const char* value = k < KEY_COUNT ? p + strlen(KEY_TEXT[k]) : p;
    const char* end = value;
    while (*end && *end != ',') end++;
    size_t n = (size_t)(end - value);
    if (k == RESTRICT_WHITESPACE) {
      // The whole value up to the comma: "10" is ten, not a one and a main file "0".
      restrict_flag = strtol(value, nullptr, 10) == 1 ? 1 : 0;
    } else if (k == HYPHENATED_WORDS) {
      keep_hyphen_speller_word_tkzo();
    } else if (k < KEY_COUNT) {
      ok = set_value(lv, k, value, n);
    } else if (n) {
      ok = set_value(lv, MAIN_FILE, value, n);
    }
    p = *end ? end + 1 : end;
  }
  if (ok && dir) {
    for (d_string* s : lv.v)
      if (s && !prepend_dir_path(s, dir)) ok = false;
  }
  rspeller* rs = ok && lv.v[MAIN_FILE] ? load_main(lv.v[MAIN_FILE]->buf) : nullptr;
  if (rs && !apply_values(rs, lv, restrict_flag)) {
    free_rspeller(rs, rs->owner);
    rs = nullptr;
  }
  free_values(lv);
  return rs;
}
