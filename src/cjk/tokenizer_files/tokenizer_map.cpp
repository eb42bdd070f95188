/*
 * Loads a text configuration into a map of tokenizers, answers lookups by language, and extracts
 * root text from a token's label. Each language line puts one tokenizer into an array, and two
 * hash tables hold its index, one under the configured name and one under the language code. A
 * lookup tries the name first and falls back to the code. The map keeps owner key 0 until the
 * whole file has loaded; then the map and its tokenizers are stamped with key 1, which the caller
 * must pass to release it.
 */
#include "cjk/tokenizer_files/tokenizer_map.h"

#include <string.h>

#include "cjk/j_mdic/j_mdic.h"
#include "cjk/korean/k_mdic_kind.h"
#include "cjk/tokenizer_files/u_tokenizer_loader.h"
#include "encoding/chmap/chmap.h"
#include "containers/hash/hash_long.h"
#include "containers/hash/hash_string.h"
#include "base/language_codes/language_codes.h"
#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_ustring.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "base/path/path.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/u_tokenizer_o/u_tkzo_state.h"
#include "base/error/report_count.h"
#include "base/load/refused_file.h"

namespace {

constexpr uint32_t TABLE_BUCKETS = 163;
constexpr uint32_t TOKENIZER_CAPACITY = 100;
constexpr int32_t KOREAN_CODE = 18;
constexpr uint32_t MAP_OWNER = 1;

bool blank(char c) { return c == ' ' || c == '\t'; }

const char* skip_blanks(const char* p) {
  while (blank(*p)) p++;
  return p;
}

bool has_separator(const char* path) { return strchr(path, '/') || strchr(path, '\\'); }

tokenizer_map* new_map() {
  tokenizer_map* m = (tokenizer_map*)alloc_zeroed_mem(sizeof(tokenizer_map));
  if (!m) return nullptr;
  m->names = new_hash_string(TABLE_BUCKETS, 0);
  m->codes = new_hash_long(TABLE_BUCKETS);
  m->tokenizers = new_ptr_array(TOKENIZER_CAPACITY);
  if (m->names && m->codes && m->tokenizers) return m;
  // The zeroed record has owner 0 and count 0, so this release matches the key and visits no
  // tokenizer.
  release_tokenizer_map(m, 0);
  return nullptr;
}

void drop_tokenizer(u_tokenizer_o* t, uint32_t owner) {
  if (t->free)
    t->free(t, owner);
  else
    free_mem(t);
}

// Adds the tokenizer of a language line; false when it did not load.
bool add_language(tokenizer_map* m, const char* name, const char* path) {
  u_tokenizer_o* t = load_u_tokenizer_o(path);
  if (!t) return false;
  // The index is the count before the increment, so indexes run without gaps and the release loop
  // can walk from 0 to count - 1.
  const uint32_t index = m->count;
  // Until the array holds t, releasing the map cannot reach it, so a failed store has to drop it
  // here.
  if (!set_ptr_array(m->tokenizers, index, t)) {
    drop_tokenizer(t, t->owner);
    return false;
  }
  m->count++;
  set_hash_string(m->names, name, index);
  const int32_t code = get_language_code_from_name(name);
  // Code 0 stands for a name that is no known language; such a tokenizer can be found by its
  // configured name alone.
  if (code != 0) set_hash_long(m->codes, (uint32_t)code, index);
  if (code == KOREAN_CODE && t->kind == K_MDIC_KIND) set_split_k_mdic(t, 1);
  return true;
}

// Reads one configuration line into m; false when something did not load.
bool read_line(tokenizer_map* m, char* line, const char* directory, d_string* path) {
  if (line[0] == '#') return true;
  const char* p = skip_blanks(line);
  if (!*p) return true;
  if (strncmp(p, "CHMAP:", 6) == 0) {
    chmap* map = load_chmap(skip_blanks(p + 6));
    if (!map) return false;
    // The old map is given up only after the new one has loaded, so a failing line leaves the
    // earlier map in place for the final release.
    map->ref_count++;
    release_chmap(m->map, 0);
    m->map = map;
    return true;
  }
  char* name = (char*)p;
  char* q = name;
  while (*q && !blank(*q) && *q != ':') q++;
  // The end is only remembered here: writing the NUL now could overwrite the ':' that the next
  // step looks for. "KOREAN : korean.utk, x" ends as name "KOREAN" and file "korean.utk".
  char* name_end = q;
  q = (char*)skip_blanks(q);
  if (*q != ':') return true;
  q = (char*)skip_blanks(q + 1);
  char* file = q;
  while (*q && !blank(*q) && *q != ',') q++;
  *q = 0;
  *name_end = 0;
  set_d_string(path, file);
  if (directory && !has_separator(file)) prepend_dir_path(path, directory);
  return add_language(m, name, path->buf);
}

}  // namespace

static tokenizer_map* load_tokenizer_map_unreported(const char* path) {
  FILE* f = path ? open_stream(path, "rb") : nullptr;
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "Unable to open %s.\n", path ? path : "");
    return nullptr;
  }
  d_string* line = new_d_string(1024);
  d_string* file = new_d_string(256);
  d_string* directory = nullptr;
  if (has_separator(path) && (directory = new_d_string(256))) {
    // The directory without its final separator: prepend_dir_path adds one.
    const char* slash = strrchr(path, '/');
    if (!slash) slash = strrchr(path, '\\');
    // For "conf/map.cfg" the slash is at index 4, so the directory becomes "conf".
    set_n_d_string(directory, path, (uint64_t)(slash - path));
  }
  tokenizer_map* m = line && file ? new_map() : nullptr;
  bool ok = m != nullptr;
  while (ok && read_line_d_string(line, f)) ok = read_line(m, line->buf, directory ? directory->buf : nullptr, file);
  close_file_cookies(f);
  free_d_string(line);
  free_d_string(file);
  free_d_string(directory);
  // A file of comments and blanks alone counts as a failure, while a character map without any
  // language line is enough to succeed.
  if (ok && m->count == 0 && !m->map) ok = false;
  if (!ok) {
    // The key is still 0 here because stamping comes last; passing MAP_OWNER would release
    // nothing.
    release_tokenizer_map(m, 0);
    return nullptr;
  }
  for (uint32_t i = 0; i < m->count; i++) ((u_tokenizer_o*)get_ptr_array(m->tokenizers, i))->owner = MAP_OWNER;
  m->owner = MAP_OWNER;
  return m;
}

// The refusal is always reported: which file, and why when the reader did not say.
// A tokenizer a line names that does not load is reported naming this file too.
tokenizer_map* load_tokenizer_map(const char* path) { return load_naming_file(path, load_tokenizer_map_unreported); }

u_tokenizer_o* find_tokenizer_map(tokenizer_map* m, const char* language) {
  if (!m || !language) return nullptr;
  uint32_t index = find_hash_string(language, m->names);
  if (index == QB_ABSENT) {
    const int32_t code = get_language_code_from_name(language);
    if (code == 0) return nullptr;
    index = find_hash_long((uint32_t)code, m->codes);
  }
  // An index at or past count gives null instead of reaching into the array.
  return index < m->count ? (u_tokenizer_o*)get_ptr_array(m->tokenizers, index) : nullptr;
}

void release_tokenizer_map(tokenizer_map* m, uint32_t owner) {
  if (!m || m->owner != owner) return;
  if (m->ref_count > 1) {
    m->ref_count--;
    return;
  }
  release_chmap(m->map, 0);
  if (m->names) release_hash_string(m->names, 0);
  if (m->codes) release_hash_long(m->codes, 0);
  for (uint32_t i = 0; i < m->count; i++) {
    u_tokenizer_o* t = (u_tokenizer_o*)get_ptr_array(m->tokenizers, i);
    if (!t || t->owner != owner) continue;
    // The map's key marks the tokenizer only: its members carry the key they
    // were read with (0), which some kinds pass on when they release them.
    t->owner = 0;
    drop_tokenizer(t, 0);
  }
  free_array(m->tokenizers);
  free_mem(m);
}

uint32_t get_token_roots_u_tokenizer_o(d_ustring* out, u_tkzo_state* state, u_tokenizer_o* t) {
  if (!out || !state || !t) return 0;
  const uint16_t* label = state->tag_text && state->tag_text->units ? state->tag_text->units : nullptr;
  static const uint16_t empty[1] = {0};
  if (!label) label = empty;
  if (t->kind == K_MDIC_KIND) {
    clear_d_ustring(out);
    uint32_t roots = 0;
    const uint16_t* p = label;
    // A label that is empty or starts with '|' never enters this loop and leaves roots at 0, which
    // selects the token text below. "a:N/b:J" gives "a|b|" and 2.
    while (*p && *p != '|') {
      // A morpheme: its root up to ':', then its tag up to '/'.
      while (*p && *p != ':') append_char_d_ustring(out, *p++);
      append_char_d_ustring(out, '|');
      roots++;
      while (*p && *p != '/') p++;
      if (*p == '/') p++;
    }
    if (roots == 0) {
      if (state->token_text && state->token_text->units) set_d_ustring(out, state->token_text->units);
      append_char_d_ustring(out, '|');
    }
    return roots;
  }
  if (t->kind == J_MDIC_TAG) {
    clear_d_ustring(out);
    for (const uint16_t* p = label; *p && *p != ';'; p++) append_char_d_ustring(out, *p);
    append_char_d_ustring(out, '|');
    return 1;
  }
  return 0;
}
