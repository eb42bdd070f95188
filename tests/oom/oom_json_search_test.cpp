// Allocation failures while JSON search requests and hits are read: a clean
// failure or a record that writes back the text a read without failure gives.
#include <gtest/gtest.h>

#include <string>

#include "search/query/json/json_search.h"
#include "oom_sweep.h"
#include "base/dstring/d_string.h"

namespace {

using oom::sweep;

// Reads a search request, a hit and a new search context under the sweep, each through a loader of
// three steps: make the object, turn it into text, free it. Both reads parse a fixed JSON string
// with a work buffer that lives only for the read, so the record must stand on its own afterwards.
// The request nests four kinds of query in one andquery and adds an output part with highlighting,
// so one read passes through nested and optional parts.
const char* const REQUEST =
    "{\"index\":\"/p/idx\",\"start\":3,\"size\":20,\"query\":{\"andquery\":[{\"simplequery\":{\"query\":"
    "\"new york\",\"operator\":\"or\",\"proximity\":5,\"fields\":[\"title\",\"body\"]}},{\"notquery\":"
    "[{\"fieldmatch\":{\"field\":\"lang\",\"terms\":[\"en\",\"fr\"]}}]},{\"rangefilter\":{\"field\":\"n\","
    "\"type\":\"int\",\"gte\":\"1\"}},{\"geofilter\":{\"field\":\"g\",\"shape\":{\"type\":\"Point\","
    "\"coordinates\":[1,2]}}}]},\"output\":{\"fields\":[\"title\"],\"highlight\":{\"fields\":[\"body\"],"
    "\"tag\":\"b\"}}}";

const char* const HIT =
    "{\"id\":\"u1\",\"relevance\":1.5,\"fields\":{\"title\":\"t\",\"body\":\"b\"},\"highlight\":"
    "{\"body\":\"<em>b</em>\"}}";

std::string written_request(void* p) {
  d_string* out = new_d_string(64);
  // The text is copied into s before the buffer is freed, as the writer's result may point into
  // that buffer.
  std::string s = write_json_search_request((json_search_request*)p, out);
  free_d_string(out);
  return s;
}

std::string written_hit(void* p) {
  d_string* out = new_d_string(64);
  std::string s = write_json_hit((json_hit*)p, out);
  free_d_string(out);
  return s;
}

TEST(OutOfMemory, JsonSearchRecords) {
  sweep("read_json_search_request",
        {[]() -> void* {
           // Made inside the loader, so this allocation can be the one that fails; null then
           // reports a failed read before the parser is reached.
           d_string* work = new_d_string(16);
           if (!work) return nullptr;
           void* r = read_json_search_request(REQUEST, work);
           free_d_string(work);
           return r;
         },
         written_request, [](void* p) { free_json_search_request((json_search_request*)p); }});
  sweep("read_json_hit",
        {[]() -> void* {
           d_string* work = new_d_string(16);
           if (!work) return nullptr;
           void* h = read_json_hit(HIT, work);
           free_d_string(work);
           return h;
         },
         written_hit, [](void* p) { free_json_hit((json_hit*)p); }});
  sweep("new_json_search_context", {[]() -> void* { return new_json_search_context(); },
                                    [](void* p) {
                                      // The clear comes first, so the text describes a cleared
                                      // context: its next_highlighter, then its hit as JSON.
                                      auto* c = (json_search_context*)p;
                                      clear_json_search_context(c);
                                      return std::to_string(c->next_highlighter) + written_hit(c->hit);
                                    },
                                    [](void* p) { free_json_search_context((json_search_context*)p); }});
}

}  // namespace
