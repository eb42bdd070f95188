#include "search/rank/boolean_search/query_mapping.h"

#include <string.h>

#include "containers/hash/hash_string.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"

namespace {

constexpr uint32_t NONE = 100000000;

// Query texts are short; a longer one is folded into a heap key.
constexpr size_t STACK_KEY = 256;

}  // namespace

uint32_t map_query_text_qix(d_string* out, const char* query, const qix_mapping_table* table) {
  if (!out || !query || !*query || !table || !table->keys || !table->texts) return 0;
  size_t n = strlen(query);
  const char* from = query;
  if (n >= 2 && ((query[0] == '^' && query[n - 1] == '^') || (query[0] == '"' && query[n - 1] == '"'))) {
    from++;
    n -= 2;
  }
  // The key is built in scratch space so the caller's text stays as it was.
  char stack[STACK_KEY];
  d_string* heap = nullptr;
  char* key = stack;
  if (n >= STACK_KEY) {
    heap = new_d_string(n + 1);
    if (!heap) return 0;
    key = heap->buf;
  }
  for (size_t i = 0; i < n; i++) {
    char c = from[i];
    key[i] = (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
  }
  key[n] = 0;
  uint32_t entry = find_hash_string(key, table->keys);
  if (heap) free_d_string(heap);
  // An entry number the list does not hold is no mapping.
  if (entry == NONE || entry >= table->texts->count) return 0;
  const char* mapped = get_d_strings(nullptr, table->texts, entry);
  size_t length = strlen(mapped);
  if (out->capacity <= length && !reserve_d_string(out, length + 1)) return 0;
  set_bytes_d_string(out, mapped, length);
  return 1;
}
