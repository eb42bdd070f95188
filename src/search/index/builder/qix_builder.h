// qix_builder: the state of an index being built: the field configuration and
// tokenizers documents are read with, the per-document and per-unit tables,
// the term slots of the current chunk and the term chunk set.
//
// A unit is one field value of one document; units are numbered in input
// order, a document is a run of consecutive units, postings count in units.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct coll_context;
struct d_string;
struct d_strings;
struct doc_collection;
struct doc_object;
struct float_array;
struct hash_long;
struct hash_string;
struct int_array;
struct int_lists_map;
struct object_pool;
struct ptr_array;
struct qix;
struct qix_alph;
struct qix_chunks;
struct qix_context;
struct qix_context_cursor;
struct qix_field_names;
struct qix_term_occurrences;
struct qix_vdoc_set;
struct query_context;
struct sentence_tkzo;
struct string_map;
struct tokenizer_o;
struct tkzo_state;
struct u64_array;

// The builder command a builder works on: its kind, index prefix, and the
// documents it adds (URL, name and text per document) or the query it runs.
struct qix_builder_command {
  uint32_t type;
  uint32_t document_count;
  d_string* prefix;
  d_strings* urls;
  d_strings* types;     // document names: their extensions give the types
  d_strings* contents;
  d_string* query;
};
static_assert(sizeof(qix_builder_command) == 48);

struct qix_builder {
  uint32_t slot_count;            // term slots of the current chunk
  uint32_t term_bound;            // 1 + the highest term id recorded
  uint32_t unit_count;
  uint32_t document_count;
  uint64_t context_count;         // context records written (context level above 1)
  d_string* prefix;               // output prefix, also the chunk files'
  int_array* slot_last_unit;      // unit of the last posting of each slot
  u64_array* context_offsets;     // byte offset of each context record
  u64_array* unit_first_context;  // first context record of each unit
  int_array* slot_doc_freq;       // posting records of each slot
  d_string* deleted;              // one byte per document, '1' when deleted
  uint32_t deleted_count;         // flag bytes in use
  uint32_t url_bytes;
  int_array* url_offsets;
  d_string* urls;                 // NUL-ended
  u64_array* info_offsets;
  d_string* infos;                // NUL-ended
  uint64_t info_bytes;
  int_array* int_values;          // per document, one per integer field
  uint32_t int_field_count;
  uint32_t auth_present;
  int_array* unit_doc;
  int_array* unit_field;
  int_array* doc_first_unit;
  int_array* doc_date;
  int_array* doc_to_date;
  int_array* doc_sort;
  int_array* doc_first_bool;
  int_array* bool_terms;
  uint32_t bool_count;
  uint32_t keep_doc_terms;        // "-save_nb_doc_terms"
  int_array* doc_terms;           // terms per document, when kept
  float_array* x;                 // coordinates, when a coordinate field is configured
  float_array* y;
  float_array* z;
  int_array* auth_types;
  u64_array* auth_offsets;
  d_string* auth_texts;
  uint64_t auth_bytes;
  int_lists_map* chunk_toc;       // term id -> offsets of its records in chunk 0
  uint32_t chunk0_size;           // bytes of chunk 0
  uint32_t context_level;         // "-ctx"
  hash_long* slot_of_term;
  int_array* term_of_slot;
  uint32_t ccd;                   // "-ccd"
  uint32_t mmap_level;            // "-mmap"
  uint32_t skip_interval;         // 100
  uint32_t qqx;                   // "-qqx"
  uint64_t max_index_bytes;
  uint64_t max_index_docs;
  uint32_t chunk_only;            // append mode: every flush appends to chunk 0
  uint32_t no_source;             // no list file, flat file or port configured
  uint32_t log_level;
  uint32_t max_vdocs;
  d_string* log_prefix;
  uint32_t cleanup_dirs;
  uint32_t server_port;           // "-zov_port"
  coll_context* fields;           // owned
  tokenizer_o* tokenizer;         // one reference held
  sentence_tkzo* sentence_tokenizer;
  qix_alph* alph;
  qix_chunks* chunks;
  ptr_array* tag_sets;            // one tag filter per registered document type
  hash_string* names;
  object_pool* scratch;           // d_string pool
  uint32_t one_shot;              // 1
  uint32_t toc_mode;              // chunk readers follow the table of contents
  void* host_callback;            // the host's document callback, with its data
  void* host_data;
  qix_builder_command* command;
  // The run's work objects.
  qix_term_occurrences* occurrences;
  doc_collection* vdoc_collection;
  qix_context_cursor* cursor;
  qix_context* context;
  FILE* context_file;
  uint64_t context_size;
  FILE* log;                      // the build log, or null for messages
  uint32_t log_start;             // seconds at the start of the run
  uint32_t pad;
  d_string* record;               // one posting record
  d_string* work;
  int_array* term_work;
  FILE* expansion_file;           // P.expt while a run reads documents
  tkzo_state* expansion_state;    // the tokenizer state the expansion terms are cut with
};

// Type-to-reader selection of add_doc_type_qix_builder: the reader name of a
// type, or null when the type has none (case matters).
const char* reader_name_for_type_qix(const char* type);

// ---- making and releasing

// New builder from an option map; null when the map is null, or when a
// character normalizer is asked for and cannot be loaded.
qix_builder* new_qix_builder(void* ignored, string_map* options);
// A new, empty index builder (no prefix, fields or tokenizers yet) whose posting chunks
// are written out once they hold chunk_limit bytes; free it with free_qix_builder. Null
// when no memory (reported by the memory layer).
qix_builder* new_plain_qix_builder(uint32_t chunk_limit);
// Builder read from a builder state file; null when it cannot be opened or read.
qix_builder* load_qix_builder(const char* path);
// Reads the state from stream into a plain builder; null on a truncated or
// corrupt form ("Incorrect file type", code 0).
qix_builder* read_qix_builder(FILE* stream, uint32_t chunk_limit);
// Writes the state file; nothing when it cannot be created.
void save_qix_builder(qix_builder* b, const char* path);
// Writes the state on stream; 1, or 0 when a write failed.
int32_t write_qix_builder(qix_builder* b, FILE* stream);
// Frees the index builder with everything it holds (tables, field configuration,
// tokenizers, open collection), whatever owner is given; the index files it wrote stay.
// Nothing for null.
void free_qix_builder(qix_builder* builder, int32_t owner);
// The same, leaving the field configuration and the tokenizers to the builder
// they were taken from.
void free_shared_qix_builder(qix_builder* builder, int32_t owner);

// ---- setters (1 on success, 0 when there is nothing to set)

// Maps a file extension to a document type; 1, or 0 when there is nothing to set.
int32_t add_doc_type_qix_builder(qix_builder* b, const char* extension, const char* type);
// Binds converter, a doc_type_converter function (output, file name, text, data) that
// rewrites a document's text before it is read, with data handed to each call, to every
// document type of the builder's field configuration listed under key (an extension or
// "all"). Nothing when the builder has no configuration or no type has that key. b and
// key must not be null.
void set_converter_qix_builder(qix_builder* b, const char* key, void* converter, void* data);
// The word tokenizer (held with one more reference); 1, or 0 when there is nothing to set.
int32_t set_tokenizer_qix_builder(qix_builder* b, tokenizer_o* tokenizer);
// Loads the word tokenizer of the tokenizer file at path and makes it the tokenizer of
// index builder b, releasing the one held before. Returns 1; 0, b unchanged, when the file
// cannot be read (the loader's report). b must not be null.
int32_t load_tokenizer_qix_builder(qix_builder* b, const char* path);
// The sentence tokenizer of the builder (held with one more reference); 1, or 0 when
// there is nothing to set.
int32_t set_sentence_tokenizer_qix_builder(qix_builder* b, sentence_tkzo* tokenizer);
// The sentence tokenizer of a sentence tokenizer file for the builder; 1, or 0 when it
// does not load.
int32_t load_sentence_tokenizer_qix_builder(qix_builder* b, const char* path);
int32_t set_prefix_qix_builder(qix_builder* b, const char* prefix);
int32_t load_fields_qix_builder(qix_builder* b, const char* path);
// The list file naming the documents to index; 1, or 0 when there is nothing to set.
int32_t set_list_qix_builder(qix_builder* b, const char* path);
// Sets the context level the index builder records with each word (the index
// tool's -ctx value; 0 records none); the built index carries it.
void set_ctx_level_qix_builder(qix_builder* b, uint32_t level);
// Sets whether the index builder keeps concordance data (the index tool's -ccd
// flag): nonzero marks the built index as holding it, 0 does not.
void set_ccd_qix_builder(qix_builder* b, uint32_t flag);
// Makes a host callback the document source of index builder b: callback is a function
// int32_t (*)(d_string* url, d_string* name, d_string* text, void* data) that fills the
// document's URL, name (its extension gives the type) and text and returns nonzero, or 0
// when no document is left; data is handed to each call. Both stay the host's. b must not
// be null.
void attach_collection_qix_builder(qix_builder* b, void* callback, void* data);

// ---- collections and per-unit records

// The document collection a build reads; null when it cannot be made.
doc_collection* open_collection_qix_builder(qix_builder* b);
// Records unit u read by the document object d.
void add_doc_record_qix_builder(qix_builder* b, uint32_t u, doc_object* d);
// After unit u: when it started a document, sorts that document's boolean
// terms and keeps one of each.
void unique_bool_terms_qix_builder(qix_builder* b, uint32_t u, doc_object* d);

// ---- build runs

// Starts a build run on index builder b: makes its work objects, opens the context file
// <prefix>.ctx when the context level is greater than 1 (appended to when continuing a chunked
// build) and the log file <log prefix>.log when logging is on. A file that cannot be
// opened is reported ("can't open context file" or "can't open log file", code 0) and the
// run goes on without it. b must not be null.
void start_build_qix_builder(qix_builder* b);
// Adds the unit the document object stands on (one emitted field of a
// collection): its document record, boolean terms, context records and one
// posting record per distinct term.
void add_unit_qix_builder(qix_builder* b, doc_object* o);
// Indexes the document of the virtual document set set (its fields already cut into
// tokens by the host) into a build run started on b: its recorded boolean terms join its
// first field holding tokens, each field's tokens are sorted and every non-empty field is
// added as one unit. The builder holds a reference on set until another set comes or the
// builder goes. q is not read. Nothing for a null set or a builder with no run started,
// nor (silently) when no memory.
void add_vdoc_set_qix_builder(qix_builder* b, qix_vdoc_set* set, query_context* q);
// Ends the builder's reading run (closing P.ctx and P.expt and the log), writes
// its last chunk and saves the alphabet to P.alph (P the builder's prefix),
// then makes the index record of the builder's tables and chunks: P.toc is
// written (and P.expo when the configuration has wildcard fields). Returns the
// index, or null when P.toc cannot be created ("can't open toc file\n", code
// 0), a chunk cannot be read or memory runs out. The three last arguments are
// not read; the builder stays the caller's.
qix* finish_build_qix_builder(qix_builder* b, void*, void*, void*);
// With flag not 0: writes the last chunk and the alphabet, then makes the index from
// the builder; the index, or null. With flag 0 writes no chunk and gives null.
qix* end_build_qix_builder(qix_builder* b, uint32_t flag, void*, void*);
// Ends the reading of a run: "%d.\n" and the last log line, P.ctx and P.expt
// closed, the run's work objects released; with flush, the last chunk
// written and the alphabet saved to P.alph.
void end_reading_qix_builder(qix_builder* b, uint32_t flush);

// ---- getters

// The number (from 0) of the text field called name in the index builder's
// field configuration; 100000000 when no configuration is set, name is null or
// no text field has that name.
uint32_t find_field_qix_builder(qix_builder* b, const char* name);
// The number of text fields of the index builder's field configuration; 0 when
// none is set.
uint32_t count_fields_qix_builder(qix_builder* b);
// The index builder's field configuration, or null when none is set. The
// builder owns it: do not free it; it stays valid until the builder takes
// another configuration or is freed.
coll_context* get_fields_qix_builder(qix_builder* b);
// Makes fields the index builder's field configuration, which the builder
// owns from then on (it releases it); the configuration held before, when
// another, is released. The builder's int-field count and authorization flag
// follow the new configuration.
void set_fields_qix_builder(qix_builder* b, coll_context* fields);
// The index builder's word tokenizer, or null when it has none. The builder
// holds it: do not free it.
tokenizer_o* get_tokenizer_qix_builder(qix_builder* b);
// The index builder's sentence tokenizer, or null when it has none. The builder
// holds it: do not free it.
sentence_tkzo* get_sentence_tokenizer_qix_builder(qix_builder* b);
int32_t make_prefix_dirs_qix_builder(qix_builder* b);
// The number of terms the builder has recorded.
uint32_t get_term_count_qix_builder(qix_builder* builder);
// A new field-names record (count 0) from the builder's field configuration:
// text fields numbered from 0 in configuration order, integer fields likewise.
qix_field_names* new_field_names_qix_builder(qix_builder* builder);

// ---- deletions

// Flags every document whose URL is among the count URLs.
void delete_docs_qix_builder(qix_builder* b, const char* const* urls, uint32_t count, query_context* q);
// Writes the URL of each flagged document, one a line; nothing when the file cannot be made.
void write_deleted_urls_qix_builder(qix_builder* b, const char* path);
// 1 when the builder marks document doc deleted, else 0.
uint32_t is_doc_deleted_qix_builder(qix_builder* builder, uint32_t doc);

// ---- per-document accessors

const char* get_doc_url_qix_builder(qix_builder* b, uint32_t doc);
const char* get_doc_info_text_qix_builder(qix_builder* b, uint32_t doc);
// Boolean term ids of doc into out (from index 0); returns their number.
uint32_t get_doc_bool_terms_qix_builder(qix_builder* b, uint32_t doc, int_array* out);

// ---- append mode

// Appends term's posting records from chunk 0 of the index's prefix to out;
// returns the bytes appended, 100000000 when the term has none, 0 when the
// chunk cannot be read.
uint64_t mmap_load_toc_from_builder_chunk_qix_builder(d_string* out, qix* index, uint32_t term, query_context* q);
