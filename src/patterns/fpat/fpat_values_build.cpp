// fpat_values: value tables built from entry files of "key,value" lines, each
// key looked up in the numbering transducer of the dictionary's patterns.
#include <string.h>

#include "automata/fsobject/fsobject.h"
#include "automata/tr_d143/tr_d143.h"
#include "patterns/fpat/fpat.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "base/runtime/wrappers.h"

namespace {

// Builds a value table from a text file, one line at a time. Each line is split into a key and the
// rest, the key is normalized as the chosen builder asks, and its number in the transducer becomes
// the index of its entry. The rest of the line is kept either as a string, with its offset as the
// entry, or as a parsed number. Lines without a comma or with an unknown key are skipped. The
// public builders differ only in the options they pass to one shared routine.
char lower_byte(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c + 32) : c; }

// Pattern number of key (the output sum along its path); 100000000 when key is not a pattern.
uint32_t pattern_number(const char* key, fsobject* keys) {
  // The cast below is valid only for this transducer type, so any other automaton counts as
  // holding no patterns.
  if (!keys || keys->fso_type_code != FSO_TR_D143 || !keys->inner) return QB_ABSENT;
  uint32_t sum = 0, value = 0;
  return accepts_tr_d143(&sum, &value, key, (const tr_d143*)keys->inner) ? sum : QB_ABSENT;
}

// Decimal after the comma: white space skipped, an optional sign, then the digits; 0 without digits.
int32_t parse_number(const char* s) {
  while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '\f' || *s == '\v') s++;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  // The cap is applied after each digit, so v never grows enough to overflow 64 bits. The text
  // 4294967295 returns as -1, and storing it as an unsigned word gives 4294967295 again.
  int64_t v = 0;
  for (; *s >= '0' && *s <= '9'; s++) {
    v = v * 10 + (*s - '0');
    if (v > 4294967295LL) v = 4294967295LL;
  }
  return (int32_t)(negative ? -v : v);
}

// The value of a hex digit in either case, or -1, which the escape decoder uses to tell that "\x"
// is not followed by two digits.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void reverse_in_place(char* s, size_t n) {
  for (size_t i = 0; i < n / 2; i++) {
    char c = s[i];
    s[i] = s[n - 1 - i];
    s[n - 1 - i] = c;
  }
}

// What one builder makes of a line: the key (into key) and the value or information.
enum class kind { info, info_lower, number, number_escaped };

// The kind decides which flags count: lower and escaped are read only for number_escaped, while
// info_lower lowers its key by its kind alone.
struct options {
  kind k;
  bool reverse;
  bool lower;
  bool escaped;
};

// The key of line into key; *rest points after the separating comma. False without a comma.
bool split_line(const char* line, const options& o, d_string* key, const char** rest) {
  // Escaped number lines split at the last comma, so "a,b,5" gives the key "a,b" and the value 5.
  // The others split at the first, so an information string may itself hold commas.
  const char* comma = o.k == kind::number_escaped && o.escaped ? strrchr(line, ',') : strchr(line, ',');
  if (!comma) return false;
  *rest = comma + 1;
  size_t n = (size_t)(comma - line);
  set_d_string(key, "");
  if (o.k == kind::number_escaped && o.escaped) {
    for (size_t i = 0; i < n; i++) {
      char c = line[i];
      if (c == '\\' && i + 1 < n) {
        char e = line[i + 1];
        char out = 0;
        bool escape = true;
        if (e == '/') out = '/';
        else if (e == '\\') out = '\\';
        else if (e == 'n') out = '\n';
        else if (e == 'r') out = '\r';
        else if (e == 't') out = '\t';
        else if (e == 'x' && i + 3 < n && hex_digit(line[i + 2]) >= 0 && hex_digit(line[i + 3]) >= 0) {
          out = (char)(hex_digit(line[i + 2]) * 16 + hex_digit(line[i + 3]));
          i += 2;
        } else {
          // An unknown escape keeps its backslash as an ordinary byte, and the next character is
          // handled on the following turn.
          escape = false;
        }
        if (escape) {
          append_n_d_string(key, &out, 1);
          i++;
          continue;
        }
      }
      // Only bytes written plainly are lowered: with lower set, "A" becomes "a" but "\x41" stays
      // "A".
      char b = o.lower ? lower_byte(c) : c;
      append_n_d_string(key, &b, 1);
    }
  } else if (o.reverse && (o.k == kind::info || o.k == kind::info_lower)) {
    // Reversed, the two bytes "\c" becoming a comma on the way.
    for (size_t i = n; i > 0; i--) {
      char c = line[i - 1];
      // Walking backwards meets the "c" before its backslash, and the extra i-- passes over the
      // backslash: "a\cb" becomes "b,a".
      if (c == 'c' && i >= 2 && line[i - 2] == '\\') {
        c = ',';
        i--;
      }
      append_n_d_string(key, &c, 1);
    }
    if (o.k == kind::info_lower)
      for (uint64_t i = 0; i < key->len; i++) key->buf[i] = lower_byte(key->buf[i]);
    // The key is already backwards, so it must not reach the reversal at the end.
    return true;
  } else {
    append_n_d_string(key, line, n);
  }
  // Escaped keys are left out here because they were lowered byte by byte above; a second pass
  // would also lower the decoded bytes.
  if (o.k == kind::info_lower || (o.k == kind::number_escaped && !o.escaped && o.lower))
    for (uint64_t i = 0; i < key->len; i++) key->buf[i] = lower_byte(key->buf[i]);
  // Escapes are decoded before this point, so the reversal moves finished bytes and not the
  // characters of an escape.
  if (o.reverse) reverse_in_place(key->buf, key->len);
  return true;
}

fpat_values* build(const char* path, fsobject* keys, const options& o, bool compressed) {
  FILE* f = open_stream(path, "rb");
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "Unable to open %s.\n", path);
    return nullptr;
  }
  bool infos = o.k == kind::info || o.k == kind::info_lower;
  d_string* line = new_d_string(256);
  d_string* key = new_d_string(64);
  // The strings one after the other, each with its NUL.
  char* text = nullptr;
  uint64_t text_len = 0, text_cap = 0;
  int_array* table = new_int_array(16);
  fpat_values* v = new_fpat_values();
  bool ok = line && key && table && v;
  uint32_t top = 0;  // largest pattern number met + 1
  while (ok && read_line_d_string(line, f)) {
    const char* rest = nullptr;
    if (!split_line(line->buf, o, key, &rest)) continue;
    uint32_t p = pattern_number(key->buf, keys);
    // The upper bound keeps p + 1 within the positive range of a signed 32-bit index.
    if (p == QB_ABSENT || p >= 0x7FFFFFFF) continue;
    int32_t entry = 0;
    if (infos) {
      uint64_t n = strlen(rest) + 1;
      if (text_len + n > 0xFFFFFFFFull) continue;  // offsets are 32-bit
      if (text_len + n > text_cap) {
        // Doubling keeps the number of reallocations low, and the loop covers one long string:
        // 1500 bytes into an empty buffer go from 1024 to 2048.
        uint64_t cap = text_cap ? text_cap * 2 : 1024;
        while (cap < text_len + n) cap *= 2;
        char* grown = (char*)realloc_mem(text, cap);
        if (!grown) {
          ok = false;
          break;
        }
        text = grown;
        text_cap = cap;
      }
      // An offset above the signed range turns negative here and gets its value back when the
      // entries are copied out as unsigned words.
      entry = (int32_t)text_len;
      memcpy(text + text_len, rest, n);
      text_len += n;
    } else {
      entry = parse_number(rest);
    }
    // A later line with the same key replaces the entry; the earlier string stays in the text,
    // with no entry set to it any more.
    if (!set_int_array(table, p, entry)) ok = false;
    if (p + 1 > top) top = p + 1;
  }
  close_file_cookies(f);
  // The table is as long as the highest pattern met needs: patterns 0 and 4 give five entries.
  // When no line matched, it keeps no arrays.
  if (ok && top) {
    uint32_t* entries = (uint32_t*)alloc_zeroed_mem((uint64_t)top * 4);
    if (!entries) ok = false;
    for (uint32_t i = 0; ok && i < top; i++) entries[i] = (uint32_t)get_int_array(table, i);
    if (ok && infos) {
      v->nb_infos = top;
      v->info_offsets = entries;
      v->info_size = (uint32_t)text_len;
      v->info_text = text;
      // The table owns the text from here on; clearing the pointer keeps the release below from
      // freeing it a second time.
      text = nullptr;
      v->compressed = 0;
      // A failed compression leaves the plain arrays in the table, and they are released with it
      // at the end.
      if (ok && compressed && !compress_fpat_values(v)) ok = false;
    } else if (ok) {
      v->nb_numbers = top;
      v->numbers = entries;
      v->compressed = 0;
    }
  } else if (v) {
    // An empty table still records the form that was asked for.
    v->compressed = infos && compressed ? 1 : 0;
  }
  free_d_string(line);
  free_d_string(key);
  free_mem(text);
  if (table) free_array(table);
  if (!ok) {
    free_fpat_values(v, 0);
    return nullptr;
  }
  return v;
}

}  // namespace

fpat_values* build_info_values_fpat(const char* path, fsobject* keys, uint32_t reverse, uint32_t compressed) {
  return build(path, keys, options{kind::info, reverse != 0, false, false}, compressed != 0);
}

fpat_values* build_info_lower_values_fpat(const char* path, fsobject* keys, uint32_t reverse, uint32_t compressed) {
  return build(path, keys, options{kind::info_lower, reverse != 0, true, false}, compressed != 0);
}

// Numbers are stored as plain words, so there is no compression to choose.
fpat_values* build_num_values_fpat(const char* path, fsobject* keys, uint32_t reverse) {
  return build(path, keys, options{kind::number, reverse != 0, false, false}, false);
}

fpat_values* build_num_escaped_values_fpat(const char* path, fsobject* keys, uint32_t reverse, uint32_t lower,
                                           uint32_t escaped) {
  return build(path, keys, options{kind::number_escaped, reverse != 0, lower != 0, escaped != 0}, false);
}
