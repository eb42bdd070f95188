// Tagging with a bundle through the entry slots: kind 0 over real and scripted
// universal tokenizers (offsets, analyses, tag lists, roots), kinds 1-5 over
// CJK taggers, the direct UTF-8 path, and chunks.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "entry_fixture.h"
#include "cjk/universal_tagger/uhtagger.h"
#include "cjk/universal_tagger/uhtagger_internal.h"
#include "cjk/universal_tagger/uhtagger_items.h"
#include "cjk/universal_tagger/uhtagger_kit.h"
#include "patterns/fpat/fpat_test_util.h"
#include "test_support.h"

using namespace uhtagger_kit;

namespace {

constexpr uint32_t UTF8 = 85;
constexpr uint32_t EUC_JP = 75;

struct item {
  uint32_t start, end;
  std::string word, tag, root;
  bool operator==(const item& o) const = default;
};
std::ostream& operator<<(std::ostream& os, const item& i) {
  return os << "{" << i.start << "," << i.end << "," << i.word << "," << i.tag << "," << i.root << "}";
}

std::string text_or(const char* s) { return s ? s : "(null)"; }

// Every item of r through the slots a host calls.
std::vector<item> items(uhtagger_result* r) {
  std::vector<item> v;
  const uint32_t n = slot_fn<uint32_t (*)(uhtagger_result*)>(1911)(r);
  d_string_holder root;
  for (uint32_t i = 0; i < n && i < 100; i++) {
    slot_fn<uint32_t (*)(d_string*, uhtagger_result*, uint32_t)>(1856)(root.s, r, i);
    v.push_back({slot_fn<uint32_t (*)(uhtagger_result*, uint32_t)>(1918)(r, i),
                 slot_fn<uint32_t (*)(uhtagger_result*, uint32_t)>(1916)(r, i),
                 text_or(slot_fn<const char* (*)(uhtagger_result*, uint32_t)>(1920)(r, i)),
                 text_or(slot_fn<const char* (*)(uhtagger_result*, uint32_t)>(1919)(r, i)), root.text()});
  }
  return v;
}

std::string tag_list(uhtagger_result* r, uint32_t i, char separator = ' ') {
  d_string_holder out;
  slot_fn<uint32_t (*)(d_string*, uhtagger_result*, uint32_t, char)>(1852)(out.s, r, i, separator);
  return out.text();
}

// A bundle, its result and a context, released together.
struct tagging {
  uhtagger* t;
  uhtagger_result* r;
  uhtagger_context* c;
  explicit tagging(uhtagger* bundle)
      : t(bundle),
        r(slot_fn<uhtagger_result* (*)(uhtagger*)>(1943)(bundle)),
        c(slot_fn<uhtagger_context* (*)(void)>(1842)()) {}
  ~tagging() {
    slot_fn<void (*)(uhtagger_result*, uint32_t)>(1915)(r, 0);
    slot_fn<void (*)(uhtagger_context*, uint32_t)>(1870)(c, 0);
    free_uhtagger(t, 0);
  }
  uint32_t tag(const std::string& text, uint32_t encoding = UTF8) {
    return slot_fn<uint32_t (*)(uhtagger_result*, const char*, uint32_t, uhtagger*, uhtagger_context*)>(1914)(
        r, text.c_str(), encoding, t, c);
  }
  uint32_t chunks(const std::string& text, uint32_t encoding = UTF8) {
    return slot_fn<uint32_t (*)(uhtagger_result*, const char*, uint32_t, uhtagger*, uhtagger_context*)>(1913)(
        r, text.c_str(), encoding, t, c);
  }
};

TEST(UHTaggerTag, Kind0OverTheChineseLatticeTokenizer) {
  capture_errors errors;
  tagging g(kind0(h_model(), c_mdic_tokenizer()));
  ASSERT_NE(g.r, nullptr);
  const std::string text = "中国人民 dog barks";
  ASSERT_EQ(g.tag(text), 4u);
  const std::vector<item> got = items(g.r);
  ASSERT_EQ(got.size(), 4u);
  // Byte offsets of the input, whatever the tokens' units.
  for (const item& i : got) EXPECT_EQ(text.substr(i.start, i.end - i.start + 1), i.word) << i;
  EXPECT_EQ(got[0], (item{0, 5, "中国", "", "中国"}));
  EXPECT_EQ(got[1].word, "人民");
  EXPECT_EQ(got[1].tag, "n");
  // The dictionary's "n,v" made two analyses: the item carries both tags.
  EXPECT_EQ(slot_fn<uint32_t (*)(uhtagger_result*, uint32_t)>(1909)(g.r, 0), 1u);
  EXPECT_EQ(tag_list(g.r, 0), "n v");
  EXPECT_EQ(tag_list(g.r, 1), "");
  // The landed forms.
  d_string_holder list;
  get_tag_list_uhtagger_result(list.s, g.r, 0, "|");
  EXPECT_EQ(list.text(), "n|v");
  EXPECT_STREQ(get_root_uhtagger_result(g.r, 1), "人民");
  EXPECT_EQ(get_root_uhtagger_result(g.r, 9), nullptr);
  EXPECT_EQ(get_start_uhtagger_result(g.r, 9), 0u);
  // An empty text: 0, and the items stay readable.
  EXPECT_EQ(g.tag(""), 0u);
  EXPECT_EQ(items(g.r), got);
  EXPECT_TRUE(errors.empty());
}

TEST(UHTaggerTag, AnalysesFromTheTokenizersTagTexts) {
  capture_errors errors;
  struct row {
    const char* what;
    uint32_t kind;
    std::u16string tag;
    std::string list;  // several analyses: the item's tag list
    std::string tag_of_one;  // one analysis: the item's tag
  } rows[] = {
      {"Chinese tokenizer: one analysis per tag", 12354039, u"n,v", "n v", ""},
      {"Chinese multi-dictionary: the same", 32120324, u"n v", "n v", ""},
      {"Korean: cut at the bar", 923874, u"N|x", "", "N"},
      {"a ';' stands for ':' and no word is put in front", 923874, u"a;b", "", "b"},
      {"Japanese lattice: its analysis as given", 252342356, u"a;X,b", "X ", ""},
      {"Japanese lattice: a plain tag", 252342356, u"NN", "", "NN"},
  };
  for (const row& r : rows) {
    // "zz", U+3000, "qq": the ideographic space gives no item.
    tagging g(kind0(h_model(), scripted(r.kind, {{0, 1, r.tag}, {2, 2, u"SP"}, {3, 4, r.tag}})));
    ASSERT_EQ(g.tag("zz\xe3\x80\x80qq"), 2u) << r.what;
    const std::vector<item> got = items(g.r);
    EXPECT_EQ(got[0].word, "zz") << r.what;
    EXPECT_EQ(got[1].word, "qq") << r.what;
    EXPECT_EQ(got[1].start, 5u) << r.what;
    EXPECT_EQ(got[1].end, 6u) << r.what;
    EXPECT_EQ(tag_list(g.r, 0), r.list) << r.what;
    EXPECT_EQ(slot_fn<uint32_t (*)(uhtagger_result*, uint32_t)>(1909)(g.r, 0), r.list.empty() ? 0u : 1u) << r.what;
    if (r.list.empty()) EXPECT_EQ(got[0].tag, r.tag_of_one) << r.what;
  }
  // A two-byte character alone: its first and second byte.
  tagging g(kind0(h_model(), scripted(252342356, {{1, 1, u"N"}})));
  ASSERT_EQ(g.tag("a\xc3\xa9 b"), 1u);
  EXPECT_EQ(items(g.r)[0].start, 1u);
  EXPECT_EQ(items(g.r)[0].end, 2u);
  EXPECT_TRUE(errors.empty());
}

TEST(UHTaggerTag, OtherEncodingsGiveWordTextOffsets) {
  capture_errors errors;
  // EUC-JP "日本 語": the items' offsets are those of the word text
  // "日本 語 " (UTF-8), not of the input's bytes.
  tagging g(kind0(h_model(), scripted(252342356, {{0, 1, u"N"}, {3, 3, u"N"}}), uhtagger_kit::byte_map()));
  ASSERT_EQ(g.tag("\xc6\xfc\xcb\xdc \xb8\xec", EUC_JP), 2u);
  const std::vector<item> got = items(g.r);
  EXPECT_EQ(got[0], (item{0, 5, "日本", "N", "日本"}));
  EXPECT_EQ(got[1], (item{7, 9, "語", "N", "語"}));
  EXPECT_TRUE(errors.empty());
}

TEST(UHTaggerTag, CjkKindsAnswerThroughTheSameAccessors) {
  capture_errors errors;
  const uint32_t variants[] = {0, 5, 4, 3, 6, 7};
  for (uint32_t kind = 1; kind <= 5; kind++) {
    tagging g(cjk_kind(kind));
    ASSERT_NE(g.r, nullptr) << kind;
    const std::string text = "cats run. dog";
    const uint32_t n = g.tag(text);
    // The same text tagged straight by the tagger into its own result.
    void* direct = new_cjk_tagger_result(variants[kind]);
    ASSERT_EQ(tag_text_cjk_tagger(direct, text.c_str(), g.t->cjk), n) << kind;
    EXPECT_EQ(n, 3u) << kind;
    const std::vector<item> got = items(g.r);
    for (uint32_t i = 0; i < n; i++) {
      EXPECT_EQ(got[i].start, get_start_cjk_tagger_result(direct, i)) << kind;
      EXPECT_EQ(got[i].word, text_or(get_word_cjk_tagger_result(direct, i))) << kind;
      EXPECT_EQ(got[i].tag, text_or(get_tag_cjk_tagger_result(direct, i))) << kind;
      EXPECT_EQ(got[i].root, text_or(get_root_cjk_tagger_result(direct, i))) << kind;
      EXPECT_EQ(has_tag_list_uhtagger_result(g.r, i), 0u) << kind;
    }
    free_cjk_tagger_result(direct);
  }
  // The morpheme taggers' own note on the test analyzer's short roots.
  for (auto& e : errors.log()) EXPECT_EQ(e.second, "wrong root length");
}

TEST(UHTaggerTag, DirectPathOverTheDictionaryLattice) {
  capture_errors errors;
  tagging g(kind0(h_model(), dict_lattice_kit::wrapper({{"ab", "N,more"}, {"cd", "1/1|X/Y"}}, {{"X", 0}})));
  // The entry string cut at ","; "DEFAULT" for untyped tokens (Y is no tag).
  ASSERT_EQ(g.tag("abzz cd"), 4u);
  EXPECT_EQ(items(g.r), (std::vector<item>{{0, 1, "ab", "N", "ab"},
                                           {2, 4, "zz ", "DEFAULT", "zz "},
                                           {5, 5, "c", "N", "c"},
                                           {6, 6, "d", "DEFAULT", "d"}}));
  EXPECT_EQ(has_tag_list_uhtagger_result(g.r, 0), 0u);
  EXPECT_EQ(g.r->direct, 1u);
  EXPECT_TRUE(errors.empty());
  // Another encoding goes through the H tagger: the direct items are gone.
  // This bundle's character map has no EUC-JP table, and that is said.
  const uint32_t n = g.tag("ab", EUC_JP);
  EXPECT_EQ(g.r->direct, 0u);
  EXPECT_EQ(get_count_uhtagger_result(g.r), n);
  for (uint32_t i = 0; i < n; i++) EXPECT_STREQ(get_word_uhtagger_result(g.r, i), get_word_htagger_results(g.r->h, i));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("The character map has no table for encoding 'eucjp' (id 75)")));
}

TEST(UHTaggerTag, ContextKeepsItsTokenizingStateAndMayOutliveTheBundles) {
  // One context for two bundles, tagging in turns: its state is made once per
  // change of tokenizer, answers are those of fresh contexts, and the bundles
  // may go before the context (which still releases what it kept).
  capture_errors errors;
  uhtagger* lattice = kind0(h_model(), c_mdic_tokenizer());
  uhtagger* direct = kind0(h_model(), dict_lattice_kit::wrapper({{"ab", "N,more"}}, {}));
  uhtagger_result* r1 = new_uhtagger_result(lattice);
  uhtagger_result* r2 = new_uhtagger_result(direct);
  uhtagger_context* shared = new_uhtagger_context();
  std::vector<std::vector<item>> fresh;
  for (auto [r, t, text] : {std::tuple{r1, lattice, "中国人民 dog"}, std::tuple{r2, direct, "abzz"}}) {
    tagging g(t);
    g.t->ref_count = 2;  // the tagging's release leaves the bundle
    g.tag(text);
    fresh.push_back(items(g.r));
    tag_text_uhtagger(r, text, UTF8, t, shared);
  }
  tag_text_uhtagger(r1, "中国人民 dog", UTF8, lattice, shared);
  void* state = shared->scratch->state;
  EXPECT_NE(state, nullptr);
  tag_text_uhtagger(r1, "中国人民 dog", UTF8, lattice, shared);
  EXPECT_EQ(items(r1), fresh[0]);
  EXPECT_EQ(shared->scratch->state, state);
  tag_text_uhtagger(r2, "abzz", UTF8, direct, shared);
  EXPECT_EQ(items(r2), fresh[1]);
  free_uhtagger_result(r1, 0);
  free_uhtagger_result(r2, 0);
  free_uhtagger(lattice, 0);
  free_uhtagger(direct, 0);
  free_uhtagger_context(shared, 0);
  EXPECT_TRUE(errors.empty());
}

// Chunks over a scripted Japanese tokenizer: every token one character.
std::vector<scripted_token> one_per_character(const std::vector<std::u16string>& tags) {
  std::vector<scripted_token> v;
  for (uint32_t k = 0; k < tags.size(); k++) v.push_back({k, k, tags[k]});
  return v;
}

struct chunk {
  std::string text, roots;
  uint32_t start, end;
  bool operator==(const chunk& o) const = default;
};
std::ostream& operator<<(std::ostream& os, const chunk& c) {
  return os << "{" << c.text << "," << c.roots << "," << c.start << "," << c.end << "}";
}

std::vector<chunk> chunks_of(tagging& g, const std::string& text, uint32_t encoding = UTF8) {
  std::vector<chunk> v;
  const uint32_t n = g.chunks(text, encoding);
  for (uint32_t j = 0; j < n; j++)
    v.push_back({text_or(slot_fn<const char* (*)(uhtagger_result*, uint32_t)>(1912)(g.r, j)),
                 text_or(slot_fn<const char* (*)(uhtagger_result*, uint32_t)>(1917)(g.r, j)),
                 get_start_uhtagger_result(g.r, j), get_end_uhtagger_result(g.r, j)});
  return v;
}

TEST(UHTaggerChunks, PatternsAndQuotations) {
  capture_errors errors;
  struct row {
    const char* what;
    std::string text;
    std::vector<std::u16string> tags;
    std::vector<chunk> want;
  } rows[] = {
      {"a match, a quotation, a single character skipped",
       "甲乙《丙丁》戊",
       {u"n", u"n", u"PUC", u"n", u"n", u"PUC", u"v"},
       {{"甲乙", "甲#乙", 0, 5}, {"丙丁", "丙丁", 9, 14}}},
      {"two openings, one closing: the second pairs",
       "《甲《乙丙》",
       {u"PUC", u"n", u"PUC", u"n", u"n", u"PUC"},
       {{"乙丙", "乙丙", 9, 14}}},
      {"a leading closing mark is ignored",
       "》甲乙",
       {u"PUC", u"n", u"n"},
       {{"甲乙", "甲#乙", 3, 8}}},
      {"curly quotes pair too",
       "“甲乙”",
       {u"PUC", u"n", u"n", u"PUC"},
       {{"甲乙", "甲乙", 3, 8}}},
  };
  for (const row& r : rows) {
    fpat* patterns = fpat_test::hand_built({"/n//n/", "/v/"});
    tagging g(kind0(h_model(), scripted(252342356, one_per_character(r.tags)), utf8_map(), patterns));
    EXPECT_EQ(chunks_of(g, r.text), r.want) << r.what;
  }
  // Without a pattern dictionary: the quotations only.
  tagging g(kind0(h_model(), scripted(252342356, one_per_character(rows[0].tags))));
  EXPECT_EQ(chunks_of(g, rows[0].text), (std::vector<chunk>{{"丙丁", "丙丁", 9, 14}}));
  // Chunk bounds are the item count.
  EXPECT_EQ(get_start_uhtagger_result(g.r, 7), 0u);
  EXPECT_EQ(get_chunk_uhtagger_result(g.r, 1), nullptr);
  EXPECT_TRUE(errors.empty());
}

TEST(UHTaggerChunks, OtherEncodingsAndCjkKinds) {
  capture_errors errors;
  // EUC-JP 甲乙《丙丁》: no quotation, so both matches are chunks.
  fpat* patterns = fpat_test::hand_built({"/n//n/"});
  tagging g(kind0(h_model(), scripted(252342356, one_per_character({u"n", u"n", u"PUC", u"n", u"n", u"PUC"})),
                  uhtagger_kit::byte_map(), patterns));
  const std::vector<chunk> got = chunks_of(g, "\xb9\xc3\xb2\xb5\xa1\xd4\xca\xc0\xc3\xfa\xa1\xd5", EUC_JP);
  ASSERT_EQ(got.size(), 2u);
  // Offsets into the word text "甲 乙 《 ...".
  EXPECT_EQ(got[0], (chunk{"甲乙", "甲#乙", 0, 6}));
  EXPECT_EQ(got[1].start, 12u);
  // Kinds 1-5: the tagger's noun-phrase chunks.
  const uint32_t variants[] = {0, 5, 4, 3, 6, 7};
  for (uint32_t kind = 1; kind <= 5; kind++) {
    tagging k(cjk_kind(kind));
    const std::string text = "cats run. dog";
    void* direct = new_cjk_tagger_result(variants[kind]);
    const uint32_t n = find_chunks_cjk_tagger(direct, text.c_str(), k.t->cjk);
    ASSERT_EQ(k.chunks(text), n) << kind;
    for (uint32_t j = 0; j < n; j++) {
      EXPECT_EQ(text_or(get_chunk_roots_uhtagger_result(k.r, j)), text_or(get_chunk_roots_cjk_tagger_result(direct, j)));
      if (kind == 2 || kind == 3)
        EXPECT_EQ(text_or(get_chunk_uhtagger_result(k.r, j)), text_or(get_chunk_cjk_tagger_result(direct, j)));
    }
    free_cjk_tagger_result(direct);
  }
  for (auto& e : errors.log()) EXPECT_EQ(e.second, "wrong root length");
}

}  // namespace
