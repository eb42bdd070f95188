// Readying a request's query term for evaluation over the members of an
// index set, before any member is known. The query engine's evaluation
// module fills this in; until then the operation reports that it is not
// available.
#pragma once

struct vterm;

// Readies v (and the tree below it) for evaluation over index sets. Now:
// reports "operation not available" (code 0) and leaves v as it is.
void prepare_for_index_sets_vterm(vterm* v);
