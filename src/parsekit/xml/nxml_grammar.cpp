// The XML lexer, the tree grammar and its actions, the process-wide cache and
// the tree parse.
#include <string.h>

#include "containers/attr_tree/attr_tree.h"
#include "parsekit/xml/nxml.h"
#include "parsekit/xml/nxml_internal.h"
#include "parsekit/repository/qlex_text.h"
#include "parsekit/repository/qy_text.h"
#include "parsekit/regex/qreg.h"
#include "parsekit/lexer/qlex.h"
#include "parsekit/lr_parser/qy.h"
#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/load/load.h"

using namespace nxml_detail;

namespace {

// The XML lexer table. Rows of a state are tried longest match first; a
// zero-length match is accepted away from the first byte, which state 54
// uses to return to content when no white space follows an end tag.
const char* const LEXER_TABLE = R"TABLE([0,"<","OT",37]
[0,"<?","__ignore",4]
[0,"<!DOCTYPE","__ignore",28]
[0,"<?xml","__ignore",6]
[0,"<!--","__ignore",1]
[0,/\s+/,"__ignore",0]
[0,/\xef\xbb\xbf/,"__ignore",0]
[1,"-","__ignore",2]
[1,/[^-]+/,"__ignore",1]
[2,"-","__ignore",3]
[2,/[^-]/,"__ignore",1]
[3,">","__ignore",0]
[3,/[^>]/,"__ignore",1]
[4,"?","__ignore",5]
[4,/[^?]+/,"__ignore",4]
[5,">","__ignore",0]
[5,"?","__ignore",5]
[5,/[^?>]/,"__ignore",4]
[6,"version","VERSION",7]
[6,"?>","__ignore",24]
[6,/\s+/,"__ignore",6]
[7,"=","__ignore",8]
[7,/\s+/,"__ignore",7]
[8,"'","__ignore",9]
[8,"\"","__ignore",10]
[8,/\s+/,"__ignore",8]
[9,"'","__ignore",11]
[9,/[^\']+/,"VERS",9]
[10,"\"","__ignore",11]
[10,/[^\"]+/,"VERS",10]
[11,"encoding","ENCODING",12]
[11,"?>","__ignore",24]
[11,/\s+/,"__ignore",11]
[12,"=","__ignore",13]
[12,/\s+/,"__ignore",12]
[13,"'","__ignore",14]
[13,"\"","__ignore",15]
[13,/\s+/,"__ignore",13]
[14,"'","__ignore",16]
[14,/[^\']+/,"ENC",14]
[15,"\"","__ignore",16]
[15,/[^\"]+/,"ENC",15]
[16,"standalone","STANDALONE",17]
[16,"?>","__ignore",24]
[16,/\s+/,"__ignore",16]
[17,"=","__ignore",18]
[17,/\s+/,"__ignore",17]
[18,"'","__ignore",19]
[18,"\"","__ignore",21]
[19,"yes","STAND",20]
[19,"no","STAND",20]
[20,"'","__ignore",23]
[21,"yes","STAND",22]
[21,"no","STAND",22]
[22,"\"","__ignore",23]
[23,"?>","__ignore",24]
[23,/\s+/,"__ignore",23]
[24,"<!--","__ignore",25]
[24,"<!DOCTYPE","__ignore",28]
[24,"<?","__ignore",32]
[24,"<","OT",37]
[24,/\s+/,"__ignore",24]
[25,"-","__ignore",26]
[25,/[^-]+/,"__ignore",25]
[26,"-","__ignore",27]
[26,/[^-]/,"__ignore",25]
[27,">","__ignore",24]
[27,/[^>]/,"__ignore",25]
[28,"[","__ignore",29]
[28,/[^>\[]+/,"__ignore",28]
[29,"]","__ignore",30]
[29,/[^\]]+/,"__ignore",29]
[30,">","__ignore",31]
[30,/[^>]+/,"__ignore",30]
[28,">","__ignore",31]
[31,"<!--","__ignore",34]
[31,"<?","__ignore",32]
[31,"<","OT",37]
[31,/\s+/,"__ignore",31]
[32,"?","__ignore",33]
[32,/[^?]+/,"__ignore",32]
[33,">","__ignore",24]
[33,"?","__ignore",33]
[33,/[^?>]/,"__ignore",32]
[34,"-","__ignore",35]
[34,/[^-]+/,"__ignore",34]
[35,"-","__ignore",36]
[35,/[^-]/,"__ignore",34]
[36,">","__ignore",31]
[36,/[^>]/,"__ignore",34]
[37,/[a-zA-Z0-9.\-_:;\\,+()]+/,"NAME",38]
[38,">","CT",43]
[38,"/>","ECT",54]
[38,/\s+/,"__ignore",38]
[38,/[a-zA-Z0-9.\-_:;\\,+()]+/,"AT_NAME",39]
[39,"=","__ignore",40]
[39,/\s+/,"__ignore",39]
[40,"\"","__ignore",41]
[40,"'","__ignore",55]
[40,/\s+/,"__ignore",40]
[41,"\"","__ignore",38]
[41,/[^"]+/,"VALUE",42]
[42,"\"","__ignore",38]
[43,"<","OT",37]
[43,"<!--","__ignore",44]
[43,"<?","__ignore",47]
[43,"<![CDATA[","__ignore",49]
[43,"</","OET",52]
[43,/[^<]+/,"CHARDATA",43]
[43,/&#[0-9a-fA-F]+;/,"REFERENCE",43]
[44,"-","__ignore",45]
[44,/[^-]+/,"__ignore",44]
[45,"-","__ignore",46]
[45,/[^-]/,"__ignore",44]
[46,">","__ignore",54]
[46,/[^>]/,"__ignore",44]
[47,"?","__ignore",48]
[47,/[^?]+/,"__ignore",47]
[48,"?","__ignore",48]
[48,">","__ignore",43]
[48,/[^?>]/,"__ignore",47]
[49,"]","__ignore",50]
[49,/[^\]]+/,"CDATA",49]
[50,"]","__ignore",51]
[50,/[^\]]/,"ONE_BRACKET_PLUS",49]
[51,">","__ignore",43]
[51,"]","ONE_BRACKET",51]
[51,/[^>\]]/,"TWO_BRACKETS_PLUS",49]
[52,/[a-zA-Z0-9.\-_:;\\,+()]+/,"NAME",53]
[53,">","CT",54]
[53,/\s+/,"__ignore",53]
[54,/\s*/,"__ignore",43]
[55,"'","__ignore",38]
[55,/[^\']+/,"VALUE",56]
[56,"'","__ignore",38]
)TABLE";

// The tree grammar; the event grammar differs only in rule 2's action.
const char* const TREE_GRAMMAR =
    "#ROOT ::= xml_doc\n"
    "xml_doc ::= element {add_top_element_to_tree_o}\n"
    "xml_doc ::= prolog element {add_top_element_to_tree_with_prolog_o}\n"
    "prolog ::= version\n"
    "prolog ::= version encoding\n"
    "prolog ::= version standalone\n"
    "prolog ::= version encoding standalone\n"
    "version ::= VERSION VERS {add_version_to_tree_o}\n"
    "encoding ::= ENCODING ENC {add_encoding_to_tree_o}\n"
    "standalone ::= STANDALONE STAND {add_standalone_to_tree_o}\n"
    "element ::= empty_elt\n"
    "element ::= s_tag e_tag {close_elt_without_content_o}\n"
    "element ::= s_tag content e_tag {close_elt_with_content_o}\n"
    "empty_elt ::= OT NAME ECT {create_empty_elt_o}\n"
    "empty_elt ::= OT NAME at_list ECT {create_empty_elt_o}\n"
    "s_tag ::= OT NAME CT {create_start_tag_o}\n"
    "s_tag ::= OT NAME at_list CT {create_start_tag_o}\n"
    "e_tag ::= OET NAME CT {create_end_tag_o}\n"
    "at_list ::= attr\n"
    "at_list ::= attr at_list\n"
    "attr ::= AT_NAME {create_at_name_o}\n"
    "attr ::= AT_NAME VALUE {create_at_name_value_pair_o}\n"
    "content ::= CHARDATA {make_single_chardata_content_list_o}\n"
    "content ::= CHARDATA content_list {prepend_chardata_to_content_list_o}\n"
    "content ::= content_list\n"
    "content_list ::= content_list_elt {make_content_elt_into_list_o}\n"
    "content_list ::= content_list_elt content_list {prepend_elt_to_content_list_o}\n"
    "content_list_elt ::= m_content\n"
    "content_list_elt ::= CHARDATA {make_chardata_content_list_elt_o}\n"
    "m_content ::= element\n"
    "m_content ::= REFERENCE {make_single_ref_content_list_o}\n"
    "m_content ::= cdata_list\n"
    "cdata_list ::= cdata\n"
    "cdata_list ::= cdata cdata_list {prepend_to_cdata_list_o}\n"
    "cdata ::= CDATA {make_cdata_cdata_list_o}\n"
    "cdata ::= ONE_BRACKET {make_one_bracket_cdata_list_o}\n"
    "cdata ::= ONE_BRACKET_PLUS {make_one_bracket_plus_cdata_list_o}\n"
    "cdata ::= TWO_BRACKETS_PLUS {make_two_brackets_plus_cdata_list_o}\n";

// The process-wide start count and cache.
uint32_t start_count = 0;
// Set by the first init_nxml and null again after the last release_nxml. While it is null, each
// build makes its own lexer and each parse its own grammar, freed after the parse. Nothing here
// locks it, so a start or release must not run at the same time as a parse.
nxml_parsers* cache = nullptr;

inline void* value_at(ptr_array* values, uint32_t i) { return get_ptr_array(values, i); }
inline qlex_token* token_at(ptr_array* values, uint32_t i) { return (qlex_token*)get_ptr_array(values, i); }
inline attr_node* node_at(ptr_array* values, uint32_t i) { return (attr_node*)get_ptr_array(values, i); }
// A missing token reads as an empty string, so the actions can pass the result on without testing
// for null. The pointer is the token's own buffer, not a copy.
inline const char* token_text(ptr_array* values, uint32_t i) {
  qlex_token* t = token_at(values, i);
  return t ? t->text->buf : "";
}

// ---- building the tree

attr_node* new_element(nxml_doc* doc, const char* name) {
  attr_node* n = new_node_attr_tree(doc->tree);
  if (!n) return nullptr;
  // The containers that collect content are made with an empty name and skip the rename; named
  // elements are renamed through the tree by node id.
  if (name && *name) rename_node_attr_tree(n->id, name, doc->tree);
  set_kind_node_attr_tree(n, NXML_ELEMENT);
  return n;
}

// Makes a leaf for text, reference or CDATA: the kind tells them apart, the node's value holds the
// byte position in the source, and the text itself is the pair stored under NXML_TEXT_KEY.
attr_node* new_text(nxml_doc* doc, uint32_t kind, const char* text, uint32_t position) {
  attr_node* n = new_node_attr_tree(doc->tree);
  if (!n) return nullptr;
  set_kind_node_attr_tree(n, kind);
  set_value_node_attr_tree(n, position);
  set_string_pair_attr_tree(n, NXML_TEXT_KEY, text);
  return n;
}

// Links the child and records the parent by id, not by pointer. A null on either side is ignored,
// so a node that could not be allocated is left out of the tree instead of stopping the action.
void append_child(attr_node* parent, attr_node* child) {
  if (!parent || !child) return;
  append_child_node_attr_tree(parent, child);
  child->parent = parent->id;
}

// Cuts s to limit bytes (0: no limit).
void cut_to_limit(d_string* s, uint32_t limit) {
  // Equal length counts as fitting: with limit 4, "abcd" stays whole and "abcde" becomes "abcd".
  // The terminator and the stored length change together, because callers read the buffer as a C
  // string and also append to it by length.
  if (!limit || s->len <= limit) return;
  s->buf[limit] = 0;
  set_len_d_string(s, limit);
}

// A CDATA node with lead ("", "]" or "]]") and the token's text, cut to the
// parser context's limit; it starts where its brackets do.
attr_node* new_cdata(nxml_doc* doc, const char* lead, qlex_token* t) {
  if (!t) return nullptr;
  nxml_parser* p = doc->parser;
  d_string* s = p->scratch1;
  set_d_string(s, lead);
  // The brackets go in first, so they count towards the limit: with a limit of 3, lead "]]" and
  // token "x" just fit.
  append_n_d_string(s, t->text->buf, t->length);
  cut_to_limit(s, p->cdata_limit);
  uint32_t back = (uint32_t)strlen(lead);
  // The lexer drops the brackets before it knows they belong to the text, so the token starts
  // after them. For "]x" with x at byte 20 the node gets position 19. The test keeps the unsigned
  // subtraction from wrapping below 0.
  return new_text(doc, NXML_CDATA, s->buf, t->start >= back ? t->start - back : 0);
}

// Shared by both xml_doc rules and run last, when the whole element is assembled. Node 0 is the
// tree's root and the top element becomes its child. The null result is no failure sign: the
// document is reached through the user context, not through a grammar value.
void* add_top_element(nxml_doc* doc, attr_node* element) {
  attr_node* root = get_node_attr_tree(0, doc->tree);
  if (!root || !element) return nullptr;
  append_child(root, element);
  // Has to follow the append, since it starts from the root and reaches the document's nodes
  // through it. The emptied content containers are not linked below the root.
  mark_subtree_attr_tree(doc->tree, root);
  return nullptr;
}

// 1 when the start tag's name equals the end tag's; else the parse is stopped
// with the mismatch as its error.
bool tags_agree(nxml_doc* doc, attr_node* start, qlex_token* end) {
  // A missing node or token compares as an empty name. A start tag whose node could not be
  // allocated therefore disagrees with its named end tag and stops the parse. The comparison is by
  // byte, so case matters.
  const char* a = start ? start->name->buf : "";
  const char* b = end ? end->text->buf : "";
  if (strcmp(a, b) == 0) return true;
  // The message is built in scratch2, apart from scratch1, which the CDATA actions use for
  // assembling text.
  d_string* m = doc->parser->scratch2;
  set_printf_d_string(m, "Start tag %s doesn't match end tag %s.\n", a, b);
  abort_parse_qy(m->buf);
  return false;
}

// The count is of strings, not of attributes: name k lands at 2k and its value at 2k + 1, so two
// attributes leave it at 4. The pairs wait in the parser context until the tag's own rule reduces.
void push_attribute(nxml_parser* p, const char* name, const char* value) {
  set_d_strings(p->attributes, p->attribute_count++, name);
  set_d_strings(p->attributes, p->attribute_count++, value);
}

// ---- the tree grammar's actions (user context: the document)

#define DOC ((nxml_doc*)user)

void* add_top_element_to_tree_o(void* user, ptr_array* v) { return add_top_element(DOC, node_at(v, 0)); }
// The prolog's value comes first here, so the element is at index 1. The prolog's own actions have
// already written its strings to the document.
void* add_top_element_to_tree_with_prolog_o(void* user, ptr_array* v) { return add_top_element(DOC, node_at(v, 1)); }

// Index 0 is the keyword token and index 1 the quoted text; the encoding and standalone actions
// read their values the same way. Nothing is passed up through the grammar, as the string goes
// straight into the document.
void* add_version_to_tree_o(void* user, ptr_array* v) {
  set_d_string(DOC->version, token_text(v, 1));
  return nullptr;
}

void* add_encoding_to_tree_o(void* user, ptr_array* v) {
  set_d_string(DOC->encoding, token_text(v, 1));
  return nullptr;
}

// The lexer table lets just "yes" or "no" through as this token, so the document's field holds one
// of them, or stays empty when the declaration does not give it.
void* add_standalone_to_tree_o(void* user, ptr_array* v) {
  set_d_string(DOC->standalone, token_text(v, 1));
  return nullptr;
}

// Handles an empty value such as a="": the lexer goes from the opening quote straight to the
// closing one and produces no VALUE token, so the grammar sees the name alone. The empty string
// keeps names and values in step.
void* create_at_name_o(void* user, ptr_array* v) {
  push_attribute(DOC->parser, token_text(v, 0), "");
  return nullptr;
}

void* create_at_name_value_pair_o(void* user, ptr_array* v) {
  push_attribute(DOC->parser, token_text(v, 0), token_text(v, 1));
  return nullptr;
}

// create_start_tag_o and create_empty_elt_o: the element with the attributes
// read, in order; a repeated name keeps its last value.
void* create_element_o(void* user, ptr_array* v) {
  // The attributes are taken from the parser context, not from the rule's values, which is why one
  // function serves the rules with and without an at_list. Index 1 is the NAME after the opening
  // token.
  nxml_parser* p = DOC->parser;
  attr_node* n = new_element(DOC, token_text(v, 1));
  if (n) {
    // Steps through whole pairs: for x="1" y="2" the count is 4 and i takes 0 and 2.
    for (uint32_t i = 0; i + 1 < p->attribute_count; i += 2)
      set_attribute_attr_tree(n, get_d_strings(nullptr, p->attributes, i), get_d_strings(nullptr, p->attributes, i + 1));
  }
  // Done even when no node was made. Otherwise these pairs would be given to the next tag, which
  // adds its own behind them.
  clear_d_strings(p->attributes);
  p->attribute_count = 0;
  return n;
}

// Passes the NAME token up as the value of e_tag, so the closing actions can compare it with the
// start tag's node.
void* create_end_tag_o(void*, ptr_array* v) { return value_at(v, 1); }

void* close_elt_without_content_o(void* user, ptr_array* v) {
  attr_node* start = node_at(v, 0);
  // The result is not needed: on a mismatch the check has already stopped the parse, and the start
  // node is returned either way.
  tags_agree(DOC, start, token_at(v, 1));
  return start;
}

// The element is the start tag's node with the content's children: the
// content node (a container while the content is read) stays outside the
// tree, which spares copying the attributes.
void* close_elt_with_content_o(void* user, ptr_array* v) {
  attr_node* start = node_at(v, 0);
  attr_node* content = node_at(v, 1);
  // The tag check comes first so that a mismatch is reported even when a node is missing. On any
  // of these failures the children stay with the container.
  if (!tags_agree(DOC, start, token_at(v, 2)) || !start || !content) return content;
  // The two child arrays are exchanged, not copied, so each node still has exactly one array of
  // its own. The container ends up with the start tag's array and a count of 0.
  ptr_array* children = start->children;
  start->children = content->children;
  start->child_count = content->child_count;
  content->children = children;
  content->child_count = 0;
  // The children still carry the container's id as their parent from append_child, so each must be
  // pointed at the real element.
  for (uint32_t i = 0; i < start->child_count; i++) {
    attr_node* c = (attr_node*)get_ptr_array(start->children, i);
    if (c) c->parent = start->id;
  }
  return start;
}

// Used when text is the element's whole content, as in <a>x</a>. It still makes a container,
// because close_elt_with_content_o expects one to take the children from.
void* make_single_chardata_content_list_o(void* user, ptr_array* v) {
  qlex_token* t = token_at(v, 0);
  attr_node* list = new_element(DOC, "");
  if (list && t) append_child(list, new_text(DOC, NXML_CHARDATA, t->text->buf, t->start));
  return list;
}

// The list already holds what follows this text. For <a>x<b/>y</a> the content rules reduce from
// the right, so append_child receives y, then b, then x: the reverse of document order. Code that
// depends on sibling order must allow for this.
void* prepend_chardata_to_content_list_o(void* user, ptr_array* v) {
  qlex_token* t = token_at(v, 0);
  attr_node* list = node_at(v, 1);
  if (list && t) append_child(list, new_text(DOC, NXML_CHARDATA, t->text->buf, t->start));
  return list;
}

// Runs for the last item of the content, since the list rule is right-recursive. It makes the one
// container that the earlier items are then added to.
void* make_content_elt_into_list_o(void* user, ptr_array* v) {
  attr_node* list = new_element(DOC, "");
  append_child(list, node_at(v, 0));
  return list;
}

void* prepend_elt_to_content_list_o(void*, ptr_array* v) {
  attr_node* list = node_at(v, 1);
  append_child(list, node_at(v, 0));
  return list;
}

// Returns a bare node without a container; the content_list rule that takes it does the linking.
// Text in the leading position goes through the chardata list actions instead.
void* make_chardata_content_list_elt_o(void* user, ptr_array* v) {
  qlex_token* t = token_at(v, 0);
  return t ? new_text(DOC, NXML_CHARDATA, t->text->buf, t->start) : nullptr;
}

// The reference is stored as written, for example "&#65;", under its own kind, so a reader of the
// tree can tell it from plain text and decode it.
void* make_single_ref_content_list_o(void* user, ptr_array* v) {
  qlex_token* t = token_at(v, 0);
  return t ? new_text(DOC, NXML_REFERENCE, t->text->buf, t->start) : nullptr;
}

void* make_cdata_cdata_list_o(void* user, ptr_array* v) { return new_cdata(DOC, "", token_at(v, 0)); }

// A third "]" after "]]": the bracket it stands for is the first of the
// three, so its text starts two bytes before the token (as the text of a
// "]]" followed by another byte does).
void* make_one_bracket_cdata_list_o(void* user, ptr_array* v) {
  attr_node* n = new_cdata(DOC, "", token_at(v, 0));
  // With "]]]" starting at byte 30 the token is the third bracket, at 32, and the node gets 30.
  // The guard keeps the unsigned value from wrapping.
  if (n) n->value = n->value >= 2 ? n->value - 2 : 0;
  return n;
}
// For "a]b" the pieces are "a" and "b" with its bracket put back, which join to "a]b". Without the
// lead the bracket would be lost, because the lexer ignored it.
void* make_one_bracket_plus_cdata_list_o(void* user, ptr_array* v) { return new_cdata(DOC, "]", token_at(v, 0)); }
void* make_two_brackets_plus_cdata_list_o(void* user, ptr_array* v) { return new_cdata(DOC, "]]", token_at(v, 0)); }

// The pieces of one CDATA section reduce last to first: A is the earlier
// piece, B the rest, already assembled. A takes its own text (cut to the
// limit) followed by B's, at once, so nothing is left pending for a later
// section to pick up; only A enters the tree.
void* prepend_to_cdata_list_o(void* user, ptr_array* v) {
  attr_node* a = node_at(v, 0);
  attr_node* b = node_at(v, 1);
  if (!a || !b) return a;
  nxml_parser* p = DOC->parser;
  set_d_string(p->scratch1, text_of(a));
  // The limit applies to each piece, not to the joined text. With limit 4, "abcdef]gh" gives the
  // pieces "abcd", "]g" and "h": first "]g" and "h" join to "]gh", then the result is "abcd]gh", 7
  // bytes long.
  cut_to_limit(p->scratch1, p->cdata_limit);
  append_d_string(p->scratch1, text_of(b));
  // A keeps its own position, so the joined node starts where the earliest piece did. B's node is
  // left unattached.
  set_string_pair_attr_tree(a, NXML_TEXT_KEY, p->scratch1->buf);
  return a;
}

#undef DOC

// Each name in braces in the grammar text needs an entry here. The start tag and empty element
// names share one function, and the null entry at the end is what stops the loop in bind_actions.
const named_action TREE_ACTIONS[] = {
    {"add_top_element_to_tree_o", add_top_element_to_tree_o},
    {"add_top_element_to_tree_with_prolog_o", add_top_element_to_tree_with_prolog_o},
    {"add_version_to_tree_o", add_version_to_tree_o},
    {"add_encoding_to_tree_o", add_encoding_to_tree_o},
    {"add_standalone_to_tree_o", add_standalone_to_tree_o},
    {"create_at_name_o", create_at_name_o},
    {"create_at_name_value_pair_o", create_at_name_value_pair_o},
    {"create_start_tag_o", create_element_o},
    {"create_empty_elt_o", create_element_o},
    {"create_end_tag_o", create_end_tag_o},
    {"close_elt_without_content_o", close_elt_without_content_o},
    {"close_elt_with_content_o", close_elt_with_content_o},
    {"make_single_chardata_content_list_o", make_single_chardata_content_list_o},
    {"prepend_chardata_to_content_list_o", prepend_chardata_to_content_list_o},
    {"make_content_elt_into_list_o", make_content_elt_into_list_o},
    {"prepend_elt_to_content_list_o", prepend_elt_to_content_list_o},
    {"make_chardata_content_list_elt_o", make_chardata_content_list_elt_o},
    {"make_single_ref_content_list_o", make_single_ref_content_list_o},
    {"make_cdata_cdata_list_o", make_cdata_cdata_list_o},
    {"make_one_bracket_cdata_list_o", make_one_bracket_cdata_list_o},
    {"make_one_bracket_plus_cdata_list_o", make_one_bracket_plus_cdata_list_o},
    {"make_two_brackets_plus_cdata_list_o", make_two_brackets_plus_cdata_list_o},
    {"prepend_to_cdata_list_o", prepend_to_cdata_list_o},
    {nullptr, nullptr},
};

// The grammar text over the XML lexer of a build, its actions bound.
qy* build_grammar(qy_context* ctx, const char* text, const named_action* actions) {
  // Hands over the address of the cache's lexer slot, so the first build fills it and later
  // grammars share that lexer. Without a cache the lexer belongs to this grammar alone.
  qlex* lexer = lexer_for_build(cache ? &cache->lexer : nullptr, build_lexer_nxml, ctx);
  return build_bound_grammar(lexer, text, actions, ctx);
}

}  // namespace

namespace nxml_detail {

// The event grammar's text and actions live with the event parse.
extern const named_action EVENT_ACTIONS[];

qlex* lexer_for_build(qlex** cached, qlex* (*build)(qy_context*), qy_context* ctx) {
  // A lexer already in the slot is returned with its count unchanged; the reference counted below
  // is the cache's own, taken once when the slot is filled. A failed build leaves the slot empty,
  // so the next call tries again.
  if (cached && *cached) return *cached;
  qlex* lexer = build(ctx);
  if (lexer && cached) {
    *cached = lexer;
    lexer->refcount++;
  }
  return lexer;
}

qy* build_bound_grammar(qlex* lexer, const char* text, const named_action* actions, qy_context* ctx) {
  if (!lexer || !text) return nullptr;
  qy* g = build_from_str_qy(text, lexer, ctx);
  if (!g || !bind_actions(g, actions)) {
    // A grammar that was built is freed as a whole, lexer reference included. With no grammar, the
    // lexer is freed here just when its count is 0; a cached one has a count of at least 1 and
    // must survive.
    if (g) free_qy(g, 0);
    else if (lexer->refcount == 0) free_qlex(lexer, 0);
    return nullptr;
  }
  return g;
}

// Returns 0 only for a grammar without tables. The result of each mapping is ignored, so a name
// that does not match the grammar text goes unreported here.
uint32_t bind_actions(qy* grammar, const named_action* table) {
  if (!grammar || !grammar->tables) return 0;
  for (const named_action* a = table; a->name; a++) map_callback_to_name_qy_lri(grammar->tables, a->name, a->fn);
  return 1;
}

// The caller must pass the grammar to free_temporary_grammar when temporary comes back true, and
// must not free it otherwise. The result can be null when a build fails, whatever the flag says.
qy* grammar_for_parse(qy_context* ctx, bool events, bool* temporary) {
  *temporary = cache == nullptr;
  if (cache) {
    qy* g = events ? cache->events : cache->tree;
    if (g) return g;
    g = events ? build_event_parser_nxml(ctx) : build_tree_parser_nxml(ctx);
    // The tree grammar's constructor keeps it in the cache itself.
    if (g && events && cache) {
      // The event constructor does not touch the cache's grammar slots, so its result is stored
      // and counted here. Doing the same for the tree grammar would count the cache's reference
      // twice.
      cache->events = g;
      g->refcount++;
    }
    return g;
  }
  return events ? build_event_parser_nxml(ctx) : build_tree_parser_nxml(ctx);
}

void free_temporary_grammar(qy* grammar) {
  // The grammar's tables hold the only reference on the lexer made with it.
  free_qy(grammar, 0);
}

}  // namespace nxml_detail

// ---- constructors

qlex* build_lexer_nxml(qy_context* ctx) { return build_from_str_qlex(LEXER_TABLE, ctx); }

qy* build_tree_parser_nxml(qy_context* ctx) {
  qy* g = build_grammar(ctx, TREE_GRAMMAR, TREE_ACTIONS);
  if (g && cache) {
    // A direct call while a cache exists replaces the cached tree grammar. The cache gives up its
    // reference on the old one before taking one on the new.
    if (cache->tree) free_qy(cache->tree, 0);
    cache->tree = g;
    g->refcount++;
  }
  return g;
}

qy* build_event_parser_nxml(qy_context* ctx) {
  // Rule 2 names the action of rule 1: the event grammar has no prolog step.
  static const char* const from = "{add_top_element_to_tree_with_prolog_o}";
  // Cuts the tree grammar around the one place where this action is named. The search string must
  // match TREE_GRAMMAR exactly: if the action is renamed there, it has to be renamed here too,
  // since the result is used without a null test.
  const char* at = strstr(TREE_GRAMMAR, from);
  d_string* text = new_d_string(strlen(TREE_GRAMMAR) + 1);
  if (!text) return nullptr;
  append_n_d_string(text, TREE_GRAMMAR, (uint64_t)(at - TREE_GRAMMAR));
  append_d_string(text, "{add_top_element_to_tree_o}");
  append_d_string(text, at + strlen(from));
  // The changed rule still accepts a prolog before the element; just the action it names differs.
  // EVENT_ACTIONS then binds the same action names to the event versions.
  qy* g = build_grammar(ctx, text->buf, EVENT_ACTIONS);
  free_d_string(text);
  return g;
}

// ---- the layer

nxml_parsers* new_nxml_parsers(void) { return (nxml_parsers*)alloc_zeroed_mem(sizeof(nxml_parsers)); }

void release_nxml_parsers(nxml_parsers* p, int32_t owner) {
  // A wrong owner leaves everything as it is. A new record is zeroed, so its owner is 0 and its
  // count 0, and a single release with owner 0 frees it.
  if (!p || p->owner != owner) return;
  if (p->refcount > 1) {
    p->refcount--;
    return;
  }
  // The grammars go before the lexer because their tables hold references on it; the last call
  // gives up the cache's own.
  free_qy(p->tree, 0);
  free_qy(p->events, 0);
  free_qlex(p->lexer, 0);
  free_mem(p);
}

uint32_t init_nxml(void) {
  if (start_count == 0 && !cache) {
    qy_context* ctx = new_qy_context();
    // The cache must be in place before the builds, since the constructors look it up: the tree
    // build stores its lexer and grammar there, and the event build then reuses that lexer.
    cache = new_nxml_parsers();
    if (cache && ctx) {
      build_tree_parser_nxml(ctx);
      if (!cache->events) {
        qy* events = build_event_parser_nxml(ctx);
        if (events) {
          cache->events = events;
          events->refcount++;
        }
      }
    }
    free_qy_context(ctx, 0);
  }
  // Counted even when a build failed, so each start is matched by one release. A grammar missing
  // from the cache is built by the first parse that needs it.
  start_count++;
  return 1;
}

uint32_t release_nxml(void) {
  if (start_count == 0) return 0;
  // After two starts the first release takes the count from 2 to 1 and keeps the cache; the second
  // reaches 0 and frees it. A release without a start returns 0 and changes nothing.
  if (--start_count == 0) {
    release_nxml_parsers(cache, 0);
    cache = nullptr;
  }
  return 1;
}

// Borrowed: null before the first start, and no longer valid after the last release.
nxml_parsers* get_nxml_parsers(void) { return cache; }

// ---- parsing

uint32_t parse_str_nxml_doc(nxml_doc* doc, const char* text, nxml_parser* parser) {
  if (!doc || !parser) return 0;
  bool temporary = false;
  qy* grammar = grammar_for_parse(parser->context, false, &temporary);
  // The earlier parse's parser context is not reset here: it is not owned
  // and may be gone.
  reset_attr_tree(doc->tree);
  // The declaration's actions run just for the parts that are present, so without clearing, a
  // document with no declaration would keep the strings of the earlier parse.
  clear_d_string(doc->version);
  clear_d_string(doc->encoding);
  clear_d_string(doc->standalone);
  // Must be set before the parse, as the actions reach the attribute list, scratch strings and
  // CDATA limit through it. The document only borrows the parser.
  doc->parser = parser;
  reset_nxml_parser(parser);
  // Tested after the resets, so a document whose grammar could not be built is left empty and does
  // not show its old content.
  if (!grammar) return 0;
  // The document goes in as the user context, which is what each tree action receives as its first
  // argument. Null text is parsed as an empty string.
  uint32_t ok = parse_str_qy(doc, text ? text : "", grammar, run_context_of(parser->context));
  if (temporary) free_temporary_grammar(grammar);
  return ok;
}

uint32_t parse_file_nxml_doc(nxml_doc* doc, const char* path, nxml_parser* parser) {
  if (!doc || !path || !parser) return 0;
  d_string* text = new_d_string(100);
  if (!text) return 0;
  // When the file cannot be loaded, the document is not reset and keeps its earlier content,
  // unlike after a rejected text. The text is passed without a length, so a zero byte in the file
  // ends it.
  uint32_t ok = load_xml_file_nxml(text, path) ? parse_str_nxml_doc(doc, text->buf, parser) : 0;
  free_d_string(text);
  return ok;
}
