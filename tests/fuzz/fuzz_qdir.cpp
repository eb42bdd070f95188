// Taxonomy directory documents, category files and keyword lists: the
// document parser, the category-to-rules conversion and the keyword expansion
// (every variant flag set, tokenized) over the input as a file.
#include <string>

#include "harness.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "base/dstring/d_string.h"
#include "extract/concepts/concepts_keywords.h"
#include "categorize/taxonomy_dir/qdir.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/unicode_db/case_mapping.h"

namespace {

enum reader : uint32_t { DOCUMENT, CATEGORIES, KEYWORDS, READERS };

void expand(const std::string& in, const std::string& out, uint32_t tokenize) {
  // These three are made once and reused by later calls. The state is created from the tokenizer,
  // so their order matters.
  static tokenizer_o* t = new_charset_from_str_tokenizer_o("[A-Za-z0-9,/&;#]");
  static tkzo_state* state = t->new_state(t);
  static case_mapping* mapping = new_case_mapping();
  // Six scratch buffers for the expansion, fresh on each call so that nothing carries over from
  // one input to the next.
  d_string* s[6];
  for (d_string*& x : s) x = new_d_string(16);
  expand_keyword_file_concepts(in.c_str(), out.c_str(), t, state, s[0], s[1], s[2], s[3], s[4], s[5], tokenize, 1,
                               1, 1, nullptr, mapping);
  for (d_string* x : s) free_d_string(x);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::quiet_errors();
  std::string dir = fuzz::scratch_dir();
  std::string in = dir + "/input", out = dir + "/output";
  // The parsers take paths, so the input without its selector byte is written to a scratch file
  // first. If that fails, the input is skipped rather than run on a stale file.
  if (!fuzz::write_file(in, data + 1, size - 1)) return 0;
  switch (fuzz::pick(data[0], READERS)) {
    case DOCUMENT: {
      qdir_tree* tree = new_qdir_tree();
      // Nothing is checked after the parse; the tree is freed whatever the document held.
      if (tree) parse_xml_qdir_tree(tree, in.c_str());
      free_qdir_tree(tree);
      break;
    }
    case CATEGORIES:
      convert_categories_to_rules_qdir(in.c_str(), out.c_str());
      break;
    case KEYWORDS:
      // No stream is opened here, so the selector's file-kind flag is reused to choose between
      // tokenized and plain expansion.
      expand(in, out, fuzz::regular_file(data[0]) ? 1 : 0);
      break;
  }
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  fuzz::add_seed(out, DOCUMENT,
                 "<QuenbrixDirectoryStructureV2>\n<ParagraphFPAT>p</ParagraphFPAT>\n"
                 "<DefaultCategoryBias>3</DefaultCategoryBias>\n<Topic r:id=\"A:B\">\n<StringID>A:B</StringID>\n"
                 "<Ratio p=\"20\"/>\n<CategoryBias>0.5</CategoryBias>\n<Rules type=\"BOOLEAN\">\n(OR,\"a\",\n"
                 "\"b\")</Rules>\n<Thesaurus>x\ny\nz</Thesaurus>\n<Query>q</Query>\n</Topic>\n<Topic r:id=\"C\">\n");
  // Carriage returns and tags that lack their closing bracket.
  fuzz::add_seed(out, DOCUMENT, "<Topic r:id=\"Top/A\">\r\n<Rules\n<Query>one\n</Query\n</Topic>\n");
  fuzz::add_seed(out, CATEGORIES,
                 "CATEGORY:A\nRatio:10\n(OR,\"a\",\n\"b\")\nENDCATEGORY\ncategory:B\nrule b\nCategory\nstray\n");
  fuzz::add_seed(out, KEYWORDS, "caf\xE9,info,more\nnew york\na\\cb/c,x\n&amp;<>\"',y\n");
  // The high bit is set on top of the reader number, giving 0x82. The accented letters are
  // two-byte UTF-8 here, whereas the seed above has a lone 0xE9 byte.
  fuzz::add_seed(out, 0x80 | KEYWORDS, "two words,i\n\xC3\xA9t\xC3\xA9,x\n");
  fuzz::add_seed(out, KEYWORDS, "__REGEX__\n[a-z]+,1\n");
}
