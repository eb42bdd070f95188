// The rule evaluation driver: which candidate rules are evaluated and in what
// order, the walk of one rule's node program over its occurrences, the scores
// of the matching modes (relevancy included), macro passing, and the entry of
// matched rules and their positions in the match result.
#include <string.h>

#include "containers/sort/sorted_list.h"
#include "base/array/array_pool.h"
#include "base/array/array_put.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/pool/pool.h"
#include "categorize/rule_match/mcat_context.h"
#include "categorize/rule_match/mcat_eval.h"
#include "categorize/rule_match/mcat_result.h"
#include "categorize/rule_match/mcat_slot_words.h"
#include "categorize/rule_match/mcatrules.h"

namespace {

constexpr uint32_t W = MCAT_OCCURRENCE_WORDS;
constexpr uint32_t ABSENT = 100000000;
constexpr uint32_t END_OF_LIST = 100000001;

int32_t kind_of_mode(uint32_t mode) {
  return mode == 1 ? MCAT_SCORE_AVERAGE : mode == 2 ? MCAT_SCORE_SUM : mode == 4 ? MCAT_SCORE_WEIGHT_TYPE : 0;
}

inline bool term_scores(const mcatrules* r, uint32_t t) {
  return !r->term_marks || t >= r->term_count || r->term_marks[t] != 0;
}

// Operators with a parameter word before their child count.
inline bool has_parameter(uint32_t op) {
  switch (op) {
    case MCAT_OP_MIN: case MCAT_OP_DIST: case MCAT_OP_START: case MCAT_OP_END: case MCAT_OP_MINOC:
    case MCAT_OP_MAXPAR: case MCAT_OP_MAXSENT: case MCAT_OP_PARPOS: case MCAT_OP_ORDDIST: case MCAT_OP_MAXOC:
    case MCAT_OP_NOTINDIST:
      return true;
    default:
      return false;
  }
}

void set_parameter(mcat_node_state* node, uint32_t v) {
  switch (node->op) {
    case MCAT_OP_MIN: node->min_n = v; break;
    case MCAT_OP_DIST: node->dist_n = v; break;
    case MCAT_OP_START: node->start_n = v; break;
    case MCAT_OP_END: node->end_n = v; break;
    case MCAT_OP_MINOC: node->minoc_n = v; break;
    case MCAT_OP_MAXPAR: node->maxpar_n = v; break;
    case MCAT_OP_MAXSENT: node->maxsent_n = v; break;
    case MCAT_OP_PARPOS: node->parpos_n = v; break;
    case MCAT_OP_ORDDIST: node->orddist_n = v; break;
    case MCAT_OP_MAXOC: node->maxoc_n = v; break;
    case MCAT_OP_NOTINDIST: node->dist_n = v; break;
    default: break;
  }
}

// A new node inherits every constraint of its parent, and the parent's own one when
// the parent is a constraining operator.
void inherit(mcat_node_state* node, const mcat_node_state* parent) {
  if (!parent) return;
  node->in_sent = parent->in_sent || parent->op == MCAT_OP_SENT;
  node->in_par = parent->in_par || parent->op == MCAT_OP_PAR;
  node->in_dist = parent->in_dist, node->dist_limit = parent->dist_limit;
  node->in_maxpar = parent->in_maxpar, node->maxpar_limit = parent->maxpar_limit;
  node->in_maxsent = parent->in_maxsent, node->maxsent_limit = parent->maxsent_limit;
  node->in_parpos = parent->in_parpos, node->parpos_limit = parent->parpos_limit;
  node->in_start = parent->in_start, node->start_limit = parent->start_limit;
  switch (parent->op) {
    case MCAT_OP_DIST: node->in_dist = 1, node->dist_limit = parent->dist_n; break;
    case MCAT_OP_MAXPAR: node->in_maxpar = 1, node->maxpar_limit = parent->maxpar_n; break;
    case MCAT_OP_MAXSENT: node->in_maxsent = 1, node->maxsent_limit = parent->maxsent_n; break;
    case MCAT_OP_PARPOS: node->in_parpos = 1, node->parpos_limit = parent->parpos_n; break;
    case MCAT_OP_START: node->in_start = 1, node->start_limit = parent->start_n; break;
    default: break;
  }
}

// Records of the slot in increasing rule term order (then start), fed to the hits.
// Feeds the n records held in work to the hits in increasing rule term order (then start).
bool fill_hits(mcat_engine* engine, int_array* work, uint32_t n, uint32_t keep, uint32_t mode,
               const mcatrules_context* context) {
  mcat_rule_hits* hits = engine->hits;
  clear_mcat_rule_hits(hits);
  uint32_t* recs = (uint32_t*)work->items;
  bool sorted = true;
  for (uint32_t i = 1; i < n && sorted; i++) sorted = compare_pairs_mcatrules(recs + (i - 1) * W, recs + i * W) <= 0;
  if (!sorted) add_items_sorted_list(recs, n, W * sizeof(uint32_t), compare_pairs_mcatrules, engine->sorter);
  for (uint32_t i = 0; i < n; i++)
    if (!add_mcat_rule_hits(hits, recs[i * W], recs + i * W, keep, mode, context)) return false;
  return true;
}

// The in-rule term indexes of the distinct rule terms among the records, in record
// order, stored under the rule in the result.
void record_terms(mcat_result* result, uint32_t rule, const mcatrules* r, uint32_t n, const uint32_t* recs,
                  int_array* work) {
  if (!result || !r->term_in_rule) return;
  uint32_t distinct = 0;
  for (uint32_t i = 0; i < n; i++) {
    uint32_t t = recs[i * W];
    if (t >= r->term_count) continue;
    uint32_t index = r->term_in_rule[t];
    bool seen = false;
    // Few distinct terms per rule: a linear look-up stays cheap.
    for (uint32_t j = 0; j < distinct && !seen; j++) seen = (uint32_t)work->items[j] == index;
    if (seen) continue;
    if (!set_int_array(work, distinct, (int32_t)index)) return;
    distinct++;
  }
  set_term_indexes_mcat_result(result, rule, distinct, (const uint32_t*)work->items);
}

// A stack of node pool indexes in an int array.
struct node_stack {
  int_array* a;
  uint32_t depth;
};
inline mcat_node_state* stack_top(mcat_engine* e, const node_stack* s) {
  if (!s->depth) return nullptr;
  uint32_t index = (uint32_t)s->a->items[s->depth - 1];
  // Asked at every program word: read the pool's array directly when it holds the index.
  const mcat_node_pool* p = e->nodes;
  if (index < p->allocated && index < p->nodes->size) return (mcat_node_state*)p->nodes->items[index];
  return get_mcat_node_pool(e->nodes, index);
}

struct rule_walk {
  uint32_t rule;
  uint32_t mode;
  int32_t kind;
  uint32_t keep;
  const mcatrules* r;
  const mcatrules_context* context;
  mcat_engine* engine;
  mcat_occurrences* store;
  mcat_result* result;
  // outputs
  float score;
  uint32_t record_count;
  const uint32_t* records;
  uint32_t group_count;
  const int_array* group_sizes;
  const int_array* group_records;
};

// The outputs of a matched root: its records (sorted when kept), their terms
// under the rule when asked, and its groups.
void take_root_outputs(rule_walk* w, mcat_node_state* node, int_array* work) {
  if (w->keep) sort_records_mcat_node_state(node, w->engine->sorter);
  w->record_count = w->keep ? node->record_count : 0;
  w->records = (const uint32_t*)node->records->items;
  if (w->context->record_terms) record_terms(w->result, w->rule, w->r, w->record_count, w->records, work);
  w->group_count = node->group_count;
  w->group_sizes = node->group_sizes;
  w->group_records = node->group_records;
}

// Evaluates the complete nodes on top of the stack, storing each result in its parent.
// Returns 1 when the root was closed (its result in w), 0 when nodes stay open, -1 when
// memory ran out.
int32_t close_nodes(rule_walk* w, node_stack* s, int32_t* matched_out, int_array* work) {
  mcat_engine* e = w->engine;
  for (;;) {
    mcat_node_state* node = stack_top(e, s);
    if (!node || node->children_done < node->n_children) return 0;
    float score = 0.0f;
    int32_t matched = evaluate_mcat_node(node, &score, w->kind, (int32_t)w->keep, w->store, e);
    s->depth--;
    mcat_node_state* parent = stack_top(e, s);
    if (!parent) {
      if (w->kind) w->score = score;
      if (matched) take_root_outputs(w, node, work);
      *matched_out = matched;
      return 1;
    }
    uint32_t i = parent->children_done;
    if (!set_child_mcat_node_state(parent, i, 0, (uint32_t)matched, w->kind ? score : 0.0f)) return -1;
    if (!set_int_array(parent->child_count_a, i, (int32_t)node->count_a)) return -1;
    if (!set_int_array(parent->child_count_b, i, (int32_t)node->count_b)) return -1;
    if (matched && w->keep) {
      sort_records_mcat_node_state(node, e->sorter);
      if (!add_records_mcat_node_state(parent, i, node->record_count, (const uint32_t*)node->records->items))
        return -1;
    }
    parent->children_done++;
  }
}

// Walks the node program of a rule with operators. Returns the root's matched flag.
int32_t walk_program(rule_walk* w, const uint32_t* prog, uint32_t len, int_array* stack_array, int_array* work) {
  mcat_engine* e = w->engine;
  mcat_rule_hits* hits = e->hits;
  const mcatrules* r = w->r;
  node_stack s = {stack_array, 0};
  uint32_t entry = 0;
  bool node_weights = w->mode == 4 && r->weight_count > 0 && r->node_weights && r->weight_types && r->weight_starts;
  uint32_t next_weight = node_weights ? r->weight_starts[w->rule] : 0;
  empty_mcat_node_pool(e->nodes);
  uint32_t pos = 0;
  while (pos < len) {
    uint32_t word = prog[pos++];
    mcat_node_state* top = stack_top(e, &s);
    if (word >= 1000) {
      if (!top) return 0;  // a term outside every operator: not a program
      uint32_t t = word - 1000, i = top->children_done;
      while (entry < hits->entry_count && (uint32_t)get_int_array(hits->terms, entry) < t) entry++;
      bool present = entry < hits->entry_count && (uint32_t)get_int_array(hits->terms, entry) == t;
      float weight = 0.0f;
      if (present && w->kind && term_scores(r, t)) {
        if (w->kind == MCAT_SCORE_WEIGHT_TYPE) {
          weight = (top->weight_type == 1 || top->weight_from_children)
                       ? (float)get_int_array(hits->counts, entry) : 1.0f;
        } else {
          get_float_array(hits->weights, entry, &weight);
        }
      }
      if (!set_child_mcat_node_state(top, i, 1, present ? 1 : 0, weight)) return 0;
      if (present && w->keep) {
        uint32_t k = (uint32_t)get_int_array(hits->record_counts, entry);
        uint64_t off = (uint32_t)get_int_array(hits->record_offsets, entry);
        if (off + (uint64_t)k * W > hits->records->size) k = 0;
        if (!add_records_mcat_node_state(top, i, k, (const uint32_t*)hits->records->items + off)) return 0;
      }
      if (present) entry++;
      top->children_done++;
    } else {
      mcat_node_state* node = take_mcat_node_pool(e->nodes);
      if (!node) return 0;
      reset_mcat_node_state(node);
      node->op = word;
      if (word == MCAT_OP_NOT) {
        node->n_children = 1;
      } else {
        if (has_parameter(word)) {
          if (pos >= len) return 0;
          set_parameter(node, prog[pos++]);
        }
        if (pos >= len) return 0;
        node->n_children = prog[pos++];
      }
      inherit(node, top);
      if (node_weights && next_weight < r->weight_count) {
        node->weight = r->node_weights[next_weight];
        node->weight_type = (int32_t)r->weight_types[next_weight];
        next_weight++;
        node->weight_from_children = top && (top->weight_type == 1 || top->weight_from_children);
      } else {
        node->weight = 1.0f;
        node->weight_type = 0;
      }
      if (!set_int_array(s.a, s.depth, (int32_t)(e->nodes->used - 1))) return 0;
      s.depth++;
    }
    int32_t matched = 0;
    int32_t closed = close_nodes(w, &s, &matched, work);
    if (closed < 0) return 0;
    if (closed) return matched;
  }
  return 0;  // the program ended with nodes still open
}

// True for the most common rule, an OR over rule terms alone, when its score is
// not read from node weights: walk_flat_or evaluates it.
bool flat_or_walked(const rule_walk* w, const uint32_t* prog, uint32_t len) {
  if (len < 3 || prog[0] != MCAT_OP_OR || prog[1] != len - 2 || w->kind == MCAT_SCORE_WEIGHT_TYPE) return false;
  for (uint32_t pos = 2; pos < len; pos++)
    if (prog[pos] < 1000) return false;
  return true;
}

// walk_program for a program flat_or_walked accepts: the same matched flag, score
// and records, without the per-child node bookkeeping that only operators over
// operators read.
int32_t walk_flat_or(rule_walk* w, const uint32_t* prog, uint32_t len, int_array* work) {
  mcat_engine* e = w->engine;
  const mcat_rule_hits* hits = e->hits;
  empty_mcat_node_pool(e->nodes);
  mcat_node_state* node = take_mcat_node_pool(e->nodes);
  if (!node) return 0;
  reset_mcat_node_state(node);
  node->op = MCAT_OP_OR;
  node->n_children = len - 2;
  node->weight = 1.0f;
  node->weight_type = 0;
  uint32_t entry = 0;
  bool matched = false;
  // The children's weights summed in child order, absent ones as 0, as the node's score sums them.
  float sum = 0.0f;
  for (uint32_t pos = 2; pos < len; pos++) {
    if (entry >= hits->entry_count) {
      // No hit is left, so no later term is present: each would add a weight
      // of 0, and adding 0 once gives the sum they would.
      sum += 0.0f;
      break;
    }
    uint32_t t = prog[pos] - 1000, i = pos - 2;
    while (entry < hits->entry_count && (uint32_t)get_int_array(hits->terms, entry) < t) entry++;
    bool present = entry < hits->entry_count && (uint32_t)get_int_array(hits->terms, entry) == t;
    float weight = 0.0f;
    if (present && w->kind && term_scores(w->r, t)) get_float_array(hits->weights, entry, &weight);
    sum += weight;
    if (!present) continue;
    matched = true;
    if (w->keep) {
      uint32_t k = (uint32_t)get_int_array(hits->record_counts, entry);
      uint64_t off = (uint32_t)get_int_array(hits->record_offsets, entry);
      if (off + (uint64_t)k * W > hits->records->size) k = 0;
      if (!add_records_mcat_node_state(node, i, k, (const uint32_t*)hits->records->items + off)) return 0;
    }
    entry++;
  }
  node->children_done = node->n_children;
  if (w->kind == MCAT_SCORE_SUM) {
    w->score = sum;
  } else if (w->kind == MCAT_SCORE_AVERAGE) {
    uint32_t n = node->n_children;
    w->score = n <= 1 ? 1.0f : 1.0f + (sum - 1.0f) / (float)n;
  }
  if (!matched) return 0;
  take_root_outputs(w, node, work);
  return 1;
}

}  // namespace

namespace {

// Plain boolean decision of a program of AND, OR and NOT over the terms present
// in mask (bit i for rule term lo + i). What the node evaluator would decide for
// such a program when nothing but the matched flag is asked for: no records, no
// score. Returns 1 or 0, or -1 when the program is not of that kind (then the
// general walk decides).
int32_t boolean_node(const uint32_t* prog, uint32_t len, uint32_t* pos, uint32_t lo, uint64_t mask, uint32_t depth) {
  if (*pos >= len || depth > 64) return -1;
  uint32_t word = prog[(*pos)++];
  if (word >= 1000) {
    uint32_t t = word - 1000;
    if (t < lo || t - lo >= 64) return -1;
    return (mask >> (t - lo)) & 1 ? 1 : 0;
  }
  if (word == MCAT_OP_NOT) {
    int32_t c = boolean_node(prog, len, pos, lo, mask, depth + 1);
    return c < 0 ? -1 : !c;
  }
  if (word != MCAT_OP_AND && word != MCAT_OP_OR) return -1;
  if (*pos >= len) return -1;
  uint32_t n = prog[(*pos)++];
  if (n > len) return -1;
  bool all = true, any = false;
  for (uint32_t i = 0; i < n; i++) {
    int32_t c = boolean_node(prog, len, pos, lo, mask, depth + 1);
    if (c < 0) return -1;
    all = all && c;
    any = any || c;
  }
  return word == MCAT_OP_AND ? all : any;
}

// The lowest rule term of the program into lo, from which a 64-bit mask covers them
// all. False when the program has no term or a term beyond that range.
bool term_range(const uint32_t* prog, uint32_t len, uint32_t* lo_out) {
  uint32_t lo = 0;
  bool have = false;
  for (uint32_t i = 0; i < len; i++) {
    if (prog[i] < 1000) continue;
    if (!have) lo = prog[i] - 1000, have = true;  // terms come in increasing id order
    if (prog[i] - 1000 < lo || prog[i] - 1000 - lo >= 64) return false;
  }
  *lo_out = lo;
  return have;
}

// boolean_node for the common flat shape, an AND or OR over terms and NOTs of terms,
// without recursion; -1 for any other shape.
int32_t flat_boolean(const uint32_t* prog, uint32_t len, uint32_t lo, uint64_t mask) {
  if (len < 2 || (prog[0] != MCAT_OP_AND && prog[0] != MCAT_OP_OR)) return -1;
  uint32_t n = prog[1], pos = 2;
  bool all = true, any = false;
  for (uint32_t i = 0; i < n; i++) {
    if (pos >= len) return -1;
    bool negated = prog[pos] == MCAT_OP_NOT;
    if (negated && ++pos >= len) return -1;
    uint32_t word = prog[pos++];
    if (word < 1000 || word - 1000 < lo || word - 1000 - lo >= 64) return -1;
    bool c = ((mask >> (word - 1000 - lo)) & 1) != negated;
    all = all && c;
    any = any || c;
  }
  if (pos != len) return -1;
  return prog[0] == MCAT_OP_AND ? all : any;
}

// Whether a node can match at all, judged from its terms' presence alone: 0 when it
// surely cannot (an operator that needs every child matched with a child that surely
// is not, an OR without any child that may match, ...), 1 when it may, -1 when the
// program cannot be read this way. Terms present are surely matched.
int32_t may_match(const uint32_t* prog, uint32_t len, uint32_t* pos, uint32_t lo, uint64_t mask, uint32_t depth,
                  bool* surely) {
  *surely = false;
  if (*pos >= len || depth > 64) return -1;
  uint32_t word = prog[(*pos)++];
  if (word >= 1000) {
    bool present = (mask >> (word - 1000 - lo)) & 1;
    *surely = present;
    return present ? 1 : 0;
  }
  if (word == MCAT_OP_NOT) {
    bool child_surely;
    int32_t c = may_match(prog, len, pos, lo, mask, depth + 1, &child_surely);
    if (c < 0) return -1;
    return child_surely ? 0 : 1;
  }
  uint32_t param = 0;
  if (has_parameter(word)) {
    if (*pos >= len) return -1;
    param = prog[(*pos)++];
  }
  if (*pos >= len) return -1;
  uint32_t n = prog[(*pos)++];
  if (n > len) return -1;
  uint32_t may = 0, cannot = 0;
  int32_t first = 1;
  for (uint32_t i = 0; i < n; i++) {
    bool child_surely;
    int32_t c = may_match(prog, len, pos, lo, mask, depth + 1, &child_surely);
    if (c < 0) return -1;
    if (i == 0) first = c;
    may += c == 1;
    cannot += c == 0;
  }
  switch (word) {
    case MCAT_OP_OR: return may > 0 ? 1 : 0;
    case MCAT_OP_MIN: return n > 0 && may >= param ? 1 : 0;
    case MCAT_OP_MINOC: return may > 0 || param == 0 ? 1 : 0;
    case MCAT_OP_MAXOC: return may > 0 ? 1 : 0;
    case MCAT_OP_NOTIN: case MCAT_OP_NOTINSENT: case MCAT_OP_NOTINPAR: case MCAT_OP_NOTINDIST:
      return n > 0 && first == 1 ? 1 : 0;  // only the first child must match
    default:
      if (word < MCAT_OP_AND || word > MCAT_OP_NOTINDIST) return 0;  // an unknown code never matches
      return cannot == 0 ? 1 : 0;
  }
}

// evaluate_rule with the two work arrays supplied by the caller.
int32_t evaluate_rule_with(uint32_t rule, uint32_t slot, mcat_occurrences* store, rule_walk* w, int_array* work,
                           int_array* stack_array) {
  const mcatrules* r = w->r;
  const mcatrules_context* context = w->context;
  mcat_engine* engine = w->engine;
  uint32_t mode = w->mode;
  if (rule >= r->rule_count || !r->program_starts || !r->program_words) return 0;
  uint32_t start = r->program_starts[rule];
  uint32_t len = r->program_lengths ? r->program_lengths[rule] : 0;
  if (start >= r->program_length || len == 0) return 0;
  if (len > r->program_length - start) len = r->program_length - start;
  const uint32_t* prog = r->program_words + start;
  uint32_t lo = 0;
  uint64_t mask = 0;
  bool have_mask = false;
  // The terms present decide many rules on their own: they are read from the store
  // without copying its records.
  if (prog[0] < 1000 && !w->keep && !w->kind && !context->record_terms) {
    // Nothing but the matched flag is asked for: plain boolean programs are decided
    // here. The boolean walk refuses a term outside the 64 from the first one.
    uint32_t i = 0;
    while (i < len && prog[i] < 1000) i++;
    if (i < len) {
      lo = prog[i] - 1000;
      get_terms_mask_mcat_occurrences(store, slot, lo, &mask);
      have_mask = true;
      int32_t matched = flat_boolean(prog, len, lo, mask);
      if (matched >= 0) return matched;
      uint32_t pos = 0;
      matched = boolean_node(prog, len, &pos, lo, mask, 0);
      if (matched >= 0 && pos == len) return matched;
    }
  }
  // A flat OR is evaluated from the hits at the cost of its prefilter: it is not prefiltered.
  const bool flat_or = flat_or_walked(w, prog, len);
  uint32_t first = lo;
  if (prog[0] < 1000 && !flat_or && term_range(prog, len, &lo)) {
    if (!have_mask || lo != first) get_terms_mask_mcat_occurrences(store, slot, lo, &mask);
    // A rule that cannot match for want of terms is not walked. The flat shapes
    // are judged without recursion: for them may_match answers as flat_boolean.
    int32_t flat = flat_boolean(prog, len, lo, mask);
    if (flat == 0) return 0;
    uint32_t pos = 0;
    bool surely;
    if (flat < 0 && may_match(prog, len, &pos, lo, mask, 0, &surely) == 0 && pos == len) return 0;
  }
  uint32_t n = get_records_mcat_occurrences(work, slot, store, engine->work_text);
  if ((uint64_t)n * W > work->size) return 0;
  if (!fill_hits(engine, work, n, w->keep, mode, context)) return 0;
  mcat_rule_hits* hits = engine->hits;
  if (flat_or) return walk_flat_or(w, prog, len, work);
  if (prog[0] < 1000) return walk_program(w, prog, len, stack_array, work);
  uint32_t t = prog[0] - 1000;
  if (hits->entry_count == 0 || (uint32_t)get_int_array(hits->terms, 0) != t) return 0;
  float score = 0.0f;
  if (term_scores(r, t)) {
    score = mode == 2 ? (float)get_int_array(hits->counts, 0) : 1.0f;
    uint32_t index = (uint32_t)get_int_array(hits->first_weight_indexes, 0);
    if (index != ABSENT) score *= get_field_weight_mcatrules_context(context, index);
  }
  if (w->kind) w->score = score;
  if (w->keep) {
    uint32_t k = (uint32_t)get_int_array(hits->record_counts, 0);
    uint64_t off = (uint32_t)get_int_array(hits->record_offsets, 0);
    if (off + (uint64_t)k * W <= hits->records->size) {
      w->record_count = k;
      w->records = (const uint32_t*)hits->records->items + off;
    }
  }
  if (context->record_terms && r->term_in_rule && w->result) {
    uint32_t zero = 0;
    set_term_indexes_mcat_result(w->result, rule, 1, &zero);
  }
  return 1;
}

// ---- the rule plan

// What the engine keeps about a rule set from document to document, in its
// candidates array: words 0-1 the rule sets' epoch and 2-3 the set's address
// when it was made, word 4 the rule count, then per rule PLAN_WORDS words: its
// shape, the lowest rule term of its program, and two 64-bit masks of the
// terms from that one. A flat AND or OR over terms and NOTs of terms that the
// 64 ids cover is decided from the terms present under the rule's slot: an AND
// when every plain term is there and no negated one, an OR when a plain term is
// there or a negated one is not. Any other program is walked.
constexpr uint32_t PLAN_HEADER = 5;
constexpr uint32_t PLAN_WORDS = 6;
constexpr int32_t PLAN_WALK = 0, PLAN_AND = 1, PLAN_OR = 2;

// The plan row of a rule: a flat AND or OR read as flat_boolean reads it, for
// the rules evaluate_rule_with would decide with flat_boolean.
void plan_rule(const mcatrules* r, uint32_t rule, int32_t* row) {
  row[0] = PLAN_WALK;
  if (!r->program_starts || !r->program_words) return;
  if (r->position_flags && r->position_flags[rule]) return;  // positions are recorded: walked
  uint32_t start = r->program_starts[rule];
  uint32_t len = r->program_lengths ? r->program_lengths[rule] : 0;
  if (start >= r->program_length || len == 0) return;
  if (len > r->program_length - start) len = r->program_length - start;
  const uint32_t* prog = r->program_words + start;
  if (prog[0] >= 1000) return;
  uint32_t first = 0;
  while (first < len && prog[first] < 1000) first++;
  if (first == len || len < 2 || (prog[0] != MCAT_OP_AND && prog[0] != MCAT_OP_OR)) return;
  uint32_t lo = prog[first] - 1000;
  uint64_t plain = 0, negated_terms = 0;
  uint32_t n = prog[1], pos = 2;
  for (uint32_t i = 0; i < n; i++) {
    if (pos >= len) return;
    bool negated = prog[pos] == MCAT_OP_NOT;
    if (negated && ++pos >= len) return;
    uint32_t word = prog[pos++];
    if (word < 1000 || word - 1000 < lo || word - 1000 - lo >= 64) return;
    (negated ? negated_terms : plain) |= (uint64_t)1 << (word - 1000 - lo);
  }
  if (pos != len) return;
  row[0] = prog[0] == MCAT_OP_AND ? PLAN_AND : PLAN_OR;
  row[1] = (int32_t)lo;
  memcpy(row + 2, &plain, 8);
  memcpy(row + 4, &negated_terms, 8);
}

// The engine's plan for r, made when it was made for another set or epoch; null
// when there is no room for it (the rules are then walked).
const int32_t* rule_plan(mcat_engine* engine, const mcatrules* r) {
  int_array* plan = engine->candidates;
  if (!plan || r->rule_count > (INT32_MAX - PLAN_HEADER) / PLAN_WORDS) return nullptr;
  uint64_t epoch = epoch_mcatrules(), address = (uint64_t)(uintptr_t)r;
  if (plan->size >= PLAN_HEADER && !memcmp(plan->items, &epoch, 8) && !memcmp(plan->items + 2, &address, 8) &&
      (uint32_t)plan->items[4] == r->rule_count && plan->size >= PLAN_HEADER + PLAN_WORDS * r->rule_count)
    return plan->items;
  // Marked stale first: a plan left half made by a failure is never taken.
  if (plan->size >= PLAN_HEADER) memset(plan->items, 0, PLAN_HEADER * sizeof(int32_t));
  if (!reserve_int_array(plan, PLAN_HEADER + PLAN_WORDS * r->rule_count)) return nullptr;
  for (uint32_t rule = 0; rule < r->rule_count; rule++) plan_rule(r, rule, plan->items + PLAN_HEADER + PLAN_WORDS * rule);
  memcpy(plan->items, &epoch, 8);
  memcpy(plan->items + 2, &address, 8);
  plan->items[4] = (int32_t)r->rule_count;
  return plan->items;
}

// The planned decision of rule over the terms stored under slot: 1 or 0, or -1
// when the rule is walked.
inline int32_t planned(const int32_t* plan, uint32_t rule, const mcat_occurrences* store, uint32_t slot) {
  const int32_t* row = plan + PLAN_HEADER + PLAN_WORDS * (uint64_t)rule;
  if (row[0] == PLAN_WALK) return -1;
  uint64_t mask, plain, negated;
  if (!quick_terms_mask_mcat_occurrences(store, slot, (uint32_t)row[1], &mask))
    get_terms_mask_mcat_occurrences(store, slot, (uint32_t)row[1], &mask);
  memcpy(&plain, row + 2, 8);
  memcpy(&negated, row + 4, 8);
  if (row[0] == PLAN_AND) return (mask & plain) == plain && !(mask & negated);
  return (mask & plain) || (~mask & negated);
}

void start_walk(rule_walk* w, uint32_t rule, uint32_t mode, const mcatrules* r, const mcatrules_context* context,
                mcat_engine* engine, mcat_occurrences* store, mcat_result* result) {
  *w = rule_walk{};
  w->rule = rule, w->mode = mode, w->kind = kind_of_mode(mode), w->r = r, w->context = context;
  w->engine = engine, w->store = store, w->result = result;
  // Relevancy always records positions.
  w->keep = mode == 3 || context->record_positions || context->positions_in_rank_order || context->record_terms ||
            (r->position_flags && rule < r->rule_count && r->position_flags[rule]);
}

}  // namespace

int32_t evaluate_rule(uint32_t rule, uint32_t slot, mcat_occurrences* store, float* score_out,
                      uint32_t* record_count_out, const uint32_t** records_out, uint32_t mode,
                      const mcatrules* r, const mcatrules_context* context, mcat_engine* engine,
                      uint32_t* group_count_out, const int_array** group_sizes_out,
                      const int_array** group_records_out, mcat_result* result) {
  rule_walk w;
  start_walk(&w, rule, mode, r, context, engine, store, result);
  int32_t matched = 0;
  int_array* work = take_int_array_pool(engine->int_arrays);
  int_array* stack_array = work ? take_int_array_pool(engine->int_arrays) : nullptr;
  if (stack_array) matched = evaluate_rule_with(rule, slot, store, &w, work, stack_array);
  if (stack_array) recycle_item_pool(engine->int_arrays, stack_array);
  if (work) recycle_item_pool(engine->int_arrays, work);
  if (!matched) w.record_count = 0, w.group_count = 0;
  if (score_out) *score_out = matched ? w.score : 0.0f;
  if (record_count_out) *record_count_out = w.record_count;
  if (records_out) *records_out = w.records;
  if (group_count_out) *group_count_out = w.group_count;
  if (group_sizes_out) *group_sizes_out = w.group_sizes;
  if (group_records_out) *group_records_out = w.group_records;
  return matched;
}

// ---- relevancy

namespace {

const float part_rows[7][7] = {
    {0, 0.4f, 0.6f, 0.9f, 0.9f, 0.9f, 1.0f},     {0, 0.2f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f},
    {0, 0.25f, 0.4f, 0.5f, 0.7f, 0.8f, 1.0f},    {0, 0.2f, 0.3f, 0.5f, 0.6f, 0.7f, 1.0f},
    {0, 0.2f, 0.25f, 0.3f, 0.35f, 0.4f, 0.6f},   {0, 0.05f, 0.1f, 0.1f, 0.2f, 0.2f, 0.6f},
    {0, 0.01f, 0.01f, 0.05f, 0.05f, 0.1f, 0.5f},
};
const uint32_t part_bounds[6] = {50, 200, 500, 1000, 2000, 5000};

// Columns 0-20 of the spread rows.
const float spread_rows[6][21] = {
    {0, 0.2f, 0.5f, 0.6f, 0.6f, 0.6f, 0.8f, 0.8f, 0.8f, 0.8f, 0.8f, 0.95f, 0.95f, 0.95f, 0.95f, 0.95f, 0.95f, 0.95f,
     0.95f, 0.95f, 1.0f},
    {0, 0.1f, 0.4f, 0.6f, 0.7f, 0.8f, 0.8f, 0.8f, 0.8f, 0.95f, 0.95f, 0.95f, 0.95f, 0.95f, 0.95f, 0.95f, 0.95f,
     0.95f, 0.95f, 0.95f, 1.0f},
    {0, 0.05f, 0.1f, 0.3f, 0.5f, 0.5f, 0.65f, 0.65f, 0.65f, 0.65f, 0.75f, 0.75f, 0.75f, 0.75f, 0.95f, 0.95f, 0.95f,
     0.95f, 0.95f, 0.95f, 1.0f},
    {0, 0.05f, 0.1f, 0.1f, 0.3f, 0.3f, 0.5f, 0.5f, 0.5f, 0.65f, 0.65f, 0.65f, 0.75f, 0.75f, 0.95f, 0.95f, 0.95f,
     0.95f, 0.95f, 0.95f, 1.0f},
    {0, 0.05f, 0.05f, 0.05f, 0.1f, 0.1f, 0.2f, 0.2f, 0.3f, 0.3f, 0.3f, 0.5f, 0.5f, 0.5f, 0.6f, 0.6f, 0.6f, 0.7f,
     0.7f, 0.7f, 0.9f},
    {0, 0.01f, 0.01f, 0.01f, 0.01f, 0.01f, 0.05f, 0.05f, 0.05f, 0.05f, 0.05f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.2f,
     0.2f, 0.2f, 0.2f, 0.2f},
};
const uint32_t spread_bounds[5] = {100, 500, 1000, 5000, 10000};

}  // namespace

float relevancy_part_factor(uint32_t n, uint32_t s) {
  uint32_t b = n < 6 ? n : 6;
  if (n > 0 && n >= 2 * b) return 1.0f;
  uint32_t row = 0;
  while (row < 6 && s > part_bounds[row]) row++;
  return part_rows[row][b];
}

float relevancy_spread_factor(uint32_t e, uint32_t S) {
  uint32_t b = e < 20 ? e : 20;
  if (e > 0 && e >= 2 * b) return 1.0f;
  uint32_t row = 0;
  while (row < 5 && S > spread_bounds[row]) row++;
  return spread_rows[row][b];
}

uint32_t max_of_three(uint32_t a, uint32_t b, uint32_t c) {
  uint32_t m = a > b ? a : b;
  return m > c ? m : c;
}

namespace {

// The relevancy score of one matched rule from its match records. parts: the rule's
// part weights (P floats, zeroed here); bounds: the document's part boundaries.
float relevancy_score(const mcatrules* r, const mcatrules_context* context, uint32_t n, const uint32_t* recs,
                      uint32_t S, const int_array* bounds, uint32_t P, float* parts, int_array* kept,
                      sorted_list* sorter) {
  for (uint32_t p = 0; p < P; p++) parts[p] = 0.0f;
  uint32_t k = 0;
  bool first_scores = n > 0 ? term_scores(r, recs[7]) : false;
  for (uint32_t i = 0; i < n; i++) {
    const uint32_t* rec = recs + (uint64_t)i * W;
    if (!term_scores(r, rec[7])) continue;
    if (!set_int_array(kept, k, (int32_t)rec[1])) break;
    k++;
    if (rec[1] >= 11) {
      float fw = rec[8] == ABSENT ? 1.0f : get_field_weight_mcatrules_context(context, rec[8]);
      for (uint32_t p = 0; p < P; p++) {
        if ((uint32_t)get_int_array(bounds, p) > rec[1]) {
          parts[p] += fw;
          break;
        }
      }
    }
  }
  uint32_t* pos = (uint32_t*)kept->items;
  if (k > 1) add_items_sorted_list(pos, k, sizeof(uint32_t), compare_ints_mcatrules, sorter);
  uint32_t first = k ? pos[0] : 0;
  uint32_t wlen = (4 * k) / 5;
  double N = 1.0;
  if (wlen >= 1) {
    uint32_t best_start = 0, best_width = 0;
    for (uint32_t i = 0; i + wlen <= k; i++) {
      uint32_t width = pos[i + wlen - 1] - pos[i];
      if (i == 0 || width < best_width) best_start = pos[i], best_width = width;
    }
    if ((uint32_t)get_int_array(bounds, 0) < best_start && S > 0 && (double)best_width / S < 0.1) N = 0.5;
  }
  uint32_t w0 = P > 0 ? (uint32_t)parts[0] : 0, w1 = P > 1 ? (uint32_t)parts[1] : 0, w2 = P > 2 ? (uint32_t)parts[2] : 0;
  uint32_t wm = max_of_three(w0, w1, w2), e = w0 + w1 + w2, s = S / 3;
  double M = relevancy_spread_factor(e, S);
  double score;
  if (S >= 200) {
    score = N * 10.0 *
            (0.6 * (0.5 * M + 0.25 * relevancy_part_factor(w0, s) + 0.15 * relevancy_part_factor(w1, s) +
                    0.1 * relevancy_part_factor(w2, s)) +
             0.4 * relevancy_part_factor(wm, s));
  } else {
    score = N * 10.0 * M;
  }
  if (first <= 11 && first_scores) {
    if (score >= 9.5 && score < 10) score += 0.1;
    else if (score >= 9 && score < 9.5) score += 0.2;
    else if (score >= 7 && score < 9) score += 0.5;
    else if (score < 7) score += 1.0;
  }
  return (float)score;
}

// set_int_array with the in-range case kept here: every matched rule writes its number.
inline void put_int(int_array* a, uint32_t index, int32_t value) {
  if (index < a->size)
    a->items[index] = value;
  else
    set_int_array(a, index, value);
}

// Stores (rule, score, order) as three raw 32-bit words of the triples array.
bool push_triple(float_array* triples, uint32_t at, uint32_t rule, float score, uint32_t order) {
  if (!reserve_float_array(triples, at * 3 + 3) && triples->size < at * 3 + 3) return false;
  memcpy(triples->items + at * 3, &rule, 4);
  triples->items[at * 3 + 1] = score;
  memcpy(triples->items + at * 3 + 2, &order, 4);
  return true;
}

// The rule's match records become occurrences of every rule term standing for the rule
// in other rules, so that those rules see the macro as matched.
void pass_macro(mcat_occurrences* store, uint32_t rule, uint32_t n, const uint32_t* recs, const mcatrules* r,
                const mcatrules_context* context, mcat_engine* engine) {
  if (r->level_count < 2 || !r->macro_sets || !r->set_starts || !r->set_items) return;
  uint32_t set = r->macro_sets[rule];
  if (set == ABSENT || set >= r->set_start_count) return;
  for (uint32_t i = r->set_starts[set]; i < r->set_item_count && r->set_items[i] != END_OF_LIST; i++)
    add_mcat_occurrences(store, r->set_items[i], n, n ? recs : nullptr, context, r, engine);
}

}  // namespace

uint32_t evaluate_rules_mcat(mcat_occurrences* store, const mcatrules* r, const mcatrules_context* context,
                             mcat_engine* engine, mcat_result* result, uint32_t first_order,
                             uint32_t document_tokens) {
  uint32_t mode = context->mode;
  uint32_t order = first_order, matched_count = 0;
  bool positions = context->record_positions || mode == 3;
  bool rank_order = context->positions_in_rank_order || mode == 3;
  uint32_t levels = r->level_count ? r->level_count : 1;
  float_array* triples = engine->triples;
  uint32_t P = result->nb_parts;
  // One pair of work arrays serves every rule of the document.
  int_array* work = take_int_array_pool(engine->int_arrays);
  int_array* stack_array = work ? take_int_array_pool(engine->int_arrays) : nullptr;
  if (!stack_array) {
    if (work) recycle_item_pool(engine->int_arrays, work);
    return order;
  }
  // Only the matched flag is asked for (no score, no records, no terms): the
  // plan decides the flat rules.
  bool flags_only = !kind_of_mode(mode) && mode != 3 && !context->record_positions &&
                    !context->positions_in_rank_order && !context->record_terms;
  const int32_t* plan = flags_only ? rule_plan(engine, r) : nullptr;
  // Rules that are all OR are decided by being candidates, unless more is asked of them.
  const bool evaluate_all = mode != 0 || positions || context->record_terms || !r->only_or_flags;
  for (uint32_t level = 0; level < levels; level++) {
    // Candidates added to this level meanwhile (macro passing) are evaluated too:
    // the level's row and count are read again when the slots read so far run out.
    const int_array* row = nullptr;
    uint32_t count = 0;
    for (uint32_t i = 0;; i++) {
      if (i >= count) {
        row = level < store->level_slots->size ? (const int_array*)store->level_slots->items[level] : nullptr;
        count = row && level < store->level_slot_counts->size ? (uint32_t)store->level_slot_counts->items[level] : 0;
        if (i >= count) break;
      }
      if (i >= row->size) break;
      uint32_t slot = (uint32_t)row->items[i];
      if (slot >= store->candidate_count) continue;
      uint32_t rule = (uint32_t)store->slot_rules->items[slot];
      if (rule >= r->rule_count) continue;
      bool evaluate = evaluate_all || r->only_or_flags[rule] == 0;
      float score = 0.0f;
      uint32_t n = 0, group_count = 0;
      const uint32_t* recs = nullptr;
      const int_array* group_sizes = nullptr;
      const int_array* group_records = nullptr;
      int32_t decided = evaluate && plan ? planned(plan, rule, store, slot) : -1;
      if (decided == 0) continue;
      if (decided < 0 && evaluate) {
        rule_walk w;
        start_walk(&w, rule, mode, r, context, engine, store, result);
        if (!evaluate_rule_with(rule, slot, store, &w, work, stack_array)) continue;
        score = w.score;
        n = w.record_count;
        recs = w.records;
        group_count = w.group_count;
        group_sizes = w.group_sizes;
        group_records = w.group_records;
      }
      if (mode == 2) {
        float threshold = context->use_own_threshold ? context->threshold : r->threshold;
        if (threshold != 0.0f && threshold > score) continue;
      }
      if (mode == 3) {
        if (matched_count == 0) {
          for (uint32_t p = 0; p < P; p++)
            set_int_array(result->part_bounds, p, (int32_t)((document_tokens / (P ? P : 1)) * (p + 1)));
        }
        float* parts = get_part_weights_mcat_result(result, order);
        float local[3];
        int_array* kept = take_int_array_pool(engine->int_arrays);
        if (kept) {
          score = relevancy_score(r, context, n, recs, document_tokens, result->part_bounds, parts ? P : 3,
                                  parts ? parts : local, kept, engine->sorter);
          recycle_item_pool(engine->int_arrays, kept);
        }
      }
      bool enter_positions = positions && !is_dependency_mcatrules_context(rule, context);
      const uint32_t* sizes = group_count && group_sizes ? (const uint32_t*)group_sizes->items : nullptr;
      const uint32_t* grouped = group_count && group_records ? (const uint32_t*)group_records->items : nullptr;
      uint32_t slot_in_result = mode == 0 ? result->nb_rules : order;
      if (mode == 0) {
        // add_rule_mcat_result, written here: every matched rule of the document passes.
        uint32_t at = result->nb_rules;
        if (put_int_array(result->rules, at, (int32_t)rule) && put_float_array(result->scores, at, 0.0f))
          result->nb_rules = at + 1;
      } else {
        push_triple(triples, matched_count, rule, score, order);
      }
      if (enter_positions)
        add_rule_positions_mcat_result(result, n, recs, 1, rule, slot_in_result, store, r, context,
                                       sizes ? group_count : 0, sizes, grouped);
      else
        put_int(result->recorded_rule_numbers, slot_in_result,
                (int32_t)(r->rule_trailers ? r->rule_trailers[rule] : ABSENT));
      // The listing without scores reads the listed members at the rule's own place. A rule
      // with no positions lists its number alone, as list_recorded_mcat_result does.
      if (mode == 0) {
        if (get_int_array(result->position_counts, slot_in_result) == 0)
          put_int(result->listed_rule_numbers, slot_in_result,
                  get_int_array(result->recorded_rule_numbers, slot_in_result));
        else
          list_recorded_mcat_result(result, slot_in_result);
      }
      pass_macro(store, rule, n, recs, r, context, engine);
      order++;
      matched_count++;
    }
  }
  recycle_item_pool(engine->int_arrays, stack_array);
  recycle_item_pool(engine->int_arrays, work);
  if (mode != 0 && matched_count > 0) {
    add_items_sorted_list(triples->items, matched_count, 3 * sizeof(float), compare_scored_triples_mcatrules,
                          engine->sorter);
    if (r->wcat_present && r->weighted) result->nb_rules = 0;
    for (uint32_t k = 0; k < matched_count; k++) {
      uint32_t rule, slot;
      memcpy(&rule, triples->items + k * 3, 4);
      memcpy(&slot, triples->items + k * 3 + 2, 4);
      uint32_t rank = result->nb_rules;
      add_rule_mcat_result(result, rule, triples->items[k * 3 + 1]);
      // The rule number (and metadata) always follow the rule; its positions only in rank order.
      copy_slot_to_spare_mcat_result(result, slot, rank, rank_order ? 1 : 0);
    }
    if (rank_order) swap_spares_mcat_result(result);
  }
  return order;
}
