// Per-caller state of the query speller: the search context (work objects of
// the correction, reused query after query) and the result buffers (spans,
// their suggestions and the text they refer to).
//
// Release rule (context, search context, buffers): nothing unless owner is the
// record's key (a context's key may also be -1); below a count of 2 the
// members and the record go, otherwise the count drops.
#pragma once
#include <stdint.h>

struct array_2d;
struct chmap;
struct d_string;
struct fso_scratch_pool;
struct int_array;
struct query_speller_context;
struct rspeller_scratch;
struct rspeller_state;
struct thread_speller_work;
struct token_list_pool;

struct query_speller_search_context {
  int32_t ref_count;
  uint32_t owner;
  token_list_pool* tokens;       // one list per tokenizer
  thread_speller_work* work;
  fso_scratch_pool* pool;
  rspeller_scratch* rs_scratch;
};

struct d_ustring;

struct query_speller_buffers {
  int32_t ref_count;
  uint32_t owner;
  uint32_t span_count;
  uint32_t pad0;
  int_array* token_spans;        // 2 per span: first token, last (rule speller) or after the last
  int_array* byte_spans;         // 2 per span: first and last byte of text
  int_array* counts;             // suggestions per span
  int_array* firsts;             // per span: its first suggestion in offsets
  int_array* offsets;            // per suggestion: offset in texts
  d_string* texts;               // the suggestions, NUL-terminated one after another
  array_2d* score;               // int_array_2d (span, suggestion): confidence or score
  array_2d* freq;                // int_array_2d
  array_2d* marker;              // int_array_2d
  array_2d* cost;                // float_array_2d
  d_string* text;                // the text the byte spans refer to
  rspeller_state* state;
  uint32_t converted;            // 1: the query was converted into a speller's encoding
  uint32_t pad1;
  d_string* converted_text;
  int_array* start_map;          // per converted byte: first and last query byte it came from
  int_array* end_map;
  uint32_t query_encoding;
  uint32_t speller_encoding;
  d_string* work;
  int_array* work_a;
  int_array* work_b;
  chmap* map;                    // the conversion's map (borrowed from the query speller)
  uint32_t restore_case;
  uint32_t pad2;
  d_ustring* units;              // a query in a multi-byte or code-page encoding, decoded on its way
};

void free_query_speller_context(query_speller_context* context, int32_t owner);
void free_query_speller_search_context(query_speller_search_context* search, int32_t owner);
void free_query_speller_buffers(query_speller_buffers* buffers, int32_t owner);
