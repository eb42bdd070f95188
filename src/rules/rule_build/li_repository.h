// li_repository: the process-wide rule grammars. Two lexers (operator
// expressions, whole rule lines) and two parsers built over them at run time
// from the tables and grammars in li_rule_grammars.cpp: the operator parser,
// whose actions build li_rule_trees, and the rule-check parser, whose actions
// record typed errors in a li_rule_checker.
//
// Stored form (u32 each): 1, 2394839; then the object: 2394839, version 1,
// the operator lexer, the rule lexer, the operator parser, the rule-check
// parser (qlex and qy stored forms; a lexer shared with its parser through
// the stream's cookies). A stored parser keeps its action names, not the
// functions: the loader binds them again by name.
//
// Process-wide and not locked: created, loaded or released before concurrent
// use, only read afterwards. Parse contexts and checkers hold their own
// references on the parser and lexer they use, so releasing the repository
// leaves them working.
//
// Release: owner key first, always 0; members released in the order operator
// lexer, rule lexer, operator parser, rule-check parser.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct qlex;
struct qy;
struct qy_context;

constexpr uint32_t LI_REPOSITORY_TAG = 2394839;
constexpr uint32_t LI_REPOSITORY_VERSION = 1;

struct li_repository {
  uint32_t owner;       // always 0
  uint32_t ref_count;   // 0 at creation, never raised
  qlex* operator_lexer;  // each member held by one reference
  qlex* rule_lexer;
  qy* operator_parser;
  qy* rule_check_parser;
};
static_assert(offsetof(li_repository, owner) == 0);
static_assert(offsetof(li_repository, ref_count) == 4);
static_assert(offsetof(li_repository, operator_lexer) == 8);
static_assert(offsetof(li_repository, rule_lexer) == 16);
static_assert(offsetof(li_repository, operator_parser) == 24);
static_assert(offsetof(li_repository, rule_check_parser) == 32);
static_assert(sizeof(li_repository) == 40);

// The lexer tables and grammars, byte for byte.
extern const char* const LI_OPERATOR_LEXER_TABLE;
extern const char* const LI_RULE_LEXER_TABLE;
extern const char* const LI_OPERATOR_GRAMMAR;
extern const char* const LI_RULE_CHECK_GRAMMAR;

// ---- the process-wide repository (host slots 2067, 2068, 2069, 2167, 2180)

// Builds the process-wide rule-grammar repository (two lexers, two parsers)
// when none exists, over the process-wide parse repository, which must exist;
// nothing when one does. Returns 1 (a part that could not be built is left
// null). Not locked: call it before concurrent use.
uint32_t init_li_repository(void);
// Releases the process-wide rule-grammar repository: 0 when there is none;
// else it is dropped and freed (its own references only: checkers and parse
// contexts keep theirs and go on working) and 1 is returned. Not locked.
uint32_t release_li_repository(void);
// The process-wide rule-grammar repository (its lexers and parsers) that
// init_li_repository built or a load installed; null when none exists. It
// belongs to the process: never free it (release_li_repository does).
li_repository* get_li_repository(void);
// The repository file at stream; "Non existant li repository" (code 0) and
// nothing written when there is none.
void write_rep_qy_li_repository(FILE* stream);
// Replaces the repository by the one stored at path (an existing one is
// released first). 0 after a load; 1 when the file cannot be opened ("Unable
// to open %s.") or holds no readable repository (the readers' reports), and
// then no repository is left.
int32_t load_li_repository(const char* path);
// The object part of the stored form; null after "Incorrect file type",
// "Unknown version" or a member reader's report, nothing read kept.
li_repository* read_li_repository(FILE* stream);
// Releases the members and the record (owner key 0; nothing for another).
void free_li_repository(li_repository* repository, int32_t owner);

// The parsers of the current repository, or null.
qy* get_operator_parser_li_repository(void);
qy* get_rule_check_parser_li_repository(void);

// ---- builders (the repository's members; usable alone)

// A new lexer from the operator table (count 0); null when it cannot be built.
qlex* new_operator_qlex_li_rule(qy_context* context);
// A new lexer from the rule table (count 0); null when it cannot be built.
qlex* new_rule_qlex_li_rule(qy_context* context);
// The operator parser with its twenty actions bound (count 0), over the
// repository's operator lexer (one is built, and stored in the repository
// when there is one, when it has none); null when the grammar cannot be built.
qy* new_operator_qy_li_rule(qy_context* context);
// The rule-check parser with its five actions bound (count 0), over the
// repository's rule lexer (likewise built when missing); null on failure.
qy* build_rule_check_parser_li_repository(qy_context* context);
// Binds the actions again to parsers read from a stream.
void bind_operator_actions_li_rule(qy* parser);
void bind_rule_check_actions_li_repository(qy* parser);
