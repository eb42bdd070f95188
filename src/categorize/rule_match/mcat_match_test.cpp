// Term matching over one text: the joined token strings (markers, slashes,
// folding with and without a case mapping, punctuation splits), the token
// table and byte maps, span conversion at the markers and at a token's
// trailing slash, word counting, the numeric matcher, the helpers, and the
// missing tokenizer.
#include <gtest/gtest.h>

#include <ctype.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "tokenizers/charset/charset_tkize.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "categorize/rule_match/mcat_context.h"
#include "categorize/rule_match/mcat_match.h"
#include "categorize/rule_match/mcat_matcher.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/unicode_db/case_mapping.h"
#include "unicode/unicode_db/uni_punc_mapping.h"
#include "scratch_dir.h"
#include "test_support.h"
#include "tokens.h"

namespace {

constexpr int32_t END = 100000001;

// A tokenizer splitting at spaces; the type comes from the token's first byte:
// '\n' NEWLINE, '#' UNKNOWN, '@' DEFAULT, other punctuation PUNCT, a digit NUM,
// anything else a word.
tkzo_state* space_token(tokenizer_o*, tkzo_state* s, const char* text) {
  uint32_t p = s->position;
  while (text[p] == ' ') p++;
  if (!text[p]) return nullptr;
  uint32_t q = p;
  while (text[q] && text[q] != ' ') q++;
  s->start = p;
  s->end = q - 1;
  s->position = q;
  set_n_d_string(s->text, text + p, q - p);
  uint8_t b = (uint8_t)text[p];
  s->token_type = b == '\n'   ? TOKEN_TYPE_NEWLINE
                  : b == '#'  ? TOKEN_TYPE_UNKNOWN
                  : b == '@'  ? TOKEN_TYPE_DEFAULT
                  : b < 128 && ispunct(b) ? TOKEN_TYPE_PUNCT
                  : isdigit(b) ? TOKEN_TYPE_NUM
                               : TOKEN_TYPE_SIMPLE_WORD;
  return s;
}
tkzo_state* space_first(tokenizer_o* t, tkzo_state* s, const char* text) {
  s->position = 0;
  return space_token(t, s, text);
}
tkzo_state* space_new_state(tokenizer_o*) { return new_tkzo_state(); }
void space_free_state(tokenizer_o*, tkzo_state* s, uint32_t) { free_tkzo_state(s, 0); }
void space_free(tokenizer_o*, uint32_t) {}

tokenizer_o space_tokenizer() {
  tokenizer_o t;
  memset(&t, 0, sizeof t);
  t.first_token = space_first;
  t.next_token = space_token;
  t.new_state = space_new_state;
  t.free_state = space_free_state;
  t.free = space_free;
  return t;
}

// One call's outputs.
struct matched {
  uint32_t count = 0, tokens = 0, words = 0;
  std::vector<std::vector<int32_t>> occ;  // token first, last, byte first, last, action-set number
};

struct rig {
  tokenizer_o space = space_tokenizer();
  mcat_matcher bare;  // a matcher with only a tokenizer
  mcat_engine* engine;
  int_array* tokens = new_int_array(8);
  int_array* bytes = new_int_array(8);
  d_string* infos = new_d_string(8);
  rig() {
    init_mcat();
    engine = new_mcat_engine();
    memset(&bare, 0, sizeof bare);
    bare.tokenizer = &space;
  }
  ~rig() {
    free_mcat_engine(engine, 0);
    free_array(tokens);
    free_array(bytes);
    free_d_string(infos);
    release_mcat();
  }
  matched run(const char* text, mcat_matcher* m, int32_t at_start = 0, int32_t at_end = 0,
              case_mapping* cases = nullptr, uni_punc_mapping* punct = nullptr, int32_t skip = 0) {
    matched r;
    r.count = match_mcat_matcher(tokens, bytes, infos, &r.tokens, text, nullptr, at_start, at_end, 0, m, engine,
                                 cases, 0, nullptr, punct, &r.words, nullptr, nullptr, skip);
    const char* p = infos->buf;
    for (uint32_t i = 0; i < r.count; i++, p += strlen(p) + 1)
      r.occ.push_back({get_int_array(tokens, 2 * i), get_int_array(tokens, 2 * i + 1), get_int_array(bytes, 2 * i),
                       get_int_array(bytes, 2 * i + 1), atoi(p)});
    return r;
  }
  std::string cased() const { return std::string(engine->cased->buf, engine->cased->len); }
  std::string folded() const { return std::string(engine->folded->buf, engine->folded->len); }
};

TEST(McatMatch, JoinedStrings) {
  capture_errors errors;
  rig g;
  case_mapping* cm = new_case_mapping();
  set_int_array(cm->lower, 0x100, 0x101);  // Ā -> ā, same length
  set_int_array(cm->lower, 0x130, 'i');    // İ -> i, shorter
  struct row {
    const char* text;
    int32_t at_start, at_end;
    bool markers, mapping;
    const char* cased;
    const char* folded;
  } rows[] = {
      {"A/B", 0, 0, false, false, "/!!/A sB/!!/", "/!!/a sb/!!/"},
      {"x", 1, 1, false, false, "/\xBC\xBD/x/\xBD\xBC/", "/\xBC\xBD/x/\xBD\xBC/"},
      {"x", 1, 1, true, false, "/qzancqz/x/zqanczq/", "/qzancqz/x/zqanczq/"},
      {"x", 0, 1, true, false, "/!!/x/zqanczq/", "/!!/x/zqanczq/"},
      {"", 0, 0, false, false, "/!!/!!/", "/!!/!!/"},
      {"\xC3\x89" "COLE", 0, 0, false, false, "/!!/\xC3\x89" "COLE/!!/", "/!!/\xC3\xA9" "cole/!!/"},
      {"\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2", 0, 0, false, false,
       "/!!/\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2/!!/",
       "/!!/\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82/!!/"},
      // Latin-1: 0xC9 lowers, 0xD7 (the multiplication sign) stays.
      {"\xC9T\xD7", 0, 0, false, false, "/!!/\xC9T\xD7/!!/", "/!!/\xE9t\xD7/!!/"},
      // Lower-case Cyrillic and Greek stay byte for byte.
      {"\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", 0, 0, false, false,
       "/!!/\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82/!!/",
       "/!!/\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82/!!/"},
      {"\xCE\xB1\xCE\xB2\xCE\xB3", 0, 0, false, false, "/!!/\xCE\xB1\xCE\xB2\xCE\xB3/!!/",
       "/!!/\xCE\xB1\xCE\xB2\xCE\xB3/!!/"},
      // With a case mapping only the mapping folds.
      {"\xC4\x80Z \xC4\xB0x", 0, 0, false, true, "/!!/\xC4\x80Z/\xC4\xB0x/!!/", "/!!/\xC4\x81Z/ix/!!/"},
  };
  for (const row& r : rows) {
    if (r.markers) {
      ASSERT_EQ(set_markers_mcat_engine(g.engine, "qzancqz", "zqanczq"), 1);
    }
    else
      ASSERT_EQ(set_markers_mcat_engine(g.engine, nullptr, nullptr), 1);
    g.run(r.text, &g.bare, r.at_start, r.at_end, r.mapping ? cm : nullptr);
    EXPECT_EQ(g.cased(), r.cased) << r.text;
    EXPECT_EQ(g.folded(), r.folded) << r.text;
  }
  release_case_mapping(cm, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(McatMatch, MapsAndTokenTable) {
  capture_errors errors;
  rig g;
  matched m = g.run("  ab  c ", &g.bare);
  EXPECT_EQ(m.tokens, 2u);
  EXPECT_EQ(g.cased(), "/!!/ab/c/!!/");
  std::vector<int32_t> map, table, byte_tokens;
  for (uint32_t i = 0; i < g.engine->cased->len; i++) map.push_back(get_int_array(g.engine->cased_map, i));
  EXPECT_EQ(map, (std::vector<int32_t>{0, 0, 0, 1, 1, 1, 2, 2, 2, 2, 2, 2}));
  for (uint32_t i = 0; i < 8; i++) table.push_back(get_int_array(g.engine->token_table, i));
  // Start marker, ab (2-3), c (6), then where the end marker lies in the cased string.
  EXPECT_EQ(table, (std::vector<int32_t>{0, 6, 2, 3, 6, 6, 8, 11}));
  for (uint32_t i = 0; i < 8; i++) byte_tokens.push_back(get_int_array(g.engine->byte_tokens, i));
  EXPECT_EQ(byte_tokens, (std::vector<int32_t>{0, 0, 0, 0, 0, 0, 1, 1}));
  EXPECT_TRUE(errors.empty());
}

TEST(McatMatch, WordsCountOnlyWordTokens) {
  capture_errors errors;
  rig g;
  struct row {
    const char* text;
    uint32_t tokens, words;
  } rows[] = {
      {"Hello , world \n # @ 42", 7, 3},
      {", ; .", 3, 0},
      {"", 0, 0},
  };
  for (const row& r : rows) {
    matched m = g.run(r.text, &g.bare);
    EXPECT_EQ(m.tokens, r.tokens) << r.text;
    EXPECT_EQ(m.words, r.words) << r.text;
    EXPECT_EQ(m.count, 0u);
  }
  EXPECT_TRUE(errors.empty());
}

// A term matcher built from term lines ("term,rule term id"), its action sets kept.
struct built {
  scratch_dir dir;
  uint32_t set_count = 0, item_count = 0;
  int_array* starts = new_int_array(16);
  int_array* items = new_int_array(16);
  int32_t exists = 0, absent = 0, references = 0;
  mcat_matcher* m = nullptr;
  tokenizer_o* built_with = nullptr;
  explicit built(const std::string& terms) {
    built_with = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
    built_with->ref_count++;
    std::string path = dir.write("terms", terms);
    m = build_mcat_matcher(path.c_str(), &set_count, starts, &item_count, items, nullptr, &exists, &absent,
                           &references, nullptr, 0, 40, built_with, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                           nullptr, 0);
  }
  ~built() {
    free_mcat_matcher(m, 0);
    built_with->free(built_with, 0);
    free_array(starts);
    free_array(items);
  }
  // The rule term ids of an action set.
  std::vector<int32_t> set(int32_t n) const {
    std::vector<int32_t> out;
    if (n < 0 || (uint32_t)n >= set_count) return out;
    for (uint32_t i = (uint32_t)get_int_array(starts, (uint32_t)n); get_int_array(items, i) != END; i++)
      out.push_back(get_int_array(items, i));
    return out;
  }
};

TEST(McatMatch, SpansOfTermMatches) {
  capture_errors errors;
  rig g;
  built b("homme,5\nb?t,7\nqzancqz a,8\nc zqanczq,9\nqbnumgt10,11\n");
  ASSERT_NE(b.m, nullptr);
  ASSERT_EQ(set_markers_mcat_engine(g.engine, "qzancqz", "zqanczq"), 1);
  // Match on the built tokenizer's terms with the space tokenizer, so that one
  // token can hold a quotation mark.
  tokenizer_o* own = b.m->tokenizer;
  b.m->tokenizer = &g.space;

  struct expect {
    int32_t rule_term, first, last, first_byte, last_byte;
  };
  auto check = [&](const matched& m, std::vector<expect> want, const char* what) {
    ASSERT_EQ(m.count, want.size()) << what;
    for (size_t i = 0; i < want.size(); i++) {
      EXPECT_EQ(b.set(m.occ[i][4]), (std::vector<int32_t>{want[i].rule_term})) << what << " " << i;
      EXPECT_EQ(m.occ[i][0], want[i].first) << what << " " << i;
      EXPECT_EQ(m.occ[i][1], want[i].last) << what << " " << i;
      EXPECT_EQ(m.occ[i][2], want[i].first_byte) << what << " " << i;
      EXPECT_EQ(m.occ[i][3], want[i].last_byte) << what << " " << i;
    }
  };
  // A match ending on the slash after "bat" is "bat"'s, not "here"'s.
  check(g.run("a bat here", b.m), {{7, 1, 1, 2, 4}}, "slash");
  // The start marker's match lands on token 0 and byte 0; the end marker's on the last token.
  check(g.run("a b c", b.m, 1, 1), {{8, 0, 0, 0, 0}, {9, 2, 2, 4, 4}}, "markers");
  // Without the marker flags the anchored terms do not match.
  check(g.run("a b c", b.m), {}, "no markers");
  // A number that holds its condition: token span (0, 0), from the first non-blank byte.
  check(g.run("  42 apples", b.m), {{11, 0, 0, 2, 3}}, "numeric");
  check(g.run("apples 42", b.m), {}, "no leading number");

  // The right single quotation mark mapped to an apostrophe splits l'homme:
  // one more token number, homme at token 1 with its own bytes.
  uni_punc_mapping* pm = new_uni_punc_mapping();
  set_int_array(pm->table, 0x2019, '\'');
  matched m = g.run("l\xE2\x80\x99homme", b.m, 0, 0, nullptr, pm);
  EXPECT_EQ(g.cased(), "/!!/l/homme/!!/");
  EXPECT_EQ(m.tokens, 2u);
  check(m, {{5, 1, 1, 4, 8}}, "split");
  EXPECT_EQ(get_int_array(g.engine->token_table, 3), 0);  // the first piece ends before the mark
  // Without the mapping the token is whole and homme is not a term of it.
  m = g.run("l\xE2\x80\x99homme", b.m);
  EXPECT_EQ(m.tokens, 1u);
  check(m, {}, "unsplit");
  EXPECT_EQ(lookup_uni_punc_mapping(pm, 0x2019), (uint32_t)'\'');
  EXPECT_EQ(lookup_uni_punc_mapping(pm, 0x41), 0u);
  EXPECT_EQ(lookup_uni_punc_mapping(pm, 0x7FFFFFFF), 0u);
  release_uni_punc_mapping(pm, 0);

  b.m->tokenizer = own;
  EXPECT_TRUE(errors.empty());
}

TEST(McatMatch, NoTokenizerIsReportedAndMatchesNothing) {
  capture_errors errors;
  rig g;
  set_int_array(g.tokens, 0, 7);
  append_item_d_string(g.infos, "3");
  uint32_t count = 5, words = 5;
  EXPECT_EQ(match_mcat_matcher(g.tokens, g.bytes, g.infos, &count, "text", nullptr, 0, 0, 0, nullptr, g.engine,
                               nullptr, 0, nullptr, nullptr, &words, nullptr, nullptr, 0),
            0u);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(words, 0u);
  EXPECT_EQ(g.infos->len, 0u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>{0, "NO Tokenizer found "}));
}

TEST(McatMatch, HelpersClampAppendAndSort) {
  capture_errors errors;
  int_array* t = new_int_array(8);
  int_array* b = new_int_array(8);
  int_array* n = new_int_array(8);
  d_string* infos = new_d_string(8);
  // Clamp: nonzero values less one, then at most the last index.
  int32_t pairs[] = {0, 1, 5, 9, 3, 3};
  set_range_int_array(t, 0, 6, pairs);
  clamp_token_spans_mcat_matcher(t, 2, 4);
  EXPECT_EQ(std::vector<int32_t>(t->items, t->items + 6), (std::vector<int32_t>{0, 0, 4, 4, 3, 3}));

  // Append after two existing occurrences whose strings the new ones follow.
  append_item_d_string(infos, "12");
  append_item_d_string(infos, "7");
  infos->len = 5;
  uint32_t count = 2;
  int_array* nt = new_int_array(4);
  int_array* nb = new_int_array(4);
  int32_t tp[] = {1, 2}, bp[] = {10, 20}, ids[] = {40};
  set_range_int_array(nt, 0, 2, tp);
  set_range_int_array(nb, 0, 2, bp);
  set_range_int_array(n, 0, 1, ids);
  ASSERT_EQ(append_spans_mcat_matcher(t, b, infos, &count, nt, nb, n, 1), 1);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(std::string(infos->buf, infos->len), std::string("12\0" "7\0" "40\0", 8));
  EXPECT_EQ(get_int_array(t, 4), 1);
  EXPECT_EQ(get_int_array(b, 5), 20);

  // Sort: triples move together, by first byte; a larger table against std::sort.
  std::vector<int32_t> starts;
  for (int32_t i = 0; i < 200; i++) starts.push_back((i * 7919) % 97);
  for (int32_t i = 0; i < 200; i++) {
    set_int_array(b, 2 * i, starts[i]);
    set_int_array(b, 2 * i + 1, starts[i] + 1000);
    set_int_array(t, 2 * i, starts[i] + 2000);
    set_int_array(t, 2 * i + 1, starts[i] + 3000);
    set_int_array(n, i, starts[i] + 4000);
  }
  sort_spans_by_byte_mcat_matcher(b, t, n, 0, 199);
  std::sort(starts.begin(), starts.end());
  for (int32_t i = 0; i < 200; i++) {
    EXPECT_EQ(get_int_array(b, 2 * i), starts[i]);
    EXPECT_EQ(get_int_array(b, 2 * i + 1), starts[i] + 1000);
    EXPECT_EQ(get_int_array(t, 2 * i), starts[i] + 2000);
    EXPECT_EQ(get_int_array(t, 2 * i + 1), starts[i] + 3000);
    EXPECT_EQ(get_int_array(n, i), starts[i] + 4000);
  }
  free_array(t);
  free_array(b);
  free_array(n);
  free_array(nt);
  free_array(nb);
  free_d_string(infos);
  EXPECT_TRUE(errors.empty());
}

// Tokens of every length up to three 16-byte blocks, with a slash, a Latin-1
// capital or the letters around the case range at the block edges, between
// gaps of one to six spaces: the joined strings, their maps and the byte map
// against a byte-by-byte model. The first token is long enough that the
// tokenizer's buffer holds whole blocks for every later token.
TEST(McatMatch, LongAndMixedTokensJoinLikeTheModel) {
  capture_errors errors;
  rig g;
  const std::string alphabet = "@AZ[`az{Hello0World9~";
  std::vector<std::string> tokens{std::string(63, 'Q')};
  for (uint32_t len = 1; len <= 48; len++) {
    std::string t;
    for (uint32_t i = 0; i < len; i++) t += alphabet[(i * 7 + len) % alphabet.size()];
    tokens.push_back(t);
    for (uint32_t at : {0u, 15u, 16u, 17u, 31u, 32u})
      if (at < len) {
        std::string slash = t, latin = t;
        slash[at] = '/';
        latin[at] = '\xC9';  // a lone Latin-1 capital: lowered to 0xE9
        tokens.push_back(slash);
        tokens.push_back(latin);
      }
  }
  std::string text;
  for (size_t k = 0; k < tokens.size(); k++) text += std::string(1 + k % 6, ' ') + tokens[k];
  text += "   ";
  std::string cased = "/!!", folded = "/!!";
  std::vector<int32_t> map(3, 0), bytes(text.size(), 0);
  size_t at = 0;
  for (size_t k = 0; k < tokens.size(); k++) {
    int32_t n = (int32_t)k + 1;
    while (text[at] == ' ') bytes[at++] = k ? n - 2 : 0;
    cased += '/';
    folded += '/';
    map.push_back(n);
    for (char ch : tokens[k]) {
      bytes[at++] = n - 1;
      uint8_t b = (uint8_t)ch;
      if (b == '/') {
        cased += " s";
        folded += " s";
        map.insert(map.end(), 2, n);
        continue;
      }
      cased += ch;
      folded += (char)((b >= 'A' && b <= 'Z') || b == 0xC9 ? b + 32 : b);
      map.push_back(n);
    }
  }
  for (; at < text.size(); at++) bytes[at] = (int32_t)tokens.size() - 1;
  cased += "/!!/";
  folded += "/!!/";
  map.insert(map.end(), 4, (int32_t)tokens.size());
  matched m = g.run(text.c_str(), &g.bare);
  EXPECT_EQ(m.tokens, tokens.size());
  EXPECT_EQ(g.cased(), cased);
  EXPECT_EQ(g.folded(), folded);
  std::vector<int32_t> cased_map, folded_map, byte_map;
  for (uint32_t i = 0; i < g.engine->cased->len; i++) cased_map.push_back(get_int_array(g.engine->cased_map, i));
  for (uint32_t i = 0; i < g.engine->folded->len; i++) folded_map.push_back(get_int_array(g.engine->folded_map, i));
  for (uint32_t i = 0; i < text.size(); i++) byte_map.push_back(get_int_array(g.engine->byte_tokens, i));
  EXPECT_EQ(cased_map, map);
  EXPECT_EQ(folded_map, map);
  EXPECT_EQ(byte_map, bytes);
  EXPECT_TRUE(errors.empty());
}

// A table-mode character-set tokenizer's tokens are read as spans of the
// text: everything the matcher writes is what stepping through the slots
// gives, for plain tokens, tokens with a slash or high bytes, a long token,
// a token ending the text, and with a case mapping (every token then takes
// the byte-by-byte path).
TEST(McatMatch, CharsetSpansJoinAsTheSlotsDo) {
  capture_errors errors;
  tokenizer_o* spans = new_charset_from_str_tokenizer_o("[A-Za-z0-9/]");
  ASSERT_NE(spans, nullptr);
  ASSERT_NE(table_record_charset_tokenizer_o(spans), nullptr);
  // The same tokenizer behind a host's own slots, which the matcher can only step through.
  tokenizer_o stepped = charset_behind_host_slots(spans);
  ASSERT_EQ(table_record_charset_tokenizer_o(&stepped), nullptr);
  case_mapping* cm = new_case_mapping();
  set_int_array(cm->lower, 0xC9, 0xE9);
  const std::string long_token(40, 'W');
  const char* texts[] = {
      "",
      "  ",
      "Alpha beta, GAMMA. a/b /x/ 42",
      "\xC3\x89" "COLE caf\xC3\xA9 \xD0\x9F\xD0\xA0 \xC9T\xD7 end",
      "  lead  and  trail  ",
      "last",
      // Tokens and gaps of one to nine bytes: the byte map's fills in blocks.
      "a b  cc   ddd    eeee     fffff      gggggg       hhhhhhh        iiiiiiiii         j k",
  };
  struct outputs {
    uint32_t tokens, words;
    std::string cased, folded;
    std::vector<int32_t> cased_map, folded_map, table, bytes;
  };
  // One engine a side, reused from text to text as a caller does.
  rig with_spans, with_steps;
  auto run = [&](tokenizer_o* t, const std::string& text, case_mapping* cases) {
    rig& g = t == spans ? with_spans : with_steps;
    mcat_matcher m;
    memset(&m, 0, sizeof m);
    m.tokenizer = t;
    matched r = g.run(text.c_str(), &m, 1, 1, cases);
    outputs o{r.tokens, r.words, g.cased(), g.folded(), {}, {}, {}, {}};
    for (uint32_t i = 0; i < g.engine->cased->len; i++) o.cased_map.push_back(get_int_array(g.engine->cased_map, i));
    for (uint32_t i = 0; i < g.engine->folded->len; i++)
      o.folded_map.push_back(get_int_array(g.engine->folded_map, i));
    for (uint32_t i = 0; i < 2 * r.tokens + 4; i++) o.table.push_back(get_int_array(g.engine->token_table, i));
    for (uint32_t i = 0; i < text.size(); i++) o.bytes.push_back(get_int_array(g.engine->byte_tokens, i));
    return o;
  };
  for (const char* base : texts)
    for (const std::string& text : {std::string(base), std::string(base) + " " + long_token})
      for (case_mapping* cases : {(case_mapping*)nullptr, cm}) {
        outputs a = run(spans, text, cases), b = run(&stepped, text, cases);
        EXPECT_EQ(a.tokens, b.tokens) << text;
        EXPECT_EQ(a.words, b.words) << text;
        EXPECT_EQ(a.cased, b.cased) << text;
        EXPECT_EQ(a.folded, b.folded) << text;
        EXPECT_EQ(a.cased_map, b.cased_map) << text;
        EXPECT_EQ(a.folded_map, b.folded_map) << text;
        EXPECT_EQ(a.table, b.table) << text;
        EXPECT_EQ(a.bytes, b.bytes) << text;
      }
  release_case_mapping(cm, 0);
  free_tokenizer_o(spans, 0);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
