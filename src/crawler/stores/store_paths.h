// The file names of the crawler's stores inside their work directories.
#pragma once
#include <stdint.h>
#include <stdio.h>

struct d_string;

namespace crawl_store {

// dir and name joined with "/" into out; false when memory is short.
bool store_path(d_string* out, const char* dir, const char* name);

// Reads a count saved as one u64 into *count; false after "Incorrect file type"
// when the stream is cut off.
bool load_count(FILE* f, uint64_t* count);

}  // namespace crawl_store
