// The records only a fact engine stores: the person-names holder and its
// first-name rules, used by the mention chains.
//
// Stored forms (u32 each): person_names is 239837, version 1, then its
// first-name rules behind 29387938 (or 100000000). first_name_rules is
// 29387938, version 1, the derived-first-names classifier behind 20398493
// (or 100000000), the name history rules behind 23387 (or 100000000).
//
// Release rule of both: nothing for another owner key; below a count of 2 the
// members and the record go; otherwise the count drops.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct classifier;
struct fact_rules;

constexpr uint32_t PERSON_NAMES_TYPE = 239837;
constexpr uint32_t FIRST_NAME_RULES_TYPE = 29387938;
constexpr uint32_t DERIVED_NAMES_MARK = 20398493;

struct first_name_rules {
  uint32_t refcount;
  int32_t owner;
  classifier* derived_names;  // first name -> the names derived from it
  fact_rules* history;        // the name history rules
};
static_assert(sizeof(first_name_rules) == 24);
static_assert(offsetof(first_name_rules, derived_names) == 8);
static_assert(offsetof(first_name_rules, history) == 16);

struct person_names {
  uint32_t refcount;
  int32_t owner;
  first_name_rules* first_names;
};
static_assert(sizeof(person_names) == 16);
static_assert(offsetof(person_names, first_names) == 8);

void write_first_name_rules(FILE* stream, first_name_rules* r);
// Count 0. Null after "Incorrect file type" or "Unknown version" (code 0), or
// when a member does not read.
first_name_rules* read_first_name_rules(FILE* stream);
void free_first_name_rules(first_name_rules* r, int32_t owner);

void write_person_names(FILE* stream, person_names* p);
// Count 0. Null after "Incorrect file type" or "Unknown version" (code 0), or
// when its first-name rules do not read.
person_names* read_person_names(FILE* stream);
void free_person_names(person_names* p, int32_t owner);
