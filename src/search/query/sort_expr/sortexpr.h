// Sort expressions: the small language a search request orders its hits by
// (relevance, date, numeric and text info fields, distances, hit features,
// arithmetic, ranges, tie-breakers, reversal), its parser, its tree, the
// numeric value of an expression for one hit and the comparison of two hits.
//
// The parser is built once from its lexer table and grammar and then shared
// read-only; a parse context is one caller's: each parse frees the nodes and
// field names of the previous one. A text that does not parse gives no root.
//
// Evaluation and comparison never fail a request: a faulty expression reports
// a warning (code 1) and evaluates to 0 (or compares equal), so the order
// degrades and the request goes on.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "search/query/languages/expr_parser.h"

struct ptr_array;
struct d_string;
struct qlex_run_context;

enum : uint32_t {
  SORTEXPR_COSINE = 1,
  SORTEXPR_DATE = 2,
  SORTEXPR_NFIELD = 3,
  SORTEXPR_DIST = 4,
  SORTEXPR_GEODIST = 5,
  SORTEXPR_PLUS = 6,
  SORTEXPR_MINUS = 7,
  SORTEXPR_TIMES = 8,
  SORTEXPR_DIVIDE = 9,
  SORTEXPR_CONSTANT = 10,
  SORTEXPR_INFO = 11,
  SORTEXPR_TIEBREAKER = 12,
  SORTEXPR_REVERSE = 13,
  SORTEXPR_RANGE = 14,
  SORTEXPR_NTERM = 15,
  SORTEXPR_NBFIELD = 16,
  SORTEXPR_PROXIMITY = 17,
  SORTEXPR_POSITION = 18,
  SORTEXPR_DENSITY = 19,
  SORTEXPR_FRESHNESS = 20,
};

enum : uint32_t { SORTEXPR_ARG_NODE = 1, SORTEXPR_ARG_TEXT = 2, SORTEXPR_ARG_NUMBER = 3 };

struct sortexpr_node {
  uint32_t op;               // SORTEXPR_*
  uint32_t argument_count;
  ptr_array* arguments;      // sortexpr_argument*, made with room for 3
};
static_assert(sizeof(sortexpr_node) == 16);
static_assert(offsetof(sortexpr_node, arguments) == 8);

// A range's argument list: tested value, left bracket text ("[" or "<"), lower
// bound or none, upper bound or none, right bracket text ("]" or ">"), score.
struct sortexpr_argument {
  uint32_t kind;             // SORTEXPR_ARG_*
  uint32_t pad4;
  sortexpr_node* node;       // kind 1; none for a missing range bound
  const char* text;          // kind 2; owned by the parse context
  double number;             // kind 3
};
static_assert(sizeof(sortexpr_argument) == 32);
static_assert(offsetof(sortexpr_argument, node) == 8);
static_assert(offsetof(sortexpr_argument, text) == 16);
static_assert(offsetof(sortexpr_argument, number) == 24);

struct sortexpr_context {
  qlex_run_context* run;
  sortexpr_node* root;       // of the last parse, or none
  ptr_array* nodes;          // every node of the current parse
  uint32_t node_count;
  uint32_t name_count;
  ptr_array* names;          // every text of the current parse (char*)
};
static_assert(sizeof(sortexpr_context) == 40);
static_assert(offsetof(sortexpr_context, root) == 8);
static_assert(offsetof(sortexpr_context, nodes) == 16);
static_assert(offsetof(sortexpr_context, node_count) == 24);
static_assert(offsetof(sortexpr_context, names) == 32);

// The lexer table and grammar the parser is compiled from.
extern const char* const SORTEXPR_LEXER_TABLE;
extern const char* const SORTEXPR_GRAMMAR;

// The parser, its 24 actions bound by name; none when it cannot be built.
expr_parser* new_sortexpr_parser(void);
void free_sortexpr_parser_qix(expr_parser* parser);
// An empty context; none when no memory.
sortexpr_context* new_sortexpr_context_qix(void);
// Frees every node, argument and text of the context, then the context.
void free_sortexpr_context_qix(sortexpr_context* context);
// Frees the previous parse's nodes and texts, then parses text: its root (also
// the context's), or none on a syntax error or no memory (nothing kept). The
// user data is not read.
sortexpr_node* parse_sortexpr_qix(expr_parser* parser, sortexpr_context* context, const char* text, void* user);
// 1 when node or any sub-expression is a cartesian distance, else 0.
uint32_t uses_cartesian_distance_qix(const sortexpr_node* node);
// The i-th argument of node, or none beyond its count.
sortexpr_argument* get_sortexpr_argument_qix(const sortexpr_node* node, uint32_t i);

// ---- hits

// Where a hit's values come from: each hit representation of the query engine
// fills one of these, so that the three give the same values. A null accessor
// means the representation has no such value ("not support numeric
// operator"). The two scratch strings are the caller's, made once.
struct sortexpr_hits {
  void* data;
  double (*score)(void* data, const void* hit);
  double (*date)(void* data, const void* hit);
  uint32_t (*doc)(void* data, const void* hit);
  // out = doc's info field name (empty when none); returns out's text.
  const char* (*info_field)(void* data, uint32_t doc, const char* name, d_string* out);
  // 1 and doc's coordinates when the index keeps coordinate tables, else 0.
  uint32_t (*coordinates)(void* data, uint32_t doc, double* x, double* y);
  double (*term_count)(void* data, const void* hit);
  double (*field_count)(void* data, const void* hit);
  // Feature 0 proximity, 1 position, 2 density, 3 freshness.
  double (*feature)(void* data, const void* hit, uint32_t which);
  uint32_t has_location;     // 1 when the request gives LOC_X and LOC_Y
  uint32_t pad76;
  double loc_x;
  double loc_y;
  d_string* first;
  d_string* second;
};
static_assert(sizeof(sortexpr_hits) == 112);
static_assert(offsetof(sortexpr_hits, has_location) == 72);
static_assert(offsetof(sortexpr_hits, loc_x) == 80);
static_assert(offsetof(sortexpr_hits, first) == 96);

// The numeric value of node for hit.
double evaluate_sortexpr_qix(const sortexpr_node* node, const void* hit, sortexpr_hits* hits);
// 1 when a ranks before b by node, -1 when after, 0 when the two are equal.
int32_t compare_sortexpr_hits_qix(const sortexpr_node* node, const void* a, const void* b, sortexpr_hits* hits);

// The sort steps compare through the expression bound on their thread: node
// and hits until the next binding (a null node unbinds).
void bind_sortexpr_compare_qix(const sortexpr_node* node, sortexpr_hits* hits);
