// I/O handles and the memory handle.
#include "base/byte_io/vio_handle.h"

#include <string.h>

#include "memory/mem/mem.h"
#include "base/error/error.h"

namespace {

constexpr uint64_t FIRST_CAPACITY = 1024;
constexpr uint64_t DOUBLING_LIMIT = 65536;

void mem_close(void* object) {
  mem_vio* m = (mem_vio*)object;
  if (m->owns_buffer) free_mem(m->buffer);
  free_mem(m);
}

uint32_t mem_tell(void* object) { return (uint32_t)((mem_vio*)object)->position; }

// The target is computed in 64 bits, so adding an offset to the size or position cannot overflow
// before the range check.
int32_t mem_seek(void* object, int32_t offset, int32_t whence) {
  mem_vio* m = (mem_vio*)object;
  int64_t to;
  switch (whence) {
    case 0: to = offset; break;
    case 1: to = (int64_t)m->size + offset; break;      // from the end of the data
    case 2: to = (int64_t)m->position + offset; break;  // from the position
    default: return -1;
  }
  // The size itself is a valid target, but nothing beyond it, so a later write cannot leave a gap
  // of unwritten bytes.
  if (to < 0 || to > m->size) return -1;
  m->position = (int32_t)to;
  return 0;
}

int32_t mem_eof(void* object) {
  mem_vio* m = (mem_vio*)object;
  return m->position == m->size ? 1 : 0;
}

uint64_t mem_read(void* object, void* buffer, uint64_t n) {
  mem_vio* m = (mem_vio*)object;
  if (m->position >= m->size) return 0;
  uint64_t left = (uint64_t)(m->size - m->position);
  // After this cut n is at most size - position, so the narrowing cast below fits an int32_t.
  if (n > left) n = left;
  memcpy(buffer, m->buffer + m->position, n);
  m->position += (int32_t)n;
  return n;
}

uint64_t mem_write(void* object, const void* bytes, uint64_t n) {
  mem_vio* m = (mem_vio*)object;
  // Growing reallocates the buffer, which only its owner may do.
  if (!m->owns_buffer) return 0;
  // Positions are i32: a write that would pass 2^31 - 1 is refused whole.
  uint64_t end = (uint64_t)m->position + n;
  if (end > INT32_MAX) return 0;
  if (end > m->capacity) {
    // With capacity 2048 and an end of 70000, doubling runs through 65536 to 131072, since 65536
    // itself still doubles. An end of 140000 then adds one step and gives 196608.
    uint64_t cap = m->capacity < FIRST_CAPACITY ? FIRST_CAPACITY : m->capacity;
    while (cap < end) cap = cap <= DOUBLING_LIMIT ? cap * 2 : cap + DOUBLING_LIMIT;
    char* grown = (char*)realloc_mem(m->buffer, cap);
    // The fields change only after this check, so a failed growth leaves position, size and
    // capacity as they were.
    if (!grown) return 0;
    m->buffer = grown;
    m->capacity = cap;
  }
  // A write of 0 bytes to a new handle gets here with a null buffer, which memcpy must not be
  // given.
  if (n) memcpy(m->buffer + m->position, bytes, n);
  m->position = (int32_t)end;
  // Overwriting inside the data leaves the size alone, so the bytes behind the write remain part
  // of it.
  if (m->position > m->size) m->size = m->position;
  return n;
}

}  // namespace

vio_handle* create_mem_vio_handle(void) {
  vio_handle* h = (vio_handle*)alloc_zeroed_mem(sizeof(vio_handle));
  mem_vio* m = (mem_vio*)alloc_zeroed_mem(sizeof(mem_vio));
  // Either allocation may be the one that failed, so free_mem has to accept null here.
  if (!h || !m) {
    free_mem(h);
    free_mem(m);
    return nullptr;
  }
  m->owns_buffer = 1;
  h->object = m;
  h->object_type = T_MEM_VIO_HANDLE;
  h->close = mem_close;
  h->tell = mem_tell;
  h->seek = mem_seek;
  h->eof = mem_eof;
  h->read = mem_read;
  h->write = mem_write;
  return h;
}

int32_t write_vio_handle(vio_handle* handle, const void* bytes, int32_t count) {
  if (CHECK_CONDITION(handle != NULL)) return 0;
  if (!bytes || count == 0 || count < -1 || !handle->write) return 0;
  uint64_t n = count == -1 ? strlen((const char*)bytes) : (uint64_t)count;
  if (n == 0) return 0;
  uint64_t written = handle->write(handle->object, bytes, n);
  // The operation reports 64 bits; larger counts are capped to fit the return type.
  return written > INT32_MAX ? INT32_MAX : (int32_t)written;
}

void close_vio_handle(vio_handle* handle) {
  if (CHECK_CONDITION(handle != NULL)) return;
  // The implementation goes first, because it is reached through the handle freed next.
  if (handle->close) handle->close(handle->object);
  free_mem(handle);
}

char* get_bytes_mem_vio_handle(vio_handle* wrapper_handle, uint64_t* size) {
  // Set before the checks, so both failure returns leave a size of 0.
  if (size) *size = 0;
  if (CHECK_CONDITION(wrapper_handle != NULL)) return nullptr;
  if (CHECK_CONDITION(wrapper_handle->object_type == T_MEM_VIO_HANDLE)) return nullptr;
  mem_vio* m = (mem_vio*)wrapper_handle->object;
  if (size) *size = (uint64_t)m->size;
  return m->buffer;
}
