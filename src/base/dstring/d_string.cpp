// Dynamic strings: construction, growth rules, single bytes, setting and appending.
#include "base/dstring/d_string.h"

#include <errno.h>
#include <string.h>
#include <sys/mman.h>

#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/dstring/d_string_grow.h"
#include "base/error/error.h"

namespace dstring_detail {

namespace {
// Below this many new bytes the zero-fill's own page faults cost less than the call.
constexpr uint64_t PREFAULT_MIN = 256 * 1024;

// The zero-fill of a large growth writes every new page anyway; asking the
// kernel for the whole page-aligned span at once costs less than taking
// one fault per page inside memset. Only a hint: no byte changes, and a kernel
// without the request simply leaves the faults to the memset.
void prefault(char* from, uint64_t n) {
#ifdef MADV_POPULATE_WRITE
  if (n < PREFAULT_MIN) return;
  uintptr_t page = 4096;
  uintptr_t start = ((uintptr_t)from + page - 1) & ~(page - 1);
  uintptr_t end = ((uintptr_t)from + n) & ~(page - 1);
  if (end <= start) return;
  int saved = errno;  // a kernel that refuses the request must not change what callers see
  madvise((void*)start, end - start, MADV_POPULATE_WRITE);
  errno = saved;
#else
  (void)from;
  (void)n;
#endif
}
}  // namespace

int grow(d_string* s, uint64_t cap, const void** alias) {
  if (cap <= s->capacity) return 1;
  char* old = s->buf;
  // A source text that lives in the old buffer moves with it.
  int64_t alias_at = -1;
  if (alias && *alias && (const char*)*alias >= old && (const char*)*alias < old + s->capacity)
    alias_at = (const char*)*alias - old;
  char* nb;
  if (s->region) {
    // Region blocks are sized in 32 bits: such a string never reaches 2^32 bytes.
    if (cap > UINT32_MAX) {
      REPORT_ERROR(ERR_ERROR, "Unable to allocate plmr memory.");
      return 0;
    }
    nb = (char*)plmr_alloc(s->region, (uint32_t)cap);
    if (!nb) return 0;
    memcpy(nb, old, s->capacity);
  } else {
    // Resizing the heap block keeps the old bytes (and spares the copy where it can);
    // on failure the old block stays as it was.
    nb = (char*)realloc_mem(old, cap);
    if (!nb) return 0;
    prefault(nb + s->capacity, cap - s->capacity);
  }
  memset(nb + s->capacity, 0, cap - s->capacity);
  if (alias_at >= 0) *alias = nb + alias_at;
  s->buf = nb;
  s->capacity = cap;
  return 1;
}

int ensure(d_string* s, bool trigger, uint64_t rule_cap, uint64_t need, const void** alias) {
  if (trigger && !grow(s, rule_cap > need ? rule_cap : need, alias)) return 0;
  // Only a length stored past the text can leave the rule short; never write past the buffer.
  if (s->capacity < need && !grow(s, need, alias)) return 0;
  return 1;
}

void put_bytes(d_string* s, uint64_t pos, const char* src, uint64_t avail, uint64_t n) {
  uint64_t k = avail < n ? avail : n;
  if (k) memmove(s->buf + pos, src, k);
  if (n > k) memset(s->buf + pos + k, 0, n - k);
}

uint64_t text_end(const d_string* s) { return strnlen(s->buf, s->capacity); }

int append_text_end(d_string* s, const char* text, uint64_t avail, uint64_t n) {
  uint64_t pos = text_end(s);
  const void* src = text;
  if (!ensure(s, s->capacity < s->len + n + 2, 2 * (s->len + n) + 1004, pos + n + 1, &src)) return 0;
  put_bytes(s, pos, (const char*)src, avail, n);
  s->len = pos + n;
  s->buf[s->len] = 0;
  return 1;
}

int append_four_thirds(d_string* s, const char* text, uint64_t avail, uint64_t n) {
  uint64_t need = s->len + n + 1;
  const void* src = text;
  if (!ensure(s, s->capacity < need, 4 * need / 3 + 1000, need, &src)) return 0;
  put_bytes(s, s->len, (const char*)src, avail, n);
  s->len += n;
  s->buf[s->len] = 0;
  return 1;
}

}  // namespace dstring_detail

using namespace dstring_detail;

// ---- construction, lifetime, capacity

d_string* new_d_string(uint64_t size) {
  d_string* s = (d_string*)alloc_mem(sizeof(d_string));
  if (!s) return nullptr;
  s->buf = (char*)alloc_zeroed_mem(size + 1);
  if (!s->buf) {
    free_mem(s);
    return nullptr;
  }
  s->may_grow = 1;
  s->len = 0;
  s->capacity = size + 1;
  s->region = nullptr;
  return s;
}

d_string* new_pool_d_string(uint64_t size, plmr* region) {
  if (!region) return new_d_string(size);
  if (size == 0) size = 1;  // the capacity is never 0
  if (size > UINT32_MAX) {
    REPORT_ERROR(ERR_ERROR, "Unable to allocate plmr memory.");
    return nullptr;
  }
  d_string* s = (d_string*)plmr_alloc(region, sizeof(d_string));
  if (!s) return nullptr;
  s->buf = (char*)plmr_alloc(region, (uint32_t)size);
  if (!s->buf) return nullptr;
  memset(s->buf, 0, size);
  s->may_grow = 1;
  s->len = 0;
  s->capacity = size;
  s->region = region;
  return s;
}

d_string* new_copy_d_string(const char* text) {
  uint64_t n = strlen(text);
  d_string* s = new_d_string(n);
  if (!s) return nullptr;
  memcpy(s->buf, text, n + 1);
  s->len = n;
  return s;
}

void free_d_string(d_string* s) {
  if (!s || s->region) return;
  free_mem(s->buf);
  free_mem(s);
}

char* reset_d_string(d_string* s) {
  // A long-lived scratch string does not keep a huge buffer after one large use.
  if (!s->region && s->len >= 1000000) {
    char* nb = (char*)alloc_zeroed_mem(1);
    if (nb) {
      free_mem(s->buf);
      s->buf = nb;
      s->capacity = 1;
    }
  }
  s->len = 0;
  s->buf[0] = 0;
  return s->buf;
}

void clear_d_string(d_string* s) {
  memset(s->buf, 0, s->capacity);
  s->len = 0;
}

int32_t reserve_d_string(d_string* s, uint64_t size) {
  return s->capacity < size ? grow(s, size, nullptr) : 1;
}

int32_t reserve_slack_d_string(d_string* s, uint64_t size) {
  return s->capacity < size ? grow(s, size + 1000, nullptr) : 1;
}

int32_t reset_reserve_d_string(d_string* s, uint64_t size) {
  reset_d_string(s);
  return reserve_d_string(s, size);
}

int32_t reserve_factor_d_string(d_string* s, uint64_t size, float factor) {
  if (s->capacity >= size) return 1;
  double scaled = (double)s->capacity * (double)factor;
  uint64_t by_factor = 0;
  if (scaled >= 18446744073709549568.0)
    by_factor = UINT64_MAX;
  else if (scaled >= 1.0)
    by_factor = (uint64_t)scaled;
  return grow(s, by_factor > size ? by_factor : size, nullptr);
}

// ---- single bytes

void set_len_d_string(d_string* s, uint64_t len) { s->len = len; }

char get_char_d_string(d_string* s, uint64_t pos) { return pos < s->capacity ? s->buf[pos] : 0; }

char* set_char_d_string(d_string* s, uint64_t pos, char byte) {
  if (!s->may_grow) return nullptr;
  if (pos >= s->capacity) {
    uint64_t twice = 2 * s->capacity;
    if (!grow(s, twice > pos + 1 ? twice : pos + 1, nullptr)) return nullptr;
  }
  s->buf[pos] = byte;
  if (pos > s->len) s->len = pos;
  return &s->buf[pos];
}

void put_char_d_string(d_string* s, uint64_t pos, char byte) {
  if (pos + 1 >= s->capacity) {
    uint64_t twice = 2 * s->capacity;
    // The memory layer has already reported a failure; the string stays as it was.
    if (!ensure(s, true, twice > pos ? twice : pos + 10, pos + 1, nullptr)) return;
  }
  s->buf[pos] = byte;
  if (pos > s->len) s->len = pos;
}

uint64_t append_char_d_string(d_string* s, char byte) {
  if (!ensure(s, s->len + 1 >= s->capacity, 2 * s->capacity, s->len + 2, nullptr)) return s->len;
  s->buf[s->len++] = byte;
  s->buf[s->len] = 0;
  return s->len;
}

// ---- setting and appending text

void set_d_string(d_string* s, const char* text) {
  uint64_t n = strlen(text);
  const void* src = text;
  if (!ensure(s, s->capacity < n + 1, n + 1, n + 1, &src)) return;
  memmove(s->buf, src, n + 1);
  s->len = n;
}

char* set_n_d_string(d_string* s, const char* text, uint64_t n) {
  const void* src = text;
  if (!ensure(s, s->capacity < n + 1, n + 1, n + 1, &src)) return s->buf;
  put_bytes(s, 0, (const char*)src, strnlen((const char*)src, n), n);
  s->buf[n] = 0;
  s->len = n;
  return s->buf;
}

d_string* set_n_reset_d_string(d_string* s, const char* text, uint64_t n) {
  // Taken from the string's own buffer, the text must survive the reset.
  if (text >= s->buf && text < s->buf + s->capacity)
    s->len = 0;
  else
    reset_d_string(s);
  const void* src = text;
  if (!ensure(s, s->capacity < n + 2, n + 1002, n + 1, &src)) return s;
  put_bytes(s, 0, (const char*)src, strnlen((const char*)src, n), n);
  s->buf[n] = 0;
  s->len = n;
  return s;
}

char* set_bytes_d_string(d_string* s, const void* bytes, uint64_t n) {
  const void* src = bytes;
  // The rule counts the length before the set, although the result holds only n bytes.
  if (!ensure(s, s->capacity < s->len + n + 2, 2 * (s->len + n) + 1004, n + 1, &src)) return s->buf;
  put_bytes(s, 0, (const char*)src, n, n);
  s->buf[n] = 0;
  s->len = n;
  return s->buf;
}

void append_d_string(d_string* s, const char* text) {
  uint64_t n = strlen(text);
  append_text_end(s, text, n, n);
}

char* append_n_d_string(d_string* s, const char* text, uint64_t n) {
  append_text_end(s, text, strnlen(text, n), n);
  return s->buf;
}

char* append_fast_d_string(d_string* s, const char* text) {
  uint64_t n = strlen(text);
  // Room already there (the usual case of a growing text): one copy that
  // brings the NUL along, none of the growth path's bookkeeping.
  if (s->len < s->capacity && s->capacity - s->len > n) {
    memmove(s->buf + s->len, text, n + 1);
    s->len += n;
    return s->buf;
  }
  append_four_thirds(s, text, n, n);
  return s->buf;
}

char* append_n_padded_d_string(d_string* s, const char* text, uint64_t n) {
  append_four_thirds(s, text, strnlen(text, n), n);
  return s->buf;
}

char* append_bytes_d_string(d_string* s, const void* bytes, uint64_t n) {
  const void* src = bytes;
  if (!ensure(s, s->capacity < s->len + n + 2, 2 * (s->len + n) + 1004, s->len + n + 1, &src)) return s->buf;
  put_bytes(s, s->len, (const char*)src, n, n);
  s->len += n;
  s->buf[s->len] = 0;
  return s->buf;
}

void append_item_d_string(d_string* s, const char* text) {
  uint64_t n = strlen(text);
  uint64_t pos = s->len ? s->len + 1 : 0;
  const void* src = text;
  if (!ensure(s, s->capacity < s->len + n + 2, s->len + n + 1002, pos + n + 1, &src)) return;
  if (pos) s->buf[s->len] = 0;  // the separator
  memmove(s->buf + pos, src, n + 1);
  s->len = pos + n;
}

void write_at_d_string(d_string* s, uint64_t pos, const void* bytes, uint64_t n) {
  const void* src = bytes;
  uint64_t need = pos + n + 1;
  if (!ensure(s, s->capacity < need, need, need, &src)) return;
  if (n) memmove(s->buf + pos, src, n);
}
