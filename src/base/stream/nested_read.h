// The one bound on how deeply stored objects nest inside one another. Readers
// that read a whole object through a generic reader (an FSO holding FSOs or
// alphabets, an alphabet holding FSOs or alphabets) recurse once per level, so a
// hostile stream nesting objects without end would exhaust the stack; every such
// generic reader enters one level before it reads and leaves it after.
#pragma once
#include <stdint.h>

// Levels of nested objects a stream may hold; genuine files stay far below.
constexpr uint32_t MAX_NESTED_READS = 200;

// Enters one level: true, or false after "Objects nested too deeply in the
// stream." when MAX_NESTED_READS levels are already being read (nothing entered).
bool enter_nested_read(void);
// Leaves the level entered last.
void leave_nested_read(void);
// Levels being read on this thread.
uint32_t nested_read_depth(void);
