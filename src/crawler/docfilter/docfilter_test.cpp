// The document filter, the document pipeline and the MIME-type filter, alone
// and with several threads matching and running at once.
#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <string>
#include <vector>

#include "crawler/docfilter/mime_doc_filter.h"
#include "crawler/docfilter/nvdoc_filter.h"
#include "crawler/document/nvdoc.h"
#include "crawler/rules/filter_rule.h"
#include "crawler/rules/filter_rule_set.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "stream_bytes.h"
#include "test_support.h"
#include "threads.h"

namespace {

// The rule is the caller's to free. The tests free it right after adding it, since the filters go
// on working without it.
nvcrawler_filter_rule* make_rule(uint32_t type, uint32_t role, const char* text) {
  nvcrawler_filter_rule* r = new_nvcrawler_filter_rule();
  r->type = type;
  r->role = role;
  set_string_nvcrawler_filter_rule(r, text);
  return r;
}

// The length comes from strlen, so a body given here cannot hold a NUL byte.
nvdoc* make_doc(const char* url, const char* body) {
  nvdoc* d = new_nvdoc();
  set_url_nvdoc(d, url);
  set_field_nvdoc(d, "body", body, strlen(body));
  return d;
}


// A processor making three copies of its document, each body tagged with its number.
uint64_t three_copies(ptr_array* out, nvdoc* doc, void* calls) {
  // The counter is atomic because the threaded test runs this from several workers at once; a null
  // pointer means the calls are not counted.
  if (calls) ++*(std::atomic<int>*)calls;
  for (uint32_t i = 0; i < 3; i++) {
    nvdoc* c = copy_nvdoc(doc);
    // The digit is appended to the incoming body, so the final text records the path taken: b
    // becomes b1 in one step, and b1 becomes b10 in the next.
    std::string body = std::string(get_field_nvdoc(doc, "body")) + (char)('0' + i);
    set_field_nvdoc(c, "body", body.data(), body.size());
    set_ptr_array(out, i, c);
  }
  return 3;
}

// Frees the documents but not the array, which lets a caller run the pipeline into the same array
// again.
void free_docs(ptr_array* docs, uint64_t n) {
  for (uint64_t i = 0; i < n; i++) free_nvdoc((nvdoc*)get_ptr_array(docs, (uint32_t)i));
}

struct step {
  uint32_t type;
  const char* rule;
  // Null makes a step that does nothing: documents pass it even when its rule does not match.
  nvdoc_processor_fn fn;
};

TEST(NvdocPipeline, ProcessorsSelectMultiplyAndDrop) {
  // The bodies must come out in this order. In the last case the first step makes b0, b1 and b2,
  // the second step's rule fits only the item form of b1, and so b10, b11 and b12 remain while b0
  // and b2 are dropped.
  struct pipeline_case {
    const char* name;
    std::vector<step> steps;
    std::vector<std::string> bodies;
  } cases[] = {
      {"no processor: one copy", {}, {"b"}},
      {".* and three copies", {{FILTER_RULE_REGEX, ".*", three_copies}}, {"b0", "b1", "b2"}},
      {"a rule that does not match drops it", {{FILTER_RULE_REGEX, "http://other\\..*", three_copies}}, {}},
      {"NOOP changes nothing", {{FILTER_RULE_REGEX, "http://other\\..*", nullptr}}, {"b"}},
      {"two steps multiply",
       {{FILTER_RULE_REGEX, ".*", three_copies}, {FILTER_RULE_REGEX, ".*<body><!\\[CDATA\\[b1\\]\\].*", three_copies}},
       {"b10", "b11", "b12"}},
  };
  nvdoc* doc = make_doc("http://h.example/", "b");
  for (const pipeline_case& c : cases) {
    // Each case gets a fresh pipeline, while the source document is shared by all of them.
    nvdoc_pipeline* p = new_nvdoc_pipeline(nullptr, nullptr);
    for (const step& s : c.steps) {
      nvcrawler_filter_rule* r = make_rule(s.type, FILTER_ROLE_RESTRICTED, s.rule);
      ASSERT_EQ(add_processor_nvdoc_pipeline(p, r, s.fn, nullptr), 1) << c.name;
      free_nvcrawler_filter_rule(r);
    }
    ptr_array* out = new_ptr_array(4);
    uint64_t n = run_nvdoc_pipeline(out, p, doc);
    std::vector<std::string> bodies;
    for (uint64_t i = 0; i < n; i++) {
      nvdoc* d = (nvdoc*)get_ptr_array(out, (uint32_t)i);
      // Even with no processor the output is a copy, so freeing the results leaves the source
      // document usable for the next case.
      EXPECT_NE(d, doc);
      bodies.push_back(get_field_nvdoc(d, "body"));
    }
    EXPECT_EQ(bodies, c.bodies) << c.name;
    free_docs(out, n);
    free_array(out);
    // The count printed is that of the steps added, with the one that has no function included.
    std::vector<uint8_t> dump = bytes_written([&](FILE* f) { dump_nvdoc_pipeline(p, f); });
    EXPECT_EQ(std::string(dump.begin(), dump.end()),
              "************ NVDOC PIPELINE ************\nnumber of document processors = " +
                  std::to_string(c.steps.size()) + "\n************ NVDOC PIPELINE ************\n");
    free_nvdoc_pipeline(p);
  }
  // The processors tagged only their copies; the source body is the same after all the cases.
  EXPECT_EQ(std::string(get_field_nvdoc(doc, "body")), "b");
  // A refused rule adds no processor.
  nvdoc_pipeline* p = new_nvdoc_pipeline(nullptr, nullptr);
  // The open parenthesis is never closed, so the expression cannot be compiled.
  nvcrawler_filter_rule* bad = make_rule(FILTER_RULE_REGEX, FILTER_ROLE_RESTRICTED, "(x");
  EXPECT_EQ(add_processor_nvdoc_pipeline(p, bad, three_copies, nullptr), 0);
  EXPECT_EQ(p->count, 0u);
  free_nvcrawler_filter_rule(bad);
  free_nvdoc_pipeline(p);
  free_nvdoc(doc);
}

// A negative answer rejects the document and 0 gives no opinion. The kind shows that the filter
// hands callbacks the XML item form, not just the URL.
int32_t veto_b(const char* text, uint64_t, int32_t kind, void*) {
  EXPECT_EQ(kind, FILTER_INPUT_XML);
  return strstr(text, "http://b.") ? -1 : 0;
}

TEST(NvdocFilter, RulesOnTheItemFormAndClearingKeepsTheCallback) {
  nvdoc* a = make_doc("http://a.example/", "alpha");
  nvdoc* b = make_doc("http://b.example/", "beta");
  nvdoc_filter* f = new_nvdoc_filter(nullptr, nullptr);
  // A filter without rules lets every document through.
  EXPECT_EQ(match_nvdoc_filter(f, a), 1);
  EXPECT_EQ(match_nvdoc_filter(f, b), 1);
  nvcrawler_filter_rule* r = make_rule(FILTER_RULE_STRING, FILTER_ROLE_EXCLUDED, "http://a.example/");
  ASSERT_EQ(add_rule_nvdoc_filter(f, r), 1);
  // Adding works on an adapted form, so the caller's rule still has the string it was given.
  EXPECT_EQ(std::string(get_string_nvcrawler_filter_rule(r)), "http://a.example/");
  free_nvcrawler_filter_rule(r);
  EXPECT_EQ(match_nvdoc_filter(f, a), 0);
  // With only excluding rules present, a document that matches none of them passes.
  EXPECT_EQ(match_nvdoc_filter(f, b), 1);
  // A rule naming an item element matches the whole form: here, a body.
  r = make_rule(FILTER_RULE_REGEX, FILTER_ROLE_EXCLUDED, ".*<body><!\\[CDATA\\[beta.*");
  ASSERT_EQ(add_rule_nvdoc_filter(f, r), 1);
  free_nvcrawler_filter_rule(r);
  EXPECT_EQ(match_nvdoc_filter(f, b), 0);

  r = make_rule(FILTER_RULE_CALLBACK, FILTER_ROLE_UNSET, "");
  set_callback_nvcrawler_filter_rule(r, veto_b, nullptr);
  ASSERT_EQ(add_rule_nvdoc_filter(f, r), 1);
  free_nvcrawler_filter_rule(r);
  clear_nvdoc_filter(f);
  // Without the rules a is back; the callback still vetoes b, and with a
  // callback of no opinion and nothing else including, a fails too.
  EXPECT_EQ(match_nvdoc_filter(f, b), 0);
  EXPECT_EQ(match_nvdoc_filter(f, a), 0);
  // The callback is still in place here, yet nothing is printed between the two banners.
  std::vector<uint8_t> dump = bytes_written([&](FILE* out) { dump_nvdoc_filter(f, out); });
  EXPECT_EQ(std::string(dump.begin(), dump.end()),
            "************ NVDOC FILTER ************\n************ NVDOC FILTER ************\n");
  free_nvdoc_filter(f);
  free_nvdoc(a);
  free_nvdoc(b);
}

std::string mime_dump(mime_doc_filter* f) {
  std::vector<uint8_t> b = bytes_written([&](FILE* out) { dump_mime_doc_filter(f, out); });
  return std::string(b.begin(), b.end());
}

TEST(MimeDocFilter, TypesPatternsListAndDump) {
  mime_doc_filter* f = new_mime_doc_filter(nullptr, nullptr);
  // With both lists empty any type passes, even one that is not a real type.
  EXPECT_EQ(check_mime_doc_filter(f, "anything/at-all"), 1);
  EXPECT_EQ(add_restricted_mime_doc_filter(f, "text/html"), 1);
  // A pattern already in the list is refused with 0; the count of 4 below shows it was not stored
  // twice.
  EXPECT_EQ(add_restricted_mime_doc_filter(f, "text/html"), 0);
  EXPECT_EQ(add_restricted_mime_doc_filter(f, "text/plain"), 1);
  EXPECT_EQ(add_restricted_mime_doc_filter(f, "application/rss+xml"), 1);
  EXPECT_EQ(add_restricted_mime_doc_filter(f, "image/*"), 1);
  // The same pattern may stand in both lists. Exclusion wins, which is why image/png fails below.
  EXPECT_EQ(add_excluded_mime_doc_filter(f, "image/*"), 1);
  EXPECT_EQ(add_excluded_mime_doc_filter(f, "image/*"), 0);
  d_strings* list = new_d_strings(2);
  ASSERT_EQ(list_restricted_mime_doc_filter(list, f), 4u);
  std::vector<std::string> types;
  for (uint32_t i = 0; i < list->count; i++) types.push_back(get_d_strings(nullptr, list, i));
  // The list comes back in the order of adding.
  EXPECT_EQ(types, (std::vector<std::string>{"text/html", "text/plain", "application/rss+xml", "image/*"}));
  // A type has to match as a whole, so text/htm fails against text/html. The plus sign in
  // application/rss+xml is literal: read as a repeat it would accept rssxml and rsssxml, and both
  // must fail. A type in neither list, such as video/mp4, fails because the restricted list is not
  // empty.
  struct check {
    const char* type;
    int32_t passes;
  } checks[] = {
      {"text/html", 1},           {"text/plain", 1},           {"text/htm", 0},
      {"application/rss+xml", 1}, {"application/rssxml", 0},   {"application/rsssxml", 0},
      {"image/png", 0},           {"video/mp4", 0},            {"", 0},
  };
  for (const check& c : checks) EXPECT_EQ(check_mime_doc_filter(f, c.type), c.passes) << c.type;
  clear_mime_doc_filter(f);
  EXPECT_EQ(mime_dump(f),
            "************ NVDOC FILTER ************\nrestricted mimetypes: \nexcluded mimetypes: \n"
            "************ NVDOC FILTER ************\n");
  EXPECT_EQ(list_restricted_mime_doc_filter(list, f), 0u);
  // Clearing emptied both lists, so the type excluded before now passes as it would in a new
  // filter.
  EXPECT_EQ(check_mime_doc_filter(f, "image/png"), 1);
  EXPECT_EQ(add_restricted_mime_doc_filter(f, "text/*"), 1);
  EXPECT_EQ(add_excluded_mime_doc_filter(f, "text/x.*"), 1);
  EXPECT_EQ(check_mime_doc_filter(f, "text/plain"), 1);
  // Fits both the restricted and the excluded pattern, and exclusion wins again.
  EXPECT_EQ(check_mime_doc_filter(f, "text/x-csv"), 0);
  EXPECT_EQ(check_mime_doc_filter(f, "image/png"), 0);
  EXPECT_EQ(mime_dump(f),
            "************ NVDOC FILTER ************\nrestricted mimetypes: \n----text/*\nexcluded mimetypes: \n"
            "----text/x.*\n************ NVDOC FILTER ************\n");
  free_d_strings(list, list->owner);
  free_mime_doc_filter(f);
}

// ---- several threads

struct shared_work {
  // The set, pipeline, texts, verdicts and document are filled in before the threads start and are
  // only read while they run, so they need no lock in the test.
  filter_rule_set* set;
  nvdoc_pipeline* pipeline;
  // Only the worker that draws number 4 changes this set, and the main thread reads it after the
  // run.
  filter_rule_set* other;
  std::vector<std::string> texts;
  // Entry i is the single-threaded answer for texts[i].
  std::vector<int32_t> verdicts;
  nvdoc* doc;
  uint64_t expected_docs;
  // Workers count disagreements here, and the main thread checks the total once at the end.
  std::atomic<int> mismatches{0};
  std::atomic<int> calls{0};
  std::atomic<int> next_worker{0};
};

void* worker(void* arg) {
  shared_work* w = (shared_work*)arg;
  // The atomic increment gives each thread its own number from 0 to 4, so exactly one takes the
  // rule-adding branch, whichever arrives last.
  int me = w->next_worker++;
  if (me == 4) {
    // The fifth adds rules to another set meanwhile.
    for (int i = 0; i < 30; i++) {
      std::string text = "x" + std::to_string(i) + ".*";
      // Odd numbers include and even ones exclude, so x3.* is restricted and x2.* excluded; the
      // last checks of the test rely on this.
      nvcrawler_filter_rule* r = make_rule(FILTER_RULE_REGEX, i % 2 ? FILTER_ROLE_RESTRICTED : FILTER_ROLE_EXCLUDED, text.c_str());
      if (add_rule_filter_rule_set(w->other, r) != 1) w->mismatches++;
      free_nvcrawler_filter_rule(r);
    }
    return nullptr;
  }
  ptr_array* out = new_ptr_array(4);
  for (int round = 0; round < 20; round++) {
    for (size_t i = 0; i < w->texts.size(); i++)
      if (match_filter_rule_set(w->set, w->texts[i].c_str(), w->texts[i].size(), FILTER_INPUT_XML) != w->verdicts[i])
        w->mismatches++;
    uint64_t n = run_nvdoc_pipeline(out, w->pipeline, w->doc);
    // Compares only the number of documents, not their bodies.
    if (n != w->expected_docs) w->mismatches++;
    free_docs(out, n);
  }
  free_array(out);
  return nullptr;
}

TEST(CrawlFiltersThreads, MatchingAndRunningAgreeWithOneThread) {
  shared_work w;
  w.set = new_filter_rule_set(nullptr);
  w.other = new_filter_rule_set(nullptr);
  // The first pattern requires a host starting with a in the url element; the second rejects any
  // form with a private path.
  const char* patterns[] = {".*<url><!\\[CDATA\\[http://a[0-9]*\\.example/.*", ".*/private/.*"};
  nvcrawler_filter_rule* r = make_rule(FILTER_RULE_REGEX, FILTER_ROLE_RESTRICTED, patterns[0]);
  add_rule_filter_rule_set(w.set, r);
  free_nvcrawler_filter_rule(r);
  r = make_rule(FILTER_RULE_REGEX, FILTER_ROLE_EXCLUDED, patterns[1]);
  add_rule_filter_rule_set(w.set, r);
  free_nvcrawler_filter_rule(r);
  for (int i = 0; i < 40; i++) {
    nvlink* l = new_nvlink(nullptr);
    // Every third link gets host b and every fifth a private path, so the verdicts are mixed: link
    // 1 is on host a and open, link 3 is on host b, and link 5 is on host a but private.
    std::string url = std::string(i % 3 ? "http://a" : "http://b") + std::to_string(i) + ".example/" +
                      (i % 5 ? "open/" : "private/") + std::to_string(i);
    set_url_nvlink(l, url.c_str());
    d_string_holder form;
    write_link_form_nvlink(form.s, l);
    free_nvlink(l);
    w.texts.push_back(form.text());
    // Expected values come from the same matcher on one thread, so the test checks agreement
    // between threads, not the verdicts themselves.
    w.verdicts.push_back(match_filter_rule_set(w.set, form.s->buf, form.s->len, FILTER_INPUT_XML));
  }
  w.pipeline = new_nvdoc_pipeline(nullptr, nullptr);
  r = make_rule(FILTER_RULE_REGEX, FILTER_ROLE_RESTRICTED, ".*");
  add_processor_nvdoc_pipeline(w.pipeline, r, three_copies, &w.calls);
  // Two identical steps turn one document into 3 and then 9. Each run calls the processor once in
  // the first step and three times in the second, 4 calls in all.
  add_processor_nvdoc_pipeline(w.pipeline, r, three_copies, &w.calls);
  free_nvcrawler_filter_rule(r);
  w.doc = make_doc("http://h.example/", "b");
  ptr_array* out = new_ptr_array(4);
  // This run sets the expected count, and its 4 calls stay in the counter.
  w.expected_docs = run_nvdoc_pipeline(out, w.pipeline, w.doc);
  free_docs(out, w.expected_docs);
  free_array(out);
  ASSERT_EQ(w.expected_docs, 9u);

  run_threads(5, worker, &w);
  EXPECT_EQ(w.mismatches.load(), 0);
  // The first 4 are from the run before the threads; then 4 workers each do 20 rounds of 4 calls,
  // 320 more, for 324.
  EXPECT_EQ(w.calls.load(), 4 + 4 * 20 * 4);
  // Shows that the rules added during the run took effect: x3abc fits the including rule x3.*,
  // x2abc the excluding rule x2.*.
  EXPECT_EQ(match_filter_rule_set(w.other, "x3abc", 5, FILTER_INPUT_TEXT), 1);
  EXPECT_EQ(match_filter_rule_set(w.other, "x2abc", 5, FILTER_INPUT_TEXT), 0);
  free_nvdoc(w.doc);
  free_nvdoc_pipeline(w.pipeline);
  free_filter_rule_set(w.set);
  free_filter_rule_set(w.other);
}

}  // namespace
