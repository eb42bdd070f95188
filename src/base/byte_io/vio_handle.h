// vio_handle: the engine's byte sink and source, a record of operations over
// an implementation object, so that a writer need not know where its output
// lands. Any operation may be null; the handle functions then do nothing and
// return 0.
//
// The memory handle (type T_MEM_VIO_HANDLE) is a growable byte buffer: its
// capacity starts at 1024, doubles up to 65,536 and then grows by 65,536. Its
// seek counts whence 1 from the end of the data and whence 2 from the
// position (the reverse of the runtime library for 1 and 2).
#pragma once
#include <stddef.h>
#include <stdint.h>

constexpr uint32_t T_MEM_VIO_HANDLE = 5867291;

struct vio_handle {
  void* object;          // implementation, released by close
  uint32_t object_type;
  void (*close)(void* object);
  uint32_t (*tell)(void* object);
  int32_t (*seek)(void* object, int32_t offset, int32_t whence);  // 0 or -1
  int32_t (*eof)(void* object);                                   // 1 at the end
  uint64_t (*read)(void* object, void* buffer, uint64_t n);       // bytes read
  uint64_t (*write)(void* object, const void* bytes, uint64_t n); // bytes written
  void* reserved;
};
static_assert(sizeof(vio_handle) == 72);
static_assert(offsetof(vio_handle, object) == 0);
static_assert(offsetof(vio_handle, object_type) == 8);
static_assert(offsetof(vio_handle, close) == 16);
static_assert(offsetof(vio_handle, tell) == 24);
static_assert(offsetof(vio_handle, seek) == 32);
static_assert(offsetof(vio_handle, eof) == 40);
static_assert(offsetof(vio_handle, read) == 48);
static_assert(offsetof(vio_handle, write) == 56);
static_assert(offsetof(vio_handle, reserved) == 64);

// Implementation object of a memory handle.
struct mem_vio {
  char* buffer;       // owned when owns_buffer is 1
  uint64_t capacity;
  int32_t size;       // highest position ever written
  int32_t position;
  int32_t owns_buffer;
};
static_assert(sizeof(mem_vio) == 32);
static_assert(offsetof(mem_vio, capacity) == 8);
static_assert(offsetof(mem_vio, size) == 16);
static_assert(offsetof(mem_vio, position) == 20);
static_assert(offsetof(mem_vio, owns_buffer) == 24);

// New memory handle: no buffer, capacity 0, size 0, position 0, owning its buffer.
// Null when no memory.
vio_handle* create_mem_vio_handle(void);
// Writes count bytes (-1: the text up to its NUL, NUL excluded); returns the bytes
// written. 0 for a null handle (warning "Condition failed: handle != NULL"), null bytes,
// a count of 0 or below -1, or a handle without write. A memory write that would take
// the position past 2^31 - 1 writes nothing.
int32_t write_vio_handle(vio_handle* handle, const void* bytes, int32_t count);
// Closes the implementation (when the handle has close) and frees the handle; a null
// handle is warned about.
void close_vio_handle(vio_handle* handle);
// The memory handle's own buffer (valid until the next write or the close) and, in
// *size when given, its data size. Null and size 0, with a warning, for another type.
char* get_bytes_mem_vio_handle(vio_handle* wrapper_handle, uint64_t* size);
