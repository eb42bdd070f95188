// What the extraction data's record, stream and image files share.
#pragma once
#include "qbtcat/qx/qx_data.h"

namespace qx_internal {

// Gives back every member object with the data's owner key.
void release_members(qx_data* d);
// Frees the per-level and per-pattern pointer arrays (and, outside an image,
// the lists they hold).
void free_pointer_arrays(qx_data* d);
// Frees the plain arrays and the name block.
void free_plain_arrays(qx_data* d);
// Releases the members, frees the arrays and the record.
void destroy(qx_data* d);

}  // namespace qx_internal
