// A concept set over term lines, for the tests that extract concepts through
// a classifier: concept i is pattern i of the set's extraction data.
#pragma once
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_string.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "extract/concepts/concepts.h"
#include "extract/extraction_data/qx_data_test_util.h"
#include "extract/extraction_data/qx_run_test_util.h"
#include "scratch_dir.h"

namespace concepts_test {

// A set of the named concepts whose extraction data is built from the term
// lines ("a/b,i": concept i); the data's pattern names are the concept names.
inline concepts* term_set(const scratch_dir& dir, const std::vector<std::string>& names,
                          const std::vector<std::string>& terms) {
  concepts* s = new_concepts();
  uint32_t n = (uint32_t)names.size();
  std::string bytes;
  s->leaf_offsets = new_int_array(n);
  s->full_offsets = new_int_array(n);
  hash_string* index = new_hash_string(2 * n + 1, 0);
  for (uint32_t i = 0; i < n; i++) {
    set_int_array(s->full_offsets, i, (int32_t)bytes.size());
    set_int_array(s->leaf_offsets, i, (int32_t)bytes.size());
    set_hash_string(index, names[i].c_str(), i);
    bytes.append(names[i]).push_back('\0');
  }
  s->nb_concepts = n;
  s->concept_names = new_d_string(bytes.size());
  set_bytes_d_string(s->concept_names, bytes.data(), bytes.size());
  s->name_index = new_static_hash_string(index);
  free_hash_string(index);
  classifier* c = qx_run_test::term_classifier(dir, terms);
  qx_data* d = qx_run_test::data_of(n, "[A-Za-z0-9]", c, nullptr);
  free_mem(d->names);
  d->names = (char*)alloc_mem(bytes.size());
  memcpy(d->names, bytes.data(), bytes.size());
  d->names_size = (uint32_t)bytes.size();
  std::vector<uint32_t> offsets;
  for (uint32_t i = 0; i < n; i++) offsets.push_back((uint32_t)get_int_array(s->leaf_offsets, i));
  free_mem(d->leaf_name_offsets);
  d->leaf_name_offsets = qx_test::copy_of(offsets);
  s->extraction = d;
  s->ref_count = 1;
  return s;
}

}  // namespace concepts_test
