// The PDF stream filters through a page's filter chain, and the inflate
// helpers against gzip itself.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "pdf_fixture.h"
#include "filters/pdf/pdf_filters.h"
#include "filters/pdf/pdf_inflate.h"
#include "filters/pdf/pdf_page.h"
#include "base/dstring/d_string.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

// Encodes four bytes as five digits, filling g from the lowest digit up. A last group of n bytes
// is padded with zeros and written as n + 1 digits, which the decoder turns back into n bytes.
// Zero groups are spelled out as "!!!!!", not shortened to 'z'.
std::string ascii85(const std::string& in) {
  std::string out;
  for (size_t k = 0; k < in.size(); k += 4) {
    uint32_t v = 0;
    const size_t n = std::min<size_t>(4, in.size() - k);
    for (size_t i = 0; i < 4; i++) v = v << 8 | (i < n ? (uint8_t)in[k + i] : 0);
    char g[5];
    for (int i = 4; i >= 0; i--, v /= 85) g[i] = (char)('!' + v % 85);
    out.append(g, n + 1);
  }
  return out + "~>\n";
}

// An LZW encoder whose code widths follow the decoder's table (early change),
// starting with the clear code and ending with the end code.
std::string lzw(const std::string& in) {
  // Strings of two or more bytes with their codes from 258 up; single bytes stand for themselves
  // and are not stored.
  std::vector<std::pair<std::string, int>> table;
  auto find = [&](const std::string& s) -> int {
    if (s.size() == 1) return (uint8_t)s[0];
    for (auto& e : table)
      if (e.first == s) return e.second;
    return -1;
  };
  std::string out;
  uint64_t bits = 0;
  int nbits = 0, emitted = 0;
  auto emit = [&](int code) {
    // The decoder adds no entry for the first code after a clear, so it is one entry behind the
    // codes sent. After 254 codes, next is 258 + 253 = 511 and the following code takes 10 bits.
    const int seen = emitted == 0 ? 0 : emitted - 1;
    const int next = 258 + std::min(seen, 4096 - 258);
    const int width = next >= 2047 ? 12 : next >= 1023 ? 11 : next >= 511 ? 10 : 9;
    bits = bits << width | (uint64_t)code;
    nbits += width;
    while (nbits >= 8) {
      out += (char)(bits >> (nbits - 8));
      nbits -= 8;
    }
    emitted++;
  };
  emit(256);
  // The clear code itself must not count towards the decoder's table.
  emitted = 0;
  std::string w;
  for (char c : in) {
    std::string wc = w + c;
    if (find(wc) >= 0) {
      w = wc;
      continue;
    }
    emit(find(w));
    if (258 + table.size() < 4096) table.push_back({wc, (int)(258 + table.size())});
    // The byte that broke the match starts the next string, just as the decoder takes it as the
    // last byte of the new entry.
    w = std::string(1, c);
  }
  if (!w.empty()) emit(find(w));
  emit(257);
  // The leftover bits move to the top of a final byte padded with zeros.
  if (nbits) out += (char)(bits << (8 - nbits));
  return out;
}

// Owns one page for the length of a test, so several decodes can run on the same page.
struct page_holder {
  page_holder() : p(new_pdf_page()) {}
  ~page_holder() { free_pdf_page(p); }
  std::string decode(const std::string& spec, const std::string& data, uint64_t* n = nullptr) {
    const uint64_t got = decode_stream_pdf_page(p, spec.empty() ? nullptr : spec.data(), spec.size(),
                                                (const uint8_t*)data.data(), data.size());
    if (n) *n = got;
    // Copied by count and not up to a terminator, so zero bytes in the output survive.
    return std::string(p->decoded->buf, got);
  }
  pdf_page* p;
};

// Repeatable text: the fixed seed gives the same bytes in every run, and a shorter text is a
// prefix of a longer one. The choices use the higher bits of x because the low bits of such a
// generator repeat quickly.
std::string sample_text(size_t n) {
  std::string s;
  uint32_t x = 12345;
  const char* const words[] = {"stream ", "filter ", "page ", "font ", "text ", "\n", "layout ", "zero\0 "};
  while (s.size() < n) {
    x = x * 1103515245 + 12345;
    s += words[(x >> 16) % 8];
    s += (char)('a' + (x >> 8) % 26);
  }
  s.resize(n);
  return s;
}

TEST(PdfFilters, EachFilterAndChain) {
  page_holder page;
  const std::string hello = "Hello, filters";
  const std::string flate = pdf_fixture::deflate(hello);
  const std::string text = sample_text(3000);
  // Built in steps because a plain literal would end at its zero byte. The LZW row expects a space
  // in that place.
  std::string with_zero = "a";
  with_zero += '\0';
  with_zero += "b";
  // In the ASCII85 rows, "87cUR" has the digits 23, 22, 66, 52, 49, which make 1214606444 =
  // 0x48656C6C, "Hell".
  const struct {
    // One run-length literal is split after \x02 because the escape would otherwise take a, b and
    // c as hex digits. Its 0xFE repeats x 257 - 254 = 3 times.
    std::string spec, data, expected;
  } cases[] = {
      {"", hello, hello},
      {"/FlateDecode", flate, hello},
      {"/Fl", flate, hello},
      {"[/ASCII85Decode /FlateDecode]", ascii85(flate), hello},
      {"[ /A85 ]", ascii85(text), text},
      {"/ASCII85Decode", "87cUR87cUR~>", "HellHell"},
      {"/ASCII85Decode", "87cUR87cUR", "Hell"},  // a group in the last five bytes stays undecoded
      {"/ASCII85Decode", "87c UR\nz87cUR~>", std::string("Hell\0\0\0\0Hell", 12)},
      {"/ASCII85Decode", "87cUR87c~>\n", "HellHe"},  // a final short group, padded
      {"/RunLengthDecode", "\x02" "abc\xfex\x80", "abcxxx"},
      {"/RL", std::string("\x00z\x81q", 4), std::string("z") + std::string(128, 'q')},
      {"/ASCIIHexDecode", "48656c6C6F>", "Hello"},
      {"/AHx", "4142434", "ABC"},
      {"/LZWDecode", lzw(text), text},
      {"/LZW", lzw(with_zero), "a b"},
      {"/Standard", hello, hello},
      {"[]", hello, hello},
  };
  for (const auto& c : cases) EXPECT_EQ(page.decode(c.spec, c.data), c.expected) << c.spec << " " << c.data;
  // Starts at a value other than 0, so the 0 checked below must come from the call.
  uint64_t n = 9;
  EXPECT_EQ(page.decode("/Foo >>", hello, &n), "");
  EXPECT_EQ(n, 0u);
}

TEST(PdfFilters, DamagedFlateKeepsTextAroundTheDamage) {
  page_holder page;
  const std::string parts = std::string(400, 'A') + std::string(400, 'B') + std::string(400, 'C');
  std::string data = pdf_fixture::deflate(parts, 400);
  // The block after the first flush point gets an invalid block type.
  const size_t flush = data.find(std::string("\x00\x00\xff\xff", 4));
  ASSERT_NE(flush, std::string::npos);
  // A block starts on the byte after the marker, and its low three bits hold the final flag and
  // the type. 0x07 sets all three, which gives the reserved type 3.
  data[flush + 4] = (char)0x07;
  testing::internal::CaptureStderr();
  const std::string got = page.decode("/FlateDecode", data);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Zlib error: "), std::string::npos);
  EXPECT_EQ(got.substr(0, 400), std::string(400, 'A'));
  // The C run lies behind a later flush point, so finding it shows that decoding resumed after the
  // error. Its position isn't checked, since the damaged part between may be missing.
  EXPECT_NE(got.find(std::string(400, 'C')), std::string::npos);
}

TEST(PdfFilters, OutputStopsAtTheLimit) {
  // A small Flate stream of zeros that expands past the limit: one fully flushed
  // megabyte of zeros repeated (each flushed piece stands alone).
  z_stream z = {};
  deflateInit(&z, 9);
  std::string zeros(1 << 20, '\0'), out(1 << 20, '\0'), pieces[2];
  for (int k = 0; k < 2; k++) {
    z.next_in = (Bytef*)zeros.data();
    z.avail_in = (uInt)zeros.size();
    z.next_out = (Bytef*)out.data();
    z.avail_out = (uInt)out.size();
    // A full flush resets the compressor's history, so the second piece refers to nothing before
    // it and can be repeated. The first piece differs because it carries the zlib header.
    deflate(&z, Z_FULL_FLUSH);
    pieces[k].assign(out.data(), out.size() - z.avail_out);
  }
  deflateEnd(&z);
  std::string packed = pieces[0];
  // 1 + 259 pieces of 1 MiB make 260 MiB, 4 MiB more than the limit.
  for (int k = 0; k < 259; k++) packed += pieces[1];
  ASSERT_LT(packed.size(), 1u << 20);
  // Both buffers start tiny, so the decoder has to grow them itself.
  d_string_holder output(16), window(16);
  testing::internal::CaptureStderr();
  const uint64_t n = decode_flate_pdf(output.s, (const uint8_t*)packed.data(), packed.size(), window.s);
  // An exact match: the message appears once, and stopping in the middle of the stream adds no
  // zlib error.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Stream too large, truncated\n");
  EXPECT_EQ(n, PDF_STREAM_LIMIT);
  EXPECT_EQ(output.s->len, n);
  // Run-length pairs grow the output as they are written.
  std::string runs;
  for (int k = 0; k < 5000; k++) runs += "\x81x";
  // Reuses the output that just reached the limit, so the decoder must start again from empty.
  // 5000 pairs of 128 bytes make 640000.
  EXPECT_EQ(decode_run_length_pdf(output.s, (const uint8_t*)runs.data(), runs.size()), 5000u * 128);
}

TEST(PdfInflate, HelpersEqualGzip) {
  scratch_dir dir;
  const std::string data = sample_text(300000);
  dir.write("data", data);
  // Needs a gzip program on the path of the machine running the test.
  ASSERT_EQ(system(("gzip -c " + dir.file("data") + " > " + dir.file("data.gz")).c_str()), 0);
  FILE* f = fopen(dir.file("data.gz").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::string gz;
  char buf[65536];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) gz.append(buf, n);
  fclose(f);
  uLongf zlen = compressBound(data.size());
  std::string zl(zlen, '\0');
  ASSERT_EQ(compress((Bytef*)zl.data(), &zlen, (const Bytef*)data.data(), data.size()), Z_OK);
  // compress has replaced the bound in zlen with the real size, so the unused tail is cut off.
  zl.resize(zlen);
  d_string_holder out(4);
  EXPECT_EQ(inflate_gzip_d_string(out.s, gz.data(), gz.size()), data.size());
  // Compared inside EXPECT_TRUE so that a failure doesn't print 300000 bytes.
  EXPECT_TRUE(std::string(out.s->buf, data.size()) == data);
  // The gzip helper is expected to take a zlib body as well.
  EXPECT_EQ(inflate_gzip_d_string(out.s, zl.data(), zl.size()), data.size());
  EXPECT_TRUE(std::string(out.s->buf, data.size()) == data);
  EXPECT_EQ(inflate_zlib_d_string(out.s, zl.data(), zl.size()), data.size());
  EXPECT_TRUE(std::string(out.s->buf, data.size()) == data);
  // Damaged and empty inputs.
  EXPECT_EQ(inflate_gzip_d_string(out.s, "", 0), 0u);
  EXPECT_EQ(inflate_gzip_d_string(out.s, "not compressed", 14), 0u);
  EXPECT_EQ(inflate_zlib_d_string(out.s, "not compressed", 14), 0u);
  // Half a body has no end and no checksum, yet the bytes inflated so far must come back as a true
  // prefix of the data.
  const std::string cut = zl.substr(0, zl.size() / 2);
  const uint64_t part = inflate_zlib_d_string(out.s, cut.data(), cut.size());
  EXPECT_GT(part, 0u);
  EXPECT_TRUE(std::string(out.s->buf, part) == data.substr(0, part));
}

// One gzip member of data, made by zlib.
std::string gzip_member(const std::string& data) {
  z_stream z = {};
  // Window bits of 31 are 15 plus 16, which asks zlib for a gzip wrapper. EXPECT is used because
  // gtest's ASSERT macros need a function that returns void.
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = (Bytef*)data.data();
  z.avail_in = (uInt)data.size();
  z.next_out = (Bytef*)out.data();
  z.avail_out = (uInt)out.size();
  // deflateBound sized the buffer for the whole result, so a single call must finish the stream.
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// The gzip member's trailer is checked whatever the body's length (the check
// runs over each call's output, in 16- and 64-byte steps and a tail), and a
// damaged CRC or length fails the body, also when the header carries a CRC.
TEST(PdfInflate, GzipTrailerChecksEveryLength) {
  d_string_holder out(4);
  // The lengths sit on and beside the step sizes: 79 is one step of 64 and a tail of 15. The
  // largest ones pass 1 and 3 MiB.
  for (size_t n : {0, 1, 15, 16, 17, 63, 64, 65, 79, 127, 128, 200, 1000, 70001, (1 << 20) + 13, (3 << 20) + 5}) {
    SCOPED_TRACE("length " + std::to_string(n));
    const std::string data = sample_text(n);
    const std::string gz = gzip_member(data);
    ASSERT_EQ(inflate_gzip_d_string(out.s, gz.data(), gz.size()), n);
    EXPECT_EQ(out.s->len, n);
    EXPECT_TRUE(std::string(out.s->buf, n) == data);
    // The trailer is the last eight bytes, the CRC-32 and then the length. These are the first and
    // last byte of each.
    for (size_t at : {gz.size() - 8, gz.size() - 5, gz.size() - 4, gz.size() - 1}) {
      std::string bad = gz;
      bad[at] ^= 0x10;
      EXPECT_EQ(inflate_gzip_d_string(out.s, bad.data(), bad.size()), 0u) << "byte " << at;
    }
  }
  const std::string data = sample_text(300000);
  const std::string gz = gzip_member(data);
  // A header CRC (the low half of the CRC-32 of the header before it).
  auto with_header_crc = [&](uint16_t delta) {
    std::string h = gz.substr(0, 10);
    h[3] = (char)(h[3] | 0x02);
    // Computed after the flag is set, because the CRC covers the flag byte. A delta of 1 makes it
    // wrong on purpose.
    const uint16_t c = (uint16_t)(crc32(0, (const Bytef*)h.data(), 10) + delta);
    h += (char)(c & 0xff);
    h += (char)(c >> 8);
    // This header has no optional fields, so the CRC goes straight after its ten fixed bytes, low
    // byte first.
    return h + gz.substr(10);
  };
  std::string header_crc_bad_trailer = with_header_crc(0);
  // The third of the four CRC-32 bytes, which start eight bytes from the end.
  header_crc_bad_trailer[header_crc_bad_trailer.size() - 6] ^= 1;
  struct {
    const char* name;
    std::string body;
    // 0 means the whole body is refused; the text is compared just for the other rows.
    uint64_t produced;
  } cases[] = {
      {"bytes after the member", gz + "trailing bytes", data.size()},
      {"a second member after the first", gz + gzip_member("more"), data.size()},
      {"header CRC", with_header_crc(0), data.size()},
      {"wrong header CRC", with_header_crc(1), 0},
      {"header CRC, damaged trailer", header_crc_bad_trailer, 0},
      // Cut inside the trailer: what was inflated comes back, as for a cut body.
      {"trailer cut short", gz.substr(0, gz.size() - 1), data.size()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(inflate_gzip_d_string(out.s, c.body.data(), c.body.size()), c.produced) << c.name;
    if (c.produced) {
      EXPECT_TRUE(std::string(out.s->buf, out.s->len) == data) << c.name;
    }
  }
  // Starts as neither 0 nor 1, so both results below prove that the call wrote it.
  int32_t over = 7;
  EXPECT_EQ(inflate_gzip_limit_d_string(out.s, gz.data(), gz.size(), data.size(), &over), data.size());
  EXPECT_EQ(over, 0);
  // A limit equal to the size passes, but one byte less gives 0 and no partial count.
  EXPECT_EQ(inflate_gzip_limit_d_string(out.s, gz.data(), gz.size(), data.size() - 1, &over), 0u);
  EXPECT_EQ(over, 1);
}

TEST(PdfInflate, LimitsAndWhatCameBeforeAnError) {
  std::string data;
  for (int i = 0; i < 20000; i++) data += "word " + std::to_string(i % 97) + " ";
  uLongf zlen = compressBound(data.size());
  std::string zl(zlen, '\0');
  ASSERT_EQ(compress((Bytef*)zl.data(), &zlen, (const Bytef*)data.data(), data.size()), Z_OK);
  zl.resize(zlen);
  d_string_holder out(4);
  int32_t over = 7;
  EXPECT_EQ(inflate_zlib_limit_d_string(out.s, zl.data(), zl.size(), data.size(), &over), data.size());
  EXPECT_EQ(over, 0);
  EXPECT_EQ(inflate_gzip_limit_d_string(out.s, zl.data(), zl.size(), data.size(), &over), data.size());
  EXPECT_EQ(over, 0);
  EXPECT_EQ(inflate_zlib_limit_d_string(out.s, zl.data(), zl.size(), data.size() - 1, &over), 0u);
  EXPECT_EQ(over, 1);
  EXPECT_EQ(inflate_gzip_limit_d_string(out.s, zl.data(), zl.size(), 100, &over), 0u);
  EXPECT_EQ(over, 1);
  // out served all the calls above, so this shows that none of them grew it far past the largest
  // limit.
  EXPECT_LE(out.s->capacity, data.size() + 2);

  // A stream whose damage comes after a flush point, all inflated in one call:
  // the bytes before the damage are kept.
  z_stream z = {};
  ASSERT_EQ(deflateInit(&z, 6), Z_OK);
  std::string packed(compressBound(data.size()) + 64, '\0');
  z.next_in = (Bytef*)data.data();
  z.avail_in = (uInt)(data.size() / 2);
  z.next_out = (Bytef*)packed.data();
  z.avail_out = (uInt)packed.size();
  // The full flush ends on a byte boundary, so the bytes appended below are read as the start of a
  // new block.
  ASSERT_EQ(deflate(&z, Z_FULL_FLUSH), Z_OK);
  packed.resize(z.total_out);
  deflateEnd(&z);
  packed += std::string(4, '\xff');  // an invalid block type
  // Unlike an exceeded limit, which returns 0, damage returns the count of the bytes before it.
  EXPECT_EQ(inflate_zlib_d_string(out.s, packed.data(), packed.size()), data.size() / 2);
  EXPECT_TRUE(std::string(out.s->buf, data.size() / 2) == data.substr(0, data.size() / 2));
}

}  // namespace
