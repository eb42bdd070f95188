// The text steps of the Japanese compile: a cforms file (expanding a fixed
// word list), word lists (selection and expansion with fixed classes), form
// lines (entries, grouping by root, the normalization table) and entry lines
// (repeats, grouping by surface, joining, numbering). The steps that keep
// their own output's shape give the same bytes when run over it again.
#include <stdlib.h>
#include <string.h>

#include <string>

#include "harness.h"
#include "jp_iconv_tables.h"
#include "cjk/j_mdic/j_mdic_build.h"
#include "cjk/j_mdic/j_mdic_build_lines.h"
#include "scratch_dir.h"

namespace {

enum reader : uint32_t { CFORMS, WORDS, FORMS, ENTRIES, READERS };

std::string euc(const std::string& utf8) {
  std::string out;
  return jp_iconv::convert("EUC-JP", "UTF-8", utf8, &out) ? out : std::string();
}

const char* CFORMS_TEXT = "SURU1\nf,a;し\nf,b;stem\n$\n\nAJA\nf,k;かった\nf,s;stem\n$\nAJAY\nf,k;かった\nf,s;stem2\n$\n";
const char* WORDS_TEXT =
    "勉強, 勉強; NV: pat1 x\n運動, 運動; VSN: pat1 x\n静か, 静か; AJ:AJA pat2 y\n美しい, 美しい; AJ:AJAY pat3 y\n"
    "学校, 学校; NC: pat1 z\n学校, 学校; NC: pat9 z\nとうきょう, 東京; NP: pat1 z\n食べた, 食べる; V:AJA pat1\n";

std::string path(const char* name) { return std::string(fuzz::scratch_dir()) + "/" + name; }

// Runs step over in and again over its own output: the same bytes, or abort.
template <class Step>
void stable(Step step, const std::string& in) {
  const std::string once = path("once"), twice = path("twice");
  if (!step(once.c_str(), in.c_str())) return;
  if (!step(twice.c_str(), once.c_str())) abort();
  if (file_text(once) != file_text(twice)) abort();
}

void run(uint32_t k, const std::string& input) {
  const std::string dir = fuzz::scratch_dir();
  const std::string in = path("in.txt"), cforms = path("cforms.txt"), words = path("words.txt");
  const std::string out = path("out.txt");
  switch (k) {
    case CFORMS: {
      static const std::string w = euc(WORDS_TEXT);
      write_file_text(words, w);
      write_file_text(cforms, input);
      make_conjugations_j_mdic(out.c_str(), words.c_str(), cforms.c_str(), dir.c_str(), 0);
      break;
    }
    case WORDS: {
      static const std::string c = euc(CFORMS_TEXT);
      write_file_text(cforms, c);
      write_file_text(in, input);
      stable(select_addverb_lines_j_mdic, in);
      for (uint32_t flag : {0u, 1u}) make_conjugations_j_mdic(out.c_str(), in.c_str(), cforms.c_str(), dir.c_str(), flag);
      break;
    }
    case FORMS: {
      write_file_text(in, input);
      for (uint32_t flag : {0u, 1u}) make_entries_j_mdic(out.c_str(), in.c_str(), dir.c_str(), flag);
      write_file_text(dir + "/mkconjnv_out.txt", input);
      if (group_by_root_j_mdic(dir.c_str())) build_normalization_j_mdic(dir.c_str());
      break;
    }
    case ENTRIES: {
      write_file_text(in, input);
      stable(uniq_lines_j_mdic, in);
      stable(cluster_lines_j_mdic, in);
      stable(uniq_entries_j_mdic, in);
      const std::string joined = path("joined"), alone = path("alone"), numbered = path("numbered");
      if (cluster_lines_j_mdic(out.c_str(), in.c_str()) && join_entries_j_mdic(joined.c_str(), out.c_str()) &&
          entries_alone_j_mdic(alone.c_str(), joined.c_str()) && uniq_entries_j_mdic(out.c_str(), alone.c_str()) &&
          number_lines_j_mdic(numbered.c_str(), out.c_str()))
        number_surfaces_j_mdic(out.c_str(), numbered.c_str(), joined.c_str());
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::quiet_errors();
  // The inputs are small: tables of the full size would only cost time.
  j_mdic_lines::hash_hint = 1000;
  j_mdic_lines::sort_chunk = 10000;
  run(fuzz::pick(data[0], READERS), fuzz::text_of(data + 1, size - 1));
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  using fuzz::add_seed;
  fuzz::quiet_errors();
  j_mdic_lines::hash_hint = 1000;
  j_mdic_lines::sort_chunk = 10000;
  const std::string dir = fuzz::scratch_dir();
  const std::string words = path("seed_words.txt"), cforms = path("seed_cforms.txt");
  write_file_text(words, euc(WORDS_TEXT));
  write_file_text(cforms, euc(CFORMS_TEXT));
  add_seed(out, CFORMS, euc(CFORMS_TEXT));
  add_seed(out, WORDS, euc(WORDS_TEXT));
  // The forms and entry lines the steps themselves write.
  const std::string forms = path("seed_forms.txt"), entries = path("seed_entries.txt");
  make_conjugations_j_mdic(forms.c_str(), words.c_str(), cforms.c_str(), dir.c_str(), 0);
  make_entries_j_mdic(entries.c_str(), forms.c_str(), dir.c_str(), 0);
  add_seed(out, FORMS, file_text(forms));
  add_seed(out, ENTRIES, file_text(entries));
}
