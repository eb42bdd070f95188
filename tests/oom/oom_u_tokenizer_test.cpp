// The allocation-failure sweep (oom_sweep.h) over the universal tokenizer's
// readers: the c_mdic body with its classifier and sub-tokenizer, and a
// compiled dictionary file through the loader.
#include <string>

#include "oom_sweep.h"
#include "cjk/chinese/c_mdic.h"
#include "cjk/chinese/c_mdic_kit.h"
#include "cjk/tokenizer_files/u_tokenizer_loader.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "scratch_dir.h"
#include "stream_bytes.h"

using namespace oom;

TEST(OutOfMemory, UniversalTokenizerReaders) {
  const std::string form = c_mdic_kit::sample_stream_form(true);
  sweep("read_c_mdic", stream_loader<c_mdic>(form.substr(4), read_c_mdic, write_c_mdic,
                                             [](c_mdic* d) { release_c_mdic(d, 0); }));
  scratch_dir dir;
  const std::string path = dir.write("zh.bin", le32_text(C_MDIC_FILE_WORD) + form);
  loader file{[path]() -> void* { return load_u_tokenizer_o(path.c_str()); },
              [](void* t) {
                FILE* f = tmpfile();
                write_embedded_u_tokenizer_o(f, (u_tokenizer_o*)t);
                std::vector<uint8_t> bytes = stream_contents(f);
                // Through the shared-object registry: the dictionary's automaton
                // writes its alphabet under a cookie of this stream.
                close_file_cookies(f);
                return std::string(bytes.begin(), bytes.end());
              },
              [](void* t) { ((u_tokenizer_o*)t)->free((u_tokenizer_o*)t, 0); }};
  sweep("load_u_tokenizer_o", file);
}
