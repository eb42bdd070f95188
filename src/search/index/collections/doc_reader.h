// doc_state: one source document being read into what the index builder
// needs, guided by a coll_context: the element tree, the text of the current
// std field (with fielded text terms and, for the first field of a document,
// the boolean field terms), the info text, int field values, date, sort value,
// coordinates and authorization data.
//
// Readers put the document into the element tree; a reader's data is the
// type's tag filter (xml_tag_filter, the element names of the configured
// fields) or none. The boolean term separator is the process-wide setting of
// search/index/doc_reader/doc_reader_settings.h.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct coll_context;
struct d_string;
struct int_array;
struct tokenizer_o;
struct tkzo_state;
struct xml_tree;

struct doc_state {
  uint32_t std_count;          // std fields of the context
  uint32_t current;            // current std field index
  uint32_t next;               // next std field index
  uint32_t token_step;         // term records of the field: 0 next token, 1 current token, 2 none left
  tokenizer_o* tokenizer;      // word tokenizer, one reference held, or none
  tkzo_state* token_state;
  tokenizer_o* sentences;      // sentence tokenizer, one reference held, or none
  tkzo_state* sentence_state;
  void* alphabet;              // the index alphabet
  xml_tree* elements;
  coll_context* context;
  int32_t new_document;
  uint32_t date;
  uint32_t to_date;
  uint32_t token_position;     // position of the next term record in the field
  d_string* field_text;
  d_string* info_text;         // capacity 1000
  d_string* url;
  d_string* plain_text;
  d_string* wildcard_text;
  int32_t int_sorter;
  uint32_t pad2;
  int_array* int_values;       // one per int field of the context
  int32_t auth_type;
  uint32_t pad3;
  d_string* auth_text;
};
static_assert(sizeof(doc_state) == 160);
static_assert(offsetof(doc_state, tokenizer) == 16);
static_assert(offsetof(doc_state, elements) == 56);
static_assert(offsetof(doc_state, new_document) == 72);
static_assert(offsetof(doc_state, field_text) == 88);
static_assert(offsetof(doc_state, int_sorter) == 128);
static_assert(offsetof(doc_state, int_values) == 136);
static_assert(offsetof(doc_state, auth_text) == 152);

// New state over the word tokenizer (or none; one reference taken) for the
// documents of context; null when no memory.
doc_state* new_doc_state(tokenizer_o* tokenizer, coll_context* context);
// Releases the token states and tokenizers through their own operations, then
// frees the texts, the element tree and the record. Nothing for null.
void free_doc_state(doc_state* s);
// Empties the field, info, URL, plain, wildcard and authorization texts and the
// int values; field indexes, authorization type and int-sorter value to 0.
void reset_doc_state(doc_state* s);

// ---- readers: (state, file name or none, text or none, tag filter or none) -> 1 when read.
// Without a text the named file is loaded.

// The text as one CDATA body element (each "]]>" of it split so that it stays text).
int32_t read_txt_doc(doc_state* s, const char* file, const char* text, void* filter);
// As read_txt_doc with every CR and LF made a blank, under the filter.
int32_t read_linetxt_doc(doc_state* s, const char* file, const char* text, void* filter);
// XML with every LF made a blank; any non-zero parser result is success.
int32_t read_xml_doc(doc_state* s, const char* file, const char* text, void* filter);
// XML as it stands.
int32_t read_xml_exact_doc(doc_state* s, const char* file, const char* text, void* filter);
// XML as it stands through the libxml2 reader (no network, no external entities).
int32_t read_xml2_doc(doc_state* s, const char* file, const char* text, void* filter);
// An HTML page: the text inside its html element as one body element.
int32_t read_html_doc(doc_state* s, const char* file, const char* text, void* filter);
// The body text of an HTML page (out reset first): text only inside the html
// element, tags as one blank, line ends inside as " . ".
void html_body_text(d_string* out, const char* page);

// ---- building from the element tree

// The URL of the document.
void set_url_doc_state(doc_state* s, const char* text);
void set_authtype_doc_state(doc_state* s, int32_t value);
// The text of the current std field, its fielded terms and (while the
// new-document flag is set) the boolean terms.
void build_field_text_doc_state(doc_state* s);
// The info text, int values and authorization data.
void build_info_text_doc_state(doc_state* s);
// Schemaless mode: elements named with "STDXXX", "BLNXXX", "INFXXX" become fields.
void discover_fields_doc_state(doc_state* s);

// ---- values of the document

// The decimal value of the texts of the context's date field (0 when none).
uint32_t date_from_date_field(doc_state* s);
// The integer after the context's int-sorter key in the info text; 0 when absent.
int32_t int_sorter_from_info_text(doc_state* s);
// The integer after name and "=" at the start of an info text line; 0 when the
// name is empty or no line matches.
int32_t int_by_name_doc_state(doc_state* s, const char* name);
// The same for a floating-point value (C locale).
float float_by_name_doc_state(doc_state* s, const char* name);
