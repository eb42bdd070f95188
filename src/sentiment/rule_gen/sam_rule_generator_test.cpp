/*
 * Checks the generator on small corpora written to a scratch directory, from the training file
 * through the learnt rules to the finished XML text. generator_run holds the files, config,
 * generator, tag dictionary and gap array for the tests that need a corpus, and rule_settings
 * holds the hand-made inputs for turning single CRF features into rules. Where a test calls the
 * steps itself, resources are loaded first, then the corpus is exported, and feature writing comes
 * last because it reads the phrases and gaps the export left. One test trains a real model and
 * shares its text with several check functions, which depend on that run. Failures are looked for
 * in the log of capture_errors, while standard error is expected to stay empty outside training.
 */
#include "sentiment/rule_gen/sam_rule_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "entry_fixture.h"
#include "cjk/universal_tagger/uhtagger_kit.h"
#include "containers/hash/hash_string.h"
#include "parsekit/repository/parse_repository.h"
#include "rules/rule_sets/li.h"
#include "containers/pool_set_holder/pool_set_holder.h"
#include "sentiment/rule_gen/rule_gen_test_util.h"
#include "sentiment/rule_gen/sam_rule_gen_internal.h"
#include "sentiment/sam_rule/sam_project.h"
#include "sentiment/sam_rule/sam_rule.h"
#include "sentiment/sam_rule/samrule_build.h"
#include "crf/crf/crf_config.h"
#include "crf/crf/crf_model.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "tagging/htagger/htagger.h"
#include "tagging/htagger/htagger_test_util.h"
#include "extract/concepts/concepts_term_test_util.h"
#include "scratch_dir.h"
#include "test_support.h"

using rule_gen_test::read_text;
using rule_gen_test::write_text;

namespace {

// The corpus: one sentence a line (a second one after ". " on two lines).
const char* CORPUS =
    "[great]POS\n"
    "the [battery life]bat/life is [really good]POS\n"
    "[very very nice]POS photo\n"
    "nothing here at all\n"
    "[great]POS again\n"
    "my [Canon EOS]camera takes [awful]NEG shots\n"
    "the [PowerShot]cam is [bad]NEG\n"
    "[battery life]bat/life was so [bad]NEG\n"
    "[sharp lens]C++ [good]POS\n"
    "the [zoom]CCC is fine\n"
    "[battery life]bat/life lasts very [good]POS. and the screen is [bad]NEG\n"
    "a [Canon EOS]camera with [great]POS colours\n"
    "the flash is [awful]NEG\n"
    "[nice]POS shots indoors\n"
    "it is [bad]NEG at night\n"
    "[really good]POS value\n"
    "colours are [great]POS\n"
    "menus are [awful]NEG\n"
    "grip is [nice]POS\n"
    "strap is [bad]NEG\n"
    "battery is [good]POS\n"
    "price is [bad]NEG\n"
    "[great]POS zoom\n"
    "[awful]NEG noise\n"
    "just a plain line\n"
    "another plain line\n"
    "[good]POS sound\n"
    "[bad]NEG sound\n"
    "weight is [nice]POS\n"
    "size is [awful]NEG\n";

// One corpus with everything an export needs, released together. The members are raw pointers
// freed by the destructor, so an instance must not be copied. The directory is declared first and
// therefore destroyed last, after the generator and config that were set up on its files.
struct generator_run {
  scratch_dir dir;
  crf_config* c = nullptr;
  sam_rule_generator* g = new_sam_rule_generator();
  sam_word_tags* tags = new_sam_word_tags();
  int_array* gaps = new_int_array(4);
  // The four lists are product labels, product names, feature labels and feature names. Feature
  // labels and feature names pair up by position: "bat/life" supplies the phrases of
  // "camera/battery", and "C++" those of "camera/battery/lens". "Canon" is a product name without
  // a label, which gives the project text a product with no phrases.
  generator_run(const char* corpus = CORPUS) {
    EXPECT_TRUE(rule_gen_test::write_tools(dir.path));
    write_text(dir.file("corpus.txt"), corpus);
    c = rule_gen_test::config(dir.path, "cam,camera", "camera,Canon", "bat/life,C++",
                              "camera/battery,camera/battery/lens");
  }
  ~generator_run() {
    free_crf_config(c);
    free_sam_rule_generator(g);
    free_sam_word_tags(tags);
    free_array(gaps);
  }
  // Goes from the label to its number, then reads that row of label_phrases up to the matching
  // entry of phrase_counts. A label the export never registered gives an empty list, so a
  // comparison fails cleanly instead of reading a wrong row.
  std::vector<std::string> phrases(const char* label) {
    std::vector<std::string> out;
    uint32_t l = find_hash_string(label, g->label_index);
    if (l == QB_ABSENT) return out;
    for (int32_t p = 0; p < get_int_array(g->phrase_counts, l); p++)
      out.push_back(get_d_strings_2d(g->label_phrases, l, (uint32_t)p));
    return out;
  }
};

// Splits at LF and keeps empty lines, because the training format uses them. A final LF adds no
// extra element: "a\n\nb\n" gives "a", "" and "b". Text without a final LF still yields its last
// line.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t lf = text.find('\n', at);
    if (lf == std::string::npos) lf = text.size();
    out.push_back(text.substr(at, lf - at));
    at = lf + 1;
  }
  return out;
}

// The training lines of corpus line k (0-based), without the sentence marker lines.
std::vector<std::string> sentence_lines(const std::string& training, size_t k) {
  std::vector<std::string> all = lines(training), out;
  size_t sentence = 0;
  for (size_t i = 0; i < all.size(); i++) {
    if (all[i].empty()) continue;
    if (all[i] == "QB_SENT_END\tQB_SENT_END") {
      // The second marker of a pair is consumed here; otherwise it could be taken as the start of
      // another pair. A lone marker is dropped without advancing the count, and the bound check
      // covers a marker on the last line.
      if (i + 1 < all.size() && all[i + 1] == "QB_SENT_END\tQB_SENT_END") {
        sentence++;
        i++;
      }
      continue;
    }
    if (sentence == k) out.push_back(all[i]);
  }
  return out;
}

}  // namespace

TEST(SamRuleGenerator, ExportsTheCorpusAsTrainingLines) {
  capture_errors errors;
  generator_run r;
  // The export splits the corpus with the tokenizers loaded here, so this call has to come first.
  load_resources_sam_rule_generator(r.g, r.c);
  testing::internal::CaptureStderr();
  EXPECT_EQ(export_crf_training_sam_rule_generator(r.g, r.c, r.tags, r.gaps), 2u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  std::string training = read_text(r.dir.file("train.txt"));
  // A one-word phrase alone: its B line, the two markers and an empty line.
  const std::string head = "great\tBPOS\nQB_SENT_END\tQB_SENT_END\nQB_SENT_END\tQB_SENT_END\n\nthe\tO\n";
  EXPECT_EQ(training.substr(0, head.size()), head);
  using v = std::vector<std::string>;
  EXPECT_EQ(sentence_lines(training, 1), (v{"the\tO", "battery\tBbat/life", "life\tEbat/life", "is\tO",
                                             "really\tBPOS", "good\tEPOS"}));
  // All three positions in one phrase: the first word takes B, the last E, and whatever lies
  // between takes M. A one-word phrase has only a B line, with no E.
  EXPECT_EQ(sentence_lines(training, 2), (v{"very\tBPOS", "very\tMPOS", "nice\tEPOS", "photo\tO"}));
  EXPECT_EQ(sentence_lines(training, 3), (v{"nothing\tO", "here\tO", "at\tO", "all\tO"}));
  // "cam" begins "camera": each keeps its own annotations.
  EXPECT_EQ(sentence_lines(training, 5),
            (v{"my\tO", "Canon\tBcamera", "EOS\tEcamera", "takes\tO", "awful\tBNEG", "shots\tO"}));
  EXPECT_EQ(sentence_lines(training, 6), (v{"the\tO", "PowerShot\tBcam", "is\tO", "bad\tBNEG"}));
  // "C++" is a label, not a pattern: "[zoom]CCC" is plain text.
  EXPECT_EQ(sentence_lines(training, 8), (v{"sharp\tBC++", "lens\tEC++", "good\tBPOS"}));
  EXPECT_EQ(sentence_lines(training, 9), (v{"the\tO", "[zoom]CCC\tO", "is\tO", "fine\tO"}));
  // A line of two sentences.
  EXPECT_EQ(sentence_lines(training, 10), (v{"battery\tBbat/life", "life\tEbat/life", "lasts\tO", "very\tO",
                                              "good\tBPOS"}));
  // Phrases: one per distinct annotation, "great" annotated five times.
  EXPECT_EQ(r.phrases("POS"), (v{"great", "really good", "very very nice", "good", "nice"}));
  EXPECT_EQ(r.phrases("camera"), (v{"Canon EOS"}));
  EXPECT_EQ(r.phrases("cam"), (v{"PowerShot"}));
  EXPECT_EQ(r.phrases("C++"), (v{"sharp lens"}));
  EXPECT_EQ(get_int_array(r.g->label_kinds, find_hash_string("C++", r.g->label_index)), SAM_GEN_FEATURE);
  EXPECT_EQ(get_int_array(r.g->label_kinds, find_hash_string("cam", r.g->label_index)), SAM_GEN_PRODUCT);
  EXPECT_EQ(get_int_array(r.g->label_kinds, find_hash_string("NEG", r.g->label_index)), SAM_GEN_POLARITY);
  // Gaps per feature label in list order: bat/life to POS 2, to NEG 2; C++ 0 and none.
  EXPECT_EQ(std::vector<int32_t>(r.gaps->items, r.gaps->items + r.gaps->size), (std::vector<int32_t>{2, 2, 0, 0}));
  // The dictionary counts distinct tags, not occurrences. "great" is annotated each time it
  // appears and is always BPOS, so it has one tag. "very" opens and continues "very very nice" and
  // is also plain text in "lasts very", which makes three.
  EXPECT_EQ(get_tag_count_sam_word_tags(r.tags, "great"), 1u);
  EXPECT_EQ(get_tag_count_sam_word_tags(r.tags, "very"), 3u);  // BPOS, MPOS, O
  EXPECT_EQ(get_tag_count_sam_word_tags(r.tags, "unknown"), 0u);
}

// One trained project for the checks of its text (training has a fixed cost
// of seconds under the sanitizers, so one test makes it once).
namespace project {

// Filled by generate() and read by the check functions below, so none of them can run on its own.
// The calling test deletes the run at its end.
generator_run* run = nullptr;
std::string text;
std::string err;

// The settings have to be in place before the generate call, which loads the lists and writes
// everything in one go. Standard error is captured around that call alone, so err holds the
// messages of loading and training.
void generate() {
  run = new generator_run();
  write_text(run->dir.file("neg.txt"), "not\nnever\n");
  write_text(run->dir.file("deg.txt"), "very\n");
  set_negations_crf_config(run->c, run->dir.file("neg.txt").c_str());
  set_degrees_crf_config(run->c, run->dir.file("deg.txt").c_str());
  set_letter_patterns_crf_config(run->c, 1);
  // These limits decide how many phrase shapes are written: lengths 2, 3 and 4 give one rule each,
  // with zero, one and two middle words.
  run->c->min_phrase_length = 2;
  run->c->max_phrase_length = 4;
  d_string* out = new_d_string(1024);
  testing::internal::CaptureStderr();
  generate_project_sam_rule_generator(run->g, run->c, out);
  err = testing::internal::GetCapturedStderr();
  text = out->buf;
  free_d_string(out);
}

// The text of the entity named name, from its head to its end.
std::string entity(const std::string& name) {
  // Including " displayName" in the search keeps products and features out, since they write
  // displayName before name. The closing quote after the name stops "Negation" from matching
  // "NegationPositive". The result starts at the name attribute and leaves out the end tag; a
  // missing entity gives "", which the checks use as proof of absence.
  size_t at = text.find("name=\"" + name + "\" displayName");
  if (at == std::string::npos) return "";
  size_t end = text.find("</IntermediateEntity>\n", at);
  return text.substr(at, end - at);
}

void WritesTheFixedParts() {
  EXPECT_EQ(err.find("Cannot load"), std::string::npos) << err;
  const std::string head =
            "<!DOCTYPE SAM_RULE>\n<SAM_RULE version=\"1.4\">\n<Polarity>\n<Positive>\n"
            "<rule body=\"_def{OverallPositive}\" weight=\"100\" type=\"1\" state=\"1\"/>\n</Positive>\n<Negative>\n"
            "<rule body=\"_def{OverallNegative}\" weight=\"100\" type=\"1\" state=\"1\"/>\n</Negative>\n</Polarity>\n"
            "<IntermediateEntities>\n";
  EXPECT_EQ(text.substr(0, head.size()), head);
  // The end tag and its line feed are 12 characters, so this also proves that nothing follows the
  // document's end.
  EXPECT_EQ(text.substr(text.size() - 12), "</SAM_RULE>\n");
  EXPECT_EQ(entity("Negation"),
            "name=\"Negation\" displayName=\"Negation\">\n<Definitions>\n"
            "<rule body=\"not\" weight=\"100\" type=\"0\" state=\"1\"/>\n"
            "<rule body=\"never\" weight=\"100\" type=\"0\" state=\"1\"/>\n</Definitions>\n");
  EXPECT_NE(entity("Degree").find("<rule body=\"very\" weight=\"100\" type=\"0\" state=\"1\"/>\n"), std::string::npos);
  const char* q = "&quot;";
  // Builds a whole expected line for a type 4 rule. The bodies contain quoted operands, and since
  // they sit inside an XML attribute each quote has to appear as &quot;.
  auto four = [&](const std::string& body) {
    return "<rule body=\"" + body + "\" weight=\"100\" type=\"4\" state=\"1\"/>\n";
  };
  EXPECT_NE(entity("PositiveDegree").find(four(std::string("(SENT,(ORDDIST_10,") + q + "_a{_def{PositivePhrase}}" + q +
                                              "," + q + "_b{_def{Degree}}" + q + "))")),
            std::string::npos);
  // The polarity crosses over here: NegationPositive combines Negation with NegativePhrase, so
  // "not bad" falls on the positive side. The window is 3, against 10 for a degree word. The next
  // check shows the mirrored entity, NegationNegative, feeding OverallNegative next to the plain
  // negative phrases.
  EXPECT_NE(entity("NegationPositive").find(four(std::string("(SENT,(ORDDIST_3,") + q + "_a{_def{Negation}}" + q +
                                                 "," + q + "_b{_def{NegativePhrase}}" + q + "))")),
            std::string::npos);
  EXPECT_NE(entity("OverallNegative").find(four(std::string("(OR,") + q + "_a{_def{NegativePhrase}}" + q + "," + q +
                                                "_d{_def{NegationNegative}}" + q + ")")),
            std::string::npos);
  for (const char* name : {"NegativeDegree", "NegationNegative", "OverallPositive"})
    EXPECT_NE(entity(name), "") << name;
  // Minimum 2 and maximum 4: B E, B M E, B M M E.
  EXPECT_EQ(entity("PositivePhrase"),
            "name=\"PositivePhrase\" displayName=\"PositivePhrase\">\n<Definitions>\n"
            "<rule body=\"_def{BPOS} _def{EPOS}\" weight=\"100\" type=\"1\" state=\"1\"/>\n"
            "<rule body=\"_def{BPOS} _def{MPOS} _def{EPOS}\" weight=\"100\" type=\"1\" state=\"1\"/>\n"
            "<rule body=\"_def{BPOS} _def{MPOS} _def{MPOS} _def{EPOS}\" weight=\"100\" type=\"1\" state=\"1\"/>\n"
            "</Definitions>\n");
  EXPECT_NE(entity("NegativePhrase"), "");
}

void LearnsRulesForThePolarityLabels() {
  // Loading the model back proves that training wrote a readable file, which the text alone could
  // not show. An ASSERT that fails in a helper like this returns only from the helper, so the
  // calling test continues with the next check.
  crf_model* m = load_crf_model(run->dir.file("model.crf").c_str());
  ASSERT_NE(m, nullptr);
  free_crf_model(m);
  // Every label holding POS or NEG has an entity; the others none.
  for (const char* name : {"BPOS", "EPOS", "MPOS", "BNEG"}) EXPECT_NE(entity(name), "") << name;
  // Product and feature labels are trained too, but their rules come from the annotations instead
  // of from learnt weights. Among the negative labels BNEG alone is expected above, since every
  // NEG phrase in the corpus is a single word and so has no M or E line.
  for (const char* name : {"Bcamera", "Bbat/life", "O", "QB_SENT_END"}) EXPECT_EQ(entity(name), "") << name;
  std::string bpos = entity("BPOS");
  // "great" and "good" become letter patterns (their one-word rules dropped); windows stay.
  EXPECT_EQ(bpos.find("<rule body=\"great\""), std::string::npos);
  // Each letter may repeat, so this matches "greeeat" as well. The lower-case and capitalised
  // forms are separate alternatives, collected with those of other words into one type 3 rule for
  // the label.
  EXPECT_NE(bpos.find("(?:g+r+e+a+t+)|(?:G+r+e+a+t+)"), std::string::npos);
  EXPECT_NE(bpos.find("\" weight=\"100\" type=\"3\" state=\"1\"/>"), std::string::npos);
  EXPECT_NE(bpos.find("_c{"), std::string::npos);
}

void WritesProductsAndFeatures() {
  // The search is limited to the product section, so similar text among the entities before it
  // cannot satisfy these checks.
  size_t at = text.find("<Products>\n");
  ASSERT_NE(at, std::string::npos);
  std::string products = text.substr(at);
  // The label "camera" contributes its one phrase, "Canon EOS", as the product's definition. The
  // feature path "camera/battery" is split at the slash: the first part selects Product0 as parent
  // and the last part becomes the display name.
  EXPECT_NE(products.find("<Product weight=\"1\" displayName=\"camera\" name=\"Product0\">\n<Definitions>\n"
                          "<rule body=\"Canon EOS\" weight=\"100\" type=\"0\" state=\"1\"/>\n</Definitions>\n"
                          "<Positive/>\n<Negative/>\n<Neutral/>\n<Features>\n<Feature parent=\"Product0\" "
                          "weight=\"0\" displayName=\"battery\" name=\"Feature0\">\n"),
            std::string::npos);
  // A product name that is no label: empty Definitions.
  EXPECT_NE(products.find("<Product weight=\"1\" displayName=\"Canon\" name=\"Product1\">\n<Definitions>\n"
                          "</Definitions>\n<Positive/>\n<Negative/>\n<Neutral/>\n<Features>\n</Features>\n"),
            std::string::npos);
  // The gap counted in the corpus, and 10 for a gap of 0.
  EXPECT_NE(products.find("(DIST_2,&quot;_def{Product0/Feature0}&quot;,&quot;_b{_def{OverallPositive}}"),
            std::string::npos);
  // The three-part path "camera/battery/lens" nests the feature below the earlier one, so its
  // parent is Product0/Feature0 and references to it spell out the full chain. Its phrase "sharp
  // lens" comes from the second feature label, C++. Both its gaps are 0, hence the DIST_10.
  EXPECT_NE(products.find("<Feature parent=\"Product0/Feature0\" weight=\"0\" displayName=\"lens\" "
                          "name=\"Feature1\">\n<Definitions>\n<rule body=\"sharp lens\" weight=\"10000\" "
                          "type=\"0\" state=\"1\"/>\n</Definitions>\n<Positive>\n<rule body=\"(OR,(SENT,"
                          "&quot;_def{Product0/Feature0/Feature1}&quot;,&quot;_b{_def{OverallPositive}}&quot;),"
                          "(DIST_10,"),
            std::string::npos);
}

// The project reader takes every generated rule, and the builder compiles them.
void TheProjectReaderLoadsIt() {
  // Emptied so that the first entry, printed when the build fails, belongs to this step and not to
  // the generation before it.
  capture_errors::log().clear();
  std::string path = run->dir.write("project.xml", text);
  sam_rule_builder* b = new_sam_rule_builder();
  pool_set_holder* h = new_pool_set_holder();
  ASSERT_EQ(read_xml_sam_rule_builder(b, path.c_str()), 0);
  EXPECT_EQ(b->product_count, 2u);
  EXPECT_EQ(b->positive.count, 1u);
  EXPECT_EQ(b->negative.count, 1u);
  // Lower bounds, since the number of learnt rules depends on training. The other checks already
  // name fourteen entities: ten fixed ones and BPOS, EPOS, MPOS and BNEG.
  EXPECT_GE(b->entity_count, 12u);
  EXPECT_GT(b->expected_rule_count, 30u);
  set_d_string(b->tokenizer, run->dir.file("blank.tok").c_str());
  set_d_string(b->temp_file_prefix, run->dir.file("built").c_str());
  // The builder reports progress on standard output. It is captured to keep the test log short and
  // printed only if no rule set comes back.
  testing::internal::CaptureStdout();
  sam_rule* m = build_from_sam_rule_builder(b, h);
  std::string progress = testing::internal::GetCapturedStdout();
  EXPECT_NE(m, nullptr) << progress << (capture_errors::log().empty() ? "" : capture_errors::log()[0].second);
  free_sam_rule(m, 0);
  free_sam_rule_builder(b, 0);
  release_pool_set_holder(h, 0);
}

}  // namespace project

// Generation has to come first, as the four checks read its text. The scratch directory must
// survive until the last of them, because the model is loaded from it and the project file is
// written into it.
TEST(SamRuleGenerator, GeneratesAProjectFromTheCorpus) {
  capture_errors errors;
  project::generate();
  project::WritesTheFixedParts();
  project::LearnsRulesForThePolarityLabels();
  project::WritesProductsAndFeatures();
  project::TheProjectReaderLoadsIt();
  delete project::run;
  project::run = nullptr;
}

namespace {

// Inputs for one label's worth of rules, without corpus or tagger. st only borrows the tables
// owned by the other members, so an instance must stay where it is and outlive every call that
// uses st.
struct rule_settings {
  d_strings* templates = new_d_strings(4);
  hash_string* index = new_hash_string(8, 0);
  hash_string* stop = new_hash_string(8, 0);
  sam_word_tags* tags = new_sam_word_tags();
  hash_string* used = new_hash_string(8, 0);
  d_strings* patterns = new_d_strings(4);
  d_string* text = new_d_string(64);
  sam_crf_rule_settings st = {};
  rule_settings() {
    // Each entry lists the word positions a feature covers, with [0,0] as the current word and -1
    // or 1 for its neighbours. The first four are windows that can become rules; [2,0] is there to
    // show that a different window is turned down.
    const char* lines[] = {"w=[0,0]", "p=[-1,0]/[0,0]", "n=[0,0]/[1,0]", "t=[-1,0]/[0,0]/[1,0]", "x=[2,0]"};
    for (uint32_t i = 0; i < 5; i++) {
      append_d_strings(templates, lines[i]);
      // The one-letter name before "=" is the key and the line number is the value. Both tables
      // are filled in the same loop because a lookup goes from the name to the number and from
      // there to the template line.
      set_hash_string(index, std::string(lines[i], 1).c_str(), i);
    }
    set_hash_string(stop, "the", 1);
    // "nice" gets two tags and "good" one, which is what separates them once the filter is
    // switched on.
    sam_gen::add_word_tag(tags, "nice", "BPOS");
    sam_gen::add_word_tag(tags, "nice", "O");
    sam_gen::add_word_tag(tags, "good", "BPOS");
    // The values are given by position, so they must follow the field order of
    // sam_crf_rule_settings. The five nulls are the tagger, the tokenizers and the tagging work
    // objects; the four zeros end with the padding, so part of speech, filter and letter patterns
    // start switched off.
    st = {templates, index, "English", nullptr, nullptr, nullptr, nullptr, nullptr, stop, tags, 0, 0, 0, 0};
  }
  ~rule_settings() {
    free_d_strings(templates, 0);
    free_hash_string(index);
    free_hash_string(stop);
    free_sam_word_tags(tags);
    free_hash_string(used);
    free_d_strings(patterns, 0);
    free_d_string(text);
  }
};

// The expected line has no line feed at its end, since the rule maker leaves line breaks to its
// caller.
std::string rule(const std::string& body, int weight, int type) {
  return "<rule body=\"" + body + "\" weight=\"" + std::to_string(weight) + "\" type=\"" + std::to_string(type) +
         "\" state=\"1\"/>";
}

}  // namespace

// Both thresholds are 0.5, so a weight of 0.4 is refused for one word as well as for a window.
// One-word rules have type 0 and are possible for B, M and E labels; window rules have type 5 and
// are made here for the B label only. A window with fewer values than its template, or with an
// empty one, gives nothing. The marked word is the one at [0,0]: "so/very/good" marks "very", not
// the last word.
TEST(SamRuleGenerator, MakesRulesFromCrfFeatures) {
  struct {
    const char* attribute;
    const char* label;
    double weight;
    uint32_t filter;
    const char* language;
    const char* used;  // a word already taken by a one-word rule
    std::string expected;
  } cases[] = {
      {"w=good", "BPOS", 1.0, 0, "English", "", rule("good", 100000, 0)},
      {"w=good", "BPOS", 0.999999, 0, "English", "", rule("good", 99999, 0)},  // 100000 x weight truncated
      {"w=good", "BPOS", 0.4, 0, "English", "", ""},                               // below the threshold
      {"w=nice", "BPOS", 1.0, 1, "English", "", ""},                     // the filter: a word of two tags
      {"w=nice", "MPOS", 1.0, 1, "English", "", rule("nice", 100000, 0)},
      {"w=nice", "BPOS", 1.0, 0, "English", "", rule("nice", 100000, 0)},
      {"w=The", "BPOS", 1.0, 0, "English", "", ""},  // a stop word beginning a phrase
      {"w=the", "EPOS", 1.0, 0, "English", "", rule("the", 100000, 0)},
      {"w=a#b", "BPOS", 1.0, 0, "English", "", ""},
      {"w=QB_SENT_END", "BPOS", 1.0, 0, "English", "", ""},
      {"x=good", "BPOS", 1.0, 0, "English", "", ""},  // another window
      {"p=very/good", "BPOS", 1.0, 0, "English", "", rule("very _c{good}", 100000, 5)},
      {"n=good/price", "BPOS", 1.0, 0, "English", "", rule("_c{good} price", 100000, 5)},
      {"t=so/very/good", "BPOS", 1.0, 0, "English", "", rule("so _c{very} good", 100000, 5)},
      {"p=very/good", "EPOS", 1.0, 0, "English", "", ""},
      {"p=very/good", "MPOS", 1.0, 0, "English", "", ""},
      {"p=very/good", "BPOS", 0.4, 0, "English", "", ""},  // below the multi-word threshold
      {"t=very/good", "BPOS", 1.0, 0, "English", "", ""},  // too few words
      {"p=/good", "BPOS", 1.0, 0, "English", "", ""},
      {"p=very/good", "BPOS", 1.0, 0, "English", "good", ""},  // the marked word is taken: always
      {"n=good/price", "BPOS", 1.0, 0, "English", "good", rule("_c{good} price", 100000, 5)},
      {"n=good/price", "BPOS", 1.0, 1, "English", "good", ""},  // ... with the filter only
      {"t=so/good/x", "BPOS", 1.0, 1, "English", "good", ""},
      {"p=very/<good>", "BPOS", 1.0, 0, "English", "", rule("very _c{&lt;good&gt;}", 100000, 5)},
      {"p=\xe3\x81\x99\xe3\x81\x94\xe3\x81\x8f/\xe8\x89\xaf\xe3\x81\x84", "BPOS", 1.0, 0, "Japanese", "",
       rule("\xe3\x81\x99\xe3\x81\x94\xe3\x81\x8f_c{\xe8\x89\xaf\xe3\x81\x84}", 100000, 5)},
  };
  // Fresh tables for each case, because a call can add to the used words and letter patterns and
  // would then change the outcome of the next case.
  for (const auto& c : cases) {
    rule_settings s;
    s.st.filter = c.filter;
    s.st.language = c.language;
    if (*c.used) set_hash_string(s.used, c.used, 1);
    int32_t made = make_rule_from_crf_feature(c.attribute, c.label, c.weight, &s.st, 0.5, 0.5, s.used, s.patterns,
                                              s.text);
    // Return value and text have to agree: 1 comes with a line, 0 with an empty string, so a
    // caller may rely on either.
    EXPECT_EQ(made, c.expected.empty() ? 0 : 1) << c.attribute << " " << c.label;
    EXPECT_EQ(s.text->buf, c.expected) << c.attribute << " " << c.label;
  }
}

// "Good!" is lower-cased to "good!" for the used words, while the pattern keeps letters only and
// folds the double "o" into one "o+". The result is g+o+d+ plus the same with a capital G. No rule
// line comes back, because the word is now represented by its patterns, yet it still counts as
// taken.
TEST(SamRuleGenerator, LetterPatternsReplaceOneWordRules) {
  rule_settings s;
  s.st.letter_patterns = 1;
  EXPECT_EQ(make_rule_from_crf_feature("w=Good!", "BPOS", 1.0, &s.st, 0.5, 0.5, s.used, s.patterns, s.text), 0);
  EXPECT_STREQ(s.text->buf, "");
  ASSERT_EQ(s.patterns->count, 2u);
  EXPECT_STREQ(get_d_strings(nullptr, s.patterns, 0), "g+o+d+");
  EXPECT_STREQ(get_d_strings(nullptr, s.patterns, 1), "G+o+d+");
  EXPECT_NE(find_hash_string("good!", s.used), QB_ABSENT);
  // Another language keeps the one-word rule.
  s.st.language = "German";
  EXPECT_EQ(make_rule_from_crf_feature("w=gut", "BPOS", 1.0, &s.st, 0.5, 0.5, s.used, s.patterns, s.text), 1);
  // Still two: the German word went into the rule text and added no patterns.
  EXPECT_EQ(s.patterns->count, 2u);
}

// The definition file repeats its Positive section on purpose. The later one replaces the earlier,
// so "C" is written while "A" and "B" disappear; the Negative section between them stays. Text
// before the first section is ignored, and "&" is escaped on output.
TEST(SamRuleGenerator, FeatureRulesFromRuleDefinitionFiles) {
  capture_errors errors;
  generator_run r;
  set_feature_names_crf_config(r.c, "camera/battery,phone/lens");
  r.c->use_rule_files = 1;
  write_text(r.dir.file("f0.txt"), "first\n# note\n\nPositive:\nA\nB\nNegative:\nN1 & N2\nPositive:\nC\n");
  // Files belong to features by position: f0.txt goes to "camera/battery" and the missing file to
  // "phone/lens". That second feature therefore causes two warnings, first for its file and then
  // for its unknown product, and produces no text.
  set_rule_definition_files_sam_rule_generator(r.g, (r.dir.file("f0.txt") + "," + r.dir.file("none.txt")).c_str());
  load_resources_sam_rule_generator(r.g, r.c);
  // The definition rule "battery life" comes from the phrases this export collects, and the gap
  // array is filled here too, so feature writing depends on it.
  ASSERT_EQ(export_crf_training_sam_rule_generator(r.g, r.c, r.tags, r.gaps), 2u);
  d_strings* ids = new_d_strings(2);
  append_d_strings(ids, "Product0");
  append_d_strings(ids, "Product1");
  hash_string* products = new_hash_string(4, 0);
  // The numbers must match the positions in ids and out: "camera" maps to 0, whose internal name
  // is Product0 and whose text goes to out[0].
  set_hash_string(products, "camera", 0);
  set_hash_string(products, "Canon", 1);
  d_string* out[2] = {new_d_string(64), new_d_string(64)};
  errors.clear();
  testing::internal::CaptureStderr();
  write_features_sam_rule_generator(r.g, ids, products, 2, r.c, r.gaps, out);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(errors.log(), (std::vector<std::pair<uint32_t, std::string>>{
                              {ERR_WARNING, "Error loading rule definition file " + r.dir.file("none.txt") +
                                                ",assume empty"},
                              {ERR_WARNING, "Unknown product phone"}}));
  errors.clear();
  EXPECT_EQ(std::string(out[0]->buf),
            "<Feature parent=\"Product0\" weight=\"0\" displayName=\"battery\" name=\"Feature0\">\n<Definitions>\n"
            "<rule body=\"battery life\" weight=\"10000\" type=\"0\" state=\"1\"/>\n</Definitions>\n<Positive>\n"
            "<rule body=\"C\" weight=\"10000\" type=\"4\" state=\"1\"/>\n</Positive>\n<Negative>\n"
            "<rule body=\"N1 &amp; N2\" weight=\"10000\" type=\"4\" state=\"1\"/>\n</Negative>\n</Feature>\n");
  EXPECT_STREQ(out[1]->buf, "");
  free_d_string(out[0]);
  free_d_string(out[1]);
  free_d_strings(ids, 0);
  free_hash_string(products);
  EXPECT_TRUE(errors.empty());
}

// A shared word is what ties phrases together. Five phrases contain "battery" and form one
// cluster, leaving "screen" and "zoom" for Misc. In the first case "a1" is shared as well, but it
// contains a digit, so all three phrases end in Misc. Without phrases no feature is made, not even
// Misc.
TEST(SamRuleGenerator, DiscoversFeatureClusters) {
  capture_errors errors;
  generator_run r;
  load_resources_sam_rule_generator(r.g, r.c);
  struct {
    std::vector<const char*> phrases;
    std::vector<std::string> names;
    std::vector<int32_t> sizes;
  } cases[] = {
      // Words with a non-letter (ASCII) never link.
      {{"a1 red", "a1 blue", "green"}, {"Misc"}, {3}},
      {{"battery life", "screen", "battery charge", "long battery", "battery pack", "spare battery", "zoom"},
       {"Battery", "Misc"},
       {5, 2}},
      {{}, {}, {}},
  };
  for (const auto& c : cases) {
    d_strings* pooled = new_d_strings(8);
    for (const char* p : c.phrases) append_d_strings(pooled, p);
    d_strings* paths = new_d_strings(4);
    int_array* gaps = new_int_array(4);
    int_array* counts = new_int_array(4);
    d_strings_2d* phrases = new_array_2d(4);
    // The first feature number is 7, yet the results are read from index 0: the output arrays are
    // appended to, and the rows of phrases count the features made by this call.
    uint32_t n = discover_features_sam_rule_generator(r.g, pooled, pooled->count, 7, paths, gaps, counts, phrases);
    ASSERT_EQ(n, c.names.size());
    for (uint32_t k = 0; k < n; k++) {
      EXPECT_EQ(get_d_strings(nullptr, paths, k), c.names[k]);
      EXPECT_EQ(get_int_array(counts, k), c.sizes[k]);
    }
    if (n == 2) {
      std::vector<std::string> first;
      for (int32_t p = 0; p < c.sizes[0]; p++) first.push_back(get_d_strings_2d(phrases, 0, (uint32_t)p));
      // Sorted because the order inside a cluster depends on how its links were followed, and only
      // the membership matters here.
      std::sort(first.begin(), first.end());
      EXPECT_EQ(first, (std::vector<std::string>{"battery charge", "battery life", "battery pack", "long battery",
                                                 "spare battery"}));
    }
    free_d_strings(pooled, 0);
    free_d_strings(paths, 0);
    free_array(gaps);
    free_array(counts);
    free_d_strings_2d(phrases);
  }
  EXPECT_TRUE(errors.empty());
}

// Each case gives only the beginning of the training file. An empty expectation compares nothing,
// so for the empty corpus and the one with a NUL byte the check is that the export ends without
// writing to standard error. With nested brackets the inner annotation wins and the outer brackets
// remain as plain text.
TEST(SamRuleGenerator, BadCorporaGiveATrainingFile) {
  capture_errors errors;
  struct {
    std::string corpus;
    std::string expected;  // the training file's first lines
  } cases[] = {
      {"", ""},
      {"[]POS x\n", "x\tO\n"},
      {"[good POS\n", "[good\tO\nPOS\tO\n"},
      {"[[good]POS]NEG\n", "[\tO\ngood\tBPOS\n]NEG\tO\n"},
      {"[good]POS\r\n[bad]NEG\r\n", "good\tBPOS\n"},
      {"[a]POS[b]NEG\n", "a\tBPOS\nb\tBNEG\n"},
      {"[ good ]POS\n", "good\tBPOS\n"},
      {std::string("[go\0od]POS x\n", 13), ""},
      // Labels are literal: "(.*)" matches only itself, "a+" never "aaa".
      {"[x](.*)\n[y]POS\n", "x\tB(.*)\n"},
      {"[x]abc [z]aaa [w]a+\n", "[x]abc\tO\n[z]aaa\tO\nw\tBa+\n"},
  };
  for (const auto& c : cases) {
    generator_run r(c.corpus.c_str());
    // Written a second time because the constructor takes a C string, which ends at the first NUL.
    // Here the full std::string goes to disk, so the case with 13 bytes keeps the one in its
    // middle.
    write_text(r.dir.file("corpus.txt"), c.corpus);
    // Labels made of pattern characters, including a lone "[", which is also the character that
    // opens an annotation.
    set_feature_labels_crf_config(r.c, "(.*),[,a+");
    set_feature_names_crf_config(r.c, "camera/x,camera/y");
    load_resources_sam_rule_generator(r.g, r.c);
    testing::internal::CaptureStderr();
    export_crf_training_sam_rule_generator(r.g, r.c, r.tags, r.gaps);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    std::string training = read_text(r.dir.file("train.txt"));
    EXPECT_EQ(training.substr(0, c.expected.size()), c.expected) << c.corpus;
  }
  // A corpus that cannot be read, a training file that cannot be written.
  generator_run r;
  set_corpus_crf_config(r.c, r.dir.file("missing.txt").c_str());
  errors.clear();
  testing::internal::CaptureStderr();
  EXPECT_EQ(export_crf_training_sam_rule_generator(r.g, r.c, r.tags, r.gaps), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(errors.log(), (std::vector<std::pair<uint32_t, std::string>>{
                              {ERR_ERROR, "Error loading corpus file " + r.dir.file("missing.txt")}}));
  errors.clear();
  set_corpus_crf_config(r.c, r.dir.file("corpus.txt").c_str());
  // The directory does not exist, so the file cannot be created. The corpus is put back first,
  // since a missing corpus would end the export with the other message.
  set_train_file_crf_config(r.c, r.dir.file("no/such/train.txt").c_str());
  testing::internal::CaptureStderr();
  EXPECT_EQ(export_crf_training_sam_rule_generator(r.g, r.c, r.tags, r.gaps), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(errors.log(), (std::vector<std::pair<uint32_t, std::string>>{
                              {ERR_ERROR, "Error open file " + r.dir.file("no/such/train.txt") + " for writing"}}));
  errors.clear();
}

// Through the entry table: 2493 new, 2542 run (project type "SAM" only), 2541 free.
TEST(SamRuleGenerator, EntrySlots) {
  capture_errors errors;
  generator_run r;
  // The signatures are repeated by hand for each slot and have to match the declarations in the
  // header.
  auto make = slot_fn<sam_rule_generator* (*)(void)>(2493);
  auto generate = slot_fn<void (*)(sam_rule_generator*, const crf_config*, d_string*)>(2542);
  auto release = slot_fn<void (*)(sam_rule_generator*)>(2541);
  sam_rule_generator* g = make();
  ASSERT_NE(g, nullptr);
  // No training file can be written: the run reports and writes what it has, without training.
  set_train_file_crf_config(r.c, r.dir.file("no/train.txt").c_str());
  d_string* out = new_d_string(64);
  // Any project type other than exactly "SAM" must leave out untouched, which the empty buffer
  // shows.
  set_project_type_crf_config(r.c, "CRF");
  generate(g, r.c, out);
  EXPECT_STREQ(out->buf, "");
  set_project_type_crf_config(r.c, "SAM");
  errors.clear();
  testing::internal::CaptureStderr();
  generate(g, r.c, out);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // The log is searched instead of compared as a whole, since the rest of the run may add messages
  // of its own.
  bool said = false;
  for (const auto& e : errors.log())
    said = said || e == std::make_pair((uint32_t)ERR_ERROR, "Error open file " + r.dir.file("no/train.txt") + " for writing");
  EXPECT_TRUE(said);
  errors.clear();
  std::string text = out->buf;
  // 45 characters are the first two lines, 20 and 25 with their line feeds. Fixed entities,
  // products and the end tag are expected as well, so a failed export costs the learnt rules but
  // not the document.
  EXPECT_EQ(text.substr(0, 45), "<!DOCTYPE SAM_RULE>\n<SAM_RULE version=\"1.4\">\n");
  EXPECT_NE(text.find("name=\"OverallNegative\""), std::string::npos);
  EXPECT_NE(text.find("<Product weight=\"1\" displayName=\"Canon\" name=\"Product1\">"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 12), "</SAM_RULE>\n");
  // An empty corpus: nothing to train on, so neither a training run nor a model read.
  set_train_file_crf_config(r.c, r.dir.file("train.txt").c_str());
  write_text(r.dir.file("corpus.txt"), "");
  // The generator appends, so text from the failed run would otherwise satisfy the checks below.
  // The same generator is used again, which also covers reloading its resources.
  reset_d_string(out);
  testing::internal::CaptureStderr();
  generate(g, r.c, out);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_NE(std::string(out->buf).find("</Products>\n</SAM_RULE>\n"), std::string::npos);
  // Looks for the entity and not just for "BPOS", because phrase rules may still refer to that
  // name through _def{BPOS}.
  EXPECT_EQ(std::string(out->buf).find("name=\"BPOS\""), std::string::npos);
  // The message is evaluated only when the check fails, so errors[0] is not read from an empty
  // log.
  EXPECT_TRUE(errors.empty()) << errors[0].second;
  free_d_string(out);
  release(g);
}

// A cluster is named from the text the concepts match most often.
TEST(SamRuleGenerator, NamesClustersFromConcepts) {
  capture_errors errors;
  generator_run r;
  load_resources_sam_rule_generator(r.g, r.c);
  // Set after loading, which replaces the concepts of an earlier run. The generator takes
  // ownership and frees the set with itself.
  r.g->concept_set = concepts_test::term_set(r.dir, {"power"}, {"battery/life,0", "zoom,0"});
  d_strings* pooled = new_d_strings(8);
  for (const char* p : {"battery life", "battery charge", "long battery life", "battery pack", "battery light", "zoom"})
    append_d_strings(pooled, p);
  d_strings* paths = new_d_strings(4);
  int_array* gaps = new_int_array(4);
  int_array* counts = new_int_array(4);
  d_strings_2d* phrases = new_array_2d(4);
  ASSERT_EQ(discover_features_sam_rule_generator(r.g, pooled, pooled->count, 0, paths, gaps, counts, phrases), 2u);
  // All five clustered phrases contain "battery", but the concepts match "battery life", which
  // occurs in two of them. That matched text becomes the name, its words capitalised and joined,
  // instead of the plain "Battery" that the most frequent noun would give.
  EXPECT_STREQ(get_d_strings(nullptr, paths, 0), "BatteryLife");
  EXPECT_STREQ(get_d_strings(nullptr, paths, 1), "Misc");
  free_d_strings(pooled, 0);
  free_d_strings(paths, 0);
  free_array(gaps);
  free_array(counts);
  free_d_strings_2d(phrases);
}

// The universal tagger analyses pooled phrases when no H tagger is given.
TEST(SamRuleGenerator, UniversalTaggerAnalysesPhrases) {
  capture_errors errors;
  generator_run r;
  {
    // A bundle file: the H tagger over the Chinese lattice tokenizer.
    uhtagger* u = uhtagger_kit::kind0(uhtagger_kit::h_model(), uhtagger_kit::c_mdic_tokenizer());
    // The tagger is serialised to bytes and stored as a file because the config names taggers by
    // path. The object in memory can be freed right afterwards; the generator loads its own copy.
    std::vector<uint8_t> file = bytes_written([&](FILE* f) { write_file_uhtagger(f, u); });
    write_text(r.dir.file("u.tagger"), std::string(file.begin(), file.end()));
    free_uhtagger(u, 0);
  }
  set_uhtagger_crf_config(r.c, r.dir.file("u.tagger").c_str());
  load_resources_sam_rule_generator(r.g, r.c);
  ASSERT_NE(r.g->utagger, nullptr);
  d_strings* pooled = new_d_strings(8);
  for (const char* p : {"battery life", "battery charge", "long battery", "battery pack", "spare battery"})
    append_d_strings(pooled, p);
  d_strings* paths = new_d_strings(4);
  int_array* gaps = new_int_array(4);
  int_array* counts = new_int_array(4);
  d_strings_2d* phrases = new_array_2d(4);
  EXPECT_EQ(discover_features_sam_rule_generator(r.g, pooled, pooled->count, 0, paths, gaps, counts, phrases), 2u);
  // The bundle's words tie the five phrases through "battery".
  EXPECT_STREQ(get_d_strings(nullptr, paths, 0), "Feature");
  EXPECT_EQ(get_int_array(counts, 0), 5);
  EXPECT_STREQ(get_d_strings(nullptr, paths, 1), "Misc");
  // Misc is made even when every phrase found a cluster, so a caller can count on it being the
  // last feature.
  EXPECT_EQ(get_int_array(counts, 1), 0);
  free_d_strings(pooled, 0);
  free_d_strings(paths, 0);
  free_array(gaps);
  free_array(counts);
  free_d_strings_2d(phrases);
  EXPECT_TRUE(errors.empty());
}

// Compiled rules need the parse repository: the generator starts it when none
// runs and ends only the one it started.
TEST(SamRuleGenerator, ParseRepositoryOnlyEndedByItsStarter) {
  capture_errors errors;
  generator_run r;
  // An empty rule set is enough, since loading any rule file is what needs the repository.
  li* empty = new_li();
  ASSERT_EQ(save_li(r.dir.file("rules.li").c_str(), empty), 1);
  free_li(empty, 0);
  set_rule_file_crf_config(r.c, r.dir.file("rules.li").c_str());
  sam_rule_generator* g = nullptr;
  // (A rule compile earlier in the program may have left one running.)
  if (!get_parse_repository()) {
    // A separate generator, so that it can be freed in the middle of the test and the repository
    // looked at straight afterwards. The one inside r lives until the end and loads nothing here.
    g = new_sam_rule_generator();
    load_resources_sam_rule_generator(g, r.c);
    ASSERT_NE(g->rules, nullptr);
    EXPECT_NE(get_parse_repository(), nullptr);
    free_sam_rule_generator(g);
    EXPECT_EQ(get_parse_repository(), nullptr);
  }
  // Started by someone else: left running.
  init_parse_repository();
  g = new_sam_rule_generator();
  load_resources_sam_rule_generator(g, r.c);
  // The flag remains 0 because a repository was already running, and it is this flag that decides
  // whether freeing the generator ends it. The test started this one and so releases it itself.
  EXPECT_EQ(g->started_parse_repository, 0u);
  free_sam_rule_generator(g);
  EXPECT_NE(get_parse_repository(), nullptr);
  release_parse_repository();
  EXPECT_TRUE(errors.empty());
}

// With the part-of-speech flag and a tagger, a tagged word's canonical form
// followed by "@" replaces the plain body.
TEST(SamRuleGenerator, PartOfSpeechRulesUseCanonicalForms) {
  capture_errors errors;
  scratch_dir dir;
  htagger* t = htagger_test::older_model(dir);
  ASSERT_NE(t, nullptr);
  // Results and workspace are created once and lent to every case. rule_settings does not free
  // them, so they are released at the end, before the tagger the results were made for.
  htagger_results* results = new_htagger_results(t);
  htagger_workspace* workspace = new_htagger_workspace();
  struct {
    const char* attribute;
    const char* label;
    std::string expected;
  } cases[] = {
      {"w=dog", "BPOS", "\n" + rule("dog@", 100000, 1)},
      {"w=barks", "BPOS", ""},  // a stop word beginning a phrase
      {"w=barks", "EPOS", "\n" + rule("barks@", 100000, 1)},
      {"w=caf\xe9", "BPOS", ""},  // tagged, but not made of ASCII letters
      {"p=big/dog", "BPOS", "\n" + rule("big _c{dog@}", 100000, 5)},
      {"n=dog/barks", "BPOS", "\n" + rule("_c{dog@} barks", 100000, 5)},
  };
  for (const auto& c : cases) {
    rule_settings s;
    // "barks" is refused as the first word of a phrase but accepted for EPOS, so the stop word
    // rule holds for canonical forms too.
    set_hash_string(s.stop, "barks", 1);
    s.st.tagger = t;
    s.st.results = results;
    s.st.workspace = workspace;
    // The tagger alone changes nothing; this flag has to be set with it. A one-word rule then has
    // type 1 instead of 0. In a window only the marked word gets its canonical form and "@", as in
    // "big _c{dog@}", and the type stays 5.
    s.st.part_of_speech = 1;
    make_rule_from_crf_feature(c.attribute, c.label, 1.0, &s.st, 0.5, 0.5, s.used, s.patterns, s.text);
    // The leading line feed is part of the generated text in this mode, and it is missing when no
    // rule is made.
    EXPECT_EQ(s.text->buf, c.expected) << c.attribute;
  }
  free_htagger_results(results, 0);
  free_htagger_workspace(workspace, 0);
  free_htagger(t, 0);
}
