/*
 * Turns encoding names into small numeric ids and back, prints the list of supported names, and
 * maps the bytes of UTF-8 text to character positions. Three constant tables carry the naming:
 * accepted spellings with their ids, canonical names indexed by id, and the printed list. They are
 * separate data, so a new encoding has to be entered in each table where it should appear. The
 * position map uses none of them: it goes by the length that each lead byte announces and writes
 * into the caller's array.
 */
#include "base/encoding/encoding.h"

#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/runtime/text_helpers.h"

namespace {

// One row per accepted spelling, so an id repeats: id 3 has five rows. The lookup returns the id
// of the row it matches.
struct encoding_name {
  uint32_t id;
  const char* name;
};

// Every accepted name with its id, in lookup order (the first match wins).
constexpr encoding_name accepted_names[] = {
    {1, "ascii"},
    {3, "iso8859-1"}, {3, "iso-8859-1"}, {3, "iso88591"}, {3, "latin1"}, {3, "latin-1"},
    {4, "cp1252"}, {4, "windows-1252"},
    {5, "iso8859-2"}, {5, "iso-8859-2"}, {5, "iso88592"}, {5, "latin2"}, {5, "latin-2"},
    {6, "cp1250"}, {6, "windows-1250"},
    {7, "iso8859-3"}, {7, "iso-8859-3"}, {7, "iso88593"}, {7, "latin3"}, {7, "latin-3"},
    {8, "iso8859-4"}, {8, "iso-8859-4"}, {8, "iso88594"}, {8, "latin4"}, {8, "latin-4"},
    {9, "cp1257"}, {9, "windows-1257"},
    {10, "iso8859-5"}, {10, "iso-8859-5"}, {10, "iso88595"},
    {11, "cp1251"}, {11, "windows-1251"},
    {12, "cp878"}, {12, "windows-878"},
    {13, "iso8859-6"}, {13, "iso-8859-6"}, {13, "iso88596"}, {13, "arabic"},
    {14, "cp1256"}, {14, "windows-1256"},
    {15, "cp10004"}, {15, "windows-10004"},
    {16, "iso8859-7"}, {16, "iso-8859-7"}, {16, "iso88597"}, {16, "greek"},
    {17, "cp1253"}, {17, "windows-1253"},
    {18, "iso8859-8"}, {18, "iso-8859-8"}, {18, "iso88598"}, {18, "hebrew"},
    {19, "cp1255"}, {19, "windows-1255"},
    {20, "iso8859-9"}, {20, "iso-8859-9"}, {20, "iso88599"}, {20, "latin5"}, {20, "latin-5"},
    {21, "cp1254"}, {21, "windows-1254"},
    {22, "iso8859-10"}, {22, "iso-8859-10"}, {22, "iso885910"}, {22, "latin6"}, {22, "latin-6"},
    {23, "iso8859-11"}, {23, "iso-8859-11"}, {23, "iso885911"}, {23, "tis-620"}, {23, "tis620"},
    {25, "iso8859-13"}, {25, "iso-8859-13"}, {25, "iso885913"}, {25, "latin7"}, {25, "latin-7"},
    {26, "iso8859-14"}, {26, "iso-8859-14"}, {26, "iso885914"}, {26, "latin8"}, {26, "latin-8"},
    {27, "iso8859-15"}, {27, "iso-8859-15"}, {27, "iso885915"}, {27, "latin9"}, {27, "latin-9"},
    {28, "cp037"}, {28, "windows-037"},
    {29, "cp1006"}, {29, "windows-1006"},
    {30, "cp1026"}, {30, "windows-1026"},
    {31, "cp424"}, {31, "windows-424"},
    {32, "cp437"}, {32, "windows-437"},
    {33, "cp500"}, {33, "windows-500"},
    {34, "cp737"}, {34, "windows-737"},
    {35, "cp775"}, {35, "windows-775"},
    {36, "cp850"}, {36, "windows-850"},
    {37, "cp852"}, {37, "windows-852"},
    {38, "cp855"}, {38, "windows-855"},
    {39, "cp856"}, {39, "windows-856"},
    {40, "cp857"}, {40, "windows-857"},
    {41, "cp860"}, {41, "windows-860"},
    {42, "cp861"}, {42, "windows-861"},
    {43, "cp862"}, {43, "windows-862"},
    {44, "cp863"}, {44, "windows-863"},
    {45, "cp864"}, {45, "windows-864"},
    {46, "cp865"}, {46, "windows-865"},
    {47, "cp866"}, {47, "windows-866"},
    {48, "cp869"}, {48, "windows-869"},
    {49, "cp874"}, {49, "windows-874"},
    {50, "cp875"}, {50, "windows-875"},
    {51, "cp10007"}, {51, "windows-10007"},
    {52, "cp10006"}, {52, "windows-10006"},
    {53, "cp10079"}, {53, "windows-10079"},
    {54, "koi8"}, {54, "koi8r"},
    {55, "cp10029"}, {55, "windows-10029"},
    {56, "cp10000"}, {56, "windows-10000"},
    {57, "cp10081"}, {57, "windows-10081"},
    {58, "big5"},
    {59, "gb"}, {59, "euc-cn"}, {59, "euccn"},
    {63, "cns"},
    {67, "jis"},
    {75, "euc-jp"}, {75, "eucjp"},
    {76, "sjs"}, {76, "sjis"},
    {77, "cp932"}, {77, "windows-932"},
    {79, "ksc"}, {79, "ks"}, {79, "euc-kr"}, {79, "euckr"},
    {83, "cp1258"}, {83, "windows-1258"},
    {84, "unicode"}, {84, "ucs-2"}, {84, "ucs2"},
    {85, "utf-8"}, {85, "utf8"},
    {89, "koi8u"}, {89, "koi8-u"},
};

// Canonical names by id; null entries give "xx".
constexpr uint32_t max_encoding_id = 89;
// The position in the table is the id, so a gap needs its nullptr; leaving one out would shift the
// names after it. Ids 79 to 82 share "euckr", which the accepted names tie to 79 alone, so going
// from id to name and back can change the id but not the name.
constexpr const char* canonical_names[max_encoding_id + 1] = {
    nullptr,      "ascii",      nullptr,      "iso8859-1",  "cp1252",     // 0-4
    "iso8859-2",  "cp1250",     "iso8859-3",  "iso8859-4",  "cp1257",     // 5-9
    "iso8859-5",  "cp1251",     nullptr,      "iso8859-6",  "cp1256",     // 10-14
    nullptr,      "iso8859-7",  "cp1253",     "iso8859-8",  "cp1255",     // 15-19
    "iso8859-9",  "cp1254",     "iso8859-10", "iso8859-11", nullptr,      // 20-24
    "iso8859-13", "iso8859-14", "iso8859-15", nullptr,      nullptr,      // 25-29
    nullptr,      nullptr,      nullptr,      nullptr,      nullptr,      // 30-34
    nullptr,      nullptr,      nullptr,      nullptr,      nullptr,      // 35-39
    nullptr,      nullptr,      nullptr,      nullptr,      nullptr,      // 40-44
    nullptr,      nullptr,      nullptr,      nullptr,      nullptr,      // 45-49
    nullptr,      nullptr,      nullptr,      nullptr,      "koi8r",      // 50-54
    nullptr,      nullptr,      nullptr,      "big5",       "gb",         // 55-59
    nullptr,      nullptr,      nullptr,      nullptr,      nullptr,      // 60-64
    nullptr,      nullptr,      "jis",        nullptr,      nullptr,      // 65-69
    nullptr,      nullptr,      nullptr,      nullptr,      nullptr,      // 70-74
    "eucjp",      "sjis",       nullptr,      nullptr,      "euckr",      // 75-79
    "euckr",      "euckr",      "euckr",      "cp1258",     "ucs2",       // 80-84
    "utf8",       nullptr,      nullptr,      nullptr,      "koi8u",      // 85-89
};

// The supported-encodings text, one name per line. It is fixed text, not
// derived from the name table.
constexpr const char* printable_names[] = {
    "ASCII",       "BIG5",        "CNS",         "CP037",       "CP424",       "CP437",
    "CP500",       "CP737",       "CP775",       "CP850",       "CP852",       "CP855",
    "CP856",       "CP857",       "CP860",       "CP861",       "CP862",       "CP863",
    "CP864",       "CP865",       "CP866",       "CP869",       "CP874",       "CP875",
    "CP1006",      "CP1026",      "CP1250",      "CP1251",      "CP1252",      "CP1253",
    "CP1254",      "CP1255",      "CP1256",      "CP1257",      "CP1258",      "CP10000",
    "CP10006",     "CP10007",     "CP10029",     "CP10079",     "CP10081",     "EUC-JP",
    "EUC-KR",      "GB",          "Greek",       "Hebrew",      "ISO-8859-1",  "ISO-8859-2",
    "ISO-8859-3",  "ISO-8859-4",  "ISO-8859-5",  "ISO-8859-6",  "ISO-8859-7",  "ISO-8859-8",
    "ISO-8859-9",  "ISO-8859-10", "ISO-8859-11", "ISO-8859-13", "ISO-8859-14", "ISO-8859-15",
    "JIS",         "KOI8-R",      "KOI8-U",      "KS",          "KSC",         "Latin-1",
    "Latin-2",     "Latin-3",     "Latin-4",     "Latin-5",     "Latin-6",     "Latin-8",
    "Latin-9",     "Latin-10",    "SJIS",        "SJS",         "TIS-620",     "UCS-2",
    "Unicode",     "UTF-8",
};
// Stops the build when a name is added or dropped without updating the count, which the test of
// the printed list also expects.
static_assert(sizeof(printable_names) / sizeof(printable_names[0]) == 80);

// Bytes of the UTF-8 character that starts with lead.
inline uint32_t utf8_lead_length(uint8_t lead) {
  // ASCII bytes and continuation bytes (0x80-0xBF) both give 1, so a stray continuation byte
  // becomes a character of its own.
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  if (lead < 0xF8) return 4;
  // The five- and six-byte forms, which current UTF-8 no longer permits, still span their
  // announced length.
  if (lead < 0xFC) return 5;
  if (lead < 0xFE) return 6;
  // 0xFE and 0xFF announce no sequence, so each stands alone as one byte.
  return 1;
}

}  // namespace

uint32_t lookup_kind_encoding(const char* name) {
  // Must come before the first letter is read from name.
  if (!name) return ENCODING_UNKNOWN;
  // Names whose first letters differ (case aside) are passed over without the
  // full comparison: most of the list, for any name.
  const uint8_t first = (uint8_t)name[0] | 0x20;
  // Setting bit 0x20 folds a letter's case: 'U' (0x55) and 'u' (0x75) both give 0x75. An empty
  // name gives 0x20, which matches no row, so it falls through to unknown.
  for (const encoding_name& e : accepted_names)
    if (((uint8_t)e.name[0] | 0x20) == first && compare_nocase_string(name, e.name) == 0) return e.id;
  return ENCODING_UNKNOWN;
}

const char* get_name_kind_encoding(uint32_t id) {
  // The range test has to come first, because it keeps the index inside the table: id 90 or
  // 0xFFFFFFFF gives "xx" without a read. Id 12 is in range but its entry is null, so it gives
  // "xx" too.
  if (id > max_encoding_id || !canonical_names[id]) return "xx";
  return canonical_names[id];
}

void set_name_kind_encoding(d_string* s, uint32_t id) { set_d_string(s, get_name_kind_encoding(id)); }

int32_t print_kinds_encoding(FILE* f) {
  int32_t result = 0;
  // Each pass overwrites result, so after a full successful run it is 6, the length of "UTF-8" and
  // its line feed.
  for (const char* name : printable_names) result = fprintf(f, "%s\n", name);
  return result;
}

// Walks the text one character at a time, i being the byte offset and j the character index. For
// "a\xC3\xA9" the entries become 0, 1, 1 and a closing 2: byte 0 is character 0, bytes 1 and 2 are
// character 1, and there are two characters in all.
void map_positions_utf8(const char* text, int_array* positions) {
  // Comes before the null test so that a null text also drops the entries of an earlier map.
  clear_int_array(positions);
  if (!text) {
    set_int_array(positions, 0, 0);
    return;
  }
  const uint8_t* bytes = (const uint8_t*)text;
  uint32_t i = 0, j = 0;
  while (bytes[i] != 0) {
    uint32_t length = utf8_lead_length(bytes[i]);
    // Starts at 1 because the lead byte is known not to be NUL; this also makes every pass
    // advance. The following bytes are tested only for NUL, not for being continuation bytes.
    uint32_t k = 1;
    // A character cut short by the terminator keeps only the bytes before it.
    while (k < length && bytes[i + k] != 0) k++;
    for (uint32_t m = 0; m < k; m++) set_int_array(positions, i + m, (int32_t)j);
    i += k;
    j++;
  }
  // Here i is the byte length and j the character count. This closing entry gives the end of the
  // text a position too; an empty text gets only this one, with value 0.
  set_int_array(positions, i, (int32_t)j);
}
