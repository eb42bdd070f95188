// pli_predef: the predefined types, classes and functions of the rule-script
// language, one per process, made on first use and never released. Its entry
// count sizes one function array of every stored program; it holds none.
#pragma once
#include <stdint.h>

struct d_strings;
struct hash_string;
struct int_array;
struct ptr_array;
struct static_hash_string;

struct pli_predef_types {
  uint32_t count;              // 2: type 0 has no name, type 1 is "int"
  static_hash_string* names;   // "int" -> 1
  int_array* sizes;            // [0, 4]
  int_array* classes;          // [100000000, 100000000]
};

struct pli_predef_classes {
  hash_string* names;          // 100 buckets
  d_strings* name_list;
  int_array* words[3];
  d_strings* second_names;
  int_array* fourth;
  uint32_t entries;            // stays 0
};

struct pli_predef_functions {
  hash_string* names;          // 1000 buckets
  ptr_array* list;
  int_array* words[3];
  ptr_array* string_lists[2];
};

struct pli_predef {
  pli_predef_types types;
  void* unused;
  pli_predef_classes classes;
  pli_predef_functions functions;
};

// The process's predefined tables, made once (thread-safe); null only when
// memory ran out the first time.
pli_predef* get_pli_predef(void);
