// Readying a request's query term for evaluation over the members of an
// index set, before any member is known.
//
// Nothing in a prepared term depends on the member it is evaluated over: the
// local members of a set share one term numbering (a loader maps one alphabet
// for every index it loads, and a builder's alphabet continues the main
// one), so the term ids resolved at preparation are valid in each member, and
// every cursor is opened again per member by open_vterm and reset_vterm. A
// remote member is sent the request text and prepares its own terms.
#pragma once

struct vterm;

// Readies v (and the tree below it) for evaluation over index sets: nothing
// to do, see above. Reports nothing; nothing for null.
void prepare_for_index_sets_vterm(vterm* v);
