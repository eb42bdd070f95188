// Setting the trace stream: for tests and tools inside the engine's source
// tree only; hosts have no way to set it.
#pragma once
#include <stdio.h>

// Replaces the trace stream (null unsets it); returns the previous one.
FILE* set_trace_stream(FILE* stream);
