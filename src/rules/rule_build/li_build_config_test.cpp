/*
 * Checks how rule text becomes builder state. Comment stripping and header parsing are tested as
 * text functions over tables of input and expected output. The other tests share a fixture that
 * makes a fresh builder and engine, writes small files into a scratch directory and then inspects
 * the builder's fields, arrays and counts. Rule files go through one file handle, header first and
 * rules second. Messages sent to callbacks land in two static lists, and reports to the error
 * handler land in the fixture's capture object, so a test can tell which route a message took.
 */
#include "rules/rule_build/li_build_config.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "cjk/universal_tagger/uhtagger_kit.h"
#include "containers/hash/hash_long.h"
#include "containers/hash/hash_string.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "rules/rule_build/li_builder.h"
#include "rules/rule_classifier/li_classifier.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/array/array_2d.h"
#include "base/bitset/d_strings_2d.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "tokenizers/charset/charset_tkize.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

// Stands for "no entry" both in the builder's field ids and in hash lookups, so it must be tested
// for before a value is used as an index.
constexpr uint32_t NONE = 100000000;

// The list is static because the callback is a plain function and has no object to write to. It
// outlives each test, so the fixture empties it in SetUp.
std::vector<std::string>& messages() {
  static std::vector<std::string> m;
  return m;
}
void collect(const char* text) { messages().push_back(text); }
// A second sink, so that a test can give the builder one callback and the call another and see
// which of them was used.
std::vector<std::string>& other_messages() {
  static std::vector<std::string> m;
  return m;
}
void collect_other(const char* text) { other_messages().push_back(text); }

// A tokenizer that splits at blanks only: "_per{ab}" is one token.
tokenizer_o* blank_tokenizer() { return new_charset_from_str_tokenizer_o("[^ \t\n]"); }

// A tokenizer that splits "_per{ab}" into "_per", "ab" and "}".
tokenizer_o* brace_tokenizer(const std::string& dir) {
  // Each line is a hexadecimal character code and a flag. Blank (20) and "{" (7B) carry 0 and only
  // separate, while "}" (7D) carries 1 and also comes out as a token. "_per{ab}" therefore gives
  // the three tokens the self-test expects.
  std::string seq = dir + "/braces.txt";
  write_file_text(seq, "20,0\n7B,0\n7D,1\n");
  charset_tkize* c = init_from_file_charset_utf8_tkize(seq.c_str());
  return c ? new_charset_tkize_tokenizer_o(c) : nullptr;
}

// Writes the tokenizer to path and frees it, so the caller must not use t afterwards. The path is
// returned so that the file can be named in a header or a parameter.
std::string saved(tokenizer_o* t, const std::string& path) {
  EXPECT_EQ(save_tokenizer_o(path.c_str(), t), 1);
  free_tokenizer_o(t, t->owner);
  return path;
}

// Tests with several rows call TearDown and SetUp themselves to get a new builder for each row.
// That renews b, e and the message lists, but not errors or dir, which live as long as the test.
struct Config : ::testing::Test {
  capture_errors errors;
  scratch_dir dir;
  li_builder* b = nullptr;
  li_builder_engine* e = nullptr;
  void SetUp() override {
    messages().clear();
    other_messages().clear();
    b = new_li_builder();
    e = new_li_builder_engine();
    ASSERT_NE(b, nullptr);
    ASSERT_NE(e, nullptr);
  }
  void TearDown() override {
    free_li_builder_engine(e, 0);
    free_li_builder(b, 0);
  }
  std::string file(const std::string& name, const std::string& text) {
    std::string p = dir.path + "/" + name;
    write_file_text(p, text);
    return p;
  }
  // Reads the header (when asked) and the rules of text into the builder.
  void read(const std::string& text, bool header = true) {
    std::string p = file("rules.txt", text);
    FILE* f = fopen(p.c_str(), "r");
    // A fatal check in a helper returns from the helper only; the calling test carries on.
    ASSERT_NE(f, nullptr);
    // The header reader stops at the first rule line and the rule reader goes on from there, so
    // both need the same handle in this order.
    if (header) {
      EXPECT_EQ(read_config_li_builder(f, b, e), 1);
    }
    EXPECT_EQ(read_rules_li_builder(f, p.c_str(), b, e), 1);
    fclose(f);
  }
  std::string definition(uint32_t i) { return get_d_strings(nullptr, b->definition_names, i); }
  // Turns a field id into its text: the id selects an offset, and the offset points into the
  // shared name buffer. NONE is handled first because it is no valid index.
  std::string field(uint32_t id) {
    if (id == NONE) return "(none)";
    return b->field_names->buf + get_int_array(b->field_offsets, id);
  }
  // Leaves the six parameters these tests do not vary (tagger, universal tagger, case mapping,
  // both language files, paragraph) at null. Messages go to collect unless another callback is
  // passed.
  int32_t params(const char* tokenizer, const char* sentence, const char* concepts, const char* defaults,
                 const char* ignores, const char* mode, li_builder_callback cb = collect) {
    return set_config_params_li_builder(b, tokenizer, sentence, nullptr, nullptr, nullptr, concepts, nullptr, nullptr,
                                        nullptr, defaults, ignores, mode, cb);
  }
};

// ---- comment rule

TEST(CommentRule, QuotesProtectOnlyInOperatorRules) {
  // A '#' inside quotes survives only where the line starts with an operator keyword directly
  // followed by its colon: CONCEPT: with "a # b" is cut after "a ", CONCEPT_RULE: keeps it whole.
  // Blanks before the '#' stay in the result, and the cut needs no valid keyword, as "C#ONCEPT"
  // shows.
  struct row {
    const char* line;
    const char* reduced;
  } rows[] = {
      {"", ""},
      {"# a comment line", ""},
      {"CONCEPT:A:a b # note", "CONCEPT:A:a b "},
      {"CONCEPT:A:\"a # b\" c", "CONCEPT:A:\"a "},
      {"CONCEPT_RULE:A:(AND, \"a # b\", \"c\") # note", "CONCEPT_RULE:A:(AND, \"a # b\", \"c\") "},
      {"PREDICATE_RULE:p(x):(AND, \"_x{#}\") #", "PREDICATE_RULE:p(x):(AND, \"_x{#}\") "},
      {"REMOVE_ITEM:A:(AND, \"#\")", "REMOVE_ITEM:A:(AND, \"#\")"},
      {"PREDICATE_RULE_UNIQ:p(x):\"#\"", "PREDICATE_RULE_UNIQ:p(x):\"#\""},
      // An option group hides the keyword's colon: no quote awareness.
      {"CONCEPT_RULE[x]:A:\"a # b\"", "CONCEPT_RULE[x]:A:\"a "},
      {"CONCEPT:A:a \\# b", "CONCEPT:A:a # b"},
      {"CONCEPT_RULE:A:\"a \\# b\" \\# c # d", "CONCEPT_RULE:A:\"a # b\" # c "},
      // An escaped quote does not open a string.
      {"CONCEPT_RULE:A:\\\" # b", "CONCEPT_RULE:A:\\\" "},
      {"C#ONCEPT", "C"},
  };
  for (const row& r : rows) {
    d_string_holder out(4);
    EXPECT_EQ(strip_comment_li_line(out.s, r.line), 1);
    EXPECT_EQ(out.text(), r.reduced) << r.line;
  }
}

// ---- header parsers

TEST(HeaderParsers, ConceptHeaders) {
  // Where the bracket stands decides its meaning. In "C_CONCEPT[export=text]:C:a" it comes before
  // the colon, so it is the option group and the name is C. In "CONCEPT:[x]B:a" it comes after the
  // colon and belongs to the name. A "PRIORITY=3" without its closing colon is not skipped and
  // becomes the body.
  struct row {
    const char* line;
    int32_t ok;
    const char* name;
    const char* body;
    const char* options;
  } rows[] = {
      {"CONCEPT:A:a b", 1, "A", "a b", "A:a b"},
      {"CONCEPT:A:PRIORITY=3:a b", 1, "A", "a b", "A:PRIORITY=3:a b"},
      {"CONCEPT:A:PRIORITY=3", 1, "A", "PRIORITY=3", "A:PRIORITY=3"},
      {"CONCEPT:[x]B:a", 1, "[x]B", "a", "[x]B:a"},
      {"C_CONCEPT[export=text]:C:a", 1, "C", "a", "[export=text]:C:a"},
      {"CONCEPT:A", 0, "", "", ""},
      {"CONCEPT_RULE[x:A:a", 0, "", "", ""},
      {"REMOVE_ITEM[x]", 0, "", "", ""},
      {"REMOVE_ITEM[x]:", 0, "", "", ""},
      {"NOTHING", 0, "", "", ""},
  };
  for (const row& r : rows) {
    d_string_holder name(4);
    const char* position = r.line;
    const char* options = nullptr;
    ASSERT_EQ(parse_concept_header_li_builder(name.s, &position, &options), r.ok) << r.line;
    if (!r.ok) {
      // Compares addresses, not text: on failure the position must still be the very pointer that
      // was passed in.
      EXPECT_EQ(position, r.line);
      continue;
    }
    EXPECT_EQ(name.text(), r.name) << r.line;
    EXPECT_STREQ(position, r.body) << r.line;
    EXPECT_STREQ(options, r.options) << r.line;
  }
}

TEST(HeaderParsers, SequenceHeaders) {
  // Arguments are split at commas alone, so "p(x,,y):b" has three, the middle one empty, and
  // "s():a" has none. The colon must follow the closing parenthesis directly, which is why "p(x)
  // :a" fails.
  struct row {
    const char* text;
    int32_t ok;
    const char* name;
    std::vector<std::string> args;
    const char* body;
  } rows[] = {
      {"s():a", 1, "s", {}, "a"},
      {"p(x, y):b", 1, "p", {"x", " y"}, "b"},
      {"p(x,,y):b", 1, "p", {"x", "", "y"}, "b"},
      {"p x(a):b", 1, "p x", {"a"}, "b"},
      {"nop:a", 0, "", {}, ""},
      {"p(x", 0, "", {}, ""},
      {"p(x) :a", 0, "", {}, ""},
      {"p(x)", 0, "", {}, ""},
      {"", 0, "", {}, ""},
  };
  for (const row& r : rows) {
    d_string_holder name(4);
    d_strings* args = new_d_strings(4);
    // No row expects 77, so finding it again after a failed parse shows that the count was not
    // written.
    uint32_t count = 77;
    const char* position = r.text;
    ASSERT_EQ(parse_sequence_header_li_builder(name.s, &count, args, &position), r.ok) << r.text;
    if (r.ok) {
      EXPECT_EQ(name.text(), r.name);
      // Must be fatal, since the loop below indexes the expected arguments up to count.
      ASSERT_EQ(count, r.args.size()) << r.text;
      for (uint32_t i = 0; i < count; i++) EXPECT_EQ(get_d_strings(nullptr, args, i), r.args[i]) << r.text;
      EXPECT_STREQ(position, r.body);
    } else {
      EXPECT_EQ(position, r.text);
      EXPECT_EQ(count, 77u);
    }
    free_d_strings(args, 0);
  }
}

// ---- keyword dispatch

TEST_F(Config, EveryKeywordRegistersItsDefinition) {
  // The last line of the rules names another tokenizer; the kind check near the end shows that
  // this one is still installed.
  set_tokenizer_li_classifier_builder(b->classifier_builder, blank_tokenizer());
  read("\n"  // an empty first line: no header
       "RULE:R:a\n"
       "CONCEPT:A:a b # note\n"
       "CONCEPT:nocolon\n"
       "C_CONCEPT[export=text]:C:x _c{ a } b\n"
       "CONCEPT_RULE:B:(AND, \"a # b\", \"c\") # note\n"
       "REMOVE_ITEM:D:(AND, \"a\")\n"
       "SEQUENCE:s():a\n"
       "SEQUENCE:nop:a\n"
       "PREDICATE_RULE:p(x, y):(DIST_2, \"_x{a}\", \"_y{b}\")\n"
       "SEQUENCE_UNIQ:u(x):_x{a}\n"
       "PREDICATE_RULE_UNIQ:q(x):(AND, \"_x{a}\")\n"
       "NO_BREAK: _c{ Mr . } Smith\n"
       "NO_BREAK:N:_c{ Dr . } X\n"
       "NO_BREAK:bad\n"
       "PLIO_EXEC:prog:print(1)\n"
       "PRIORITY:A:5\n"
       "PRIORITY:A\n"
       "ENABLE:A\n"
       "CASE_INSENSITIVE_MATCH:K\n"
       "EXPORT_TOKEN_TYPE:3:NUM\n"
       "EXPORT_TOKEN_TYPE:4\n"
       "FULLPATH:A:top/A\n"
       "CONCEPT_TEMPLATE:T:{p}\n"
       "ACTIVATE:l:T{a}\n"
       "CLASSIFIER:K:word\n"
       "REGEX:R:[a-z]+\n"
       "CLASSIFIER:E:\n"
       "tokenizer:ignored.tok\n");
  // The four are A, C, B and D, in file order. "CONCEPT:nocolon" lacks the second colon and adds
  // nothing. The check is fatal because fixed indexes are read next.
  ASSERT_EQ(b->definition_count, 4u);
  EXPECT_EQ(definition(0), "A");
  EXPECT_EQ(get_d_strings(nullptr, b->definition_bodies, 0), std::string("a b "));
  EXPECT_EQ(definition(1), "C");
  EXPECT_EQ(b->c_concept_flags->buf[1], 1);
  // Export flags are indexed by concept index, unlike the arrays around this line, which use the
  // definition's position.
  EXPECT_EQ(get_int_array(b->export_flags, concept_index_li_builder(b, "C")), 1);
  EXPECT_EQ(definition(2), "B");
  // Operator rules share the numbering of plain definitions: B is definition 2, and its kind and
  // body sit at index 2 of the operator arrays. CONCEPT_RULE gives kind 1, REMOVE_ITEM kind 3.
  EXPECT_EQ(b->operator_kinds->buf[2], 1);
  EXPECT_EQ(get_d_strings(nullptr, b->operator_bodies, 2), std::string("(AND, \"a # b\", \"c\") "));
  EXPECT_EQ(definition(3), "D");
  EXPECT_EQ(b->operator_kinds->buf[3], 3);

  // Sequences and predicates share one numbering. "SEQUENCE:nop:a" has no parentheses and takes no
  // number.
  ASSERT_EQ(b->predicate_count, 4u);
  // The two flags are independent: predicate separates PREDICATE_RULE from SEQUENCE, and unique
  // marks the _UNIQ form of either.
  struct pred {
    const char* name;
    uint32_t args;
    char predicate, unique;
  } preds[] = {{"s", 0, 0, 0}, {"p", 2, 1, 0}, {"u", 1, 0, 1}, {"q", 1, 1, 1}};
  for (uint32_t i = 0; i < 4; i++) {
    EXPECT_EQ(get_d_strings(nullptr, b->predicate_names, i), std::string(preds[i].name));
    EXPECT_EQ((uint32_t)get_int_array(b->predicate_arg_counts, i), preds[i].args) << preds[i].name;
    EXPECT_EQ(b->predicate_flags->buf[i], preds[i].predicate) << preds[i].name;
    EXPECT_EQ(b->unique_flags->buf[i], preds[i].unique) << preds[i].name;
  }
  // The blank after the comma starts the second argument.
  EXPECT_EQ(get_d_strings_2d(b->predicate_arg_names, 1, 1), std::string(" y"));
  // The key has two blanks after the comma, one from the ", " between arguments and one that
  // belongs to the argument " y".
  EXPECT_NE(find_hash_string("p(x,  y)", b->signature_map), NONE);

  EXPECT_EQ(b->no_break_count, 2u);
  // The unnamed NO_BREAK line is stored with concept 0 and the one naming N with another value.
  // "NO_BREAK:bad" is not counted.
  EXPECT_EQ(get_int_array(b->no_break_concepts, 0), 0);
  EXPECT_NE(get_int_array(b->no_break_concepts, 1), 0);
  EXPECT_EQ(b->plio_count, 1u);
  // The later "PRIORITY:A" has no number and leaves the 5 in place.
  EXPECT_EQ(get_priority_li_classifier_builder(b->classifier_builder, "A"), 5u);
  EXPECT_EQ(b->enabled_count, 1u);
  // "EXPORT_TOKEN_TYPE:4" has no name part, so only type 3 is registered.
  ASSERT_EQ(b->export_token_count, 1u);
  EXPECT_EQ(get_int_array(b->export_token_types, 0), 3);
  EXPECT_EQ(b->fullpath_count, 1u);
  EXPECT_EQ(b->template_count, 1u);
  EXPECT_GE(b->activation_count, 1u);
  EXPECT_EQ(b->classifier_builder->folded_concept_count, 1u);
  // One CLASSIFIER: and one REGEX: entry; the empty definition is dropped.
  EXPECT_EQ(b->classifier_builder->regex_count, 1u);
  // The sum is checked because it holds whether the entry is filed as plain or as annotated.
  EXPECT_EQ(b->classifier_builder->plain_entry_count + b->classifier_builder->annotated_entry_count, 1u);
  // A configuration key after the header is an unknown rule line.
  EXPECT_EQ(b->classifier_builder->tokenizer->kind, CHARSET_TKIZE_KIND);
  // The malformed lines above are dropped without a report to the error handler.
  EXPECT_TRUE(errors.empty());
}

TEST_F(Config, ALongLineIsReadWhole) {
  // The body must come back in one piece, 5002 characters with the " z" at its end and no line
  // break.
  std::string body(5000, 'a');
  read("\nCONCEPT:A:" + body + " z\n");
  ASSERT_EQ(b->definition_count, 1u);
  EXPECT_EQ(std::string(get_d_strings(nullptr, b->definition_bodies, 0)), body + " z");
}

// ---- configuration header

TEST_F(Config, HeaderEndsAtTheFirstBlankCommentOrIndentedLine) {
  // A concept line inside the header is an unknown key and is skipped, so A is lost in every row
  // but the second, whose empty first line ends the header at once. In the last row the file ends
  // within the header and no rules remain.
  struct row {
    const char* text;
    std::vector<std::string> concepts;
  } rows[] = {
      {"default_fields:a\nCONCEPT:A:a\n\nCONCEPT:B:b\n", {"B"}},
      {"\nCONCEPT:A:a\nCONCEPT:B:b\n", {"A", "B"}},
      {"CONCEPT:A:a\n# end\nCONCEPT:B:b\n", {"B"}},
      {"CONCEPT:A:a\n end\nCONCEPT:B:b\n", {"B"}},
      {"build-mode:debug\n", {}},
  };
  for (const row& r : rows) {
    // TearDown has to come first, because SetUp overwrites b and e without freeing them.
    TearDown();
    SetUp();
    read(r.text);
    std::vector<std::string> got;
    for (uint32_t i = 0; i < b->definition_count; i++) got.push_back(definition(i));
    EXPECT_EQ(got, r.concepts) << r.text;
  }
}

TEST_F(Config, BuildModeAndFieldKeys) {
  // Tracing is 2 for exactly "debug=deep", 1 for "debug" alone or with another suffix, and 0
  // otherwise. Any build-mode line, even "fast", brings the 12 names. Repeated field keys are
  // joined with a comma: default fields keep the key in front of each value, ignored fields hold
  // the values alone.
  struct row {
    const char* header;
    uint32_t tracing;
    uint32_t names;
    const char* default_field;
    const char* ignored_field;
  } rows[] = {
      {"build-mode:debug=deep\n", 2, 12, "(none)", "(none)"},
      {"build-mode:debug\n", 1, 12, "(none)", "(none)"},
      {"build-mode:debug=shallow\n", 1, 12, "(none)", "(none)"},
      {"build-mode:fast\n", 0, 12, "(none)", "(none)"},
      {"build-mode: debug\n", 0, 12, "(none)", "(none)"},  // values are not trimmed
      {"default_fields:\n", 0, 0, "(none)", "(none)"},
      {"default_fields:title,body\n", 0, 0, "default_fields:title,body", "(none)"},
      {"default_fields:a\ndefault_fields:b,a\n", 0, 0, "default_fields:a,default_fields:b,a", "(none)"},
      {"ignore_fields:meta,x\n", 0, 0, "(none)", "meta,x"},
      {"ignore_fields:m\nignore_fields:n\n", 0, 0, "(none)", "m,n"},
  };
  for (const row& r : rows) {
    TearDown();
    SetUp();
    // The added line break makes an empty line, which ends the header.
    read(std::string(r.header) + "\n");
    EXPECT_EQ(b->tracing, r.tracing) << r.header;
    EXPECT_EQ(b->rule_id_count, r.names) << r.header;
    EXPECT_EQ(field(b->default_field), r.default_field) << r.header;
    EXPECT_EQ(field(b->ignored_field), r.ignored_field) << r.header;
  }
}

TEST_F(Config, HeaderTokenizerStaysWhenItFailsItsTest) {
  std::string tok = saved(blank_tokenizer(), dir.path + "/blank.tok");
  // Reading a header takes no callback argument, so it is set on the builder beforehand; otherwise
  // the message would go to the error handler.
  b->callback = collect;
  read("tokenizer:" + tok + "\n\nCONCEPT:A:a\n");
  // A tokenizer named in the header is kept even when the self-test fails, unlike one given as a
  // parameter.
  ASSERT_NE(b->classifier_builder->tokenizer, nullptr);
  EXPECT_EQ(messages(), std::vector<std::string>{"Tokenizer doesn't tokenize _per{ab} correctly"});
  EXPECT_EQ(b->definition_count, 1u);
}

TEST_F(Config, UniversalTaggerKeyWrapsTheBundlesTokenizer) {
  // A bundle file: the H tagger test model over the Chinese lattice tokenizer.
  uhtagger* u = uhtagger_kit::kind0(uhtagger_kit::h_model(), uhtagger_kit::c_mdic_tokenizer());
  std::vector<uint8_t> bytes = bytes_written([&](FILE* f) { write_file_uhtagger(f, u); });
  // The bundle in memory is gone before the header is read, so the tagger and tokenizer found
  // later can only come from the file.
  free_uhtagger(u, 0);
  // Building the string from a range keeps zero bytes, which a binary bundle may contain.
  std::string path = file("u.uht", std::string(bytes.begin(), bytes.end()));
  read("uhtagger:" + path + "\n\nCONCEPT:A:a\n");
  li_classifier_builder* cb = b->classifier_builder;
  ASSERT_NE(cb->uhtagger, nullptr);
  ASSERT_NE(cb->tokenizer, nullptr);
  // The rule set's words are the bundle tokenizer's.
  const char* text = "中国人民";
  std::vector<std::string> words;
  tkzo_state* s = new_state_tokenizer_o(cb->tokenizer);
  ASSERT_NE(s, nullptr);
  // The limit of ten words ends the loop even if the tokenizer never returns null.
  for (tkzo_state* k = first_token_tokenizer_o(cb->tokenizer, s, text); k && words.size() < 10;
       k = next_token_tokenizer_o(cb->tokenizer, k, text))
    words.push_back(k->text ? k->text->buf : "");
  // Frees the state first created, s; by now the loop has moved k on, normally to null.
  cb->tokenizer->free_state(cb->tokenizer, s, s->owner);
  EXPECT_EQ(words, (std::vector<std::string>{"中国", "人民"}));
  EXPECT_EQ(b->definition_count, 1u);
}

// A header goes on past a sentence tokenizer or concept file that does not load, and read still
// expects 1; the same failure among the parameters gives 0.
TEST_F(Config, HeaderResourcesThatDoNotLoadAreNotInstalled) {
  std::string missing = dir.path + "/missing";
  read("tokenizer:" + missing + ".tok\ntagger:" + missing + ".tag\nCASE_MAPPING:" + missing +
       ".map\nsynonym_list:" + missing + ".cl\nqlp:" + missing + ".qlp\nsentence_tokenizer:" + missing +
       ".st\nconcept:" + missing + ".cpt\n\n");
  li_classifier_builder* cb = b->classifier_builder;
  EXPECT_EQ(cb->tokenizer, nullptr);
  EXPECT_EQ(cb->htagger, nullptr);
  EXPECT_EQ(cb->case_mapping, nullptr);
  EXPECT_EQ(cb->sentence_tokenizer, nullptr);
  EXPECT_EQ(b->synonyms, nullptr);
  EXPECT_EQ(b->language_package, nullptr);
  EXPECT_EQ(b->language_workspace, nullptr);
  EXPECT_EQ(b->concept_set, nullptr);
  // Without a loaded splitter the rule set keeps splitting into one sentence.
  EXPECT_EQ(b->has_sentence_tokenizer, 0);
  // The loaders reported their own failures.
  EXPECT_FALSE(errors.empty());
}

TEST_F(Config, ParagraphKeyBuildsTheParagraphTokenizer) {
  // The value is the four characters backslash, n, backslash, n. Real line breaks here would end
  // the header instead.
  read("PARA:\\n\\n\n\n");
  EXPECT_NE(b->classifier_builder->paragraph_tokenizer, nullptr);
}

// ---- parameters

TEST_F(Config, ParameterTokenizerIsInstalledOnlyWhenItPassesItsTest) {
  std::string blank = saved(blank_tokenizer(), dir.path + "/blank.tok");
  // A failed self-test does not fail the call: the result is 1, but the tokenizer is not
  // installed.
  EXPECT_EQ(params(blank.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(b->classifier_builder->tokenizer, nullptr);
  EXPECT_EQ(messages(), std::vector<std::string>{"Tokenizer doesn't tokenize _per{ab} correctly"});
  // The callback is installed first and stays, whatever happens to the tokenizer.
  EXPECT_EQ(b->callback, collect);

  messages().clear();
  tokenizer_o* braces = brace_tokenizer(dir.path);
  ASSERT_NE(braces, nullptr);
  std::string good = saved(braces, dir.path + "/braces.tok");
  EXPECT_EQ(params(good.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_NE(b->classifier_builder->tokenizer, nullptr);
  EXPECT_TRUE(messages().empty());
}

TEST_F(Config, MissingSentenceTokenizerOrConceptsStopsTheParameters) {
  // Makes the message longer than its limit. The text is cut to 199 characters: 39 for the words
  // before the path, then the first 160 of the path.
  std::string longname = dir.path + "/" + std::string(300, 'x');
  struct row {
    std::string sentence, concepts;
    std::string message;
  } rows[] = {
      {dir.path + "/none.st", "", "Unable to open sentence_tokenizer file " + dir.path + "/none.st"},
      {longname, "", ("Unable to open sentence_tokenizer file " + longname).substr(0, 199)},
      {"", dir.path + "/none.cpt", "Unable to open concepts file " + dir.path + "/none.cpt"},
  };
  for (const row& r : rows) {
    TearDown();
    SetUp();
    // An empty string in a row means that the parameter is not given, and is passed as null.
    EXPECT_EQ(params(nullptr, r.sentence.empty() ? nullptr : r.sentence.c_str(),
                     r.concepts.empty() ? nullptr : r.concepts.c_str(), "title", nullptr, "debug"),
              0);
    EXPECT_EQ(messages(), std::vector<std::string>{r.message});
    // Nothing after the failing parameter was applied.
    EXPECT_EQ(b->tracing, 0u);
    EXPECT_EQ(b->default_field, NONE);
    EXPECT_EQ(b->has_sentence_tokenizer, 0);
  }
  // Without a callback the message goes to the handler with code 0.
  TearDown();
  SetUp();
  // SetUp does not empty the captured errors, and the rows above may have left some.
  errors.clear();
  std::string st = dir.path + "/none.st";
  EXPECT_EQ(params(nullptr, st.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  ASSERT_FALSE(errors.empty());
  // Only the last report is checked, so others may come before it.
  EXPECT_EQ(errors[errors.size() - 1].first, 0u);
  EXPECT_EQ(errors[errors.size() - 1].second, "Unable to open sentence_tokenizer file " + st);
  EXPECT_EQ(set_config_params_li_builder(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            0);
}

TEST_F(Config, ParameterFieldsAndBuildMode) {
  // Differs from the header in one case: "fast" as a parameter brings no names at all, while a
  // "build-mode:fast" line brings 12.
  struct row {
    const char* defaults;
    const char* ignores;
    const char* mode;
    const char* default_field;
    const char* ignored_field;
    uint32_t tracing, names;
  } rows[] = {
      {"title,body", "meta", "debug=deep", "default_fields:title,body", "meta", 2, 12},
      {nullptr, nullptr, "debug", "(none)", "(none)", 1, 12},
      {nullptr, nullptr, "fast", "(none)", "(none)", 0, 0},
  };
  for (const row& r : rows) {
    TearDown();
    SetUp();
    EXPECT_EQ(params(nullptr, nullptr, nullptr, r.defaults, r.ignores, r.mode), 1);
    EXPECT_EQ(field(b->default_field), r.default_field);
    EXPECT_EQ(field(b->ignored_field), r.ignored_field);
    EXPECT_EQ(b->tracing, r.tracing) << r.mode;
    EXPECT_EQ(b->rule_id_count, r.names) << r.mode;
  }
}

// ---- tokenizer self-test

TEST_F(Config, SelfTestRunsEveryApplicableTest) {
  // Takes runs of small letters. "_per{ab}" gives "per" and "ab", two tokens instead of three.
  // "book@N" and "book@" give one each and pass. ":N :Npl :V3sg :PUNC" gives only "pl" and "sg"
  // instead of four.
  tokenizer_o* letters = new_charset_from_str_tokenizer_o("[a-z]");
  tokenizer_o* blanks = blank_tokenizer();
  tokenizer_o* braces = brace_tokenizer(dir.path);
  ASSERT_NE(braces, nullptr);
  const std::string per = "Tokenizer doesn't tokenize _per{ab} correctly";
  const std::string tags = "Tokenizer doesn't tokenize correctly to handle taggging rules ";
  struct row {
    tokenizer_o* t;
    int32_t everything;
    int32_t ok;
    std::vector<std::string> sent;
  } rows[] = {
      {blanks, 0, 0, {per}},
      {blanks, 1, 0, {per}},
      {letters, 0, 0, {per}},
      {letters, 1, 0, {per, tags}},
      {braces, 0, 1, {}},
  };
  for (const row& r : rows) {
    messages().clear();
    // With no builder there is no language package or tagger to consult, so only the flag decides
    // whether the extra tests run.
    EXPECT_EQ(check_tokenizer_li_builder(r.t, nullptr, collect, r.everything), r.ok);
    EXPECT_EQ(messages(), r.sent);
  }
  // The builder's callback comes before the one given.
  b->callback = collect_other;
  messages().clear();
  EXPECT_EQ(check_tokenizer_li_builder(blanks, b, collect, 0), 0);
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(other_messages(), std::vector<std::string>{per});
  // Neither: the handler, code 0.
  b->callback = nullptr;
  errors.clear();
  EXPECT_EQ(check_tokenizer_li_builder(blanks, b, nullptr, 0), 0);
  ASSERT_EQ(errors.size(), 1u);
  // One failed test sends exactly one report.
  EXPECT_EQ(errors[0], std::make_pair(0u, per));
  EXPECT_EQ(check_tokenizer_li_builder(nullptr, b, nullptr, 1), 0);
  // The self-test neither keeps nor frees the tokenizer it is given, so the three are still the
  // test's to free.
  free_tokenizer_o(letters, letters->owner);
  free_tokenizer_o(blanks, blanks->owner);
  free_tokenizer_o(braces, braces->owner);
}

}  // namespace
