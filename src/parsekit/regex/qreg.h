// qreg: regular expressions compiled into deterministic byte automata.
//
// An expression is parsed by the regular-expression language (a qy parser
// over a qlex lexer, both built by code) into an expression tree, the tree
// becomes a nondeterministic at_l13 whose epsilon label is byte 16, and that
// is determinized. Accepting states carry the value 5.
//
// The dialect is byte oriented: concatenation, "|", "*", "+", "?", {m},
// {m,}, {m,n}, groups "(...)" and "(?:...)", bracket sets "[...]" and
// "[^...]", the escapes \a \e \f \n \r \t, \xhh, \0oo and \1oo (octal), the
// classes \d \D \w \W \s \S and ".", the anchors "^" and "$" (first and last
// token only), and "(?$path)", which embeds the automaton file at path.
//
// Reserved bytes: 16 is the epsilon label; 17 and 18 surround what a
// capturing group matched (so "(ab)" accepts the four bytes 17 a b 18);
// 2 stands for the start of the text and 3 for its end in an anchored
// expression. Sets, classes and "." never hold byte 0 nor bytes 16 to 20.
//
// A qy_context is a caller's parsing environment: reusable compile slots, the
// regular-expression parser (built on first use, or the repository's), and
// the run context that keeps the last parse error. One per thread.
#pragma once
#include <stdint.h>
#include <stdio.h>

struct at_l13;
struct attr_tree;
struct d_string;
struct fsobject;
struct ptr_array;
struct qlex;
struct qlex_run_context;
struct qy;

// Operator codes of the expression tree (the kind word of its nodes); they
// are the token classes of the tokens the nodes come from.
enum : uint32_t {
  QREG_TEXT = 1,
  QREG_STAR = 3,
  QREG_PLUS = 4,
  QREG_SET = 5,
  QREG_NOT_SET = 6,
  QREG_CAT = 10,
  QREG_OR = 11,
  QREG_SPECIAL = 12,
  QREG_OPTIONAL = 13,
  QREG_COUNT = 16,
  QREG_FILE = 18,
};

// Reserved bytes of the compiled automata.
enum : uint32_t {
  QREG_START_BYTE = 2,
  QREG_END_BYTE = 3,
  QREG_EPSILON = 16,
  QREG_GROUP_OPEN = 17,
  QREG_GROUP_CLOSE = 18,
};

// Value of the accepting states of a compiled expression.
constexpr uint32_t QREG_ACCEPT = 5;

// The user context of the regular-expression actions.
struct qreg_parse_context {
  uint32_t refcount;
  int32_t owner;
  uint32_t text_id;       // "__text" of the regular-expression lexer
  uint32_t pad;
  attr_tree* tree;        // root "Top"; the expression's top node is its only child
  uint32_t start_anchor;
  uint32_t end_anchor;
};

// A compile slot of a qy_context, reused from compile to compile.
struct qreg_slot {
  uint32_t refcount;
  int32_t owner;
  uint32_t status;         // 1 when a text is set
  uint32_t deterministic;  // 1 when result is already deterministic
  d_string* text;          // capacity 100
  qreg_parse_context* parse;
  fsobject* result;        // the slot's reference, released when the slot is given back
  at_l13* nfa;             // tree_to_nfa_qreg's automaton, cleared and reused (null: none yet)
};

struct qy_context {
  uint32_t refcount;
  int32_t owner;
  uint32_t entry_count;
  uint32_t pad;
  ptr_array* entries;     // qreg_slot, room for 20 at creation
  d_string* in_use;       // one flag byte per entry
  qy* regex_parser;       // a reference held once built or taken
  qlex_run_context* run;  // the last parse's error
};

// ---- contexts

// A context with no entry (room for 20), no parser and a new run context;
// null when no memory.
qy_context* new_qy_context(void);
// Engine release rule: nothing for null or another owner; below a count of 2
// the entries, the parser and the run context go; otherwise the count drops.
void free_qy_context(qy_context* context, int32_t owner);

// ---- compiling (the reserved flag and options are ignored; callers pass 0, null)

// The deterministic at_l13 FSO of text, with a reference for the caller; null
// when the text does not parse (the reason in context's run context), when
// an embedded automaton file cannot be loaded, or when a counted repetition
// would pass the at_l13 state limit. Without a context a temporary one is
// made (and the parser built for it when no repository is current).
fsobject* compile_str_qreg(const char* text, uint32_t reserved, void* options, qy_context* context);
// The same automaton as a bare at_l13 (count 0: the caller takes its own
// reference); null as above.
at_l13* compile_str_at_l13_qreg(const char* text, uint32_t reserved, void* options, qy_context* context);
// compile_str_qreg of text with A-Z folded to a-z, except the byte after an
// unescaped backslash and the bytes inside "(?$" ... ")".
fsobject* compile_str_nocase_qreg(const char* text, uint32_t reserved, void* options, qy_context* context);
// 1 after writing u32 106, u32 543 and the FSO (type code, body); 0, with
// nothing written, after a report (code 0) when text is null ("No regular
// expression to compile") or does not compile ("Cannot compile the regular
// expression \"%s\": " and the parse error, or the compile's own report).
uint32_t compile_str_to_stream_qreg(const char* text, FILE* stream);
// Compiles the regular expression text with its letters A-Z folded to a-z
// (except the byte after an unescaped backslash and the bytes inside "(?$"
// ... ")"), so it matches lower-case input whatever case it was written in, and
// writes the automaton to the open binary stream: u32 106, u32 543, then the
// automaton (type code, body). Returns 1 when written; 0, with nothing
// written, after one report (code 0): "No regular expression to compile" for a
// null text, "Cannot compile the regular expression \"%s\": " followed by the
// parse error for one that does not parse, or the compile's own report (an
// embedded automaton file that does not load). The stream stays open.
uint32_t compile_str_nocase_to_stream_qreg(const char* text, FILE* stream);
// Compiles the regular expression text and writes the automaton to a new file
// at path (u32 106, u32 543, then the automaton's type code and body). The
// expression is compiled first and the file opened ("wb") only then, so a
// failed compile leaves an existing file as it was. Returns 1 when written; 0
// after one report (code 0): "No regular expression to compile" for a null
// text, "Cannot compile the regular expression \"%s\": " followed by the parse
// error, the compile's own report (an embedded automaton file that does not
// load), or "<path>: cannot open file for writing".
uint32_t compile_str_to_file_qreg(const char* text, const char* path);
// Compiles the regular expression text with its letters A-Z folded to a-z
// (except the byte after an unescaped backslash and the bytes inside "(?$"
// ... ")") and writes the automaton to a new file at path (u32 106, u32 543,
// then its type code and body). The file is opened ("wb") only after a
// successful compile, so a failure leaves an existing file as it was. Returns
// 1 when written; 0 after one report (code 0): "No regular expression to
// compile" for a null text, "Cannot compile the regular expression \"%s\": "
// followed by the parse error, the compile's own report (an embedded automaton
// file that does not load), or "<path>: cannot open file for writing".
uint32_t compile_str_nocase_to_file_qreg(const char* text, const char* path);
// 1 when the language accepts text (no tree is built), else 0 with the error
// in the context's run context (a temporary context without one).
uint32_t check_syntax_qreg(const char* text, qy_context* context);

// ---- the pieces

// The nondeterministic at_l13 FSO (epsilons removed) of the slot's tree and
// anchors, over the slot's work automaton (which the FSO references); null
// when an embedded automaton file cannot be loaded or is not a one-band byte
// automaton, or a counted repetition passes the state limit.
fsobject* tree_to_nfa_qreg(qreg_slot* slot, void* options, qy_context* context);
// Reads a negated bracket text ("[^...]"; an optional "^", ranges, escapes)
// into table: 1 for the bytes 1 to 255 the set leaves out, except 16 to 20.
// Numeric escapes are taken modulo 256.
void parse_not_set_qreg(uint8_t* table, const char* text);

// ---- the regular-expression language

// The lexer, built by code (count 0).
qlex* build_lexer_qreg(void);
// The parser, built by code over the repository's lexer when one is current
// (a new lexer otherwise), its fifteen actions and acceptance callback bound;
// count 0. Null when no memory.
qy* build_parser_qreg(void);
// Binds the fifteen action names and the acceptance callback of a parser of
// the language read from a stream: 1, or 0 (nothing bound) when its rules are
// not the language's (lengths and action names).
uint32_t bind_qreg(qy* parser);
