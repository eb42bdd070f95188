// Fact engine configuration: the key map and its file.
#include "facts/engine/lei_config.h"

#include <stdio.h>
#include <string.h>

#include "platform/native_path.h"
#include "containers/string_map/string_map.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"

namespace {

// In the order a line is tested against them.
constexpr const char* KEYS[] = {"TOKENIZER", "SENTENCE_TOKENIZER", "MDIC",    "GRAM",
                                "CONCEPTS",  "HNTAGGER",           "SSEMDB",  "FSRULES",
                                "DERIVED_FIRSTNAMES", "NH_HISTORY_RULES"};

// Reads one line into line (CR and LF dropped at its end); false at end of file.
bool read_line(FILE* f, d_string* line) {
  clear_d_string(line);
  int c = fgetc(f);
  // End of file counts as the end of reading only when it comes before a first character. A last
  // line without a newline is therefore still returned, and an empty line gives true with length
  // 0.
  if (c == EOF) return false;
  for (; c != EOF && c != '\n'; c = fgetc(f)) append_char_d_string(line, (char)c);
  while (line->len > 0 && (line->buf[line->len - 1] == '\r' || line->buf[line->len - 1] == '\n')) {
    line->buf[line->len - 1] = 0;
    set_len_d_string(line, line->len - 1);
  }
  return true;
}

}  // namespace

lei_config* new_lei_config(void) {
  lei_config* c = (lei_config*)alloc_zeroed_mem(sizeof(lei_config));
  if (!c) return nullptr;
  c->values = new_string_map();
  // The record is of no use without its map, so a failed map takes the record with it and the
  // caller sees null.
  if (!c->values) {
    free_mem(c);
    return nullptr;
  }
  return c;
}

void set_value_lei_config(lei_config* c, const char* key, const char* value) {
  if (!c || !key || !value) return;
  set_value_string_map(c->values, key, value);
}

const char* get_value_lei_config(lei_config* c, const char* key) {
  return c && key ? find_value_string_map(key, c->values) : nullptr;
}

void free_lei_config(lei_config* c, int32_t owner) {
  if (!c || c->owner != owner) return;
  // Counts 0 and 1 both mean the last holder: a new configuration starts at 0, so a single release
  // frees it.
  if (c->refcount > 1) {
    c->refcount--;
    return;
  }
  release_string_map(c->values, 0);
  free_mem(c);
}

lei_config* read_file_lei_config(const char* path) {
  FILE* f = path ? fopen_native(path, "r") : nullptr;
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "Unable to open %s", path ? path : "");
    return nullptr;
  }
  lei_config* c = new_lei_config();
  d_string* line = new_d_string(256);
  while (c && line && read_line(f, line)) {
    for (const char* k : KEYS) {
      size_t n = strlen(k);
      // The length test comes first so that buf[n] lies inside the line. The colon test keeps a
      // key from matching a longer word: "MDICS:x" has 'S' at index 4 and is not taken for MDIC.
      // For "GRAM: g", n is 4 and the value starts at index 5, which gives " g".
      if (line->len > n && strncmp(line->buf, k, n) == 0 && line->buf[n] == ':') {
        set_value_lei_config(c, k, line->buf + n + 1);
        break;
      }
    }
  }
  fclose(f);
  free_d_string(line);
  return c;
}
