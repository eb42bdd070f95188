// Sources of a small Japanese compile for the tests, the fuzz target and the
// allocation sweep: EUC-JP texts made from UTF-8 through iconv, a cforms file
// with the noun-verb and two adjective classes, a character map holding the
// Japanese tables, an EUC mapping text, classifier sources and an ASCII
// tokenizer file.
#pragma once
#include <stdint.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "chmap_iconv_tables.h"
#include "jp_iconv_tables.h"
#include "cjk/chinese/c_mdic_kit.h"
#include "cjk/j_mdic/j_mdic_build.h"
#include "cjk/j_mdic/j_mdic_kit.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "scratch_dir.h"

namespace j_mdic_build_kit {

// text (UTF-8) in EUC-JP; "" when it has a character EUC-JP lacks.
inline std::string euc(const std::string& text) {
  std::string out;
  return jp_iconv::convert("EUC-JP", "UTF-8", text, &out) ? out : std::string();
}

// EUC-JP text back in UTF-8.
inline std::string utf8(const std::string& text) {
  std::string out;
  return jp_iconv::convert("UTF-8", "EUC-JP", text, &out) ? out : std::string("<not EUC-JP>");
}

// The lines of text (LF-ended), without their ends.
inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> v;
  size_t p = 0;
  while (p < text.size()) {
    size_t e = text.find('\n', p);
    if (e == std::string::npos) e = text.size();
    v.push_back(text.substr(p, e - p));
    p = e + 1;
  }
  return v;
}

// The UTF-8 lines of an EUC-JP file.
inline std::vector<std::string> utf8_lines(const std::string& path) { return lines(utf8(file_text(path))); }

inline const char* CFORMS =
    "SURU1\n"
    "f,a;し\n"
    "f,b;stem\n"
    "$\n"
    "\n"
    "AJA\n"
    "f,k;かった\n"
    "f,s;stem\n"
    "$\n"
    "AJAY\n"
    "f,k;かった\n"
    "f,s;stem2\n"
    "$\n";

// A word list of ten lines: noun-verbs, a verbal noun, two adjectives, a
// verb form with its lemma, nouns, a repeat differing in the pattern word and
// a comment.
inline const char* WORDS =
    "勉強, 勉強; NV: pat1 x\n"
    "運動, 運動; VSN: pat1 x\n"
    "静か, 静か; AJ:AJA pat2 y\n"
    "美しい, 美しい; AJ:AJAY pat3 y\n"
    "学校, 学校; NC: pat1 z\n"
    "学校, 学校; NC: pat9 z\n"
    "東京, 東京; NP: pat1 z\n"
    "とうきょう, 東京; NP: pat1 z\n"
    "# a comment\n"
    "本, 本; NC: pat1 z\n";

// A character map file with the Japanese tables only (the others empty).
inline std::string chmap_file() {
  static const std::string f = [] {
    std::string s;
    chmap_iconv::put32(s, 29347938);
    chmap_iconv::put32(s, 1);
    s += chmap_iconv::jp_forms(jp_iconv::jis0208_chars());
    chmap_iconv::two_byte_table empty;
    for (int i = 0; i < 3; i++) chmap_iconv::put_two_byte(s, empty);
    return chmap_iconv::file(s);
  }();
  return f;
}

// A tokenizer file of the grammar sub-tokenizer.
inline std::string tokenizer_file() {
  tokenizer_o* t = c_mdic_kit::gram_sub_tokenizer();
  FILE* f = tmpfile();
  write_uint32_stream(f, 1);
  write_uint32_stream(f, 8872393);
  t->write(t, f);
  std::string s = read_rest((rewind(f), f));
  fclose(f);
  free_tokenizer_o(t, 0);
  return s;
}

// Every source of a compile, written into a directory.
struct sources {
  std::string words, cforms, chmap, euc_text, frequency, compound, filter, normalization, tokenizer, work;
  sources() = default;
  explicit sources(const scratch_dir& d, const std::string& word_list = WORDS) {
    words = d.write("words.euc", euc(word_list));
    cforms = d.write("cforms.euc", euc(CFORMS));
    chmap = d.write("chmap.bin", chmap_file());
    euc_text = d.write("euc.txt", j_mdic_kit::EUC_TEXT);
    frequency = d.write("freq.txt", "勉強,3500\n本,20000\n");
    compound = d.write("compound.txt", "学校,school\n");
    filter = d.write("filter.txt", "本,xxxxx2\n");
    normalization = d.write("norm.txt", "東京,とうきょう\n");
    tokenizer = d.write("ascii.tkz", tokenizer_file());
    work = d.file("work");
    (void)!system(("mkdir -p '" + work + "'").c_str());
  }
  // Compiles them into the tokenizer file out.
  void build(const std::string& out, uint32_t flag = 0) const {
    build_j_mdic(out.c_str(), words.c_str(), cforms.c_str(), chmap.c_str(), euc_text.c_str(), frequency.c_str(),
                 compound.c_str(), filter.c_str(), normalization.c_str(), tokenizer.c_str(), work.c_str(), flag);
  }
};

// Where Debian's mecab-ipadic package puts the dictionary's CSV sources.
inline const char* const IPADIC_DIR = "/usr/share/mecab/dic/ipadic";

// The compile's sources made of mecab-ipadic's word entries: the word list,
// cforms file and frequency list that tools/jadic/ipadic_sources.py (under
// source_dir) makes of the CSV files and matrix.def (every entry, or with
// only_in, a UTF-8 text file, the entries of the forms that occur in it),
// with the character map, EUC text and tokenizer file above and one-line
// compound, filter and normalization sources. False, with what
// is missing in *why, when mecab-ipadic, python3 or the script is absent.
inline bool ipadic_sources(sources* s, std::string* why, const scratch_dir& d, const std::string& source_dir,
                           const std::string& only_in = "") {
  struct stat st;
  const std::string script = source_dir + "/tools/jadic/ipadic_sources.py";
  if (stat((std::string(IPADIC_DIR) + "/Verb.csv").c_str(), &st) != 0) {
    *why = std::string("no mecab-ipadic sources under ") + IPADIC_DIR;
    return false;
  }
  if (stat(script.c_str(), &st) != 0) {
    *why = "no " + script;
    return false;
  }
  std::string command = "python3 '" + script + "' " + IPADIC_DIR + " '" + d.path + "'";
  if (!only_in.empty()) command += " '" + only_in + "'";
  if (system(command.c_str()) != 0) {
    *why = "python3 could not convert the mecab-ipadic sources";
    return false;
  }
  s->words = d.file("words.euc");
  s->cforms = d.file("cforms.euc");
  s->chmap = d.write("chmap.bin", chmap_file());
  s->euc_text = d.write("euc.txt", j_mdic_kit::EUC_TEXT);
  s->frequency = d.file("freq.txt");
  s->compound = d.write("compound.txt", "学校,school\n");
  s->filter = d.write("filter.txt", "本,xxxxx2\n");
  s->normalization = d.write("norm.txt", "東京,とうきょう\n");
  s->tokenizer = d.write("ascii.tkz", tokenizer_file());
  s->work = d.file("work");
  if (mkdir(s->work.c_str(), 0700) != 0) {
    *why = "no working directory " + s->work;
    return false;
  }
  return true;
}

}  // namespace j_mdic_build_kit
