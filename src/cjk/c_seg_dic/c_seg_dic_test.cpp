// The Chinese segmentation dictionary: its compilers, its body and file,
// the lattice's tokens (dictionary, template and expression words, compound
// descriptions, unknown runs, ASCII runs, the split search) and the entry
// slots a host calls.
#include "cjk/c_seg_dic/c_seg_dic.h"

#include <ctype.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "cjk/c_seg_dic/c_seg_dic_build.h"
#include "cjk/chinese/c_mdic_kit.h"
#include "cjk/tokenizer_files/u_tokenizer_loader.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/dstrings/d_ustring.h"
#include "automata/fsobject/fsobject.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/u_tokenizer_o/u_tkzo_state.h"
#include "unicode/utf8/utf8.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

// These signatures are handed to slot_fn, so the tests call the dictionary through its numbered
// entries: 1850 builds, 1849 updates, 1882 saves, 1879 loads, 1930 frees and 1936 sets the split
// flag. The parameters must match the called function exactly, since the number alone says nothing
// about them. The update form takes the base path fourth, between the expressions and the
// tokenizer.
typedef c_seg_dic* (*build_fn)(const char*, const char*, const char*, const char*, const char*, const char*);
typedef c_seg_dic* (*update_fn)(const char*, const char*, const char*, const char*, const char*, const char*,
                                const char*);
typedef int32_t (*save_fn)(const char*, c_seg_dic*);
typedef u_tokenizer_o* (*load_fn)(const char*);
typedef void (*free_fn)(c_seg_dic*, uint32_t);
typedef void (*split_fn)(u_tokenizer_o*, uint32_t);

// A copy of one token that stays valid after the tokenizer state moves on. start and end count
// UTF-16 units and both are inclusive, so a two-character word at the front is 0,1. In the
// expected values type 0 is an unknown run, 1 an ASCII piece, 2 a dictionary word and 5
// punctuation. Equality compares all five fields.
struct token {
  uint32_t start, end, type;
  std::string text, tag;
  bool operator==(const token& o) const = default;
};
// GoogleTest picks this up by argument lookup when a comparison fails; without it a token would
// print as raw bytes.
std::ostream& operator<<(std::ostream& os, const token& t) {
  return os << "{" << t.start << "," << t.end << "," << t.type << "," << t.text << "," << t.tag << "}";
}

std::string utf8_of(const uint16_t* units) {
  d_string* out = new_d_string(16);
  utf16_to_utf8_d_string(out, units);
  std::string r(out->buf, out->len);
  free_d_string(out);
  return r;
}

// The closing 0 is what ends the text for the tokenizer, which receives a bare pointer and no
// length. An empty string therefore still gives one unit and a valid data() pointer.
std::vector<uint16_t> units_of(const std::string& utf8) {
  d_ustring* u = new_d_ustring(16);
  utf8_to_d_ustring(u, utf8.c_str());
  std::vector<uint16_t> v(u->units, u->units + u->length);
  v.push_back(0);
  free_d_ustring(u);
  return v;
}

// Runs the whole first_token/next_token protocol over one text with a state of its own, so one
// object can be used for several texts in turn. The same unit buffer has to be passed to each call
// and must outlive the loop. The tokenizer itself stays with the caller.
std::vector<token> tokens_of(u_tokenizer_o* t, const std::string& text) {
  std::vector<uint16_t> u = units_of(text);
  u_tkzo_state* s = t->new_state(t);
  std::vector<token> out;
  // The limit of 1000 tokens ends the test with a wrong result, not a hang, if next_token were
  // never to return null. Each token is copied before the next call, which works on the same
  // state.
  for (u_tkzo_state* r = t->first_token(t, s, u.data()); r && out.size() < 1000; r = t->next_token(t, s, u.data()))
    out.push_back({r->start, r->end, r->token_type, utf8_of(r->token_text->units), utf8_of(r->tag_text->units)});
  t->free_state(t, s, 0);
  return out;
}

// Sources in a scratch directory and the compiler's paths.
struct sources {
  scratch_dir dir;
  std::string tokenizer;
  // The compilers take the sub-tokenizer as a file path and return null when it does not load, so
  // the grammar tokenizer is saved first. The one in memory is no longer needed after that.
  sources() {
    tokenizer = dir.file("ascii.tok");
    tokenizer_o* g = c_mdic_kit::gram_sub_tokenizer();
    save_tokenizer_o(tokenizer.c_str(), g);
    free_tokenizer_o(g, 0);
  }
  // The path of a new source file, or null for an empty text.
  const char* put(const std::string& name, const std::string& text) {
    if (text.empty()) return nullptr;
    paths.push_back(dir.write(name, text));
    return paths.back().c_str();
  }
  // File names are fixed, so a second build on the same object overwrites the earlier sources,
  // work files and sorted list. The dictionary returned is the caller's to free, unless it is
  // wrapped, after which the tests release the wrapper alone.
  c_seg_dic* build(const std::string& words, const std::string& templates = "", const std::string& regexes = "") {
    const char* w = put("words.txt", words);
    const char* t = put("templates.txt", templates);
    const char* r = put("regexes.txt", regexes);
    return build_c_seg_dic(w, t, r, tokenizer.c_str(), dir.path.c_str(), dir.file("sorted.txt").c_str());
  }
  // A loaded object over the dictionary built from words.
  u_tokenizer_o* object(const std::string& words) {
    // A failed build is passed on as null and is not wrapped, so callers check the one result.
    c_seg_dic* d = build(words);
    return d ? wrap_c_seg_dic_u_tokenizer_o(d) : nullptr;
  }
  std::vector<std::string> paths;
};

// Unsorted, with the two tags of 人民 and of 中国 on separate lines. Sorting by bytes puts 中华人民 first,
// then 中国 and 人民 with their tags joined as "n,v". Hence "2/2|n/v" becomes number 0 and "n,v"
// number 1, shared by two words.
const std::string WORDS = "人民,v\n中国,n\n中华人民,2/2|n/v\n人民,n\n中国,v\n";

TEST(CSegDic, HostBuildsSavesLoadsAndTokenizes) {
  capture_errors errors;
  sources src;
  const char* w = src.put("words.txt", WORDS);
  // This word is also in the word list. Its tag text still gets a number, 2, although the word
  // keeps "n,v".
  const char* t = src.put("templates.txt", "中国,x\n");
  const char* r = src.put("regexes.txt", "[0-9]+,NUM\n");
  const std::string saved = src.dir.file("zh.seg");
  c_seg_dic* d = slot_fn<build_fn>(1850)(w, t, r, src.tokenizer.c_str(), src.dir.path.c_str(),
                                         src.dir.file("sorted.txt").c_str());
  ASSERT_NE(d, nullptr);
  // One number per distinct tag text, in order of first appearance.
  ASSERT_EQ(d->tag_count, 4u);
  EXPECT_STREQ(get_d_strings(nullptr, d->tags, 0), "2/2|n/v");
  EXPECT_STREQ(get_d_strings(nullptr, d->tags, 1), "n,v");
  EXPECT_STREQ(get_d_strings(nullptr, d->tags, 2), "x");
  EXPECT_STREQ(get_d_strings(nullptr, d->tags, 3), "NUM");
  EXPECT_EQ(file_text(src.dir.file("tmp.combined.txt")),
            "\xE4\xB8\xAD\xE5\x8D\x8E\xE4\xBA\xBA\xE6\xB0\x91,0\n\xE4\xB8\xAD\xE5\x9B\xBD,1\n"
            "\xE4\xBA\xBA\xE6\xB0\x91,1\n\xE4\xB8\xAD\xE5\x9B\xBD,2\n");
  // The sorted copy holds one line per word: of 中国,1 and 中国,2 the word list's entry stays. The
  // numbers here are the tag numbers themselves; the automaton stores them plus 1.
  EXPECT_EQ(file_text(src.dir.file("tmp.combined.sort.txt")),
            "\xE4\xB8\xAD\xE5\x8D\x8E\xE4\xBA\xBA\xE6\xB0\x91,0\n\xE4\xB8\xAD\xE5\x9B\xBD,1\n"
            "\xE4\xBA\xBA\xE6\xB0\x91,1\n");
  EXPECT_EQ(slot_fn<save_fn>(1882)(saved.c_str(), d), 0);
  slot_fn<free_fn>(1930)(d, 0);
  std::string bytes = file_text(saved);
  ASSERT_GE(bytes.size(), 8u);
  // A saved file starts with the kind and then the body's version, each a little-endian 32-bit
  // word. The version tests below rely on these offsets.
  EXPECT_EQ(bytes.substr(0, 8), le32_text(C_SEG_DIC_KIND) + le32_text(1));

  u_tokenizer_o* obj = slot_fn<load_fn>(1879)(saved.c_str());
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->kind, C_SEG_DIC_KIND);
  // 中华人民 is one listed word, cut 2/2 by its description and tagged n and v. The unlisted 共和国 and
  // the full stop merge into one unknown run, 4 to 7. Blanks at 9 and 12 give no token but still
  // count in the positions. The comma is plain ASCII because the grammar tokenizer types no
  // punctuation, while 99 is accepted by the expression and so counts as a dictionary word.
  std::vector<token> expected = {
      {0, 1, 2, "中华", "n"},   {2, 3, 2, "人民", "v"},      {4, 7, 0, "共和国。", "UNKNOWN"},
      {8, 8, 1, "A", "ASCII"}, {10, 10, 1, "b", "ASCII"}, {11, 11, 1, ",", "ASCII"},
      {13, 14, 2, "99", "NUM"}};
  std::vector<token> got = tokens_of(obj, "中华人民共和国。A b, 99");
  // Fatal on a mismatch, because the loop below indexes expected by the positions of got.
  ASSERT_EQ(got.size(), expected.size()) << ::testing::PrintToString(got);
  for (size_t i = 0; i < got.size(); i++) {
    EXPECT_EQ(got[i].start, expected[i].start) << i;
    EXPECT_EQ(got[i].end, expected[i].end) << i;
    EXPECT_EQ(got[i].text, expected[i].text) << i;
    EXPECT_EQ(got[i].tag, expected[i].tag) << i;
    EXPECT_EQ(got[i].type, expected[i].type) << i;
  }
  // The template word keeps the word list's tags; an empty text has no token.
  EXPECT_EQ(tokens_of(obj, "中国"), (std::vector<token>{{0, 1, 2, "中国", "n,v"}}));
  EXPECT_TRUE(tokens_of(obj, "").empty());
  obj->free(obj, 0);
  // GoogleTest evaluates the streamed message only when the check fails, so errors[0] is not read
  // from an empty list.
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

// A sub-tokenizer giving each non-blank byte as a token: type 5 for
// punctuation, else 1 (the grammar tokenizer types no punctuation).
tkzo_state* byte_token(tokenizer_o*, tkzo_state* s, const char* text) {
  // position in the state is where the next call resumes. At the end of the text it is left
  // unchanged, so a further call returns null again.
  uint32_t p = s->position;
  while (text[p] == ' ') p++;
  if (!text[p]) return nullptr;
  s->start = s->end = p;
  set_n_d_string(s->text, text + p, 1);
  // The cast matters: ispunct is undefined for negative values, which a plain char can hold for
  // bytes from 0x80 up.
  s->token_type = ispunct((unsigned char)text[p]) ? TOKEN_TYPE_PUNCT : TOKEN_TYPE_DEFAULT;
  s->position = p + 1;
  return s;
}
tkzo_state* first_byte_token(tokenizer_o* t, tkzo_state* s, const char* text) {
  s->position = 0;
  return byte_token(t, s, text);
}
void free_byte_tokenizer(tokenizer_o* t, uint32_t) { free_mem(t); }

TEST(CSegDic, PunctuationSubTokensAreTaggedPunct) {
  capture_errors errors;
  sources src;
  c_seg_dic* d = src.build("中国,n\n");
  ASSERT_NE(d, nullptr);
  tokenizer_o* bytes = new_tokenizer_o();
  bytes->first_token = first_byte_token;
  bytes->next_token = byte_token;
  bytes->new_state = new_plain_state_tokenizer_o;
  bytes->free_state = free_plain_state_tokenizer_o;
  bytes->free = free_byte_tokenizer;
  // The loaded sub-tokenizer is released through its own free function before the pointer is
  // replaced; afterwards nothing would refer to it. The replacement then belongs to the
  // dictionary, and the test does not free it separately.
  d->sub_tokenizer->free(d->sub_tokenizer, 0);
  d->sub_tokenizer = bytes;
  u_tokenizer_o* obj = wrap_c_seg_dic_u_tokenizer_o(d);
  // The sub-tokenizer counts from the start of the ASCII run, yet the tokens carry positions in
  // the whole text: the comma is byte 1 of the run that starts at 2, so it is reported at 3. Its
  // type 5 also changes the tag from ASCII to Punct.
  EXPECT_EQ(tokens_of(obj, "中国a, b中国"),
            (std::vector<token>{{0, 1, 2, "中国", "n"},
                                {2, 2, 1, "a", "ASCII"},
                                {3, 3, 5, ",", "Punct"},
                                {5, 5, 1, "b", "ASCII"},
                                {6, 7, 2, "中国", "n"}}));
  obj->free(obj, 0);
}

TEST(CSegDic, SplitFlagPunctTagsVersionAndFree) {
  capture_errors errors;
  sources src;
  c_seg_dic* d = src.build("中华,a\n人民,b\n中华人民,c\n。,Wp\n");
  ASSERT_NE(d, nullptr);
  const std::string saved = src.dir.file("zh.seg");
  u_tokenizer_o* obj = wrap_c_seg_dic_u_tokenizer_o(d);
  // With the flag off the single long word wins, one word being cheaper than two. The tag Wp turns
  // the full stop into type 5 where other words get 2.
  EXPECT_EQ(tokens_of(obj, "中华人民。"),
            (std::vector<token>{{0, 3, 2, "中华人民", "c"}, {4, 4, 5, "。", "Wp"}}));
  // The flag is set on the live object and then saved, which shows that it is part of the file:
  // the reloaded dictionary has split 1 and cuts the same word into 中华 and 人民.
  slot_fn<split_fn>(1936)(obj, 1);
  ASSERT_EQ(save_c_seg_dic(saved.c_str(), (c_seg_dic*)obj->data), 0);
  obj->free(obj, 0);
  obj = load_u_tokenizer_o(saved.c_str());
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(((c_seg_dic*)obj->data)->split, 1u);
  EXPECT_EQ(tokens_of(obj, "中华人民"), (std::vector<token>{{0, 1, 2, "中华", "a"}, {2, 3, 2, "人民", "b"}}));
  obj->free(obj, 0);

  // A body of version 2 gives no object; the refusal names the file.
  std::string bytes = file_text(saved);
  // Bytes 4 to 7 are the version. The kind before them is left intact, so the refusal comes from
  // the version and not from an unknown kind.
  bytes.replace(4, 4, le32_text(2));
  const std::string v2 = src.dir.write("v2.seg", bytes);
  EXPECT_EQ(load_u_tokenizer_o(v2.c_str()), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, v2 + ": incorrect file type"));
  errors.clear();
  // An unopenable output is reported.
  c_seg_dic* again = src.build("中华,a\n");
  ASSERT_NE(again, nullptr);
  // A failed save returns -1 and leaves the dictionary with the caller, who still has to free it.
  EXPECT_EQ(save_c_seg_dic((src.dir.path + "/no/such/dir/x.seg").c_str(), again), -1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, "Unable to open " + src.dir.path + "/no/such/dir/x.seg."));
  slot_fn<free_fn>(1930)(again, 0);
}

TEST(CSegDic, SplitCutsLongSubTokensAndLeavesAnUntaggedRest) {
  capture_errors errors;
  sources src;
  // The second sub-token 华人民共和 is cut into 人民 and 共和; 华, which no
  // listed word starts, is a last piece without a tag.
  u_tokenizer_o* obj = src.object("人民,a\n共和,b\n中华人民共和,1/5|x/y\n");
  ASSERT_NE(obj, nullptr);
  set_split_c_seg_dic(obj, 1);
  EXPECT_EQ(tokens_of(obj, "中华人民共和"), (std::vector<token>{{0, 0, 2, "中", "x"},
                                                           {1, 1, 2, "华", ""},
                                                           {2, 3, 2, "人民", "a"},
                                                           {4, 5, 2, "共和", "b"}}));
  // The flag is looked at while tokenizing, so the same object goes back to the pieces of the
  // description, 1 and 5 characters long, without a rebuild.
  set_split_c_seg_dic(obj, 0);
  EXPECT_EQ(tokens_of(obj, "中华人民共和"),
            (std::vector<token>{{0, 0, 2, "中", "x"}, {1, 5, 2, "华人民共和", "y"}}));
  obj->free(obj, 0);
  EXPECT_TRUE(errors.empty());
}

// Paths of equal cost: the one reached first keeps its place, both in the
// sentence lattice (nodes settled lowest first, strictly cheaper replaces)
// and in the search that cuts long words again.
TEST(CSegDic, EqualCostPathsKeepTheRouteFoundFirst) {
  capture_errors errors;
  struct tie_case {
    const char* what;
    std::string words, text;
    bool split;
    std::vector<token> tokens;
  };
  // In the first case node 2 is reached at cost 1 and node 1 at 1000. Node 2 is settled first and
  // gives the end 1001; the later offer of 1001 from node 1 is not strictly cheaper and is
  // dropped. In the second, node 2 is settled before node 3 at equal cost, so 甲乙 + 丙丁 claims the
  // end first. The third needs split, as the whole word would otherwise be the answer.
  const std::vector<tie_case> cases = {
      // 甲乙 + unknown 丙 and unknown 甲 + 乙丙 both cost 1001.
      {"word then unknown", "甲乙,n\n乙丙,v\n", "甲乙丙", false, {{0, 1, 2, "甲乙", "n"}, {2, 2, 0, "丙", "UNKNOWN"}}},
      // 甲乙 + 丙丁 and 甲乙丙 + 丁 both cost 2; nodes 2 and 3 tie at 1.
      {"two words each way", "甲乙,n\n丙丁,v\n甲乙丙,a\n丁,b\n", "甲乙丙丁", false,
       {{0, 1, 2, "甲乙", "n"}, {2, 3, 2, "丙丁", "v"}}},
      // Cutting 甲乙丙丁戊: 甲乙 + 丙丁戊 and 甲乙丙 + 丁戊 both cost 1 + 2.
      {"cut again", "甲乙丙丁戊,w\n甲乙,n\n丙丁戊,v\n甲乙丙,a\n丁戊,b\n", "甲乙丙丁戊", true,
       {{0, 1, 2, "甲乙", "n"}, {2, 4, 2, "丙丁戊", "v"}}},
  };
  for (const tie_case& c : cases) {
    // Each case compiles in a scratch directory of its own, so no work file carries over.
    sources src;
    u_tokenizer_o* obj = src.object(c.words);
    ASSERT_NE(obj, nullptr) << c.what;
    set_split_c_seg_dic(obj, c.split ? 1 : 0);
    EXPECT_EQ(tokens_of(obj, c.text), c.tokens) << c.what;
    obj->free(obj, 0);
  }
  EXPECT_TRUE(errors.empty());
}

TEST(CSegDic, UpdateNumbersNewTagsAfterTheBase) {
  capture_errors errors;
  sources src;
  c_seg_dic* d = src.build(WORDS);
  ASSERT_NE(d, nullptr);
  const std::string base = src.dir.file("base.seg");
  ASSERT_EQ(save_c_seg_dic(base.c_str(), d), 0);
  // Read before the dictionary is freed; it is also the number the first new tag must get.
  const uint32_t count = d->tag_count;
  free_c_seg_dic(d, 0);
  const char* w = src.put("more.txt", "共和国,z\n中国,q\n");
  c_seg_dic* u = slot_fn<update_fn>(1849)(w, nullptr, nullptr, base.c_str(), src.tokenizer.c_str(),
                                          src.dir.path.c_str(), src.dir.file("sorted2.txt").c_str());
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->tag_count, count + 2);
  // q comes before z although z is first in the file: numbers are given after sorting, and 中国
  // sorts before 共和国. The base has tags 0 and 1, so these are 2 and 3.
  EXPECT_STREQ(get_d_strings(nullptr, u->tags, count), "q");
  EXPECT_STREQ(get_d_strings(nullptr, u->tags, count + 1), "z");
  u_tokenizer_o* obj = wrap_c_seg_dic_u_tokenizer_o(u);
  // The text needs both halves of the merge: 中华人民 with its description from the base, and 共和国 from
  // the added list.
  std::vector<token> got = tokens_of(obj, "中华人民共和国");
  EXPECT_EQ(got, (std::vector<token>{{0, 1, 2, "中华", "n"}, {2, 3, 2, "人民", "v"}, {4, 6, 2, "共和国", "z"}}));
  obj->free(obj, 0);
  EXPECT_TRUE(errors.empty());

  // A base of another kind is refused.
  const std::string other = src.dir.write("other.bin", c_mdic_kit::sample_stream_form(true));
  EXPECT_EQ(update_c_seg_dic(w, nullptr, nullptr, other.c_str(), src.tokenizer.c_str(), src.dir.path.c_str(),
                             src.dir.file("sorted3.txt").c_str()),
            nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, "Incorrect file type in " + other + "."));
}

TEST(CSegDic, CompilerFailures) {
  capture_errors errors;
  sources src;
  const char* w = src.put("words.txt", "中国,n\nno comma here\n");
  // A missing working directory stops the compile.
  EXPECT_EQ(build_c_seg_dic(w, nullptr, nullptr, src.tokenizer.c_str(), src.dir.file("missing").c_str(),
                            src.dir.file("sorted.txt").c_str()),
            nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("can't open tmp.combined.txt")));
  errors.clear();
  // A tokenizer file that does not load gives no record.
  EXPECT_EQ(build_c_seg_dic(w, nullptr, nullptr, src.dir.file("none.tok").c_str(), src.dir.path.c_str(),
                            src.dir.file("sorted.txt").c_str()),
            nullptr);
  // Drops whatever this attempt reported, since its messages are not checked and would spoil the
  // exact list compared below.
  errors.clear();
  // Lines without a comma are reported and skipped; expressions alone make the automaton.
  const char* t = src.put("templates.txt", "bad template\n");
  const char* r = src.put("regexes.txt", "bad regex\n[a-z]+,LOW\n");
  c_seg_dic* d = build_c_seg_dic(w, t, r, src.tokenizer.c_str(), src.dir.path.c_str(),
                                 src.dir.file("sorted.txt").c_str());
  ASSERT_NE(d, nullptr);
  std::vector<std::string> texts;
  for (size_t i = 0; i < errors.size(); i++) texts.push_back(errors[i].second);
  // The order shows that the word list is read first, then templates, then expressions. Bad lines
  // do not fail the build.
  EXPECT_EQ(texts, (std::vector<std::string>{"can't parse the line in dictionary: no comma here",
                                             "can't parse the line in template: bad template",
                                             "can't parse the line in regex: bad regex"}));
  free_c_seg_dic(d, 0);
  errors.clear();
  d = build_c_seg_dic(nullptr, nullptr, r, src.tokenizer.c_str(), src.dir.path.c_str(),
                      src.dir.file("sorted.txt").c_str());
  ASSERT_NE(d, nullptr);
  u_tokenizer_o* obj = wrap_c_seg_dic_u_tokenizer_o(d);
  // A match of the expression makes the run a dictionary word of type 2, so it does not go out as
  // an ASCII piece.
  EXPECT_EQ(tokens_of(obj, "abc"), (std::vector<token>{{0, 2, 2, "abc", "LOW"}}));
  obj->free(obj, 0);
}

TEST(CSegDic, CompoundDescriptions) {
  struct row {
    const char* tag;
    std::vector<std::string> messages;
    std::vector<token> tokens;
  };
  // A description is lengths, a bar, then tags. Mistakes are reported but the word is still cut:
  // "2/2" keeps both pieces with empty tags, and "2/2|n" leaves just the second untagged. Lengths
  // are fitted to the word: in "3/3" the second piece gets the one character left, in "1/1" the
  // last takes the remaining three, and "9" shrinks to four. Blanks around a tag are dropped.
  const std::vector<row> rows = {
      {"2x2|n/v", {"wrong format, miss / or |"}, {{0, 1, 2, "中华", "n"}, {2, 3, 2, "人民", "v"}}},
      {"2/2", {"wrong format, miss ,", "nb not match"}, {{0, 1, 2, "中华", ""}, {2, 3, 2, "人民", ""}}},
      {"2/2|n", {"nb not match"}, {{0, 1, 2, "中华", "n"}, {2, 3, 2, "人民", ""}}},
      {"3/3|n/v", {}, {{0, 2, 2, "中华人", "n"}, {3, 3, 2, "民", "v"}}},
      {"1/1| n /v", {}, {{0, 0, 2, "中", "n"}, {1, 3, 2, "华人民", "v"}}},
      {"9|n", {}, {{0, 3, 2, "中华人民", "n"}}},
  };
  sources src;
  for (const row& r : rows) {
    capture_errors errors;
    u_tokenizer_o* obj = src.object(std::string("中华人民,") + r.tag + "\n");
    ASSERT_NE(obj, nullptr) << r.tag;
    // Messages of the build are discarded here; the expected ones arise in tokens_of, since
    // descriptions are parsed while tokenizing.
    errors.clear();
    EXPECT_EQ(tokens_of(obj, "中华人民"), r.tokens) << r.tag;
    std::vector<std::string> texts;
    for (size_t i = 0; i < errors.size(); i++) texts.push_back(errors[i].second);
    EXPECT_EQ(texts, r.messages) << r.tag;
    obj->free(obj, 0);
  }
}

// The body of a dictionary and the offset of its tag count.
std::string body_of(c_seg_dic* d, size_t* tag_count_at) {
  FILE* f = tmpfile();
  write_c_seg_dic(f, d);
  std::vector<uint8_t> bytes = stream_contents(f);
  fclose(f);
  f = tmpfile();
  // A body is a 4-byte version, the automaton and then the tag count. Writing the automaton alone
  // measures its length, which gives the offset of the count. If the layout changes, this sum must
  // change with it.
  FSO_write(d->automaton, f);
  *tag_count_at = 4 + stream_contents(f).size();
  fclose(f);
  return std::string(bytes.begin(), bytes.end());
}

// The reader leaves the stream open on success and on failure, so it is closed here in both cases.
c_seg_dic* read_bytes(const std::string& bytes) {
  FILE* f = stream_with_text(bytes);
  c_seg_dic* d = read_c_seg_dic(f);
  fclose(f);
  return d;
}

TEST(CSegDic, MalformedBodies) {
  sources src;
  c_seg_dic* d = src.build(WORDS, "", "[0-9]+,NUM\n");
  ASSERT_NE(d, nullptr);
  size_t at = 0;
  const std::string body = body_of(d, &at);
  free_c_seg_dic(d, 0);
  {
    // Read, written and read again: the same bytes.
    c_seg_dic* back = read_bytes(body);
    ASSERT_NE(back, nullptr);
    size_t ignored;
    EXPECT_EQ(body_of(back, &ignored), body);
    free_c_seg_dic(back, 0);
  }
  capture_errors errors;
  // Cuts the body at each length from 0 to one byte short. Every prefix must be refused with at
  // least one message, so no field may be read as complete when the stream ends early.
  for (size_t cut = 0; cut < body.size(); cut++) {
    errors.clear();
    EXPECT_EQ(read_bytes(body.substr(0, cut)), nullptr) << cut;
    ASSERT_FALSE(errors.empty()) << cut;
    EXPECT_EQ(errors[0].first, 0u) << cut;
  }
  // One damaged body: word is written little-endian over the four bytes at offset at, and message
  // says whether the reader itself must report it.
  struct row {
    const char* what;
    size_t at;
    uint32_t word;
    bool message;
  };
  // A body has no kind in front, so its version is at 0, not 4 as in a file. The reader refuses a
  // wrong version silently; the message seen earlier comes with loading by path. The list holds
  // three tags, "2/2|n/v", "n,v" and NUM, so a count of 5 runs past it.
  for (const row& r : {row{"version 2", 0, 2, false}, row{"tag count past the list", at, 5, true},
                       row{"huge tag count", at, 0xFFFFFFF0u, true}}) {
    errors.clear();
    std::string bad = body;
    bad.replace(r.at, 4, le32_text(r.word));
    EXPECT_EQ(read_bytes(bad), nullptr) << r.what;
    EXPECT_EQ(errors.size(), r.message ? 1u : 0u) << r.what;
    if (r.message && !errors.empty()) {
      EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Incorrect file type")));
    }
  }
}

}  // namespace
