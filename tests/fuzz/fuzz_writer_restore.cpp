// The bytes as the backup records of a crawler's file writers. A restore
// either fails ("Incorrect file type") or rebuilds writers whose save,
// restored and saved again, gives the same bytes.
//
// A restore recreates the files its records name. The target works in its
// scratch directory and takes only inputs whose names are plain file names
// there (no separator, not "." or ".."), checked before the restore runs.
#include <string.h>
#include <unistd.h>

#include "harness.h"
#include "crawler/rules/filter_rule.h"
#include "crawler/writers/writer_registry.h"
#include "base/dstring/d_string.h"

namespace {

constexpr uint32_t ABSENT = 100000000;

std::string le32(uint32_t v) { return std::string{(char)v, (char)(v >> 8), (char)(v >> 16), (char)(v >> 24)}; }
std::string le64(uint64_t v) { return le32((uint32_t)v) + le32((uint32_t)(v >> 32)); }

bool take(const uint8_t*& p, const uint8_t* end, uint64_t n, uint64_t* v) {
  if ((uint64_t)(end - p) < n) return false;
  *v = 0;
  for (uint64_t i = 0; i < n; i++) *v |= (uint64_t)p[i] << (8 * i);
  p += n;
  return true;
}

// False when a record the restore would reach names a file outside the scratch directory.
bool names_stay_here(const uint8_t* p, const uint8_t* end) {
  uint64_t count;
  if (!take(p, end, 8, &count)) return true;
  for (uint64_t i = 0; i < count; i++) {
    uint64_t n, len, size;
    if (!take(p, end, 4, &n)) return true;
    if (n == ABSENT) {
      if (!take(p, end, 8, &n) || !take(p, end, 8, &len)) return true;
    } else if (!take(p, end, 4, &len)) {
      return true;
    }
    if (len > n || (uint64_t)(end - p) < n) return true;
    const std::string name((const char*)p, strnlen((const char*)p, n));
    p += n;
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos) return false;
    if (!take(p, end, 8, &size) || (uint64_t)(end - p) < size) return true;
    p += size;
  }
  return true;
}

std::string saved(writer_registry* r) {
  return fuzz::written([&](FILE* f) {
    if (!save_writer_registry(r, f)) abort();
  });
}

void in_scratch() {
  static bool done = false;
  if (!done && chdir(fuzz::scratch_dir()) != 0) abort();
  done = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 200000) return 0;
  fuzz::quiet_errors();
  in_scratch();
  const uint8_t selector = data[0];
  data++;
  size--;
  if (!names_stay_here(data, data + size)) return 0;
  writer_registry* r = new_writer_registry(nullptr);
  FILE* f = fuzz::open_bytes(data, size, fuzz::regular_file(selector));
  const int32_t ok = restore_writer_registry(r, f);
  fuzz::close_bytes(f);
  if (ok) {
    const std::string once = saved(r);
    writer_registry* again = new_writer_registry(nullptr);
    FILE* g = fuzz::open_bytes((const uint8_t*)once.data(), once.size(), true);
    if (!restore_writer_registry(again, g)) abort();
    fuzz::close_bytes(g);
    if (saved(again) != once) abort();
    free_writer_registry(again);
  }
  free_writer_registry(r);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  in_scratch();
  fuzz::add_seed(out, 0x80, le64(0));
  // The writers' own records: one file with content, one empty, one never written.
  writer_registry* r = new_writer_registry(nullptr);
  const char* names[] = {"flatsite", "links.xml", "never"};
  for (const char* name : names) unlink(name);
  for (const char* name : names) {
    writer_spec* s = new_writer_spec();
    set_deliver_type_writer_spec(s, DELIVER_FILE);
    add_attribute_nvcrawler_filter_rule(get_rule_writer_spec(s), "address", name);
    writer_handle* h = get_handle_writer_registry(r, s);
    free_writer_spec(s);
    if (!h) abort();
    file_writer* w = (file_writer*)h->target;
    // The records carry the names as given, so the seeds stay inside the scratch directory.
    set_d_string(w->path, name);
    if (strcmp(name, "flatsite") == 0) write_file_writer(w, "<item><id>http://a/</id></item>\n", 32);
    if (strcmp(name, "links.xml") == 0) write_file_writer(w, "", 0);
  }
  const std::string records = saved(r);
  free_writer_registry(r);
  fuzz::add_seed(out, 0x80, records);
  fuzz::add_seed(out, 0, records);
  fuzz::add_seed(out, 0x80, records.substr(0, records.size() - 5));
}
