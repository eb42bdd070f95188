// Allocation failures while document tables and index patches are read, and
// while the loader description is built from options: a clean failure or a
// complete object at every failure point.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "search/index/core/qix_docs.h"
#include "search/index/core/qix_loader.h"
#include "search/index/core/qix_patch.h"
#include "oom_sweep.h"
#include "containers/string_map/string_map.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"

namespace {

using oom::stream_loader;
using oom::sweep;
using oom::written_text;

template <class T>
T* owned(std::initializer_list<T> v) {
  // The arrays come from alloc_mem because they are handed to a table that free_qix_docs later
  // releases. T has to be a plain type, since its bytes are copied with memcpy.
  T* p = (T*)alloc_mem(v.size() * sizeof(T));
  memcpy(p, v.begin(), v.size() * sizeof(T));
  return p;
}

char* owned_text(const char* s, size_t n) {
  // n counts the null bytes inside the text as well, so strlen would not do. The extra zeroed byte
  // leaves a terminator after the last one.
  char* p = (char*)alloc_zeroed_mem(n + 1);
  memcpy(p, s, n);
  return p;
}

TEST(OutOfMemory, DocumentTableReader) {
  qix_docs* d = new_qix_docs();
  d->unit_count = 3;
  d->doc_count = 2;
  // Unit 0 belongs to document 0, units 1 and 2 to document 1. doc_first_unit must agree with
  // this, so it holds 0 and 1.
  d->unit_doc = owned<uint32_t>({0, 1, 1});
  d->unit_field = owned<uint32_t>({0, 0, 1});
  d->doc_first_unit = owned<uint32_t>({0, 1});
  // The offsets count the terminators: "a" takes bytes 0 and 1, so "bb" starts at 2 and the whole
  // text is 5 bytes. The info text works the same way, with "k=v" and its null filling bytes 0 to
  // 3 and the second entry starting at 4.
  d->url_offsets = owned<uint32_t>({0, 2});
  d->url_text = owned_text("a\0bb\0", 5);
  d->url_bytes = 5;
  d->info_offsets = owned<uint64_t>({0, 4});
  d->info_text = owned_text("k=v\0.x\n\0", 8);
  d->info_bytes = 8;
  d->dates = owned<uint32_t>({1, 2});
  d->has_to_dates = 1;
  d->to_dates = owned<uint32_t>({3, 4});
  d->doc_first_bool = owned<uint32_t>({0, 1});
  d->bool_count = 2;
  d->bool_ids = owned<uint32_t>({5, 6});
  d->has_x = 1;
  d->x = owned<float>({1.0f, 2.0f});
  d->int_field_count = 1;
  d->int_values = owned<uint32_t>({7, 8});
  d->has_auth = 1;
  d->auth_types = owned<uint32_t>({0, 1});
  // Both documents point at offset 0 and so share the single text "z".
  d->auth_offsets = owned<uint64_t>({0, 0});
  d->auth_text = owned_text("z\0", 2);
  d->auth_bytes = 2;
  std::string bytes = written_text([&](FILE* f) { write_qix_docs(d, f); });
  free_qix_docs(d, 0);
  // write_qix_docs takes the table first, while the sweep's writer gets the file first, so the
  // lambda swaps the two.
  sweep("read_qix_docs", stream_loader<qix_docs>(bytes, read_qix_docs, [](FILE* f, qix_docs* x) { write_qix_docs(x, f); },
                                                 [](qix_docs* x) { free_qix_docs(x, 0); }));
}

TEST(OutOfMemory, IndexPatchReader) {
  qix_patch* p = new_qix_patch();
  d_strings* urls = new_d_strings(2);
  append_d_strings(urls, "http://a");
  append_d_strings(urls, "http://b");
  // The empty patch is released before p is pointed at the one made from the URLs; the other order
  // would lose it.
  free_qix_patch(p, 0);
  p = load_add_deleted_qix_patch(urls, 2, "/nonexistent/dir/idx", nullptr);
  free_d_strings(urls, 0);
  // The lengths are fields of their own and are set by hand beside each array. Each has to match
  // its contents, as the two characters of "02" match a status_length of 2.
  set_bytes_d_string(p->status, "02", 2);
  p->status_length = 2;
  set_int_array(p->first_unit, 1, 0);
  p->first_unit_count = 2;
  set_int_array(p->units, 1, 100000000);
  p->unit_count = 2;
  std::string bytes = written_text([&](FILE* f) { write_qix_patch_stream(p, f); });
  free_qix_patch(p, 0);
  sweep("read_qix_patch",
        stream_loader<qix_patch>(bytes, read_qix_patch_stream,
                                 [](FILE* f, qix_patch* x) { write_qix_patch_stream(x, f); },
                                 [](qix_patch* x) { free_qix_patch(x, 0); }));
}

TEST(OutOfMemory, LoaderFromOptions) {
  string_map* m = new_string_map();
  set_value_string_map(m, "-vsvr", "2 h1 7001 h2 7002");
  set_value_string_map(m, "-mmap", "1");
  oom::loader l;
  // The lambda copies only the pointer, so the map has to stay alive until the sweep is over, and
  // all runs read the same options.
  l.load = [m]() -> void* { return set_loader_options_qix(nullptr, m, nullptr); };
  l.describe = [](void* x) {
    loader_qix* d = (loader_qix*)x;
    std::string s = std::to_string(d->kind) + " " + std::to_string(d->server_count) + " " +
                    std::to_string(d->mmap_level);
    // server_names and server_ids run in parallel, with the names giving the count, so each server
    // shows up as name:id.
    for (uint32_t i = 0; i < d->server_names->count; i++)
      s += std::string(" ") + get_d_strings(nullptr, d->server_names, i) + ":" +
           std::to_string(get_int_array(d->server_ids, i));
    return s;
  };
  l.drop = [](void* x) { free_loader_qix((loader_qix*)x, 0); };
  sweep("set_loader_options_qix", l);
  release_string_map(m, 0);
}

}  // namespace
