// coll_context: the field configuration of an index and the settings of the
// document collection that feeds it.
//
// Field kinds: std fields (text indexed as words, each with ordered subfields
// naming document elements, each subfield with a default text), bol fields
// (boolean terms, one optional default), info fields (values kept with the
// document, one optional default), int fields (one integer per document), and
// the single names (url, authorization type, authorization, date, to-date and
// the x, y, z coordinates). The document-type table maps file extensions (or
// the single key "all") to format names, readers, converters and plugins.
//
// Text form: the configuration file, one field per line ("std:", "qqx:",
// "bol:", "info:", "int:", "url:", "wildcard:", "authtype:", "auth:",
// "date:", "todate:"); nothing is trimmed. Binary form, little-endian: u32 std
// count, the std names (d_strings form), u32 int count, the int names.
//
// Count rule: `holders` counts additional holders; free_coll_context only
// lowers it while it is above 0.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct d_string;
struct d_strings;
struct int_array;
struct ptr_array;
struct hash_string;
struct doc_state;

// (document state, file name or none, text or none, data) -> 1 when the
// document was read. With a file name and no text the reader loads the file.
typedef int32_t (*doc_type_reader)(doc_state* state, const char* file_name, const char* text, void* data);
// (output, file name or none, text or none, data): replaces the document text
// before the reader sees it; the result is not used.
typedef int32_t (*doc_type_converter)(d_string* out, const char* file_name, const char* text, void* data);

struct coll_context {
  uint32_t holders;              // additional holders; 0 after creation
  uint32_t extra_count;
  d_strings* extra_names;        // kept unique; read by no collection
  d_string* list_path;           // documents from a list file when not empty
  int32_t port;                  // socket collection server when above 0
  uint32_t connect_timeout;      // ms, default 30000
  uint32_t reconnect_timeout;    // ms, default 300000
  uint32_t pad0;
  d_string* flat_path;           // documents from a flat file when not empty
  d_string* doc_start;           // the seven flat-file markers, in this order
  d_string* doc_end;
  d_string* url_start;
  d_string* url_end;
  d_string* type_start;
  d_string* type_end;
  d_string* default_type;
  d_string* date_field;          // default "pdate"
  uint32_t to_date_flag;
  uint32_t pad1;
  d_string* to_date_field;
  // Document-type table, every list indexed by the key index.
  d_strings* type_keys;          // extensions, or the single key "all" at 0
  d_strings* type_formats;
  uint32_t type_count;
  int32_t reader_count;          // bindings made by set_reader_coll_context
  ptr_array* readers;            // doc_type_reader
  ptr_array* reader_data;
  ptr_array* converters;         // doc_type_converter
  ptr_array* converter_data;
  int32_t converter_count;
  int32_t plugin_key_count;      // keys that plugins added
  ptr_array* key_plugins;        // the plugin bound to each key
  ptr_array* plugins;            // started plugins
  uint32_t plugin_count;
  uint32_t info_count;
  d_strings* info_names;
  int_array* info_has_default;   // 0 or 1 per info field
  d_strings* info_defaults;
  d_strings* int_names;
  uint32_t int_count;
  uint32_t std_count;
  d_strings* std_names;
  d_string* qqx_marks;           // '1' at position i marks std field i
  int32_t wildcard_count;
  uint32_t pad2;
  int_array* wildcard_flags;     // 1 at i for a wildcard std field
  void* date_fn;                 // uint32_t (*)(doc_state*); date_from_date_field at creation
  void* int_sorter_fn;           // int32_t (*)(doc_state*), or none
  uint32_t max_info;             // characters kept of an info value; 0 = all; default 200
  uint32_t pad3;
  // Subfields of the std fields: subfield j of field i is entry first_subfield(i) + j.
  int_array* subfield_counts;
  int_array* first_subfield;
  int_array* subfield_offsets;   // into subfield_names
  d_string* subfield_names;      // NUL-separated
  // Defaults of the std subfields: subfield j of field i has default first_default(i) + j.
  int_array* first_default;
  int_array* default_offsets;    // into defaults
  d_string* defaults;            // NUL-separated
  uint32_t bol_count;
  uint32_t pad4;
  d_strings* bol_names;
  int_array* bol_has_default;
  d_strings* bol_defaults;
  d_string* int_sorter_key;      // the int-sorter field name followed by "="
  d_string* x_field;
  d_string* y_field;
  d_string* z_field;
  d_string* url_field;
  d_string* authtype_field;
  d_string* auth_field;
  uint32_t schemaless;           // 1 when fields are discovered from the documents
  uint32_t pad5;
  hash_string* std_set;          // name -> 1
  hash_string* info_set;
  hash_string* bol_set;
  // The socket collection server's address: empty for 127.0.0.1; "::1"; or
  // "0.0.0.0" / "::" for every interface (an operator's choice).
  d_string* listen_address;
};
static_assert(sizeof(coll_context) == 496);
static_assert(offsetof(coll_context, extra_names) == 8);
static_assert(offsetof(coll_context, port) == 24);
static_assert(offsetof(coll_context, flat_path) == 40);
static_assert(offsetof(coll_context, date_field) == 104);
static_assert(offsetof(coll_context, type_keys) == 128);
static_assert(offsetof(coll_context, type_count) == 144);
static_assert(offsetof(coll_context, plugin_count) == 208);
static_assert(offsetof(coll_context, std_count) == 252);
static_assert(offsetof(coll_context, date_fn) == 288);
static_assert(offsetof(coll_context, max_info) == 304);
static_assert(offsetof(coll_context, subfield_counts) == 312);
static_assert(offsetof(coll_context, bol_count) == 368);
static_assert(offsetof(coll_context, schemaless) == 456);
static_assert(offsetof(coll_context, bol_set) == 480);

// ---- lifetime and forms

// A new collection context with no fields and the default settings: date field "pdate",
// connect timeout 30000 ms, reconnect timeout 300000 ms, 200 characters kept of an info
// value, no document types. Release it with free_coll_context. Null when no memory.
coll_context* new_coll_context(void);
// The context of the configuration file at path; null ("Unable to open %s.",
// code 0) when it does not open, null when no memory.
coll_context* load_config_coll_context(const char* path);
// The same over a configuration text already in memory (lines end at LF; the
// CR bytes before it are dropped, as the file reader does). Null when no memory.
coll_context* parse_config_coll_context(const char* text);
// Releases one holder of the collection context: while additional holders
// remain, their count drops by one; with none left, closes its preprocessor
// plugins and frees the context and all it holds (owner is passed to its
// lists). Nothing for null.
void free_coll_context(coll_context* c, int32_t owner);
// Empties the names, paths, markers, type table and name sets (see the .cpp);
// the std and bol fields and the info and int counts stay.
void clear_coll_context(coll_context* c);
// Writes the configuration text of the collection context c (std fields, qqx ones as
// std, then bol, info, url, authtype and auth lines) to standard output and flushes it.
// c must not be null.
void print_config_coll_context(coll_context* c);
// The configuration text: std fields (qqx ones as std), bol, info, url,
// authtype, auth. Int fields, wildcard and qqx marks and dates are not written.
void write_config_coll_context(FILE* f, coll_context* c);
// The configuration text appended to out.
void append_config_coll_context(d_string* out, coll_context* c);
// The binary form: a context with the defaults and only the std and int names;
// null ("Incorrect file type") when the stream is cut short or malformed.
coll_context* read_coll_context(FILE* f);
// Writes the binary form of the collection context c to an open stream: u32 std count,
// the std names, u32 int count, the int names, little-endian; nothing else of c is
// written. The stream stays open; a write failure shows on it only. c must not be null.
void write_coll_context(FILE* f, coll_context* c);

// ---- reading the fields (indexes beyond a list give empty names, 0 counts)

// The number of text (std) fields of the collection context c, the fields indexed as
// words. c must not be null.
uint32_t get_nb_std_fields_coll_context(coll_context* c);
// The name of text (std) field i (from 0) of the collection context; "" when i
// is past the fields. The context owns the text; it stays valid until the
// context changes.
const char* get_std_field_name_coll_context(coll_context* c, uint32_t i);
// The number of subfields (document elements feeding it) of text (std) field i
// of the collection context; 0 when i is past the fields.
uint32_t get_nb_subfields_coll_context(coll_context* c, uint32_t i);
// Copies subfield j of std field i; 0 (out emptied) when j is not less than its count.
int32_t get_subfield_coll_context(d_string* out, coll_context* c, uint32_t i, uint32_t j);
// Copies into out (emptied first) the default text of subfield j (from 0) of std field i
// of the collection context. Returns 1 when that default is not empty; 0, out empty, when
// it is empty, when no defaults are set, or when j is not less than field i's subfield
// count. out and c must not be null.
int32_t get_subfield_default_coll_context(d_string* out, coll_context* c, uint32_t i, uint32_t j);
// 1 when text field i also feeds the wildcard expander; 0 when it does not or when i
// is not less than the text field count.
int32_t is_wildcard_field_coll_context(coll_context* c, uint32_t i);
// The number of boolean (bol) fields of the collection context.
uint32_t get_nb_bool_fields_coll_context(coll_context* c);
// The name of boolean (bol) field i (from 0) of the collection context; "" when
// i is past the fields. The context owns the text; it stays valid until the
// context changes.
const char* get_bool_field_name_coll_context(coll_context* c, uint32_t i);
// Copies the name of boolean (bol) field i (from 0) of the collection context
// into out; only out's first byte is set to 0 when i is past the fields.
void get_bool_field_coll_context(d_string* out, coll_context* c, uint32_t i);
// Copies the default of boolean (bol) field i into out and returns 1 when the
// field has a default and it is not empty; else 0 with out emptied.
int32_t get_bool_default_coll_context(d_string* out, coll_context* c, uint32_t i);
// The number of info fields (values kept with each document and shown in results) of the
// collection context c; 0 for a new context. c must not be null.
uint32_t get_nb_info_fields_coll_context(coll_context* c);
// The name of info field i (from 0) of the collection context; "" when i is
// past the fields. The context owns the text; it stays valid until the context
// changes.
const char* get_info_field_name_coll_context(coll_context* c, uint32_t i);
// Copies the default text of info field i (from 0) of the collection context c into out;
// returns 1 when that default is not empty, 0 when it is or i is past the info fields
// (out then ""). Neither out nor c may be null.
int32_t get_info_default_coll_context(d_string* out, coll_context* c, uint32_t i);
// 1 when the collection context c names both an authorization-type field and an
// authorization field (documents then carry access rights), 0 otherwise. c must not be
// null.
int32_t has_auth_fields_coll_context(coll_context* c);

// ---- adding fields

// Appends name to the text (std) field names of the collection context unless
// it is there already; the field so added has no subfields. Nothing when
// memory runs out.
void add_std_name_coll_context(coll_context* c, const char* name);
// Appends name to the boolean (bol) field names of the collection context
// unless it is there already. Nothing when memory runs out.
void add_bool_name_coll_context(coll_context* c, const char* name);
// Appends name to the info field names of the collection context unless it is
// there already. Nothing when memory runs out.
void add_info_name_coll_context(coll_context* c, const char* name);
// Appends name to the int field names of the collection context unless it is
// there already. Nothing when memory runs out.
void add_int_name_coll_context(coll_context* c, const char* name);
// Appends name to the extra names of the collection context (kept, never read
// by a collection) unless it is there already. Nothing when memory runs out.
void add_extra_name_coll_context(coll_context* c, const char* name);
// Adds a text (std) field found in a document: nothing when a text field of
// that name is known; else one more text field with one subfield of its own
// name and an empty default. Stops short when memory runs out.
void add_std_field_coll_context(coll_context* c, const char* name);
// Adds a boolean (bol) field found in a document: nothing when a boolean field
// of that name is known; else one more boolean field without a default.
// Nothing when memory runs out.
void add_bool_field_coll_context(coll_context* c, const char* name);
// Adds an info field found in a document: nothing when an info field of that
// name is known; else one more info field without a default. Nothing when
// memory runs out.
void add_info_field_coll_context(coll_context* c, const char* name);
// Appends name to the int fields (one integer per document) of the collection context c,
// without checking for a name already there or an empty one; nothing is added when no
// memory is left. Neither c nor name may be null.
void add_int_field_coll_context(coll_context* c, const char* name);

// ---- single names and settings

// Stores n as the number of characters of an info value the collection keeps (0: all; 200
// on a new context); the index build in this version does not cut info values by it. c
// must not be null.
void set_max_info_coll_context(coll_context* c, uint32_t n);
// Sets the name of the field that holds a document's URL to a copy of name
// (not null; "" for none).
void set_url_field_coll_context(coll_context* c, const char* name);
// Sets the name of the field that holds a document's authorization type to a
// copy of name (not null; "" for none).
void set_authtype_field_coll_context(coll_context* c, const char* name);
// Sets the name of the field that holds a document's authorization data to a
// copy of name (not null; "" for none).
void set_auth_field_coll_context(coll_context* c, const char* name);
// Sets the name of the field that holds a document's x coordinate to a copy
// of name (not null; "" for none).
void set_x_coord_field_coll_context(coll_context* c, const char* name);
// Sets the name of the field that holds a document's y coordinate to a copy
// of name (not null; "" for none).
void set_y_coord_field_coll_context(coll_context* c, const char* name);
// Sets the name of the field that holds a document's z coordinate to a copy
// of name (not null; "" for none).
void set_z_coord_field_coll_context(coll_context* c, const char* name);

// ---- document types

// Adds a document type to the collection context c: key is a file extension, or "all" for
// every document, mapped to the format name format (both copied). "all" replaces every
// type with (all, format); another key is appended unless already present (then nothing
// changes). No argument may be null.
void add_doc_type_coll_context(coll_context* c, const char* key, const char* format);
// Binds the reader to every type of that format name.
void set_reader_coll_context(coll_context* c, const char* format, doc_type_reader reader, void* data);
// Binds converter, with data handed to each of its calls, to every document type of the
// collection context c listed under key (a file extension, or "all"); the converter
// rewrites a document's text before its reader sees it. Nothing when no type has that
// key. Neither c nor key may be null.
void set_converter_coll_context(coll_context* c, const char* key, doc_type_converter converter, void* data);
// Starts the plugin command and binds it to each key of keys (appending keys
// that are not there). A plugin that cannot be started is fatal: reported with
// code 0 after "Cannot launch document preprocessor plugin" on standard error.
void add_preprocessor_plugin_coll_context(coll_context* c, d_strings* keys, const char* command);
// The type of a document name: with key 0 "all" index 0, else the key equal to
// the text after the name's last '.' (the whole name without one). 1 with the
// index and (when format is given) its format name copied; 0 when none matches.
int32_t find_doc_type_coll_context(uint32_t* index, d_string* format, const char* name, coll_context* c);
