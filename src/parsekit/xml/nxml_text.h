// Flattening a parsed nxml_doc, or the elements of one name in it, or the
// elements a path query selected, into one analysis text with a byte map
// (entry k: the XML input offset of byte k of the text) and, when a tokenizer
// is given, the XML start and end offsets of every token (token t at 2t and
// 2t + 1 of the pairs).
//
// The arguments shared by the family, in order: out (or null: only token
// pairs are made); the document; name (an element name or "all"); an
// attribute name and value filtering the taken elements (used when both are
// given); the token count (read and advanced, never reset); the token pairs;
// the byte count (set from 0); the byte map (or null); the tokenizer (or
// null); the marked element names (or null), whose elements are framed by
// "<name>" and "</name>" markers; the whole-document flag; then the prefix
// and suffix the variant takes.
//
// The outputs are the caller's and are reused: their existing entries are set
// to 0 and they only grow. Nothing is reported; walks use an explicit stack,
// so deep documents are safe on small thread stacks.
#pragma once
#include <stdint.h>

struct attr_node;
struct d_string;
struct hash_string;
struct int_array;
struct nxml_doc;
struct nxml_xpath;
struct tokenizer_o;

// 1 when something was written, else 0; 0 at once (outputs untouched) when
// the marked names hold name.
uint32_t get_text_plain_nxml_doc(d_string* out, nxml_doc* doc, const char* name, const char* attribute,
                                 const char* value, uint32_t* token_count, int_array* pairs, uint32_t* byte_count,
                                 int_array* map, tokenizer_o* tokenizer, hash_string* marked, uint32_t whole);
// Flattens the parsed document doc into one analysis text in out (emptied
// first; null makes only token pairs). Taken are the text children of each
// element named name (exact case) and of its descendants; with attribute and
// value both given, only elements whose attribute has that value. With name
// "all" and whole non-zero, and no element really named "all", the whole
// document is taken. Pieces are joined by a space; suffix (may be null) is
// written between the pieces (after every piece in a whole-document walk);
// elements named in marked (may be null) are framed by "<name>" and "</name>".
// map (may be null) gets each byte's XML input offset, *byte_count the bytes
// written; with tokenizer and pairs, token t gets its XML start and end at
// entries 2t and 2t + 1, numbered on from *token_count (advanced). Existing map
// and pair entries are zeroed first. Returns 1 when text was written; 0 when
// nothing was, for a null doc or name, or at once when marked holds name.
uint32_t get_text_nxml_doc(d_string* out, nxml_doc* doc, const char* name, const char* attribute, const char* value,
                           uint32_t* token_count, int_array* pairs, uint32_t* byte_count, int_array* map,
                           tokenizer_o* tokenizer, hash_string* marked, uint32_t whole, const char* suffix);
// The same with a prefix before and a suffix after each text piece.
uint32_t get_text_affixed_nxml_doc(d_string* out, nxml_doc* doc, const char* name, const char* attribute,
                                   const char* value, uint32_t* token_count, int_array* pairs, uint32_t* byte_count,
                                   int_array* map, tokenizer_o* tokenizer, hash_string* marked, uint32_t whole,
                                   const char* prefix, const char* suffix);

// One element with its whole subtree, the separator written between pieces.
// 0 for a marked element (nothing else done); else 1 when something was written.
uint32_t get_result_text_nxml_xpath(d_string* out, nxml_doc* doc, attr_node* element, uint32_t* token_count,
                                    int_array* pairs, uint32_t* byte_count, int_array* map, tokenizer_o* tokenizer,
                                    hash_string* marked, const char* prefix, const char* separator);
// The query's selected elements (only the top element when it comes first),
// each flattened as above and joined with the separator as written. Nothing
// without out or a selection; out stays as it was when no element gives text.
// 1 when some text was joined.
uint32_t get_text_nxml_xpath(d_string* out, nxml_xpath* query, uint32_t* token_count, int_array* pairs,
                             uint32_t* byte_count, int_array* map, tokenizer_o* tokenizer, hash_string* marked,
                             const char* separator);
