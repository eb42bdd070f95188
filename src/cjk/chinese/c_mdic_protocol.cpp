/*
 * Cuts 16-bit text into words with the dictionary's automaton, in two ways. The lattice kind lists
 * candidate words for the whole text, splits it into regions that no candidate crosses and settles
 * ambiguous regions by a shortest path; the resulting ends and tags stay in the state's extension,
 * from which tokens are handed out one by one, with runs of units below 256 going through the
 * sub-tokenizer. The first-token call does all the segmenting, so it has to come before the
 * next-token calls, which need the same state and the same text. The greedy kind keeps only a
 * cursor and takes the longest word at it.
 */
#include "cjk/chinese/c_mdic_protocol.h"

#include <string.h>

#include "cjk/chinese/c_mdic.h"
#include "cjk/chinese/cjk_seg_workspace.h"
#include "cjk/chinese/classifier_holder.h"
#include "automata/fsobject/fso_isin.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/error/error.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_ustring.h"
#include "base/stream/stream.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/u_tokenizer_o/u_tkzo_state.h"
#include "unicode/utf8/utf8.h"

namespace {


// Collects candidates with their flags in step: entry k of cands and entry k of flags describe the
// same candidate. n moves on only after both are stored, and a failed store clears ok, which ends
// the loops in find_candidates_c_mdic.
struct candidate_list {
  int_array* cands;
  d_string* flags;
  uint32_t n;
  bool ok;
  void add(uint32_t start, uint32_t end, uint32_t length, uint32_t tag, uint32_t flag) {
    if (!set_seg_candidate(cands, n, start, end, length, tag)) {
      ok = false;
      return;
    }
    if (flags && !set_char_d_string(flags, n, (char)flag)) {
      ok = false;
      return;
    }
    n++;
  }
  // Needs n above 0.
  seg_candidate last() const { return get_seg_candidate(cands, n - 1); }
};

inline bool is_ascii_alnum(uint16_t u) {
  return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

// The unsigned difference a - b, 0 below.
inline uint32_t minus_at_zero(uint32_t a, uint32_t b) { return a > b ? a - b : 0; }

}  // namespace

// Returns the number of candidates, whose ends are inclusive. For 中国, with 中国 and 国 as words, it
// lists 0-0 as unknown, 0-1 as a word and 1-1 as a word. The starts never decrease from one entry
// to the next, and segment_c_mdic relies on that when it walks the list with a cursor.
uint32_t find_candidates_c_mdic(int_array* cands, const uint16_t* text, c_mdic* d, d_string* flags) {
  if (!cands || !text || !d || !d->words) return 0;
  fsobject* a = d->words;
  fso_iter* it = a->getTransX(a);
  if (!it) return 0;
  if (flags) clear_d_string(flags);
  candidate_list list{cands, flags, 0, true};
  const uint32_t word_flag = d->frequency ? 1 : 0;
  for (uint32_t i = 0; text[i] && list.ok;) {
    // A run of units below 256 becomes a single candidate. The scan jumps past it, so no other
    // candidate starts inside the run.
    if (text[i] < 256) {
      uint32_t j = i;
      while (text[j] && text[j] < 256) j++;
      list.add(i, j - 1, j - i, ASCII_RUN_TAG, 0);
      i = j;
      continue;
    }
    uint32_t s = 0, l = 0;
    for (uint32_t p = i; text[p] && list.ok; p++) {
      // One walk through the automaton finds the words starting at i, shorter ones first; it stops
      // at the first unit that no word continues with.
      uint32_t to = arrival_on_label_fso(a, it, s, text[p]);
      if (to == QB_ABSENT) break;
      s = to;
      l++;
      // A nonzero state type marks the end of a word and serves as its tag. The walk goes on, as a
      // longer word may follow: 中国人 after 中国.
      if (uint32_t v = a->stateType(a, s)) {
        list.add(i, i + l - 1, l, v, word_flag);
        continue;
      }
      // The units so far only begin a word. An unknown candidate ending just before i is extended
      // over them: with 3-3 as the last entry, i at 4 and l at 1, the new entry is 3-4 with length
      // 2.
      if (list.n > 0) {
        seg_candidate last = list.last();
        if (last.tag == UNKNOWN_TAG) {
          if (last.end + 1 == i)
            list.add(last.start, i + l - 1, last.length + l, UNKNOWN_TAG, 0);
          else if (last.start == i)
            list.add(i, i + l - 1, l, UNKNOWN_TAG, 0);
        } else if (last.start != i) {
          list.add(i, i + l - 1, l, UNKNOWN_TAG, 0);
        }
      }
      // Together with the line after the loop this gives a position that is no word by itself an
      // unknown candidate of one unit. The lattice can therefore step over such a position.
      if (l == 1) list.add(i, i, 1, UNKNOWN_TAG, 0);
    }
    if (l == 0) list.add(i, i, 1, UNKNOWN_TAG, 0);
    i++;
  }
  a->freeTransX(a, it);
  return list.n;
}

namespace {

// The frequency of the word region[start..end]: through the weight automaton
// when there is one, else the frequency classifier (QB_ABSENT: unknown word).
uint32_t frequency(const uint16_t* region, uint32_t start, uint32_t end, c_mdic* d) {
  if (d->weights) {
    fsobject* w = d->weights;
    fso_iter* it = w->getTransX(w);
    if (!it) return 0;
    uint32_t s = 0;
    for (uint32_t p = start; p <= end && s != QB_ABSENT; p++) s = arrival_on_label_fso(w, it, s, region[p]);
    w->freeTransX(w, it);
    // A word the weight automaton lacks counts as 0, while the classifier below reports an unknown
    // word as QB_ABSENT; candidate_weight_c_mdic treats the two differently.
    if (s == QB_ABSENT) return 0;
    uint32_t v = w->stateType(w, s);
    // The automaton holds the frequency plus 1, since a state type of 0 already means that no word
    // ends there.
    return v ? v - 1 : 0;
  }
  if (!d->frequency) return 0;
  uint16_t local[64];
  uint32_t n = end - start + 1;
  // Up to 63 units fit beside the terminator in the local buffer; longer words take a heap buffer,
  // freed after the lookup.
  uint16_t* word = n < 64 ? local : (uint16_t*)alloc_mem(((uint64_t)n + 1) * 2);
  if (!word) return 0;
  for (uint32_t k = 0; k < n; k++) word[k] = region[start + k];
  word[n] = 0;
  uint32_t f = get_number_classifier_holder(word, 0, d->frequency);
  if (word != local) free_mem(word);
  return f;
}

}  // namespace

// The cost of a candidate in the lattice, where the lowest sum wins. Flag 1 selects the weight by
// frequency; otherwise length decides, and longer dictionary words are cheaper: 10000 for one
// unit, 5000 for two, 3333 for three.
uint32_t candidate_weight_c_mdic(uint32_t start, uint32_t end, uint32_t tag, uint32_t flag, const uint16_t* region,
                                 c_mdic* d) {
  const uint32_t length = end - start + 1;
  if (flag == 1) {
    uint32_t f = frequency(region, start, end, d);
    // An unknown word weighs as if its frequency were 0 here, a known
    // frequency 0 above every word with a frequency.
    if (f == 0) return 1000000;
    if (f == QB_ABSENT) f = 0;
    // The weight stops at 0: a frequency above 999999 - end must not make
    // the word the dearest.
    return minus_at_zero(minus_at_zero(999999, end), length == 1 ? f / 10 : f);
  }
  // One unit costs 12500, two cost 15000 and three 25000, so a joined unknown pair is cheaper than
  // two single unknown units at 25000.
  if (tag == UNKNOWN_TAG) return length == 1 ? 12500 : length * 10000 - 5000;
  return 10000 / length;
}

// State k stands for the place before unit k, and a candidate becomes an arc from its start to the
// place after its end, labelled with a hundredth of its weight. A two-unit word at 0-1 without a
// frequency gives an arc from 0 to 2 with label 50.
fsobject* build_lattice_c_mdic(uint32_t count, int_array* cands, uint32_t positions, fsobject* lattice,
                               d_string* flags, const uint16_t* region, c_mdic* d) {
  if (!lattice) return nullptr;
  // The lattice is reused from region to region, so arcs of the previous one have to go first.
  lattice->clearFSO(lattice);
  for (uint32_t s = 0; s <= positions; s++) lattice->addState(lattice);
  for (uint32_t i = 0; i < count; i++) {
    seg_candidate c = get_seg_candidate(cands, i);
    uint32_t flag = flags ? (uint8_t)get_char_d_string(flags, i) : 0;
    uint32_t label = candidate_weight_c_mdic(c.start, c.end, c.tag, flag, region, d) / 100;
    if (c.end + 1 <= positions) lattice->addTrans(lattice, c.start, &label, c.end + 1);
  }
  // Only the last place is final, which forces a path to cover the whole region.
  lattice->setStateType(lattice, positions, 5);
  return lattice;
}

// Fills ends and tags and returns the number of tokens, 0 for an empty text, a null argument or no
// memory. An entry of ends is the place after its token and so also the start of the next one.
uint32_t segment_c_mdic(int_array* ends, int_array* tags, const uint16_t* text, c_mdic* d, cjk_seg_workspace* w) {
  if (!ends || !tags || !text || !d || !w) return 0;
  const uint32_t count = find_candidates_c_mdic(w->candidates, text, d, w->flags);
  if (count == 0) return 0;
  uint32_t m = 0;
  for (uint32_t k = 0; k < count; k++) {
    uint32_t e = get_seg_candidate(w->candidates, k).end;
    if (e > m) m = e;
  }
  // The arrays belong to the workspace and still hold the counts of the previous text, hence the
  // zeroing.
  if (!zero_seg_array(w->coverage, m + 10) || !zero_seg_array(w->starts, m + 10) || !zero_seg_array(w->furthest, m + 10)) return 0;
  int32_t* coverage = w->coverage->items;
  int32_t* starts = w->starts->items;
  int32_t* furthest = w->furthest->items;
  for (uint32_t k = 0; k < count; k++) {
    seg_candidate c = get_seg_candidate(w->candidates, k);
    starts[c.start]++;
    if ((int32_t)(c.end + 1) > furthest[c.start]) furthest[c.start] = (int32_t)(c.end + 1);
    // Coverage counts the candidates that reach unit p from an earlier start. Where it is 0, no
    // candidate crosses the place before p and a region can end there.
    for (uint32_t p = c.start + 1; p <= c.end; p++) coverage[p]++;
  }
  fsobject* lattice = w->lattice;
  bool temporary = false;
  seg_token_out out{ends, tags, 0, true};
  uint32_t cursor = 0;
  for (uint32_t I = 0; I <= m && out.ok;) {
    uint32_t J = I + 1;
    bool ambiguous = false;
    while (J <= m && coverage[J] > 0) {
      // A second candidate touching unit J means there is more than one way to cut. In 中国 unit 1
      // is covered by 中国 and started by 国, which makes 2.
      if (coverage[J] + starts[J] >= 2) ambiguous = true;
      J++;
    }
    while (cursor < count && get_seg_candidate(w->candidates, cursor).start < I) cursor++;
    if (!ambiguous) {
      out.add(J, tag_of_seg_candidates(w->candidates, cursor, count, I, QB_ABSENT, true));
    } else if ((uint32_t)furthest[I] == J) {
      out.add(J, tag_of_seg_candidates(w->candidates, cursor, count, I, J - 1, true));
    } else {
      // The region's candidates, relative to I, and its text.
      uint32_t rc = 0, b = 0;
      // Candidates and text are both shifted to start at 0, because the weights look words up by
      // their place in the region text.
      bool ok = set_n_d_ustring(w->region_text, text + I, J - I) != 0;
      clear_d_string(w->region_flags);
      for (uint32_t k = cursor; ok && k < count; k++) {
        seg_candidate c = get_seg_candidate(w->candidates, k);
        // Starts never decrease, so the first candidate at or beyond J ends the region's share of
        // the list.
        if (c.start >= J) break;
        ok = set_seg_candidate(w->region_candidates, rc, c.start - I, c.end - I, c.length, c.tag) &&
             set_char_d_string(w->region_flags, rc, get_char_d_string(w->flags, k));
        rc++;
        if (c.end - I + 1 > b) b = c.end - I + 1;
      }
      if (!lattice && ok) {
        // Used when the workspace has no lattice. It then serves the remaining regions of this
        // call and is released at the end.
        lattice = new_lattice_fso();
        temporary = lattice != nullptr;
      }
      uint32_t n = 0;
      if (ok && lattice) {
        // For 中国人民 without frequencies, 中国 and 人民 cost 50 + 50 = 100, while 中国人 and 民 cost 33 +
        // 100 = 133, so the text is cut in the middle.
        build_lattice_c_mdic(rc, w->region_candidates, b, lattice, w->region_flags, w->region_text->units, d);
        n = shortest_path_fso(w->path, nullptr, 0, lattice);
      }
      if (n == 0) {
        // No path: the region is one token, tagged as its first candidate.
        out.add(J, get_seg_candidate(w->region_candidates, 0).tag);
      } else {
        uint32_t from = 0;
        for (uint32_t k = 0; k < n && out.ok; k++) {
          // The path lists the places reached, without the starting 0. A path of 2, 4 in a region
          // at I = 10 gives the ends 12 and 14.
          uint32_t to = (uint32_t)w->path->items[k];
          out.add(I + to, tag_of_seg_candidates(w->region_candidates, 0, rc, from, to - 1, false));
          from = to;
        }
      }
    }
    I = J;
  }
  if (temporary) release_fso_for_owner(lattice, 0);
  return out.n;
}

// Writes the readable tag: a fixed name for the two special tags, otherwise the info at index tag
// - 2. Tags without an info there give "UNKN".
void tag_name_c_mdic(d_ustring* out, const uint16_t*, uint32_t tag, c_mdic* d) {
  clear_d_ustring(out);
  const char* fixed = tag == ASCII_RUN_TAG ? "ASCII" : tag == UNKNOWN_TAG ? "UNKNOWN" : nullptr;
  if (!fixed && (tag < 2 || !d || tag - 2 >= d->info_count || !d->infos[tag - 2])) fixed = "UNKN";
  if (fixed) {
    append_chars_d_ustring(out, fixed);
    return;
  }
  const d_ustring* info = d->infos[tag - 2];
  const uint16_t* u = info->units;
  uint32_t p = 0, n = info->length;
  // Each round handles one part up to a comma: leading digits are dropped, the text up to a line
  // feed is kept, and the rest of the part is skipped. "12n,3v" becomes "n v". A round either
  // steps over a comma or leaves the loop.
  while (p < n) {
    if (u[p] == 0x000A) p++;
    while (p < n && u[p] >= '0' && u[p] <= '9') p++;
    while (p < n && u[p] != ',' && u[p] != 0x000A && u[p] != 0) append_char_d_ustring(out, u[p++]);
    while (p < n && u[p] != ',' && u[p] != 0) p++;
    if (p >= n || u[p] != ',') break;
    append_char_d_ustring(out, ' ');
    p++;
  }
}

// ---- the lattice kind's states

c_mdic_seg_state* new_c_mdic_seg_state(void) {
  c_mdic_seg_state* s = (c_mdic_seg_state*)alloc_zeroed_mem(sizeof(c_mdic_seg_state));
  if (!s) return nullptr;
  s->ends = new_int_array(10000);
  s->tags = new_int_array(10000);
  s->run = new_d_string(1000);
  s->workspace = new_cjk_seg_workspace();
  // The block was zeroed, so the release can tell the parts that were made from those that were
  // not.
  if (!s->ends || !s->tags || !s->run || !s->workspace) {
    release_c_mdic_seg_state(s, 0);
    return nullptr;
  }
  return s;
}

// The arrays, the workspace and the sub-tokenizer's state stay in place for reuse; only the
// positions and counts go back to 0.
void reset_c_mdic_seg_state(c_mdic_seg_state* s) {
  s->in_run = 0;
  s->current = 0;
  s->run_start = 0;
  s->run_end = 0;
  s->run_length = 0;
  s->token_count = 0;
}

void release_c_mdic_seg_state(c_mdic_seg_state* s, uint32_t owner) {
  // A call with another owner than the recorded one does nothing, not even to the reference count.
  if (!s || owner != s->owner) return;
  if (s->ref_count > 1) {
    s->ref_count--;
    return;
  }
  free_array(s->ends);
  free_array(s->tags);
  free_d_string(s->run);
  // The sub-tokenizer is the dictionary's: the state only gives its state back.
  if (s->sub_state && s->sub_tokenizer && s->sub_tokenizer->free_state)
    s->sub_tokenizer->free_state(s->sub_tokenizer, s->sub_state, owner);
  release_cjk_seg_workspace(s->workspace, owner);
  free_mem(s);
}

void copy_c_mdic_seg_state(c_mdic_seg_state* to, c_mdic_seg_state* from) {
  if (!to || !from) return;
  uint32_t n = from->token_count;
  // Both arrays are made large enough before anything is copied, so a failure leaves the target's
  // count and position as they were.
  if (!reserve_int_array(to->ends, n) || !reserve_int_array(to->tags, n)) return;
  for (uint32_t k = 0; k < n; k++) {
    to->ends->items[k] = from->ends->items[k];
    to->tags->items[k] = from->tags->items[k];
  }
  to->token_count = n;
  to->current = from->current;
  // The sub-tokenizer's state is not copied, so the copy cannot go on inside a run; its next token
  // comes from the segment after the current one.
  to->in_run = 0;
}

u_tkzo_state* new_state_c_mdic(u_tokenizer_o*) {
  u_tkzo_state* state = new_u_tkzo_state();
  if (!state) return nullptr;
  c_mdic_seg_state* ext = new_c_mdic_seg_state();
  if (!ext) {
    release_u_tkzo_state(state, 0);
    return nullptr;
  }
  state->kind_ext = ext;
  return state;
}

void free_state_c_mdic(u_tokenizer_o*, u_tkzo_state* state, uint32_t owner) {
  if (!state) return;
  // The extension goes with the state's last reference.
  if (state->ref_count <= 1) release_c_mdic_seg_state((c_mdic_seg_state*)state->kind_ext, owner);
  // Has to come last, as the extension is read from the state above.
  release_u_tkzo_state(state, owner);
}

void copy_state_c_mdic(u_tokenizer_o*, u_tkzo_state* to, u_tkzo_state* from) {
  copy_c_mdic_seg_state((c_mdic_seg_state*)to->kind_ext, (c_mdic_seg_state*)from->kind_ext);
  copy_u_tkzo_state(to, from);
}

// ---- the lattice kind's tokens

namespace {

void set_units(d_ustring* out, const uint16_t* units, uint32_t n) { set_n_d_ustring(out, units, n); }

// The sub-token's bytes, one unit each.
void set_bytes(d_ustring* out, const d_string* bytes) {
  clear_d_ustring(out);
  // The cast keeps a byte such as 0xE9 as unit 0x00E9; a signed char would widen to 0xFFE9.
  for (uint64_t k = 0; k < bytes->len; k++) append_char_d_ustring(out, (uint8_t)bytes->buf[k]);
}

// Remembers which segment the token came from, for the next call to go on from, and makes the
// UTF-8 copies when the state was started through the UTF-8 entry point.
u_tkzo_state* finish(u_tkzo_state* state, c_mdic_seg_state* ext, uint32_t i) {
  ext->current = i;
  if (state->utf8_flag) {
    utf16_to_utf8_d_string(state->utf8_token, state->token_text->units);
    utf16_to_utf8_d_string(state->utf8_tag, state->tag_text->units);
    utf16_to_utf8_d_string(state->utf8_extra, state->extra_text->units);
  }
  return state;
}

void set_sub_token(u_tkzo_state* state, c_mdic_seg_state* ext) {
  // The sub-tokenizer counts from the start of the run. With a run at 5, its token 0-2 becomes 5-7
  // with length 3.
  state->start = ext->run_start + ext->sub_state->start;
  state->end = ext->run_start + ext->sub_state->end;
  state->length = state->end - state->start + 1;
  set_bytes(state->token_text, ext->sub_state->text);
  clear_d_ustring(state->tag_text);
  append_chars_d_ustring(state->tag_text, "ASCII");
}

// The state's sub-state of the dictionary's sub-tokenizer, made on first use.
bool sub_state_ready(c_mdic_seg_state* ext, tokenizer_o* sub) {
  if (ext->sub_state && ext->sub_tokenizer == sub) return true;
  // The old state goes back to the tokenizer that made it, so this has to happen before
  // sub_tokenizer is replaced.
  if (ext->sub_state && ext->sub_tokenizer && ext->sub_tokenizer->free_state)
    ext->sub_tokenizer->free_state(ext->sub_tokenizer, ext->sub_state, ext->owner);
  ext->sub_state = nullptr;
  ext->sub_tokenizer = sub;
  ext->sub_state = sub->new_state ? sub->new_state(sub) : nullptr;
  return ext->sub_state != nullptr;
}

// Hands out the first token found from segment i on, or null when the segments are used up. The
// loop goes round again only for a run in which the sub-tokenizer finds no token.
u_tkzo_state* produce(u_tokenizer_o* t, u_tkzo_state* state, const uint16_t* text, uint32_t i) {
  c_mdic* d = (c_mdic*)t->data;
  c_mdic_seg_state* ext = (c_mdic_seg_state*)state->kind_ext;
  const int32_t* ends = ext->ends->items;
  const int32_t* tags = ext->tags->items;
  for (; i < ext->token_count; i++) {
    uint32_t start = i == 0 ? 0 : (uint32_t)ends[i - 1];
    uint32_t end = (uint32_t)ends[i] - 1;
    uint32_t tag = (uint32_t)tags[i];
    // Without a sub-tokenizer, or without a state for it, the run falls through and comes out
    // whole, tagged "ASCII".
    if (tag == ASCII_RUN_TAG && d->sub_tokenizer && sub_state_ready(ext, d->sub_tokenizer)) {
      ext->run_start = start;
      ext->run_end = end;
      ext->run_length = end - start + 1;
      clear_d_string(ext->run);
      // The units of a run are below 256, so one byte holds them without loss. The run is kept in
      // the state because next_token_c_mdic reads it again.
      for (uint32_t p = start; p <= end; p++) append_char_d_string(ext->run, (char)(text[p] & 0xFF));
      if (!first_token_tokenizer_o(d->sub_tokenizer, ext->sub_state, ext->run->buf)) {
        ext->in_run = 0;
        continue;
      }
      ext->in_run = 1;
      set_sub_token(state, ext);
      return finish(state, ext, i);
    }
    state->start = start;
    state->end = end;
    state->length = end - start + 1;
    set_units(state->token_text, text + start, state->length);
    tag_name_c_mdic(state->tag_text, state->token_text->units, tag, d);
    // Extra information is looked up only for tokens of four units or more. The flag tells the
    // caller that extra_text belongs to this token, which is why both token calls clear it first.
    if (state->length >= 4 && d->extra &&
        get_info_classifier_holder(state->extra_text, state->token_text->units, 0, d->extra))
      state->extra_flag = 1;
    return finish(state, ext, i);
  }
  return nullptr;
}

bool lattice_ready(u_tokenizer_o* t, u_tkzo_state* state) {
  // Compares the tokenizer's own first-token function, so that a greedy tokenizer, which works
  // without the segmentation extension, is turned away.
  if (!t || !t->data || t->first_token != first_token_c_mdic) return false;
  if (state && state->kind_ext) return true;
  // Said, since a caller would otherwise take the missing tokens for an empty text.
  REPORT_ERROR(ERR_WARNING, "No state for the Chinese tokenizer: make one with its new state operation");
  return false;
}

}  // namespace

// Segments the whole text at once and returns its first token. The text has to stay unchanged
// until the last token, because produce copies the words out of it.
u_tkzo_state* first_token_c_mdic(u_tokenizer_o* t, u_tkzo_state* state, const uint16_t* text) {
  if (!lattice_ready(t, state) || !text) return nullptr;
  c_mdic_seg_state* ext = (c_mdic_seg_state*)state->kind_ext;
  reset_c_mdic_seg_state(ext);
  state->extra_flag = 0;
  ext->token_count = segment_c_mdic(ext->ends, ext->tags, text, (c_mdic*)t->data, ext->workspace);
  return produce(t, state, text, 0);
}

u_tkzo_state* next_token_c_mdic(u_tokenizer_o* t, u_tkzo_state* state, const uint16_t* text) {
  if (!lattice_ready(t, state) || !text) return nullptr;
  c_mdic_seg_state* ext = (c_mdic_seg_state*)state->kind_ext;
  state->extra_flag = 0;
  // Inside a run the current segment may still have tokens, so the index moves on only when no run
  // is open.
  uint32_t i = ext->current + (ext->in_run ? 0 : 1);
  if (i >= ext->token_count) return nullptr;
  if (ext->in_run) {
    if (next_token_tokenizer_o(ext->sub_tokenizer, ext->sub_state, ext->run->buf)) {
      set_sub_token(state, ext);
      return finish(state, ext, i);
    }
    // The run is used up; clearing the flag before going on keeps a later call from asking the
    // sub-tokenizer again.
    ext->in_run = 0;
    i++;
  }
  return produce(t, state, text, i);
}

u_tkzo_state* first_token_utf8_c_mdic(u_tokenizer_o* t, u_tkzo_state* state, const char* text) {
  if (!lattice_ready(t, state) || t->kind != C_MDIC_KIND || !text) return nullptr;
  if (!state->utf16_input) {
    // The length in bytes is enough room for the units, since no UTF-8 character takes more 16-bit
    // units than bytes. It is capped to fit the 32-bit size.
    uint64_t n = strlen(text) + 10;
    state->utf16_input = new_d_ustring((uint32_t)(n < 0xFFFFFFF0u ? n : 0xFFFFFFF0u));
    state->pos_map = new_int_array((uint32_t)(n < 0xFFFFFFF0u ? n : 0xFFFFFFF0u));
    state->utf8_token = new_d_string(100);
    state->utf8_tag = new_d_string(100);
    state->utf8_extra = new_d_string(100);
    if (!state->utf16_input || !state->pos_map || !state->utf8_token || !state->utf8_tag || !state->utf8_extra) {
      // Kept together or not at all: the state's release frees what is there.
      free_d_ustring(state->utf16_input);
      free_array(state->pos_map);
      free_d_string(state->utf8_token);
      free_d_string(state->utf8_tag);
      free_d_string(state->utf8_extra);
      state->utf16_input = nullptr;
      state->pos_map = nullptr;
      state->utf8_token = state->utf8_tag = state->utf8_extra = nullptr;
      return nullptr;
    }
  }
  // Has to be set before the first token is made, as finish reads it to decide on the UTF-8
  // copies.
  state->utf8_flag = 1;
  utf8_to_d_ustring_with_pos(state->utf16_input, state->pos_map, text);
  return first_token_c_mdic(t, state, state->utf16_input->units);
}

// The text argument is ignored: the units converted by the first call are kept in the state, so
// that call has to come before this one.
u_tkzo_state* next_token_utf8_c_mdic(u_tokenizer_o* t, u_tkzo_state* state, const char*) {
  if (!lattice_ready(t, state) || t->kind != C_MDIC_KIND || !state->utf16_input) return nullptr;
  return next_token_c_mdic(t, state, state->utf16_input->units);
}

// ---- the greedy kind

u_tkzo_state* next_token_greedy_c_mdic(u_tkzo_state* state, c_mdic* d, const uint16_t* text) {
  if (!state || !d || !text) return nullptr;
  uint32_t p = state->cursor;
  const uint32_t start = p;
  while (text[p] && text[p] < 256 && !is_ascii_alnum(text[p])) p++;
  if (!text[p]) {
    // The cursor stays at the terminator, so further calls return null as well.
    state->cursor = p;
    return nullptr;
  }
  uint32_t length = 0;
  clear_d_ustring(state->tag_text);
  if (is_ascii_alnum(text[p])) {
    while (is_ascii_alnum(text[p + length])) length++;
  } else {
    uint32_t number = 0;
    length = longest_word_c_mdic(text + p, d, &number);
    // No word starts here: a single unit becomes a token with an empty tag, which also makes sure
    // that the cursor moves on.
    if (length == 0) {
      length = 1;
    } else if (number >= 2 && number - 2 < d->info_count && d->infos[number - 2]) {
      // The info is copied as it stands, so the tag reads "12n,3v" here and not the "n v" of
      // tag_name_c_mdic.
      set_n_d_ustring(state->tag_text, d->infos[number - 2]->units, d->infos[number - 2]->length);
    }
  }
  set_n_d_ustring(state->token_text, text + p, length);
  state->start = start;
  state->end = p + length - 1;
  state->cursor = p + length;
  state->counter++;
  state->counter2++;
  return state;
}

u_tkzo_state* first_token_greedy_c_mdic(u_tokenizer_o* t, u_tkzo_state* state, const uint16_t* text) {
  if (!t) return nullptr;
  if (!state) {
    REPORT_ERROR(ERR_WARNING, "No state for the Chinese tokenizer: make one with its new state operation");
    return nullptr;
  }
  // Every text starts at its first unit, whatever the state met before.
  state->cursor = 0;
  state->counter = 0;
  state->counter2 = 0;
  return next_token_greedy_c_mdic(state, (c_mdic*)t->data, text);
}

u_tkzo_state* next_token_greedy_slot_c_mdic(u_tokenizer_o* t, u_tkzo_state* state, const uint16_t* text) {
  if (!t || !state) return nullptr;
  return next_token_greedy_c_mdic(state, (c_mdic*)t->data, text);
}
