// The work record a uhtagger_context keeps between calls: the strings and
// arrays of one tagging, and the chunk extraction's temporary result and
// arrays.
#pragma once
#include <stdint.h>

struct d_string;
struct d_strings;
struct int_array;
struct tkzo_state;
struct tokenizer_o;
struct u_tkzo_state;
struct u_tokenizer_o;
struct uhtagger;
struct uhtagger_result;

struct uhtagger_scratch {
  d_string* words;       // the tokens, each followed by one blank
  d_string* token;       // a token's UTF-8 text
  d_string* analysis;
  d_string* prefixed;
  d_string* rebuilt;
  d_string* tag;         // a direct token's tag
  int_array* unit_bytes;   // UTF-8 input: byte offset of each unit, then the length
  int_array* token_units;  // a token's UTF-8 byte -> its unit within the token
  int_array* word_units;   // word-text byte -> unit of the input
  // The tokenizing state kept for the next texts, with one reference on the
  // bundle's tokenizer that made it (or whose inner tokenizer made it, on the
  // direct path): a context that outlives its bundle still releases it, and it
  // is remade only when the tokenizer changes.
  u_tokenizer_o* state_tokenizer;
  u_tkzo_state* state;
  tkzo_state* inner_state;
  // chunks
  uhtagger* chunk_bundle;
  uhtagger_result* chunk_result;
  d_string* tag_string;
  int_array* pos_item;
  int_array* pos_quoted;
  int_array* pos_start;
  int_array* pos_end;
  int_array* quoted;     // per input byte: 1 inside a quotation
  int_array* matches;
  int_array* values;
  d_strings* quote_texts;  // quotation spans of the last chunk extraction
  int_array* quote_spans;  // four per span: first item, last item, start, end
};

void free_uhtagger_scratch(uhtagger_scratch* s);
