// rvqb_jadic [-s SCRIPT] [-t TEXT] IPADIC_DIR OUT: makes a Japanese tokenizer
// file (the file load_u_tokenizer_o reads) from the CSV sources of the IPA
// dictionary (package mecab-ipadic, /usr/share/mecab/dic/ipadic). The CSV rows
// are turned into the compile's EUC-JP word list and conjugation classes, and
// the connection costs of matrix.def with the rows' word costs into the
// frequency list that weighs each word in the tokenizer's lattice, by
// ipadic_sources.py (installed as share/rvqb/ipadic_sources.py; run with
// Debian's python3); the character map with the Japanese tables and the EUC
// mapping text come from glibc's iconv over JIS X 0208. The tokenizer is
// loaded back before the tool says it is done.
#include <errno.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <ftw.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "chmap_iconv_tables.h"
#include "jp_iconv_tables.h"
#include "automata/at_l13/at_l13_list.h"
#include "base/error/error.h"
#include "cjk/j_mdic/j_mdic_build.h"
#include "cjk/tokenizer_files/u_tokenizer_loader.h"
#include "tokenizers/gram_tokenizer/gram_tokenizer.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "../common/tool_run.h"

namespace {

void print_usage(FILE* to) {
  fprintf(to,
          "usage: rvqb_jadic [-s SCRIPT] [-t TEXT] IPADIC_DIR OUT\n"
          "\n"
          "Makes a Japanese tokenizer file OUT from the CSV sources of the IPA\n"
          "dictionary under IPADIC_DIR (/usr/share/mecab/dic/ipadic from the package\n"
          "mecab-ipadic).\n"
          "\n"
          "  -s SCRIPT  the converter of the CSV rows (default: the installed\n"
          "             share/rvqb/ipadic_sources.py, else the source tree's)\n"
          "  -t TEXT    keep only the words of which some form occurs in the UTF-8\n"
          "             file TEXT: a dictionary that segments TEXT as the whole one\n"
          "             does, compiled in a fraction of the time\n"
          "\n"
          "Load OUT with load_u_tokenizer_o and tokenize 16-bit text with the\n"
          "tokenizer's new state, first token and next token operations.\n");
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

bool write_text(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
  return fclose(f) == 0 && ok;
}

// A character map file holding the Japanese tables only (the others empty).
std::string chmap_file() {
  std::string s;
  chmap_iconv::put32(s, 29347938);
  chmap_iconv::put32(s, 1);
  s += chmap_iconv::jp_forms(jp_iconv::jis0208_chars());
  chmap_iconv::two_byte_table empty;
  for (int i = 0; i < 3; i++) chmap_iconv::put_two_byte(s, empty);
  return chmap_iconv::file(s);
}

// The EUC mapping text: "EUC JIS Unicode" per JIS X 0208 character, then EOF.
std::string euc_text() {
  std::string s;
  char line[64];
  for (const jp_iconv::jp_char& c : jp_iconv::jis0208_chars()) {
    snprintf(line, sizeof line, "0x%04X\t0x%04X\t0x%04X\n", c.euc, c.jis, c.unicode);
    s += line;
  }
  return s + "EOF";
}

// The grammar tokenizer's file for ASCII runs: letters, digits and the
// separators inside words.
bool write_ascii_tokenizer(const std::string& path) {
  const char* config = "ALPHABETIC=[A-Za-z]\nSEPERATOR=[.,\\-'?!]\nDIGIT=[0-9]\n";
  FILE* f = fmemopen((void*)config, strlen(config), "r");
  gram_tokenizer* g = f ? build_from_config_gram_tokenizer(f) : nullptr;
  if (f) fclose(f);
  tokenizer_o* t = g ? new_gram_tokenizer_o(g) : nullptr;
  const bool ok = t && save_tokenizer_o(path.c_str(), t) == 1;
  if (t) free_tokenizer_o(t, 0);
  return ok;
}

int remove_entry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

// Removes the working directory and all it holds (no shell: the path is
// passed as it is).
void remove_tree(const std::string& dir) { nftw(dir.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS); }

// Runs the converter script over the sources into dir (and only the words of
// text, when given) with Debian's python3; the paths go to it as arguments,
// never through a shell. True when it exits 0.
bool run_converter(const std::string& script, const std::string& ipadic, const std::string& dir,
                   const std::string& text) {
  const char* python = "/usr/bin/python3";
  std::string args[] = {python, script, ipadic, dir, text};
  char* argv[6] = {};
  const int count = text.empty() ? 4 : 5;
  for (int i = 0; i < count; i++) argv[i] = args[i].data();
  pid_t pid;
  if (posix_spawn(&pid, python, nullptr, nullptr, argv, environ) != 0) return false;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (tool_run::start("rvqb_jadic", argc, argv, print_usage)) return 0;
  std::string script, text;
  int a = 1;
  while (a + 1 < argc && argv[a][0] == '-' && argv[a][1] && !argv[a][2]) {
    if (argv[a][1] == 's') script = argv[a + 1];
    else if (argv[a][1] == 't') text = argv[a + 1];
    else break;
    a += 2;
  }
  if (argc - a != 2) {
    print_usage(stderr);
    return 2;
  }
  const std::string ipadic = argv[a], out = argv[a + 1];
  if (script.empty()) script = exists(RVQB_JADIC_SCRIPT) ? RVQB_JADIC_SCRIPT : RVQB_JADIC_SOURCE_SCRIPT;
  if (!exists(ipadic + "/Noun.csv")) {
    fprintf(stderr, "rvqb_jadic: %s holds no IPA dictionary sources (Noun.csv; package mecab-ipadic)\n",
            ipadic.c_str());
    return 1;
  }
  tool_run::take_reports();
  set_quiet_builders(1);
  std::string dir;
  if (!tool_run::make_work_dir(&dir)) return 1;
  if (!run_converter(script, ipadic, dir, text) || !exists(dir + "/words.euc") || !exists(dir + "/cforms.euc") ||
      !exists(dir + "/freq.txt")) {
    fprintf(stderr, "rvqb_jadic: %s could not convert the sources under %s\n", script.c_str(), ipadic.c_str());
    remove_tree(dir);
    return 1;
  }
  const std::string chmap = dir + "/chmap.bin", euc = dir + "/euc.txt", ascii = dir + "/ascii.tkz",
                    work = dir + "/work", empty = dir + "/empty.txt";
  bool ok = write_text(chmap, chmap_file()) && write_text(euc, euc_text()) && write_ascii_tokenizer(ascii) &&
            write_text(empty, "") && mkdir(work.c_str(), 0700) == 0;
  if (ok)
    build_j_mdic(out.c_str(), (dir + "/words.euc").c_str(), (dir + "/cforms.euc").c_str(), chmap.c_str(),
                 euc.c_str(), (dir + "/freq.txt").c_str(), empty.c_str(), empty.c_str(), empty.c_str(), ascii.c_str(),
                 work.c_str(), 0);
  remove_tree(dir);
  return tool_run::finish_tokenizer_file(out, ok && exists(out), "tokenizer", "");
}
