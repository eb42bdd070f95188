// qlex: the table-driven lexer. A set of numbered lexer states, each with one
// deterministic byte automaton whose accepting states carry an action index.
// An action is (next lexer state, token type id, output index); index 0 is no
// action. Scanning takes the longest match in the current lexer state, moves
// to the action's next state and delivers the token, or skips it silently
// when its type is "__ignore".
//
// The token-type alphabet is also the symbol alphabet of every parser built
// over the lexer (parsekit/lr_parser): building a grammar adds its symbols to it.
//
// Stored form (u32 each): 23897438, version 1; the stream's cookie record for
// the lexer ((0, cookie) when already written to the stream, and nothing
// more); 1 and the alphabet reference, or 0; class count and the classes;
// "__text" id, "__ignore" id; number of lexer states and each state's FSO
// (type code, then body); action table size m and three rows of m words (next
// states, token types, output indexes); output count k and k pool offsets;
// pool size b and b words, one pool byte each.
//
// Release rule (free_qlex, free_qlex_token): nothing for another owner; at a
// count below 2 everything goes; otherwise the count drops.
//
// A finished lexer is read-only: any number of threads scan it at once, each
// with its own scanner record (qlex_token).
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct alph_o;
struct d_string;
struct fsobject;
struct plmr;

constexpr uint32_t QLEX_TYPE = 23897438;
constexpr uint32_t QLEX_VERSION = 1;

// Holder of one lexer state's automaton.
struct qlex_state {
  uint32_t refcount;
  int32_t owner;
  fsobject* fso;  // normally an at_dir_13; accepting values are action indexes
};

// A direct-index state automaton as the scanner walks it. What the scanner
// reads for every token comes first, the run's byte sets last: a lexer has
// hundreds of states and a line visits tens of them.
struct qlex_cells {
  const uint8_t* check;    // null: the state's FSO is walked through its slots
  const uint32_t* wide;    // one of the two value arrays
  const uint16_t* narrow;
  uint32_t last_base;
  uint8_t terminal_label;
  uint8_t empty_marker;
  uint8_t pad[2];
  // Nonzero when the automaton is a run ([0-9]+, [^"]+): one byte of first,
  // then any bytes of rest, a match with this action after each; the scanner
  // then tests bytes against the two sets instead of walking cells.
  uint32_t run_action;
  // Nonzero when the automaton accepts one text only ("TODATE", "\",\""), of
  // literal_length bytes: the scanner compares them instead of walking cells.
  uint32_t literal_action;
  uint32_t literal_length;
  uint8_t literal[20];
  uint64_t first[4];       // bit c of word c / 64: byte c starts the run
  uint64_t rest[4];        // bit c: byte c goes on with it
  // The state of the automaton that loops on the most bytes (text up to a
  // '<', a quoted value), or 100000000: its bytes that lead back to it, so a
  // run of them is read one bit test a byte.
  uint32_t loop_base;
  uint64_t loop[4];
};

struct qlex {
  uint32_t refcount;
  int32_t owner;
  alph_o* types;          // token-type alphabet (a reference held)
  uint32_t class_count;   // entries of classes (0: the lexer has no classes)
  uint32_t* classes;      // token class per token type id
  uint32_t text_id;       // id of "__text"
  uint32_t ignore_id;     // id of "__ignore" (100000000 when the lexer has none)
  uint32_t state_count;
  qlex_state** states;
  uint32_t action_count;  // action table size: number of actions + 1
  uint32_t* next_states;  // by action index
  uint32_t* token_types;
  uint32_t* outputs;
  uint32_t output_count;
  uint32_t* output_offsets;  // into pool
  uint32_t pool_size;
  char* pool;                // NUL-terminated output texts; output 0 is ""
  qlex_cells* cells;         // per state, made with the lexer (index_qlex)
};

// The scanner record: the last token found and where scanning goes on. The
// value of a terminal in a parser's actions is such a record.
struct qlex_token {
  uint32_t refcount;
  int32_t owner;
  uint32_t type;         // token type id
  uint32_t token_class;  // class of the type, 0 when the lexer has no classes
  uint32_t start;        // byte offsets from the start of the text, end inclusive
  uint32_t end;
  uint32_t length;
  d_string* text;        // the matched bytes
  d_string* output;      // the action's output text, empty when none
  const char* text_start;
  const char* current;   // where the next scan starts
  uint32_t offset;       // current - text_start
  uint32_t lexer_state;  // state the next scan starts in
  uint32_t empty_matches;  // zero-length matches in a row at offset
};

// A scanner record with two empty strings of capacity 100; null when no memory.
qlex_token* new_qlex_token(void);
// The same taken from region, strings included (owner key -1: it goes with
// the region); null when no memory.
qlex_token* new_pool_qlex_token(plmr* region);
// Release rule above; nothing for null (nor for a record of a region).
void free_qlex_token(qlex_token* t, int32_t owner);

// Starts at offset 0 of text in lexer state 0: 1 with the first token in t,
// 0 when none (see next_token_qlex).
uint32_t first_token_qlex(qlex_token* t, const char* text, const qlex* lexer);
// The next token from t's scanner state: 1 and t filled, or 0 when no rule
// matches (the scanner stays at the start of the unmatched text: at the NUL
// when only ignored tokens were left). A zero-length match counts only away
// from offset 0; once more zero-length matches than lexer states come in a row
// at one offset, the states must be cycling and the answer is 0.
uint32_t next_token_qlex(qlex_token* t, const qlex* lexer);

// Makes the scanner's per-state view of the automata; 0 when no memory.
uint32_t index_qlex(qlex* lexer);

// The output text of an output index ("" beyond the outputs).
const char* output_text_qlex(const qlex* lexer, uint32_t output);

// Release rule above: the alphabet, classes, state holders (each releasing its
// FSO), action arrays, offsets and pool. Nothing for null.
void free_qlex(qlex* lexer, int32_t owner);

// Writes the stored form.
void write_qlex(FILE* stream, qlex* lexer);
// A lexer from the stored form (count 0; for a cookie reference the lexer read
// earlier from the stream, on which the caller takes its own reference). Null
// after "Incorrect file type\n" or "Unknown version\n", after the alphabet or
// state automaton reader's own report, or (reported "Incorrect file type\n")
// for counts past the stream, a next state, token type, output index or pool
// offset out of range, or a pool word above 255.
qlex* read_qlex(FILE* stream);
