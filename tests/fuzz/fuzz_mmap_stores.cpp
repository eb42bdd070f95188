// Memory-mapped stores opened over existing files made of the input, then read
// and changed as their callers do. An input is the selector, two u16 lengths,
// then the bytes of up to three files: the store's main file, its second and
// third files (record arrays: data and offsets; B+ tree: keys, value data,
// value offsets).
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>

#include "harness.h"
#include "containers/btree/bptree.h"
#include "containers/mmap_store/mapped_value_table.h"
#include "containers/mmap_store/mmap_hash.h"
#include "containers/mmap_store/mmap_record_array.h"
#include "memory/mem/mem.h"
#include "scratch_dir.h"

namespace {

enum store : uint32_t { MMAP_HASH, RECORD_ARRAY, VALUE_TABLE, BPTREE, STORES };

const char* const KEYS[] = {"a", "key", "", "longer key text"};

std::string base_path() { return std::string(fuzz::scratch_dir()) + "/store"; }

// The files each store reads, by suffix of the base path.
std::vector<std::string> files_of(uint32_t k) {
  switch (k) {
    case RECORD_ARRAY: return {".data", ".offsets"};
    case BPTREE: return {".keys", ".values.data", ".values.offsets"};
    default: return {""};
  }
}

// A file may not grow past 64 MiB here. The value table's growth is sparse and
// sized by the caller's row (times the file's column count): past the limit it
// fails (EFBIG) and the table takes its failure path. The other stores grow by
// what they hold and zero what they add, so growth past the limit from a small
// input is a fault: the target stops with a report.
void too_large(int) {
  const char text[] = "fuzz: a store grew its file past the limit\n";
  (void)!write(2, text, sizeof text - 1);
  abort();
}

void limit_file_size(uint32_t k) {
  static bool done = false;
  if (!done) {
    rlimit r = {64u << 20, 64u << 20};
    setrlimit(RLIMIT_FSIZE, &r);
    done = true;
  }
  signal(SIGXFSZ, k == VALUE_TABLE ? SIG_IGN : too_large);
}

void use(uint32_t k, const std::string& path) {
  switch (k) {
    case MMAP_HASH: {
      mmap_hash* h = new_mmap_hash(16);
      if (h && open_mmap_hash(h, path.c_str(), 0) == 0) {
        uint64_t v;
        for (const char* key : KEYS) (void)get_mmap_hash(h, key, strlen(key), 0, &v);
        add_mmap_hash(h, "key", 3, 7);
        set_mmap_hash(h, "new", 3, 1);
        remove_mmap_hash(h, "a", 1);
        close_mmap_hash(h);
      }
      free_mem(h);
      break;
    }
    case RECORD_ARRAY: {
      mmap_record_array* r = new_mmap_record_array();
      if (r && open_mmap_record_array(r, path.c_str(), 0) == 0) {
        // Every byte a record is said to hold is read: a length the file does not
        // back shows as a read outside the mapping.
        uint64_t n, sum = 0;
        for (uint64_t i = 0; i < 8; i++)
          if (const uint8_t* bytes = get_mmap_record_array(r, i, &n))
            for (uint64_t j = 0; j < n && j < (64u << 20); j++) sum += bytes[j];
        (void)sum;
        set_mmap_record_array(r, 2, "value", 5);
        remove_mmap_record_array(r, 1);
        close_mmap_record_array(r);
      }
      free_mem(r);
      break;
    }
    case VALUE_TABLE: {
      mapped_value_table* t = new_mapped_value_table(3);
      if (t && open_mapped_value_table(t, path.c_str(), 0) == 0) {
        for (uint64_t row = 0; row < 4; row++) (void)get_mapped_value_table(t, row, 1);
        set_mapped_value_table(t, 2, 0, 9);
        close_mapped_value_table(t);
      }
      free_mem(t);
      break;
    }
    case BPTREE: {
      bptree* t = new_bptree();
      bptree_work* w = new_bptree_work();
      if (t && w && open_bptree(t, path.c_str(), 0) == 0) {
        const uint64_t values[] = {5, 3};
        bptree_cursor c;
        (void)first_bptree(t, &c);
        insert_bptree(t, 42, values, 2, w);
        uint64_t key, value;
        for (int i = 0; i < 4 && pop_first_bptree(t, &key, &value, w); i++) {
        }
        delete_bptree(t, 42, w);
        close_bptree(t);
      }
      free_bptree_work(w);
      free_bptree(t);
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  uint32_t k = fuzz::pick(data[0], STORES);
  limit_file_size(k);
  size_t lengths[2] = {(size_t)data[1] | (size_t)data[2] << 8, (size_t)data[3] | (size_t)data[4] << 8};
  const uint8_t* at = data + 5;
  size_t left = size - 5;
  std::string path = base_path();
  std::vector<std::string> suffixes = files_of(k);
  for (size_t i = 0; i < suffixes.size(); i++) {
    size_t n = i < 2 && lengths[i] < left ? lengths[i] : left;
    if (!fuzz::write_file(path + suffixes[i], at, n)) return 0;
    at += n;
    left -= n;
  }
  use(k, path);
  for (const std::string& suffix : suffixes) unlink((path + suffix).c_str());
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  std::string path = std::string(fuzz::scratch_dir()) + "/seed";
  auto collect = [&](uint32_t k) {
    std::string files[3];
    std::vector<std::string> suffixes = files_of(k);
    for (size_t i = 0; i < suffixes.size(); i++) files[i] = file_text(path + suffixes[i]);
    std::string s(1, (char)k);
    for (int i = 0; i < 2; i++) {
      size_t n = i + 1 < (int)suffixes.size() ? files[i].size() : 0xFFFF;
      s += (char)(n & 0xFF);
      s += (char)(n >> 8);
    }
    for (const std::string& f : files) s += f;
    for (const std::string& suffix : suffixes) unlink((path + suffix).c_str());
    if (s.size() <= 65536) out.push_back(s);
  };
  mmap_hash* h = new_mmap_hash(4);
  if (h && open_mmap_hash(h, path.c_str(), 1) == 0) {
    for (const char* key : KEYS) add_mmap_hash(h, key, strlen(key), 3);
    add_mmap_hash(h, "key", 3, 4);
    close_mmap_hash(h);
    collect(MMAP_HASH);
  }
  free_mem(h);
  mmap_record_array* r = new_mmap_record_array();
  if (r && open_mmap_record_array(r, path.c_str(), 1) == 0) {
    set_mmap_record_array(r, 0, "zero", 4);
    set_mmap_record_array(r, 1, "one", 3);
    close_mmap_record_array(r);
    collect(RECORD_ARRAY);
  }
  free_mem(r);
  mapped_value_table* t = new_mapped_value_table(3);
  if (t && open_mapped_value_table(t, path.c_str(), 1) == 0) {
    set_mapped_value_table(t, 1, 2, 77);
    close_mapped_value_table(t);
    collect(VALUE_TABLE);
  }
  free_mem(t);
  bptree* b = new_bptree();
  bptree_work* w = new_bptree_work();
  if (b && w && open_bptree(b, path.c_str(), 1) == 0) {
    for (uint64_t key = 1; key < 6; key++) {
      const uint64_t values[] = {key * 10, key};
      insert_bptree(b, key, values, 2, w);
    }
    close_bptree(b);
    collect(BPTREE);
  }
  free_bptree_work(w);
  free_bptree(b);
}
