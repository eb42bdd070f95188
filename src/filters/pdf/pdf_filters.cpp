/*
 * Turns the encoded bytes of a PDF stream into plain bytes, one filter per call. decode_filter_pdf
 * looks the name up by prefix and hands the input to the matching decoder. A decoder opens a sink
 * on output with start, appends through put or put_byte until the data ends or a byte is refused,
 * and closes with finish, which writes the terminator and the length. Damage in the input does not
 * clear what was already appended. The input must not lie in output's own buffer, because output
 * is overwritten while the input is still being read.
 */
#include "filters/pdf/pdf_filters.h"

#include <stdio.h>
#include <string.h>
#include <zlib.h>

#include "filters/pdf/pdf_inflate.h"
#include "base/dstring/d_string.h"
#include "unicode/utf8/utf16.h"

namespace {

// Output under construction: bytes are appended at count; growth doubles and
// stops at the stream limit. full is set once a byte was refused.
struct sink {
  d_string* out;
  // Runs ahead of out's own length, which finish sets.
  uint64_t count;
  bool full;
};

// Makes room for n more bytes plus the terminator. A refusal sets full, so later calls fail at
// once and the message is printed a single time per sink.
bool grow(sink* s, uint64_t n) {
  if (s->full) return false;
  if (s->count + n > PDF_STREAM_LIMIT) {
    fprintf(stderr, "Stream too large, truncated\n");
    s->full = true;
    return false;
  }
  if (s->count + n + 1 > s->out->capacity) {
    // Doubling, but never past the limit.
    uint64_t want = s->out->capacity * 2;
    if (want < s->count + n + 1) want = s->count + n + 1;
    if (want > PDF_STREAM_LIMIT + 1) want = PDF_STREAM_LIMIT + 1;
    if (!reserve_d_string(s->out, want)) {
      s->full = true;
      return false;
    }
  }
  return true;
}

// Appends n bytes or returns false. With 10 bytes left under the limit and n = 4096, the first 10
// are copied, then grow refuses the rest and sets full.
inline bool put(sink* s, const void* bytes, uint64_t n) {
  // What fits under the limit is kept.
  if (!s->full && s->count + n > PDF_STREAM_LIMIT && s->count < PDF_STREAM_LIMIT) {
    const uint64_t room = PDF_STREAM_LIMIT - s->count;
    if (grow(s, room)) {
      memcpy(s->out->buf + s->count, bytes, room);
      s->count += room;
    }
  }
  if (!grow(s, n)) return false;
  memcpy(s->out->buf + s->count, bytes, n);
  s->count += n;
  return true;
}

inline bool put_byte(sink* s, uint8_t b) {
  // The fast path needs space for the byte and the terminator; otherwise put does the growing.
  if (s->count + 2 > s->out->capacity || s->full) return put(s, &b, 1);
  s->out->buf[s->count++] = (char)b;
  return true;
}

uint64_t finish(sink* s) {
  if (s->out->capacity > s->count) {
    s->out->buf[s->count] = 0;
    set_len_d_string(s->out, s->count);
  }
  return s->count;
}

sink start(d_string* out) {
  reset_d_string(out);
  return sink{out, 0, false};
}

void print_zlib_error(const z_stream& z) {
  if (z.msg) fprintf(stderr, "Zlib error: %s\n", z.msg);
}

bool is_white(uint8_t b) { return b == ' ' || b == '\t' || b == '\r' || b == '\n' || b == '\f' || b == 0; }

}  // namespace

uint32_t hex_value_pdf(uint8_t byte) {
  // Lower case is folded first: 'a' (97) - 32 = 65, 'A'.
  const int32_t v = hex_digit_value(byte >= 'a' && byte <= 'f' ? byte - 32 : byte);
  return v < 0 ? 0 : (uint32_t)v;
}

uint64_t decode_flate_pdf(d_string* output, const uint8_t* input, uint64_t length, d_string* window) {
  sink s = start(output);
  // A window of four times the input lets most streams inflate in one call.
  uint64_t room = length * 4;
  // 1000 input bytes ask for 4000 and get 8192; 10 MiB ask for 40 MiB and get 16 MiB.
  if (room < 8192) room = 8192;
  if (room > (16u << 20)) room = 16u << 20;
  // If the window can't grow, inflating goes on in smaller steps with the capacity it has.
  if (window->capacity < room && !reserve_d_string(window, room)) room = window->capacity;
  z_stream z;
  bind_allocator_inflate(&z);
  if (inflateInit(&z) != Z_OK) return finish(&s);
  z.next_in = (Bytef*)input;
  uint64_t left = length;
  // Every round either consumes input or produces output; the bound is a safety net.
  for (uint64_t rounds = 0; rounds < length + 64 + PDF_STREAM_LIMIT / 1024; rounds++) {
    if (z.avail_in == 0 && left) {
      // avail_in is a 32-bit count, so input is fed in pieces of at most 1 GiB. inflate advances
      // next_in itself, and the pieces are contiguous.
      z.avail_in = left > 0x40000000u ? 0x40000000u : (uInt)left;
      left -= z.avail_in;
    }
    z.next_out = (Bytef*)window->buf;
    z.avail_out = (uInt)room;
    const int rc = inflate(&z, Z_SYNC_FLUSH);
    const uint64_t produced = room - z.avail_out;
    if (rc == Z_OK || rc == Z_STREAM_END) {
      if (produced && !put(&s, window->buf, produced)) break;
      if (rc == Z_STREAM_END || (produced == 0 && z.avail_in == 0 && !left)) break;
      continue;
    }
    if (rc == Z_DATA_ERROR) {
      print_zlib_error(z);
      if (produced && !put(&s, window->buf, produced)) break;
      // inflateSync skips ahead to the next possible full flush point, so text after the damage
      // can still be decoded. Without such a point decoding ends here.
      if (z.avail_in == 0 || inflateSync(&z) != Z_OK) break;
      continue;
    }
    // Z_BUF_ERROR also lands here, for instance when a cut stream has no input left; the bytes
    // already appended stay.
    print_zlib_error(z);
    break;
  }
  if (inflateEnd(&z) != Z_OK) {
    print_zlib_error(z);
    s.count = 0;
  }
  return finish(&s);
}

uint64_t decode_lzw_pdf(d_string* output, const uint8_t* input, uint64_t length) {
  sink s = start(output);
  // Entry k (>= 258): the string of entry prefix[k] followed by last[k]; codes below
  // 256 stand for their byte (0 read as a space).
  uint16_t prefix[4096];
  uint8_t last[4096];
  uint16_t size[4096];
  uint8_t string[4096];
  uint32_t next = 258, width = 9, w = 4096;  // w: code of the previous string, 4096 when empty
  uint64_t bit = 0;
  const uint64_t bits = length * 8;
  while (bit + width <= bits) {
    uint32_t code = 0;
    // Codes are packed with the highest bit first.
    for (uint32_t k = 0; k < width; k++, bit++) code = code << 1 | ((input[bit >> 3] >> (7 - (bit & 7))) & 1);
    if (code == 256) {
      next = 258;
      width = 9;
      w = 4096;
      continue;
    }
    if (code == 257) break;
    uint32_t n;
    if (code < 256) {
      string[0] = code == 0 ? 32 : (uint8_t)code;
      n = 1;
    } else if (code < next) {
      n = size[code];
      // The chain runs from the last byte to the first, so the string is filled from its end. A
      // prefix is a smaller code than its entry, so the walk ends at a byte.
      for (uint32_t c = code, k = n; k-- > 0; c = prefix[c]) {
        if (c < 256) {
          string[k] = c == 0 ? 32 : (uint8_t)c;
          break;
        }
        string[k] = last[c];
      }
    } else if (code == next && w != 4096) {
      // The code names the entry about to be added: the previous string plus its own first byte.
      // Codes 256, 97, 258 give "a", then w = 97 and n = 2 give "aa".
      n = (w < 256 ? 1 : size[w]) + 1;
      if (n > sizeof string) break;
      for (uint32_t c = w, k = n - 1; k-- > 0; c = prefix[c]) {
        if (c < 256) {
          string[k] = c == 0 ? 32 : (uint8_t)c;
          break;
        }
        string[k] = last[c];
      }
      string[n - 1] = string[0];
    } else {
      break;
    }
    if (!put(&s, string, n)) break;
    // The first code after a clear adds no entry because it has no previous string. A full table
    // stays as it is until the next clear.
    if (w != 4096 && next < 4096) {
      const uint32_t wn = w < 256 ? 1 : size[w];
      if (wn + 1 <= sizeof string) {
        prefix[next] = (uint16_t)w;
        last[next] = string[0];
        size[next] = (uint16_t)(wn + 1);
        next++;
      }
    }
    w = code;
    // The width grows one entry early, at 511 and not 512. next rises by one at a time, so the
    // equality tests can't miss a threshold.
    if (next == 511) width = 10;
    else if (next == 1023) width = 11;
    else if (next == 2047) width = 12;
  }
  return finish(&s);
}

uint64_t decode_ascii85_pdf(d_string* output, const uint8_t* input, uint64_t length) {
  sink s = start(output);
  uint64_t pos = 0;
  while (pos < length && length - pos > 5) {
    const uint8_t b = input[pos];
    if (is_white(b)) {
      pos++;
      continue;
    }
    if (b == 'z') {
      const uint8_t zeros[4] = {0, 0, 0, 0};
      if (!put(&s, zeros, 4)) break;
      pos++;
      continue;
    }
    if (b == '~') break;
    // Up to five digits, white space skipped; a group cut short by "~>" or the end is
    // padded with the highest digit and gives one byte less than its digits.
    uint32_t digits = 0;
    // Needs 64 bits: "uuuuu" is 85^5 - 1 = 4437053124, above the 32-bit maximum, and is rejected
    // below.
    uint64_t value = 0;
    bool bad = false;
    while (digits < 5 && pos < length) {
      const uint8_t c = input[pos];
      if (is_white(c)) {
        pos++;
        continue;
      }
      if (c == '~') break;
      if (c < '!' || c > 'u') {
        bad = true;
        break;
      }
      value = value * 85 + (c - 33);
      digits++;
      pos++;
    }
    if (bad || digits < 2) break;
    // "87c" is 168111; two padding digits make it 1214609199 = 0x4865772F, whose top two bytes are
    // "He".
    for (uint32_t k = digits; k < 5; k++) value = value * 85 + 84;
    if (value > 0xFFFFFFFFull) break;
    const uint8_t group[4] = {(uint8_t)(value >> 24), (uint8_t)(value >> 16), (uint8_t)(value >> 8), (uint8_t)value};
    if (!put(&s, group, digits - 1)) break;
    if (digits < 5) break;
  }
  return finish(&s);
}

uint64_t decode_ascii_hex_pdf(d_string* output, const uint8_t* input, uint64_t length) {
  sink s = start(output);
  for (uint64_t pos = 0; pos + 1 < length; pos += 2) {
    if (input[pos] == '>') break;
    if (!put_byte(&s, (uint8_t)(16 * hex_value_pdf(input[pos]) + hex_value_pdf(input[pos + 1])))) break;
  }
  return finish(&s);
}

uint64_t decode_run_length_pdf(d_string* output, const uint8_t* input, uint64_t length) {
  sink s = start(output);
  uint64_t pos = 0;
  while (pos < length) {
    const uint32_t n = input[pos++];
    if (n == 128) break;
    if (n < 128) {
      const uint64_t take = n + 1 <= length - pos ? n + 1 : length - pos;
      if (!put(&s, input + pos, take)) break;
      pos += take;
    } else {
      if (pos >= length) break;
      uint8_t run[128];
      memset(run, input[pos++], sizeof run);
      // 129 repeats the byte 128 times, which fills run, and 255 repeats it twice.
      if (!put(&s, run, 257 - n)) break;
    }
  }
  return finish(&s);
}

namespace {

struct filter_name {
  const char* name;
  pdf_filter filter;
};

// No name here is a prefix of another filter's name, so the order doesn't affect the result. An
// entry that breaks this must come after the longer name.
constexpr filter_name FILTER_NAMES[] = {
    {"/FlateDecode", pdf_filter::flate},       {"/Fl", pdf_filter::flate},
    {"/LZWDecode", pdf_filter::lzw},           {"/LZW", pdf_filter::lzw},
    {"/ASCII85Decode", pdf_filter::ascii85},   {"/A85", pdf_filter::ascii85},
    {"/ASCIIHexDecode", pdf_filter::ascii_hex}, {"/AHx", pdf_filter::ascii_hex},
    {"/RunLengthDecode", pdf_filter::run_length}, {"/RL", pdf_filter::run_length},
    {"/Standard", pdf_filter::standard},
};

}  // namespace

pdf_filter find_filter_pdf(const char* name, uint64_t length) {
  for (const filter_name& f : FILTER_NAMES) {
    const uint64_t n = strlen(f.name);
    if (n <= length && memcmp(name, f.name, n) == 0) return f.filter;
  }
  return pdf_filter::unknown;
}

uint64_t decode_filter_pdf(d_string* output, const char* name, uint64_t name_length, const uint8_t* input,
                           uint64_t length, d_string* window) {
  switch (find_filter_pdf(name, name_length)) {
    case pdf_filter::flate: return decode_flate_pdf(output, input, length, window);
    case pdf_filter::lzw: return decode_lzw_pdf(output, input, length);
    case pdf_filter::ascii85: return decode_ascii85_pdf(output, input, length);
    case pdf_filter::ascii_hex: return decode_ascii_hex_pdf(output, input, length);
    case pdf_filter::run_length: return decode_run_length_pdf(output, input, length);
    case pdf_filter::standard: {
      // Copied through a sink, so the size limit and the terminator apply here too.
      sink s = start(output);
      put(&s, input, length);
      return finish(&s);
    }
    case pdf_filter::unknown: break;
  }
  // The conversion reports the name, once, through the error reporter.
  reset_d_string(output);
  return 0;
}
