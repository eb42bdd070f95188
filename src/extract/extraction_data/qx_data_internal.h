// What the extraction data's record, stream and image files share.
#pragma once
#include "extract/extraction_data/qx_data.h"

namespace qx_internal {

// The head of the block a reader loads a record and its arrays into: the
// block's whole size, then the record at BLOCK_RECORD, then the arrays.
struct block_head {
  uint64_t size;
  uint64_t unused;
};
static_assert(sizeof(block_head) == 16);
constexpr uint64_t BLOCK_RECORD = sizeof(block_head);

// Whether p lies inside the block d heads; false for a record outside one.
bool in_block(const qx_data* d, const void* p);
// Frees the array p of d unless it lies inside d's block.
void free_array(qx_data* d, void* p);
// Gives back every member object with the data's owner key.
void release_members(qx_data* d);
// Frees the per-level and per-pattern pointer arrays (and, outside an image,
// the lists they hold).
void free_pointer_arrays(qx_data* d);
// Frees the plain arrays and the name block.
void free_plain_arrays(qx_data* d);
// Frees the record (with its block when it heads one).
void free_record(qx_data* d);
// Releases the members, frees the arrays and the record.
void destroy(qx_data* d);

}  // namespace qx_internal
