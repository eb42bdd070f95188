/*
 * Spells a tokenized text as a lattice of bytes and finds the runs of tokens whose spelling a
 * grammar accepts. build_token_lattice puts the readings of token i between states i and i+1;
 * match_gram_lattice then walks lattice and grammar together from each token start, gathers
 * candidates and lets select_candidates choose among them. Both work in one lattice_work, which
 * keeps the lattice and the buffers for reuse. It therefore serves one text at a time, and a new
 * build wipes the lattice returned before.
 */
#include "qbcjk/cjk_tagger/cjk_lattice.h"

#include <string.h>

#include <initializer_list>

#include "qbcjk/cjk_tagger/cjk_candidates.h"
#include "qbfs/at_l13/at_l13.h"
#include "qbfs/fsobject/fsobject.h"
#include "qbmemd/mem/mem.h"
#include "qbmrph/mdic_o/mdic_analyzer.h"
#include "qbstd/array/int_array.h"
#include "qbstd/array/ptr_array.h"
#include "qbstd/dstring/d_string.h"
#include "qbstd/dstrings/d_strings.h"
#include "qbstd/stream/stream.h"

namespace {

constexpr uint32_t LATTICE_ROOM = 1000;
// Words per search item: lattice state, grammar state, path node, wildcard
// used, wildcard only, empty wildcard steps in a row.
constexpr uint32_t ITEM_WORDS = 6;

// "/text/" with '/' and '\' escaped.
void escaped_slashed(d_string* out, const char* text) {
  set_d_string(out, "/");
  for (const char* p = text; *p; p++) {
    // Without the escape a slash in the text would read as the closing one: a/b becomes /a\/b/.
    if (*p == '/' || *p == '\\') append_char_d_string(out, '\\');
    append_char_d_string(out, *p);
  }
  append_char_d_string(out, '/');
}

// Adds the path spelling text from state from to state to; false when no memory.
bool add_spelling(fsobject* fso, uint32_t from, uint32_t to, const char* text) {
  // A text of n bytes gets n-1 new states of its own, so readings with a common beginning run side
  // by side. These states are given no type, which is how the matcher tells them from token
  // boundaries. An empty text adds nothing and leaves from and to unconnected.
  uint32_t at = from;
  size_t n = strlen(text);
  for (size_t i = 0; i < n; i++) {
    uint32_t label = (uint8_t)text[i];
    uint32_t arrival = to;
    if (i + 1 < n) {
      uint32_t count = fso->addState(fso);
      if (count == 0) return false;
      // addState returns the new number of states, 0 on failure; the new state's id is one less.
      arrival = count - 1;
    }
    if (!fso->addTrans(fso, at, &label, arrival)) return false;
    at = arrival;
  }
  return true;
}

// The arrival of state's first transition labelled label, or none.
uint32_t arrival_by_label(fsobject* fso, fso_iter* it, uint32_t state, uint32_t label) {
  // Either way only the first transition with the label is followed. The iterator is repositioned
  // by each call, so the arrival state is taken out at once and the caller must not be in the
  // middle of a walk with it.
  if (fso->firstTransLetX) {
    fso_iter* t = fso->firstTransLetX(fso, it, state, label, 0);
    return t ? fso->arrStateX(fso, t) : QB_ABSENT;
  }
  for (fso_iter* t = fso->firstTransX(fso, it, state); t; t = fso->nextTransX(fso, t))
    if (fso->labelX(fso, t, 0) == label) return fso->arrStateX(fso, t);
  return QB_ABSENT;
}

// Writes one search item above the others. depth moves only after all six words are stored, so a
// failed push leaves no partial item to be popped; that branch is simply not searched.
bool push(int_array* stack, uint32_t* depth, uint32_t l, uint32_t g, uint32_t node, uint32_t w, uint32_t only,
          uint32_t empty_steps) {
  uint32_t at = *depth * ITEM_WORDS;
  int32_t words[ITEM_WORDS] = {(int32_t)l, (int32_t)g, (int32_t)node, (int32_t)w, (int32_t)only,
                               (int32_t)empty_steps};
  if (!set_range_int_array(stack, at, ITEM_WORDS, words)) return false;
  (*depth)++;
  return true;
}

// The bytes of the path ending at node, oldest first.
void path_text(d_string* out, lattice_work* w, uint32_t node) {
  uint64_t len = 0;
  // Nodes point only to their parents, so the length is counted first and the bytes are then
  // filled in from the back. QB_ABSENT as node gives an empty text.
  for (uint32_t k = node; k != QB_ABSENT; k = (uint32_t)get_int_array(w->node_parent, k)) len++;
  reset_reserve_d_string(out, len + 1);
  set_len_d_string(out, len);
  uint64_t i = len;
  for (uint32_t k = node; k != QB_ABSENT; k = (uint32_t)get_int_array(w->node_parent, k))
    out->buf[--i] = (char)get_int_array(w->node_byte, k);
  out->buf[len] = 0;
}

}  // namespace

const char* token_class_cjk(uint32_t token_type, const char* text) {
  switch (token_type) {
    case 4: return "NUMBER";
    case 5: return "PUNC";
    case 6: return "NEWLINE";
    case 7: return "FILE";
    case 8: return "URL";
    case 9: return "DATE";
    case 10: return "TIME";
    default: break;
  }
  // The remaining types are classed by content: one byte of 128 or more gives DEFAULT, and an
  // empty text counts as ASCII. The bytes are read as unsigned because plain char may be signed,
  // and then none would reach 128.
  for (const unsigned char* p = (const unsigned char*)text; *p; p++)
    if (*p >= 128) return "DEFAULT";
  return "ASCII";
}

lattice_work* new_lattice_work(void) {
  // Zeroed memory lets free_lattice_work clean up after a partial failure. It also leaves
  // w->lattice null, which makes the first build create it.
  lattice_work* w = (lattice_work*)alloc_zeroed_mem(sizeof(lattice_work));
  if (!w) return nullptr;
  w->roots = new_d_strings(10);
  w->tags = new_d_strings(10);
  w->scratch = new_d_string(100);
  w->stack = new_int_array(60);
  w->node_parent = new_int_array(100);
  w->node_byte = new_int_array(100);
  w->path = new_d_string(100);
  w->candidates = new_candidate_set();
  w->analyze = new_analyzer_work_mdic();
  w->first = new_int_array(16);
  w->count = new_int_array(16);
  w->all_roots = new_d_strings(32);
  w->all_tags = new_d_strings(32);
  if (!w->roots || !w->tags || !w->scratch || !w->stack || !w->node_parent || !w->node_byte || !w->path ||
      !w->candidates || !w->analyze || !w->first || !w->count || !w->all_roots || !w->all_tags) {
    free_lattice_work(w);
    return nullptr;
  }
  return w;
}

void free_lattice_work(lattice_work* w) {
  if (!w) return;
  for (d_strings* l : {w->roots, w->tags, w->all_roots, w->all_tags})
    if (l) free_d_strings(l, 0);
  for (d_string* s : {w->scratch, w->path})
    if (s) free_d_string(s);
  for (int_array* a : {w->stack, w->node_parent, w->node_byte, w->first, w->count})
    if (a) free_array(a);
  release_or_destroy_fso(w->lattice);
  free_candidate_set(w->candidates);
  free_analyzer_work_mdic(w->analyze);
  free_mem(w);
}

// Returns w's own lattice, which the caller must not free, or null when memory runs out. Beside
// it, w->first and w->count locate each token's analyses in all_roots and all_tags: with 2, 0 and
// 1 analyses, first is 0, 2, 2.
fsobject* build_token_lattice(const d_strings* texts, const d_strings* classes, uint32_t n,
                              mdic_analyzer* analyzer, lattice_work* w) {
  if (!w->lattice) {
    at_l13* a = init_at_l13(LATTICE_ROOM);
    if (!a) return nullptr;
    w->lattice = fso_from_at_l13(a);
    if (!w->lattice) {
      free_at_l13(a);
      return nullptr;
    }
  }
  fsobject* fso = w->lattice;
  fso->clearFSO(fso);
  clear_d_strings(w->all_roots);
  clear_d_strings(w->all_tags);
  uint32_t total = 0;
  bool ok = true;
  // The n+1 boundary states come first, so that boundary k has id k. Its type is also k, the
  // number of tokens before it. State 0 keeps no type: no run of tokens can end there.
  for (uint32_t k = 0; ok && k <= n; k++) {
    if (fso->addState(fso) == 0) ok = false;
    else if (k > 0) fso->setStateType(fso, k, k);
  }
  d_string* form = w->scratch;
  for (uint32_t i = 0; ok && i < n; i++) {
    const char* text = get_d_strings(nullptr, texts, i);
    clear_d_strings(w->roots);
    clear_d_strings(w->tags);
    uint32_t count = analyzer ? apply_with_work_analyzer_mdic(w->roots, w->tags, text, analyzer, w->analyze) : 0;
    ok = set_int_array(w->first, i, (int32_t)total) && set_int_array(w->count, i, (int32_t)count);
    for (uint32_t k = 0; ok && k < count; k++, total++)
      ok = set_d_strings(w->all_roots, total, get_d_strings(nullptr, w->roots, k)) != 0 &&
           set_d_strings(w->all_tags, total, get_d_strings(nullptr, w->tags, k)) != 0;
    // A token without analyses, or any token when there is no analyzer, is spelled from its text
    // and class: a of class ASCII becomes "/a/:/ASCII/ ".
    if (ok && count == 0) {
      escaped_slashed(form, text);
      append_d_string(form, ":/");
      append_d_string(form, get_d_strings(nullptr, classes, i));
      append_d_string(form, "/ ");
      ok = add_spelling(fso, i, i + 1, form->buf);
    }
    // Each analysis becomes a parallel path of the form "root:tag ", with root and tag taken as
    // they are. The final space separates it from the next token.
    for (uint32_t k = 0; ok && k < count; k++) {
      set_d_string(form, get_d_strings(nullptr, w->roots, k));
      append_char_d_string(form, ':');
      append_d_string(form, get_d_strings(nullptr, w->tags, k));
      append_char_d_string(form, ' ');
      ok = add_spelling(fso, i, i + 1, form->buf);
    }
  }
  if (!ok) {
    // A half-built lattice is emptied, so nothing of it stays behind in w.
    fso->clearFSO(fso);
    return nullptr;
  }
  return fso;
}

// A depth-first search over pairs of lattice and grammar state, with its own stack instead of
// recursion. Two iterators are needed: lit holds its place in the transition loop while git is
// moved by each grammar lookup.
uint32_t match_gram_lattice(int_array* tokens, d_strings* info, fsobject* lattice, uint32_t n, fsobject* grammar,
                            lattice_work* w) {
  if (n == 0 || !lattice || !grammar) return 0;
  candidate_set* cs = w->candidates;
  clear_candidate_set(cs);
  fso_iter* lit = lattice->getTransX(lattice);
  fso_iter* git = grammar->getTransX(grammar);
  uint32_t result = 0;
  // A run of '*' steps that read nothing and is longer than the grammar has
  // states must go round a cycle of '*' transitions: it is not followed.
  uint32_t empty_step_limit = grammar->nb_states + 1;
  if (cs && lit && git) {
    for (uint32_t s = 0; s < n; s++) {
      uint32_t nodes = 0;
      uint32_t depth = 0;
      if (!push(w->stack, &depth, s, 0, QB_ABSENT, 0, 0, 0)) break;
      while (depth > 0) {
        depth--;
        uint32_t base = depth * ITEM_WORDS;
        // All six words are read out before anything is pushed, since the first push overwrites
        // this slot.
        uint32_t l = (uint32_t)get_int_array(w->stack, base);
        uint32_t g = (uint32_t)get_int_array(w->stack, base + 1);
        uint32_t node = (uint32_t)get_int_array(w->stack, base + 2);
        uint32_t wild = (uint32_t)get_int_array(w->stack, base + 3);
        uint32_t only = (uint32_t)get_int_array(w->stack, base + 4);
        uint32_t empties = (uint32_t)get_int_array(w->stack, base + 5);
        uint32_t lattice_type = lattice->stateType(lattice, l);
        // A match needs a final grammar state at a token boundary. The type is the end of the run,
        // exclusive: s = 1 and type 3 cover tokens 1 and 2. The search goes on from here, so
        // longer runs are found as well.
        if (grammar->stateType(grammar, g) != 0 && lattice_type != 0) {
          path_text(w->path, w, node);
          add_candidate(cs, s, lattice_type, w->path->buf, wild);
        }
        uint32_t star = arrival_by_label(grammar, git, g, '*');
        for (fso_iter* t = lattice->firstTransX(lattice, lit, l); t; t = lattice->nextTransX(lattice, t)) {
          uint32_t c = lattice->labelX(lattice, t, 0);
          uint32_t next = lattice->arrStateX(lattice, t);
          uint32_t shared = QB_ABSENT;  // the one node for c of this transition
          // Makes the path node on first use, so a byte that no branch takes costs none and
          // branches that do take it share one.
          auto node_for_c = [&]() -> uint32_t {
            if (shared == QB_ABSENT) {
              if (set_int_array(w->node_parent, nodes, (int32_t)node) &&
                  set_int_array(w->node_byte, nodes, (int32_t)c))
                shared = nodes++;
            }
            return shared;
          };
          // Once '*' has read a byte and stayed in g, literal transitions of g are barred.
          // Otherwise, with both '*' and 'a' leaving g, the text "ba" could pass as 'a' with the b
          // skipped.
          if (!only) {
            uint32_t g2 = arrival_by_label(grammar, git, g, c);
            if (g2 != QB_ABSENT) {
              uint32_t k = node_for_c();
              if (k != QB_ABSENT) push(w->stack, &depth, next, g2, k, wild, 0, 0);
            }
          }
          if (star != QB_ABSENT) {
            // The wildcard may match nothing: the grammar moves on while the lattice state and
            // path stay. With 3 grammar states the limit is 4, so at most four such steps follow
            // one another; reading a byte starts the count again.
            if (empties < empty_step_limit) push(w->stack, &depth, l, star, node, 1, 0, empties + 1);
            // A wildcard never reads a separator, so it stays within one field of one token's
            // spelling.
            if (c != ' ' && c != '/' && c != ':') {
              uint32_t k = node_for_c();
              if (k != QB_ABSENT) {
                // The byte is either one of several, staying in g, or the last, moving past '*'.
                // For "abc" the first push carries a and b, the second takes c.
                push(w->stack, &depth, next, g, k, 1, 1, 0);
                push(w->stack, &depth, next, star, k, 1, 0, 0);
              }
            }
          }
        }
      }
      // The path tree of this start position is done: the next one reuses its nodes from 0.
    }
    // Selection waits until the loop over starts has ended, so candidates from different starts
    // can be weighed together.
    result = select_candidates(tokens, info, cs);
  }
  if (lit) lattice->freeTransX(lattice, lit);
  if (git) grammar->freeTransX(grammar, git);
  return result;
}
