// Word dictionaries: records, stored form, release and work entries.
#include "qbmrph/wdic/wdic.h"

wdic* read_wdic(FILE*) { return nullptr; }
void write_wdic(FILE*, wdic*) {}
void free_wdic(wdic*, int32_t) {}
fsobject* new_lattice_fso_wdic(wdic*, mrph_scratch_pool*, alph_o*) { return nullptr; }
// The caller gets its own lattice pointer back, null included, with nothing added from the token
// list.
fsobject* build_lattice_wdic(fsobject* lattice, token_list*, wdic*, mrph_scratch_pool*) { return lattice; }
void build_number_lattice_wdic(at_lt44*, const char*, wdic*, d_string*) {}
wdic_entry* new_wdic_entry(wdic*) { return nullptr; }
void free_wdic_entry(wdic_entry*) {}
// Take gives null and release ignores its entry, so the two can be called in pairs without any
// state being kept in the pool.
wdic_entry* take_wdic_entry_pool(object_pool*, wdic*) { return nullptr; }
void release_wdic_entry_pool(object_pool*, wdic_entry*) {}
void free_wdic_entry_pool(object_pool*, int32_t) {}
// Zero bytes here agrees with serialize_wdic below, which leaves the destination untouched and
// reports nothing written.
uint64_t get_serialized_size_wdic(wdic*) { return 0; }
uint64_t serialize_wdic(void*, wdic*) { return 0; }
wdic* offset_pointers_wdic_with_plmr(wdic*, uint64_t, int32_t, plmr*) { return nullptr; }
wdic* offset_pointers_in_range_wdic(const wdic*, image_move, plmr*, image_range) { return nullptr; }
