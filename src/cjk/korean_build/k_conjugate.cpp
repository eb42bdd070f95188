/*
 * Builds inflected Korean forms by cutting syllables into consonants and vowels, changing the
 * parts and joining them again. conjugate_korean_stem splits both lines into units and marker
 * tail, lets the stem's IR class and the ending's \PV markers refuse the pair or alter the stem,
 * then fuses the stem's last syllable with the ending's first units. Its helpers work on a
 * jamo_record, whose syllable follows its parts only while they form a valid syllable.
 * conjugate_stem_lists holds both lists in memory, tries every pair and writes the accepted forms
 * in the byte order the reading ended with.
 */
#include "cjk/korean_build/k_conjugate.h"

#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "base/dstrings/d_ustring.h"
#include "base/stream/stream.h"
#include "unicode/utf8/utf16.h"

namespace {

// One below the first trailing consonant, so a remainder of 0 in the syllable arithmetic maps
// straight to it.
constexpr uint16_t NO_TRAIL = 0x11A7;
constexpr uint16_t RIEUL_TRAIL = 0x11AF;

// Leading and trailing forms of the compatibility consonants U+3131-U+314E
// (0: none; the compound consonants have neither).
constexpr uint16_t COMPAT_LEAD[30] = {0x1100, 0x1101, 0,      0x1102, 0,      0,      0x1103, 0x1104,
                                      0x1105, 0,      0,      0,      0,      0,      0,      0,
                                      0x1106, 0x1107, 0x1108, 0,      0x1109, 0x110A, 0x110B, 0x110C,
                                      0x110D, 0x110E, 0x110F, 0x1110, 0x1111, 0x1112};
constexpr uint16_t COMPAT_TRAIL[30] = {0x11A8, 0x11A9, 0,      0x11AB, 0,      0,      0x11AE, 0,
                                       0x11AF, 0,      0,      0,      0,      0,      0,      0,
                                       0x11B7, 0x11B8, 0,      0,      0x11BA, 0x11BB, 0x11BC, 0x11BD,
                                       0,      0x11BE, 0x11BF, 0x11C0, 0x11C1, 0x11C2};

inline bool is_compat_consonant(uint16_t u) { return u >= 0x3131 && u <= 0x314E; }
inline bool is_compat_vowel(uint16_t u) { return u >= 0x314F && u <= 0x3163; }

// There are 28 trailing choices per vowel and 588 = 21 * 28 syllables per lead. 걷 is 0xAC00 + 4 *
// 28 + 7; with trail ㄹ the 7 becomes 8, giving 걸. A part out of range, such as trail 0, leaves the
// old syllable standing.
void recompose(jamo_record* r) {
  if (r->lead >= 0x1100 && r->lead <= 0x1112 && r->vowel >= 0x1161 && r->vowel <= 0x1175 && r->trail >= NO_TRAIL &&
      r->trail <= 0x11C2)
    r->syllable = (uint16_t)(0xAC00 + (r->lead - 0x1100) * 588 + (r->vowel - 0x1161) * 28 + (r->trail - NO_TRAIL));
}

// A line cut into its leading units of 256 or more and the rest.
struct split_line {
  // Points into the caller's line, which has to outlive the split.
  const uint16_t* units;
  uint32_t head;   // units of 256 or more at the start
  const uint16_t* tail;
};

split_line split(const uint16_t* line) {
  split_line s{line, 0, line};
  while (line[s.head] >= 256) s.head++;
  s.tail = line + s.head;
  return s;
}

// Finds the marker anywhere in the tail. The inner loop cannot run past the end, as the closing
// zero matches no marker character.
bool has_marker(const uint16_t* tail, const char* marker) {
  for (uint32_t i = 0; tail[i]; i++) {
    uint32_t k = 0;
    while (marker[k] && tail[i + k] == (uint8_t)marker[k]) k++;
    if (!marker[k]) return true;
  }
  return false;
}

bool has_pv(const uint16_t* tail, int digit) {
  char m[5] = {'\\', 'P', 'V', (char)('0' + digit), 0};
  return has_marker(tail, m);
}

// Harmony by x: open classes need \PV1 (bright) or \PV2, closed ones \PV3 or \PV4.
bool harmony(const jamo_record& x, bool open, const uint16_t* tail) {
  const bool bright = is_bright_jamo_record(&x);
  return has_pv(tail, open ? (bright ? 1 : 2) : (bright ? 3 : 4));
}

}  // namespace

// 간 is 0xAC04, so s = 4 gives lead 0x1100, vowel 0x1161 and trail 0x11AB. Parts a unit lacks stay
// 0, which differs from NO_TRAIL.
jamo_record decompose_jamo_record(uint16_t c) {
  jamo_record r{c, 0, 0, 0};
  if (c >= 0xAC00 && c <= 0xD7A3) {
    const uint32_t s = c - 0xAC00u;
    r.lead = (uint16_t)(0x1100 + s / 588);
    r.vowel = (uint16_t)(0x1161 + (s % 588) / 28);
    r.trail = (uint16_t)(NO_TRAIL + s % 28);
  } else if (is_compat_vowel(c)) {
    r.vowel = (uint16_t)(c - 0x314F + 0x1161);
  } else if (is_compat_consonant(c)) {
    r.lead = COMPAT_LEAD[c - 0x3131];
    r.trail = COMPAT_TRAIL[c - 0x3131];
  }
  return r;
}

void set_vowel_jamo_record(jamo_record* r, uint16_t vowel) {
  r->vowel = vowel;
  recompose(r);
}

void set_trail_jamo_record(jamo_record* r, uint16_t trail) {
  r->trail = trail;
  recompose(r);
}

bool is_bright_jamo_record(const jamo_record* r) { return r->vowel == 0x1161 || r->vowel == 0x1169 || r->vowel == 0x116A; }

// A lone compatibility vowel has trail 0, not NO_TRAIL, and so does not count as open.
bool is_open_jamo_record(const jamo_record* r) { return r->trail == NO_TRAIL && r->vowel >= 0x1161 && r->vowel <= 0x11A2; }

// Lead 0x110B is the silent ㅇ; a lead of 0 covers bare vowels, and also compound consonants, so
// callers that care test for consonants first.
bool has_vowel_onset_jamo_record(const jamo_record* r) {
  return r->lead == 0x110B || r->lead < 0x1100 || r->lead > 0x1160;
}

uint16_t merge_vowels(uint16_t a, uint16_t b) {
  if (a == b) return a;
  if (a == 0x1169 && b == 0x1161) return 0x116A;
  if (a == 0x1169 && b == 0x1175) return 0x116C;
  if (a == 0x116E && b == 0x1165) return 0x116F;
  if (a == 0x116E && b == 0x1166) return 0x1170;
  if (a == 0x116E && b == 0x1175) return 0x1171;
  if (a == 0x1173 && b == 0x1175) return 0x1174;
  return 0;
}

int32_t conjugate_korean_stem(d_ustring* out, const uint16_t* stem_line, const uint16_t* ending_line) {
  if (!out || !stem_line || !ending_line) return 0;
  const split_line st = split(stem_line);
  const split_line en = split(ending_line);
  // The stem needs one unit to keep besides the ending that is dropped.
  if (st.head < 2 || en.head == 0) return 0;
  // The stem without its dictionary-form ending, changed in place in out.
  if (!set_n_d_ustring(out, st.units, st.head - 1)) return 0;
  uint32_t n = st.head - 1;
  jamo_record p = decompose_jamo_record(out->units[n - 1]);
  // The class rules below look at the ending's last unit, while the joining step further down
  // looks at its first; for one-unit endings they are the same.
  const jamo_record e = decompose_jamo_record(en.units[en.head - 1]);
  const uint16_t* tail = en.tail;
  bool contraction = true;
  bool changed = false;
  if (has_marker(st.tail, "IR1") || has_marker(st.tail, "IR2")) {
    const bool ir1 = has_marker(st.tail, "IR1");
    // IR1 and IR2 ask for the closed-stem markers. Before a vowel the final consonant then goes (짓
    // + 어 = 지어) or becomes ㄹ (걷 + 어 = 걸어).
    if (!harmony(p, false, tail)) return 0;
    if (has_vowel_onset_jamo_record(&e)) {
      set_trail_jamo_record(&p, ir1 ? NO_TRAIL : RIEUL_TRAIL);
      changed = true;
    }
    // Keeps the vowels apart after a dropped final, which would otherwise fuse like those of an
    // open stem.
    contraction = false;
  } else if (has_marker(st.tail, "IR3")) {
    if (e.syllable == 0xC73C || !harmony(p, false, tail)) return 0;
    // Before ㄴ, ㅂ or ㅅ the final consonant drops: 살 + 는 = 사는, but 살 + 고 = 살고.
    if (e.lead == 0x1102 || e.lead == 0x1107 || e.lead == 0x1109) {
      set_trail_jamo_record(&p, NO_TRAIL);
      changed = true;
    }
    contraction = false;
  } else if (has_marker(st.tail, "IR4")) {
    // Harmony follows the syllable before the last, or the last itself if it is alone. In 바쁘 + 아,
    // 바 is bright, 쁘 becomes 빠, and the joining step absorbs 아 to give 바빠.
    const jamo_record x = n >= 2 ? decompose_jamo_record(out->units[n - 2]) : p;
    if (!harmony(x, true, tail)) return 0;
    if (has_vowel_onset_jamo_record(&e)) {
      set_vowel_jamo_record(&p, e.vowel);
      changed = true;
    }
  } else if (has_marker(st.tail, "IR5")) {
    if (has_pv(tail, 5)) {
      set_vowel_jamo_record(&p, e.vowel);
      changed = true;
    } else if (!harmony(p, true, tail) || has_vowel_onset_jamo_record(&e)) {
      return 0;
    }
  } else if (has_marker(st.tail, "IR6")) {
    if (has_pv(tail, 6)) {
      set_trail_jamo_record(&p, NO_TRAIL);
      changed = true;
    } else if (!harmony(p, false, tail) || has_vowel_onset_jamo_record(&e)) {
      return 0;
    }
    contraction = false;
  } else if (has_marker(st.tail, "IR7")) {
    if (has_pv(tail, 7)) {
      // The ㄹ moves onto the syllable before, so there must be one: 모르 + 라 becomes 몰 + 라.
      if (n < 2) return 0;
      jamo_record q = decompose_jamo_record(out->units[n - 2]);
      set_trail_jamo_record(&q, RIEUL_TRAIL);
      out->units[n - 2] = q.syllable;
      n--;
      contraction = false;
    } else if (!has_pv(tail, 2) || has_vowel_onset_jamo_record(&e)) {
      return 0;
    }
  } else if (has_marker(st.tail, "IR8")) {
    if (has_pv(tail, 8)) {
      n--;
      contraction = false;
    } else if (!has_pv(tail, 1) || has_vowel_onset_jamo_record(&e)) {
      return 0;
    }
  } else if (!harmony(p, is_open_jamo_record(&p), tail)) {
    return 0;
  }
  // Has to precede the joining step, which decomposes this unit again from out.
  if (changed) out->units[n - 1] = p.syllable;
  // An IR8 stem may lose its only syllable: the ending then stands alone.
  out->length = n;
  out->units[n] = 0;

  // Composing the stem's last syllable with the ending's first units.
  const uint16_t* end = en.units;
  // Counts the ending units already fused into the stem; the loop at the end appends the rest.
  uint32_t from = 0;
  if (n > 0) {
    p = decompose_jamo_record(out->units[n - 1]);
    const jamo_record q = decompose_jamo_record(end[0]);
    // Used once the ending's first vowel has gone into the stem: a compatibility consonant right
    // after it becomes the final. 오 + ㅏㅆ다 merges to 와, takes ㅆ to make 왔, and leaves 다 to append.
    auto absorb_after = [&](void) {
      if (en.head > 1 && is_compat_consonant(end[1])) {
        set_trail_jamo_record(&p, decompose_jamo_record(end[1]).trail);
        from = 2;
      } else {
        from = 1;
      }
    };
    if (is_compat_consonant(end[0])) {
      // A compound such as ㄳ has trail 0, so the syllable stays as it was while the unit still
      // counts as used.
      set_trail_jamo_record(&p, q.trail);
      from = 1;
    } else if (!has_vowel_onset_jamo_record(&q)) {
      from = 0;
    } else if (is_compat_vowel(end[0])) {
      if (uint16_t v = merge_vowels(p.vowel, q.vowel)) set_vowel_jamo_record(&p, v);
      absorb_after();
    } else if (contraction && p.trail == NO_TRAIL && p.vowel == q.vowel && q.lead == 0x110B) {
      // Equal vowels contract: 가 + 았다 moves ㅆ onto 가 and gives 갔다, while 서 + 어서 just loses its 어.
      if (q.trail != NO_TRAIL) {
        set_trail_jamo_record(&p, q.trail);
        from = 1;
      } else {
        absorb_after();
      }
    }
    out->units[n - 1] = p.syllable;
  }
  for (uint32_t k = from; k < en.head; k++) {
    const uint32_t before = out->length;
    // An unchanged length means the unit was not appended, so the form would be cut short.
    if (append_char_d_ustring(out, end[k]) == before) return 0;
  }
  return out->length > 0 ? 1 : 0;
}

uint32_t conjugate_stem_lists(FILE* forms, FILE* stems, FILE* endings, FILE* pairs, int32_t* little_endian) {
  // One variable runs through both readings, so a byte-order mark in the endings also decides how
  // the forms are written.
  int32_t order = little_endian ? *little_endian : 0;
  ptr_array* stem_lines = new_ptr_array(100);
  ptr_array* ending_lines = new_ptr_array(100);
  d_ustring* line = new_d_ustring(200);
  d_ustring* form = new_d_ustring(200);
  uint32_t produced = 0;
  uint32_t counts[2] = {0, 0};
  bool ok = stem_lines && ending_lines && line && form;
  // Both lists are held whole: every stem meets every ending.
  for (int which = 0; ok && which < 2; which++) {
    FILE* f = which == 0 ? stems : endings;
    ptr_array* lines = which == 0 ? stem_lines : ending_lines;
    while (ok && f && read_line_d_ustring(line, f, &order)) {
      if (!line->units[0]) continue;
      d_ustring* copy = new_d_ustring(line->length + 1);
      // The count rises only after all three steps succeed, so the clean-up loop frees exactly the
      // stored copies and a failed copy is freed here.
      ok = copy && set_d_ustring(copy, line->units) && set_ptr_array(lines, counts[which], copy);
      if (ok)
        counts[which]++;
      else
        free_d_ustring(copy);
    }
  }
  for (uint32_t i = 0; ok && i < counts[0]; i++) {
    const d_ustring* s = (const d_ustring*)get_ptr_array(stem_lines, i);
    for (uint32_t j = 0; j < counts[1]; j++) {
      const d_ustring* e = (const d_ustring*)get_ptr_array(ending_lines, j);
      if (!conjugate_korean_stem(form, s->units, e->units)) continue;
      produced++;
      write_d_ustring(form, forms, order);
      write_char_utf16(0x000A, forms, order);
      if (pairs) {
        write_d_ustring(form, pairs, order);
        write_char_utf16(',', pairs, order);
        // Writes the whole stem line, including any class marker after the units.
        write_d_ustring(s, pairs, order);
        write_char_utf16(0x000A, pairs, order);
      }
    }
  }
  for (int which = 0; which < 2; which++) {
    ptr_array* lines = which == 0 ? stem_lines : ending_lines;
    if (!lines) continue;
    for (uint32_t i = 0; i < counts[which]; i++) free_d_ustring((d_ustring*)get_ptr_array(lines, i));
    free_array(lines);
  }
  free_d_ustring(line);
  free_d_ustring(form);
  // Handed back even when memory ran out.
  if (little_endian) *little_endian = order;
  return ok ? produced : QB_ABSENT;
}
