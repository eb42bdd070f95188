// The rule evaluator: the node evaluator, which decides for one operator node
// of a compiled rule whether it matches once the results of all its children
// are stored in its node state, and the driver, which walks each candidate
// rule's node program over the document's occurrences, scores the matched
// rules and enters them in the match result.
//
// A node state holds, per child, its matched flag, counts, weight and a slice
// of occurrence records (ten words each, ascending start then end). After an
// evaluation the node holds its own records, its two counts and its match
// groups; the driver hands those to the node above.
//
// Everything here belongs to one engine and is used by one thread at a time.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "categorize/rule_match/mcat_occurrences.h"

struct sorted_list;
struct mcat_result;
struct mcatrules;
struct mcatrules_context;
struct mcat_engine;

// Operator codes of the node programs.
enum mcat_op : uint32_t {
  MCAT_OP_AND = 1,
  MCAT_OP_OR = 2,
  MCAT_OP_NOT = 3,
  MCAT_OP_MIN = 4,
  MCAT_OP_DIST = 5,
  MCAT_OP_SENT = 6,
  MCAT_OP_PAR = 7,
  MCAT_OP_START = 8,
  MCAT_OP_END = 9,
  MCAT_OP_ORD = 10,
  MCAT_OP_MINOC = 11,
  MCAT_OP_MAXPAR = 12,
  MCAT_OP_MAXSENT = 13,
  MCAT_OP_NOTIN = 14,
  MCAT_OP_NOTINSENT = 15,
  MCAT_OP_NOTINPAR = 16,
  MCAT_OP_PARPOS = 17,
  MCAT_OP_ORDDIST = 18,
  MCAT_OP_MAXOC = 19,
  MCAT_OP_NOTINDIST = 20,
};

// Scoring kinds of evaluate_mcat_node.
constexpr int32_t MCAT_SCORE_NONE = 0;
constexpr int32_t MCAT_SCORE_AVERAGE = 1;
constexpr int32_t MCAT_SCORE_SUM = 2;
constexpr int32_t MCAT_SCORE_WEIGHT_TYPE = 4;

// ---- node evaluator (mcat_eval.cpp)

// 1 when the node matches, else 0; always writes the node's score. Sets count_a and
// count_b, may replace the node's records by its own list and fill its groups.
// collect: records are collected for this rule (DIST then finds every window).
// occurrences supplies field positions and token byte offsets; engine may be null.
int32_t evaluate_mcat_node(mcat_node_state* node, float* score, int32_t kind, int32_t collect,
                           const mcat_occurrences* occurrences, mcat_engine* engine);
// The node weight of weight types 0 and 1: the child weight sum for AND, OR, DIST,
// SENT and ORDDIST, 0 for NOT, count_a for the others.
float get_weight_mcat_node(const mcat_node_state* node);
// Confidence of k occurrences, rising from 0.77389 at 1 to 1.0 at 50 and above; 0 at 0.
float occurrence_confidence_mcat(int32_t k);

// ---- node state helpers (mcat_eval.cpp)

// Clears the operator, parameters, per-child counts, records, groups, counts and
// inherited constraints; weight_type, weight and the other arrays' contents stay.
void reset_mcat_node_state(mcat_node_state* node);
// Stores child i's term flag, matched flag and weight; 1, or 0 when no memory.
int32_t set_child_mcat_node_state(mcat_node_state* node, uint32_t i, uint32_t is_term, uint32_t matched,
                                  float weight);
// Appends k records as child i's slice; 1, or 0 (nothing added) when no memory.
int32_t add_records_mcat_node_state(mcat_node_state* node, uint32_t i, uint32_t k, const uint32_t* records);
// Sorts the node's records by start, then end (not stable). list: the engine's sorted
// list (left empty), or null for a temporary one.
void sort_records_mcat_node_state(mcat_node_state* node, sorted_list* list);
// Orders two occurrence records by start, then end, unsigned: 1, -1 or 0.
int32_t compare_mcat_occurrence(const void* a, const void* b);

// ---- evaluation driver (mcat_eval_driver.cpp)

// Evaluates one candidate rule over the records of its store slot; 1 when it matches.
// Writes its score, its match records (pointer into engine-owned storage, valid until
// the next rule) and the root's groups; any out pointer may be null. When the context
// records terms, the in-rule term indexes of the matched terms go to result (may be null).
int32_t evaluate_rule(uint32_t rule, uint32_t slot, mcat_occurrences* store, float* score_out,
                      uint32_t* record_count_out, const uint32_t** records_out, uint32_t mode,
                      const mcatrules* r, const mcatrules_context* context, mcat_engine* engine,
                      uint32_t* group_count_out, const int_array** group_sizes_out,
                      const int_array** group_records_out, mcat_result* result);
// Evaluates every candidate rule of the document level by level, scores them, passes
// macro matches up and fills result. first_order: entries the weighted categorizer
// already added. Returns the matching order reached.
uint32_t evaluate_rules_mcat(mcat_occurrences* store, const mcatrules* r, const mcatrules_context* context,
                             mcat_engine* engine, mcat_result* result, uint32_t first_order,
                             uint32_t document_tokens);

// Relevancy tables: the part factor of n weights in a part of s tokens, and the spread
// factor of e weights over a document of S tokens.
float relevancy_part_factor(uint32_t n, uint32_t s);
float relevancy_spread_factor(uint32_t e, uint32_t S);
// The largest of three unsigned values.
uint32_t max_of_three(uint32_t a, uint32_t b, uint32_t c);
