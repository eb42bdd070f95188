// xml_tree: the engine's small in-memory form of one XML document.
//
// A tree holds the attributes of the XML declaration, a root element and a
// flat element list that owns every element and text item of the document.
// Elements link to their children without owning them, so freeing the list
// frees everything, and nothing is ever freed by walking the structure.
//
// Readers (xml_reader.h, xml_libxml2.h) fill a tree, the writer prints it,
// and users mostly read it by element name (get_text_xml_tree). A tree is
// meant to be reused: clear_xml_tree keeps its lists, tables, scratch pool and
// token records, so the next document reallocates only its element records.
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
};

// ---- attributes

// New attribute with empty name and value; null when no memory.
xml_attribute* new_xml_attribute(void);
// Frees name, value and record; nothing for null.
void free_xml_attribute(xml_attribute* a);
// The name text.
const char* get_name_xml_attribute(xml_attribute* a);
// The value text.
const char* get_value_xml_attribute(xml_attribute* a);
// Stores name with ASCII letters lowercased.
void set_name_xml_attribute(xml_attribute* a, const char* name);
// Stores value unchanged.
void set_value_xml_attribute(xml_attribute* a, const char* value);

// ---- elements

// New element of kind 0 with empty name and text; null when no memory.
xml_element* new_xml_element(void);
// Frees name, text, attributes and the element's lists and the record, not the
// children; nothing for null.
void free_xml_element(xml_element* e);
// The element's text, name and numbers of attributes and children.
const char* get_text_xml_element(xml_element* e);
const char* get_name_xml_element(xml_element* e);
uint32_t get_attribute_count_xml_element(xml_element* e);
uint32_t get_child_count_xml_element(xml_element* e);
// Replaces the text.
void set_text_xml_element(xml_element* e, const char* text);
// Replaces the name, case kept.
void set_name_xml_element(xml_element* e, const char* name);
// Attribute at index, or null.
xml_attribute* get_attribute_xml_element(xml_element* e, int32_t index);
// Child at index, or null.
xml_element* get_child_xml_element(xml_element* e, int32_t index);
// The attribute recorded under name (exact case), or null.
xml_attribute* find_attribute_xml_element(xml_element* e, const char* name);
// Appends a, which the element then owns; records its current name. Index or -1.
int32_t add_attribute_xml_element(xml_element* e, xml_attribute* a);
// Appends child without taking ownership. Index or -1.
int32_t add_child_xml_element(xml_element* e, xml_element* child);

// ---- trees

// New empty tree (loaded 0, no root); null when no memory.
xml_tree* new_xml_tree(void);
// Frees every listed element, every declaration attribute, the lists, tables,
// scratch pool, token list and record; not the filter. Nothing for null.
void free_xml_tree(xml_tree* t);
// Frees elements and declaration attributes, resets the token list, loaded 0;
// keeps the lists, tables and records for reuse.
void clear_xml_tree(xml_tree* t);
// The tree's root element.
xml_element* get_root_xml_tree(xml_tree* t);
// Only sets the root field; the root should also be in the element list.
void set_root_xml_tree(xml_tree* t, xml_element* e);
// The numbers of declarations and of elements.
uint32_t get_declaration_count_xml_tree(xml_tree* t);
uint32_t get_element_count_xml_tree(xml_tree* t);
// Declaration attribute at index, or null.
xml_attribute* get_declaration_attribute_xml_tree(xml_tree* t, int32_t index);
// Element list entry at index, or null.
xml_element* get_element_xml_tree(xml_tree* t, int32_t index);
// The declaration attribute recorded under name (exact case), or null.
xml_attribute* find_declaration_attribute_xml_tree(xml_tree* t, const char* name);
// Appends a to the declarations, which the tree then owns. Index or -1.
int32_t add_declaration_attribute_xml_tree(xml_tree* t, xml_attribute* a);
// Appends e to the element list (attaches it nowhere); the tree owns it. Index or -1.
int32_t add_element_xml_tree(xml_tree* t, xml_element* e);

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
