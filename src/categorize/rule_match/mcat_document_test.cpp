// The document matcher over rule sets compiled through slot 759 (character-set
// tokenizer), run through a document entry and read through the match-result
// slots: plain text, HTML with blanked markup, XML fields (element, attribute
// selector, path query, existence), the fall-back to text for XML that does
// not parse, fielded rules on plain text, collected matched texts, sentence
// and paragraph numbers, the long-field rule, and markup blanking itself.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "entry_fixture.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "base/dstring/d_string.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"
#include "categorize/rule_match/mcat_context.h"
#include "categorize/rule_match/mcat_document.h"
#include "categorize/rule_match/mcat_occurrences.h"
#include "categorize/rule_match/mcat_result.h"
#include "categorize/rule_match/mcatrules.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "scratch_dir.h"
#include "test_support.h"

// Runs small rule sets through the public document entry and checks which rules are listed and
// where their matches lie. Each test builds a rig, which compiles rule text into a rule set and
// makes the context, engine and result that the match call needs. A call to match fills the
// result, and the listing and span helpers then read it back as vectors to compare. Rules are
// numbered from 0 in config order, but the helpers that return spans take a position in the
// listing, so tests listing several rules look spans up by rule number. The last test calls the
// markup and blank-text functions directly, without a rig.
struct tokenizer_o;
struct concepts;
struct d_strings;
struct clmatcher;

namespace {

using build_fn = mcatrules* (*)(const char*, const char*, const char*, int32_t, const char*, const char*, int32_t,
                                int32_t, const char*, const char*, int32_t, concepts*, const char*, int32_t,
                                d_strings*, clmatcher*);
using span_list = std::vector<std::pair<uint32_t, uint32_t>>;

// A rule set compiled from config through slot 759, with a context, an engine
// and a result; optional sentence splitter (saved to a file and loaded back)
// and paragraph splitter (over a pattern dictionary of blank lines).
struct rig {
  scratch_dir dir;
  mcatrules* r = nullptr;
  mcatrules_context* context = nullptr;
  mcat_engine* engine = nullptr;
  mcat_result* result = nullptr;

  // The order matters: init_mcat comes first, and the tokenizer must be on disk before the
  // compile, which takes it by path. The splitters are attached to the finished rule set
  // afterwards.
  explicit rig(const std::string& config, bool sentences = false, bool paragraphs = false) {
    init_mcat();
    std::string tok = dir.file("words.tok");
    // Runs of letters and digits form tokens, so punctuation, spaces and angle brackets only
    // separate them. The token numbers expected below depend on this.
    tokenizer_o* t = slot_fn<tokenizer_o* (*)(const char*)>(1535)("[A-Za-z0-9]");
    EXPECT_EQ(1, slot_fn<int32_t (*)(const char*, tokenizer_o*)>(1520)(tok.c_str(), t));
    free_tokenizer_o(t, 0);
    std::string path = dir.write("rules", config);
    // Stderr is held back during the compile and shown only if no rule set comes back, so a config
    // error appears beside the failed check.
    testing::internal::CaptureStderr();
    r = slot_fn<build_fn>(759)(path.c_str(), tok.c_str(), nullptr, 0, nullptr, nullptr, 0, 2, nullptr, nullptr, 0,
                               nullptr, nullptr, 1, nullptr, nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(nullptr, r) << err;
    // EXPECT does not stop the constructor, so r can still be null here and must be tested before
    // its fields are set.
    if (r && sentences) {
      sentence_tkzo* st = build_from_config_str_sentence_tkzo(".,!,?", ",");
      std::string file = dir.file("sentences.stk");
      FILE* f = open_stream(file.c_str(), "wb");
      // The header goes before the body, and the file is closed before it is loaded, so that the
      // loader finds all the bytes on disk.
      write_header_stream(f, 1, SENTENCE_TKZO_TAG);
      write_sentence_tkzo(f, st);
      close_file_cookies(f);
      free_sentence_tkzo(st, 0);
      r->sentence_splitter = load_sentence_tkzo(file.c_str());
      EXPECT_NE(r->sentence_splitter, nullptr);
      r->uses_sentences = 1;
    }
    if (r && paragraphs) {
      // The doubled backslashes hand the builder the four characters of an escaped pattern, not
      // two newline bytes.
      r->paragraph_splitter = build_from_config_str_sentence_tkzo("\\n\\n", ",");
      r->uses_paragraphs = 1;
    }
    context = new_mcatrules_context();
    engine = slot_fn<mcat_engine* (*)(void)>(703)();
    result = slot_fn<mcat_result* (*)(void)>(704)();
  }
  // The body frees the objects made by the constructor and calls release_mcat last, as the
  // counterpart of init_mcat. The scratch directory is a member, so it is destroyed only after
  // this body has run.
  ~rig() {
    slot_fn<void (*)(mcat_result*, uint32_t)>(821)(result, 0);
    free_mcat_engine(engine, 0);
    free_mcatrules_context(context, 0);
    free_mcatrules(r, 0);
    release_mcat();
  }
  // The rig holds raw pointers that its destructor frees, so a copy would free them twice.
  rig(const rig&) = delete;
  rig& operator=(const rig&) = delete;

  // A null format leaves the engine's input as the previous call left it. The test of XML that
  // does not parse needs this, because setting a format again would hide the lasting switch to
  // text.
  uint32_t match(const std::string& text, const char* format = nullptr) {
    if (format) slot_fn<void (*)(mcat_input*, const char*)>(784)(engine->input, format);
    return match_document_mcatrules(result, text.c_str(), r, context, engine, nullptr, nullptr);
  }
  std::vector<uint32_t> listed() {
    std::vector<uint32_t> out;
    uint32_t n = get_nb_rules_mcat_result(result);
    for (uint32_t i = 0; i < n; i++) out.push_back(slot_fn<uint32_t (*)(mcat_result*, uint32_t)>(789)(result, i));
    return out;
  }
  // Byte spans of listed rule j through slots 820 and 806.
  span_list spans(uint32_t j) {
    span_list out;
    uint32_t n = slot_fn<uint32_t (*)(mcat_result*, uint32_t)>(820)(result, j);
    for (uint32_t k = 0; k < n; k++) {
      // Starting both ends at 7 makes a call that writes nothing show up as (7, 7) instead of a
      // believable (0, 0).
      uint32_t a = 7, b = 7;
      slot_fn<void (*)(uint32_t*, uint32_t*, uint32_t, uint32_t, mcat_result*)>(806)(&a, &b, j, k, result);
      out.emplace_back(a, b);
    }
    return out;
  }
  // The listed rules in increasing order (the listing follows the candidates' order).
  std::vector<uint32_t> listed_sorted() {
    std::vector<uint32_t> v = listed();
    std::sort(v.begin(), v.end());
    return v;
  }
  // Byte spans of a listed rule, by rule number.
  span_list spans_of(uint32_t rule) {
    // Turns a rule number into its listing position j, which is what spans expects. A rule that is
    // not listed gives an empty list, so a comparison with expected spans fails.
    std::vector<uint32_t> v = listed();
    for (uint32_t j = 0; j < v.size(); j++)
      if (v[j] == rule) return spans(j);
    return {};
  }
  span_list tokens(uint32_t j) {
    span_list out;
    uint32_t n = get_nb_positions_mcat_result(result, j);
    for (uint32_t k = 0; k < n; k++) {
      uint32_t a = 7, b = 7;
      get_token_position_mcat_result(&a, &b, j, k, result);
      out.emplace_back(a, b);
    }
    return out;
  }
};

// Builds expected spans with inclusive ends: in "The ball hit the goal." the words ball and goal
// give (4, 7) and (17, 20). Each search starts after the previous word, so words must be given in
// text order, and a repeated word finds its next occurrence.
span_list at(const std::string& text, std::vector<std::string> words) {
  span_list out;
  size_t from = 0;
  for (const std::string& w : words) {
    size_t p = text.find(w, from);
    EXPECT_NE(p, std::string::npos) << w;
    out.emplace_back((uint32_t)p, (uint32_t)(p + w.size() - 1));
    from = p + w.size();
  }
  return out;
}

TEST(McatDocument, PlainTextMatchesWithByteAndTokenSpans) {
  capture_errors errors;
  rig g("R0:(AND,\"ball\",\"goal\")\nR1:(OR,\"kiwi\")\n");
  std::string text = "The ball hit the goal.";
  // The return value counts byte spans, not rules: one listed rule leaves two spans here.
  EXPECT_EQ(g.match(text, "txt"), 2u);
  EXPECT_EQ(g.listed(), (std::vector<uint32_t>{0}));
  EXPECT_EQ(g.spans(0), at(text, {"ball", "goal"}));
  EXPECT_EQ(g.tokens(0), (span_list{{1, 1}, {4, 4}}));
  EXPECT_TRUE(errors.empty());
}

TEST(McatDocument, HtmlMarkupIsBlankedInPlace) {
  capture_errors errors;
  rig g("R0:(OR,\"kiwi\")\nR1:(OR,\"plum\")\nR2:(OR,\"fig\")\nR3:(OR,\"ball\")\nR4:(OR,\"var\")\nR5:(OR,\"author\")\n");
  std::string text =
      "<html><head><meta name=\"description\" content=\"kiwi pie\"><meta name=\"author\" content=\"plum\"></head>"
      "<body><script>var fig = 1;</script><p>a ball</p></body></html>";
  g.match(text, "html");
  // Rule 0 matches through the description content, which is kept. The words plum and author sit
  // in another meta tag, and var and fig inside the script, so all four are blanked before
  // matching.
  EXPECT_EQ(g.listed_sorted(), (std::vector<uint32_t>{0, 3}));
  EXPECT_EQ(g.spans_of(0), at(text, {"kiwi"}));
  EXPECT_EQ(g.spans_of(3), at(text, {"ball"}));
  EXPECT_TRUE(errors.empty());
}

TEST(McatDocument, XmlFieldsMatchOnlyTheirOwnTerms) {
  capture_errors errors;
  rig g(
      "R0:(OR,_title:\"ball\")\nR1:(OR,_body:\"ball\")\nR2:(OR,_body:\"goal\")\nR3:(OR,_/doc/title:\"ball\")\n"
      "R4:(OR,_p\\class=\"x\":\"cat\")\nR5:(OR,_p\\class=\"y\":\"cat\")\nR6:(OR,_body:1)\nR7:(OR,_foot:1)\n"
      "R8:(OR,_foot:0)\nR9:(OR,_body:0)\n");
  std::string text = "<doc><title>ball</title><body>goal<p class=\"x\">cat</p></body></doc>";
  g.match(text, "xml");
  EXPECT_EQ(g.engine->input->xml, 1u);
  // Rule 1 fails because ball is in the title, not the body, and rule 5 because the class is x.
  // Existence rules split by presence: body exists, so 6 holds and 9 does not; foot is absent, so
  // 8 holds and 7 does not.
  EXPECT_EQ(g.listed_sorted(), (std::vector<uint32_t>{0, 2, 3, 4, 6, 8}));
  // Offsets are those of the XML text.
  EXPECT_EQ(g.spans_of(0), at(text, {"ball"}));
  EXPECT_EQ(g.spans_of(2), at(text, {"goal"}));
  EXPECT_EQ(g.spans_of(3), at(text, {"ball"}));
  EXPECT_EQ(g.spans_of(4), at(text, {"cat"}));
  EXPECT_TRUE(errors.empty());
}

TEST(McatDocument, XmlThatDoesNotParseIsTextFromThenOn) {
  capture_errors errors;
  rig g("R0:(OR,\"ball\")\n");
  g.match("<doc><title>ball</doc");
  EXPECT_EQ(g.engine->input->xml, 0u);
  EXPECT_EQ(g.listed(), (std::vector<uint32_t>{0}));
  // A well-formed document is now read as text too: the tag name is token 0.
  std::string text = "<doc>ball</doc>";
  g.match(text);
  EXPECT_EQ(g.engine->input->xml, 0u);
  EXPECT_EQ(g.tokens(0), (span_list{{1, 1}}));
  EXPECT_EQ(g.spans(0), at(text, {"ball"}));
}

TEST(McatDocument, FieldedRulesOnPlainTextRecordNothing) {
  capture_errors errors;
  // Rule 1 asks for an absent title, yet plain text does not satisfy it either: neither kind of
  // existence term matches without XML.
  rig g("R0:(OR,_title:\"ball\")\nR1:(OR,_title:0)\nR2:(OR,_title:1)\n");
  g.match("ball", "txt");
  EXPECT_TRUE(g.listed().empty());
  uint32_t slot = get_slot_mcat_occurrences(g.engine->occurrences, 1);
  EXPECT_EQ(slot, 100000000u);
  EXPECT_TRUE(errors.empty());
}

TEST(McatDocument, CollectedTextsComeFromTheLastSegment) {
  capture_errors errors;
  const char* config = "R0:(OR,\"big apple\",\"green apple\",\"red apple\")\n";
  {
    rig g(config);
    // The flag must be set before match, which is handed this context.
    g.context->collect_texts = 1;
    g.match("a big apple. a green apple.", "txt");
    EXPECT_EQ(std::string(g.result->matched_texts->buf), "bigapple,greenapple");
    EXPECT_EQ(g.result->matched_text_count, 2u);
  }
  {
    rig g(config, true);
    g.context->collect_texts = 1;
    // With sentences cut, the first sentence is a segment of its own, so bigapple is missing from
    // the collected texts. Without a splitter, above, the whole text is one segment and both of
    // its phrases stay.
    g.match("a big apple. a green apple and a red apple.", "txt");
    EXPECT_EQ(std::string(g.result->matched_texts->buf), "greenapple,redapple");
  }
  EXPECT_TRUE(errors.empty());
}

TEST(McatDocument, SentenceAndParagraphNumbers) {
  capture_errors errors;
  rig g("R0:(SENT,\"ball\",\"goal\")\nR1:(PAR,\"ball\",\"goal\")\n", true, true);
  struct row {
    std::string text;
    std::vector<uint32_t> listed;
  } rows[] = {
      {"The ball. The goal.", {1}},
      {"The ball and the goal. Then more.", {0, 1}},
      {"The ball.\n\nThe goal.", {}},
      {"The ball hit.\n\nThe goal and the ball.", {0, 1}},
  };
  // One rig serves all rows, so a match left over from an earlier row would show in a later
  // listing. Row 1 has the words in two sentences of one paragraph, so only PAR holds; row 3 puts
  // them in two paragraphs and neither holds; in row 4 the second paragraph alone satisfies both.
  for (const row& r : rows) {
    g.match(r.text, "txt");
    EXPECT_EQ(g.listed_sorted(), r.listed) << r.text;
  }
  EXPECT_TRUE(errors.empty());
}

TEST(McatDocument, LongFieldIsCutIntoSentencesOnly) {
  capture_errors errors;
  rig g("R0:(SENT,\"ball\",\"goal\")\nR1:(PAR,\"ball\",\"goal\")\n", true, true);
  // Past 1,000,000 bytes a field is cut into sentences only: one paragraph.
  std::string filler;
  while (filler.size() < 1500000) filler += "some words here. ";
  // The filler stops at 1,500,012 bytes, well past the limit. The blank line would normally part
  // ball from goal, as in the third row of the test above, but here PAR holds while SENT still
  // fails.
  g.match("The ball.\n\n" + filler + "The goal.", "txt");
  EXPECT_EQ(g.listed_sorted(), (std::vector<uint32_t>{1}));
  EXPECT_TRUE(errors.empty());
}

TEST(McatDocument, BlankMarkupKeepsOffsets) {
  struct row {
    std::string in, out;
    int32_t keep_meta;
  } rows[] = {
      {"a&nbsp;b&amp;c", "a      b     c", 1},
      {"x<b>bold</b>y", "x   bold    y", 1},
      {"<script>var a = '<p>';</script>after", std::string(31, ' ') + "after", 1},
      {"<SCRIPT>x</SCRIPT>t", std::string(18, ' ') + "t", 1},
      {"<meta name=\"keywords\" content=\"k1, k2\">t", std::string(31, ' ') + "k1, k2  t", 1},
      {"<meta name=\"Description\" content=\"d\">", std::string(34, ' ') + "d  ", 1},
      {"<meta name=\"author\" content=\"who\">", std::string(34, ' '), 1},
      {"<meta name=\"keywords\" content=\"k1\">", std::string(35, ' '), 0},
  };
  for (const row& r : rows) {
    std::string s = r.in;
    // Works on a copy, since blanking overwrites the buffer. The expected strings count bytes:
    // "&nbsp;" becomes six spaces and "&amp;" five, and the tag inside the script's quotes does
    // not end the script.
    blank_markup_with_meta(s.data(), r.keep_meta);
    EXPECT_EQ(s.size(), r.in.size()) << r.in;
    EXPECT_EQ(s, r.out) << r.in;
    // The short form behaves like keep_meta 1, so the row with 0 is left out: there it would keep
    // k1.
    if (r.keep_meta) {
      std::string t = r.in;
      blank_markup(t.data());
      EXPECT_EQ(t, s) << r.in;
    }
  }
  EXPECT_EQ(is_blank(""), 1u);
  EXPECT_EQ(is_blank(" \t\n"), 1u);
  EXPECT_EQ(is_blank(" x "), 0u);
}

}  // namespace
