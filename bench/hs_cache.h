// A Hyperscan database kept in the benchmark cache (bench_cache.h): compiling
// a large pattern set takes the peer up to a minute, so it is compiled once,
// kept in its serialized form and only deserialized by later runs.
#pragma once
#include <hs/hs.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "bench_cache.h"

namespace bench_cache {

// FNV-1a over the lines, each with its line end: the part of a key that
// changes with the patterns.
template <typename Lines>
uint64_t digest_lines(const Lines& lines) {
  uint64_t digest = 1469598103934665603ull;
  for (const std::string& line : lines) {
    for (char c : line) digest = (digest ^ (unsigned char)c) * 1099511628211ull;
    digest = (digest ^ (unsigned char)'\n') * 1099511628211ull;
  }
  return digest;
}

// The database kept under key, compiled by compile() (a new database, or null
// after reporting why) when the cache has none or holds one made for another
// processor, which is then replaced. Null when no database can be had.
template <typename Compile>
hs_database_t* hs_database(const std::string& key, Compile compile) {
  auto serialized = [&compile] {
    std::string out;
    hs_database_t* compiled = compile();
    if (!compiled) return out;
    char* bytes = nullptr;
    size_t length = 0;
    if (hs_serialize_database(compiled, &bytes, &length) == HS_SUCCESS) out.assign(bytes, length);
    free(bytes);
    hs_free_database(compiled);
    return out;
  };
  hs_database_t* database = nullptr;
  std::string kept = get(key, serialized);
  if (!kept.empty() && hs_deserialize_database(kept.data(), kept.size(), &database) == HS_SUCCESS) return database;
  kept = serialized();
  store(key, kept);
  if (!kept.empty() && hs_deserialize_database(kept.data(), kept.size(), &database) == HS_SUCCESS) return database;
  return nullptr;
}

}  // namespace bench_cache
