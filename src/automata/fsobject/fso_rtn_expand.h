// One level of expansion of a recursive network: every transition whose
// band-0 label names an automaton is replaced by a copy of that automaton
// spliced between the transition's source and arrival. The caller says
// which label texts are names and supplies the automaton of each; names
// inside inserted automata stay as they are (call again on the result for
// another level).
//
// The inserted automaton's state 0 stands for the source, its terminal state
// f (the only one, other than state 0) for the arrival, and each other state
// becomes a new state of the result, numbered upward from the states the
// result holds, in increasing order. Its transitions keep their band-0
// labels and lose those leaving f; on the bands above 0 the transitions
// leaving state 0 carry the replaced transition's labels and every other the
// band's fill symbol: its epsilon symbol in the network, else 0 over integer
// or float alphabets, 48 ("0") over letters, and the id of "<E>" (added when
// missing) over any other alphabet. An automaton with a second terminal
// state, or whose state 0 is terminal, is reported ("TODO: insertion of an
// automatonwith multiple terminal states.", error) and one without terminal
// state dropped silently: either way the transition disappears.
#pragma once
#include <stdint.h>

struct fsobject;

// Nonzero when the label text names an automaton to insert.
typedef uint32_t (*rtn_is_name_fn)(const char* text, void* user);
// Leaves in sub the automaton named by the text (sub is reused for every name).
typedef void (*rtn_fill_fn)(fsobject* sub, const char* text, fsobject* in, void* user);

// Expands in one level into out (an editable object with in's dimension and
// alphabets, cleared first) and returns out. out's props record is in's with
// deterministic and every band's subsequential flag unknown, minimal 0 when
// in is known not minimal and otherwise unknown, each band above 0 without
// epsilon symbol taking its fill symbol; out takes the default band and
// symbols of the first inserted automaton that has a default band, when it
// has none itself. States of in keep their numbers and types; inserted
// states have type 0. sub is the caller's work object of in's dimension.
fsobject* rtn_one_level_fso_buff(fsobject* out, fsobject* in, rtn_is_name_fn is_name, rtn_fill_fn fill,
                                 fsobject* sub, void* user);
