/*
 * Maps language names to numeric codes, and codes back to names and short codes. A name is
 * compared without ASCII case against language_rows first and the code-page names last. A code is
 * checked for the shared code-page numbers first, then looked up in the rows, then among the
 * script codes. The two directions are not inverse: YORUBA gives 141, but 141 gives RUSSIAN,
 * because that number also serves ISO8859-5_RUSSIAN.
 */
#include "base/language_codes/language_codes.h"

#include <string.h>

#include "base/dstring/d_string.h"

// Rows in lookup order: code order, except that CHEROKEE follows KOREAN and the
// other codes above 142 stand at their alphabetical places. Since the first
// match wins, "ga" is IRISH, "rw" KINYARWANDA, "rn" KIRUNDI and "YI" (the short
// code of YIDDISH) 140.
const language_row language_rows[148] = {
    {2, 152, "ENGLISH", "en"},
    {3, 153, "FRENCH", "fr"},
    {4, 154, "SPANISH", "es"},
    {5, 155, "GERMAN", "de"},
    {6, 156, "PORTUGUESE", "pt"},
    {7, 157, "DANISH", "da"},
    {8, 158, "DUTCH", "nl"},
    {9, 159, "SWEDISH", "sv"},
    {10, 160, "FINNISH", "fi"},
    {11, 161, "NORWEGIAN", "no"},
    {12, 162, "ITALIAN", "it"},
    {13, 163, "HUNGARIAN", "hu"},
    {14, 164, "POLISH", "pl"},
    {15, 165, "RUSSIAN", "ru"},
    {16, 166, "CHINESE", "zh"},
    {17, 167, "JAPANESE", "ja"},
    {18, 168, "KOREAN", "ko"},
    {148, 303, "CHEROKEE", "chr"},
    {19, 169, "CZECH", "cs"},
    {20, 170, "ESTONIAN", "et"},
    {21, 171, "GREEK", "el"},
    {22, 172, "HEBREW", "he"},
    {23, 173, "ICELANDIC", "is"},
    {24, 174, "LITHUANIAN", "lt"},
    {25, 175, "LATVIAN", "lv"},
    {26, 176, "ROMANIAN", "ro"},
    {27, 177, "ARMENIAN", "hy"},
    {28, 178, "ARABIC", "ar"},
    {29, 179, "ALBANIAN", "sq"},
    {30, 180, "ASSAMESE", "as"},
    {31, 181, "AYMARA", "ay"},
    {32, 182, "AZERBAIJANI", "az"},
    {33, 183, "BASHKIR", "ba"},
    {34, 184, "BASQUE", "eu"},
    {35, 185, "BENGALI", "bn"},
    {36, 186, "BHUTANI", "dz"},
    {37, 187, "BIHARI", "bh"},
    {38, 188, "BISLAMA", "bi"},
    {39, 189, "BRETON", "br"},
    {40, 190, "BULGARIAN", "bg"},
    {41, 191, "BURMESE", "my"},
    {42, 192, "BYELORUSSIAN", "be"},
    {43, 193, "CAMBODIAN", "km"},
    {44, 194, "CATALAN", "ca"},
    {45, 195, "CHEWA", "ny"},
    {46, 196, "CORSICAN", "co"},
    {47, 197, "CROATIAN", "hr"},
    {48, 198, "ESPERANTO", "eo"},
    {49, 199, "FAROESE", "fo"},
    {50, 200, "FARSI", "fa"},
    {51, 201, "FIJIAN", "fj"},
    {52, 202, "FLEMISH", "vls"},
    {53, 203, "FRISIAN", "fy"},
    {54, 204, "GALICIAN", "gl"},
    {55, 205, "GALLA", "???"},
    {56, 206, "GEORGIAN", "ka"},
    {57, 207, "GREENLANDIC", "kl"},
    {58, 208, "GUARANI", "gn"},
    {59, 209, "GUJARATI", "gu"},
    {60, 210, "HAUSA", "ha"},
    {61, 211, "HINDI", "hi"},
    {62, 212, "INDONESIAN", "id"},
    {63, 213, "INTERLINGUA", "ia"},
    {64, 214, "INTERLINGUE", "ie"},
    {65, 215, "INUKTITUT", "iu"},
    {66, 216, "INUPIAQ", "ik"},
    {67, 217, "IRISH", "ga"},
    {68, 218, "JAVANESE", "jv"},
    {69, 219, "KANNADA", "kn"},
    {70, 220, "KASHMIRI", "ks"},
    {71, 221, "KAZAKH", "kk"},
    {72, 222, "KINYARWANDA", "rw"},
    {73, 223, "KIRGHIZ", "ky"},
    {74, 224, "KIRUNDI", "rn"},
    {75, 225, "KURDISH", "ku"},
    {76, 226, "LAOTHIAN", "lo"},
    {77, 227, "LAPPISH", "smi"},
    {78, 228, "LATIN", "la"},
    {79, 229, "LINGALA", "ln"},
    {80, 230, "MACEDONIAN", "mk"},
    {81, 231, "MALAGASY", "mg"},
    {82, 232, "MALAY", "ms"},
    {83, 233, "MALAYALAM", "ml"},
    {84, 234, "MALTESE", "mt"},
    {85, 235, "MANXGAELIC", "???"},
    {86, 236, "MAORI", "mi"},
    {87, 237, "MARATHI", "mr"},
    {88, 238, "MOLDAVIAN", "mo"},
    {89, 239, "MONGOLIAN", "mn"},
    {90, 240, "NAURU", "na"},
    {91, 241, "NEPALI", "ne"},
    {92, 242, "OCCITAN", "oc"},
    {149, 304, "OGHAM", "ga"},
    {93, 243, "ORIYA", "or"},
    {94, 244, "OROMO", "om"},
    {95, 245, "PASHTO", "ps"},
    {146, 301, "PHILIPPINE", "phi"},
    {96, 246, "PUNJABI", "pa"},
    {97, 247, "QUECHUA", "qu"},
    {98, 248, "RHAETO_ROMANCE", "???"},
    {99, 249, "RUANDA", "rw"},
    {100, 250, "RUNDI", "rn"},
    {101, 251, "SAMOAN", "sm"},
    {102, 252, "SANGO", "sg"},
    {150, 306, "SAMARITAN", "sam"},
    {103, 253, "SANSKRIT", "sa"},
    {104, 254, "SCOTS_GAELIC", "gd"},
    {105, 255, "SERBIAN", "sr"},
    {106, 256, "SERBO_CROATIAN", "hbs"},
    {107, 257, "SESOTHO", "st"},
    {108, 258, "SETSWANA", "tn"},
    {109, 259, "SHONA", "sn"},
    {110, 260, "SINDHI", "sd"},
    {111, 261, "SINHALESE", "si"},
    {112, 262, "SISWATI", "ss"},
    {113, 263, "SLOVAK", "sk"},
    {114, 264, "SLOVENIAN", "sl"},
    {115, 265, "SOMALI", "so"},
    {116, 266, "SUNDANESE", "su"},
    {117, 267, "SWAHILI", "sw"},
    {143, 296, "SYRIAC", "syr"},
    {118, 268, "TAGALOG", "tl"},
    {119, 269, "TAJIK", "tg"},
    {120, 270, "TAMIL", "ta"},
    {121, 271, "TATAR", "tt"},
    {122, 272, "TELUGU", "te"},
    {123, 273, "THAI", "th"},
    {144, 297, "THAANA", "div"},
    {124, 274, "TIBETAN", "bo"},
    {125, 275, "TIGRINYA", "ti"},
    {126, 276, "TONGA", "to"},
    {127, 277, "TSONGA", "ts"},
    {128, 278, "TURKISH", "tr"},
    {129, 279, "TURKMEN", "tk"},
    {130, 280, "TWI", "tw"},
    {131, 281, "UIGHUR", "ug"},
    {132, 282, "UKRAINIAN", "uk"},
    {133, 283, "URDU", "ur"},
    {134, 284, "UZBEK", "uz"},
    {135, 285, "VIETNAMESE", "vi"},
    {136, 286, "VOLAPUK", "vo"},
    {137, 287, "WELSH", "cy"},
    {138, 288, "WOLOF", "wo"},
    {139, 289, "XHOSA", "xh"},
    {140, 290, "YIDDISH", "yi"},
    {147, 302, "YI", "ii"},
    {141, 291, "YORUBA", "yo"},
    {142, 292, "ZULU", "zu"},
};

namespace {

// Plain arithmetic on A to Z, so the result does not depend on the locale and other bytes pass
// unchanged; K becomes 75 - 65 + 97 = 107, which is k.
inline char fold(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c; }

// Whether the first n bytes of a and b agree, ASCII letters without case.
bool same_n(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; i++)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

bool same(const char* a, const char* b) {
  size_t n = strlen(b);
  // Equal lengths are required first, which keeps same_n within both strings and stops a prefix
  // from matching.
  return strlen(a) == n && same_n(a, b, n);
}

// name is "UTF8_" + word or word + "-UTF8".
bool utf8_form(const char* name, size_t len, const char* word) {
  size_t w = strlen(word);
  // Both UTF8_ and -UTF8 have five characters, so French-UTF8 passes for FRENCH with 6 + 5 = 11.
  // The check also keeps the comparisons below inside name.
  if (len != w + 5) return false;
  if (same_n(name, "UTF8_", 5) && same_n(name + 5, word, w)) return true;
  return same_n(name, word, w) && same_n(name + w, "-UTF8", 5);
}

// The code-page names tried after the table.
struct code_page_name {
  const char* name;
  int32_t code;
};
// These codes are also base codes of rows: 141 is YORUBA, 142 ZULU, 147 YI and 131 UIGHUR. The
// lookups by code read them as Russian or Ukrainian.
constexpr code_page_name CODE_PAGE_NAMES[] = {
    {"ISO8859-5_RUSSIAN", 141},   {"RUSSIAN-ISO8859-5", 141},   {"KOI8R_RUSSIAN", 142},
    {"RUSSIAN-KOI8R", 142},       {"ISO8859-5_UKRAINIAN", 147}, {"UKRAINIAN-ISO8859-5", 147},
    {"KOI8U_UKRAINIAN", 131},     {"UKRAINIAN-KOI8U", 131},
};

}  // namespace

int32_t get_language_code_from_name(const char* name) {
  if (!name) return 0;
  size_t len = strlen(name);
  for (const language_row& r : language_rows) {
    // The full name or the short code gives the base code; only the full name can carry the UTF-8
    // mark. So YI stops at YIDDISH with 140, while UTF8_YI passes that row and gives 302.
    if (same(name, r.name) || same(name, r.short_code)) return r.code;
    if (utf8_form(name, len, r.name)) return r.utf8_code;
  }
  // "CHINESE" followed by exactly one blank.
  if (same(name, "CHINESE ")) return 16;
  // Reached only when no row matched. The whole name must agree, so koi8r_russian gives 142 but
  // KOI8R alone gives 0.
  for (const code_page_name& c : CODE_PAGE_NAMES)
    if (same(name, c.name)) return c.code;
  return 0;
}

namespace {

// Script codes that only identification produces.
struct script_name {
  int32_t code;
  const char* name;
};
// No row carries these numbers, so they are resolved outside the table, and
// get_language_code_from_name never returns them.
constexpr script_name SCRIPT_NAMES[] = {
    {293, "CHINESE (SIMPLIFIED)"}, {294, "CHINESE (TRADITIONAL)"}, {295, "CYRILLIC"},
    {299, "LIMBU"},                {300, "TAI LE"},                {305, "OLD GERMANIC(RUNIC)"},
};

constexpr const char* UNKNOWN_LANGUAGE_NAME = "DIDED_UNKNOWN_LANGUAGE";

// The row whose base or UTF-8 code is code, or null. The shared code-page
// codes are settled by the callers first.
const language_row* row_of_code(int32_t code) {
  if (code < 2 || code > LANGUAGE_CODE_MAX) return nullptr;
  // Both codes are compared because the gap between them varies: ENGLISH has 2 and 152, SYRIAC 143
  // and 296. Base codes end at 150 and UTF-8 codes start at 152, so one number never fits two
  // rows.
  for (const language_row& r : language_rows)
    if (r.code == code || r.utf8_code == code) return &r;
  return nullptr;
}

}  // namespace

void get_language_name_from_code(d_string* out, int32_t code) {
  if (!out) return;
  // Stays in place for a code that no branch knows, such as 0 or 145, so a non-null out is still
  // given a text.
  const char* name = UNKNOWN_LANGUAGE_NAME;
  // Has to come before row_of_code, which would give YORUBA for 141 and ZULU for 142. Their UTF-8
  // codes 291 and 292 are not caught here.
  if (code == 141 || code == 142) {
    name = "RUSSIAN";
  } else if (code == 131 || code == 147) {
    name = "UKRAINIAN";
  } else if (const language_row* r = row_of_code(code)) {
    name = r->name;
  } else {
    for (const script_name& s : SCRIPT_NAMES)
      if (s.code == code) name = s.name;
  }
  set_d_string(out, name);
}

const char* get_language_short_code(int32_t code) {
  if (code == 141 || code == 142) return "ru";
  if (code == 131 || code == 147) return "uk";
  if (const language_row* r = row_of_code(code)) return r->short_code;
  // Both script forms of Chinese share zh; the other script codes, such as 295, end at xx.
  if (code == 293 || code == 294) return "zh";
  return "xx";
}

void get_language_short_code_d_string(d_string* out, int32_t code) {
  if (out) set_d_string(out, get_language_short_code(code));
}

// The result is the constant text and not buffer, so it can be used when buffer is null.
const char* copy_language_short_code(char* buffer, int32_t code) {
  const char* text = get_language_short_code(code);
  // buffer must hold four bytes: the longest short codes, such as vls, have three characters plus
  // the terminator.
  if (buffer) memcpy(buffer, text, strlen(text) + 1);
  return text;
}
