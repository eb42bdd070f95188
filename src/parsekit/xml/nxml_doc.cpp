// Documents, parser contexts and the questions asked of a parsed tree.
#include <locale.h>
#include <stdlib.h>
#include <string.h>

#include "containers/attr_tree/attr_store.h"
#include "containers/attr_tree/attr_tree.h"
#include "containers/hash/hash_lset.h"
#include "containers/stack/stack.h"
#include "parsekit/xml/nxml.h"
#include "parsekit/xml/nxml_internal.h"
#include "parsekit/regex/qreg.h"
#include "parsekit/lr_parser/qy.h"
#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"

using namespace nxml_detail;

namespace nxml_detail {

// Finds the store's entry for the pair of node id and NXML_TEXT_KEY and uses it as the index into
// p2_texts. Each miss gives "" rather than null, so callers can pass the result straight to
// set_d_string. The buffer belongs to the store and must not be freed.
const char* text_of(const attr_node* n) {
  // The store's text lists hand out their own buffer; copying each text for
  // a read would cost a string per node visited.
  attr_store* s = n->store;
  if (!s || !s->p2) return "";
  uint32_t id = find_pair_hash_lpair(s->p2, n->id, NXML_TEXT_KEY);
  if (id == ABSENT) return "";
  const char* t = get_d_strings(nullptr, s->p2_texts, id);
  return t ? t : "";
}

// Plain strtod follows the current locale: where the decimal mark is a comma, "1.5" would stop at
// the point and give 1. The locale object is created once, on the first call, and kept for the
// life of the process.
double parse_c_double(const char* text, char** end) {
  static locale_t c_locale = newlocale(LC_ALL_MASK, "C", (locale_t)0);
  return strtod_l(text, end, c_locale);
}

qlex_run_context* run_context_of(qy_context* ctx) { return ctx ? ctx->run : nullptr; }

}  // namespace nxml_detail

// ---- records

nxml_doc* new_nxml_doc(void) {
  nxml_doc* doc = (nxml_doc*)alloc_zeroed_mem(sizeof(nxml_doc));
  if (!doc) return nullptr;
  doc->version = new_d_string(100);
  doc->encoding = new_d_string(100);
  doc->standalone = new_d_string(100);
  doc->tree = new_attr_tree();
  if (!doc->version || !doc->encoding || !doc->standalone || !doc->tree) {
    // Zeroed memory left owner and refcount at 0, so this call passes both tests in free_nxml_doc
    // and frees at once.
    free_nxml_doc(doc, 0);
    return nullptr;
  }
  set_keep_paths_attr_tree(doc->tree, 0);
  set_unique_paths_attr_tree(doc->tree, 0);
  // The same reset that reset_nxml_doc applies, so a new document and a reused one start alike.
  reset_attr_tree(doc->tree);
  return doc;
}

// A call whose owner differs from the stored one does nothing. A count of 0 or 1 means the last
// holder: with refcount 3, two calls only lower it to 1 and the third frees. doc->parser is left
// untouched.
void free_nxml_doc(nxml_doc* doc, int32_t owner) {
  if (!doc || doc->owner != owner) return;
  if (doc->refcount > 1) {
    doc->refcount--;
    return;
  }
  free_d_string(doc->version);
  free_d_string(doc->encoding);
  free_d_string(doc->standalone);
  release_attr_tree(doc->tree, 0);
  free_mem(doc);
}

nxml_parser* new_nxml_parser(void) {
  nxml_parser* p = (nxml_parser*)alloc_zeroed_mem(sizeof(nxml_parser));
  if (!p) return nullptr;
  p->context = new_qy_context();
  p->attributes = new_d_strings(20);
  p->scratch1 = new_d_string(100);
  p->scratch2 = new_d_string(100);
  if (!p->context || !p->attributes || !p->scratch1 || !p->scratch2) {
    free_nxml_parser(p, 0);
    return nullptr;
  }
  return p;
}

// Follows the same owner and count rules as free_nxml_doc.
void free_nxml_parser(nxml_parser* p, int32_t owner) {
  if (!p || p->owner != owner) return;
  if (p->refcount > 1) {
    p->refcount--;
    return;
  }
  free_qy_context(p->context, 0);
  free_d_strings(p->attributes, 0);
  free_d_string(p->scratch1);
  free_d_string(p->scratch2);
  free_d_string(p->pending);
  free_mem(p);
}

// Drops what the last parse left but keeps the buffers, the context and cdata_limit for the next
// one. parse_str_events_nxml runs this before each parse.
void reset_nxml_parser(nxml_parser* p) {
  if (!p) return;
  clear_d_string(p->scratch1);
  clear_d_string(p->scratch2);
  clear_d_strings(p->attributes);
  p->attribute_count = 0;
  free_d_string(p->pending);
  // Cleared because free_nxml_parser frees pending too; a stale pointer would be freed twice.
  p->pending = nullptr;
  p->pending_node = nullptr;
}

void reset_nxml_doc(nxml_doc* doc) {
  if (!doc) return;
  reset_attr_tree(doc->tree);
  clear_d_string(doc->version);
  clear_d_string(doc->encoding);
  clear_d_string(doc->standalone);
  // A document may have no parser; reset_nxml_parser returns at once on null.
  reset_nxml_parser(doc->parser);
}

void set_cdata_limit_nxml_parser(nxml_parser* p, uint32_t limit) {
  if (p) p->cdata_limit = limit;
}

// Reads the error from the run context inside p->context, the same one that parse_str_events_nxml
// hands to parse_str_qy.
uint32_t get_parse_error_nxml_parser(d_string* out, nxml_parser* p) {
  if (!out || !p) return 0;
  return format_parse_error_qy(out, run_context_of(p->context));
}

// ---- the tree

attr_node* get_top_element_nxml_doc(nxml_doc* doc) {
  if (!doc) return nullptr;
  attr_node* root = get_node_attr_tree(0, doc->tree);
  // Node 0 is the root above the document's content. With no child, or more than one, there is no
  // single top element and the answer is null.
  if (!root || root->child_count != 1) return nullptr;
  return child_in_order(root, 0);
}

namespace {

// Counts node's children of text kind (text) or of any other kind.
uint32_t count_children(attr_node* node, bool text) {
  if (!node) return 0;
  uint32_t n = 0;
  // Reads the children in stored order, which is not document order; a count does not depend on
  // it.
  for (uint32_t i = 0; i < node->child_count; i++) {
    attr_node* c = (attr_node*)get_ptr_array(node->children, i);
    if (c && is_text(c) == text) n++;
  }
  return n;
}

// The k-th child (document order) that is text (text) or not.
attr_node* kth_child(attr_node* node, uint32_t k, bool text) {
  if (!node) return nullptr;
  for (uint32_t i = 0; i < node->child_count; i++) {
    attr_node* c = child_in_order(node, i);
    // Only children of the wanted kind use up k. For the children text, a, text, b with k = 1 and
    // text false, a lowers k to 0, both texts are skipped and b is returned.
    if (!c || is_text(c) != text) continue;
    if (k == 0) return c;
    k--;
  }
  return nullptr;
}

// Returns 0 and leaves out as it was when the field is empty, so a caller can tell a missing
// declaration value from a copied one.
uint32_t copy_if_set(d_string* out, d_string* s) {
  if (!out || !s || s->len == 0) return 0;
  set_d_string(out, s->buf);
  return 1;
}

}  // namespace

uint32_t get_nb_text_children_nxml_doc(nxml_doc*, attr_node* node) { return count_children(node, true); }

// Counts both kinds. This is the bound for functions that take an index; those that take k are
// bounded by the count of their own kind.
uint32_t get_nb_children_nxml_doc(nxml_doc*, attr_node* node) { return node ? node->child_count : 0; }

uint32_t get_nb_element_children_nxml_doc(nxml_doc*, attr_node* node) { return count_children(node, false); }

attr_node* get_child_nxml_doc(nxml_doc*, attr_node* node, uint32_t index) { return child_in_order(node, index); }

// Failure is ABSENT and not 0, for a missing child as well as for one that is not text.
uint32_t get_child_position_nxml_doc(nxml_doc*, attr_node* node, uint32_t index) {
  attr_node* c = child_in_order(node, index);
  return c && is_text(c) ? c->value : ABSENT;
}

// The index counts text children too, unlike k in get_element_child_nxml_doc. For the children
// text, a, the element a is index 1 here but k = 0 there.
attr_node* get_child_element_nxml_doc(nxml_doc*, attr_node* node, uint32_t index) {
  attr_node* c = child_in_order(node, index);
  return c && !is_text(c) ? c : nullptr;
}

attr_node* get_element_child_nxml_doc(nxml_doc*, attr_node* node, uint32_t k) { return kth_child(node, k, false); }

// Uses the same codes as get_kind_nxml_node: 0 for no child, 1 for text, 2 for the rest.
uint32_t get_child_kind_nxml_doc(nxml_doc*, attr_node* node, uint32_t index) {
  attr_node* c = child_in_order(node, index);
  if (!c) return 0;
  return is_text(c) ? 1 : 2;
}

// Walks the stored order, which is the reverse of document order, so among several children of the
// same name the last one in the document is returned.
attr_node* find_child_nxml_doc(nxml_doc*, attr_node* node, const char* name) {
  if (!node || !name) return nullptr;
  for (uint32_t i = 0; i < node->child_count; i++) {
    attr_node* c = (attr_node*)get_ptr_array(node->children, i);
    if (c && strcmp(c->name->buf, name) == 0) return c;
  }
  return nullptr;
}

// A result of 1 means the child is a text node; the text copied may still be empty.
uint32_t get_child_text_nxml_doc(d_string* out, nxml_doc*, attr_node* node, uint32_t index) {
  attr_node* c = child_in_order(node, index);
  if (!out || !c || !is_text(c)) return 0;
  set_d_string(out, text_of(c));
  return 1;
}

uint32_t get_text_child_nxml_doc(d_string* out, nxml_doc*, attr_node* node, uint32_t k) {
  attr_node* c = kth_child(node, k, true);
  if (!out || !c) return 0;
  set_d_string(out, text_of(c));
  return 1;
}

uint32_t get_element_child_name_nxml_doc(d_string* out, nxml_doc*, attr_node* node, uint32_t k) {
  attr_node* c = kth_child(node, k, false);
  if (!out || !c || c->name->len == 0) return 0;
  set_d_string(out, c->name->buf);
  return 1;
}

uint32_t get_encoding_nxml_doc(d_string* out, nxml_doc* doc) { return doc ? copy_if_set(out, doc->encoding) : 0; }
uint32_t get_standalone_nxml_doc(d_string* out, nxml_doc* doc) { return doc ? copy_if_set(out, doc->standalone) : 0; }
uint32_t get_version_nxml_doc(d_string* out, nxml_doc* doc) { return doc ? copy_if_set(out, doc->version) : 0; }

// ---- nodes

uint32_t get_name_nxml_node(d_string* out, attr_node* node) {
  if (!out || !node || node->name->len == 0) return 0;
  set_d_string(out, node->name->buf);
  return 1;
}

uint32_t get_attribute_nxml_node(d_string* out, attr_node* node, const char* name) {
  if (!out || !node || !name) return 0;
  return get_attribute_attr_tree(out, name, node) ? 1 : 0;
}

uint32_t get_attribute_name_nxml_node(d_string* out, attr_node* node, uint32_t i) {
  if (!out || !node) return 0;
  return get_attribute_name_attr_tree(out, node, i) ? 1 : 0;
}

uint32_t get_attribute_value_nxml_node(d_string* out, attr_node* node, uint32_t i) {
  if (!out || !node) return 0;
  if (!get_attribute_name_attr_tree(out, node, i)) return 0;
  // The name is looked up from a copy: out receives the value.
  char small[64];
  // A name of up to 63 bytes fits in small with its final NUL; from 64 bytes on it goes to the
  // heap. After a failure past this point out may still hold the name, so callers must test the
  // result before using out.
  char* name = out->len < sizeof small ? small : strdup_mem(out->buf);
  if (!name) return 0;
  // The extra byte copies the NUL that the lookup by name needs.
  if (name == small) memcpy(small, out->buf, out->len + 1);
  uint32_t found = get_attribute_attr_tree(out, name, node) ? 1 : 0;
  if (name != small) free_mem(name);
  return found;
}

uint32_t get_kind_nxml_node(attr_node* node) {
  if (!node) return 0;
  return is_text(node) ? 1 : 2;
}

uint32_t get_nb_attributes_nxml_node(attr_node* node) { return node ? get_nb_attributes_node_attr_tree(node) : 0; }

// ---- searching

uint32_t find_element_nxml_doc(nxml_doc* doc, const char* name, const char* attribute, const char* value) {
  // Answers whether some element has this name and, when attribute is given, that attribute too; a
  // null value accepts any value of it.
  attr_node* top = get_top_element_nxml_doc(doc);
  if (!top || !name || top->name->len == 0) return 0;
  // Allocated only when there is an attribute to compare.
  d_string* found_value = attribute ? new_d_string(100) : nullptr;
  if (attribute && !found_value) return 0;
  // Depth first in document order with an explicit stack: outside documents
  // may nest deeper than a thread's stack allows.
  ptr_stack* stack = new_ptr_stack(64);
  if (!stack) {
    free_d_string(found_value);
    return 0;
  }
  uint32_t result = 0;
  push_ptr_stack(stack, top);
  while (stack->count && !result) {
    attr_node* e = (attr_node*)pop_ptr_stack(stack);
    // An element without a name is dropped together with its subtree.
    if (e->name->len == 0) continue;
    if (strcmp(e->name->buf, name) == 0) {
      if (!attribute) {
        result = 1;
        break;
      }
      // An element of the right name that fails here also hides its descendants: searching a, id,
      // "2" in <a id="1"><a id="2"/></a> gives 0, because the inner a is never pushed.
      if (get_attribute_attr_tree(found_value, attribute, e) && (!value || strcmp(found_value->buf, value) == 0)) {
        result = 1;
        break;
      }
      continue;  // failed the test: its subtree is passed over
    }
    // Stored order is reversed: pushing it as stored pops in document order.
    for (uint32_t i = 0; i < e->child_count; i++) {
      attr_node* c = (attr_node*)get_ptr_array(e->children, i);
      if (c && !is_text(c)) push_ptr_stack(stack, c);
    }
  }
  free_stack(stack);
  free_d_string(found_value);
  return result;
}

// Appends at *count without resetting it, so the caller must set it first and may gather several
// searches in one list. The start node is tested as well, and a match does not stop the descent,
// so nested elements of the same name are all visited.
void collect_elements_nxml_doc(ptr_array* list, uint32_t* count, const char* name, nxml_doc* doc,
                               attr_node* start) {
  if (!list || !count || !name || !start) return;
  ptr_stack* stack = new_ptr_stack(64);
  if (!stack) return;
  push_ptr_stack(stack, start);
  while (stack->count) {
    attr_node* e = (attr_node*)pop_ptr_stack(stack);
    // The count rises only when the entry was stored, so it never covers a slot that failed.
    if (strcmp(e->name->buf, name) == 0 && put_entry(list, *count, e)) (*count)++;
    for (uint32_t i = 0; i < e->child_count; i++) {
      attr_node* c = (attr_node*)get_ptr_array(e->children, i);
      if (c && !is_text(c)) push_ptr_stack(stack, c);
    }
  }
  free_stack(stack);
}

// Appends the descendants of node, but not node itself, after the entries already in list, and
// returns the new total.
uint32_t collect_all_elements_nxml_doc(ptr_array* list, uint32_t* count, attr_node* node, nxml_doc* doc) {
  if (!list || !count) return count ? *count : 0;
  if (!node) return *count;
  ptr_stack* stack = new_ptr_stack(64);
  if (!stack) return *count;
  // Each stack entry is a child to append; an element's children are pushed
  // after it is appended, so they follow it before its next sibling.
  for (uint32_t i = 0; i < node->child_count; i++) push_ptr_stack(stack, get_ptr_array(node->children, i));
  while (stack->count) {
    attr_node* c = (attr_node*)pop_ptr_stack(stack);
    // A null here is an empty slot, not a text child, and must not add an entry.
    if (!c) continue;
    bool text = is_text(c);
    // A text child is recorded as a null entry, which keeps its place in the order. For the
    // content x<a>y</a><b/> the list gains null, a, null, b. Readers of the list must expect these
    // nulls.
    if (put_entry(list, *count, text ? nullptr : c)) (*count)++;
    if (text) continue;
    for (uint32_t i = 0; i < c->child_count; i++) push_ptr_stack(stack, get_ptr_array(c->children, i));
  }
  free_stack(stack);
  return *count;
}
