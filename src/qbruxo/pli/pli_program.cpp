/*
 * Releases a rule-script program and the parts it owns once the last reference under the matching
 * key goes, while reading and writing only report that they are not available.
 */
#include "qbruxo/pli/pli_program.h"

#include "qbmemd/mem/mem.h"
#include "qbstd/dstring/d_string.h"
#include "qbstd/static_tables/static_d_strings.h"

void free_pli_program(pli_program* p, uint32_t owner) {
  if (!p || p->owner != owner) return;
  if (p->ref_count >= 2) {
    p->ref_count--;
    return;
  }
  // The string tables are released under key 0, whatever key the program itself has.
  if (p->has_strings) {
    free_static_d_strings(p->first_strings, 0);
    free_static_d_strings(p->second_strings, 0);
  }
  // The parts go before the record, because their pointers are read from it.
  free_mem(p->data);
  free_mem(p->code);
  free_mem(p->instructions);
  free_pli_classes(p->classes);
  free_d_string(p->first_text);
  free_d_string(p->second_text);
  free_mem(p);
}

void free_pli_classes(pli_classes* c) { free_mem(c); }

#include "qbstd/error/error.h"

pli_program* read_pli_program(FILE*) {
  report_error_text(ERR_ERROR, "operation not available");
  return nullptr;
}

void write_pli_program(FILE*, pli_program* p) {
  if (p) report_error_text(ERR_ERROR, "operation not available");
}
