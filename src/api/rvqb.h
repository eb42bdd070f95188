// The library's exports and the slots of the entry file itself.
#pragma once
#include <stdint.h>

struct host_services;

#define RVQB_EXPORT extern "C" __attribute__((visibility("default")))

// Stores the host service table; returns 0.
RVQB_EXPORT int64_t rvextent(host_services* services);
// Writes the interface version 5, 1 and stores the service table; returns 0.
RVQB_EXPORT int64_t rvextver(host_services* services, int64_t* major, int64_t* minor);
// Builds the entry table in a new host pool; null when the pool or table cannot be had.
RVQB_EXPORT void** rvqb(void* unused, void* context);
// Copies the 208-byte build record into buffer; returns 0.
RVQB_EXPORT int64_t rvvercn1(void* buffer);

// Slot 3: writes 5, 1, 1; returns 0.
int64_t report_version_rvqb(void* ignored, int64_t* a, int64_t* b, int64_t* c);
// Slot 4: writes 1, 0, 165733200; returns 0.
int64_t report_build_rvqb(void* ignored, int64_t* a, int64_t* b, int64_t* c);
// Slot 6: releases the second key, the first, then the table's pool; returns 0.
int64_t shutdown_rvqb(void** table);
// Slot 3315: returns the first task key.
uint64_t get_first_handle_rvqb(void);
// Slot 3316: returns the second task key.
uint64_t get_second_handle_rvqb(void);
// Slot 3317: installs the pooled allocation hooks; returns 0.
int64_t install_pool_hooks_rvqb(void);

// The 26-word build record.
struct build_record {
  const char* release_id;
  const char* build_tree;
  const char* empty2;
  int64_t build_time;
  const char* component;
  const char* code4;
  const char* library_name;
  const char* identifier19;
  const char* empty8;
  const char* version_word;
  const char* separator;
  const char* empty11;
  const char* hotfix_field;
  const char* empty13;
  const char* image_field;
  const char* platform_tag;
  const char* build_date;
  uint64_t zero[9];
};
static_assert(sizeof(build_record) == 208);
static_assert(__builtin_offsetof(build_record, build_time) == 24);
static_assert(__builtin_offsetof(build_record, library_name) == 48);
static_assert(__builtin_offsetof(build_record, version_word) == 72);
static_assert(__builtin_offsetof(build_record, build_date) == 128);
static_assert(__builtin_offsetof(build_record, zero) == 136);
