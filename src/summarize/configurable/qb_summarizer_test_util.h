// Files the configurable summarizer's tests, sweep and fuzz seeds build
// from: a word tokenizer file, an important-concepts file and a configuration
// naming both, in a private directory.
#pragma once
#include <stdio.h>

#include <string>

#include "tokenizers/loader/tokenizer_o_2.h"
#include "extract/concepts/concepts.h"
#include "extract/concepts/concepts_test_util.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "scratch_dir.h"

namespace qbs_test {

// A character-set tokenizer file: runs of the bytes of charset are tokens.
inline std::string tokenizer_file(const scratch_dir& dir, const char* charset = "[A-Za-z0-9,]") {
  std::string path = dir.file("words.tkz");
  tokenizer_o* t = new_charset_from_str_tokenizer_o(charset);
  save_tokenizer_o(path.c_str(), t);
  free_tokenizer_o(t, 0);
  return path;
}

// A concepts file whose concepts are named "A", "B", "C" and "R".
inline std::string concepts_file(const scratch_dir& dir) {
  std::string path = dir.file("important.cpt");
  concepts* c = concepts_test::sample_set(4, false);
  write_to_file_concepts(path.c_str(), c);
  free_concepts(c, 0);
  return path;
}

// A configuration of two profiles: news (text, headings) and feed (XML,
// element names), pattern-file tokenizers, important concepts (unless left
// out) and special concepts, and a profile's own special concepts. Returns its path.
inline std::string full_config(const scratch_dir& dir, bool with_concepts = true) {
  std::string tk = tokenizer_file(dir);
  std::string ic = with_concepts ? concepts_file(dir) : std::string();
  std::string para = dir.write("para.txt", "\\n\\n,1\n");
  std::string sent = dir.write("sent.txt", ". ,1\n! ,1\nMr. ,2\n");
  std::string special = dir.write("special.txt", "Big Cat,3\nbig cat,5\n_concept:[A],2: near\nstock market,7\n");
  std::string own = dir.write("own.txt", "weather,4\n");
  return dir.write("summarizer.cfg",
                   "# paragraph and sentence patterns\n"
                   "PARAGRAPH_TKZO_CONFIG=" + para + "\n"
                   "SENTENCE_TKZO_CONFIG=" + sent + "\n" +
                   (with_concepts ? "IMPORTANT_CONCEPTS=" + ic + "\n" : std::string()) +
                   "TOKENIZER=" + tk + "\n"
                   "SPECIAL_CONCEPTS=" + special + "\n"
                   "ADD_PROFILE=news\n"
                   "ADD_PROFILE=feed\n"
                   "DOCUMENT_TYPE={PROFILE=news;TYPE=TEXT}\n"
                   "DOCUMENT_RANK={PROFILE=news;RWEIGHT=2.5;RGRAD=0.25;RTYPE=1}\n"
                   "INITIAL_SECTION={PROFILE=news;SECTION=Lead;SWEIGHT=1.5;RWEIGHT=1;RGRAD=0.5;RTYPE=2}\n"
                   "ADD_SECTION={PROFILE=news;SECTION=Body;MARKER=\\nBODY\\n|\\nTEXT\\n;SWEIGHT=0.75;RTYPE=1}\n"
                   "ADD_SECTION={PROFILE=news;SECTION=End;MARKER=\\nEND[0-9]*\\n}\n"
                   "MIN_SENTENCE_LENGTH={PROFILE=news;VALUE=12}\n"
                   "IGNORE_QUOTE_SENTENCE={VALUE=1}\n"
                   "IMPORTANT_CONCEPTS_WEIGHT={PROFILE=news;WEIGHT=3.5}\n"
                   "PROFILE_SPECIAL_CONCEPTS={PROFILE=news;STYPE=2;PATH=" + own + "}\n"
                   "DOCUMENT_TYPE={PROFILE=feed;TYPE=XML}\n"
                   "ADD_SECTION={PROFILE=feed;SECTION=Title;MARKER=title|headline;SWEIGHT=2}\n");
}

}  // namespace qbs_test
