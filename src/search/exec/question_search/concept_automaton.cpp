/*
 * Builds the three-band automata that a question is matched against the index with, from a listed
 * text, from slots of exemplars or from a pattern table. Each builder takes the automaton in the
 * holder's first slot, emptied or newly made, resolves words to index ids without adding any, and
 * then lays down states and transitions labelled with term, weight bits and mark. The any-term
 * label sits in the automaton's props from its creation, and the exemplar builder reads it back
 * for its wildcard transitions. The pattern-table builder alone also uses the second slot, and
 * swaps the two when it finishes.
 */
#include "search/exec/question_search/concept_automaton.h"

#include <stdlib.h>
#include <string.h>

#include "search/index/alphabet/qix_alph.h"
#include "search/index/core/print_error_qix.h"
#include "search/index/context/query_context.h"
#include "containers/alphabet/alph_o.h"
#include "automata/alp_int/alp_num.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fso_edit.h"
#include "automata/fsobject/fso_minimize.h"
#include "automata/fsobject/fso_prune.h"
#include "automata/fsobject/fsobject.h"
#include "search/qa/transform/transformation.h"
#include "base/array/array_2d.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/bitset/d_strings_2d.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"

namespace {

// Serves both as the lookup's answer for an unknown word and as the label left on a transition
// that must match nothing.
constexpr uint32_t NONE = 100000000;
// Closes the flat list of label triples handed to add_path_fso.
constexpr uint32_t END = 100000001;
// Labels the pattern-table builder gives words the index lacks while their
// substitutions are found; they become NONE before the build ends.
constexpr uint32_t PROVISIONAL = 200000000;

// Labels are plain 32-bit integers, so the float's bits are copied, not converted: 1.0f becomes
// 0x3F800000, not 1.
uint32_t float_bits(float f) {
  uint32_t b;
  memcpy(&b, &f, sizeof b);
  return b;
}

scratch_pool* pool_of(qix_query_context* c) { return c ? c->scratch : nullptr; }

// The id of text in a, never added; marker terms (concept names) keep their
// case, words are folded as the index folds them.
uint32_t find_term(qix_alph* a, const char* text, qix_query_context* c) {
  d_string* copy = new_copy_d_string(text);
  // Running out of memory looks the same to the caller as a word the index lacks.
  if (!copy) return NONE;
  uint32_t id = lookup_term_qix_alph(a, copy->buf, 0, is_marker_term_qix(text) ? 0 : 1, 0, pool_of(c));
  free_d_string(copy);
  return id;
}

// The holder's concept automaton, emptied, or a new one; null after a report.
fsobject* fresh_automaton(transformation_holder* h, qix_alph* a) {
  fsobject* f = h->automata[0];
  if (f) {
    f->clearFSO(f);
    return f;
  }
  f = new_concept_automaton_qix(a);
  h->automata[0] = f;
  return f;
}

// The label array follows the band order of new_concept_automaton_qix: term id, weight bits, mark.
void add_trans(fsobject* f, uint32_t from, uint32_t term, float weight, uint32_t mark, uint32_t to) {
  uint32_t l[3] = {term, float_bits(weight), mark};
  f->addTrans(f, from, l, to);
}

// Reads a decimal integer at *p (optional '-'); 0 when no digit is there.
uint32_t read_int(const char** p, int64_t* out) {
  // Works on a local pointer, so a failed read leaves both *p and *out as they were.
  const char* s = *p;
  int64_t sign = 1, v = 0;
  if (*s == '-') sign = -1, s++;
  if (*s < '0' || *s > '9') return 0;
  while (*s >= '0' && *s <= '9') {
    // Stops accumulating once v reaches 2^32, which keeps it far from int64 overflow while the
    // remaining digits are still consumed. "99999999999" therefore reads as 9999999999, still too
    // large to pass as a state count or target.
    if (v < 0x100000000LL) v = v * 10 + (*s - '0');
    s++;
  }
  *out = sign * v;
  *p = s;
  return 1;
}

// Advances *p past word only on a full match; otherwise *p stays put, so optional parts can be
// tried and ignored.
uint32_t skip(const char** p, const char* word) {
  size_t n = strlen(word);
  if (strncmp(*p, word, n)) return 0;
  *p += n;
  return 1;
}

}  // namespace

fsobject* new_concept_automaton_qix(qix_alph* a) {
  // The new object holds the alphabets it is given; the integer band's
  // always comes fresh.
  alph_o* bands[3] = {wrap_qix_alph(a), new_alph_o_float(), nullptr};
  fsobject* f = bands[0] && bands[1] ? new_fso_from_alphs(3, bands, 1) : nullptr;
  if (!f) {
    for (uint32_t i = 0; i < 2; i++)
      if (bands[i]) bands[i]->release(bands[i], 0);
    report_error_text(ERR_MEMORY, "out of memory");
    return nullptr;
  }
  d_string* any = new_copy_d_string("?");
  uint32_t id = any ? lookup_term_qix_alph(a, any->buf, 0, 0, 0, nullptr) : NONE;
  free_d_string(any);
  fso_props* props = f->props(f);
  // The fallback differs from NONE, so a wildcard transition is never confused with one whose word
  // the index lacks.
  if (props && props->defaults) props->defaults[0] = id == NONE ? QIX_ANY_TERM : id;
  return f;
}

uint32_t any_term_label_qix(fsobject* fso) {
  fso_props* props = fso ? fso->props(fso) : nullptr;
  return props && props->defaults ? props->defaults[0] : NONE;
}

uint32_t build_fso_from_text_qix(transformation_holder* h, qix_alph* a, const char* text, qix_query_context* c) {
  if (!h || !a || !text) return 0;
  fsobject* f = fresh_automaton(h, a);
  if (!f) return 0;
  const char* p = text;
  int64_t count = 0;
  if (!skip(&p, "FSO[") || !skip(&p, "NB_STATES=") || !read_int(&p, &count) || !skip(&p, ";")) return 0;
  // Every listed state takes more than one byte of the text: a count beyond
  // it is a corrupt text, not a reason to allocate.
  if (count < 0 || (uint64_t)count > strlen(text)) return 0;
  // All states exist before any transition is read, because a transition may point forward to a
  // state listed later.
  for (int64_t i = 0; i < count; i++) f->addState(f);
  d_string* term = new_d_string(32);
  if (!term) return 0;
  for (uint32_t state = 0; state < (uint32_t)count && skip(&p, "(STATE="); state++) {
    // The written state number is parsed but not used: the n-th entry describes state n whatever
    // number it carries.
    int64_t ignored = 0, type = 0;
    if (!read_int(&p, &ignored) || !skip(&p, ",") || !skip(&p, "TYPE=") || !read_int(&p, &type)) break;
    // The answer templates write the state part closed, "(STATE=s,TYPE=t):".
    skip(&p, ")");
    if (!skip(&p, ":")) break;
    if (type) f->setStateType(f, state, (uint32_t)type);
    uint32_t ok = 1;
    while (ok && *p && *p != ']' && *p != '(') {
      // Two characters of the transition, then its term up to '"', the quote
      // and one separator.
      if (!p[1]) break;
      p += 2;
      const char* close = strchr(p, '"');
      // Requiring a character after the quote keeps close + 2 within the text, at most on its
      // terminator.
      if (!close || !close[1]) {
        ok = 0;
        break;
      }
      set_n_d_string(term, p, (uint64_t)(close - p));
      p = close + 2;
      int64_t weight = 0, mark = 0, target = 0;
      // The target is checked while still a signed 64-bit value, so a negative or oversized number
      // cannot wrap into a valid state when cast.
      if (!read_int(&p, &weight) || !skip(&p, ":") || !read_int(&p, &mark) || !skip(&p, "->") ||
          !read_int(&p, &target) || !skip(&p, ";") || target < 0 || target >= count) {
        ok = 0;
        break;
      }
      uint32_t id = term->len == strlen(term->buf) ? find_term(a, term->buf, c) : NONE;
      if (id != NONE) add_trans(f, state, id, weight ? 10000.0f : 0.0f, mark ? 1 : 0, (uint32_t)target);
    }
    if (!ok) break;
  }
  free_d_string(term);
  return 0;
}

uint32_t build_fso_from_exemplars_qix(transformation_holder* h, qix_alph* a, const parsed_transformation* p,
                                      qix_query_context* c) {
  if (!h || !a || !p) return 0;
  fsobject* f = fresh_automaton(h, a);
  if (!f) return 0;
  // Runs in two passes. The first resolves every slot and finds the last concept slot, and the
  // second needs that position to decide which states loop and which are final. For <born>,
  // <PERSON_>, (<in>|<zzz>) with zzz unknown, ids holds born, PERSON_, in; starts becomes 0, 1, 2,
  // 3; concepts is 0, 1, 0; and the last concept slot is 1.
  uint32_t slots = p->position_count > 0 ? (uint32_t)p->position_count : 0;
  int_array* ids = new_int_array(16);       // found exemplars, slot after slot
  int_array* starts = new_int_array(16);    // slot -> first entry in ids
  int_array* concepts = new_int_array(16);   // slot -> 1 when its exemplars are concepts
  uint32_t ok = ids && starts && concepts, n = 0;
  int32_t last_concept_slot = -1;
  for (uint32_t s = 0; ok && s < slots; s++) {
    set_int_array(starts, s, (int32_t)n);
    uint32_t alternatives = (uint32_t)get_int_array(p->alternative_counts, s);
    // Stays -1 until an exemplar is found, then fixes the type that the slot's other found
    // exemplars must share. Unknown alternatives are skipped, and only a slot with none left
    // fails.
    int32_t type = -1;
    const char* first = nullptr;
    for (uint32_t j = 0; j < alternatives; j++) {
      const char* name = get_d_strings_2d(p->names, s, j);
      if (!name) continue;
      uint32_t id = find_term(a, name, c);
      if (id == NONE) continue;
      // The index tells concept terms by their marker form.
      int32_t t = is_marker_term_qix(name) ? 1 : 0;
      if (type < 0) {
        type = t;
        first = name;
      } else if (t != type) {
        print_error_qix("Inconsistent term types: %s %d\n", name, type);
        ok = 0;
        break;
      }
      if (!set_int_array(ids, n++, (int32_t)id)) ok = 0;
    }
    (void)first;
    if (!ok) break;
    if (type < 0) {
      const char* name = alternatives ? get_d_strings_2d(p->names, s, 0) : nullptr;
      print_error_qix("No exemplars of term found: %s\n", name ? name : "");
      ok = 0;
      break;
    }
    set_int_array(concepts, s, type);
    if (type == 1) last_concept_slot = (int32_t)s;
  }
  if (ok && last_concept_slot < 0) {
    print_error_qix("No concept found\n");
    ok = 0;
  }
  if (ok) {
    // The extra entry lets the last slot read its end from starts[s + 1] like the others.
    set_int_array(starts, slots, (int32_t)n);
    uint32_t any = any_term_label_qix(f);
    f->addState(f);
    // A slot is entered from every state between frontier and last, so context slots can be
    // skipped but concept slots cannot. In the example above PERSON_ leaves both state 0 and state
    // 1 (after born); frontier then moves to 2, so in leaves only states 2 and 3.
    uint32_t frontier = 0;  // first state of the most recent concept slot
    for (uint32_t s = 0; s < slots; s++) {
      // Taken before the slot adds states, so alternatives of one slot stand side by side and
      // never follow each other.
      uint32_t last = f->nb_states - 1;
      uint32_t from = (uint32_t)get_int_array(starts, s), to = (uint32_t)get_int_array(starts, s + 1);
      uint32_t is_concept = (uint32_t)get_int_array(concepts, s);
      uint32_t first_new = f->nb_states;
      for (uint32_t e = from; e < to; e++) {
        uint32_t state = f->addState(f) - 1;
        for (uint32_t q = frontier; q <= last; q++)
          add_trans(f, q, (uint32_t)get_int_array(ids, e), 1.0f, is_concept, state);
        // Before the last concept the state loops on any term, allowing words in between. From
        // that concept on states are final, so the wildcard leads to a separate non-final gap
        // state: trailing words do not count as a match unless a later slot's exemplar follows.
        if ((int32_t)s < last_concept_slot) {
          add_trans(f, state, any, 0.0f, 0, state);
        } else {
          f->setStateType(f, state, 5);
          if (s + 1 < slots) {
            uint32_t gap = f->addState(f) - 1;
            add_trans(f, state, any, 0.0f, 0, gap);
            add_trans(f, gap, any, 0.0f, 0, gap);
          }
        }
      }
      if (is_concept) frontier = first_new;
    }
  }
  free_array(ids);
  free_array(starts);
  free_array(concepts);
  return ok;
}

uint32_t build_fso_from_pattern_table_qix(transformation_holder* h, qix_alph* a, const parsed_transformation* p,
                                          qix_query_context* c) {
  if (!h || !a || !p) return 0;
  fsobject* f = fresh_automaton(h, a);
  if (!f) return 0;
  d_strings* absent = new_d_strings(16);       // words the index lacks, by provisional label
  d_strings* alternatives = new_d_strings(16);
  int_array* path = new_int_array(64);
  uint32_t ok = absent && alternatives && path;
  if (ok) f->addState(f);
  for (int32_t r = 0; ok && r < p->row_count; r++) {
    uint32_t length = (uint32_t)get_int_array(p->row_lengths, (uint32_t)r), n = 0;
    for (uint32_t w = 0; ok && w < length; w++) {
      const char* word = get_d_strings_2d(p->words, (uint32_t)r, w);
      if (!word) word = "";
      uint32_t id = find_term(a, word, c);
      if (id == NONE) {
        // The offset from PROVISIONAL is the word's index in absent, so the label must be computed
        // before the append. The first absent word gets 200000000, the next 200000001.
        id = PROVISIONAL + absent->count;
        if (append_d_strings(absent, word) == NONE) ok = 0;
      }
      uint32_t marked = get_int_array_2d(p->presence, (uint32_t)r, w) != 0;
      int32_t number = get_int_array_2d(p->numbers, (uint32_t)r, w);
      ok = ok && set_int_array(path, n++, (int32_t)id) &&
           set_int_array(path, n++, (int32_t)float_bits(marked ? 10000.0f : 0.0f)) &&
           set_int_array(path, n++, number);
    }
    // Each word contributes three entries, so END falls where the next term would stand. A row
    // without words adds no path.
    if (ok && set_int_array(path, n, (int32_t)END) && n)
      add_path_fso(f, 0, (const uint32_t*)path->items, 5);
  }
  // Each word that a substitution block widens gets its alternatives beside it.
  d_string* text = new_d_string(32);
  fso_iter* it = f->getTransX(f);
  if (!text || !it) ok = 0;
  uint32_t states = f->nb_states;
  for (uint32_t s = 0; ok && s < states; s++) {
    uint32_t added = 0;
    int_array* extra = path;  // reused: (term, weight, mark, target) per new transition
    // New transitions are gathered first and added after the walk, so the state's transitions do
    // not change under the iterator and added alternatives are not widened in turn.
    for (fso_iter* t = f->firstTransX(f, it, s); t; t = f->nextTransX(f, t)) {
      uint32_t l[3];
      f->labelsX(f, l, t);
      // The provisional label is the only link back to an absent word's text, which is why
      // relabelling to NONE waits until the state's substitutions are found. A placeholder such as
      // <V:be> is typically absent itself, yet its alternatives is and was can be in the index.
      const char* word = l[0] >= PROVISIONAL ? get_d_strings(nullptr, absent, l[0] - PROVISIONAL)
                                             : get_term_qix_alph(a, l[0]);
      if (!word) continue;
      uint32_t k = find_substitution_transformation(alternatives, word, p);
      for (uint32_t j = 0; j < k; j++) {
        uint32_t id = find_term(a, get_d_strings(nullptr, alternatives, j), c);
        if (id == NONE) continue;
        uint32_t base = added * 4;
        set_int_array(extra, base, (int32_t)id);
        // An alternative keeps the weight, mark and target of the transition it stands beside;
        // only the term differs.
        set_int_array(extra, base + 1, (int32_t)l[1]);
        set_int_array(extra, base + 2, (int32_t)l[2]);
        if (!set_int_array(extra, base + 3, (int32_t)f->arrStateX(f, t))) ok = 0;
        added++;
      }
    }
    for (uint32_t e = 0; ok && e < added; e++) {
      uint32_t l[3] = {(uint32_t)get_int_array(extra, e * 4), (uint32_t)get_int_array(extra, e * 4 + 1),
                       (uint32_t)get_int_array(extra, e * 4 + 2)};
      f->addTrans(f, s, l, (uint32_t)get_int_array(extra, e * 4 + 3));
    }
    // Words the index lacks match nothing.
    for (fso_iter* t = f->firstTransX(f, it, s); t; t = f->nextTransX(f, t))
      if (f->labelX(f, t, 0) >= PROVISIONAL && f->labelX(f, t, 0) != NONE) f->chgLabelX(f, t, 0, NONE);
  }
  if (it) f->freeTransX(f, it);
  free_d_string(text);
  if (ok) {
    gmnm_fso_buff(f, 0, nullptr, nullptr, nullptr);
    fsobject* pruned = h->automata[1] ? h->automata[1] : new_concept_automaton_qix(a);
    // Stored in the holder at once, so the work automaton stays owned even if allocating marks
    // fails.
    if (pruned) h->automata[1] = pruned;
    // Sized after minimization, which can change the number of states.
    int_array* marks = new_int_array(f->nb_states + 1);
    if (pruned && marks) {
      prune_fso_buff(pruned, f, marks, 0);
      // The pruned result moves to the first slot and the source becomes the work automaton for
      // the next build. A pointer to the first slot's automaton taken before this call must be
      // read again from the holder.
      h->automata[1] = f;
      h->automata[0] = pruned;
    } else {
      ok = 0;
    }
    free_array(marks);
  }
  if (absent) free_d_strings(absent, 0);
  if (alternatives) free_d_strings(alternatives, 0);
  free_array(path);
  return ok;
}
