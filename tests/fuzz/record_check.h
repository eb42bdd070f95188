// Checks the fuzz targets of stored records share: a fault stops the run, and
// a record read back from what it wrote must write the same bytes again.
#pragma once
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "harness.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "base/stream/stream.h"

namespace fuzz {

[[noreturn]] inline void fault(const char* what) {
  fprintf(stderr, "fuzz: %s\n", what);
  abort();
}

// What write(f) puts into a fresh stream, its file cookies released.
template <class Write>
std::string written_form(Write write) {
  return written([&](FILE* f) {
    write(f);
    release_file_cookies(f);
  });
}

// Writes r, reads that back and writes it again: both forms must be equal.
template <class T, class Read, class Write, class Drop>
void check_record(T* r, Read read, Write write, Drop drop) {
  std::string first = written_form([&](FILE* f) { write(f, r); });
  FILE* f = open_bytes((const uint8_t*)first.data(), first.size(), true);
  T* back = read(f);
  close_bytes(f);
  if (!back) fault("a record read back from what it wrote failed");
  std::string second = written_form([&](FILE* g) { write(g, back); });
  drop(back);
  if (second != first) fault("a record read back differently from what it wrote");
}

// The same through the FSO stream form (type code first), for any automaton a
// target holds as an fsobject.
inline void check_fso(fsobject* fso) {
  check_record(
      fso, read_internal_fsobject, [](FILE* f, fsobject* x) { FSO_write(x, f); }, release_or_destroy_fso);
}

}  // namespace fuzz
