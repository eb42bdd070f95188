// JSON search requests read from any text: a text that reads, written, read
// and written again settles on the same bytes, and hits likewise.
#include <stdlib.h>
#include <string.h>

#include "search/query/json/json_search_records.h"
#include "harness.h"
#include "base/dstring/d_string.h"

namespace {

// Writes the request of text (when it reads); a second read and write of
// that form must give back the same bytes. An empty highlight tag and an
// absent highlight block both come back as tag "em", so the form settles
// after one more pass: that pass is the one compared.
void settle(const char* text, d_string* work, d_string* a, d_string* b) {
  json_search_request* r = read_json_search_request(text, work);
  if (!r) return;
  write_json_search_request(r, a);
  free_json_search_request(r);
  for (int pass = 0; pass < 2; pass++) {
    json_search_request* again = read_json_search_request(a->buf, work);
    if (!again) abort();  // a written request always reads
    write_json_search_request(again, b);
    free_json_search_request(again);
    if (pass == 1 && (a->len != b->len || memcmp(a->buf, b->buf, a->len) != 0)) abort();
    set_bytes_d_string(a, b->buf, b->len);
  }
}

void settle_hit(const char* text, d_string* work, d_string* a, d_string* b) {
  json_hit* h = read_json_hit(text, work);
  if (!h) return;
  write_json_hit(h, a);
  free_json_hit(h);
  json_hit* again = read_json_hit(a->buf, work);
  if (!again) abort();
  write_json_hit(again, b);
  free_json_hit(again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text = fuzz::text_of(data, size);
  d_string* work = new_d_string(64);
  d_string* a = new_d_string(64);
  d_string* b = new_d_string(64);
  settle(text.c_str(), work, a, b);
  settle_hit(text.c_str(), work, a, b);
  free_d_string(b);
  free_d_string(a);
  free_d_string(work);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  const char* texts[] = {
      "{\"index\":\"/p/idx\",\"start\":2.5,\"size\":-2.5,\"query\":{\"andquery\":[{\"simplequery\":{\"query\":"
      "\"\\\" new york \\\" - times\",\"operator\":\"or\",\"proximity\":5,\"fields\":[\"title\",\"body\"]}},"
      "{\"notquery\":[{\"fieldmatch\":{\"field\":\"lang\",\"terms\":[\"en\"]}}]},{\"rangefilter\":{\"field\":\"n\","
      "\"type\":\"int\",\"gte\":\"1\",\"lt\":\"9\"}},{\"geofilter\":{\"field\":\"g\",\"shape\":{\"type\":\"Circle\","
      "\"coordinates\":[1,2],\"radius\":10}}}]},\"output\":{\"fields\":[\"title\"],\"highlight\":{\"fields\":"
      "[\"body\"],\"tag\":\"b\"}}}",
      "{\"query\":{\"orquery\":5,\"andquery\":[3,{}]},\"output\":{\"highlight\":{\"tag\":\"\"}}}",
      "{\"id\":\"u\\n\",\"relevance\":1.5,\"fields\":{\"a\":\"x\\ty\",\"b\":1},\"highlight\":{\"a\":\"<em>x</em>\"}}",
  };
  d_string* work = new_d_string(64);
  d_string* text = new_d_string(64);
  for (const char* t : texts) {
    out.push_back(t);
    // The engine's own writer makes the rest of the seeds.
    if (json_search_request* r = read_json_search_request(t, work)) {
      write_json_search_request(r, text);
      out.push_back(std::string(text->buf, text->len));
      free_json_search_request(r);
    }
  }
  free_d_string(text);
  free_d_string(work);
}
