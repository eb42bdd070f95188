// Internationalized host names and URL component escaping.
//
// A host label goes to ASCII as IDNA's ToASCII does it: decoded from UTF-8
// (or from the link's encoding through the character map), prepared with
// nameprep and written with punycode behind "xn--". Labels whose code points
// all lie at or below "z" are kept byte for byte, upper case included. A label
// that cannot be decoded or prepared keeps its own bytes; the reason is a
// warning to the report handler:
//   "Bogus UTF-8 character detected (out of legal range) at byte %lu"
//   "Conversion from UTF-8 to UCS-4 failed: malformed input at byte %lu"
//   "This might be UTF-8, but I don't understand it at byte %lu"
//   "NAMEPREP: Prohibited input U+ %08X"
// No length limit applies to labels.
//
// The other components are percent-escaped each by its own allowed set: an
// escape of a letter, digit, "-", ".", "_" or "~" becomes that byte, any other
// existing escape is kept with lower-case digits, bytes of 0x80 and more and
// the reserved bytes a component does not allow become "%xx" in lower case.
// ASCII host letters are lowered, and the path of an http, https, ftp or ftps
// URL loses its dot segments and the empty segments of "//", so that the
// spellings of one URL that RFC 3986 and web servers treat alike become one.
#pragma once
#include <stdint.h>

struct chmap;
struct d_string;
struct nameprep_table;
struct scratch_pool;
struct url_http;

struct idna_context {
  const nameprep_table* table;  // the shared constant tables
  chmap* cm;                    // owned: released with the context; null until set
};

// New context without a character map; null when memory is short.
idna_context* new_idna_context(void);
// Releases the character map and frees the context; nothing for null.
void free_idna_context(idna_context* ctx);
// Makes cm the context's map (owned from now on), releasing the one it had.
void set_chmap_idna_context(idna_context* ctx, chmap* cm);

// Replaces out with the ASCII form of label (NUL-terminated, in encoding).
// 1 when out holds it (an empty label gives ""); 0 when the label must stay as
// it is: it cannot be decoded, it decodes to U+0000 (an overlong or cut-off
// form), it is not UTF-8 and there is no map or the map cannot convert it, or
// memory is short.
int32_t to_ascii_label(idna_context* ctx, d_string* out, const char* label, uint32_t encoding, scratch_pool* sp);
// Appends text escaped for component (URL_COMPONENT_USERNAME, _PASSWORD, _PATH,
// _QUERY_PARAM_NAME, _QUERY_PARAM_VALUE, _FRAGMENT; any other code allows no
// reserved byte).
void escape_url_component(d_string* out, const char* text, uint32_t component);
// Removes the dot segments ("/./", "/../") and the empty segments ("//") of
// path in place ("/a//b/../c" gives "/a/c"; a path that ends with a segment
// removed keeps its final "/").
void tidy_path_url(d_string* path);
// Converts the host label by label (lowering ASCII letters) and escapes user
// name, password, path, every parameter name and value and the fragment, in
// place, and tidies the path; reprints the URL when anything changed. Returns
// 1 (0 only when memory is short).
int32_t normalize_url_components(url_http* url, idna_context* ctx, uint32_t encoding, scratch_pool* sp);
