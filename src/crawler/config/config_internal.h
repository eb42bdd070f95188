// Helpers shared by the configuration's sources: the flattened rule lists
// seen through one view, and the owned-member tables of the record.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "crawler/config/nvcrawler_config.h"

namespace nvconfig {

enum class flat_kind { link_filter, doc_filter, link_deliver, writer };

// Members of one flattened rule list; deliver is null for the two filter lists.
struct flat_list {
  uint64_t* count;
  d_strings** strings;
  int_array** types;
  int_array** roles;
  int_array** deliver;
  int_array** attributes;
  array_2d** names;
  array_2d** values;
};

flat_list flat_of(nvcrawler_config* c, flat_kind k);
// Attribute j of rule row in a table; "" where the row or entry is missing.
const char* table_text(array_2d* t, uint64_t row, uint64_t j);
// A record with the lock, strings, proxy, integer and owned-object lists made,
// and with lists also the string lists and attribute tables; null when memory is short.
nvcrawler_config* alloc_config(bool lists);
// The text of entry i into out ("" beyond every entry); out's text.
const char* item(d_string* out, d_strings* l, uint64_t i);

}  // namespace nvconfig
