// xml_tree: the engine's small in-memory form of one XML document.
//
// A tree holds the attributes of the XML declaration, a root element and a
// flat element list that owns every element and text item of the document.
// Elements link to their children without owning them, so freeing the list
// frees everything, and nothing is ever freed by walking the structure.
//
// Readers (xml_reader.h, xml_libxml2.h) fill a tree, the writer prints it,
// and users mostly read it by element name (get_text_xml_tree). A tree is
// meant to be reused: clear_xml_tree keeps its lists, tables, scratch pool,
// token records and (up to a bound) its element records, so reading the next
// document of a similar shape allocates next to nothing.
//
// Indexes run densely from 0. Getters by index give null for a negative index
// or one not below the count; adders give the new index, or -1 (nothing
// changes) when the container or the item is null.
//
// Nothing is locked: a tree, its elements and attributes belong to one thread
// at a time.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct ptr_array;
struct hash_string;
struct object_pool;

enum : uint32_t { XML_ELEMENT = 0, XML_TEXT = 1 };

// One attribute. Names set through set_name_xml_attribute are lowercased.
struct xml_attribute {
  d_string* name;
  d_string* value;
};

// One element (kind XML_ELEMENT) or text item (kind XML_TEXT). The attribute
// list, its name table and the child list are made on first use.
struct xml_element {
  uint32_t kind;
  d_string* name;                // letter case as read
  uint32_t attribute_count;
  ptr_array* attributes;         // owned xml_attribute records, or null
  hash_string* attribute_names;  // name -> index of the last attribute of that name, or null
  d_string* text;                // text items only; elements read from a document keep it empty
  uint32_t child_count;
  ptr_array* children;           // not owned (the tree's element list owns them), or null
};

// Which tags become elements and which stay raw text (xml_reader.h).
struct xml_tag_filter {
  uint32_t header_required;      // 1: a document must begin with an XML declaration
  hash_string* inline_names;     // lowercased names
  uint32_t element_list_mode;    // 1 once an element name was added
  hash_string* element_names;    // lowercased names
};
// The entry slot of the header-required flag reads the first 32-bit member.
static_assert(offsetof(xml_tag_filter, header_required) == 0);

// One token of the built-in reader.
struct xml_token {
  d_string* text;
  xml_token* next;
};

// Tokens of the built-in reader; records are reused from read to read.
struct xml_token_list {
  xml_token* head;
  xml_token* tail;
  d_string* buffer;              // the token being collected
  ptr_array* records;            // every xml_token ever allocated
  uint32_t allocated;
  uint32_t in_use;
};

struct xml_tree {
  uint32_t declaration_count;
  ptr_array* declarations;       // owned xml_attribute records
  hash_string* declaration_names;
  xml_element* root;             // also an entry of the element list, or null
  uint32_t element_count;
  ptr_array* elements;           // owns every element and text item
  xml_tag_filter* filter;        // the filter of the last read, not owned
  uint32_t loaded;               // 1 after a read (even a failed one) or a field-map application
  object_pool* scratch;          // reusable d_strings for names and values
  xml_token_list* tokens;
  uint32_t spare_count;
  ptr_array* spare;              // emptied element records kept by clear_xml_tree for the next read
};

// ---- attributes

// Creates an attribute record with an empty name and value, to be filled with
// set_name_xml_attribute and set_value_xml_attribute. The caller frees it with
// free_xml_attribute, unless it hands it to an element or tree that then owns
// it. Returns null when memory runs out.
xml_attribute* new_xml_attribute(void);
// Frees the attribute a: its name and value strings and the record. Only for an
// attribute nothing owns (not one added to an element or tree); null is
// accepted and does nothing.
void free_xml_attribute(xml_attribute* a);
// Returns the attribute's name as a NUL-terminated string owned by the
// attribute (valid until it changes or is freed); "" when none was set. a must
// not be null.
const char* get_name_xml_attribute(xml_attribute* a);
// Returns the attribute's value as a NUL-terminated string owned by the
// attribute (valid until it changes or is freed); "" when none was set. a must
// not be null.
const char* get_value_xml_attribute(xml_attribute* a);
// Stores a copy of name as the attribute's name, ASCII letters lowercased.
// Neither a nor name may be null. An element or tree the attribute was already
// added to keeps finding it under its former name.
void set_name_xml_attribute(xml_attribute* a, const char* name);
// Stores a copy of value, unchanged, as the attribute's value. Neither a nor
// value may be null.
void set_value_xml_attribute(xml_attribute* a, const char* value);

// ---- elements

// Returns a new detached XML element (kind 0, an element rather than a text item) with an empty
// name and text, no attributes and no children. The caller frees it with free_xml_element, or
// hands it to a tree with add_element_xml_tree, which then owns it. Null when no memory.
xml_element* new_xml_element(void);
// Frees name, text, attributes and the element's lists and the record, not the
// children; nothing for null.
void free_xml_element(xml_element* e);
// Returns the text of the element e: a text item's characters, "" for an
// element read from a document. The string is owned by e (valid until it
// changes or is freed). e must not be null.
const char* get_text_xml_element(xml_element* e);
// Returns the tag name of the element e, in the letter case read or set ("" for
// a text item); the string is owned by e. e must not be null.
const char* get_name_xml_element(xml_element* e);
// Returns the number of attributes of the element e (valid indexes of
// get_attribute_xml_element run from 0 to the count less one). e must not be null.
uint32_t get_attribute_count_xml_element(xml_element* e);
// Returns the number of children (elements and text items) of the element e;
// valid indexes of get_child_xml_element run from 0 to the count less one. e must not be
// null.
uint32_t get_child_count_xml_element(xml_element* e);
// Replaces the text of the element e with a copy of text. Neither e nor text
// may be null.
void set_text_xml_element(xml_element* e, const char* text);
// Replaces the tag name of the element e with a copy of name, letter case kept.
// Neither e nor name may be null.
void set_name_xml_element(xml_element* e, const char* name);
// Returns attribute number index (from 0, in the order added) of the element e,
// still owned by e; null for a negative index or one at or past the attribute
// count. e must not be null.
xml_attribute* get_attribute_xml_element(xml_element* e, int32_t index);
// Returns child number index (from 0, in document order) of the element e; the
// child is owned by the tree's element list, not by e. Null for a negative
// index or one at or past the child count. e must not be null.
xml_element* get_child_xml_element(xml_element* e, int32_t index);
// Returns the attribute of the element e whose name, as it was when the
// attribute was added, equals name exactly (case counts; names read from a
// document are lowercased); the last one added wins. Null when there is none
// or name is null. e must not be null.
xml_attribute* find_attribute_xml_element(xml_element* e, const char* name);
// Appends attribute a to the attributes of element e and indexes it under its name as it is now
// (a later rename does not move it); e then owns a and frees it with itself. Returns a's index
// among e's attributes (from 0), or -1 when e or a is null or memory runs out (a then stays the
// caller's).
int32_t add_attribute_xml_element(xml_element* e, xml_attribute* a);
// Appends child to the children of the element e without taking ownership
// (the tree's element list should own it). Returns the child's index, or -1
// when e or child is null or memory runs out (nothing changes).
int32_t add_child_xml_element(xml_element* e, xml_element* child);

// ---- trees

// Creates an empty tree (no declaration, no element, no root, loaded 0) that a
// reader fills and that can be reused across documents. The caller frees it
// with free_xml_tree. Returns null when memory runs out.
xml_tree* new_xml_tree(void);
// Frees every listed element, every declaration attribute, the lists, tables,
// scratch pool, token list and record; not the filter. Nothing for null.
void free_xml_tree(xml_tree* t);
// Frees elements and declaration attributes, resets the token list, loaded 0;
// keeps the lists, tables and records for reuse.
void clear_xml_tree(xml_tree* t);
// Returns the root element of the tree t (owned by t), or null when the tree
// holds no document. t must not be null.
xml_element* get_root_xml_tree(xml_tree* t);
// Makes element e the root of tree t (null: no root), which printing and the root getter then
// use. It only sets the root: e is not added to t's element list, so add it with
// add_element_xml_tree for t to own and free it. Clearing or freeing t resets the root to null.
// t must not be null. Returns nothing.
void set_root_xml_tree(xml_tree* t, xml_element* e);
// Returns the number of attributes of the XML declaration held by the tree t
// (version, encoding, standalone as read). t must not be null.
uint32_t get_declaration_count_xml_tree(xml_tree* t);
// Returns the number of entries of the tree's element list: every element and
// text item of the document, in document order. t must not be null.
uint32_t get_element_count_xml_tree(xml_tree* t);
// Returns declaration attribute number index (from 0) of the tree t, still
// owned by t; null for a negative index or one at or past the declaration
// count. t must not be null.
xml_attribute* get_declaration_attribute_xml_tree(xml_tree* t, int32_t index);
// Returns entry number index (from 0, document order) of the tree's element
// list, an element or a text item still owned by t; null for a negative index
// or one at or past the element count. t must not be null.
xml_element* get_element_xml_tree(xml_tree* t, int32_t index);
// Returns the declaration attribute of the tree t whose name equals name
// exactly (case counts; the last one added wins), still owned by t; null when
// there is none or name is null. t must not be null.
xml_attribute* find_declaration_attribute_xml_tree(xml_tree* t, const char* name);
// Appends attribute a to the declaration attributes of tree t (those printed in the "<?xml ...
// ?>" line) and indexes it under its current name; t then owns a and frees it when cleared or
// freed. Returns a's index among the declaration attributes (from 0), or -1 when t or a is null
// or memory runs out (a then stays the caller's).
int32_t add_declaration_attribute_xml_tree(xml_tree* t, xml_attribute* a);
// Appends e to the element list (attaches it nowhere); the tree owns it. Index or -1.
int32_t add_element_xml_tree(xml_tree* t, xml_element* e);
// An empty element for a reader filling t, as new_xml_element gives: a record
// kept by an earlier clear of t when there is one, else a new one. Null when
// no memory.
xml_element* take_element_xml_tree(xml_tree* t);

// ---- text by element name

// out := the texts of the text-item children of every listed element whose name
// equals name ignoring ASCII case, in list order, joined without separator.
// The name "all" (exact case) or null selects every element.
void get_text_xml_tree(d_string* out, xml_tree* t, const char* name);
// As get_text_xml_tree; separator (when not null) goes before each text once out
// is not empty.
void get_text_sep_xml_tree(d_string* out, xml_tree* t, const char* name, const char* separator);
// For index below the element count: out_name := the entry's name, out_text := the
// texts of its text-item children each followed by a line feed; returns 1.
// Otherwise 0 and nothing changes.
int32_t get_element_text_xml_tree(xml_tree* t, d_string* out_name, d_string* out_text, uint32_t index);
