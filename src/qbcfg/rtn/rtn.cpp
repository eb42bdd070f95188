#include "qbfs/fsobject/rtn.h"

#include "qbmemd/mem/mem.h"

void release_rtn(rtn* r, int32_t owner) {
  if (!r || owner != r->owner) return;
  // An image-backed record's arrays are not blocks of their own.
  if (r->owner == -1) return;
  if (r->refcount >= 2) {
    r->refcount--;
    return;
  }
  if (r->automaton && r->automaton->releaseFSO) r->automaton->releaseFSO(r->automaton, 0);
  free_mem(r->flags);
  free_mem(r->second_table);
  free_mem(r->first_table);
  free_mem(r);
}
