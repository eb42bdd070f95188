// Sentiment model objects: creation and release through the entry table,
// model files and embedded forms, builds, analyses of every kind, file lists,
// labelled-set evaluation and several threads sharing one model.
#include "sentiment/sam_o/sam_o.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "counting_hooks.h"
#include "entry_fixture.h"
#include "memory/mem/mem.h"
#include "rules/rule_sets/li_context.h"
#include "rules/rule_sets/li_match_state.h"
#include "sentiment/doc_set/sam_doc_set.h"
#include "sentiment/options/sam_options.h"
#include "sentiment/results/sam_result.h"
#include "sentiment/rule_scoring/rule_scoring.h"
#include "sentiment/sam_hybrid/sam_hybrid.h"
#include "sentiment/sam_o/sam_o_test_util.h"
#include "sentiment/sam_rule/sam_rule.h"
#include "sentiment/sam_stat/samstat.h"
#include "sentiment/xml/sam_xml.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"
#include "threads.h"

using sam_o_test::models;

namespace {

// The kind expected after a build given neither a project nor a configuration. It is none of the
// four SAM_KIND values, so save and write treat such an object as one of unknown kind.
constexpr uint32_t A = QB_ABSENT;

using sam_o_test::shared;

// Owns one sentiment object for a scope. Copying is deleted because two holders would release the
// same pointer twice. Locals are destroyed in reverse order, so a linked hybrid must be declared
// after the objects whose models it borrows; it then goes first.
struct object {
  sam_o* o;
  explicit object(sam_o* p) : o(p) {}
  // Passes the object's own owner word, so the owner check in release cannot stop it even after a
  // test has changed that word. A null pointer is passed on with owner 0, for which release does
  // nothing. An object whose count is 2 or more would only be lowered here, not freed.
  ~object() { release_sam_o(o, o ? o->owner : 0); }
  object(const object&) = delete;
  object& operator=(const object&) = delete;
};

// Options for one analysis. Tests make a new holder for each call because analyze_sam_o writes a
// corrected threshold back into the options: a given 0 or 1 reads 0.5 afterwards and would carry
// over into a later call.
struct options_holder {
  sam_options* o = new_sam_options();
  options_holder(float threshold = 0.5f, float w = 0.5f) {
    o->threshold = threshold;
    o->rule_contribution = w;
    // Set explicitly because new_sam_options leaves this ratio at 0; EvaluatesALabelledSet puts it
    // back to 0 to match what the evaluation uses.
    o->pos_to_neg_ratio = 1.0f;
  }
  ~options_holder() { free_sam_options(o); }
};

// Everything an analysis leaves in a result, as text.
std::string describe(const sam_result* r) {
  char buf[128];
  // The %a format prints a float's exact value in hexadecimal, so two equal descriptions mean
  // equal numbers, not merely numbers that round to the same decimals. The tests rely on this to
  // compare saved, loaded and threaded analyses as plain strings.
  snprintf(buf, sizeof buf, "P=%a C=%a pol=%u h=%u products=%u\n", r->probability, r->confidence, r->polarity,
           r->highlight_count, r->product_count);
  std::string s = buf;
  for (uint32_t i = 0; i < r->highlight_count; i++) {
    uint32_t start, end, type;
    float weight, pos, neg;
    const char* text = nullptr;
    // The getter takes a result that is not const, hence the cast; describe itself changes nothing
    // in r.
    get_highlight_sam_result((sam_result*)r, i, &start, &end, &weight, &pos, &neg, &type, &text);
    snprintf(buf, sizeof buf, " [%u,%u] %a %a %a %u\n", start, end, weight, pos, neg, type);
    s += buf;
  }
  for (uint32_t i = 0; i < r->product_count; i++) {
    const sam_product_result* p = (const sam_product_result*)get_ptr_array(r->products, i);
    // An index below product_count may hold no entry, so a null one is skipped. The count printed
    // in the first line still includes it, which keeps such a result distinct from one with fewer
    // products.
    if (!p) continue;
    snprintf(buf, sizeof buf, " product %s %a %u\n", p->name->buf, p->probability, p->polarity);
    s += buf;
  }
  // Text report and match info are added by their stored length and not up to a zero byte. A
  // result without one of them adds nothing, so a missing text and an empty one look alike here.
  s += r->text_report ? std::string(r->text_report->buf, r->text_report->len) : "";
  s += r->match_info ? std::string(r->match_info->buf, r->match_info->len) : "";
  return s;
}

// The inputs shared by the analysis tests. The list is built once, on first use, which the
// language makes safe between threads, and is then only read. Tests refer to entries by index, and
// the threaded test uses the first four of the five, so a change of order or length affects them.
const std::vector<std::string>& texts() {
  static const std::vector<std::string> t = {
      "the phone is good and great x",   "bad awful terrible screen poor",
      "the auto is smooth but rusty",     "nothing but the price x okay",
      "good bad good sad love hate fine",
  };
  return t;
}

// Each text analysed by object into a fresh result.
std::vector<std::string> analyses(sam_o* o, float w = 0.5f) {
  // Result i belongs to texts()[i]. A failed EXPECT here marks the calling test as failed but goes
  // on, so the returned list has one entry per text in either case and indexes still line up.
  std::vector<std::string> out;
  for (const std::string& t : texts()) {
    options_holder opt(0.5f, w);
    sam_result* r = new_sam_result();
    EXPECT_EQ(analyze_sam_o(o, r, nullptr, t.c_str(), opt.o), 0);
    out.push_back(describe(r));
    free_sam_result(r);
  }
  return out;
}

// The embedded form write_sam_o gives; empty when it refuses.
std::vector<uint8_t> stream_bytes_of(sam_o* o) {
  FILE* f = tmpfile();
  std::vector<uint8_t> b;
  // The stream is read back only after a write that returned 0, so a refusal gives an empty vector
  // whatever the writer had already put in the file. Callers test for empty before they look at
  // the first word.
  if (write_sam_o(o, f) == 0) b = stream_contents(f);
  close_file_cookies(f);
  return b;
}

// The kind word to expect in a stored form. A linked hybrid is written as a plain hybrid, because
// whoever reads the form back gets both parts as its own; the other kinds are written unchanged.
uint32_t written_kind_of(uint32_t kind) { return kind == SAM_KIND_LINKED_HYBRID ? SAM_KIND_HYBRID : kind; }

// Names in a directory without the two dot entries; a directory that cannot be opened gives an
// empty list. The names come in the order readdir gives them, which is not sorted, so callers
// compare the count, or the list itself only when one name is expected.
std::vector<std::string> dir_entries(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) out.push_back(e->d_name);
    closedir(d);
  }
  return out;
}

}  // namespace

// ---- creation, queries and release, as a host reaches them

TEST(SamObject, ConstructorsQueriesAndLinksThroughTheEntryTable) {
  capture_errors errors;
  // Calls go through numbered entries as a host would make them. The number picks the function and
  // the template argument states its signature, so the two must be changed together.
  auto make = [](uint32_t n) { return slot_fn<sam_o* (*)()>(n)(); };
  auto has_model = slot_fn<int32_t (*)(sam_o*)>(2546);
  auto is_stat = slot_fn<int32_t (*)(sam_o*)>(2545);
  auto link = slot_fn<sam_o* (*)(sam_o*, sam_o*)>(2585);
  auto release = slot_fn<void (*)(sam_o*, uint32_t)>(2557);

  // What each constructor should give. An empty model record counts as a model, so three of the
  // rows expect 1 there, and the statistical answer follows from the kind alone: the new hybrid
  // gives 1 although it holds no statistical part yet.
  struct row {
    uint32_t slot, kind;
    int32_t has_model, statistical;
  } rows[] = {
      {2487, SAM_KIND_HYBRID, 1, 1},
      {2489, SAM_KIND_STATISTICAL, 1, 1},
      {2488, SAM_KIND_RULE_BASED, 1, 0},
      {2486, 0, 0, 0},
  };
  for (const row& r : rows) {
    sam_o* o = make(r.slot);
    ASSERT_NE(o, nullptr) << r.slot;
    EXPECT_EQ(o->kind, r.kind) << r.slot;
    EXPECT_EQ(o->ref_count, 0u);
    EXPECT_EQ(o->owner, 0u);
    EXPECT_EQ(has_model(o), r.has_model) << r.slot;
    EXPECT_EQ(is_stat(o), r.statistical) << r.slot;
    EXPECT_EQ(o->analyze != nullptr, r.slot != 2486) << r.slot;
    release(o, 0);
  }

  // A blank object: every byte zero, every dispatcher does nothing.
  sam_o* blank = make(2486);
  const std::vector<uint8_t> zero(sizeof(sam_o), 0);
  // Compares the whole record, including the four padding bytes between kind (offset 8, four bytes
  // long) and model (offset 16). The constructor must therefore clear the memory and not only
  // assign the fields.
  EXPECT_EQ(memcmp(blank, zero.data(), sizeof(sam_o)), 0);
  scratch_dir dir;
  std::string path = dir.file("m.sam");
  options_holder opt;
  sam_result* r = new_sam_result();
  sam_result_list* list = new_sam_result_list();
  FILE* f = tmpfile();
  const char* names[] = {path.c_str()};
  // From here each dispatcher is called on an object whose slots are all null. Each must test its
  // slot before calling through it and return 1; without that test the call would jump to address
  // zero.
  EXPECT_EQ(slot_fn<int32_t (*)(sam_o*, const char*)>(2548)(blank, path.c_str()), 1);
  EXPECT_EQ(slot_fn<int32_t (*)(sam_o*, const char*)>(2549)(blank, path.c_str()), 1);
  EXPECT_EQ(slot_fn<int32_t (*)(sam_o*, FILE*)>(2550)(blank, f), 1);
  EXPECT_EQ(slot_fn<int32_t (*)(sam_o*, FILE*)>(2551)(blank, f), 1);
  EXPECT_EQ(slot_fn<int32_t (*)(sam_o*, FILE*, const char*, const char*)>(2552)(blank, f, nullptr, nullptr), 1);
  EXPECT_EQ(slot_fn<int32_t (*)(sam_o*, const char*)>(2547)(blank, "word"), 1);
  EXPECT_EQ(slot_fn<int32_t (*)(sam_o*, const char*, const char*)>(2553)(blank, nullptr, nullptr), 1);
  EXPECT_EQ(slot_fn<int32_t (*)(sam_o*, sam_result*, sam_summary*, const char*, sam_options*)>(2554)(
                blank, r, nullptr, "good", opt.o),
            1);
  EXPECT_EQ((slot_fn<int32_t (*)(sam_o*, sam_result*, sam_summary*, const char*, sam_options*, sam_settings*,
                                 sam_workspace*, li_context*, li_match_state*)>(2555)(
                blank, r, nullptr, "good", opt.o, nullptr, nullptr, nullptr, nullptr)),
            1);
  EXPECT_EQ((slot_fn<int32_t (*)(sam_o*, sam_result_list*, sam_summary*, const char* const*, uint32_t,
                                 sam_options*)>(2556)(blank, list, nullptr, names, 1, opt.o)),
            1);
  // Returning 1 is not enough: the checks here show that the calls stored nothing in the object,
  // the result or the list, and that the save made no file at the path.
  EXPECT_EQ(memcmp(blank, zero.data(), sizeof(sam_o)), 0);
  EXPECT_EQ(r->polarity, 0u);
  EXPECT_EQ(list->count, 0u);
  EXPECT_EQ(access(path.c_str(), F_OK), -1);
  close_file_cookies(f);
  free_sam_result(r);
  free_sam_result_list(list);
  release(blank, 0);  // freed like any other object

  // Only a rule-based object then a statistical one make a linked hybrid.
  sam_o* rule = make(2488);
  sam_o* stat = make(2489);
  sam_o* hybrid = make(2487);
  sam_o* linked = link(rule, stat);
  ASSERT_NE(linked, nullptr);
  EXPECT_EQ(linked->kind, SAM_KIND_LINKED_HYBRID);
  EXPECT_EQ(is_stat(linked), 0);
  EXPECT_EQ(has_model(linked), 1);
  const sam_hybrid* l = (const sam_hybrid*)linked->model;
  // The link stores the very pointers of the two source objects, not copies. Those objects must
  // therefore outlive the link, and neither may load, build or read a new model while the link is
  // in use.
  EXPECT_EQ((void*)l->rule_based, rule->model);
  EXPECT_EQ((void*)l->statistical, stat->model);
  // The order of the arguments matters: the same two objects given the other way round are
  // refused. A hybrid is refused as well, even in the place of the rule-based object, since
  // link_sam_o goes by the object's kind and not by the parts it holds.
  EXPECT_EQ(link(stat, rule), nullptr);
  EXPECT_EQ(link(rule, rule), nullptr);
  EXPECT_EQ(link(hybrid, stat), nullptr);
  EXPECT_EQ(link(rule, nullptr), nullptr);
  // The link goes first; the two models stay with their objects until theirs.
  release(linked, 0);
  // Releasing the link must leave the borrowed models alone. The pointer check shows the object
  // was not altered, and the two releases below would free the models a second time if the link
  // had already done so.
  EXPECT_NE(rule->model, nullptr);
  release(rule, 0);
  release(stat, 0);
  release(hybrid, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(SamObject, ReleaseChecksTheOwnerAndTheCount) {
  sam_o* o = new_rule_sam_o();
  ASSERT_NE(o, nullptr);
  o->owner = 7;
  void* model = o->model;
  // Key 3 does not match owner 7, so nothing may happen: the model and kind are read again to show
  // that the object is still whole.
  release_sam_o(o, 3);
  EXPECT_EQ(o->model, model);
  EXPECT_EQ(o->kind, SAM_KIND_RULE_BASED);
  // Two is the lowest count that survives a release: it becomes 1 and the model stays. The next
  // release finds 1, which is below 2, and frees the object instead of lowering the count to 0.
  // Counts 0 and 1 therefore both mean a last holder.
  o->ref_count = 2;
  release_sam_o(o, 7);
  EXPECT_EQ(o->ref_count, 1u);
  EXPECT_EQ(o->model, model);
  // Count 1, right key: the object and its model go (the leak checker sees the rest).
  release_sam_o(o, 7);
}

// ---- model files and embedded forms

TEST(SamObjectFiles, EachKindSavesAndLoadsToTheSameAnalyses) {
  capture_errors errors;
  const auto& m = shared();
  scratch_dir dir;
  // Each row names a maker as a pointer to a member function, so one loop body serves all three
  // kinds. The object a maker returns belongs to the caller, which is why it goes straight into a
  // holder.
  struct kind_case {
    const char* name;
    sam_o* (sam_o_test::saved_models::*make)() const;
    uint32_t kind;
  } cases[] = {
      {"rule", &sam_o_test::saved_models::rule, SAM_KIND_RULE_BASED},
      {"stat", &sam_o_test::saved_models::stat, SAM_KIND_STATISTICAL},
      {"hybrid", &sam_o_test::saved_models::hybrid, SAM_KIND_HYBRID},
  };
  for (const kind_case& c : cases) {
    object built((m.*c.make)());
    ASSERT_EQ(has_model_sam_o(built.o), 1) << c.name;
    std::string path = dir.file(std::string(c.name) + ".sam");
    EXPECT_EQ(slot_fn<int32_t (*)(sam_o*, const char*)>(2549)(built.o, path.c_str()), 0) << c.name;
    // The file starts with three little-endian words, 12 bytes: the tag, version 1 and the kind.
    // The model's own stored form follows and is not checked here but by loading it.
    std::vector<uint8_t> bytes = le_words({SAM_FILE_TAG, 1, c.kind});
    std::string head = file_text(path).substr(0, 12);
    EXPECT_EQ(head, std::string(bytes.begin(), bytes.end())) << c.name;

    // The target starts as a statistical object, so loading the rule or hybrid file has to change
    // the kind as well as the model, and the empty model it held has to be released on success.
    object loaded(new_stat_sam_o());
    EXPECT_EQ(slot_fn<int32_t (*)(sam_o*, const char*)>(2548)(loaded.o, path.c_str()), 0) << c.name;
    EXPECT_EQ(loaded.o->kind, c.kind);
    EXPECT_EQ(analyses(loaded.o), analyses(built.o)) << c.name;
    // Saved again, the same bytes.
    EXPECT_EQ(sam_o_test::saved_bytes(loaded.o, dir.file("again.sam")), file_text(path)) << c.name;
  }
  // Nothing but the saved files: each temporary file was renamed or removed.
  EXPECT_EQ(dir_entries(dir.path).size(), 4u);
  // The streamed text is evaluated only when the check fails, that is when at least one report
  // exists, so reading errors[0] is valid there.
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

TEST(SamObjectFiles, ALinkedHybridSavesAsAHybridThatOwnsBothModels) {
  capture_errors errors;
  const auto& m = shared();
  scratch_dir dir;
  std::string path = dir.file("linked.sam");
  std::vector<std::string> expected;
  {
    object rule(m.rule()), stat(m.stat());
    // Declared after both parts so that it is released before them. All three are gone at the end
    // of this block, so what is loaded below cannot lean on their models.
    object linked(link_sam_o(rule.o, stat.o));
    expected = analyses(linked.o);
    ASSERT_EQ(save_sam_o(linked.o, path.c_str()), 0);
  }
  // Twenty bytes, five words: the file tag, version 1 and the hybrid kind, then the tag and the 1
  // that begin the hybrid's own stored form. The linked kind must not appear, since load refuses
  // it as unknown.
  std::vector<uint8_t> head = le_words({SAM_FILE_TAG, 1, SAM_KIND_HYBRID, SAM_HYBRID_TAG, 1});
  EXPECT_EQ(file_text(path).substr(0, 20), std::string(head.begin(), head.end()));
  object loaded(new_rule_sam_o());
  ASSERT_EQ(load_sam_o(loaded.o, path.c_str()), 0);
  EXPECT_EQ(loaded.o->kind, SAM_KIND_HYBRID);
  // This answer changes across a save and a load: the linked object counted as not statistical,
  // whereas the hybrid read back from its file does.
  EXPECT_EQ(is_statistical_sam_o(loaded.o), 1);
  EXPECT_EQ(analyses(loaded.o), expected);
  EXPECT_TRUE(errors.empty());
}

TEST(SamObjectFiles, BadFilesLeaveTheObjectAsItWas) {
  const auto& m = shared();
  scratch_dir dir;
  object source(m.rule());
  std::string good = sam_o_test::saved_bytes(source.o, dir.file("good.sam"));
  ASSERT_GT(good.size(), 12u);
  std::string body = good.substr(8);  // kind word and model
  // Turns words into the little-endian bytes of a file header. The cases join them to body, which
  // starts at the kind word; body.substr(4) drops that word too, so a case can put its own kind
  // before an otherwise good model.
  auto words = [](std::initializer_list<uint32_t> w) {
    std::vector<uint8_t> b = le_words(w);
    return std::string(b.begin(), b.end());
  };
  const std::string path = dir.file("bad.sam");
  // Every refusal is said, and the last report names the file: a host that
  // loads a model it cannot use learns which file and why.
  struct bad_case {
    const char* name;
    std::string bytes;
    int32_t result;
    std::string first;  // the first report; empty: none at all
    std::string last;   // the last report, when it differs from the first
  } cases[] = {
      {"old tag, no version", words({SAM_FILE_OLD_TAG}) + body, 0, "", ""},
      {"version 2", words({SAM_FILE_TAG, 2}) + body, 1, "Unknown version of sam object", ""},
      {"other tag", words({12345, 1}) + body, 1, path + " is not a sentiment model (first word 12345)", ""},
      {"empty", "", 1, path + " is not a sentiment model: it is empty or ends early (truncated)", ""},
      {"tag cut off", "\x93\xd7", 1, path + " is not a sentiment model: it is empty or ends early (truncated)", ""},
      {"unknown kind", words({SAM_FILE_TAG, 1, 42}) + body.substr(4), 1,
       "Sentiment model " + path + " holds an unknown kind of model (42)", ""},
      {"linked kind as written", words({SAM_FILE_TAG, 1, SAM_KIND_LINKED_HYBRID}) + body.substr(4), 1,
       "Sentiment model " + path + " holds an unknown kind of model (8236784)", ""},
      {"kind cut off", words({SAM_FILE_TAG, 1}) + "\x01", 1,
       "Sentiment model " + path + " ends early: the file is truncated", ""},
      {"body cut off", words({SAM_FILE_TAG, 1}) + body.substr(0, body.size() / 2), 1, "*",
       "Sentiment model " + path + " ends early: the file is truncated"},
      {"hybrid kind, rule body", words({SAM_FILE_TAG, 1, SAM_KIND_HYBRID}) + body.substr(4), 1,
       "Incorrect file type", "Sentiment model " + path + " cannot be read: it is truncated (ends early) or corrupt"},
  };
  for (const bad_case& c : cases) {
    capture_errors errors;
    object o(new_stat_sam_o());
    // Load must build the new model completely before it replaces the old one. After a refusal the
    // object must still hold this same pointer, not an equal model made anew.
    void* model = o.o->model;
    dir.write("bad.sam", c.bytes);
    EXPECT_EQ(load_sam_o(o.o, path.c_str()), c.result) << c.name;
    if (c.result == 0) {
      EXPECT_EQ(o.o->kind, SAM_KIND_RULE_BASED) << c.name;
      EXPECT_EQ(analyses(o.o), analyses(source.o)) << c.name;
    } else {
      EXPECT_EQ(o.o->kind, SAM_KIND_STATISTICAL) << c.name;
      EXPECT_EQ(o.o->model, model) << c.name;
    }
    if (c.first.empty()) {
      EXPECT_TRUE(errors.empty()) << c.name << ": " << errors[0].second;
      continue;
    }
    ASSERT_FALSE(errors.empty()) << c.name;
    // A star stands for a first report whose wording is the model reader's own and is not fixed
    // here. The last report, which load adds to name the file, is still compared.
    if (c.first != "*") {
      EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>{0, c.first})) << c.name;
    }
    // A case with no separate last text expects its first report to be the final one too, so an
    // extra report with other words would fail the check.
    const std::string& last = c.last.empty() ? c.first : c.last;
    EXPECT_EQ(errors[errors.size() - 1], (std::pair<uint32_t, std::string>{0, last})) << c.name;
  }
  // Whole files cut at many lengths: each refusal names the file and its truncation.
  for (size_t cut = 0; cut < good.size(); cut += 1 + good.size() / 97) {
    capture_errors errors;
    object o(new_stat_sam_o());
    dir.write("bad.sam", good.substr(0, cut));
    EXPECT_EQ(load_sam_o(o.o, path.c_str()), 1) << cut;
    ASSERT_FALSE(errors.empty()) << cut;
    EXPECT_NE(errors[errors.size() - 1].second.find(path), std::string::npos) << cut << ": " << errors[errors.size() - 1].second;
    // The reports for an empty file, for one that stops short and for a body its reader rejects
    // are worded differently; this word is common to them, so one check covers each place the cut
    // can fall.
    EXPECT_NE(errors[errors.size() - 1].second.find("truncated"), std::string::npos) << cut << ": " << errors[errors.size() - 1].second;
  }
  capture_errors errors;
  object o(new_stat_sam_o());
  EXPECT_EQ(load_sam_o(o.o, nullptr), 1);
  EXPECT_EQ(load_sam_o(o.o, dir.file("missing.sam").c_str()), 1);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>{0, "No path given for the sentiment model"}));
  EXPECT_EQ(errors[1], (std::pair<uint32_t, std::string>{0, "Unable to open " + dir.file("missing.sam")}));
}

// Empty text and text that is not UTF-8 have no sentiment: each analysing
// operation refuses them with a warning and leaves the result as it was.
TEST(SamObjectAnalysis, EmptyAndInvalidTextsAreRefused) {
  const auto& m = shared();
  object stat(m.stat()), rule(m.rule());
  // The byte in a warning is the offset where the first invalid sequence starts. In "good
  // \xed\xa0\x80 phone" five valid bytes come first, so it is 5; without the space after "good" it
  // is 4. The sequence ED A0 80 would encode a surrogate and C0 AF a slash in two bytes, both of
  // which UTF-8 forbids.
  const struct {
    const char* name;
    const char* text;
    std::string warning;
  } cases[] = {
      {"empty", "", "Nothing to analyze: the text is empty"},
      {"null", nullptr, "Nothing to analyze: the text is empty"},
      {"bad bytes", "\xff\xfe\xc3\x28", "Nothing analyzed: the text is not valid UTF-8 (byte 0)"},
      {"surrogate", "good \xed\xa0\x80 phone", "Nothing analyzed: the text is not valid UTF-8 (byte 5)"},
      {"overlong slash", "good\xc0\xafphone", "Nothing analyzed: the text is not valid UTF-8 (byte 4)"},
  };
  sam_settings* settings = new_sam_settings();
  sam_workspace* workspace = new_sam_workspace();
  // One object of each basic kind, because the refusal must come before any work that depends on
  // the kind.
  for (sam_o* o : {stat.o, rule.o}) {
    for (const auto& c : cases) {
      capture_errors errors;
      options_holder opt;
      sam_result* r = new_sam_result();
      const std::string before = describe(r);
      EXPECT_EQ(analyze_sam_o(o, r, nullptr, c.text, opt.o), 1) << c.name;
      EXPECT_EQ(analyze_with_work_sam_o(o, r, nullptr, c.text, opt.o, settings, workspace, nullptr, nullptr), 1)
          << c.name;
      EXPECT_EQ(describe(r), before) << c.name;
      // One warning from each of the two analysing calls, with code 1, where the failures of load
      // use code 0. Equal warnings show that both operations apply the same test.
      ASSERT_EQ(errors.size(), 2u) << c.name;
      EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>{1, c.warning})) << c.name;
      EXPECT_EQ(errors[1], errors[0]) << c.name;
      free_sam_result(r);
    }
  }
  // A file of such text is named and gets no result.
  scratch_dir dir;
  std::string bad = dir.write("bad.txt", "good \xed\xa0\x80 phone");
  std::string fine = dir.write("fine.txt", "good phone");
  const char* names[] = {bad.c_str(), fine.c_str()};
  capture_errors errors;
  options_holder opt;
  sam_result_list* results = new_sam_result_list();
  // The list operation succeeds as a whole although one file is refused. That file keeps its place
  // as an empty entry, so result i still belongs to names[i] and callers must check each entry for
  // null.
  EXPECT_EQ(analyze_files_sam_o(stat.o, results, nullptr, names, 2, opt.o), 0);
  EXPECT_EQ(get_sam_result_list(results, 0), nullptr);
  EXPECT_NE(get_sam_result_list(results, 1), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>{1, "Nothing analyzed: " + bad + " is not valid UTF-8 (byte 5)"}));
  free_sam_result_list(results);
  free_sam_settings(settings);
  free_sam_workspace(workspace, 0);
}

TEST(SamObjectFiles, ASaveThatFailsKeepsTheExistingFile) {
  capture_errors errors;
  const auto& m = shared();
  scratch_dir dir;
  object stat(m.stat());
  // A statistical model as its older form reads: without a cutoff table.
  object old(m.stat());
  sam_stat* model = (sam_stat*)old.o->model;
  // The pointer is cleared after the table is freed, because the release of the whole model would
  // otherwise free it again. Without this table the writer refuses the model, and it does so when
  // the save has already begun.
  free_array(model->cutoffs);
  model->cutoffs = nullptr;

  std::string path = dir.write("existing.sam", "keep me");
  errors.clear();
  EXPECT_EQ(save_sam_o(old.o, path.c_str()), 1);
  EXPECT_EQ(file_text(path), "keep me");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "Error: You are using an obselete verion of SAM object!");

  // A hybrid with that statistical part fails the same way.
  object hybrid(new_hybrid_sam_o());
  sam_hybrid* h = (sam_hybrid*)hybrid.o->model;
  // Moves the damaged model from one object to the other. The source pointer is cleared two lines
  // below so that just the hybrid frees it. An empty rule-based part is supplied as well, so that
  // the refusal comes from the statistical part and not from a missing one.
  h->statistical = (sam_stat*)old.o->model;
  h->rule_based = new_sam_rule();
  old.o->model = nullptr;
  EXPECT_EQ(save_sam_o(hybrid.o, path.c_str()), 1);
  EXPECT_EQ(file_text(path), "keep me");

  // No model, an empty hybrid, no path, a directory that does not exist.
  object empty(new_hybrid_sam_o());
  EXPECT_EQ(save_sam_o(empty.o, path.c_str()), 1);
  object none(new_stat_sam_o());
  free_sam_stat((sam_stat*)none.o->model, 0);
  none.o->model = nullptr;
  EXPECT_EQ(save_sam_o(none.o, path.c_str()), 1);
  EXPECT_EQ(save_sam_o(stat.o, nullptr), 1);
  EXPECT_EQ(save_sam_o(stat.o, dir.file("no/such/m.sam").c_str()), 1);
  EXPECT_EQ(file_text(path), "keep me");
  // One name left means that each failed save removed its temporary file. Comparing against an
  // ordered list is sound here only because a single entry is expected.
  EXPECT_EQ(dir_entries(dir.path), (std::vector<std::string>{"existing.sam"}));
  // An object whose build found nothing to build writes the header words alone.
  object absent(new_rule_sam_o());
  // This save has to come last: unlike the earlier ones it succeeds and replaces the file that
  // held "keep me". The object has neither a known kind nor a model, and the file becomes just the
  // two header words, 8 bytes.
  EXPECT_EQ(build_sam_o(absent.o, nullptr, nullptr), 1);
  EXPECT_EQ(save_sam_o(absent.o, path.c_str()), 0);
  std::vector<uint8_t> header = le_words({SAM_FILE_TAG, 1});
  EXPECT_EQ(file_text(path), std::string(header.begin(), header.end()));
}

TEST(SamObjectFiles, EmbeddedFormsRoundTrip) {
  capture_errors errors;
  const auto& m = shared();
  for (sam_o* (sam_o_test::saved_models::*make)() const :
       {&sam_o_test::saved_models::rule, &sam_o_test::saved_models::stat, &sam_o_test::saved_models::hybrid}) {
    object o((m.*make)());
    std::vector<uint8_t> first = stream_bytes_of(o.o);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(le_word_at(first, 0), written_kind_of(o.o->kind));
    FILE* f = stream_with(first);
    object again(new_rule_sam_o());
    ASSERT_EQ(slot_fn<int32_t (*)(sam_o*, FILE*)>(2550)(again.o, f), 0);
    close_file_cookies(f);
    // Compares bytes and not analyses: writing the object that was read back must give the same
    // stream, so nothing may be lost or reordered on the way through memory.
    EXPECT_EQ(stream_bytes_of(again.o), first);
  }
  object absent(new_rule_sam_o());
  build_sam(absent.o, nullptr, nullptr);
  FILE* f = tmpfile();
  // The embedded form differs from a file save here: for an object of unknown kind save_sam_o
  // writes its header words and returns 0, whereas write_sam_o returns 1 and leaves the stream
  // empty.
  EXPECT_EQ(write_sam_o(absent.o, f), 1);
  EXPECT_TRUE(stream_contents(f).empty());
  std::vector<uint8_t> unknown = le_words({42, 0});
  close_file_cookies(f);
  f = stream_with(unknown);
  object o(new_stat_sam_o());
  void* model = o.o->model;
  EXPECT_EQ(read_sam_o(o.o, f), 1);
  EXPECT_EQ(o.o->model, model);
  close_file_cookies(f);
  // A stream cut inside the kind word ends early.
  std::vector<uint8_t> cut = {1, 2};
  f = stream_with(cut);
  EXPECT_EQ(read_sam_o(o.o, f), 1);
  close_file_cookies(f);
  // Just the two refused reads report something. The build with neither file and the refused write
  // before them are silent, so a caller has to look at their return values.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>{0, "Unknown kind of sentiment model (42)"}));
  EXPECT_EQ(errors[1], (std::pair<uint32_t, std::string>{0, "The sentiment model ends early: the stream is truncated"}));
}

// ---- builds

TEST(SamObjectBuild, TheFilesGivenChooseTheKind) {
  capture_errors errors;
  const auto& m = shared();
  // The files given, not the kind the object had before, decide what is built. Each pass starts
  // from a new statistical object, so its empty model has to be released and its kind replaced,
  // even when nothing is built.
  struct build_case {
    const char* project;
    const char* config;
    int32_t result;
    uint32_t kind;
    bool model;
  } cases[] = {
      {m.m.project.c_str(), nullptr, 0, SAM_KIND_RULE_BASED, true},
      {nullptr, m.m.config.c_str(), 0, SAM_KIND_STATISTICAL, true},
      {m.m.project.c_str(), m.m.config.c_str(), 0, SAM_KIND_HYBRID, true},
      {nullptr, nullptr, 1, A, false},
  };
  auto build = slot_fn<int32_t (*)(sam_o*, const char*, const char*)>(2553);
  for (const build_case& c : cases) {
    object o(new_stat_sam_o());
    EXPECT_EQ(build(o.o, c.project, c.config), c.result);
    EXPECT_EQ(o.o->kind, c.kind);
    EXPECT_EQ(has_model_sam_o(o.o), c.model ? 1 : 0);
    if (c.kind == SAM_KIND_HYBRID) {
      const sam_hybrid* h = (const sam_hybrid*)o.o->model;
      EXPECT_NE(h->rule_based, nullptr);
      EXPECT_NE(h->statistical, nullptr);
    }
  }

  // A builder that fails leaves the kind and no model, and the build says it failed.
  scratch_dir dir;
  object o(new_rule_sam_o());
  errors.clear();
  EXPECT_EQ(build(o.o, nullptr, dir.file("missing.cfg").c_str()), 1);
  // The kind changes although the build failed: the object began as rule-based and now has the
  // kind it was asked to become, with no model. Code that tests only the kind before using the
  // model pointer would meet a null.
  EXPECT_EQ(o.o->kind, SAM_KIND_STATISTICAL);
  EXPECT_EQ(has_model_sam_o(o.o), 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>{0, "Unable to open " + dir.file("missing.cfg")}));
  std::string no_tokenizer = dir.write("p.xml", sam_project_test::project(
                                                    sam_project_test::tool("TempFilePrefix", dir.file("m"))));
  EXPECT_EQ(build(o.o, no_tokenizer.c_str(), nullptr), 1);
  EXPECT_EQ(o.o->kind, SAM_KIND_RULE_BASED);
  EXPECT_EQ(has_model_sam_o(o.o), 0);
  // A model-less object analyses nothing.
  options_holder opt;
  sam_result* r = new_sam_result();
  EXPECT_EQ(analyze_sam_o(o.o, r, nullptr, "good", opt.o), 1);
  free_sam_result(r);
  // A hybrid whose statistical part could not be trained keeps its rule-based part.
  std::string one_class = dir.write("one.cfg", "tokenizer:" + m.m.corpus.tokenizer + "\ntraining_pos_doc_flist:" +
                                                   m.m.corpus.train_pos + "\ntmp_files:" + dir.file("one") + "\n");
  errors.clear();
  // A return of 1 does not mean that there is no model. A hybrid keeps the part that was made, so
  // has_model_sam_o still gives 1 and only the build's result, or a look at both parts, tells that
  // it is incomplete.
  EXPECT_EQ(build(o.o, m.m.project.c_str(), one_class.c_str()), 1);
  EXPECT_EQ(o.o->kind, SAM_KIND_HYBRID);
  ASSERT_EQ(has_model_sam_o(o.o), 1);
  EXPECT_NE(((const sam_hybrid*)o.o->model)->rule_based, nullptr);
  EXPECT_EQ(((const sam_hybrid*)o.o->model)->statistical, nullptr);
  // The report is searched for and not expected at a fixed index, so other reports made during the
  // same build do not matter.
  bool said = false;
  for (size_t i = 0; i < errors.size(); i++)
    said |= errors[i] == std::pair<uint32_t, std::string>{0, "No positive or no negative training document."};
  EXPECT_TRUE(said);
}

namespace {

// The signature of new_built_sam_o: a selector, 22 strings as arguments 2 to 23, then mode, share
// and threshold. The strings share one type, so two of them swapped would still compile; the test
// below checks by their effects that several reach the right builder.
typedef sam_o* (*built_fn)(int32_t, const char*, const char*, const char*, const char*, const char*, const char*,
                           const char*, const char*, const char*, const char*, const char*, const char*,
                           const char*, const char*, const char*, const char*, const char*, const char*,
                           const char*, const char*, const char*, const char*, uint32_t, float, float);

}  // namespace

// The explicit-argument build: where each of the 26 arguments goes.
TEST(SamObjectBuild, ExplicitArgumentsReachBothBuilders) {
  capture_errors errors;
  const auto& m = shared();
  scratch_dir dir;
  std::string pos = dir.file("pos"), neg = dir.file("neg");
  ASSERT_EQ(mkdir(pos.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(neg.c_str(), 0700), 0);
  // The generator starts from the same value on each run, so the training documents are the same
  // each time. Six documents per class, neither class empty, let the statistical builder train.
  samstat_test::lcg g{7};
  for (int i = 0; i < 6; i++) {
    write_file_text(pos + "/" + std::to_string(i), samstat_test::document(g, true, 30));
    write_file_text(neg + "/" + std::to_string(i), samstat_test::document(g, false, 30));
  }
  std::string project = dir.write("p.xml", sam_project_test::project(sam_project_test::tool("Tokenizer", "x")));
  auto build = slot_fn<built_fn>(2586);
  struct selector_case {
    int32_t selector;
    uint32_t kind;
    bool rule_file, log;  // what each builder leaves behind
  } cases[] = {
      {0, SAM_KIND_RULE_BASED, true, false},
      {1, SAM_KIND_STATISTICAL, false, true},
      {2, SAM_KIND_HYBRID, true, true},
      {-5, SAM_KIND_HYBRID, true, true},
  };
  for (const selector_case& c : cases) {
    // The selector is part of each output file's name. Without it a file left by an earlier pass
    // would satisfy the existence checks of a later one whose builder never ran.
    std::string tag = std::to_string(c.selector);
    std::string rules = dir.file("rules" + tag), log = dir.file("log" + tag), report = dir.file("report" + tag);
    std::string d1 = dir.file("d1_" + tag), d2 = dir.file("d2_" + tag), d3 = dir.file("d3_" + tag);
    object o(build(c.selector,
                   project.c_str(), rules.c_str(), m.m.corpus.tokenizer.c_str(),  // 2-4
                   nullptr, nullptr, nullptr, nullptr, nullptr,                   // 5-9
                   nullptr, nullptr, nullptr, nullptr,                            // 10-13
                   pos.c_str(), neg.c_str(), nullptr, report.c_str(), log.c_str(),  // 14-18
                   d1.c_str(), d2.c_str(), d3.c_str(), m.m.corpus.stopwords.c_str(), nullptr,  // 19-23
                   2, 0.75f, 0.4f));                                                  // 24-26
    ASSERT_NE(o.o, nullptr);
    EXPECT_EQ(o.o->kind, c.kind) << c.selector;
    // Files on disk show which builders ran: the rule file exists only where the rule-based
    // builder was used, the log and the first data file only where the statistical one was.
    // Selector 1 must leave no rule file, and selector 0 no log.
    EXPECT_EQ(access(rules.c_str(), F_OK) == 0, c.rule_file) << c.selector;
    EXPECT_EQ(access(log.c_str(), F_OK) == 0, c.log) << c.selector;
    EXPECT_EQ(access(d1.c_str(), F_OK) == 0, c.log) << c.selector;
    sam_rule* rule = c.kind == SAM_KIND_RULE_BASED ? (sam_rule*)o.o->model
                     : c.kind == SAM_KIND_HYBRID  ? ((sam_hybrid*)o.o->model)->rule_based
                                                  : nullptr;
    sam_stat* stat = c.kind == SAM_KIND_STATISTICAL ? (sam_stat*)o.o->model
                     : c.kind == SAM_KIND_HYBRID    ? ((sam_hybrid*)o.o->model)->statistical
                                                    : nullptr;
    if (c.rule_file) {
      ASSERT_NE(rule, nullptr) << c.selector;
      EXPECT_EQ(rule->rule_count, 12u);
      // Searching backwards from position 0 can match only at the start, so this tests the file's
      // first line without reading further.
      EXPECT_EQ(file_text(rules).rfind("CASE_INSENSITIVE_MATCH:SAM0\n", 0), 0u);
    }
    if (c.log) {
      ASSERT_NE(stat, nullptr) << c.selector;
      EXPECT_EQ(stat->mode, 2u);
      EXPECT_EQ(stat->threshold, 0.4f);
      EXPECT_NE(stat->tokenizer, nullptr);  // argument 4 serves both builders
      EXPECT_NE(stat->stop_words, nullptr);
      EXPECT_NE(file_text(report), "");
    }
  }
  // A builder that fails: the object has its kind and no model.
  object failed(build(0, project.c_str(), dir.file("no/such/r").c_str(), m.m.corpus.tokenizer.c_str(), nullptr,
                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0.5f, 0.5f));
  ASSERT_NE(failed.o, nullptr);
  EXPECT_EQ(failed.o->kind, SAM_KIND_RULE_BASED);
  EXPECT_EQ(has_model_sam_o(failed.o), 0);
}

// ---- analysis

TEST(SamObjectAnalysis, ThresholdCorrections) {
  capture_errors errors;
  const auto& m = shared();
  object o(m.stat());
  // The threshold given and the value left in the options by each operation. They differ at the
  // ends: analyze_sam_o turns 0 and 1 into 0.5, while the form with a workspace keeps them and
  // corrects only values outside the range, such as -1 and 1.5.
  struct threshold_case {
    float given, plain, with_work;
  } cases[] = {
      {0.0f, 0.5f, 0.0f}, {1.0f, 0.5f, 1.0f}, {-1.0f, 0.5f, 0.5f}, {1.5f, 0.5f, 0.5f}, {0.3f, 0.3f, 0.3f},
  };
  sam_settings* settings = new_sam_settings();
  sam_workspace* workspace = new_sam_workspace();
  for (const threshold_case& c : cases) {
    // Two holders, because the first call overwrites the threshold in its options. With a shared
    // one, the second call would see 0.5 and never the 0 or 1 under test.
    options_holder a(c.given), b(c.given);
    sam_result* r = new_sam_result();
    EXPECT_EQ(analyze_sam_o(o.o, r, nullptr, "good phone", a.o), 0);
    EXPECT_EQ(a.o->threshold, c.plain) << c.given;
    clear_sam_result(r);
    EXPECT_EQ(slot_fn<int32_t (*)(sam_o*, sam_result*, sam_summary*, const char*, sam_options*, sam_settings*,
                                  sam_workspace*, li_context*, li_match_state*)>(2555)(
                  o.o, r, nullptr, "good phone", b.o, settings, workspace, nullptr, nullptr),
              0);
    EXPECT_EQ(b.o->threshold, c.with_work) << c.given;
    // The corrected threshold is copied into both halves of the caller's settings, although this
    // object has no rule-based part.
    EXPECT_EQ(settings->rule->threshold, c.with_work);
    EXPECT_EQ(settings->statistical->threshold, c.with_work);
    free_sam_result(r);
  }
  free_sam_settings(settings);
  free_sam_workspace(workspace, 0);
}

TEST(SamObjectAnalysis, AHybridMissingAPartAnalysesNothing) {
  capture_errors errors;
  const auto& m = shared();
  object empty(new_hybrid_sam_o());
  object half(m.hybrid());
  sam_hybrid* h = (sam_hybrid*)half.o->model;
  // The part is freed and then cleared, so that the release of the hybrid at the end of the test
  // does not free it a second time.
  free_sam_stat(h->statistical, 0);
  h->statistical = nullptr;
  object rule(m.rule()), none(new_stat_sam_o());
  object linked(link_sam_o(rule.o, none.o));
  // The link is made first, while the statistical object still has a model to lend. Only then is
  // that model freed, and the pointer to it is cleared both here and in the link, since neither
  // object learns of a change in the other.
  free_sam_stat((sam_stat*)none.o->model, 0);
  none.o->model = nullptr;
  ((sam_hybrid*)linked.o->model)->statistical = nullptr;
  for (sam_o* o : {empty.o, half.o, linked.o}) {
    options_holder opt;
    sam_result* r = new_sam_result();
    sam_result* fresh = new_sam_result();
    sam_summary* s = new_sam_summary();
    EXPECT_EQ(analyze_sam_o(o, r, s, "good auto", opt.o), 1);
    EXPECT_EQ(analyze_with_work_sam_o(o, r, s, "good auto", opt.o, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(describe(r), describe(fresh));
    // A refused analysis must not count its text either; otherwise the averages a host draws from
    // the summary would include documents that were never scored.
    EXPECT_EQ(s->document_count, 0u);
    free_sam_result(r);
    free_sam_result(fresh);
    free_sam_summary(s);
  }
}

TEST(SamObjectAnalysis, RuntimeStopWords) {
  capture_errors errors;
  const auto& m = shared();
  auto probability = [](sam_o* o, const char* text) {
    options_holder opt;
    sam_result* r = new_sam_result();
    analyze_sam_o(o, r, nullptr, text, opt.o);
    float p = r->probability;
    free_sam_result(r);
    return p;
  };
  auto add = slot_fn<int32_t (*)(sam_o*, const char*)>(2547);
  object stat(m.stat()), hybrid(m.hybrid()), rule(m.rule());
  for (sam_o* o : {stat.o, hybrid.o}) {
    // Checks first that the word changes the score. If it had no effect to begin with, the
    // equality after adding it would hold without the stop word doing anything.
    ASSERT_NE(probability(o, "superb phone"), probability(o, "phone"));
    EXPECT_EQ(add(o, "superb"), 0);
    EXPECT_EQ(probability(o, "superb phone"), probability(o, "phone"));
  }
  EXPECT_EQ(add(rule.o, "superb"), 1);
}

TEST(SamObjectAnalysis, ProductFeatures) {
  capture_errors errors;
  const auto& m = shared();
  object stat(m.stat()), rule(m.rule()), hybrid(m.hybrid()), blank(new_blank_sam_o());
  d_string_holder out(8), expected(8);
  // The string starts with old content to show that the operation replaces it and does not append
  // to it.
  append_d_string(out.s, "old text");
  // Called through the slot itself, as the header declares no dispatcher for this operation. A
  // caller must therefore check the slot for null, which is what a blank object holds.
  EXPECT_EQ(stat.o->product_features(stat.o, out.s), 0);
  EXPECT_EQ(out.text(), "<product_features />\n");
  write_product_features_sam_rule(expected.s, (sam_rule*)rule.o->model);
  ASSERT_NE(expected.text(), "");
  EXPECT_EQ(rule.o->product_features(rule.o, out.s), 0);
  EXPECT_EQ(out.text(), expected.text());
  set_d_string(out.s, "old text");
  EXPECT_EQ(hybrid.o->product_features(hybrid.o, out.s), 0);
  EXPECT_EQ(out.text(), expected.text());
  set_d_string(out.s, "old text");
  // The blank object has no slot to call, so the operation is called directly. For an unknown kind
  // it returns 0 and leaves the string as it was, so the return value does not tell whether
  // anything was written.
  EXPECT_EQ(write_product_features_sam(blank.o, out.s), 0);
  EXPECT_EQ(out.text(), "old text");
}

TEST(SamObjectAnalysis, RuleObjectsWithTheCallersContextAndState) {
  capture_errors errors;
  const auto& m = shared();
  object rule(m.rule()), stat(m.stat());
  std::vector<std::string> expected = analyses(rule.o);
  li_context* context = new_li_context();
  li_match_state* state = new_li_match_state();
  set_owner_li_match_state(state, 5);
  sam_settings* settings = new_sam_settings();
  sam_workspace* workspace = new_sam_workspace();
  std::vector<std::string> got;
  for (const std::string& t : texts()) {
    options_holder opt;
    sam_result* r = new_sam_result();
    // Settings, workspace, context and match state are used again for each text. Matching the
    // expected list, which came from calls with working data of their own, shows that nothing from
    // one text reaches the next.
    EXPECT_EQ(analyze_with_work_sam_o(rule.o, r, nullptr, t.c_str(), opt.o, settings, workspace, context, state), 0);
    got.push_back(describe(r));
    free_sam_result(r);
  }
  EXPECT_EQ(got, expected);
  // A statistical object releases no match state.
  auto free_state = slot_fn<void (*)(li_match_state*, sam_o*, uint32_t)>(2544);
  // The key is right, yet nothing is released, because a statistical object has no compiled rules
  // to release a state against. The owner can still be read on the next line, and the rule-based
  // object then does the release.
  free_state(state, stat.o, 5);
  EXPECT_EQ(state->owner, 5u);
  free_state(state, rule.o, 5);  // the leak checker sees whether it went
  free_li_context(context, 0);
  free_sam_settings(settings);
  free_sam_workspace(workspace, 0);
}

// The states a host matched with through a hybrid, owned or linked, go back
// whole through the object's release: every block the state took is freed.
TEST(SamObjectAnalysis, HybridObjectsReleaseTheirMatchStates) {
  capture_errors errors;
  const auto& m = shared();
  object rule(m.rule()), stat(m.stat()), hybrid(m.hybrid());
  object linked(link_sam_o(rule.o, stat.o));
  ASSERT_NE(linked.o, nullptr);
  auto free_state = slot_fn<void (*)(li_match_state*, sam_o*, uint32_t)>(2544);
  for (sam_o* o : {hybrid.o, linked.o}) {
    // A first analysis starts what the process keeps (grammars, caches).
    {
      options_holder opt;
      sam_result* r = new_sam_result();
      analyze_sam_o(o, r, nullptr, texts()[0].c_str(), opt.o);
      free_sam_result(r);
    }
    // Kept outside the counting scope so that the checks run after counting has ended and blocks
    // taken by the test framework do not enter the numbers.
    int64_t live = 0, held = 0;
    {
      counting_hooks_scope counting;
      li_context* context = new_li_context();
      li_match_state* state = new_li_match_state();
      set_owner_li_match_state(state, 7);
      sam_settings* settings = new_sam_settings();
      sam_workspace* workspace = new_sam_workspace();
      for (const std::string& t : texts()) {
        options_holder opt;
        sam_result* r = new_sam_result();
        EXPECT_EQ(analyze_with_work_sam_o(o, r, nullptr, t.c_str(), opt.o, settings, workspace, context, state), 0);
        free_sam_result(r);
      }
      free_li_context(context, 0);
      free_sam_settings(settings);
      free_sam_workspace(workspace, 0);
      // The context, settings, workspace and results are already freed, so the blocks still live
      // here are those of the match state. That gives the count which the two releases below are
      // measured against.
      held = counting_hooks::live;
      free_state(state, o, 3);  // another owner's key: nothing
      EXPECT_EQ(counting_hooks::live, held);
      free_state(state, o, 7);
      live = counting_hooks::live;
    }
    // Shows that the state really had taken memory; without this a final count of 0 would prove
    // nothing.
    EXPECT_GT(held, 0) << o->kind;
    EXPECT_EQ(live, 0) << o->kind << ": " << held << " blocks held by the state";
  }
  EXPECT_TRUE(errors.empty());
}

// ---- file lists and labelled sets

TEST(SamObjectFilesAnalysis, EachReadableFileGetsItsResult) {
  capture_errors errors;
  const auto& m = shared();
  object o(m.hybrid());
  scratch_dir dir;
  std::string a = dir.write("a.txt", texts()[0]), c = dir.write("c.txt", texts()[2]);
  std::string missing = dir.file("b.txt");
  const char* names[] = {a.c_str(), missing.c_str(), c.c_str()};
  sam_result_list* list = new_sam_result_list();
  sam_summary* summary = new_sam_summary();
  options_holder opt;
  EXPECT_EQ(slot_fn<int32_t (*)(sam_o*, sam_result_list*, sam_summary*, const char* const*, uint32_t,
                                sam_options*)>(2556)(o.o, list, summary, names, 3, opt.o),
            0);
  // The count covers the file that could not be opened as well, while the summary further down
  // counts only the two documents that were analysed.
  EXPECT_EQ(list->count, 3u);
  EXPECT_EQ(get_sam_result_list(list, 1), nullptr);
  std::vector<std::string> expected = analyses(o.o);
  ASSERT_NE(get_sam_result_list(list, 0), nullptr);
  ASSERT_NE(get_sam_result_list(list, 2), nullptr);
  EXPECT_EQ(describe(get_sam_result_list(list, 0)), expected[0]);
  EXPECT_EQ(describe(get_sam_result_list(list, 2)), expected[2]);
  EXPECT_EQ(summary->document_count, 2u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>{0, "Unable to open " + missing + "."}));
  clear_sam_result_list(list);
  EXPECT_EQ(list->count, 0u);
  free_sam_result_list(list);
  free_sam_summary(summary);
}

TEST(SamObjectFilesAnalysis, EvaluatesALabelledSet) {
  capture_errors errors;
  const auto& m = shared();
  object o(m.hybrid());
  auto evaluate = slot_fn<float (*)(sam_doc_set*, float, sam_o*)>(2523);
  sam_doc_set* set = new_sam_doc_set();
  uint32_t right[3] = {0, 0, 0};
  // Repeats by hand what the evaluation should do with one document, so the tally below does not
  // depend on the function under test. The threshold of 0 becomes 0.5 inside analyze_sam_o, and
  // the rule contribution of 0.25 is the one later given to evaluate.
  auto probability = [&](const std::string& path) {
    options_holder opt(0.0f, 0.25f);
    opt.o->pos_to_neg_ratio = 0;  // as new_sam_options leaves it
    sam_result* r = new_sam_result();
    analyze_sam_o(o.o, r, nullptr, file_text(path).c_str(), opt.o);
    float p = r->probability;
    free_sam_result(r);
    return p;
  };
  for (const std::string& p : m.m.corpus.test_pos_docs) {
    add_pos_test_sam_doc_set(set, p.c_str());
    // A positive document is right only strictly above 0.5 and a negative one only strictly below.
    // Exactly 0.5 is wrong for both and right for a neutral document alone.
    right[0] += probability(p) > 0.5f;
  }
  for (const std::string& p : m.m.corpus.test_neg_docs) {
    add_neg_test_sam_doc_set(set, p.c_str());
    right[1] += probability(p) < 0.5f;
  }
  // A neutral document with no feature and no rule: exactly 0.5.
  std::string neutral = m.m.corpus.dir.write("neutral.txt", "zzz");
  add_neu_test_sam_doc_set(set, neutral.c_str());
  right[2] += probability(neutral) == 0.5f;
  // Guards against an empty comparison: if no document were classified correctly, the accuracies
  // would agree at 0 whatever the evaluation did.
  ASSERT_GT(right[0] + right[1], 0u);
  const float all = (float)(m.m.corpus.test_pos_docs.size() + m.m.corpus.test_neg_docs.size() + 1);
  // The overall accuracy weighs documents and not classes. With 5 positive documents, 4 of them
  // right, 5 negative, 3 right, and the neutral one right, it is 8 / 11, not the mean of 0.8, 0.6
  // and 1.
  EXPECT_FLOAT_EQ(evaluate(set, 0.25f, o.o), (right[0] + right[1] + right[2]) / all);
  EXPECT_FLOAT_EQ(set->positive_accuracy, (float)right[0] / m.m.corpus.test_pos_docs.size());
  EXPECT_FLOAT_EQ(set->negative_accuracy, (float)right[1] / m.m.corpus.test_neg_docs.size());
  EXPECT_FLOAT_EQ(set->neutral_accuracy, (float)right[2]);
  free_sam_doc_set(set);

  sam_doc_set* empty = new_sam_doc_set();
  // Filled with 9 beforehand so that each zero read below must have been written by the call. A
  // set without documents has to give 0 and not the result of dividing by zero.
  empty->accuracy = empty->positive_accuracy = empty->negative_accuracy = empty->neutral_accuracy = 9;
  EXPECT_EQ(evaluate(empty, 0.5f, o.o), 0.0f);
  EXPECT_EQ(empty->accuracy, 0.0f);
  EXPECT_EQ(empty->positive_accuracy, 0.0f);
  EXPECT_EQ(empty->negative_accuracy, 0.0f);
  EXPECT_EQ(empty->neutral_accuracy, 0.0f);
  free_sam_doc_set(empty);
  EXPECT_TRUE(errors.empty());
}

// ---- one model, several threads

namespace {

// Shared by the threads of one run. The lock guards only the counter that hands out thread
// numbers; each thread then writes to its own entry of got, so those need no lock. The array has
// four entries, which is the most threads that may run on one job.
struct thread_job {
  sam_o* object;
  size_t texts = 4;
  std::vector<std::string> got[4];
  int next = 0;
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
};

void* analyse_all(void* arg) {
  thread_job* job = (thread_job*)arg;
  pthread_mutex_lock(&job->lock);
  int me = job->next++;
  pthread_mutex_unlock(&job->lock);
  // Each thread makes its own settings, workspace, context, match state, options and result. Only
  // the model is shared, and sharing any of the others would let analyses running at once
  // overwrite each other's data.
  sam_settings* settings = new_sam_settings();
  sam_workspace* workspace = new_sam_workspace();
  li_context* context = new_li_context();
  li_match_state* state = new_li_match_state();
  sam_options* options = new_sam_options();
  sam_result* r = new_sam_result();
  for (size_t i = 0; i < job->texts; i++) {
    const std::string& t = texts()[i];
    clear_sam_result(r);
    // Set again for each text because an analysis may write to its options; each text then starts
    // from the same values that the single-threaded run used.
    options->threshold = 0.5f;
    options->rule_contribution = 0.5f;
    options->pos_to_neg_ratio = 1.0f;
    analyze_with_work_sam_o(job->object, r, nullptr, t.c_str(), options, settings, workspace, context, state);
    job->got[me].push_back(describe(r));
  }
  free_sam_result(r);
  free_sam_options(options);
  // The object's release would leave the state alone for a statistical object, and the state would
  // leak. Such a state is therefore freed directly, against no rules.
  if (job->object->kind == SAM_KIND_STATISTICAL) free_li_match_state(state, nullptr, 0);
  else free_match_state_sam_o(state, job->object, 0);
  free_li_context(context, 0);
  free_sam_settings(settings);
  free_sam_workspace(workspace, 0);
  return nullptr;
}

}  // namespace

TEST(SamObjectThreads, FourThreadsAgreeWithOne) {
  capture_errors errors;
  const auto& m = shared();
  object hybrid(m.hybrid()), rule(m.rule());
  for (sam_o* o : {hybrid.o, rule.o}) {
    std::vector<std::string> one = analyses(o);
    // The single run covers all five texts and the threads only the first four, so the list is cut
    // to the same length before the two are compared.
    one.resize(4);
    thread_job job;
    job.object = o;
    run_threads(4, analyse_all, &job);
    // Which thread took which number does not matter, because each of them must give the same list
    // as the single run.
    for (int t = 0; t < 4; t++) EXPECT_EQ(job.got[t], one) << t;
  }
  EXPECT_TRUE(errors.empty());
}
