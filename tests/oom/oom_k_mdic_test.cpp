// The allocation-failure sweep (oom_sweep.h) over the Korean dictionary's
// readers: its body (automata, sub-tokenizer, stem rules, scores) and a
// tokenizer file of its kind through the universal loader.
#include <string>

#include "oom_sweep.h"
#include "cjk/korean/k_mdic.h"
#include "cjk/korean/k_mdic_kind.h"
#include "cjk/korean/k_mdic_kit.h"
#include "cjk/tokenizer_files/u_tokenizer_loader.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "scratch_dir.h"
#include "stream_bytes.h"

using namespace oom;

TEST(OutOfMemory, KoreanDictionaryReaders) {
  const std::string body = k_mdic_kit::compact_sample_body(true, true);
  ASSERT_FALSE(body.empty());
  sweep("read_k_mdic", stream_loader<k_mdic>(body, read_k_mdic, write_k_mdic, [](k_mdic* d) { free_k_mdic(d); }));
  scratch_dir dir;
  const std::string path = dir.write("ko.utk", le32_text(K_MDIC_FILE_WORD) + le32_text(K_MDIC_KIND) + body);
  loader file{[path]() -> void* { return load_u_tokenizer_o(path.c_str()); },
              [](void* t) {
                FILE* f = tmpfile();
                write_embedded_u_tokenizer_o(f, (u_tokenizer_o*)t);
                std::vector<uint8_t> bytes = stream_contents(f);
                close_file_cookies(f);
                return std::string(bytes.begin(), bytes.end());
              },
              [](void* t) { ((u_tokenizer_o*)t)->free((u_tokenizer_o*)t, 0); }};
  sweep("load_u_tokenizer_o (Korean)", file);
}
