// Rule-based sentiment analysis of hostile input: any text, analysed with a
// compiled rule file of every rule kind and one reused context and match
// state (reader 0), and any sequence of rule
// matches, named as the rule engine might name them, recorded against a model
// with a feature tree and decided under any product filter (reader 1).
//
// Every document must be decided (polarity 1, 2 or 3, a probability in
// [0, 1]), no highlight may point outside the text, and when the texts are
// plain printable ASCII the match XML and the full result XML must be
// well-formed for libxml2 whatever the names and texts hold.
#include <libxml/parser.h>
#include <string.h>

#include <string>
#include <vector>

#include "harness.h"
#include "memory/mem/mem.h"
#include "rules/rule_sets/li_context.h"
#include "rules/rule_sets/li_match_state.h"
#include "sentiment/results/sam_result.h"
#include "sentiment/rule_match_info/rule_match_info.h"
#include "sentiment/rule_scoring/rule_scoring.h"
#include "sentiment/sam_rule/sam_analysis_test_util.h"
#include "sentiment/sam_rule/sam_rule_analysis.h"
#include "sentiment/xml/sam_xml.h"
#include "base/dstring/d_string.h"
#include "record_check.h"

namespace {

using namespace sam_analysis_test;

// Rules of every kind; product and entity names that need escaping.
sam_rule* compiled_model() {
  static sam_rule* m = model(fuzz::scratch_dir(),
                             {product_def(0, "car"), feature_def(0, 0, "price"), feature_rule(1, 0, -1, 100, "pricey"),
                              keyword(1, 1, "great"), keyword(-1, 10000, "awful"), keyword(0, 1, "]]>"),
                              entity_def(0, "dealer"), product_rule(1, 1, 2, "reliable"), product_def(1, "<bike>")},
                             {"c&r", "<bike>"}, {{"c&r/price", A, 0, 1}, {"c&r/price/\"tax\"", 0, 0, 2}},
                             {"deal\"er"});
  return m;
}

sam_rule* table_model() {
  static sam_rule* m = model("",
                             {product_def(0, ""), feature_def(0, 0, ""), feature_rule(1, 0, -1, 3, ""),
                              keyword(1, 1, ""), keyword(-1, 1e30f, ""), entity_def(0, ""), product_rule(1, 1, 2, ""),
                              {9, 1, A, A, A, 1, ""}, product_rule(A, 5, 1, ""), feature_rule(7, 1, 1, 1, "")},
                             {"car", "b]]>ke"}, {{"car/price", A, 0, 0}, {"car/price/tax", 0, 0, -2}, {"b]]>ke/x", 9, 1, 1}},
                             {"dealer"});
  return m;
}

bool printable(const std::string& s) {
  for (unsigned char c : s)
    if ((c < 32 && c != '\n' && c != '\t') || c > 126) return false;
  return true;
}

void check_well_formed(const char* xml, size_t n, const char* what) {
  xmlDoc* doc = xmlReadMemory(xml, (int)n, nullptr, nullptr, XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NONET);
  if (!doc) fuzz::fault(what);
  xmlFreeDoc(doc);
}

void check(sam_result* r, const std::string& text, bool plain) {
  if (r->polarity < 1 || r->polarity > 3) fuzz::fault("a document left undecided");
  if (!(r->probability >= 0 && r->probability <= 1)) fuzz::fault("a probability outside [0, 1]");
  for (uint32_t i = 0; i < r->highlight_count; i++) {
    uint32_t start = 0, end = 0;
    get_highlight_sam_result(r, i, &start, &end, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!text.empty() && (start > end || end >= text.size())) fuzz::fault("a highlight outside the text");
  }
  if (!plain) return;
  check_well_formed(r->match_info->buf, r->match_info->len, "match XML that is not well-formed");
  d_string* out = new_d_string(256);
  write_xml_sam_result(out, r, text.c_str(), nullptr);
  check_well_formed(out->buf, out->len, "result XML that is not well-formed");
  free_d_string(out);
}

// Reader 1: records of a filter length byte and filter, then per match a
// name length byte, the name, start and end bytes and a text length byte and text.
void matches(const uint8_t* data, size_t size) {
  sam_rule* m = table_model();
  rule_options* o = options(size ? (float)(data[0] % 11) / 10 : 0.5f, size > 1 ? (float)data[1] / 16 : 1);
  size_t at = 2;
  auto bytes = [&](size_t n) {
    n = n < size - (at < size ? at : size) ? n : size - (at < size ? at : size);
    std::string s = at < size ? std::string((const char*)data + at, n) : std::string();
    at += n;
    return s;
  };
  auto byte = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
  std::string filter = bytes(byte() % 8);
  rule_match_info* info = new_rule_match_info();
  info->document_length = byte();
  bool plain = printable(filter);
  for (uint32_t k = 0; k < 64 && at < size; k++) {
    std::string name = bytes(byte() % 24);
    int32_t start = (int8_t)byte(), end = (int8_t)byte();
    std::string text = bytes(byte() % 16);
    plain = plain && printable(text);
    add_match_sam_rule(m, info, name.c_str(), start, end, text.c_str());
  }
  sam_result* r = new_sam_result();
  score_products_rule_match_info(m, r, info, o);
  decide_sam_rule(r, info, m, filter.c_str(), o);
  write_text_rule_result(r, r->text_report, info);
  write_xml_rule_match_info(r->match_info, info);
  sam_summary* s = new_sam_summary();
  add_to_summary_rule_match_info(m, s, info);
  check(r, "", plain);
  free_sam_summary(s);
  free_sam_result(r);
  free_rule_match_info(info);
  free_mem(o);
}

void text(const uint8_t* data, size_t size) {
  sam_rule* m = compiled_model();
  if (!m->rules) fuzz::fault("the rule file did not compile");
  std::string t = fuzz::text_of(data, size);
  const char* c = t.c_str();  // cut at the first NUL, as a host's text is
  std::string cut(c);
  rule_options* o = options();
  sam_result* r = new_sam_result();
  sam_summary* s = new_sam_summary();
  // One context and match state for every input, as a caller analysing many documents keeps them.
  static li_context* context = new_li_context();
  static li_match_state* state = new_li_match_state();
  analyze_with_work_sam_rule(r, s, c, size && data[0] == 'c' ? "c&r" : nullptr, m, o, nullptr, context, state);
  check(r, cut, printable(cut));
  if (s->document_count != 1) fuzz::fault("a document not counted");
  free_sam_summary(s);
  free_sam_result(r);
  free_mem(o);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  if (fuzz::pick(data[0], 2) == 0)
    text(data + 1, size - 1);
  else
    matches(data + 1, size - 1);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  out.push_back(std::string("\x00", 1) + "the c&r is great and reliable but the price is pricey at the dealer ]]>");
  out.push_back(std::string("\x00", 1) + "awful <bike> great great");
  out.push_back(std::string("\x00", 1) + "c great car");
  std::string m = std::string("\x01\x05\x10\x03" "car" "\x32", 5 + 3);
  for (const char* name : {"SAM0", "SAM2", "SAM3", "SAM4", "SAM6", "SAM7", "SAM9", "SAM", "XSAM1", "SAM99"}) {
    m += (char)strlen(name);
    m += name;
    m += "\x02\x05\x04" "word";
  }
  out.push_back(m);
}
