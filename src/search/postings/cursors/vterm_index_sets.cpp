#include "search/postings/cursors/vterm_index_sets.h"

// The term ids are already those of every local member, and the cursors are
// per member state that open_vterm renews: there is nothing to ready.
void prepare_for_index_sets_vterm(vterm*) {}
