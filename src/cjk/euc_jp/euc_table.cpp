// The EUC code table: its binary and text readers, writer and release.
#include "cjk/euc_jp/euc_table.h"

#include <algorithm>
#include <string.h>

#include "memory/mem/mem.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {

// Reads the EUC table from its binary or text form, writes the binary form and releases tables.
// Both readers start from a zeroed table and return it complete or not at all. The text reader
// fills pairs in line order and sorts each direction afterwards, while the binary reader takes the
// stored order as it is.
constexpr uint32_t VERSION = 1;
constexpr uint32_t LINE_BYTES = 200;
constexpr uint32_t LINE_MIN = 20;

// Gives a table with both arrays zeroed, or null with whatever was already allocated freed again.
euc_table* new_table() {
  euc_table* t = (euc_table*)alloc_zeroed_mem(sizeof(euc_table));
  if (!t) return nullptr;
  t->euc_to_unicode = (uint16_t*)alloc_zeroed_mem(EUC_TABLE_UNITS * sizeof(uint16_t));
  t->unicode_to_euc = t->euc_to_unicode ? (uint16_t*)alloc_zeroed_mem(EUC_TABLE_UNITS * sizeof(uint16_t)) : nullptr;
  if (!t->unicode_to_euc) {
    free_mem(t->euc_to_unicode);
    free_mem(t);
    return nullptr;
  }
  return t;
}

void drop(euc_table* t) {
  free_mem(t->euc_to_unicode);
  free_mem(t->unicode_to_euc);
  free_mem(t);
}

// Up to four hexadecimal digits from p; the digits before the first other byte.
uint32_t hex4(const char* p) {
  // Stops at the first byte that is no digit, so "21\t" gives 0x21 and text without digits gives
  // 0.
  uint32_t v = 0;
  for (int i = 0; i < 4; i++) {
    char c = p[i];
    uint32_t d;
    if (c >= '0' && c <= '9')
      d = (uint32_t)(c - '0');
    else if (c >= 'a' && c <= 'f')
      d = (uint32_t)(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      d = (uint32_t)(c - 'A' + 10);
    else
      break;
    v = v * 16 + d;
  }
  return v;
}

// Sorts the pairs of one array by key; pairs of equal keys keep their order.
bool sort_pairs(uint16_t* a) {
  // Key, original index and value packed into one word: a plain sort of the
  // words is then a stable sort of the pairs by key.
  uint64_t* w = (uint64_t*)alloc_mem(EUC_TABLE_PAIRS * sizeof(uint64_t));
  if (!w) return false;
  for (uint32_t i = 0; i < EUC_TABLE_PAIRS; i++)
    w[i] = ((uint64_t)a[euc_table_key(i)] << 32) | ((uint64_t)i << 16) | a[euc_table_value(i)];
  // The index sits above the value, so it decides between equal keys: 0x3000 with index 1 and
  // value 0xA1A3 stays before 0x3000 with index 2 and value 0xA1A1. Indexes below 6900 fit their
  // 16 bits.
  std::sort(w, w + EUC_TABLE_PAIRS);
  for (uint32_t i = 0; i < EUC_TABLE_PAIRS; i++) {
    a[euc_table_key(i)] = (uint16_t)(w[i] >> 32);
    a[euc_table_value(i)] = (uint16_t)w[i];
  }
  free_mem(w);
  return true;
}

}  // namespace

euc_table* read_euc_table(FILE* f) {
  uint32_t tag = read_uint32_stream(f);
  if (tag != EUC_TABLE_TAG) {
    report_located_error(ERR_ERROR, __FILE__, __LINE__, "UNKNOWN_FUNCTION_NAME",
                         new_printf_d_string("Incorrect type (not an EUC_TABLE)\n"));
    return nullptr;
  }
  uint32_t version = 0;
  if (!read_uint32_checked_stream(f, &version) || version != VERSION) return nullptr;
  // The body has a fixed size of 110400 bytes, so a stream known to be shorter is refused before
  // anything is allocated.
  if (!stream_may_hold(f, 16ull * EUC_TABLE_PAIRS)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  euc_table* t = new_table();
  if (!t) return nullptr;
  uint32_t w[4];
  for (uint32_t i = 0; i < EUC_TABLE_PAIRS; i++) {
    if (read_uint32_block_stream(f, w, 4) != 4) {
      drop(t);
      REPORT_ERROR(ERR_ERROR, "Incorrect file type");
      return nullptr;
    }
    t->euc_to_unicode[euc_table_key(i)] = (uint16_t)w[0];
    t->euc_to_unicode[euc_table_value(i)] = (uint16_t)w[1];
    t->unicode_to_euc[euc_table_key(i)] = (uint16_t)w[2];
    t->unicode_to_euc[euc_table_value(i)] = (uint16_t)w[3];
  }
  return t;
}

int32_t write_euc_table(FILE* f, const euc_table* t) {
  write_uint32_stream(f, EUC_TABLE_TAG);
  write_uint32_stream(f, VERSION);
  for (uint32_t i = 0; i < EUC_TABLE_PAIRS; i++) {
    uint32_t w[4] = {0, 0, 0, 0};
    if (t) {
      w[0] = t->euc_to_unicode[euc_table_key(i)];
      w[1] = t->euc_to_unicode[euc_table_value(i)];
      w[2] = t->unicode_to_euc[euc_table_key(i)];
      w[3] = t->unicode_to_euc[euc_table_value(i)];
    }
    if (write_uint32_block_stream(f, w, 4) != 4) return -1;
  }
  // The two header words are written unchecked; a failure there shows up here through the stream's
  // error flag.
  return ferror(f) ? -1 : 0;
}

euc_table* read_text_euc_table(FILE* f) {
  euc_table* t = new_table();
  if (!t) return nullptr;
  char line[LINE_BYTES + 1];
  uint32_t pairs = 0;
  for (uint32_t lines = 0; lines < EUC_TABLE_PAIRS && fgets(line, sizeof line, f); lines++) {
    // fgets keeps the line feed, so only an unterminated "EOF" matches. "EOF\n" is merely skipped
    // as a short line.
    if (strcmp(line, "EOF") == 0) break;
    // A line too short to hold both columns carries no pair.
    if (strlen(line) < LINE_MIN) continue;
    // Sets the high bit of both bytes: JIS 0x2121 becomes EUC 0xA1A1.
    uint16_t euc = (uint16_t)(hex4(line + 9) + 0x8080);
    uint16_t code = (uint16_t)hex4(line + 16);
    t->euc_to_unicode[euc_table_key(pairs)] = euc;
    t->euc_to_unicode[euc_table_value(pairs)] = code;
    t->unicode_to_euc[euc_table_key(pairs)] = code;
    t->unicode_to_euc[euc_table_value(pairs)] = euc;
    pairs++;
  }
  // Until now the filled pairs stand first and the zero pairs last. Sorting puts the keys in
  // ascending order, which moves the zero pairs to the front.
  if (!sort_pairs(t->euc_to_unicode) || !sort_pairs(t->unicode_to_euc)) {
    drop(t);
    return nullptr;
  }
  return t;
}

void release_euc_table(euc_table* t) {
  if (!t) return;
  // With a count of 2 the first two calls only decrement, and the third frees.
  if (t->count > 0) {
    t->count--;
    return;
  }
  drop(t);
}
