// Setting the debug stream: for tests and tools inside the engine's source
// tree only; hosts have no way to set it.
#pragma once
#include <stdio.h>

// Replaces the debug stream (null unsets it); returns the previous one.
FILE* set_debug_line_stream(FILE* stream);
