// The notice a stream's opening gives: every stream the engine opens passes
// here, so that whatever a layer above kept under the stream's address for an
// earlier stream (closed without that layer's knowledge, its address now
// reused by the C library) is dropped before the new stream is used.
#pragma once
#include <stdio.h>

typedef void (*stream_opened_fn)(FILE* f);

// Installs the one listener (null: none); the stream layer sets it when it
// first keeps something under a stream's address.
void set_stream_opened_listener(stream_opened_fn listener);
// Tells the listener that f is a stream just opened; nothing for null.
void notify_stream_opened(FILE* f);
// fmemopen(3) with the notice; null and errno on failure.
FILE* fmemopen_native(void* bytes, size_t size, const char* mode);
// tmpfile(3) with the notice (its descriptor close-on-exec); null and errno on failure.
FILE* tmpfile_native(void);
