// Conversions between the engine's encodings through a character-map set:
// into 16-bit units, from 16-bit units, and from one encoding straight into
// another, optionally with the source offset of every output byte.
//
// Encodings are named by their ids (base/encoding/encoding.h). Served ids:
// 1 (ascii, as a source only) and 3 by ISO-8859 map 1; the other ISO-8859
// parts (5, 7, 8, 10, 13, 16, 18, 20, 22, 25, 26, 27) by their map; the
// Windows, DOS, EBCDIC and Macintosh code pages and KOI8-R by their named
// slot; 58 and 66 by the Big5 table; 59-62 and 65 by the GB table; 79 by the
// Korean table (decoded as GB, encoded as Big5); 67, 75 and 76 by the
// Japanese tables; 85 (UTF-8) by no table. Every other id fails, as does an
// id whose table the chmap lacks, each with one report (code 0) before
// anything is converted: "No character map converts from encoding '%s' (id
// %u)" (or "into", ascii as a target included), "No character map given to
// convert from encoding '%s' (id %u)" (or "into") for a null chmap, "The
// character map has no table for encoding '%s' (id %u)".
//
// A length or count of 0 means up to the first NUL byte (or 0 unit), for
// every source. Decoders clear and fill a d_ustring, encoders reset and fill
// a d_string; both leave their output NUL-terminated. Position arrays are
// written at growing indexes. Every operation returns 1 on success, 0 on
// failure. A CP1252 text holding one of its five undefined bytes (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) fails to decode with nothing converted.
//
// Only a CP1252 undefined byte and no memory fail without a report of their
// own (the memory layer reports the latter).
//
// Warnings (code 1), after which the conversion goes on: "Positions can only
// be returned for UTF-8. Source encoding is '%s'" (positions asked of a source
// whose offsets touni_map_chmap cannot give) and "Source and target encodings
// are the same".
#pragma once
#include <stdint.h>

struct chmap;
struct gb_tab;
struct d_string;
struct d_ustring;
struct int_array;

// Decodes text of source into units; with positions entry k is the byte
// offset of unit k's character and one entry after the last holds the length.
// Positions are given for UTF-8, the single-byte code pages and the two-byte
// families (Big5, GB, EUC-KR, EUC-JP, Shift-JIS); asked for another source
// (ISO-2022-JP) they give the warning and stay unwritten.
int32_t touni_map_chmap(d_ustring* out, int_array* positions, const char* text, uint32_t length, uint32_t source,
                        const chmap* cm);
// Empties the caller's 16-bit string out and decodes into it length bytes of
// text (0: up to the first NUL) from the encoding id source (85 UTF-8 needs no
// table; the others use cm's ISO-8859, code-page, Big5, GB, Korean or Japanese
// table), NUL-terminated. cm may be null for UTF-8 only. Returns 1 on success,
// 0 after a report (code 0) for an id no table serves or a table cm lacks,
// and without one for a CP1252 text holding one of its undefined bytes or no
// memory.
int32_t touni16_map_chmap(d_ustring* out, const char* text, uint32_t length, uint32_t source, const chmap* cm);

// Encodes count units into target; a unit the target cannot hold becomes a
// space. With positions, entry i is the index of the unit output byte i came from.
int32_t fromuni16_with_len_map_chmap(d_string* out, int_array* positions, const uint16_t* units, uint32_t count,
                                     uint32_t target, const chmap* cm);
// Resets the caller's string out and encodes into it the NUL-terminated
// 16-bit units into the encoding id target (85 UTF-8 needs no table; the others
// use cm's tables), NUL-terminated. A unit a single-byte or GB target cannot
// hold becomes a space (a Big5 one a NUL byte). cm may be null for UTF-8 only.
// Returns 1 on success; 0 after a report (code 0) for ascii (1), an id no
// table serves or a table cm lacks, and for no memory.
int32_t fromuni16_map_chmap(d_string* out, const uint16_t* units, uint32_t target, const chmap* cm);
// Resets the caller's string out and encodes into it the NUL-terminated
// 16-bit units into the encoding id target through cm's tables (none needed
// for UTF-8, 85), NUL-terminated; a unit the target cannot hold becomes a
// space (a NUL byte for Big5). positions (may be null; grows as needed) gets
// for each output byte the index of the unit it came from. Returns 1 on
// success; 0 after a report (code 0) for ascii (1), an id no table serves or
// a table cm lacks, and for no memory.
int32_t fromuni16_with_pos_map_chmap(d_string* out, int_array* positions, const uint16_t* units, uint32_t target,
                                     const chmap* cm);

// Converts length bytes of text from source into target (the target first, as
// in every operation of this family). Latin-1 and UTF-8 convert between
// themselves without a chmap; two Japanese encodings through their pair table;
// anything else through 16-bit units.
int32_t map_map_chmap_with_len(d_string* out, const char* text, uint32_t length, uint32_t target, uint32_t source,
                               const chmap* cm);
// Converts the NUL-terminated text from the encoding id source into the
// encoding id target (note the order: target first) and stores the result,
// NUL-terminated, in the caller's string out (reset first). Latin-1 (3) and
// UTF-8 (85) convert between themselves without cm; two Japanese encodings go
// through cm's pair table; anything else through 16-bit units and cm's tables.
// Naming one id for both warns "Source and target encodings are the same" and
// converts anyway. Returns 1 on success (an empty text gives ""); 0 after a
// report (code 0) for an id no table serves, a null cm (unless both ids are
// Latin-1 and UTF-8: "No character map given to convert from encoding '%s'
// into '%s'") or a table cm lacks, and for no memory.
int32_t map_map_chmap(d_string* out, const char* text, uint32_t target, uint32_t source, const chmap* cm);
// With positions (entry i: source offset of the character that gave output
// byte i) and end offsets (entry i: offset of that character's last source
// byte), each optional; work_a and work_b are the caller's work arrays (a
// missing one is made for the call). Positions through 16-bit units come only
// from a UTF-8 source; the Japanese pair tables give none.
int32_t map_map_chmap_with_len_pos(d_string* out, int_array* positions, int_array* ends, const char* text,
                                   uint32_t length, uint32_t target, uint32_t source, const chmap* cm,
                                   int_array* work_a, int_array* work_b);
// Converts the NUL-terminated text from the encoding id source into the
// encoding id target (target first) into the caller's string out (reset
// first), NUL-terminated. positions (may be null) gets for each output byte the
// byte offset in text of the character it came from, ends (may be null) that
// character's last byte offset. Offsets are exact only from a UTF-8 source;
// another source through 16-bit units warns "Positions can only be returned
// for UTF-8. Source encoding is '%s'" and leaves them unwritten, and
// Japanese-to-Japanese gives none. work_a and work_b are reusable scratch
// arrays (either may be null: one is made for the call). Returns 1 on success,
// 0 after a report (code 0) for an id no table serves, a null cm (unless both
// ids are Latin-1 and UTF-8) or a table cm lacks, and for no memory.
int32_t map_map_chmap_with_pos(d_string* out, int_array* positions, int_array* ends, const char* text,
                               uint32_t target, uint32_t source, const chmap* cm, int_array* work_a,
                               int_array* work_b);

// 1 when text can be converted from source into target through cm (each id
// served, cm holding its tables); else 0 after the report a conversion
// would make. For callers that convert piece by piece and report once.
int32_t check_encodings_chmap(uint32_t source, uint32_t target, const chmap* cm);

// ---- the two-byte rules (table as in chmap.h; length 0: up to the NUL)

// Big5: a byte of 0xA0 or above leads a pair (a lead at the end pairs with 0).
int32_t touni_big5(d_ustring* out, const char* text, uint32_t length, const gb_tab* table);
// GB: a byte above 0x80 leads a pair.
int32_t touni_gb(d_ustring* out, const char* text, uint32_t length, const gb_tab* table);
// Big5: a code above 255 gives two bytes, any other code its one byte (0 a NUL byte).
int32_t fromuni_big5(d_string* out, int_array* positions, const uint16_t* units, uint32_t count,
                     const gb_tab* table);
// GB: a code of 256 or more gives two bytes, 129-255 a space, 128 or less its byte.
int32_t fromuni_gb(d_string* out, int_array* positions, const uint16_t* units, uint32_t count,
                   const gb_tab* table);
