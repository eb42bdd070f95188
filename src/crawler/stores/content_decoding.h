// What a fetched page is: its document type from the Content-Type header, and
// its body decoded from the gzip or deflate content coding.
#pragma once
#include <stdint.h>

struct d_string;

// Document type codes of fetched pages.
enum : int32_t {
  DOC_KIND_TEXT = 1,
  DOC_KIND_HTML = 2,
  DOC_KIND_TEXT_XML = 3,
  DOC_KIND_XML = 4,
  DOC_KIND_RSS = 5,
  DOC_KIND_OCTET_STREAM = 6,
  DOC_KIND_FLASH = 7,
  DOC_KIND_ATOM = 8,
};

// The type code of the first of "text/plain", "text/html", "text/xml",
// "application/xml", "application/rss+xml", "application/octet-stream",
// "application/x-shockwave-flash", "application/atom+xml" that the content
// type contains (case-sensitive); 1 for none or a null type. page is not read.
int32_t mime_kind(const char* content_type, const char* page);

// Decodes the body by the encoding name (any case): a name containing "gzip"
// inflates a gzip or zlib stream, all or nothing; else one containing
// "deflate" inflates a zlib stream, keeping what came before an error. The
// decoded bytes go to out (NUL-terminated) and their number is returned; 0
// when nothing was decoded: another coding, an empty or broken gzip body, or
// output that would pass limit bytes (the decoding then stops there).
uint64_t decode_content_encoding(d_string* out, const void* body, uint64_t length, const char* encoding,
                                 uint64_t limit);
