// The text listing of a finite-state object, for inspection.
//
//   FSOBJECT of dimension: <bands>
//   (empty line)
//   NUMBER OF STATES  : <nb_states>.
//   NUMBER OF TRANSITIONS : <nb_transitions>.
//
// An object with iterators then lists "DYNAMIC OBJECT: The object is created
// while being displayed." and the states reachable from state 0 in
// breadth-first order; one with only the handle slots lists states 0 to
// nb_states-1 (with the deprecation warning); any other lists nothing more.
// A state is one line: "[state,type]:" and per transition "- ", its labels'
// texts joined by ",", " -> ", the arrival and ",". A label's text is its
// band alphabet's symbol text, "(label)" for a band without an alphabet.
//
// With the engine option -log, each listing first writes
// "display_fso(FILE,FSO,1)\n" or "sprint_fso(FILE,FSO,1)\n" to standard error.
#pragma once

struct d_string;
struct fsobject;

// Prints the listing on standard output; label texts of the breadth-first
// listing are escaped (\t \n \f \r \" \\ and \xHH).
void display_fso(fsobject* fso);
// Replaces out's text by the listing; label texts as they are. Returns out's text.
const char* sprint_fso(d_string* out, fsobject* fso);
