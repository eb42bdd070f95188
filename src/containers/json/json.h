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

json_value* new_object_json(void);   // empty object
json_value* new_array_json(void);    // empty array
json_value* new_string_json(void);   // empty string
json_value* new_number_json(void);   // 0
json_value* new_boolean_json(void);  // false
// New value of kind JSON_NULL, freed with free_json; null when no memory.
json_value* new_null_json(void);
// Frees the value v of any kind and everything it owns (an object's keys and
// values, an array's values, a string's text), however deep; nothing for null.
void free_json(json_value* v);
// Frees the object v with all its members, keys included, however deep;
// nothing for null.
void free_object_json(json_value* v);
// Frees v of any kind and everything it owns; null allowed.
void free_array_json(json_value* v);
// Frees the string value v and its text; nothing for null. Only for a value of
// kind JSON_STRING.
void free_string_json(json_value* v);
// Frees a number, boolean or null value (the record alone); null allowed.
void free_scalar_json(json_value* v);

// ---- accessors

// The kind, 0 for null.
int32_t get_kind_json(json_value* v);
// Stores kind when v is not null.
void set_kind_json(json_value* v, int32_t kind);
// Element count, 0 for null.
uint64_t count_array_json(json_value* a);
// Element index, null beyond the count or for null.
json_value* get_array_json(json_value* a, uint64_t index);
// Appends v (the array takes it).
void append_array_json(json_value* a, json_value* v);
// The string's text, null for null.
char* get_text_json(json_value* s);
// Sets the string's text.
void set_text_json(json_value* s, const char* text);
// The number, 0.0 for null.
double get_number_json(json_value* n);
// Stores value in the number value n (which must be a non-null value of kind
// JSON_NUMBER).
void set_number_json(json_value* n, double value);
// The number + 0.5 truncated to 64 bits (clamped; NaN gives 0); 0 for null.
int64_t get_int_json(json_value* n);
// The stored boolean; -1 for null.
int32_t get_boolean_json(json_value* b);
// Stores value (1 true, 0 false; any other number is stored as given) in the
// boolean value b, which must be a non-null value of kind JSON_BOOLEAN; the
// kind is not checked.
void set_boolean_json(json_value* b, int32_t value);
// Member count, 0 for null.
uint64_t count_members_json(json_value* o);
// 0 with member index's key and value in the places; 1 for null or index out of range.
int32_t get_member_json(json_value* o, json_value** key, json_value** value, uint64_t index);
// Value of the first member whose key text equals key's text; null when none.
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
// Appends key and value without looking for an equal key.
void add_member_json(json_value* o, json_value* key, json_value* value);
