// The allocation-failure sweep (oom_sweep.h) over the Japanese dictionary's
// readers: its version-3 and version-1 streams, its file by path, tokenizer
// files of both kinds through the universal loader, and the EUC table's
// binary and text forms.
#include <string>

#include "oom_sweep.h"
#include "cjk/euc_jp/euc_table.h"
#include "cjk/j_mdic/j_mdic.h"
#include "cjk/j_mdic/j_mdic_kit.h"
#include "cjk/tokenizer_files/u_tokenizer_loader.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "scratch_dir.h"
#include "stream_bytes.h"

using namespace oom;

TEST(OutOfMemory, JapaneseDictionaryReaders) {
  j_mdic* d = j_mdic_kit::sample();
  ASSERT_NE(d, nullptr);
  const std::string v3 = j_mdic_kit::written(d);
  const std::string v1 = j_mdic_kit::older_form(d, 1, true);
  const std::string table = written_text([&](FILE* f) { write_euc_table(f, d->euc); });
  release_j_mdic(d);
  auto write = [](FILE* f, j_mdic* x) { write_j_mdic(f, x); };
  auto drop = [](j_mdic* x) { release_j_mdic(x); };
  sweep("read_j_mdic", stream_loader<j_mdic>(v3, read_j_mdic, write, drop));
  sweep("read_j_mdic (version 1)", stream_loader<j_mdic>(v1, read_j_mdic, write, drop));
  scratch_dir dir;
  const std::string path = dir.write("j.dic", le32_text(106) + le32_text(J_MDIC_TAG) + v3);
  loader file{[path]() -> void* { return load_j_mdic(path.c_str()); },
              [](void* x) { return written_text([&](FILE* f) { write_j_mdic(f, (j_mdic*)x); }); },
              [](void* x) { release_j_mdic((j_mdic*)x); }};
  sweep("load_j_mdic", file);
  // The compiled file (lattice kind) and the plain form (greedy kind).
  for (const std::string& bytes : {le32_text(J_MDIC_FILE_WORD) + le32_text(J_MDIC_TAG) + v3, v3}) {
    const std::string utk = dir.write("j.utk", bytes);
    loader kind{[utk]() -> void* { return load_u_tokenizer_o(utk.c_str()); },
                [](void* t) { return written_text([&](FILE* f) { write_embedded_u_tokenizer_o(f, (u_tokenizer_o*)t); }); },
                [](void* t) { ((u_tokenizer_o*)t)->free((u_tokenizer_o*)t, 0); }};
    sweep("load_u_tokenizer_o (Japanese)", kind);
  }
  auto write_table = [](FILE* f, euc_table* t) { write_euc_table(f, t); };
  auto drop_table = [](euc_table* t) { release_euc_table(t); };
  sweep("read_euc_table", stream_loader<euc_table>(table, read_euc_table, write_table, drop_table));
  sweep("read_text_euc_table",
        stream_loader<euc_table>(j_mdic_kit::EUC_TEXT, read_text_euc_table, write_table, drop_table));
}
