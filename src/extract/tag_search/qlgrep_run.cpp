// run_qlgrep: a text through the data's tagging lattice and pattern
// automaton (own bundle) or through the wrapped extraction data, into the
// results; and the parse of each match with the grammar.
#include <string.h>

#include "grammar/rtn/rtn.h"
#include "grammar/rtn/rtn_parse.h"
#include "termlookup/classifier/classifier.h"
#include "termlookup/clmatcher/clmatcher.h"
#include "containers/alphabet/alph_o.h"
#include "containers/heap/int_heap.h"
#include "automata/alp_dic_d143/alp_dic_d143.h"
#include "automata/at_l44/at_l44.h"
#include "automata/at_l44/at_l44_internal.h"
#include "automata/fsobject/fso_dict_match.h"
#include "automata/fsobject/fsobject.h"
#include "tokenizers/sentence/token_list.h"
#include "memory/mem/mem.h"
#include "morphology/mdic/mdic.h"
#include "morphology/mrph_dic/mrph_dic.h"
#include "morphology/wdic/wdic.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/pool/pool.h"
#include "base/shared/shared_bodies.h"
#include "tagging/wtagger/wtagger.h"
#include "extract/tag_search/qlgrep.h"
#include "extract/tag_search/qlgrep_internal.h"
#include "extract/extraction_data/qx_lattice.h"
#include "extract/extraction_data/qx_results.h"
#include "extract/extraction_data/qx_run.h"
#include "tokenizers/case/case_semantic.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

constexpr uint32_t ABSENT = 100000000;
constexpr uint32_t PARSE_CAPACITY = 1000;

void reset_results(qlgrep_results* r) {
  r->nb_matches = 0;
  r->texts_used = 0;
  if (r->texts) set_len_d_string(r->texts, 0);
  if (r->parses) set_len_d_string(r->parses, 0);
  if (r->numbered) set_len_d_string(r->numbered, 0);
  if (r->trees) r->trees->count = 0;
  if (r->extraction) clear_qx_results(r->extraction);
}

// Appends text (n bytes) and a NUL to block, its offset at offsets[k].
bool append_entry(int_array* offsets, d_string* block, uint32_t k, const char* text, uint64_t n) {
  if (!set_int_array(offsets, k, (int32_t)block->len)) return false;
  uint64_t before = block->len;
  append_bytes_d_string(block, text, n);
  append_char_d_string(block, '\0');
  return block->len == before + n + 1;
}

bool set_pair(int_array* a, uint32_t k, uint32_t first, uint32_t second) {
  return set_int_array(a, 2 * k, (int32_t)first) && set_int_array(a, 2 * k + 1, (int32_t)second);
}

// ---- runs over extraction data

uint32_t run_extraction(qlgrep_results* r, const char* text, qlgrep_data* d, qlgrep_context* c,
                        qlgrep_workspace* w) {
  qx_results* x = r->extraction;
  if (!x || !c->extraction || !w->extraction_work) return 0;
  uint32_t n = extract_qx(x, text, d->extraction, c->extraction, w->extraction_work);
  if (n == 0) return 0;
  uint64_t used = x->texts_used;
  if (x->texts && used > x->texts->len) used = x->texts->len;
  if (x->texts) set_bytes_d_string(r->texts, x->texts->buf, used);
  r->texts_used = (uint32_t)used;
  // Shown by ascending first token; equal first tokens in the heap's order.
  bool sorted = false;
  if (n > 1) {
    if (!r->heap) r->heap = new_min_int_heap(1000);
    if (r->heap) {
      r->heap->count = 0;
      uint32_t pushed = 0;
      for (uint32_t m = 0; m < n; m++) pushed = push_int_heap(r->heap, get_word_start_qx_results(m, x), m);
      if (pushed == n) {
        sorted = true;
        for (uint32_t m = 0; m < n; m++) {
          uint32_t j = 0;
          if (pop_int_heap(r->heap, &j) == EMPTY_INT_HEAP || !set_int_array(r->order, m, (int32_t)j)) {
            sorted = false;
            break;
          }
        }
      }
    }
  }
  uint32_t kept = 0;
  for (uint32_t m = 0; m < n; m++) {
    uint32_t j = sorted ? (uint32_t)r->order->items[m] : m;
    if (!sorted && !set_int_array(r->order, m, (int32_t)j)) break;
    uint32_t offset = j < x->text_offsets->size ? (uint32_t)x->text_offsets->items[j] : 0;
    uint32_t last = get_word_end_qx_results(j, x);
    if (!set_int_array(r->text_offsets, m, (int32_t)offset) ||
        !set_pair(r->word_spans, m, get_word_start_qx_results(j, x), last == ABSENT ? ABSENT : last + 1) ||
        !set_pair(r->byte_spans, m, get_start_qx_results(j, x), get_end_qx_results(j, x)))
      break;
    kept++;
  }
  r->nb_matches = kept;
  return kept;
}

// ---- the lattice run's scratch

struct run_scratch {
  mrph_scratch_pool* pool;
  token_list* tokens;
  fsobject* words;
  fsobject* tagged;
  int_array* map;
  int_array* starts;
  int_array* pairs;
  int_array* class_pairs;
  int_array* class_offsets;
  int_array* longest;   // per token number: largest end among matches starting there
  int_array* shortest;  // per token number: smallest start among matches ending there
  int_array* taken;     // per token number: a match starting there survived
  int_array* parse_labels;
  d_string* joined;
  d_string* infos;
  d_string* name;
  d_string* flags;  // per path label: 1 for a word
  hash_lset* table;
  at_l44* parse_input;
};

void give_back(run_scratch& s) {
  mrph_scratch_pool* p = s.pool;
  if (s.tokens) recycle_item_pool((object_pool*)p->token_lists, s.tokens);
  if (s.words) release_fso_mrph_scratch_pool(p, s.words);
  if (s.tagged) release_fso_mrph_scratch_pool(p, s.tagged);
  int_array* arrays[] = {s.map,     s.starts, s.pairs, s.class_pairs,  s.class_offsets,
                         s.longest, s.shortest, s.taken, s.parse_labels};
  for (int_array* a : arrays)
    if (a) release_int_array_mrph_scratch_pool(p, a);
  d_string* strings[] = {s.joined, s.infos, s.name, s.flags};
  for (d_string* t : strings)
    if (t) release_tmp_d_string(p, t);
  if (s.table) release_hash_lset_mrph_scratch_pool(p, s.table);
  if (s.parse_input) release_at_l44(s.parse_input, 0);
}

// Additions to the tagger's alphabet are refused while runs go on: the
// words a text brings go into the pool's writable copy instead.
void lock_tagger_alphabet(alph_o* a) {
  if (a && a->type == ALPH_DICTIONARY && a->impl) lock_alp_dic_d143((alp_dic_d143*)a->impl);
}

uint32_t token_of(int_array* map, uint32_t state) {
  return state < map->size ? (uint32_t)map->items[state] : ABSENT;
}

bool fill_int(int_array* a, uint32_t n, int32_t value) {
  for (uint32_t i = 0; i < n; i++)
    if (!set_int_array(a, i, value)) return false;
  return true;
}

// Longest only: marks in keep the matches no other match with the same start
// outlasts and none with the same end begins before; of equal ones the first.
bool keep_longest(run_scratch& s, uint32_t nb_pairs, uint32_t nb_numbers, int_array* keep) {
  if (!fill_int(s.longest, nb_numbers, -1) || !fill_int(s.shortest, nb_numbers, INT32_MAX) ||
      !fill_int(s.taken, nb_numbers, 0) || !fill_int(keep, nb_pairs, 0))
    return false;
  for (uint32_t k = 0; k < nb_pairs; k++) {
    uint32_t a = token_of(s.map, (uint32_t)s.pairs->items[2 * k]);
    uint32_t b = token_of(s.map, (uint32_t)s.pairs->items[2 * k + 1]);
    if (a >= nb_numbers || b >= nb_numbers) continue;
    if ((int32_t)b > s.longest->items[a]) s.longest->items[a] = (int32_t)b;
    if ((int32_t)a < s.shortest->items[b]) s.shortest->items[b] = (int32_t)a;
  }
  for (uint32_t k = 0; k < nb_pairs; k++) {
    uint32_t a = token_of(s.map, (uint32_t)s.pairs->items[2 * k]);
    uint32_t b = token_of(s.map, (uint32_t)s.pairs->items[2 * k + 1]);
    if (a >= nb_numbers || b >= nb_numbers) continue;
    if (s.longest->items[a] != (int32_t)b || s.shortest->items[b] != (int32_t)a || s.taken->items[a]) continue;
    s.taken->items[a] = 1;
    keep->items[k] = 1;
  }
  return true;
}

// ---- parsing a match

bool is_open(const char* name) { return name[0] == '('; }
bool is_close(const char* name) {
  size_t n = strlen(name);
  return n && name[n - 1] == ')' && !is_open(name);
}
bool is_bracket(const char* name) { return is_open(name) || is_close(name); }
bool is_marker(const char* name) { return !strcmp(name, "##") || !strcmp(name, "#w"); }


// Names a label in the alphabet the parse ran over, else in the grammar's.
void name_of(d_string* out, uint32_t label, alph_o* parse_alph, alph_o* grammar_alph) {
  set_len_d_string(out, 0);
  if (parse_alph && str_alph_o(parse_alph, out, label) != ABSENT) return;
  set_len_d_string(out, 0);
  if (grammar_alph) str_alph_o(grammar_alph, out, label);
}

qlgrep_tree* tree_for(qlgrep_results* r, uint32_t k) {
  qlgrep_tree* t = (qlgrep_tree*)get_ptr_array(r->trees->trees, k);
  if (t) return t;
  t = new_tree_qlgrep();
  if (t && !set_ptr_array(r->trees->trees, k, t)) {
    free_tree_qlgrep(t, 0);
    return nullptr;
  }
  return t;
}

bool add_node(qlgrep_tree* t, int_array* parents, const char* text, uint32_t leaf, uint32_t parent) {
  uint32_t n = t->nb_nodes;
  if (!set_int_array(parents, n, (int32_t)parent) || !set_int_array(t->text_offsets, n, (int32_t)t->texts->len))
    return false;
  uint64_t before = t->texts->len;
  append_fast_d_string(t->texts, text);
  append_char_d_string(t->texts, '\0');
  append_char_d_string(t->leaf_flags, (char)leaf);
  if (t->leaf_flags->len != n + 1u || t->texts->len != before + strlen(text) + 1) return false;
  t->nb_nodes = n + 1;
  return true;
}

// The tree of the path: brackets open and close nodes, words are leaves of
// the node open around them.
bool build_tree(qlgrep_tree* t, const qlgrep_path& p, const uint8_t* words, int_array* scratch) {
  // scratch holds the parents first, then the open-node stack after 2 x labels.
  uint32_t stack_base = p.count + 1;
  uint32_t depth = 0;
  t->nb_nodes = 0;
  set_len_d_string(t->leaf_flags, 0);
  set_len_d_string(t->texts, 0);
  if (!add_node(t, scratch, "ROOT", 0, ABSENT) || !set_int_array(scratch, stack_base, 0)) return false;
  for (uint32_t i = 0; i < p.count; i++) {
    const char* name = p.at(i);
    uint32_t current = (uint32_t)scratch->items[stack_base + depth];
    if (is_open(name)) {
      uint32_t node = t->nb_nodes;
      if (!add_node(t, scratch, name + 1, 0, current)) return false;
      if (!set_int_array(scratch, stack_base + depth + 1, (int32_t)node)) return false;
      depth++;
    } else if (is_close(name)) {
      if (depth) depth--;
    } else if (words[i]) {
      if (!add_node(t, scratch, name, 1, current)) return false;
    }
  }
  // Child lists, the non-leaf nodes' lists laid out in node order.
  uint32_t n = t->nb_nodes;
  if (!fill_int(t->child_counts, n, 0)) return false;
  for (uint32_t m = 1; m < n; m++) t->child_counts->items[scratch->items[m]]++;
  uint32_t at = 0;
  for (uint32_t m = 0; m < n; m++) {
    if (!set_int_array(t->first_child, m, (int32_t)at)) return false;
    if (!t->leaf_flags->buf[m]) at += (uint32_t)t->child_counts->items[m];
  }
  if (at && !set_int_array(t->children, at - 1, 0)) return false;
  if (!fill_int(t->child_counts, n, 0)) return false;
  for (uint32_t m = 1; m < n; m++) {
    uint32_t parent = (uint32_t)scratch->items[m];
    t->children->items[t->first_child->items[parent] + t->child_counts->items[parent]++] = (int32_t)m;
  }
  return true;
}

}  // namespace

bool describe_path_qlgrep(d_string* parse, qlgrep_tree* tree, const qlgrep_path& p, d_string* flags,
                          int_array* scratch) {
  // Words: the last label before each marker (and before the end) that is
  // neither a bracket nor a marker.
  set_len_d_string(flags, 0);
  for (uint32_t i = 0; i <= p.count; i++) append_char_d_string(flags, 0);
  if (flags->len != p.count + 1u) return false;
  uint8_t* words = (uint8_t*)flags->buf;
  for (uint32_t i = 0; i <= p.count; i++) {
    if (i < p.count && !is_marker(p.at(i))) continue;
    uint32_t m = i;
    while (m > 0 && is_bracket(p.at(m - 1))) m--;
    if (m > 0 && !is_marker(p.at(m - 1))) words[m - 1] = 1;
  }
  // The first and the last label (the root's brackets) are left out.
  for (uint32_t i = 1; i + 1 < p.count; i++) {
    if (!words[i] && !is_bracket(p.at(i))) continue;
    append_fast_d_string(parse, p.at(i));
    append_char_d_string(parse, ' ');
  }
  return !tree || build_tree(tree, p, words, scratch);
}

void number_brackets_qlgrep(d_string* out, const char* text, uint64_t n, int_array* stack) {
  set_len_d_string(out, 0);
  uint32_t depth = 0, next = 1;
  for (uint64_t i = 0; i < n;) {
    char ch = text[i];
    if (ch == '(' && (i == 0 || text[i - 1] == ' ')) {
      uint64_t end = i;
      while (end < n && text[end] != ' ') end++;
      append_bytes_d_string(out, text + i, end - i);
      append_printf_d_string(out, "-%u", next);
      if (set_int_array(stack, depth, (int32_t)next)) depth++;
      next++;
      i = end;
      continue;
    }
    if (ch == ')' && depth) append_printf_d_string(out, "-%d", stack->items[--depth]);
    append_char_d_string(out, ch);
    i++;
  }
}

namespace {

struct parse_job {
  qlgrep_results* r;
  qlgrep_data* d;
  qlgrep_context* c;
  qlgrep_workspace* w;
  run_scratch* s;
  fsobject* lattice;
  const char* text;
  uint64_t text_len;
};

// Parses surviving match k (lattice states from, to; byte span start..end)
// into its parse text, numbered form and tree.
bool parse_match(parse_job& j, uint32_t k, uint32_t from, uint32_t to, uint32_t start, uint32_t end) {
  run_scratch& s = *j.s;
  qlgrep_results* r = j.r;
  rtn* g = j.d->grammar;
  alph_o* grammar_alph = g->automaton ? g->automaton->getAlph(g->automaton, 0) : nullptr;
  fsobject view;
  wrap_temp_at_l44(&view, s.parse_input);
  copy_span_lattice(&view, j.lattice, from, to, j.w->tagging, nullptr);
  at_l44* parsed = s.parse_input->nb_states ? parse_at_l44_rtn(s.parse_input, g, nullptr) : nullptr;
  d_string* parse = s.joined;  // free again once the class-list matching is over
  set_len_d_string(parse, 0);
  bool ok = true;
  if (!parsed || parsed->nb_states == 0) {
    // No parse: the match's own bytes stand in its place.
    uint64_t n = start < j.text_len ? (end < j.text_len ? end : j.text_len - 1) - start + 1 : 0;
    if (n) append_bytes_d_string(parse, j.text + start, n);
    qlgrep_tree* t = (qlgrep_tree*)get_ptr_array(r->trees->trees, k);
    if (t) t->nb_nodes = 0;
  } else {
    // One path: the first arc of each state, up to a final state or a state without arcs.
    qlgrep_path p{s.name, s.parse_labels, 0};
    set_len_d_string(s.name, 0);
    d_string* one = s.infos;
    for (uint32_t state = 0, steps = 0; ok && state < parsed->nb_states && steps <= parsed->nb_states; steps++) {
      if (steps && parsed->states[state].value) break;
      at_l44_trans* arc = parsed->states[state].first;
      if (!arc) break;
      name_of(one, arc->label, s.parse_input->alph, grammar_alph);
      ok = set_int_array(s.parse_labels, p.count, (int32_t)s.name->len) != nullptr;
      append_bytes_d_string(s.name, one->buf ? one->buf : "", one->len);
      append_char_d_string(s.name, '\0');
      p.count++;
      state = arc->arrival;
    }
    if (ok) {
      qlgrep_tree* t = tree_for(r, k);
      int_array* scratch = take_int_array_mrph_scratch_pool(s.pool);
      ok = t && scratch && describe_path_qlgrep(parse, t, p, s.flags, scratch);
      if (scratch) release_int_array_mrph_scratch_pool(s.pool, scratch);
    }
  }
  if (parsed) release_at_l44(parsed, 0);
  if (!ok || !append_entry(r->parse_offsets, r->parses, k, parse->buf ? parse->buf : "", parse->len)) return false;
  if (j.c->numbered_brackets) {
    d_string* numbered = s.infos;
    number_brackets_qlgrep(numbered, parse->buf ? parse->buf : "", parse->len, s.class_offsets);
    if (!append_entry(r->numbered_offsets, r->numbered, k, numbered->buf ? numbered->buf : "", numbered->len))
      return false;
  }
  return true;
}

bool take_scratch(run_scratch& s) {
  mrph_scratch_pool* p = s.pool;
  s.map = take_int_array_mrph_scratch_pool(p);
  s.starts = take_int_array_mrph_scratch_pool(p);
  s.pairs = take_int_array_mrph_scratch_pool(p);
  s.class_pairs = take_int_array_mrph_scratch_pool(p);
  s.class_offsets = take_int_array_mrph_scratch_pool(p);
  s.longest = take_int_array_mrph_scratch_pool(p);
  s.shortest = take_int_array_mrph_scratch_pool(p);
  s.taken = take_int_array_mrph_scratch_pool(p);
  s.parse_labels = take_int_array_mrph_scratch_pool(p);
  s.joined = get_tmp_d_string(p);
  s.infos = get_tmp_d_string(p);
  s.name = get_tmp_d_string(p);
  s.flags = get_tmp_d_string(p);
  s.table = take_hash_lset_mrph_scratch_pool(p);
  return s.map && s.starts && s.pairs && s.class_pairs && s.class_offsets && s.longest && s.shortest && s.taken &&
         s.parse_labels && s.joined && s.infos && s.name && s.flags && s.table;
}

// A run over the own bundle: tokens, lattice, class-list arcs, feature arcs,
// pattern matches, longest-only, spans and texts, parses. Returns the survivors.
uint32_t run_lattice(qlgrep_results* r, const char* text, qlgrep_data* d, qlgrep_context* c, qlgrep_workspace* w,
                     run_scratch& s) {
  wtagger* tagger = d->tagger;
  wdic* dic = tagger->dic;
  tokenizer_o* k = dic->tokenizer;
  lock_tagger_alphabet(dic->paradigms->alph);
  if (!take_scratch(s)) return 0;
  s.tokens = take_token_list_mrph_scratch_pool(s.pool, k);
  if (!s.tokens) return 0;
  uint32_t nb_tokens = fill_token_list(s.tokens, text, k);
  if (nb_tokens == 0) return 0;
  // Both lattices are taken before the first is built: the builder leaves its
  // alphabet copy free in the pool, and another take would reset it.
  s.words = new_lattice_fso_wdic(dic, s.pool, nullptr);
  if (c->use_tagger) s.tagged = new_lattice_fso_wdic(dic, s.pool, nullptr);
  if (!s.words || (c->use_tagger && !s.tagged)) return 0;
  if (!build_lattice_wdic(s.words, s.tokens, dic, s.pool)) return 0;
  fsobject* lattice = s.words;
  if (c->use_tagger) {
    if (!fill_lattice_wtagger(s.tagged, s.words, tagger, w->tagging)) return 0;
    lattice = s.tagged;
  }
  map_tokens_lattice(s.map, s.starts, lattice, dic->paradigms->boundary_label);
  if (d->classes && d->classes->terms) {
    case_semantic* cases = d->classes->cases;
    join_tokens_token_list(s.joined, s.tokens, nullptr, cases ? cases->letters : nullptr);
    set_len_d_string(s.infos, 0);
    uint32_t n = match_info_strings_classifier(s.class_pairs, s.class_offsets, s.infos, s.joined->buf ? s.joined->buf : "",
                                               '/', d->classes->terms, 1, 1, w->match_holder);
    if (n) add_info_arcs_qx(lattice, n, s.class_pairs, s.infos->buf, s.starts, s.tokens, w->tagging);
  }
  add_feature_arcs_lattice(lattice, s.starts, s.map, s.tokens);
  uint32_t nb_pairs = find_all_matches_fso(s.pairs, nullptr, lattice, d->pattern, s.table, w->tagging->fsos);
  if (nb_pairs == 0 || s.pairs->size < 2ull * nb_pairs) return 0;
  // Token numbers run from 0 to the token count.
  uint32_t nb_numbers = nb_tokens + 1;
  int_array* keep = s.parse_labels;  // free until the matches are parsed
  if (c->longest_only) {
    if (!keep_longest(s, nb_pairs, nb_numbers, keep)) return 0;
  } else if (!fill_int(keep, nb_pairs, 1)) {
    return 0;
  }
  uint64_t text_len = strlen(text);
  // Survivors in the order found; their state pairs go to the front of pairs.
  uint32_t kept = 0;
  for (uint32_t m = 0; m < nb_pairs; m++) {
    if (!keep->items[m]) continue;
    uint32_t from = (uint32_t)s.pairs->items[2 * m], to = (uint32_t)s.pairs->items[2 * m + 1];
    uint32_t a = token_of(s.map, from), b = token_of(s.map, to);
    if (a >= nb_tokens || b > nb_tokens) continue;
    uint32_t last = b > a ? b - 1 : a;
    uint32_t start = get_start_token_list(s.tokens, a), end = get_end_token_list(s.tokens, last);
    if (start >= text_len) continue;
    if (end < start) end = start;
    uint64_t n = (end < text_len ? end : text_len - 1) - start + 1;
    if (!set_pair(r->word_spans, kept, a, b) || !set_pair(r->byte_spans, kept, start, end) ||
        !append_entry(r->text_offsets, r->texts, kept, text + start, n))
      break;
    s.pairs->items[2 * kept] = (int32_t)from;
    s.pairs->items[2 * kept + 1] = (int32_t)to;
    kept++;
  }
  r->texts_used = (uint32_t)r->texts->len;
  if (c->parse && d->grammar && kept) {
    s.parse_input = init_at_l44(PARSE_CAPACITY);
    alph_o* grammar_alph = d->grammar->automaton ? d->grammar->automaton->getAlph(d->grammar->automaton, 0) : nullptr;
    // The parse adds its end marker to the alphabet of what it parses: over a
    // grammar that shares the tagger's alphabet that is the run's own copy,
    // which holds every symbol of the shared one under the same id, so that
    // the shared (locked) alphabet is never written.
    alph_o* lattice_alph = lattice->getAlph(lattice, 0);
    alph_o* parse_alph = lattice_alph && (lattice_alph == grammar_alph || lattice_alph->source == grammar_alph)
                             ? lattice_alph
                             : grammar_alph;
    if (s.parse_input && parse_alph) {
      set_alph_at_l44(s.parse_input, parse_alph);
      parse_job job{r, d, c, w, &s, lattice, text, text_len};
      uint32_t parsed = 0;
      while (parsed < kept) {
        uint32_t from = (uint32_t)s.pairs->items[2 * parsed], to = (uint32_t)s.pairs->items[2 * parsed + 1];
        if (!parse_match(job, parsed, from, to, (uint32_t)r->byte_spans->items[2 * parsed],
                         (uint32_t)r->byte_spans->items[2 * parsed + 1]))
          break;
        parsed++;
      }
      r->trees->count = parsed;
    }
  }
  return kept;
}

}  // namespace

uint32_t run_qlgrep(qlgrep_results* r, const char* text, qlgrep_data* d, qlgrep_context* c, qlgrep_workspace* w) {
  if (!r) return 0;
  reset_results(r);
  if (!text || !d || !c || !w) return 0;
  if (d->extraction) return run_extraction(r, text, d, c, w);
  wtagger* t = d->tagger;
  if (!t || !t->dic || !t->dic->paradigms || !t->dic->tokenizer || !d->pattern || !w->tagging || !w->tagging->mrph)
    return 0;
  run_scratch s{};
  s.pool = w->tagging->mrph;
  uint32_t kept = run_lattice(r, text, d, c, w, s);
  give_back(s);
  r->nb_matches = kept;
  return kept;
}
