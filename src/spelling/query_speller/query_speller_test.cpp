#include "spelling/query_speller/query_speller.h"

#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "chmap_iconv_tables.h"
#include "counting_hooks.h"
#include "encoding/chmap/chmap.h"
#include "encoding/chmap/chmap_test_util.h"
#include "termlookup/classifier/classifier.h"
#include "termlookup/huf_hash_string/huf_hash_string.h"
#include "containers/hash/hash_string.h"
#include "base/language_codes/language_codes.h"
#include "memory/mem/mem.h"
#include "base/array/array_2d.h"
#include "spelling/query_speller/query_speller_context.h"
#include "spelling/query_speller/query_speller_kit.h"
#include "spelling/rspeller/rspeller.h"
#include "spelling/rspeller/rspeller_kit.h"
#include "spelling/speller/multi_speller.h"
#include "spelling/speller/speller.h"
#include "spelling/speller/thread_speller.h"
#include "spelling/thsrs_speller/thsrs_speller.h"
#include "base/array/int_array.h"
#include "thesaurus/thesaurus/thesaurus_kit.h"
#include "base/dstring/d_string.h"
#include "base/encoding/encoding.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

using qs_kit::words;

const std::vector<std::string> EN = {"the",  "quick", "brown", "fox",   "their", "new",
                                     "york", "cat",   "hello", "alpha", "beta",  "omega"};

// The kit's files: a stored base, bundle files and image, a rule speller and
// the line resources.
struct kit_files {
  scratch_dir dir;
  std::string slash;
  explicit kit_files(const qs_kit::form_spec& base = {}) {
    slash = dir.path + "/";
    dir.write("base.qs", qs_kit::file_bytes(qs_kit::stored(base)));
    dir.write("en.tsb", qs_kit::bundle_file(words(EN)));
    dir.write("accepted.txt", "zzz\n");
    dir.write("fixes.txt", "helo,h\xc3\xa9llo\nNEW,new\nNwe,new\nTHIER,their\n");
    rspeller_kit::classifier_file(dir, "fixes.cl", "teh,the\n");
    rspeller_kit::classifier_file(dir, "variants.cl", "colour,color:kolor\n");
    dir.write("fr.rs", rspeller_kit::file_bytes(rspeller_kit::stored(dir, rspeller_kit::stream_spec{})));
    // A thesaurus speller: yolk may stand for york in "new york city".
    thesaurus_kit::plain_form plain;
    plain.entries = {{"yolk", "yolk|york;"}};
    std::vector<uint8_t> ts;
    spell_kit::append_words(ts, {1, THSRS_SPELLER_TAG, THSRS_SPELLER_TAG, THSRS_SPELLER_VERSION});
    qs_kit::append(ts, plain.object());
    set_verbose_huf_hash_string(0);
    classifier* c = scan_info_in_filename_for_string(dir.write("p.txt", "new/york/city,P\n").c_str(), '/', ',', 1);
    qs_kit::append(ts, spell_kit::written_bytes([&](FILE* f) { write_classifier(f, c); }));
    release_classifier(c, 0);
    dir.write("k.ts", std::string(ts.begin(), ts.end()));
    dir.write("phrases.txt", "big/apple,P\n");
  }
  std::string config(const std::string& lines) { return dir.write("qs.cfg", lines); }
  query_speller* load(const std::string& lines) { return load_txt_query_speller(config(lines).c_str()); }
};

// A query speller with everything a query context holds, walked as the index walks it.
struct session {
  query_speller* qs;
  query_speller_context* ctx;
  query_speller_search_context* search;
  query_speller_buffers* buffers;
  explicit session(query_speller* q)
      : qs(q),
        ctx(new_context_query_speller(q)),
        search(new_query_speller_search_context(q)),
        buffers(new_query_speller_buffers()) {}
  ~session() {
    free_query_speller_buffers(buffers, 0);
    free_query_speller_search_context(search, 0);
    free_query_speller_context(ctx, 0);
    if (qs) free_query_speller(qs, (int32_t)qs->owner);
  }
  session(const session&) = delete;
  session& operator=(const session&) = delete;
  // Selects name, corrects and splices each span's first suggestion in.
  std::string walk(const std::string& query, const char* name = "en") {
    select_language_query_speller_context(ctx, name, qs);
    return splice(query, correct_query_speller(buffers, query.c_str(), qs, ctx, search));
  }
  std::string splice(const std::string& query, uint32_t spans) {
    std::string out;
    size_t from = 0;
    d_string_holder s;
    for (uint32_t k = 0; k < spans; k++) {
      if (!get_suggestion_count_query_speller(buffers, k)) continue;
      uint32_t start = get_span_start_query_speller(k, buffers), end = get_span_end_query_speller(k, buffers);
      if (start < from || end >= query.size() || !get_suggestion_query_speller(s.s, k, 0, buffers)) continue;
      out += query.substr(from, start - from) + std::string(s.s->buf, s.s->len);
      from = end + 1;
    }
    return out + query.substr(from);
  }
};

std::string text_of(const d_string* s) { return std::string(s->buf, s->len); }

}  // namespace

TEST(QuerySpeller, ConfigurationFile) {
  capture_errors errors;
  kit_files k;
  // A bundle image under ".ss", as a host ships it.
  thread_speller* live = new_thread_speller(thread_kit::kit_speller(words(EN)), nullptr);
  rspeller_kit::imageable_tokenizers(live->sp);
  spell_kit::image_out bout(1 << 20);
  ASSERT_NE(rspeller_kit::bundle_image(bout, live), nullptr);
  k.dir.write("en.ss", std::string((const char*)bout.base(), bout.used));
  free_thread_speller(live, 0);

  query_speller* qs = k.load(
      "# kit\n\nBINDATA=base.qs\nen: en.ss, EXCLUDED_WORDS=accepted.txt, PREDEFINED=fixes.cl\n"
      "fr: fr.rs, VARIATIONS=variants.cl\n");
  ASSERT_NE(qs, nullptr) << (errors.empty() ? "" : errors[0].second);
  EXPECT_TRUE(errors.empty()) << errors[0].second;
  EXPECT_EQ(qs->owner, 0u);
  EXPECT_EQ(qs->speller_lines_in_use, 1u);
  EXPECT_EQ(qs->rspellers_in_use, 1u);
  EXPECT_EQ(qs->rspeller_names_in_use, 1u);
  ASSERT_EQ(qs->rspeller_count, 1u);
  EXPECT_EQ(find_hash_string("fr", qs->rspeller_names), 0u);
  EXPECT_NE(qs->rspellers[0]->variations, nullptr);
  uint32_t en = find_hash_string("en", qs->multi->names);
  ASSERT_NE(en, QB_ABSENT);
  thread_speller* bundle = qs->multi->secondary[en];
  EXPECT_EQ(bundle->owner, (uint32_t)-1);
  EXPECT_NE(find_hash_string("zzz", bundle->accepted), QB_ABSENT);
  EXPECT_NE(bundle->corrections, nullptr);
  EXPECT_NE(qs->tokenizer2, nullptr);
  query_speller_context* c = new_context_query_speller(qs);
  EXPECT_EQ(select_language_query_speller_context(c, "fr", qs), 1u);
  EXPECT_EQ(c->rspeller_selected, 1u);
  EXPECT_EQ(select_language_query_speller_context(c, "en", qs), 1u);
  EXPECT_EQ(c->bundle_selected, 1u);
  EXPECT_EQ(c->rspeller_selected, 0u);
  EXPECT_EQ(c->selected_index, en);
  EXPECT_EQ(select_language_query_speller_context(c, "de", qs), 0u);
  EXPECT_EQ(c->bundle_selected + c->rspeller_selected, 0u);
  free_query_speller_context(c, 0);
  free_query_speller(qs, 0);
}

TEST(QuerySpeller, ConfigurationLinesAndFailures) {
  capture_errors errors;
  kit_files k;
  struct row {
    const char* lines;
    bool made;
    std::vector<std::pair<uint32_t, std::string>> reports;
    const char* selects;  // a name the result selects ("" none)
    uint32_t rule;        // 1: the name selects a rule speller, 0: a bundle
    uint32_t rules, bundles_named;
  };
  const std::vector<row> rows = {
      {"# only\n# comments\n", false, {{1, "No main dictionary loaded"}}, "", 0, 0, 0},
      {"en: en.tsb\nBINDATA=base.qs\n", false, {{0, "Missing BINDATA"}}, "", 0, 0, 0},
      {"fr: fr.rs\nBINDATA=base.qs\n", false, {{0, "Missing BINDATA"}}, "", 0, 0, 0},
      {"CHMAP=none.bin\nBINDATA=base.qs\n", false, {{1, "No main dictionary loaded"}}, "", 0, 0, 0},
      // A value holding ".rs" anywhere makes a rule speller line.
      {"BINDATA=base.qs\nen: en.tsb, USER_DIC=x.rs.txt\n", true, {{0, k.slash + "\\x.rs.txt: cannot open file"}},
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
      {"BINDATA=none.qs\n", false, {{0, k.slash + "\\none.qs: cannot open file"}, {1, "No main dictionary loaded"}},
       "", 0, 0, 0},
      {"BINDATA=base.qs\nen: en.tsb, VARIATIONS=k.ts, USER_PHRASES=phrases.txt\n", true, {}, "en", 0, 0, 1},
      {"BINDATA=base.qs\nen: en.tsb, VARIATIONS=none.ts\n", false, {{0, "Unable to open " + k.slash + "\\none.ts."}},
       "", 0, 0, 0},
      {"BINDATA=base.qs\nen: en.tsb, PREDEFINED=none.txt\n", false, {{0, "Unable to open " + k.slash + "\\none.txt."}},
       "", 0, 0, 0},
      // A user thesaurus that fails stops the reading: the line is left out, the query speller kept.
      {"BINDATA=base.qs\nen: en.tsb, VARIATIONS=k.ts, USER_VARIATIONS=none.txt\nfr: fr.rs\n", true, {}, "", 0, 0, 0},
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
    uint32_t named = qs->multi->names && find_hash_string("en", qs->multi->names) != QB_ABSENT;
    EXPECT_EQ(named, r.bundles_named) << r.lines;
    query_speller_context* c = new_context_query_speller(qs);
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
  EXPECT_EQ(errors[0], std::make_pair(0u, missing + ": cannot open file"));
}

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
  EXPECT_EQ(std::vector<int32_t>(c->language_list, c->language_list + 4), (std::vector<int32_t>{2, 3, 5, 1}));
  EXPECT_EQ(c->blocking['#'], 1);
  EXPECT_EQ(c->options->min_length, 4u);
  EXPECT_EQ(c->restore_case, 1u);
  // Written again, the same bytes; a copy carries the same settings.
  EXPECT_EQ(spell_kit::written_bytes([&](FILE* f) { qs_kit::write_context(f, c); }), bytes);
  query_speller_context* d = new_query_speller_context();
  ASSERT_EQ(copy_query_speller_context(d, c), 1u);
  EXPECT_EQ(spell_kit::written_bytes([&](FILE* f) { qs_kit::write_context(f, d); }), bytes);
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
  memset(huge.data() + 8 + 256, 0xFF, 4);
  cases.push_back({"huge count", huge, ""});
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
  EXPECT_EQ(qs->multi->model->tokenizer, qs->tokenizer);
  free_query_speller(qs, 0);
  EXPECT_TRUE(errors.empty());

  struct bad {
    std::string name;
    std::string file;
    std::string report;  // %s: the path
  };
  std::vector<bad> cases;
  cases.push_back({"second word", qs_kit::file_bytes(good, 5), "%s: unknown file type"});
  qs_kit::form_spec wrong = spec;
  wrong.tag = 5;
  cases.push_back({"tag", qs_kit::file_bytes(qs_kit::stored(wrong)), "Unknown object type"});
  wrong = spec;
  wrong.version = 2;
  cases.push_back({"version", qs_kit::file_bytes(qs_kit::stored(wrong)), "Unknown version (2)"});
  wrong = spec;
  wrong.context.version = 3;
  cases.push_back({"context", qs_kit::file_bytes(qs_kit::stored(wrong)),
                   "Unknown file type in read_query_speller_context."});
  std::string huge = qs_kit::file_bytes(good);
  memset(&huge[16], 0xFF, 4);
  cases.push_back({"huge count", huge, ""});
  cases.push_back({"missing", "", ""});
  // A huge count on a stream of unknown length: read as entries arrive, nothing huge asked for.
  {
    std::string form = huge.substr(8);
    FILE* pipe_like = fmemopen(&form[0], form.size(), "rb");
    ASSERT_NE(pipe_like, nullptr);
    counting_hooks_scope counting;
    EXPECT_EQ(read_query_speller(pipe_like), nullptr);
    EXPECT_LT(counting_hooks::largest, 1u << 20);
    fclose(pipe_like);
  }
  std::string whole = qs_kit::file_bytes(good);
  for (size_t cut = 4; cut < whole.size(); cut += whole.size() / 23 + 1)
    cases.push_back({"cut " + std::to_string(cut), whole.substr(0, cut), "?"});
  for (const bad& b : cases) {
    errors.clear();
    std::string path = b.name == "missing" ? dir.file("none.qs") : dir.write("bad.qs", b.file);
    EXPECT_EQ(load_query_speller(path.c_str()), nullptr) << b.name;
    if (b.name == "missing") {
      EXPECT_EQ(errors[0], std::make_pair(0u, path + ": cannot open file"));
    } else if (b.report != "?" && !b.report.empty()) {
      std::string report = b.report;
      size_t at = report.find("%s");
      if (at != std::string::npos) report.replace(at, 2, path);
      ASSERT_FALSE(errors.empty()) << b.name;
      EXPECT_EQ(errors[errors.size() - 1], std::make_pair(0u, report)) << b.name;
    }
  }
}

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
  std::string image((const char*)out.base(), out.used);
  EXPECT_GE(image.size(), 192u + 112u + 24u);
  session mapped(get_mmap_query_speller_with_plmr(k.dir.write("base.sqs", image).c_str()));
  ASSERT_NE(mapped.qs, nullptr) << (errors.empty() ? "" : errors[0].second);
  EXPECT_EQ(mapped.qs->owner, (uint32_t)-1);
  EXPECT_EQ(mapped.ctx->language_list[0], 2);
  mapped.ctx->single_language = 1;
  for (const char* q : {"helo wrld", "son", "hello"}) EXPECT_EQ(mapped.walk(q), stored.walk(q, "fr")) << q;
  EXPECT_EQ(stored.walk("helo wrld", "fr"), "hello world");
  // Through a configuration line, under ".sqs".
  EXPECT_TRUE(errors.empty()) << errors[0].second;
  query_speller* viacfg = k.load("BINDATA=base.sqs\n");
  EXPECT_NE(viacfg, nullptr);
  free_query_speller(viacfg, -1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(1u, std::string("No main dictionary loaded")));
  // Speller lines after the mapped query speller join it (this image holds no
  // multi speller: one is made for them): each bundle is selected by its
  // name, and all are released with the mapping (ASan checks the release).
  errors.clear();
  {
    session lined(k.load("BINDATA=base.sqs\nxx: en.tsb, PREDEFINED=fixes.txt\nyy: en.tsb\n"));
    ASSERT_NE(lined.qs, nullptr);
    EXPECT_EQ(lined.qs->speller_lines_in_use, 1u);
    ASSERT_NE(lined.qs->multi, nullptr);
    EXPECT_EQ(lined.qs->multi->n, 2u);
    for (const char* name : {"xx", "yy"}) {
      EXPECT_EQ(select_language_query_speller_context(lined.ctx, name, lined.qs), 1u) << name;
      EXPECT_EQ(lined.ctx->bundle_selected, 1u) << name;
    }
    EXPECT_NE(lined.qs->multi->secondary[position_multi_speller(lined.qs->multi, "xx")]->corrections, nullptr);
  }
  EXPECT_TRUE(errors.empty()) << errors[0].second;

  auto refused = [&](std::string bytes, const char* what) {
    errors.clear();
    EXPECT_EQ(get_mmap_query_speller_with_plmr(k.dir.write("bad.sqs", bytes).c_str()), nullptr) << what;
    EXPECT_FALSE(errors.empty()) << what;
  };
  auto word_at = [&](std::string& bytes, size_t offset, uint64_t value) { memcpy(&bytes[offset], &value, 8); };
  uint64_t base = (uint64_t)(uintptr_t)out.base();
  std::string bad = image;
  word_at(bad, 184, base + 16);  // a case mapping
  refused(bad, "case mapping");
  bad = image;
  word_at(bad, 168, base + image.size() + 64);  // the rule speller array outside
  refused(bad, "outside");
  bad = image;
  word_at(bad, 120, base + image.size() - 8);  // the context running past the end
  refused(bad, "context");
  refused(image.substr(0, 100), "short");
  for (size_t cut = 192; cut < image.size(); cut += image.size() / 7) refused(image.substr(0, cut), "cut");
  errors.clear();
  EXPECT_EQ(get_mmap_query_speller_with_plmr(k.dir.file("none.sqs").c_str()), nullptr);
  EXPECT_EQ(errors[0], std::make_pair(0u, k.dir.file("none.sqs") + ": cannot open file"));
}

namespace {

// Every span as "start-end:first suggestion|count".
std::string spans_of(session& s, uint32_t n) {
  std::string out;
  d_string_holder h;
  for (uint32_t k = 0; k < n; k++) {
    out += (k ? " " : "") + std::to_string(get_span_start_query_speller(k, s.buffers)) + "-" +
           std::to_string(get_span_end_query_speller(k, s.buffers)) + ":";
    if (get_suggestion_query_speller(h.s, k, 0, s.buffers)) out += text_of(h.s);
    out += "|" + std::to_string(get_suggestion_count_query_speller(s.buffers, k));
  }
  return out;
}

}  // namespace

// An image whose default context claims languages it does not hold (a count
// without its array) is refused when mapped: every context made from it would
// read the codes through the missing array.
TEST(QuerySpeller, MappedContextWithoutItsLanguagesIsRefused) {
  capture_errors errors;
  query_speller* qs = get_mmap_query_speller_with_plmr(RVQB_TEST_DATA "/query_speller/query-speller-languages.sqs");
  if (qs) {
    query_speller_context* c = new_context_query_speller(qs);
    free_query_speller_context(c, 0);
    free_query_speller(qs, -1);
  }
  EXPECT_EQ(qs, nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Incorrect file type")));
}

TEST(QuerySpeller, CorrectionAsTheIndexWalksIt) {
  capture_errors errors;
  kit_files k;
  session s(k.load("BINDATA=base.qs\nen: en.tsb, PREDEFINED=fixes.txt\n"));
  ASSERT_NE(s.qs, nullptr);
  struct row {
    const char* query;
    const char* want;
  };
  for (const row& r : {row{"teh qick brwn fox", "the quick brown fox"}, row{"NWE YROK", "NEW YORK"},
                       row{"Nwe", "New"}, row{"hello fox", "hello fox"}, row{"", ""}, row{"   ", "   "},
                       row{"fox", "fox"}}) {
    EXPECT_EQ(s.walk(r.query), r.want) << r.query << " " << spans_of(s, s.buffers->span_count);
  }
  // Queries of any bytes: spans inside the query, suggestions readable.
  std::string bytes;
  for (int i = 0; i < 60; i++) {
    bytes.push_back((char)(1 + (i * 37) % 255));
    select_language_query_speller_context(s.ctx, i % 2 ? "en" : "fr", s.qs);
    uint32_t n = correct_query_speller(s.buffers, bytes.c_str(), s.qs, s.ctx, s.search);
    for (uint32_t j = 0; j < n; j++) {
      EXPECT_LE(get_span_start_query_speller(j, s.buffers), get_span_end_query_speller(j, s.buffers));
      EXPECT_LT(get_span_end_query_speller(j, s.buffers), bytes.size());
    }
    s.splice(bytes, n);
  }
  // The speller route's scores: the confidence of each suggestion's cost, frequency and marker 1.
  ASSERT_EQ(correct_query_speller(s.buffers, "fox teh", s.qs, s.ctx, s.search), 1u);
  query_speller_buffers* b = s.buffers;
  float cost = get_float_array_2d(b->cost, (uint32_t)get_int_array(b->token_spans, 0), 0);
  EXPECT_EQ(get_int_array_2d(b->score, 0, 0), get_confidence_from_cost(cost));
  EXPECT_EQ(get_int_array_2d(b->freq, 0, 0), 1);
  EXPECT_EQ(get_int_array_2d(b->marker, 0, 0), 1);
  d_string_holder out;
  set_d_string(out.s, "kept");
  EXPECT_EQ(get_span_text_query_speller(out.s, 0, b), 1);
  EXPECT_EQ(text_of(out.s), "teh");
  set_d_string(out.s, "kept");
  EXPECT_EQ(get_span_text_query_speller(out.s, 1, b), 0);
  EXPECT_EQ(get_suggestion_query_speller(out.s, 1, 0, b), 0);
  EXPECT_EQ(get_suggestion_query_speller(out.s, 0, 5, b), 0);
  EXPECT_EQ(get_suggestion_count_query_speller(b, 1), 0u);
  EXPECT_EQ(text_of(out.s), "kept");
  // A bundle's thesaurus speller corrects a phrase as one span; its user phrases serve the speller's context.
  session p(k.load("BINDATA=base.qs\nen: en.tsb, VARIATIONS=k.ts, USER_PHRASES=phrases.txt\n"));
  ASSERT_NE(p.qs, nullptr);
  thread_speller* bundle = p.qs->multi->secondary[find_hash_string("en", p.qs->multi->names)];
  ASSERT_NE(bundle->ts, nullptr);
  EXPECT_EQ(bundle->sp->context_classifier, bundle->ts->user_phrases);
  EXPECT_EQ(p.walk("teh new yolk city"), "the new york city");
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

TEST(QuerySpeller, UnchangedSpansAndCapitals) {
  capture_errors errors;
  kit_files k;
  session s(k.load("BINDATA=base.qs\nen: en.tsb, PREDEFINED=fixes.txt\n"));
  ASSERT_NE(s.qs, nullptr);
  // Tokens shorter than the minimum length are corrected only when listed.
  s.ctx->min_word_length = 10;
  struct row {
    const char* query;
    uint32_t restore;
    uint32_t spans;
    const char* want;
  };
  for (const row& r : {row{"NEW", 1, 0, "NEW"}, row{"NEW", 0, 1, "new"}, row{"Nwe", 1, 1, "New"},
                       row{"Nwe", 0, 1, "new"}, row{"THIER", 1, 1, "THEIR"}, row{"x NEW Nwe", 1, 1, "x NEW New"}}) {
    s.ctx->restore_case = r.restore;
    select_language_query_speller_context(s.ctx, "en", s.qs);
    uint32_t n = correct_query_speller(s.buffers, r.query, s.qs, s.ctx, s.search);
    EXPECT_EQ(n, r.spans) << r.query << " " << r.restore;
    EXPECT_EQ(s.splice(r.query, n), r.want) << r.query << " " << r.restore;
  }
  // Case restoration alone, over one span covering the text.
  struct restoration {
    const char* text;
    const char* suggestion;
    const char* want;
  };
  query_speller_buffers* b = new_query_speller_buffers();
  d_string_holder out;
  for (const restoration& r : {restoration{"THIER", "their", "THEIR"}, restoration{"NEW YROK", "new york", "NEW York"},
                               restoration{"Nwe", "new", "New"}, restoration{"NEW", "new", "NEW"},
                               restoration{"nEw", "new", "nEw"}, restoration{"AB-CX", "ab-cd", "AB-Cd"},
                               restoration{"ABX", "abcd", "ABCD"},
                               restoration{"A", "abc", "Abc"}, restoration{"ABC", "a", "A"}}) {
    clear_query_speller_buffers(b);
    set_d_string(b->text, r.text);
    b->span_count = 1;
    set_int_array(b->byte_spans, 0, 0);
    set_int_array(b->byte_spans, 1, (int32_t)strlen(r.text) - 1);
    set_int_array(b->counts, 0, 1);
    set_int_array(b->firsts, 0, 0);
    set_int_array(b->offsets, 0, 0);
    reset_d_string(b->texts);
    append_bytes_d_string(b->texts, r.suggestion, strlen(r.suggestion) + 1);
    b->restore_case = 1;
    ASSERT_EQ(get_suggestion_query_speller(out.s, 0, 0, b), 1);
    EXPECT_EQ(text_of(out.s), r.want) << r.text;
  }
  free_query_speller_buffers(b, 0);
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

TEST(QuerySpeller, BlockingAndDomainCheck) {
  capture_errors errors;
  kit_files k;
  session s(k.load("BINDATA=base.qs\nen: en.tsb\n"));
  ASSERT_NE(s.qs, nullptr);
  struct row {
    const char* query;
    uint32_t domain;
    bool corrected;
  };
  s.ctx->blocking['#'] = 1;
  for (const row& r : {row{"teh", 0, true}, row{"teh#", 0, false}, row{"ab.cd teh", 0, true},
                       row{"ab.cd teh", 1, false}, row{"x ab.cd teh", 1, false}, row{"a.b teh", 1, true},
                       row{"x b.cd teh", 1, true}, row{"1.2 teh", 1, true}, row{"x1.2 teh", 1, false},
                       row{"a..b.c teh", 1, true}, row{"AB.CD teh", 1, true},
                       // The last dot position decides, over the blocking bytes too.
                       row{"teh# x b.cd", 1, true}, row{"x b.cd ab.cd teh", 1, false}}) {
    s.ctx->domain_check = r.domain;
    EXPECT_EQ(s.walk(r.query) != r.query, r.corrected) << r.query << " " << r.domain;
  }
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

TEST(QuerySpeller, SpecialSpellersByTrigger) {
  capture_errors errors;
  qs_kit::form_spec base;
  std::vector<std::string> common = {"alpha", "beta", "omega"};
  auto with = [&](const char* w) {
    std::vector<std::string> v = common;
    v.push_back(w);
    return words(v);
  };
  base.specials = {{with("cat"), 5, {"zeta"}, {"omega"}},
                   {with("cot"), 2, {"alpha"}, {}},
                   {with("cut"), 5, {"alpha"}, {}}};
  base.max_words_trigger = 2;
  kit_files k(base);
  session s(k.load("BINDATA=base.qs\nen: en.tsb\n"));
  ASSERT_NE(s.qs, nullptr);
  ASSERT_EQ(s.qs->special_count, 3u);
  struct row {
    const char* query;
    uint32_t apply;
    const char* want;
  };
  for (const row& r : {row{"alpha cxt", 1, "alpha cot"},         // the second and third trigger: the second
                       row{"alpha cxt cxt", 1, "alpha cut cut"},  // three tokens: the second is not eligible
                       row{"beta cxt", 1, "beta cat"},            // no trigger: the multi speller's bundle
                       row{"beta omega cxt", 1, "beta omega cat"},  // a later token triggers the first
                       row{"beta beta omega cxt", 1, "beta beta omega cat"},
                       row{"beta beta beta omega cxt", 1, "beta beta beta omega cat"},  // past the words tested
                       row{"alpha cxt", 0, "alpha cat"}}) {
    s.ctx->apply_special = r.apply;
    EXPECT_EQ(s.walk(r.query), r.want) << r.query;
  }
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

TEST(QuerySpeller, ConfidenceFromCost) {
  struct row {
    float cost;
    int32_t confidence;
  };
  for (const row& r : {row{0, 100}, row{0.5f, 50}, row{0.25f, 75}, row{0.07f, 93}, row{0.999f, 1}, row{1.0f, 0},
                       row{2.5f, 0}})
    EXPECT_EQ(get_confidence_from_cost(r.cost), r.confidence) << r.cost;
}

TEST(QuerySpeller, RuleSpellerRoutes) {
  capture_errors errors;
  kit_files k;
  session s(k.load("BINDATA=base.qs\nen: fr.rs\nxx: fr.rs, PREDEFINED=fixes.txt\n"));
  ASSERT_NE(s.qs, nullptr);
  EXPECT_EQ(s.walk("helo wrld", "en"), "hello world");
  EXPECT_EQ(s.walk("helo wrld", "xx"), "h\xc3\xa9llo world");
  // No name selected: the language's short name picks the rule speller.
  set_language_query_speller_context(s.ctx, 2);
  EXPECT_STREQ(get_language_short_code(2), "en");
  EXPECT_EQ(s.walk("helo wrld", "none"), "hello world");
  // A rule speller index beyond the list: no rule speller, and no speller lines either.
  s.ctx->rspeller_selected = 1;
  s.ctx->selected_index = 9;
  EXPECT_EQ(correct_query_speller(s.buffers, "helo", s.qs, s.ctx, s.search), 0u);
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

TEST(QuerySpeller, LatinOneQueryAgainstUtf8Spellers) {
  capture_errors errors;
  kit_files k;
  // Latin-1 and UTF-8 need no tables: an empty map serves.
  chmap* empty = (chmap*)alloc_zeroed_mem(sizeof(chmap));
  std::vector<uint8_t> body = spell_kit::written_bytes([&](FILE* f) { write_chmap(f, empty); });
  free_mem(empty);
  k.dir.write("map.bin", chmap_iconv::file(std::string(body.begin(), body.end())));
  session s(k.load("BINDATA=base.qs\nCHMAP=map.bin\nen: en.tsb, PREDEFINED=fixes.txt\n"
                   "fr: fr.rs, PREDEFINED=fixes.txt\n"));
  ASSERT_NE(s.qs, nullptr);
  ASSERT_NE(s.qs->map, nullptr);
  uint32_t en = find_hash_string("en", s.qs->multi->names);
  s.qs->multi->secondary[en]->sp->setting_word = 85;
  s.qs->rspellers[0]->speller->sp->setting_word = 85;
  s.ctx->query_encoding = 3;
  // The first token, two letters of two bytes each once converted, maps back to
  // bytes 0 and 1; "helo" to 3 to 6, and its suggestion reads back in Latin-1.
  const std::string query = "\xe9\xe9 helo";
  for (const char* name : {"en", "fr"}) {
    select_language_query_speller_context(s.ctx, name, s.qs);
    uint32_t n = correct_query_speller(s.buffers, query.c_str(), s.qs, s.ctx, s.search);
    EXPECT_EQ(s.buffers->converted, 1u) << name;
    EXPECT_EQ(text_of(s.buffers->text), query) << name;
    ASSERT_EQ(n, 2u) << name;
    std::string got = spans_of(s, n);
    EXPECT_EQ(got.substr(0, 4), "0-1:") << name;
    EXPECT_NE(got.find("3-6:h\xe9llo|"), std::string::npos) << name << " " << got;
  }
  // Without a query encoding the query is taken as it is.
  s.ctx->query_encoding = 0;
  s.walk("helo");
  EXPECT_EQ(s.buffers->converted, 0u);
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

// Queries in a code page or a two-byte encoding go through the character
// map's 16-bit units: the spans map back to the query's own bytes and the
// suggestions read back in its encoding.
TEST(QuerySpeller, QueriesInOtherEncodingsAgainstUtf8Spellers) {
  capture_errors errors;
  kit_files k;
  k.dir.write("map.bin", chmap_iconv::file(chmap_iconv::body()));
  session s(k.load("BINDATA=base.qs\nCHMAP=map.bin\nen: en.tsb, PREDEFINED=fixes.txt\n"
                   "fr: fr.rs, PREDEFINED=fixes.txt\n"));
  ASSERT_NE(s.qs, nullptr);
  ASSERT_NE(s.qs->map, nullptr);
  uint32_t en = position_multi_speller(s.qs->multi, "en");
  ASSERT_NE(en, QB_ABSENT);
  s.qs->multi->secondary[en]->sp->setting_word = 85;
  s.qs->rspellers[0]->speller->sp->setting_word = 85;
  struct row {
    const char* name;
    uint32_t encoding;
    std::string query;       // a first token of two characters, then "helo"
    std::string first_span;  // the first token's bytes, when it gets a correction
    std::string helo_span;   // helo's bytes and the start of its suggestion in the query's encoding
  };
  const row rows[] = {
      {"CP1252", ENCODING_CP1252, "\xe9\x80 helo", "0-1:", "3-6:h\xe9llo|"},
      {"KOI8-R", ENCODING_KOI8R, "\xc1\xc2 helo", "0-1:", "3-6:h"},
      {"EUC-JP", ENCODING_EUCJP, "\xa4\xa2\xa4\xa4 helo", "0-3:", "5-8:h"},
      {"Shift-JIS", ENCODING_SJIS, "\x82\xa0\x82\xa2 helo", "0-3:", "5-8:h"},
  };
  for (const row& r : rows) {
    s.ctx->query_encoding = r.encoding;
    for (const char* name : {"en", "fr"}) {
      select_language_query_speller_context(s.ctx, name, s.qs);
      uint32_t n = correct_query_speller(s.buffers, r.query.c_str(), s.qs, s.ctx, s.search);
      EXPECT_EQ(s.buffers->converted, 1u) << r.name << " " << name;
      EXPECT_EQ(text_of(s.buffers->text), r.query) << r.name << " " << name;
      ASSERT_GE(n, 1u) << r.name << " " << name;
      std::string got = spans_of(s, n);
      // The first token is corrected when the speller has a suggestion for it.
      if (n == 2) {
        EXPECT_EQ(got.substr(0, r.first_span.size()), r.first_span) << r.name << " " << name << " " << got;
      }
      EXPECT_NE(got.find(r.helo_span), std::string::npos) << r.name << " " << name << " " << got;
    }
  }
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

TEST(QuerySpeller, ReusedWorkObjectsTakeNoMemory) {
  capture_errors errors;
  kit_files k;
  session s(k.load("BINDATA=base.qs\nen: en.tsb\nfr: fr.rs\n"));
  ASSERT_NE(s.qs, nullptr);
  const char* queries[] = {"teh qick brwn fox", "helo wrld", "NWE YROK", "fox", "qick", "brwn fx teh"};
  constexpr int Q = sizeof queries / sizeof queries[0];
  const char* names[] = {"en", "fr"};
  // Every span with all its suggestions in order; out is grown by the warm-up,
  // and the std::string is not the memory layer's.
  d_string_holder out;
  auto answer = [&](const char* q, const char* name) {
    select_language_query_speller_context(s.ctx, name, s.qs);
    uint32_t n = correct_query_speller(s.buffers, q, s.qs, s.ctx, s.search);
    std::string got;
    for (uint32_t k = 0; k < n; k++) {
      got += std::to_string(get_span_start_query_speller(k, s.buffers)) + ":";
      for (uint32_t j = 0; j < get_suggestion_count_query_speller(s.buffers, k); j++)
        if (get_suggestion_query_speller(out.s, k, j, s.buffers)) got += text_of(out.s) + "|";
    }
    return got;
  };
  std::string first[Q][2];
  for (int i = 0; i < Q; i++)
    for (int l = 0; l < 2; l++) first[i][l] = answer(queries[i], names[l]);
  for (int warm = 0; warm < 2; warm++)
    for (int i = 0; i < Q; i++)
      for (int l = 0; l < 2; l++) answer(queries[i], names[l]);
  // Once the largest result tree has been met, the search prunes it in the
  // work memory it keeps: a query takes nothing, and answers as the first time.
  uint64_t spans = 0, differing = 0;
  {
    counting_hooks_scope counting;
    for (int i = 0; i < 1000; i++) {
      int l = (i / Q) % 2;
      std::string got = answer(queries[i % Q], names[l]);
      spans += std::count(got.begin(), got.end(), ':');
      differing += got != first[i % Q][l];
    }
    EXPECT_EQ(counting_hooks::allocs, 0u);
    EXPECT_EQ(counting_hooks::live, 0);
  }
  EXPECT_GT(spans, 1000u);
  EXPECT_EQ(differing, 0u);
  // A query whose words the speller accepts takes nothing at all.
  const char* accepted[] = {"fox", "the quick brown fox", "NEW fox"};
  {
    counting_hooks_scope counting;
    for (int i = 0; i < 1000; i++) {
      select_language_query_speller_context(s.ctx, "en", s.qs);
      EXPECT_EQ(correct_query_speller(s.buffers, accepted[i % 3], s.qs, s.ctx, s.search), 0u);
    }
    EXPECT_EQ(counting_hooks::allocs, 0u);
  }
  s.ctx->blocking['#'] = 1;
  {
    counting_hooks_scope counting;
    for (int i = 0; i < 1000; i++) {
      select_language_query_speller_context(s.ctx, i % 2 ? "fr" : "en", s.qs);
      correct_query_speller(s.buffers, i % 2 ? "teh#" : "", s.qs, s.ctx, s.search);
    }
    EXPECT_EQ(counting_hooks::allocs, 0u);
  }
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

// The speller tool's files: a configuration naming a stored query speller and
// the speller of a word list, which correct queries once loaded; a swap of
// two neighbours ranks before a deletion; the speller's stored form reads
// back and writes the same bytes.
TEST(QuerySpeller, SpellerToolFilesCorrectQueries) {
  capture_errors errors;
  std::vector<std::string> list = EN;
  list.push_back("eh");
  speller_files::query_speller_files files;
  ASSERT_TRUE(speller_files::word_list_query_speller(list, files));
  scratch_dir dir;
  dir.write("base.qs", std::string(files.base.begin(), files.base.end()));
  dir.write("en.tsb", std::string(files.bundle.begin(), files.bundle.end()));
  session s(load_txt_query_speller(dir.write("speller.cfg", files.config).c_str()));
  ASSERT_NE(s.qs, nullptr);
  struct row {
    const char* query;
    const char* want;
  };
  for (const row& r : {row{"teh qick brwn fox", "the quick brown fox"}, row{"the quick fox", "the quick fox"},
                       row{"hellp omgea", "hello omega"}, row{"", ""}}) {
    EXPECT_EQ(s.walk(r.query), r.want) << r.query;
  }
  std::vector<uint8_t> stored = speller_files::word_list_speller(list, 1.5f);
  speller* sp = spell_kit::read_bytes_with(stored, [](FILE* f) { return read_speller(f); });
  ASSERT_NE(sp, nullptr);
  EXPECT_EQ(spell_kit::speller_bytes(sp), stored);
  free_speller(sp, 0);
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}
