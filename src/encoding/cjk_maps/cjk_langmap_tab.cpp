// CJK language and encoding identification tables: file form, images and the
// decision from byte-pair statistics or 16-bit text.
#include "encoding/cjk_maps/cjk_langmap_tab.h"

#include <string.h>

#include <bit>

#include "containers/static_hash/static_hash_string.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/dstrings/d_ustring.h"
#include "base/error/error.h"

namespace {

constexpr uint32_t table_count = 5;
constexpr uint64_t row_bytes = 256 * sizeof(int32_t);        // 1024
constexpr uint64_t row_array_bytes = 256 * sizeof(int32_t*);  // 2048
// The bytes that follow the 8-byte header. The reader compares this with the stream before it
// allocates anything.
constexpr uint64_t file_rows_bytes = 256 * table_count * row_bytes;
static_assert(file_rows_bytes == 1310720);

// Matches none of the encoding codes in the header. It marks a text the byte statistics could not
// settle and is replaced by the 16-bit verdict before *code is written.
constexpr int32_t code_undecided = 18;

// The value at [u][v] of table j, or none when the table or row is missing.
inline int32_t cell(const cjk_langmap_tab* tab, uint32_t j, uint32_t u, uint32_t v, int32_t none) {
  int32_t** t = tab ? tab->tables[j] : nullptr;
  if (!t) return none;
  // The masks keep both indexes inside 256 entries, so a unit above 0xFF counts by its low byte:
  // 0x1C8 reads row 0xC8.
  const int32_t* row = t[u & 0xFF];
  return row ? row[v & 0xFF] : none;
}

// ---- 16-bit text

// The 30 most frequent Chinese characters, in ascending order.
constexpr uint16_t frequent_chinese[30] = {
    0x4E00, 0x4E0A, 0x4E0D, 0x4E2D, 0x4E5F, 0x4E86, 0x4EBA, 0x4ED6, 0x4EE5, 0x5230,
    0x53BB, 0x53EF, 0x5404, 0x548C, 0x5728, 0x5730, 0x591A, 0x5927, 0x5C31, 0x5DF1,
    0x5E74, 0x6211, 0x65B0, 0x65E5, 0x662F, 0x6708, 0x6709, 0x7684, 0x7B49, 0x8981,
};

// Binary search over the half-open span lo to hi; it depends on frequent_chinese staying in
// ascending order.
bool is_frequent_chinese(uint16_t u) {
  uint32_t lo = 0, hi = 30;
  while (lo < hi) {
    uint32_t mid = (lo + hi) / 2;
    if (frequent_chinese[mid] == u) return true;
    if (frequent_chinese[mid] < u) lo = mid + 1;
    else hi = mid;
  }
  return false;
}

// identify_unicode_cjk over at most limit units.
int32_t identify_unicode_bounded(int32_t* code, const uint16_t* units, uint64_t limit) {
  uint64_t kana = 0, hangul = 0, chinese = 0, total = 0;
  // Null units leave every counter at 0, and the strict comparisons below then end in the unknown
  // result.
  for (uint64_t i = 0; units && i < limit; i++) {
    uint16_t u = units[i];
    if (u == 0x0000 || u == 0xFFFF) break;
    bool is_kana = (u >= 0x3041 && u <= 0x309E) || (u >= 0x30A1 && u <= 0x30FE) || (u >= 0xFF61 && u <= 0xFF63) ||
                   (u >= 0xFF65 && u <= 0xFF9F);
    if (is_kana) kana++;
    else if ((u >= 0x3131 && u <= 0x318E) || (u >= 0xAC00 && u <= 0xD600) || (u >= 0xD700 && u <= 0xD7A3)) hangul++;
    else if (is_frequent_chinese(u)) chinese++;
    // Units below 0x0100 and non-kana units from 0xFF00 up stay out of the total, so ASCII and
    // full-width digits do not dilute the share. 0xFF71 with four 0xFF10 gives kana 1 and total 1.
    if (u >= 0x0100 && (u < 0xFF00 || is_kana)) total++;
  }
  // "at least 10 % of the total", in exact integers
  if (kana > hangul && kana > chinese && kana * 10 >= total) {
    *code = CJK_CODE_UNICODE_JAPANESE;
    // Nine units of 0x6F22 and one kana give total 10 and kana * 10 = 10, which passes; twenty and
    // one give 21 against 10, which fails.
    return CJK_JAPANESE;
  }
  if (hangul > kana && hangul > chinese && hangul * 10 >= total) {
    *code = CJK_CODE_UNICODE_KOREAN;
    return CJK_KOREAN;
  }
  if (chinese > kana && chinese > hangul && chinese * 10 >= total) {
    *code = CJK_CODE_UNICODE_CHINESE;
    return CJK_CHINESE;
  }
  *code = CJK_CODE_UNICODE_UNKNOWN;
  // Reached by ties for the lead, by a leader under 10 % and by text with nothing to count.
  return CJK_UNKNOWN;
}

// ---- byte-pair statistics

struct pair_counts {
  // The counters overlap: a pair with a class adds to pairs and may also add one or two to
  // singles, so the two do not sum to total.
  int64_t total, pairs, pair_spaces, singles, single_spaces, euc_pairs, hiragana;
  int64_t cls[7];  // CH, JA, KO, CJ, CK, JK, CJK
  int64_t fc, fj, fk, cgb, cbig, jeuc, jsjs, kksc, kksx;
};

// Walks the units once, taking one for values up to 0x7F and two otherwise, and files each pair
// under all five tables. With a null tab each lookup yields its fallback, so no pair gets a class.
void count_pairs(pair_counts* c, const uint16_t* units, uint64_t n, const cjk_langmap_tab* tab) {
  memset(c, 0, sizeof *c);
  uint64_t i = 0;
  while (i < n) {
    uint32_t u = units[i] & 0xFF;
    if (u <= 0x7F) {
      c->total++;
      c->singles++;
      if (u == 0x20) c->single_spaces++;
      i++;
      continue;
    }
    // A lead byte that is the last unit pairs with the terminating 0 unit.
    uint32_t v = i + 1 < n ? units[i + 1] & 0xFF : 0;
    // May step one past n when the last unit is a lead byte; the loop condition still ends the
    // walk.
    i += 2;
    c->total += 2;
    if (u > 0xA0) c->singles++;
    // 0xA4 0xA2 adds two singles and one EUC pair, 0xC8 0x20 two singles and one pair space, 0xA4
    // 0x90 just the one single counted above.
    if (!(v >= 0x80 && v <= 0xA0) && u > 0xA0) {
      c->singles++;
      if (v == 0x20) c->pair_spaces++;
      else if (v > 0xA0) c->euc_pairs++;
    }
    int32_t cls = cell(tab, 0, u, v, 7);
    // The range test guards the array index. A value such as -5 is left out of cls but, not being
    // 7, still counts in pairs.
    if (cls >= 0 && cls <= 6) c->cls[cls]++;
    if (cls != 7) {
      c->pairs++;
      if (u == 0xA4 && v >= 0xA1 && v <= 0xF3) c->hiragana++;
    }
    // The fallback -1 matches no case here or in the switches below, so a missing table or row
    // adds nothing.
    switch (cell(tab, 1, u, v, -1)) {
      case 0: c->fc++; break;
      case 1: c->fj++; break;
      case 2: c->fk++; break;
      default: break;
    }
    switch (cell(tab, 2, u, v, -1)) {
      case 5: c->cgb++; break;
      case 4: c->cbig++; break;
      default: break;
    }
    switch (cell(tab, 3, u, v, -1)) {
      case 1: c->jeuc++; break;
      case 0: c->jsjs++; break;
      default: break;
    }
    switch (cell(tab, 4, u, v, -1)) {
      case 9: c->kksc++; break;
      case 10: c->kksx++; break;
      default: break;
    }
  }
}

void print_counts(const pair_counts& c) {
  // The counters are 64-bit, while %d expects an int.
  auto d = [](int64_t x) { return (int)x; };
  printf("\nTOTAL CHARACTERS --- %d\n", d(c.total));
  printf("2-byte character pairs %d\n", d(c.pairs));
  printf("   consisting of %d 1-byte characters\n", d(2 * c.pairs));
  printf("   space letters %d\n\n", d(c.pair_spaces));
  printf("1-byte characters      %d\n", d(c.singles));
  printf("   space letters %d\n\n", d(c.single_spaces));
  printf("c%d j%d k%d cj%d ck%d jk%d cjk%d\n", d(c.cls[0]), d(c.cls[1]), d(c.cls[2]), d(c.cls[3]), d(c.cls[4]),
         d(c.cls[5]), d(c.cls[6]));
  printf("fc%d fj%d fk%d\n", d(c.fc), d(c.fj), d(c.fk));
  printf("cgb%d cbig%d jeuc%d jsjs%d kksc%d kksx%d\n", d(c.cgb), d(c.cbig), d(c.jeuc), d(c.jsjs), d(c.kksc),
         d(c.kksx));
  printf("hiragana%d\n", d(c.hiragana));
}

enum class outcome { chinese, japanese, korean, unknown };

// The first decision rule that applies; may set *code to ASCII.
outcome decide(const pair_counts& c, int32_t* code) {
  const int64_t CH = c.cls[0], JA = c.cls[1], KO = c.cls[2], CJ = c.cls[3], CK = c.cls[4], JK = c.cls[5];
  const int64_t fc = c.fc, fj = c.fj, fk = c.fk;
  // Divides by pairs, so it may be called only after the first rule in decide has returned: past
  // it one of the six classes is positive, hence pairs is at least 1.
  auto pct = [&](int64_t x) { return 100.0f * (float)x / (float)c.pairs; };
  const int64_t six[6] = {CH, JA, KO, CJ, CK, JK};
  // k indexes six, whose order follows the class values: 3 is CJ, 4 is CK, 5 is JK.
  auto only = [&](int k) {
    if (six[k] <= 0) return false;
    for (int m = 0; m < 6; m++)
      if (m != k && six[m] > 0) return false;
    return true;
  };
  using o = outcome;
  // No pair belongs to one or two languages. Without class 6 pairs either, the code becomes ASCII,
  // and it stands unless a later encoding comparison replaces it; frequent characters may still
  // name a language.
  if (CH <= 0 && JA <= 0 && KO <= 0 && CJ <= 0 && CK <= 0 && JK <= 0) {
    if (c.cls[6] == 0) *code = CJK_CODE_ASCII;
    if (fc > fj && fc > fk) return o::chinese;
    if (fj > fc && fj > fk) return o::japanese;
    if (fk > fc && fk > fj) return o::korean;
    return o::unknown;
  }
  // An exclusive class needs a strict lead, 1 % of the pairs and at least one frequent character;
  // with 200 pairs that means 2 of them.
  if (CH > JA && CH > KO && pct(CH) >= 1 && fc > 0) return o::chinese;
  if (JA > CH && JA > KO && pct(JA) >= 1 && fj > 0) return o::japanese;
  if (KO > CH && KO > JA && pct(KO) >= 1 && fk > 0) return o::korean;
  // The runner-up names the language it shares with the leader. CJ 3, CK 2, JK 1 gives 50 % and 33
  // %, and CJ and CK have Chinese in common. Without a clear runner-up, frequent characters
  // decide, then the exclusive classes.
  if (CJ > CK && CJ > JK && pct(CJ) >= 1) {
    if (CK > JK && pct(CK) >= 1) return o::chinese;
    if (JK > CK && pct(JK) >= 1) return o::japanese;
    if (fc > fj) return o::chinese;
    if (fj > fc) return o::japanese;
    if (CH > 0) return JA == 0 && KO == 0 ? o::chinese : o::unknown;
    return JA > 0 && KO == 0 ? o::japanese : o::unknown;
  }
  // Catches a lone class too rare for the 1 % test, such as 1 CJ pair among 199 pairs of class 6.
  if (only(3)) return fc > fj ? o::chinese : fj > fc ? o::japanese : o::unknown;
  if (CK > CJ && CK > JK && pct(CK) >= 1) {
    if (CJ > JK && pct(CJ) >= 1) return o::chinese;
    if (JK > CJ && pct(JK) >= 1) return o::korean;
    if (fc > fk) return o::chinese;
    if (fk > fc) return o::korean;
    if (CH > 0) return JA == 0 && KO == 0 ? o::chinese : o::unknown;
    return JA == 0 && KO > 0 ? o::korean : o::unknown;
  }
  if (only(4)) return fc > fk ? o::chinese : fk > fc ? o::korean : o::unknown;
  if (JK > CJ && JK > CK && pct(JK) >= 1) {
    if (CJ > CK && pct(CJ) >= 1) return o::japanese;
    if (CK > CJ && pct(CK) >= 1) return o::korean;
    if (CH == 0 && JA > 0 && KO == 0) return o::japanese;
    if (CH == 0 && JA == 0 && KO > 0) return o::korean;
    return fj > fk ? o::japanese : fk > fj ? o::korean : o::unknown;
  }
  if (only(5)) return fj > fk ? o::japanese : fk > fj ? o::korean : o::unknown;
  // Left here are mixes where no class led clearly enough. Frequent characters alone must now
  // reach 10 % of the pairs.
  if (fc > fj && fc > fk && pct(fc) >= 10) return o::chinese;
  if (fj > fc && fj > fk && pct(fj) >= 10) return o::japanese;
  if (fk > fc && fk > fj && pct(fk) >= 10) return o::korean;
  // Two shared classes tie and the third is absent: the language both contain wins, so CJ 1 and CK
  // 1 give Chinese.
  if (CJ > 0 && CJ == CK && JK == 0) return o::chinese;
  if (CK > 0 && CK == JK && CJ == 0) return o::korean;
  if (JK > 0 && JK == CJ && CK == 0) return o::japanese;
  return o::unknown;
}

// The escape table's code for an escape sequence at units[i] (i < n), or 0.
int32_t escape_code(const uint16_t* units, uint64_t i, uint64_t n, static_hash_string* escapes) {
  // Only units before the terminator take part in a key.
  char key[4] = {0, 0, 0, 0};
  // Stays absent when fewer than two units follow ESC, which ends in the default case and returns
  // 0.
  uint32_t value = QB_ABSENT;
  if (i + 2 < n) {
    key[0] = (char)units[i + 1];
    key[1] = (char)units[i + 2];
    value = find_static_hash_string(key, escapes);
    // The longer key is tried only if the shorter one is absent. A two-character key stored with
    // value 0 therefore ends the search and yields no code.
    if (value == QB_ABSENT && i + 3 < n) {
      key[2] = (char)units[i + 3];
      value = find_static_hash_string(key, escapes);
    }
  }
  switch (value) {
    case 1: return CJK_CODE_CNS;
    case 2: return CJK_CODE_JIS;
    case 3: return CJK_CODE_KSC;
    default: return 0;
  }
}

}  // namespace

int32_t identify_unicode_cjk(int32_t* code, const uint16_t* units) {
  // No bound applies here, so the caller's text must contain 0x0000 or 0xFFFF.
  return identify_unicode_bounded(code, units, UINT64_MAX);
}

// Tries the cheapest evidence first: byte-order mark, then escape sequences, then pair statistics,
// with the 16-bit rules as the last resort. Null or empty text has n = 0 and comes out as unknown
// language with the ASCII code.
int32_t identify_cjk_langmap_tab(int32_t* code, const d_ustring* text, const cjk_langmap_tab* tab,
                                 static_hash_string* escapes, int32_t print) {
  const uint16_t* units = text ? text->units : nullptr;
  uint64_t capacity = units ? text->capacity : 0;
  uint64_t n = 0;  // units before the terminating 0 unit (bounded by the capacity)
  while (n < capacity && units[n] != 0) n++;

  if (n > 0 && units[0] == 0xFEFF) return identify_unicode_bounded(code, units, capacity);

  if (escapes) {
    uint64_t i = 0;
    while (i < n) {
      if (units[i] != 0x1B) {
        i++;
        continue;
      }
      int32_t found = escape_code(units, i, n, escapes);
      if (found) {
        *code = found;
        // An escape fixes the encoding but not the language, so the caller gets a definite code
        // beside CJK_UNKNOWN.
        return CJK_UNKNOWN;
      }
      // Skips ESC and three more units, stopping at n. An ESC inside that stretch is not examined:
      // in ESC ( B ESC $ B the second one sits at index 3 and the walk resumes at 4.
      i = i + 4 < n ? i + 4 : n;
    }
  }

  pair_counts c;
  count_pairs(&c, units, n, tab);
  if (print == 1) print_counts(c);

  int32_t result_code = code_undecided;
  int32_t language = CJK_UNKNOWN;
  outcome o = decide(c, &result_code);
  const int64_t cjk = c.cls[6];
  // Hiragana pairs relative to class 6 pairs. The numerator takes pairs of other classes too, so
  // the value can exceed 100; without class 6 pairs it is 0.
  const float hira = cjk > 0 ? 100.0f * (float)c.hiragana / (float)cjk : 0.0f;
  if (o == outcome::chinese) {
    // B0A1 A4A2 A4A3, with row 0xA4 in class 6, gives hira 100, jeuc 2, cgb 1 and cbig 0, so a
    // Chinese verdict turns Japanese.
    if (cjk > 0 && hira >= 10 && c.cbig < c.jeuc && c.cgb < c.jeuc) {
      o = outcome::japanese;
    } else {
      language = CJK_CHINESE;
      // Equal counts leave result_code as decide left it; if that is undecided, the 16-bit rules
      // take over below.
      if (c.cgb > c.cbig) result_code = CJK_CODE_GB;
      else if (c.cbig > c.cgb) result_code = CJK_CODE_BIG5;
    }
  }
  if (o == outcome::korean) {
    bool not_japanese = cjk == 0 || hira < 1 || c.kksc >= c.jeuc || c.kksx >= c.jeuc;
    if (not_japanese && (c.kksc >= c.jsjs || c.kksx >= c.jsjs)) {
      language = CJK_KOREAN;
      // C9A1 C9A2 has 2 EUC pairs and kksc 0, hence EUC-KR; C8A1 C8A2 has 2 of each, hence KSC.
      result_code = c.kksc < c.euc_pairs ? CJK_CODE_EUCKR : CJK_CODE_KSC;
    } else {
      o = outcome::japanese;
    }
  }
  // Must follow the Chinese and Korean steps, since both can redirect their verdict here.
  if (o == outcome::japanese) {
    language = CJK_JAPANESE;
    if (c.jeuc > c.jsjs) result_code = CJK_CODE_EUCJP;
    else if (c.jsjs > c.jeuc) result_code = CJK_CODE_SJIS;
  }
  // Replaces the language as well as the code: B0A1 B1A1 looks Chinese but ties GB with Big5, and
  // ends as unknown with code 17.
  if (result_code == code_undecided) return identify_unicode_bounded(code, units, capacity);
  *code = result_code;
  return language;
}

// ---- file form

void free_cjk_langmap_tab(cjk_langmap_tab* tab) {
  // For tables whose rows were allocated one by one, as the reader does. A record rebuilt over an
  // image is a single block with its rows still in the image, and must not come here.
  if (!tab) return;
  for (uint32_t j = 0; j < table_count; j++) {
    int32_t** t = tab->tables[j];
    if (!t) continue;
    for (uint32_t i = 0; i < 256; i++) free_mem(t[i]);
    free_mem(t);
  }
  free_mem(tab);
}

cjk_langmap_tab* read_cjk_langmap_tab(FILE* f) {
  uint32_t tag = 0;
  uint32_t version = read_header_stream(f, &tag);
  if (tag != CJK_LANGMAP_TYPE) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  if (version != 1) {
    REPORT_ERROR(ERR_ERROR, "Unknown version");
    return nullptr;
  }
  // Turns away a short file before any allocation. A pipe's length cannot be known beforehand, so
  // the count check on each row read is still needed.
  if (!stream_may_hold(f, file_rows_bytes)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  // Zeroed, like the row arrays below, so that a failure midway leaves nulls rather than stray
  // pointers for the cleanup.
  cjk_langmap_tab* tab = (cjk_langmap_tab*)alloc_zeroed_mem(sizeof(cjk_langmap_tab));
  if (!tab) return nullptr;
  for (uint32_t j = 0; j < table_count; j++) {
    tab->tables[j] = (int32_t**)alloc_zeroed_mem(row_array_bytes);
    if (!tab->tables[j]) {
      free_cjk_langmap_tab(tab);
      return nullptr;
    }
  }
  // The file interleaves the tables, so the first byte must be the outer loop. Row 2 of table 3
  // starts at 8 + (5 x 2 + 3) x 1024 = 13320.
  for (uint32_t i = 0; i < 256; i++) {
    for (uint32_t j = 0; j < table_count; j++) {
      int32_t* row = (int32_t*)alloc_mem(row_bytes);
      if (!row) {
        free_cjk_langmap_tab(tab);
        return nullptr;
      }
      // Attached before it is filled, so the failure path below frees it with the rest.
      tab->tables[j][i] = row;
      if (read_block_stream(row, 4, 256, f) != 256) {
        free_cjk_langmap_tab(tab);
        REPORT_ERROR(ERR_ERROR, "Incorrect file type");
        return nullptr;
      }
      // The file holds little-endian values; a big-endian machine swaps each one.
      if constexpr (std::endian::native == std::endian::big) {
        for (uint32_t k = 0; k < 256; k++) row[k] = (int32_t)__builtin_bswap32((uint32_t)row[k]);
      }
    }
  }
  return tab;
}

// ---- memory images

uint64_t size_serialized_cjk_langmap_tab(const cjk_langmap_tab* tab) {
  // With all rows present this comes to 40 + 5 x (2048 + 256 x 1024) = 1321000 bytes. It must
  // count the same parts as the serializer writes.
  uint64_t size = align8_size(sizeof(cjk_langmap_tab));
  for (uint32_t j = 0; j < table_count; j++) {
    int32_t** t = tab->tables[j];
    if (!t) continue;
    size += row_array_bytes;
    for (uint32_t i = 0; i < 256; i++)
      if (t[i]) size += row_bytes;
  }
  return size;
}

// Pointers stored in the image are addresses within dest, so a copy placed elsewhere needs them
// moved. In a full image the first row array is at 40, its first row at 2088 and the second array
// at 264232.
uint64_t serialize_cjk_langmap_tab(void* dest, const cjk_langmap_tab* tab) {
  uint8_t* base = (uint8_t*)dest;
  cjk_langmap_tab* record = (cjk_langmap_tab*)base;
  memset(record, 0, sizeof *record);
  uint64_t offset = align8_size(sizeof(cjk_langmap_tab));
  for (uint32_t j = 0; j < table_count; j++) {
    int32_t** t = tab->tables[j];
    if (!t) continue;
    int32_t** rows = (int32_t**)(base + offset);
    record->tables[j] = rows;
    // Absent rows are skipped in the loop below and must read as null.
    memset(rows, 0, row_array_bytes);
    advance_align8_offset(&offset, row_array_bytes);
    for (uint32_t i = 0; i < 256; i++) {
      if (!t[i]) continue;
      memcpy(base + offset, t[i], row_bytes);
      rows[i] = (int32_t*)(base + offset);
      advance_align8_offset(&offset, row_bytes);
    }
  }
  return offset;
}

namespace {

// Makes a new record and row arrays with moved pointers, leaving the image as it is, so one image
// can be rebuilt more than once. The image must outlive the result, whose rows point into it.
cjk_langmap_tab* rebuild_cjk_langmap_tab(const cjk_langmap_tab* image, image_move move, plmr* region,
                                         image_range range) {
  if (!image_range_holds_items(range, image, 1)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  // Check everything before allocating.
  for (uint32_t j = 0; j < table_count; j++) {
    if (!image->tables[j]) continue;
    int32_t* const* rows = (int32_t* const*)offset_pointer(image->tables[j], move.magnitude, move.direction);
    // The row array itself is checked first, because the loop then reads its pointers; ok stops
    // the loop at the first bad row.
    bool ok = image_range_holds_items(range, rows, 256);
    for (uint32_t i = 0; ok && i < 256; i++)
      ok = !rows[i] || image_range_holds_items(range, (const int32_t*)offset_pointer(rows[i], move.magnitude, move.direction), 256);
    if (!ok) {
      REPORT_ERROR(ERR_ERROR, "Incorrect file type");
      return nullptr;
    }
  }
  // Room for all five row arrays, present or not: 40 + 5 x 2048 = 10280 bytes. Table j can then
  // sit at a fixed place, arrays + 256 * j.
  uint64_t size = align8_size(sizeof(cjk_langmap_tab)) + table_count * row_array_bytes;
  uint8_t* block = (uint8_t*)(region ? plmr_alloc(region, (uint32_t)size) : alloc_mem(size));
  if (!block) return nullptr;
  cjk_langmap_tab* tab = (cjk_langmap_tab*)block;
  // Clearing the record is enough: the array space of an absent table stays unset, but its null
  // entry keeps lookups away from it.
  memset(tab, 0, sizeof *tab);
  int32_t** arrays = (int32_t**)(block + align8_size(sizeof(cjk_langmap_tab)));
  for (uint32_t j = 0; j < table_count; j++) {
    if (!image->tables[j]) continue;
    int32_t* const* rows = (int32_t* const*)offset_pointer(image->tables[j], move.magnitude, move.direction);
    int32_t** copy = arrays + 256 * j;
    for (uint32_t i = 0; i < 256; i++)
      copy[i] = rows[i] ? (int32_t*)offset_pointer(rows[i], move.magnitude, move.direction) : nullptr;
    tab->tables[j] = copy;
  }
  return tab;
}

}  // namespace

cjk_langmap_tab* offset_pointers_cjk_langmap_tab(const cjk_langmap_tab* image, uint64_t magnitude, int32_t direction,
                                                 plmr* region) {
  return rebuild_cjk_langmap_tab(image, {magnitude, direction}, region, {nullptr, nullptr});
}

cjk_langmap_tab* offset_pointers_in_range_cjk_langmap_tab(const cjk_langmap_tab* image, image_move move, plmr* region,
                                                          image_range range) {
  return rebuild_cjk_langmap_tab(image, move, region, range);
}
