// The main of a fuzz target outside libFuzzer: runs the target over its seeds,
// then over every file of the directories (or files) named on the command line,
// so that the test command replays the corpus and the crash fixtures.
//   <target> [dir-or-file...]          replay (the seeds cut at every length first)
//   <target> -write_seeds_to=DIR       write the seeds as files seed-<n>
#include <dirent.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "harness.h"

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

void run(const std::string& bytes) { LLVMFuzzerTestOneInput((const uint8_t*)bytes.data(), bytes.size()); }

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
    run(bytes);
    return 1;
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

}  // namespace

int main(int argc, char** argv) {
  LLVMFuzzerInitialize(&argc, &argv);
  std::vector<std::string> seeds;
  fuzz_seeds(seeds);
  for (const std::string& s : seeds) run_cut(s);
  size_t files = 0;
  for (int i = 1; i < argc; i++) files += replay(argv[i]);
  printf("%zu seeds, %zu files replayed\n", seeds.size(), files);
  return 0;
}
