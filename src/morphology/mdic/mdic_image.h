// Memory images of morphology dictionaries: one flat block whose first part is
// the dictionary record (pointers hold addresses inside the block as built,
// the image base the block's own address), then at each next multiple of 8 the
// word automaton's image, the code table (its 160-byte record, then its arrays
// each at a multiple of 8 from the table's start), the character map, the two
// expansion classifiers, the split table, the two prefix classifiers, the part
// normalizer, the base-letter table and the normalizing transducer's image.
// A part is present only when its member is; the file is exactly the block.
//
// A mapped dictionary lives in its own region (records rebuilt there with
// owner key -1, arrays and tables read in place in the read-only mapping)
// until free_mmap_mdic; it is never released with free_mdic.
#pragma once
#include <stdint.h>

#include "base/stream/stream.h"

struct mdic;
struct morpho_dic;
struct plmr;

// Bytes of d's image; 0 for an analyzer dictionary.
uint64_t get_serialized_size_mdic(mdic* d);
// Writes the image of d at dest (8-aligned, zero-filled, get_serialized_size_mdic
// bytes); returns the bytes used.
uint64_t serialize_mdic(void* dest, mdic* d);
// Writes d's image file and its size into *size when given; 1, or 0 after
// "%s: cannot open file for writing\n", "Cannot make an image of an analyzer
// dictionary.\n" or, when the word automaton or the normalizing transducer is of
// an editable format (no image form), "Cannot make an image of a dictionary whose
// automaton has no image form.\n" (nothing written), or when no memory.
int32_t create_mmapfile_mdic(mdic* d, const char* path, uint64_t* size);
// Maps an image file read-only and rebuilds the dictionary in a new region,
// checking every relocated pointer and part against the mapping; null after
// "%s: cannot open file\n", "mmap() load error\n" or "Incorrect file type"
// (the region freed, nothing left mapped).
mdic* get_mmap_mdic_with_plmr(const char* path);
// Unmaps the block ("Not a valid mmap()'ed object\n" when that fails) and frees
// the region, which holds every rebuilt record.
void free_mmap_mdic(mdic* d);

// The record of an image rebuilt in region (the heap when null) with owner key
// -1, every member relocated by delta (added when direction > 0). Trusts the
// image: for containers that checked it.
mdic* offset_pointers_mdic_with_plmr(mdic* image, uint64_t delta, int32_t direction, plmr* region);
// The same for a code-table record: its ten array pointers relocated.
morpho_dic* offset_pointers_morpho_dic_with_plmr(morpho_dic* image, uint64_t delta, int32_t direction,
                                                 plmr* region);
// The checked forms: every part must lie in range on its alignment and the
// code table must be consistent; null after "Incorrect file type" otherwise.
mdic* offset_pointers_in_range_mdic(const mdic* image, image_move move, plmr* region, image_range range);
morpho_dic* offset_pointers_in_range_morpho_dic(const morpho_dic* image, image_move move, plmr* region,
                                                image_range range);
