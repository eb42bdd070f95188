// charset_tkize: the character-set tokenizer, the engine's default (kind word
// 3837483).
//
// Table mode: a token is a maximal run of word bytes, where table[b] nonzero
// makes byte b a word byte and every byte of 128 or more is one. Sequence mode
// (the UTF-8 variant, sequences set): an automaton over bytes lists sequences
// whose final states carry 1 (a separator) or 2 (a one-sequence token);
// unlisted bytes run together into tokens.
//
// Character-set expressions: a string not starting with "[" names its first
// byte. "[...]" runs to "]" or the end; "[^" negates (after the whole list:
// listed bytes removed, unlisted added except 0 and 16-20). Items: a byte, an
// escape, or two single bytes joined by "-" (inclusive; high-low is empty).
// Escapes: \0 and \1 followed by digits are octal (the digits up to the first
// non-octal one); \2 to \7 are those digits; \a \e \f \n \r \t; \x and hex
// digits; \d \s \w \D \S \W add classes (never range ends); any other byte
// stands for itself. Numeric escapes are taken modulo 256.
//
// Stored form: u32 3837483, u32 version; version 1: 256 table bytes; version 2:
// u32 has_table, the 256 table bytes when it is nonzero, then u32 543 and the
// FSO stream of the automaton, or u32 100000000. Writers give version 1 when
// the compatibility date is before 20081020.
//
// Tokens carry start, end, text and in first_word their index in the text;
// token_type stays 0.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"

struct fsobject;
struct tkzo_state;
struct tokenizer_o;
struct plmr;

constexpr uint32_t CHARSET_TKIZE_KIND = 3837483;
// Every scan stops at this offset (or at a lower limit when one is given).
constexpr uint32_t CHARSET_SCAN_LIMIT = 100000000;

struct charset_tkize {
  uint32_t ref_count;
  uint32_t owner;       // -1 when rebuilt over a mapped image
  uint8_t* table;       // 256 bytes; nonzero marks a word byte
  uint32_t has_table;   // 0 in the UTF-8 variant (the table is then empty)
  uint32_t pad;
  fsobject* sequences;  // UTF-8 variant: final values 1 separator, 2 word
};
static_assert(sizeof(charset_tkize) == 32);
static_assert(offsetof(charset_tkize, owner) == 4);
static_assert(offsetof(charset_tkize, table) == 8);
static_assert(offsetof(charset_tkize, has_table) == 16);
static_assert(offsetof(charset_tkize, sequences) == 24);

// ---- records

// A new character-set record whose 256-byte table is all zero (so only bytes of
// 128 or more are word bytes) and has_table 1; count 0, owner key 0, released
// with free_charset_tkize. Null when no memory.
charset_tkize* new_empty_charset_tkize(void);
// A new character-set record (count 0, owner key 0) whose 256-byte table marks
// the word bytes the character-set expression lists (for example
// "[A-Za-z0-9]"; every byte of 128 or more is a word byte whatever the
// expression). expression must not be null. Released with free_charset_tkize;
// null when no memory.
charset_tkize* new_charset_from_str_charset_tkize(const char* expression);
// Clears the 256-byte table, fills it from the expression and returns the number
// of bytes set (after a negation, the number the negation set).
uint32_t parse_charset_charset_tkize(uint8_t* table, const char* expression);
// Releases a character-set record under the key owner. With a count of 2 or
// more the count drops by one when owner matches the record's key; otherwise
// the table, the byte-sequence automaton and the record are freed whatever the
// key. Nothing for null or for a record rebuilt over an image (owner key -1).
void free_charset_tkize(charset_tkize* c, uint32_t owner);

// ---- file initialisers (null after "Unable to open %s.")

// Text file: the first byte of every non-empty line is a word byte.
charset_tkize* init_from_fcharset_tkize(const char* path);
// Text file: a header line ("NOTALPHA" in it: every byte starts as a word byte and
// the listed ones are removed; otherwise the listed ones are added), then one byte
// per non-empty line: "&" and a decimal number (mod 256), else the line's first byte.
charset_tkize* init_from_file_fcharset_tkize(const char* path);
// Text file of byte sequences: "#" lines and empty lines skipped; otherwise the
// hexadecimal bytes (single spaces between) before the last "," and a decimal flag
// after it (nonzero: word sequence, 0: separator). Lines without "," are skipped.
// The record's automaton holds them; has_table 0.
charset_tkize* init_from_file_charset_utf8_tkize(const char* path);
// The same from text in that form (lines separated by line feeds); null when no memory.
charset_tkize* init_from_text_charset_utf8_tkize(const char* text);

// In the UTF-8 variant (has_table 0) the table, which is never stored, marks
// the bytes that begin a listed sequence (and table[0] says it is filled), so
// that scans pass over the others without asking the automaton; the makers
// and the reader fill it. Nothing for a record with a table or no sequences.
void mark_sequence_starts_charset_tkize(charset_tkize* c);

// ---- tokenizing (behind slots 1 and 2)

// Finds the first token of the NUL-terminated text with record c and fills
// state with it (start, end inclusive, text, first_word 0); returns state, or
// null when the text holds no token. state, c and text must not be null.
tkzo_state* first_token_charset_tkize(tkzo_state* state, charset_tkize* c, const char* text);
// Finds the token after the one in state (the scan starts at state's end + 1)
// and fills state with it, adding 1 to first_word; returns state, or null when
// no token is left. state must hold the previous token of this same text; state,
// c and text must not be null.
tkzo_state* next_token_charset_tkize(tkzo_state* state, charset_tkize* c, const char* text);
// The same with every scan stopping below limit.
tkzo_state* first_token_bounded_charset_tkize(tkzo_state* state, charset_tkize* c, const char* text,
                                              uint32_t limit);
tkzo_state* next_token_bounded_charset_tkize(tkzo_state* state, charset_tkize* c, const char* text,
                                             uint32_t limit);
// Finds one token by c's byte table (table mode, whatever sequences c has),
// scanning text from byte offset position and reading no offset from limit
// on (limit capped at 100000000); fills state with it and adds 1 to its
// first_word. Returns state, or null when no token starts before the limit
// or the NUL. state, text and c (with a table) must not be null.
tkzo_state* token_at_charset_tkize(tkzo_state* state, uint32_t position, const char* text, uint32_t limit,
                                   charset_tkize* c);

// ---- spans: a table-mode token's place, its bytes left in the text

// The classes of a table-mode record's bytes, made once for many scans: 0 the
// NUL, 1 a separator, 2 a word byte.
struct charset_classes {
  uint8_t of[256];
};
// Fills classes from c's table (which must be set).
void classes_charset_tkize(const charset_tkize* c, charset_classes* classes);

namespace charset_detail {
// Table mode from offset from, every offset below limit: the start of the
// token in *start and one past its end, or 0 when none. The NUL ends both
// loops; the limit is applied after them, which keeps it out of the per-byte
// work. class_of(b) is 2 for a word byte, 1 for a separator, 0 for the NUL.
template <typename Class>
inline uint32_t scan_span(const uint8_t* t, uint32_t from, uint32_t limit, uint32_t* start, Class class_of) {
  uint64_t i = from;
  while (class_of(t[i]) == 1) i++;
  if (i >= limit || !t[i]) return 0;
  *start = (uint32_t)i;
  // A word byte is never the NUL, so the byte after it may be read: words go
  // by four bytes between tests of the loop.
  for (;;) {
    if (class_of(t[i]) != 2) break;
    if (class_of(t[i + 1]) != 2) {
      i += 1;
      break;
    }
    if (class_of(t[i + 2]) != 2) {
      i += 2;
      break;
    }
    if (class_of(t[i + 3]) != 2) {
      i += 3;
      break;
    }
    i += 4;
  }
  return i < limit ? (uint32_t)i : limit;
}
}  // namespace charset_detail

// The next table-mode token of text at or after from, every offset below
// limit (at most 100000000): its first byte in *start, and one past its last
// byte returned; 0 when there is none. The tokens the scans above give.
inline uint32_t next_span_charset_tkize(const charset_classes* classes, const char* text, uint32_t from,
                                        uint32_t limit, uint32_t* start) {
  if (limit > CHARSET_SCAN_LIMIT) limit = CHARSET_SCAN_LIMIT;
  const uint8_t* of = classes->of;
  return charset_detail::scan_span((const uint8_t*)text, from, limit, start, [of](uint8_t b) { return (uint32_t)of[b]; });
}
// The record of t when t tokenizes with this kind's own slots in table mode
// (a record with a table and no byte sequences), so that spans give its
// tokens; null otherwise.
const charset_tkize* table_record_charset_tokenizer_o(const tokenizer_o* t);

// ---- stored form

// Writes record c to stream in its stored form: u32 3837483 and the version,
// then for version 2 has_table, the 256 table bytes when set, and the
// byte-sequence automaton (u32 543 and its stream) or u32 100000000; when the
// compatibility date is before 20081020 version 1 with only the table. Write
// errors are not reported here. stream and c must not be null.
void write_charset_tkize(FILE* stream, charset_tkize* c);
// Null after "Unknown type", "Unknown object version." or "Incorrect file type"
// (a body cut short or an unusable automaton).
charset_tkize* read_charset_tkize(FILE* stream);

// ---- images: the tokenizer record (176 bytes), this record (32), the table (256).
// The UTF-8 variant has no image: its automaton would not follow it.

// How many bytes the memory image of record c takes (the record and its
// 256-byte table). 0 for the UTF-8 variant, reported "A character-set
// tokenizer with byte sequences has no memory image". c must not be null.
uint64_t image_size_charset_tkize(charset_tkize* c);
// Writes the record and the table at dest, the table pointer holding its address
// there; returns the bytes written (0, reported, for the UTF-8 variant).
uint64_t copy_image_charset_tkize(void* dest, charset_tkize* c);
// The same at the stream's position Q, the table pointer holding Q + 32.
uint64_t write_image_file_charset_tkize(FILE* stream, charset_tkize* c);
// A copy of the image record (in region, or on the heap when region is null) with
// owner key -1 and its table pointer moved by delta in direction; the table stays
// in the image. Null after a report when the record has no table.
charset_tkize* relocate_charset_tkize(charset_tkize* image, uint64_t delta, int32_t direction, plmr* region);
// The same, checking that the record and its table lie in range; null after
// "Incorrect file type" when they do not.
charset_tkize* relocate_in_range_charset_tkize(const charset_tkize* image, image_move move, plmr* region,
                                               image_range range);

// ---- the tokenizer object

// A new character-set tokenizer (kind 3837483) over record c, taking a
// reference on c when its owner key is 0 (the caller keeps its own); freed
// through its free slot, which releases that reference. Null when no memory.
tokenizer_o* new_charset_tkize_tokenizer_o(charset_tkize* c);
// A character-set tokenizer object (kind 3837483) with its slots filled but no
// character-set record attached (data null): a reader attaches one through its
// read slot, and no token can be asked of it before that. Released through its
// free slot; null when no memory.
tokenizer_o* new_empty_charset_tokenizer_o(void);
// A tokenizer over the record image of a character-set tokenizer: fresh slots,
// owner key -1, data relocated, records in region when one is given.
tokenizer_o* offset_pointers_charset_tokenizer_o(tokenizer_o* image, uint64_t delta, int32_t direction,
                                                 plmr* region);
// The same, checking the tokenizer record, the character-set record and its
// table against range; null after "Incorrect file type" when one lies outside.
tokenizer_o* offset_pointers_in_range_charset_tokenizer_o(const tokenizer_o* image, image_move move, plmr* region,
                                                          image_range range);
// A working character-set tokenizer over image, the tokenizer record of one
// laid out in a memory image by its write_image slot: its pointers are moved by
// delta (direction positive: up, else down), the new tokenizer and character-set
// records are allocated on the heap with owner key -1 (so the free slot leaves
// them; the free_image slot frees them) and the table stays in the image, which
// must outlive the tokenizer. Null after "Incorrect file type" for a null image
// or a record without a table, or when no memory.
tokenizer_o* rebuild_charset_tokenizer_o(tokenizer_o* image, uint64_t delta, int32_t direction);
