// The JSON reader, and the writer over what it read: once written, a tree
// reads back and writes again to the same text (the first write may still
// round numbers and drop what follows a NUL).
#include <stdlib.h>

#include <string>

#include "harness.h"
#include "containers/json/json.h"
#include "base/dstring/d_string.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text = fuzz::text_of(data, size);
  d_string* echo = new_d_string(16);
  d_string* out = new_d_string(16);
  if (json_value* v = parse_json(text.c_str(), echo)) {
    write_json(v, out);
    json_value* again = parse_json(out->buf, nullptr);
    if (!again) abort();
    write_json(again, out);
    std::string twice(out->buf, out->len);
    free_json(again);
    again = parse_json(twice.c_str(), nullptr);
    if (!again) abort();
    write_json(again, out);
    if (twice != std::string(out->buf, out->len)) abort();
    free_json(again);
    free_json(v);
  }
  free_d_string(out);
  free_d_string(echo);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  json_value* o = new_object_json();
  json_value* a = new_array_json();
  json_value* s = new_string_json();
  set_text_json(s, "text \"quoted\" \\ end");
  json_value* n = new_number_json();
  set_number_json(n, -12.5);
  append_array_json(a, s);
  append_array_json(a, n);
  append_array_json(a, new_boolean_json());
  append_array_json(a, new_null_json());
  set_key_json(o, "list", a);
  json_value* inner = new_object_json();
  json_value* big = new_number_json();
  set_number_json(big, 123456789);
  set_key_json(inner, "n", big);
  set_key_json(o, "inner", inner);
  d_string* text = new_d_string(64);
  write_json(o, text);
  out.push_back(std::string(text->buf, text->len));
  free_d_string(text);
  free_json(o);
  out.push_back("[ 1 , \"\\u00e9\\n\" , { \"k\" : [ ] , } , 1e300 , -0.0 ]");
  out.push_back(std::string(1200, '[') + std::string(1200, ']'));
}
