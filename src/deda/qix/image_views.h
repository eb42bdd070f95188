// Read-only shared views of whole index and alphabet image files, kept after
// their release for the next open of the same file.
//
// On a virtual machine where each first touch of a mapped page and the
// page-table work of unmapping it cost a tenth of a millisecond, mapping an
// image afresh at every open and unmapping it at every release was most of
// the time an open took to the first term statistics. A released view is
// therefore kept (at most HELD_VIEWS_MOST of them, the least recently
// released unmapped first) and handed to the next open of the same file with
// the pages its last holder touched still in.
//
// A view is the same file when the device, the inode and the size agree: a
// shared view shows the file's current contents, exactly what a new mapping
// of it would, and the inode cannot be reused while a view holds it. So that
// a removed or replaced image's disk space is not kept, a view is held only
// while its path names its file: one released after its file was removed or
// replaced (or its size changed) is unmapped at once, and opening a path
// whose file changed unmaps the views held under that path.
// A view is handed to one holder at a time: two opens of a file at once get
// two views. Thread-safe.
#pragma once
#include <stdint.h>

constexpr uint32_t HELD_VIEWS_MOST = 4;

// A read-only shared view of the size bytes of the open regular file fd
// (opened from path): a held view of the same file, else a new mapping.
// (void*)-1 when the file cannot be mapped.
void* open_image_view(int fd, uint64_t size, const char* path);
// Releases a view open_image_view gave: kept for reuse. A view it did not
// give is unmapped with munmap_mem. Returns 0, or -1 when munmap_mem fails.
int32_t close_image_view(void* view, uint64_t size);
// Unmaps every held view; returns how many there were.
uint32_t drop_held_image_views(void);
// Views held for reuse now.
uint32_t held_image_views(void);
