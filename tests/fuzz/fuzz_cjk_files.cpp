// The CJK files no other target reads: the predefined Chinese dictionary
// (load_c_mdic_predef), the classifier holders the Chinese and Japanese
// dictionaries carry (read_classifier_holder) and universal tagger bundles
// loaded by path (load_uhtagger, its two-word header first).
//
// What reads back is written, read and written again to the same bytes; a
// holder that comes back answers a lookup.
#include <string>
#include <vector>

#include "harness.h"
#include "cjk/chinese/c_mdic.h"
#include "cjk/chinese/c_mdic_kit.h"
#include "cjk/chinese/classifier_holder.h"
#include "cjk/universal_tagger/uhtagger.h"
#include "cjk/universal_tagger/uhtagger_kit.h"
#include "base/array/ptr_array.h"
#include "base/dstrings/d_ustring.h"
#include "base/stream/stream.h"
#include "record_check.h"
#include "scratch_dir.h"

namespace {

using fuzz::check_record;
using fuzz::fault;

// The first input byte is turned into one of these by fuzz::pick, and fuzz_seeds puts the same
// values in front of its seeds. READERS is the count given to pick, so a new reader goes before
// it.
enum reader : uint32_t { PREDEF, HOLDER, BUNDLE_FILE, READERS };

// The file form save_c_mdic_predef writes of p.
std::string predef_bytes(c_mdic_predef* p) {
  // The writer takes a path, not a stream, so the bytes pass through one scratch file that the
  // next call writes over. Callers therefore compare the returned strings, not the file.
  const std::string path = std::string(fuzz::scratch_dir()) + "/written.pdf";
  save_c_mdic_predef(path.c_str(), p);
  return file_text(path);
}

// Compares the first written form with the second, not with the fuzz input, so an input that loads
// but is stored differently is no fault. If the scratch file can't be written the check ends
// quietly; once it is written, failing to load it is a fault. p stays with the caller.
void check_predef(c_mdic_predef* p) {
  const std::string first = predef_bytes(p);
  const std::string path = std::string(fuzz::scratch_dir()) + "/again.pdf";
  if (!fuzz::write_file(path, (const uint8_t*)first.data(), first.size())) return;
  c_mdic_predef* back = load_c_mdic_predef(path.c_str());
  if (!back) fault("a predefined dictionary read back from what it wrote failed");
  const std::string second = predef_bytes(back);
  free_c_mdic_predef(back, 0);
  if (second != first) fault("a predefined dictionary read back differently from what it wrote");
}

std::string bundle_bytes(uhtagger* t) {
  return fuzz::written_form([&](FILE* f) { write_file_uhtagger(f, t); });
}

void check_bundle(uhtagger* t) {
  const std::string first = bundle_bytes(t);
  const std::string path = std::string(fuzz::scratch_dir()) + "/again.uht";
  if (!fuzz::write_file(path, (const uint8_t*)first.data(), first.size())) return;
  uhtagger* back = load_uhtagger(path.c_str());
  if (!back) fault("a bundle file read back from what it wrote failed");
  const std::string second = bundle_bytes(back);
  free_uhtagger(back, 0);
  if (second != first) fault("a bundle file read back differently from what it wrote");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint32_t k = fuzz::pick(data[0], READERS);
  // These two loaders open a path, so the input without its selector byte is saved first. A
  // one-byte input gives an empty file.
  if (k == PREDEF || k == BUNDLE_FILE) {
    const std::string path = std::string(fuzz::scratch_dir()) + (k == PREDEF ? "/input.pdf" : "/input.uht");
    if (!fuzz::write_file(path, data + 1, size - 1)) return 0;
    if (k == PREDEF) {
      if (c_mdic_predef* p = load_c_mdic_predef(path.c_str())) {
        check_predef(p);
        free_c_mdic_predef(p, 0);
      }
    } else if (uhtagger* t = load_uhtagger(path.c_str())) {
      check_bundle(t);
      free_uhtagger(t, 0);
    }
    return 0;
  }
  FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
  if (classifier_holder* h = read_classifier_holder(f)) {
    // check_record takes a one-argument release, which the lambda makes by filling in the 0. h
    // itself is still held here afterwards and is freed below.
    check_record(h, read_classifier_holder, write_classifier_holder,
                 [](classifier_holder* x) { free_classifier_holder(x, 0); });
    get_number_classifier_holder((const uint16_t*)u"\u4E2D\u56FD", 0, h);
    free_classifier_holder(h, 0);
  }
  fuzz::close_bytes(f);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  using fuzz::add_seed;
  c_mdic_predef* p = new_c_mdic_predef();
  p->words = c_mdic_kit::words_fso({{u"中国", 2}, {u"中国人", 3}, {u"人民", 2}});
  for (const char16_t* info : {u"0n", u"0n,1v", u"2v"}) {
    d_ustring* u = new_d_ustring(8);
    for (const char16_t* c = info; *c; c++) append_char_d_ustring(u, (uint16_t)*c);
    // The old count is the slot and the raised one the length: from a count of 0 the three strings
    // land in slots 0, 1 and 2 and leave 3. u isn't freed here, since the array keeps the pointer.
    set_ptr_array(p->infos, p->info_count++, u);
  }
  add_seed(out, PREDEF, predef_bytes(p));
  free_c_mdic_predef(p, 0);

  classifier_holder* h = new_classifier_holder(c_mdic_kit::classifier_of(c_mdic_kit::FREQUENCIES));
  add_seed(out, HOLDER, fuzz::written_form([&](FILE* f) { write_classifier_holder(f, h); }));
  free_classifier_holder(h, 0);

  for (uint32_t kind : {1u, 3u}) {
    uhtagger* t = uhtagger_kit::cjk_kind(kind);
    add_seed(out, BUNDLE_FILE, bundle_bytes(t));
    free_uhtagger(t, 0);
  }
}
