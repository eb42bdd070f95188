/*
 * Builds the node tree of a concept search in a bundle's pool and keeps the automaton that goes
 * with it. build_concept_query_qix parses the query text under an AND node, hangs a SENT node
 * beside it, lets add_concepts fill that with OR nodes for the concepts or field groups, and then
 * exchanges the automaton. The nodes live in the pool and go with it, while the automaton is
 * shared by counted references. The bundle has to be reset between requests, as building starts
 * from the pool as it finds it.
 */
#include "search/exec/question_search/concept_query.h"

#include "search/query/request/protocol_parser_set.h"
#include "search/index/core/qix.h"
#include "search/postings/filter/qix_term_filter.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/postings/filter/doc_filter.h"
#include "search/index/context/query_context.h"
#include "search/query/languages/bsearch_query.h"
#include "search/postings/cursors/vterm.h"
#include "search/postings/cursors/vterm_word.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/bitset/d_strings_2d.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"

namespace {

constexpr uint32_t NONE = 100000000;

void release_automaton(fsobject* f) { release_or_destroy_fso(f); }

// One OR node per concept under sent; a concept's node gets a leaf per term
// the index knows. With counted_only, a node without leaf is not counted
// among sent's children (it stays in the pool).
uint32_t add_concepts(vterm_set* set, vterm* sent, uint32_t count, int_array* term_counts, d_strings_2d* terms,
                      qix_alph* a, qix_query_context* context, bool counted_only) {
  vterm* current = nullptr;
  d_string* text = new_d_string(32);
  if (!text) return 0;
  uint32_t ok = 1;
  // A node that gained no leaf stays current and serves the next concept, so an unknown zzz
  // followed by pie gives SENT(OR(pie)). Unknown terms alone leave SENT(OR()), or SENT() with
  // counted_only, where a node is attached only once it has a leaf.
  for (uint32_t k = 0; ok && k < count; k++) {
    if (!current) {
      current = add_bool_vterm(set, VTERM_OR, 0, counted_only ? nullptr : sent);
      if (!current) ok = 0;
      if (!ok) break;
    }
    uint32_t leaves = 0, n = (uint32_t)get_int_array(term_counts, k);
    for (uint32_t i = 0; ok && i < n; i++) {
      const char* t = get_d_strings_2d(terms, k, i);
      if (!t) continue;
      set_d_string(text, t);
      uint32_t id = lookup_term_qix_alph(a, text->buf, 0, 1, 0, context ? context->scratch : nullptr);
      if (id == NONE) continue;
      vterm* leaf = add_vterm(set);
      if (!leaf || !add_child_vterm(current, leaf)) {
        ok = 0;
        break;
      }
      leaf->kind = VTERM_WORD;
      leaf->term->term_id = id;
      leaves++;
    }
    if (ok && leaves) {
      if (counted_only && !add_child_vterm(sent, current)) ok = 0;
      current = nullptr;  // the next concept gets a node of its own
    }
  }
  free_d_string(text);
  return ok;
}

}  // namespace

qix_query_bundle* new_qix_query_bundle(void) {
  qix_query_bundle* b = (qix_query_bundle*)alloc_zeroed_mem(sizeof(qix_query_bundle));
  // Zeroed, so a member that was not made is null when a half-built bundle goes to
  // free_qix_query_bundle.
  if (!b) return nullptr;
  b->pool = new_vterm_set();
  b->filter = new_qix_term_filter();
  if (!b->pool || !b->filter) {
    free_qix_query_bundle(b);
    return nullptr;
  }
  return b;
}

void free_qix_query_bundle(qix_query_bundle* b) {
  if (!b) return;
  release_automaton(b->automaton);
  free_vterm_set(b->pool, 0);
  free_qix_term_filter(b->filter);
  free_mem(b);
}

// The automaton stays; the next build replaces it.
void reset_qix_query_bundle(qix_query_bundle* b) {
  if (!b) return;
  clear_vterm_set(b->pool);
  reset_qix_term_filter(b->filter);
}

uint32_t build_concept_query_qix(qix_query_bundle* b, qix_concept_request* r, qix_alph* a,
                                 qix_protocol_parser* parsers, qix_query_context* context, qix* index) {
  if (!b || !r || !a) return 1;
  vterm* root = nullptr;
  if (r->query && r->query->len && parsers && context) {
    // Made before parsing, as the parser puts its own nodes in the same pool and the root must be
    // node 0.
    root = add_bool_vterm(b->pool, VTERM_AND, 0, nullptr);
    qix_vocabulary lookup = {a, index ? index->field_names : nullptr, index ? index->tokenizer : nullptr};
    vterm* q = root ? parse_vterm_with_pool_bsearch_query_expr(parsers->bsearch,
                                                               (bsearch_query_context*)context->bsearch_context,
                                                               r->query->buf, b->pool, b->filter, &lookup, index,
                                                               context)
                    : nullptr;
    if (q && add_child_vterm(root, q)) {
    } else {
      // Drops half-parsed nodes too, so that sent becomes node 0 and the concepts stand without
      // the query.
      clear_vterm_set(b->pool);
      root = nullptr;
    }
  }
  vterm* sent = add_bool_vterm(b->pool, VTERM_SENT, 0, root);
  uint32_t ok = sent != nullptr;
  // set_kind matters only without field groups; kinds 2 and 3 then leave sent empty.
  if (ok && !r->use_field_groups && r->set_kind != 2 && r->set_kind != 3)
    ok = add_concepts(b->pool, sent, r->concept_count, r->term_counts, r->terms, a, context, false);
  else if (ok && r->use_field_groups)
    ok = add_concepts(b->pool, sent, r->group_count, r->group_term_counts, r->group_terms, a, context, true);
  if (!ok) report_error_text(ERR_MEMORY, "out of memory");
  // Taken before the old one goes: the request may hand the bundle the
  // automaton it already holds. A count of 0 is a single holder already.
  fsobject* f = r->automaton;
  if (f != b->automaton) {
    // A count of 0 or 1 becomes 2. A null f just drops the bundle's old reference.
    if (f) f->refcount = (f->refcount ? f->refcount : 1) + 1;
    release_automaton(b->automaton);
    b->automaton = f;
  }
  return 1;
}
