/*
 * Builds pattern dictionaries from an automaton, a string list, a regular expression or a pair of
 * key iterators. The first three meet in dictionary_of, which derives a failure-link graph and an
 * automaton of the reversed patterns from one pattern automaton; the iterator builder gets the
 * reversed side from its second iterator instead. New dictionaries have owner key 0, the key used
 * to free a half-built one. A separate conversion step can then replace list automata by table
 * forms, renumbering the failure targets to match. The remaining helpers wrap, normalize or expand
 * automata and consume their argument.
 */
#include <string.h>

#include "automata/at_dir_13/at_dir_13.h"
#include "automata/at_l13/at_l13.h"
#include "automata/at_l13/at_l13_list.h"
#include "automata/at_l13/at_l13_minimize.h"
#include "automata/at_l44/at_l44_inc_build.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fso_copy.h"
#include "automata/fsobject/fso_determinize.h"
#include "automata/fsobject/fso_minimize.h"
#include "automata/fsobject/fso_prune.h"
#include "automata/fsobject/fso_reverse.h"
#include "automata/fsobject/fsobject.h"
#include "automata/tr_d143/tr_d143.h"
#include "automata/tr_l143/tr_l143.h"
#include "patterns/fpat/fpat.h"
#include "patterns/fpat/fpat_build.h"
#include "parsekit/regex/qreg.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "tokenizers/case/case_semantic.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

constexpr uint32_t NONE = 100000000;
// Terminal value of a pattern given as a plain string.
constexpr uint32_t STRING_VALUE = 5;

inline void release(fsobject* f) {
  if (f) release_or_destroy_fso(f);
}

// The reversed patterns of a: prune, reverse, determinize, minimize, prune.
fsobject* reverse_patterns(fsobject* a) {
  // The input is only read, and each intermediate is released once the next exists. A pattern
  // "abc" becomes the path "cba". Reversing can make an automaton nondeterministic, so
  // determinizing has to come before the minimization, which works in place on d.
  fsobject* pruned = prune_fso(a, 0);
  if (!pruned) return nullptr;
  fsobject* r = reverse_fso(pruned);
  release(pruned);
  if (!r) return nullptr;
  fsobject* d = det_simple_fsobject_buff(nullptr, r, 0);
  release(r);
  if (!d) return nullptr;
  gmnm_fso_buff(d, 0, nullptr, nullptr, nullptr);
  fsobject* out = prune_fso(d, 0);
  release(d);
  return out;
}

// A dictionary of the patterns of a, a kept.
fpat* dictionary_of(fsobject* a) {
  int_array* fail = new_int_array(2 * a->nb_states + 2);
  if (!fail) return nullptr;
  uint32_t count = 0;
  fsobject* b = build_failure_fso_fpat(fail, &count, a);
  fpat* d = b ? new_fpat() : nullptr;
  if (!d) {
    release(b);
    free_array(fail);
    return nullptr;
  }
  d->fso = b;
  d->fail = fail;
  // nb_fail is the count the failure builder reports, not the size the array was created with.
  d->nb_fail = count;
  d->rev_fso = reverse_patterns(a);
  if (!d->rev_fso) {
    // d already owns b and fail, so freeing d releases both; releasing them separately as well
    // would free them twice.
    free_fpat(d, 0);
    return nullptr;
  }
  return d;
}

}  // namespace

// Depth-first search with an explicit stack, so deep automata do not exhaust the call stack. Color
// 0 is unseen, 1 is on the current path, 2 is finished. The result is stored in props, and later
// calls return at once.
bool settle_acyclic_fpat(at_l13* a) {
  if (a->props->acyclic == FSO_YES) return true;
  if (a->props->acyclic == FSO_NO) return false;
  uint32_t n = a->nb_states;
  uint8_t* color = (uint8_t*)alloc_zeroed_mem(n ? n : 1);
  // A state is pushed only when its color leaves 0, so n entries are enough. next[s] is left unset
  // until s is pushed.
  uint32_t* stack = (uint32_t*)alloc_mem(4ull * (n ? n : 1));
  at_l13_trans** next = (at_l13_trans**)alloc_mem(8ull * (n ? n : 1));
  bool acyclic = color && stack && next;
  for (uint32_t root = 0; acyclic && root < n; root++) {
    if (color[root]) continue;
    uint32_t top = 0;
    stack[top++] = root;
    color[root] = 1;
    next[root] = first_trans_at_l13(a, root);
    while (top && acyclic) {
      uint32_t s = stack[top - 1];
      at_l13_trans* t = next[s];
      if (!t) {
        color[s] = 2;
        top--;
        continue;
      }
      next[s] = t->next;
      uint32_t v = arr_state_of_trans_at_l13(t->word);
      // Reaching a state still on the path closes a cycle: in 0 to 1 to 2 to 0, state 0 has color
      // 1 when 2 is expanded. Reaching a finished state is harmless sharing. The range test comes
      // first because v indexes color.
      if (v >= n || color[v] == 1) {
        acyclic = false;
      } else if (color[v] == 0) {
        color[v] = 1;
        next[v] = first_trans_at_l13(a, v);
        stack[top++] = v;
      }
    }
  }
  bool known = color && stack && next;
  free_mem(color);
  free_mem(stack);
  free_mem(next);
  // When memory ran out nothing was learnt, so props stays undecided and a later call can search
  // again, although this one returns false.
  if (known) a->props->acyclic = acyclic ? FSO_YES : FSO_NO;
  return known && acyclic;
}

namespace {

// A numbering tr_d143 of the at_l13 a; null when a is cyclic or no memory.
tr_d143* numbered_of(at_l13* a) {
  // Numbering counts the paths from a state, which is finite only without cycles.
  if (!settle_acyclic_fpat(a)) return nullptr;
  tr_l143* t = init_tr_l143(a->nb_states + 1);
  if (!t) return nullptr;
  tr_d143* d = at_l13_to_tr_l143(t, a) ? tr_l143_to_tr_d143(t, nullptr, 0) : nullptr;
  free_tr_l143(t);
  return d;
}

void convert(fpat* d, int32_t transducer) {
  if (!d) return;
  if (d->fso && d->fso->fso_type_code == FSO_AT_L13) {
    at_l13* a = (at_l13*)d->fso->inner;
    int_array* map = new_int_array(a->nb_states + 1);
    at_dir_13* dir = map ? at_l13_to_at_dir_13(a, map, 0) : nullptr;
    int_array* fail = dir ? new_int_array(dir->nb_cells + 1) : nullptr;
    fsobject* f = fail ? fso_from_at_dir_13(dir) : nullptr;
    if (f) {
      uint32_t top = 0;
      // Moving to table form renames the states, so both the index and the content of fail go
      // through map. If map sends 1 to 300 and 2 to 512, the old fail[2] = 1 becomes fail[512] =
      // 300, and nb_fail ends as at least 513. States without a new number are skipped, and a
      // target without one falls back to the start state 0.
      for (uint32_t i = 0; i < a->nb_states && i < d->nb_fail; i++) {
        uint32_t to = (uint32_t)get_int_array(map, i);
        if (to == NONE) continue;
        uint32_t from = (uint32_t)get_int_array(d->fail, i);
        uint32_t target = from < a->nb_states ? (uint32_t)get_int_array(map, from) : NONE;
        set_int_array(fail, to, target == NONE ? 0 : (int32_t)target);
        if (to + 1 > top) top = to + 1;
      }
      // The start state fails to itself, whatever the loop stored there.
      set_int_array(fail, 0, 0);
      // The old graph and its failure array are replaced together, and only after everything new
      // exists; on failure both stay as they were.
      release(d->fso);
      free_array(d->fail);
      d->fso = f;
      d->fail = fail;
      d->nb_fail = top ? top : 1;
    } else {
      free_array(fail);
      // No fsobject has taken dir over at this point, so it is released directly.
      if (dir) release_at_dir_13(dir, 0);
    }
    free_array(map);
  }
  if (d->rev_fso && d->rev_fso->fso_type_code == FSO_AT_L13) {
    at_l13* a = (at_l13*)d->rev_fso->inner;
    fsobject* f = nullptr;
    // A transducer yields values as weight sums, the table form as final states. If the conversion
    // fails, for instance because numbered_of meets a cycle, the old rev_fso stays in use.
    if (transducer) {
      tr_d143* t = numbered_of(a);
      f = t ? fso_from_tr_d143(t) : nullptr;
      if (!f && t) release_tr_d143(t, 0);
    } else {
      at_dir_13* dir = at_l13_to_at_dir_13(a, nullptr, 0);
      f = dir ? fso_from_at_dir_13(dir) : nullptr;
      if (!f && dir) release_at_dir_13(dir, 0);
    }
    if (f) {
      release(d->rev_fso);
      d->rev_fso = f;
    }
  }
}

}  // namespace

fpat* new_from_fso_fpat(fsobject* a) { return a ? dictionary_of(a) : nullptr; }

fpat* build_from_strings_fpat(uint32_t count, d_strings* list) {
  at_l13* a = init_at_l13(100);
  if (!a) return nullptr;
  if (add_state_atl13(a) == 0) {
    free_at_l13(a);
    return nullptr;
  }
  for (uint32_t i = 0; list && i < count; i++) add_path_tree_atl13(a, 0, get_d_strings(nullptr, list, i), STRING_VALUE);
  minimize_at_l13(a, 1, nullptr, nullptr);
  // A finite list of strings contains no loop, so the property is recorded here and
  // settle_acyclic_fpat need not search.
  a->props->acyclic = FSO_YES;
  a->props->deterministic = FSO_YES;
  fsobject* fa = fso_from_at_l13(a);
  if (!fa) {
    // Until wrapping succeeds a is still owned here; afterwards releasing fa covers it, and
    // dictionary_of does not keep fa.
    free_at_l13(a);
    return nullptr;
  }
  fpat* d = dictionary_of(fa);
  release(fa);
  return d;
}

// Lower-cases A-Z but copies everything from "(?$" through the next ")" unchanged: "AB(?$Name)CD"
// becomes "ab(?$Name)cd". The length does not change, so out needs strlen(expression) + 1 bytes.
void lower_regex_fpat(char* out, const char* expression) {
  bool keep = false;
  size_t i = 0;
  for (; expression[i]; i++) {
    char c = expression[i];
    if (!keep && strncmp(expression + i, "(?$", 3) == 0) keep = true;
    if (keep) {
      out[i] = c;
      if (c == ')') keep = false;
    } else {
      out[i] = c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c;
    }
  }
  out[i] = 0;
}

fpat* build_from_regex_fpat(const char* expression) {
  if (!expression) return nullptr;
  fsobject* a = compile_str_qreg(expression, 0, nullptr, nullptr);
  if (!a) return nullptr;
  fpat* d = dictionary_of(a);
  release(a);
  return d;
}

fpat* build_from_regex_lower_fpat(const char* expression) {
  if (!expression) return nullptr;
  char* lowered = (char*)alloc_mem(strlen(expression) + 1);
  if (!lowered) return nullptr;
  lower_regex_fpat(lowered, expression);
  fpat* d = build_from_regex_fpat(lowered);
  free_mem(lowered);
  // Records that the keys were lower-cased, which get_lowercase_fpat reports so that callers match
  // lower-cased text.
  if (d) d->lowercase = 1;
  return d;
}

fpat* build_from_iterators_fpat(fpat_key_iterator forward, fpat_key_iterator reverse, void* state, int32_t option) {
  if (!forward || !reverse) return nullptr;
  // Both iterators receive the same state, and the forward one is finished before the reverse one
  // starts, so reverse must be able to begin again from what forward leaves there.
  fsobject* a = inc_build_from_iterator_at_l44(forward, state, option);
  if (!a) return nullptr;
  fso_props* p = a->props(a);
  if (p) p->acyclic = FSO_YES;
  int_array* fail = new_int_array(2 * a->nb_states + 2);
  uint32_t count = 0;
  fsobject* b = fail ? build_failure_fso_fpat(fail, &count, a) : nullptr;
  release(a);
  fsobject* r = b ? inc_build_from_iterator_at_l44(reverse, state, option) : nullptr;
  fpat* d = r ? new_fpat() : nullptr;
  // Every earlier failure ends up here as a null d, so whichever of b, r and fail were made are
  // given back in one place.
  if (!d) {
    release(b);
    release(r);
    free_array(fail);
    return nullptr;
  }
  d->fso = b;
  d->fail = fail;
  d->nb_fail = count;
  d->rev_fso = r;
  return d;
}

void convert_fsos_fpat(fpat* d) { convert(d, 0); }

void convert_fsos_tr_fpat(fpat* d, int32_t transducer) { convert(d, transducer); }

// Takes over t and cs: free_fpat later releases them with the dictionary's key. The previous pair
// is given back first, and null for either argument leaves the dictionary without that part.
void set_tokenizer_fpat(fpat* d, tokenizer_o* t, case_semantic* cs) {
  if (!d) return;
  if (d->tokenizer && d->tokenizer->free) d->tokenizer->free(d->tokenizer, 0);
  if (d->case_semantic) free_case_semantic(d->case_semantic, 0);
  d->tokenizer = t;
  d->case_semantic = cs;
}

// a belongs to the result, and is freed here if wrapping fails, so the caller must not use it
// afterwards in either case.
fsobject* wrap_at_l13_fpat(at_l13* a) {
  if (!a) return nullptr;
  fsobject* f = fso_from_at_l13(a);
  if (!f) free_at_l13(a);
  return f;
}

// Consumes f whether or not it succeeds. Determinizes, minimizes in place, then prunes, passing
// keep_first on to the determinization.
fsobject* normalize_fso_fpat(fsobject* f, uint32_t keep_first) {
  if (!f) return nullptr;
  fsobject* det = det_simple_fsobject_buff(nullptr, f, keep_first);
  release(f);
  if (!det) return nullptr;
  gmnm_fso_buff(det, 0, nullptr, nullptr, nullptr);
  fsobject* out = prune_fso(det, 0);
  release(det);
  return out;
}

// f is released even when the expansion returns null, so calls can be chained without keeping the
// input.
fsobject* expand_release_fso_fpat(fsobject* f, int32_t lower) {
  if (!f) return nullptr;
  fsobject* e = expand_wildcards_fpat(f, lower);
  release(f);
  return e;
}
