// The fuzz targets outside libFuzzer: one program holds every target (each
// linked copy of the engine is over 100 MB, so a program per target filled the
// disk of a test machine). It runs the target its first argument names over its
// seeds, then over every file of the directories (or files) named after it, so
// that the test command replays the corpus and the crash fixtures.
//   fuzz_replay <target> [dir-or-file...]          replay (the seeds cut at every length first)
//   fuzz_replay <target> -shard=K/N [dir-or-file...]  replay shard K (0 <= K < N) of N
//   fuzz_replay <target> -write_seeds_to=DIR       write the seeds as files seed-<n>
// A replay too long for one test runs as N shards: every run (each cut form of
// each seed, then each file, in that order) has a number, and shard K makes
// the runs whose number is K modulo N, so the N shards together make them all.
#include <dirent.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "harness.h"

// Every target, each compiled with its entry points renamed after it.
#define RVQB_FUZZ_TARGET(t)                                             \
  extern "C" int rvqb_fuzz_one_##t(const uint8_t* data, size_t size); \
  void rvqb_fuzz_seeds_##t(std::vector<std::string>& out);
#include "fuzz_targets.inc"
#undef RVQB_FUZZ_TARGET

namespace {

bool read_whole(const std::string& path, std::string* out) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  char buf[65536];
  size_t n;
  out->clear();
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
  fclose(f);
  return true;
}

// This replay's shard, and the number of the next run.
struct {
  uint64_t index = 0, count = 1, next = 0;
} shard;

// Runs the input when its number falls to this shard; true when it ran.
bool run(const std::string& bytes) {
  if (shard.next++ % shard.count != shard.index) return false;
  LLVMFuzzerTestOneInput((const uint8_t*)bytes.data(), bytes.size());
  return true;
}

// Reads "-shard=K/N" into shard; false when arg is not a shard flag.
bool shard_flag(const char* arg, bool* valid) {
  const char flag[] = "-shard=";
  if (strncmp(arg, flag, sizeof flag - 1) != 0) return false;
  unsigned long long k = 0, n = 0;
  char tail = 0;
  *valid = sscanf(arg + sizeof flag - 1, "%llu/%llu%c", &k, &n, &tail) == 2 && n > 0 && k < n;
  shard.index = k;
  shard.count = n;
  return true;
}

// A seed and its cut-off forms: every prefix up to 512 bytes, then one in 64.
void run_cut(const std::string& seed) {
  for (size_t n = 1; n < seed.size(); n += n < 512 ? 1 : 64) run(seed.substr(0, n));
  run(seed);
}

// Runs every regular file under path (a file, or a directory walked in name order).
size_t replay(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return 0;  // a target may have no fixtures yet
  if (S_ISREG(st.st_mode)) {
    std::string bytes;
    if (!read_whole(path, &bytes)) return 0;
    return run(bytes) ? 1 : 0;
  }
  DIR* d = opendir(path.c_str());
  if (!d) return 0;
  std::vector<std::string> names;
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  size_t n = 0;
  for (const std::string& name : names) n += replay(path + "/" + name);
  return n;
}

struct target_entry {
  const char* name;
  int (*one)(const uint8_t* data, size_t size);
  void (*seeds)(std::vector<std::string>& out);
};

const target_entry TARGETS[] = {
#define RVQB_FUZZ_TARGET(t) {#t, rvqb_fuzz_one_##t, rvqb_fuzz_seeds_##t},
#include "fuzz_targets.inc"
#undef RVQB_FUZZ_TARGET
};

const target_entry* chosen = nullptr;

}  // namespace

// The harness and the replay call the chosen target through the names a
// libFuzzer program gives it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return chosen->one(data, size); }
void fuzz_seeds(std::vector<std::string>& out) { chosen->seeds(out); }

int main(int argc, char** argv) {
  if (argc >= 2)
    for (const target_entry& t : TARGETS)
      if (strcmp(argv[1], t.name) == 0) chosen = &t;
  if (!chosen) {
    fprintf(stderr, "%s: expected a target name first, one of:", argv[0]);
    for (const target_entry& t : TARGETS) fprintf(stderr, " %s", t.name);
    fprintf(stderr, "\n");
    return 2;
  }
  // The target's name goes; what follows reads as a target's own arguments.
  argv[1] = argv[0];
  argc--;
  argv++;
  for (int i = 1; i < argc; i++) {
    bool valid = true;
    if (shard_flag(argv[i], &valid) && !valid) {
      fprintf(stderr, "%s: expected -shard=K/N with K below N, got %s\n", argv[0], argv[i]);
      return 2;
    }
  }
  LLVMFuzzerInitialize(&argc, &argv);
  std::vector<std::string> seeds;
  fuzz_seeds(seeds);
  for (const std::string& s : seeds) run_cut(s);
  size_t files = 0;
  for (int i = 1; i < argc; i++)
    if (strncmp(argv[i], "-shard=", 7) != 0) files += replay(argv[i]);
  if (shard.count > 1)
    printf("%zu seeds, %zu files replayed (shard %llu of %llu)\n", seeds.size(), files,
           (unsigned long long)shard.index, (unsigned long long)shard.count);
  else
    printf("%zu seeds, %zu files replayed\n", seeds.size(), files);
  return 0;
}
