// Crawled documents and links: fields, link merging, the three text forms and
// the charset finders, reached through the entry table where hosts reach them.
#include "crawler/document/nvdoc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "encoding/chmap/chmap.h"
#include "crawler/extract/charset.h"
#include "crawler/rules/filter_rule.h"
#include "crawler/rules/filter_rule_set.h"
#include "http/url/url_http.h"
#include "base/dstring/d_string.h"
#include "test_support.h"

namespace {

// Runs documents and links through their whole life and compares what comes out with exact
// expected values. The two slot tables look functions up by number in the entry table, so most
// calls take the path a host takes; the charset finders, the type setter and the query sort are
// called directly. The tests build records through the slots, read them back, and compare the
// written forms byte for byte or feed them to filter rules. Ownership sets the order of calls: a
// link belongs to the test until add_link answers 1, and a borrowed parent URL is freed after its
// links.
struct doc_slots {
  nvdoc* (*make)() = slot_fn<nvdoc* (*)()>(3062);
  nvdoc* (*copy)(nvdoc*) = slot_fn<nvdoc* (*)(nvdoc*)>(3175);
  void (*drop)(nvdoc*) = slot_fn<void (*)(nvdoc*)>(3176);
  int32_t (*set_field)(nvdoc*, const char*, const void*, uint64_t) =
      slot_fn<int32_t (*)(nvdoc*, const char*, const void*, uint64_t)>(3199);
  const char* (*field)(nvdoc*, const char*) = slot_fn<const char* (*)(nvdoc*, const char*)>(3197);
  uint64_t (*field_len)(nvdoc*, const char*) = slot_fn<uint64_t (*)(nvdoc*, const char*)>(3196);
  uint64_t (*field_count)(nvdoc*) = slot_fn<uint64_t (*)(nvdoc*)>(3181);
  int32_t (*field_name)(d_string*, nvdoc*, uint64_t) = slot_fn<int32_t (*)(d_string*, nvdoc*, uint64_t)>(3206);
  int32_t (*add_link)(nvdoc*, nvlink*) = slot_fn<int32_t (*)(nvdoc*, nvlink*)>(3200);
  nvlink* (*link)(nvdoc*, uint64_t) = slot_fn<nvlink* (*)(nvdoc*, uint64_t)>(3201);
  const char* (*link_url)(nvdoc*, uint64_t) = slot_fn<const char* (*)(nvdoc*, uint64_t)>(3202);
  uint64_t (*link_count)(nvdoc*) = slot_fn<uint64_t (*)(nvdoc*)>(3182);
  int32_t (*set_url)(nvdoc*, const char*) = slot_fn<int32_t (*)(nvdoc*, const char*)>(3204);
  void (*set_chmap)(nvdoc*, const chmap*) = slot_fn<void (*)(nvdoc*, const chmap*)>(3193);
  uint64_t (*record)(d_string*, nvdoc*) = slot_fn<uint64_t (*)(d_string*, nvdoc*)>(3225);
  uint64_t (*item)(d_string*, nvdoc*, uint32_t) = slot_fn<uint64_t (*)(d_string*, nvdoc*, uint32_t)>(3226);
};

// The member initialisers do the lookups, so declaring a link_slots is enough to fill it. The
// signature stands twice in each entry, as the member's type and as the template argument, and the
// compiler checks just that these two agree. The number is an ordinary argument, so when the
// function behind a slot changes its parameters, both places here have to be changed by hand.
struct link_slots {
  nvlink* (*make)(url_http*) = slot_fn<nvlink* (*)(url_http*)>(3228);
  nvlink* (*copy)(nvlink*) = slot_fn<nvlink* (*)(nvlink*)>(3209);
  void (*drop)(nvlink*) = slot_fn<void (*)(nvlink*)>(3210);
  uint64_t (*depth)(nvlink*) = slot_fn<uint64_t (*)(nvlink*)>(3211);
  void (*set_depth)(nvlink*, uint64_t) = slot_fn<void (*)(nvlink*, uint64_t)>(3217);
  uint32_t (*encoding)(nvlink*) = slot_fn<uint32_t (*)(nvlink*)>(3212);
  void (*set_encoding)(nvlink*, uint32_t) = slot_fn<void (*)(nvlink*, uint32_t)>(3218);
  const char* (*text)(nvlink*) = slot_fn<const char* (*)(nvlink*)>(3214);
  void (*set_text)(nvlink*, const char*) = slot_fn<void (*)(nvlink*, const char*)>(3220);
  int32_t (*set_url)(nvlink*, const char*) = slot_fn<int32_t (*)(nvlink*, const char*)>(3221);
  const char* (*url)(nvlink*) = slot_fn<const char* (*)(nvlink*)>(3215);
  uint64_t (*form)(d_string*, nvlink*) = slot_fn<uint64_t (*)(d_string*, nvlink*)>(3266);
};

// A link to url with text, made through the slots.
nvlink* make_link(const link_slots& s, const char* url, const char* text, url_http* parent = nullptr) {
  // The link borrows parent and never frees it, so a caller that passes one must keep it alive
  // until the link is dropped.
  nvlink* l = s.make(parent);
  s.set_url(l, url);
  s.set_text(l, text);
  // The caller owns the result: it passes to a document when add_link answers 1, and must be
  // dropped by the caller otherwise.
  return l;
}

// The length is passed on explicitly because a string built from the pointer alone would stop at
// the first NUL and hide a lost tail.
std::string bytes(const char* p, uint64_t n) { return std::string(p, n); }

TEST(NvdocFields, SetTwiceKeepsIndexAndNamesListOnce) {
  doc_slots s;
  nvdoc* d = s.make();
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(s.set_field(d, "a", "one", 3), 1);
  // The literal holds a NUL in the middle, so the length 3 is given by hand; strlen would answer 1
  // and store just "x".
  ASSERT_EQ(s.set_field(d, "b", "x\0y", 3), 1);
  ASSERT_EQ(s.set_field(d, "a", "second value", 12), 1);
  // A value of zero bytes still creates a field, which is why the count below is 3 and "c" is
  // listed at index 2.
  ASSERT_EQ(s.set_field(d, "c", "", 0), 1);
  EXPECT_EQ(s.field_count(d), 3u);
  EXPECT_EQ(std::string(s.field(d, "a")), "second value");
  EXPECT_EQ(s.field_len(d, "a"), 12u);
  EXPECT_EQ(s.field_len(d, "b"), 3u);
  EXPECT_EQ(s.field(d, "nope"), nullptr);
  EXPECT_EQ(s.field_len(d, "nope"), 0u);
  // An empty name is refused and adds nothing; the listing that follows still ends after index 2.
  EXPECT_EQ(s.set_field(d, "", "v", 1), 0);
  // "a" keeps index 0: the second value replaced the first in place.
  d_string_holder name;
  std::vector<std::string> names;
  for (uint64_t i = 0; i < 3; i++) {
    ASSERT_EQ(s.field_name(name.s, d, i), 1);
    names.push_back(name.text());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
  // A known text is put in first, so that the refused index 3 can be seen to leave out untouched
  // rather than emptied.
  set_d_string(name.s, "kept");
  EXPECT_EQ(s.field_name(name.s, d, 3), 0);
  EXPECT_EQ(name.text(), "kept");
  s.drop(d);
}

TEST(NvdocFields, NulBytesSurviveCopyRawFormAndRecord) {
  doc_slots s;
  nvdoc* d = s.make();
  // The array has no closing NUL and holds two NULs inside, so its size 5 has to travel with it in
  // every call.
  const char body[] = {'a', 0, 'b', 0, 'c'};
  s.set_url(d, "http://h.example/p");
  s.set_field(d, "body", body, 5);
  s.set_field(d, "raw", body, 5);
  // The checks from here on read the copy, so a copy that stopped at the first NUL would fail the
  // length, the raw form and the record alike.
  nvdoc* c = s.copy(d);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(s.field_len(c, "body"), 5u);
  EXPECT_EQ(bytes(s.field(c, "body"), 5), bytes(body, 5));
  EXPECT_EQ(s.field_count(c), 2u);
  d_string_holder out;
  // The raw form carries the body bytes (NULs included) in Base64: YQBiAGM=.
  s.item(out.s, c, 1);
  EXPECT_NE(out.text().find("<raw>YQBiAGM=</raw>"), std::string::npos) << out.text();
  uint64_t n = s.record(out.s, c);
  EXPECT_EQ(n, out.s->len);
  // The last 7 bytes are the 5 body bytes and the two line feeds that end a record. With no
  // "response" field set, the record falls back to "body".
  EXPECT_EQ(out.text().substr(n - 7), bytes("a\0b\0c\n\n", 7));
  s.drop(c);
  s.drop(d);
}

TEST(NvdocLinks, DuplicatesMergeTextsAndCopiesStayApart) {
  doc_slots s;
  link_slots l;
  nvdoc* d = s.make();
  ASSERT_EQ(s.add_link(d, make_link(l, "http://h.example/a", "")), 1);
  ASSERT_EQ(s.add_link(d, make_link(l, "http://h.example/b", "xaby")), 1);
  // The rows run in order against the same two links, so each after value builds on the rows
  // before it. "abc" joins an empty text as "; abc", separator included; the empty text occurs in
  // any text and adds nothing; "ab" is already inside "xaby", since the match is on substrings and
  // not on whole entries; "z" is new and gives "xaby; z".
  struct merge {
    const char* url;
    const char* text;
    const char* after;
  } cases[] = {
      {"http://h.example/a", "abc", "; abc"},
      {"http://h.example/a", "", "; abc"},
      {"http://h.example/b", "ab", "xaby"},
      {"http://h.example/b", "z", "xaby; z"},
  };
  for (const merge& m : cases) {
    nvlink* dup = make_link(l, m.url, m.text);
    EXPECT_EQ(s.add_link(d, dup), 0) << m.url << " " << m.text;
    // The answer 0 means the document took the text but not the link, so dup is still the test's
    // to free. Dropping it after an answer of 1 would free a link the document holds.
    l.drop(dup);
    // The last letter of the URL tells which link was merged into: "a" was added first and has
    // index 0, "b" has index 1. A merge does not move a link.
    uint64_t at = std::string(m.url).back() == 'a' ? 0 : 1;
    EXPECT_EQ(std::string(l.text(s.link(d, at))), m.after);
  }
  EXPECT_EQ(s.link_count(d), 2u);
  EXPECT_EQ(s.link(d, 2), nullptr);
  EXPECT_EQ(s.link_url(d, 2), nullptr);
  EXPECT_EQ(std::string(s.link_url(d, 1)), "http://h.example/b");

  // A copy holds its own links; the source's link is left as it was.
  nvlink* source = s.link(d, 1);
  // This copy is never added to the document, so the test frees it itself, while source stays the
  // document's and must not be dropped here.
  nvlink* copy = l.copy(source);
  l.set_text(copy, "changed");
  l.set_url(copy, "http://other.example/");
  EXPECT_EQ(std::string(l.text(source)), "xaby; z");
  EXPECT_EQ(std::string(l.url(source)), "http://h.example/b");
  EXPECT_EQ(source->url_id, -1);
  l.drop(copy);
  nvdoc* c = s.copy(d);
  EXPECT_EQ(s.link_count(c), 2u);
  // Different pointers matter as much as equal texts: both documents free their links, so a shared
  // link would be freed twice.
  EXPECT_NE(s.link(c, 0), s.link(d, 0));
  EXPECT_EQ(std::string(l.text(s.link(c, 0))), "; abc");
  s.drop(c);
  s.drop(d);
}

TEST(NvdocLinks, Latin1TextBecomesUtf8WithACharacterMap) {
  doc_slots s;
  link_slots l;
  nvdoc* d = s.make();
  nvlink* plain = make_link(l, "http://h.example/1", "caf\xe9");
  // The id has to be set before add_link, because that is where conversion is decided; a new link
  // says UTF-8 and would be taken as it is.
  l.set_encoding(plain, NVDOC_LATIN1);
  // Without a chmap the text stays as it came.
  ASSERT_EQ(s.add_link(d, plain), 1);
  EXPECT_EQ(l.encoding(plain), NVDOC_LATIN1);
  // Latin-1 and UTF-8 convert without tables: a map set with none will do.
  static chmap no_tables{};
  // The document borrows the map, and being static it outlives the document.
  s.set_chmap(d, &no_tables);
  nvlink* mapped = make_link(l, "http://h.example/2", "caf\xe9");
  l.set_encoding(mapped, NVDOC_LATIN1);
  ASSERT_EQ(s.add_link(d, mapped), 1);
  // The byte E9 becomes the two bytes C3 A9, and the id changes with the text. Reading through
  // mapped after the add is fine, as the document took this very record and now owns it.
  EXPECT_EQ(std::string(l.text(mapped)), "caf\xc3\xa9");
  EXPECT_EQ(l.encoding(mapped), NVDOC_UTF8);
  s.drop(d);
}

TEST(NvlinkSlots, SharedBodiesReadDepthAndSetEncoding) {
  link_slots l;
  url_http* parent = new_url_from_text_http("http://p.example/");
  nvlink* k = l.make(parent);
  EXPECT_EQ(l.depth(k), 1u);
  EXPECT_EQ(l.encoding(k), NVDOC_UTF8);
  l.set_depth(k, 7);
  EXPECT_EQ(l.depth(k), 7u);
  l.set_encoding(k, 3);
  // The member is read directly as well as through the slot, so a getter and a setter that agreed
  // on the same wrong position would still be caught.
  EXPECT_EQ(k->encoding, 3u);
  EXPECT_EQ(l.encoding(k), 3u);
  // The text it was parsed from changes nothing; another text reparses.
  EXPECT_EQ(l.set_url(k, "http://h.example/x?b=1&a=2"), 1);
  // The comparison is with the text the URL was parsed from, so the repeat answers 0 and parses
  // nothing. It has to come before the sort, which rewrites the query to a=2&b=1.
  EXPECT_EQ(l.set_url(k, "http://h.example/x?b=1&a=2"), 0);
  EXPECT_EQ(sort_query_nvlink(k), 1);
  EXPECT_EQ(std::string(l.url(k)), "http://h.example/x?a=2&b=1");
  nvlink* c = l.copy(k);
  // The copy points to the same parent object instead of a duplicate, so parent can be freed only
  // after both links are gone.
  EXPECT_EQ(c->parent_url, parent);
  EXPECT_EQ(l.depth(c), 7u);
  l.drop(c);
  l.drop(k);
  free_url_http(parent);
}

// The QBDATE line's ctime text replaced by "D".
std::string without_date(std::string record) {
  size_t at = record.find("QBDATE: ");
  // The label takes 8 bytes and the ctime text 25, its line feed included. A record without them
  // is returned unchanged, and the comparison with the expected text then fails and shows it.
  if (at == std::string::npos || record.size() < at + 8 + 25) return record;
  std::string when = record.substr(at + 8, 25);
  EXPECT_EQ(when[3], ' ');
  EXPECT_EQ(when[7], ' ');
  // In a ctime text such as "Wed Jun 30 21:49:08 1993" the spaces after the day and month names
  // are at 3 and 7, the first colon at 13 and the line feed at 24.
  EXPECT_EQ(when[13], ':');
  EXPECT_EQ(when[24], '\n');
  return record.replace(at + 8, 25, "D\n");
}

TEST(NvdocForms, GoldenBytes) {
  doc_slots s;
  link_slots l;
  // The value is a std::string so that its size goes to set_field along with its bytes.
  struct field {
    const char* name;
    std::string value;
  };
  // The expected texts also fix what is left out: the body form has no raw element, the raw form
  // no body element, and delete appears only when its field is set. In a record, "request"
  // replaces the Content-Length and Referer lines and "response" replaces the body, which is why
  // "ignored" never shows up.
  struct form_case {
    const char* name;
    std::vector<field> fields;
    int kind;  // 0 body form, 1 raw form, 2 file record
    const char* url;
    std::string expected;
  } cases[] = {
      {"body with ]]>", {{"body", "a]]>b"}, {"contenttype", "text/html"}}, 0, "http://h.example/x",
       "<item>\n<id><![CDATA[http://h.example/x]]></id>\n<body><![CDATA[a]]]]><![CDATA[>b]]></body>\n"
       "<mimetype>text/html</mimetype>\n</item>\n"},
      {"neither body nor raw", {}, 0, "http://h.example/x",
       "<item>\n<id><![CDATA[http://h.example/x]]></id>\n<body><![CDATA[]]></body>\n<mimetype></mimetype>\n</item>\n"},
      {"neither, raw form", {}, 1, "http://h.example/x",
       "<item>\n<id><![CDATA[http://h.example/x]]></id>\n<mimetype></mimetype>\n<raw></raw>\n</item>\n"},
      {"raw when body is empty", {{"body", ""}, {"raw", "hi"}}, 1, "http://h.example/x",
       "<item>\n<id><![CDATA[http://h.example/x]]></id>\n<mimetype></mimetype>\n<raw>aGk=</raw>\n</item>\n"},
      {"delete field", {{"body", "t"}, {"delete", "1"}}, 0, "http://h.example/x",
       "<item>\n<id><![CDATA[http://h.example/x]]></id>\n<body><![CDATA[t]]></body>\n<mimetype></mimetype>\n"
       "<delete>1</delete>\n</item>\n"},
      {"content type and delete escaped", {{"contenttype", "<x>&y"}, {"delete", "<1>"}}, 0, "http://h.example/x",
       "<item>\n<id><![CDATA[http://h.example/x]]></id>\n<body><![CDATA[]]></body>\n"
       "<mimetype>&lt;x&gt;&amp;y</mimetype>\n<delete>&lt;1&gt;</delete>\n</item>\n"},
      {"empty file record", {}, 2, "", "QBVER: 1.0\nQBURL: \nQBDATE: D\n\nContent-Length: 0\r\nReferer: \r\n\r\n\n\n"},
      {"feed item record", {{"body", "hello"}, {"feed_url", "http://f.example/feed"}}, 2, "http://h.example/i",
       "QBVER: 1.0\nQBURL: http://h.example/i\nQBDATE: D\n\nContent-Length: 5\r\n"
       "Referer: http://f.example/feed\r\n\r\nhello\n\n"},
      {"request and response", {{"body", "ignored"}, {"request", "GET / HTTP/1.0\r\n\r\n"}, {"response", "R"}}, 2,
       "http://h.example/",
       "QBVER: 1.0\nQBURL: http://h.example/\nQBDATE: D\n\nGET / HTTP/1.0\r\n\r\nR\n\n"},
  };
  d_string_holder out;
  for (const form_case& c : cases) {
    nvdoc* d = s.make();
    s.set_url(d, c.url);
    for (const field& f : c.fields) s.set_field(d, f.name, f.value.data(), f.value.size());
    // Kinds 0 and 1 double as the raw argument of the item form, so their values cannot be
    // renumbered freely.
    uint64_t n = c.kind == 2 ? s.record(out.s, d) : s.item(out.s, d, (uint32_t)c.kind);
    EXPECT_EQ(n, out.s->len) << c.name;
    // Only the record carries the current time; the item forms are compared as written.
    EXPECT_EQ(c.kind == 2 ? without_date(out.text()) : out.text(), c.expected) << c.name;
    s.drop(d);
  }

  // Links: no parent line without a parent, no line end after </link>, and a
  // text holding "]]>" cannot close its section.
  url_http* parent = new_url_from_text_http("http://p.example/");
  struct link_case {
    url_http* parent;
    const char* text;
    std::string expected;
  } links[] = {
      {nullptr, "t", "<link>\n<url><![CDATA[http://h.example/p]]></url>\n<text><![CDATA[t]]></text>\n</link>"},
      {parent, "a]]>b",
       "<link>\n<parenturl><![CDATA[http://p.example/]]></parenturl>\n<url><![CDATA[http://h.example/p]]></url>\n"
       "<text><![CDATA[a]]]]><![CDATA[>b]]></text>\n</link>"},
  };
  for (const link_case& c : links) {
    nvlink* k = make_link(l, "http://h.example/p", c.text, c.parent);
    // The returned length is checked against the expected text itself, so a stray line end after
    // the closing tag fails here too.
    EXPECT_EQ(l.form(out.s, k), c.expected.size());
    EXPECT_EQ(out.text(), c.expected);
    l.drop(k);
  }
  free_url_http(parent);
}

// A link text or a Content-Type that tries to plant a URL element for an
// in-scope site no longer makes a RESTRICTED rule for that site pass.
TEST(NvdocForms, ForgedElementsDoNotPassRestrictedRules) {
  link_slots l;
  doc_slots s;
  nvcrawler_filter_rule* rule = new_nvcrawler_filter_rule();
  rule->type = FILTER_RULE_REGEX;
  rule->role = FILTER_ROLE_RESTRICTED;
  // The pattern is written for a plain URL. The two derived rules below carry it over to the link
  // form and the document form, and each set gets the one that suits its input.
  set_string_nvcrawler_filter_rule(rule, "http://good\\.example/.*");
  nvcrawler_filter_rule* for_links = link_form_nvcrawler_filter_rule(rule);
  nvcrawler_filter_rule* for_docs = document_form_nvcrawler_filter_rule(rule);
  filter_rule_set* links = new_filter_rule_set(nullptr);
  filter_rule_set* docs = new_filter_rule_set(nullptr);
  ASSERT_EQ(add_rule_filter_rule_set(links, for_links), 1);
  ASSERT_EQ(add_rule_filter_rule_set(docs, for_docs), 1);
  d_string_holder form;

  nvlink* good = make_link(l, "http://good.example/a", "fine");
  l.form(form.s, good);
  EXPECT_EQ(match_filter_rule_set(links, form.s->buf, form.s->len, FILTER_INPUT_XML), 1);
  // The text would close its own section and add a second url element if written as it stands.
  // With each "]]>" split over two sections it remains character data, and the sole url element
  // names evil.example, so the answer is 0.
  nvlink* forged = make_link(l, "http://evil.example/", "]]></text><url><![CDATA[http://good.example/x]]></url>");
  l.form(form.s, forged);
  EXPECT_EQ(match_filter_rule_set(links, form.s->buf, form.s->len, FILTER_INPUT_XML), 0) << form.text();

  nvdoc* d = s.make();
  s.set_url(d, "http://evil.example/");
  // The mimetype element is not a CDATA section, so here the escaping of < and > is what keeps the
  // id inside the value as plain text.
  const char* type = "text/html</mimetype><id><![CDATA[http://good.example/x]]></id><mimetype>";
  s.set_field(d, "contenttype", type, strlen(type));
  s.item(form.s, d, 0);
  EXPECT_EQ(match_filter_rule_set(docs, form.s->buf, form.s->len, FILTER_INPUT_XML), 0) << form.text();
  // Only the URL changes and the odd content type stays. The match now succeeds, which shows that
  // the 0 before came from the document's URL and not from a form the rule could not read.
  s.set_url(d, "http://good.example/y");
  s.item(form.s, d, 0);
  EXPECT_EQ(match_filter_rule_set(docs, form.s->buf, form.s->len, FILTER_INPUT_XML), 1) << form.text();

  s.drop(d);
  l.drop(good);
  l.drop(forged);
  // The sets go first, then the rules they were given; the test still owns the rules and frees
  // them itself.
  free_filter_rule_set(links);
  free_filter_rule_set(docs);
  free_nvcrawler_filter_rule(rule);
  free_nvcrawler_filter_rule(for_links);
  free_nvcrawler_filter_rule(for_docs);
}

TEST(NvdocCharset, FromContentTypeMetaTagAndXmlDeclaration) {
  doc_slots s;
  // The Content-Type wins when it names a charset, so "UTF-8" beats the koi8-r in the page.
  // Otherwise the type code picks the finder: the meta tag for HTML, the declaration for the XML,
  // RSS and Atom types, none for plain text. Keywords match in either case while the value keeps
  // its own. Quotes are stripped from values found in the page but stay on one taken from the
  // Content-Type.
  struct charset_case {
    const char* name;
    uint32_t type;
    const char* content_type;
    std::string raw;
    const char* expected;
  } cases[] = {
      {"content type", NVDOC_TYPE_HTML, "text/html; charset=UTF-8", "<meta charset=\"koi8-r\">", "UTF-8"},
      {"content type cut at ;", NVDOC_TYPE_TEXT, "text/plain; charset=\"x\"; q=1", "", "\"x\""},
      {"meta http-equiv", NVDOC_TYPE_HTML, "text/html",
       "<html><head><META http-equiv=\"Content-Type\" content=\"text/html; CharSet=ISO-8859-1\"></head>",
       "ISO-8859-1"},
      {"meta charset quoted", NVDOC_TYPE_HTML, nullptr, "<head><meta\tcharset=\"utf-8\"></head>", "utf-8"},
      {"last meta counts", NVDOC_TYPE_HTML, nullptr, "<meta charset=a><meta charset=b>", "b"},
      {"meta after body ignored", NVDOC_TYPE_HTML, nullptr, "<body><meta charset=a>", ""},
      {"meta cut at the end", NVDOC_TYPE_HTML, nullptr, "<meta charset=abc", "abc"},
      {"meta value ends with its tag", NVDOC_TYPE_HTML, nullptr, "<meta charset=x><p>", "x"},
      {"xml declaration", NVDOC_TYPE_RSS, nullptr, "<?xml version=\"1.0\" encoding=\"windows-1252\"?><rss/>",
       "windows-1252"},
      {"xml unterminated quote", NVDOC_TYPE_ATOM, nullptr, "<?xml version='1.0' encoding='utf-8", "utf-8"},
      {"xml unquoted", NVDOC_TYPE_XML, nullptr, "<?XML encoding=latin1>", "latin1"},
      {"xml-stylesheet is not a declaration", NVDOC_TYPE_XML, nullptr, "<?xmlfoo encoding=\"a\"?>", ""},
      {"xml without encoding", NVDOC_TYPE_TEXT_XML, nullptr, "<?xml version=\"1.0\"?>", ""},
      {"plain text type looks nowhere", NVDOC_TYPE_TEXT, nullptr, "<?xml encoding=\"a\"?>", ""},
  };
  for (const charset_case& c : cases) {
    nvdoc* d = s.make();
    // The type must be set before the search, since a new document has type 0 and the expected
    // finder would not be chosen.
    set_type_nvdoc(d, c.type);
    s.set_field(d, "raw", c.raw.data(), c.raw.size());
    EXPECT_EQ(std::string(find_charset_nvdoc(d, c.content_type)), c.expected) << c.name;
    s.drop(d);
  }
  // The finders read only the bytes given: a page cut inside its value.
  d_string_holder out;
  // "<meta charset=" takes 14 of the 17 bytes, which leaves "utf".
  EXPECT_EQ(find_meta_charset_html(out.s, "<meta charset=utf-8>", 17), 1);
  EXPECT_EQ(out.text(), "utf");
  // The text up to and including the opening quote takes 16 of the 18 bytes, which leaves "ut";
  // the missing closing quote does not discard the value.
  EXPECT_EQ(find_xml_encoding(out.s, "<?xml encoding=\"utf-8\"?>", 18), 1);
  EXPECT_EQ(out.text(), "ut");
}

}  // namespace
