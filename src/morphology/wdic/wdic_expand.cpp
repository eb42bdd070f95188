// Grammar terminal expansion against a dictionary automaton, compilation of a
// network's terminals and the relabelling of dictionary labels into markup.
#include "morphology/wdic/wdic_expand.h"

#include <string.h>

#include "grammar/rtn/rtn.h"
#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_lset.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fso_determinize.h"
#include "automata/fsobject/fso_minimize.h"
#include "automata/fsobject/fso_order.h"
#include "automata/fsobject/fso_paths_with_words.h"
#include "automata/fsobject/fso_prune.h"
#include "automata/fsobject/fso_rtn_expand.h"
#include "automata/fsobject/fso_sequential.h"
#include "automata/fsobject/fso_union.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"

namespace {

constexpr uint32_t CONTEXT_BUFFER = 100;
constexpr uint32_t CONTEXT_SETS = 1000;
constexpr uint32_t CONTEXT_ELEMENTS = 1000;
constexpr uint32_t FINAL_TYPE = 5;
// Closes the symbol list made by parse_markup_label. It is stored after the last symbol but is not
// part of the returned count.
constexpr uint32_t LIST_END = 100000001;
// Size of the label buffers on the stack; fill_labels refuses an automaton with more bands.
constexpr uint32_t MAX_BANDS = 16;

const char* const ANY_SYMBOL = "?";
// WORD and CAN mark the places of form and lemma on a dictionary path. build_terminal_fso searches
// with these two and puts the real spelling in afterwards.
const char* const FORM_SYMBOL = "WORD";
const char* const LEMMA_SYMBOL = "CAN";
const char* const WORD_PREFIX = "#w";

// Labels for every band of fso: band 0 the label, every other band its epsilon
// symbol (0 when it has none). False for more bands than the buffer holds.
bool fill_labels(fsobject* fso, uint32_t* labels, uint32_t label) {
  uint32_t d = fso->spaceDim(fso);
  if (d == 0 || d > MAX_BANDS) return false;
  fso_props* p = fso->props(fso);
  labels[0] = label;
  // With two bands and epsilon 7 on band 1, label 40 gives {40, 7}. An automaton without
  // properties gets 0 on every band but the first.
  for (uint32_t b = 1; b < d; b++) labels[b] = p && p->epsilon[b] != QB_ABSENT ? p->epsilon[b] : 0;
  return true;
}

// Leaves in work the path first, second with its last state final.
uint32_t two_step_path(fsobject* work, uint32_t first, uint32_t second) {
  uint32_t labels[MAX_BANDS];
  // Everything that can fail is tested before work is cleared, so a return of 0 leaves work as it
  // was. An id of QB_ABSENT is a symbol that could not be had.
  if (first == QB_ABSENT || second == QB_ABSENT || !fill_labels(work, labels, first)) return 0;
  work->clearFSO(work);
  work->addState(work);
  work->addState(work);
  work->addState(work);
  work->addTrans(work, 0, labels, 1);
  // Only band 0 differs between the two steps; the epsilon labels of the other bands are used
  // again.
  labels[0] = second;
  work->addTrans(work, 1, labels, 2);
  work->setStateType(work, 2, FINAL_TYPE);
  return 1;
}

// The id in a of the bytes [start, start + length) of label, through text.
uint32_t span_id(alph_o* a, d_string* text, const char* label, uint32_t start, uint32_t length) {
  set_n_d_string(text, label + start, length);
  return add_alph_o(a, text->buf);
}

// Every band-0 label from of fso becomes to; the transitions are sorted again after.
void replace_label(fsobject* fso, uint32_t from, uint32_t to) {
  if (from == to || !fso->chgLabelX) return;
  fso_iter* it = fso->getTransX(fso);
  if (!it) return;
  uint32_t n = fso->nb_states;
  bool changed = false;
  for (uint32_t s = 0; s < n; s++)
    for (fso_iter* t = fso->firstTransX(fso, it, s); t; t = fso->nextTransX(fso, t))
      if (fso->labelX(fso, t, 0) == from) {
        fso->chgLabelX(fso, t, 0, to);
        changed = true;
      }
  // Sorting moves transitions, so it has to wait until the walk is over and the iterator is given
  // back.
  fso->freeTransX(fso, it);
  if (changed && fso->sortTrans) fso->sortTrans(fso);
}

uint32_t is_terminal_callback(const char* text, void*) { return is_terminal_label(text); }

// The markup form of text into out: 1 when it changes, else 0.
bool markup_of(d_string* out, const char* text) {
  // The tag label :Det becomes <:Det>.
  if (text[0] == ':') {
    set_d_string(out, "<");
    append_d_string(out, text);
    append_d_string(out, ">");
    return true;
  }
  // The search starts at the second character, so a leading comma is part of the form and not the
  // separator. cats,N becomes <cats;:N>, which parse_markup_label reads as form cats, no lemma and
  // the tag N. An empty text is left alone.
  const char* comma = text[0] ? strchr(text + 1, ',') : nullptr;
  if (!comma) return false;
  set_d_string(out, "<");
  append_n_d_string(out, text, (uint64_t)(comma - text));
  append_d_string(out, ";:");
  append_d_string(out, comma + 1);
  append_d_string(out, ">");
  return true;
}

// Relabels fso's band-0 labels into markup; when moves is given, appends to it
// the (old id, new id) pair of each changed symbol, counting the entries in
// *move_count. Every new id is computed from the labels as they were, so a
// label is rewritten once. The number of changed transitions; QB_ABSENT when
// no memory (fso then unchanged).
uint32_t relabel(fsobject* fso, int_array* moves, uint32_t* move_count) {
  alph_o* a = fso->getAlph(fso, 0);
  if (!a || !fso->chgLabelX) return 0;
  d_string* text = new_d_string(64);
  d_string* markup = new_d_string(64);
  int_array* map = new_int_array(16);  // 1 + new id, or 1 + QB_ABSENT for an unchanged symbol; 0 not seen
  fso_iter* it = fso->getTransX(fso);
  // Any failed allocation makes both loops and the final sort do nothing, and the function returns
  // QB_ABSENT.
  bool ok = text && markup && map && it;
  // First the new id of every label.
  for (uint32_t s = 0; ok && s < fso->nb_states; s++) {
    for (fso_iter* t = fso->firstTransX(fso, it, s); ok && t; t = fso->nextTransX(fso, t)) {
      uint32_t label = fso->labelX(fso, t, 0);
      // A symbol is worked out at its first transition only, so moves gets no pair twice, however
      // often the label occurs.
      if (label == QB_ABSENT || get_int_array(map, label)) continue;
      uint32_t to = QB_ABSENT;
      reset_d_string(text);
      // A symbol that cannot be added leaves to at QB_ABSENT and is treated like one that needs no
      // change.
      if (str_alph_o(a, text, label) != QB_ABSENT && markup_of(markup, text->buf)) to = add_alph_o(a, markup->buf);
      // New id 41 is stored as 42 and an unchanged symbol as 100000001, which leaves 0 to mean an
      // id not met yet. The second pass takes the 1 off again.
      ok = set_int_array(map, label, (int32_t)(to + 1)) != nullptr;
      if (ok && to != QB_ABSENT && moves) {
        uint32_t n = *move_count;
        ok = set_int_array(moves, n, (int32_t)label) && set_int_array(moves, n + 1, (int32_t)to);
        *move_count = n + 2;
      }
    }
  }
  // Then the transitions.
  uint32_t changed = 0;
  // This pass allocates nothing, so it cannot stop halfway with only part of the transitions
  // relabelled.
  for (uint32_t s = 0; ok && s < fso->nb_states; s++) {
    for (fso_iter* t = fso->firstTransX(fso, it, s); t; t = fso->nextTransX(fso, t)) {
      uint32_t label = fso->labelX(fso, t, 0);
      if (label == QB_ABSENT) continue;
      uint32_t to = (uint32_t)get_int_array(map, label) - 1;
      if (to != QB_ABSENT) {
        fso->chgLabelX(fso, t, 0, to);
        changed++;
      }
    }
  }
  if (it) fso->freeTransX(fso, it);
  if (changed && fso->sortTrans) fso->sortTrans(fso);
  free_d_string(text);
  free_d_string(markup);
  free_array(map);
  return ok ? changed : QB_ABSENT;
}

// Grows *table of *n entries to want entries with fill; false when no memory.
template <class T>
bool grow(T** table, uint32_t* n, uint32_t want, T fill) {
  if (want <= *n) return true;
  // The result is kept apart until it is known to be good: on failure *table and *n still describe
  // the old block. Growing from 3 to 5 fills entries 3 and 4 only.
  T* grown = (T*)realloc_mem(*table, (uint64_t)want * sizeof(T));
  if (!grown) return false;
  for (uint32_t i = *n; i < want; i++) grown[i] = fill;
  *table = grown;
  *n = want;
  return true;
}

// The largest band-0 label of fso, or QB_ABSENT without transitions.
uint32_t largest_label(fsobject* fso) {
  uint32_t largest = QB_ABSENT;
  fso_iter* it = fso->getTransX(fso);
  if (!it) return QB_ABSENT;
  for (uint32_t s = 0; s < fso->nb_states; s++)
    for (fso_iter* t = fso->firstTransX(fso, it, s); t; t = fso->nextTransX(fso, t)) {
      uint32_t l = fso->labelX(fso, t, 0);
      // QB_ABSENT stands for no label seen so far, so it needs its own test and must not take part
      // in the comparison.
      if (l != QB_ABSENT && (largest == QB_ABSENT || l > largest)) largest = l;
    }
  fso->freeTransX(fso, it);
  return largest;
}

void release_fso(fsobject* fso) {
  if (fso && fso->releaseFSO) fso->releaseFSO(fso, 0);
}

}  // namespace

wdic_expand_context* new_wdic_expand_context(fsobject* dictionary) {
  if (!dictionary) return nullptr;
  // Zeroed so that free_wdic_expand_context can tell which parts were made when a later one fails.
  // The dictionary is set first because the iterator is given back through it.
  wdic_expand_context* c = (wdic_expand_context*)alloc_zeroed_mem(sizeof(wdic_expand_context));
  if (!c) return nullptr;
  c->dictionary = dictionary;
  c->text = new_d_string(CONTEXT_BUFFER);
  c->label = new_d_string(CONTEXT_BUFFER);
  c->symbols = new_int_array(CONTEXT_BUFFER);
  c->work1 = new_int_array(CONTEXT_BUFFER);
  c->work2 = new_int_array(CONTEXT_BUFFER);
  c->table = new_hash_lset(CONTEXT_SETS, CONTEXT_ELEMENTS);
  c->iterator = dictionary->getTransX(dictionary);
  if (!c->text || !c->label || !c->symbols || !c->work1 || !c->work2 || !c->table || !c->iterator) {
    free_wdic_expand_context(c);
    return nullptr;
  }
  // The caller holds the dictionary across the expansion, so the context's
  // reference is never the last one and is given back by a plain decrement.
  if (dictionary->owner == 0) {
    dictionary->refcount++;
    c->dictionary_ref = 1;
  }
  return c;
}

void free_wdic_expand_context(wdic_expand_context* c) {
  if (!c) return;
  // The iterator is returned while the context's reference is still held, since the dictionary
  // itself has to free it.
  if (c->iterator) c->dictionary->freeTransX(c->dictionary, c->iterator);
  free_d_string(c->text);
  free_d_string(c->label);
  free_array(c->symbols);
  free_array(c->work1);
  free_array(c->work2);
  free_hash_lset(c->table);
  if (c->dictionary_ref && c->dictionary->refcount) c->dictionary->refcount--;
  free_mem(c);
}

// Labels that begin with one of the five characters, and NROOT as a whole word, are not terminals.
// Everything else is, including the empty label and longer names such as NROOT2; null is not.
uint32_t is_terminal_label(const char* label) {
  if (!label) return 0;
  switch (label[0]) {
    case '!':
    case '$':
    case '*':
    case '{':
    case '_':
      return 0;
    default:
      break;
  }
  return strcmp(label, "NROOT") != 0 ? 1 : 0;
}

// <cats;cat:N:pl> gives form start 1, length 4, lemma start 6, length 3, the symbols WORD, CAN, N,
// pl and then LIST_END, and returns 4. Without a semicolon the first field is the lemma: <cat:N>
// gives CAN, N. <:Det> has neither and gives Det alone, and <> returns 0. QB_ABSENT means not
// markup, a missing argument or no memory.
uint32_t parse_markup_label(const char* label, alph_o* a, int_array* symbols, markup_fields* fields) {
  size_t n = label ? strlen(label) : 0;
  if (n < 2 || label[0] != '<' || label[n - 1] != '>' || !a || !symbols || !fields) return QB_ABSENT;
  memset(fields, 0, sizeof *fields);
  clear_int_array(symbols);
  uint32_t count = 0;
  d_string* text = new_d_string(32);
  if (!text) return QB_ABSENT;
  const uint32_t end = (uint32_t)n - 1;  // the closing '>'
  // The first field runs to ';', ':' or the end.
  uint32_t i = 1;
  while (i < end && label[i] != ';' && label[i] != ':') i++;
  if (i < end && label[i] == ';') {
    fields->form_start = 1;
    fields->form_length = i - 1;
    uint32_t lemma = ++i;
    while (i < end && label[i] != ':') i++;
    fields->lemma_start = lemma;
    fields->lemma_length = i - lemma;
  } else {
    fields->lemma_start = 1;
    fields->lemma_length = i - 1;
  }
  bool ok = true;
  // The list gets the general symbol, not the spelling; the spelling is passed back as a position
  // in label through fields.
  if (fields->form_length) ok = set_int_array(symbols, count++, (int32_t)add_alph_o(a, FORM_SYMBOL));
  if (ok && fields->lemma_length) ok = set_int_array(symbols, count++, (int32_t)add_alph_o(a, LEMMA_SYMBOL));
  // Each field after ':' is a tag.
  while (ok && i < end) {
    // Steps over the colon. Two colons in a row enclose an empty tag, which is skipped by the test
    // on i below.
    uint32_t start = ++i;
    while (i < end && label[i] != ':') i++;
    if (i > start) ok = set_int_array(symbols, count++, (int32_t)span_id(a, text, label, start, i - start));
  }
  if (ok) ok = set_int_array(symbols, count, (int32_t)LIST_END);
  free_d_string(text);
  return ok ? count : QB_ABSENT;
}

// A markup label is looked up in the dictionary and leaves every path found for its symbols.
// Labels that are not markup never touch the dictionary and give a path of two transitions. A
// return of 1 does not promise a path: the dictionary may have none for the symbols.
uint32_t build_terminal_fso(fsobject* work, const char* label, wdic_expand_context* c) {
  if (!work || !label || !c) return 0;
  alph_o* a = work->getAlph(work, 0);
  if (!a) return 0;
  set_d_string(c->label, label);
  size_t n = strlen(label);
  markup_fields fields;
  uint32_t count = parse_markup_label(label, a, c->symbols, &fields);
  if (count != QB_ABSENT) {
    // The paths are collected in an automaton of their own because the pruning step reads them
    // while it writes work.
    fsobject* paths = new_fso_like(work, 1);
    if (!paths) return 0;
    paths_with_words_fso(paths, c->dictionary, (const uint32_t*)c->symbols->items, count, 2, c->table, c->work1,
                         c->work2, c->iterator);
    // The table is shared by all terminals of one expansion, so it is emptied before the next one
    // uses it.
    clear_hash_lset(c->table);
    work->clearFSO(work);
    prune_fso_buff(work, paths, c->work1, 0);
    release_fso(paths);
    // Takes the place of a form or lemma the label does not give: for <cat:N>, WORD on the paths
    // found becomes ? and CAN becomes cat.
    uint32_t any = add_alph_o(a, ANY_SYMBOL);
    uint32_t form =
        fields.form_length ? span_id(a, c->text, label, fields.form_start, fields.form_length) : any;
    uint32_t lemma =
        fields.lemma_length ? span_id(a, c->text, label, fields.lemma_start, fields.lemma_length) : any;
    // Looked up and not added: when the alphabet lacks the symbol, no transition can carry it and
    // there is nothing to replace.
    uint32_t form_symbol = find_alph_o(a, FORM_SYMBOL);
    uint32_t lemma_symbol = find_alph_o(a, LEMMA_SYMBOL);
    if (form_symbol != QB_ABSENT) replace_label(work, form_symbol, form);
    if (lemma_symbol != QB_ABSENT) replace_label(work, lemma_symbol, lemma);
    return 1;
  }
  if (n == 3 && label[0] == '#' && label[1] >= 'a' && label[2] <= 'z')
    return two_step_path(work, add_alph_o(a, label), add_alph_o(a, ANY_SYMBOL));
  // A plain label such as cat becomes the path #w, cat.
  return two_step_path(work, add_alph_o(a, WORD_PREFIX), add_alph_o(a, label));
}

void expand_terminal_fso(fsobject* work, const char* label, fsobject*, void* context) {
  wdic_expand_context* c = (wdic_expand_context*)context;
  // Symbols are looked up in work's alphabet but compared with the dictionary's labels, so both
  // must use the same ids before the terminal is built.
  unify_alph_fso(c->dictionary, work->getAlph(work, 0), 0);
  if (!build_terminal_fso(work, label, c)) {
    // work is used again for each terminal; leaving it filled would give this label the paths of
    // an earlier one.
    work->clearFSO(work);
    return;
  }
  prune_fso_buff(nullptr, work, c->work1, 1);
}

fsobject* expand_grammar_fso(fsobject* grammar, fsobject* dictionary) {
  if (!grammar || !dictionary) return nullptr;
  fsobject* result = new_fso_like(grammar, 1);
  fsobject* work = new_fso_like(grammar, 1);
  // The context is made only when both automata exist, so the single test on c covers all three
  // allocations.
  wdic_expand_context* c = result && work ? new_wdic_expand_context(dictionary) : nullptr;
  if (!c) {
    release_fso(result);
    release_fso(work);
    return nullptr;
  }
  // Both stay held by the caller; these references only mark the use.
  grammar->refcount++;
  dictionary->refcount++;
  // The first callback picks the labels to expand; the second fills work for each of them, with c
  // passed through as its context.
  rtn_one_level_fso_buff(result, grammar, is_terminal_callback, expand_terminal_fso, work, c);
  free_wdic_expand_context(c);
  release_fso(work);
  fso_props* p = result->props(result);
  // QB_ABSENT means that no state breaks the condition on band 0. The property is set only in that
  // case and is otherwise left as it was.
  if (p && test_sequential_band_fso(nullptr, result, 0) == QB_ABSENT) p->deterministic = FSO_YES;
  if (p && is_acyclic_fso(grammar)) p->acyclic = FSO_YES;
  grammar->refcount--;
  dictionary->refcount--;
  return result;
}

// Expands, prunes, determinizes, minimizes and prunes again, then installs the result. Each stage
// makes a new automaton or works on the last one, and an input is released as soon as its
// successor has been made, before the null test. The grammar keeps its old automaton on any
// failure before set_fso_rtn.
uint32_t compile_terminals_rtn(rtn* grammar, fsobject* dictionary) {
  if (!grammar || !grammar->automaton || !dictionary) return 0;
  fsobject* expanded = expand_grammar_fso(grammar->automaton, dictionary);
  if (!expanded) return 0;
  fsobject* pruned = prune_fso(expanded, 0);
  release_fso(expanded);
  if (!pruned) return 0;
  fso_props* p = pruned->props(pruned);
  alph_o* a = pruned->getAlph(pruned, 0);
  uint32_t any = a ? find_alph_o(a, ANY_SYMBOL) : QB_ABSENT;
  // When no terminal brought ? into the alphabet it is added now, so that band 0 can have it as
  // its default symbol.
  if (any == QB_ABSENT && a) any = add_alph_o(a, ANY_SYMBOL);
  if (p && any != QB_ABSENT) {
    p->defaults[0] = any;
    p->default_band = 0;
  }
  fsobject* det = det_simple_fsobject_buff(nullptr, pruned, 0);
  release_fso(pruned);
  if (!det) return 0;
  // Minimizes det in place, so det remains the automaton to prune and release.
  gmnm_fso_buff(det, 0, nullptr, nullptr, nullptr);
  fsobject* compiled = prune_fso(det, 0);
  release_fso(det);
  if (!compiled) return 0;
  // On success the grammar owns compiled; on failure it is still this function's to release.
  if (!set_fso_rtn(grammar, compiled)) {
    release_fso(compiled);
    return 0;
  }
  return 1;
}

// No memory and nothing to change both give 0 here; relabel_markup_rtn keeps the two apart.
uint32_t relabel_markup_fso(fsobject* fso) {
  if (!fso) return 0;
  uint32_t n = relabel(fso, nullptr, nullptr);
  return n == QB_ABSENT ? 0 : n;
}

uint32_t relabel_markup_rtn(rtn* grammar) {
  // A grammar with owner key -1 is left as it is, tables included.
  if (!grammar || !grammar->automaton || grammar->owner == -1) return 0;
  fsobject* fso = grammar->automaton;
  // Collects the pairs of old and new id, laid out old, new, old, new, so that the tables indexed
  // by symbol can follow the new labels.
  int_array* moves = new_int_array(16);
  if (!moves) return QB_ABSENT;
  uint32_t move_count = 0;
  uint32_t changed = relabel(fso, moves, &move_count);
  if (changed == QB_ABSENT) {
    free_array(moves);
    return QB_ABSENT;
  }
  uint32_t largest = largest_label(fso);
  // The new ids are counted as well, so that each one has an entry in the tables grown below.
  for (uint32_t i = 0; i + 1 < move_count; i += 2) {
    uint32_t to = (uint32_t)get_int_array(moves, i + 1);
    if (largest == QB_ABSENT || to > largest) largest = to;
  }
  // Ids start at 0, so a largest label of 41 needs 42 entries. An automaton without transitions
  // keeps the old count.
  uint32_t size = largest == QB_ABSENT ? grammar->symbol_count : largest + 1;
  // Both bracket tables share one entry count: grow them to the same size.
  uint32_t entries = grammar->table_entries;
  // A separate copy of the count: growing the first table raises entries to size, and with the
  // same variable the second call would take its table for large enough already.
  uint32_t second_entries = entries;
  if (!grow<uint8_t>(&grammar->flags, &grammar->flags_length, size, 0) ||
      !grow<uint32_t>(&grammar->first_table, &entries, size, QB_ABSENT) ||
      !grow<uint32_t>(&grammar->second_table, &second_entries, size, QB_ABSENT)) {
    free_array(moves);
    return QB_ABSENT;
  }
  // Set only after both tables have grown. If the second fails, the old count still holds for
  // both.
  grammar->table_entries = entries;
  // If symbol 12, :Det, became 40, <:Det>, entry 40 gets the flag and both table values of entry
  // 12. The entry of the old symbol is not cleared.
  for (uint32_t i = 0; i + 1 < move_count; i += 2) {
    uint32_t from = (uint32_t)get_int_array(moves, i);
    uint32_t to = (uint32_t)get_int_array(moves, i + 1);
    // from may lie past the end, since largest counts the labels after the change and not the old
    // ones. Such a symbol has no entry to copy, and the new one keeps the fill value.
    if (from < grammar->flags_length && to < grammar->flags_length) grammar->flags[to] = grammar->flags[from];
    if (from < grammar->table_entries && to < grammar->table_entries) {
      grammar->first_table[to] = grammar->first_table[from];
      grammar->second_table[to] = grammar->second_table[from];
    }
  }
  free_array(moves);
  grammar->symbol_count = size;
  return changed;
}
