// Helpers shared by the XML reader, its path queries, flattening and events.
#pragma once
#include <stdint.h>

#include "containers/attr_tree/attr_tree.h"
#include "parsekit/xml/nxml.h"
#include "base/array/ptr_array.h"
#include "base/array/ptr_array_ops.h"

struct qlex_run_context;
struct qy_action_binding;

namespace nxml_detail {

constexpr uint32_t ABSENT = 100000000;

inline uint32_t kind_of(const attr_node* n) { return get_kind_node_attr_tree((attr_node*)n); }
inline bool is_text_kind(uint32_t kind) { return kind == NXML_CHARDATA || kind == NXML_REFERENCE || kind == NXML_CDATA; }
inline bool is_text(const attr_node* n) { return is_text_kind(kind_of(n)); }

// Child index of node in document order (the store keeps them reversed).
inline attr_node* child_in_order(const attr_node* n, uint32_t index) {
  if (!n || index >= n->child_count) return nullptr;
  return (attr_node*)get_ptr_array(n->children, n->child_count - 1 - index);
}

// Stores p (null as well) at index; false when the array cannot grow.
inline bool put_entry(ptr_array* a, uint32_t index, void* p) {
  if (index >= a->size && !reserve_ptr_array(a, index >= a->size * 2 ? index + 1 : a->size * 2)) return false;
  a->items[index] = p;
  return true;
}

// The bytes of a text node (the empty text for a node without them).
const char* text_of(const attr_node* n);

// A decimal floating-point number in the C locale (strtod's rules).
double parse_c_double(const char* text, char** end);

// The run context of a parser context's qy_context.
qlex_run_context* run_context_of(qy_context* ctx);

// Binds each name of a null-terminated table to its action; 1, or 0 when the
// grammar has no tables.
struct named_action {
  const char* name;
  void* (*fn)(void* user, ptr_array* values);
};
uint32_t bind_actions(qy* grammar, const named_action* table);

// The lexer of a grammar build: *cached when set, else a new one from build,
// kept in *cached (with a reference) when cached is not null. Null when it
// does not build.
qlex* lexer_for_build(qlex** cached, qlex* (*build)(qy_context*), qy_context* ctx);

// The grammar text over lexer, its actions bound (count 0). Null when it does
// not build; a lexer nothing else holds is released then.
qy* build_bound_grammar(qlex* lexer, const char* text, const named_action* actions, qy_context* ctx);

// The XML lexer and the tree or event grammar of a parse: the cached ones,
// building (and caching) what the cache lacks; without a cache both are built
// for the call and *temporary is set (the caller frees the grammar, which
// holds the lexer). Null when nothing could be built.
qy* grammar_for_parse(qy_context* ctx, bool events, bool* temporary);

// Releases a grammar of a parse made for the call only.
void free_temporary_grammar(qy* grammar);

}  // namespace nxml_detail

// Loads the XML file at path into text for a parse: 1, or 0 after reporting
// "%s: cannot open file" or "%s: empty file, no XML document" (code 0) with
// the path (no memory is reported by the memory layer).
uint32_t load_xml_file_nxml(d_string* text, const char* path);
