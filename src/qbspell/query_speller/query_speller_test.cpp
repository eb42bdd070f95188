/*
 * Checks query spellers built from a text configuration, a stored binary form and a mapped image,
 * and also the stored form of a correction context. The tests write small inputs, load them, and
 * compare fields, corrected text and the captured error reports. One helper owns the input files;
 * another owns a speller with its context and buffers and turns spans back into text, so that two
 * ways of loading can be compared by their output. Many failure cases start from good bytes and
 * change one thing, so that a refusal can be put down to that change. Reports pile up in one list,
 * so it is cleared between cases.
 */
#include "qbspell/query_speller/query_speller.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "chmap_iconv_tables.h"
#include "counting_hooks.h"
#include "qbcl/chmap/chmap.h"
#include "qbcl/chmap/chmap_test_util.h"
#include "qbdt/hash/hash_string.h"
#include "qbspell/query_speller/query_speller_context.h"
#include "qbspell/query_speller/query_speller_kit.h"
#include "qbspell/rspeller/rspeller.h"
#include "qbspell/rspeller/rspeller_kit.h"
#include "qbspell/speller/multi_speller.h"
#include "qbspell/speller/speller.h"
#include "qbspell/speller/thread_speller.h"
#include "qbstd/array/int_array.h"
#include "qbstd/dstring/d_string.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

using qs_kit::words;

const std::vector<std::string> EN = {"the", "quick", "brown", "fox", "their", "new", "york", "cat", "hello"};

// The kit's files: a stored base, bundle files and image, a rule speller and
// the line resources.
struct kit_files {
  scratch_dir dir;
  // The directory with its trailing slash. The expected reports put a backslash after it, so a
  // missing file reads as the directory, "/", "\" and then the name.
  std::string slash;
  explicit kit_files(const qs_kit::form_spec& base = {}) {
    slash = dir.path + "/";
    dir.write("base.qs", qs_kit::file_bytes(qs_kit::stored(base)));
    dir.write("en.tsb", qs_kit::bundle_file(words(EN)));
    dir.write("accepted.txt", "zzz\n");
    // C3 A9 is the UTF-8 form of one accented letter. The escape ends there because the "l" after
    // it is no hex digit.
    dir.write("fixes.txt", "helo,h\xc3\xa9llo\n");
    rspeller_kit::classifier_file(dir, "fixes.cl", "teh,the\n");
    rspeller_kit::classifier_file(dir, "variants.cl", "colour,color:kolor\n");
    dir.write("fr.rs", rspeller_kit::file_bytes(rspeller_kit::stored(dir, rspeller_kit::stream_spec{})));
  }
  std::string config(const std::string& lines) { return dir.write("qs.cfg", lines); }
  // The temporary path string lives to the end of the full expression, so the pointer stays valid
  // for the whole load. Each call writes its lines under the same name, qs.cfg.
  query_speller* load(const std::string& lines) { return load_txt_query_speller(config(lines).c_str()); }
};

// A query speller with everything a query context holds, walked as the index walks it.
struct session {
  query_speller* qs;
  query_speller_context* ctx;
  query_speller_search_context* search;
  query_speller_buffers* buffers;
  // The session owns q from here on. A null q is still passed to the two constructors that take
  // it, because the tests look at qs after the session is made.
  explicit session(query_speller* q)
      : qs(q),
        ctx(new_context_query_speller(q)),
        search(new_query_speller_search_context(q)),
        buffers(new_query_speller_buffers()) {}
  ~session() {
    // The buffers and both contexts go before the speller, which the contexts were made from.
    free_query_speller_buffers(buffers, 0);
    free_query_speller_search_context(search, 0);
    free_query_speller_context(ctx, 0);
    // The key is the speller's own: 0 for one loaded from a configuration, -1 for one over a
    // mapped image. One destructor thus serves both kinds.
    if (qs) free_query_speller(qs, (int32_t)qs->owner);
  }
  // A copy would release the same four objects a second time.
  session(const session&) = delete;
  session& operator=(const session&) = delete;
  // Selects name, corrects and splices each span's first suggestion in.
  std::string walk(const std::string& query, const char* name = "en") {
    // The answer is ignored, so a name the speller does not know still goes on to the correction.
    select_language_query_speller_context(ctx, name, qs);
    return splice(query, correct_query_speller(buffers, query.c_str(), qs, ctx, search));
  }
  // Rebuilds the query from left to right; from is the first byte not yet copied. For "helo wrld"
  // with spans 0-3 and 5-8, the first step gives "hello" and from = 4, the second adds the blank
  // and "world" and sets from = 9, and the tail is then empty.
  std::string splice(const std::string& query, uint32_t spans) {
    std::string out;
    size_t from = 0;
    d_string_holder s;
    for (uint32_t k = 0; k < spans; k++) {
      // from stays where it is for a skipped span, so the original text is copied later, with the
      // next piece or the tail.
      if (!get_suggestion_count_query_speller(buffers, k)) continue;
      uint32_t start = get_span_start_query_speller(k, buffers), end = get_span_end_query_speller(k, buffers);
      // A span that starts before from would make start - from wrap around to a huge length.
      // Requiring end < size keeps from at most equal to the size, which the final substr accepts;
      // a larger position would throw.
      if (start < from || end >= query.size() || !get_suggestion_query_speller(s.s, k, 0, buffers)) continue;
      out += query.substr(from, start - from) + std::string(s.s->buf, s.s->len);
      // end is the last byte of the span, not one past it.
      from = end + 1;
    }
    return out + query.substr(from);
  }
};

std::string text_of(const d_string* s) { return std::string(s->buf, s->len); }

}  // namespace

// Loads one configuration that names a bundle, "en", and a rule speller, "fr", then checks where
// each is kept and that selecting one drops the other.
TEST(QuerySpeller, ConfigurationFile) {
  capture_errors errors;
  kit_files k;
  // A bundle image under ".ss", as a host ships it.
  thread_speller* live = new_thread_speller(thread_kit::kit_speller(words(EN)), nullptr);
  rspeller_kit::imageable_tokenizers(live->sp);
  spell_kit::image_out bout(1 << 20);
  ASSERT_NE(rspeller_kit::bundle_image(bout, live), nullptr);
  k.dir.write("en.ss", std::string((const char*)bout.base(), bout.used));
  // The image bytes are already in en.ss, so the live speller can go before the configuration is
  // read.
  free_thread_speller(live, 0);

  // BINDATA has to come before the language lines; the next test shows the load failing otherwise.
  // The comment line and the empty line must pass without a report.
  query_speller* qs = k.load(
      "# kit\n\nBINDATA=base.qs\nen: en.ss, EXCLUDED_WORDS=accepted.txt, PREDEFINED=fixes.cl\n"
      "fr: fr.rs, VARIATIONS=variants.cl\n");
  ASSERT_NE(qs, nullptr) << (errors.empty() ? "" : errors[0].second);
  // The message is evaluated only when the check fails, and then the list holds at least one
  // report to index.
  EXPECT_TRUE(errors.empty()) << errors[0].second;
  EXPECT_EQ(qs->owner, 0u);
  EXPECT_EQ(qs->speller_lines_in_use, 1u);
  EXPECT_EQ(qs->rspellers_in_use, 1u);
  EXPECT_EQ(qs->rspeller_names_in_use, 1u);
  ASSERT_EQ(qs->rspeller_count, 1u);
  // The name table gives a position in qs->rspellers, here 0 for the first rule speller.
  EXPECT_EQ(find_hash_string("fr", qs->rspeller_names), 0u);
  EXPECT_NE(qs->rspellers[0]->variations, nullptr);
  uint32_t en = find_hash_string("en", qs->multi->names);
  ASSERT_NE(en, QB_ABSENT);
  thread_speller* bundle = qs->multi->secondary[en];
  // The owner -1 shows that the bundle was rebuilt over the mapped en.ss and not read into
  // ordinary records.
  EXPECT_EQ(bundle->owner, (uint32_t)-1);
  // Despite its key, EXCLUDED_WORDS fills the bundle's accepted words: "zzz" from accepted.txt is
  // found there.
  EXPECT_NE(find_hash_string("zzz", bundle->accepted), QB_ABSENT);
  EXPECT_NE(bundle->corrections, nullptr);
  EXPECT_NE(qs->tokenizer2, nullptr);
  query_speller_context* c = new_context_query_speller(qs);
  EXPECT_EQ(select_language_query_speller_context(c, "fr", qs), 1u);
  EXPECT_EQ(c->rspeller_selected, 1u);
  EXPECT_EQ(select_language_query_speller_context(c, "en", qs), 1u);
  EXPECT_EQ(c->bundle_selected, 1u);
  // Choosing the bundle must clear the earlier choice of "fr".
  EXPECT_EQ(c->rspeller_selected, 0u);
  EXPECT_EQ(c->selected_index, en);
  EXPECT_EQ(select_language_query_speller_context(c, "de", qs), 0u);
  // Both flags are unsigned, so a sum of 0 means that an unknown name leaves neither kind
  // selected, not even the earlier "en".
  EXPECT_EQ(c->bundle_selected + c->rspeller_selected, 0u);
  free_query_speller_context(c, 0);
  free_query_speller(qs, 0);
}

// Runs a table of configurations, each with the exact reports it must give, in order, and with
// what the resulting speller can select.
TEST(QuerySpeller, ConfigurationLinesAndFailures) {
  capture_errors errors;
  kit_files k;
  struct row {
    const char* lines;
    bool made;
    std::vector<std::pair<uint32_t, std::string>> reports;
    const char* selects;  // a name the result selects ("" none)
    uint32_t rule;        // 1: the name selects a rule speller, 0: a bundle
    // rules is the expected number of rule spellers; bundles_named is 1 when "en" is in the table
    // of bundle names, else 0.
    uint32_t rules, bundles_named;
  };
  // The report's code does not decide the outcome: a code 0 report can come with a speller, as for
  // x.rs.txt, and a code 1 report with none, as when no BINDATA line is read.
  const std::vector<row> rows = {
      {"# only\n# comments\n", false, {{1, "No main dictionary loaded"}}, "", 0, 0, 0},
      {"en: en.tsb\nBINDATA=base.qs\n", false, {{0, "Missing BINDATA\n"}}, "", 0, 0, 0},
      {"fr: fr.rs\nBINDATA=base.qs\n", false, {{0, "Missing BINDATA\n"}}, "", 0, 0, 0},
      {"CHMAP=none.bin\nBINDATA=base.qs\n", false, {{1, "No main dictionary loaded"}}, "", 0, 0, 0},
      // A value holding ".rs" anywhere makes a rule speller line.
      {"BINDATA=base.qs\nen: en.tsb, USER_DIC=x.rs.txt\n", true, {{0, k.slash + "\\x.rs.txt: cannot open file\n"}},
       "en", 1, 1, 0},
      // The blank before the colon belongs to the name.
      {"BINDATA=base.qs\nen : fr.rs\n", true, {}, "en ", 1, 1, 0},
      // A second BINDATA replaces the speller and what was added to it.
      {"BINDATA=base.qs\nen: en.tsb\nfr: fr.rs\nBINDATA=base.qs\n", true, {}, "", 0, 0, 0},
      // Both a rule speller and a bundle: the rule speller is selected.
      {"BINDATA=base.qs\nen: en.tsb\nen: fr.rs\n", true, {}, "en", 1, 1, 1},
      {"BINDATA=base.qs\nen en.tsb\nen: en.tsb\n", true, {{1, "Ignoring invalid line in config file: en en.tsb"}},
       "en", 0, 0, 1},
      {"BINDATA=base.qs\nen: none.tsb\n", false, {{0, "Unable to open " + k.slash + "\\none.tsb."}}, "", 0, 0, 0},
      {"BINDATA=none.qs\n", false, {{0, k.slash + "\\none.qs: cannot open file\n"}, {1, "No main dictionary loaded"}},
       "", 0, 0, 0},
      // A CHMAP file that does not load leaves the map absent; reading goes on.
      {"BINDATA=base.qs\nCHMAP=none.bin\nen: en.tsb\n", true, {{0, "Unable to open " + k.slash + "\\none.bin."}},
       "en", 0, 0, 1},
  };
  for (const row& r : rows) {
    errors.clear();
    query_speller* qs = k.load(r.lines);
    ASSERT_EQ(qs != nullptr, r.made) << r.lines;
    std::vector<std::pair<uint32_t, std::string>> got(errors.size());
    for (size_t i = 0; i < errors.size(); i++) got[i] = errors[i];
    EXPECT_EQ(got, r.reports) << r.lines;
    if (!qs) continue;
    EXPECT_EQ(qs->rspeller_count, r.rules) << r.lines;
    // The name table is tested first because it may be null in a speller without named bundles.
    // The result is 0 or 1, to match the row.
    uint32_t named = qs->multi->names && find_hash_string("en", qs->multi->names) != QB_ABSENT;
    EXPECT_EQ(named, r.bundles_named) << r.lines;
    query_speller_context* c = new_context_query_speller(qs);
    // "en" must be refused wherever the row expects another name or none. For the line "en :
    // fr.rs", "en" gives 0 and the check below gets 1 for "en " with its blank.
    EXPECT_EQ(select_language_query_speller_context(c, "en", qs), strcmp(r.selects, "en") == 0 ? 1u : 0u) << r.lines;
    if (*r.selects) {
      EXPECT_EQ(select_language_query_speller_context(c, r.selects, qs), 1u) << r.lines;
      EXPECT_EQ(c->rspeller_selected, r.rule) << r.lines;
    }
    free_query_speller_context(c, 0);
    free_query_speller(qs, 0);
  }
  errors.clear();
  std::string missing = k.dir.file("none.cfg");
  EXPECT_EQ(load_txt_query_speller(missing.c_str()), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, missing + ": cannot open file\n"));
}

// Reads a correction context from bytes, writes it back, copies it and changes its language, then
// feeds the reader damaged versions of the same bytes.
TEST(QuerySpeller, StoredContext) {
  capture_errors errors;
  qs_kit::context_spec spec;
  spec.languages = {2, 3, 5};
  spec.blocking['#'] = 1;
  spec.primary_only = 1;
  spec.apply_special = 0;
  spec.min_length = 4;
  std::vector<uint8_t> bytes = qs_kit::context_bytes(spec);
  query_speller_context* c = spell_kit::read_bytes_with(bytes, [](FILE* f) { return read_query_speller_context(f); });
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->language_count, 3u);
  // The list ends with a 1 that language_count leaves out: three languages give a count of 3 and
  // four entries.
  EXPECT_EQ(std::vector<int32_t>(c->language_list, c->language_list + 4), (std::vector<int32_t>{2, 3, 5, 1}));
  EXPECT_EQ(c->blocking['#'], 1);
  EXPECT_EQ(c->options->min_length, 4u);
  EXPECT_EQ(c->restore_case, 1u);
  // Written again, the same bytes; a copy carries the same settings.
  EXPECT_EQ(spell_kit::written_bytes([&](FILE* f) { qs_kit::write_context(f, c); }), bytes);
  query_speller_context* d = new_query_speller_context();
  ASSERT_EQ(copy_query_speller_context(d, c), 1u);
  EXPECT_EQ(spell_kit::written_bytes([&](FILE* f) { qs_kit::write_context(f, d); }), bytes);
  // Puts 7 first with the closing 1 right after it, in place of the copied list 2, 3, 5.
  set_language_query_speller_context(d, 7);
  EXPECT_EQ(d->language_list[0], 7);
  EXPECT_EQ(d->language_list[1], 1);
  EXPECT_EQ(d->single_language, 1u);
  free_query_speller_context(d, 0);
  free_query_speller_context(c, 0);
  EXPECT_TRUE(errors.empty());

  struct bad {
    const char* name;
    std::vector<uint8_t> bytes;
    // An empty text means that the read must fail without a report.
    const char* report;
  };
  std::vector<bad> cases;
  qs_kit::context_spec wrong = spec;
  wrong.tag++;
  cases.push_back({"tag", qs_kit::context_bytes(wrong), "Incorrect file type in read_query_speller_context."});
  wrong = spec;
  wrong.version = 2;
  cases.push_back({"version", qs_kit::context_bytes(wrong), "Unknown file type in read_query_speller_context."});
  std::vector<uint8_t> huge = bytes;
  // Turns the four bytes at offset 264 into 4294967295, a count that the short stream cannot
  // satisfy.
  memset(huge.data() + 8 + 256, 0xFF, 4);
  cases.push_back({"huge count", huge, ""});
  // The cuts run from an empty stream to one that lacks just its last byte.
  for (size_t cut : {0ul, 6ul, 8ul, 100ul, 264ul, 268ul, 275ul, bytes.size() - 1})
    cases.push_back({"cut", std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut), ""});
  for (const bad& b : cases) {
    errors.clear();
    EXPECT_EQ(spell_kit::read_bytes_with(b.bytes, [](FILE* f) { return read_query_speller_context(f); }), nullptr)
        << b.name << " " << b.bytes.size();
    if (*b.report) {
      ASSERT_EQ(errors.size(), 1u) << b.name;
      EXPECT_EQ(errors[0], std::make_pair(0u, std::string(b.report)));
    } else {
      EXPECT_TRUE(errors.empty()) << b.name;
    }
  }
}

// Loads a stored speller with a special entry, a bundle and a default context, then expects null
// for changed, missing and shortened files.
TEST(QuerySpeller, StoredFormRefusesWhatDoesNotHold) {
  capture_errors errors;
  scratch_dir dir;
  qs_kit::form_spec spec;
  spec.specials = {{words({"cat"}), 4, {"alpha"}, {"beta"}}};
  spec.bundles = {words(EN)};
  spec.with_context = true;
  spec.context.languages = {2};
  std::vector<uint8_t> good = qs_kit::stored(spec);
  query_speller* qs = load_query_speller(dir.write("good.qs", qs_kit::file_bytes(good)).c_str());
  ASSERT_NE(qs, nullptr) << (errors.empty() ? "" : errors[0].second);
  EXPECT_EQ(qs->special_count, 1u);
  EXPECT_EQ(qs->max_query_words[0], 4u);
  EXPECT_EQ(qs->multi->n, 1u);
  EXPECT_EQ(qs->multi->owner, 0u);
  ASSERT_NE(qs->default_context, nullptr);
  EXPECT_EQ(qs->default_context->language_list[1], 1);
  // The pointers are equal: the model uses the query speller's own tokenizer, not a copy.
  EXPECT_EQ(qs->multi->model->tokenizer, qs->tokenizer);
  free_query_speller(qs, 0);
  EXPECT_TRUE(errors.empty());

  struct bad {
    std::string name;
    std::string file;
    // "?" and an empty text both leave the reports unchecked; such a case has only to give null.
    std::string report;  // %s: the path
  };
  std::vector<bad> cases;
  cases.push_back({"second word", qs_kit::file_bytes(good, 5), "%s: unknown file type\n"});
  qs_kit::form_spec wrong = spec;
  wrong.tag = 5;
  cases.push_back({"tag", qs_kit::file_bytes(qs_kit::stored(wrong)), "Unknown object type\n"});
  wrong = spec;
  wrong.version = 2;
  cases.push_back({"version", qs_kit::file_bytes(qs_kit::stored(wrong)), "Unknown version (2)\n"});
  wrong = spec;
  wrong.context.version = 3;
  cases.push_back({"context", qs_kit::file_bytes(qs_kit::stored(wrong)),
                   "Unknown file type in read_query_speller_context."});
  std::string huge = qs_kit::file_bytes(good);
  memset(&huge[16], 0xFF, 4);
  cases.push_back({"huge count", huge, ""});
  cases.push_back({"missing", "", ""});
  std::string whole = qs_kit::file_bytes(good);
  // The step is larger than a 23rd of the file, which gives at most 23 cuts, and the + 1 keeps it
  // above 0 for a tiny file. A file of 2300 bytes is cut at 4, 105, 206 and so on.
  for (size_t cut = 4; cut < whole.size(); cut += whole.size() / 23 + 1)
    cases.push_back({"cut " + std::to_string(cut), whole.substr(0, cut), "?"});
  for (const bad& b : cases) {
    errors.clear();
    std::string path = b.name == "missing" ? dir.file("none.qs") : dir.write("bad.qs", b.file);
    EXPECT_EQ(load_query_speller(path.c_str()), nullptr) << b.name;
    if (b.name == "missing") {
      EXPECT_EQ(errors[0], std::make_pair(0u, path + ": cannot open file\n"));
    } else if (b.report != "?" && !b.report.empty()) {
      std::string report = b.report;
      size_t at = report.find("%s");
      // The path is known only once the file is written, so it is filled in here.
      if (at != std::string::npos) report.replace(at, 2, path);
      ASSERT_FALSE(errors.empty()) << b.name;
      // Compares the last report, so earlier ones may come before it.
      EXPECT_EQ(errors[errors.size() - 1], std::make_pair(0u, report)) << b.name;
    }
  }
}

// Corrects the same queries through a stored rule speller and through its mapped image, then
// damages the image's addresses and length and expects each load to be refused.
TEST(QuerySpeller, MappedImageCorrectsLikeTheStoredForm) {
  capture_errors errors;
  kit_files k;
  // The stored form: the rule speller of fr.rs selected by its name.
  session stored(k.load("BINDATA=base.qs\nfr: fr.rs\n"));
  ASSERT_NE(stored.qs, nullptr);
  // The image: the same rule speller chosen through the default context's language.
  rspeller* live = load_rspeller(k.dir.file("fr.rs").c_str());
  ASSERT_NE(live, nullptr);
  rspeller_kit::imageable_tokenizers(live->speller->sp);
  spell_kit::image_out out(1 << 21);
  ASSERT_NE(qs_kit::image(out, live, 2), nullptr);
  free_rspeller(live, 0);
  // Takes its own copy of the image, which the cases below patch and cut. out stays alive, and its
  // base is needed again to work out addresses.
  std::string image((const char*)out.base(), out.used);
  EXPECT_GE(image.size(), 192u + 112u + 24u);
  session mapped(get_mmap_query_speller_with_plmr(k.dir.write("base.sqs", image).c_str()));
  ASSERT_NE(mapped.qs, nullptr) << (errors.empty() ? "" : errors[0].second);
  EXPECT_EQ(mapped.qs->owner, (uint32_t)-1);
  EXPECT_EQ(mapped.ctx->language_list[0], 2);
  // Set by hand because this context has its language from the image;
  // set_language_query_speller_context sets the flag itself, as StoredContext checks.
  mapped.ctx->single_language = 1;
  for (const char* q : {"helo wrld", "son", "hello"}) EXPECT_EQ(mapped.walk(q), stored.walk(q, "fr")) << q;
  // A fixed result, so that the comparison above cannot pass merely because both sides left the
  // query uncorrected.
  EXPECT_EQ(stored.walk("helo wrld", "fr"), "hello world");
  // Through a configuration line, under ".sqs".
  EXPECT_TRUE(errors.empty()) << errors[0].second;
  query_speller* viacfg = k.load("BINDATA=base.sqs\n");
  EXPECT_NE(viacfg, nullptr);
  free_query_speller(viacfg, -1);
  // Loading through the configuration gives a speller, yet the load and release together leave
  // exactly one report, with code 1.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(1u, std::string("No main dictionary loaded")));

  // Takes the bytes by value, so the caller's string stays as it was. Null alone is not enough: at
  // least one report must come too, whatever its text.
  auto refused = [&](std::string bytes, const char* what) {
    errors.clear();
    EXPECT_EQ(get_mmap_query_speller_with_plmr(k.dir.write("bad.sqs", bytes).c_str()), nullptr) << what;
    EXPECT_FALSE(errors.empty()) << what;
  };
  auto word_at = [&](std::string& bytes, size_t offset, uint64_t value) { memcpy(&bytes[offset], &value, 8); };
  // Addresses in the image are those of the buffer it was built in, so base + n stands for byte n
  // of the file.
  uint64_t base = (uint64_t)(uintptr_t)out.base();
  std::string bad = image;
  word_at(bad, 184, base + 16);  // a case mapping
  refused(bad, "case mapping");
  bad = image;
  // 64 bytes past the end of the image, so the start of the array is already outside.
  word_at(bad, 168, base + image.size() + 64);  // the rule speller array outside
  refused(bad, "outside");
  bad = image;
  // The start lies inside, but just 8 bytes remain. A check of the start address alone would let
  // this through; the whole record has to fit.
  word_at(bad, 120, base + image.size() - 8);  // the context running past the end
  refused(bad, "context");
  // 100 bytes end before the fields at 120, 168 and 184 that were patched above.
  refused(image.substr(0, 100), "short");
  // An image of 328 bytes, the least expected above, gives a step of 46 and cuts at 192, 238 and
  // 284.
  for (size_t cut = 192; cut < image.size(); cut += image.size() / 7) refused(image.substr(0, cut), "cut");
  errors.clear();
  EXPECT_EQ(get_mmap_query_speller_with_plmr(k.dir.file("none.sqs").c_str()), nullptr);
  EXPECT_EQ(errors[0], std::make_pair(0u, k.dir.file("none.sqs") + ": cannot open file\n"));
}
