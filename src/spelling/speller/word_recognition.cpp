// Word recognition: whether a word is correct for a thread speller bundle.
// The tests run from the cheapest and most certain source to the costliest;
// the first that succeeds decides. The caller's word is never written: case
// changed copies go to the speller's scratch string.
#include "spelling/speller/word_recognition.h"

#include <ctype.h>
#include <string.h>

#include "containers/hash/hash_string.h"
#include "automata/at_dir_13/at_dir_13.h"
#include "automata/at_l13/at_l13.h"
#include "automata/at_tab_l13/at_tab_l13.h"
#include "automata/fsobject/fso_edit.h"
#include "automata/fsobject/fsobject.h"
#include "spelling/cspeller/cspeller.h"
#include "spelling/speller/iter_slot.h"
#include "spelling/speller/speller.h"
#include "spelling/speller/speller_suggestions.h"
#include "spelling/speller/thread_speller.h"
#include "spelling/speller/user_dic.h"
#include "base/dstring/d_string.h"
#include "tokenizers/case/accentuated_char.h"

namespace {

// Without a context the limit is QB_ABSENT, which here serves as a very large number.
uint32_t node_budget(const speller* sp) { return sp->context ? sp->context->maxstates - 1 : QB_ABSENT; }

// The variant lists of b ("" for none): the first holds lower-case forms, the
// second a capital and its accented capitals.
const char* first_list(const accentuated_char* a, uint8_t b) { return a->to_lower && a->to_lower[b] ? a->to_lower[b] : ""; }
const char* second_list(const accentuated_char* a, uint8_t b) { return a->family && a->family[b] ? a->family[b] : ""; }

// The deterministic walk of the checking automaton.
uint32_t find_in_check(const char* word, const speller_core* c) {
  fsobject* f = c->check;
  const uint8_t* w = (const uint8_t*)word;
  // An empty word is decided by the type of the start state.
  if (!w[0]) return f->stateType(f, 0) != 0;
  // The table gives the state reached after the first byte, so the walk starts at the second:
  // "cat" looks up c here and then follows a and t.
  int32_t s = c->check_first[w[0]];
  if (s == (int32_t)QB_ABSENT || s < 0) return 0;
  // From here on, each way out has to give the iterator back to its slot.
  iter_slot slot;
  fso_iter* it = take_iter_slot(f, &slot);
  if (!it) return 0;
  uint32_t state = (uint32_t)s;
  for (const uint8_t* p = w + 1; *p; p++) {
    // One arc per byte is followed with no return to alternatives, so a missing arc settles that
    // the word is absent.
    fso_iter* t = f->firstTransLetX(f, it, state, *p, 0);
    if (!t) {
      give_iter_slot(f, &slot, it);
      return 0;
    }
    state = f->arrStateX(f, t);
  }
  give_iter_slot(f, &slot, it);
  return f->stateType(f, state) != 0;
}

// Pushes a node unless the budget is spent; false once it is.
bool push(speller_node_heap* h, uint32_t* pushed, uint32_t budget, uint32_t id, uint32_t state) {
  if (*pushed >= budget) return false;
  speller_search_node n = {};
  n.id = id;
  n.dict_state = state;
  push_speller_node_heap(h, &n);
  (*pushed)++;
  return true;
}

// The arrival states listed for byte b at position 1 (null when none).
const int32_t* arrivals_of(const speller_core* c, uint8_t b) {
  if (!c->first_letter || !c->arrivals) return nullptr;
  // Offset 0 stands for no list, so a real list has to start at 1 or later. Each list ends with
  // QB_ABSENT.
  int32_t start = c->first_letter[b];
  return start > 0 ? c->arrivals + start : nullptr;
}

uint32_t find_in_main(const char* word, speller* sp, speller_word_engine* engine) {
  speller_core* c = sp->core;
  fsobject* f = c->main;
  if (!f) return 0;
  uint32_t e = get_epsilon_fso(f, 0);
  if (f->resetDyn) f->resetDyn(f);
  speller_node_heap* h = &engine->heap;
  clear_speller_node_heap(h);
  uint32_t budget = node_budget(sp), pushed = 0;
  const uint8_t* w = (const uint8_t*)word;
  uint32_t len = (uint32_t)strlen(word);
  // With the table, the first letter is consumed before the search: if the list for c holds 12 and
  // 40, "cat" starts as nodes (1, 12) and (1, 40). An empty word then pushes nothing and is not
  // found. Without the table, the search starts at position 0 in state 0.
  if (c->first_letter) {
    const int32_t* a = len ? arrivals_of(c, w[0]) : nullptr;
    for (; a && *a != (int32_t)QB_ABSENT; a++)
      if (!push(h, &pushed, budget, 1, (uint32_t)*a)) break;
  } else {
    push(h, &pushed, budget, 0, 0);
  }
  iter_slot slot;
  fso_iter* it = take_iter_slot(f, &slot);
  uint32_t found = 0;
  speller_search_node n;
  // The budget is tested before each pop, so nodes still queued when it is spent are not examined.
  // With a budget of 3, the third push succeeds and the loop then ends.
  while (it && pushed < budget && pop_speller_node_heap(h, &n)) {
    uint32_t p = n.id;
    if (p == len) {
      if (f->stateType(f, n.dict_state) != 0) {
        found = 1;
        break;
      }
      continue;
    }
    bool room = true;
    for (fso_iter* t = f->firstTransX(f, it, n.dict_state); t && room; t = f->nextTransX(f, t)) {
      // A matching letter advances the position and an epsilon arc keeps it. The letter is
      // compared first, so an arc whose label equals both counts as the letter.
      uint32_t label = f->labelX(f, t, 0);
      if (label == w[p])
        room = push(h, &pushed, budget, p + 1, f->arrStateX(f, t));
      else if (label == e)
        room = push(h, &pushed, budget, p, f->arrStateX(f, t));
    }
  }
  give_iter_slot(f, &slot, it);
  return found;
}

void add_variant_steps(fsobject* in, uint32_t from, const char* list, uint32_t to) {
  // Each byte of the list becomes an arc of its own between the same two states; an empty list
  // adds no arc.
  for (const char* v = list; *v; v++) {
    uint32_t labels[3] = {(uint8_t)*v, 0, 0};
    in->addTrans(in, from, labels, to);
  }
}

// The variants automaton of the word; false when it cannot be built.
bool build_variants(fsobject* in, const uint8_t* w, uint32_t n, uint32_t mode, const accentuated_char* a) {
  // The engine's automaton is reused, so the previous word's variants are cleared first. The
  // numbers below rely on addState numbering states from 0 in the order of the calls.
  in->clearFSO(in);
  in->addState(in);
  // Mode 1 varies only the first letter and keeps the rest as written: a word of 3 letters gives
  // the chain 0 to 3, with both lists of the first letter between 0 and 1.
  if (mode == 1) {
    in->addState(in);
    add_variant_steps(in, 0, second_list(a, w[0]), 1);
    add_variant_steps(in, 0, first_list(a, w[0]), 1);
    for (uint32_t j = 1; j < n; j++) {
      in->addState(in);
      char one[2] = {(char)w[j], 0};
      add_variant_steps(in, j, one, j + 1);
    }
    in->setStateType(in, n, 1);
    return true;
  }
  // Otherwise there are two rows: odd states follow the second lists and even states the first
  // lists. For 3 letters the states are 0 to 6, and 5 and 6 are final.
  in->addState(in);
  in->addState(in);
  add_variant_steps(in, 0, second_list(a, w[0]), 1);
  add_variant_steps(in, 0, first_list(a, w[0]), 2);
  if (n >= 2) {
    in->addState(in);
    in->addState(in);
    add_variant_steps(in, 1, second_list(a, w[1]), 3);
    add_variant_steps(in, 2, first_list(a, w[1]), 4);
    // The only crossing between the rows is after the first letter, which allows a capital
    // followed by lower-case letters. Capitals further on need the odd row from the start.
    add_variant_steps(in, 1, first_list(a, w[1]), 4);
  }
  // A letter whose list is empty breaks that row at its position, so no variant passes through it
  // there.
  for (uint32_t d = 2; d < n; d++) {
    in->addState(in);
    in->addState(in);
    add_variant_steps(in, 2 * d - 1, second_list(a, w[d]), 2 * d + 1);
    add_variant_steps(in, 2 * d, first_list(a, w[d]), 2 * d + 2);
  }
  in->setStateType(in, 2 * n - 1, 1);
  in->setStateType(in, 2 * n, 1);
  return true;
}

// The byte at position 0 lower-cased in the default locale, the rest as written.
const char* first_lowered(speller* sp, const char* word) {
  // The result lives in the scratch string and holds only until that string is written again. The
  // callers make sure that the word has a first byte.
  d_string* s = sp->scratch->text;
  set_d_string(s, word);
  s->buf[0] = (char)tolower((uint8_t)s->buf[0]);
  return s->buf;
}

// Follows word's bytes from the ignore list's initial state; the state reached need not be final.
bool ignore_list_follows(const speller* sp, const char* word) {
  const uint8_t* w = (const uint8_t*)word;
  if (sp->ignore) {
    at_l13* a = sp->ignore;
    uint32_t state = 0;
    for (; *w; w++) {
      if (state >= a->nb_states) return false;
      // An arc packs its byte in the top 8 bits and its target state in the low 24: 0x61000005 is
      // the letter a leading to state 5.
      at_l13_trans* t = first_trans_at_l13(a, state);
      while (t && (t->word >> 24) != *w) t = t->next;
      if (!t) return false;
      state = t->word & 0xFFFFFFu;
    }
    return true;
  }
  // The caller has checked that one of the two forms exists, so the table is present when the list
  // is not.
  const at_tab_l13* t = sp->ignore_tab;
  uint32_t state = 0;
  for (; *w; w++) {
    if (state >= t->nb_states) return false;
    uint32_t start = t->starts[state], count = t->counts[state];
    bool moved = false;
    // A state's arcs are a run of count words from start; the second test keeps the run inside the
    // array.
    for (uint32_t k = 0; k < count && start + k < t->nb_words; k++) {
      uint32_t packed = t->words[start + k];
      if ((packed >> 24) == *w) {
        state = packed & 0xFFFFFFu;
        moved = true;
        break;
      }
    }
    if (!moved) return false;
  }
  return true;
}

bool in_user_dics(const char* word, speller* sp, speller_word_engine* engine) {
  return sp->context && sp->context->uses_user_dic && find_word_user_dics_speller(word, sp, engine);
}

uint32_t recognise(const char* word, thread_speller* ts, thread_speller_work* work) {
  // The accepted words and the cs lookup come before the speller is checked, so they work for a
  // bundle that has none.
  if (ts->accepted && find_hash_string(word, ts->accepted) != QB_ABSENT) return 1;
  if (ts->cs && is_word_cspeller(word, ts->cs)) return 1;
  speller* sp = ts->sp;
  if (!sp || !sp->core || !sp->scratch || !sp->scratch->text) return 0;
  speller_core* c = sp->core;
  accentuated_char* a = sp->accents;
  speller_word_engine* engine = work->word_engine;
  d_string* scratch = sp->scratch->text;
  // Both tests are made on the caller's word and kept, because the scratch string is rewritten
  // several times below.
  bool upper = is_upper_word_speller(word, a) != 0;
  bool first_upper = word[0] && is_upper_char_speller((uint8_t)word[0], a);
  // A word in capitals is retried wholly lowered, "PARIS" as "paris"; one with just a first
  // capital has only that byte lowered, "Paris" as "paris".
  if (c->fcheck) {
    if (isin_num_at_dir_13(word, c->fcheck) != QB_ABSENT) return 1;
    if (upper) {
      tolower_word_speller(scratch, word, a);
      if (isin_num_at_dir_13(scratch->buf, c->fcheck) != QB_ABSENT) return 1;
    } else if (first_upper && isin_num_at_dir_13(first_lowered(sp, word), c->fcheck) != QB_ABSENT) {
      return 1;
    }
  }
  // When check_complete is set, only the numeral test remains; the automata, the ignore list and
  // the user dictionaries are not consulted.
  if (c->check_complete) return is_roman_numeral(word);
  if (find_word_speller(word, sp, engine) || is_roman_numeral(word)) return 1;
  if (sp->context && sp->context->uses_ignore && (sp->ignore || sp->ignore_tab) && ignore_list_follows(sp, word))
    return 1;
  // The word as written is tried in the user dictionaries here; among the case-changed forms, only
  // those of a word with a first capital are tried there too.
  if (in_user_dics(word, sp, engine)) return 1;
  if (upper) {
    tolower_word_speller(scratch, word, a);
    if (find_word_speller(scratch->buf, sp, engine)) return 1;
    capitalize_word_speller(scratch, word, a);
    if (find_word_speller(scratch->buf, sp, engine)) return 1;
  } else if (first_upper) {
    // first_upper may come from the accent table while isupper follows the locale, so a capital
    // known only to the table skips this step.
    if (isupper((uint8_t)word[0])) {
      const char* lowered = first_lowered(sp, word);
      if (find_word_speller(lowered, sp, engine) || in_user_dics(lowered, sp, engine)) return 1;
    }
    if (a) {
      // A word that already carries accents keeps them, and only its first letter is replaced by
      // the first entry of its lower-case list. Otherwise the accented forms of the first letter
      // are searched.
      if (has_accented_accentuated_char(word, a)) {
        const char* v = first_list(a, (uint8_t)word[0]);
        set_d_string(scratch, word);
        if (*v) scratch->buf[0] = *v;
        if (find_word_speller(scratch->buf, sp, engine) || in_user_dics(scratch->buf, sp, engine)) return 1;
      } else if (find_word_variants_speller(word, sp, 1, engine)) {
        return 1;
      }
    }
  }
  // The widest search comes last: all letters may vary, so "ETE" can match an accented lower-case
  // word if the lists offer those letters.
  if (a && upper && !has_accented_accentuated_char(word, a) && find_word_variants_speller(word, sp, 0, engine))
    return 1;
  return 0;
}

}  // namespace

uint32_t is_roman_numeral(const char* word) {
  // Only the letters are tested, not their order: "MIX" and "IIX" give 1 and "mix" gives 0. An
  // empty word gives 1.
  for (const char* p = word; *p; p++)
    if (!strchr("CDILMVX", *p)) return 0;
  return 1;
}

uint32_t is_upper_char_speller(uint32_t byte, accentuated_char* table) {
  // The mask lets a sign-extended char be passed: 0xFFFFFFC9 becomes 0xC9 and stays within the 256
  // byte values.
  byte &= 0xFF;
  return table ? table->upper[byte] != 0 : isupper((int)byte) != 0;
}

uint32_t is_upper_word_speller(const char* word, accentuated_char* table) {
  for (const uint8_t* p = (const uint8_t*)word; *p; p++) {
    // With a table, a byte whose upper entry is 0 refuses the word. Without one, the byte must be
    // a letter and not lower case, so "A4" gives 0. An empty word gives 1.
    if (table ? !table->upper[*p] : (!isalpha(*p) || islower(*p))) return 0;
  }
  return 1;
}

void tolower_word_speller(d_string* out, const char* word, accentuated_char* table) {
  set_d_string(out, word);
  for (uint64_t i = 0; i < out->len; i++) {
    uint8_t b = (uint8_t)out->buf[i];
    // With a table the first entry of the byte's list is used, and a byte without a list stays.
    // Each byte is replaced by one byte, so the length does not change.
    if (!table) {
      out->buf[i] = (char)tolower(b);
    } else if (table->to_lower && table->to_lower[b] && table->to_lower[b][0]) {
      out->buf[i] = table->to_lower[b][0];
    }
  }
}

void capitalize_word_speller(d_string* out, const char* word, accentuated_char* table) {
  // With a table the first letter is lowered too, so "PARIS" can become "paris"; without one it
  // becomes "Paris".
  if (table) {
    tolower_word_speller(out, word, table);
    return;
  }
  set_d_string(out, word);
  for (uint64_t i = 1; i < out->len; i++) out->buf[i] = (char)tolower((uint8_t)out->buf[i]);
}

uint32_t find_word_speller(const char* word, speller* sp, speller_word_engine* engine) {
  if (!sp || !sp->core || !word) return 0;
  // The checking automaton is preferred and needs no engine, so this route works with a null one.
  // find_in_check reads check_first for any word that is not empty, so both must be present.
  if (sp->core->check && sp->core->check_first) return find_in_check(word, sp->core);
  if (!engine) return 0;
  return find_in_main(word, sp, engine);
}

uint32_t find_word_variants_speller(const char* word, speller* sp, uint32_t mode, speller_word_engine* engine) {
  if (!sp || !sp->core || !sp->core->main || !sp->accents || !engine || !engine->fso_input) return 0;
  const uint8_t* w = (const uint8_t*)word;
  uint32_t n = (uint32_t)strlen(word);
  // An empty word has to stop here: build_variants would compute its final state as 2 * 0 - 1,
  // which wraps round.
  if (n == 0 || n > 100000) return 0;
  fsobject* in = engine->fso_input;
  fsobject* f = sp->core->main;
  // The variants are written into the engine's own automaton, so one engine can serve only one
  // search at a time.
  if (!build_variants(in, w, n, mode, sp->accents)) return 0;
  uint32_t e = get_epsilon_fso(f, 0);
  if (f->resetDyn) f->resetDyn(f);
  speller_node_heap* h = &engine->heap;
  clear_speller_node_heap(h);
  uint32_t budget = node_budget(sp), pushed = 0;
  // The search keeps its place in a state's arcs with one iterator while another looks up labels
  // in the variants automaton, so they cannot be shared. The first slot serves only the starting
  // step.
  iter_slot slots[3];
  fso_iter* vi = take_iter_slot(in, &slots[0]);
  fso_iter* vj = take_iter_slot(in, &slots[1]);
  fso_iter* it = take_iter_slot(f, &slots[2]);
  uint32_t found = 0;
  if (vi && vj && it) {
    // A node pairs a state of the variants automaton (id) with a state of the main one
    // (dict_state). The arrival table consumes the first letter in both at once, for each variant
    // of it.
    if (sp->core->first_letter) {
      bool room = true;
      for (fso_iter* t = in->firstTransX(in, vi, 0); t && room; t = in->nextTransX(in, t)) {
        const int32_t* a = arrivals_of(sp->core, (uint8_t)in->labelX(in, t, 0));
        for (; a && *a != (int32_t)QB_ABSENT && room; a++) room = push(h, &pushed, budget, in->arrStateX(in, t), (uint32_t)*a);
      }
    } else {
      push(h, &pushed, budget, 0, 0);
    }
    speller_search_node node;
    while (pushed < budget && pop_speller_node_heap(h, &node)) {
      uint32_t a = node.id, s = node.dict_state;
      // A final variants state means the whole word has been read, as those states have no arcs
      // onward. The pair then counts only if the main state is final too.
      if (in->stateType(in, a) != 0) {
        if (f->stateType(f, s) != 0) {
          found = 1;
          break;
        }
        continue;
      }
      bool room = true;
      for (fso_iter* t = f->firstTransX(f, it, s); t && room; t = f->nextTransX(f, t)) {
        uint32_t m = f->labelX(f, t, 0);
        // Both automata advance when the variants automaton has this label; otherwise an epsilon
        // arc moves only the main one, and other arcs are dropped.
        fso_iter* step = in->firstTransLetX(in, vj, a, m, 0);
        if (step)
          room = push(h, &pushed, budget, in->arrStateX(in, step), f->arrStateX(f, t));
        else if (m == e)
          room = push(h, &pushed, budget, a, f->arrStateX(f, t));
      }
    }
  }
  give_iter_slot(in, &slots[0], vi);
  give_iter_slot(in, &slots[1], vj);
  give_iter_slot(f, &slots[2], it);
  return found;
}

uint32_t is_correct_word_thread_speller(const char* word, thread_speller* ts, thread_speller_work* work) {
  if (!word || !ts) return 0;
  thread_speller_work* own = nullptr;
  // Work made for this call is freed under its own owner key; work passed in stays with the
  // caller.
  if (!work) {
    own = work = new_thread_speller_work();
    if (!own) return 0;
  }
  uint32_t ok = recognise(word, ts, work);
  if (own) free_thread_speller_work(own, own->owner);
  return ok;
}

uint32_t check_word_thread_speller(const char* word, thread_speller* ts, thread_speller_work* work,
                                   uint32_t check_digits) {
  // With check_digits 0, a word holding any digit counts as correct without a lookup, so "4x4"
  // gives 1. A null word skips the scan and gets 0 from the call below.
  if (check_digits == 0 && word)
    for (const char* p = word; *p; p++)
      if (*p >= '0' && *p <= '9') return 1;
  return is_correct_word_thread_speller(word, ts, work);
}
