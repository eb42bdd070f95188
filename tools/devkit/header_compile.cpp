// The public header compiled as C++, checked against the layout C gives it.
#include <rvqb/rvqb.h>
#include <stdio.h>

// The bound is left open, so nothing checks the length: cpp_layout must list the same entries in
// the same order as the C array, or the loop in main compares unrelated values or reads past its
// end.
extern "C" const size_t rvqb_c_layout[];
extern "C" void rvqb_c_install_handler(void** table, void (*handler)(uint32_t, const char*));

namespace {
// Null until fake_set_handler runs, so a call that never arrives fails the comparison in main.
void (*g_installed)(uint32_t, const char*);
void fake_set_handler(void (*h)(uint32_t, const char*)) { g_installed = h; }
void handler(uint32_t, const char*) {}
}  // namespace

int main() {
  const size_t cpp_layout[] = {
      sizeof(rvqb_host_services), offsetof(rvqb_host_services, create_pool),
      offsetof(rvqb_host_services, current_task), offsetof(rvqb_host_services, create_task_key),
      offsetof(rvqb_host_services, release_task_key), sizeof(rvqb_host_pool),
      offsetof(rvqb_host_pool, allocate), offsetof(rvqb_host_pool, free_block),
      offsetof(rvqb_host_task, get_task_value), sizeof(rvqb_build_record),
      offsetof(rvqb_build_record, build_date),
  };
  int bad = 0;
  // A mismatch doesn't end the loop, so one run reports every differing entry.
  for (size_t i = 0; i < sizeof cpp_layout / sizeof cpp_layout[0]; i++)
    if (cpp_layout[i] != rvqb_c_layout[i]) {
      fprintf(stderr, "layout entry %zu: C %zu, C++ %zu\n", i, rvqb_c_layout[i], cpp_layout[i]);
      bad = 1;
    }
  void* table[RVQB_SLOT_COUNT] = {};
  // The C side copies these pointer bytes back into a function pointer, so the fake's signature
  // must match rvqb_fn_set_error_handler.
  table[RVQB_SLOT_set_error_handler] = (void*)&fake_set_handler;
  rvqb_c_install_handler(table, handler);
  if (g_installed != handler) {
    fprintf(stderr, "the C call did not reach slot %d\n", RVQB_SLOT_set_error_handler);
    bad = 1;
  }
  return bad;
}
