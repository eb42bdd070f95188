// The release rule of the question-answering records: nothing happens for
// another owner; the owner's reference drops while others remain, and the
// caller frees the record when its reference is the last.
#pragma once
#include <stdint.h>

template <class T>
inline bool last_holder(T* r, int32_t owner) {
  if (!r || r->owner != owner) return false;
  if (r->refcount >= 2) {
    r->refcount--;
    return false;
  }
  return true;
}
