// Hostile documents through the document matcher: each input is matched as
// plain text, as HTML and as XML against one small compiled rule set (title and
// body fields, a distance and a sentence rule, a paragraph rule, a path field,
// an attribute selector, existence terms), then blanked as HTML markup with
// and without meta content, the blanked text keeping the input's length.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "harness.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "base/stream/stream.h"
#include "categorize/rule_match/mcat_context.h"
#include "categorize/rule_match/mcat_document.h"
#include "categorize/rule_match/mcat_result.h"
#include "categorize/rule_match/mcatrules.h"
#include "categorize/rule_match/mcatrules_build.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "base/runtime/wrappers.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

const char RULES[] =
    "R0:(DIST_3,\"ball\",\"goal\")\n"
    "R1:(SENT,\"kiwi\",(OR,\"fig\",\"plum\"))\n"
    "R2:(PAR,\"apple\",\"pear\")\n"
    "R3:(OR,_title:\"ball\")\n"
    "R4:(AND,_body:\"goal\",(NOT,_body:\"kiwi\"))\n"
    "R5:(OR,_/doc/title:\"ball\")\n"
    "R6:(OR,_p\\class=\"x\":\"cat\")\n"
    "R7:(OR,_body:1)\n"
    "R8:(OR,_title:0)\n"
    "R9:(ORD,\"new york\",\"city\")\n";

struct rig {
  mcatrules* r = nullptr;
  mcatrules_context* context = nullptr;
  mcat_engine* engine = nullptr;
  mcat_result* result = nullptr;
};

bool write_text(const std::string& path, const char* text) {
  return fuzz::write_file(path, (const uint8_t*)text, strlen(text));
}

// Built once: the rule set, its sentence splitter (saved and loaded back, as a
// host ships it) and its paragraph splitter, and the work objects.
rig* the_rig() {
  static rig* g = nullptr;
  if (g) return g;
  g = new rig;
  init_mcat();
  std::string dir = fuzz::scratch_dir();
  std::string tok = dir + "/words.tok", rules = dir + "/rules", sentences = dir + "/sentences.stk";
  tokenizer_o* t = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
  if (!t || save_tokenizer_o(tok.c_str(), t) != 1 || !write_text(rules, RULES)) abort();
  free_tokenizer_o(t, 0);
  g->r = build_simple_from_config_mcatrules(rules.c_str(), tok.c_str(), nullptr, 0, nullptr, nullptr, 0, 2, nullptr,
                                            nullptr, 0, nullptr, nullptr, 1, nullptr, nullptr);
  if (!g->r) abort();
  sentence_tkzo* st = build_from_config_str_sentence_tkzo(".,!,?", ",");
  FILE* f = st ? open_stream(sentences.c_str(), "wb") : nullptr;
  if (!f) abort();
  write_header_stream(f, 1, SENTENCE_TKZO_TAG);
  write_sentence_tkzo(f, st);
  close_file_cookies(f);
  free_sentence_tkzo(st, 0);
  g->r->sentence_splitter = load_sentence_tkzo(sentences.c_str());
  g->r->paragraph_splitter = build_from_config_str_sentence_tkzo("\\n\\n", ",");
  if (!g->r->sentence_splitter || !g->r->paragraph_splitter) abort();
  g->r->uses_sentences = 1;
  g->r->uses_paragraphs = 1;
  g->context = new_mcatrules_context();
  g->engine = new_mcat_engine();
  g->result = new_mcat_result();
  if (!g->context || !g->engine || !g->result) abort();
  return g;
}

// Reads back every span the result holds; each must lie inside the text.
void check_result(mcat_result* result, size_t length) {
  uint32_t n = get_nb_rules_mcat_result(result);
  for (uint32_t j = 0; j < n; j++) {
    (void)get_rule_mcat_result(result, j);
    uint32_t spans = get_nb_positions_mcat_result(result, j);
    for (uint32_t k = 0; k < spans; k++) {
      uint32_t a = 0, b = 0;
      get_position_mcat_result(&a, &b, j, k, result);
      if (length && (a > b || b >= length)) abort();
      get_token_position_mcat_result(&a, &b, j, k, result);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quiet_errors();
  rig* g = the_rig();
  // The text ends at the first NUL, as a host's C string would.
  std::string text = fuzz::text_of(data, size);
  size_t length = strlen(text.c_str());
  for (const char* format : {"txt", "html", "xml"}) {
    // A document that does not parse as XML switches the input to text; the
    // host sets the format again for every document.
    set_format_mcat_input(g->engine->input, format);
    match_document_mcatrules(g->result, text.c_str(), g->r, g->context, g->engine, nullptr, nullptr);
    check_result(g->result, length);
  }
  set_format_mcat_input(g->engine->input, "txt");
  match_document_no_relations_mcatrules(g->result, text.c_str(), g->r, g->context, g->engine, nullptr, nullptr);
  check_result(g->result, length);
  for (int32_t keep_meta : {1, 0, -1}) {
    std::string copy = text.substr(0, length);
    if (keep_meta < 0)
      blank_markup(&copy[0]);
    else
      blank_markup_with_meta(&copy[0], keep_meta);
    if (strlen(copy.c_str()) != length) abort();
  }
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  out.push_back("The ball hit the goal. A kiwi and a fig!\n\nAn apple, a pear? New York city.");
  out.push_back("<doc><title>ball</title><body>goal<p class=\"x\">cat</p><p class=\"y\">kiwi</p></body></doc>");
  out.push_back(
      "<html><head><meta name=\"description\" content=\"kiwi fig\"><meta name=\"keywords\" content=\"ball\">"
      "</head><body><script>var goal = 1;</script><p>a&nbsp;ball &amp; goal</p></body></html>");
  out.push_back("<doc><title>ball</doc");
  out.push_back("<html><meta name=\"description\" content=\"unterminated");
}
