// The dictionary reader of the compressed alphabet layout: the same form, its own messages.
#include "automata/alp_dic_d143/alp_dic_d143.h"
#include "automata/alp_dic_d143/alp_dic_d143_internal.h"

alp_dic_d143* read_alp_dic_d143_compress(FILE* stream) { return read_layout_alp_dic_d143(stream, true); }
