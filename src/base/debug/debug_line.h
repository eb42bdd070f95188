// The engine's debug stream: diagnostic lines of lenient readers (the XML
// reader's parse messages) go here. The stream is process-wide and unset at
// start; while it is unset nothing is written. No operation of the engine sets it.
#pragma once

// Writes text and a line feed to the debug stream and flushes it; nothing while unset.
void print_debug_line(const char* text);
