/*
 * Allocates a 256-entry table, zeroes it, then sets the entry for byte 160.
 */
#include "unicode/html/html_text_options.h"

#include <string.h>

#include "memory/mem/mem.h"

uint8_t* new_html_text_options(void) {
  uint8_t* options = (uint8_t*)alloc_mem(256);
  if (!options) return nullptr;
  memset(options, 0, 256);
  options[160] = 1;
  return options;
}
