// dided_info: the ten linguistic parameters of a command (language and where
// its resources are), resolved from the environment and the arguments.
//
// Precedence, last wins: DIDED_LANGUAGE, then -set_language; then for the nine
// other items the language-specific variable ("DIDED_<language>_MDIC", ...),
// then the general one (DIDED_MDIC, ...; CASE_SEMANTIC and WTAGGER carry no
// prefix), then the option (-set_mdic, ...). The record only carries texts.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct d_string;

// Items in their fixed order.
enum : uint32_t {
  DIDED_ITEM_LANGUAGE = 0,
  DIDED_ITEM_MDIC,
  DIDED_ITEM_WDIC,
  DIDED_ITEM_STEM,
  DIDED_ITEM_LEX_SYNTAX,
  DIDED_ITEM_TKIZE_TYPE,
  DIDED_ITEM_MACRO_DIR,
  DIDED_ITEM_OTAGGER,
  DIDED_ITEM_CASE_SEMANTIC,
  DIDED_ITEM_WTAGGER,
  DIDED_ITEM_COUNT
};

struct dided_item {
  int32_t set;      // 1 once a value was assigned
  d_string* value;  // capacity 100 at the first assignment; null while unset
};
static_assert(sizeof(dided_item) == 16);
static_assert(offsetof(dided_item, value) == 8);

struct dided_info {
  int32_t refcount;
  int32_t owner;
  dided_item items[DIDED_ITEM_COUNT];
};
static_assert(sizeof(dided_info) == 168);
static_assert(offsetof(dided_info, items) == 8);

// New info (count 0, owner 0) from the environment and the arguments; argv is not
// changed. An option that is the last argument is reported "<option> takes an extra
// argument." (code 0). Null when no memory.
dided_info* lingparg(int32_t argc, char** argv);
// Writes the linguistic settings info to stream f for reading: the line
// "DIDED_INFO:", then one "NAME: value" line per item that has a value, in item
// order (LANGUAGE, MDIC, WDIC, STEM, LEX_SYNTAX, TKIZE_TYPE, MACRO DIRECTORY,
// OTAGGER, CASE SEMANTIC, WTAGGER). A null info writes the first line only. f
// must not be null.
void print_dided_info(FILE* f, const dided_info* info);
// At a count of 1 or less frees the values and the record whatever the owner; else
// lowers the count when owner matches. Nothing for null.
void free_dided_info(dided_info* info, int32_t owner);

// The LANGUAGE item's text in info (set from DIDED_LANGUAGE or -set_language), owned by info; null
// when that item is not set or info is null.
char* get_language_dided_info(const dided_info* info);
// The MDIC item's text in info (set from DIDED_<language>_MDIC, DIDED_MDIC or -set_mdic), owned by
// info; null when that item is not set or info is null.
char* get_mdic_dided_info(const dided_info* info);
// The WDIC item's text in info (set from DIDED_<language>_WDIC, DIDED_WDIC or -set_wdic), owned by
// info; null when that item is not set or info is null.
char* get_wdic_dided_info(const dided_info* info);
// The STEM item's text in info (set from DIDED_<language>_STEM, DIDED_STEM or -set_stem), owned by
// info; null when that item is not set or info is null.
char* get_stem_dided_info(const dided_info* info);
// The LEX_SYNTAX item's text in info (set from DIDED_<language>_LEX_SYNTAX, DIDED_LEX_SYNTAX or
// -set_lex_syntax), owned by info; null when that item is not set or info is null.
char* get_lex_syntax_dided_info(const dided_info* info);
// The TKIZE_TYPE item's text in info (set from DIDED_<language>_TKIZE_TYPE, DIDED_TKIZE_TYPE or
// -set_tkize_type), owned by info; null when that item is not set or info is null.
char* get_tkize_type_dided_info(const dided_info* info);
// The MACRO_DIR item's text in info (set from DIDED_<language>_MACRO_DIR, DIDED_MACRO_DIR or
// -set_macro_dir), owned by info; null when that item is not set or info is null.
char* get_macro_dir_dided_info(const dided_info* info);
// The OTAGGER item's text in info (set from DIDED_<language>_OTAGGER, DIDED_OTAGGER or
// -set_otagger), owned by info; null when that item is not set or info is null.
char* get_otagger_dided_info(const dided_info* info);
// The CASE_SEMANTIC item's text in info (set from DIDED_<language>_CASE_SEMANTIC, CASE_SEMANTIC or
// -set_case_semantic), owned by info; null when that item is not set or info is null.
char* get_case_semantic_dided_info(const dided_info* info);
// The WTAGGER item's text in info (set from DIDED_<language>_WTAGGER, WTAGGER or -set_wtagger),
// owned by info; null when that item is not set or info is null.
char* get_wtagger_dided_info(const dided_info* info);
