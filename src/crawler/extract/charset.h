// Charset finders of fetched pages: the charset named by an HTML meta tag and
// the encoding named by an XML declaration. Both walk only the n bytes given
// and stop at their end; a value whose closing quote is missing runs to the end.
#pragma once
#include <stdint.h>

struct d_string;

// Empties out; scans the tags before the first "<body" (any case) for
// "<meta" and a blank, then "charset=" (any case) inside that tag; the value
// (an opening quote skipped) runs to a blank, a quote or NUL. The last one
// found is kept. 1 when one was found (out holds it), else 0.
int32_t find_meta_charset_html(d_string* out, const char* page, uint64_t n);
// Empties out; needs the first "<?" followed by "xml" (any case) and no
// letter or digit, then "encoding=" (any case) before ">". The value runs to
// its closing quote (or ">" when unquoted), a blank or the end. 1 when the
// declaration names an encoding, else 0.
int32_t find_xml_encoding(d_string* out, const char* page, uint64_t n);
