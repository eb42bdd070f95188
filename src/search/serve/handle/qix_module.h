// The index module's process-wide set-up: the file lock manager, the simple
// query parser, the request parser set and the protocol holder that handle
// searches share. They are made once per process, whatever the number of
// threads calling init_qix_module, and kept until release_qix_module.
#pragma once
#include <stdint.h>

struct expr_parser;
struct qix_protocol_holder;
struct qix_protocol_parser;

// Clears the accumulator limit, then makes the shared objects the first time
// it is called in the process. 0; -1 (and "can't setup the file lock" on
// standard error) when the one-time set-up cannot be started.
int32_t init_qix_module(void);
// Frees the file lock manager, the simple-query parser, the request parser
// set and the protocol holder. The set-up does not run again afterwards.
void release_qix_module(void);

// The shared objects; none before init_qix_module, after release_qix_module,
// or when one could not be made.
qix_protocol_parser* get_protocol_parser_qix_module(void);
qix_protocol_holder* get_protocol_holder_qix_module(void);
expr_parser* get_squery_parser_qix_module(void);
