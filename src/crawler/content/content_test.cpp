// The feed reader against RSS and Atom feeds, and the duplicate detector's
// digests, table file, rules and concurrency.
#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "entry_fixture.h"
#include "crawler/content/dup_detector.h"
#include "crawler/content/feed_items.h"
#include "crawler/document/nvdoc.h"
#include "crawler/rules/filter_rule.h"
#include "containers/mmap_store/mmap_hash.h"
#include "base/array/ptr_array.h"
#include "base/path/path.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

// Builds a feed test's input: the text goes into raw with its explicit length, and the default URL
// is the one later expected in feed_url. The caller frees the document.
nvdoc* make_doc(uint32_t type, const std::string& raw, const char* url = "http://feeds.example/f.xml") {
  nvdoc* d = new_nvdoc();
  set_url_nvdoc(d, url);
  set_type_nvdoc(d, type);
  set_field_nvdoc(d, "raw", raw.data(), raw.size());
  return d;
}

// Takes the value by its stored length, so zero bytes inside it survive. A missing field gives
// "(none)", which keeps it apart from an empty one.
std::string field(nvdoc* d, const char* name) {
  const char* v = get_field_nvdoc(d, name);
  return v ? std::string(v, get_field_len_nvdoc(d, name)) : "(none)";
}

// Runs the processor through its slot; the documents it made.
std::vector<nvdoc*> run_feed(nvdoc* doc) {
  // The processor puts the documents into out and returns their number, which bounds the loop
  // below; 0 gives an empty vector.
  auto processor = slot_fn<uint64_t (*)(ptr_array*, nvdoc*, void*)>(3227);
  ptr_array* out = new_ptr_array(4);
  uint64_t n = processor(out, doc, nullptr);
  std::vector<nvdoc*> docs;
  for (uint64_t i = 0; i < n; i++) docs.push_back((nvdoc*)get_ptr_array(out, (uint32_t)i));
  // Frees the list alone: the documents live on in the vector, and the caller releases them with
  // free_docs.
  free_array(out);
  return docs;
}

void free_docs(std::vector<nvdoc*>& docs) {
  for (nvdoc* d : docs) free_nvdoc(d);
  // Emptied so that no freed pointer stays in the caller's vector.
  docs.clear();
}

// ---- feeds

TEST(FeedItems, RssItemsBecomeDocuments) {
  // The three items differ in their link: plain text, CDATA inside an upper-case ITEM, and none at
  // all, for which an empty URL is expected. The second is found only if element names match
  // without regard to case.
  const std::string rss =
      "<?xml version=\"1.0\"?>\n<rss version=\"2.0\"><channel><title>T</title>"
      "<item><title>One</title><link>http://a.example/1</link></item>\n"
      "<ITEM><title>Two</title><link><![CDATA[http://a.example/2]]></link><guid>g2</guid></ITEM>"
      "<item><title>Three &amp; more</title></item></channel></rss>";
  nvdoc* feed = make_doc(NVDOC_TYPE_RSS, rss);
  std::vector<nvdoc*> docs = run_feed(feed);
  // Stops the test on any other count, because the loop indexes urls, which has three entries.
  ASSERT_EQ(docs.size(), 3u);
  const char* urls[] = {"http://a.example/1", "http://a.example/2", ""};
  for (size_t i = 0; i < docs.size(); i++) {
    EXPECT_STREQ(get_url_nvdoc(docs[i]), urls[i]) << i;
    EXPECT_EQ(get_type_nvdoc(docs[i]), NVDOC_TYPE_XML);
    EXPECT_EQ(field(docs[i], "raw"), rss);
    EXPECT_EQ(field(docs[i], "feed_url"), "http://feeds.example/f.xml");
    // Each document carries the whole feed in raw, so link extraction stays on for the first one
    // alone; with it on for all three, the same feed would be searched three times.
    EXPECT_EQ(get_skip_link_extraction_nvdoc(docs[i]), i == 0 ? 0u : 1u);
  }
  ASSERT_NE(get_link_source_field_nvdoc(docs[0]), nullptr);
  EXPECT_STREQ(get_link_source_field_nvdoc(docs[0]), "raw");
  // The body is a small XML document of its own: a declaration, the item's markup and a newline.
  // In the second body the ITEM tags come out in lower case and the CDATA section is kept as
  // written.
  EXPECT_EQ(field(docs[0], "body"), "<?xml version=\"1.0\"?>\n<item><title>One</title><link>http://a.example/1</link></item>\n");
  EXPECT_EQ(field(docs[1], "body"),
            "<?xml version=\"1.0\"?>\n<item><title>Two</title><link><![CDATA[http://a.example/2]]></link><guid>g2</guid></item>\n");
  // The entity must stay escaped, since a bare & would make the body malformed XML.
  EXPECT_NE(field(docs[2], "body").find("<title>Three &amp; more</title>"), std::string::npos);
  free_docs(docs);
  free_nvdoc(feed);
}

// The first link in document order gives the URL, whether it is an href or element text: entry 1
// has two hrefs and takes the first, entry 2 has a text link before an href and takes the text,
// and entry 3 has no link and gets an empty URL.
TEST(FeedItems, AtomEntriesTakeTheFirstLink) {
  const std::string atom =
      "<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>F</title>"
      "<entry><title>E1</title><link href=\"http://b.example/1\"/><link href=\"http://b.example/other\"/></entry>"
      "<entry><link>http://b.example/2</link><link href=\"http://b.example/no\"/></entry>"
      "<entry><id>x</id></entry></feed>";
  nvdoc* feed = make_doc(NVDOC_TYPE_ATOM, atom);
  std::vector<nvdoc*> docs = run_feed(feed);
  ASSERT_EQ(docs.size(), 3u);
  EXPECT_STREQ(get_url_nvdoc(docs[0]), "http://b.example/1");
  EXPECT_STREQ(get_url_nvdoc(docs[1]), "http://b.example/2");
  EXPECT_STREQ(get_url_nvdoc(docs[2]), "");
  // The match starts at the > that closes the title's start tag, so attributes written into that
  // tag do not matter.
  EXPECT_NE(field(docs[0], "body").find(">E1</title><link"), std::string::npos) << field(docs[0], "body");
  free_docs(docs);
  free_nvdoc(feed);
}

// Separates two outcomes: input not recognised as a feed comes back as one copy, while a
// recognised feed without items gives no document. Type, root element and namespace all count: an
// rss root is passed through when the type is HTML, and so is a feed root without the Atom
// namespace.
TEST(FeedItems, WhatIsNoFeedPassesThroughAndNoItemsGiveNothing) {
  struct pass_case {
    const char* name;
    uint32_t type;
    std::string raw;
    bool has_raw;
    size_t count;  // documents out; 1 means one copy of the input
  } cases[] = {
      {"feed without the Atom namespace", NVDOC_TYPE_ATOM, "<feed><entry><link href=\"http://x/\"/></entry></feed>", true, 1},
      {"feed in another namespace", NVDOC_TYPE_XML, "<feed xmlns=\"http://purl.org/atom/ns#\"><entry/></feed>", true, 1},
      {"other root", NVDOC_TYPE_XML, "<items><item><link>http://x/</link></item></items>", true, 1},
      {"HTML page", NVDOC_TYPE_HTML, "<rss><item><link>http://x/</link></item></rss>", true, 1},
      {"no raw field", NVDOC_TYPE_RSS, "", false, 1},
      {"not XML at all", NVDOC_TYPE_RSS, "\x01\x02 plain", true, 1},
      {"RSS without items", NVDOC_TYPE_RSS, "<rss><channel><title>t</title></channel></rss>", true, 0},
      {"Atom without entries", NVDOC_TYPE_TEXT_XML, "<feed xmlns=\"http://www.w3.org/2005/Atom\"/>", true, 0},
  };
  for (const pass_case& c : cases) {
    // The case without raw is built by hand, because make_doc would set the field, even if to an
    // empty value. It gets a body so that the document is not bare.
    nvdoc* in = c.has_raw ? make_doc(c.type, c.raw) : new_nvdoc();
    if (!c.has_raw) {
      set_url_nvdoc(in, "http://feeds.example/f.xml");
      set_type_nvdoc(in, c.type);
      set_field_nvdoc(in, "body", "b", 1);
    }
    std::vector<nvdoc*> docs = run_feed(in);
    ASSERT_EQ(docs.size(), c.count) << c.name;
    if (c.count) {
      // The result must be a separate object, since the output and the input are each freed below.
      EXPECT_NE(docs[0], in);
      EXPECT_STREQ(get_url_nvdoc(docs[0]), "http://feeds.example/f.xml") << c.name;
      EXPECT_EQ(field(docs[0], "raw"), field(in, "raw")) << c.name;
      // A passed-through document gets no feed_url; that field marks the documents made from
      // items.
      EXPECT_EQ(field(docs[0], "feed_url"), "(none)") << c.name;
      EXPECT_EQ(get_type_nvdoc(docs[0]), c.type) << c.name;
    }
    free_docs(docs);
    free_nvdoc(in);
  }
}

// ---- duplicates

nvdoc* page(uint32_t type, const std::string& body) {
  nvdoc* d = new_nvdoc();
  // The URL is the same for each page made here, so the digest tests cannot tell two pages apart
  // by it.
  set_url_nvdoc(d, "http://a.example/");
  set_type_nvdoc(d, type);
  set_field_nvdoc(d, "body", body.data(), body.size());
  return d;
}

std::string digest_text(nvdoc* d) {
  d_string_holder out;
  digest_text_nvdoc(out.s, d);
  return out.text();
}

// HTML loses tags, style content, spaces, line ends and zero bytes but keeps tabs, and a > inside
// a quoted attribute does not end the tag. XML keeps text, comment and CDATA content without
// spaces, so " one two ", " c " and "x y" join to "onetwocxy". Malformed XML is taken as it
// stands. Plain text keeps its spaces and line ends, and a zero byte becomes the digit 0. Strings
// with a zero byte need their length given, or they would end there.
TEST(DupDetector, NormalisedTexts) {
  struct text_case {
    uint32_t type;
    std::string body;
    std::string text;
  } cases[] = {
      {NVDOC_TYPE_HTML, "<p class=\"a > b\">Hello\r\n  world</p><img src=x.png>\t<br/>", "Helloworld\t"},
      {NVDOC_TYPE_HTML, "a<style type=text/css>p { color: red }</style>b<IMG SRC='i'>c", "abc"},
      {NVDOC_TYPE_HTML, std::string("x\0y", 3), "xy"},
      {NVDOC_TYPE_XML, "<r a=\"attr\"><t> one two </t><!-- c --><![CDATA[x y]]></r>", "onetwocxy"},
      {NVDOC_TYPE_RSS, "not < xml", "not < xml"},
      {NVDOC_TYPE_TEXT, std::string("a \0b\n", 5), std::string("a 0b\n", 5)},
  };
  for (const text_case& c : cases) {
    nvdoc* d = page(c.type, c.body);
    EXPECT_EQ(digest_text(d), c.text) << c.body;
    free_nvdoc(d);
  }
  // The raw field stands in for a missing body; neither gives the empty text.
  nvdoc* raw_only = new_nvdoc();
  set_type_nvdoc(raw_only, NVDOC_TYPE_HTML);
  // 12 is the length of the markup without its terminator: 3 for the opening tag, 5 for the text,
  // 4 for the closing tag.
  set_field_nvdoc(raw_only, "raw", "<b>r a w</b>", 12);
  EXPECT_EQ(digest_text(raw_only), "raw");
  free_nvdoc(raw_only);
  nvdoc* empty = new_nvdoc();
  EXPECT_EQ(digest_text(empty), "");
  free_nvdoc(empty);
}

// The steps build on each other: the table filled by the first loop is what the reopen must find
// again, so reordering them changes the expected answers.
TEST(DupDetector, DigestTableFindsRepeatsAcrossReopen) {
  scratch_dir dir;
  capture_errors errors;
  dup_nvdoc_detector* det = new_dup_nvdoc_detector(nullptr, nullptr);
  ASSERT_EQ(open_dup_nvdoc_detector(det, dir.path.c_str(), 1), 0);
  EXPECT_TRUE(file_exists((dir.path + "/content").c_str()));

  // Same text after normalisation: duplicates; a tab is text; a swap 16 apart is not a repeat.
  const std::string base = "<html><body><p>The quick brown fox jumps over the lazy dog</p></body></html>";
  std::string swapped = "The quick brown fox jumps over the lazy dog";
  // Exchanges the h of "The" with the o of "fox". The letters stay the same and only their order
  // changes, so a digest that ignored position would wrongly report a repeat.
  std::swap(swapped[1], swapped[17]);
  struct dup_case {
    std::string body;
    int32_t duplicate;
  } cases[] = {
      {base, 0},
      {"<html>\n<body>\r\n  <p>The quick brown fox jumps over the lazy dog</p>\n</body></html>", 1},
      {"<div><span>The quick brown fox</span> jumps <i>over</i> the lazy dog</div>", 1},
      {"<p>The quick brown fox jumps over the lazy dog</p><style>.x{}</style><img src=a.png>", 1},
      {"<p>The quick brown fox jumps over the lazy\tdog</p>", 0},
      {"<p>" + swapped + "</p>", 0},
  };
  for (const dup_case& c : cases) {
    nvdoc* d = page(NVDOC_TYPE_HTML, c.body);
    // Each call also records the page, so the order of the cases matters: the first must come
    // before its three variants.
    EXPECT_EQ(body_digest_dup_nvdoc_detector(det, d), c.duplicate) << c.body;
    free_nvdoc(d);
  }
  // Documents without body and raw share one digest.
  for (int i = 0; i < 3; i++) {
    nvdoc* d = new_nvdoc();
    set_type_nvdoc(d, (uint32_t)i);
    // The type differs in each round, yet only the first document is new: the type does not enter
    // the digest of an empty text.
    EXPECT_EQ(body_digest_dup_nvdoc_detector(det, d), i == 0 ? 0 : 1);
    free_nvdoc(d);
  }
  // Nine documents leave four digests: the base text, the one with a tab, the swapped one and the
  // empty text.
  EXPECT_EQ(count_mmap_hash(det->digests), 4u);

  // Closed and reopened (not fresh): what was seen stays seen; fresh empties it.
  sync_dup_nvdoc_detector(det);
  free_dup_nvdoc_detector(det);
  det = new_dup_nvdoc_detector(nullptr, nullptr);
  // The last argument 0 keeps the stored table, while 1 starts an empty one, which is why the same
  // page gives 1 here and 0 after the next open.
  ASSERT_EQ(open_dup_nvdoc_detector(det, dir.path.c_str(), 0), 0);
  nvdoc* again = page(NVDOC_TYPE_HTML, base);
  EXPECT_EQ(body_digest_dup_nvdoc_detector(det, again), 1);
  sync_dup_nvdoc_detector(det);
  // Opens again on a detector that is already open, without freeing it first.
  ASSERT_EQ(open_dup_nvdoc_detector(det, dir.path.c_str(), 1), 0);
  EXPECT_EQ(body_digest_dup_nvdoc_detector(det, again), 0);
  free_nvdoc(again);

  // A directory that does not exist gives -1.
  sync_dup_nvdoc_detector(det);
  // The detector is still freed in the usual way after the failed open.
  EXPECT_EQ(open_dup_nvdoc_detector(det, (dir.path + "/none/deeper").c_str(), 1), -1);
  free_dup_nvdoc_detector(det);

  // Scale: the bucket count of a table not yet opened.
  det = new_dup_nvdoc_detector(nullptr, nullptr);
  // Mode 0 equals the default of 1048576 buckets; modes 1 and 2 give 10 and 100 times that number.
  EXPECT_EQ(det->digests->initial_buckets, 1048576u);
  set_mode_dup_nvdoc_detector(det, 0);
  EXPECT_EQ(det->digests->initial_buckets, 1048576u);
  set_mode_dup_nvdoc_detector(det, 1);
  EXPECT_EQ(det->digests->initial_buckets, 10485760u);
  set_mode_dup_nvdoc_detector(det, 2);
  EXPECT_EQ(det->digests->initial_buckets, 104857600u);
  free_dup_nvdoc_detector(det);

  // The entry slot with no crawler: new.
  auto slot = slot_fn<int32_t (*)(nvdoc*, void*)>(3190);
  nvdoc* d = page(NVDOC_TYPE_HTML, base);
  // The detector above had already seen this page, but the slot gets no crawler and so has no
  // table to ask.
  EXPECT_EQ(slot(d, nullptr), 0);
  free_nvdoc(d);
  // The capture spans the whole test, so the failed open must show in its return value alone, with
  // no error reported.
  EXPECT_TRUE(errors.empty());
}

// Looking up and recording a digest must be one step: if they were apart, two threads could both
// miss the page and both call it new. The round number in the body makes the text new each time,
// although all 20 rounds share one table.
TEST(DupDetector, FourThreadsFindOneNewPageOnce) {
  scratch_dir dir;
  dup_nvdoc_detector* det = new_dup_nvdoc_detector(nullptr, nullptr);
  ASSERT_EQ(open_dup_nvdoc_detector(det, dir.path.c_str(), 1), 0);
  for (int round = 0; round < 20; round++) {
    std::atomic<int> fresh{0};
    std::vector<std::thread> threads;
    const std::string body = "<p>page number " + std::to_string(round) + "</p>";
    for (int t = 0; t < 4; t++)
      threads.emplace_back([&] {
        // Each thread makes its own document, so the detector is the only object under test that
        // they share.
        nvdoc* d = page(NVDOC_TYPE_HTML, body);
        if (body_digest_dup_nvdoc_detector(det, d) == 0) fresh++;
        free_nvdoc(d);
      });
    // The threads hold fresh and body by reference, so they must end before the count is read and
    // before the round's variables go away.
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(fresh.load(), 1) << round;
  }
  free_dup_nvdoc_detector(det);
}

// Log handed to the rule functions as their user pointer; it keeps the calls in the order they
// were made.
struct calls {
  std::vector<std::string> seen;
};

// Together with says_new this gives fixed, opposite answers, so a result shows which function had
// the last word.
int32_t says_dup(nvdoc* doc, void* user) {
  ((calls*)user)->seen.push_back(std::string("dup ") + get_url_nvdoc(doc));
  return 1;
}

int32_t says_new(nvdoc* doc, void* user) {
  ((calls*)user)->seen.push_back(std::string("new ") + get_url_nvdoc(doc));
  return 0;
}

// Neither detector here is opened: the rule functions alone give the answers. Entries run in the
// order they were added, each whose rule matches is called, and the last answer stands, so
// a.example gets 1 from says_dup, then 0 from says_new, and ends as 0.
TEST(DupDetector, RulesChooseTheFunctionsAndTheLastOneDecides) {
  capture_errors errors;
  dup_nvdoc_detector* det = new_dup_nvdoc_detector(nullptr, nullptr);
  calls log;
  auto rule = [](const char* text) {
    nvcrawler_filter_rule* r = new_nvcrawler_filter_rule();
    set_type_nvcrawler_filter_rule(r, FILTER_RULE_REGEX);
    set_role_nvcrawler_filter_rule(r, FILTER_ROLE_RESTRICTED);
    set_string_nvcrawler_filter_rule(r, text);
    return r;
  };
  nvcrawler_filter_rule* a = rule("http://a\\.example/.*");
  nvcrawler_filter_rule* b = rule("http://b\\.example/.*");
  nvcrawler_filter_rule* all = rule(".*");
  nvcrawler_filter_rule* bad = rule("([");
  EXPECT_EQ(add_rule_dup_nvdoc_detector(det, a, says_dup, &log), 1);
  EXPECT_EQ(add_rule_dup_nvdoc_detector(det, b, says_dup, &log), 1);  // same entry
  EXPECT_EQ(add_rule_dup_nvdoc_detector(det, all, says_new, &log), 1);
  EXPECT_EQ(add_rule_dup_nvdoc_detector(det, bad, says_new, &log), 0);
  // Four adds leave two entries: a and b share one because function and user pointer are the same,
  // and the expression that does not compile adds nothing.
  EXPECT_EQ(det->count, 2u);
  struct doc_case {
    const char* url;
    int32_t result;
    std::vector<std::string> seen;
  } cases[] = {
      {"http://a.example/x", 0, {"dup http://a.example/x", "new http://a.example/x"}},
      {"http://b.example/y", 0, {"dup http://b.example/y", "new http://b.example/y"}},
      {"http://c.example/z", 0, {"new http://c.example/z"}},
  };
  for (const doc_case& c : cases) {
    log.seen.clear();
    nvdoc* d = page(NVDOC_TYPE_HTML, "x");
    set_url_nvdoc(d, c.url);
    EXPECT_EQ(detect_dup_nvdoc_detector(det, d), c.result) << c.url;
    // Comparing the whole log also proves that an entry holding two rules calls its function once
    // per document.
    EXPECT_EQ(log.seen, c.seen) << c.url;
    free_nvdoc(d);
  }
  // Without the ".*" entry the a.example function's answer stands.
  dup_nvdoc_detector* only_a = new_dup_nvdoc_detector(nullptr, nullptr);
  EXPECT_EQ(add_rule_dup_nvdoc_detector(only_a, a, says_dup, &log), 1);
  nvdoc* d = page(NVDOC_TYPE_HTML, "x");
  set_url_nvdoc(d, "http://a.example/q");
  EXPECT_EQ(detect_dup_nvdoc_detector(only_a, d), 1);
  set_url_nvdoc(d, "http://c.example/q");
  // With no matching rule no function is called, and the document counts as new.
  EXPECT_EQ(detect_dup_nvdoc_detector(only_a, d), 0);
  free_nvdoc(d);
  testing::internal::CaptureStdout();
  dump_dup_nvdoc_detector(det, stdout);
  // The dump prints the banner twice and says nothing of the two entries.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "************ DUP_NVDOC_DETECTOR ************\n************ DUP_NVDOC_DETECTOR ************\n");
  // The rules stay the caller's, including those added to both detectors. They are freed before
  // the detectors, whose release therefore must not touch them.
  for (nvcrawler_filter_rule* r : {a, b, all, bad}) free_nvcrawler_filter_rule(r);
  free_dup_nvdoc_detector(only_a);
  free_dup_nvdoc_detector(det);
}

TEST(DupDetector, CharsetNamesToEncodingIds) {
  struct charset_case {
    const char* name;
    uint32_t id;
  } cases[] = {
      {"utf-8; x", 85},  {"UTF-8", 85},   {"utf-8\"", 85}, {"iso-8859-1,x", 3}, {"gbk2", 59},
      {"GB_bad", 59},    {"zzz", 3},      {"", 3},         {nullptr, 3},        {"g", 3},
  };
  // Case and trailing text do not matter: "utf-8; x" and "UTF-8" both give 85, and "gbk2" and
  // "GB_bad" both give 59. Null, empty and unknown names fall back to 3, as does "g", which is too
  // short to match.
  for (const charset_case& c : cases) EXPECT_EQ(charset_encoding_id(c.name), c.id) << (c.name ? c.name : "(null)");
}

}  // namespace
