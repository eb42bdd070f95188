/*
 * Opens, maps and resizes store files and hands out power-of-two blocks inside them. Allocation
 * tries the free list of the class first and otherwise cuts at the allocation end, resizing the
 * file when that passes the mapping. List heads, links and the end are words in the file itself,
 * so they persist. Callers must reload the base after an allocation.
 */
#include "containers/mmap_store/store_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/native_path.h"
#include "memory/mem/mem.h"
#include "base/error/error.h"

int32_t open_store_file(const char* path, int32_t truncate, uint64_t* size) {
  if (!path) return -1;
  int flags = O_RDWR | O_CREAT | (truncate ? O_TRUNC : 0);
  int fd = open_native(path, flags, 0600);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  *size = (uint64_t)st.st_size;
  return fd;
}

uint8_t* map_store_file(int32_t fd, uint64_t size) {
  // A zero-length mapping is not possible, so size 0 takes the failure path without a call.
  void* p = size ? mmap_mem(nullptr, size, MEM_PROT_READ | MEM_PROT_WRITE, 0, fd, 0) : (void*)-1;
  if (p == (void*)-1) {
    report_error_text(ERR_ERROR, "can't mmap file\n");
    return nullptr;
  }
  return (uint8_t*)p;
}

void close_store_file(int32_t fd, uint8_t* base, uint64_t size) {
  if (base) munmap_mem(base, size);
  if (fd >= 0) close(fd);
}

int32_t resize_store_file(int32_t fd, uint8_t** base, uint64_t* mapped, uint64_t size) {
  // The size is checked before the cast to off_t, and the file is resized before unmapping, so a
  // failure here keeps the old mapping.
  if (fd < 0 || size > (uint64_t)INT64_MAX || ftruncate(fd, (off_t)size) != 0) {
    report_error_text(ERR_ERROR, "can't mmap file\n");
    return 0;
  }
  if (*base) munmap_mem(*base, *mapped);
  *base = map_store_file(fd, size);
  *mapped = *base ? size : 0;
  return *base ? 1 : 0;
}

// For example, need 18 gives 5, since 2^4 = 16 is too small.
uint32_t class_for_store(uint64_t need) {
  uint32_t k = 0;
  while (k < 64 && ((uint64_t)1 << k) < need) k++;
  return k;
}

int32_t block_inside_store(const store_blocks* layout, const uint8_t* base, uint64_t mapped, uint64_t at,
                           uint64_t n) {
  if (!base || mapped < layout->end_at + 8) return 0;
  uint64_t end = load_word(base, layout->end_at);
  if (end > mapped || at < layout->first || at > end) return 0;
  // Comparing with the room left avoids at + n, which could overflow.
  return n <= end - at;
}

uint64_t alloc_store_block(const store_blocks* layout, int32_t fd, uint8_t** base, uint64_t* mapped, uint32_t k) {
  if (!*base || k >= 48) return 0;  // classes past 2^47 bytes never fit a file
  uint64_t bytes = (uint64_t)1 << k;
  uint64_t head_at = layout->free_at + 8 * (uint64_t)k;
  uint64_t head = load_word(*base, head_at);
  const uint64_t align = layout->align > 1 ? layout->align : 1;
  if (head) {
    if (head % align == 0 && block_inside_store(layout, *base, *mapped, head, bytes) && layout->link_at + 8 <= bytes) {
      store_word(*base, head_at, load_word(*base, head + layout->link_at));
      return head;
    }
    store_word(*base, head_at, 0);  // a damaged list is dropped, not followed
  }
  uint64_t at = load_word(*base, layout->end_at);
  if (at < layout->first || at > *mapped) return 0;
  // With align 8, an end of 530 moves up by 6 to 536.
  at += (align - at % align) % align;
  uint64_t end = at + bytes;
  if (end > *mapped && !resize_store_file(fd, base, mapped, 2 * end)) return 0;
  // Written only after the resize succeeded, through the new base, so a failed growth leaves the
  // end unchanged.
  store_word(*base, layout->end_at, end);
  return at;
}

void free_store_block(const store_blocks* layout, uint8_t* base, uint64_t block, uint32_t k) {
  uint64_t head_at = layout->free_at + 8 * (uint64_t)k;
  store_word(base, block + layout->link_at, load_word(base, head_at));
  store_word(base, head_at, block);
}
