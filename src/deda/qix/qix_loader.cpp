/*
 * Builds, changes and frees the record that tells a load which index to take: its kind, prefixes
 * or servers, alphabet and load switches. set_loader_options_qix fills a fresh record from an
 * option map, using the static readers to split values into words, while the small setters change
 * an existing record. The record owns its strings, lists and alphabet until free_loader_qix. A
 * malformed server list fails the whole build; other malformed numbers leave defaults or an empty
 * list.
 */
#include "deda/qix/qix_loader.h"

#include <stdio.h>
#include <string.h>

#include "deda/qix/qix.h"
#include "deda/qix/qix_lock.h"
#include "deda/qix/qix_mmap.h"
#include "deda/qix_alph/qix_alph.h"
#include "qbdt/string_map/string_map.h"
#include "qbmemd/mem/mem.h"
#include "qbstd/array/int_array.h"
#include "qbstd/array/ptr_array.h"
#include "qbstd/dstring/d_string.h"
#include "qbstd/dstrings/d_strings.h"
#include "qbstd/error/error.h"
#include "qbstd/runtime/wrappers.h"

namespace {

// Shared by creation and clearing. The strings and lists are emptied, not made, so they must
// already exist.
void set_defaults(loader_qix* l) {
  l->kind = LOADER_PREFIX;
  clear_d_string(l->prefix);
  clear_d_string(l->main_prefix);
  clear_d_string(l->second_prefix);
  l->mmap_level = 0;
  clear_d_strings(l->prefixes);
  l->prefix_count = 0;
  l->server_count = 0;
  clear_d_strings(l->server_names);
  clear_int_array(l->server_ids);
  clear_int_array(l->conf_ids);
  clear_d_strings(l->conf_names);
  l->conf_count = 0;
  l->mapped_alph = 0;
  clear_d_string(l->alph_path);
  if (l->alph) release_qix_alph(l->alph, 0);
  // Nulled after the release, so that a later clear or free does not release the same alphabet
  // again.
  l->alph = nullptr;
  l->load_toc = 1;
  l->load_ccd = 1;
  l->load_expander = 1;
  clear_d_string(l->speller_config);
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The next blank-separated word of *p into word; false when none is left.
bool next_word(const char** p, d_string* word) {
  // *p moves past the word only on success; on false both *p and word stay as they were.
  const char* s = *p;
  while (is_blank(*s)) s++;
  if (!*s) return false;
  const char* e = s;
  while (*e && !is_blank(*e)) e++;
  set_n_d_string(word, s, (uint64_t)(e - s));
  *p = e;
  return true;
}

// A whole decimal number in [low, high] from word.
bool whole_number(const char* word, uint32_t low, uint32_t high, uint32_t* out) {
  // Without this an empty word would pass as 0 wherever low is 0.
  if (!*word) return false;
  uint64_t v = 0;
  for (const char* c = word; *c; c++) {
    if (*c < '0' || *c > '9') return false;
    v = v * 10 + (uint64_t)(*c - '0');
    // Checked at each digit: v never exceeds a 32-bit bound before the next multiplication, so 64
    // bits cannot overflow however long the word is.
    if (v > high) return false;
  }
  if (v < low) return false;
  *out = (uint32_t)v;
  return true;
}

// "<skipped> <main> <second>".
void read_two_prefixes(loader_qix* l, const char* value, d_string* word) {
  const char* p = value;
  // The first word only has to be there; its value is dropped. "2 a b" gives main a and second b,
  // and "2 a" leaves second empty.
  if (!next_word(&p, word)) return;
  if (next_word(&p, word)) set_d_string(l->main_prefix, word->buf);
  if (next_word(&p, word)) set_d_string(l->second_prefix, word->buf);
}

void read_multi_prefix(loader_qix* l, const char* value, d_string* word) {
  const char* p = value;
  uint32_t n = 0;
  if (!next_word(&p, word) || !whole_number(word->buf, 0, UINT32_MAX, &n)) return;
  // Stops at the count or at the last word, whichever comes first: "3 a b" gives prefix_count 2.
  for (uint32_t i = 0; i < n && next_word(&p, word); i++) {
    append_d_strings(l->prefixes, word->buf);
    l->prefix_count++;
  }
}

// "<count> <host> <port> ..."; false when the value is not that.
bool read_virtual_servers(loader_qix* l, const char* value, d_string* word) {
  const char* p = value;
  uint32_t n = 0;
  // "2 a 80 b 81" gives names a, b and ports 80, 81 under the same indexes. A failure may leave
  // part of the list in l, so the caller discards the record.
  if (!next_word(&p, word) || !whole_number(word->buf, 1, UINT32_MAX, &n)) return false;
  for (uint32_t i = 0; i < n; i++) {
    uint32_t port = 0;
    if (!next_word(&p, word) || word->buf[0] == '-') return false;
    append_d_strings(l->server_names, word->buf);
    if (!next_word(&p, word) || !whole_number(word->buf, 1, 65535, &port)) return false;
    set_int_array(l->server_ids, l->server_count, (int32_t)port);
    l->server_count++;
  }
  return true;
}

// Lines "<digits>:<name>"; a file that does not open is passed over.
void read_server_conf(loader_qix* l, const char* path, d_string* line) {
  FILE* f = open_stream(path, "r");
  if (!f) return;
  char buf[4096];
  while (fgets(buf, sizeof buf, f)) {
    size_t n = strlen(buf);
    while (n && (buf[n - 1] == '\n' || buf[n - 1] == '\r')) buf[--n] = 0;
    // Blank lines take no index, including those holding only a carriage return.
    if (!n) continue;
    uint64_t id = 0;
    size_t i = 0;
    while (buf[i] >= '0' && buf[i] <= '9') {
      // Digits stop counting once id reaches the 32-bit signed maximum, which keeps the 64-bit
      // value from overflowing; the rest are still skipped. 99999999999 stops at 9999999999 and is
      // stored as 2147483647.
      if (id < 0x7FFFFFFF) id = id * 10 + (uint64_t)(buf[i] - '0');
      i++;
    }
    const char* name;
    if (buf[i] == ':') {
      name = buf + i + 1;
    } else {
      // The line is reported but still kept: "7 web" gives id 7 and name web, and "7" alone gives
      // an empty name.
      report_error_text(ERR_ERROR, "wrong format configuration for virtal server");
      name = buf[i] ? buf + i + 1 : buf + i;
    }
    set_d_string(line, name);
    set_int_array(l->conf_ids, l->conf_count, (int32_t)(id > 0x7FFFFFFF ? 0x7FFFFFFF : id));
    append_d_strings(l->conf_names, line->buf);
    l->conf_count++;
  }
  fclose(f);
}

}  // namespace

loader_qix* new_loader_qix(void) {
  // Zeroed so that free_loader_qix, called when an allocation below fails, finds a null alphabet
  // instead of garbage.
  loader_qix* l = (loader_qix*)alloc_zeroed_mem(sizeof(loader_qix));
  if (!l) return nullptr;
  l->prefix = new_d_string(100);
  l->main_prefix = new_d_string(100);
  l->second_prefix = new_d_string(100);
  l->prefixes = new_d_strings(10);
  l->server_names = new_d_strings(10);
  l->server_ids = new_int_array(10);
  l->conf_ids = new_int_array(10);
  l->conf_names = new_d_strings(10);
  l->alph_path = new_d_string(100);
  l->speller_config = new_d_string(100);
  if (!l->prefix || !l->main_prefix || !l->second_prefix || !l->prefixes || !l->server_names || !l->server_ids ||
      !l->conf_ids || !l->conf_names || !l->alph_path || !l->speller_config) {
    free_loader_qix(l, 0);
    return nullptr;
  }
  // Still needed after zeroing, since the three load switches start at 1.
  set_defaults(l);
  return l;
}

void free_loader_qix(loader_qix* l, int32_t owner) {
  if (!l) return;
  free_d_string(l->prefix);
  free_d_string(l->main_prefix);
  free_d_string(l->second_prefix);
  free_d_strings(l->prefixes, owner);
  free_d_strings(l->server_names, owner);
  free_array(l->server_ids);
  free_array(l->conf_ids);
  free_d_strings(l->conf_names, owner);
  free_d_string(l->alph_path);
  if (l->alph) release_qix_alph(l->alph, 0);
  free_d_string(l->speller_config);
  free_mem(l);
}

void clear_loader_qix(loader_qix* l) {
  if (l) set_defaults(l);
}

void set_prefix_loader_qix(loader_qix* l, const char* prefix) {
  l->kind = LOADER_PREFIX;
  set_d_string(l->prefix, prefix ? prefix : "");
}

void set_load_ccd_loader_qix(loader_qix* l, uint32_t flag) { l->load_ccd = flag; }

void set_expander_loader_qix(loader_qix* l, uint32_t flag) { l->load_expander = flag; }

// The loader keeps the alphabet it returns and releases it when replaced, cleared or freed. Path
// and mapped_alph are recorded even when mapping gives null.
qix_alph* set_salph_loader_qix(loader_qix* l, const char* path, plmr* region) {
  if (l->alph) release_qix_alph(l->alph, 0);
  l->mapped_alph = 1;
  set_d_string(l->alph_path, path ? path : "");
  l->alph = path ? get_mmap_qix_alph_with_plmr(path, region) : nullptr;
  return l->alph;
}

// Prefix "idx" gives main "idx" and second "idx.aux".
void set_main_aux_prefix_loader_qix(loader_qix* l, const char* prefix) {
  l->kind = LOADER_MAIN_BUILDER;
  set_d_string(l->main_prefix, prefix ? prefix : "");
  set_d_string(l->second_prefix, prefix ? prefix : "");
  append_d_string(l->second_prefix, ".aux");
}

// The caller frees the returned record. Null means an allocation failed or a server list was
// malformed.
loader_qix* set_loader_options_qix(void*, string_map* options, plmr* region) {
  loader_qix* l = new_loader_qix();
  d_string* word = new_d_string(100);
  if (!l || !word) {
    free_loader_qix(l, 0);
    free_d_string(word);
    return nullptr;
  }
  const char* v;
  bool ok = true;
  // The first option found in this order decides the kind and the later ones are not read: with
  // both -prefix and -vsvr, the servers are ignored.
  if ((v = find_value_string_map("-prefix", options))) {
    set_prefix_loader_qix(l, v);
  } else if ((v = find_value_string_map("-builder_prefix", options))) {
    l->kind = LOADER_BUILDER_PREFIX;
    set_d_string(l->prefix, v);
  } else if ((v = find_value_string_map("-main_aux_prefix", options))) {
    l->kind = LOADER_MAIN_AUX;
    read_two_prefixes(l, v, word);
  } else if ((v = find_value_string_map("-main_builder_prefix", options))) {
    l->kind = LOADER_MAIN_BUILDER;
    read_two_prefixes(l, v, word);
  } else if ((v = find_value_string_map("-multi_prefix", options))) {
    l->kind = LOADER_MULTI_PREFIX;
    read_multi_prefix(l, v, word);
  } else if ((v = find_value_string_map("-dynamic_vsvr", options))) {
    l->kind = LOADER_VSVR;
    ok = read_virtual_servers(l, v, word);
    // The switch takes no loader, so it is set only once the whole list has been read.
    if (ok) set_dynamic_vsvr_qix(1);
  } else if ((v = find_value_string_map("-vsvr", options))) {
    l->kind = LOADER_VSVR;
    ok = read_virtual_servers(l, v, word);
  } else {
    l->kind = LOADER_NONE;
  }
  if (!ok) {
    free_loader_qix(l, 0);
    free_d_string(word);
    return nullptr;
  }
  // Read whatever kind was chosen above.
  if ((v = find_value_string_map("-vsvr_conf", options))) read_server_conf(l, v, word);
  uint32_t n = 0;
  // A malformed number leaves mmap_level at its default 0.
  if ((v = find_value_string_map("-mmap", options)) && whole_number(v, 0, UINT32_MAX, &n)) l->mmap_level = n;
  if ((v = find_value_string_map("-speller_config", options))) set_d_string(l->speller_config, v);
  if ((v = find_value_string_map("-alph", options))) {
    // -alph wins over -salph. A null alphabet does not fail the build, so callers must check
    // l->alph.
    l->mapped_alph = 0;
    set_d_string(l->alph_path, v);
    l->alph = load_qix_alph(v);
  } else if ((v = find_value_string_map("-salph", options))) {
    set_salph_loader_qix(l, v, region);
  }
  if ((v = find_value_string_map("-load_ccd", options)) && whole_number(v, 0, UINT32_MAX, &n)) l->load_ccd = n;
  free_d_string(word);
  return l;
}
