// Link extraction: HTML link elements and their texts, the script scan, plain
// text, feeds, Flash movies, the extractor object, and hostile pages.
#include <gtest/gtest.h>
#include <string.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "counting_hooks.h"
#include "entry_fixture.h"
#include "crawler/extract/html_links.h"
#include "crawler/extract/link_extractors.h"
#include "crawler/extract/script_scan.h"
#include "crawler/document/nvdoc.h"
#include "crawler/rules/filter_rule.h"
#include "http/url/url_http.h"
#include "base/dstring/d_string.h"
#include "test_support.h"

namespace {

const char PAGE_URL[] = "http://example.com/dir/page.html";

// Owns one document whose bytes sit in the field "raw". The source argument names the field the
// extractors read, so passing another name gives a document with bytes but no usable link source.
// Copying is deleted because the destructor frees doc, and a copy would free it twice.
struct page {
  nvdoc* doc;
  explicit page(const std::string& bytes, const char* url = PAGE_URL, uint32_t encoding = NVDOC_LATIN1,
                const char* source = "raw") {
    doc = new_nvdoc();
    set_url_nvdoc(doc, url);
    set_field_nvdoc(doc, "raw", bytes.data(), bytes.size());
    set_link_source_field_nvdoc(doc, source);
    set_encoding_nvdoc(doc, encoding);
  }
  ~page() { free_nvdoc(doc); }
  page(const page&) = delete;
  page& operator=(const page&) = delete;
  // Keeps the order in which the document stores its links, so comparisons with this list check
  // order as well as content.
  std::vector<std::string> urls() const {
    std::vector<std::string> out;
    for (uint64_t i = 0; i < doc->link_count; i++) out.push_back(get_link_url_nvdoc(doc, i));
    return out;
  }
  std::string text(uint64_t i) const { return get_text_nvlink(get_link_nvdoc(doc, i)); }
};

using strings = std::vector<std::string>;

// Runs the extractor on a fresh page and joins the link URLs with single spaces, which lets a test
// table hold its expected links in one string. The return value must be 1 even for pages that
// yield no link, where the result is empty.
std::string html_links(const std::string& html, int32_t script = 0, uint32_t encoding = NVDOC_LATIN1) {
  page p(html, PAGE_URL, encoding);
  EXPECT_EQ(extract_html_links(p.doc, script), 1);
  std::string all;
  for (auto& u : p.urls()) all += (all.empty() ? "" : " ") + u;
  return all;
}

// Builds the entity table once before the suite's tests. The table is global and named references
// such as &amp; are looked up in it, so tests that expect those decoded need this fixture.
struct entity_table_fixture : ::testing::Test {
  static void SetUpTestSuite() { ASSERT_EQ(build_html_entity_table(), 1); }
};

// ---- HTML

using HtmlLinks = entity_table_fixture;

TEST_F(HtmlLinks, AnchorInCapitalsGivesResolvedUrlAndText) {
  page p("<html><A HREF='x.html'>Next <b>page</b></A> after");
  // The function is fetched by its number and cast to the signature written here, so the two must
  // be kept in step.
  EXPECT_EQ(slot_fn<int32_t (*)(nvdoc*, int32_t)>(3187)(p.doc, 0), 1);
  ASSERT_EQ(p.urls(), strings{"http://example.com/dir/x.html"});
  EXPECT_EQ(p.text(0), "Next page");
  EXPECT_EQ(get_link_nvdoc(p.doc, 0)->parent_url, p.doc->url);
}

TEST_F(HtmlLinks, ValuesAndElements) {
  struct {
    const char* html;
    const char* links;
  } cases[] = {
      {"<a href=\"JavaScript:go()\">x</a><a href=''>y</a>", ""},
      {"<a data-href=x.htm>z</a>", "http://example.com/dir/x.htm"},
      {"<a href=a.htm></a><base href=\"http://other.org/b/\"><a href=c.htm></a>",
       "http://example.com/dir/a.htm http://other.org/b/c.htm"},
      {"<a href=\"q?a=1&amp;b=2\">", "http://example.com/dir/q?a=1&b=2"},
      {"<a href=\"q?a=1&nosuch;b\">", "http://example.com/dir/q?a=1b"},
      {"<a href=\"q?a=1&b=2&c\">", "http://example.com/dir/q?a=1&b=2&c"},
      {"<script src=s.js><a href=in.htm></a></script><a href=out.htm>", "http://example.com/dir/s.js "
                                                                         "http://example.com/dir/out.htm"},
      {"<img src=i.png><iframe src=f.htm></iframe><command icon=c.png><link href=l.css>",
       "http://example.com/dir/i.png http://example.com/dir/f.htm http://example.com/dir/c.png "
       "http://example.com/dir/l.css"},
      {"<!-- <a href=hidden.htm> --><style><a href=s.htm></style><a title=\"href=no\" href=yes.htm>",
       "http://example.com/dir/yes.htm"},
      {"<abbr href=no.htm><p href=no.htm><a href=//host.org/x>", "http://host.org/x"},
      {"<a href=\"  sp.htm  \">", "http://example.com/dir/sp.htm"},
      // A robots meta element that says nofollow (or none) keeps every link of
      // the page from being followed, wherever it stands; other words, other
      // names and a link's own rel do not.
      {"<meta name=\"robots\" content=\"nofollow\"><a href=x.htm>", ""},
      {"<a href=x.htm><META NAME=Robots CONTENT=\"noindex, NoFollow\">", ""},
      {"<meta content='none' name='ROBOTS'><script src=s.js></script>", ""},
      {"<meta name=robots content=noindex><a href=x.htm>", "http://example.com/dir/x.htm"},
      {"<meta name=googlebot content=nofollow><a href=x.htm>", "http://example.com/dir/x.htm"},
      {"<meta name=robots content=nofollowed><a rel=nofollow href=x.htm>", "http://example.com/dir/x.htm"},
  };
  for (auto& c : cases) EXPECT_EQ(html_links(c.html), c.links) << c.html;
}

// All three elements name s.js, so one link remains and their texts are joined with "; ". The
// script contributes an empty text, which is why the result begins with the separator.
TEST_F(HtmlLinks, ScriptLinkHasNoTextAndDuplicatesMergeTexts) {
  page p("<script src=s.js>var a = 1;</script><a href=s.js>one</a><a href=s.js>two</a>");
  extract_html_links(p.doc, 0);
  ASSERT_EQ(p.urls(), strings{"http://example.com/dir/s.js"});
  EXPECT_EQ(p.text(0), "; one; two");
}

// The same reference gives different bytes by page encoding: 233 is the single byte E9 in Latin-1
// and C3 A9 in UTF-8. The euro sign has no Latin-1 byte and comes out as UTF-8 even there. Zero,
// 1114112 (0x110000, one past the last code point) and a number too large for 32 bits are dropped,
// leaving ef.
TEST_F(HtmlLinks, ReferencesFollowThePageEncoding) {
  EXPECT_EQ(html_links("<a href=\"e&#8364;\">", 0, NVDOC_UTF8), "http://example.com/dir/e\xE2\x82\xAC");
  EXPECT_EQ(html_links("<a href=\"e&#233;\">", 0, NVDOC_LATIN1), "http://example.com/dir/e\xE9");
  EXPECT_EQ(html_links("<a href=\"e&#233;\">", 0, NVDOC_UTF8), "http://example.com/dir/e\xC3\xA9");
  EXPECT_EQ(html_links("<a href=\"e&euro;\">", 0, NVDOC_LATIN1), "http://example.com/dir/e\xE2\x82\xAC");
  EXPECT_EQ(html_links("<a href=\"e&#0;&#1114112;&#99999999999999;f\">"), "http://example.com/dir/ef");
}

// Names are case-sensitive, so Amp is unknown although amp is found, and 0 is the answer for an
// unknown name.
TEST_F(HtmlLinks, EntityLookup) {
  EXPECT_EQ(lookup_html_entity("amp", 3), 0x26u);
  EXPECT_EQ(lookup_html_entity("euro", 4), 0x20ACu);
  EXPECT_EQ(lookup_html_entity("Amp", 3), 0u);
  EXPECT_EQ(lookup_html_entity("apos", 4), 0u);  // not an HTML 4.01 name
  EXPECT_EQ(build_html_entity_table(), 1);       // a second build keeps the table
  hash_string* kept = html_entity_table;
  EXPECT_EQ(build_html_entity_table(), 1);
  EXPECT_EQ(html_entity_table, kept);
}

// Without the table a lookup answers 0 instead of failing, and the extractor treats &amp; like an
// unknown name, so a&amp;b shrinks to ab.
TEST(HtmlEntityTable, FreedTableLooksUpNothing) {
  free_html_entity_table();
  EXPECT_EQ(lookup_html_entity("amp", 3), 0u);
  EXPECT_EQ(html_links("<a href=\"a&amp;b\">"), "http://example.com/dir/ab");
  // The table is shared by the whole process, so it is put back for tests that run later.
  ASSERT_EQ(build_html_entity_table(), 1);
}

// The longest known name wins, so basefont gives 14 and not the 13 of base. The match need not
// reach the end of the word: hrule gives 52 after two letters and col2 gives 26 after three, yet
// basex gives nothing. An unknown name yields code 0 and leaves the pointer at the start of the
// name.
TEST(HtmlTagCodes, Recognizer) {
  struct {
    const char* text;
    uint32_t code;
    uint32_t length;
  } cases[] = {
      {"rp>", 84, 2},     {"rt ", 85, 2},   {"ruby>", 86, 4},  {"TIME>", 108, 4}, {"basex", 0, 0},
      {"bdox", 15, 3},    {"<a href", 3, 1}, {"abbr>", 4, 4},  {"base ", 13, 4},  {"basefont>", 14, 8},
      {"H3>", 48, 2},     {"h7>", 0, 0},    {"hrule", 52, 2},  {"qz", 83, 1},     {"col>", 26, 3},
      {"col2>", 26, 3},   {"colgroup", 27, 8}, {"head>", 49, 4}, {"header>", 50, 6}, {"!-- x", 2, 3},
      {"!DOCTYPE html", 1, 8}, {"th>", 106, 2}, {"thead>", 107, 5}, {"iframe", 55, 6}, {"zz", 0, 0},
      {"", 0, 0},
  };
  for (auto& c : cases) {
    // Starts at a value no row expects, so a recognizer that leaves the code unset on unknown
    // names fails the test.
    uint32_t code = 99;
    const char* end = c.text + strlen(c.text);
    // A leading angle bracket is skipped by the recognizer, and the expected lengths count from
    // the name itself.
    const char* name = c.text[0] == '<' ? c.text + 1 : c.text;
    const char* after = recognize_tag_html(c.text, end, &code);
    EXPECT_EQ(code, c.code) << c.text;
    EXPECT_EQ(after - name, (long)c.length) << c.text;
  }
}

// The walk starts at an element's name and returns the position after the element. Its own end tag
// is consumed and also closes children still open, but a foreign end tag stops the walk and is
// left in the rest, as with span inside div. Comments and script bodies add no text, and an
// element that is empty or closes itself ends with its start tag.
TEST(HtmlWalk, ElementTextsAndSkips) {
  struct {
    const char* element;  // from the element name
    uint32_t code;
    const char* text;
    const char* rest;  // what follows the element
  } cases[] = {
      {"a href=x>one <i>two</i> <br>three</a>tail", 3, "one two three", "tail"},
      {"a>open <b>bold</a>tail", 3, "open bold", "tail"},            // b closed by </a>
      {"div>x</span>y", 35, "x", "</span>y"},                         // another end tag ends it
      {"a>x<!-- c --><script>s</script>y<zz>w</a>t", 3, "xyz>w", "t"},  // unknown tag: "<z" left out
      {"a/>after", 3, "", "after"},
      {"script>a</b>c</ SCRIPT >d", 89, "", "d"},
      {"img src=x>rest", 56, "", "rest"},
      {"a>never closed", 3, "never closed", ""},
  };
  for (auto& c : cases) {
    d_string_holder out;
    const char* end = c.element + strlen(c.element);
    const char* after = element_text_html(out.s, c.element, c.code, end);
    EXPECT_EQ(out.text(), c.text) << c.element;
    // The rest can be compared as a C string because end is the terminating NUL of the row's
    // literal.
    EXPECT_STREQ(after, c.rest) << c.element;
  }
}

// The anchor is still open when 200000 nested div elements follow, so its text lies below all of
// them. A walk that used one call frame per level would exhaust the stack here.
TEST(HtmlWalk, DeepNestingNeedsNoStack) {
  std::string html = "<a href=deep.htm>";
  for (int i = 0; i < 200000; i++) html += "<div>";
  html += "x";
  page p(html);
  extract_html_links(p.doc, 0);
  ASSERT_EQ(p.urls(), strings{"http://example.com/dir/deep.htm"});
  EXPECT_EQ(p.text(0), "x");
}

// ---- script scan

TEST_F(HtmlLinks, ScriptScan) {
  // These pages run with the script scan on. It covers script bodies, refresh metas and event
  // handlers but not page text, so 'x.htm' in a paragraph gives nothing. Names inside both kinds
  // of script comment are passed over, which leaves e/ alone in the last row.
  struct {
    const char* html;
    const char* links;
  } cases[] = {
      {"<script>var u = \"p.htm\";</script>", "http://example.com/dir/p.htm"},
      {"<script>var u = '/p.htm'; var v = 'a b.htm';</script>", ""},
      {"<meta http-equiv=\"refresh\" content=\"0; url=next.htm\">", "http://example.com/dir/next.htm\""},
      {"<META http-equiv=\"Refresh\" content=\"0; url=\">", ""},
      {"<div onclick=\"go('Page.PHP')\">x</div>", "http://example.com/dir/page.php"},
      {"<script src=a.js/><p>'x.htm'</p>", "http://example.com/dir/a.js"},
      {"<script>var u = \"http://abs.org/p.htm\";</script>", "http://abs.org/p.htm"},
      {"<script>// 'c.htm'\n/* 'd.htm' */ 'e/'</script>", "http://example.com/dir/e/"},
  };
  for (auto& c : cases) EXPECT_EQ(html_links(c.html, 1), c.links) << c.html;
}

// The address occurs three times but gives two links: the scan merges its own repeats, yet does
// not merge them with the link from the anchor.
TEST_F(HtmlLinks, ScanUrlsStandBesideTagLinksButOnceFromTheScan) {
  page p("<a href=\"http://abs.org/x.htm\">x</a><script>a='http://abs.org/x.htm'; b='http://abs.org/x.htm'</script>");
  extract_html_links(p.doc, 1);
  EXPECT_EQ(p.urls(), (strings{"http://abs.org/x.htm", "http://abs.org/x.htm"}));
  EXPECT_EQ(p.doc->link_count, 2u);
}

// The filter drops text, comments, link and img elements and ordinary end tags. A script is copied
// with its body, where x<y is not mistaken for a tag, and its end tag is written in lower case.
TEST(ScriptScan, MarkupFilterKeepsStartTagsAndScripts) {
  const std::string html =
      "<html>text<link rel=x><img src=i><!-- c --><b>bold</b><script a=1>x<y</SCRIPT>t<script/>z<p>";
  d_string_holder out;
  filter_markup_script(out.s, html.data(), html.size());
  EXPECT_EQ(out.text(), "<html><b><script a=1>x<y</script><script/><p>");
  url_text_list* list = new_url_text_list();
  script_scan* scan = new_script_scan();
  EXPECT_EQ(scan->inline_passes, 0u);
  EXPECT_EQ(scan_script_links(PAGE_URL, html.data(), html.size(), scan, list), 0);
  free_script_scan(scan);
  free_url_text_list(list);
}

// ---- other extractors

TEST(OtherExtractors, NoSourceGivesOne) {
  // Neither name matches a field of the document, whose bytes would otherwise offer an anchor, a
  // plain address and a feed root. The extractors then return 1 with no links added, so 1 must not
  // be read as one link found.
  for (const char* source : {"", "nosuch"}) {
    page p("<a href=x.htm> http://a.org/ <rss/>", "http://example.com/m.swf", NVDOC_LATIN1, source);
    EXPECT_EQ(extract_html_links(p.doc, 1), 1);
    EXPECT_EQ(slot_fn<int32_t (*)(nvdoc*, void*)>(3188)(p.doc, nullptr), 1);
    EXPECT_EQ(slot_fn<int32_t (*)(nvdoc*, void*)>(3189)(p.doc, nullptr), 1);
    EXPECT_EQ(slot_fn<int32_t (*)(nvdoc*, void*)>(3186)(p.doc, nullptr), 1);
    EXPECT_EQ(p.doc->link_count, 0u);
  }
}

TEST(OtherExtractors, PlainText) {
  page p("see http://a.org/x, and HTTP://a.org/y\tor mailto:me@a.org\nagain http://a.org/x, ftp:");
  EXPECT_EQ(extract_text_links(p.doc, nullptr), 3);
  EXPECT_EQ(p.urls(), (strings{"http://a.org/x,", "http://a.org/y", "mailto:me@a.org"}));
}

TEST(OtherExtractors, Feeds) {
  page rss(
      "<?xml version=\"1.0\"?><rss><channel><item><link><![CDATA[http://a.org/1]]></link>"
      "<enclosure url=\"http://a.org/e.mp3\"/><guid>http://a.org/g</guid><title>http://no</title></item>"
      "</channel></rss>");
  EXPECT_EQ(extract_feed_links(rss.doc, nullptr), 1);
  EXPECT_EQ(rss.urls(), (strings{"http://a.org/1", "http://a.org/e.mp3", "http://a.org/g"}));
  page atom(
      "<feed xmlns=\"http://www.w3.org/2005/Atom\"><entry><link href=\"http://a.org/2\"/>"
      "<content src=\"http://a.org/c\"/></entry></feed>");
  EXPECT_EQ(extract_feed_links(atom.doc, nullptr), 1);
  EXPECT_EQ(atom.urls(), (strings{"http://a.org/2", "http://a.org/c"}));
  page xml("<Doc><URL>http://a.org/u</URL><p>https://a.org/t</p><r>see http://no</r><q>no http</q></Doc>");
  EXPECT_EQ(extract_feed_links(xml.doc, nullptr), 1);
  EXPECT_EQ(xml.urls(), (strings{"http://a.org/u", "https://a.org/t"}));
  // External entities are neither fetched nor expanded.
  page ent("<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><r><link>&e;</link></r>");
  EXPECT_EQ(extract_feed_links(ent.doc, nullptr), 1);
  EXPECT_EQ(ent.doc->link_count, 0u);
  page bad("not xml at all");
  EXPECT_EQ(extract_feed_links(bad.doc, nullptr), 0);
  page empty("");
  EXPECT_EQ(extract_feed_links(empty.doc, nullptr), 0);
}

// A movie: header, a one-byte rectangle (Nbits 0), rate and count, then tags.
std::string movie(const std::vector<std::string>& bodies, char signature = 'F') {
  std::string tags;
  for (auto& b : bodies) {
    if (b.size() < 63) {
      // A tag header is 16 bits, low byte first: the tag code above six bits of body length. A
      // 14-byte body gives 12 << 6 | 14 = 782, stored as 0E 03.
      uint16_t h = (uint16_t)(12 << 6 | b.size());
      tags += std::string{(char)(h & 255), (char)(h >> 8)};
    } else {
      // A length of 63 means that the real one follows as 32 bits, so bodies of 63 bytes or more
      // must take this form.
      uint16_t h = (uint16_t)(12 << 6 | 63);
      uint32_t n = (uint32_t)b.size();
      tags += std::string{(char)(h & 255), (char)(h >> 8), (char)n, (char)(n >> 8), (char)(n >> 16), (char)(n >> 24)};
    }
    tags += b;
  }
  // The explicit length of 5 matters because the first byte is zero and a plain C string would end
  // there.
  std::string rest = std::string("\0\0\x18\x01\0", 5) + tags;
  // Counts the 8-byte head and the unpacked rest, for a packed movie too, so there it states the
  // size after inflating.
  const uint32_t length = (uint32_t)(8 + rest.size());
  std::string head = {signature, 'W', 'S', 9, (char)length, (char)(length >> 8), (char)(length >> 16),
                      (char)(length >> 24)};
  if (signature == 'F') return head + rest;
  // compressBound gives the worst case to allocate for, and compress then sets packed_size to the
  // bytes really written. Without the resize after it, the movie would end in leftover zero bytes.
  uLongf packed_size = compressBound(rest.size());
  std::string packed(packed_size, '\0');
  compress((Bytef*)packed.data(), &packed_size, (const Bytef*)rest.data(), rest.size());
  packed.resize(packed_size);
  return head + packed;
}

// The first body holds NUL bytes and therefore needs its explicit length of 39. The padding brings
// the third body to 134 bytes, so it gets the long tag header while the other two get the short
// one.
const std::vector<std::string> TAGS = {
    std::string("\x01getURL\0http://a.org/one.htm\0_self\0more", 39), "short http://x",
    std::string("go http://b.org\\dir\\two.htm\" and http://c.org/three#x ") + std::string(80, ' ')};

TEST(OtherExtractors, FlashMovies) {
  // The second body adds nothing to this list. In the third, backslashes become slashes, the quote
  // ends the address and the fragment #x is cut off.
  const strings expected = {"http://a.org/one.htm", "http://b.org/dir/two.htm", "http://c.org/three"};
  page plain(movie(TAGS), "http://example.com/m.swf");
  EXPECT_EQ(extract_swf_links(plain.doc, nullptr), 3);
  EXPECT_EQ(plain.urls(), expected);
  page packed(movie(TAGS, 'C'), "http://example.com/m.swf");
  EXPECT_EQ(extract_swf_links(packed.doc, nullptr), 3);
  EXPECT_EQ(packed.urls(), expected);
  // With a URL ending in .exe the movie is found although 40 other bytes precede it and 8 follow.
  page projector(std::string(40, 'P') + movie(TAGS) + "12345678", "http://example.com/player.exe");
  EXPECT_EQ(extract_swf_links(projector.doc, nullptr), 3);
  EXPECT_EQ(projector.urls(), expected);
  // The bytes are a valid movie, but the URL no longer ends in .swf and the answer is -1. A
  // suitable URL whose bytes hold no movie gives 0 instead, as the next two pages show.
  page query(movie(TAGS), "http://example.com/m.swf?x=1");
  EXPECT_EQ(extract_swf_links(query.doc, nullptr), -1);
  EXPECT_EQ(query.doc->link_count, 0u);
  page not_movie("<html>", "http://example.com/m.swf");
  EXPECT_EQ(extract_swf_links(not_movie.doc, nullptr), 0);
  page short_exe("FWS", "http://example.com/m.exe");
  EXPECT_EQ(extract_swf_links(short_exe.doc, nullptr), 0);
}

// The header claims 4294967295 bytes while the whole file has 100. Memory must therefore grow with
// the data really unpacked: a buffer sized from the header would break the 1 MiB limit on a single
// allocation checked at the end.
TEST(OtherExtractors, PackedMovieClaimingFourGibibytesStaysSmall) {
  std::string m = movie(TAGS, 'C');
  m[4] = m[5] = m[6] = m[7] = '\xFF';
  m.resize(100, 'x');
  page p(m, "http://example.com/m.swf");
  {
    // The inner block confines the hooks to the extraction, so building the page is not counted.
    counting_hooks_scope hooks;
    extract_swf_links(p.doc, nullptr);
  }
  // Shows that the hooks saw allocations at all; otherwise the limit on the largest one would hold
  // for no reason.
  EXPECT_GT(counting_hooks::allocs, 0u);
  EXPECT_LT(counting_hooks::largest, 1u << 20);
}

// The document type selects the extractor. Two rows offer two candidates but expect one link: as
// plain text the anchor does not count beside the bare address, and with a null crawler the name
// quoted in the script does not count beside the anchor.
TEST(OtherExtractors, DispatchByType) {
  struct {
    uint32_t type;
    const char* bytes;
    uint64_t links;
  } cases[] = {
      {NVDOC_TYPE_TEXT, "<a href=h.htm> http://t.org/", 1},
      {NVDOC_TYPE_OCTET, "http://t.org/", 1},
      {NVDOC_TYPE_RSS, "<rss><link>http://f.org/</link></rss>", 1},
      {NVDOC_TYPE_ATOM, "<feed><link href='http://f.org/'/></feed>", 1},
      {NVDOC_TYPE_NONE, "<a href=h.htm>", 1},
      {NVDOC_TYPE_HTML, "<a href=h.htm><script>'s.htm'</script>", 1},
  };
  for (auto& c : cases) {
    page p(c.bytes);
    set_type_nvdoc(p.doc, c.type);
    slot_fn<int32_t (*)(nvdoc*, nvcrawler*)>(3191)(p.doc, nullptr);
    EXPECT_EQ(p.doc->link_count, c.links) << c.bytes;
  }
  // The movie stands apart from the table because its zero bytes would be cut off in a C string
  // and it needs a URL ending in .swf.
  page swf(movie(TAGS), "http://example.com/m.swf");
  set_type_nvdoc(swf.doc, NVDOC_TYPE_FLASH);
  EXPECT_EQ(extract_links_by_type(swf.doc, nullptr), 3);
}

// ---- the extractor object

std::vector<std::string>* calls = nullptr;
// Handlers log their letter and user string through the global calls, which must point to a live
// vector while an extractor runs.
int32_t record_a(nvdoc*, void* user) {
  calls->push_back(std::string("a") + (const char*)user);
  return 0;
}
int32_t record_b(nvdoc*, void* user) {
  calls->push_back(std::string("b") + (const char*)user);
  return 0;
}

// The caller owns the returned rule and has to free it.
nvcrawler_filter_rule* regex_rule(const char* text) {
  nvcrawler_filter_rule* r = new_nvcrawler_filter_rule();
  r->type = 2;
  r->role = 1;
  set_string_nvcrawler_filter_rule(r, text);
  return r;
}

// The page is on example.com, so the rule for other.org fails and the one matching everything
// passes. The first entry holds both after the fourth call and runs because one of them passes,
// keeping its first place: a1, b2, a2. Of the six calls one joins an entry and the broken pattern
// is refused, which leaves four entries, the one without a handler included.
TEST(NvlinkExtractor, EntriesRunInOrderWhenTheirRulesPass) {
  std::vector<std::string> seen;
  calls = &seen;
  nvlink_extractor* ex = new_nvlink_extractor(nullptr, nullptr);
  // The user pointer is a non-const void*, to which a string literal would not convert.
  static char one[] = "1", two[] = "2";
  nvcrawler_filter_rule* all = regex_rule(".*");
  nvcrawler_filter_rule* other = regex_rule(".*other\\.org.*");
  nvcrawler_filter_rule* broken = regex_rule("(");
  EXPECT_NE(add_rule_nvlink_extractor(ex, other, record_a, one), 0);
  EXPECT_NE(add_rule_nvlink_extractor(ex, all, nullptr, nullptr), 0);  // NOOP
  EXPECT_NE(add_rule_nvlink_extractor(ex, all, record_b, two), 0);
  EXPECT_NE(add_rule_nvlink_extractor(ex, all, record_a, one), 0);  // joins the first entry
  EXPECT_NE(add_rule_nvlink_extractor(ex, all, record_a, two), 0);
  EXPECT_EQ(add_rule_nvlink_extractor(ex, broken, record_b, one), 0);
  EXPECT_EQ(ex->count, 4u);
  page p("<a href=x>");
  EXPECT_EQ(extract_links_nvlink_extractor(ex, p.doc), 1);
  EXPECT_EQ(seen, (strings{"a1", "b2", "a2"}));
  seen.clear();
  // The flag on the document stops the handlers even though the rules still match its URL.
  set_skip_link_extraction_nvdoc(p.doc, 1);
  extract_links_nvlink_extractor(ex, p.doc);
  EXPECT_TRUE(seen.empty());
  clear_nvlink_extractor(ex);
  EXPECT_EQ(ex->count, 0u);
  char* dumped = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&dumped, &size);
  dump_nvlink_extractor(ex, f);
  // The buffer and size of open_memstream can be relied on after a flush or close, so the stream
  // is closed before the comparison. The buffer comes from malloc and is released with free.
  fclose(f);
  EXPECT_STREQ(dumped, "************ NVLINK EXTRACTOR ************\n************ NVLINK EXTRACTOR ************\n");
  free(dumped);
  // The rules are freed here by the test, after clear_nvlink_extractor has emptied the entries
  // that used them.
  for (auto* r : {all, other, broken}) free_nvcrawler_filter_rule(r);
  free_nvlink_extractor(ex);
  // The vector is local to this test, so the global must not keep pointing to it.
  calls = nullptr;
}

// ---- hostile pages

TEST_F(HtmlLinks, HostilePagesEndQuietly) {
  // Each string breaks off inside a construct, such as a tag name, a quoted value, a comment, a
  // script or a character reference, so a scanner that expects a closing character runs into the
  // end of the field.
  const char* html[] = {"<",           "<a",          "<a href",       "<a href=",        "<a href='x",
                        "<a href=\"x", "<!-- open",   "<script>open",  "<script src='s", "<a href=x>text<",
                        "<a href=x><", "<a href=x></", "<meta http-equiv=\"refresh\" content='0; url=",
                        "<div onclick=\"go('p.htm", "<script>'a.htm", "&#", "<a href=&#12"};
  capture_errors errors;
  for (const char* h : html) {
    // Copied into an exactly sized field: ASan sees any read past the bytes.
    for (int script : {0, 1}) {
      page p(h);
      extract_html_links(p.doc, script);
    }
    page t(h);
    extract_text_links(t.doc, nullptr);
    extract_feed_links(t.doc, nullptr);
  }
  // Broken markup must not be reported as an error by any of the three extractors. The movies
  // below are judged by their return value alone.
  EXPECT_TRUE(errors.empty());
  const std::string m = movie(TAGS);
  // The cuts fall after the 8-byte head, after the rectangle, in the middle of the first tag
  // header (bytes 13 and 14), after one byte of its body, and further inside that body.
  std::vector<std::string> movies = {m.substr(0, 8), m.substr(0, 9), m.substr(0, 14), m.substr(0, 16), m.substr(0, 40)};
  std::string long_tag = m;
  long_tag[13] = '\x3F';  // a 32-bit length follows
  // The length is now read from bytes 15 to 18, the last two still being the "et" of getURL:
  // 0x74657F7F, far more than the movie holds.
  long_tag[14] = long_tag[15] = long_tag[16] = '\x7F';
  movies.push_back(long_tag);
  std::string big_rect = m;
  big_rect[8] = '\xF8';  // 31-bit rectangle fields run past the movie
  movies.push_back(big_rect);
  std::string packed = movie(TAGS, 'C');
  movies.push_back(packed.substr(0, packed.size() / 2));
  for (auto& bytes : movies) {
    page p(bytes, "http://example.com/m.swf");
    // A damaged movie may still give some links, so any count is accepted, but not the -1 that
    // stands for an unsuitable URL.
    EXPECT_GE(extract_swf_links(p.doc, nullptr), 0);
  }
}

}  // namespace

// ---- against libxml2's HTML parser

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <random>
#include <set>

#include "unicode/xml/xml_libxml2.h"

namespace {

// A page of nested, unbalanced markup with quoted link values of both kinds,
// comments, raw-text elements holding fake links, and base elements.
std::string random_page(std::mt19937& rng) {
  // The standard fixes the mt19937 sequence but not the results of std::uniform_int_distribution,
  // so a plain remainder gives the same draws with every library.
  auto pick = [&](uint32_t n) { return (uint32_t)(rng() % n); };
  static const char* const LINKED[][2] = {{"a", "href"},     {"area", "href"},   {"link", "href"},
                                          {"img", "src"},    {"script", "src"},  {"iframe", "src"},
                                          {"embed", "src"},  {"video", "src"},   {"audio", "src"},
                                          {"source", "src"}};
  static const char* const PLAIN[] = {"div", "p", "b", "span", "em", "table", "td", "ul", "li"};
  static const char* const WORDS[] = {"one", "two", "x > y", "a=b", "it's", "say \"hi\""};
  std::string out = pick(2) ? "<!DOCTYPE html><html><body>" : "";
  // Names of elements started and not yet ended, innermost last.
  std::vector<std::string> open;
  const uint32_t items = 5 + pick(40);
  for (uint32_t i = 0; i < items; i++) {
    auto value = [&]() {
      static const char* const V[] = {"p.htm", "../up/q.html", "/root.png", "?x=1", "#frag", "//h.org/z",
                                      "http://abs.org/a", "sub/dir/", "x.js"};
      return std::string(V[pick(9)]) + (pick(2) ? std::to_string(pick(50)) : "");
    };
    auto quoted = [&](const std::string& v) { return pick(2) ? "\"" + v + "\"" : "'" + v + "'"; };
    // Picks the quote that the words do not contain: say "hi" goes in single quotes, it's in
    // double ones. Words such as x > y check that an angle bracket inside a value does not end the
    // tag.
    auto extra = [&]() {
      std::string w = WORDS[pick(6)];
      if (w.find('"') != std::string::npos) return std::string(" title='") + w + "'";
      return std::string(" class=\"") + w + "\"";
    };
    switch (pick(9)) {
      case 0:
      case 1:
      case 2: {
        auto& l = LINKED[pick(10)];
        std::string tag = std::string("<") + l[0] + (pick(2) ? extra() : "") + " " + l[1] + "=" + quoted(value()) +
                          (pick(2) ? extra() : "");
        const std::string name = l[0];
        // A script is closed at once because its body is raw text, and the anchor in its string
        // must not become a link. The elements of the next branch take no end tag and so stay out
        // of open.
        if (name == "script") {
          out += tag + ">var s = '<a href=\"fake.htm\">';</script>";
        } else if (name == "img" || name == "link" || name == "area" || name == "embed" || name == "source") {
          out += tag + (pick(2) ? "/>" : ">");
        } else {
          out += tag + ">";
          open.push_back(name);
        }
        break;
      }
      case 3:
        out += std::string("<") + PLAIN[pick(9)] + (pick(2) ? extra() : "") + ">";
        // Reads the name back from the tag just written. This holds as long as no entry of WORDS
        // contains an opening angle bracket, since the last one in out has to be the start of this
        // tag.
        open.push_back(out.substr(out.rfind('<') + 1, out.find_first_of(" >", out.rfind('<')) - out.rfind('<') - 1));
        break;
      case 4:
        if (!open.empty()) {
          // One time in three the end tag is left out though the name is popped, which makes the
          // markup unbalanced.
          if (pick(3)) out += "</" + open.back() + ">";
          open.pop_back();
        }
        break;
      case 5:
        out += pick(2) ? "<!-- <a href='hidden.htm'> -->" : "<style>a[href='s.htm'] { }</style>";
        break;
      case 6:
        out += std::string("<base href=") + quoted(std::string("http://b") + std::to_string(pick(3)) + ".org/d/") + ">";
        break;
      default:
        out += std::string(" ") + (pick(2) ? "text & more" : "words");
        break;
    }
  }
  return out;
}

// Collects the expected links from libxml2's tree. Children are visited before the next sibling,
// so elements come in document order and a base element affects the links after it, as in the
// extractor. The base is shared by reference through the recursion and belongs to the caller.
void collect_libxml2(const xmlNode* n, url_http* page_url, url_http** base, std::set<std::string>& out) {
  for (; n; n = n->next) {
    if (n->type == XML_ELEMENT_NODE) {
      const std::string name = (const char*)n->name;
      const char* attribute = nullptr;
      for (const char* h : {"a", "area", "base", "link"})
        if (name == h) attribute = "href";
      for (const char* s : {"audio", "embed", "frame", "iframe", "img", "script", "source", "video"})
        if (name == s) attribute = "src";
      if (name == "command") attribute = "icon";
      // xmlGetProp returns a copy, which is why it goes to xmlFree below even when it is empty and
      // gives no link.
      xmlChar* v = attribute ? xmlGetProp(n, (const xmlChar*)attribute) : nullptr;
      if (v && *v) {
        if (name == "base") {
          if (*base) parse_url_http(*base, (const char*)v);
          else *base = new_url_from_text_http((const char*)v);
        } else {
          d_string_holder resolved;
          resolve_link_url_http(resolved.s, *base ? *base : page_url, (const char*)v);
          url_http* u = new_url_from_text_http(resolved.s->buf);
          out.insert(get_text_url_http(nullptr, u));
          free_url_http(u);
        }
      }
      if (v) xmlFree(v);
      collect_libxml2(n->children, page_url, base, out);
    }
  }
}

TEST_F(HtmlLinks, SameLinksAsLibxml2HtmlParser) {
  init_xml_library();
  // A fixed seed, so a failing page turns up again on the next run.
  std::mt19937 rng(136);
  url_http* page_url = new_url_from_text_http(PAGE_URL);
  uint64_t total = 0, rebased = 0;
  for (int i = 0; i < 1000; i++) {
    const std::string html = random_page(rng);
    page p(html);
    extract_html_links(p.doc, 0);
    const strings mine = p.urls();
    // Compared as sets, so this test checks which links are found but not their order.
    const std::set<std::string> ours(mine.begin(), mine.end());
    // The lock is held until the libxml2 document has been freed, not just during parsing.
    take_read_lock_xml_library();
    htmlDocPtr doc = htmlReadMemory(html.data(), (int)html.size(), PAGE_URL, nullptr,
                                    HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    std::set<std::string> theirs;
    url_http* base = nullptr;
    if (doc) collect_libxml2(xmlDocGetRootElement(doc), page_url, &base, theirs);
    free_url_http(base);
    if (doc) xmlFreeDoc(doc);
    give_read_lock_xml_library();
    ASSERT_EQ(ours, theirs) << html;
    // The set drops repeats, so equal sizes mean that the extractor listed each address once.
    EXPECT_EQ(mine.size(), ours.size());
    total += ours.size();
    for (auto& u : ours) rebased += u.rfind("http://b", 0) == 0;
  }
  // The pages really exercise links and base elements.
  EXPECT_GT(total, 5000u);
  EXPECT_GT(rebased, 500u);
  free_url_http(page_url);
}

}  // namespace
