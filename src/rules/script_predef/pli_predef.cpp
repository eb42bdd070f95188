/*
 * Builds one table set for the process on the first call of get_pli_predef and hands the same
 * pointer to later callers. pthread_once makes concurrent first callers wait until make_predef has
 * finished.
 */
#include "rules/script_predef/pli_predef.h"

#include <pthread.h>

#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_string.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstrings/d_strings.h"
#include "base/stream/stream.h"

namespace {

pli_predef* the_predef = nullptr;
pthread_once_t predef_once = PTHREAD_ONCE_INIT;

void make_predef() {
  pli_predef* p = (pli_predef*)alloc_zeroed_mem(sizeof(pli_predef));
  // the_predef stays null for good in this case, because pthread_once does not run the function
  // again.
  if (!p) return;
  hash_string* types = new_hash_string(7, 0);
  if (types) {
    set_hash_string(types, "int", 1);
    p->types.names = new_static_hash_string(types);
    // The growing table is only needed to build the static one.
    free_hash_string(types);
  }
  // Type 0 is the nameless entry, so "int" has index 1 and its size 4 goes into slot 1.
  p->types.count = 2;
  p->types.sizes = new_int_array(2);
  p->types.classes = new_int_array(2);
  if (p->types.sizes) set_int_array(p->types.sizes, 1, 4);
  if (p->types.classes) {
    set_int_array(p->types.classes, 0, (int32_t)QB_ABSENT);
    set_int_array(p->types.classes, 1, (int32_t)QB_ABSENT);
  }
  p->classes.names = new_hash_string(100, 0);
  p->classes.name_list = new_d_strings(1);
  for (int_array*& a : p->classes.words) a = new_int_array(1);
  p->classes.second_names = new_d_strings(1);
  p->classes.fourth = new_int_array(1);
  p->functions.names = new_hash_string(1000, 0);
  p->functions.list = new_ptr_array(1);
  for (int_array*& a : p->functions.words) a = new_int_array(1);
  for (ptr_array*& l : p->functions.string_lists) l = new_ptr_array(1);
  // Assigned last, after the tables are filled.
  the_predef = p;  // kept for the life of the process
}

}  // namespace

pli_predef* get_pli_predef(void) {
  pthread_once(&predef_once, make_predef);
  return the_predef;
}
