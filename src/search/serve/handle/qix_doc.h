// qix_doc and qix_doc_list: the documents a host adds to an index through a
// handle (an id, an optional raw text and named fields) and the lists that
// update commands and search results carry.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct d_strings;
struct hash_string;
struct ptr_array;

struct qix_doc {
  d_string* id;         // the document's URL when indexed
  d_string* content;    // raw text; indexed unchanged when not empty
  d_strings* names;     // field names
  d_strings* values;    // value i belongs to name i
  uint32_t count;       // number of fields
  uint32_t pad36;
};
static_assert(sizeof(qix_doc) == 40);
static_assert(offsetof(qix_doc, id) == 0);
static_assert(offsetof(qix_doc, content) == 8);
static_assert(offsetof(qix_doc, names) == 16);
static_assert(offsetof(qix_doc, values) == 24);
static_assert(offsetof(qix_doc, count) == 32);

struct qix_doc_list {
  hash_string* ids;     // id -> position
  ptr_array* documents; // owned
  uint64_t count;
};
static_assert(sizeof(qix_doc_list) == 24);
static_assert(offsetof(qix_doc_list, ids) == 0);
static_assert(offsetof(qix_doc_list, documents) == 8);
static_assert(offsetof(qix_doc_list, count) == 16);

// ---- document
// Every operation below that takes a document or a list refuses a null one
// with the report "<operation>: no document given." (or "no document list
// given.", code 0) and returns its failure value; the frees take null.

// An empty document (free it with free_qix_doc, unless a list takes it); none
// when no memory.
qix_doc* new_qix_doc(void);
// Frees the document with its id, content and field names and values. Not for a document a
// document list holds (the list frees it). Nothing for null.
void free_qix_doc(qix_doc* doc);
// Empties the document for reuse: its id, content, field names and values, field count 0
// (memory kept). A null document is reported "clear_qix_doc: no document given." (code 0)
// and nothing else happens.
void clear_qix_doc(qix_doc* doc);
// A new document (the caller frees it) with doc's id and fields and an empty
// content; none when no memory or for a null doc.
qix_doc* copy_qix_doc(qix_doc* doc);
// The first field named name (ignoring case) takes value, keeping its name;
// else the pair is appended. Nothing for a null name or value.
void set_field_qix_doc(qix_doc* doc, const char* name, const char* value);
// Name of field i of the document (owned by it); none when i is not less
// than the field count.
const char* get_field_name_qix_doc(qix_doc* doc, uint32_t i);
// Value of field i of the document (owned by it); none when i is not less
// than the field count.
const char* get_field_value_qix_doc(qix_doc* doc, uint32_t i);
// Value of the first field named name (ignoring case; owned by the
// document); none when absent.
const char* find_field_qix_doc(qix_doc* doc, const char* name);
// Sets the document's id (its URL) and its raw content, which is indexed
// unchanged instead of the fields when not empty; null gives "".
void set_content_qix_doc(qix_doc* doc, const char* id, const char* content);
// The document's id, its URL ("" until set; owned by the document); none for
// a null document.
const char* get_id_qix_doc(qix_doc* doc);
// Sets the id of the document, its URL, to a copy of id (null gives ""); its content and
// fields are kept. A null document is reported "set_id_qix_doc: no document given." (code
// 0) and nothing else happens.
void set_id_qix_doc(qix_doc* doc, const char* id);
// How many named fields the index document holds (each read by its index from 0); 0 and
// the report "get_field_count_qix_doc: no document given." (code 0) for a null document.
uint32_t get_field_count_qix_doc(qix_doc* doc);
// out = the text the document is indexed from: the content when not empty,
// else "<QIXXML>" and "<name><![CDATA[value]]></name>" per field and
// "</QIXXML>". A "]]>" inside a value is written as "]]]]><![CDATA[>" so that
// the value cannot close its section.
void write_xml_qix_doc(d_string* out, qix_doc* doc);

// A new empty document list (no documents, an empty id index); documents added to it
// belong to it. Free it with free_qix_doc_list. Null when no memory.
qix_doc_list* new_qix_doc_list(void);
// Frees the document list with every document it holds; documents read from it become
// invalid. Only for a list the caller made: a result set frees its own. Nothing for null.
void free_qix_doc_list(qix_doc_list* list);
// Empties the document list for reuse: every document it holds is freed and its id index
// emptied (count 0). A null list is reported "clear_qix_doc_list: no document list
// given." (code 0).
void clear_qix_doc_list(qix_doc_list* list);
// The document list takes doc (the caller no longer frees it): a listed
// document whose id equals doc's (not empty) is freed and doc takes its
// position; otherwise doc is appended, and freed when the list cannot grow. A
// null list is reported ("add_qix_doc_list: no document list given.", code 0)
// and doc is freed; a null doc does nothing.
void add_qix_doc_list(qix_doc_list* list, qix_doc* doc);
// Document i of the list (owned by the list); none when i is not less than
// the count.
qix_doc* get_qix_doc_list(qix_doc_list* list, uint64_t i);
// How many documents the document list holds (each read by its index from 0); 0 and the
// report "get_count_qix_doc_list: no document list given." (code 0) for a null list.
uint64_t get_count_qix_doc_list(qix_doc_list* list);
