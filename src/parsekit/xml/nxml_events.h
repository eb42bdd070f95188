// Reading XML as events: the XML lexer and the event grammar call the
// caller's functions at the start and end of the document and of each
// element, for each run of character data and each piece of CDATA, instead of
// building a tree.
//
// Events come as the grammar completes each construct: a start tag's when the
// tag is complete, an end tag's when its element is; text and CDATA in
// document order. An element's leading text is delivered before the events
// of its first child. The document starts at the first start tag (start
// document with the declaration's version, standalone flag and encoding id,
// or 1.0, 1 and 85); end document comes only after a successful parse. Texts
// are not decoded and CDATA is not cut to the parser context's limit; the
// pieces of a CDATA section come as separate events. A start and an end tag
// that differ do not stop the parse.
//
// The handler is a plain record (no reference count); each parse stores the
// caller's user data in it. Any callback may be null.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct d_strings;
struct nxml_parser;

typedef void (*nxml_general_fn)(void* user, void* x, void* y, void* z);
struct nxml_handler;
typedef void (*nxml_release_fn)(nxml_handler* handler, void* x);
typedef void (*nxml_start_document_fn)(double version, int32_t standalone, int32_t encoding, void* user);
typedef void (*nxml_end_document_fn)(void* user);
// attributes: name k at 2k, its value at 2k + 1; emptied right after the call.
typedef void (*nxml_start_element_fn)(const char* name, d_strings* attributes, uint32_t count, void* user);
typedef void (*nxml_end_element_fn)(const char* name, void* user);
typedef void (*nxml_text_fn)(const char* text, uint32_t length, void* user);

struct nxml_handler {
  void* user;
  nxml_general_fn general;
  nxml_release_fn release;
  nxml_start_document_fn start_document;
  nxml_end_document_fn end_document;
  nxml_start_element_fn start_element;
  nxml_end_element_fn end_element;
  nxml_text_fn chardata;
  nxml_text_fn cdata;
};
static_assert(sizeof(nxml_handler) == 72);
static_assert(offsetof(nxml_handler, user) == 0);
static_assert(offsetof(nxml_handler, general) == 8);
static_assert(offsetof(nxml_handler, release) == 16);
static_assert(offsetof(nxml_handler, start_document) == 24);
static_assert(offsetof(nxml_handler, end_document) == 32);
static_assert(offsetof(nxml_handler, start_element) == 40);
static_assert(offsetof(nxml_handler, end_element) == 48);
static_assert(offsetof(nxml_handler, chardata) == 56);
static_assert(offsetof(nxml_handler, cdata) == 64);

// Creates an event handler with every callback null and user data 0; set the
// callbacks the caller wants, each may stay null. The caller frees it with
// free_nxml_handler. Returns null when memory runs out.
nxml_handler* new_empty_nxml_handler(void);
// Returns a new event handler for parse_str_events_nxml and parse_file_events_nxml holding the
// callbacks given, user data null: general (called only by call_nxml_handler), release (called
// by free_nxml_handler), then the document start and end, element start and end, character data
// and CDATA callbacks. Any of them may be null (that event is then skipped). The caller frees
// it with free_nxml_handler. Null when no memory.
nxml_handler* new_nxml_handler(nxml_general_fn general, nxml_release_fn release, nxml_start_document_fn start_document,
                               nxml_end_document_fn end_document, nxml_start_element_fn start_element,
                               nxml_end_element_fn end_element, nxml_text_fn chardata, nxml_text_fn cdata);
// Calls the general callback of handler as general(user data, x, y, z), where the user data is
// the one the last parse stored in the handler (null for a new one); x, y and z are passed
// through unchanged. Does nothing when handler is null or has no general callback. Returns
// nothing.
void call_nxml_handler(nxml_handler* handler, void* x, void* y, void* z);
// Sets the callback the event parse calls for each piece of a CDATA section,
// with its bytes (not NUL-terminated), their count and the parse's user data;
// null turns the event off. Nothing for a null handler.
void set_cdata_nxml_handler(nxml_handler* handler, nxml_text_fn callback);
// Sets the callback the event parse calls once with the parse's user data
// after a successful parse of a document that had a start tag; null turns the
// event off. Nothing for a null handler.
void set_end_document_nxml_handler(nxml_handler* handler, nxml_end_document_fn callback);
// Frees the event handler: first calls its release callback as release(handler, x) when it has
// one (x passed through unchanged, for the caller's own clean-up), then frees the record; the
// user data is not freed. Nothing for a null handler. Returns nothing.
void free_nxml_handler(nxml_handler* handler, void* x);

// 1 when the whole text was accepted, else 0 (events already delivered stay
// delivered; the error is in the parser context, get_parse_error_nxml_parser).
uint32_t parse_str_events_nxml(const char* text, nxml_handler* handler, nxml_parser* parser, void* user);
// Reads the file at path and parses its bytes as XML, calling the handler's
// callbacks (start and end of document and element, character data, CDATA)
// as the constructs complete; handler's user data becomes user. parser (the
// caller's context) keeps the parse error. Returns 1 when the whole text was
// accepted; 0 after reporting (code 0) "%s: cannot open file" or "%s: empty
// file, no XML document" with the path when the file cannot be read or is
// empty; 0 without a report when path, handler or parser is null, or the text
// is rejected (events already delivered stay delivered;
// get_parse_error_nxml_parser gives the reason).
uint32_t parse_file_events_nxml(const char* path, nxml_handler* handler, nxml_parser* parser, void* user);

// Inside a start-element callback: the value of the first of count pairs
// whose name equals name, copied into out; 1, or 0 when none.
uint32_t find_attribute_nxml_pairs(d_strings* attributes, uint32_t count, const char* name, d_string* out);
