// Releases of memory-mapped index and alphabet images.
#pragma once
#include <stdint.h>

struct qix;
struct qix_alph;
struct plmr;

// Unmaps the index image and frees the region the index owns; the record
// itself stays with its holder (rm_qix frees a heap record).
void free_mmap_qix(qix* index);
// Unmaps the alphabet image and frees the region the alphabet owns.
void free_mmap_qix_alph(qix_alph* alph);
// The alphabet image at path mapped, its record rebuilt in region; null when
// it cannot be mapped.
qix_alph* get_mmap_qix_alph_with_plmr(const char* path, plmr* region);
