// The allocation-failure sweep (oom_sweep.h) over the Chinese segmentation
// dictionary's readers: the body, and a saved file through the universal
// tokenizer loader.
#include <string>

#include "oom_sweep.h"
#include "cjk/c_seg_dic/c_seg_dic.h"
#include "cjk/c_seg_dic/c_seg_dic_kit.h"
#include "cjk/tokenizer_files/u_tokenizer_loader.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "scratch_dir.h"
#include "stream_bytes.h"

using namespace oom;

TEST(OutOfMemory, ChineseSegmentationDictionaryReaders) {
  scratch_dir dir;
  const std::string body = c_seg_dic_kit::sample_body(dir.path);
  // Stops here if no sample could be made, since both sweeps need a body that loads.
  ASSERT_FALSE(body.empty());
  sweep("read_c_seg_dic", stream_loader<c_seg_dic>(body, read_c_seg_dic, write_c_seg_dic,
                                                   [](c_seg_dic* d) { free_c_seg_dic(d, 0); }));
  // The file is the kind word, as 32 little-endian bits, followed by the same body the first sweep
  // reads directly.
  const std::string path = dir.write("zh.seg", le32_text(C_SEG_DIC_KIND) + body);
  // The loader returns a tokenizer wrapping the dictionary, so the comparison unwraps data while
  // the release goes through the tokenizer's own free.
  loader file{[path]() -> void* { return load_u_tokenizer_o(path.c_str()); },
              [](void* t) { return c_seg_dic_kit::body_of((c_seg_dic*)((u_tokenizer_o*)t)->data); },
              [](void* t) { ((u_tokenizer_o*)t)->free((u_tokenizer_o*)t, 0); }};
  sweep("load_u_tokenizer_o (c_seg_dic)", file);
}
