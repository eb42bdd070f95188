// The process-wide parser set and protocol holder that the index module's
// set-up makes once and every handle search shares.
#pragma once

struct qix_protocol_holder;
struct qix_protocol_parser;

// The module's protocol parser set; none before the module is set up.
qix_protocol_parser* get_protocol_parser_qix_module(void);
// The module's protocol holder; none before the module is set up.
qix_protocol_holder* get_protocol_holder_qix_module(void);
