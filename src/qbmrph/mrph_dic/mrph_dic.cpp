// Paradigm dictionaries: records, release and the form builders.
#include "qbmrph/mrph_dic/mrph_dic.h"

mrph_dic* read_mrph_dic(FILE*) { return nullptr; }
void write_mrph_dic(FILE*, mrph_dic*) {}
void free_mrph_dic(mrph_dic*, int32_t) {}
bool mrph_dic_consistent(const mrph_dic*) { return false; }
// Returns the automaton it was given, null included, so a caller that carries on with the result
// still holds its own object.
at_lt44* mcode_at_lt44_mrph_dic(at_lt44* a, uint32_t, const char*, mrph_dic*, d_string*) { return a; }
at_lt44* mcode_at_lt44_and_weights_mrph_dic(at_lt44* a, int_array*, uint32_t, const char*, mrph_dic*, d_string*) {
  return a;
}
uint64_t get_serialized_size_mrph_dic(mrph_dic*) { return 0; }
uint64_t serialize_mrph_dic(void*, mrph_dic*) { return 0; }
// A null result is what the word dictionary rebuild treats as a failed paradigm part, upon which
// it gives up the whole dictionary.
mrph_dic* offset_pointers_mrph_dic_with_plmr(mrph_dic*, uint64_t, int32_t, plmr*) { return nullptr; }
mrph_dic* offset_pointers_in_range_mrph_dic(const mrph_dic*, image_move, plmr*, image_range) { return nullptr; }
