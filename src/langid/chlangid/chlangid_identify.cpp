// What the identification operations compute: a declared charset first, then
// the script of UTF-8 text, the words of the text, byte statistics of 8-bit
// text and CJK encoding detection, each only when the earlier ones leave the
// question open.
#include <string.h>

#include "langid/chlangid/chlangid.h"
#include "encoding/chmap/chmap_convert.h"
#include "encoding/cjk_maps/cjk_dtcinfo.h"
#include "encoding/cjk_maps/cjk_langmap_tab.h"
#include "containers/hash/hash_long.h"
#include "base/language_codes/language_codes.h"
#include "langid/language_id/language_id.h"
#include "memory/mem/mem.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/dstrings/d_ustring.h"
#include "base/encoding/encoding.h"
#include "base/error/error.h"
#include "base/runtime/text_helpers.h"
#include "unicode/html/html_to_text.h"

namespace {

// Passed as a length it means "up to the NUL". The length-bounded operations compare against it
// and then skip their copy, so this one value can't stand for a real byte count.
constexpr uint32_t UNTIL_NUL = 100000000;
// Every value buffer is declared with VALUE_MAX + 1 bytes, which leaves room for the terminator
// after 100 kept bytes.
constexpr uint32_t VALUE_MAX = 100;
constexpr uint32_t LANGUAGES_PER_WORD = 5;
constexpr uint32_t TOKENS = 1000;
constexpr uint32_t WINDOW = 15;
constexpr uint32_t UTF16_TEST_BYTES = 1000;
constexpr int32_t ARABIC = 28;
constexpr int32_t THAI = 123;
// Together with NO_ENCODING this is the "nothing found" state of cjk_kinds. The number 18 is also
// a case of its own in cjk_names, so the two places have to agree.
constexpr int32_t NO_LANGUAGE = CJK_UNKNOWN;
constexpr int32_t NO_ENCODING = 18;
constexpr const char* CHARSET_KEYS[] = {"CHARSET=", "charset=", "encoding="};

// ---- declared charsets

// The value after the first key found ("CHARSET=", "charset=", "encoding="), or null.
const char* after_charset_key(const char* text) {
  // The order of the keys decides, not their place in the text: a "CHARSET=" far down wins over a
  // "charset=" near the top. strstr minds the case, so "Charset=" matches none of them.
  for (const char* key : CHARSET_KEYS) {
    const char* at = strstr(text, key);
    if (at) return at + strlen(key);
  }
  return nullptr;
}

// Appends p's value bytes (to '>', '"', ';' or NUL, while *count < 100),
// blanks dropped and letters upper-cased.
void take_value(char* out, const char* p, uint32_t* count) {
  // n counts the bytes kept and *count the bytes read, so dropped blanks use up the limit too.
  // Since n can't pass *count, out needs at most 100 bytes and the NUL. " gb2312;" gives "GB2312".
  uint32_t n = 0;
  for (; *count < VALUE_MAX && *p && *p != '>' && *p != '"' && *p != ';'; p++, (*count)++) {
    char c = *p;
    if (c == ' ' || c == '\t') continue;
    out[n++] = c >= 'a' && c <= 'z' ? (char)(c - 32) : c;
  }
  out[n] = 0;
}

// One declared charset and the names it stands for. The prefix is compared over its own length, so
// a longer value still matches: "BIG5-HKSCS" is named CHINESE and BIG5.
struct charset_row {
  const char* prefix;
  const char* language;
  const char* encoding;
};
// The first matching row wins, so a prefix that begins another one has to come after the longer
// one. The lower-case "shift_jis" relies on the comparison ignoring case, as take_value has
// upper-cased the value by then.
constexpr charset_row CHARSET_ROWS[] = {
    {"ISO-2022-JP", "JAPANESE", "JIS"},    {"X-SJIS", "JAPANESE", "SJS"},         {"shift_jis", "JAPANESE", "SJS"},
    {"X-EUC-JP", "JAPANESE", "EUC-JP"},    {"EUC-JP", "JAPANESE", "EUC-JP"},      {"GB2312", "CHINESE", "GB"},
    {"GB_2312-80", "CHINESE", "GB"},       {"GBK", "CHINESE", "GB"},              {"GB18030", "CHINESE", "GB"},
    {"HZ-GB-2312", "CHINESE", "GB"},       {"BIG5", "CHINESE", "BIG5"},           {"X-CNS-11643-1", "CHINESE", "CNS"},
    {"X-CNS-11643-2", "CHINESE", "CNS"},   {"ISO-2022-KR", "KOREAN", "KSC"},      {"KS_C_5601-1987", "KOREAN", "KSC"},
    {"EUC-KR", "KOREAN", "EUC-KR"},        {"TIS-620", "THAI", "TIS-620"},        {"WINDOWS-874", "THAI", "CP874"},
    {"CP-874", "THAI", "CP874"},           {"CP874", "THAI", "CP874"},            {"WINDOWS-1254", "TURKISH", "CP1254"},
    {"CP-1254", "TURKISH", "CP1254"},      {"CP1254", "TURKISH", "CP1254"},       {"WINDOWS-1256", "ARABIC", "CP1256"},
    {"CP-1256", "ARABIC", "CP1256"},       {"CP1256", "ARABIC", "CP1256"},
};

// Step B: true when the charset value names a language; *utf8 set for a UTF-8 value.
bool charset_names(const char* text, d_string* encoding, d_string* language, bool* utf8) {
  const char* p = after_charset_key(text);
  if (!p) return false;
  char value[VALUE_MAX + 1];
  uint32_t count = 0;
  take_value(value, p, &count);
  for (const charset_row& r : CHARSET_ROWS) {
    if (compare_nocase_n_string(value, r.prefix, strlen(r.prefix)) == 0) {
      set_d_string(encoding, r.encoding);
      set_d_string(language, r.language);
      return true;
    }
  }
  // UTF-8 says nothing about the language, so the answer stays false and the search goes on. The
  // flag lets identify_full put this encoding name back once the text has given a language.
  if (compare_nocase_n_string(value, "UTF-8", 5) == 0) {
    set_d_string(encoding, "UTF-8");
    *utf8 = true;
  }
  return false;
}

// Step A: the encoding named by a quoted declaration, or 0.
bool declared_encoding(const char* text, char* value) {
  // Skips to the first quote after the key and takes what follows: encoding="utf-8" has its quote
  // at once and yields "UTF-8". Without a key, value is left unwritten, so callers may read it
  // only after a true answer.
  const char* p = after_charset_key(text);
  if (!p) return false;
  // count is handed on to take_value, so the bytes skipped before the quote and those taken after
  // it share the one limit of 100.
  uint32_t count = 0;
  while (count < VALUE_MAX && p[count] && p[count] != '\'' && p[count] != '"') count++;
  if (!p[count]) {  // no quote before the end: the value is empty
    value[0] = 0;
  } else {
    // With the limit used up before a quote came, nothing is stepped over, and take_value writes
    // just the terminator. The empty value then makes the answer false.
    const char* start = p + count + (count < VALUE_MAX ? 1 : 0);
    take_value(value, start, &count);
  }
  // A name the encoding lookup doesn't know counts as no declaration, and the caller goes on to
  // the full identification.
  return value[0] && lookup_kind_encoding(value) != 0;
}

// ---- scripts

constexpr int32_t CLASS_CODES[42] = {0,   178, 166, 0,   171, 172, 167, 168, 273, 285, 0,   177, 206, 296,
                                     297, 253, 185, 246, 209, 243, 270, 272, 219, 233, 261, 274, 299, 0,
                                     226, 191, 193, 300, 301, 302, 244, 239, 303, 304, 305, 306, 165, 282};

// The language code of the text's script, or 0 (see chlangid.h's notes).
int32_t score_scripts(const char* text, uint64_t length, const chmap* cm) {
  // Turns the text into UTF-16 units, counts them by script class, takes the largest class and
  // drops it again if its share of the text is too small. The result 0 sends the callers on to the
  // words of the text.
  d_ustring* units = new_d_ustring((uint32_t)length + 2);
  if (!units) return 0;
  touni16_map_chmap(units, text, (uint32_t)length, ENCODING_UTF8, cm);
  int64_t count[42] = {};
  int64_t total = 0, letters = 0;
  for (uint32_t i = 0; i < units->length; i++) {
    // Class 100 is taken out of the total, so such units don't thin out a script's share. Class
    // 1000 stays in the total and is counted in letters, but it can't win.
    uint32_t cls = script_class_chlangid(units->units[i]);
    total++;
    if (cls == 100)
      total--;
    else if (cls == 1000)
      letters++;
    else if (cls == 3) {
      // Class 3 is counted as class 2 as well, yet adds one to the total. Its own count is needed
      // below, where ten such units save a weak class 2 result.
      count[3]++;
      count[2]++;
    } else if (cls >= 1 && cls <= 41)
      count[cls]++;
  }
  // A modest share of class 6 claims the class 2 units too. With 100 units of class 2 and 20 of
  // class 6 the quotient is 0.2, class 6 rises to 120 and wins.
  if (count[2] > 0 && (double)count[6] / (double)count[2] > 0.15) count[6] += count[2];
  if (count[35] > 0) count[35] += count[40];
  uint32_t win = 0;
  // The comparison is strict, so on a tie the lower class number stays the winner. Slot 0 is never
  // counted up, which makes win 0 mean that no class was seen.
  for (uint32_t c = 1; c <= 41; c++)
    if (count[c] > count[win] || (win == 0 && count[c] > 0)) win = c;
  int32_t result = win ? CLASS_CODES[win] : 0;
  // Classes 40 and 41 share letters for this purpose: a single unit of class 41 turns a win of
  // class 40 into code 282.
  if (win == 40) result = count[41] > 0 ? 282 : 165;
  // The winner's share of the total must reach a floor that depends on the code. With 20 of 60
  // units the share is 0.33: too little for code 172, which needs 0.35, and enough for those that
  // need 0.3. Code 178 also passes below 0.3 when every counted unit is class 1 or a letter.
  if (result && total > 0) {
    double x = (double)count[win] / (double)total;
    if (result == 166) {
      if (x < 0.45 && count[3] < 10) result = 0;
    } else if (result == 172) {
      if (x < 0.35) result = 0;
    } else if (result == 178) {
      if (x < 0.3 && total > letters + count[1]) result = 0;
    } else if (x < 0.3) {
      result = 0;
    }
  }
  if (result == 166) {
    // Refines code 166 by counting the units that belong to one Chinese variant. A tie, including
    // none of either, leaves the general code 166.
    int64_t simplified = 0, traditional = 0;
    for (uint32_t i = 0; i < units->length; i++) {
      uint32_t v = chinese_variant_chlangid(units->units[i]);
      simplified += v == 1;
      traditional += v == 2;
    }
    if (simplified > traditional) result = 293;
    if (traditional > simplified) result = 294;
  }
  free_d_ustring(units);
  return result;
}

// ---- byte statistics

struct byte_counts {
  // Tallies over the bytes that neutral() lets through. A byte falls in listed or unlisted by the
  // letter table, in blanks or others by its kind, and possibly in arabic as well, so the fields
  // overlap and don't add up to the length.
  int64_t listed = 0, unlisted = 0, arabic = 0, blanks = 0, others = 0;
};

// Line ends and common punctuation are left out of every tally, as they say nothing about the
// language. The underscore is left out just for the pair identification.
bool neutral(uint8_t b, bool pair) {
  return b == 0x0A || b == 0x0D || b == 0x26 || b == 0x28 || b == 0x29 || (b >= 0x2C && b <= 0x2F) || b == 0x3A ||
         b == 0x40 || (pair && b == 0x5F);
}

byte_counts count_bytes(const char* text, uint64_t length, const uint8_t* letters, bool pair) {
  byte_counts k;
  for (uint64_t i = 0; i < length; i++) {
    uint8_t b = (uint8_t)text[i];
    if (neutral(b, pair)) continue;
    if (b == '\t' || b == ' ')
      k.blanks++;
    else
      k.others++;
    if (letters[b])
      k.listed++;
    else
      k.unlisted++;
    // Where ISO8859-6 and CP1256 have Arabic letters: 0xC1-0xEA, and CP1256's
    // alef maksura and yeh at 0xEC and 0xED, without which a real CP1256
    // text falls short of the Arabic share.
    if ((b >= 0xC1 && b <= 0xEA) || b == 0xEC || b == 0xED) k.arabic++;
  }
  // The division is a whole-number one: 60 other bytes and 8 blanks give 7, so the 8 blanks come
  // off listed. Where the table lists blanks, a text with no other listed byte thus reaches 0, a
  // value the callers test before they divide.
  if (k.others > 0 && k.blanks > 0 && k.others / k.blanks <= 7) k.listed -= k.blanks;
  return k;
}

// Whether the high bytes of text come in pairs, as in the double-byte CJK
// encodings: taking each byte from 0x80 up with the byte after it, at most
// one pair in ten is cut short by a byte below 0x40 (a blank, a line end,
// punctuation or the text's end). Single-byte text breaks there at every
// word of odd length; GB2312 or EUC-KR text, whose bytes mostly lie where
// CP1256 has its Arabic letters, does not.
bool double_byte_shaped(const char* text, uint64_t length) {
  uint64_t pairs = 0, broken = 0;
  for (uint64_t i = 0; i < length; i++) {
    if ((uint8_t)text[i] < 0x80) continue;
    pairs++;
    if (i + 1 >= length || (uint8_t)text[i + 1] < 0x40) broken++;
    // Steps over the second byte whatever it is, so a high trail byte isn't taken for the start of
    // another pair. The bytes C1 C2 C3 20 make two pairs, one of them broken, and the text is not
    // double-byte shaped.
    i++;
  }
  return pairs > 0 && broken * 10 <= pairs;
}

// The Arabic byte step: most bytes outside the letter table are where CP1256
// and ISO8859-6 have Arabic letters, and the text is not double-byte CJK
// (which the CJK tables then place).
bool arabic_bytes(const byte_counts& b, const char* text, uint64_t length) {
  // The first test guards the division. arabic also counts bytes the letter table lists, so with a
  // table that lists the high bytes the quotient can go above 1.
  return b.unlisted > 0 && (double)b.arabic / (double)b.unlisted >= 0.89 && !double_byte_shaped(text, length);
}

template <size_t N>
bool in_set(int32_t d, const int32_t (&set)[N]) {
  for (int32_t x : set)
    if (x == d) return true;
  return false;
}
// Codes of non-Latin 8-bit languages.
constexpr int32_t R1[] = {15, 21, 22, 40, 89, 131, 132, 141, 142, 147};
// R1 holds the codes that keep the Arabic step from replacing the word result, R2 those that keep
// CJK detection from running in identify_full. Codes 40 and 89 are just in R1, so such a text can
// still be tried as CJK there.
constexpr int32_t R2[] = {15, 21, 22, 28, 131, 132, 141, 142, 147};


// Judges bytes from 0x80 up; the caller skips ASCII. One byte outside these ranges is enough to
// rule Thai out.
bool thai_plausible(uint8_t b) {
  return b == 133 || (b >= 146 && b <= 150) || (b >= 161 && b <= 171) || (b >= 173 && b <= 197) ||
         (b >= 199 && b <= 218) || (b >= 224 && b <= 228) || (b >= 230 && b <= 237) || (b >= 240 && b <= 249);
}

// Needs at least one high byte, all of them plausible, and at least one below 0xC0. A text whose
// high bytes all lie at 0xC0 or above fails, as does plain ASCII.
bool thai_test(const char* text, uint64_t length) {
  uint64_t high = 0, upper = 0;
  for (uint64_t i = 0; i < length; i++) {
    uint8_t b = (uint8_t)text[i];
    if (b < 0x80) continue;
    if (!thai_plausible(b)) return false;
    high++;
    upper += b >= 0xC0;
  }
  return high > 0 && upper < high;
}

// The bytes ISO8859-6 can hold, with all of ASCII counted in.
bool iso8859_6_byte(uint8_t b) {
  return b < 128 || b == 0xA0 || b == 0xA4 || (b >= 0xAB && b <= 0xAF) || b == 0xBB || b == 0xBF ||
         (b >= 0xC1 && b <= 0xDB) || (b >= 0xE0 && b <= 0xF2);
}

// A single byte that ISO8859-6 has no character for, such as 0x90, decides for CP1256. Text
// without such a byte, even an empty one, is named ISO8859-6.
const char* arabic_encoding(const char* text) {
  for (const char* p = text; *p; p++)
    if (!iso8859_6_byte((uint8_t)*p)) return "CP1256";
  return "ISO8859-6";
}

// ---- CJK

struct cjk_kinds {
  // Starts as "nothing found". none() needs both fields unset, so an encoding found without a
  // language still counts as a result and gets its name from cjk_names.
  int32_t language = NO_LANGUAGE;
  int32_t encoding = NO_ENCODING;
  bool none() const { return language == NO_LANGUAGE && encoding == NO_ENCODING; }
};

// True when the byte pair at unit n ends a text read as UTF-16: a NUL pair,
// or a NUL byte right after another. Callers promise two NUL bytes at the end,
// which need not fall on an even offset; stopping at any two in a row keeps
// the scan inside the text.
inline bool utf16_end(const char* text, uint64_t n) {
  // The reads are ordered so that the second byte of the unit is looked at just when the first is
  // NUL and the byte before it is not. For 'A' 00 00 the scan passes unit 0 and stops at unit 1,
  // where the NUL follows another NUL.
  return !text[2 * n] && ((n > 0 && !text[2 * n - 1]) || !text[2 * n + 1]);
}

// Units of text read as UTF-16 to its end (big-endian unless little).
d_ustring* utf16_units(const char* text, bool little) {
  // Counts first, then allocates one unit more for the terminator that the detection reads up to.
  // The bytes 30 42 give 0x3042 as big-endian, and 42 30 give the same as little-endian. The
  // caller frees the result.
  uint64_t n = 0;
  while (!utf16_end(text, n)) n++;
  d_ustring* u = new_d_ustring((uint32_t)n + 1);
  if (!u) return nullptr;
  for (uint64_t i = 0; i < n; i++) {
    uint8_t a = (uint8_t)text[2 * i], b = (uint8_t)text[2 * i + 1];
    u->units[i] = little ? (uint16_t)(a | b << 8) : (uint16_t)(a << 8 | b);
  }
  u->units[n] = 0;
  u->length = (uint32_t)n;
  return u;
}

// The Unicode detection over the input read as UTF-16; true when it found a language.
bool detect_utf16(const char* input, cjk_kinds* k, bool* little_found) {
  // Tries big-endian and then little-endian, stopping at the first that gives a language. The mark
  // FF FE settles the byte order, so the big-endian reading is skipped.
  bool bom_le = (uint8_t)input[0] == 0xFF && (uint8_t)input[1] == 0xFE;
  for (int pass = bom_le ? 1 : 0; pass < 2; pass++) {
    d_ustring* u = utf16_units(input, pass == 1);
    if (!u) return false;
    int32_t code = NO_ENCODING;
    int32_t language = identify_unicode_cjk(&code, u->units);
    free_d_ustring(u);
    if (language != NO_LANGUAGE) {
      k->language = language;
      k->encoding = code;
      if (pass == 1 && little_found) *little_found = true;
      return true;
    }
  }
  // A failed search also wipes an encoding the byte tables had reported, so 13 or 17 becomes
  // NO_ENCODING. If no language is set either, the whole result then counts as none.
  k->encoding = NO_ENCODING;
  return false;
}

// Asks the CJK tables about the converted text first and reads the raw input as UTF-16 when they
// give no usable encoding. Without memory the result is none.
cjk_kinds detect_cjk(const char* converted, uint64_t length, const char* input, const cjk_dtcinfo* cjk,
                     bool* little_found) {
  cjk_kinds k;
  d_ustring* units = new_d_ustring((uint32_t)length + 1);
  if (!units) return k;
  // Each byte is widened to a unit of its own, not decoded: the table detection works on byte
  // values.
  for (uint64_t i = 0; i < length; i++) units->units[i] = (uint8_t)converted[i];
  units->units[length] = 0;
  units->length = (uint32_t)length;
  k.language = detect_cjk_dtcinfo(&k.encoding, units, cjk);
  free_d_ustring(units);
  // These three kinds name no double-byte encoding. The UTF-16 reading takes the raw input,
  // because the converted text went through a conversion that treats it as bytes.
  if (k.encoding == 13 || k.encoding == 17 || k.encoding == 18) detect_utf16(input, &k, little_found);
  return k;
}

// The CJK names of the kinds; the encoding is left alone where the table says so.
void cjk_names(cjk_kinds k, d_string* encoding, d_string* language) {
  static const char* const BY_LANGUAGE[3] = {"CHINESE", "JAPANESE", "KOREAN"};
  // Kinds 14, 15, 16 and 18 depend on the language field. When that is outside 0 to 2, the
  // language becomes "Unknown" and the encoding string keeps what the caller had in it. Numbers
  // without a case, such as 7 and 10, set both to "Unknown".
  switch (k.encoding) {
    case 0: set_d_string(language, "JAPANESE"), set_d_string(encoding, "SJS"); return;
    case 1: set_d_string(language, "JAPANESE"), set_d_string(encoding, "EUC-JP"); return;
    case 2: set_d_string(language, "JAPANESE"), set_d_string(encoding, "JIS"); return;
    case 3: set_d_string(language, "JAPANESE"), set_d_string(encoding, "Unicode"); return;
    case 4: set_d_string(language, "CHINESE"), set_d_string(encoding, "BIG5"); return;
    case 5: set_d_string(language, "CHINESE"), set_d_string(encoding, "GB"); return;
    case 6: set_d_string(language, "CHINESE"), set_d_string(encoding, "CNS"); return;
    case 8: set_d_string(language, "CHINESE"), set_d_string(encoding, "Unicode"); return;
    case 9: set_d_string(language, "KOREAN"), set_d_string(encoding, "KSC"); return;
    case 11: set_d_string(language, "KOREAN"), set_d_string(encoding, "EUC-KR"); return;
    case 12: set_d_string(language, "KOREAN"), set_d_string(encoding, "Unicode"); return;
    case 13: set_d_string(language, "Unknown"), set_d_string(encoding, "ASCII"); return;
    case 14:
    case 15:
    case 16:
    case 18:
      if (k.language >= 0 && k.language <= 2) {
        set_d_string(language, BY_LANGUAGE[k.language]);
        set_d_string(encoding, "Unicode");
      } else {
        set_d_string(language, "Unknown");
      }
      return;
    case 17: set_d_string(language, "Unknown"), set_d_string(encoding, "Unicode"); return;
    default: set_d_string(language, "Unknown"), set_d_string(encoding, "Unknown"); return;
  }
}

// ---- naming

const char* guess_latin_encoding(const char* text) {
  // Sorts the high bytes into three tallies: 0x80 to 0x9F for CP1252, 0xA1 up to 0xC1 and lone
  // higher bytes for Latin1, and a byte from 0xC2 up with a high byte after it as a UTF-8
  // sequence. 0xA0 counts for none.
  int64_t c1252 = 0, latin = 0, utf8 = 0;
  const uint8_t* p = (const uint8_t*)text;
  while (*p) {
    uint8_t b = *p;
    if (b >= 0x80 && b <= 0x9F) {
      c1252++;
    } else if (b >= 0xA1 && b <= 0xC1) {
      latin++;
    } else if (b >= 0xC2) {
      if (p[1] >= 0x80) {
        utf8++;
        // Moves to the second byte and, if more of the sequence follows, beyond it, so that it
        // counts once. For E3 81 82 41 the pointer goes to 81, then 82, and the step at the loop's
        // end reaches 41. Reading p[1] stays inside the text, since *p is not the NUL.
        p++;
        if (*p >= 0xA0 && *p <= 0xBF && p[1] >= 0x80) p++;
        if (*p >= 0x80 && *p <= 0xBF && p[1] >= 0x80) p++;
      } else {
        latin++;
      }
    }
    p++;
  }
  // UTF-8 has to outnumber the Latin1 tally, not just equal it. After that one byte from 0x80 to
  // 0x9F is enough for CP1252, however many Latin1 bytes there are.
  if (utf8 > latin) return "UTF-8";
  if (c1252 > 0) return "CP1252";
  if (latin > 0) return "Latin1";
  return "ASCII";
}

void language_name(d_string* out, int32_t d) { get_language_name_from_code(out, d); }

// Names d; false when nothing is named.
bool name_result(int32_t d, bool cjk_flag, cjk_kinds k, const char* input, d_string* encoding,
                 d_string* language) {
  // Codes 152 to 306 are the UTF-8 ones and come before any CJK result. The CJK result in turn
  // comes before the test for 0, so a text whose words gave no language can still be named.
  if (d >= 152 && d <= 306) {
    language_name(language, d);
    set_d_string(encoding, "UTF-8");
    return true;
  }
  if (cjk_flag && !k.none()) {
    cjk_names(k, encoding, language);
    return true;
  }
  if (d == 0) return false;
  language_name(language, d);
  const char* e = nullptr;
  // Several codes stand for one language in different encodings: 141 and 142 are both RUSSIAN, as
  // ISO8859-5 and KOI8R. Those cases overwrite the language name set just above.
  switch (d) {
    case 13: case 14: case 19: case 26: case 113: case 114: e = "Latin2"; break;
    case 15: case 132: e = "CP1251"; break;
    case 20: case 24: case 25: e = "Latin4"; break;
    case 21: e = "Greek"; break;
    case 22: e = "Hebrew"; break;
    case ARABIC: e = arabic_encoding(input); break;
    case THAI: e = "CP874"; break;
    case 128: e = "CP1254"; break;
    case 131: e = "KOI8U", set_d_string(language, "UKRAINIAN"); break;
    case 141: e = "ISO8859-5", set_d_string(language, "RUSSIAN"); break;
    case 142: e = "KOI8R", set_d_string(language, "RUSSIAN"); break;
    case 147: e = "ISO8859-5", set_d_string(language, "UKRAINIAN"); break;
    default: e = guess_latin_encoding(input); break;
  }
  set_d_string(encoding, e);
  return true;
}

// The number is what the lookup gives for a code that isn't in the table. Callers ask
// o->restricted first.
bool allowed(const chlangid_context* o, int32_t code) {
  return find_hash_long((uint32_t)code, o->allowed) != 100000000u;
}

// Resets the counts and the status but not the arrays, whose entries from an earlier call remain.
// Readers have to go by the counts.
void clear_result(chlangid_result* r) {
  r->count = 0;
  r->status = 0;
  r->candidate_count = 0;
}

// The text as the length-bounded operations hand it on: NUL bytes as blanks, four NULs after.
char* bounded_copy(const char* text, uint32_t length) {
  // The sum is made in 64 bits so that a length near the 32-bit limit can't wrap. The four NULs
  // more than cover the two that utf16_end relies on, whether the length is odd or even.
  char* copy = (char*)alloc_mem((uint64_t)length + 4);
  if (!copy) return nullptr;
  for (uint32_t i = 0; i < length; i++) copy[i] = text[i] ? text[i] : ' ';
  memset(copy + length, 0, 4);
  return copy;
}

// An identification needs its model, result, options and text: a missing one
// is reported (code 0) and the call identifies nothing.
bool can_identify(const void* result, const char* text, const void* options, const chlangid* model) {
  // The model is checked first and reported alone. Of the rest, the first one missing gives the
  // message its word, in the order result, text, options.
  if (!model) {
    REPORT_ERROR(ERR_ERROR, "No language identification model: load one with load_chlangid.");
    return false;
  }
  if (!result || !text || !options) {
    REPORT_ERROR(ERR_ERROR, "No %s to identify with.", !result ? "result" : !text ? "text" : "options");
    return false;
  }
  return true;
}

}  // namespace

// Gives 0 for a model without character maps. Neither argument is checked here, so both must be
// non-null.
int32_t score_scripts_chlangid(const char* text, const chlangid* model) {
  return model->charmaps ? score_scripts(text, strlen(text), model->charmaps) : 0;
}

const char* guess_latin_encoding_chlangid(const char* text) { return guess_latin_encoding(text); }

// The full identification after the declared-encoding step.
static uint32_t identify_full(chlangid_result* r, const char* text, chlangid_context* o, chlangid* m) {
  clear_result(r);
  d_string* enc = new_d_string(32);
  d_string* lang = new_d_string(32);
  bool utf8 = false;
  // A declaration that names a language ends the identification before the text is converted or
  // scored, and the allowed set isn't consulted for it.
  if (charset_names(text, enc, lang, &utf8)) {
    set_d_string_array(r->encodings, 0, enc->buf);
    set_d_string_array(r->languages, 0, lang->buf);
    r->count = 1;
    free_d_string(enc);
    free_d_string(lang);
    return 1;
  }
  d_string* conv = new_d_string(0);
  convert_html_to_text_with_len(conv, text, UNTIL_NUL, 1, m->blanks, 1);
  int32_t d = m->charmaps ? score_scripts(conv->buf, conv->len, m->charmaps) : 0;
  int32_t script = 0, status = 0, second_flag = 0, second_code = 0;
  int_array* candidates = new_int_array(8);
  bool scored = false;
  // The script's answer stands unless the options restrict the languages and leave it out. Then
  // the words are scored against the allowed set, and their result replaces d.
  if (d == 0 || (o->restricted && !allowed(o, d))) {
    scored = true;
    d = identify_language_id(conv->buf, m->words, m->tokenizer8, m->tokenizer_utf8, m->byte_map, LANGUAGES_PER_WORD,
                             TOKENS, o->factor, &script, &status, o->second, WINDOW, &second_flag, &second_code,
                             candidates, o->restricted ? o->allowed : nullptr);
  }
  bool cjk_flag = false;
  cjk_kinds k;
  // Byte statistics are for texts the scripts didn't settle, so a script result skips them
  // altogether.
  if (scored && m->tokenizer8 && m->cjk) {
    byte_counts b = count_bytes(conv->buf, conv->len, m->letters, false);
    // Suspects CJK when no listed byte is left or when unlisted bytes exceed 35 percent of the
    // listed ones: 40 against 100 does, 30 against 100 doesn't. Codes 13 and 163 are exempt from
    // the ratio, not from the first test.
    cjk_flag = b.listed == 0 || ((double)b.unlisted / (double)b.listed > 0.35 && d != 13 && d != 163);
    // Has to come before the CJK detection, which it switches off. arabic_bytes turns away
    // double-byte text itself, so GB2312 or EUC-KR bytes in the Arabic range still reach the
    // tables.
    if (cjk_flag && !in_set(d, R1) && arabic_bytes(b, conv->buf, conv->len)) {
      d = ARABIC;
      cjk_flag = false;
    }
    if (o->encoding == (int32_t)ENCODING_UTF8 || in_set(d, R2) || script) cjk_flag = false;
    if (cjk_flag) {
      // Thai is tested before the tables and keeps them from being asked. In that case k stays
      // empty and name_result goes by d.
      if (thai_test(conv->buf, conv->len))
        d = THAI;
      else
        k = detect_cjk(conv->buf, conv->len, text, m->cjk, nullptr);
    }
  }
  // The allowed set holds language codes, so the CJK result is turned into its name and back into
  // a code to be looked up. A result that isn't allowed is emptied, and name_result falls back to
  // d.
  if (o->restricted && k.language != NO_LANGUAGE) {
    d_string* e = new_d_string(16);
    d_string* l = new_d_string(16);
    cjk_names(k, e, l);
    if (!allowed(o, get_language_code_from_name(l->buf))) k = cjk_kinds();
    free_d_string(e);
    free_d_string(l);
  }
  if (name_result(d, cjk_flag, k, text, enc, lang)) {
    // The encoding the text declared for itself replaces the one derived from the language code;
    // the language stays as found.
    if (utf8) set_d_string(enc, "UTF-8");
    set_d_string_array(r->encodings, 0, enc->buf);
    set_d_string_array(r->languages, 0, lang->buf);
    r->count = 1;
    r->status = 0;
    if (o->second && second_flag && name_result(second_code, false, cjk_kinds(), text, enc, lang)) {
      set_d_string_array(r->encodings, 1, enc->buf);
      set_d_string_array(r->languages, 1, lang->buf);
      r->count = 2;
    }
  } else {
    r->count = 0;
    r->status = (uint32_t)status;
    // candidates holds the number of entries, the token total, and then a code and a count for
    // each entry. With {2, 40, c1, 10, c2, 6} the scores are 10/40 = 0.25 and 6/40 = 0.15. A total
    // of 0 gives scores of 0.
    int32_t kept = candidates && candidates->size > 0 ? get_int_array(candidates, 0) : 0;
    int32_t tokens = kept > 0 ? get_int_array(candidates, 1) : 0;
    for (int32_t i = 0; i < kept; i++) {
      int32_t code = get_int_array(candidates, 2 + 2 * i), n = get_int_array(candidates, 3 + 2 * i);
      // name_result writes nothing for code 0, so without this an entry would repeat the names of
      // the one before it.
      set_d_string(enc, "");
      set_d_string(lang, "");
      name_result(code, false, cjk_kinds(), text, enc, lang);
      set_d_string_array(r->candidate_encodings, (uint32_t)i, enc->buf);
      set_d_string_array(r->candidate_languages, (uint32_t)i, lang->buf);
      set_float_array(r->candidate_scores, (uint32_t)i, tokens ? (float)n / (float)tokens : 0.0f);
    }
    r->candidate_count = kept > 0 ? (uint32_t)kept : 0;
  }
  if (candidates) free_array(candidates);
  free_d_string(conv);
  free_d_string(enc);
  free_d_string(lang);
  return r->count;
}

uint32_t identify_chlangid(chlangid_result* result, const char* text, chlangid_context* options, chlangid* model) {
  if (!can_identify(result, text, options, model)) return 0;
  return identify_full(result, text, options, model);
}

uint32_t identify_n_chlangid(chlangid_result* result, const char* text, uint32_t length, chlangid_context* options,
                             chlangid* model) {
  if (!can_identify(result, text, options, model)) return 0;
  // No copy is made here, so the text itself must end in two NUL bytes for the UTF-16 scans.
  if (length == UNTIL_NUL) return identify_full(result, text, options, model);
  char* copy = bounded_copy(text, length);
  if (!copy) return 0;
  uint32_t n = identify_full(result, copy, options, model);
  free_mem(copy);
  return n;
}

uint32_t identify_markup_chlangid(chlangid_result* result, const char* text, chlangid_context* options,
                                  chlangid* model) {
  if (!can_identify(result, text, options, model)) return 0;
  char value[VALUE_MAX + 1];
  // A known encoding in the declaration is the whole answer: the text isn't examined, the language
  // is "UNKNOWN", and the same pair is also given as a candidate with score 1.
  if (declared_encoding(text, value)) {
    clear_result(result);
    set_d_string_array(result->encodings, 0, value);
    set_d_string_array(result->languages, 0, "UNKNOWN");
    result->count = 1;
    set_d_string_array(result->candidate_encodings, 0, value);
    set_d_string_array(result->candidate_languages, 0, "UNKNOWN");
    set_float_array(result->candidate_scores, 0, 1.0f);
    result->candidate_count = 1;
    return 1;
  }
  return identify_full(result, text, options, model);
}

int32_t identify_pair_chlangid(d_string* encoding, d_string* language, const char* text, chlangid* model,
                               float factor) {
  // This call has no options, so the address of factor stands in to pass that check. Either string
  // being null is reported as a missing result.
  if (!can_identify(encoding && language ? encoding : nullptr, text, &factor, model)) return 0;
  bool utf8 = false;
  if (charset_names(text, encoding, language, &utf8)) return 1;
  // UTF-16 by the zero bytes of the first 1000 bytes.
  uint64_t be = 0, le = 0, pairs = 0;
  // Looks at up to 500 byte pairs. Big-endian Latin text has its zeros in the first byte of each
  // pair, little-endian in the second.
  while (2 * pairs + 1 < UTF16_TEST_BYTES && !utf16_end(text, pairs)) {
    be += text[2 * pairs] == 0;
    le += text[2 * pairs + 1] == 0;
    pairs++;
  }
  int32_t utf16 = 0;  // 1 big-endian, -1 little-endian
  // One side needs ten zeros and a lead of ten. Twelve ASCII characters in little-endian give le
  // 12 and be 0, hence -1; nine of them stay undecided and are treated as 8-bit text.
  if (be >= 10 && be >= le + 10)
    utf16 = 1;
  else if (le >= 10 && le >= be + 10)
    utf16 = -1;
  d_string* source = nullptr;
  const char* input = text;
  if (utf16) {
    d_ustring* units = utf16_units(text, utf16 < 0);
    // A unit takes at most three bytes as UTF-8, and one more is for the NUL. If the units
    // couldn't be made, the source is an empty text.
    source = new_d_string(units ? (uint64_t)units->length * 3 + 1 : 1);
    uint64_t n = 0;
    for (uint32_t i = 0; units && i < units->length; i++) {
      uint32_t u = units->units[i];
      char* b = source->buf;
      if (u < 0x80) {
        b[n++] = (char)u;
      } else if (u < 0x800) {
        b[n++] = (char)(0xC0 | u >> 6);
        b[n++] = (char)(0x80 | (u & 0x3F));
      } else {
        // The unit 0x3042 becomes E3 81 82. Units are encoded one at a time, so each half of a
        // surrogate pair gets three bytes of its own.
        b[n++] = (char)(0xE0 | u >> 12);
        b[n++] = (char)(0x80 | ((u >> 6) & 0x3F));
        b[n++] = (char)(0x80 | (u & 0x3F));
      }
    }
    source->buf[n] = 0;
    // The bytes went straight into the buffer, so the string has to be told its length.
    set_len_d_string(source, n);
    if (units) free_d_ustring(units);
    input = source->buf;
  }
  d_string* conv = new_d_string(0);
  convert_html_to_text_with_len(conv, input, UNTIL_NUL, 1, model->blanks, 1);
  int32_t d = model->charmaps ? score_scripts(conv->buf, conv->len, model->charmaps) : 0;
  bool script_found = d != 0;
  tokenizer_o* first = utf16 ? model->tokenizer_utf8 : model->tokenizer8;
  int32_t script = 0, status = 0;
  bool cjk_flag = false;
  bool little_found = false;
  cjk_kinds k;
  if (script_found) {
    if (d == 165) {
      // Code 165 is a script result the words can make more exact. If they give nothing, 165
      // stays. script_found remains true, so the encoding is named UTF-8 even when the words give
      // a code below 152.
      int32_t w = identify_language_id(conv->buf, model->words, first, model->tokenizer_utf8, model->byte_map,
                                       LANGUAGES_PER_WORD, TOKENS, factor, &script, &status, 0, WINDOW, nullptr,
                                       nullptr, nullptr, nullptr);
      if (w) d = w;
    }
  } else {
    d = identify_language_id(conv->buf, model->words, first, model->tokenizer_utf8, model->byte_map,
                             LANGUAGES_PER_WORD, TOKENS, factor, &script, &status, 0, WINDOW, nullptr, nullptr,
                             nullptr, nullptr);
    byte_counts b = count_bytes(conv->buf, conv->len, model->letters, true);
    cjk_flag = b.listed == 0 || (double)b.unlisted / (double)b.listed > 0.35;
    // Clearing the flag here also skips the Arabic step below, so a word result from R1, or one
    // that is Arabic already, is kept.
    if (in_set(d, R1) || d == ARABIC) cjk_flag = false;
    if (cjk_flag && arabic_bytes(b, conv->buf, conv->len)) {
      d = ARABIC;
      cjk_flag = false;
    }
    if (script || !cjk_flag) {
      cjk_flag = false;
      // Without a CJK suspicion Thai is tried just for a text whose words gave no language and
      // whose status isn't 4; with one, as below, it may replace the word result.
      if (d == 0 && status != 4 && thai_test(conv->buf, conv->len)) d = THAI;
    } else if (thai_test(conv->buf, conv->len)) {
      cjk_flag = false;
      d = THAI;
    }
    // Takes the raw text, not the UTF-8 made from it, since detect_cjk reads that argument as
    // UTF-16. Without CJK tables k stays none, and the naming below falls back to d.
    if (cjk_flag && model->cjk) k = detect_cjk(conv->buf, conv->len, text, model->cjk, &little_found);
  }
  int32_t named = 1;
  if ((d >= 152 && d <= 306) || script_found) {
    language_name(language, d);
    set_d_string(encoding, "UTF-8");
  } else if (cjk_flag && !k.none()) {
    cjk_names(k, encoding, language);
  } else if (d != 0) {
    name_result(d, false, k, input, encoding, language);
    // Matters for 40 and 89, which name_result gives a guessed Latin encoding; 15 and 132 have
    // this name already.
    if (d == 15 || d == 40 || d == 89 || d == 132) set_d_string(encoding, "CP1251");
    if (d == ARABIC) set_d_string(encoding, arabic_encoding(conv->buf));
  } else {
    // Both strings are set even though the result is 0, so the caller finds "Unknown" and not an
    // older value.
    set_d_string(encoding, "Unknown");
    set_d_string(language, "Unknown");
    named = 0;
  }
  // Last of all, so that a UTF-16 finding replaces whatever encoding name was set above, "Unknown"
  // included. The language and the return value are left as they are.
  if (little_found) utf16 = -1;
  if (utf16) set_d_string(encoding, utf16 < 0 ? "UTF-16LE" : "UTF-16BE");
  free_d_string(conv);
  if (source) free_d_string(source);
  return named;
}

int32_t identify_pair_n_chlangid(d_string* encoding, d_string* language, const char* text, uint32_t length,
                                 chlangid* model, float factor) {
  // Checked before the copy, which reads the text. identify_pair_chlangid checks again, which does
  // no harm.
  if (!can_identify(encoding && language ? encoding : nullptr, text, &factor, model)) return 0;
  if (length == UNTIL_NUL) return identify_pair_chlangid(encoding, language, text, model, factor);
  // The copy has blanks in place of zero bytes, so the count of zeros in identify_pair_chlangid
  // can't recognise UTF-16 in a text passed with its length.
  char* copy = bounded_copy(text, length);
  if (!copy) return 0;
  int32_t named = identify_pair_chlangid(encoding, language, copy, model, factor);
  free_mem(copy);
  return named;
}
