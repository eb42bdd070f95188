// Whole-file conversions between encodings, UTF-8 and 16-bit text.
#include "encoding/chmap/chmap_file.h"

#include <string.h>

#include "encoding/chmap/chmap_convert.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_ustring.h"
#include "base/encoding/encoding.h"
#include "base/error/error.h"
#include "base/file/temp_file.h"
#include "base/load/load.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"
#include "unicode/utf8/utf16.h"
#include "unicode/utf8/utf8.h"

namespace {

constexpr int32_t BIG_ENDIAN_ORDER = 0;

void write_units(FILE* output, const uint16_t* units, uint32_t n) {
  for (uint32_t i = 0; i < n; i++) write_char_utf16(units[i], output, BIG_ENDIAN_ORDER);
}

// Reports that line number (from 1) of the input could not be converted.
void report_line(uint32_t number, const char* direction, uint32_t id) {
  REPORT_ERROR(ERR_ERROR, "Line %u of the input cannot be converted %s encoding '%s'; the lines before it were written",
               number, direction, get_name_kind_encoding(id));
}

// Decodes each byte line of input from source, writing its units to output.
// 1 when every line decoded, 0 for no line or after reporting the first that
// did not (the lines before it written).
int32_t decode_lines(FILE* output, FILE* input, uint32_t source, const chmap* cm) {
  if (!check_encodings_chmap(source, ENCODING_UTF8, cm)) return 0;
  d_string* line = new_d_string(1024);
  d_ustring* units = new_d_ustring(1024);
  int32_t result = 0;
  if (line && units) {
    for (uint32_t number = 1; read_line_opt_d_string(line, input, 0); number++) {
      result = touni16_map_chmap(units, line->buf, (uint32_t)line->len, source, cm);
      if (!result) {
        report_line(number, "from", source);
        break;
      }
      write_units(output, units->units, units->length);
    }
  }
  free_d_string(line);
  free_d_ustring(units);
  return result;
}

// Calls each(line units, unit count) for every 16-bit line of input, up to its
// end or a line whose first unit is 0; false when no memory.
template <typename Each>
bool for_each_unit_line(FILE* input, Each each) {
  d_ustring* line = new_d_ustring(1024);
  if (!line) return false;
  int32_t order = BIG_ENDIAN_ORDER;
  while (read_line_opt_d_ustring(line, input, &order, 0) && line->units[0] != 0)
    each(line->units, line->length ? line->length - 1 : 0);  // the length counts the final 0 unit
  free_d_ustring(line);
  return true;
}

// Encodes each 16-bit line of input into target: 1 when every line was
// encoded, 0 for no line or after reporting the first that was not (the
// lines before it written, the later ones not).
int32_t encode_lines(FILE* output, FILE* input, uint32_t target, const chmap* cm) {
  d_string* bytes = new_d_string(1024);
  if (!bytes) return 0;
  int32_t result = 0;
  uint32_t number = 0;
  bool failed = false;
  for_each_unit_line(input, [&](const uint16_t* units, uint32_t) {
    if (failed) return;
    number++;
    result = fromuni16_map_chmap(bytes, units, target, cm);
    if (result) {
      write_block_stream(bytes->buf, 1, strlen(bytes->buf), output);
    } else {
      failed = true;
      report_line(number, "into", target);
    }
  });
  free_d_string(bytes);
  return result;
}

// A new temporary file holding what fill wrote to it, reopened for reading;
// null when it cannot be made. *path names it (removed by the caller).
template <typename Fill>
FILE* temporary_copy(d_string* path, int32_t* filled, Fill fill) {
  FILE* tmp = nullptr;
  if (create_temp_file(path, &tmp, nullptr) != 0) {
    REPORT_ERROR(ERR_ERROR, "Cannot make a temporary file for the conversion");
    return nullptr;
  }
  *filled = fill(tmp);
  bool written = fflush(tmp) == 0 && !ferror(tmp);
  written = close_file_cookies(tmp) == 0 && written;
  FILE* back = written ? open_stream(path->buf, "rb") : nullptr;
  if (!back) REPORT_ERROR(ERR_ERROR, "%s: cannot write or read back the conversion's temporary file", path->buf);
  return back;
}

// Closes and removes a temporary file of temporary_copy, then frees its path.
void drop_temporary(FILE* tmp, d_string* path) {
  if (tmp) close_file_cookies(tmp);
  if (path->len) remove_file(path->buf);
  free_d_string(path);
}

}  // namespace

int32_t touni16_file_chmap(FILE* output, FILE* input, uint32_t source, const chmap* cm) {
  return decode_lines(output, input, source, cm);
}

int32_t toutf8_file_chmap(FILE* output, FILE* input, uint32_t source, const chmap* cm) {
  if (!check_encodings_chmap(source, ENCODING_UTF8, cm)) return 0;
  d_string* path = new_d_string(256);
  if (!path) return 0;
  int32_t decoded = 0;
  FILE* tmp = temporary_copy(path, &decoded, [&](FILE* f) { return decode_lines(f, input, source, cm); });
  // As in touni16_file_chmap, the lines decoded before a failing one are
  // written: the failing line's number is in the report.
  int32_t written = 0;
  if (tmp) {
    d_string* bytes = new_d_string(1024);
    if (bytes)
      for_each_unit_line(tmp, [&](const uint16_t* units, uint32_t n) {
        utf16_to_utf8_d_string_with_len(bytes, units, n);
        write_block_stream(bytes->buf, 1, bytes->len, output);
        written = 1;
      });
    free_d_string(bytes);
  }
  drop_temporary(tmp, path);
  return decoded && written ? 1 : 0;
}

int32_t fromuni16_file_chmap(FILE* output, FILE* input, uint32_t target, const chmap* cm) {
  if (!check_encodings_chmap(ENCODING_UTF8, target, cm)) return 0;
  return encode_lines(output, input, target, cm);
}

int32_t fromutf8_file_chmap(FILE* output, FILE* input, uint32_t target, const chmap* cm) {
  if (!check_encodings_chmap(ENCODING_UTF8, target, cm)) return 0;
  d_string* path = new_d_string(256);
  if (!path) return 0;
  int32_t lines = 0;
  FILE* tmp = temporary_copy(path, &lines, [&](FILE* f) {
    d_string* line = new_d_string(1024);
    d_ustring* units = new_d_ustring(1024);
    int32_t count = 0;
    while (line && units && read_line_opt_d_string(line, input, 0)) {
      utf8_to_d_ustring_with_pos_len(units, nullptr, line->buf, (uint32_t)line->len);
      write_units(f, units->units, units->length);
      count++;
    }
    free_d_string(line);
    free_d_ustring(units);
    return count;
  });
  int32_t result = tmp && lines ? encode_lines(output, tmp, target, cm) : 0;
  drop_temporary(tmp, path);
  return result;
}

int32_t map_map_file_chmap(FILE* output, FILE* input, uint32_t target, uint32_t source, const chmap* cm) {
  // What the stream really delivers is converted, whatever its status says.
  d_string* text = new_d_string(1024);
  d_string* out = new_d_string(1024);
  int32_t result = 0;
  if (text && out) {
    uint64_t n = read_stream_d_string(text, input);
    if (n == 0) {
      result = 1;
    } else if (n < UINT32_MAX) {
      result = map_map_chmap_with_len(out, text->buf, (uint32_t)n, target, source, cm);
      auto japanese = [](uint32_t id) { return id == ENCODING_JIS || id == ENCODING_EUCJP || id == ENCODING_SJIS; };
      uint64_t bytes = japanese(target) && japanese(source) ? strlen(out->buf) : out->len;
      write_block_stream(out->buf, 1, bytes, output);
    }
  }
  free_d_string(text);
  free_d_string(out);
  return result;
}
