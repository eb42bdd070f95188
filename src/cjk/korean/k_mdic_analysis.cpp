/*
 * Cuts a word into morphemes by following the tag-sequence automaton and, for each tag it allows,
 * walking that tag's dictionary over the units of the word. Partial analyses are chains of steps
 * linked to their parents in the work record, so analyses that begin alike share steps.
 * select_analyses runs the search, keeps the complete analyses with the fewest morphemes and, when
 * asked, those with the top score; the callers then turn these into lists, spans or text. Each
 * caller resets the work first and selects before it writes, and the kept analyses last only until
 * the work is used again.
 */
#include "cjk/korean/k_mdic_analysis.h"

#include <string.h>

#include "cjk/korean/jamo_tables.h"
#include "cjk/korean/k_mdic.h"
#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_lset.h"
#include "automata/fsobject/fso_isin.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_ustring.h"
#include "base/stream/stream.h"
#include "unicode/utf8/utf8.h"

namespace {

// Fields of one step of a partial analysis.
enum : uint32_t { PARENT, STATE, POSITION, TAG, COUNT, STEP_WORDS };
// An entry is ACTIVE while its leaf may still be extended, COMPLETE when it used up the word in a
// final state of the tag-sequence automaton, and STOPPED otherwise.
enum : int32_t { ACTIVE = 0, COMPLETE = 1, STOPPED = 2 };
constexpr int32_t NO_STEP = -1;

// Search state over a borrowed work record. steps counts the used steps (not words) of w->steps,
// count the used entries of leaves and status; ok turns false at the first failed allocation and
// stays so.
struct analyses {
  k_mdic_work* w;
  uint32_t steps = 0;
  uint32_t count = 0;
  bool ok = true;

  // For example, TAG of step 3 is item 3 * 5 + 3 = 18.
  int32_t field(uint32_t step, uint32_t f) const { return w->steps->items[step * STEP_WORDS + f]; }
  // A new step after parent; its index, or -1 when no memory.
  int32_t add_step(int32_t parent, uint32_t state, uint32_t position, uint32_t tag) {
    // The first step has count 0 and stands before the word. Each later step is one morpheme:
    // POSITION is its end (exclusive), and its start is the POSITION of its parent.
    const uint32_t base = steps * STEP_WORDS;
    const int32_t n = parent == NO_STEP ? 0 : field((uint32_t)parent, COUNT) + 1;
    if (!reserve_doubling_int_array(w->steps, base + STEP_WORDS)) {
      ok = false;
      return NO_STEP;
    }
    int32_t* s = w->steps->items + base;
    s[PARENT] = parent;
    s[STATE] = (int32_t)state;
    s[POSITION] = (int32_t)position;
    s[TAG] = (int32_t)tag;
    s[COUNT] = n;
    return (int32_t)steps++;
  }
  void add_analysis(int32_t leaf) {
    // Takes NO_STEP as well and turns it into ok = false, so the result of add_step can be passed
    // on untested.
    if (!ok || leaf == NO_STEP || !set_int_array(w->leaves, count, leaf) || !set_int_array(w->status, count, ACTIVE)) {
      ok = false;
      return;
    }
    count++;
  }
};


// Iterator k of the work, ready for a (null when no memory).
fso_iter* iterator(k_mdic_work* w, uint32_t k, fsobject* a) {
  // Buffer 0 serves the tag-sequence automaton, buffer 1 the dictionary walked inside its
  // transition loop and, after the search, the stem rules. With a single buffer the inner walk
  // would overwrite the outer iterator. A new call for the same k ends the use of the iterator
  // given before, since the buffer is zeroed and may move.
  const uint32_t n = a->sizeTransX(a);
  if (n > w->iterator_bytes[k]) {
    uint8_t* grown = (uint8_t*)realloc_mem(w->iterators[k], n);
    if (!grown) return nullptr;
    w->iterators[k] = grown;
    w->iterator_bytes[k] = n;
  }
  memset(w->iterators[k], 0, n);
  return (fso_iter*)w->iterators[k];
}

uint32_t length_of(const uint16_t* u) {
  uint32_t n = 0;
  while (u[n]) n++;
  return n;
}

// Steps 1-3: every complete analysis of word; returns the fewest morpheme
// count among them (100000000 when none) and leaves the list in a.
uint32_t find_analyses(analyses& a, const uint16_t* word, uint32_t length, k_mdic* d) {
  fsobject* seq = d->tag_sequences;
  if (!seq || length == 0) return QB_ABSENT;
  fso_iter* seq_it = iterator(a.w, 0, seq);
  if (!seq_it) return QB_ABSENT;
  a.add_analysis(a.add_step(NO_STEP, 0, 0, QB_ABSENT));
  bool active = a.ok;
  while (active && a.ok) {
    active = false;
    // a.count is read anew each round, so analyses added in this pass are also visited in it,
    // while an entry whose own leaf was replaced waits for the next pass. Every step takes at
    // least one unit, so the search ends.
    for (uint32_t i = 0; i < a.count && a.ok; i++) {
      if (a.w->status->items[i] != ACTIVE) continue;
      const int32_t leaf = a.w->leaves->items[i];
      const uint32_t q = (uint32_t)a.field((uint32_t)leaf, STATE);
      const uint32_t p = (uint32_t)a.field((uint32_t)leaf, POSITION);
      if (p == length) {
        a.w->status->items[i] = seq->stateType(seq, q) ? COMPLETE : STOPPED;
        continue;
      }
      bool extended = false;
      for (fso_iter* t = seq->firstTransX(seq, seq_it, q); t && a.ok; t = seq->nextTransX(seq, t)) {
        const uint32_t tag = seq->labelX(seq, t, 0);
        const uint32_t r = seq->arrStateX(seq, t);
        if (tag >= d->slot_count || !d->tag_dictionaries[tag]) continue;
        fsobject* dic = d->tag_dictionaries[tag];
        fso_iter* it = iterator(a.w, 1, dic);
        if (!it) {
          a.ok = false;
          break;
        }
        uint32_t s = 0;
        // Each final state on the way gives a morpheme, so one dictionary can yield several: from
        // p = 0, matching entries of 2 and 3 units give steps ending at 2 and at 3.
        for (uint32_t k = p; k < length && a.ok; k++) {
          s = arrival_on_label_fso(dic, it, s, word[k]);
          if (s == QB_ABSENT) break;
          if (!dic->stateType(dic, s)) continue;
          const int32_t next = a.add_step(leaf, r, k + 1, tag);
          // The first extension takes over entry i and later ones get entries of their own. All of
          // them hang on leaf, which was read before the entry changed.
          if (!extended) {
            if (next != NO_STEP) a.w->leaves->items[i] = next;
            extended = true;
          } else {
            a.add_analysis(next);
          }
        }
      }
      if (!extended)
        a.w->status->items[i] = STOPPED;
      else
        active = true;
    }
  }
  // After a failed allocation the list may lack analyses, so the result is the same as for a word
  // without any.
  if (!a.ok) return QB_ABSENT;
  uint32_t best = QB_ABSENT;
  for (uint32_t i = 0; i < a.count; i++) {
    if (a.w->status->items[i] != COMPLETE) continue;
    const uint32_t n = (uint32_t)a.field((uint32_t)a.w->leaves->items[i], COUNT);
    if (n < best) best = n;
  }
  return best;
}

// The steps of analysis i from its first morpheme, into order (n entries).
uint32_t morphemes_of(const analyses& a, uint32_t i, uint32_t* order, uint32_t n) {
  // n must be the COUNT of the leaf: then the walk back fills the array exactly and leaves out the
  // first step. For n = 2 the leaf goes to order[1] and its parent to order[0].
  int32_t s = a.w->leaves->items[i];
  for (uint32_t k = n; k > 0 && s != NO_STEP; k--) {
    order[k - 1] = (uint32_t)s;
    s = a.field((uint32_t)s, PARENT);
  }
  return n;
}

// Score of analysis i: the sum of its morphemes' scores.
int64_t score_of(const analyses& a, uint32_t i, const uint16_t* word, k_mdic* d, int_array* scratch) {
  int64_t total = 0;
  for (int32_t s = a.w->leaves->items[i]; s != NO_STEP && a.field((uint32_t)s, PARENT) != NO_STEP;
       s = a.field((uint32_t)s, PARENT)) {
    const uint32_t end = (uint32_t)a.field((uint32_t)s, POSITION);
    const uint32_t start = (uint32_t)a.field((uint32_t)a.field((uint32_t)s, PARENT), POSITION);
    if (!reserve_int_array(scratch, end - start + 1)) return total;
    for (uint32_t k = start; k < end; k++) scratch->items[k - start] = word[k];
    // The end mark is part of the key under which the set holds a morpheme. A morpheme that is not
    // in the set, or whose id has no score, adds 0.
    scratch->items[end - start] = (int32_t)QB_LIST_END;
    const uint32_t id = find_set_hash_lset(d->morphemes, (const uint32_t*)scratch->items);
    if (id != QB_ABSENT && id < d->score_count) total += get_int_array(d->scores, id);
  }
  return total;
}

// Appends the tag name of id as 16-bit units.
void append_tag_name(d_ustring* out, uint32_t id, k_mdic* d, d_string* scratch) {
  alph_o* alphabet = d->tag_sequences->getAlph(d->tag_sequences, 0);
  if (!alphabet || alphabet->str(alphabet, scratch, id) == QB_ABSENT) return;
  const char* p = scratch->buf;
  const char* end = scratch->buf + scratch->len;
  while (p < end && *p) {
    uint32_t used = 1;
    const uint16_t u = decode_char_utf8(&used, p);
    append_char_d_ustring(out, u);
    p += used ? used : 1;
  }
}

// Steps 1-5: selects the analyses into w->selected; returns their number.
uint32_t select_analyses(analyses& a, const uint16_t* word, k_mdic* d, bool scoring) {
  clear_int_array(a.w->selected);
  const uint32_t length = length_of(word);
  const uint32_t best = find_analyses(a, word, length, d);
  if (best == QB_ABSENT) return 0;
  uint32_t n = 0;
  for (uint32_t i = 0; i < a.count; i++)
    if (a.w->status->items[i] == COMPLETE && (uint32_t)a.field((uint32_t)a.w->leaves->items[i], COUNT) == best)
      if (!set_int_array(a.w->selected, n++, (int32_t)i)) return 0;
  if (scoring && d->score_count && d->morphemes && d->scores && n > 1) {
    int_array* scratch = a.w->marks;
    // Sums can be negative, so the first one sets top whatever its value; comparing with 0 alone
    // could leave a top that no analysis has.
    int64_t top = 0;
    bool first = true;
    for (uint32_t k = 0; k < n; k++) {
      const int64_t s = score_of(a, (uint32_t)a.w->selected->items[k], word, d, scratch);
      if (first || s > top) top = s;
      first = false;
    }
    // Ties for the top are all kept: sums 5, 9, 9 leave the second and third analysis. kept never
    // passes k, so the move in place overwrites no entry still to be read.
    uint32_t kept = 0;
    for (uint32_t k = 0; k < n; k++) {
      const int32_t i = a.w->selected->items[k];
      if (score_of(a, (uint32_t)i, word, d, scratch) == top) a.w->selected->items[kept++] = i;
    }
    n = kept;
  }
  return n;
}

// Writes the selected analyses into the three outputs.
void write_outputs(const analyses& a, uint32_t n, uint32_t length, d_ustring* names, int_array* ids,
                   int_array* positions, k_mdic* d) {
  if (names) clear_d_ustring(names);
  // ids and positions are filled from index 0, analysis after analysis. Morphemes 0-2 with tag 4
  // and 2-5 with tag 9 give ids 4, 9, QB_LIST_END and positions 0, 2, 5, QB_LIST_END, so morpheme
  // m runs from positions[m] to positions[m + 1].
  uint32_t ni = 0, pi = 0;
  uint32_t order[256];
  for (uint32_t k = 0; k < n; k++) {
    const uint32_t i = (uint32_t)a.w->selected->items[k];
    const uint32_t count = (uint32_t)a.field((uint32_t)a.w->leaves->items[i], COUNT);
    uint32_t* o = count <= 256 ? order : (uint32_t*)alloc_mem((uint64_t)count * 4);
    if (!o) return;
    morphemes_of(a, i, o, count);
    for (uint32_t m = 0; m < count; m++) {
      const uint32_t s = o[m];
      const uint32_t tag = (uint32_t)a.field(s, TAG);
      if (names) {
        if (m) append_char_d_ustring(names, ',');
        append_tag_name(names, tag, d, a.w->tag_name);
      }
      if (ids) set_int_array(ids, ni++, (int32_t)tag);
      if (positions) set_int_array(positions, pi++, a.field((uint32_t)a.field(s, PARENT), POSITION));
    }
    if (o != order) free_mem(o);
    // Each analysis's names end with a 0 unit inside the output.
    if (names) append_char_d_ustring(names, 0);
    if (ids) set_int_array(ids, ni++, (int32_t)QB_LIST_END);
    if (positions) {
      set_int_array(positions, pi++, (int32_t)length);
      set_int_array(positions, pi++, (int32_t)QB_LIST_END);
    }
  }
}

void reset(k_mdic_work* w) {
  clear_int_array(w->steps);
  clear_int_array(w->leaves);
  clear_int_array(w->status);
}

}  // namespace

k_mdic_work* new_k_mdic_work(void) {
  // Zeroed memory lets free_k_mdic_work take a half-built record, and the two iterator buffers
  // start null with size 0, to be allocated on first use.
  k_mdic_work* w = (k_mdic_work*)alloc_zeroed_mem(sizeof(k_mdic_work));
  if (!w) return nullptr;
  w->steps = new_int_array(500);
  w->leaves = new_int_array(100);
  w->status = new_int_array(100);
  w->selected = new_int_array(100);
  w->marks = new_int_array(100);
  w->names = new_d_ustring(100);
  w->bytes = new_d_string(100);
  w->jamo = new_d_ustring(100);
  w->tag_name = new_d_string(32);
  if (!w->steps || !w->leaves || !w->status || !w->selected || !w->marks || !w->names || !w->bytes || !w->jamo ||
      !w->tag_name) {
    free_k_mdic_work(w, 0);
    return nullptr;
  }
  return w;
}

void free_k_mdic_work(k_mdic_work* w, uint32_t owner) {
  if (!w || owner != w->owner) return;
  if (w->ref_count > 1) {
    w->ref_count--;
    return;
  }
  free_array(w->steps);
  free_array(w->leaves);
  free_array(w->status);
  free_array(w->selected);
  free_array(w->marks);
  free_d_ustring(w->names);
  free_d_string(w->bytes);
  free_d_ustring(w->jamo);
  free_d_string(w->tag_name);
  free_mem(w->iterators[0]);
  free_mem(w->iterators[1]);
  free_mem(w);
}

uint32_t analyze_k_mdic(d_ustring* tag_names, int_array* tag_ids, int_array* positions, const uint16_t* word,
                        k_mdic* d, uint32_t scoring, k_mdic_work* w) {
  if (!word || !d || !w) return 0;
  reset(w);
  analyses a{w};
  const uint32_t n = select_analyses(a, word, d, scoring != 0);
  write_outputs(a, n, length_of(word), tag_names, tag_ids, positions, d);
  return n;
}

uint32_t segment_k_mdic(int_array* spans, const uint16_t* run, k_mdic* d, d_ustring* tag_names, int_array* tag_ids,
                        int_array* positions, k_mdic_work* w) {
  if (!spans || !run || !d || !w) return 0;
  reset(w);
  analyses a{w};
  const uint32_t n = select_analyses(a, run, d, true);
  const uint32_t length = length_of(run);
  write_outputs(a, n, length, tag_names, tag_ids, positions, d);
  if (n == 0) return 0;
  // Marks per position: bit 0 a boundary of the first analysis, bit 1 inside a morpheme.
  if (!reserve_int_array(w->marks, length + 1)) return 0;
  int32_t* marks = w->marks->items;
  for (uint32_t p = 0; p <= length; p++) marks[p] = 0;
  // Only positions strictly inside a morpheme get bit 1. One analysis 0-2, 2-5 marks 1, 3 and 4,
  // which gives the spans 0-1 and 2-4, ends included. A second analysis 0-3, 3-5 marks 2 as well
  // and leaves the single span 0-4: a cut is made only where no kept analysis has a morpheme
  // running across it.
  for (uint32_t k = 0; k < n; k++) {
    for (int32_t s = w->leaves->items[w->selected->items[k]]; s != NO_STEP && a.field((uint32_t)s, PARENT) != NO_STEP;
         s = a.field((uint32_t)s, PARENT)) {
      const uint32_t end = (uint32_t)a.field((uint32_t)s, POSITION);
      const uint32_t start = (uint32_t)a.field((uint32_t)a.field((uint32_t)s, PARENT), POSITION);
      if (k == 0) marks[start] |= 1;
      for (uint32_t p = start + 1; p < end; p++) marks[p] |= 2;
    }
  }
  uint32_t count = 0;
  for (uint32_t p = 0; p < length;) {
    uint32_t e = p;
    while (e + 1 < length && (marks[e + 1] & 2)) e++;
    if (!set_int_array(spans, 2 * count, (int32_t)p) || !set_int_array(spans, 2 * count + 1, (int32_t)e)) return count;
    count++;
    p = e + 1;
  }
  return count;
}

int32_t analyze_word_with_work_k_mdic(d_ustring* out, const uint16_t* word, k_mdic* d, k_mdic_work* w) {
  if (!out || !word || !d || !w) return 0;
  clear_d_ustring(out);
  reset(w);
  analyses a{w};
  const uint32_t n = select_analyses(a, word, d, false);
  write_outputs(a, n, length_of(word), w->names, nullptr, nullptr, d);
  const uint16_t* names = w->names->units;
  auto is_stem_tag = [&](uint32_t at) {
    const uint32_t c = w->names->length;
    return at + 1 < c && ((names[at] == 'A' && names[at + 1] == 'D') || (names[at] == 'V' && names[at + 1] == 'P'));
  };
  bool stem = false;
  // A stem is looked up only when the whole word is one morpheme, under one tag or two. With two,
  // the second name is expected at 3, after two units and the 0 that ends them. The first name
  // alone picks the rule table and is the tag written.
  if ((n == 1 || n == 2) && (uint32_t)a.field((uint32_t)w->leaves->items[w->selected->items[0]], COUNT) == 1 &&
      is_stem_tag(0) && (n == 1 || is_stem_tag(3)) && d->byte_to_jamo && d->jamo_to_byte) {
    const k_stem_rules* rules = names[0] == 'A' ? &d->adjective : &d->verb;
    fsobject* r = rules->automaton;
    fso_iter* it = r ? iterator(w, 1, r) : nullptr;
    if (it && decompose_hangul(w->jamo, word) && encode_jamo_bytes(w->bytes, w->jamo->units, d->jamo_to_byte)) {
      uint32_t s = 0;
      // Jamo bytes go up to 253, so without the cast they would become negative labels where char
      // is signed.
      for (uint64_t k = 0; k < w->bytes->len && s != QB_ABSENT; k++) s = arrival_on_label_fso(r, it, s, (uint8_t)w->bytes->buf[k]);
      uint32_t remove = 0, rl = 0;
      const char* replacement = nullptr;
      if (s != QB_ABSENT && stem_rule_k_mdic(rules, r->stateType(r, s), &remove, &replacement, &rl) &&
          remove <= w->bytes->len) {
        const uint32_t kept = (uint32_t)w->bytes->len - remove;
        // The word's jamo are already encoded, so the buffer can take the stem. U+D55C is U+1112
        // U+1161 U+11AB, bytes 20, 105, 174; a rule with count 1 and no replacement keeps 20 and
        // 105, which compose to U+D558.
        clear_d_ustring(w->jamo);
        for (uint32_t k = 0; k < kept; k++) append_char_d_ustring(w->jamo, d->byte_to_jamo[(uint8_t)w->bytes->buf[k]]);
        for (uint32_t k = 0; k < rl; k++) append_char_d_ustring(w->jamo, d->byte_to_jamo[(uint8_t)replacement[k]]);
        stem = compose_hangul(out, w->jamo->units, w->jamo->length) != 0;
        if (stem) {
          append_char_d_ustring(out, ':');
          for (uint32_t k = 0; names[k]; k++) append_char_d_ustring(out, names[k]);
        } else {
          clear_d_ustring(out);
        }
      }
    }
  }
  if (stem) return 1;
  // Each analysis: morpheme ':' tag '/' ..., then '|'.
  uint32_t order[256];
  // Morphemes ab and cd with tags X and Y come out as ab:X/cd:Y/| and no analysis at all leaves
  // out empty. The return value 0 tells the caller that this is not a stem.
  for (uint32_t k = 0; k < n; k++) {
    const uint32_t i = (uint32_t)w->selected->items[k];
    const uint32_t count = (uint32_t)a.field((uint32_t)w->leaves->items[i], COUNT);
    uint32_t* o = count <= 256 ? order : (uint32_t*)alloc_mem((uint64_t)count * 4);
    if (!o) return 0;
    morphemes_of(a, i, o, count);
    for (uint32_t m = 0; m < count; m++) {
      const uint32_t end = (uint32_t)a.field(o[m], POSITION);
      const uint32_t start = (uint32_t)a.field((uint32_t)a.field(o[m], PARENT), POSITION);
      for (uint32_t p = start; p < end; p++) append_char_d_ustring(out, word[p]);
      append_char_d_ustring(out, ':');
      append_tag_name(out, (uint32_t)a.field(o[m], TAG), d, w->tag_name);
      append_char_d_ustring(out, '/');
    }
    if (o != order) free_mem(o);
    append_char_d_ustring(out, '|');
  }
  return 0;
}
