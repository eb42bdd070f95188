/* The host side every example shares: a service table whose pools are plain
 * malloc and whose single task holds no values. Enough for one thread. */
#ifndef RVQB_EXAMPLES_HOST_TABLE_H
#define RVQB_EXAMPLES_HOST_TABLE_H
#include <rvqb/rvqb.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* A pool keeps its blocks on a list, so that releasing it frees what the
 * engine still holds there (the entry table, at least). */
typedef struct ex_block {
  struct ex_block *prev, *next; /* two words: the payload stays 16-byte aligned */
} ex_block;
typedef struct ex_pool {
  rvqb_host_pool base; /* first: the engine sees only this */
  ex_block head;
} ex_pool;

static void* ex_allocate(rvqb_host_pool* self, uint64_t bytes, uint32_t flags) {
  ex_pool* p = (ex_pool*)self;
  ex_block* b = (ex_block*)malloc(sizeof(ex_block) + bytes);
  (void)flags;
  if (!b) return NULL;
  b->prev = &p->head, b->next = p->head.next;
  p->head.next->prev = b, p->head.next = b;
  return b + 1;
}
static void ex_free_block(rvqb_host_pool* self, void* block) {
  ex_block* b = (ex_block*)block - 1;
  (void)self;
  if (!block) return;
  b->prev->next = b->next, b->next->prev = b->prev;
  free(b);
}
static void ex_release(rvqb_host_pool* self) {
  ex_pool* p = (ex_pool*)self;
  while (p->head.next != &p->head) ex_free_block(self, p->head.next + 1);
  free(p);
}

static rvqb_host_pool* ex_create_pool(rvqb_host_services* self, void* attributes, void* context, const char* name) {
  ex_pool* p = (ex_pool*)calloc(1, sizeof *p);
  (void)self, (void)attributes, (void)context, (void)name;
  if (!p) return NULL;
  p->base.release = ex_release, p->base.allocate = ex_allocate, p->base.free_block = ex_free_block;
  p->head.prev = p->head.next = &p->head;
  return &p->base;
}
static int64_t ex_task_value(rvqb_host_task* self, uint64_t key, void** out) {
  (void)self, (void)key;
  *out = NULL;
  return 0;
}
static rvqb_host_task ex_task = {{0}, ex_task_value};
static rvqb_host_task* ex_current_task(rvqb_host_services* self) {
  (void)self;
  return &ex_task;
}
static int64_t ex_create_task_key(rvqb_host_services* self, uint64_t* key_out, uint64_t z1, uint64_t z2) {
  static uint64_t next = 1;
  (void)self, (void)z1, (void)z2;
  *key_out = next++;
  return 0;
}
static void ex_release_task_key(rvqb_host_services* self, uint64_t key) { (void)self, (void)key; }

/* Hands the library the service table and returns the entry table (null on failure). */
static void** ex_start(void) {
  static rvqb_host_services services;
  int64_t major = 0, minor = 0;
  services.create_pool = ex_create_pool;
  services.current_task = ex_current_task;
  services.create_task_key = ex_create_task_key;
  services.release_task_key = ex_release_task_key;
  rvextver(&services, &major, &minor);
  return major == RVQB_VERSION_MAJOR ? rvqb(NULL, NULL) : NULL;
}

/* The report handler every example installs first (without one, the
 * engine's default handler ends the process on the first error): it prints
 * each report on standard error and counts the errors and memory failures
 * in ex_errors. Reports come without a trailing line feed. One thread. */
static int ex_errors;
static inline void ex_on_report(uint32_t code, const char* text) {
  fprintf(stderr, "%s%s\n", code == RVQB_REPORT_WARNING ? "warning: " : "", text ? text : "");
  if (code == RVQB_REPORT_ERROR || code == RVQB_REPORT_MEMORY_LIMIT) ex_errors++;
}

/* The bytes of the file at path, NUL-terminated (free them), or null. */
static inline char* ex_read_file(const char* path) {
  FILE* f = fopen(path, "rb");
  long n = f && fseek(f, 0, SEEK_END) == 0 ? ftell(f) : -1;
  char* text = n >= 0 && fseek(f, 0, SEEK_SET) == 0 ? (char*)malloc((size_t)n + 1) : NULL;
  if (text) text[fread(text, 1, (size_t)n, f)] = '\0';
  if (f) fclose(f);
  return text;
}

/* Declares var as slot op of table. (ISO C has no cast from a data pointer to
 * a function pointer; the copy is the portable form, as with dlsym.) */
#define EX_SLOT(table, op, var) \
  rvqb_fn_##op var;             \
  memcpy(&var, &(table)[RVQB_SLOT_##op], sizeof var)

#endif
