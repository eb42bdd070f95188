// The allocation-failure sweep (oom_sweep.h) over the CJK files of the
// fuzz_cjk_files target: the predefined Chinese dictionary file, a classifier
// holder's stream form and a universal tagger bundle file loaded by path.
#include <string>

#include "oom_sweep.h"
#include "cjk/chinese/c_mdic.h"
#include "cjk/chinese/c_mdic_kit.h"
#include "cjk/chinese/classifier_holder.h"
#include "cjk/universal_tagger/uhtagger.h"
#include "cjk/universal_tagger/uhtagger_kit.h"
#include "base/array/ptr_array.h"
#include "base/dstrings/d_ustring.h"
#include "scratch_dir.h"

using namespace oom;

// Each part builds an object, stores it, frees it and then sweeps the reader over the stored
// bytes, so the reader depends on nothing from the builder.
TEST(OutOfMemory, CjkFiles) {
  scratch_dir dir;
  // The predefined dictionary: its file as save_c_mdic_predef writes it.
  c_mdic_predef* p = new_c_mdic_predef();
  p->words = c_mdic_kit::words_fso({{u"中国", 2}, {u"中国人", 3}, {u"人民", 2}});
  for (const char* info : {"0n", "0n,1v", "2v"}) {
    d_ustring* u = new_d_ustring(8);
    append_chars_d_ustring(u, info);
    // info_count serves as both slot and running count: the strings land in slots 0, 1 and 2, and
    // the count ends at 3.
    set_ptr_array(p->infos, p->info_count++, u);
  }
  const std::string predef = dir.file("zh.pdf");
  save_c_mdic_predef(predef.c_str(), p);
  free_c_mdic_predef(p, 0);
  // A loaded dictionary is compared by saving it again. The second file name matters: writing over
  // zh.pdf would change the input of later loads in the same sweep.
  auto predef_form = [&dir](void* x) {
    const std::string again = dir.file("again.pdf");
    save_c_mdic_predef(again.c_str(), (c_mdic_predef*)x);
    return file_text(again);
  };
  sweep("load_c_mdic_predef", loader{[predef]() -> void* { return load_c_mdic_predef(predef.c_str()); }, predef_form,
                                     [](void* x) { free_c_mdic_predef((c_mdic_predef*)x, 0); }});

  // The holder is kept only as bytes in a string, so this sweep reads from a stream and not from a
  // path.
  classifier_holder* h = new_classifier_holder(c_mdic_kit::classifier_of(c_mdic_kit::FREQUENCIES));
  const std::string holder = written_text([&](FILE* out) { write_classifier_holder(out, h); });
  free_classifier_holder(h, 0);
  sweep("read_classifier_holder",
        stream_loader<classifier_holder>(holder, read_classifier_holder, write_classifier_holder,
                                         [](classifier_holder* x) { free_classifier_holder(x, 0); }));

  uhtagger* t = uhtagger_kit::cjk_kind(3);
  // The cookies the writer leaves for the stream are released while it is still open; the callback
  // below does the same for its own stream.
  const std::string bundle = dir.write("tagger.uht", written_text([&](FILE* out) {
                                         write_file_uhtagger(out, t);
                                         release_file_cookies(out);
                                       }));
  free_uhtagger(t, 0);
  // The bundle is loaded by path, and the result is compared through the text it writes back.
  sweep("load_uhtagger", loader{[bundle]() -> void* { return load_uhtagger(bundle.c_str()); },
                                [](void* x) {
                                  return written_text([&](FILE* out) {
                                    write_file_uhtagger(out, (uhtagger*)x);
                                    release_file_cookies(out);
                                  });
                                },
                                [](void* x) { free_uhtagger((uhtagger*)x, 0); }});
}
