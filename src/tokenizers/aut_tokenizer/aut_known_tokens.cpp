// The automaton tokenizer's known-token list compiler.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "containers/hash/hash_string.h"
#include "automata/at_dir_13/at_dir_13.h"
#include "automata/at_l13/at_l13.h"
#include "automata/at_l13/at_l13_list.h"
#include "automata/at_l13/at_l13_minimize.h"
#include "automata/fsobject/fsobject.h"
#include "tokenizers/aut_tokenizer/aut_tokenizer.h"
#include "tokenizers/aut_tokenizer/aut_tokenizer_internal.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/error/report_count.h"
#include "base/load/load.h"
#include "base/runtime/wrappers.h"
#include "base/static_tables/static_d_strings.h"
#include "base/stream/stream.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"

namespace {

constexpr uint32_t NONE = QB_ABSENT;
constexpr uint32_t DEFAULT_TYPE = TOKEN_TYPE_COMPOUND;

// One line: its text (escapes resolved), type and tag (has_tag false: none).
struct list_line {
  d_string* text;
  uint32_t type;
  bool has_tag;
  const char* tag;
  uint32_t tag_length;
};

// Parses the n bytes at p.
void parse_line(list_line* out, const char* p, uint32_t n) {
  reset_d_string(out->text);
  out->type = DEFAULT_TYPE;
  out->has_tag = false;
  uint32_t i = 0;
  for (; i < n; i++) {
    if (p[i] == '\\' && i + 1 < n && p[i + 1] == ':') {
      append_char_d_string(out->text, ':');
      i++;
      continue;
    }
    if (p[i] == ':' && i > 0) break;
    append_char_d_string(out->text, p[i]);
  }
  if (i >= n) return;
  // The type: a signed decimal number after the colon.
  uint32_t j = i + 1;
  while (j < n && (p[j] == ' ' || p[j] == '\t')) j++;
  int64_t sign = 1, number = 0;
  if (j < n && (p[j] == '-' || p[j] == '+')) sign = p[j++] == '-' ? -1 : 1;
  for (; j < n && p[j] >= '0' && p[j] <= '9'; j++)
    if (number < 1000000000) number = number * 10 + (p[j] - '0');
  if (number) out->type = (uint32_t)(int32_t)(sign * number);
  // The tag: from the second colon on.
  out->has_tag = true;
  const char* second = (const char*)memchr(p + i + 1, ':', n - i - 1);
  out->tag = second ? second : "";
  out->tag_length = second ? (uint32_t)(p + n - second) : 0;
}

// The working tables of one compilation.
struct compiler {
  aut_tokenizer* a;
  tkzo_state* state;
  at_l13* keys;
  hash_string* key_ids;  // key text -> entry
  hash_string* tag_ids;  // tag text -> id
  hash_string* pairs;    // (entry, tag id) recorded
  d_strings* tag_texts;
  int_array* types;      // per entry
  int_array* heads;      // per entry: its first pair, -1 for none
  int_array* tails;      // per entry: its last pair
  int_array* pair_tags;  // per pair
  int_array* pair_next;  // per pair: the entry's next pair, -1 at the end
  d_string* key;
  list_line line;
  uint32_t entries, pair_count, tag_count;
};

bool start(compiler* c, aut_tokenizer* a) {
  memset(c, 0, sizeof *c);
  c->a = a;
  c->state = new_state_aut_tokenizer(a);
  c->keys = init_at_l13(1000);
  return c->state && c->keys && add_state_atl13(c->keys) && (c->key_ids = new_hash_string(10007, 0)) &&
         (c->tag_ids = new_hash_string(1009, 0)) && (c->pairs = new_hash_string(10007, 0)) &&
         (c->tag_texts = new_d_strings(16)) && (c->types = new_int_array(64)) && (c->heads = new_int_array(64)) &&
         (c->tails = new_int_array(64)) && (c->pair_tags = new_int_array(64)) &&
         (c->pair_next = new_int_array(64)) && (c->key = new_d_string(100)) &&
         (c->line.text = new_d_string(100));
}

void finish(compiler* c) {
  free_state_aut_tokenizer(c->state, c->state ? c->state->owner : 0);
  free_at_l13(c->keys);
  free_hash_string(c->key_ids);
  free_hash_string(c->tag_ids);
  free_hash_string(c->pairs);
  if (c->tag_texts) free_d_strings(c->tag_texts, c->tag_texts->owner);
  int_array* arrays[] = {c->types, c->heads, c->tails, c->pair_tags, c->pair_next};
  for (int_array* x : arrays) free_array(x);
  free_d_string(c->key);
  free_d_string(c->line.text);
}

// The key of the line's text: its tokens joined by '/'; their number.
uint32_t make_key(compiler* c) {
  append_char_d_string(c->line.text, ' ');
  reset_d_string(c->key);
  uint32_t n = 0;
  const char* text = c->line.text->buf;
  for (tkzo_state* s = first_token_len_aut_tokenizer(c->state, c->a, text, NONE); s;
       s = next_token_len_aut_tokenizer(c->state, c->a, text, NONE)) {
    if (n++) append_char_d_string(c->key, '/');
    append_bytes_d_string(c->key, s->text->buf, s->text->len);
  }
  return n;
}

// Records one line; false when no memory.
bool add_line(compiler* c) {
  if (make_key(c) < 2) return true;
  uint32_t tag = NONE;
  if (c->line.has_tag) {
    d_string* t = c->line.text;  // its text is no longer needed
    set_bytes_d_string(t, c->line.tag, c->line.tag_length);
    tag = find_bytes_hash_string(t->buf, c->line.tag_length + 1, c->tag_ids);
    if (tag == NONE) {
      tag = c->tag_count;
      if (set_bytes_hash_string(c->tag_ids, t->buf, c->line.tag_length + 1, tag) != tag + 1 ||
          !set_d_strings(c->tag_texts, tag, t->buf))
        return false;
      c->tag_count++;
    }
  }
  uint32_t key_bytes = (uint32_t)c->key->len + 1;
  uint32_t entry = find_bytes_hash_string(c->key->buf, key_bytes, c->key_ids);
  if (entry == NONE) {
    entry = c->entries;
    if (set_bytes_hash_string(c->key_ids, c->key->buf, key_bytes, entry) != entry + 1 ||
        !set_int_array(c->types, entry, (int32_t)c->line.type) || !set_int_array(c->heads, entry, -1) ||
        !set_int_array(c->tails, entry, -1))
      return false;
    add_path_tree_atl13(c->keys, 0, c->key->buf, entry + 1);
    c->entries++;
  }
  // A tagless line adds no tag to the entry's list.
  if (tag == NONE) return true;
  uint32_t pair[2] = {entry, tag};
  if (find_bytes_hash_string(pair, sizeof pair, c->pairs) != NONE) return true;
  uint32_t k = c->pair_count;
  if (set_bytes_hash_string(c->pairs, pair, sizeof pair, k) != k + 1 || !set_int_array(c->pair_tags, k, (int32_t)tag) ||
      !set_int_array(c->pair_next, k, -1))
    return false;
  int32_t tail = get_int_array(c->tails, entry);
  if (tail < 0)
    set_int_array(c->heads, entry, (int32_t)k);
  else
    set_int_array(c->pair_next, (uint32_t)tail, (int32_t)k);
  set_int_array(c->tails, entry, (int32_t)k);
  c->pair_count++;
  return true;
}

// The new map and tables in place of the old ones; false (nothing changed)
// when the direct-index form cannot be made or no memory.
bool install(compiler* c, fsobject* old_map) {
  aut_tokenizer* a = c->a;
  minimize_at_l13(c->keys, 1, nullptr, nullptr);
  at_dir_13* d = at_l13_to_at_dir_13(c->keys, nullptr, 1);
  fsobject* map = d ? fso_from_at_dir_13(d) : nullptr;
  uint32_t n = c->entries, items = c->pair_count + c->entries;
  uint32_t* types = (uint32_t*)alloc_mem((uint64_t)n * 4 + 4);
  uint32_t* starts = (uint32_t*)alloc_mem((uint64_t)n * 4 + 4);
  uint32_t* tag_items = (uint32_t*)alloc_mem((uint64_t)items * 4 + 4);
  static_d_strings* tags = c->tag_count ? new_static_d_strings(c->tag_count, c->tag_texts)
                                        : new_empty_static_d_strings();
  if (!map || !types || !starts || !tag_items || !tags) {
    if (map) map->releaseFSO(map, 0);
    else if (d) release_at_dir_13(d, 0);
    free_mem(types);
    free_mem(starts);
    free_mem(tag_items);
    if (tags) free_static_d_strings(tags, (int32_t)tags->owner);
    a->known_fso = old_map;
    return false;
  }
  map->refcount = 1;
  uint32_t at = 0;
  for (uint32_t e = 0; e < n; e++) {
    types[e] = (uint32_t)get_int_array(c->types, e);
    starts[e] = at;
    for (int32_t k = get_int_array(c->heads, e); k >= 0; k = get_int_array(c->pair_next, (uint32_t)k))
      tag_items[at++] = (uint32_t)get_int_array(c->pair_tags, (uint32_t)k);
    tag_items[at++] = NONE;
  }
  tags->refcount = 1;
  if (old_map) old_map->releaseFSO(old_map, old_map->owner);
  free_mem(a->known_types);
  free_mem(a->known_tag_starts);
  free_mem(a->known_tag_items);
  if (a->tag_strings) free_static_d_strings(a->tag_strings, (int32_t)a->tag_strings->owner);
  a->known_fso = map;
  a->known_count = n;
  a->known_types = types;
  a->known_tag_starts = starts;
  a->known_tag_item_count = items;
  a->known_tag_items = tag_items;
  a->tag_count = c->tag_count;
  a->tag_strings = tags;
  return true;
}

}  // namespace

int32_t add_known_tokens_aut_tokenizer(aut_tokenizer* a, const char* text) {
  if (!a || !a->token_fso || !text) return 0;
  // Lines are tokenized into base tokens: a map in use would merge the very
  // runs being listed, and a list compiled twice would lose its entries.
  fsobject* old_map = a->known_fso;
  a->known_fso = nullptr;
  compiler c;
  bool ok = start(&c, a);
  for (const char* p = text; ok && *p;) {
    const char* end = strchr(p, '\n');
    uint32_t n = end ? (uint32_t)(end - p) : (uint32_t)strlen(p);
    uint32_t length = n && p[n - 1] == '\r' ? n - 1 : n;
    if (length) {
      parse_line(&c.line, p, length);
      ok = add_line(&c);
    }
    p += end ? n + 1 : n;
  }
  if (ok) ok = install(&c, old_map);
  else a->known_fso = old_map;
  finish(&c);
  return ok ? 1 : 0;
}

int32_t add_known_tokens_file_aut_tokenizer(aut_tokenizer* a, const char* path) {
  if (!a || !path) return 0;
  FILE* f = open_stream(path, "r");
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "%s: cannot open file", path);
    return 0;
  }
  d_string* joined = new_d_string(1000);
  d_string* line = new_d_string(100);
  const uint64_t failed = failed_allocations_mem();
  bool read = joined && line;
  while (read && read_line_d_string(line, f)) {
    if (!line->len) continue;
    const uint64_t length = joined->len + line->len + 1;
    read = append_bytes_d_string(joined, line->buf, line->len) && append_char_d_string(joined, '\n') == length;
  }
  read = read && failed_allocations_mem() == failed;  // a line buffer that could not grow
  close_stream(f);
  // The map is rebuilt only from the whole list: a list that lost lines on
  // the way is refused and the map left as it was.
  const uint64_t reports = reports_made_error();
  int32_t added = read ? add_known_tokens_aut_tokenizer(a, joined->buf) : 0;
  free_d_string(joined);
  free_d_string(line);
  if (!added && reports_made_error() == reports) {
    // Formatted on the stack: the memory that is lacking cannot carry the report.
    char text[512];
    snprintf(text, sizeof text, "%s: no memory to add the listed words", path);
    report_error_text(ERR_MEMORY, text);
  }
  return added;
}
