// Bodies from outside decoded as each content coding with a 1 MiB limit: the
// result never passes the limit, the output holds it and ends in a NUL, and
// what decodes, packed again by zlib, decodes to the same bytes.
#include <string.h>
#include <zlib.h>

#include "harness.h"
#include "crawler/stores/content_decoding.h"
#include "base/dstring/d_string.h"

namespace {

constexpr uint64_t LIMIT = 1 << 20;

std::string packed(const std::string& data, int window_bits) {
  z_stream z = {};
  if (deflateInit2(&z, 6, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK) abort();
  std::string out(deflateBound(&z, data.size()) + 32, '\0');
  z.next_in = (Bytef*)data.data();
  z.avail_in = (uInt)data.size();
  z.next_out = (Bytef*)out.data();
  z.avail_out = (uInt)out.size();
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::quiet_errors();
  static const char* const NAMES[] = {"gzip", "x-gzip", "deflate", "identity"};
  const char* name = NAMES[fuzz::pick(data[0], 4)];
  d_string* out = new_d_string(16);
  const uint64_t n = decode_content_encoding(out, data + 1, size - 1, name, LIMIT);
  if (n > LIMIT || (n && (out->capacity <= n || out->buf[n] != 0))) abort();
  if (name[0] == 'i' && n) abort();
  if (n) {
    const std::string decoded(out->buf, n), again = packed(decoded, 15);
    if (decode_content_encoding(out, again.data(), again.size(), "deflate", LIMIT) != n) abort();
    if (memcmp(out->buf, decoded.data(), n) != 0) abort();
  }
  free_d_string(out);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  std::string page;
  for (int i = 0; i < 200; i++) page += "<p>line " + std::to_string(i) + "</p>\n";
  fuzz::add_seed(out, 0, packed(page, 31));
  fuzz::add_seed(out, 1, packed(page, 31));
  fuzz::add_seed(out, 2, packed(page, 15));
  fuzz::add_seed(out, 0, packed(page, 15));
  fuzz::add_seed(out, 2, packed(std::string(3 << 20, 'a'), 15));  // past the limit
}
