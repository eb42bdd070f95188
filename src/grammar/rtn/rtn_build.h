// Compiling an rtn grammar from rule text.
//
// Only lines whose first byte is "*" are rules; every other line is skipped.
// A rule line is a name (from the "*" up to the first blank, "=" or the
// line's end; tabs belong to the name), anything up to "=", then the
// right-hand side: symbols separated by blanks and tabs, possibly none. In a
// symbol, "!{" opens a quoted part that runs to the next "}" (blanks
// included; the braces dropped, the "!" kept), or to the line's end when no
// "}" follows. A symbol that names a rule is a non-terminal, any other a
// terminal; "?" is the wildcard of the parser. Lines naming one rule are its
// alternatives.
//
// The compiled grammar's root is "NROOT", whose one rule is the given root
// followed by the end marker "$".
#pragma once
#include <stdint.h>
#include <stdio.h>

struct fsobject;
struct rtn;

// The grammar of the text stream with the rule named root as its root. A line
// with a name but no "=" is reported ("Incorrect syntax on line: %s.", code
// 0) and adds nothing; the rest is still read for further reports, and the
// result is then null. Null also when no memory.
rtn* build_from_gram_file_rtn(FILE* stream, const char* root);
// A record over fso (one reference taken), an automaton whose transitions from
// state 0 carry the rule names: root and wildcard are the ids of root and "?"
// (added when absent), flags 1 but 0 for the rule names, and each rule name
// gets the bracket symbols name + ")" (close) and "(" + name (open), added to
// the alphabet; the bracket tables hold the alphabet's final size + 2 entries,
// 100000000 for every symbol but the rule names. Marks fso pruned when its
// flag is unknown and test_pruned_fso accepts it. Null when no memory.
rtn* new_rtn_from_fso(fsobject* fso, const char* root);
// Adds end and name to the alphabet, then the path name, old root, end from state 0 through
// two new states to the first state without transitions that is final (or a
// third new state of type 5 when none is), and makes name the root. end is a
// terminal, name a rule name without brackets. 1, or 0 when no memory.
uint32_t add_root_rule_rtn(rtn* grammar, const char* name, const char* end);
// 1 when fso has no state or its band 0 is looked up directly; 0 for an
// object whose state count is unknown (100000000); otherwise 1 exactly when
// state 0 reaches a final state, or, without any final state, when state 0
// has no transition.
uint32_t test_pruned_fso(fsobject* fso);
