// rvqb_langmodel CORPUS_DIR OUT_MODEL: makes the language and encoding
// identifier's model file (the one load_chlangid reads) from a corpus of
// texts laid out as scripts/language_corpus.sh renders them,
// CORPUS_DIR/<lang>/{train,test}/*.txt. Every text of a language counts;
// languages with no text are left out. The model is loaded back before the
// tool says it is done, so a model it reports is one the engine reads.
#include <errno.h>
#include <locale.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "corpus_words.h"
#include "base/error/error.h"
#include "../common/tool_run.h"

namespace {

void print_usage(FILE* to) {
  fprintf(to,
          "usage: rvqb_langmodel CORPUS_DIR OUT_MODEL\n"
          "\n"
          "Makes a language identification model (the file load_chlangid reads) from\n"
          "the texts under CORPUS_DIR/<lang>/train and CORPUS_DIR/<lang>/test, as\n"
          "scripts/language_corpus.sh CORPUS_DIR renders them from the manual pages\n"
          "and message catalogues installed on the machine, and writes it to OUT_MODEL.\n");
}

std::string language_name(const lid_corpus::language& l) {
  d_string* name = new_d_string(16);
  get_language_name_from_code(name, get_language_code_from_name(l.dir));
  std::string out = name->buf;
  free_d_string(name);
  return out;
}

bool write_model(const char* path, const std::string& bytes) {
  FILE* f = fopen(path, "wb");
  if (!f) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (fclose(f) != 0) ok = false;
  // A partly written model is not left behind to be taken for a whole one.
  if (!ok) unlink(path);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (tool_run::start("rvqb_langmodel", argc, argv, print_usage)) return 0;
  if (argc != 3 || argv[1][0] == '-' || argv[2][0] == '-') {
    print_usage(stderr);
    return 2;
  }
  const std::string dir = argv[1];
  const char* out = argv[2];
  tool_run::take_reports();

  // Languages told apart by their words; Japanese and Chinese are placed by
  // their script and need none.
  const std::vector<std::string> every_half = {"train", "test"};
  std::vector<lid_corpus::language> word_langs;
  for (const lid_corpus::language& l : lid_corpus::languages())
    if (!lid_corpus::texts_of(dir, l, every_half).empty()) word_langs.push_back(l);
  if (word_langs.empty()) {
    fprintf(stderr,
            "rvqb_langmodel: no texts under %s/<lang>/{train,test}: render them with "
            "bash scripts/language_corpus.sh %s\n",
            dir.c_str(), dir.c_str());
    return 1;
  }

  std::string model = chl_corpus::compose_identifier(dir, word_langs, every_half);
  if (tool_run::errors) return 1;
  if (!write_model(out, model)) {
    fprintf(stderr, "rvqb_langmodel: %s: cannot write the model: %s\n", out, strerror(errno));
    return 1;
  }
  chlangid* loaded = load_chlangid(out);
  if (!loaded || tool_run::errors) {
    fprintf(stderr, "rvqb_langmodel: %s: the model written does not load\n", out);
    if (loaded) free_chlangid(loaded, 0);
    unlink(out);
    return 1;
  }
  free_chlangid(loaded, 0);

  printf("%s: %zu bytes; languages by their words:", out, model.size());
  for (const lid_corpus::language& l : word_langs) printf(" %s", language_name(l).c_str());
  printf("\n");
  return 0;
}
