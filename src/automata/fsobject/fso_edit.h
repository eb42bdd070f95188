// Editing helpers over an editable finite-state object: inserting a word as
// a path, removing transitions by label, and the epsilon symbol of each band.
//
// A label path is spaceDim labels per transition, one group after another,
// ended by 100000001.
#pragma once
#include <stdint.h>

struct fsobject;
struct fso_iter;

// Inserts path from state, sharing the longest prefix already there (the first
// transition whose labels equal the next group is followed), and gives the
// state where it ends type. New states are appended in path order. Adds state
// 0 first when state is 0 and the object has none. The empty path changes no
// state. Sets the props record's tree flag to 1.
void add_path_fso(fsobject* fso, uint32_t state, const uint32_t* path, uint32_t type);
// The same with the caller's iterator of fso and a buffer of spaceDim labels.
void add_path_buff_fso(fsobject* fso, uint32_t state, const uint32_t* path, uint32_t type, fso_iter* it,
                       uint32_t* buffer);
// Removes every transition of state whose label on band equals label.
void delete_trans_with_label_fso(fsobject* fso, uint32_t state, uint32_t label, uint32_t band);
// The band's epsilon symbol in the props record; 100000000 when none (or no such band).
uint32_t get_epsilon_fso(fsobject* fso, uint32_t band);
// Records symbol as the band's epsilon symbol, and as its alphabet's epsilon
// symbol when that differs. Nothing for a band beyond the object's.
void set_epsilon_fso(fsobject* fso, uint32_t band, uint32_t symbol);
// Gives the band (every band for 100000000, choosing for band 0) an epsilon
// symbol when it has none, then sets the epsilon-transitions flag to 1.
// Dictionary alphabets: the first of "E", "<E>", "<?", "<??", ... that the
// alphabet lacks, added to it (from the 101st candidate on each is preceded by
// the warning "I can't find a default symbol shorter than 100 -- something is
// wrong.\n"). Letter alphabets: 0 when no transition uses byte 0, else the
// least byte 1 to 254 no transition uses on any band; 255 after the warning
// "I can't find any unused symbol to create a default symbol.\n". Any other
// kind: "Unknown alphabet type.\n" (error) and no symbol.
void create_epsilon_if_absent_fso(fsobject* fso, uint32_t band);
