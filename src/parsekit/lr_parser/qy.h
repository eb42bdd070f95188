// qy: canonical LR(1) parsers built at run time, their driver and stored forms.
//
// A parser (qy) holds its tables (qy_lri): the lexer that cuts texts into
// terminals, the rules (lengths, heads, action names, bound functions and
// pass-through flags) and the table automaton, a two-band mul_l4 FSO whose
// states are the LR(1) item sets. From state s a transition (X, 0) to t
// shifts terminal X and goes to t; (X, 1) to t is the goto after a reduction
// to X; (a, r + 2) back to s reduces by rule r on lookahead a. An accepting
// state has the state type 5. Band 0 labels are ids of the symbol alphabet,
// which is the lexer's own token-type alphabet; band 1 lies over an integer
// alphabet. The driver takes the first transition of a state whose band-0
// label is the lookahead: a shift before any reduce, then the lowest rule.
//
// An action receives the caller's user context and the values of its rule's
// right side (a terminal's value is its token record) and returns the value
// of the left side. A rule without an action passes on its first non-null
// value; a rule whose action is not bound yields null.
//
// Parse errors are not reported: the parse returns 0 and leaves the kind (1
// lexer, 2 grammar) and the text in the run context. An action may stop its
// parse with abort_parse_qy; the flag and message belong to the run context
// of the parse running on the calling thread. A parse may run inside an
// action on the same run context: each active parse has its own frame of the
// stack and values array, and an error an inner parse leaves stays
// after the outer one succeeds.
//
// Stored forms: qy is 5297464, version 1, then the qy_lri form when the
// parser has tables. qy_lri is 62475473, version 1; 1 and the lexer's stored
// form (shared through the stream's cookies) or 0; the symbol count; 1 and an
// alphabet reference or 0; end and root symbol ids; the rule count n, n rule
// lengths, n rule heads; the action names as a static_d_strings; n
// pass-through flags, one word each; the table FSO (17765 and the mul_l4 body).
//
// Release rule (free_qy, free_qy_lri, free_qlex_run_context): nothing for
// another owner; at a count below 2 the members and the record go; otherwise
// the count drops. Tables are read-only once bound and shared freely; each
// thread parses with its own run context.
#pragma once
#include <stdint.h>
#include <stdio.h>

struct alph_o;
struct d_string;
struct d_strings;
struct plmr;
struct fsobject;
struct int_array;
struct ptr_array;
struct qlex;
struct qlex_token;
struct static_d_strings;

constexpr uint32_t QY_TYPE = 5297464;
constexpr uint32_t QY_VERSION = 1;
constexpr uint32_t QY_LRI_TYPE = 62475473;
constexpr uint32_t QY_LRI_VERSION = 1;
// State type of an accepting state of the table automaton.
constexpr uint32_t QY_ACCEPTING = 5;
// Band-1 labels of the table automaton; a reduction by rule r is r + QY_REDUCE.
enum : uint32_t { QY_SHIFT = 0, QY_GOTO = 1, QY_REDUCE = 2 };
// Error kinds of a run context.
enum : uint32_t { QY_NO_ERROR = 0, QY_LEXER_ERROR = 1, QY_GRAMMAR_ERROR = 2 };

// An action: (user context, right-side values) -> left-side value.
typedef void* (*qy_action_fn)(void* user, ptr_array* values);

struct qy_lri {
  uint32_t refcount;
  int32_t owner;
  qlex* lexer;             // a reference held; null for tables built without one
  uint32_t symbol_count;   // symbols of the alphabet when the tables were built
  alph_o* alphabet;        // read from a stream only; never used
  uint32_t end_id;         // "$$$"
  uint32_t root_id;        // "__ROOT"
  uint32_t rule_count;
  uint32_t* rule_lengths;
  uint32_t* rule_heads;
  static_d_strings* action_names;  // "" for a rule without an action
  qy_action_fn* actions;           // null: not bound
  uint8_t* pass_through;           // 1 for a rule written without an action
  qy_action_fn accept;
  fsobject* table;
  // The table's transitions for the driver, made with the tables: for state s
  // and symbol x below index_width, entry s x index_width + x holds the code
  // and arrival of the first transition of s labelled x (code 100000000: none).
  uint32_t index_width;
  uint32_t pad;
  uint32_t* index;
};

struct qy {
  uint32_t refcount;
  int32_t owner;
  qy_lri* tables;  // null: a parser without tables (a failed read)
};

// The parse stack, the values array and the error of a caller's parses.
struct qlex_run_context {
  uint32_t refcount;
  int32_t owner;
  uint32_t height;       // entries in use
  uint32_t stack_room;   // entries the three stack arrays all hold
  int_array* entries;    // state, symbol, state, ..., state
  ptr_array* tokens;     // token record per symbol position
  ptr_array* values;     // value per symbol position
  // Token records: the first records_used are in use by the parses since the
  // outermost one began, the rest (up to records_made) free for reuse.
  ptr_array* records;
  uint32_t records_used;
  uint32_t records_made;
  plmr* record_region;   // where the records and their strings live, side by side
  ptr_array* arguments;  // values array handed to the outermost parse's actions (100)
  d_string* error_text;  // capacity 100
  uint32_t error_kind;
  uint32_t depth;        // parses running on this context
  ptr_array* frames;     // per nesting depth from 1: its values array
  uint32_t aborted;      // set by abort_parse_qy during a parse
  uint32_t pad;
  d_string* abort_text;
};

// ---- run contexts and errors

// A run context with empty stacks, a values array of 100 and an error text of
// 100; null when no memory.
qlex_run_context* new_qlex_run_context(void);
void free_qlex_run_context(qlex_run_context* rc, int32_t owner);
// 0 when rc holds no error; else 1 with "Lexer parse error.  Showing string
// from parse error point:\n\n%s" (kind 1) or "Grammar parse error:\n\n%s"
// (kind 2) of the error text in out.
uint32_t format_parse_error_qy(d_string* out, qlex_run_context* rc);
// From inside an action: stops the calling thread's parse after the action,
// with kind 2 and message as its error text. Nothing outside a parse.
void abort_parse_qy(const char* message);

// ---- parsing

// 1 when the tables accept text; else 0 with the error in rc. The lookahead
// "$$$" stands for the end of the text.
uint32_t parse_str_qy_lri(void* user, const char* text, qy_lri* tables, qlex_run_context* rc);
// parse_str_qy_lri with the parser's tables; 0 (rc untouched) without tables.
uint32_t parse_str_qy(void* user, const char* text, qy* parser, qlex_run_context* rc);

// ---- binding

// 1; without tables 0 after "Unable to assign the acceptance callback to qy.".
uint32_t set_accept_callback_qy(qy* parser, qy_action_fn callback);
void set_accept_callback_qy_lri(qy_lri* tables, qy_action_fn callback);
// Binds fn to every rule whose action is named name; "Unable to map callback
// \"%s\" to any known name.\n" when none is.
void map_callback_to_name_qy_lri(qy_lri* tables, const char* name, qy_action_fn fn);
// For each named rule in order, the first j < n whose names entry equals the
// name gives functions[j] ("Unable to bind function: \"%s\"\n" when none);
// then each j that bound nothing is reported ("Could not bind function:
// \"%s\"\n"). Nothing without tables.
void bind_callbacks_qy(qy* parser, uint32_t n, d_strings* names, ptr_array* functions);
// Entry index of the two lists bind_callbacks_qy takes: names[index] = name,
// functions[index] = fn (both grown as needed). 1, or 0 when no memory.
uint32_t set_callback_entry_qy(d_strings* names, ptr_array* functions, uint32_t index, const char* name,
                               qy_action_fn fn);

// ---- records

// A parser over tables (a reference taken); count 0. Null when no memory.
qy* new_qy(qy_lri* tables);
void free_qy(qy* parser, int32_t owner);
// Releases lexer, alphabet, arrays, names and table FSO, then the record.
void free_qy_lri(qy_lri* tables, int32_t owner);
// Makes the driver's index of the table automaton (none, and 1, when it would
// exceed 128 MiB: the driver then walks the table); 0 when no memory.
uint32_t index_qy_lri(qy_lri* tables);

// ---- stored forms

void write_qy(FILE* stream, qy* parser);
// Count 0. Null after "Incorrect file type\n" or "Unknown version\n"; a
// parser without tables when its tables do not read.
qy* read_qy(FILE* stream);
void write_qy_lri(FILE* stream, qy_lri* tables);
// Count 0, nothing bound. Null after "Incorrect file type (%u)\n" or "Unknown
// version (%u)\n" (the word read; also for counts past the stream, ids out of
// range or a table automaton not of two mul_l4 bands), or after the lexer's,
// alphabet's, names' or automaton's own report.
qy_lri* read_qy_lri(FILE* stream);
