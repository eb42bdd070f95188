/* rvqb: the text-analytics engine as a host sees it.
 *
 * A host loads librvqb.so, hands it a service table (rvextver or rvextent),
 * calls rvqb for the entry table and reaches every operation through that
 * table: cast slot RVQB_SLOT_<op> to rvqb_fn_<op> and call it. Install a
 * report handler (RVQB_SLOT_set_error_handler) before anything else: the
 * default one ends the process on the first error, and a slot whose operation
 * is not built reports "operation not available" as an error.
 *
 * Each operation below carries its slot number, the comment of its
 * declaration in the engine and its parameter names. Objects are opaque
 * records behind pointers; strings are NUL-terminated UTF-8 unless an
 * operation says otherwise.
 *
 * Usable from C89 and C++11 on. Generated from the engine's slot list and
 * declarations by tools/devkit/gen_header.cpp: do not edit.
 */
#ifndef RVQB_RVQB_H
#define RVQB_RVQB_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <pthread.h>

#ifdef __cplusplus
#define RVQB_BEGIN_DECLS extern "C" {
#define RVQB_END_DECLS }
typedef char16_t rvqb_char16;
#else
#include <stdbool.h>
#define RVQB_BEGIN_DECLS
#define RVQB_END_DECLS
typedef uint16_t rvqb_char16;
#endif

RVQB_BEGIN_DECLS

/* The interface version rvextver reports, and the size of the entry table. */
#define RVQB_VERSION_MAJOR 5
#define RVQB_VERSION_MINOR 1
#define RVQB_SLOT_COUNT 3318

/* Report codes a handler receives. A report's text never ends in a line
 * feed; long builds send their progress as messages (code 4). */
#define RVQB_REPORT_ERROR 0
#define RVQB_REPORT_WARNING 1
#define RVQB_REPORT_MEMORY_LIMIT 2
#define RVQB_REPORT_MESSAGE 4

/* The absent value, and the value that ends stored lists. */
#define RVQB_ABSENT 100000000
#define RVQB_LIST_END 100000001

/* Owner keys: the last argument (owner) of the free_ and release_ operations
 * of shared objects. A release does nothing unless owner is the object's key;
 * otherwise it drops one reference and frees the object at the last. Objects
 * the engine makes carry RVQB_OWNER_DEFAULT; an object rebuilt over a mapped
 * image carries RVQB_OWNER_IMAGE and goes with its image (the operations
 * named free_mmap_ or release_mmap_). */
#define RVQB_OWNER_DEFAULT 0
#define RVQB_OWNER_IMAGE (-1)

/* ---- The host's side. The engine calls only the named entries; the others
 * are the host's own and may hold anything. */
typedef struct rvqb_host_services rvqb_host_services;
typedef struct rvqb_host_pool rvqb_host_pool;
typedef struct rvqb_host_task rvqb_host_task;

/* A named memory pool: the entry table and, once slot 3317 has run, every
 * allocation of the engine come from the pool rvqb creates. */
struct rvqb_host_pool {
  void* reserved0[2];
  void (*release)(rvqb_host_pool* self);
  void* (*allocate)(rvqb_host_pool* self, uint64_t bytes, uint32_t flags);
  void (*free_block)(rvqb_host_pool* self, void* block);
};

/* The calling thread's task: values stored under the keys the host hands out. */
struct rvqb_host_task {
  void* reserved0[20];
  int64_t (*get_task_value)(rvqb_host_task* self, uint64_t key, void** value_out);
};

struct rvqb_host_services {
  void* reserved0[6];
  rvqb_host_pool* (*create_pool)(rvqb_host_services* self, void* attributes24, void* context, const char* name);
  void* reserved7[4];
  rvqb_host_task* (*current_task)(rvqb_host_services* self);
  void* reserved12[4];
  int64_t (*create_task_key)(rvqb_host_services* self, uint64_t* key_out, uint64_t zero1, uint64_t zero2);
  void (*release_task_key)(rvqb_host_services* self, uint64_t key);
};

/* What rvvercn1 copies out: 26 words describing the build. */
typedef struct rvqb_build_record {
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
} rvqb_build_record;

/* ---- The library's four exports. */
/* Stores the host service table; returns 0. */
int64_t rvextent(rvqb_host_services* services);
/* Writes the interface version (5, 1) and stores the service table; returns 0. */
int64_t rvextver(rvqb_host_services* services, int64_t* major, int64_t* minor);
/* Builds the entry table in a new host pool named "RVQB memory pool"; null when
 * the pool or the table cannot be had. */
void** rvqb(void* unused, void* context);
/* Copies the 208-byte build record into buffer; returns 0. */
int64_t rvvercn1(void* buffer);

/* Pointer types of the exports, for hosts that look them up with dlsym. */
typedef int64_t (*rvqb_fn_rvextent)(rvqb_host_services* services);
typedef int64_t (*rvqb_fn_rvextver)(rvqb_host_services* services, int64_t* major, int64_t* minor);
typedef void** (*rvqb_fn_rvqb)(void* unused, void* context);
typedef int64_t (*rvqb_fn_rvvercn1)(void* buffer);

/* ---- Slots the engine never writes: they stay null. */
#define RVQB_SLOT_NULL_0 0
#define RVQB_SLOT_NULL_1 1
#define RVQB_SLOT_NULL_2 2
#define RVQB_SLOT_NULL_5 5
#define RVQB_SLOT_NULL_7 7
#define RVQB_SLOT_NULL_8 8
#define RVQB_NULL_SLOTS 0, 1, 2, 5, 7, 8

/* ---- Slots rvqb fills itself. Slot 9 holds the table's pool (a
 * rvqb_host_pool*), the others the operations below. */
#define RVQB_SLOT_report_version 3
#define RVQB_SLOT_report_build 4
#define RVQB_SLOT_shutdown 6
#define RVQB_SLOT_pool 9
#define RVQB_SLOT_get_first_handle 3315
#define RVQB_SLOT_get_second_handle 3316
#define RVQB_SLOT_install_pool_hooks 3317
/* Writes 5, 1, 1; returns 0. */
typedef int64_t (*rvqb_fn_report_version)(void* ignored, int64_t* a, int64_t* b, int64_t* c);
/* Writes 1, 0, 165733200; returns 0. */
typedef int64_t (*rvqb_fn_report_build)(void* ignored, int64_t* a, int64_t* b, int64_t* c);
/* Releases the host handles the library holds, then the table's pool; returns 0. */
typedef int64_t (*rvqb_fn_shutdown)(void** table);
typedef uint64_t (*rvqb_fn_get_first_handle)(void);
typedef uint64_t (*rvqb_fn_get_second_handle)(void);
/* Serves every later allocation of the engine from the table's pool; returns 0. */
typedef int64_t (*rvqb_fn_install_pool_hooks)(void);
