// chinese_tkzo: the byte-text tokenizer kind 544590807 over a universal
// (16-bit) tokenizer. A text in the record's encoding is converted to 16-bit
// units through the character map, cut by the inner tokenizer, and every token
// is reported with the byte offsets of its first and last byte in the input.
//
// Stored body (write_chinese_tkzo): u32 544590807, u32 version 1, then a
// shared-object record of the stream's cookies: (0, cookie) for a record
// already written to the stream, else (1, cookie), u32 encoding, u32 inner
// kind word, the inner tokenizer's write slot output and the character map's
// body. A compatibility date before 20080129 writes the old body: u32
// encoding, the inner write slot output, the character map (the inner kind is
// then always the Chinese segmentation dictionary, 12354039).
//
// A tokenizer file of this kind: u32 0, u32 8872393, u32 544590807 (read by
// read_tokenizer_o), then the write slot: u32 544590807 and the body.
//
// Release rule of the record: nothing for another owner; above one reference
// the count drops; the last releases the inner tokenizer, the map and itself.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct chmap;
struct d_string;
struct d_ustring;
struct int_array;
struct tokenizer_o;
struct u_tokenizer_o;
struct u_tkzo_state;

constexpr uint32_t CHINESE_TKZO_KIND = 544590807;
constexpr uint32_t CHINESE_TKZO_VERSION = 1;
// Writers asked for a layout older than this date write the old body.
constexpr int32_t CHINESE_TKZO_COOKIE_DATE = 20080129;

struct chinese_tkzo {
  uint32_t ref_count;
  uint32_t owner;
  u_tokenizer_o* inner;  // one reference held
  chmap* map;            // owned; null when the texts are UTF-8 only
  uint32_t encoding;     // 0 means UTF-8 (85)
  uint32_t pad;
};
static_assert(sizeof(chinese_tkzo) == 32);
static_assert(offsetof(chinese_tkzo, inner) == 8);
static_assert(offsetof(chinese_tkzo, map) == 16);
static_assert(offsetof(chinese_tkzo, encoding) == 24);

// The kind's work hung on each tkzo_state.
struct chinese_tkzo_work {
  d_ustring* text16;        // the current text in 16-bit units
  int_array* positions;     // byte offset of each unit, then the text's length
  u_tkzo_state* inner_state;  // null before the first token and after the last
  d_string* tag_text;       // UTF-8 form of the inner token's tag text
};
static_assert(sizeof(chinese_tkzo_work) == 32);
static_assert(offsetof(chinese_tkzo_work, positions) == 8);
static_assert(offsetof(chinese_tkzo_work, inner_state) == 16);
static_assert(offsetof(chinese_tkzo_work, tag_text) == 24);

// A new Chinese word tokenizer with no data (no inner tokenizer or character map), as the
// tokenizer reader fills before loading its body; it cuts nothing until filled. Release it
// with free_tokenizer_o (owner 0). Null when no memory.
tokenizer_o* new_chinese_tkzo_tokenizer_o(void);
// A record over inner (one reference taken) and map (owned), count 1; null
// when no memory (nothing taken then).
chinese_tkzo* new_chinese_tkzo(u_tokenizer_o* inner, chmap* map, uint32_t encoding);
// A tokenizer of this kind holding record; null when no memory.
tokenizer_o* wrap_chinese_tkzo_tokenizer_o(chinese_tkzo* record);
// Makes map the character map the Chinese tokenizer record converts its texts with (to
// 16-bit units before the inner tokenizer cuts them). The record takes over the caller's
// reference to map and releases it with itself; the map it held before is released with
// release_chmap under the record's owner key (freed unless another holder took a
// reference). map may be null (no conversion). Nothing for a null record or for the map
// the record already holds.
void set_chmap_chinese_tkzo(chinese_tkzo* record, chmap* map);
// Releases a Chinese tokenizer record: nothing for null or another owner key;
// at a count less than 2 frees it with what it holds, else lowers the count.
void free_chinese_tkzo(chinese_tkzo* record, uint32_t owner);

// Writes the body described above.
void write_chinese_tkzo(FILE* stream, chinese_tkzo* record);
// Reads a body; null after "Unknown version (%u)\n", "Incorrect file type
// (%u)\n" (an old body whose encoding has no name), "utkzo file is not
// supported\n" (an inner kind no universal kind row embeds), "Incorrect file
// type" (a body cut short or corrupt) or a member reader's report.
chinese_tkzo* read_chinese_tkzo(FILE* stream);
// Writes the stored form of the Chinese tokenizer t to an open stream: the kind word
// 544590807, then the body (its encoding, inner tokenizer and character map), in the
// layout the compatibility date selects. t must be a Chinese tokenizer; for a null t only
// the kind word is written. The stream stays open; a write failure shows on it only.
void write_chinese_tkzo_tokenizer_o(tokenizer_o* t, FILE* stream);

