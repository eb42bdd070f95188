// The authorization jar: final Authorization values by origin.
#include <string.h>

#include "http/auth/auth_http.h"
#include "http/url/http_text.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/stream/stream.h"
#include "threads/sync/rw_lock.h"

using namespace http_text;

namespace {

// The index of key (case ignored), or -1.
int64_t find(authorization_jar_http* jar, const char* key) {
  // Takes no lock itself, so a caller must hold jar->lock across the search and its use of the
  // index. The same index addresses keys and values.
  for (uint64_t i = 0; i < jar->count; i++)
    if (equal_ci(get_d_strings(nullptr, jar->keys, (uint32_t)i), key)) return (int64_t)i;
  return -1;
}

// Takes over both lists only on success. On null they still belong to the caller, which has to
// free them.
authorization_jar_http* make_jar(d_strings* values, d_strings* keys, uint64_t count) {
  authorization_jar_http* jar = (authorization_jar_http*)alloc_zeroed_mem(sizeof(authorization_jar_http));
  // A null lock stands for either failed allocation, so one test below covers both.
  rw_lock* lock = jar ? new_rw_lock() : nullptr;
  if (!lock) {
    free_mem(jar);
    return nullptr;
  }
  jar->values = values;
  jar->keys = keys;
  jar->count = count;
  jar->lock = lock;
  return jar;
}

}  // namespace

authorization_jar_http* new_authorization_jar_http(void) {
  d_strings* values = new_d_strings(3);
  d_strings* keys = new_d_strings(3);
  authorization_jar_http* jar = values && keys ? make_jar(values, keys, 0) : nullptr;
  if (!jar) {
    if (values) free_d_strings(values, 0);
    if (keys) free_d_strings(keys, 0);
  }
  return jar;
}

// Takes no lock, so no other thread may still be using the jar.
void free_authorization_jar_http(authorization_jar_http* jar) {
  if (!jar) return;
  free_d_strings(jar->values, 0);
  free_d_strings(jar->keys, 0);
  free_rw_lock(jar->lock);
  free_mem(jar);
}

// Replaces the value of a key already held, ignoring case, or appends a new pair, all under the
// write lock. A null value is stored as empty text; a null key gives 0.
int32_t set_authorization_jar_http(authorization_jar_http* jar, const char* key, const char* value) {
  if (!key) return 0;
  const char* v = value ? value : "";
  write_lock_rw_lock(jar->lock);
  int32_t ok = 0;
  int64_t i = find(jar, key);
  if (i >= 0) {
    ok = set_compact_d_strings(jar->values, (uint32_t)i, v);
  } else if (jar->count < UINT32_MAX - 1) {
    // The bound above keeps count at or below UINT32_MAX - 1, which the reader still accepts and a
    // 32-bit index can hold.
    uint32_t n = (uint32_t)jar->count;
    ok = set_d_strings(jar->values, n, v);
    // If the key cannot be stored, its value is taken out again, and count rises only after both
    // succeed. Otherwise later pairs would no longer share an index.
    if (ok && !set_d_strings(jar->keys, n, key)) {
      remove_d_strings(jar->values, n);
      ok = 0;
    }
    if (ok) jar->count++;
  }
  write_unlock_rw_lock(jar->lock);
  return ok ? 1 : 0;
}

int32_t get_authorization_jar_http(d_string* out, authorization_jar_http* jar, const char* key) {
  if (!key) return 0;
  read_lock_rw_lock(jar->lock);
  int64_t i = find(jar, key);
  // The value is put into out before the lock is released, because a writer may replace it
  // afterwards. A missing key and a failed put both give 0.
  int32_t found = i >= 0 && put(out, get_d_strings(nullptr, jar->values, (uint32_t)i)) ? 1 : 0;
  read_unlock_rw_lock(jar->lock);
  return found;
}

void write_authorization_jar_http(authorization_jar_http* jar, FILE* f) {
  read_lock_rw_lock(jar->lock);
  // The reader expects this order: count, values, keys.
  write_uint64_stream(f, jar->count);
  write_d_strings(f, jar->values);
  write_d_strings(f, jar->keys);
  read_unlock_rw_lock(jar->lock);
}

authorization_jar_http* read_authorization_jar_http(FILE* f) {
  uint64_t count;
  if (!read_uint64_checked_stream(f, &count) || count >= UINT32_MAX) return nullptr;
  d_strings* values = read_into_d_strings(nullptr, f);
  d_strings* keys = values ? read_into_d_strings(nullptr, f) : nullptr;
  authorization_jar_http* jar = nullptr;
  // Both lists must hold exactly count entries: the jar indexes them by its count.
  if (keys && values->count == count && keys->count == count) jar = make_jar(values, keys, count);
  if (!jar) {
    if (values) free_d_strings(values, 0);
    if (keys) free_d_strings(keys, 0);
  }
  return jar;
}

void dump_authorization_jar_http(authorization_jar_http* jar, FILE* f) {
  read_lock_rw_lock(jar->lock);
  fputs("************ AUTHORIZATION JAR ************\n", f);
  for (uint64_t i = 0; i < jar->count; i++) {
    // The scheme word only: the rest is a credential.
    const char* value = get_d_strings(nullptr, jar->values, (uint32_t)i);
    size_t word = strcspn(value, " ");
    fprintf(f, "Host: %s; Authorization: %.*s%s****\n", get_d_strings(nullptr, jar->keys, (uint32_t)i), (int)word,
            value, word ? " " : "");
  }
  fputs("************ AUTHORIZATION JAR ************\n", f);
  read_unlock_rw_lock(jar->lock);
}
