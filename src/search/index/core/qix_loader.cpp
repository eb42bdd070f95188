/*
 * Builds and fills the description of which index to open, from setters or from an option map. The
 * description owns its strings and lists, which are created once and emptied in place on a reset,
 * and it holds one reference on a shared alphabet that is given back when replaced, cleared or
 * freed. Option parsing first picks the kind and its value, then the extra settings; small parsers
 * split values into words and check numbers. A false from a parser makes the whole description be
 * freed and null returned.
 */
#include "search/index/core/qix_loader.h"

#include <stdio.h>
#include <string.h>

#include "search/index/core/qix.h"
#include "search/index/core/qix_lock.h"
#include "search/index/core/qix_mmap.h"
#include "search/index/alphabet/qix_alph.h"
#include "containers/string_map/string_map.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/runtime/wrappers.h"

namespace {

// The members whose default is not zero or empty.
void set_nonzero_defaults(loader_qix* l) {
  l->kind = LOADER_PREFIX;
  l->load_toc = 1;
  l->load_ccd = 1;
  l->load_expander = 1;
}

// Empties the existing strings and lists instead of replacing them, so the loader must have come
// complete from new_loader_qix. The alphabet pointer is nulled after its release so that a later
// free does not release it twice.
void set_defaults(loader_qix* l) {
  set_nonzero_defaults(l);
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
  l->alph = nullptr;
  clear_d_string(l->speller_config);
}

// Each is false when memory ran out.
bool put(d_string* s, const char* text) {
  set_d_string(s, text);
  return s->buf && s->len == strlen(text);
}

// Comparing the length afterwards is how a copy that did not fully succeed is noticed.
bool put_n(d_string* s, const char* text, uint64_t n) {
  return set_n_d_string(s, text, n) && s->len == n;
}

bool add(d_strings* l, const char* text) { return append_d_strings(l, text) != 100000000; }

bool add_id(int_array* a, uint32_t i, int32_t v) { return set_int_array(a, i, v) != nullptr; }

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The next blank-separated word of *p into word; false when none is left (or
// no memory: *memory set).
bool next_word(const char** p, d_string* word, bool* memory) {
  const char* s = *p;
  while (is_blank(*s)) s++;
  if (!*s) return false;
  const char* e = s;
  while (*e && !is_blank(*e)) e++;
  *p = e;
  // The caller's position has already moved past the word here, so false alone looks like the end
  // of the text; the memory flag tells the two apart.
  if (!put_n(word, s, (uint64_t)(e - s))) {
    *memory = true;
    return false;
  }
  return true;
}

// A whole decimal number in [low, high] from word.
bool whole_number(const char* word, uint32_t low, uint32_t high, uint32_t* out) {
  // An empty word is refused here, as the loop below would pass it as 0.
  if (!*word) return false;
  uint64_t v = 0;
  for (const char* c = word; *c; c++) {
    if (*c < '0' || *c > '9') return false;
    v = v * 10 + (uint64_t)(*c - '0');
    // Checking after every digit keeps v from overflowing: v is at most 4294967295 before the next
    // step, so v * 10 + 9 still fits in 64 bits. With high 65535, "70000" is refused at its last
    // digit.
    if (v > high) return false;
  }
  if (v < low) return false;
  *out = (uint32_t)v;
  return true;
}

// "<skipped> <main> <second>"; false when memory ran out.
bool read_two_prefixes(loader_qix* l, const char* value, d_string* word) {
  const char* p = value;
  bool memory = false;
  // The first word is read and then overwritten by the second: "2 a b" gives main prefix a and
  // second prefix b. With fewer words the missing prefixes stay empty, which is not a failure.
  if (next_word(&p, word, &memory) && next_word(&p, word, &memory) && !put(l->main_prefix, word->buf)) return false;
  if (next_word(&p, word, &memory) && !put(l->second_prefix, word->buf)) return false;
  return !memory;
}

// "<count> <prefix> ..."; false when memory ran out.
bool read_multi_prefix(loader_qix* l, const char* value, d_string* word) {
  const char* p = value;
  uint32_t n = 0;
  bool memory = false;
  // A missing or malformed count leaves the list empty and still succeeds; only lack of memory
  // fails.
  if (!next_word(&p, word, &memory) || !whole_number(word->buf, 0, UINT32_MAX, &n)) return !memory;
  // The count is an upper limit: "3 a b" stores two prefixes and prefix_count becomes 2, while "1
  // a b" stores only a.
  for (uint32_t i = 0; i < n && next_word(&p, word, &memory); i++) {
    if (!add(l->prefixes, word->buf)) return false;
    l->prefix_count++;
  }
  return !memory;
}

// "<count> <host> <port> ..."; false when the value is not that or memory ran out.
bool read_virtual_servers(loader_qix* l, const char* value, d_string* word) {
  const char* p = value;
  uint32_t n = 0;
  bool memory = false;
  if (!next_word(&p, word, &memory) || !whole_number(word->buf, 1, UINT32_MAX, &n)) return false;
  for (uint32_t i = 0; i < n; i++) {
    uint32_t port = 0;
    // Unlike the prefix list, every announced pair must be there: "2 h1 8001 h2" fails for want of
    // the second port. A host starting with "-" is refused too. Words after the last pair are
    // ignored.
    if (!next_word(&p, word, &memory) || word->buf[0] == '-' || !add(l->server_names, word->buf)) return false;
    if (!next_word(&p, word, &memory) || !whole_number(word->buf, 1, 65535, &port)) return false;
    // The port goes in at the index of the host just added, and the count rises only after both,
    // so equal indexes in the two lists belong together.
    if (!add_id(l->server_ids, l->server_count, (int32_t)port)) return false;
    l->server_count++;
  }
  return true;
}

// Lines "<digits>:<name>"; a file that does not open is passed over. False
// when memory ran out.
bool read_server_conf(loader_qix* l, const char* path) {
  FILE* f = open_stream(path, "r");
  if (!f) return true;
  bool ok = true;
  char buf[4096];
  // A line longer than 4095 bytes arrives in pieces, and each piece is parsed as a line of its
  // own.
  while (ok && fgets(buf, sizeof buf, f)) {
    size_t n = strlen(buf);
    while (n && (buf[n - 1] == '\n' || buf[n - 1] == '\r')) buf[--n] = 0;
    if (!n) continue;
    uint64_t id = 0;
    size_t i = 0;
    while (buf[i] >= '0' && buf[i] <= '9') {
      // Digits stop being added once id reaches 0x7FFFFFFF, so it cannot overflow; the rest are
      // still skipped to find the colon. "99999999999" stops at 9999999999 and is stored below as
      // 2147483647.
      if (id < 0x7FFFFFFF) id = id * 10 + (uint64_t)(buf[i] - '0');
      i++;
    }
    const char* name;
    if (buf[i] == ':') {
      name = buf + i + 1;
    } else {
      report_error_text(ERR_ERROR, "wrong format configuration for virtal server");
      // Without a colon the one character after the digits is taken as the separator: "12 abc"
      // gives id 12 and name "abc". A line of digits only gives an empty name.
      name = buf[i] ? buf + i + 1 : buf + i;
    }
    if (!add_id(l->conf_ids, l->conf_count, (int32_t)(id > 0x7FFFFFFF ? 0x7FFFFFFF : id)) ||
        !add(l->conf_names, name)) {
      ok = false;
      break;
    }
    l->conf_count++;
  }
  fclose(f);
  return ok;
}

}  // namespace

loader_qix* new_loader_qix(void) {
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
    // The record was zeroed, so members that could not be created are null when the cleanup
    // reaches them.
    free_loader_qix(l, 0);
    return nullptr;
  }
  // Every list and string is new and empty and every other member zero, so
  // only the members whose default is not that are set.
  set_nonzero_defaults(l);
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
  // The alphabet is shared with indexes loaded from here, so only this description's reference is
  // dropped.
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

void set_load_toc_loader_qix(loader_qix* l, uint32_t flag) { l->load_toc = flag; }

void set_expander_loader_qix(loader_qix* l, uint32_t flag) { l->load_expander = flag; }

// The old alphabet is released before the new one is mapped, so a failed mapping or a null path
// leaves the loader with none. The mapped flag and the path are set in either case.
qix_alph* set_salph_loader_qix(loader_qix* l, const char* path, plmr* region) {
  if (l->alph) release_qix_alph(l->alph, 0);
  l->mapped_alph = 1;
  set_d_string(l->alph_path, path ? path : "");
  l->alph = path ? get_mmap_qix_alph_with_plmr(path, region) : nullptr;
  return l->alph;
}

void set_main_aux_prefix_loader_qix(loader_qix* l, const char* prefix) {
  l->kind = LOADER_MAIN_BUILDER;
  set_d_string(l->main_prefix, prefix ? prefix : "");
  set_d_string(l->second_prefix, prefix ? prefix : "");
  append_d_string(l->second_prefix, ".aux");
}

// The chain of kind options stops at the first one present, so "-prefix" together with "-vsvr"
// gives a prefix loader and the "-vsvr" value is never parsed.
loader_qix* set_loader_options_qix(void*, string_map* options, plmr* region) {
  loader_qix* l = new_loader_qix();
  d_string* word = new_d_string(100);
  if (!l || !word) {
    free_loader_qix(l, 0);
    free_d_string(word);
    return nullptr;
  }
  const char* v;
  bool ok = true, dynamic = false;
  if ((v = find_value_string_map("-prefix", options))) {
    l->kind = LOADER_PREFIX;
    ok = put(l->prefix, v);
  } else if ((v = find_value_string_map("-builder_prefix", options))) {
    l->kind = LOADER_BUILDER_PREFIX;
    ok = put(l->prefix, v);
  } else if ((v = find_value_string_map("-main_aux_prefix", options))) {
    l->kind = LOADER_MAIN_AUX;
    ok = read_two_prefixes(l, v, word);
  } else if ((v = find_value_string_map("-main_builder_prefix", options))) {
    l->kind = LOADER_MAIN_BUILDER;
    ok = read_two_prefixes(l, v, word);
  } else if ((v = find_value_string_map("-multi_prefix", options))) {
    l->kind = LOADER_MULTI_PREFIX;
    ok = read_multi_prefix(l, v, word);
  } else if ((v = find_value_string_map("-dynamic_vsvr", options))) {
    l->kind = LOADER_VSVR;
    ok = read_virtual_servers(l, v, word);
    dynamic = true;
  } else if ((v = find_value_string_map("-vsvr", options))) {
    l->kind = LOADER_VSVR;
    ok = read_virtual_servers(l, v, word);
  } else {
    l->kind = LOADER_NONE;
  }
  if (ok && (v = find_value_string_map("-vsvr_conf", options))) ok = read_server_conf(l, v);
  uint32_t n = 0;
  // A value that is not a whole number is ignored and the default level 0 stays; "-load_ccd" below
  // likewise keeps its 1.
  if ((v = find_value_string_map("-mmap", options)) && whole_number(v, 0, UINT32_MAX, &n)) l->mmap_level = n;
  if (ok && (v = find_value_string_map("-speller_config", options))) ok = put(l->speller_config, v);
  if (ok && (v = find_value_string_map("-alph", options))) {
    l->mapped_alph = 0;
    ok = put(l->alph_path, v);
    // Only a failed copy of the path refuses the options; an alphabet that does not load leaves
    // alph null and the description is still returned.
    if (ok) l->alph = load_qix_alph(v);
  } else if (ok && (v = find_value_string_map("-salph", options))) {
    ok = put(l->alph_path, v);
    if (ok) set_salph_loader_qix(l, v, region);
  }
  if ((v = find_value_string_map("-load_ccd", options)) && whole_number(v, 0, UINT32_MAX, &n)) l->load_ccd = n;
  free_d_string(word);
  if (!ok) {
    free_loader_qix(l, 0);
    return nullptr;
  }
  // This switch is not part of the description, so it is set only once parsing has succeeded; a
  // refused option map leaves it as it was.
  if (dynamic) set_dynamic_vsvr_qix(1);
  return l;
}
