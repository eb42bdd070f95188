#include "search/exec/index_set/index_set.h"

#include <stdio.h>
#include <string.h>

#include "search/index/core/index_lock.h"
#include "search/index/builder/work_files.h"
#include "search/index/load/qix_load.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_loader.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/index/core/print_error_qix.h"
#include "search/index/context/query_context.h"
#include "containers/hash/hash_string.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/runtime/wrappers.h"
#include "threads/file_lock/file_rwlock.h"

namespace {

// ---- the segment file

// A cursor over the file's bytes (which may hold NULs).
struct scan {
  const char* p;
  const char* end;
};

void skip_blanks(scan& s) {
  while (s.p < s.end && (*s.p == ' ' || (*s.p >= '\t' && *s.p <= '\r'))) s.p++;
}

bool literal(scan& s, char c) {
  if (s.p >= s.end || *s.p != c) return false;
  s.p++;
  return true;
}

// One or more bytes up to (not including) a byte of stop or a NUL; false
// when there is none.
bool run(scan& s, const char* stop, d_string* out) {
  const char* from = s.p;
  while (s.p < s.end && *s.p && !strchr(stop, *s.p)) s.p++;
  if (s.p == from) return false;
  if (out) set_n_d_string(out, from, (uint64_t)(s.p - from));
  return true;
}

// An unsigned number as the C library reads "%u": blanks, an optional sign,
// decimal digits, kept modulo 2^32.
bool number(scan& s, uint32_t* out) {
  skip_blanks(s);
  bool minus = false;
  if (s.p < s.end && (*s.p == '+' || *s.p == '-')) minus = *s.p++ == '-';
  if (s.p >= s.end || *s.p < '0' || *s.p > '9') return false;
  uint32_t v = 0;
  while (s.p < s.end && *s.p >= '0' && *s.p <= '9') v = v * 10 + (uint32_t)(*s.p++ - '0');
  *out = minus ? 0u - v : v;
  return true;
}

// Reads the entry that starts after "segment,": host and port, and the
// remote prefix when with_prefix is set (empty when it is missing). False
// when host, number or port is missing.
bool entry(scan s, d_string* host, uint32_t* port, d_string* prefix) {
  uint32_t unused = 0;
  skip_blanks(s);
  if (!run(s, ",", host) || !literal(s, ',') || !number(s, &unused)) return false;
  skip_blanks(s);
  if (!literal(s, ',') || !number(s, port)) return false;
  if (!prefix) return true;
  clear_d_string(prefix);
  skip_blanks(s);
  if (literal(s, ',')) {
    skip_blanks(s);
    run(s, ",\n", prefix);
  }
  return true;
}

// The start of the next entry at or after from; null at the end.
const char* next_entry(const char* from, const char* end) {
  static const char tag[] = "segment,";
  const size_t n = sizeof tag - 1;
  if (end - from < (ptrdiff_t)n) return nullptr;
  const void* at = memmem(from, (size_t)(end - from), tag, n);
  return at ? (const char*)at + n : nullptr;
}

// The whole file into out (empty when it is missing); false when no memory
// or a read fails.
bool read_whole(const char* path, d_string* out) {
  clear_d_string(out);
  FILE* f = open_stream(path, "rb");
  if (!f) return true;
  char block[16384];
  bool ok = true;
  for (;;) {
    size_t n = fread(block, 1, sizeof block, f);
    if (n && !append_bytes_d_string(out, block, n)) ok = false;
    if (n < sizeof block || !ok) break;
  }
  if (ferror(f)) ok = false;
  fclose(f);
  return ok;
}

// Gives the set n server records, keeping those it has: new ones are remote
// records with an empty host and prefix. False when no memory.
bool grow_servers(qix* set, uint32_t n) {
  uint32_t have = set->members && set->members[0] ? set->members[0]->member_count : 0;
  if (n <= have) return true;
  qix** members = (qix**)alloc_zeroed_mem((uint64_t)n * sizeof(qix*));
  if (!members) return false;
  for (uint32_t i = 0; i < have; i++) members[i] = set->members[i];
  bool ok = true;
  for (uint32_t i = have; ok && i < n; i++) {
    qix* r = new_qix();
    d_string* host = r ? new_d_string(256) : nullptr;
    if (!host || !reserve_d_string(r->prefix, 100 + 1024)) {
      free_d_string(host);
      rm_qix(r, 0);
      ok = false;
      break;
    }
    r->kind = QIX_REMOTE;
    r->host = host;
    members[i] = r;
  }
  if (!ok) {
    for (uint32_t i = have; i < n; i++) rm_qix(members[i], 0);
    free_mem(members);
    return false;
  }
  if (have) members[0]->member_count = 0;
  free_mem(set->members);
  set->members = members;
  set->member_count = n;
  members[0]->member_count = n;
  return true;
}

qix* read_segments(qix_query_context* state, qix* set, const char* prefix) {
  d_string* path = new_printf_d_string("%s.vid", prefix);
  d_string* text = new_d_string(1024);
  d_string* host = new_d_string(256);
  d_string* remote = new_d_string(256);
  d_string* key = new_d_string(300);
  hash_string* servers = new_hash_string(64, 0);
  bool ok = path && text && host && remote && key && servers && set->vsvr_numbers && set->vsvr_texts;
  if (ok) {
    clear_int_array(set->vsvr_numbers);
    clear_d_strings(set->vsvr_texts);
    set->vsvr_count = 0;
    set_d_string(set->prefix, prefix);
    ok = read_whole(path->buf, text);
  }
  const char* end = ok ? text->buf + text->len : nullptr;
  uint32_t segments = 0;
  bool any_text = ok && text->len > 0;
  // First pass: the server of each segment.
  for (const char* at = ok ? next_entry(text->buf, end) : nullptr; ok && at; at = next_entry(at, end)) {
    uint32_t port = 0;
    if (!entry(scan{at, end}, host, &port, nullptr)) continue;
    set_printf_d_string(key, "%s:%d", host->buf, (int32_t)port);
    uint32_t server = find_or_add_hash_string(key->buf, servers);
    ok = server != 100000000 && set_int_array(set->vsvr_numbers, segments, (int32_t)server);
    segments++;
  }
  uint32_t count = ok ? servers->count : 0;
  if (ok) ok = grow_servers(set, count);
  if (ok && count == 0)
    print_error_qix("Can't load the index file '%s.vid' : %s.\n", prefix,
                    any_text ? "Contains no segments" : "Read 0 bytes");
  // Second pass: each server's address and each segment's remote prefix.
  uint32_t i = 0;
  for (const char* at = ok ? next_entry(text->buf, end) : nullptr; ok && at; at = next_entry(at, end)) {
    uint32_t port = 0;
    if (!entry(scan{at, end}, host, &port, remote)) continue;
    uint32_t server = (uint32_t)get_int_array(set->vsvr_numbers, i);
    if (server < count) {
      qix* r = set->members[server];
      set_d_string(r->host, host->buf);
      r->port = port;
      set_d_string(r->prefix, remote->buf);
    }
    ok = set_d_strings(set->vsvr_texts, i, remote->buf) != 0;
    i++;
  }
  if (ok) {
    set->vsvr_count = segments;
    set->member_count = count;
    if (count) set->members[0]->member_count = count;
    // An empty set keeps the mark by which its release frees the segment lists.
    if (segments) set->skip_interval = 0;
    state->vsvr_list_read = 1;
  }
  free_d_string(path);
  free_d_string(text);
  free_d_string(host);
  free_d_string(remote);
  free_d_string(key);
  if (servers) free_hash_string(servers);
  return ok ? set : nullptr;
}

// ---- the main index and its auxiliary builder

qix* load_main_aux(qix_query_context* state, const char* prefix) {
  d_string* path = new_d_string(100);
  if (!path) return nullptr;
  file_rwlock* lock = acquire_index_read_lock_qix(lock_file_path_qix(path, prefix), -1);
  set_printf_d_string(path, "%s.sidx", prefix);
  bool there = live_files::present(path->buf);
  set_printf_d_string(path, "%s.bdr", prefix);
  there = there || live_files::present(path->buf);
  qix* x = nullptr;
  loader_qix* l = state->loader;
  if (lock && there && l) {
    // The loader keeps the alphabet of its last load: each load starts afresh.
    release_qix_alph(l->alph, 0);
    l->alph = nullptr;
    l->mapped_alph = 0;
    set_main_aux_prefix_loader_qix(l, prefix);
    x = load_from_loader_qix(l, state->regions[0], state->regions[1]);
  }
  free_d_string(path);
  if (!x) {
    release_index_read_lock_qix(lock);
    state->current = nullptr;
    return nullptr;
  }
  x->read_lock = lock;
  state->current = x;
  return x;
}

}  // namespace

qix* prepare_index_set_qix(qix_query_context* state, qix* dynamic_set, const char* prefix) {
  if (!state || !prefix) return nullptr;
  if (get_dynamic_vsvr_qix() && dynamic_set) {
    if (state->vsvr_list_read) return dynamic_set;
    if (!*prefix) return nullptr;
    return read_segments(state, dynamic_set, prefix);
  }
  // An empty prefix names no index: nothing is loaded, and no lock file is
  // made in the current directory for it.
  if (!*prefix) {
    state->current = nullptr;
    return nullptr;
  }
  return load_main_aux(state, prefix);
}

uint32_t get_reload_switch_qix(void) { return 0; }
