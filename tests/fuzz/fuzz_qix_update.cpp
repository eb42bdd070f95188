// Index rewrites from outside lists: the input after the selector is a URL
// list for a deletion (plain, counted or uncounted) or a boolean update file,
// applied to a small fixed index loaded afresh. A rewrite that succeeds must
// give tables that write, load from the files it wrote and write again to the
// same bytes.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "search/index/rewrite/qix_rewrite.h"
#include "search/index/rewrite/qix_rewrite_fixture.h"
#include "harness.h"
#include "base/file/dirs.h"

namespace {

enum op : uint32_t { DELETE, DELETE_COUNTED, DELETE_UNCOUNTED, UPDATE_BOOL, OPS };

std::string& work_dir() {
  static std::string dir;
  return dir;
}

void remove_work_dir() {
  if (!work_dir().empty()) remove_dir_tree(work_dir().c_str(), 1);
}

// The fixed index, built once per process; its prefix, or "" when it could not be built.
const std::string& index_prefix() {
  static std::string prefix = [] {
    char pattern[] = "/tmp/rvqb_fuzz_qix_update_XXXXXX";
    if (!mkdtemp(pattern)) return std::string();
    work_dir() = pattern;
    atexit(remove_work_dir);
    std::string p = work_dir() + "/idx";
    fflush(stdout);
    FILE* saved = stdout;
    stdout = fopen("/dev/null", "w");
    int32_t built = rewrite_fixture::build(work_dir(), p, 2);
    fclose(stdout);
    stdout = saved;
    return built ? p : std::string();
  }();
  return prefix;
}

std::string tables(qix* x) {
  FILE* f = tmpfile();
  if (!f) return "";
  write_index_file_stream_qix(f, x);
  std::string out((size_t)ftell(f), '\0');
  rewind(f);
  if (!out.empty() && fread(&out[0], 1, out.size(), f) != out.size()) out = "unreadable";
  fclose(f);
  return out;
}

std::string input(uint8_t selector, const std::string& text) {
  return std::string(1, (char)selector) + text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::quiet_errors();
  const std::string& prefix = index_prefix();
  if (prefix.empty()) return 0;
  std::string list = work_dir() + "/input", out = work_dir() + "/out";
  FILE* f = fopen(list.c_str(), "wb");
  if (!f) return 0;
  fwrite(data + 1, 1, size - 1, f);
  fclose(f);
  qix* x = rewrite_fixture::load(prefix);
  if (!x) return 0;
  uint32_t which = fuzz::pick(data[0], OPS);
  int32_t done = which == DELETE            ? delete_docs_qix(x, list.c_str(), out.c_str())
                 : which == UPDATE_BOOL     ? update_bool_terms_qix(x, list.c_str(), out.c_str(), nullptr)
                                            : delete_docs_counted_qix(x, list.c_str(), out.c_str(),
                                                                      which == DELETE_COUNTED, 0);
  if (done && write_index_file_qix(out.c_str(), x)) {
    std::string written = tables(x);
    qix* back = rewrite_fixture::load(out);
    if (!back || tables(back) != written) {
      fprintf(stderr, "fuzz: a rewritten index does not load back to the same tables\n");
      abort();
    }
    rm_qix(back, 0);
  }
  rm_qix(x, 0);
  for (const char* suffix : {".idx", ".toc", ".alph", ".ctx"}) remove((out + suffix).c_str());
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  out.push_back(input(DELETE, "zzz\n"));
  out.push_back(input(DELETE, "a\ndup\nb\nc\n"));
  out.push_back(input(DELETE_COUNTED, "dup\ndup\n\n"));
  out.push_back(input(DELETE_UNCOUNTED, "dup\r\nb\r\n"));
  out.push_back(input(UPDATE_BOOL, "a <== lang:fr\nlang:en\n"));
  out.push_back(input(UPDATE_BOOL, "dup <== lang:de\nb <== lang:it\n"));
  out.push_back(input(UPDATE_BOOL, "c <== lang:fr\n"));
  out.push_back(input(UPDATE_BOOL, "a <== lang:fr\na <== lang:fr\n"));
  out.push_back(input(UPDATE_BOOL, "a <== body:x\n <== :\n"));
}
