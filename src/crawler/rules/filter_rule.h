// nvcrawler_filter_rule: one crawler filter rule, plain data its owner fills
// and frees. The type says how the rule string is read (literal text, regular
// expression, names an analysis model must find, or a host callback), the
// role whether a match lets the text through (RESTRICTED) or rejects it
// (any other role); attributes carry further parameters (names may repeat).
//
// Stored form, little-endian: u32 type, u32 role, u64 attribute count, the
// attribute names and values as two d_strings records, the rule string as a
// d_string record. Callback and user data are not stored.
#pragma once
#include <stdint.h>
#include <stdio.h>

struct d_string;
struct d_strings;

enum : uint32_t {
  FILTER_RULE_NONE = 0,
  FILTER_RULE_STRING = 1,
  FILTER_RULE_REGEX = 2,
  FILTER_RULE_CATEGORY = 3,
  FILTER_RULE_CONCEPTS = 4,
  FILTER_RULE_FACTS = 5,
  FILTER_RULE_CALLBACK = 6,
};
enum : uint32_t {
  FILTER_ROLE_UNSET = 0,
  FILTER_ROLE_RESTRICTED = 1,
  FILTER_ROLE_EXCLUDED = 2,
};
// Input kinds handed to model rules and callbacks.
enum : int32_t {
  FILTER_INPUT_XML = 0,   // an item form or a link form
  FILTER_INPUT_TEXT = 1,  // a URL, a MIME type
};

// A callback rule's verdict on (text, length, input kind, user data): 1 pass,
// -1 veto, 0 no opinion. It may be called from several threads at once.
typedef int32_t (*filter_rule_callback_fn)(const char* text, uint64_t length, int32_t kind, void* user);

struct nvcrawler_filter_rule {
  uint32_t type;
  uint32_t role;
  uint64_t attribute_count;
  d_strings* names;   // attribute i's name
  d_strings* values;  // attribute i's value
  d_string* text;     // the rule string
  filter_rule_callback_fn callback;
  void* user_data;
};

// The whole-text form of a REGEX written as a search: "^X" gives "(?:X).*"
// (texts starting with X), "X$" ".*(?:X)", "^X$" "(?:X)"; an expression
// without anchors (a final "$" escaped by an odd run of backslashes is no
// anchor) is copied as it is. Into out; 1, or 0 when memory is short.
int32_t whole_text_regex_nvcrawler_filter_rule(d_string* out, const char* pattern);

// A new empty filter rule: type 0, role 0, no attribute, an empty rule string
// and no callback; fill it with the setters. Freed with
// free_nvcrawler_filter_rule. Null when memory is short.
nvcrawler_filter_rule* new_nvcrawler_filter_rule(void);
// Returns rule to the empty state (type 0, role 0, no attribute, empty rule
// string, no callback or user data), keeping its storage for reuse. Texts read
// from it become invalid. Nothing for null.
void reset_nvcrawler_filter_rule(nvcrawler_filter_rule* rule);
// A new filter rule equal to rule: type, role, attributes, rule string, and
// the callback with its user data; independent of rule and freed with
// free_nvcrawler_filter_rule. Null for a null rule or when memory is short.
nvcrawler_filter_rule* clone_nvcrawler_filter_rule(nvcrawler_filter_rule* rule);
// Copies everything of from into to; 1, or 0 when memory is short (to then reset).
int32_t copy_nvcrawler_filter_rule(nvcrawler_filter_rule* to, nvcrawler_filter_rule* from);
// Frees the rule's attribute lists, its rule string and the record (never the
// callback's user data); nothing for null.
void free_nvcrawler_filter_rule(nvcrawler_filter_rule* rule);

// The rule's type, one of FILTER_RULE_* (how its string is read; 0 when new);
// rule not null.
uint32_t get_type_nvcrawler_filter_rule(nvcrawler_filter_rule* rule);
// Sets the rule's type, one of FILTER_RULE_* (how its string is read: literal
// text, regular expression, model names or host callback); rule not null.
void set_type_nvcrawler_filter_rule(nvcrawler_filter_rule* rule, uint32_t type);
// The rule's role, one of FILTER_ROLE_*: RESTRICTED lets matching texts
// through, any other role rejects them (0 unset when new); rule not null.
uint32_t get_role_nvcrawler_filter_rule(nvcrawler_filter_rule* rule);
// Sets the rule's role, one of FILTER_ROLE_*: RESTRICTED lets matching texts
// through, any other role rejects them; rule not null.
void set_role_nvcrawler_filter_rule(nvcrawler_filter_rule* rule, uint32_t role);
// The rule string (text, expression or names, as the type says), owned by the
// rule ("" when new); rule not null.
const char* get_string_nvcrawler_filter_rule(nvcrawler_filter_rule* rule);
// Sets the rule string to a copy of text (null counts as ""); rule not null.
void set_string_nvcrawler_filter_rule(nvcrawler_filter_rule* rule, const char* text);
// How many attributes (name, value pairs) the rule holds, the bound for the
// attribute accessors' index; rule not null.
uint64_t get_attribute_count_nvcrawler_filter_rule(nvcrawler_filter_rule* rule);
// The name of attribute index, owned by the rule; "" when index is not less
// than the attribute count. rule not null.
const char* get_attribute_name_nvcrawler_filter_rule(nvcrawler_filter_rule* rule, uint64_t index);
// The value of attribute index, owned by the rule; "" when index is not less
// than the attribute count. rule not null.
const char* get_attribute_value_nvcrawler_filter_rule(nvcrawler_filter_rule* rule, uint64_t index);
// Copies name and value of attribute index into the two strings ("" beyond the list); 1.
int32_t get_attribute_nvcrawler_filter_rule(nvcrawler_filter_rule* rule, uint64_t index, d_string* name,
                                            d_string* value);
// Appends the attribute (name, value) to rule, copies of both (names may
// repeat; null counts as ""); 1, or 0 for a null rule or when memory is short
// (the rule unchanged).
int32_t add_attribute_nvcrawler_filter_rule(nvcrawler_filter_rule* rule, const char* name, const char* value);
// The value of the first attribute of rule whose name equals name byte for
// byte (names may repeat), owned by the rule; null when there is none or rule
// or name is null.
const char* find_attribute_nvcrawler_filter_rule(nvcrawler_filter_rule* rule, const char* name);
// Sets the host function a callback rule (type 6) calls on each input, with
// user passed through as its last argument; it answers 1 pass, -1 veto or 0 no
// opinion and may be called from several threads at once. null removes it.
// Neither is stored in the rule's stored form. rule must not be null.
void set_callback_nvcrawler_filter_rule(nvcrawler_filter_rule* rule, filter_rule_callback_fn callback, void* user);
// The host callback of rule (null when none is set), with its user data
// written to *user when user is not null. rule must not be null.
filter_rule_callback_fn get_callback_nvcrawler_filter_rule(nvcrawler_filter_rule* rule, void** user);

// Writes the stored form; 1, or 0 on a write error.
int32_t write_nvcrawler_filter_rule(FILE* f, nvcrawler_filter_rule* rule);
// New rule from the stored form (no callback); null after "Incorrect file type"
// when the form is cut off, inconsistent or counts more than the stream holds.
nvcrawler_filter_rule* read_nvcrawler_filter_rule(FILE* f);
// Prints the rule's banner, fields, attributes and callback state.
void dump_nvcrawler_filter_rule(nvcrawler_filter_rule* rule, FILE* out);

// Literal text as a regular expression: $ ( ) * + . ? [ \ ^ | get a backslash.
const char* escape_nvcrawler_filter_rule(d_string* out, const char* text);
// A clone for matching link forms: a STRING or REGEX rule naming none of
// <url>, <text>, <parenturl>, <link> becomes a REGEX on the URL element.
nvcrawler_filter_rule* link_form_nvcrawler_filter_rule(nvcrawler_filter_rule* rule);
// The same for item forms (<id>, <body>, <mimetype>, <delete>, <item>; the URL in <id>).
nvcrawler_filter_rule* document_form_nvcrawler_filter_rule(nvcrawler_filter_rule* rule);
