// parse_repository: the process-wide holder of the toolkit's three own
// languages (regular expressions, lexer tables and grammars), each a lexer and
// its parser, built once and counted by its users, or saved to a file and
// loaded instead of rebuilt.
//
// Building goes in this order: the regular-expression lexer and parser (by
// code); the lexer-table lexer (by code, its expression rows compiled with
// the new regular-expression parser) and parser (by code); the grammar lexer
// (from its lexer-table text) and parser (by code).
//
// Stored form (u32 each): 1, 238093; then the repository itself: 238093,
// version 1, the regular-expression lexer and parser, the lexer-table lexer
// and parser, the grammar lexer and parser (qlex and qy stored forms, the
// lexers shared with their parsers through the stream's cookies). A loaded
// parser's actions are bound again by name.
//
// Process-wide and not locked: init, release and load run before concurrent
// parsing starts and after it ends.
#pragma once
#include <stdint.h>
#include <stdio.h>

struct d_string;
struct qlex;
struct qy;

constexpr uint32_t PARSE_REPOSITORY_TYPE = 238093;
constexpr uint32_t PARSE_REPOSITORY_VERSION = 1;

struct parse_repository {
  uint32_t refcount;
  int32_t owner;
  qlex* regex_lexer;  // each of the six held by reference
  qy* regex_parser;
  qlex* lexfile_lexer;
  qy* lexfile_parser;
  qlex* grammar_lexer;
  qy* grammar_parser;
  d_string* message;  // capacity 100; aborts keep theirs in the parse's run context
  uint32_t abort;
  uint32_t pad;
};

// 1. When no use is counted, builds a repository and makes it current; counts
// one use.
uint32_t init_parse_repository(void);
// 0 when no use is counted; else 1, one use less, and at the last one the
// current repository is released (owner key 0) and none is current.
uint32_t release_parse_repository(void);
// Returns the process's current parse repository (the regular-expression,
// lexer-table and grammar languages), still owned by it, or null when none is
// current (before init_parse_repository or after its last release). Takes no
// argument and reports nothing.
parse_repository* get_parse_repository(void);
// Returns a new empty parse repository record: no lexer or parser of the three languages
// (regular expressions, lexer tables, grammars), an empty message text with room for 100 bytes,
// count 0, owner 0. It is not made the process's current repository. The caller frees it with
// free_parse_repository under key 0. Null when no memory.
parse_repository* new_parse_repository(void);
// Releases one hold on repository under the owner key owner. Nothing happens
// for a null repository or a key that is not its owner. With a count of 2 or
// more the count drops by one; otherwise its six lexers and parsers (each
// released under key 0), its message and the record are freed. Does not change
// which repository is current.
void free_parse_repository(parse_repository* repository, int32_t owner);
// Writes the stored form of repository to the open stream, without a file header: u32 238093,
// u32 version 1, then the regular-expression lexer and parser, the lexer-table lexer and parser
// and the grammar lexer and parser in their own stored forms. All six must be present (a
// repository built by init_parse_repository has them; an empty one from new_parse_repository
// must not be written). Write errors are not reported. stream and repository must not be null.
// Returns nothing.
void write_parse_repository(FILE* stream, parse_repository* repository);
// The repository's own stored form into a new record (count 0, not current),
// its parsers bound by name; null after "Incorrect file type (%u)\n" (also for
// parsers whose rules are not the three languages'), "Unknown version
// (%u)\n" or an object reader's report, with nothing read kept.
parse_repository* read_parse_repository(FILE* stream);
// The current repository with the file header (1, 238093); "Nonexistent qlog
// repository\n" and nothing written when none is current.
void write_rep_qy_parse_repository(FILE* stream);
// Replaces the current repository by the one stored at path and counts one use
// (also after a failure, which leaves none current: the engine then builds its
// bootstrap parsers per call). The result of closing the file: 0 after a
// load; 1 when the file cannot be opened ("%s: cannot open file\n") or read
// ("%s: cannot read file\n") or holds
// no repository ("%s: incorrect file type (%u)\n", "Incorrect file type
// (%u)\n", "Unknown version (%u)\n", or the reports of the object readers).
// A regular file is read into memory once and parsed from there.
int32_t load_parse_repository(const char* path);
