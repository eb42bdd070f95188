// The Word filter over any bytes: the signature tests and the text extraction
// read nothing outside the input, and a refused file leaves every output empty.
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "harness.h"
#include "filters/word/word_text.h"
#include "base/dstring/d_string.h"
#include "word_doc_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::vector<char> bytes(data, data + size);  // exact, so that a read past the end is seen
  uint32_t n = (uint32_t)size;
  (void)is_word6_document(bytes.data(), n);
  (void)has_word_magic(bytes.data(), n);
  d_string* outs[8];
  for (d_string*& s : outs) s = new_d_string(8);
  int32_t ok = extract_word_document_text(outs[0], outs[1], outs[2], outs[3], outs[4], outs[5], outs[6], outs[7],
                                          bytes.data(), n);
  if (outs[3]->len) abort();
  for (d_string* s : outs) {
    if (!ok && s->len) abort();
    free_d_string(s);
  }
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  for (uint32_t version_class = 1; version_class <= 5; version_class++)
    out.push_back(word_doc_fixture::word_file(version_class));
  std::string w6(2200, 'x');
  memcpy(&w6[2080], "Microsoft Word 6.0 Document", 27);
  out.push_back(w6);
}
