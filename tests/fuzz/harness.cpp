// Streams over fuzz input, the quiet handlers and the request limit.
#include "harness.h"

#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "memory/mem/mem.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {

void drop_report(uint32_t, const char*) {}

uint64_t refused_above = fuzz::REQUEST_REFUSED;

// False for a request to refuse; stops the process for one past any bound.
bool check_request(uint64_t n) {
  // Tested before refused_above, so set_refused_above cannot lift this bound: a size over
  // REQUEST_LIMIT aborts the process, while one that is only over refused_above fails as an
  // allocation.
  if (n > fuzz::REQUEST_LIMIT) {
    fprintf(stderr, "fuzz: a request of %llu bytes from a small input\n", (unsigned long long)n);
    abort();
  }
  return n <= refused_above;
}
void* limited_alloc(uint64_t n) { return check_request(n) ? malloc(n ? n : 1) : nullptr; }
// A zero size becomes 1, because realloc to 0 may free p and return null, which would look like a
// failure. On a refusal p is not touched and stays valid.
void* limited_realloc(void* p, uint64_t n) { return check_request(n) ? realloc(p, n ? n : 1) : nullptr; }
void plain_free(void* p) { free(p); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::quiet_errors();
  set_hooks_mem(limited_alloc, limited_realloc, plain_free);
  // -write_seeds_to=DIR writes the seeds as files and ends the program.
  const char flag[] = "-write_seeds_to=";
  // sizeof flag counts the closing NUL, so the minus 1 limits the comparison to the prefix and
  // then lands on the first character of DIR.
  for (int i = 1; argc && argv && i < *argc; i++)
    if (strncmp((*argv)[i], flag, sizeof flag - 1) == 0) exit(fuzz::write_seeds((*argv)[i] + sizeof flag - 1) ? 0 : 1);
  return 0;
}

namespace fuzz {

void set_refused_above(uint64_t n) { refused_above = n; }

void quiet_errors() {
  set_error_handler(drop_report);
  set_error_handler_mem(drop_report);
}

FILE* open_bytes(const uint8_t* data, size_t size, bool regular) {
  if (regular || size == 0) {
    int fd = memfd_create("fuzz", MFD_CLOEXEC);
    if (fd < 0) abort();
    if (size && write(fd, data, size) != (ssize_t)size) abort();
    lseek(fd, 0, SEEK_SET);
    FILE* f = fdopen(fd, "rb");
    if (!f) abort();
    return f;
  }
  // fmemopen reads a buffer that must outlive the stream; one stream is open at a time.
  static std::string held;
  held.assign((const char*)data, size);
  FILE* f = fmemopen(&held[0], size, "rb");
  if (!f) abort();
  return f;
}

void close_bytes(FILE* f) {
  if (f) close_file_cookies(f);
}

// k must be below 0x80 for the two seeds to differ: k = 1 gives the first bytes 0x81 and 0x01.
void add_seed(std::vector<std::string>& out, uint32_t k, const std::string& bytes) {
  out.push_back(std::string(1, (char)(0x80 | k)) + bytes);
  out.push_back(std::string(1, (char)k) + bytes);
}

bool read_image_input(const uint8_t* data, size_t size, image_input* out) {
  if (size < 8) return false;
  uint64_t recorded = 0;
  for (int i = 0; i < 8; i++) recorded |= (uint64_t)data[i] << (8 * i);
  size_t n = size - 8;
  // One unit more than n / 8, so a partial tail fits: 17 bytes get 3 units of 8, and n = 0 still
  // gets one, so data() has storage to point at.
  out->buf.assign(n / 8 + 1, 0);
  memcpy(out->buf.data(), data + 8, n);
  out->base = (const uint8_t*)out->buf.data();
  out->move = image_move_between((const void*)(uintptr_t)recorded, out->base);
  out->range = image_range{out->base, out->base + n};
  return true;
}

std::string image_bytes(const void* at, const void* bytes, uint64_t n) {
  std::string s(8, '\0');
  uint64_t address = (uint64_t)(uintptr_t)at;
  // Lowest byte first, the order read_image_input puts together again: 0x1234 is stored as 0x34,
  // 0x12 and six zero bytes.
  for (int i = 0; i < 8; i++) s[i] = (char)(address >> (8 * i));
  return s.append((const char*)bytes, n);
}

bool write_seeds(const char* dir) {
  std::vector<std::string> seeds;
  fuzz_seeds(seeds);
  // The result is ignored because the directory may exist already; one that cannot be used makes
  // write_file fail below.
  mkdir(dir, 0755);
  for (size_t i = 0; i < seeds.size(); i++) {
    char name[32];
    snprintf(name, sizeof name, "/seed-%03zu", i);
    if (!write_file(std::string(dir) + name, (const uint8_t*)seeds[i].data(), seeds[i].size())) return false;
  }
  return true;
}

namespace {
std::string scratch;
void remove_scratch() {
  if (!scratch.empty()) (void)!system(("rm -rf '" + scratch + "'").c_str());
}
}  // namespace

const char* scratch_dir() {
  // The directory is made on the first call and kept, so later calls return the same path and the
  // removal is registered once.
  if (scratch.empty()) {
    // Memory-backed when the machine has it: the store targets write files per input.
    char shm[] = "/dev/shm/rvqb_fuzz_XXXXXX";
    char t[] = "/tmp/rvqb_fuzz_XXXXXX";
    const char* made = mkdtemp(shm);
    if (!made) made = mkdtemp(t);
    if (!made) abort();
    scratch = made;
    atexit(remove_scratch);
  }
  return scratch.c_str();
}

bool write_file(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = size == 0 || fwrite(data, 1, size, f) == size;
  // fclose comes first so that it runs even after a short write, and its result counts because
  // buffered bytes may reach the file only then.
  return fclose(f) == 0 && ok;
}

}  // namespace fuzz
