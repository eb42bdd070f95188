// The allocation-failure sweep (oom_sweep.h) over the thesaurus readers: the
// indexed text, the word index, a plain thesaurus merged with a user file, the
// character-variant dictionary and the collation table.
#include <string>

#include "oom_sweep.h"
#include "cjk/c_variant_dic/c_variant_dic.h"
#include "cjk/collation/collation_table.h"
#include "termlookup/classifier/classifier.h"
#include "base/dstring/d_string.h"
#include "thesaurus/index_pf/index_pf.h"
#include "thesaurus/itext_o/itext_o.h"
#include "thesaurus/thesaurus/thesaurus.h"
#include "thesaurus/thesaurus/thesaurus_kit.h"
#include "scratch_dir.h"

using namespace oom;
using namespace thesaurus_kit;

namespace {

// Stored thesaurus data is composed in memory or in scratch files, and each reader is swept over
// it. Where a writer exists, a loaded object is compared by the bytes it writes back. The
// thesaurus and the collation table are described by the results of fixed queries instead. Files
// are made before the sweep and stay until the test ends, because each failure point loads them
// again.
std::string text_of(const bytes& b) { return std::string(b.begin(), b.end()); }

// Shared by two tests, one taking its in-memory object and the other its file form.
plain_form sample_thesaurus() {
  plain_form plain;
  plain.entries = {{"car", "car|auto,van;"}, {"bus", "bus|coach;"}, {"a", "a|;"}};
  return plain;
}

// A thesaurus as its answers to a few words.
std::string answers(thesaurus* t) {
  d_string* out = new_d_string(16);
  std::string s;
  // The first three words are in the sample, red and blue come from the user file alone, and none
  // is in neither. Hits from both sources and a miss thus enter the text.
  for (const char* w : {"car", "bus", "a", "red", "blue", "none"}) {
    set_d_string(out, "-");
    s += std::to_string(lookup_word_thesaurus(out, w, t)) + ":" + std::string(out->buf, out->len) + ";";
  }
  free_d_string(out);
  return s;
}

}  // namespace

TEST(OutOfMemory, ThesaurusStorageReaders) {
  bytes object = sample_thesaurus().object();
  // The reader is given only the middle of the object, without its first 8 and last 20 bytes; an
  // object of 100 bytes would leave the 72 from offset 8 to 79.
  std::string itext(object.begin() + 8, object.end() - 20);
  sweep("read_internal_itext_o",
        stream_loader<itext_o>(itext, read_internal_itext_o, [](FILE* f, itext_o* t) { t->write(t, f); },
                               [](itext_o* t) { t->free(t); }));
  index_form x;
  x.words = {{"car", 0}, {"cart", 1}, {"auto", 2}};
  x.bases = {100, 200, 300};
  x.multi = {{"car", 0}};
  x.starts = {1};
  x.deltas = {0, 5, 3, 0};
  bytes index = x.stream();
  // Starts at byte 4 of the composed stream. The write and free functions already have the
  // argument order stream_loader uses, so they need no lambda.
  sweep("read_index_pf", stream_loader<index_pf>(text_of(bytes(index.begin() + 4, index.end())), read_index_pf,
                                                 write_index_pf, free_index_pf));
}

TEST(OutOfMemory, ThesaurusWithUserFile) {
  scratch_dir dir;
  std::string path = dir.write("t.th", text_of(sample_thesaurus().file()));
  // The first line extends a word the sample already has, the second brings in new ones.
  std::string user = dir.write("u.txt", "car,truck\nred:green:blue\n");
  sweep("load_thesaurus", {[&]() -> void* { return load_thesaurus(path.c_str(), user.c_str()); },
                           [](void* t) { return answers((thesaurus*)t); },
                           [](void* t) { free_thesaurus((thesaurus*)t); }});
}

TEST(OutOfMemory, VariantDictionaryReader) {
  scratch_dir dir;
  classifier* c = scan_info_in_filename_for_string(dir.write("l.txt", "bus,coach:1;omnibus:2\n").c_str(), '/', ',', 1);
  ASSERT_NE(c, nullptr);
  c_variant_dic* d = new_c_variant_dic();
  // The member slot is filled directly, so the reference it holds is counted by hand.
  c->refcount++;
  d->members[C_VARIANT_BASE_LIST] = c;
  // The bytes are taken while d is alive; after that the sweep no longer needs it.
  std::string form = text_of(bytes_written([&](FILE* f) { write_c_variant_dic(f, d); }));
  free_c_variant_dic(d, 0);
  sweep("read_c_variant_dic",
        stream_loader<c_variant_dic>(form, read_c_variant_dic, write_c_variant_dic,
                                     [](c_variant_dic* x) { free_c_variant_dic(x, 0); }));
}

TEST(OutOfMemory, CollationTableBuild) {
  scratch_dir dir;
  std::string path = dir.write("w.txt",
                               "0061  ; [.1C47.0020.0002] # a\n"
                               "0041  ; [.1C47.0020.0008] # A\n"
                               "00E4  ; [.1C47.0020.0002][.0000.002B.0002] # a with diaeresis\n");
  sweep("build_collation_table", {[&]() -> void* { return build_collation_table(path.c_str()); },
                                  [](void* h) {
                                    std::string s;
                                    // Compares all nine ordered pairs, each string with itself
                                    // included. The third is the single byte E4, matching code
                                    // point 00E4 in the file.
                                    for (const char* p : {"a", "A", "\xE4"})
                                      for (const char* q : {"a", "A", "\xE4"})
                                        s += std::to_string(compare_collation_table(p, q, (collation_holder*)h));
                                    return s;
                                  },
                                  [](void* h) { free_collation_table((collation_holder*)h); }});
}
