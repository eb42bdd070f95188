// Sentiment model objects: the embedded form of every kind, the hybrid stream
// and the whole model file.
//
// Reader 0: an embedded form (kind word, then the model) read into an object;
// reader 1: a hybrid stream; reader 2: the bytes as a model file loaded from
// the scratch folder. Whatever reads is analysed once, and written, read again
// and written again: both forms must be the same bytes. An object whose read
// fails keeps the model it had.
#include <string.h>

#include <string>

#include "harness.h"
#include "sentiment/options/sam_options.h"
#include "sentiment/results/sam_result.h"
#include "sentiment/sam_hybrid/sam_hybrid.h"
#include "sentiment/sam_o/sam_o.h"
#include "sentiment/sam_o/sam_o_test_util.h"
#include "base/stream/stream.h"

namespace {

enum { EMBEDDED, HYBRID, FILE_FORM, READERS };

// Everything write(f) puts into a fresh temporary stream, closed through the
// cookie registry: the writers record the shared objects they wrote per stream,
// and a later stream at the same address must not inherit them.
template <class Write>
std::string written(Write write) {
  FILE* f = tmpfile();
  if (!f) return "";
  write(f);
  fflush(f);
  long end = ftell(f);
  std::string bytes(end > 0 ? (size_t)end : 0, '\0');
  rewind(f);
  if (end > 0 && fread(&bytes[0], 1, bytes.size(), f) != bytes.size()) bytes.clear();
  close_file_cookies(f);
  return bytes;
}

std::string embedded(sam_o* o) {
  std::string bytes;
  bool refused = false;
  bytes = written([&](FILE* f) { refused = write_sam(o, f) != 0; });
  return refused ? std::string() : bytes;
}

void analyse(sam_o* o) {
  sam_options* options = new_sam_options();
  sam_result* r = new_sam_result();
  if (options && r) analyze_sam(o, r, nullptr, "good phone but the auto is rusty x", options);
  free_sam_result(r);
  free_sam_options(options);
}

// The object's embedded form written, read and written again: the same bytes.
void check_round_trip(sam_o* o) {
  std::string a = embedded(o);
  if (a.empty()) return;  // a model its writer refuses (an old statistical form)
  FILE* f = fuzz::open_bytes((const uint8_t*)a.data(), a.size(), true);
  sam_o* again = new_rule_sam_o();
  if (!again) {
    fuzz::close_bytes(f);
    return;
  }
  int32_t read = read_sam(again, f);
  fuzz::close_bytes(f);
  if (read != 0) __builtin_trap();
  std::string b = embedded(again);
  release_sam_o(again, 0);
  if (a != b) __builtin_trap();
}

void hybrid_stream(FILE* f) {
  sam_hybrid* h = read_sam_hybrid(f);
  if (!h) return;
  std::string a = written([&](FILE* out) { write_sam_hybrid(out, h); });
  free_sam_hybrid(h, 0);
  if (a.empty()) return;
  FILE* in = fuzz::open_bytes((const uint8_t*)a.data(), a.size(), true);
  sam_hybrid* again = read_sam_hybrid(in);
  fuzz::close_bytes(in);
  if (!again) __builtin_trap();
  std::string b = written([&](FILE* out) { write_sam_hybrid(out, again); });
  free_sam_hybrid(again, 0);
  if (a != b) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static bool quiet = [] {
    fuzz::quiet_errors();
    return true;
  }();
  (void)quiet;
  uint32_t k = fuzz::pick(data[0], READERS);
  sam_o* o = new_stat_sam_o();
  if (!o) return 0;
  const void* before = o->model;
  int32_t read = 1;
  if (k == FILE_FORM) {
    std::string path = std::string(fuzz::scratch_dir()) + "/fuzz.sam";
    if (fuzz::write_file(path, data + 1, size - 1)) read = load_sam(o, path.c_str());
  } else {
    FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
    if (k == HYBRID) hybrid_stream(f);
    else read = read_sam(o, f);
    fuzz::close_bytes(f);
  }
  if (read != 0) {
    if (o->model != before || o->kind != SAM_KIND_STATISTICAL) __builtin_trap();
  } else {
    analyse(o);
    check_round_trip(o);
  }
  release_sam_o(o, 0);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  sam_o_test::models m;
  sam_o* kinds[] = {m.rule(), m.stat(), m.hybrid()};
  std::string dir = std::string(fuzz::scratch_dir());
  for (sam_o* o : kinds) {
    if (!o) continue;
    std::string e = embedded(o);
    if (!e.empty()) fuzz::add_seed(out, EMBEDDED, e);
    std::string file = sam_o_test::saved_bytes(o, dir + "/seed.sam");
    if (file.size() > 8) {
      fuzz::add_seed(out, FILE_FORM, file);
      // The oldest files: another tag and no version word.
      std::string old = file.substr(4);
      old[0] = (char)(SAM_FILE_OLD_TAG & 0xFF), old[1] = (char)(SAM_FILE_OLD_TAG >> 8 & 0xFF);
      old[2] = (char)(SAM_FILE_OLD_TAG >> 16 & 0xFF), old[3] = (char)(SAM_FILE_OLD_TAG >> 24);
      fuzz::add_seed(out, FILE_FORM, old);
    }
    if (o->kind == SAM_KIND_HYBRID && e.size() > 4) {
      std::string h = e.substr(4);
      fuzz::add_seed(out, HYBRID, h);
      // The older hybrid stream: tag 8236487, no version word.
      std::string old = h.substr(4);
      old[0] = (char)(SAM_HYBRID_OLD_TAG & 0xFF), old[1] = (char)(SAM_HYBRID_OLD_TAG >> 8 & 0xFF);
      old[2] = (char)(SAM_HYBRID_OLD_TAG >> 16 & 0xFF), old[3] = (char)(SAM_HYBRID_OLD_TAG >> 24);
      fuzz::add_seed(out, HYBRID, old);
    }
    release_sam_o(o, 0);
  }
}
