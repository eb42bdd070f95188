// qix_index_config: what a host fills before it creates an index through a
// handle: the fields with their kinds, the tokenizer files and a few options;
// and the writer of the index's ".config" field lines.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct d_string;
struct d_strings;
struct int_array;
struct string_map;

// Field kind codes; any other code writes no line.
enum : int32_t {
  QIX_FIELD_AUTH = 1,
  QIX_FIELD_AUTHTYPE = 2,
  QIX_FIELD_BOOLEAN = 3,
  QIX_FIELD_DATE = 4,
  QIX_FIELD_URL = 5,
  QIX_FIELD_TEXT = 6,
  QIX_FIELD_INFO = 7,
  QIX_FIELD_INT = 8,
};

struct qix_index_config {
  d_strings* names;               // one per field, in the order added
  int_array* kinds;               // kind code of each field
  uint64_t count;                 // number of fields
  d_string* tokenizer;            // "-tkzo" creation setting
  d_string* sentence_tokenizer;   // "-sent_tkzo" creation setting
  string_map* options;            // host options ("-ccd", "-ctx", "-chunk_size")
};
static_assert(sizeof(qix_index_config) == 48);
static_assert(offsetof(qix_index_config, names) == 0);
static_assert(offsetof(qix_index_config, kinds) == 8);
static_assert(offsetof(qix_index_config, count) == 16);
static_assert(offsetof(qix_index_config, tokenizer) == 24);
static_assert(offsetof(qix_index_config, sentence_tokenizer) == 32);
static_assert(offsetof(qix_index_config, options) == 40);

// A new empty index configuration: no fields, no tokenizer or sentence tokenizer path, no
// options. Free it with free_qix_index_config. Null when no memory.
qix_index_config* new_qix_index_config(void);
// Empties the index configuration for reuse: no field, empty tokenizer and sentence
// tokenizer paths and no option. A null configuration is reported
// "clear_qix_index_config: no index configuration given." (code 0).
void clear_qix_index_config(qix_index_config* config);
// Frees the index configuration with its field names and kinds, tokenizer paths and
// options. Nothing for null.
void free_qix_index_config(qix_index_config* config);
// Appends to the index configuration a field named name (copied) of the kind code kind:
// 1 auth, 2 authtype, 3 boolean, 4 date, 5 url, 6 text, 7 info, 8 int (any other code
// writes no configuration line). Nothing for a null name or when no memory; a null
// configuration is reported "add_field_qix_index_config: no index configuration given."
// (code 0).
void add_field_qix_index_config(qix_index_config* config, const char* name, int32_t kind);
// Stores path as the word tokenizer file of the index configuration and
// returns 0 when it names an existing regular file; else -1 with the path held
// before kept (also for a null path, and for a null configuration after
// "set_tokenizer_qix_index_config: no index configuration given.", code 0).
int32_t set_tokenizer_qix_index_config(qix_index_config* config, const char* path);
// Stores path as the sentence tokenizer file of the index configuration and
// returns 0 when it names an existing regular file; else -1 with the path held
// before kept (also for a null path, and for a null configuration after
// "set_sentence_tokenizer_qix_index_config: no index configuration given.",
// code 0).
int32_t set_sentence_tokenizer_qix_index_config(qix_index_config* config, const char* path);
// The stored paths ("" when unset).
const char* get_tokenizer_qix_index_config(qix_index_config* config);
const char* get_sentence_tokenizer_qix_index_config(qix_index_config* config);
// "ccd", "ctx"/"context-level" (stored "1" or "0") and "chunk-size" (at most
// 99999999, stored as given); 0 when stored, -1 for any other key, a missing
// key or value, or a chunk size too large.
int32_t set_option_qix_index_config(qix_index_config* config, const char* key, const char* value);
// The value stored under the option key key (such as "-ccd", "-ctx" or "-chunk_size") in
// the index configuration, owned by it until the option changes or it is freed; null when
// the key is not set or key is null. A null configuration is reported
// "get_option_qix_index_config: no index configuration given." (code 0) and gives null.
const char* get_option_qix_index_config(qix_index_config* config, const char* key);
// Writes the field lines in field order; nothing when out is none.
void write_fields_qix_index_config(qix_index_config* config, FILE* out);
