/* The public header compiled as C99: the host records' layout as C sees it,
 * for the C++ half of this test to compare with its own. */
#include <rvqb/rvqb.h>
#include <string.h>

const size_t rvqb_c_layout[] = {
    sizeof(rvqb_host_services), offsetof(rvqb_host_services, create_pool),
    offsetof(rvqb_host_services, current_task), offsetof(rvqb_host_services, create_task_key),
    offsetof(rvqb_host_services, release_task_key), sizeof(rvqb_host_pool),
    offsetof(rvqb_host_pool, allocate), offsetof(rvqb_host_pool, free_block),
    offsetof(rvqb_host_task, get_task_value), sizeof(rvqb_build_record),
    offsetof(rvqb_build_record, build_date),
};

/* A slot called from C through its pointer type. (Strict ISO C has no cast
 * from a data to a function pointer, so the slot is copied, as with dlsym.) */
void rvqb_c_install_handler(void** table, void (*handler)(uint32_t, const char*)) {
  rvqb_fn_set_error_handler set;
  memcpy(&set, &table[RVQB_SLOT_set_error_handler], sizeof set);
  set(handler);
}
