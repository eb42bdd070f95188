// Pattern automata of the extraction data build: matchers, normalizers and
// grammars put onto the lattice alphabet.
#include "extract/extraction_data/qx_build_patterns.h"

#include <stdio.h>
#include <string.h>

#include "platform/native_path.h"
#include "grammar/rtn/rtn.h"
#include "grammar/rtn/rtn_build.h"
#include "grammar/rtn/rtn_items.h"
#include "containers/alphabet/alph_o.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fso_determinize.h"
#include "automata/fsobject/fso_minimize.h"
#include "automata/fsobject/fso_prune.h"
#include "automata/fsobject/fso_scratch_pool.h"
#include "automata/fsobject/fso_union.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "morphology/wdic/wdic_expand.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "extract/normalizer/normalizer.h"

namespace {

// Stands for no state, no symbol id or no value yet throughout the functions below.
constexpr uint32_t kAbsent = 100000000;

void release(fsobject* f) {
  if (f) release_or_destroy_fso(f);
}

// Adds a state and returns its number, or kAbsent when it could not be added.
uint32_t add_state(fsobject* f) {
  uint32_t before = f->nb_states;
  uint32_t after = f->addState(f);
  // The new state takes the old count as its number; any other return value than count + 1 means
  // it was not added.
  return after == before + 1 ? before : kAbsent;
}

uint32_t add_arc(fsobject* f, uint32_t from, uint32_t label, uint32_t to) {
  return f->addTrans(f, from, &label, to);
}

// Sets flags->bytes[id] to 1, growing the carried list. 1, or 0 without memory.
uint32_t mark_flag(qx_symbol_flags* flags, uint32_t id) {
  if (id >= flags->capacity) {
    // Capacity doubles from 64 until id fits: id 200 gives 256.
    uint32_t cap = flags->capacity ? flags->capacity : 64;
    while (cap <= id) cap *= 2;
    uint8_t* b = (uint8_t*)realloc_mem(flags->bytes, cap);
    if (!b) return 0;
    // Only the new tail is cleared, so flags set for earlier grammars stay. The struct takes the
    // new block only after the allocation succeeded.
    memset(b + flags->capacity, 0, cap - flags->capacity);
    flags->bytes = b;
    flags->capacity = cap;
  }
  flags->bytes[id] = 1;
  return 1;
}

// Stores value at index of a growable u32 list (new entries 0).
uint32_t set_pair(uint32_t** list, uint32_t* size, uint32_t* cap, uint32_t index, uint32_t value) {
  if (index >= *cap) {
    uint32_t c = *cap ? *cap : 64;
    while (c <= index) c *= 2;
    uint32_t* l = (uint32_t*)realloc_mem(*list, (uint64_t)c * sizeof(uint32_t));
    if (!l) return 0;
    memset(l + *cap, 0, (uint64_t)(c - *cap) * sizeof(uint32_t));
    *list = l;
    *cap = c;
  }
  (*list)[index] = value;
  // The size is the highest index written plus one, which can be well below the capacity; entries
  // skipped on the way read as 0.
  if (index + 1 > *size) *size = index + 1;
  return 1;
}

// The id of the text prefix + name + suffix, added to the alphabet when missing.
uint32_t add_bracket(alph_o* a, d_string* buf, const char* prefix, const char* name, const char* suffix) {
  // With prefix "(*", name "np" and an empty suffix the symbol is "(*np". buf is only scratch
  // space and is overwritten by the next call.
  set_d_string(buf, prefix);
  append_d_string(buf, name);
  append_d_string(buf, suffix);
  return a->add(a, buf->buf);
}

// Marks the bracket symbols of the rule symbols leaving the start state and
// fills the pair list of the pattern references. 1, or 0 without memory.
uint32_t fill_symbol_tables(qx_grammar_compile* out, rtn* g, alph_o* lattice, qx_symbol_flags* flags) {
  // The labels are read as lattice ids, so the grammar must already have been moved onto the
  // lattice alphabet.
  fsobject* a = g->automaton;
  d_string* text = new_d_string(64);
  d_string* buf = new_d_string(64);
  fso_iter* it = a ? a->getTransX(a) : nullptr;
  uint32_t ok = text && buf && it;
  uint32_t highest = kAbsent;
  uint32_t pair_cap = 0;
  for (fso_iter* t = ok ? a->firstTransX(a, it, 0) : nullptr; ok && t; t = a->nextTransX(a, t)) {
    uint32_t label = a->labelX(a, t, 0);
    // A rule symbol is an asterisk followed by at least one character; a lone asterisk is passed
    // over.
    if (lattice->str(lattice, text, label) == kAbsent || text->len < 2 || text->buf[0] != '*') continue;
    // The symbol *np gives the two brackets "(*np" and "*np)".
    uint32_t open = add_bracket(lattice, buf, "(", text->buf, "");
    uint32_t close = add_bracket(lattice, buf, "", text->buf, ")");
    if (open == kAbsent || close == kAbsent || !mark_flag(flags, open) || !mark_flag(flags, close)) {
      ok = 0;
      break;
    }
    uint32_t top = open > close ? open : close;
    if (highest == kAbsent || top > highest) highest = top;
  }
  // One more than the highest bracket id of this grammar, or 0 when no rule symbol leaves the
  // start state. The flag list itself is carried between grammars and may be longer.
  out->flag_size = highest == kAbsent ? 0 : highest + 1;
  // Pattern references can stand on arcs of any state, so this pass covers the whole automaton,
  // unlike the first one. A reference met again writes the same pair once more.
  for (uint32_t s = 0; ok && s < a->nb_states; s++) {
    for (fso_iter* t = a->firstTransX(a, it, s); ok && t; t = a->nextTransX(a, t)) {
      uint32_t label = a->labelX(a, t, 0);
      if (lattice->str(lattice, text, label) == kAbsent || text->len < 2 || text->buf[0] != '!') continue;
      // The product is taken in 64 bits so that it cannot wrap. The largest label kept is
      // 49999999, whose second slot is 99999999.
      if (2 * (uint64_t)label + 1 >= kAbsent) continue;
      // Without its exclamation mark, !np gives the same bracket texts, "(*np" and "*np)", as the
      // rule symbol *np does above.
      const char* name = text->buf + 1;
      uint32_t open = add_bracket(lattice, buf, "(*", name, "");
      uint32_t close = add_bracket(lattice, buf, "*", name, ")");
      // The opening bracket goes to slot 2 * label and the closing one to the next: label 7 fills
      // slots 14 and 15.
      if (open == kAbsent || close == kAbsent || !set_pair(&out->pairs, &out->pair_size, &pair_cap, 2 * label, open) ||
          !set_pair(&out->pairs, &out->pair_size, &pair_cap, 2 * label + 1, close))
        ok = 0;
    }
  }
  // The working objects are released on success and failure alike; the pair list stays with out,
  // and the caller frees it if this returns 0.
  if (it) a->freeTransX(a, it);
  if (text) free_d_string(text);
  if (buf) free_d_string(buf);
  return ok;
}

}  // namespace

// Works in place: the caller's automaton itself has its labels moved to lattice ids, and nothing
// new is allocated for the caller.
uint32_t matcher_pattern_fso_qx(fsobject* fso, alph_o* lattice) {
  if (!fso || !lattice) return 0;
  return unify_alph_fso(fso, lattice, 0);
}

// Builds a new automaton in which each arc of the normalizer's patterns is spelled out as a chain
// of lattice symbols, and returns it determinized for the caller to release. The normalizer keeps
// its own automata, but they are moved onto the lattice alphabet in place, which also holds when a
// later step fails and null is returned.
fsobject* normalizer_pattern_fso_qx(normalizer* n, alph_o* lattice) {
  if (!n || !n->patterns || !lattice) return nullptr;
  fsobject* p = n->patterns;
  if (!unify_alph_fso(p, lattice, 0)) return nullptr;
  if (n->transducer) {
    if (!unify_alph_fso(n->transducer, lattice, 0)) return nullptr;
    // Only a transducer with more than one band has a second side to move.
    if (n->transducer->spaceDim(n->transducer) > 1 && !unify_alph_fso(n->transducer, lattice, 1)) return nullptr;
  }
  fsobject* e = new_fso_like(p, 1);
  if (!e) return nullptr;
  // Looked up, not added: when the lattice has no _YEAR symbol, no arc is treated as a year and
  // the four symbols of its spelling are not added either.
  uint32_t year = find_alph_o(lattice, "_YEAR");
  uint32_t word = lattice->add(lattice, "#w");
  uint32_t hashes = 0, digit = 0, year_sym = 0, any = 0;
  if (year != kAbsent) {
    hashes = lattice->add(lattice, "##");
    digit = lattice->add(lattice, "digit");
    year_sym = lattice->add(lattice, "year");
    any = lattice->add(lattice, "?");
  }
  uint32_t ok = word != kAbsent;
  uint32_t states = p->nb_states;
  for (uint32_t s = 0; ok && s < states; s++) {
    // The original states are copied first and keep their numbers, so s and to mean the same in
    // both automata; the states inside the chains come after them.
    if (add_state(e) != s) ok = 0;
    else e->setStateType(e, s, p->stateType(p, s));
  }
  fso_iter* it = ok ? p->getTransX(p) : nullptr;
  if (!it) ok = 0;
  for (uint32_t s = 0; ok && s < states; s++) {
    for (fso_iter* t = p->firstTransX(p, it, s); ok && t; t = p->nextTransX(p, t)) {
      uint32_t label = p->labelX(p, t, 0);
      uint32_t to = p->arrStateX(p, t);
      if (year == kAbsent || label != year) {
        // An ordinary arc becomes s, #w, m, label, to, with a middle state of its own so that
        // different words cannot mix.
        uint32_t m = add_state(e);
        if (m == kAbsent) ok = 0;
        else ok = add_arc(e, s, word, m) && add_arc(e, m, label, to);
      } else {
        // A year arc becomes four arcs, ##, digit, year and ?, through three new states.
        uint32_t a = add_state(e), b = add_state(e), c = add_state(e);
        if (a == kAbsent || b == kAbsent || c == kAbsent) ok = 0;
        else
          ok = add_arc(e, s, hashes, a) && add_arc(e, a, digit, b) && add_arc(e, b, year_sym, c) &&
               add_arc(e, c, any, to);
      }
    }
  }
  if (it) p->freeTransX(p, it);
  // Several arcs leaving one state now start with the same #w, so the result has to be made
  // deterministic.
  fsobject* det = ok ? det_simple_fsobject_buff(nullptr, e, 0) : nullptr;
  release(e);
  return det;
}

// Compiles one grammar file into the grammar on the lattice alphabet, its flat automaton and the
// bracket tables. Returns 1 with out owning the results, to be freed by free_qx_grammar_compile,
// or 0 with out cleared. flags belongs to the caller and gathers marks over several calls.
uint32_t builds_rtn_and_fso(qx_grammar_compile* out, const char* path, const char* root, fsobject* lex_syntax,
                            alph_o* lattice, qx_symbol_flags* flags) {
  if (!out) return 0;
  // Cleared before the other arguments are checked, so out can be passed to the free function
  // after any failure.
  memset(out, 0, sizeof *out);
  if (!lattice || !path || !root || !lex_syntax || !flags) return 0;
  FILE* f = fopen_native(path, "r");
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "Unable to open %s.", path);
    return 0;
  }
  rtn* g = build_from_gram_file_rtn(f, root);
  fclose(f);
  if (!g) return 0;

  fso_scratch_pool* pool = new_fso_scratch_pool();
  fsobject* flat = pool ? build_item_fso_rtn(g, 1, pool) : nullptr;
  // The pool serves only this one step; flat is used after it is gone.
  if (pool) release_fso_scratch_pool(pool, 0);
  fsobject* expanded = nullptr;
  if (flat) {
    relabel_markup_fso(flat);
    expanded = expand_grammar_fso(flat, lex_syntax);
    release(flat);
  }
  if (!expanded) {
    release_rtn(g, 0);
    return 0;
  }
  fsobject* pruned = prune_fso(expanded, 0);
  release(expanded);
  // A grammar that leaves no state after pruning accepts nothing and is reported like a failed
  // prune.
  if (!pruned || pruned->nb_states == 0) {
    release(pruned);
    release_rtn(g, 0);
    REPORT_ERROR(ERR_ERROR, "Syntax error in %s.", path);
    return 0;
  }
  fsobject* det = det_simple_fsobject_buff(nullptr, pruned, 0);
  release(pruned);
  fsobject* automaton = nullptr;
  if (det) {
    // The minimized automaton stays in det, which is then pruned into a new object and released.
    gmnm_fso_buff(det, 1, nullptr, nullptr, nullptr);
    automaton = prune_fso(det, 0);
    release(det);
  }
  uint32_t ok = automaton != nullptr;
  // From here each step runs only if the one before succeeded. Both the grammar and the flat
  // automaton must be on the lattice alphabet before the symbol tables are filled from their
  // labels.
  if (ok) ok = relabel_markup_rtn(g) != kAbsent;
  if (ok) ok = set_alph_rtn(g, lattice);
  if (ok) ok = unify_alph_fso(automaton, lattice, 0);
  if (ok) ok = compile_terminals_rtn(g, lex_syntax);
  if (ok) {
    // Handed over before the tables are filled, because those are written into out. If that fails,
    // the objects are released through the local pointers and out is cleared, so nothing is freed
    // twice.
    out->grammar = g;
    out->automaton = automaton;
    ok = fill_symbol_tables(out, g, lattice, flags);
  }
  if (!ok) {
    release(automaton);
    release_rtn(g, 0);
    if (out->pairs) free_mem(out->pairs);
    memset(out, 0, sizeof *out);
    return 0;
  }
  return 1;
}

void free_qx_grammar_compile(qx_grammar_compile* c) {
  if (!c) return;
  if (c->grammar) release_rtn(c->grammar, 0);
  release(c->automaton);
  if (c->pairs) free_mem(c->pairs);
  // Clearing the struct makes a second call do nothing.
  memset(c, 0, sizeof *c);
}

void free_qx_symbol_flags(qx_symbol_flags* flags) {
  if (!flags) return;
  if (flags->bytes) free_mem(flags->bytes);
  // The capacity is 0 again, so the next mark starts a fresh list.
  memset(flags, 0, sizeof *flags);
}
