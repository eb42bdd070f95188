// Inflating a whole buffer into a d_string: the PDF Flate filter's zlib
// binding and the HTTP body decoders ("deflate" and "gzip" content codings).
//
// zlib's allocations go to the host's "inflate pool" (created once per process
// through the host service table, blocks with flags 0x80000000) when a host
// service table is installed, else to the memory layer. A failed allocation
// makes the stream fail with zlib's memory error; the stream's state is always
// released before these operations return.
//
// Both helpers write the inflated bytes into output from its start, set its
// length and terminate it, and return the number of bytes produced. They do not
// bound the output: callers bound the bodies they pass.
#pragma once
#include <stdint.h>
#include <zlib.h>

struct d_string;

constexpr uint64_t INFLATE_NO_LIMIT = ~(uint64_t)0;

// Inflates zlib-format data; returns the bytes produced before the end of the
// stream or the first error (0 when the stream cannot be opened).
uint64_t inflate_zlib_d_string(d_string* output, const void* bytes, uint64_t length);
// Inflates gzip- or zlib-format data (the header kind found by zlib); returns the
// bytes produced, 0 for an empty input, a data or memory error.
uint64_t inflate_gzip_d_string(d_string* output, const void* bytes, uint64_t length);

// inflate_zlib_d_string producing at most limit bytes; 0 and *over = 1 past it.
uint64_t inflate_zlib_limit_d_string(d_string* output, const void* bytes, uint64_t length, uint64_t limit,
                                     int32_t* over);
// inflate_gzip_d_string producing at most limit bytes; 0 and *over = 1 past it.
uint64_t inflate_gzip_limit_d_string(d_string* output, const void* bytes, uint64_t length, uint64_t limit,
                                     int32_t* over);

// Fills stream's allocation functions with the engine's (host inflate pool or
// memory layer); the caller then opens it with inflateInit or inflateInit2.
void bind_allocator_inflate(z_stream* stream);
