// Word-list language models composed in tests, fuzz seeds and benchmarks, with
// the model tool's writer of the stored form (tools/langmodel), read back with
// read_language_id.
#pragma once
#include <stdio.h>

#include <string>

#include "../tools/langmodel/word_list_file.h"

namespace lid_model {

// A model read from bytes; null as read_language_id.
inline language_id* read_bytes(const std::string& bytes) {
  FILE* f = tmpfile();
  if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
  rewind(f);
  language_id* m = read_language_id(f);
  fclose(f);
  return m;
}

inline language_id* model(const word_lists& words, bool direct = true) {
  return read_bytes(stored(compose(words, direct)));
}

}  // namespace lid_model
