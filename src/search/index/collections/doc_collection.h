// doc_collection: the source the index builder pulls documents from, one
// record of operations over each kind; doc_object: one document being read,
// as the builder sees it.
//
// Every next-document call fills the document object with one non-empty std
// field of one source document; the first such field of a document carries
// its URL, info text and boolean terms. None at the end of the source.
//
// Flat file form: lines; a line equal to the document start marker begins a
// document, one equal to the document end marker ends it; inside, a line
// beginning with the url start marker gives the URL (up to the url end
// marker), one beginning with the type start marker the type, lines beginning
// with "DB_DOC_DATE=", "QB_CRAWLER_DATE=" or "DB_DOC_LEN" are metadata, every
// other line is text. Marker and metadata lines join the text only under the
// process-wide preserve-tags setting.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct coll_context;
struct d_string;
struct doc_state;
struct tokenizer_o;

constexpr uint32_t DOC_OBJECT_KIND = 36657324;
constexpr uint32_t LIST_FILE_COLLECTION = 56435321;
constexpr uint32_t FLAT_FILE_COLLECTION = 342523454;

struct doc_object {
  uint32_t kind;  // 36657324
  uint32_t pad;
  doc_state* state;
  void (*release)(doc_object* d);
  void* (*first_tokens)(doc_object* d, void* terms, void* builder_context);
  void* (*next_tokens)(doc_object* d, void* terms, void* builder_context);
  const char* (*url)(doc_object* d);
  const char* (*info_text)(doc_object* d);
  uint32_t (*field_index)(doc_object* d);
  uint32_t (*date)(doc_object* d);
  uint32_t (*to_date)(doc_object* d);
  const char* (*plain_text)(doc_object* d);
  const char* (*wildcard_text)(doc_object* d);
  int32_t (*int_sorter)(doc_object* d);
  float (*x)(doc_object* d);
  float (*y)(doc_object* d);
  float (*z)(doc_object* d);
  int32_t (*int_value)(doc_object* d, uint32_t index);
  int32_t (*auth_type)(doc_object* d);
  const char* (*auth_text)(doc_object* d);
};
static_assert(sizeof(doc_object) == 152);
static_assert(offsetof(doc_object, state) == 8);
static_assert(offsetof(doc_object, release) == 16);
static_assert(offsetof(doc_object, auth_text) == 144);

struct doc_collection {
  uint32_t unused0;
  uint32_t unused1;
  uint32_t kind;
  uint32_t pad;
  void* impl;  // the kind's own record
  void (*release)(doc_collection* c, int32_t owner);
  doc_object* (*new_document)(doc_collection* c);
  void (*release_document)(doc_collection* c, doc_object* d);
  doc_object* (*next_document)(doc_collection* c, doc_object* d);
  doc_object* (*next_document_again)(doc_collection* c, doc_object* d);
  tokenizer_o* (*tokenizer)(doc_collection* c);
  coll_context* (*context)(doc_collection* c);
};
static_assert(sizeof(doc_collection) == 80);
static_assert(offsetof(doc_collection, impl) == 16);
static_assert(offsetof(doc_collection, context) == 72);

// The document object over state (which it then owns); null when no memory.
doc_object* new_doc_object(doc_state* state);
// A zeroed collection record; null when no memory.
doc_collection* new_doc_collection(void);

// Documents named by the lines of the context's list file. Without a word
// tokenizer the default character-set tokenizer is made. Null when no memory.
doc_collection* new_list_file_collection(coll_context* context, tokenizer_o* words, tokenizer_o* sentences,
                                         void* alphabet, int32_t qqx);
// Documents of the context's flat file.
doc_collection* new_flat_file_collection(coll_context* context, tokenizer_o* words, tokenizer_o* sentences,
                                         void* alphabet, int32_t qqx);
// The character-set expression of the default word tokenizer.
const char* default_charset_expression(void);
// The word tokenizer of UTF-8 text that the index tool ships as its default:
// words are runs of letters, marks and digits of any script, "'" and "_";
// ASCII punctuation and the Unicode spaces, punctuation, symbols and controls
// separate them. Null when no memory.
tokenizer_o* new_default_utf8_word_tokenizer_o(void);

constexpr uint32_t CALLBACK_COLLECTION = 50934838;
constexpr uint32_t MEMORY_LIST_COLLECTION = 545234538;

struct qix_builder;

// The host's document callback: fills the URL, the document name (its
// extension gives the type) and the text; non-zero when it gave a document,
// 0 at the end of the documents.
typedef int32_t (*host_document_callback)(d_string* url, d_string* name, d_string* text, void* data);

// Documents the host hands over through the callback the builder holds
// (attach_collection_qix_builder); null without a field configuration or memory.
doc_collection* new_callback_collection(qix_builder* builder);
// The documents of the builder's current command (URLs, names, texts), copied
// at creation; null without a field configuration or memory.
doc_collection* new_memory_list_collection(qix_builder* builder);

constexpr uint32_t SOCKET_COLLECTION_SERVER = 564239478;

// Documents sent over TCP to the context's port (0: a port the kernel
// chooses), on the context's listen address (127.0.0.1 by default). The
// listener is opened here; null when no memory. Wire form (integers 32-bit,
// network order): on each new connection a stop byte (non-zero ends the
// collection); then per message a byte, 1 ending the collection and closing
// both sockets, any other value followed by the URL and the text, each a
// length and its bytes. A malformed or cut-off message drops that document
// (reported with code 1) and closes the connection.
doc_collection* new_socket_collection_server(coll_context* context, tokenizer_o* words, tokenizer_o* sentences,
                                             void* alphabet);
// The port the socket collection server listens on, or -1.
int32_t get_port_socket_collection_server(doc_collection* c);
