// Result-set text walks: the input (after the selector byte) is walked in place
// as an info text, a boolean-field text and a concordance text, each in an
// exactly sized buffer. Every piece must lie inside the buffer, every walk must
// end within one step per byte, and the text must be whole again afterwards.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "search/rank/result_set/result_set.h"
#include "harness.h"

namespace {

bool inside(const char* p, const char* buf, size_t n) { return p >= buf && p < buf + n; }

void check_pairs(int32_t (*next)(char**, char**, char**), const uint8_t* data, size_t size) {
  char* buf = (char*)malloc(size + 1);
  memcpy(buf, data, size);
  buf[size] = 0;
  char* cursor = buf;
  char *name = nullptr, *value = nullptr;
  size_t steps = 0;
  while (next(&cursor, &name, &value)) {
    if (++steps > size + 1 || !inside(name, buf, size + 1) || !inside(value, buf, size + 1) ||
        (cursor && !inside(cursor, buf, size + 1)))
      abort();
  }
  if (memcmp(buf, data, size) != 0 || buf[size] != 0) abort();
  free(buf);
}

void check_lines(const uint8_t* data, size_t size) {
  char* buf = (char*)malloc(size + 1);
  memcpy(buf, data, size);
  buf[size] = 0;
  char* cursor = buf;
  char* line = nullptr;
  size_t steps = 0;
  while (next_concordance_line_qix(&cursor, &line)) {
    if (++steps > size + 1 || !inside(line, buf, size + 1) || (cursor && !inside(cursor, buf, size + 1))) abort();
  }
  if (memcmp(buf, data, size) != 0 || buf[size] != 0) abort();
  free(buf);
}

}  // namespace

void fuzz_seeds(std::vector<std::string>& out) {
  const char* texts[] = {
      "a=1\nb=2",
      "a=1\nnoequals\nb=2\n",
      "lang:en; type:news; ",
      "t:a; b; u:c",
      "header=1\nccdline=first one\nccdline=second",
      "ccdline=a\nother\nccdline=b\n",
  };
  for (const char* t : texts) out.push_back(std::string(1, '\0') + t);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 65536) return 0;
  data++;
  size--;
  // A NUL inside the input ends the text as the walks see it.
  const void* nul = memchr(data, 0, size);
  if (nul) size = (const uint8_t*)nul - data;
  check_pairs(next_info_line_qix, data, size);
  check_pairs(next_bool_item_qix, data, size);
  check_lines(data, size);
  return 0;
}
