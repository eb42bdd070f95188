#include "filters/pdf/pdf_inflate.h"

#include <immintrin.h>
#include <pthread.h>
#include <string.h>

#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "memory/host/host_iface.h"

namespace {

constexpr uint32_t INFLATE_BLOCK_FLAGS = 0x80000000u;

pthread_once_t g_inflate_pool_once = PTHREAD_ONCE_INIT;
host_pool* g_inflate_pool = nullptr;

void create_inflate_pool() {
  uint8_t attributes[24] = {};
  g_inflate_pool = g_host_services->create_pool(g_host_services, attributes, nullptr, "inflate pool");
}

// The host's inflate pool, made on first use; null without a host service table.
host_pool* inflate_pool() {
  if (!g_host_services) return nullptr;
  pthread_once(&g_inflate_pool_once, create_inflate_pool);
  return g_inflate_pool;
}

voidpf alloc_inflate(voidpf, uInt items, uInt size) {
  const uint64_t n = (uint64_t)items * size;
  if (host_pool* pool = inflate_pool()) return pool->allocate(pool, n, INFLATE_BLOCK_FLAGS);
  return alloc_mem(n);
}

void free_inflate(voidpf, voidpf block) {
  if (!block) return;
  if (host_pool* pool = inflate_pool()) {
    pool->free_block(pool, block);
    return;
  }
  free_mem(block);
}

// Room for want bytes in output, growing it by doubling (so that many small
// inflate calls do not copy the output again each time) but never past most.
bool grow_output(d_string* output, uint64_t want, uint64_t most) {
  if (output->capacity >= want) return true;
  if (most != INFLATE_NO_LIMIT && output->capacity * 2 > most) return reserve_d_string(output, most) != 0;
  return reserve_factor_d_string(output, want, 2.0f) != 0;
}

// ---- the gzip check on bytes as they come

// zlib's CRC-32 takes a table step per byte, about a quarter of the
// instructions of inflating a gzip body; carry-less multiplication folds 64
// bytes per step instead, which takes the check to almost nothing. fold_crc32 is
// zlib's crc32 (same pre- and post-conditioning) for any length.
__attribute__((target("pclmul,sse4.1"))) inline __m128i fold_16(__m128i x, __m128i k, __m128i next) {
  const __m128i low = _mm_clmulepi64_si128(x, k, 0x00), high = _mm_clmulepi64_si128(x, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

__attribute__((target("pclmul,sse4.1"))) uint32_t fold_crc32(uint32_t crc, const uint8_t* p, uint64_t n) {
  if (n < 64) return (uint32_t)crc32_z(crc, p, n);
  auto at = [](const uint8_t* q) { return _mm_loadu_si128((const __m128i*)q); };
  // Constants for the bit-reflected polynomial P = 0x104C11DB7: powers of x
  // modulo P for the fold distances (512 + 32 and 512 - 32 bits, then 128 + 32
  // and 128 - 32), for the fold from 64 to 32 bits, and the Barrett pair (P and
  // the quotient of x^64 by P).
  const __m128i by_64 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
  const __m128i by_16 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
  const __m128i to_32 = _mm_set_epi64x(0, 0x163cd6124);
  const __m128i barrett = _mm_set_epi64x(0x1f7011641, 0x1db710641);
  const __m128i low_32 = _mm_setr_epi32(-1, 0, 0, 0);
  __m128i x1 = _mm_xor_si128(at(p), _mm_cvtsi32_si128((int)~crc)), x2 = at(p + 16), x3 = at(p + 32),
          x4 = at(p + 48);
  p += 64;
  n -= 64;
  for (; n >= 64; p += 64, n -= 64) {
    x1 = fold_16(x1, by_64, at(p));
    x2 = fold_16(x2, by_64, at(p + 16));
    x3 = fold_16(x3, by_64, at(p + 32));
    x4 = fold_16(x4, by_64, at(p + 48));
  }
  x1 = fold_16(fold_16(fold_16(x1, by_16, x2), by_16, x3), by_16, x4);
  for (; n >= 16; p += 16, n -= 16) x1 = fold_16(x1, by_16, at(p));
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, by_16, 0x10));
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low_32), to_32, 0x00), _mm_srli_si128(x1, 4));
  __m128i q = _mm_clmulepi64_si128(_mm_and_si128(x1, low_32), barrett, 0x10);
  q = _mm_clmulepi64_si128(_mm_and_si128(q, low_32), barrett, 0x00);
  const uint32_t folded = ~(uint32_t)_mm_extract_epi32(_mm_xor_si128(x1, q), 1);
  return (uint32_t)crc32_z(folded, p, n);
}

bool fold_crc32_available() { return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1"); }

uint32_t le32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

}  // namespace

void bind_allocator_inflate(z_stream* stream) {
  memset(stream, 0, sizeof *stream);
  stream->zalloc = alloc_inflate;
  stream->zfree = free_inflate;
  stream->opaque = nullptr;
}

uint64_t inflate_zlib_d_string(d_string* output, const void* bytes, uint64_t length) {
  return inflate_zlib_limit_d_string(output, bytes, length, INFLATE_NO_LIMIT, nullptr);
}

uint64_t inflate_gzip_d_string(d_string* output, const void* bytes, uint64_t length) {
  return inflate_gzip_limit_d_string(output, bytes, length, INFLATE_NO_LIMIT, nullptr);
}

uint64_t inflate_zlib_limit_d_string(d_string* output, const void* bytes, uint64_t length, uint64_t limit,
                                     int32_t* over) {
  if (over) *over = 0;
  // One chunk of ten times the input (at least 4096 more for small inputs) per
  // call, never more than one byte past the limit.
  uint64_t chunk = length * 10;
  if (chunk < 4098) chunk += 4096;
  if (limit != INFLATE_NO_LIMIT && chunk > limit + 1) chunk = limit + 1;
  uint8_t* scratch = (uint8_t*)alloc_mem(chunk);
  if (!scratch) return 0;
  z_stream z;
  bind_allocator_inflate(&z);
  if (inflateInit(&z) != Z_OK) {
    free_mem(scratch);
    return 0;
  }
  z.next_in = (Bytef*)bytes;
  uint64_t left = length, count = 0;
  bool go_on = true, passed = false;
  while (go_on) {
    // Input beyond 4 GiB goes in pieces.
    if (z.avail_in == 0 && left) {
      z.avail_in = left > 0x40000000u ? 0x40000000u : (uInt)left;
      left -= z.avail_in;
    }
    const uInt room = chunk > 0x40000000u ? 0x40000000u : (uInt)chunk;
    z.next_out = scratch;
    z.avail_out = room;
    const int rc = inflate(&z, Z_SYNC_FLUSH);
    // What the call produced before an error counts too.
    const uint64_t produced = room - z.avail_out;
    if (produced && limit != INFLATE_NO_LIMIT && count + produced > limit) {
      passed = true;
      break;
    }
    if (produced) {
      if (!grow_output(output, count + produced + 1, limit == INFLATE_NO_LIMIT ? limit : limit + 1)) break;
      memcpy(output->buf + count, scratch, produced);
      count += produced;
    }
    if (rc == Z_MEM_ERROR || rc == Z_DATA_ERROR || rc == Z_STREAM_ERROR || rc == Z_NEED_DICT) break;
    go_on = rc == Z_OK && z.avail_out == 0;
  }
  inflateEnd(&z);
  free_mem(scratch);
  if (passed) {
    if (over) *over = 1;
    count = 0;
  }
  if (output->capacity > count) {
    output->buf[count] = 0;
    set_len_d_string(output, count);
  }
  return count;
}

uint64_t inflate_gzip_limit_d_string(d_string* output, const void* bytes, uint64_t length, uint64_t limit,
                                     int32_t* over) {
  if (over) *over = 0;
  if (length == 0) return 0;
  // At least 16384 bytes of room before each call; each call may fill all the
  // room there is, which starts at a guess of four times the input. With a
  // limit the buffer never grows past limit + 1 bytes of output.
  constexpr uint64_t STEP = 16384;
  // Output per call when this function checks the CRC: small enough that the
  // bytes are still in the cache when the check reads them.
  constexpr uint64_t CHECK_STEP = 256 << 10;
  const bool limited = limit != INFLATE_NO_LIMIT;
  const uint64_t most = limited ? limit + 2 : INFLATE_NO_LIMIT;
  uint64_t guess = length * 4 + STEP;
  if (guess > (64u << 20)) guess = 64u << 20;
  if (guess > most) guess = most;
  if (output->capacity < guess && !reserve_d_string(output, guess)) return 0;
  // A gzip member's CRC-32 and length are checked here, on each call's output
  // while it is still in the cache, when the processor can fold the CRC; zlib
  // keeps the check of zlib-format data and of a gzip header that carries a
  // CRC of its own (the check switched off would skip that one too).
  const uint8_t* in = (const uint8_t*)bytes;
  const bool own_check =
      length >= 18 && in[0] == 0x1f && in[1] == 0x8b && !(in[3] & 0x02) && fold_crc32_available();
  uint32_t crc = 0;
  z_stream z;
  bind_allocator_inflate(&z);
  if (inflateInit2(&z, 15 + 32) != Z_OK) return 0;
  if (own_check) inflateValidate(&z, 0);
  z.next_in = (Bytef*)bytes;
  uint64_t left = length, count = 0;
  bool failed = false, go_on = true;
  while (go_on) {
    if (z.avail_in == 0 && left) {
      z.avail_in = left > 0x40000000u ? 0x40000000u : (uInt)left;
      left -= z.avail_in;
    }
    uint64_t want = count + STEP + 1;
    if (want > most) want = most;
    if (!grow_output(output, want, most)) {
      failed = true;
      break;
    }
    uint64_t room = output->capacity - count - 1;
    if (limited && room > limit + 1 - count) room = limit + 1 - count;
    if (room > 0x40000000u) room = 0x40000000u;
    if (own_check && room > CHECK_STEP) room = CHECK_STEP;
    z.next_out = (Bytef*)output->buf + count;
    z.avail_out = (uInt)room;
    const int rc = inflate(&z, Z_SYNC_FLUSH);
    if (rc == Z_MEM_ERROR || rc == Z_DATA_ERROR || rc == Z_STREAM_ERROR || rc == Z_NEED_DICT) {
      failed = true;
      break;
    }
    if (own_check) {
      crc = fold_crc32(crc, (const uint8_t*)output->buf + count, room - z.avail_out);
      // At the member's end zlib has read its trailer: the CRC-32 and the
      // length modulo 2^32 of what it inflated, low byte first.
      if (rc == Z_STREAM_END) {
        const uint8_t* trailer = z.next_in - 8;
        if (trailer < in + 10 || le32(trailer) != crc || le32(trailer + 4) != (uint32_t)z.total_out) {
          failed = true;
          break;
        }
      }
    }
    count += room - z.avail_out;
    if (limited && count > limit) {
      if (over) *over = 1;
      failed = true;
      break;
    }
    go_on = rc == Z_OK && (z.avail_out == 0 || z.avail_in > 0 || left);
  }
  inflateEnd(&z);
  if (failed) count = 0;
  if (output->capacity > count) {
    output->buf[count] = 0;
    set_len_d_string(output, count);
  }
  return count;
}
