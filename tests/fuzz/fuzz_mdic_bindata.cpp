// Base data of user dictionaries (read from a file: the reader takes a path).
// A base data file read is used as a build's base with a small lexicon.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "at_l13_words.h"
#include "harness.h"
#include "automata/at_l13/at_l13.h"
#include "morphology/mdic/mdic.h"
#include "morphology/mdic/mdic_user.h"
#include "base/stream/stream.h"

namespace {

std::string dir_path(const char* name) { return std::string(fuzz::scratch_dir()) + "/" + name; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string path = dir_path("base.bin");
  if (!fuzz::write_file(path, data + 1, size - 1)) return 0;
  mdic_bindata* b = read_mdic_bindata(path.c_str());
  if (!b) return 0;
  uint32_t n = 0;
  (void)get_codes_mdic_bindata(b, &n);
  (void)get_fso_mdic_bindata(b);
  if ((data[0] & 1) && b->base) {
    // A build over what was read (the lexicon is fixed).
    std::string lexicon = dir_path("lexicon.txt");
    const char text[] = "went,go:V\nhaus,haus:N;PS\nwalks,walk:V\n";
    fuzz::write_file(lexicon, (const uint8_t*)text, sizeof text - 1);
    mdic_user* u = new_mdic_user();
    set_tmpdir_mdic_user(u, fuzz::scratch_dir());
    b->refcount++;  // this target's own reference: the build takes another
    set_bindata_mdic_user(u, b);
    set_user_path_mdic_user(u, lexicon.c_str());
    set_option_mdic_user(u, "germanic");
    if (data[0] & 2) set_option_mdic_user(u, "minus");
    mdic* d = build_user_mdic(u);
    free_mdic(d, 0);
    free_mdic_user(u, 0);
  }
  free_mdic_bindata(b, 0);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  at_l13* words = init_at_l13(16);
  add_state_atl13(words);
  add_word_at_l13(words, "running", 1);
  add_word_at_l13(words, "walks", 2);
  const std::string codes = "4:V\n1:N\n";
  for (uint32_t version : {1u, 2u, 3u}) {
    std::string body = fuzz::written([&](FILE* f) {
      for (uint32_t w : {1u, MDIC_BINDATA_TAG, MDIC_BINDATA_TAG, version}) write_uint32_stream(f, w);
      write_at_l13(f, words);
      if (version == 3) {
        for (int i = 0; i < 3; i++) write_uint32_stream(f, 0);
      } else {
        // No case semantics or classifier in these seeds: cut here.
        return;
      }
      write_uint32_stream(f, (uint32_t)codes.size());
      fwrite(codes.data(), 1, codes.size(), f);
      write_uint32_stream(f, 100000000);
    });
    out.push_back(std::string(1, '\1') + body);
    out.push_back(std::string(1, '\3') + body);
  }
  free_at_l13(words);
}
