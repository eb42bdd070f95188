// Result listings read back by the evaluator (comparison, context listing, XML
// difference report) over a document, and a corpus description read back.
//
// Reader 0: the input is a document, a NUL byte, then a listing; every line of
// the listing is put under the scratch folder, so the documents it names are
// the document written there or files that do not exist. Reader 1: the input
// is a Corpus.xml.
#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include "harness.h"
#include "rules/workspace/li_corpus.h"
#include "rules/workspace/lrt_evaluator.h"
#include "base/dstring/d_string.h"
#include "base/load/load.h"

namespace {

void listing(const std::string& input) {
  size_t nul = input.find('\0');
  if (nul == std::string::npos) return;
  std::string doc = input.substr(0, nul), lines = input.substr(nul + 1);
  // Names stay inside the scratch folder.
  if (lines.find('/') != std::string::npos || lines.find('\\') != std::string::npos) return;
  std::string dir = std::string(fuzz::scratch_dir()) + "/";
  if (!fuzz::write_file(dir + "d", (const uint8_t*)doc.data(), doc.size())) return;
  std::string placed;
  for (size_t at = 0; at <= lines.size();) {
    size_t nl = lines.find('\n', at);
    if (nl == std::string::npos) nl = lines.size();
    placed += dir + lines.substr(at, nl - at) + "\n";
    at = nl + 1;
  }
  std::string path = dir + "l.lrt";
  if (!fuzz::write_file(path, (const uint8_t*)placed.data(), placed.size())) return;
  lrt_evaluator* e = new_lrt_evaluator();
  d_string* out = new_d_string(64);
  if (e && out && compare_lrt_evaluator(e, path.c_str(), "C", path.c_str(), "C")) {
    format_scores_lrt_evaluator(out, e);
    format_lrt_span_list(out, e->matched);
    format_lrt_span_list(out, e->source_only);
  }
  if (out) {
    format_context_lrt(out, path.c_str());
    format_xml_diff_lrt(out, path.c_str());
  }
  free_d_string(out);
  free_lrt_evaluator(e);
}

void corpus(const std::string& input) {
  std::string dir = std::string(fuzz::scratch_dir()) + "/";
  if (!fuzz::write_file(dir + "k/Corpus.xml", (const uint8_t*)input.data(), input.size())) return;
  li_corpus* c = new_li_corpus();
  if (!c) return;
  open_li_corpus(c, "k", dir.c_str());
  d_string* out = new_d_string(64);
  if (out) list_references_li_corpus(out, c);
  free_d_string(out);
  free_li_corpus(c);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static bool ready = [] {
    fuzz::quiet_errors();
    std::string k = std::string(fuzz::scratch_dir()) + "/k";
    if (mkdir(k.c_str(), 0700) != 0 && errno != EEXIST) return false;
    // A reference the corpus descriptions may name.
    return fuzz::write_file(k + "/r.lrt", (const uint8_t*)"d:C:x:0-0\n", 10);
  }();
  if (!ready) return 0;
  std::string input = fuzz::text_of(data + 1, size - 1);
  if (fuzz::pick(data[0], 2) == 0) listing(input);
  else corpus(input);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  // A listing as the evaluator writes it.
  lrt_dictionary* d = new_lrt_dictionary();
  lrt_span_list* l = new_lrt_span_list(d);
  add_lrt_span_list(l, "d", "C", 0, 4, "alpha");
  add_lrt_span_list(l, "d", "C", 6, 9, "beta");
  add_lrt_span_list(l, "d", "D", 2, 7, "pha be");
  add_lrt_span_list(l, "e", "C", 0, 0, "x");
  d_string* text = new_d_string(64);
  format_lrt_span_list(text, l);
  fuzz::add_seed(out, 0, std::string("alpha beta\ngamma\n") + '\0' + std::string(text->buf, text->len));
  fuzz::add_seed(out, 0, std::string("ab") + '\0' + "#c\nd:C:x:4000000000-1\nd:C:y:1-0\n::d::C:z:0-1  \n");
  free_lrt_span_list(l);
  free_lrt_dictionary(d);
  // A corpus description as the corpus writes it.
  std::string dir = std::string(fuzz::scratch_dir()) + "/";
  li_corpus* c = new_li_corpus();
  if (c && create_li_corpus(c, "seed", dir.c_str())) {
    set_d_string(c->document_dir, "docs]]>here");
    set_d_string(c->document_type, "txt");
    std::string ref = dir + "seed.lrt";
    fuzz::write_file(ref, (const uint8_t*)"d:C:x:0-0\n", 10);
    add_reference_li_corpus(c, "r", ref.c_str(), nullptr);
    if (save_li_corpus(c, nullptr)) {
      d_string* xml = new_d_string(256);
      std::string path = dir + "seed/Corpus.xml";
      if (xml && load_file_allow_empty_d_string(xml, path.c_str()))
        fuzz::add_seed(out, 1, std::string(xml->buf, xml->len));
      free_d_string(xml);
    }
  }
  free_li_corpus(c);
  free_d_string(text);
}
