// d_string on a stream (binary form) and in memory images.
#include "base/dstring/d_string_io.h"

#include <string.h>

#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/shared/at_offset.h"

namespace {
// The form: N and L as u32, or 100000000 then both as u64; then N bytes of the buffer.
uint64_t write_form(FILE* f, const d_string* s, uint64_t n) {
  if (n == 0) {
    // No buffer (a string rebuilt over an image without one): the reader makes
    // capacity 0 into 1, so it is written as one empty byte and reads back the same.
    static const char empty = 0;
    write_uint32_stream(f, 1);
    write_uint32_stream(f, 0);
    return write_block_stream(&empty, 1, 1, f);
  }
  if (n < QB_ABSENT) {
    write_uint32_stream(f, (uint32_t)n);
    write_uint32_stream(f, (uint32_t)s->len);
  } else {
    write_uint32_stream(f, QB_ABSENT);
    write_uint64_stream(f, n);
    write_uint64_stream(f, s->len);
  }
  return write_block_stream(s->buf, 1, n, f);
}

}  // namespace

uint64_t write_d_string(FILE* f, const d_string* s) { return write_form(f, s, s->capacity); }

uint64_t write_compact_d_string(FILE* f, const d_string* s, int32_t whole) {
  return write_form(f, s, whole || s->len == s->capacity ? s->capacity : s->len + 1);
}

uint64_t write_text_d_string(FILE* f, const d_string* s) { return write_block_stream(s->buf, 1, s->len, f); }

d_string* read_d_string(FILE* f) {
  uint32_t n32 = 0, len32 = 0;
  uint64_t n = 0, len = 0;
  bool sized = read_uint32_checked_stream(f, &n32);
  if (sized && n32 == QB_ABSENT) {
    sized = read_uint64_checked_stream(f, &n) && read_uint64_checked_stream(f, &len);
  } else if (sized) {
    sized = read_uint32_checked_stream(f, &len32);
    n = n32;
    len = len32;
  }
  d_string* s = sized && len <= n ? read_bytes_new_d_string(f, n, len) : nullptr;
  if (!s) REPORT_ERROR(ERR_ERROR, "Incorrect file type");
  return s;
}

d_string* read_bytes_new_d_string(FILE* f, uint64_t n, uint64_t len) {
  if (n == UINT64_MAX) return nullptr;
  char* buf = (char*)read_alloc_stream(f, n, n + 1);
  if (!buf) return nullptr;
  d_string* s = (d_string*)alloc_mem(sizeof(d_string));
  if (!s) {
    free_mem(buf);
    return nullptr;
  }
  s->may_grow = 1;
  s->buf = buf;
  s->len = len;
  // The stored capacity comes back as it was (the extra byte past it only
  // terminates a full buffer), so a string read and written again keeps its
  // bytes; a capacity is never 0.
  s->capacity = n ? n : 1;
  s->region = nullptr;
  return s;
}

uint64_t size_serialized_d_string(const d_string* s) { return 40 + (s->buf ? align8_size(s->capacity) : 0); }

uint64_t serialize_d_string(void* dest, const d_string* s) {
  store_at<int32_t>(dest, 0, s->may_grow);
  store_at<int32_t>(dest, 4, 0);
  store_at<void*>(dest, 8, s->buf ? (char*)dest + 40 : nullptr);
  store_at<uint64_t>(dest, 16, s->len);
  store_at<uint64_t>(dest, 24, s->capacity);
  store_at<void*>(dest, 32, s->region);
  if (!s->buf) return 40;
  memcpy((char*)dest + 40, s->buf, s->capacity);
  return 40 + align8_size(s->capacity);
}

d_string* copy_d_string_in_range(const void* image, image_move move, plmr* region, image_range range) {
  if (!image_range_holds(range, image, 40)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  char* buf = load_at<char*>(image, 8);
  uint64_t len = load_at<uint64_t>(image, 16);
  uint64_t capacity = load_at<uint64_t>(image, 24);
  if (buf) buf = (char*)offset_pointer(buf, move.magnitude, move.direction);
  bool checked = range.begin || range.end;
  if (checked && (buf ? (len >= capacity || !image_range_holds(range, buf, capacity)) : len != 0)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  d_string* s = (d_string*)(region ? plmr_alloc(region, sizeof(d_string)) : alloc_mem(sizeof(d_string)));
  if (!s) return nullptr;
  s->may_grow = load_at<int32_t>(image, 0);
  s->buf = buf;
  s->len = len;
  s->capacity = buf ? capacity : 0;  // no buffer holds nothing, whatever the image says
  s->region = region;
  return s;
}

d_string* copy_d_string_with_plmr(const void* image, uint64_t magnitude, int32_t direction, plmr* region) {
  return copy_d_string_in_range(image, image_move{magnitude, direction}, region, image_range{nullptr, nullptr});
}
