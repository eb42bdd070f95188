// Authorization-server replies: the hits of a pass are grouped (byte 0 picks
// each of six hits' server), then the rest of the input is group g's reply
// (g from byte 1). Only a reply of exactly 4n bytes accepts anything, each
// word 1 accepting its own item's document and no other.
#include <stdlib.h>
#include <string.h>

#include "search/exec/authorization/qix_auth_check.h"
#include "search/index/doc_values/auth_set.h"
#include "search/postings/filter/doc_filter.h"
#include "harness.h"
#include "base/array/array_2d.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"

namespace {

constexpr uint32_t HITS = 6;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  qix_auth_settings settings = {1, 1, new_d_strings(4), new_d_string(4)};  // no URLs: nobody is asked
  qix_auth_set* state = new_qix_auth_set();
  qix_auth_hits hits = {HITS, 0, new_int_array(HITS), new_d_strings(HITS), new_int_array(HITS)};
  if (settings.urls && settings.proxy && state && hits.docs && hits.access && hits.servers) {
    for (uint32_t j = 0; j < HITS; j++) {
      set_int_array(hits.docs, j, (int32_t)(10 * j + 3));
      set_int_array(hits.servers, j, (data[0] >> (j % 4)) & 3);
      append_d_strings(hits.access, "item");
    }
    authenticate_user_qix(&settings, state, "u", &hits);
    uint32_t g = state->type_count ? data[1] % (state->type_count + 1) : 0;
    const uint8_t* reply = data + 2;
    uint64_t length = size - 2;
    uint32_t count = read_auth_reply_qix(state, g, reply, length);
    uint32_t n = g < state->type_count ? (uint32_t)get_int_array(state->second, g) : 0;
    uint32_t expected = 0;
    if (n && length == 4ull * n)
      for (uint32_t j = 0; j < n; j++) expected += memcmp(reply + 4 * j, "\0\0\0\1", 4) == 0;
    if (count != expected) abort();
    // Accepted bytes: only documents of group g whose word was 1.
    uint32_t marked = 0;
    for (uint64_t d = 0; d < state->allowed->len; d++) {
      if (state->allowed->buf[d] != 1) continue;
      marked++;
      bool found = false;
      for (uint32_t j = 0; j < n && !found; j++)
        found = (uint32_t)get_int_array_2d(state->table, g, j) == d && memcmp(reply + 4 * j, "\0\0\0\1", 4) == 0;
      if (!found) abort();
    }
    if (marked != count) abort();
  }
  release_qix_auth_set(state);
  free_d_strings(settings.urls, 0);
  free_d_string(settings.proxy);
  free_array(hits.docs);
  free_d_strings(hits.access, 0);
  free_array(hits.servers);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  // All six hits on server 0: one group of six; then servers 0 and 1 alternating.
  std::string six = std::string("\0\0", 2);
  for (int j = 0; j < 6; j++) six += std::string("\0\0\0", 3) + (char)(j % 2);
  out.push_back(six);
  out.push_back(std::string("\x05\x01", 2) + std::string("\0\0\0\1\0\0\0\1\0\0\0\1", 12));
  out.push_back(std::string("\x05\x00", 2) + std::string("\0\0\0\1\0\0\0\2\0\0\0\1", 12));
  out.push_back(std::string("\xff\x02\0\0\0", 5));
}
