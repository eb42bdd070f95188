// The query speller's text configuration and its release.
#include "spelling/query_speller/query_speller.h"

#include <string.h>

#include "encoding/chmap/chmap.h"
#include "termlookup/classifier/classifier.h"
#include "termlookup/huf_hash_string/huf_hash_string.h"
#include "containers/hash/hash_string.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "spelling/query_speller/query_speller_context.h"
#include "spelling/rspeller/rspeller.h"
#include "spelling/speller/multi_speller.h"
#include "spelling/speller/speller.h"
#include "spelling/speller/thread_speller.h"
#include "spelling/speller/user_dic.h"
#include "spelling/thsrs_speller/thsrs_speller.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/file/file_info.h"
#include "base/load/load.h"
#include "base/path/path.h"
#include "base/runtime/wrappers.h"
#include "tokenizers/case/case_semantic.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/unicode_db/case_mapping.h"

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

// The keys of a speller line, in the order an item is tested against them.
enum key : uint32_t { EXCLUDED_WORDS, USER_DIC, PREDEFINED, VARIATIONS, USER_VARIATIONS, USER_PHRASES, KEY_COUNT };
constexpr const char* KEY_TEXT[KEY_COUNT] = {"EXCLUDED_WORDS=", "USER_DIC=",        "PREDEFINED=",
                                             "VARIATIONS=",     "USER_VARIATIONS=", "USER_PHRASES="};
constexpr uint32_t MAIN_FILE = KEY_COUNT;

// Everything one configuration read holds.
struct config_read {
  query_speller* qs;
  d_string* dir;        // the configuration's directory with its separator, or null
  d_string* name;       // the line's name
  d_string* values[KEY_COUNT + 1];
  bool main_loaded;     // some line gave a main dictionary
  bool stop;
  bool quiet_stop;      // a stop after which the missing dictionary goes unmentioned
};

// The name of a line: from its first non-blank byte up to the first ':'
// (exclusive; blanks before it belong to the name), or to the end. Returns
// the ':' position or null.
const char* line_name(d_string* name, const char* line) {
  while (blank(*line)) line++;
  const char* colon = strchr(line, ':');
  size_t n = colon ? (size_t)(colon - line) : strlen(line);
  set_n_d_string(name, line, n);
  return colon;
}

// Puts one BINDATA, CHMAP or CASE_MAPPING value's path into out.
const char* value_after(const char* line, size_t key_length) {
  const char* p = line + key_length;
  while (blank(*p)) p++;
  return p;
}

void replace_chmap(query_speller* qs, chmap* cm) {
  if (qs->map) release_chmap(qs->map, qs->map->owner);
  cm->ref_count++;
  qs->map = cm;
}

void replace_case_mapping(query_speller* qs, case_mapping* m) {
  if (qs->case_map) release_case_mapping(qs->case_map, qs->case_map->owner);
  m->ref_count++;
  qs->case_map = m;
}

// The user dictionary of a speller line: added to the bundle's speller and its
// words accepted.
void add_user_words(thread_speller* t, const char* path, bool excluded_given) {
  FILE* f = open_stream(path, "rb");
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "%s: cannot open file\n", path);
    return;
  }
  // A speller rebuilt over an image keeps its dictionary set in the image's
  // region, which cannot take another one: its words are accepted all the same.
  if (t->sp->owner != (uint32_t)-1) {
    uint32_t position = add_user_dic_speller(t->sp, f);
    if (position != QB_ABSENT) activate_user_dic_speller(t->sp, position);
  }
  close_file_cookies(f);
  if (excluded_given && t->accepted) {
    add_from_file_hash_string(t->accepted, path);
    return;
  }
  hash_string* words = build_membership_from_file_hash_string(path);
  if (!words) return;
  if (t->accepted) release_hash_string(t->accepted, t->accepted->owner);
  t->accepted = words;
}

// A corrections classifier from a ".cl" file or a text file of
// "term,information" lines (multi-word terms joined by '/').
classifier* load_listed(const char* path) {
  set_verbose_huf_hash_string(0);
  if (strstr(path, ".cl")) return load_classifier(path);
  return scan_info_in_filename_for_string(path, '/', ',', 1);
}

void release_config_qs(config_read& r) {
  free_query_speller(r.qs, (int32_t)r.qs->owner);
  r.qs = nullptr;
}

// Appends the rule speller under the line's name.
bool add_rspeller(query_speller* qs, const char* name, rspeller* rs) {
  if (!qs->rspeller_names) {
    qs->rspeller_names = new_hash_string(100, 0);
    if (!qs->rspeller_names) return false;
  }
  // A names table rebuilt over an image is lookup-only.
  if (qs->rspeller_names->owner == -1) return false;
  uint32_t r = qs->rspeller_count;
  uint64_t bytes = (uint64_t)(r + 1) * sizeof(rspeller*);
  rspeller** grown;
  if (qs->owner == (uint32_t)-1) {
    // The array of a mapped query speller lives in its region: a larger copy joins it there.
    if (!qs->region) return false;
    grown = (rspeller**)plmr_alloc(qs->region, (uint32_t)bytes);
    if (grown && r) memcpy(grown, qs->rspellers, r * sizeof(rspeller*));
  } else {
    grown = (rspeller**)realloc_mem(qs->rspellers, bytes);
  }
  if (!grown) return false;
  qs->rspellers = grown;
  set_hash_string(qs->rspeller_names, name, r);
  if (find_hash_string(name, qs->rspeller_names) != r) return false;
  rs->ref_count++;
  qs->rspellers[r] = rs;
  qs->rspeller_count = r + 1;
  qs->rspellers_in_use = qs->rspeller_names_in_use = 1;
  return true;
}

void rule_speller_line(config_read& r, const char* line) {
  if (!r.qs) {
    report_error_text(ERR_ERROR, "Missing BINDATA\n");
    r.stop = r.quiet_stop = true;
    return;
  }
  rspeller* rs = load_from_line_rspeller(line, r.dir ? r.dir->buf : nullptr);
  if (!rs) {
    r.stop = true;
    return;
  }
  r.main_loaded = true;
  line_name(r.name, line);
  if (!add_rspeller(r.qs, r.name->buf, rs)) {
    free_rspeller(rs, rs->owner);
    r.stop = true;
  }
}

// Reads the items of a speller line after its ':' into the values; false when no memory.
bool speller_line_values(config_read& r, const char* p) {
  for (d_string* v : r.values) clear_d_string(v);
  while (*p) {
    while (blank(*p)) p++;
    uint32_t k = 0;
    while (k < KEY_COUNT && strncmp(p, KEY_TEXT[k], strlen(KEY_TEXT[k])) != 0) k++;
    const char* value = k < KEY_COUNT ? p + strlen(KEY_TEXT[k]) : p;
    const char* end = value;
    while (*end && *end != ',') end++;
    size_t n = (size_t)(end - value);
    if (k < KEY_COUNT || n) {
      set_n_d_string(r.values[k], value, n);
      if (r.values[k]->len != n) return false;
    }
    p = *end ? end + 1 : end;
  }
  if (r.dir)
    for (d_string* v : r.values)
      if (v->len) prepend_dir_path(v, r.dir->buf);
  return true;
}

// The thesaurus speller of VARIATIONS= with its user additions attached to t;
// false (reading stops) when a user addition fails. *fatal when the
// thesaurus speller itself cannot be read.
bool attach_variations(config_read& r, thread_speller* t, bool* fatal) {
  thsrs_speller* ts = load_thsrs_speller(r.values[VARIATIONS]->buf);
  if (!ts) {
    *fatal = true;
    return false;
  }
  if ((r.values[USER_VARIATIONS]->len && !add_user_thsrs_thsrs_speller(ts, r.values[USER_VARIATIONS]->buf)) ||
      (r.values[USER_PHRASES]->len && !add_user_phrases_thsrs_speller(ts, r.values[USER_PHRASES]->buf))) {
    free_thsrs_speller(ts, ts->owner);
    return false;
  }
  if (t->ts) free_thsrs_speller(t->ts, t->ts->owner);
  ts->ref_count++;
  t->ts = ts;
  if (ts->user_phrases && t->sp) {
    if (t->sp->context_classifier) release_classifier(t->sp->context_classifier, t->sp->context_classifier->owner);
    ts->user_phrases->refcount++;
    t->sp->context_classifier = ts->user_phrases;
  }
  return true;
}

void speller_line(config_read& r, const char* line) {
  const char* colon = line_name(r.name, line);
  if (!colon) {
    REPORT_ERROR(ERR_WARNING, "Ignoring invalid line in config file: %s", line);
    return;
  }
  if (!speller_line_values(r, colon + 1)) {
    r.stop = r.quiet_stop = true;
    return;
  }
  if (!r.values[MAIN_FILE]->len) return;
  d_string** v = r.values;
  thread_speller* t = load_thread_speller(v[MAIN_FILE]->buf, 0);
  if (!t) {
    if (r.qs) release_config_qs(r);
    r.stop = r.quiet_stop = true;
    return;
  }
  bool keep = true, fatal = false;
  if (v[EXCLUDED_WORDS]->len) {
    hash_string* words = build_membership_from_file_hash_string(v[EXCLUDED_WORDS]->buf);
    if (words) {
      if (t->accepted) release_hash_string(t->accepted, t->accepted->owner);
      t->accepted = words;
    }
  }
  if (v[USER_DIC]->len && t->sp) add_user_words(t, v[USER_DIC]->buf, v[EXCLUDED_WORDS]->len != 0);
  if (v[VARIATIONS]->len) keep = attach_variations(r, t, &fatal);
  if (keep && v[PREDEFINED]->len) {
    classifier* c = load_listed(v[PREDEFINED]->buf);
    if (c) {
      if (t->corrections) release_classifier(t->corrections, t->corrections->owner);
      c->refcount++;
      t->corrections = c;
    } else {
      keep = false;
      fatal = true;
    }
  }
  if (keep && !r.qs) report_error_text(ERR_ERROR, "Missing BINDATA\n");
  // A query speller whose stored form or image holds no multi speller gets an
  // empty one for its speller lines.
  if (keep && r.qs && !r.qs->multi && (r.qs->multi = new_multi_speller())) r.qs->multi->ref_count++;
  if (keep && r.qs && add_language_multi_speller(r.qs->multi, r.name->buf, t)) {
    r.qs->speller_lines_in_use = 1;
    r.main_loaded = true;
    return;  // the multi speller holds the bundle now
  }
  free_thread_speller(t, t->owner);
  if (fatal && r.qs) release_config_qs(r);
  if (!keep || !r.qs) r.stop = r.quiet_stop = true;
}

void bindata_line(config_read& r, d_string* path) {
  if (r.qs) release_config_qs(r);
  if (r.dir) prepend_dir_path(path, r.dir->buf);
  r.qs = strstr(path->buf, ".sqs") ? get_mmap_query_speller_with_plmr(path->buf) : load_query_speller(path->buf);
}

void read_config(config_read& r, FILE* f) {
  d_string* line = new_d_string(256);
  d_string* path = new_d_string(256);
  if (!line || !path) {
    free_d_string(line);
    free_d_string(path);
    return;
  }
  while (!r.stop && read_line_d_string(line, f)) {
    const char* s = line->buf;
    if (!*s || *s == '#') continue;
    if (!strncmp(s, "BINDATA=", 8)) {
      set_d_string(path, value_after(s, 8));
      bindata_line(r, path);
    } else if (!strncmp(s, "CHMAP=", 6)) {
      if (!r.qs) break;
      set_d_string(path, value_after(s, 6));
      if (r.dir) prepend_dir_path(path, r.dir->buf);
      if (chmap* cm = load_chmap(path->buf)) replace_chmap(r.qs, cm);
    } else if (!strncmp(s, "CASE_MAPPING=", 13)) {
      if (!r.qs) break;
      set_d_string(path, value_after(s, 13));
      if (r.dir) prepend_dir_path(path, r.dir->buf);
      if (case_mapping* m = load_case_mapping(path->buf)) replace_case_mapping(r.qs, m);
    } else if (strstr(s, ".rs") || strstr(s, ".srs")) {
      rule_speller_line(r, s);
    } else {
      speller_line(r, s);
    }
  }
  free_d_string(line);
  free_d_string(path);
}

}  // namespace

query_speller* load_txt_query_speller(const char* path) {
  FILE* f = path ? open_stream(path, "r") : nullptr;
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "%s: cannot open file\n", path ? path : "");
    return nullptr;
  }
  config_read r = {};
  bool ok = (r.name = new_d_string(64)) != nullptr;
  for (d_string*& v : r.values) ok = ok && (v = new_d_string(64)) != nullptr;
  if (ok && (strchr(path, '/') || strchr(path, '\\'))) {
    r.dir = new_d_string(64);
    ok = r.dir && get_dirname_path(r.dir, path);
  }
  uint64_t failed = failed_allocations_mem();
  if (ok) {
    read_config(r, f);
    if (!r.main_loaded && !r.quiet_stop) report_error_text(ERR_WARNING, "No main dictionary loaded");
  }
  // A line that lost an allocation stopped the reading or left its member
  // out: a query speller missing part of its configuration is not given.
  if (r.qs && (!ok || failed_allocations_mem() != failed)) release_config_qs(r);
  close_file_cookies(f);
  free_d_string(r.name);
  free_d_string(r.dir);
  for (d_string* v : r.values) free_d_string(v);
  return r.qs;
}

// ---- release

namespace {

// A bundle rebuilt over an image keeps its records in its region; what a
// configuration line put into it was made on the heap and goes here, before
// the multi speller releases the bundle.
void release_line_members(multi_speller* ms) {
  if (!ms || !ms->secondary) return;
  for (uint32_t i = 0; i < ms->n; i++) {
    thread_speller* t = ms->secondary[i];
    if (!t || t->owner != (uint32_t)-1 || t->ref_count >= 2) continue;
    if (t->accepted && t->accepted->owner == 0) {
      release_hash_string(t->accepted, 0);
      t->accepted = nullptr;
    }
    if (t->corrections && t->corrections->owner == 0) {
      release_classifier(t->corrections, 0);
      t->corrections = nullptr;
    }
    if (t->ts && t->ts->owner == 0) {
      free_thsrs_speller(t->ts, 0);
      t->ts = nullptr;
    }
    speller* sp = t->sp;
    if (sp && sp->owner == (uint32_t)-1 && sp->context_classifier && sp->context_classifier->owner == 0) {
      release_classifier(sp->context_classifier, 0);
      sp->context_classifier = nullptr;
    }
  }
}

// What the rebuild of an image made outside its region: its members' own work objects.
void release_rebuilt_members(query_speller* qs) {
  for (uint32_t i = 0; qs->special && i < qs->special_count; i++) {
    if (qs->special[i]) free_thread_speller(qs->special[i], (uint32_t)-1);
    if (qs->first_triggers) release_fso_for_owner(qs->first_triggers[i], 0);
    if (qs->next_triggers) release_fso_for_owner(qs->next_triggers[i], 0);
  }
  if (qs->multi) free_multi_speller(qs->multi, qs->multi->owner);
  if (qs->cases && qs->cases->owner != (uint32_t)-1) free_case_semantic(qs->cases, qs->cases->owner);
  if (qs->default_context) free_query_speller_context(qs->default_context, -1);
  if (qs->rspeller_names) release_hash_string(qs->rspeller_names, qs->rspeller_names->owner);
  for (uint32_t i = 0; qs->rspellers && i < qs->rspeller_count; i++)
    if (qs->rspellers[i]) free_rspeller(qs->rspellers[i], qs->rspellers[i]->owner);
  if (qs->map) release_chmap(qs->map, qs->map->owner);
  if (qs->case_map) release_case_mapping(qs->case_map, qs->case_map->owner);
}

}  // namespace

void free_query_speller(query_speller* qs, int32_t owner) {
  if (!qs) return;
  if ((uint32_t)owner != qs->owner && qs->owner != (uint32_t)-1) return;
  if (qs->ref_count >= 2) {
    qs->ref_count--;
    return;
  }
  if (qs->owner == (uint32_t)-1) {
    // Rebuilt: nothing of the region is freed piece by piece.
    void* mapping = qs->mapping;
    uint64_t size = qs->mapped_size;
    plmr* region = qs->region;
    release_rebuilt_members(qs);
    if (region) free_plmr(region);
    if (mapping) munmap_mem(mapping, size);
    return;
  }
  for (uint32_t i = 0; i < qs->special_count; i++) {
    if (qs->special && qs->special[i]) free_thread_speller(qs->special[i], qs->special[i]->owner);
    if (qs->first_triggers) release_or_destroy_fso(qs->first_triggers[i]);
    if (qs->next_triggers) release_or_destroy_fso(qs->next_triggers[i]);
  }
  free_mem(qs->special);
  free_mem(qs->max_query_words);
  free_mem(qs->first_triggers);
  free_mem(qs->next_triggers);
  release_line_members(qs->multi);
  if (qs->multi) free_multi_speller(qs->multi, qs->multi->owner);
  free_tokenizer_o(qs->tokenizer, 0);
  free_tokenizer_o(qs->tokenizer2, 0);
  if (qs->cases) free_case_semantic(qs->cases, qs->cases->owner);
  if (qs->default_context) free_query_speller_context(qs->default_context, (int32_t)qs->default_context->owner);
  if (qs->rspeller_names) release_hash_string(qs->rspeller_names, qs->rspeller_names->owner);
  if (qs->map) release_chmap(qs->map, qs->map->owner);
  if (qs->case_map) release_case_mapping(qs->case_map, qs->case_map->owner);
  for (uint32_t i = 0; qs->rspellers && i < qs->rspeller_count; i++)
    if (qs->rspellers[i]) free_rspeller(qs->rspellers[i], qs->rspellers[i]->owner);
  free_mem(qs->rspeller_languages);
  free_mem(qs->rspellers);
  free_mem(qs);
}
