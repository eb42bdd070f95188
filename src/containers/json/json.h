// A small tree of JSON-like values: objects with ordered members, arrays,
// strings, numbers, booleans and null. Every value starts with its kind.
//
// The reader knows only the blank (' ') as white space, reads numbers with the
// C library's decimal conversion in the C locale, turns \uXXXX (and a
// surrogate pair as two such escapes) into the character's UTF-8 bytes (a lone
// surrogate into U+FFFD), accepts a comma before a closing bracket, and echoes
// a compacted copy of what it consumed. It reports nothing: any error gives
// null and frees what it had built. More than JSON_MAX_DEPTH nested containers
// give null.
//
// The writer writes no white space, a control byte without a short escape as
// \u00XX and every other byte as it is; numbers that are whole 32-bit
// integers as "%.f", others as "%f" (C locale), infinities as 1e999 and
// -1e999, a NaN as null.
//
// A container owns its members, keys included; freeing a value frees
// everything below it.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct ptr_array;

enum : int32_t { JSON_OBJECT = 1, JSON_ARRAY = 2, JSON_STRING = 3, JSON_NUMBER = 4, JSON_BOOLEAN = 5, JSON_NULL = 6 };

constexpr uint32_t JSON_MAX_DEPTH = 1000;

struct json_value {
  int32_t kind;
};
static_assert(sizeof(json_value) == 4);

struct json_object {
  int32_t kind;
  ptr_array* keys;    // string values
  ptr_array* values;
  uint64_t count;
};
static_assert(sizeof(json_object) == 32);
static_assert(offsetof(json_object, keys) == 8);
static_assert(offsetof(json_object, values) == 16);
static_assert(offsetof(json_object, count) == 24);

struct json_array {
  int32_t kind;
  ptr_array* values;
  uint64_t count;
};
static_assert(sizeof(json_array) == 24);
static_assert(offsetof(json_array, values) == 8);
static_assert(offsetof(json_array, count) == 16);

struct json_string {
  int32_t kind;
  d_string* text;
};
static_assert(sizeof(json_string) == 16);
static_assert(offsetof(json_string, text) == 8);

struct json_number {
  int32_t kind;
  double value;
};
static_assert(sizeof(json_number) == 16);
static_assert(offsetof(json_number, value) == 8);

// The value sits at the second 32-bit member: a shared body stores it.
struct json_boolean {
  int32_t kind;
  int32_t value;  // 1 = true
};
static_assert(sizeof(json_boolean) == 8);
static_assert(offsetof(json_boolean, kind) == 0);
static_assert(offsetof(json_boolean, value) == 4);

struct json_null {
  int32_t kind;
};
static_assert(sizeof(json_null) == 4);

// ---- reading and writing

// Reads an object or array from text (blanks first); echo (may be null) is emptied and
// receives the compacted text. Null for any error.
json_value* parse_json(const char* text, d_string* echo);
// Empties out and writes an object or array; returns out's text, null for another kind
// and (out left empty) for containers nested more than JSON_MAX_DEPTH deep.
char* write_json(json_value* v, d_string* out);
// Empties out and writes a value of any kind; returns out's text, null (out empty) when
// containers nest more than JSON_MAX_DEPTH deep.
char* write_value_json(json_value* v, d_string* out);

// ---- construction and release

// A new JSON object (kind JSON_OBJECT) with no member; it will own the keys and
// values added to it. Freed with free_json, members included. Null when no memory.
json_value* new_object_json(void);
// A new JSON array (kind JSON_ARRAY) with no element; it will own the values
// appended to it. Freed with free_json, elements included. Null when no memory.
json_value* new_array_json(void);
// A new JSON string value (kind JSON_STRING) holding the empty text; set its
// text with set_text_json. Freed with free_json. Null when no memory.
json_value* new_string_json(void);
// A new JSON number value (kind JSON_NUMBER) holding 0.0; set it with
// set_number_json. Freed with free_json. Null when no memory.
json_value* new_number_json(void);
// A new JSON boolean value (kind JSON_BOOLEAN) holding false (0). Freed with
// free_json. Null when no memory.
json_value* new_boolean_json(void);
// A new JSON value of kind JSON_NULL (written as null), owning nothing; freed
// with free_json, or by the container it is added to. Null when no memory.
json_value* new_null_json(void);
// Frees the value v of any kind and everything it owns (an object's keys and
// values, an array's values, a string's text), however deep; nothing for null.
void free_json(json_value* v);
// Frees the JSON object value v with all its members, keys and values, however deeply nested;
// any other kind of value given is freed likewise with everything it owns. v and the texts read
// from it must not be used afterwards. Nothing for a null v. Returns nothing.
void free_object_json(json_value* v);
// Frees the JSON value v, whatever its kind, with everything it owns (an
// array's elements, an object's keys and values, a string's text), however deep;
// nothing for null. v must not be used afterwards.
void free_array_json(json_value* v);
// Frees the string value v and its text; nothing for null. Only for a value of
// kind JSON_STRING.
void free_string_json(json_value* v);
// Frees a JSON number, boolean or null value, which owns nothing but its
// record; null frees nothing. Never pass an object, array or string (their
// members would leak): free_json takes any kind.
void free_scalar_json(json_value* v);

// ---- accessors

// The kind of value v: JSON_OBJECT 1, JSON_ARRAY 2, JSON_STRING 3,
// JSON_NUMBER 4, JSON_BOOLEAN 5 or JSON_NULL 6; 0 for a null v.
int32_t get_kind_json(json_value* v);
// Overwrites the kind word of value v with kind (nothing for a null v). The
// record is not converted: a kind whose record is larger (a null value made a
// number, say) makes the accessors and free_json read past it, and a container
// kind loses its members' release. Use it only to restore a value's own kind.
void set_kind_json(json_value* v, int32_t kind);
// The number of elements in the JSON array a; 0 for a null a. a must
// otherwise be of kind JSON_ARRAY (the kind is not checked).
uint64_t count_array_json(json_value* a);
// Element index (from 0) of the JSON array a, still owned by the array; null
// for a null a or index not less than the element count. a must otherwise be
// of kind JSON_ARRAY (the kind is not checked).
json_value* get_array_json(json_value* a, uint64_t index);
// Appends v at the end of the JSON array a, which then owns it and frees it
// with itself. When there is no memory the count stays and v stays with the
// caller. a must be a non-null value of kind JSON_ARRAY (not checked).
void append_array_json(json_value* a, json_value* v);
// The NUL-terminated text of the JSON string value s, owned by s (valid until
// its next change or release); null for a null s. s must otherwise be of
// kind JSON_STRING (the kind is not checked).
char* get_text_json(json_value* s);
// Replaces the text of the JSON string value s with a copy of text (null
// counts as ""). s must be a non-null value of kind JSON_STRING (not checked).
void set_text_json(json_value* s, const char* text);
// The double held by the JSON number value n; 0.0 for a null n. n must
// otherwise be of kind JSON_NUMBER (the kind is not checked).
double get_number_json(json_value* n);
// Stores value in the number value n (which must be a non-null value of kind
// JSON_NUMBER).
void set_number_json(json_value* n, double value);
// The JSON number n as a 64-bit integer: its value + 0.5 truncated toward 0
// (so 2.5 gives 3), clamped to the int64 range, NaN giving 0; 0 for a null n.
// n must otherwise be of kind JSON_NUMBER (not checked).
int64_t get_int_json(json_value* n);
// The JSON boolean value b as 1 (true) or 0 (false); -1 for a null b. b must
// otherwise be of kind JSON_BOOLEAN (the kind is not checked).
int32_t get_boolean_json(json_value* b);
// Stores value (1 true, 0 false; any other number is stored as given) in the
// boolean value b, which must be a non-null value of kind JSON_BOOLEAN; the
// kind is not checked.
void set_boolean_json(json_value* b, int32_t value);
// The number of members (key and value pairs) of the JSON object o; 0 for a
// null o. o must otherwise be of kind JSON_OBJECT (the kind is not checked).
uint64_t count_members_json(json_value* o);
// 0 with member index's key and value in the places; 1 for null or index out of range.
int32_t get_member_json(json_value* o, json_value** key, json_value** value, uint64_t index);
// The value of the first member of object o whose key text equals the text of
// the JSON string key, still owned by o; null when none does, or for a null o
// or a key that is not a string value.
json_value* find_member_json(json_value* o, json_value* key);
// Value of the first member of the object o whose key text equals the text
// key (still owned by the object); null when none, or for a null object or key.
json_value* find_key_json(json_value* o, const char* key);
// Replaces the value of the first member with an equal key (freeing the old one; key
// stays with the caller), else appends key and value as a new member.
void set_member_json(json_value* o, json_value* key, json_value* value);
// Sets member key of the object o (not null) to value, which the object then
// owns: replaces (and frees) the value of the first member whose key text
// equals key (null counts as ""), else appends a member with a new string key
// holding a copy of key. When there is no memory for the new member, value is
// not stored and stays with the caller.
void set_key_json(json_value* o, const char* key, json_value* value);
// Appends a member with key (a JSON string value) and value at the end of the
// JSON object o, which then owns both, without looking for an equal key (a
// lookup finds the first). When there is no memory nothing is kept and both
// stay with the caller. o must be a non-null JSON_OBJECT (not checked).
void add_member_json(json_value* o, json_value* key, json_value* value);
