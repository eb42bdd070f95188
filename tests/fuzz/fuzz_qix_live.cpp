// The segment file of a dynamic virtual-server set ("<prefix>.vid", free
// text) read by the server state's index set: any content gives a set whose
// servers, segments and per-segment server numbers agree, and entries of any
// length are read whole.
#include <stdlib.h>
#include <string.h>

#include <set>
#include <string>

#include "search/exec/index_set/index_set.h"
#include "search/index/load/qix_load.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_loader.h"
#include "search/index/context/query_context.h"
#include "harness.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"

namespace {

qix_query_context* state() {
  static qix_query_context* s = new_query_context_qix();
  return s;
}

// Aborts unless the set's lists agree with its servers.
void check(qix* s) {
  uint32_t servers = s->member_count;
  if (servers && (!s->members || !s->members[0] || s->members[0]->member_count != servers)) abort();
  std::set<std::string> seen;
  for (uint32_t i = 0; i < servers; i++) {
    qix* r = s->members[i];
    if (!r || r->kind != QIX_REMOTE || !r->host || !r->prefix) abort();
    seen.insert(std::string(r->host->buf) + ":" + std::to_string((int32_t)r->port));
  }
  if (seen.size() != servers) abort();
  for (uint32_t i = 0; i < s->vsvr_count; i++) {
    int32_t server = get_int_array(s->vsvr_numbers, i);
    if (server < 0 || (uint32_t)server >= servers) abort();
    (void)get_d_strings(nullptr, s->vsvr_texts, i);
  }
  if (servers == 0 && s->vsvr_count != 0) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::quiet_errors();
  std::string prefix = std::string(fuzz::scratch_dir()) + "/segments";
  if (!fuzz::write_file(prefix + ".vid", data + 1, size - 1)) return 0;
  set_dynamic_vsvr_qix(1);
  loader_qix* l = new_loader_qix();
  l->kind = LOADER_VSVR;
  qix* set = load_vsvr_from_loader_qix(l, nullptr);
  free_loader_qix(l, 0);
  qix_query_context* st = state();
  if (set && st) {
    st->vsvr_list_read = 0;
    qix* got = prepare_index_set_qix(st, set, prefix.c_str());
    if (got && got != set) abort();
    if (got) {
      check(got);
      // Read once per state: a second call gives the same set unchanged.
      uint32_t servers = got->member_count, segments = got->vsvr_count;
      if (prepare_index_set_qix(st, set, prefix.c_str()) != set || set->member_count != servers ||
          set->vsvr_count != segments)
        abort();
    }
  }
  rm_qix(set, 0);
  set_dynamic_vsvr_qix(0);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  using fuzz::add_seed;
  add_seed(out, 0, "");
  add_seed(out, 0, "segment, h, 7, 1, /idx/a\nsegment,h,8 , 1 ,  /idx/b\nsegment, h, 9, 2, /idx/c,rest\n");
  add_seed(out, 0, "# no entries\nhost, 1, 2, /x\n");
  add_seed(out, 0, "segment, a, 1, 65535, p\nsegment, b, -1, -2, q\nsegment, a, 0, 65535\nsegment, , 1, 2, r\n");
  add_seed(out, 0, "segment, " + std::string(3000, 'h') + ", 1, 80, /" + std::string(3000, 'p') + "\n");
  add_seed(out, 0, std::string("segment, h\0, 1, 2, p\nsegment,\0segment, x, 1, 2, y", 46));
}
