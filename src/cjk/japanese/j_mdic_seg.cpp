// Japanese segmentation: candidates, lattice weights, tag texts and the
// region walk with its katakana step.
#include "cjk/japanese/j_mdic_seg.h"

#include "cjk/chinese/classifier_holder.h"
#include "cjk/j_mdic/j_mdic.h"
#include "automata/fsobject/fso_isin.h"
#include "automata/fsobject/fso_label_index.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_ustring.h"
#include "base/runtime/wrappers.h"

namespace {

// Cost of a lattice arc that has no frequency to go by. Costs add up along a path and the lowest
// sum wins.
constexpr uint32_t WEIGHT_PLAIN = 20000;
// Base from which a word's frequency number is subtracted, and also the cost of an unlisted
// dictionary word that starts after the region's first unit.
constexpr uint32_t WEIGHT_LATER = 10000;
// Longest all-hiragana region, in units, that may still be split although one candidate spans it.
constexpr uint32_t HIRAGANA_LATTICE_MAX = 4;


// Appends candidates to cands and keeps flags parallel to it by the same position n. The first
// failed store clears ok, after which add does nothing, so callers can test once at the end of
// their loops.
struct candidate_list {
  int_array* cands;
  d_string* flags;
  uint32_t n;
  bool ok;
  // Here end is the last unit of the candidate, not the one after it: three units from 4 are
  // stored as start 4, end 6, length 3. Token ends in seg_token_out are exclusive instead.
  void add(uint32_t start, uint32_t end, uint32_t length, uint32_t tag, uint32_t flag) {
    if (!ok) return;
    if (!set_seg_candidate(cands, n, start, end, length, tag) || (flags && !set_char_d_string(flags, n, (char)flag))) {
      ok = false;
      return;
    }
    n++;
  }
};

// Steps through the word automaton: by the dictionary's label index while
// it fits the automaton, else through the automaton's own slots.
struct word_walk {
  fsobject* a;
  fso_iter* it;
  const fso_label_index* index;
  explicit word_walk(j_mdic* d) : a(d->words), it(nullptr), index(nullptr) {
    // An index that does not fit the automaton would give wrong arrivals, so the iterator is taken
    // in that case. Just one of index and it is in use, and done() has something to free only for
    // the iterator.
    if (fits_fso_label_index(d->index, a)) index = d->index;
    else it = a->getTransX(a);
  }
  bool ok() const { return index || it; }
  void done() {
    if (it) a->freeTransX(a, it);
  }
  // The arrival from state on unit, or 100000000.
  uint32_t step(uint32_t state, uint16_t unit) {
    return index ? arrival_fso_label_index(index, state, unit) : arrival_on_label_fso(a, it, state, unit);
  }
  // A value of 0 means that no word ends in this state; any other value is the word's tag.
  uint32_t value(uint32_t state) { return index ? value_fso_label_index(index, state) : a->stateType(a, state); }
};

inline bool in(uint16_t u, uint16_t lo, uint16_t hi) { return u >= lo && u <= hi; }
inline bool katakana_start(uint16_t u) { return in(u, 0x30A1, 0x30FA) || in(u, 0xFF66, 0xFF9F); }
// The prolonged sound mark 0x30FC may continue a run but not start one, and the middle dot 0x30FB
// ends it.
inline bool katakana_run(uint16_t u) { return (in(u, 0x30A1, 0x30FE) && u != 0x30FB) || in(u, 0xFF66, 0xFF9F); }
inline bool hiragana(uint16_t u) { return in(u, 0x3041, 0x3093); }
inline bool fullwidth_latin(uint16_t u) { return in(u, 0xFF21, 0xFF3A) || in(u, 0xFF41, 0xFF5A); }
// Besides the numerals this accepts a bar, middle dots and a fullwidth full stop, so a number with
// separators stays one run. They cannot start a run, because the caller tests the first unit with
// is_numeral_char_j_mdic.
inline bool numeral_run(uint16_t u) {
  return is_numeral_char_j_mdic(u) || u == 0x2015 || u == 0x30FB || u == 0xFF0E || u == 0xFF65;
}
// Tags given by script or for want of a word, as opposed to dictionary tags. At equal length only
// a word with some other tag keeps a run candidate out of the list.
inline bool run_tag(uint32_t tag) {
  return tag == UNKNOWN_TAG || tag == KATAKANA_RUN_TAG || tag == PAREN_HIRAGANA_TAG || tag == FULLWIDTH_LATIN_TAG ||
         tag == NUMERAL_RUN_TAG;
}

uint32_t run_length(const uint16_t* text, uint32_t i, bool (*member)(uint16_t)) {
  uint32_t h = 0;
  while (text[i + h] && member(text[i + h])) h++;
  return h;
}

// Coverage, start counts and furthest ends of count candidates; m their largest end.
bool measure(const int_array* cands, uint32_t count, int_array* coverage, int_array* starts, int_array* furthest,
             uint32_t* m) {
  *m = 0;
  for (uint32_t k = 0; k < count; k++) {
    uint32_t e = get_seg_candidate(cands, k).end;
    if (e > *m) *m = e;
  }
  // The arrays are indexed by text position up to m, so they are cleared anew for each text, with
  // some room beyond m.
  if (!zero_seg_array(coverage, *m + 10) || !zero_seg_array(starts, *m + 10) || !zero_seg_array(furthest, *m + 10)) return false;
  for (uint32_t k = 0; k < count; k++) {
    seg_candidate c = get_seg_candidate(cands, k);
    starts->items[c.start]++;
    if ((int32_t)(c.end + 1) > furthest->items[c.start]) furthest->items[c.start] = (int32_t)(c.end + 1);
    // Coverage counts the candidates that cross the boundary before p, so a candidate's own start
    // is left out. Candidates [0,1] and [1,2] give coverage 1 at positions 1 and 2, and 0 at
    // position 0.
    for (uint32_t p = c.start + 1; p <= c.end; p++) coverage->items[p]++;
  }
  return true;
}

// The region [I, J) from I: J and whether two candidates meet inside it.
uint32_t region_end(const int_array* coverage, const int_array* starts, uint32_t I, uint32_t m, bool* ambiguous) {
  uint32_t J = I + 1;
  *ambiguous = false;
  // The region grows while some candidate crosses into J. With candidates [0,1] and [1,2], J = 1
  // has coverage 1 plus one start, which makes the region ambiguous. J = 2 is also covered and J =
  // 3 lies past m, so the region is [0, 3).
  while (J <= m && coverage->items[J] > 0) {
    if (coverage->items[J] + starts->items[J] >= 2) *ambiguous = true;
    J++;
  }
  return J;
}

// Copies the candidates from k with start below J into region, made relative
// to I; returns their count and the number of positions in *b.
uint32_t region_candidates(const int_array* cands, const d_string* flags, uint32_t k, uint32_t count, uint32_t I,
                           uint32_t J, int_array* region, d_string* region_flags, uint32_t* b, bool* ok) {
  uint32_t rc = 0;
  *b = 0;
  clear_d_string(region_flags);
  for (; *ok && k < count; k++) {
    seg_candidate c = get_seg_candidate(cands, k);
    // Candidates are listed by rising start, so the first one at or past J ends the copy. None of
    // those copied reaches beyond J, since region_end would have extended the region over it.
    if (c.start >= J) break;
    char f = flags ? get_char_d_string((d_string*)flags, k) : 0;
    *ok = set_seg_candidate(region, rc, c.start - I, c.end - I, c.length, c.tag) &&
          set_char_d_string(region_flags, rc, f);
    rc++;
    // End is inclusive, so the number of positions is one more than the largest relative end. It
    // becomes the final state of the lattice.
    if (c.end - I + 1 > *b) *b = c.end - I + 1;
  }
  return rc;
}

// The least-cost path of a region's candidates (its token ends, relative, in
// path); 0 when there is none or no memory.
uint32_t solve(uint32_t rc, int_array* region, uint32_t b, d_string* region_flags, const uint16_t* region_text,
               j_mdic* d, fsobject** lattice, bool* temporary, int_array* path) {
  // A lattice created here stays in the caller's variable for later regions, and temporary tells
  // the caller that it must release it.
  if (!*lattice) {
    *lattice = new_lattice_fso();
    *temporary = *lattice != nullptr;
    if (!*lattice) return 0;
  }
  build_lattice_j_mdic(rc, region, b, *lattice, region_flags, region_text, d);
  return shortest_path_fso(path, nullptr, 0, *lattice);
}

// The katakana step over the token text[s, e): its dictionary words, emitted
// with s added, or the whole token when a piece after the first is one unit
// or an unknown unit remains.
void katakana_step(seg_token_out& out, const uint16_t* text, uint32_t s, uint32_t e, j_mdic* d, j_katakana_work* k,
                   fsobject** lattice, bool* temporary) {
  const uint32_t n = e - s;
  // The copy ends in a zero at the token's end, which keeps dictionary matches from running on
  // into the text behind the token.
  bool ok = set_n_d_ustring(k->text, text + s, n) != 0;
  const uint16_t* kt = k->text->units;
  uint32_t count = ok ? find_all_candidates_j_mdic(k->candidates, kt, d, k->flags) : 0;
  uint32_t m = 0;
  ok = ok && count > 0 && measure(k->candidates, count, k->coverage, k->starts, k->furthest, &m);
  // The pieces are collected in k first. Nothing reaches out until they are all known to be
  // acceptable, so falling back to the whole token needs no undoing.
  seg_token_out step_out{k->ends, k->tags, 0, true};
  bool whole = !ok;
  uint32_t cursor = 0;
  for (uint32_t I = 0; !whole && I <= m && step_out.ok;) {
    bool ambiguous;
    uint32_t J = region_end(k->coverage, k->starts, I, m, &ambiguous);
    while (cursor < count && get_seg_candidate(k->candidates, cursor).start < I) cursor++;
    if (!ambiguous) {
      step_out.add(J, tag_of_seg_candidates(k->candidates, cursor, count, I, QB_ABSENT, true));
    } else if ((uint32_t)k->furthest->items[I] == J) {
      step_out.add(J, tag_of_seg_candidates(k->candidates, cursor, count, I, J - 1, true));
    } else {
      uint32_t b;
      bool region_ok = true;
      uint32_t rc = region_candidates(k->candidates, k->flags, cursor, count, I, J, k->region_candidates,
                                      k->region_flags, &b, &region_ok);
      uint32_t p = region_ok ? solve(rc, k->region_candidates, b, k->region_flags, kt + I, d, lattice, temporary,
                                     k->path)
                             : 0;
      if (p == 0) {
        step_out.add(J, get_seg_candidate(k->region_candidates, 0).tag);
      } else {
        uint32_t from = 0;
        for (uint32_t q = 0; q < p && !whole; q++) {
          uint32_t to = (uint32_t)k->path->items[q];
          // Path ends 3, 5, 6 give pieces of 3, 2 and 1 units; the last one is too short, so the
          // token is left whole. Ends 1, 4 pass, because a single unit is tolerated in first
          // place. The test applies only within a region solved by the lattice.
          if (q > 0 && to - from < 2) whole = true;
          step_out.add(I + to, tag_of_seg_candidates(k->region_candidates, 0, rc, from, to - 1, false));
          from = to;
        }
      }
    }
    I = J;
  }
  for (uint32_t q = 0; !whole && q < step_out.n; q++)
    if ((uint32_t)k->tags->items[q] == UNKNOWN_TAG) whole = true;
  if (whole || !step_out.ok) {
    out.add(e, KATAKANA_RUN_TAG);
    return;
  }
  // The ends are relative to the token: with s = 5, ends 3 and 7 are emitted as 8 and 12.
  for (uint32_t q = 0; q < step_out.n; q++) out.add(s + (uint32_t)k->ends->items[q], (uint32_t)k->tags->items[q]);
}

bool all_units(const uint16_t* u, uint32_t n, uint16_t lo, uint16_t hi) {
  for (uint32_t i = 0; i < n; i++)
    if (!in(u[i], lo, hi)) return false;
  return true;
}

}  // namespace

// Accepts the kanji numerals listed and the fullwidth digits. ASCII digits give 0;
// find_candidates_j_mdic takes them into its run of units below 256 before asking.
int32_t is_numeral_char_j_mdic(uint16_t u) {
  switch (u) {
    case 0x3007:
    case 0x4E00:
    case 0x4E8C:
    case 0x4E09:
    case 0x56DB:
    case 0x4E94:
    case 0x516D:
    case 0x4E03:
    case 0x516B:
    case 0x4E5D:
    case 0x5341:
    case 0x767E:
    case 0x5343:
    case 0x4E07:
    case 0x5104:
    case 0x5146:
    case 0x96F6:
      return 1;
    default:
      return in(u, 0xFF10, 0xFF19) ? 1 : 0;
  }
}

// Lists candidates by start and, for one start, dictionary words by growing length with a script
// run last. The region walk depends on this order. A return of 0 stands for empty text as well as
// for failure.
uint32_t find_candidates_j_mdic(int_array* cands, const uint16_t* text, j_mdic* d, d_string* flags) {
  if (!cands || !text || !d || !d->words) return 0;
  word_walk walk(d);
  if (!walk.ok()) return 0;
  if (flags) clear_d_string(flags);
  candidate_list list{cands, flags, 0, true};
  // The flag marks dictionary words whose frequency the lattice should look up. Runs and unknown
  // units get 0 and so keep the plain weight.
  const uint32_t word_flag = d->frequency ? 1 : 0;
  for (uint32_t i = 0; text[i] && list.ok;) {
    const uint16_t u = text[i];
    if (u < 256) {
      uint32_t j = i;
      while (text[j] && text[j] < 256) j++;
      list.add(i, j - 1, j - i, ASCII_RUN_TAG, 0);
      // The walk jumps behind the run, so no candidate starts inside it and the run forms a region
      // free of ambiguity unless another candidate reaches into it.
      i = j;
      continue;
    }
    // Only the unit directly after a fullwidth opening bracket starts such a run; later hiragana
    // in it are handled like ordinary text.
    const bool paren_hiragana = hiragana(u) && i > 0 && text[i - 1] == 0xFF08;
    const bool special = katakana_start(u) || fullwidth_latin(u) || is_numeral_char_j_mdic(u) || paren_hiragana;
    uint32_t s = 0, l = 0;
    for (uint32_t p = i; text[p] && list.ok; p++) {
      uint32_t to = walk.step(s, text[p]);
      if (to == QB_ABSENT) break;
      s = to;
      l++;
      // Each prefix that is a word becomes a candidate, not just the longest. If the first unit is
      // no word by itself it is added as unknown, so the lattice can still advance by one unit
      // here.
      if (uint32_t v = walk.value(s))
        list.add(i, i + l - 1, l, v, word_flag);
      else if (l == 1 && !special)
        list.add(i, i, 1, UNKNOWN_TAG, 0);
    }
    // The automaton has no step at all on this unit, so the branch above was not reached. With it,
    // each position outside the runs below 256 starts at least one candidate.
    if (l == 0 && !special) list.add(i, i, 1, UNKNOWN_TAG, 0);
    if (special) {
      uint32_t h, tag;
      if (katakana_start(u)) {
        h = run_length(text, i, katakana_run);
        tag = KATAKANA_RUN_TAG;
      } else if (paren_hiragana) {
        h = run_length(text, i, hiragana);
        // Without its closing bracket the run is no bracketed reading.
        tag = text[i + h] == 0xFF09 ? PAREN_HIRAGANA_TAG : UNKNOWN_TAG;
      } else if (fullwidth_latin(u)) {
        h = run_length(text, i, fullwidth_latin);
        tag = FULLWIDTH_LATIN_TAG;
      } else {
        h = run_length(text, i, numeral_run);
        tag = NUMERAL_RUN_TAG;
      }
      bool blocked = false;
      if (list.n > 0) {
        seg_candidate last = get_seg_candidate(cands, list.n - 1);
        // The last entry is the longest dictionary word from i, if there is one. For a run of 5
        // units, a word of 5 or more keeps the run out, while a word of 3 leaves both in the list
        // for the lattice to weigh.
        blocked = last.start == i && (last.length > h || (last.length == h && !run_tag(last.tag)));
      }
      if (!blocked) list.add(i, i + h - 1, h, tag, 0);
    }
    // The step is one unit even after a run was added, so a run of three katakana also yields the
    // runs that begin at its second and third unit.
    i++;
  }
  walk.done();
  return list.ok ? list.n : 0;
}

// Unlike find_candidates_j_mdic this forms no script runs, so a katakana token falls apart into
// the words it contains. A unit becomes unknown only where no dictionary word starts.
uint32_t find_all_candidates_j_mdic(int_array* cands, const uint16_t* text, j_mdic* d, d_string* flags) {
  if (!cands || !text || !d || !d->words) return 0;
  word_walk walk(d);
  if (!walk.ok()) return 0;
  if (flags) clear_d_string(flags);
  candidate_list list{cands, flags, 0, true};
  const uint32_t word_flag = d->frequency ? 1 : 0;
  for (uint32_t j = 0; text[j] && list.ok; j++) {
    const uint32_t before = list.n;
    uint32_t s = 0, l = 0;
    for (uint32_t p = j; text[p] && list.ok; p++) {
      uint32_t to = walk.step(s, text[p]);
      if (to == QB_ABSENT) break;
      s = to;
      l++;
      if (uint32_t v = walk.value(s)) list.add(j, j + l - 1, l, v, word_flag);
    }
    if (list.n == before) list.add(j, j, 1, UNKNOWN_TAG, 0);
  }
  walk.done();
  return list.ok ? list.n : 0;
}

fsobject* build_lattice_j_mdic(uint32_t count, int_array* cands, uint32_t b, fsobject* lattice, d_string* flags,
                               const uint16_t* region, j_mdic* d) {
  if (!lattice) lattice = new_lattice_fso();
  if (!lattice) return nullptr;
  lattice->clearFSO(lattice);
  // State s stands for the boundary before unit s, so b units need b + 1 states. A candidate is an
  // arc from its start to its end + 1.
  for (uint32_t s = 0; s <= b; s++) lattice->addState(lattice);
  uint16_t local[64];
  for (uint32_t i = 0; i < count; i++) {
    seg_candidate c = get_seg_candidate(cands, i);
    uint32_t f = flags ? (uint8_t)get_char_d_string(flags, i) : 0;
    // Without frequencies the arcs all cost the same, so the path with the fewest pieces wins: two
    // cost 40000, three cost 60000.
    uint32_t w = WEIGHT_PLAIN;
    if (f != 0 && d && d->frequency && region) {
      const uint32_t l = c.end - c.start + 1;
      // The local buffer holds up to 63 units and the closing zero; longer words take heap memory.
      // If that fails, q stays absent and the word is weighed as unlisted.
      uint16_t* word = l < 64 ? local : (uint16_t*)alloc_mem(((uint64_t)l + 1) * 2);
      uint32_t q = QB_ABSENT;
      if (word) {
        for (uint32_t k = 0; k < l; k++) word[k] = region[c.start + k];
        word[l] = 0;
        q = get_number_classifier_holder(word, 0, d->frequency);
        if (word != local) free_mem(word);
      }
      if (q == QB_ABSENT) {
        // A word missing from the frequency list costs 20000 at the region's start and 10000
        // further on.
        w = c.start == 0 ? WEIGHT_PLAIN : WEIGHT_LATER;
      } else {
        uint32_t h = WEIGHT_LATER;
        if (l == 1) {
          // A lone katakana unit is dear: it is rather a piece of a longer word.
          const uint16_t u = region[c.start];
          if (in(u, 0x30A1, 0x30FA) || in(u, 0xFF66, 0xFF9F) || u == 0x30FC)
            h = WEIGHT_PLAIN;
          else
            q /= 10;
        }
        // A higher number makes a word cheaper, and so does length: number 3000 over two units
        // costs (10000 - 3000) / 2 = 3500. A single unit that is not katakana counts a tenth,
        // 10000 - 300 = 9700, and a lone katakana unit costs 20000 - 3000 = 17000. From 10000 up
        // the cost is 0, which also keeps the unsigned subtraction from wrapping.
        w = q < WEIGHT_LATER ? h - q : 0;
        w /= l;
      }
    }
    // An arc past state b would have no state to arrive in.
    if (c.end + 1 <= b) lattice->addTrans(lattice, c.start, &w, c.end + 1);
  }
  lattice->setStateType(lattice, b, 5);
  return lattice;
}

void tag_name_j_mdic(d_ustring* out, const uint16_t* token, uint32_t tag, j_mdic* d) {
  if (!out) return;
  clear_d_ustring(out);
  const char* fixed = nullptr;
  switch (tag) {
    case ASCII_RUN_TAG:
    case FULLWIDTH_LATIN_TAG:
      fixed = "ASCII";
      break;
    case KATAKANA_RUN_TAG:
      fixed = "KATAKANA";
      break;
    case PAREN_HIRAGANA_TAG:
      fixed = "HIRAGANA";
      break;
    case UNKNOWN_TAG:
      fixed = "UNKNOWN";
      break;
    case NUMERAL_RUN_TAG:
      fixed = "NUM";
      break;
    default:
      // Dictionary tags start at 2, so tag 2 names entries[0]. Testing tag < 2 first keeps tag - 2
      // from wrapping. "UNKN" marks a tag without a usable entry, while "UNKNOWN" is the name of
      // the unknown tag itself.
      if (tag < 2 || !d || tag - 2 >= d->entry_count || !d->entries[tag - 2] || !token) fixed = "UNKN";
  }
  if (fixed) {
    append_chars_d_ustring(out, fixed);
    return;
  }
  expand_entry_text_j_mdic(out, token, d->entries[tag - 2]);
}

j_katakana_work* new_j_katakana_work(void) {
  // Zeroed memory lets the free function tell the members that were made from those that were not
  // when an allocation below fails.
  j_katakana_work* k = (j_katakana_work*)alloc_zeroed_mem(sizeof(j_katakana_work));
  if (!k) return nullptr;
  k->candidates = new_int_array(400);
  k->flags = new_d_string(100);
  k->coverage = new_int_array(100);
  k->starts = new_int_array(100);
  k->furthest = new_int_array(100);
  k->region_candidates = new_int_array(400);
  k->region_flags = new_d_string(100);
  k->path = new_int_array(100);
  k->ends = new_int_array(100);
  k->tags = new_int_array(100);
  k->text = new_d_ustring(100);
  if (!k->candidates || !k->flags || !k->coverage || !k->starts || !k->furthest || !k->region_candidates ||
      !k->region_flags || !k->path || !k->ends || !k->tags || !k->text) {
    free_j_katakana_work(k);
    return nullptr;
  }
  return k;
}

void free_j_katakana_work(j_katakana_work* k) {
  if (!k) return;
  int_array* arrays[] = {k->candidates, k->coverage, k->starts, k->furthest, k->region_candidates,
                         k->path,       k->ends,     k->tags};
  for (int_array* a : arrays)
    if (a) free_array(a);
  free_d_string(k->flags);
  free_d_string(k->region_flags);
  free_d_ustring(k->text);
  free_mem(k);
}

uint32_t segment_j_mdic(int_array* ends, int_array* tags, const uint16_t* text, j_mdic* d, cjk_seg_workspace* w) {
  return segment_with_j_mdic(ends, tags, text, d, w, nullptr);
}

// Splits the text into regions that no candidate crosses and emits tokens for each, with exclusive
// ends counted from the start of text. The caller may pass k to reuse its buffers between calls;
// with null they are made here when first needed.
uint32_t segment_with_j_mdic(int_array* ends, int_array* tags, const uint16_t* text, j_mdic* d, cjk_seg_workspace* w,
                             j_katakana_work* k) {
  if (!ends || !tags || !text || !d || !w) return 0;
  const uint32_t count = find_candidates_j_mdic(w->candidates, text, d, w->flags);
  if (count == 0) return 0;
  seg_token_out out{ends, tags, 0, true};
  // Each further unit would start or belong to another candidate, so a lone katakana candidate
  // means a text of one unit and needs no regions.
  if (count == 1 && get_seg_candidate(w->candidates, 0).tag == KATAKANA_RUN_TAG) {
    uint32_t n = 0;
    while (text[n]) n++;
    out.add(n, KATAKANA_RUN_TAG);
    return out.n;
  }
  uint32_t m;
  if (!measure(w->candidates, count, w->coverage, w->starts, w->furthest, &m)) return 0;
  fsobject* lattice = w->lattice;
  bool temporary = false;
  j_katakana_work* own = nullptr;
  uint32_t cursor = 0;
  // Each region begins where the last one ended and has at least one unit, so the tokens cover the
  // text without gaps.
  for (uint32_t I = 0; I <= m && out.ok;) {
    bool ambiguous;
    const uint32_t J = region_end(w->coverage, w->starts, I, m, &ambiguous);
    while (cursor < count && get_seg_candidate(w->candidates, cursor).start < I) cursor++;
    bool by_lattice = false;
    if (!ambiguous) {
      out.add(J, tag_of_seg_candidates(w->candidates, cursor, count, I, QB_ABSENT, true));
    } else if ((uint32_t)w->furthest->items[I] == J) {
      bool katakana_whole = false;
      for (uint32_t c = cursor; c < count && !katakana_whole; c++) {
        seg_candidate x = get_seg_candidate(w->candidates, c);
        if (x.start >= J) break;
        katakana_whole = x.start == I && x.end == J - 1 && x.tag == KATAKANA_RUN_TAG;
      }
      if (katakana_whole) {
        by_lattice = true;
      } else {
        bool known = false;
        // The copy gives the lookup a zero right after the region. Without a frequency table known
        // stays false, so a short hiragana region goes to the lattice.
        if (d->frequency && set_n_d_ustring(w->region_text, text + I, J - I))
          known = get_number_classifier_holder(w->region_text->units, 0, d->frequency) != QB_ABSENT;
        if (!known && !all_units(text + I, J - I, 0x30A1, 0x30FE))
          by_lattice = J - I <= HIRAGANA_LATTICE_MAX && all_units(text + I, J - I, 0x3041, 0x3094);
      }
      if (!by_lattice) out.add(J, tag_of_seg_candidates(w->candidates, cursor, count, I, J - 1, true));
    } else {
      by_lattice = true;
    }
    if (by_lattice) {
      uint32_t b;
      bool ok = set_n_d_ustring(w->region_text, text + I, J - I) != 0;
      uint32_t rc =
          region_candidates(w->candidates, w->flags, cursor, count, I, J, w->region_candidates, w->region_flags, &b, &ok);
      uint32_t p = ok ? solve(rc, w->region_candidates, b, w->region_flags, w->region_text->units, d, &lattice,
                              &temporary, w->path)
                      : 0;
      if (p == 0) {
        // No path: the region is one token, tagged as its first candidate.
        out.add(J, get_seg_candidate(w->region_candidates, 0).tag);
      } else if (p == 1 && tag_of_seg_candidates(w->region_candidates, 0, rc, 0, (uint32_t)w->path->items[0] - 1, false) ==
                               KATAKANA_RUN_TAG) {
        out.add(I + (uint32_t)w->path->items[0], KATAKANA_RUN_TAG);
      } else {
        uint32_t from = 0;
        for (uint32_t q = 0; q < p && out.ok; q++) {
          const uint32_t to = (uint32_t)w->path->items[q];
          const uint32_t tag = tag_of_seg_candidates(w->region_candidates, 0, rc, from, to - 1, false);
          if (tag == KATAKANA_RUN_TAG) {
            // The scratch buffers are made at most once per call. The katakana step may rebuild
            // the shared lattice, which does no harm here: this region's path is already in
            // w->path, and the step writes its own to k->path.
            if (!k && !own) own = new_j_katakana_work();
            if (k || own)
              katakana_step(out, text, I + from, I + to, d, k ? k : own, &lattice, &temporary);
            else
              out.ok = false;
          } else {
            out.add(I + to, tag);
          }
          from = to;
        }
      }
    }
    I = J;
  }
  free_j_katakana_work(own);
  // Only a lattice made during this call is released; the one in the workspace stays for the next
  // text.
  if (temporary) release_fso_for_owner(lattice, 0);
  return out.n;
}
