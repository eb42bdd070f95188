/*
 * Names, moves, removes, locks and loads the files that make up an index under one path prefix.
 * The file steps build their paths through names, which must be set up with init, tested with ok
 * before at is called, and given back with done on every way out. The two load functions read a
 * work alphabet, chain an older alphabet behind it and pass it to load_with, which takes over the
 * reference whatever the outcome.
 */
#include "search/index/builder/work_files.h"

#include <limits.h>

#include <initializer_list>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "search/index/core/index_lock.h"
#include "search/index/load/qix_load.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_loader.h"
#include "search/index/core/qix_mmap.h"
#include "search/index/alphabet/qix_alph.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/file/dirs.h"
#include "base/path/path.h"
#include "base/runtime/wrappers.h"

namespace live_files {

const char* const MAIN_SUFFIXES[8] = {".alph", ".idx", ".ccd", ".ctx", ".toc", ".salph", ".sidx", ".tkzo"};

// Keeps the pointer p without copying it, so the caller's string must outlive this object. All
// four strings are tried even after one fails, which leaves each slot set for done to handle.
void names::init(const char* p) {
  prefix = p ? p : "";
  next = 0;
  good = 1;
  for (d_string*& s : ring)
    if (!(s = new_d_string(strlen(prefix) + 32))) good = 0;
}

void names::done() {
  for (d_string*& s : ring) {
    free_d_string(s);
    s = nullptr;
  }
  good = 0;
}

const char* names::at(const char* suffix) {
  // The slots go round: calls one to four fill ring[0] to ring[3], and a fifth overwrites the path
  // the first one returned.
  d_string* s = ring[next++ % 4];
  set_d_string(s, prefix);
  append_d_string(s, suffix);
  return s->buf;
}

bool present(const char* path) {
  struct stat st;
  return path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

uint64_t size_of(const char* path) {
  struct stat st;
  return path && stat(path, &st) == 0 ? (uint64_t)st.st_size : 0;
}

bool move_present(const char* from, const char* to) { return !present(from) || move_file_path(from, to) == 1; }

void remove_index_files(const char* prefix) {
  names n;
  n.init(prefix);
  if (n.ok())
    for (const char* s : MAIN_SUFFIXES) remove_file(n.at(s));
  n.done();
}

// The first failed move stops the rest, and files already moved stay under to.
bool move_index_suffixes(const char* from, const char* to, bool drop_patch) {
  names f, t;
  f.init(from);
  t.init(to);
  bool ok = f.ok() && t.ok();
  for (const char* s : {".alph", ".idx"})
    if (ok) ok = move_present(f.at(s), t.at(s));
  if (ok && drop_patch) remove_file(t.at(".pch"));
  for (const char* s : {".ccd", ".ctx", ".toc", ".sidx", ".salph", ".tkzo"})
    if (ok) ok = move_present(f.at(s), t.at(s));
  f.done();
  t.done();
  return ok;
}

file_rwlock* write_lock(const char* prefix) {
  d_string* path = new_d_string(100);
  if (!path) return nullptr;
  file_rwlock* lock = acquire_index_write_lock_qix(lock_file_path_qix(path, prefix), -1);
  free_d_string(path);
  return lock;
}

void prefix_dir(d_string* out, const char* prefix) {
  clear_d_string(out);
  if (!prefix) return;
  const char* cut = strrchr(prefix, '/');
  if (!cut) cut = strrchr(prefix, '\\');
  // "/a/b/main" gives "/a/b", while "main" and "/main" both leave out empty.
  if (cut) set_n_d_string(out, prefix, (uint64_t)(cut - prefix));
}

void remove_server_lock_files(const char* prefix) {
  const char* d = getenv("QB_LOCK_DIR");
  // Without QB_LOCK_DIR a relative prefix is looked up under ".", so "data/main" gives
  // "./data/main.qs.lock"; an absolute prefix is used as it stands.
  if (!d || !*d) d = prefix[0] != '/' ? "." : nullptr;
  d_string* path = new_d_string(100);
  if (!path) return;
  for (const char* s : {"qs", "bs"}) {
    if (d) set_printf_d_string(path, "%s/%s.%s.lock", d, prefix, s);
    else set_printf_d_string(path, "%s.%s.lock", prefix, s);
    if (present(path->buf)) remove_file(path->buf);
  }
  free_d_string(path);
}

namespace {

// True when a '/'- or '\'-separated part of path is "." or "..".
bool has_dot_part(const char* path) {
  const char* p = path;
  while (*p) {
    const char* end = p + strcspn(p, "/\\");
    size_t n = (size_t)(end - p);
    if ((n == 1 && p[0] == '.') || (n == 2 && p[0] == '.' && p[1] == '.')) return true;
    p = *end ? end + 1 : end;
  }
  return false;
}

}  // namespace

// Each test must hold before anything is removed. The current directory is recognised by device
// and inode number, since an absolute path can name it without any "." part.
void remove_prefix_dir(const char* prefix) {
  d_string* dir = new_d_string(100);
  if (!dir) return;
  prefix_dir(dir, prefix);
  struct stat st, here;
  // The prefix "/x" names the root; a directory part of "." or ".." would
  // take the current directory or one above it.
  bool ok = dir->len > 0 && !has_dot_part(dir->buf) && lstat(dir->buf, &st) == 0 && S_ISDIR(st.st_mode) &&
            stat(".", &here) == 0 && !(st.st_dev == here.st_dev && st.st_ino == here.st_ino);
  // Resolved into a buffer of our own, as the engine's other path checks do.
  char real[PATH_MAX];
  if (ok && dir->len < PATH_MAX && realpath(dir->buf, real) && strcmp(real, "/") != 0) remove_dir_tree(dir->buf, 1);
  free_d_string(dir);
}

namespace {

qix* load_with(const char* prefix, qix_alph* alph) {
  loader_qix* l = new_loader_qix();
  if (!l) {
    release_qix_alph(alph, 0);
    return nullptr;
  }
  set_prefix_loader_qix(l, prefix);
  set_load_ccd_loader_qix(l, 0);
  set_expander_loader_qix(l, 0);
  // From here freeing the loader also disposes of alph, so only the early return above releases it
  // by hand.
  l->alph = alph;  // the loader holds the one reference
  qix* x = load_single_from_loader_qix(l, nullptr, nullptr);
  free_loader_qix(l, 0);
  return x;
}

}  // namespace

qix* load_work_index(const char* p, const char* prefix) {
  names n, w;
  n.init(p);
  w.init(prefix);
  qix_alph* a = n.ok() && w.ok() ? load_qix_alph(w.at(".alph")) : nullptr;
  bool ok = a != nullptr;
  // The serialized alphabet is optional, but one that is present and cannot be mapped fails the
  // whole load.
  if (ok && present(n.at(".salph"))) {
    qix_alph* m = get_mmap_qix_alph_with_plmr(n.at(".salph"), nullptr);
    if (m) a->older = m;
    else ok = false;
  }
  n.done();
  w.done();
  if (!ok) {
    release_qix_alph(a, 0);
    return nullptr;
  }
  return load_with(prefix, a);
}

qix* load_work_over(const char* prefix, qix_alph* older) {
  names w;
  w.init(prefix);
  qix_alph* a = w.ok() ? load_qix_alph(w.at(".alph")) : nullptr;
  w.done();
  if (!a) return nullptr;
  if (older) {
    a->older = older;
    // The caller keeps its own reference to older, so the new link in the chain has to be counted
    // separately.
    older->refcount++;
  }
  return load_with(prefix, a);
}

}  // namespace live_files
