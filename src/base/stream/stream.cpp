// Binary stream primitives, block I/O, memory cursors, checksums and the
// mapping of a stream segment.
#include "base/stream/stream.h"

#include <bit>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/native_path.h"
#include "memory/mem/mem.h"
#include "base/error/error.h"
#include "base/runtime/wrappers.h"

// Block calls move memory images as they are: the engine's files are little-endian.
static_assert(std::endian::native == std::endian::little);

namespace {
int32_t put_le(FILE* f, uint64_t v, int bytes) {
  int32_t r = 0;
  for (int i = 0; i < bytes; i++) r = putc((int)((v >> (8 * i)) & 0xFF), f);
  return r;
}
// Reads bytes values low byte first; *ok 0 when the stream ends first.
uint64_t get_le(FILE* f, int bytes, bool* ok) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; i++) {
    int c = getc(f);
    if (c == EOF) {
      *ok = false;
      return 0;
    }
    v |= (uint64_t)(unsigned)c << (8 * i);
  }
  *ok = true;
  return v;
}
uint64_t runtime_read(void* buffer, uint64_t size, uint64_t count, FILE* f) {
  return fread(buffer, size, count, f);
}
uint64_t runtime_write(void* buffer, uint64_t size, uint64_t count, FILE* f) {
  return fwrite(buffer, size, count, f);
}
}  // namespace

int32_t write_uint8_stream(FILE* f, uint32_t value) { return put_le(f, value, 1); }
int32_t write_uint16_stream(FILE* f, uint32_t value) { return put_le(f, value, 2); }
int32_t write_uint32_stream(FILE* f, uint32_t value) { return put_le(f, value, 4); }
int32_t write_uint64_stream(FILE* f, uint64_t value) { return put_le(f, value, 8); }

uint32_t read_uint16_stream(FILE* f) {
  bool ok;
  return (uint32_t)get_le(f, 2, &ok);
}
uint32_t read_uint32_stream(FILE* f) {
  bool ok;
  return (uint32_t)get_le(f, 4, &ok);
}
bool read_uint32_checked_stream(FILE* f, uint32_t* value) {
  bool ok;
  *value = (uint32_t)get_le(f, 4, &ok);
  return ok;
}
bool read_uint64_checked_stream(FILE* f, uint64_t* value) {
  bool ok;
  *value = get_le(f, 8, &ok);
  return ok;
}
uint64_t read_uint64_stream(FILE* f) {
  bool ok;
  return get_le(f, 8, &ok);
}
int64_t read_int64_stream(FILE* f) { return (int64_t)read_uint64_stream(f); }

int32_t write_float_stream(FILE* f, float value) {
  uint32_t bits = std::bit_cast<uint32_t>(value);
  return (int32_t)write_block_stream(&bits, 4, 1, f);
}
float read_float_stream(FILE* f) {
  uint32_t bits = 0;
  if (read_block_stream(&bits, 4, 1, f) != 1) return 0.0f;
  return std::bit_cast<float>(bits);
}
int32_t write_double_stream(FILE* f, double value) { return put_le(f, std::bit_cast<uint64_t>(value), 8); }
double read_double_stream(FILE* f) {
  bool ok;
  uint64_t bits = get_le(f, 8, &ok);
  return ok ? std::bit_cast<double>(bits) : 0.0;
}

uint64_t write_uint32_block_stream(FILE* f, const uint32_t* items, uint64_t n) {
  return write_block_stream(items, 4, n, f);
}
uint64_t read_uint32_block_stream(FILE* f, uint32_t* items, uint64_t n) { return read_block_stream(items, 4, n, f); }

bool skip_to_word_stream(FILE* f, uint32_t word, uint64_t max, uint64_t* skipped, bool* found) {
  // One lock for the whole run and the bytes taken straight from the buffer:
  // a table of mostly absent members is a long run of words, and a locked
  // call per byte was most of its reading time.
  *skipped = 0;
  *found = false;
  bool whole = true;
  flockfile(f);
  while (*skipped < max) {
#if defined(__GLIBC__)
    // The whole words the buffer holds are compared where they lie; a word
    // cut by the buffer's end is read byte by byte below, which refills it.
    const uint8_t* p = (const uint8_t*)f->_IO_read_ptr;
    uint64_t words = f->_IO_read_ptr < f->_IO_read_end ? (uint64_t)(f->_IO_read_end - f->_IO_read_ptr) / 4 : 0;
    if (words > max - *skipped) words = max - *skipped;
    // The words are stored little-endian: compared as loaded on such a host,
    // four at a time until a block holds the word.
    auto at = [p](uint64_t i) {
      uint32_t v;
      memcpy(&v, p + 4 * i, 4);
      if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
      return v;
    };
    uint64_t k = 0;
    while (k + 4 <= words && !((at(k) == word) | (at(k + 1) == word) | (at(k + 2) == word) | (at(k + 3) == word)))
      k += 4;
    while (k < words && at(k) != word) k++;
    if (k < words) {
      f->_IO_read_ptr += 4 * (k + 1);
      *skipped += k;
      *found = true;
      break;
    }
    f->_IO_read_ptr += 4 * words;
    *skipped += words;
    if (*skipped == max) break;
#endif
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) {
      int c = getc_unlocked(f);
      if (c == EOF) {
        whole = false;
        break;
      }
      v |= (uint32_t)(unsigned)c << (8 * i);
    }
    if (!whole) break;
    if (v == word) {
      *found = true;
      break;
    }
    ++*skipped;
  }
  funlockfile(f);
  return whole;
}

int32_t write_header_stream(FILE* f, uint32_t tag, uint32_t version) {
  write_uint32_stream(f, tag);
  return write_uint32_stream(f, version);
}
uint32_t read_header_stream(FILE* f, uint32_t* tag) {
  *tag = read_uint32_stream(f);
  return read_uint32_stream(f);
}
int32_t check_version_stream(FILE* f, uint32_t ignored, uint32_t expected) {
  read_uint32_stream(f);
  return read_uint32_stream(f) == expected ? 1 : 0;
}
int32_t pad_align8_stream(FILE* f) {
  off_t pos = ftello(f);
  if (pos < 0) return -1;
  while (pos % 8) {
    if (putc(0, f) == EOF) {
      report_error_text(ERR_ERROR, WRITE_FAILED_TEXT);
      return -1;
    }
    pos++;
  }
  return 0;
}

uint64_t transfer_block_stream(void* buffer, uint64_t size, uint64_t count, FILE* f, block_io_fn io) {
  // Nothing to move: an empty array may have no buffer at all.
  if (size == 0 || count == 0) return 0;
  if (count <= BLOCK_STREAM_PIECE_BYTES / size) return io(buffer, size, count, f);
  // Items above 32 MiB move one per call so that the transfer always progresses.
  uint64_t piece = BLOCK_STREAM_PIECE_BYTES / size;
  if (piece == 0) piece = 1;
  if (count <= piece) return io(buffer, size, count, f);
  char* at = (char*)buffer;
  uint64_t total = 0;
  uint64_t left = count;
  while (left > piece) {
    uint64_t got = io(at, size, piece, f);
    total += got;
    if (got < piece) return total;
    at += piece * size;
    left -= piece;
  }
  return total + io(at, size, left, f);
}

namespace {
// Below this a read's page faults cost less than the extra calls.
constexpr uint64_t PREFAULT_MIN_BYTES = 256 * 1024;
// Pages looked up per call, and the shortest run of unmapped pages worth a request.
constexpr uintptr_t PREFAULT_WINDOW_PAGES = 512;
constexpr uintptr_t PREFAULT_MIN_RUN_PAGES = 16;

// A large read into memory never touched takes one page fault per page inside
// the kernel's copy, and on a virtual machine each costs several microseconds:
// a loader's fresh arrays spent most of their load there. Asking the kernel to
// map a run of pages writable takes them in one pass. Memory the allocator
// hands back again is mapped already, and asking for it costs more than it
// saves, so the pages are looked up first and only the runs not mapped yet are
// asked for. Only whole pages inside the buffer are touched; a kernel without
// these requests refuses them, and the read then faults as before.
void prefault_for_read(void* buffer, uint64_t bytes) {
#ifdef MADV_POPULATE_WRITE
  if (bytes < PREFAULT_MIN_BYTES) return;
  static const uintptr_t page = (uintptr_t)sysconf(_SC_PAGESIZE);
  uintptr_t at = ((uintptr_t)buffer + page - 1) & ~(page - 1);
  const uintptr_t to = ((uintptr_t)buffer + bytes) & ~(page - 1);
  unsigned char mapped[PREFAULT_WINDOW_PAGES];
  while (at < to) {
    uintptr_t pages = (to - at) / page < PREFAULT_WINDOW_PAGES ? (to - at) / page : PREFAULT_WINDOW_PAGES;
    if (mincore((void*)at, pages * page, mapped) != 0) return;
    uintptr_t start = 0;
    bool in_run = false;
    for (uintptr_t i = 0; i <= pages; i++) {
      if (i < pages && !(mapped[i] & 1)) {
        if (!in_run) start = i;
        in_run = true;
        continue;
      }
      if (in_run && i - start >= PREFAULT_MIN_RUN_PAGES)
        (void)madvise((void*)(at + start * page), (i - start) * page, MADV_POPULATE_WRITE);
      in_run = false;
    }
    at += pages * page;
  }
#else
  (void)buffer;
  (void)bytes;
#endif
}
}  // namespace

uint64_t read_block_stream(void* buffer, uint64_t size, uint64_t count, FILE* f) {
  if (size && count <= UINT64_MAX / size) prefault_for_read(buffer, size * count);
  return transfer_block_stream(buffer, size, count, f, runtime_read);
}
uint64_t write_block_stream(const void* buffer, uint64_t size, uint64_t count, FILE* f) {
  return transfer_block_stream((void*)buffer, size, count, f, runtime_write);
}

uint64_t stream_bytes_left(FILE* f) {
  int fd = fileno(f);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return UINT64_MAX;
  off_t pos = ftello(f);
  if (pos < 0) return UINT64_MAX;
  return (uint64_t)st.st_size > (uint64_t)pos ? (uint64_t)st.st_size - (uint64_t)pos : 0;
}
bool stream_may_hold(FILE* f, uint64_t n) { return stream_bytes_left(f) >= n; }

void* read_alloc_stream(FILE* f, uint64_t n, uint64_t alloc_bytes) {
  if (alloc_bytes < n) alloc_bytes = n;
  uint64_t left = stream_bytes_left(f);
  if (left != UINT64_MAX) {
    if (left < n) return nullptr;
    // The read fills the first n bytes: only the tail past them is zeroed.
    uint64_t size = alloc_bytes ? alloc_bytes : 1;
    uint8_t* buf = (uint8_t*)alloc_mem(size);
    if (!buf) return nullptr;
    if (n && read_block_stream(buf, 1, n, f) != n) {
      free_mem(buf);
      return nullptr;
    }
    memset(buf + n, 0, size - n);
    return buf;
  }
  // A stream of unknown length: the buffer grows only as the bytes really arrive.
  uint64_t have = 0;
  uint64_t cap = n < (1u << 20) ? n : (1u << 20);
  uint8_t* buf = (uint8_t*)alloc_mem(cap ? cap : 1);
  while (buf && have < n) {
    if (have == cap) {
      uint64_t next = cap * 2 < n ? cap * 2 : n;
      uint8_t* grown = (uint8_t*)realloc_mem(buf, next);
      if (!grown) break;
      buf = grown;
      cap = next;
    }
    uint64_t want = cap - have;
    uint64_t got = read_block_stream(buf + have, 1, want, f);
    have += got;
    if (got < want) break;
  }
  if (!buf || have < n) {
    free_mem(buf);
    return nullptr;
  }
  uint8_t* out = (uint8_t*)realloc_mem(buf, alloc_bytes ? alloc_bytes : 1);
  if (!out) {
    free_mem(buf);
    return nullptr;
  }
  memset(out + n, 0, alloc_bytes - n);
  return out;
}

void write_uint32_cursor(uint8_t** cursor, uint32_t value) {
  for (int i = 0; i < 4; i++) (*cursor)[i] = (uint8_t)(value >> (8 * i));
  *cursor += 4;
}
void write_uint64_cursor(uint8_t** cursor, uint64_t value) {
  for (int i = 0; i < 8; i++) (*cursor)[i] = (uint8_t)(value >> (8 * i));
  *cursor += 8;
}
uint32_t read_uint32_cursor(uint8_t** cursor) {
  uint32_t v = 0;
  for (int i = 0; i < 4; i++) v |= (uint32_t)(*cursor)[i] << (8 * i);
  *cursor += 4;
  return v;
}
uint64_t read_uint64_cursor(uint8_t** cursor) {
  uint64_t v = 0;
  for (int i = 0; i < 8; i++) v |= (uint64_t)(*cursor)[i] << (8 * i);
  *cursor += 8;
  return v;
}

// ---- compatibility date

namespace {
int32_t compatibility_date = 0;
}
void set_compatibility_date(int32_t date) { compatibility_date = date; }
int32_t get_compatibility_date(void) { return compatibility_date; }

// ---- checksums

uint32_t checksum_bytes(const void* bytes, uint64_t n, uint32_t start) {
  const uint8_t* b = (const uint8_t*)bytes;
  uint64_t s = start;
  for (uint64_t i = 0; i < n; i++) s = (s + 347u * b[i] + 347u) % 100000000u;
  return (uint32_t)s;
}

int32_t qb_checksum_stream(FILE* f) {
  struct stat st;
  long start = ftell(f);
  uint64_t size = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && start >= 0 && (uint64_t)st.st_size >= (uint64_t)start
                      ? (uint64_t)st.st_size - (uint64_t)start
                      : 0;
  uint32_t magic = read_uint32_stream(f);
  uint32_t stored = read_uint32_stream(f);
  if (magic != CHECKSUM_FILE_MAGIC || size < 8) return 1;
  // The payload is summed in bounded pieces: no buffer of the file's size.
  uint64_t left = size - 8;
  uint32_t sum = 0;
  uint64_t piece_bytes = left < (1u << 20) ? left : (1u << 20);
  uint8_t* piece = (uint8_t*)alloc_mem(piece_bytes ? piece_bytes : 1);
  bool complete = piece != nullptr;
  while (complete && left) {
    uint64_t want = left < piece_bytes ? left : piece_bytes;
    uint64_t got = read_block_stream(piece, 1, want, f);
    sum = checksum_bytes(piece, got, sum);
    left -= got;
    if (got < want) complete = false;
  }
  free_mem(piece);
  return complete && sum == stored ? 2 : 0;
}

int32_t qb_checksum_filename(const char* path) {
  FILE* f = fopen_native(path, "rb");
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "Unable to open %s.", path ? path : "(null)");
    return 1;
  }
  int32_t result = qb_checksum_stream(f);
  close_file_cookies(f);
  return result;
}

FILE* open_checked_model_file(const char* path, uint32_t tag, uint32_t* file_word) {
  // Opened once and checked on the same stream: the checked bytes are the read ones.
  FILE* f = fopen_native(path, "rb");
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "Unable to open %s.", path ? path : "(null)");
    return nullptr;
  }
  int32_t check = qb_checksum_stream(f);
  if (check == 0) {
    REPORT_ERROR(ERR_ERROR, "Corrupted file: %s.\n", path);
    close_file_cookies(f);
    return nullptr;
  }
  // With a verified wrapper the header follows its 8 bytes; without one it starts the file.
  if (fseek(f, check == 2 ? 8 : 0, SEEK_SET) != 0) {
    REPORT_ERROR(ERR_ERROR, "Unable to open %s.", path);
    close_file_cookies(f);
    return nullptr;
  }
  uint32_t first = 0;
  bool whole = read_uint32_checked_stream(f, &first);
  uint32_t second = 0;
  whole = whole && read_uint32_checked_stream(f, &second);
  if (!whole || second != tag) {
    REPORT_ERROR(ERR_ERROR, "Unknown file type in %s.", path);
    close_file_cookies(f);
    return nullptr;
  }
  if (file_word) *file_word = first;
  return f;
}

// ---- other helpers

void set_binary_mode_stream(FILE* f) {}

uint64_t mmap_stream_unit(void) {
  long page = sysconf(_SC_PAGESIZE);
  return page > 0 ? (uint64_t)page : 4096;
}

void* mmap_stream_segment(FILE* f, uint64_t offset, uint64_t length, void** base, uint64_t* mapped) {
  // Bytes still in the stream's buffer would be missing from the view (and could
  // land over it later): a stream that cannot be flushed is not mapped.
  if (fflush(f) != 0) return nullptr;
  uint64_t unit = mmap_stream_unit();
  uint64_t lead = offset % unit;
  int fd = fileno(f);
  int mode = fd >= 0 ? fcntl(fd, F_GETFL) : -1;
  if (mode >= 0 && (mode & O_ACCMODE) != O_RDWR) {
    // A shared read-write view needs a descriptor open for both.
    report_error_text(ERR_ERROR, "read/write mmap() failed, probably due to write-only file pointer");
    return nullptr;
  }
  if (fd < 0 || length + lead < length) return nullptr;
  void* view = mmap_mem(nullptr, length + lead, MEM_PROT_READ | MEM_PROT_WRITE, 0, fd, (int64_t)(offset - lead));
  if (view == (void*)-1) return nullptr;
  *base = view;
  *mapped = length + lead;
  return (char*)view + lead;
}

bool write_filled_block_stream(FILE* f, uint64_t n, void (*fill)(void* block, void* object), void* object) {
  void* block = alloc_zeroed_mem(n ? n : 1);
  if (!block) return false;
  fill(block, object);
  uint64_t written = write_block_stream(block, 1, n, f);
  free_mem(block);
  return written == n;
}

FILE* open_typed_file_stream(const char* path, uint32_t type, const char* open_failed, const char* wrong_type) {
  FILE* f = open_stream(path, "rb");
  if (!f) {
    if (open_failed) REPORT_ERROR(ERR_ERROR, open_failed, path, 0u);
    return nullptr;
  }
  uint32_t first = 0;
  uint32_t found = read_header_stream(f, &first);
  if (found == type) return f;
  if (wrong_type) REPORT_ERROR(ERR_ERROR, wrong_type, path, found);
  close_file_cookies(f);
  return nullptr;
}
