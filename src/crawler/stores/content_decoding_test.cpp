#include "crawler/stores/content_decoding.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "counting_hooks.h"
#include "test_support.h"

namespace {

// data compressed with zlib's own deflate: zlib format, or gzip with window bits 31.
std::string packed(const std::string& data, int window_bits, int flush_half = 0) {
  z_stream z = {};
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&z, data.size()) + 64, '\0');
  z.next_out = (Bytef*)out.data();
  z.avail_out = (uInt)out.size();
  const size_t first = flush_half ? data.size() / 2 : data.size();
  z.next_in = (Bytef*)data.data();
  z.avail_in = (uInt)first;
  deflate(&z, flush_half ? Z_FULL_FLUSH : Z_FINISH);
  if (flush_half) {
    z.avail_in = (uInt)(data.size() - first);
    deflate(&z, Z_FINISH);
  }
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string sample_page() {
  std::string s;
  for (int i = 0; i < 4000; i++) s += "<p>line " + std::to_string(i * 7919 % 1000) + " of the page</p>\n";
  return s;
}

TEST(MimeKind, TypeTable) {
  const struct {
    const char* type;
    int32_t kind;
  } cases[] = {
      {nullptr, 1},
      {"", 1},
      {"text/plain", 1},
      {"text/html; charset=utf-8", 2},
      {"text/xml", 3},
      {"application/xml", 4},
      {"Application/XML", 1},  // case-sensitive
      {"application/rss+xml", 5},
      {"application/octet-stream", 6},
      {"application/x-shockwave-flash", 7},
      {"application/atom+xml", 8},
      {"image/png", 1},
      {"text/html, text/xml", 2},  // the first of the table that holds
  };
  for (const auto& c : cases) EXPECT_EQ(mime_kind(c.type, "ignored"), c.kind) << (c.type ? c.type : "(null)");
}

TEST(ContentDecoding, GzipAndDeflateBodies) {
  capture_errors errors;
  const std::string page = sample_page();
  const std::string gz = packed(page, 31), zl = packed(page, 15);
  const struct {
    const std::string* body;
    const char* encoding;
  } cases[] = {{&gz, "gzip"}, {&gz, "x-gzip"}, {&gz, "GZIP"}, {&zl, "gzip"}, {&zl, "deflate"}, {&zl, "Deflate"}};
  for (const auto& c : cases) {
    d_string_holder out;
    EXPECT_EQ(decode_content_encoding(out.s, c.body->data(), c.body->size(), c.encoding, 1 << 20), page.size())
        << c.encoding;
    EXPECT_EQ(out.text(), page) << c.encoding;
  }
  d_string_holder out;
  EXPECT_EQ(decode_content_encoding(out.s, gz.data(), gz.size(), "br", 1 << 20), 0u);
  EXPECT_EQ(decode_content_encoding(out.s, gz.data(), gz.size(), "identity", 1 << 20), 0u);
  EXPECT_EQ(decode_content_encoding(out.s, "", 0, "gzip", 1 << 20), 0u);

  // A damaged gzip body gives nothing; a damaged deflate body what came before the damage.
  std::string bad_gz = gz;
  bad_gz[bad_gz.size() / 2] ^= 0x55;
  bad_gz[bad_gz.size() - 6] ^= 0x55;  // the checksum too, whatever the data damage gave
  EXPECT_EQ(decode_content_encoding(out.s, bad_gz.data(), bad_gz.size(), "gzip", 1 << 20), 0u);
  const std::string halves = packed(page, 15, 1);
  std::string bad_zl = halves.substr(0, halves.size() / 2);
  // Cut back to the flush point: the first half ends with an empty stored block 00 00 FF FF.
  const size_t mark = halves.find(std::string("\x00\x00\xff\xff", 4));
  ASSERT_NE(mark, std::string::npos);
  bad_zl = halves.substr(0, mark + 4) + std::string(8, '\xff');  // then an invalid block type
  const uint64_t n = decode_content_encoding(out.s, bad_zl.data(), bad_zl.size(), "deflate", 1 << 20);
  EXPECT_EQ(n, page.size() / 2);
  EXPECT_EQ(std::string(out.s->buf, n), page.substr(0, page.size() / 2));

  // Output that would pass the limit: nothing, for both codings.
  EXPECT_EQ(decode_content_encoding(out.s, gz.data(), gz.size(), "gzip", page.size() - 1), 0u);
  EXPECT_EQ(decode_content_encoding(out.s, zl.data(), zl.size(), "deflate", page.size() - 1), 0u);
  EXPECT_EQ(decode_content_encoding(out.s, gz.data(), gz.size(), "gzip", page.size()), page.size());
  EXPECT_EQ(decode_content_encoding(out.s, zl.data(), zl.size(), "deflate", page.size()), page.size());
}

// mebibytes MiB of zeros as a gzip or zlib stream, made fast: one MiB deflated
// once (raw, ending on a byte boundary) and repeated, since each copy only
// refers back to zeros; then an empty final block and the trailer.
std::string zeros_stream(bool gzip, uint32_t mebibytes) {
  z_stream z = {};
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
  std::string zeros(1 << 20, '\0'), block(1 << 16, '\0');
  z.next_in = (Bytef*)zeros.data();
  z.avail_in = (uInt)zeros.size();
  z.next_out = (Bytef*)block.data();
  z.avail_out = (uInt)block.size();
  EXPECT_EQ(deflate(&z, Z_SYNC_FLUSH), Z_OK);
  block.resize(block.size() - z.avail_out);
  deflateEnd(&z);
  uLong crc = crc32(0, nullptr, 0), adler = adler32(0, nullptr, 0);
  const uLong crc_one = crc32(crc, (const Bytef*)zeros.data(), (uInt)zeros.size());
  const uLong adler_one = adler32(adler, (const Bytef*)zeros.data(), (uInt)zeros.size());
  std::string out = gzip ? std::string("\x1f\x8b\x08\0\0\0\0\0\0\xff", 10) : std::string("\x78\x01", 2);
  for (uint32_t i = 0; i < mebibytes; i++) {
    out += block;
    crc = crc32_combine(crc, crc_one, 1 << 20);
    adler = adler32_combine(adler, adler_one, 1 << 20);
  }
  out += std::string("\x03\x00", 2);
  auto le32 = [&](uint32_t v) {
    for (int k = 0; k < 4; k++) out += (char)(v >> (8 * k));
  };
  auto be32 = [&](uint32_t v) {
    for (int k = 3; k >= 0; k--) out += (char)(v >> (8 * k));
  };
  if (gzip) {
    le32((uint32_t)crc);
    le32((uint32_t)((uint64_t)mebibytes << 20));
  } else {
    be32((uint32_t)adler);
  }
  return out;
}

TEST(ContentDecoding, ZeroStreamsOfTheTestAreSound) {
  capture_errors errors;
  // Without a limit the made streams inflate whole (a small one here).
  for (bool gzip : {true, false}) {
    const std::string s = zeros_stream(gzip, 3);
    d_string_holder out;
    EXPECT_EQ(decode_content_encoding(out.s, s.data(), s.size(), gzip ? "gzip" : "deflate", 4u << 20), 3u << 20);
    EXPECT_EQ(out.text(), std::string(3 << 20, '\0'));
  }
}

TEST(ContentDecoding, SmallBodyInflatingFarPastTheLimitStopsEarly) {
  capture_errors errors;
  const std::string bomb = zeros_stream(true, 1024), zl = zeros_stream(false, 1024);
  ASSERT_LT(bomb.size(), 2u << 20);
  for (const char* encoding : {"gzip", "deflate"}) {
    const std::string& body = encoding[0] == 'g' ? bomb : zl;
    counting_hooks_scope hooks;
    d_string* out = new_d_string(16);
    const uint64_t n = decode_content_encoding(out, body.data(), body.size(), encoding, 10 << 20);
    // No block near the inflated size: the output stops at the limit.
    EXPECT_LT(counting_hooks::largest, 32u << 20) << encoding;
    EXPECT_EQ(n, 0u) << encoding;
    EXPECT_LE(out->capacity, (10u << 20) + 2) << encoding;
    free_d_string(out);
    EXPECT_EQ(counting_hooks::live, 0) << encoding;
  }
  EXPECT_TRUE(errors.empty());
}

}  // namespace
