// Text helpers: escaping, base64, folding, digests, comparisons, the prime
// table of hash-table sizes and re-entrant tokenizers.
#pragma once
#include <stdint.h>

struct d_string;

// Standard base64 (RFC 4648, '=' padding, no line breaks) of count bytes into
// out; returns out's text.
const char* encode_base64_like(const void* bytes, uint64_t count, d_string* out);
// Decodes text (len bytes, -1 up to the NUL) into out, skipping characters
// outside the alphabet; out's length is the byte count, a NUL follows.
void decode_base64(const char* text, int32_t len, d_string* out);
// C-style escaped form of text (\t \n \f \r \" \\, \xHH for bytes outside
// 0x20-0x7E) into out; returns out's text.
const char* escape_string(const char* text, d_string* out);
// The same for count bytes, NUL bytes included.
const char* escape_n_string(const void* bytes, uint64_t count, d_string* out);
// Undoes C escapes (\a \b \f \n \r \t \v, \xH[H], up to three octal digits,
// \c gives c, a final '\' kept) into out; returns out's text.
const char* unescape_string(const char* text, d_string* out);

// Folds the NUL-ended text into an n-byte key: sets out[0..n-1] to 0, then adds text's bytes
// one by one into out[0], out[1], ... out[n-1], out[0] again and so on, each sum kept modulo
// 256. out must hold n bytes; n = 0 does nothing. text and out must not be null. Returns
// nothing.
void fold_key_string(const char* text, uint32_t n, uint8_t* out);
// Sets out[0..n-1] to 0, then adds the text's bytes cyclically into it; unused
// is not read.
void fold_key_string_to(const char* text, void* unused, uint8_t* out, uint32_t n);
// A new text of the 16 bytes at digest (an MD5 digest, say) as 32 lower-case
// hexadecimal digits and a NUL, which the caller frees with free_mem. Null when
// no memory. digest must not be null.
char* digest_to_hex(const uint8_t* digest);

// Compares the NUL-ended texts a and b byte by byte with only A-Z folded to a-z (other bytes,
// UTF-8 included, compared as they are). Returns 0 when they are equal so folded, else the
// difference (as unsigned bytes) of the first two folded bytes that differ: negative when a
// sorts first, positive when b does. a and b must not be null.
int32_t compare_nocase_string(const char* a, const char* b);
// Compares at most n characters with only A-Z folded to a-z; the difference of
// the first differing folded bytes, 0 when equal.
int32_t compare_nocase_n_string(const char* a, const char* b, uint64_t n);
// Difference of the first differing bytes (unsigned), 0 when equal.
int32_t compare_bytes_string(const char* a, const char* b);
// Compares a[0..i] with b[0..j] from their last bytes: the first difference
// a - b; -1 when a's range is a proper suffix of b's, 1 the other way, 0 equal.
int32_t compare_reverse_string(const char* a, const char* b, int32_t i, int32_t j);
// The first of the 38 hash-table primes above n; 76916461 when n is at least that.
uint32_t next_prime_size(uint32_t n);

// strtok_r: the next token of text (null continues at *pos), delimiter
// overwritten by NUL; null when no token is left.
char* next_token_string(char* text, const char* delimiters, char** pos);
// Takes the next field of a text being split, as C's strsep: *pos points at the rest of the
// text. Finds the first byte of delimiters there, replaces it with a NUL and moves *pos just
// past it (to null when no delimiter is left), then returns the field's start; two delimiters
// in a row give an empty field. Returns null, doing nothing, once *pos is null. The text is
// written in place and must be writable; pos and delimiters must not be null.
char* split_token_string(char** pos, const char* delimiters);

// Non-zero for a NaN / a finite value, else 0.
int32_t is_nan_double(double value);
int32_t is_finite_double(double value);
