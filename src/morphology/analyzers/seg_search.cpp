// The segmentation search. Work items are copied by value into one stack;
// every completed morpheme becomes a node of a path tree under the node of
// the morpheme before it, so an accepted path is read back from its last node.
// The tree's nodes lie side by side in one table (node 0 the root), which a
// caller's seg_work keeps, with the stack, from word to word.
#include "morphology/analyzers/seg_search.h"

#include <string.h>

#include "automata/fsobject/fso_label_index.h"
#include "automata/fsobject/fso_labels.h"
#include "automata/fsobject/fso_match.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "morphology/analyzers/seg_analyzer.h"
#include "morphology/analyzers/work_stack.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"

namespace {

// Instead of the word bytes start .. end - 1, read text.
struct seg_alternative {
  uint32_t start;
  uint32_t end;
  const char* text;
};

struct seg_item {
  uint32_t position;        // next word byte to read
  uint32_t morpheme_start;  // where the current morpheme began
  const char* pending;      // replacement text still being read, or null
  const char* rep_start;    // first byte of that replacement until a boundary falls inside it
  uint32_t lex_state;
  uint32_t morph_state;
  uint32_t node;            // last completed morpheme, 0 (the root) for none
  uint32_t inserted_at;     // position of the last replacement that read no word byte, or absent
  uint32_t fresh;           // 1 when made by a completion and nothing was read since
};

// A node of the path tree: its parent (absent for the root) and its morpheme
// (pool offsets, then its span in a search that keeps spans).
struct seg_node {
  uint32_t parent;
  uint32_t data[4];
};

}  // namespace

struct seg_work {
  work_stack stack;
  do_tab* alternatives;
  do_tab* path;
  do_tab* nodes;
};

namespace {

struct seg_search {
  seg_analyzer* analyzer;
  const char* word;
  uint32_t length;
  seg_search_kind kind;
  fsobject* lexicon;
  fsobject* morph;
  fso_iter* lex_it;
  fso_iter* morph_it;
  const fso_label_index* lex_index;    // the lexicon's label index while it fits, or null
  const fso_label_index* morph_index;  // the same for the morphotactic automaton
  work_stack* stack;
  do_tab* alternatives;
  uint32_t nb_alternatives;
  do_tab* path;  // morphemes of the path being accepted
  do_tab* nodes;
  uint32_t nb_nodes;
  seg_accept_fn accept;
  void* user;
};

// The replacement alternatives of the word, in the order of the rewrite
// matches (by start, then by end) and of each replacement list.
bool find_alternatives(seg_search* s) {
  seg_analyzer* a = s->analyzer;
  if (!a->rewrite) return true;
  uint32_t n = s->length;
  char* marked = (char*)alloc_mem((uint64_t)n + 3);
  int_array* matches = new_int_array(16);
  int_array* values = new_int_array(8);
  bool ok = marked && matches && values;
  if (ok) {
    marked[0] = '^';
    memcpy(marked + 1, s->word, n);
    marked[n + 1] = '$';
    marked[n + 2] = 0;
    uint32_t found = find_matches_with_values_fso(matches, values, marked, a->rewrite, FSO_MATCH_ALL);
    for (uint32_t m = 0; ok && m < found; m++) {
      uint32_t first = (uint32_t)get_int_array(matches, 2 * m);
      uint32_t last = (uint32_t)get_int_array(matches, 2 * m + 1);
      uint32_t list = (uint32_t)get_int_array(values, m);
      if (list < 1 || list > a->replacements.count) continue;
      // Marked position k is word position k - 1; "^" and "$" clamp to the word's ends.
      seg_alternative alt;
      alt.start = first ? first - 1 : 0;
      alt.end = last > n ? n : last;
      for (uint32_t i = 0; ok && i < size_mdic_lists(&a->replacements, list - 1); i++) {
        alt.text = a->pool->buf + *item_mdic_lists(&a->replacements, list - 1, i);
        ok = set_do_tab(s->alternatives, s->nb_alternatives, &alt, sizeof alt) != nullptr;
        s->nb_alternatives++;
      }
    }
  }
  free_mem(marked);
  free_array(matches);
  free_array(values);
  return ok;
}

// The arrival of state's first transition labelled label (by the label index
// when there is one), or absent.
inline uint32_t step(fsobject* fso, fso_iter* it, const fso_label_index* index, uint32_t state, uint32_t label) {
  if (index) return arrival_fso_label_index(index, state, label);
  return first_let_fso(fso, it, state, label, 0) ? fso->arrStateX(fso, it) : QB_ABSENT;
}

// State types are read from the automaton itself: a holder may change a
// state's type in place, which leaves the counts the index checks as they were.
inline uint32_t type_of(fsobject* fso, const fso_label_index*, uint32_t state) { return FSO_stateType(fso, state); }

// The morphotactic state after category and its '/', or absent when the automaton cannot read them.
uint32_t follow_category(seg_search* s, uint32_t state, const char* category) {
  for (const uint8_t* c = (const uint8_t*)category; *c && state != QB_ABSENT; c++)
    state = step(s->morph, s->morph_it, s->morph_index, state, *c);
  return state == QB_ABSENT ? QB_ABSENT : step(s->morph, s->morph_it, s->morph_index, state, '/');
}

const seg_node* node_at(const seg_search* s, uint32_t i) { return (const seg_node*)get_do_tab(s->nodes, i); }

// Calls back with the morphemes from the first to node.
bool accept_path(seg_search* s, uint32_t node) {
  uint32_t depth = 0;
  for (uint32_t n = node; node_at(s, n)->parent != QB_ABSENT; n = node_at(s, n)->parent) depth++;
  uint32_t i = depth;
  for (uint32_t n = node; node_at(s, n)->parent != QB_ABSENT; n = node_at(s, n)->parent) {
    seg_morpheme m = {0, 0, 0, 0};
    memcpy(&m, node_at(s, n)->data, s->kind == seg_search_kind::plain ? 2 * sizeof(uint32_t) : sizeof m);
    if (!set_do_tab(s->path, --i, &m, sizeof m)) return false;
  }
  return s->accept(s->user, (const seg_morpheme*)s->path->data, depth);
}

// A new node under parent holding the morpheme; its number, or absent when no memory.
uint32_t add_node(seg_search* s, uint32_t parent, const uint32_t data[4]) {
  seg_node n = {parent, {data[0], data[1], data[2], data[3]}};
  if (!set_do_tab(s->nodes, s->nb_nodes, &n, sizeof n)) return QB_ABSENT;
  return s->nb_nodes++;
}

// Step (a): the morpheme that ends at the item, once per reading the morphotactic automaton admits.
bool complete_morpheme(seg_search* s, const seg_item& item) {
  seg_analyzer* a = s->analyzer;
  uint32_t v = type_of(s->lexicon, s->lex_index, item.lex_state);
  if (!v || v > a->readings.count) return true;
  uint32_t list = v - 1;
  uint32_t size = size_mdic_lists(&a->readings, list);
  bool boundary = s->kind == seg_search_kind::boundary;
  // A boundary at the first byte of a replacement would leave it whole (type 3).
  if (boundary && item.pending && item.pending == item.rep_start) return true;
  // An empty morpheme right after another adds nothing but a longer path.
  if (item.fresh && item.lex_state == 0) return true;
  for (uint32_t r = 0; r < size; r++) {
    const uint32_t* pair = item_mdic_lists(&a->readings, list, r);
    uint32_t m = follow_category(s, item.morph_state, a->pool->buf + pair[1]);
    if (m == QB_ABSENT) continue;
    const uint32_t data[4] = {pair[0], pair[1], item.morpheme_start, item.position};
    const uint32_t node = add_node(s, item.node, data);
    if (node == QB_ABSENT) return false;
    seg_item next = item;
    next.lex_state = 0;
    next.morph_state = m;
    next.node = node;
    next.morpheme_start = item.position;
    next.fresh = 1;
    if (boundary && item.pending && *item.pending && item.pending != item.rep_start) next.rep_start = nullptr;
    if (!push_work_stack(s->stack, &next)) return false;
    bool word_done = s->word[item.position] == 0 && (!item.pending || !*item.pending);
    if (word_done && (!boundary || !next.rep_start) && type_of(s->morph, s->morph_index, m))
      if (!accept_path(s, node)) return false;
  }
  return true;
}

// Step (b): read the next byte, of the pending replacement or of the word, or start a replacement.
bool advance(seg_search* s, const seg_item& item) {
  if (item.pending && *item.pending) {
    const uint32_t to = step(s->lexicon, s->lex_it, s->lex_index, item.lex_state, (uint8_t)*item.pending);
    if (to == QB_ABSENT) return true;
    seg_item next = item;
    next.pending = item.pending + 1;
    next.lex_state = to;
    next.fresh = 0;
    return push_work_stack(s->stack, &next);
  }
  // Type 3: a replacement read to its end with no boundary inside ends the path here.
  if (s->kind == seg_search_kind::boundary && item.pending && item.rep_start) return true;
  // Nothing lies past the word's terminating NUL.
  const uint32_t to = item.position < s->length ? step(s->lexicon, s->lex_it, s->lex_index, item.lex_state,
                                                         (uint8_t)s->word[item.position])
                                                  : QB_ABSENT;
  if (to != QB_ABSENT) {
    seg_item next = item;
    next.position = item.position + 1;
    next.pending = nullptr;
    next.rep_start = nullptr;
    next.lex_state = to;
    next.fresh = 0;
    if (!push_work_stack(s->stack, &next)) return false;
  }
  for (uint32_t i = 0; i < s->nb_alternatives; i++) {
    const seg_alternative* alt = (const seg_alternative*)get_do_tab(s->alternatives, i);
    if (alt->start < item.position) continue;
    if (alt->start > item.position) break;
    // A replacement that reads no word byte is taken once per position, else it would repeat forever.
    if (alt->start == alt->end && item.inserted_at == item.position) continue;
    seg_item next = item;
    next.position = alt->end;
    next.pending = alt->text;
    next.rep_start = alt->text;
    if (alt->start == alt->end) next.inserted_at = item.position;
    if (!push_work_stack(s->stack, &next)) return false;
  }
  return true;
}

}  // namespace

seg_work* new_seg_work(void) {
  seg_work* w = (seg_work*)alloc_zeroed_mem(sizeof(seg_work));
  if (!w) return nullptr;
  w->alternatives = new_do_tab(10, sizeof(seg_alternative));
  w->path = new_do_tab(10, sizeof(seg_morpheme));
  w->nodes = new_do_tab(64, sizeof(seg_node));
  if (!init_work_stack(&w->stack, 10, sizeof(seg_item)) || !w->alternatives || !w->path || !w->nodes) {
    free_seg_work(w);
    return nullptr;
  }
  return w;
}

void free_seg_work(seg_work* w) {
  if (!w) return;
  free_work_stack(&w->stack);
  free_do_tab(w->alternatives);
  free_do_tab(w->path);
  free_do_tab(w->nodes);
  free_mem(w);
}

bool run_seg_search(seg_analyzer* analyzer, const char* word, seg_search_kind kind, seg_accept_fn accept,
                    void* user, seg_work* work) {
  if (!analyzer->lexicon || !analyzer->morphotactic) return true;
  // Both automata are walked by label; one that cannot be walked reads nothing.
  if (!analyzer->lexicon->firstTransX || !analyzer->morphotactic->firstTransX) return true;
  seg_work* own = work ? nullptr : new_seg_work();
  seg_work* w = work ? work : own;
  if (!w) return false;
  seg_search s;
  memset(&s, 0, sizeof s);
  s.analyzer = analyzer;
  s.word = word;
  s.length = (uint32_t)strlen(word);
  s.kind = kind;
  s.lexicon = analyzer->lexicon;
  s.morph = analyzer->morphotactic;
  if (fits_fso_label_index(analyzer->lexicon_index, s.lexicon)) s.lex_index = analyzer->lexicon_index;
  if (fits_fso_label_index(analyzer->morphotactic_index, s.morph)) s.morph_index = analyzer->morphotactic_index;
  s.accept = accept;
  s.user = user;
  s.stack = &w->stack;
  s.stack->top = 0;
  s.alternatives = w->alternatives;
  s.path = w->path;
  s.nodes = w->nodes;
  if (s.lexicon->resetDyn) s.lexicon->resetDyn(s.lexicon);
  if (s.morph->resetDyn) s.morph->resetDyn(s.morph);
  s.lex_it = s.lexicon->getTransX(s.lexicon);
  s.morph_it = s.morph->getTransX(s.morph);
  const uint32_t root[4] = {0, 0, 0, 0};
  bool ok = s.lex_it && s.morph_it && add_node(&s, QB_ABSENT, root) == 0 && find_alternatives(&s);
  if (ok) {
    seg_item item;
    memset(&item, 0, sizeof item);
    item.node = 0;
    item.inserted_at = QB_ABSENT;
    ok = push_work_stack(s.stack, &item);
    while (ok && pop_work_stack(s.stack, &item)) ok = complete_morpheme(&s, item) && advance(&s, item);
  }
  free_seg_work(own);
  if (s.lex_it) s.lexicon->freeTransX(s.lexicon, s.lex_it);
  if (s.morph_it) s.morph->freeTransX(s.morph, s.morph_it);
  return ok;
}
