// The records through which a host hands feature templates and token
// sequences to the CRF: template records, counted lists and token tables.
//
// A template turns the fields of a token and of its neighbours into one
// attribute text. Its text form is 'NAME=[o1,k1]/[o2,k2]/...': part k reads
// column k_k of the token at the current position plus the row offset o_k.
// A template record i is written 'T<i>=' and its parts as "[%d,%u]" joined
// by "/".
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "base/bitset/d_strings_2d.h"

struct d_string;
struct d_strings;
struct int_array;
struct ptr_array;

// ---- template records

struct crf_template {
  uint32_t part_count;    // P
  uint32_t pad;
  int_array* magnitudes;  // P offset magnitudes
  int_array* signs;       // P sign flags: 1 negative, anything else positive
  int_array* columns;     // P columns
};
static_assert(sizeof(crf_template) == 32);
static_assert(offsetof(crf_template, magnitudes) == 8);
static_assert(offsetof(crf_template, signs) == 16);
static_assert(offsetof(crf_template, columns) == 24);

// A new feature template of part_count parts, each with magnitude 0, sign 0 and column 0
// (the current token's first field); free it with free_crf_template. Null when no memory.
crf_template* new_crf_template(uint32_t part_count);
// The number of parts (each a column and a row offset) of feature template t,
// as given to new_crf_template. t must not be null.
uint32_t get_part_count_crf_template(const crf_template* t);
// The row-offset magnitude of part k of the template record t (how many tokens from
// the current one it reads); 100000000 when k is not less than the part count.
uint32_t get_magnitude_crf_template(const crf_template* t, uint32_t k);
// The sign flag of part k of the template record t: 1 when its row offset is negative
// (a token before the current one), any other value for positive; 100000000 when k is
// not less than the part count.
uint32_t get_sign_crf_template(const crf_template* t, uint32_t k);
// The column of part k of the template record t (which field of the token it reads);
// 100000000 when k is not less than the part count.
uint32_t get_column_crf_template(const crf_template* t, uint32_t k);
// Sets the row-offset magnitude of part k of the template record t to value (how many
// tokens from the current one it reads); nothing when k is not less than the part count.
void set_magnitude_crf_template(crf_template* t, uint32_t k, uint32_t value);
// Sets the sign flag of part k of the template record t to value: 1 makes its row offset
// negative (a token before the current one), any other value positive; nothing when k is
// not less than the part count.
void set_sign_crf_template(crf_template* t, uint32_t k, uint32_t value);
// Sets the column of part k of the template record t to value (which field of the token
// it reads); nothing when k is not less than the part count.
void set_column_crf_template(crf_template* t, uint32_t k, uint32_t value);
// Writes feature template t as text into out (replacing its content): "T<i>=" followed by
// each part as "[offset,column]", parts separated by "/", e.g. "T3=[-1,0]/[0,0]". Returns
// out's buffer (owned by out).
char* format_crf_template(const crf_template* t, uint32_t i, d_string* out);
// Frees the feature template t with its part arrays; nothing for a null t.
// Not for a template still held in a list that free_crf_template_list frees.
void free_crf_template(crf_template* t);

// ---- lists of template records or token tables

struct crf_list {
  uint32_t count;
  uint32_t pad;
  ptr_array* items;
};
static_assert(sizeof(crf_list) == 16);
static_assert(offsetof(crf_list, items) == 8);

// A new empty list of pointers (templates, token tables or sequences), room
// for 10 and growing; items are added with push_crf_list. Free it with
// free_crf_template_list or free_crf_token_table_list, which free the items too.
// Null when no memory.
crf_list* new_crf_list(void);
// Appends item at the count; returns the new count (the old one when no memory).
uint32_t push_crf_list(crf_list* l, void* item);
// The number of items pushed onto list l (readable with get_item_crf_list at
// 0 to count - 1). l must not be null.
uint32_t get_count_crf_list(const crf_list* l);
// Item i of the list l (a template record or a token table, still owned by l); null
// when i is not less than the list's count.
void* get_item_crf_list(const crf_list* l, uint32_t i);
// Frees the list record and its array, not the items; nothing for null.
void free_crf_list(crf_list* l);
// Frees list l with every item in it, each taken as a feature template and
// freed with free_crf_template; nothing for a null l.
void free_crf_template_list(crf_list* l);
// Frees list l with every item in it, each taken as a token table and freed
// with free_crf_token_table; nothing for a null l.
void free_crf_token_table_list(crf_list* l);

// ---- token tables: one token per row, text cells by (row, column)

struct crf_token_table {
  uint32_t row_count;
  uint32_t column_count;
  d_strings_2d* cells;
};
static_assert(sizeof(crf_token_table) == 16);
static_assert(offsetof(crf_token_table, cells) == 8);

// A new token table of rows rows (tokens) by columns columns (fields per token), every
// cell unset; free it with free_crf_token_table. Null when no memory.
crf_token_table* new_crf_token_table(uint32_t rows, uint32_t columns);
// Stores a copy of text (null stores "") as the cell at row and column (both
// from 0) of token table t, replacing the earlier one; the table does not grow
// its row or column count. When no memory is left the cell keeps its old text,
// silently. t must not be null.
void set_cell_crf_token_table(crf_token_table* t, uint32_t row, uint32_t column, const char* text);
// The text of the cell at row and column (both from 0) of token table t, owned by the
// table until the cell is set again or the table is freed; null when row or column is
// outside the table or the cell was never set. t must not be null.
const char* get_cell_crf_token_table(const crf_token_table* t, uint32_t row, uint32_t column);
// Copies the texts of cells 0 .. column count - 1 of the token table's row into
// entries 0 .. column count - 1 of out. Returns 1 (out untouched for a row never set),
// or 0 when row is not less than the table's row count.
int32_t get_row_crf_token_table(const crf_token_table* t, uint32_t row, d_strings* out);
// The number of rows of token table t, one per token of the sequence (as
// given to new_crf_token_table or last set). t must not be null.
uint32_t get_row_count_crf_token_table(const crf_token_table* t);
// The number of columns (fields per token) of the token table t, as given to
// new_crf_token_table. t must not be null.
uint32_t get_column_count_crf_token_table(const crf_token_table* t);
// Sets the row count (the number of tokens of the sequence) of token table t to rows;
// cells past the new count are kept, and rows past the old count read as never set. t must
// not be null.
void set_row_count_crf_token_table(crf_token_table* t, uint32_t rows);
// Frees token table t with all its cell texts; nothing for a null t. Not for a
// table still held in a list that free_crf_token_table_list frees.
void free_crf_token_table(crf_token_table* t);
