// Path queries over a parsed nxml_doc: element steps from the top element
// ("/name") or from anywhere below ("//name"), a wildcard step ("/*", "//*"),
// and predicates in brackets: a position ([2]), [first()], [last()], offsets
// ([first()+1], [last()-1], wrapping around), position() comparisons, an
// attribute's presence or value ([@k], [@k='v'], [@*]) and a numeric
// comparison of a child's text ([price>10], "=" and "==" both equality).
// No white space is allowed; nothing may follow a "*" step, and "//" stands
// only at the start or right after a predicate.
//
// The grammar's actions compute the selection while the parser reduces the
// rules, left to right: each step and predicate makes a new selection list
// from the current one. Positions count from 1 in the whole selection, not
// per parent. A "*" step gives a null entry for every text node it meets.
//
// The syntax checker (xpath_syntax) parses with a second grammar over the
// same lexer that selects nothing and collects readable messages instead.
//
// The start count and the cache are process-wide and unlocked; a query, its
// context and a checker belong to one caller at a time.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct attr_node;
struct d_string;
struct nxml_doc;
struct ptr_array;
struct qlex;
struct qlex_run_context;
struct qy;
struct qy_context;
struct scratch_pool;

// One selection: the nodes of a step or predicate, in order (null entries
// stand for text nodes of a "*" step).
struct nxml_selection {
  uint32_t refcount;
  int32_t owner;
  ptr_array* nodes;  // initial capacity 10
  uint32_t count;
  uint32_t pad;
};

struct nxml_xpath_context {
  uint32_t refcount;
  int32_t owner;
  qy_context* context;  // its run context holds the last parse error
};

struct nxml_xpath {
  uint32_t refcount;
  int32_t owner;
  nxml_xpath_context* context;  // of the last parse (not owned)
  scratch_pool* scratch;
  nxml_doc* doc;                 // one reference held
  ptr_array* lists;              // the selections of the current parse (100)
  uint32_t list_count;
  uint32_t pad;
  nxml_selection* current;       // null before the first step
};

struct nxml_xpath_parsers {
  uint32_t refcount;
  int32_t owner;
  qlex* lexer;
  qy* query;
};

struct xpath_syntax {
  uint32_t refcount;
  int32_t owner;
  qlex* lexer;        // one reference
  qy* grammar;
  qlex_run_context* run_context;
  uint32_t error_count;
  uint32_t pad;
  d_string* errors;   // capacity 100
};

// ---- the layer

// At count 0 builds the cache (lexer and query grammar); the count goes up. 1.
uint32_t init_nxml_xpath(void);
// 0 when not started; else the count goes down (at 0 the cache goes). 1.
uint32_t release_nxml_xpath(void);
nxml_xpath_parsers* get_nxml_xpath_parsers(void);

// The path lexer from its table text (count 0); null when it does not build.
qlex* build_lexer_nxml_xpath(qy_context* ctx);
// The query grammar over the cached lexer (built and cached when missing),
// its actions bound, stored in the cache when one exists. Null when it does
// not build.
qy* build_query_parser_nxml_xpath(qy_context* ctx);

// ---- queries

nxml_xpath* new_nxml_xpath(void);
// At the last reference releases the document (same owner key), the
// selections, the scratch pool and the record.
void free_nxml_xpath(nxml_xpath* q, int32_t owner);
// Attaches doc with a reference; "NXML_DOC is invalid" for null.
void set_nxml_doc_nxml_xpath(nxml_xpath* q, nxml_doc* doc);
nxml_xpath_context* new_context_nxml_xpath(void);
void free_context_nxml_xpath(nxml_xpath_context* ctx, int32_t owner);
// 1 when the whole expression was accepted; the selection replaces the last
// one (after a failure, what the steps before the error selected).
uint32_t parse_str_nxml_xpath(nxml_xpath* q, const char* expression, nxml_xpath_context* ctx);
// Frees the selections and forgets the current one.
void clear_nxml_xpath(nxml_xpath* q);
// Entries of the current selection; 1 when its first entry is the top element.
uint32_t get_count_nxml_xpath(nxml_xpath* q);
// Entry i of the current selection; null beyond it.
attr_node* get_result_nxml_xpath(nxml_xpath* q, uint32_t i);

// ---- the syntax checker

xpath_syntax* new_xpath_syntax(void);
void free_xpath_syntax(xpath_syntax* checker, int32_t owner);
// 1 when the expression was accepted and no message recorded, else 0.
uint32_t check_syntax_xpath(const char* expression, xpath_syntax* checker);
void clear_errors_xpath_syntax(xpath_syntax* checker);
// The messages so far, or null when there is none.
const char* get_errors_xpath_syntax(xpath_syntax* checker);
