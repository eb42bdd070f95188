/*
 * Turns word lists into small two-band automata, gathers them in a speller's set and merges the
 * activated ones for lookup. A list passes through build_user_dic, which feeds each line to
 * add_word, and then add_user_dic_set files the result as inactive. Activation first extends the
 * set's union_fso and then has the speller's dictionary rebuilt from the main automaton and that
 * union, while find_word_user_dics_speller searches union_fso alone. Building borrows the
 * speller's word engine, line buffer and cached iterator, so it cannot run while that engine is
 * taken. Automata are shared by reference count, since the set's union may be a dictionary's own
 * automaton.
 */
#include "spelling/speller/user_dic.h"

#include <string.h>

#include "containers/hash/hash_lset.h"
#include "automata/fso_lazy/fso_dyn_union.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fso_edit.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fso_union.h"
#include "automata/fsobject/fsobject.h"
#include "automata/gene_map/gene_map.h"
#include "automata/tr_l143/tr_l143.h"
#include "memory/mem/mem.h"
#include "spelling/speller/speller.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstring/d_string_io.h"
#include "base/error/error.h"
#include "base/load/load.h"

namespace {

constexpr uint32_t SET_CAPACITY = 5;
constexpr uint32_t SET_GROWTH = 10;
constexpr uint32_t USER_DIC_STATES = 100;
constexpr uint32_t FINAL_TYPE = 5;

inline void hold_fso(fsobject* f) {
  if (f) f->refcount++;
}
// The holder's one reference on an object it made: some constructors hand
// their object out with that reference taken already.
inline void own_fso(fsobject* f) {
  if (f && f->refcount == 0) f->refcount = 1;
}

// A new empty editable two-band dictionary automaton.
fsobject* new_dictionary_fso() {
  tr_l143* t = init_tr_l143(USER_DIC_STATES);
  if (!t) return nullptr;
  fsobject* f = fso_from_tr_l143(t);
  // When the wrapping fails the table still belongs to this function, so it is freed here.
  if (!f) free_tr_l143(t);
  return f;
}

// Adds word as a path of (letter, gene-map letter) pairs to the dictionary's automaton.
bool add_word(user_dic* dic, const char* word, speller* sp) {
  // The engine is taken for its buffers (ds4, ds, dl). Null means it is busy, and the word then
  // fails. It has to be given back on every way out, which is why the release below comes before
  // ok is tested.
  speller_word_engine* e = get_speller_word_engine(sp);
  if (!e) return false;
  gene_map* g = sp->core ? sp->core->gene : nullptr;
  d_string* gene = e->ds4;
  // Without a gene map the second string stays empty, so each letter of the word is paired with
  // epsilon.
  if (g)
    apply_gene_map_fso(gene, word, g, 1, e->ds);
  else
    reset_d_string(gene);
  // A letter beyond the gene-map form pairs with the main automaton's band-1 epsilon (0 when none).
  uint32_t epsilon = sp->core && sp->core->main ? get_epsilon_fso(sp->core->main, 1) : QB_ABSENT;
  if (epsilon == QB_ABSENT) epsilon = 0;
  size_t n = strlen(word);
  int_array* path = e->dl;
  clear_int_array(path);
  bool ok = true;
  // Letters go to even indices and their partners to odd ones: "ab" with the gene form "a*" gives
  // a, a, b, * at 0 to 3 and the end mark at 4. Were the gene form just "a", index 3 would hold
  // epsilon.
  for (size_t i = 0; i < n && ok; i++) {
    uint32_t second = i < gene->len ? (uint8_t)gene->buf[i] : epsilon;
    ok = set_int_array(path, (uint32_t)(2 * i), (uint8_t)word[i]) &&
         set_int_array(path, (uint32_t)(2 * i + 1), (int32_t)second);
  }
  ok = ok && set_int_array(path, (uint32_t)(2 * n), (int32_t)QB_LIST_END);
  release_speller_word_engine(sp);
  if (!ok) return false;

  speller_scratch* s = sp->scratch;
  fsobject* fso = dic->fso;
  // The scratch iterator serves the word-list dictionaries, which share one format.
  if (s->iterator && s->iterator_fso != fso) {
    fso->freeTransX(fso, s->iterator);
    s->iterator = nullptr;
  }
  // The iterator stays in the scratch between words, so a whole list needs only one.
  if (!s->iterator) {
    s->iterator = fso->getTransX(fso);
    if (!s->iterator) return false;
    s->iterator_fso = fso;
  }
  add_path_buff_fso(fso, 0, (const uint32_t*)path->items, FINAL_TYPE, s->iterator, s->labels);
  // Counts the words handed over, so a word listed twice counts twice.
  dic->word_count++;
  return true;
}

// Activates in the set and rebuilds the speller's dictionary with make.
template <class Make>
uint32_t activate_in_speller(speller* sp, uint32_t position, Make make) {
  user_dic_set* set = sp->user_dics;
  if (!set || position >= set->count || !set->dics[position]) return 0;
  // An already active dictionary leaves before the rebuild, so repeated calls keep the same
  // speller dictionary.
  if (set->dics[position]->active) return 1;
  if (!activate_user_dic_set(set, position)) return 0;
  fsobject* main = sp->core ? sp->core->main : nullptr;
  // union_fso covers each active dictionary, so this rebuild also takes in those activated earlier
  // on the set alone.
  if (main && set->union_fso) {
    fsobject* d = make(main, set->union_fso);
    if (d) {
      // The old dictionary goes only after its replacement exists; if make fails, the speller
      // keeps the one it had.
      if (sp->dictionary && sp->dictionary->releaseFSO) sp->dictionary->releaseFSO(sp->dictionary, 0);
      set_epsilon_fso(d, 1, get_epsilon_fso(main, 1));
      own_fso(d);
      sp->dictionary = d;
    }
  }
  // Word recognition consults the user dictionaries only when this flag is set.
  if (sp->context) sp->context->uses_user_dic = 1;
  return 1;
}

}  // namespace

user_dic* new_user_dic(void) {
  // Zeroed memory gives reference count 0, owner key 0, inactive and no automaton; the caller
  // supplies the automaton.
  user_dic* d = (user_dic*)alloc_zeroed_mem(sizeof *d);
  if (!d) return nullptr;
  d->name = new_d_string(99);
  if (!d->name) {
    free_mem(d);
    return nullptr;
  }
  return d;
}

void free_user_dic(user_dic* d, uint32_t owner) {
  if (!d) return;
  // A dictionary never added has count 0 and one held by a single set has 1, so both are freed on
  // the first call. With a higher count, a key other than the owner's changes nothing.
  if (d->ref_count >= 2) {
    if (owner == d->owner) d->ref_count--;
    return;
  }
  if (d->owner == (uint32_t)-1) return;
  release_or_destroy_fso(d->fso);
  free_d_string(d->name);
  free_mem(d);
}

user_dic_set* new_user_dic_set(void) {
  user_dic_set* s = (user_dic_set*)alloc_zeroed_mem(sizeof *s);
  if (!s) return nullptr;
  s->current = QB_ABSENT;
  s->capacity = SET_CAPACITY;
  s->dics = (user_dic**)alloc_zeroed_mem(SET_CAPACITY * sizeof(user_dic*));
  s->flags = new_d_string(SET_CAPACITY);
  if (!s->dics || !s->flags) {
    // count is still 0 here, so no dictionary slot is visited.
    free_user_dic_set(s, 0);
    return nullptr;
  }
  return s;
}

void free_user_dic_set(user_dic_set* s, uint32_t owner) {
  if (!s) return;
  if (s->ref_count >= 2) {
    if (owner == s->owner) s->ref_count--;
    return;
  }
  if (s->owner == (uint32_t)-1) return;
  // Key 0 matches the reference add_user_dic_set takes on dictionaries whose owner key is 0. If
  // union_fso is one dictionary's own automaton, the extra reference taken at activation keeps it
  // alive until the release after this loop.
  for (uint32_t i = 0; i < s->count; i++) free_user_dic(s->dics[i], 0);
  if (s->union_fso && s->union_fso->releaseFSO) s->union_fso->releaseFSO(s->union_fso, 0);
  free_mem(s->dics);
  free_d_string(s->flags);
  if (s->pairs) free_hash_lpair(s->pairs);
  free_mem(s);
}

uint32_t add_user_dic_set(user_dic_set* s, user_dic* d) {
  // A rebuilt set's array and flags lie in its region and the mapping: they cannot grow.
  if (s->owner == (uint32_t)-1) return QB_ABSENT;
  if (s->count >= s->capacity) {
    // The sixth dictionary raises the capacity from 5 to 15.
    user_dic** a = (user_dic**)realloc_mem(s->dics, (uint64_t)(s->capacity + SET_GROWTH) * sizeof *a);
    if (!a) return QB_ABSENT;
    s->dics = a;
    s->capacity += SET_GROWTH;
  }
  // Both buffers are secured before the count or the dictionary changes, so a failure leaves the
  // set's contents as they were.
  if (!reserve_d_string(s->flags, s->count + 2)) return QB_ABSENT;
  s->flags->buf[s->count] = 0;
  set_len_d_string(s->flags, s->count + 1);
  s->dics[s->count] = d;
  d->active = 0;
  if (d->owner == 0) d->ref_count++;
  // Returns the count before the increment: the first dictionary gets position 0.
  return s->count++;
}

uint32_t activate_user_dic_set(user_dic_set* s, uint32_t position) {
  if (position >= s->count || !s->dics[position]) return 0;
  user_dic* d = s->dics[position];
  if (d->active) return 1;
  if (!d->fso) return 0;
  fsobject* old = s->union_fso;
  fsobject* made;
  // The first active dictionary lends its own automaton, with no copy made. The second gets a new
  // automaton modelled on the current union, and later ones a new editable automaton. The pair
  // table is made once, reused by later unions and freed with the set.
  if (s->active_count == 0) {
    made = d->fso;
  } else {
    if (!s->pairs) s->pairs = new_hash_lpair(100);
    if (!s->pairs) return 0;
    made = s->active_count == 1 ? new_fso_like(old, 1) : new_dictionary_fso();
    if (!made) return 0;
    union_fso_buff(made, old, d->fso, s->pairs);
  }
  d->active = 1;
  // The old union was an operand of union_fso_buff, so it is released only now. For a first
  // activation it is null.
  if (old && old->releaseFSO) old->releaseFSO(old, 0);
  // A borrowed automaton needs one more reference beside the dictionary's own; a newly made one
  // needs just the set's.
  if (made == d->fso)
    hold_fso(made);
  else
    own_fso(made);
  s->union_fso = made;
  s->flags->buf[position] = 1;
  s->active_count++;
  return 1;
}

user_dic* read_user_dic(FILE* stream) {
  uint32_t ignored;
  if (!read_uint32_checked_stream(stream, &ignored)) return nullptr;
  fsobject* f = read_internal_fsobject(stream);
  if (!f) return nullptr;
  user_dic* d = new_user_dic();
  if (!d) {
    release_or_destroy_fso(f);
    return nullptr;
  }
  // The reference is taken once the dictionary exists to hold it. word_count stays 0, since words
  // inside a stored automaton are not counted.
  hold_fso(f);
  d->fso = f;
  d->stored = 1;
  return d;
}

user_dic* build_user_dic(FILE* stream, speller* sp) {
  if (!sp || !sp->scratch) return nullptr;
  user_dic* d = new_user_dic();
  if (!d) return nullptr;
  d->fso = new_dictionary_fso();
  if (!d->fso) {
    free_user_dic(d, 0);
    return nullptr;
  }
  hold_fso(d->fso);
  // This is the same scratch string word recognition uses for its case-changed copies, so its
  // earlier content is lost.
  d_string* line = sp->scratch->text;
  while (read_line_d_string(line, stream)) {
    if (line->len == 0) continue;
    // A zero entry in the map keeps the byte as it is, so only nonzero entries replace letters.
    if (sp->inbound)
      for (uint64_t i = 0; i < line->len; i++) {
        uint8_t b = sp->inbound[(uint8_t)line->buf[i]];
        if (b) line->buf[i] = (char)b;
      }
    if (!add_word(d, line->buf, sp)) {
      // The cached iterator must go before the automaton does, because it is freed through that
      // automaton's own function.
      if (sp->scratch->iterator_fso == d->fso) {
        if (sp->scratch->iterator) d->fso->freeTransX(d->fso, sp->scratch->iterator);
        sp->scratch->iterator = nullptr;
        sp->scratch->iterator_fso = nullptr;
      }
      free_user_dic(d, 0);
      return nullptr;
    }
  }
  return d;
}

uint32_t add_user_dic_speller(speller* sp, FILE* stream) {
  user_dic* d = build_user_dic(stream, sp);
  if (!d) return QB_ABSENT;
  uint32_t pos = add_user_dic_set(sp->user_dics, d);
  // A dictionary that did not get into the set has no other holder.
  if (pos == QB_ABSENT) free_user_dic(d, 0);
  return pos;
}

uint32_t activate_user_dic_speller(speller* sp, uint32_t position) {
  return activate_in_speller(sp, position, [](fsobject* main, fsobject* u) { return union_fso(main, u); });
}

uint32_t activate_lazy_user_dic_speller(speller* sp, uint32_t position) {
  return activate_in_speller(sp, position, [](fsobject* main, fsobject* u) { return new_dyn_union_fso(main, u, 1); });
}

uint32_t find_word_user_dics_speller(const char* word, speller* sp, speller_word_engine* engine) {
  user_dic_set* set = sp->user_dics;
  if (!set || set->active_count == 0 || !set->union_fso) return 0;
  bool own = engine == nullptr;
  if (own && !(engine = get_speller_word_engine(sp))) return 0;
  fsobject* u = set->union_fso;
  uint32_t e = get_epsilon_fso(u, 0);
  // Bounds the nodes pushed, the start node included: maxstates 1000 allows 999. Since visited
  // states are not recorded, this is also what ends a walk round an epsilon loop.
  uint32_t budget = sp->context ? sp->context->maxstates - 1 : QB_ABSENT;
  uint32_t len = (uint32_t)strlen(word);
  speller_node_heap* h = &engine->heap;
  clear_speller_node_heap(h);
  // A zeroed node means position 0 in the word and state 0 of the union.
  speller_search_node node = {};
  push_speller_node_heap(h, &node);
  uint32_t pushed = 1;
  uint32_t found = 0;
  fso_iter* it = u->getTransX(u);
  while (it && pop_speller_node_heap(h, &node)) {
    uint32_t pos = node.id, state = node.dict_state;
    // With the whole word read, only the type of the state reached counts; its epsilon arcs are
    // not followed.
    if (pos == len) {
      if (u->stateType(u, state) != 0) {
        found = 1;
        break;
      }
      continue;
    }
    for (fso_iter* t = u->firstTransX(u, it, state); t && pushed < budget; t = u->nextTransX(u, t)) {
      // Only band 0, the letter, is compared. For "foo", an arc labelled f moves from position 0
      // to 1, while an epsilon arc changes the state and keeps the position.
      uint32_t label = u->labelX(u, t, 0);
      speller_search_node next = {};
      next.dict_state = u->arrStateX(u, t);
      if (label == (uint8_t)word[pos])
        next.id = pos + 1;
      else if (label == e)
        next.id = pos;
      else
        continue;
      push_speller_node_heap(h, &next);
      pushed++;
    }
    // Running out of budget ends the search with 0, even if nodes are still queued.
    if (pushed >= budget) break;
  }
  if (it) u->freeTransX(u, it);
  // An engine passed in by the caller stays taken; only one acquired here is given back.
  if (own) release_speller_word_engine(sp);
  return found;
}
