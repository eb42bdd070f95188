#include "base/load/load.h"

#include <string.h>
#if defined(__GLIBC__)
#include <sys/single_threaded.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/native_path.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/file/file_info.h"
#include "base/stream/stream.h"

namespace {

constexpr uint32_t UTF8_NAME_UNITS = 260;
constexpr uint64_t STREAM_STEP = 1024;
constexpr uint8_t LINE_SENTINEL = 7;

enum load_flags : uint32_t { LOAD_ALLOW_EMPTY = 1, LOAD_REPORT = 2 };

// Opens path for reading; a directory counts as a file that cannot be opened.
FILE* open_for_load(const char* path, const char* mode, file_status* st) {
  FILE* f = fopen_native(path, mode);
  if (!f) return nullptr;
  if (stat_file_fd(fileno(f), st) != 0) {
    st->mode = 0;  // opened, but not sizable
    return f;
  }
  if (st->mode == FILE_INFO_MODE_DIR) {
    fclose(f);
    return nullptr;
  }
  return f;
}

int32_t load_path(d_string* s, const char* path, const char* mode, uint32_t flags) {
  reset_d_string(s);
  file_status st = {0, 0};
  FILE* f = open_for_load(path, mode, &st);
  if (!f) {
    if (flags & LOAD_REPORT)
      report_located_error(ERR_ERROR, __FILE__, __LINE__, "internal_load_filename_d_string",
                           new_printf_d_string("Unable to open %s.", path));
    return 0;
  }
  if (st.mode == 0 || (st.size == 0 && !(flags & LOAD_ALLOW_EMPTY)) ||
      (s->capacity < st.size + 1 && !reserve_d_string(s, st.size + 1))) {
    close_file_cookies(f);
    return 0;
  }
  uint64_t got = st.size ? read_block_stream(s->buf, 1, st.size, f) : 0;
  s->len = got;
  s->buf[got] = 0;
  close_file_cookies(f);
  return 1;
}

}  // namespace

int32_t internal_load_filename_d_string(d_string* s, const char* path) {
  return load_path(s, path, "r", LOAD_REPORT);
}

int32_t load_file_d_string(d_string* s, const char* path) { return load_path(s, path, "r", 0); }

int32_t load_file_allow_empty_d_string(d_string* s, const char* path) {
  return load_path(s, path, "r", LOAD_ALLOW_EMPTY);
}

int32_t load_binary_file_d_string(d_string* s, const char* path) {
  return load_path(s, path, "rb", LOAD_ALLOW_EMPTY);
}

int32_t load_utf8_path_d_string(d_string* s, const char* path) {
  if (!utf8_name_fits(path, UTF8_NAME_UNITS)) {
    reset_d_string(s);
    return 0;
  }
  return load_path(s, path, "rb", LOAD_ALLOW_EMPTY);
}

uint32_t load_file_sized_d_string(d_string* s, const char* path) {
  file_status st = {0, 0};
  FILE* f = open_for_load(path, "r", &st);
  if (!f) return 0;
  uint64_t size = qb_get_file_size_fp(f);
  if (size == 0 || (s->capacity < size + 1 && !reserve_d_string(s, size + 1))) {
    close_file_cookies(f);
    return 0;
  }
  uint64_t got = read_block_stream(s->buf, 1, size, f);
  s->len = got;
  s->buf[got] = 0;
  close_file_cookies(f);
  return (uint32_t)size;
}

uint64_t read_stream_d_string(d_string* s, FILE* stream) {
  reset_d_string(s);
  if (s->capacity < STREAM_STEP) reserve_d_string(s, STREAM_STEP);
  for (;;) {
    uint64_t room = s->capacity - s->len;
    if (room == 0) break;  // growth failed
    uint64_t got = fread(s->buf + s->len, 1, room < STREAM_STEP ? room : STREAM_STEP, stream);
    if (got == 0) break;
    s->len += got;
    uint64_t need = s->len + STREAM_STEP;
    if (need > s->capacity) {
      uint64_t cap = need <= 1024 ? 1024 : need <= 10240 ? 10240 : (need / 102400 + 1) * 102400;
      reserve_d_string(s, cap);
    }
  }
  if (s->capacity < s->len + 1 && !reserve_d_string(s, s->len + 1)) s->len = s->capacity - 1;
  s->buf[s->len] = 0;
  return s->len;
}

uint64_t read_n_d_string(d_string* s, uint64_t n, FILE* stream) {
  reset_d_string(s);
  if (s->capacity < n + 1 && !reserve_d_string(s, n + 1)) return 0;
  uint64_t got = read_block_stream(s->buf, 1, n, stream);
  s->len = got;
  s->buf[got] = 0;
  return got;
}

namespace {

// The line's own end: LF and CR bytes stripped from the right, each cleared in
// the buffer as a caller of the growable string would see it.
uint64_t strip_line_end(d_string* s, uint64_t n) {
  while (n > 0 && (s->buf[n - 1] == '\n' || s->buf[n - 1] == '\r')) {
    if (s->may_grow) s->buf[n - 1] = 0;
    n--;
  }
  return n;
}

#if defined(__GLIBC__)

}  // namespace

extern "C" int __underflow(FILE*);

namespace {

// The first LF or NUL byte among the n bytes at p, or null: one pass finds
// both where the line ends and whether its text stops early.
inline const char* find_lf_or_nul(const char* p, uint64_t n) {
#if defined(__SSE2__)
  uint64_t i = 0;
  const __m128i lf = _mm_set1_epi8('\n');
  // min(x ^ LF, x) is 0 exactly in the bytes that are LF or NUL.
  auto hits = [&](const char* at) {
    __m128i x = _mm_loadu_si128((const __m128i*)at);
    return (uint32_t)_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(_mm_xor_si128(x, lf), x), _mm_setzero_si128()));
  };
  for (; i + 32 <= n; i += 32) {
    uint32_t m = hits(p + i) | hits(p + i + 16) << 16;
    if (m) return p + i + __builtin_ctz(m);
  }
  if (i + 16 <= n) {
    if (uint32_t m = hits(p + i)) return p + i + __builtin_ctz(m);
    i += 16;
  }
  if (i < n && n >= 16) {
    // The last bytes: one load that ends at n, minus the bytes already seen.
    uint32_t m = hits(p + n - 16) >> (16 - (n - i));
    return m ? p + i + __builtin_ctz(m) : nullptr;
  }
  for (; i < n; i++)
    if (p[i] == '\n' || p[i] == 0) return p + i;
  return nullptr;
#else
  // Without vector registers: the C library's scans, the second one only up to the LF.
  const char* lf = (const char*)memchr(p, '\n', n);
  const char* nul = (const char*)memchr(p, 0, lf ? (uint64_t)(lf - p) : n);
  return nul ? nul : lf;
#endif
}

#if defined(__x86_64__)
// The same 32 bytes at a time, for processors that have AVX2.
__attribute__((target("avx2"))) const char* find_lf_or_nul_avx2(const char* p, uint64_t n) {
  if (n < 32) return find_lf_or_nul(p, n);
  const __m256i lf = _mm256_set1_epi8('\n');
  auto hits = [&](const char* at) __attribute__((target("avx2"))) {
    __m256i x = _mm256_loadu_si256((const __m256i*)at);
    return (uint32_t)_mm256_movemask_epi8(
        _mm256_cmpeq_epi8(_mm256_min_epu8(_mm256_xor_si256(x, lf), x), _mm256_setzero_si256()));
  };
  uint64_t i = 0;
  for (; i + 64 <= n; i += 64) {
    uint64_t m = hits(p + i) | (uint64_t)hits(p + i + 32) << 32;
    if (m) return p + i + __builtin_ctzll(m);
  }
  if (i + 32 <= n) {
    if (uint32_t m = hits(p + i)) return p + i + __builtin_ctz(m);
    i += 32;
  }
  if (i == n) return nullptr;
  uint32_t m = hits(p + n - 32) >> (32 - (n - i));
  return m ? p + i + __builtin_ctz(m) : nullptr;
}

bool has_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
const bool use_avx2 = has_avx2();
#endif

// The first LF or NUL byte, by the widest scan the processor has.
inline const char* find_line_stop(const char* p, uint64_t n) {
#if defined(__x86_64__)
  if (use_avx2) return find_lf_or_nul_avx2(p, n);
#endif
  return find_lf_or_nul(p, n);
}

// Takes the line straight from the stream's buffer, under one lock (none
// while the process has a single thread: nobody else can reach the stream,
// and the C library's own readers skip it then too; a lock per line costs
// two atomic operations, more than the scan of a short line): one scan
// for the LF (that also notices a NUL byte) and one copy per buffer refill.
// The text ends at its first NUL byte, the rest of the line is consumed, and
// the buffer doubles exactly when a line does not fit in capacity - 1 bytes
// (a piece that fills it without its LF asks for more, even at the end).
__attribute__((always_inline)) inline int32_t read_line_locked(d_string* s, FILE* f, int32_t strip) {
  if (feof_unlocked(f) || ferror_unlocked(f)) return 0;
  if (s->len >= 1000000) {
    reset_d_string(s);  // a long text may leave a huge buffer to trade for a small one
  } else {
    s->len = 0;
    s->buf[0] = 0;
  }
  if (s->capacity <= 1023) reserve_d_string(s, 1024);
  uint64_t raw = 0;            // bytes of the line taken so far
  uint64_t n = UINT64_MAX;     // where the text ends, once a NUL byte is seen
  for (;;) {
    if (f->_IO_read_ptr >= f->_IO_read_end && __underflow(f) == EOF) break;
    uint64_t room = s->capacity - 1 - raw;
    uint64_t have = (uint64_t)(f->_IO_read_end - f->_IO_read_ptr);
    uint64_t take = have < room ? have : room;
    const char* from = f->_IO_read_ptr;
    const char* lf;
    if (n == UINT64_MAX) {
      lf = find_line_stop(from, take);
      if (lf && *lf == 0) {
        n = raw + (uint64_t)(lf - from);
        lf = (const char*)memchr(lf, '\n', take - (uint64_t)(lf - from));
      }
      if (lf) take = (uint64_t)(lf - from) + 1;
      memcpy(s->buf + raw, from, take);
    } else {
      // Past a NUL byte the rest of the line is consumed, not kept.
      lf = (const char*)memchr(from, '\n', take);
      if (lf) take = (uint64_t)(lf - from) + 1;
    }
    f->_IO_read_ptr += take;
    raw += take;
    if (lf) break;
    if (raw == s->capacity - 1 && !reserve_d_string(s, 2 * s->capacity)) break;
  }
  if (n == UINT64_MAX) n = raw;
  s->buf[n] = 0;
  if (strip) n = strip_line_end(s, n);
  s->len = n;
  return n > 0 || !feof_unlocked(f) ? 1 : 0;
}

#endif

}  // namespace

int32_t read_line_opt_d_string(d_string* s, FILE* stream, int32_t strip) {
#if defined(__GLIBC__)
  if (__libc_single_threaded) return read_line_locked(s, stream, strip);
  flockfile(stream);
  int32_t got = read_line_locked(s, stream, strip);
  funlockfile(stream);
  return got;
#else
  if (feof(stream) || ferror(stream)) return 0;
  reset_d_string(s);
  if (s->capacity <= 1023) reserve_d_string(s, 1024);
  uint64_t offset = 0;
  for (;;) {
    uint64_t cap = s->capacity;
    char* buf = s->buf;
    buf[cap - 1] = (char)LINE_SENTINEL;
    uint64_t room = cap - offset;
    if (room > INT32_MAX) room = INT32_MAX;
    if (!fgets(buf + offset, (int)room, stream)) break;
    // The sentinel survives when the piece ended before the buffer's end; a
    // piece that filled the buffer exactly is complete when it ends in LF.
    if ((uint8_t)buf[cap - 1] == LINE_SENTINEL || (buf[cap - 1] == 0 && buf[cap - 2] == '\n')) break;
    offset = cap - 1;
    if (!reserve_d_string(s, 2 * cap)) break;
  }
  uint64_t n = strlen(s->buf);
  if (strip) n = strip_line_end(s, n);
  s->len = n;
  return n > 0 || !feof(stream) ? 1 : 0;
#endif
}

int32_t read_line_d_string(d_string* s, FILE* stream) {
#if defined(__GLIBC__)
  if (__libc_single_threaded) return read_line_locked(s, stream, 1);
  flockfile(stream);
  int32_t got = read_line_locked(s, stream, 1);
  funlockfile(stream);
  return got;
#else
  return read_line_opt_d_string(s, stream, 1);
#endif
}

uint64_t set_line_d_string(d_string* s, const char* text) {
  reset_d_string(s);
  uint64_t consumed = 0;
  for (const char* p = text; *p; p++) {
    consumed++;
    if (*p == '\n') break;
    if (*p != '\r') append_char_d_string(s, *p);
  }
  return consumed;
}

