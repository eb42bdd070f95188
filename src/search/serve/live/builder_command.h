// builder_command_qix: one command for the builder of a live index, its
// protocol text, and the builder settings file.
//
// Command text: a "COMMAND=<name>" line, the command's fields one a line
// ("INDEX_PREFIX=", "NB_DOCS=", per document "DOC_URL=", "DOC_TYPE=",
// "DOC_LEN=" followed by that many bytes of text and a new line; the query
// text of DEL_DOCS_BY_QUERY on a line of its own), then "END_COMMAND".
// Document texts are framed by their length and may hold new lines; the other
// fields are whole lines, so a command whose prefix, URL, type or query holds
// CR or LF is not written at all (a field could otherwise end the command and
// start another one).
//
// Settings file "<prefix>.binconf" (u32 little-endian words): 1; the field
// names (text-field count, names, integer-field count, names); the index
// tokenizer; the sentence tokenizer; the context level; the concordance flag;
// the coordinates flag; the integer-field count; the payload flag.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct d_string;
struct d_strings;
struct qix_builder;

enum : uint32_t {
  BUILDER_COMMAND_NONE = 0,
  BUILDER_ADD_DOCS = 1,
  BUILDER_DEL_DOCS = 2,
  BUILDER_DEL_DOCS_BY_QUERY = 3,
  BUILDER_UPDATE_DOCS = 4,
  BUILDER_UNION = 5,
  BUILDER_DEL_INDEX = 6,
  BUILDER_STOP = 7,
};

struct builder_command_qix {
  uint32_t type;             // BUILDER_*
  uint32_t pad4;
  d_string* prefix;          // path prefix of the index files
  uint32_t document_count;
  uint32_t pad20;
  d_strings* urls;           // entry i of the three lists belongs to document i
  d_strings* types;
  d_strings* texts;
  d_string* query;           // the request text of DEL_DOCS_BY_QUERY
};
static_assert(sizeof(builder_command_qix) == 56);
static_assert(offsetof(builder_command_qix, prefix) == 8);
static_assert(offsetof(builder_command_qix, document_count) == 16);
static_assert(offsetof(builder_command_qix, urls) == 24);
static_assert(offsetof(builder_command_qix, types) == 32);
static_assert(offsetof(builder_command_qix, texts) == 40);
static_assert(offsetof(builder_command_qix, query) == 48);

// A new empty live-index builder command: type 0 (none), document count 0, empty prefix
// and query, no documents. Free it with free_builder_command_qix. Null when no memory.
builder_command_qix* new_builder_command_qix(void);
// Frees the builder command with its prefix, query, and document URL, type and text
// lists. Only for a command the caller made: a handle frees its own. Nothing for null.
void free_builder_command_qix(builder_command_qix* command);
// Empties the live-index builder command for the next one: type 0 (none), document count
// 0, prefix and query emptied, no documents; its memory is kept. Nothing for null.
void clear_builder_command_qix(builder_command_qix* command);
// Sets the index prefix the builder command works on (the path prefix of the index
// files) to a copy of text; null stores "". Nothing for a null command.
void set_prefix_builder_command_qix(builder_command_qix* command, const char* text);
// Replaces out's content by the command's text. Type 0, and a command with CR
// or LF in a line field, leave out empty; an unknown type leaves out as it was.
void write_builder_command_qix(d_string* out, builder_command_qix* command, void* unused1, void* unused2);

// Writes the creation settings of the index builder (the form kept beside an index as
// "<prefix>.sb") to an open stream: the word 1, the field configuration's std and int
// names, the tokenizer, the sentence tokenizer when there is one, the context level, the
// concordance flag, the coordinates flag, the int field count and 0. The stream stays
// open; a write failure shows on it only. Nothing for a null builder or stream.
void write_builder_settings_qix(qix_builder* builder, FILE* stream);
// Writes the settings of index builder builder (field names, tokenizers, context level,
// concordance, coordinate and payload flags) to the file at path, created or replaced.
// Nothing is returned or reported: when the file cannot be created (or builder or path is
// null) nothing is written, and a failed write is not detected.
void save_builder_settings_qix(qix_builder* builder, const char* path);
// Writes "<prefix>.binconf"; the path is built in a scratch string of holder's
// string pool (a record whose second pointer is that pool) when holder is given.
void save_builder_settings_for_prefix_qix(qix_builder* builder, const char* prefix, void* holder);
