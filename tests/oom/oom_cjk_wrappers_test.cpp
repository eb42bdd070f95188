// The allocation-failure sweep (oom_sweep.h) over the readers of the byte-text
// wrappers of the universal tokenizers: the wrapper body, the Thai tokenizer
// body, the mixed-script holder, u_htagger files and tokenizer maps.
#include <string>

#include "oom_sweep.h"
#include "cjk/c_seg_dic/c_seg_dic.h"
#include "cjk/c_seg_dic/c_seg_dic_kit.h"
#include "cjk/chinese/c_mdic.h"
#include "cjk/chinese/c_mdic_kit.h"
#include "cjk/chinese_tokenizer/chinese_tkzo.h"
#include "cjk/thai/thai_build.h"
#include "cjk/thai/thai_utkzo.h"
#include "cjk/tokenizer_files/tokenizer_map.h"
#include "cjk/tokenizer_files/unitok.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "scratch_dir.h"
#include "stream_bytes.h"

using namespace oom;

namespace {

// 16-bit big-endian lines after a byte-order mark.
std::string utf16_lines(const std::u16string& text) {
  // The two escapes put the bytes FE FF first, and neither is zero, so building the string from a
  // literal keeps both.
  std::string out = "\xFE\xFF";
  for (char16_t u : text) {
    // High byte first: U+0E01 becomes the bytes 0E 01 and a line feed becomes 00 0A. Bytes are
    // pushed singly because such zero bytes would end a C string.
    out.push_back((char)(u >> 8));
    out.push_back((char)(u & 0xFF));
  }
  return out;
}

}  // namespace

// Each sample is first built and written without failures, then its bytes or its file are handed
// to a sweep. The directory is shared: the Thai file made at the start is opened again through the
// tokenizer map at the end, so it must stay in place.
TEST(OutOfMemory, CjkWrapperReaders) {
  scratch_dir dir;
  // A Thai tokenizer file from the two-list build.
  const std::string dic = dir.write("dic.txt", utf16_lines(u"\u0E01\u0E02\n\u0E04\u0E07\u0E08\n"));
  const std::string punc = dir.write("punc.txt", utf16_lines(u".\n"));
  const std::string thai_path = dir.path + "/thai.utk";
  // Whatever the build prints on stderr is captured and dropped, which keeps it out of the test's
  // output.
  testing::internal::CaptureStderr();
  ASSERT_EQ(build_thai_tokenizer_from_lists(thai_path.c_str(), dic.c_str(), punc.c_str()), 0);
  testing::internal::GetCapturedStderr();
  const std::string thai_file = file_text(thai_path);
  // The stream starts at the file's fifth byte: read_thai_data is given what follows the first
  // four bytes, and write_thai_data writes the form to compare.
  sweep("read_thai_data", stream_loader<thai_data>(thai_file.substr(4), read_thai_data, write_thai_data,
                                                   [](thai_data* d) { free_thai_data(d, 0); }));

  // The wrapper body over the Chinese segmentation dictionary.
  std::string wrapper;
  {
    capture_errors errors;
    c_seg_dic* d = c_seg_dic_kit::sample(dir.path);
    // The dictionary d goes into the wrapper and from there into r. Only r is released at the end
    // of the block, so d must not be freed separately.
    chinese_tkzo* r = new_chinese_tkzo(wrap_c_seg_dic_u_tokenizer_o(d), nullptr, 85);
    FILE* f = tmpfile();
    write_chinese_tkzo(f, r);
    std::vector<uint8_t> b = stream_contents(f);
    close_file_cookies(f);
    // The bytes are taken as a range, not as a C string, so zero bytes in the binary form are
    // kept.
    wrapper.assign(b.begin(), b.end());
    free_chinese_tkzo(r, 0);
  }
  sweep("read_chinese_tkzo", stream_loader<chinese_tkzo>(wrapper, read_chinese_tkzo, write_chinese_tkzo,
                                                         [](chinese_tkzo* r) { free_chinese_tkzo(r, 0); }));

  // The mixed-script holder over the grammar tokenizer.
  std::string holder;
  {
    // As with the wrapper above, the grammar tokenizer is reached only through its holder, and
    // free_unitok is the one release.
    unitok* h = new_unitok(c_mdic_kit::gram_sub_tokenizer());
    FILE* f = tmpfile();
    write_unitok(f, h);
    std::vector<uint8_t> b = stream_contents(f);
    close_file_cookies(f);
    holder.assign(b.begin(), b.end());
    free_unitok(h, 0);
  }
  sweep("read_unitok", stream_loader<unitok>(holder, read_unitok, write_unitok,
                                             [](unitok* h) { free_unitok(h, 0); }));

  // A u_htagger file over the lattice Chinese multi-dictionary.
  std::string tagger = le32_text(1) + le32_text(U_HTAGGER_TAG);
  {
    unitok* h = new_unitok(new_from_c_mdic_u_tokenizer_o(c_mdic_kit::sample()));
    FILE* f = tmpfile();
    write_u_htagger(f, h);
    std::vector<uint8_t> b = stream_contents(f);
    close_file_cookies(f);
    // Appended, not assigned: write_u_htagger gives the body alone, and the file loader needs the
    // two 32-bit words already in tagger before it.
    tagger.append(b.begin(), b.end());
    free_unitok(h, 0);
  }
  const std::string tagger_path = dir.write("tagger.uht", tagger);
  // Describes a loaded tagger by writing its body again. The two leading words are absent here,
  // which does no harm because the forms compared all come from this function.
  auto htagger_form = [](void* p) {
    FILE* f = tmpfile();
    write_u_htagger(f, (unitok*)p);
    std::vector<uint8_t> b = stream_contents(f);
    close_file_cookies(f);
    return std::string(b.begin(), b.end());
  };
  // This loader opens a file by path instead of reading a prepared stream, so the opening steps
  // fall under the sweep too.
  sweep("load_u_htagger", {[tagger_path]() -> void* { return load_u_htagger(tagger_path.c_str()); }, htagger_form,
                           [](void* p) { free_unitok((unitok*)p, 0); }});

  // A tokenizer map naming the Thai tokenizer twice.
  const std::string config = dir.write("map.cfg", "# map\nTHAI: thai.utk\nother: thai.utk\n");
  sweep("load_tokenizer_map",
        {[config]() -> void* { return load_tokenizer_map(config.c_str()); },
         [](void* p) {
           tokenizer_map* m = (tokenizer_map*)p;
           // The form is the entry count followed by one mark per lookup. A lookup that finds
           // nothing adds "-", so a lost entry changes the form instead of ending in a null
           // access. "th" is not written in the configuration, and its result is recorded
           // whichever way it goes.
           std::string form = std::to_string(m->count);
           for (const char* language : {"THAI", "th", "other"}) {
             u_tokenizer_o* t = find_tokenizer_map(m, language);
             form += t ? std::to_string(t->kind) : "-";
           }
           return form;
         },
         [](void* p) { release_tokenizer_map((tokenizer_map*)p, 1); }});
}
