#include "filters/pdf/pdf_inflate.h"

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
  const bool limited = limit != INFLATE_NO_LIMIT;
  const uint64_t most = limited ? limit + 2 : INFLATE_NO_LIMIT;
  uint64_t guess = length * 4 + STEP;
  if (guess > (64u << 20)) guess = 64u << 20;
  if (guess > most) guess = most;
  if (output->capacity < guess && !reserve_d_string(output, guess)) return 0;
  z_stream z;
  bind_allocator_inflate(&z);
  if (inflateInit2(&z, 15 + 32) != Z_OK) return 0;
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
    z.next_out = (Bytef*)output->buf + count;
    z.avail_out = (uInt)room;
    const int rc = inflate(&z, Z_SYNC_FLUSH);
    if (rc == Z_MEM_ERROR || rc == Z_DATA_ERROR || rc == Z_STREAM_ERROR || rc == Z_NEED_DICT) {
      failed = true;
      break;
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
