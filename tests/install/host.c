/* An outside program built against an installed rvqb: a malloc-backed service
 * table, the report handler first, the version through the entry table, and
 * the teardown. It links the library (pkg-config or find_package) instead of
 * loading it by name. */
#include <rvqb/rvqb.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void* pool_allocate(rvqb_host_pool* self, uint64_t bytes, uint32_t flags) {
  (void)self;
  (void)flags;
  return malloc(bytes ? bytes : 1);
}
static void pool_free_block(rvqb_host_pool* self, void* block) {
  (void)self;
  free(block);
}
/* Blocks still held when the pool goes are the engine's to leak; a real host
 * would track them. Only the pool record itself is freed here. */
static void pool_release(rvqb_host_pool* self) { free(self); }

static rvqb_host_pool* create_pool(rvqb_host_services* self, void* attributes, void* context, const char* name) {
  (void)self;
  (void)attributes;
  (void)context;
  (void)name;
  rvqb_host_pool* p = (rvqb_host_pool*)calloc(1, sizeof *p);
  if (!p) return NULL;
  p->release = pool_release;
  p->allocate = pool_allocate;
  p->free_block = pool_free_block;
  return p;
}

static int64_t task_value(rvqb_host_task* self, uint64_t key, void** out) {
  (void)self;
  (void)key;
  *out = NULL;
  return 0;
}
static rvqb_host_task g_task;
static rvqb_host_task* current_task(rvqb_host_services* self) {
  (void)self;
  return &g_task;
}
static uint64_t g_next_key = 1;
static int64_t create_task_key(rvqb_host_services* self, uint64_t* key_out, uint64_t z1, uint64_t z2) {
  (void)self;
  (void)z1;
  (void)z2;
  *key_out = g_next_key++;
  return 0;
}
static void release_task_key(rvqb_host_services* self, uint64_t key) {
  (void)self;
  (void)key;
}

static int g_errors;
/* Without a handler of our own, the first reported error ends the process. */
static void on_report(uint32_t code, const char* text) {
  fprintf(stderr, "report %u: %s\n", code, text);
  if (code == RVQB_REPORT_ERROR) g_errors++;
}

#define SLOT(table, op, var) rvqb_fn_##op var; memcpy(&var, &(table)[RVQB_SLOT_##op], sizeof var)

int main(void) {
  static rvqb_host_services services;
  services.create_pool = create_pool;
  services.current_task = current_task;
  services.create_task_key = create_task_key;
  services.release_task_key = release_task_key;
  g_task.get_task_value = task_value;

  int64_t major = 0, minor = 0;
  rvextver(&services, &major, &minor);
  void** table = rvqb(NULL, NULL);
  if (!table) {
    fprintf(stderr, "rvqb returned no entry table\n");
    return 1;
  }
  SLOT(table, set_error_handler, set_handler);
  set_handler(on_report);

  int64_t a = 0, b = 0, c = 0;
  SLOT(table, report_version, version);
  version(NULL, &a, &b, &c);
  printf("interface %lld.%lld, engine %lld.%lld.%lld\n", (long long)major, (long long)minor, (long long)a,
         (long long)b, (long long)c);

  SLOT(table, shutdown, shutdown);
  shutdown(table);
  return major == RVQB_VERSION_MAJOR && a == 5 && g_errors == 0 ? 0 : 1;
}
