// PDF stream filters: Flate (zlib), LZW, ASCII85, ASCIIHex and run-length.
//
// Each decoder replaces output's contents with the decoded bytes (length set,
// terminated) and returns their number. Outputs grow as they are written and
// stop at PDF_STREAM_LIMIT bytes ("Stream too large, truncated\n" on standard
// error): what was decoded stays. Diagnostics go to standard error only.
#pragma once
#include <stdint.h>

struct d_string;

// Most bytes one stream decodes to.
constexpr uint64_t PDF_STREAM_LIMIT = 256ull << 20;
// Most filters of one stream's chain applied; a chain stops after a filter whose
// output reached the limit.
constexpr uint32_t PDF_MAX_FILTERS = 8;

enum class pdf_filter : uint32_t { flate, lzw, ascii85, ascii_hex, run_length, standard, unknown };

// The filter a name selects (name[0, length) starting at its "/"): each known
// name, tried in table order, matches when the text begins with it.
pdf_filter find_filter_pdf(const char* name, uint64_t length);

// Applies the filter named at name[0, name_length) to input; window is the Flate
// output window. Returns the decoded length (0 on failure, and for an unknown
// name, which the conversion reports as "Unknown filter type (6): NAME").
uint64_t decode_filter_pdf(d_string* output, const char* name, uint64_t name_length, const uint8_t* input,
                           uint64_t length, d_string* window);

// The single decoders.
uint64_t decode_flate_pdf(d_string* output, const uint8_t* input, uint64_t length, d_string* window);
uint64_t decode_lzw_pdf(d_string* output, const uint8_t* input, uint64_t length);
uint64_t decode_ascii85_pdf(d_string* output, const uint8_t* input, uint64_t length);
uint64_t decode_ascii_hex_pdf(d_string* output, const uint8_t* input, uint64_t length);
uint64_t decode_run_length_pdf(d_string* output, const uint8_t* input, uint64_t length);

// The value of a hexadecimal digit of either case; 0 for any other byte.
uint32_t hex_value_pdf(uint8_t byte);
