#include "filters/html_text/html_text.h"

#include "unicode/html/html_to_text.h"

void convert_html_to_text(d_string* out, const char* text, int32_t reserved, const uint8_t* options, int32_t meta) {
  convert_html_to_text_with_len(out, text, HTML_TEXT_UNTIL_NUL, reserved, options, meta);
}
