// d_string: the engine's dynamic byte string.
//
// A NUL-terminated buffer of `capacity` bytes holding a text of `len` bytes.
// The buffer may come from a region (plmr); then the record and every buffer
// the string ever had stay in the region until it is reset or freed, and
// free_d_string does nothing for it.
//
// Two notions of the end: operations marked "at the length" write at buf[len];
// those marked "at the text end" write at the first NUL of the buffer. They
// agree unless the text holds a NUL byte.
//
// Each growing operation has its own growth rule (the capacity it grows to is
// part of the contract). Every new buffer is zero-filled, and growth never
// changes the length. A growth that gets no buffer (possible only after a
// memory handler that returns) leaves the string unchanged. Arguments are not
// checked: positions, lengths and texts are trusted.
//
// The buffer and the length are read with get_buf_d_string and
// get_len_d_string (base/shared/shared_bodies.h).
#pragma once
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include "base/shared/shared_bodies.h"

struct plmr;

struct d_string {
  int32_t may_grow;  // 1 after every constructor; 0 makes set_char_d_string store nothing
  char* buf;         // capacity bytes
  uint64_t len;      // bytes of text
  uint64_t capacity; // never 0
  plmr* region;      // when set, the record and every buffer come from this region
};
static_assert(sizeof(d_string) == 40);
static_assert(offsetof(d_string, may_grow) == 0);
static_assert(offsetof(d_string, buf) == 8);
static_assert(offsetof(d_string, len) == 16);
static_assert(offsetof(d_string, capacity) == 24);
static_assert(offsetof(d_string, region) == 32);

// ---- construction, lifetime, capacity

// A new empty heap string with room for size bytes of text (buffer of size + 1 bytes,
// grows on demand); free it with free_d_string. Null when no memory.
d_string* new_d_string(uint64_t size);
// With a region: record and a buffer of exactly size bytes (capacity size) from it;
// without: as new_d_string(size). Null when no memory.
d_string* new_pool_d_string(uint64_t size, plmr* region);
// New heap string of capacity strlen(text) + 1 holding a copy of text; null when no memory.
d_string* new_copy_d_string(const char* text);
// Frees the heap string s: its text buffer and the record. Nothing for a null s or for a
// string whose memory belongs to a region (freed with that region).
void free_d_string(d_string* s);
// Empties s; a heap string of length >= 1,000,000 first gets a 1-byte buffer. Returns the buffer.
char* reset_d_string(d_string* s);
// Zero-fills the whole buffer and sets the length to 0; never shrinks.
void clear_d_string(d_string* s);
// Makes sure s's buffer holds at least size bytes: when its capacity is smaller, grows it to
// exactly size bytes, keeping the text and length. Returns 1 (also when nothing was needed), or
// 0 when no buffer could be obtained (s unchanged; the memory layer reports). s must not be
// null.
int32_t reserve_d_string(d_string* s, uint64_t size);
// When the capacity is below size, grows to size + 1000. 1, or 0 as above.
int32_t reserve_slack_d_string(d_string* s, uint64_t size);
// Empties s (length 0, text "") and then makes sure its buffer holds at least
// size bytes, growing it when smaller. Returns 1, or 0 when no memory for the
// growth (s stays empty with its old buffer). s must not be null.
int32_t reset_reserve_d_string(d_string* s, uint64_t size);
// When the capacity is below size, grows to max(size, capacity x factor truncated). 1 or 0.
int32_t reserve_factor_d_string(d_string* s, uint64_t size, float factor);

// ---- single bytes

// Sets the stored length of s to len without touching its bytes: no NUL is
// written and nothing is checked, so len must not exceed what the buffer
// holds (the capacity less one for the usual ending NUL). s must not be null.
void set_len_d_string(d_string* s, uint64_t len);
// The byte at pos when pos is less than the capacity (not the length), else 0.
char get_char_d_string(d_string* s, uint64_t pos);
// Stores byte at pos (grows to max(2 x capacity, pos + 1)); len = max(len, pos).
// Returns the stored byte's address, or null when may_grow is 0 or no memory.
char* set_char_d_string(d_string* s, uint64_t pos, char byte);
// Stores byte at pos ignoring may_grow (grows to 2 x capacity, or pos + 10 when that
// is not above pos); len = max(len, pos). On no memory s is left unchanged.
void put_char_d_string(d_string* s, uint64_t pos, char byte);
// Appends byte to the end of string s and keeps it NUL-terminated, doubling the buffer
// when full. Returns the new length; when the buffer cannot grow nothing is appended and
// the old length is returned.
uint64_t append_char_d_string(d_string* s, char byte);

// ---- setting and appending text

// Replaces the text of string s with a copy of text (NUL-terminated, not null; it may
// point into s itself); the length becomes strlen(text). When the buffer cannot grow (no
// memory, or a region refuses) s keeps its old text.
void set_d_string(d_string* s, const char* text);
// Copies at most n bytes of text from 0, zero-padded to n; buf[n] = 0; len = n. Returns the buffer.
char* set_n_d_string(d_string* s, const char* text, uint64_t n);
// reset_d_string, then as set_n_d_string with capacity n + 1002 when short. Returns s.
d_string* set_n_reset_d_string(d_string* s, const char* text, uint64_t n);
// Copies n bytes as they are from 0; buf[n] = 0; len = n. Returns the buffer.
char* set_bytes_d_string(d_string* s, const void* bytes, uint64_t n);
// Appends the NUL-ended text to s at the end of its text (strlen of s's buffer, not its stored
// length), growing the buffer when needed; afterwards s's text is NUL-ended and its length is
// the old text length plus strlen(text). When the buffer cannot grow, s stays unchanged (the
// memory layer reports). s and text must not be null; text may lie in s's buffer. Returns
// nothing.
void append_d_string(d_string* s, const char* text);
// Appends at most n bytes of text, zero-padded to n, at the text end; NUL after. Returns the buffer.
char* append_n_d_string(d_string* s, const char* text, uint64_t n);
// Appends the NUL-terminated text at the stored length of s and ends it with a
// NUL, growing the buffer by about a third when short. Returns s's buffer
// (which may have moved); when no memory is left s is unchanged. text may lie
// inside s. s and text must not be null.
char* append_fast_d_string(d_string* s, const char* text);
// Appends at most n bytes of text, zero-padded to n, at the length; NUL after. Returns the buffer.
char* append_n_padded_d_string(d_string* s, const char* text, uint64_t n);
// Appends the n bytes at bytes (any values, NULs included) to s at its stored length, growing
// the buffer when needed, then puts a NUL after them; the length grows by n. Returns s's
// buffer, which may have moved; when it cannot grow, s stays unchanged and its old buffer is
// returned. s must not be null; bytes may be null only when n is 0.
char* append_bytes_d_string(d_string* s, const void* bytes, uint64_t n);
// Adds text as one more NUL-separated item: at 0 when len is 0, else at len + 1
// (len then counts the separating NULs but not the last one).
void append_item_d_string(d_string* s, const char* text);
// Copies n bytes to buf[pos] (capacity at least pos + n + 1); the length is not
// changed and no NUL is written.
void write_at_d_string(d_string* s, uint64_t pos, const void* bytes, uint64_t n);

// A string operation that takes nothing, does nothing and returns nothing (served by
// the shared body do_nothing_callback).
void noop_d_string(void);

// ---- formatting (C locale, bounded)

// Appends to s, at its stored length, the printf-style format applied to the arguments (C
// locale), growing s as needed and keeping a NUL after the text. Returns the number of bytes
// appended, or 0 when formatting fails or memory runs out (s then keeps its earlier text). s
// and format must not be null.
int32_t append_printf_d_string(d_string* s, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// Appends to s the printf-style format applied to the caller's va_list args (C
// locale), growing s as needed; args is copied, so the caller still ends it. Returns
// the number of bytes appended, or 0 when formatting fails or memory runs out (s
// then keeps its earlier text).
int32_t append_vprintf_d_string(d_string* s, const char* format, va_list args);
// Empties s (length 0), then writes into it the printf-style format applied to the arguments (C
// locale), growing s as needed; the text is NUL-ended. Returns the number of bytes written, or
// 0 when formatting fails or memory runs out (s then stays empty). s and format must not be
// null.
int32_t set_printf_d_string(d_string* s, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Empties s, then writes into it the printf-style format applied to the caller's
// va_list args (C locale). Returns the number of bytes written, or 0 when formatting
// fails or memory runs out (s then stays empty).
int32_t set_vprintf_d_string(d_string* s, const char* format, va_list args);
// Returns a new string (capacity at least 100 bytes) holding the printf-style format applied to
// the arguments (C locale), NUL-ended; the caller frees it with free_d_string. Null when no
// memory; when formatting itself fails the string is returned empty. format must not be null.
d_string* new_printf_d_string(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Returns a new d_string holding the printf-style format applied to the caller's
// va_list args (C locale); the caller frees it with free_d_string. Null when no
// memory; a format that fails gives an empty string.
d_string* new_vprintf_d_string(const char* format, va_list args);
// The room the printf family reserves for format and args before formatting
// (may be short or negative; formatting is bounded whatever it says).
int64_t estimate_printf_d_string(const char* format, va_list args);

// ---- decimal appends

// Appends value as "%d" at the text end.
void append_int_d_string(d_string* s, int32_t value);
// Appends the decimal digits of the unsigned value to the text of s, at its
// first NUL byte (which may differ from the stored length), and ends it with a
// NUL; the length becomes the new text end. When no memory
// is left s is unchanged. s must not be null.
void append_uint_d_string(d_string* s, uint32_t value);
// Appends value as "%d" at the length; returns the buffer.
char* append_int_fast_d_string(d_string* s, int32_t value);
// Appends value as "%u" at the length; returns the buffer.
char* append_uint_fast_d_string(d_string* s, uint32_t value);

// ---- editing the text

// Sets s to bytes first..last (both included) of the NUL-ended text, which may be s's
// own text. Returns 1, or 0 when first or last is at or past strlen(text) (s then
// untouched); first greater than last gives an empty string and 1.
int32_t substring_d_string(d_string* s, const char* text, uint64_t first, uint64_t last);
// Removes the leading and trailing space, TAB, LF, VT, FF and CR bytes of s's text in place
// (looking only at its first len bytes) and sets len to what remains, NUL-ended; an all-blank
// text becomes "". The buffer is kept, never reallocated. s must not be null. Returns nothing.
void trim_d_string(d_string* s);
// Lowers A to Z of the text (up to its first NUL) in place.
void lower_d_string(d_string* s);
// Replaces every byte from by to in the text (up to its first NUL); returns the count.
uint64_t replace_char_d_string(d_string* s, char from, char to);
// Replaces every occurrence of pattern, left to right without overlap; returns the
// count. An empty pattern leaves s unchanged and returns 0.
int32_t replace_all_d_string(d_string* s, const char* pattern, const char* replacement);
// Writes text reversed to 0..n-1 and a NUL at n through set_char_d_string (no reset:
// len = max(len, n)); nothing when may_grow is 0.
void set_reversed_d_string(d_string* s, const char* text);
// The same for n given bytes.
void set_reversed_n_d_string(d_string* s, const void* bytes, uint64_t n);
