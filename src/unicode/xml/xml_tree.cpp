/*
 * Builds, queries, recycles and frees one in-memory XML document. The tree's flat element list
 * owns elements and text items, and each element owns its attributes; child lists and the root
 * pointer only refer to records. Additions go through append_entry, and a lookup by name turns the
 * name into a position that then passes the same bounds check as a lookup by index. Clearing moves
 * element records to a spare list, from which take_element_xml_tree hands them out again; freeing
 * a tree clears it first, then releases the spares. The text queries walk the flat list instead of
 * descending through children.
 */
#include "unicode/xml/xml_tree.h"

#include <string.h>

#include "containers/hash/hash_string.h"
#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstring/d_string_pool.h"
#include "unicode/xml/xml_reader.h"

namespace {

// The find_hash_string result that both name lookups take to mean no such name, so stored
// positions have to stay below it.
constexpr uint32_t ABSENT = 100000000;
// Bounds on what a cleared tree keeps for its next read: this many element
// records at most, and none whose name or text buffer grew past the byte bound
// (one huge document must not pin its memory for the tree's life).
constexpr uint32_t SPARE_RECORDS = 4096;
// Tested against the name and the text buffer separately: a capacity of exactly 65536 is still
// kept, 65537 is not.
constexpr uint64_t SPARE_BUFFER_BYTES = 65536;

inline char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c + 32) : c; }

// True when a and b are equal ignoring ASCII letter case.
bool equal_nocase(const char* a, const char* b) {
  for (; *a && *b; a++, b++)
    if (lower_ascii(*a) != lower_ascii(*b)) return false;
  // The loop ends at the first terminator, so the strings match only if both ended there: "ab"
  // against "abc" compares 0 with 'c' and fails.
  return *a == *b;
}

// Index-checked entry of a list of count entries.
inline void* entry_at(ptr_array* list, uint32_t count, int32_t index) {
  // The list is null until an element gets its first attribute or child, so null is an ordinary
  // answer here. The bound is count and not the list's own size, because a recycled element's
  // lists can still hold old pointers past the count.
  if (!list || index < 0 || (uint32_t)index >= count) return nullptr;
  return get_ptr_array(list, (uint32_t)index);
}

// Appends item to a list of *count entries; with names, also indexes the
// item's name at its position. The new index, or -1 when no memory.
int32_t append_entry(ptr_array* list, uint32_t* count, void* item, hash_string* names = nullptr,
                     const char* name = nullptr) {
  uint32_t i = *count;
  // The count is raised last, so a failed store leaves both the count and the name table as they
  // were.
  if (!set_ptr_array(list, i, item)) return -1;
  // A repeated name is set again with the newer position: two "href" entries at 0 and 1 leave the
  // table answering 1, while entry 0 stays reachable by index.
  if (names) set_hash_string(names, name, i);
  *count = i + 1;
  return (int32_t)i;
}

// Appends text items' texts of e (with the separator rule) to out.
void append_item_texts(d_string* out, xml_element* e, const char* separator) {
  for (uint32_t i = 0; i < e->child_count; i++) {
    xml_element* c = (xml_element*)get_ptr_array(e->children, i);
    if (!c || c->kind != XML_TEXT) continue;
    // The test looks at out, not at i, so the separator also falls between texts of different
    // elements. With "-", the texts "x", "", "y" give "x--y", but "", "x" gives just "x".
    if (separator && out->len) append_fast_d_string(out, separator);
    append_bytes_d_string(out, c->text->buf, c->text->len);
  }
}

// Empties element e for reuse (no name, text, attributes or children), keeping
// its buffers and lists; false when it is not worth keeping.
bool empty_for_reuse(xml_element* e) {
  // This test has to come before any change: a refused record still has its attributes and their
  // count, which free_xml_element needs to release them.
  if (e->name->capacity > SPARE_BUFFER_BYTES || e->text->capacity > SPARE_BUFFER_BYTES) return false;
  for (uint32_t i = 0; i < e->attribute_count; i++)
    free_xml_attribute((xml_attribute*)get_ptr_array(e->attributes, i));
  // A nonzero count implies that the table exists, since add_attribute_xml_element makes it before
  // it appends anything.
  if (e->attribute_count) clear_hash_string(e->attribute_names);
  e->attribute_count = 0;
  // Children are only forgotten, not freed; they are entries of the tree's element list and get
  // their own turn in clear_xml_tree.
  e->child_count = 0;
  // The record may have served as a text item, and whoever takes it next expects a plain element.
  e->kind = XML_ELEMENT;
  e->name->len = 0;
  // Length and terminator are reset together, because the getters return buf while the text
  // queries go by len.
  e->name->buf[0] = 0;
  e->text->len = 0;
  e->text->buf[0] = 0;
  return true;
}

// Keeps element e, which the tree no longer lists, for a later read, or frees it.
void keep_or_free(xml_tree* t, xml_element* e) {
  if (!e) return;
  // The order matters: the cheap bounds come first, then emptying, then the store. If the store
  // fails, the record is already emptied with an attribute count of 0, so freeing it below does
  // not free the attributes twice.
  if (t->spare && t->spare_count < SPARE_RECORDS && empty_for_reuse(e) && set_ptr_array(t->spare, t->spare_count, e)) {
    t->spare_count++;
    return;
  }
  free_xml_element(e);
}

}  // namespace

// ---- attributes

xml_attribute* new_xml_attribute(void) {
  xml_attribute* a = (xml_attribute*)alloc_mem(sizeof(xml_attribute));
  if (!a) return nullptr;
  // The record's memory is not zeroed, so both fields are assigned before either is tested;
  // otherwise the cleanup would read an unset pointer.
  a->name = new_d_string(100);
  a->value = new_d_string(100);
  if (!a->name || !a->value) {
    free_xml_attribute(a);
    return nullptr;
  }
  return a;
}

void free_xml_attribute(xml_attribute* a) {
  if (!a) return;
  free_d_string(a->name);
  free_d_string(a->value);
  free_mem(a);
}

const char* get_name_xml_attribute(xml_attribute* a) { return a->name->buf; }
const char* get_value_xml_attribute(xml_attribute* a) { return a->value->buf; }

void set_name_xml_attribute(xml_attribute* a, const char* name) {
  set_d_string(a->name, name);
  lower_d_string(a->name);
}

void set_value_xml_attribute(xml_attribute* a, const char* value) { set_d_string(a->value, value); }

// ---- elements

xml_element* new_xml_element(void) {
  // Zeroed memory gives counts of 0 and null lists, which free_xml_element relies on when a string
  // below cannot be made.
  xml_element* e = (xml_element*)alloc_zeroed_mem(sizeof(xml_element));
  if (!e) return nullptr;
  e->kind = XML_ELEMENT;
  e->name = new_d_string(100);
  e->text = new_d_string(100);
  if (!e->name || !e->text) {
    free_xml_element(e);
    return nullptr;
  }
  return e;
}

void free_xml_element(xml_element* e) {
  if (!e) return;
  for (uint32_t i = 0; i < e->attribute_count; i++)
    free_xml_attribute((xml_attribute*)get_ptr_array(e->attributes, i));
  free_array(e->attributes);
  if (e->attribute_names) free_hash_string(e->attribute_names);
  free_array(e->children);
  free_d_string(e->name);
  free_d_string(e->text);
  free_mem(e);
}

const char* get_text_xml_element(xml_element* e) { return e->text->buf; }
const char* get_name_xml_element(xml_element* e) { return e->name->buf; }
uint32_t get_attribute_count_xml_element(xml_element* e) { return e->attribute_count; }
uint32_t get_child_count_xml_element(xml_element* e) { return e->child_count; }
void set_text_xml_element(xml_element* e, const char* text) { set_d_string(e->text, text); }
void set_name_xml_element(xml_element* e, const char* name) { set_d_string(e->name, name); }

xml_attribute* get_attribute_xml_element(xml_element* e, int32_t index) {
  return (xml_attribute*)entry_at(e->attributes, e->attribute_count, index);
}

xml_element* get_child_xml_element(xml_element* e, int32_t index) {
  return (xml_element*)entry_at(e->children, e->child_count, index);
}

xml_attribute* find_attribute_xml_element(xml_element* e, const char* name) {
  if (!e->attribute_names || !name) return nullptr;
  uint32_t i = find_hash_string(name, e->attribute_names);
  return i == ABSENT ? nullptr : get_attribute_xml_element(e, (int32_t)i);
}

int32_t add_attribute_xml_element(xml_element* e, xml_attribute* a) {
  if (!e || !a) return -1;
  // If only one of the two containers can be made, it stays with e and the next call uses it.
  if (!e->attributes) e->attributes = new_ptr_array(8);
  if (!e->attribute_names) e->attribute_names = new_hash_string(109, 0);
  if (!e->attributes || !e->attribute_names) return -1;
  return append_entry(e->attributes, &e->attribute_count, a, e->attribute_names, a->name->buf);
}

int32_t add_child_xml_element(xml_element* e, xml_element* child) {
  if (!e || !child) return -1;
  if (!e->children) e->children = new_ptr_array(8);
  if (!e->children) return -1;
  return append_entry(e->children, &e->child_count, child);
}

// ---- trees

xml_tree* new_xml_tree(void) {
  // Zeroing lets free_xml_tree run on a half-made tree: the counts are 0 and whatever was not
  // created is null.
  xml_tree* t = (xml_tree*)alloc_zeroed_mem(sizeof(xml_tree));
  if (!t) return nullptr;
  t->declarations = new_ptr_array(100);
  t->declaration_names = new_hash_string(251, 0);
  t->elements = new_ptr_array(100);
  t->scratch = new_pool();
  t->tokens = new_xml_token_list();
  t->spare = new_ptr_array(64);
  if (!t->declarations || !t->declaration_names || !t->elements || !t->scratch || !t->tokens || !t->spare) {
    free_xml_tree(t);
    return nullptr;
  }
  return t;
}

void clear_xml_tree(xml_tree* t) {
  t->loaded = 0;
  if (!t->elements || !t->declarations) return;  // a tree whose creation failed holds nothing
  for (uint32_t i = 0; i < t->element_count; i++) {
    keep_or_free(t, (xml_element*)t->elements->items[i]);
    // The record now belongs to the spare list or is gone, so the slot must not keep pointing at
    // it.
    t->elements->items[i] = nullptr;
  }
  t->element_count = 0;
  // The root was normally one of the records just given up and would dangle.
  t->root = nullptr;
  for (uint32_t i = 0; i < t->declaration_count; i++) {
    free_xml_attribute((xml_attribute*)t->declarations->items[i]);
    t->declarations->items[i] = nullptr;
  }
  // The count also guards a tree whose table could not be created, since such a tree has no
  // declarations.
  if (t->declaration_count) clear_hash_string(t->declaration_names);
  t->declaration_count = 0;
  if (t->tokens) reset_xml_token_list(t->tokens);
}

void free_xml_tree(xml_tree* t) {
  if (!t) return;
  // Clearing may move elements to the spare list, so the spares have to be freed after this call,
  // not before.
  clear_xml_tree(t);
  free_array(t->elements);
  free_array(t->declarations);
  free_hash_string(t->declaration_names);
  free_d_string_pool(t->scratch, 0);
  free_xml_token_list(t->tokens);
  for (uint32_t i = 0; i < t->spare_count; i++) free_xml_element((xml_element*)t->spare->items[i]);
  free_array(t->spare);
  free_mem(t);
}

xml_element* get_root_xml_tree(xml_tree* t) { return t->root; }
void set_root_xml_tree(xml_tree* t, xml_element* e) { t->root = e; }
uint32_t get_declaration_count_xml_tree(xml_tree* t) { return t->declaration_count; }
uint32_t get_element_count_xml_tree(xml_tree* t) { return t->element_count; }

xml_attribute* get_declaration_attribute_xml_tree(xml_tree* t, int32_t index) {
  return (xml_attribute*)entry_at(t->declarations, t->declaration_count, index);
}

xml_element* get_element_xml_tree(xml_tree* t, int32_t index) {
  return (xml_element*)entry_at(t->elements, t->element_count, index);
}

xml_attribute* find_declaration_attribute_xml_tree(xml_tree* t, const char* name) {
  if (!name) return nullptr;
  // The table needs no null check, unlike an element's, because new_xml_tree returns a tree only
  // when the table was made.
  uint32_t i = find_hash_string(name, t->declaration_names);
  return i == ABSENT ? nullptr : get_declaration_attribute_xml_tree(t, (int32_t)i);
}

int32_t add_declaration_attribute_xml_tree(xml_tree* t, xml_attribute* a) {
  if (!t || !a) return -1;
  return append_entry(t->declarations, &t->declaration_count, a, t->declaration_names, a->name->buf);
}

int32_t add_element_xml_tree(xml_tree* t, xml_element* e) {
  if (!t || !e) return -1;
  return append_entry(t->elements, &t->element_count, e);
}

xml_element* take_element_xml_tree(xml_tree* t) {
  if (!t->spare_count) return new_xml_element();
  // The last record kept is taken first: with a count of 3, items[2] is handed out and 2 remain.
  // Its slot is emptied because the tree no longer owns the record until it is added with
  // add_element_xml_tree.
  t->spare_count--;
  xml_element* e = (xml_element*)t->spare->items[t->spare_count];
  t->spare->items[t->spare_count] = nullptr;
  return e;
}

// ---- text by element name

void get_text_sep_xml_tree(d_string* out, xml_tree* t, const char* name, const char* separator) {
  reset_d_string(out);
  // The null test must come first, as strcmp cannot take null. The match is exact, so "ALL" is an
  // ordinary name that finds elements called all in any letter case.
  bool all = !name || strcmp(name, "all") == 0;
  for (uint32_t i = 0; i < t->element_count; i++) {
    xml_element* e = (xml_element*)t->elements->items[i];
    // Text items normally have no children, so this passes over them; their text is reached
    // through the element that links to them.
    if (!e || !e->child_count) continue;
    if (all || equal_nocase(e->name->buf, name)) append_item_texts(out, e, separator);
  }
}

void get_text_xml_tree(d_string* out, xml_tree* t, const char* name) {
  get_text_sep_xml_tree(out, t, name, nullptr);
}

int32_t get_element_text_xml_tree(xml_tree* t, d_string* out_name, d_string* out_text, uint32_t index) {
  if (index >= t->element_count) return 0;
  xml_element* e = (xml_element*)t->elements->items[index];
  // A text item is a valid entry too: it gives its own name, normally empty, and no text unless it
  // has children.
  set_d_string(out_name, e->name->buf);
  reset_d_string(out_text);
  for (uint32_t i = 0; i < e->child_count; i++) {
    xml_element* c = (xml_element*)get_ptr_array(e->children, i);
    if (!c || c->kind != XML_TEXT) continue;
    append_bytes_d_string(out_text, c->text->buf, c->text->len);
    // The line feed follows every text, even an empty one, so the number of text items can be read
    // from the result as long as the texts hold no line feeds.
    append_char_d_string(out_text, '\n');
  }
  return 1;
}
