// Data a benchmark program prepares once (tables built from a system library,
// dictionaries built before the timed part), kept between runs as files in the
// directory that RVQB_BENCH_CACHE names; scripts/bench.sh sets it under the
// build tree. Without it every run prepares its data again. A key names what
// the data depends on (a library version, the sizes), so that a change makes
// a new entry rather than reusing a stale one.
#pragma once
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace bench_cache {

// The file of key, or "" when no cache directory is set.
inline std::string path_of(const std::string& key) {
  const char* dir = getenv("RVQB_BENCH_CACHE");
  if (!dir || !*dir) return "";
  return std::string(dir) + "/" + key;
}

// Reads the whole file of key into *out; false when there is none.
inline bool load(const std::string& key, std::string* out) {
  std::string path = path_of(key);
  FILE* f = path.empty() ? nullptr : fopen(path.c_str(), "rb");
  if (!f) return false;
  out->clear();
  char buf[1 << 16];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) out->append(buf, n);
  bool ok = !ferror(f);
  fclose(f);
  return ok;
}

// Stores bytes under key: written beside the entry, then renamed into place,
// so that a run stopped half-way leaves no partial entry.
inline void store(const std::string& key, const std::string& bytes) {
  std::string path = path_of(key);
  if (path.empty()) return;
  std::string part = path + ".part" + std::to_string(getpid());
  FILE* f = fopen(part.c_str(), "wb");
  if (!f) return;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = fclose(f) == 0 && ok;
  if (!ok || rename(part.c_str(), path.c_str()) != 0) unlink(part.c_str());
}

// The bytes under key; made by make() and stored when the cache has none. An
// empty result stands for a failure and is not kept.
template <typename Make>
std::string get(const std::string& key, Make make) {
  std::string bytes;
  if (load(key, &bytes) && !bytes.empty()) return bytes;
  bytes = make();
  if (!bytes.empty()) store(key, bytes);
  return bytes;
}

// The directory of key, filled by make(path) when the cache has none; made
// beside its place and renamed into it, so that a stopped run leaves no
// half-filled entry. "" when no cache directory is set or make() failed
// (make returns false); the caller then makes its data in a place of its own.
template <typename Make>
std::string dir(const std::string& key, Make make) {
  std::string path = path_of(key);
  if (path.empty()) return "";
  if (access((path + "/.done").c_str(), F_OK) == 0) return path;
  std::string part = path + ".part" + std::to_string(getpid());
  std::string clear = "rm -rf '" + part + "'";
  (void)!system(clear.c_str());
  if (mkdir(part.c_str(), 0755) != 0) return "";
  bool ok = make(part);
  if (ok) {
    FILE* done = fopen((part + "/.done").c_str(), "wb");
    ok = done && fclose(done) == 0;
  }
  // Programs that run side by side may make the same entry: the first finished
  // one is kept and used by all (a directory in place always has its ".done",
  // so only what an older, stopped run left there is ever removed).
  bool taken = false;
  if (ok && rename(part.c_str(), path.c_str()) != 0) {
    taken = access((path + "/.done").c_str(), F_OK) == 0;
    if (!taken) {
      (void)!system(("rm -rf '" + path + "'").c_str());
      ok = rename(part.c_str(), path.c_str()) == 0;
      taken = !ok && access((path + "/.done").c_str(), F_OK) == 0;
    }
  }
  if (!ok || taken) (void)!system(clear.c_str());
  return ok || taken ? path : "";
}

}  // namespace bench_cache
