// Resource files the summarizer's tests, sweep and fuzz seeds build from: a
// word tokenizer, class-list matchers for concepts, special marks and names,
// a concepts object, a word tagger, classifiers, a character map and a
// Chinese multi-dictionary tokenizer, each written in its file form into a
// private directory.
#pragma once
#include <stdio.h>

#include <string>
#include <vector>

#include "cjk/chinese/c_mdic_kit.h"
#include "encoding/chmap/chmap.h"
#include "termlookup/classifier/classifier.h"
#include "termlookup/classifier/term_test_util.h"
#include "termlookup/clmatcher/clmatcher.h"
#include "tokenizers/gram_tokenizer/gram_tokenizer.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "base/stream/stream.h"
#include "tagging/wtagger/wtagger_test_util.h"
#include "extract/concepts/concepts.h"
#include "extract/concepts/concepts_test_util.h"
#include "summarize/extractive/summarizer.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "scratch_dir.h"
#include "stream_bytes.h"

namespace summarizer_test {

inline tokenizer_o* word_tokenizer() { return new_charset_from_str_tokenizer_o("[A-Za-z0-9]"); }

// A grammar tokenizer whose ".", "?" and "!" end sentences: the sentence tokenizer.
inline tokenizer_o* sentence_tokenizer() {
  FILE* f = stream_with_text("SEPERATOR=[.,;:()\\[\\]\\-'?!\"`&]\nALPHABETIC=[A-Za-z]\nDIGIT=[0-9]\n");
  gram_tokenizer* g = build_from_config_gram_tokenizer(f);
  fclose(f);
  return new_gram_tokenizer_o(g);
}

// A class-list matcher over the lines ("word/word,information").
inline clmatcher* matcher(const scratch_dir& dir, const std::vector<std::string>& lines) {
  classifier* c = term_test::build(dir, lines, 1);
  tokenizer_o* t = word_tokenizer();
  if (!c || !t) return nullptr;
  return new_clmatcher(t, c, nullptr);
}

inline std::string matcher_file(const scratch_dir& dir, const std::string& name, const std::vector<std::string>& lines) {
  clmatcher* m = matcher(dir, lines);
  std::string path = dir.file(name);
  FILE* f = fopen(path.c_str(), "wb");
  write_header_stream(f, 1, CLMATCHER_TAG);
  write_clmatcher(f, m);
  fclose(f);
  free_clmatcher(m, 0);
  return path;
}

struct files {
  std::string tokenizer, concepts_matcher, concepts, special, tagger, case_classifier, u_tokenizer, maps, expansion;
};

// A character-map file with empty tables: enough for UTF-8 and 16-bit text.
inline std::string maps_file(const scratch_dir& dir) {
  chmap empty{};
  std::string path = dir.file("maps.chm");
  FILE* f = fopen(path.c_str(), "wb");
  write_header_stream(f, 1, 29347938);
  write_chmap(f, &empty);
  fclose(f);
  return path;
}

// Every resource file of a full model.
inline files all_files(const scratch_dir& dir) {
  files out;
  out.tokenizer = dir.file("words.tkz");
  tokenizer_o* t = sentence_tokenizer();
  save_tokenizer_o(out.tokenizer.c_str(), t);
  free_tokenizer_o(t, 0);
  out.concepts_matcher = matcher_file(dir, "concepts.clm", {"market,market", "stock/market,stock market", "bank,bank"});
  out.special = matcher_file(dir, "special.clm", {"in/conclusion,1", "however,3", "also,4", "allegedly,5", "important,6", "skip/this,8", "banned,9"});
  concepts* c = concepts_test::sample_set(4, false);
  out.concepts = dir.file("set.cpt");
  write_to_file_concepts(out.concepts.c_str(), c);
  free_concepts(c, 0);
  wtagger* w = wtagger_test::tagger(false);
  out.tagger = dir.file("tagger.wtg");
  wtagger_test::save(out.tagger, w);
  free_wtagger(w, 0);
  classifier* cc = term_test::build(dir, {"usa,USA", "ibm,IBM"});
  out.case_classifier = dir.file("case.cls");
  save_classifier(out.case_classifier.c_str(), cc);
  release_classifier(cc, 0);
  classifier* ec = term_test::build(dir, {"UN,United Nations (UN)"});
  out.expansion = dir.file("expansion.cls");
  save_classifier(out.expansion.c_str(), ec);
  release_classifier(ec, 0);
  out.maps = maps_file(dir);
  out.u_tokenizer = dir.write("zh.utk", le32_text(C_MDIC_FILE_WORD) + c_mdic_kit::sample_stream_form());
  return out;
}

// The stored form of s.
inline std::vector<uint8_t> stored(summarizer* s) {
  return bytes_written([&](FILE* f) { write_summarizer(f, s); });
}

}  // namespace summarizer_test
