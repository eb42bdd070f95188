// Stand-in until the index module's set-up lands: no module state yet, so a
// handle search reports "operation not available".
#include "deda/handle/qix_module_parsers.h"

qix_protocol_parser* get_protocol_parser_qix_module(void) { return nullptr; }

qix_protocol_holder* get_protocol_holder_qix_module(void) { return nullptr; }
