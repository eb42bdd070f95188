// What the categorizer's sources share among themselves.
#pragma once

struct mcatobj;

namespace mcatobj_internal {
// Releases a copy rebuilt over an image (owner -1): its private region, if
// it made one; a copy in the caller's region goes with that region.
void free_rebuilt(mcatobj* m);
}  // namespace mcatobj_internal
