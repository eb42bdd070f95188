// File mapping over POSIX mmap. Write protection gives a shared read-write
// view, read-only a shared read-only view, neither a private copy-on-write
// view. Flag MEM_MAP_FIXED demands the wanted address and never replaces an
// existing mapping there.
#include <errno.h>
#include <sys/mman.h>

#include "memory/mem/mem.h"

namespace {
void* fail_mmap() {
  errno = EINVAL;
  return (void*)-1;
}
}  // namespace

void* mmap_mem(void* addr, uint64_t length, uint32_t prot, uint32_t flags, int fd, int64_t offset) {
  errno = 0;
  int pages;
  int share;
  if (prot & MEM_PROT_WRITE) {
    pages = PROT_READ | PROT_WRITE;
    share = MAP_SHARED;
  } else if (prot & MEM_PROT_READ) {
    pages = PROT_READ;
    share = MAP_SHARED;
  } else {
    pages = PROT_READ | PROT_WRITE;
    share = MAP_PRIVATE;
  }
  bool fixed = (flags & MEM_MAP_FIXED) != 0;
  if (fixed && !addr) return fail_mmap();
  if (length == 0 || offset < 0) return fail_mmap();
  void* view = mmap(addr, length, pages, share | (fixed ? MAP_FIXED_NOREPLACE : 0), fd, offset);
  if (view == MAP_FAILED) return fail_mmap();
  if (fixed && view != addr) {  // a kernel without MAP_FIXED_NOREPLACE treats it as a hint
    munmap(view, length);
    return fail_mmap();
  }
  return view;
}

int32_t munmap_mem(void* addr, uint64_t length) {
  if (!addr || munmap(addr, length) != 0) {
    errno = EINVAL;
    return -1;
  }
  return 0;
}
