// The link filter, the link generator and the rewrite rule lists: the length
// limit before the rules, generation rule by rule with its tuple counts and
// caps, and the lists through the host's slots and their stored form.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "entry_fixture.h"
#include "crawler/links/link_filter.h"
#include "crawler/links/link_rewrite_rule.h"
#include "crawler/links/nvlink_generator.h"
#include "crawler/document/nvdoc.h"
#include "http/url/url_http.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/logger/logger.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

// The caller owns the returned rule and frees it even after adding it to a filter or generator.
// Several tests free it right after the add and then go on using the filter.
nvcrawler_filter_rule* make_rule(uint32_t type, uint32_t role, const char* text) {
  nvcrawler_filter_rule* r = new_nvcrawler_filter_rule();
  r->type = type;
  r->role = role;
  set_string_nvcrawler_filter_rule(r, text);
  return r;
}

// Sink for set_sink_logger: data is the std::vector<std::string> given there, so that vector must
// outlive the logger's use. A line reads "level module message", for example "3 LINK_FILTER URL is
// too long: ...".
void keep_line(int32_t level, const char*, const char* module, const char* message, void* data) {
  ((std::vector<std::string>*)data)->push_back(std::to_string(level) + " " + module + " " + message);
}

nvlink* make_link(const std::string& url) {
  nvlink* l = new_nvlink(nullptr);
  set_url_nvlink(l, url.c_str());
  return l;
}

// The log tells the two kinds of refusal apart. A URL over the length limit fails with one
// warning, while a URL of allowed length that an excluding rule matches fails with no line at all.
TEST(LinkFilter, LongUrlsAreRefusedBeforeTheRules) {
  link_filter* f = new_link_filter(nullptr, nullptr);
  logger* lg = new_logger();
  std::vector<std::string> lines;
  set_sink_logger(lg, LOG_WARN, keep_line, &lines);
  set_logger_link_filter(f, lg);
  nvcrawler_filter_rule* r = make_rule(FILTER_RULE_REGEX, FILTER_ROLE_EXCLUDED, "http://x\\.example/.*");
  ASSERT_EQ(add_rule_link_filter(f, r), 1);
  free_nvcrawler_filter_rule(r);
  std::string head = "http://a.example/";
  // head has 17 characters, so 1983 letters bring the URL to exactly 2000, the longest length that
  // still passes.
  std::string at_limit = head + std::string(2000 - head.size(), 'p');
  // With 2001 characters this URL is one over the limit. The excluding rule does not match its
  // host, so only the length can refuse it.
  std::string over = at_limit + "q";
  // Both hosts are equally long, so head.size() fits here too and the URL is exactly 2000
  // characters. The length check lets it through and the rule refuses it.
  std::string excluded = "http://x.example/" + std::string(2000 - head.size(), 'p');
  struct row {
    std::string url;
    int32_t passes;
    size_t lines;
  } rows[] = {{at_limit, 1, 0}, {over, 0, 1}, {excluded, 0, 0}};
  for (const row& c : rows) {
    // The sink appends to the same vector for all rows, so it is emptied first to count the lines
    // of one check.
    lines.clear();
    nvlink* l = make_link(c.url);
    // Makes sure the link kept the URL at its full length; otherwise the rows would not test the
    // lengths they were built for.
    ASSERT_EQ(strlen(get_url_nvlink(l)), c.url.size());
    EXPECT_EQ(check_link_filter(f, l) != 0, c.passes != 0) << c.url.size();
    // This must be an ASSERT, because lines[0] is read next and needs the line to exist.
    ASSERT_EQ(lines.size(), c.lines);
    if (c.lines) {
      EXPECT_EQ(lines[0], "3 LINK_FILTER URL is too long: " + c.url);
    }
    free_nvlink(l);
  }
  free_link_filter(f);
  free_logger(lg);
}

// A restricting rule turns the filter into an allow list: /in passes and /out does not. An
// excluding rule added later takes effect on the same filter and refuses /in/secret, while /in,
// which its expression does not match, still passes.
TEST(LinkFilter, RestrictedRulesAdmitOnlyWhatTheyMatch) {
  link_filter* f = new_link_filter(nullptr, nullptr);
  nvcrawler_filter_rule* keep = make_rule(FILTER_RULE_STRING, FILTER_ROLE_RESTRICTED, "http://a.example/in");
  nvcrawler_filter_rule* drop = make_rule(FILTER_RULE_REGEX, FILTER_ROLE_EXCLUDED, ".*/in/secret.*");
  ASSERT_EQ(add_rule_link_filter(f, keep), 1);
  nvlink* in = make_link("http://a.example/in");
  nvlink* out = make_link("http://a.example/out");
  EXPECT_NE(check_link_filter(f, in), 0);
  EXPECT_EQ(check_link_filter(f, out), 0);
  ASSERT_EQ(add_rule_link_filter(f, drop), 1);
  nvlink* secret = make_link("http://a.example/in/secret");
  EXPECT_EQ(check_link_filter(f, secret), 0);
  EXPECT_NE(check_link_filter(f, in), 0);
  free_nvlink(in);
  free_nvlink(out);
  free_nvlink(secret);
  free_nvcrawler_filter_rule(keep);
  free_nvcrawler_filter_rule(drop);
  free_link_filter(f);
}

// One rewrite rule in table form, in the order source, limits, destination. {DOC_RE, "id=(\\d)",
// 1, 2, PARAM, "id"} takes one or two matches from the page text and writes the digit into
// parameter id.
struct step {
  uint32_t src;
  const char* src_text;
  uint64_t min, max;
  uint32_t dst;
  const char* dst_text;
};

// Builds the rules through the setters, because add_rule_link_rewrite_rule_list fixes the limits
// at 1 and 0 and the tables need others. Appending copies the rule, so the work rule is freed in
// each round. The caller frees the list.
link_rewrite_rule_list* make_list(const std::vector<step>& steps) {
  link_rewrite_rule_list* list = new_link_rewrite_rule_list();
  for (const step& s : steps) {
    link_rewrite_rule* r = new_link_rewrite_rule();
    set_source_link_rewrite_rule(r, s.src, s.src_text, s.min, s.max);
    set_destination_link_rewrite_rule(r, s.dst, s.dst_text);
    append_link_rewrite_rule_list(list, r);
    free_link_rewrite_rule(r);
  }
  return list;
}

// Adds an entry that every page passes.
void add_entry(nvlink_generator* g, const std::vector<step>& steps) {
  // ".*" matches any page URL, so the restricting role lets all the test pages reach the rules.
  nvcrawler_filter_rule* any = make_rule(FILTER_RULE_REGEX, FILTER_ROLE_RESTRICTED, ".*");
  link_rewrite_rule_list* list = make_list(steps);
  // ASSERT_EQ returns from the enclosing function, which is why this helper returns void. A
  // failure here ends the helper but not the test that called it.
  ASSERT_EQ(add_rule_nvlink_generator(g, any, list), 1);
  // The list and the rule are freed before any link is generated, so the generator must not depend
  // on the caller's objects.
  free_link_rewrite_rule_list(list);
  free_nvcrawler_filter_rule(any);
}

// Runs the generator on page and returns the URLs in output order, which the tests compare as
// well. The links belong to the caller, so they are freed here one by one, and the array after
// them.
std::vector<std::string> generate(nvlink_generator* g, nvdoc* page) {
  ptr_array* out = new_ptr_array(4);
  uint64_t n = generate_links_nvlink_generator(out, g, page);
  std::vector<std::string> urls;
  for (uint64_t i = 0; i < n; i++) {
    nvlink* l = (nvlink*)get_ptr_array(out, (uint32_t)i);
    // The parent is compared with the page's own URL object, not by its text, so page must still
    // be alive while the links are looked at.
    EXPECT_EQ(get_parent_url_nvlink(l), get_url_object_nvdoc(page));
    urls.push_back(get_url_nvlink(l));
    free_nvlink(l);
  }
  free_array(out);
  return urls;
}

// A null body leaves the field unset, whereas "" sets an empty one. The difference matters to
// DOC_RE sources, which fall back to the "raw" field when there is no "body". The caller frees the
// page.
nvdoc* make_page(const char* url, const char* body) {
  nvdoc* d = new_nvdoc();
  set_url_nvdoc(d, url);
  if (body) set_field_nvdoc(d, "body", body, strlen(body));
  return d;
}

constexpr uint32_t SCHEME = URL_COMPONENT_SCHEME, HOST = URL_COMPONENT_HOST, PORT = URL_COMPONENT_PORT,
                   PATH = URL_COMPONENT_PATH, FILENAME = URL_COMPONENT_FILENAME, QUERY = URL_COMPONENT_QUERY,
                   PARAM = URL_COMPONENT_QUERY_PARAM, PARAM_NAME = URL_COMPONENT_QUERY_PARAM_NAME,
                   FRAGMENT = URL_COMPONENT_FRAGMENT, URL_RE = URL_COMPONENT_URL_REGEX,
                   DOC_RE = URL_COMPONENT_DOC_REGEX, STRING = URL_COMPONENT_STRING,
                   FORMAT = URL_COMPONENT_URL_FORMAT;

// Each row runs one entry on one page. The tuples of a rule multiply the URLs made so far: two
// rules with two matches each, a and b, give four URLs. An entry ends without output when a tuple
// count is outside its limits or no tuple can be applied.
TEST(NvlinkGenerator, RulesRewriteThePageUrl) {
  // The page already has a query, so a new parameter is joined with "&": page=abc gives
  // "?a=1&page=abc".
  const char* page = "http://h.example/list/p.html?a=1";
  struct gen_case {
    const char* name;
    const char* url;
    // The text DOC_RE searches. Empty matches count too: "x*" on "ab" matches before a, before b
    // and at the end, which makes three tuples with an empty value.
    const char* body;
    // The limits decide whether the entry goes on. Three matches with max 2 give no URL; no match
    // with min 1 gives none either, but with min 0 the page URL comes out unchanged. An expression
    // that does not compile counts as no match, so "(" with min 0 also keeps the page URL.
    std::vector<step> steps;
    // Order matters: the last tuple comes first, so "id=1 id=2 id=3" gives id=3, id=2, id=1. In
    // the scheme row "HTTPS" is not recognised in capitals and the result is http; port 21,
    // implied by ftp before, now has to be written out.
    std::vector<std::string> expected;
  } cases[] = {
      {"literal into a parameter", page, "", {{STRING, "abc", 1, 0, PARAM, "page"}},
       {"http://h.example/list/p.html?a=1&page=abc"}},
      {"three matches, last first", page, "id=1 id=2 id=3", {{DOC_RE, "id=(\\d)", 1, 0, PARAM, "id"}},
       {"http://h.example/list/p.html?a=1&id=3", "http://h.example/list/p.html?a=1&id=2",
        "http://h.example/list/p.html?a=1&id=1"}},
      {"no match under min 1", page, "none", {{DOC_RE, "id=(\\d)", 1, 0, PARAM, "id"}}, {}},
      {"no match under min 0 keeps the page", page, "none", {{DOC_RE, "id=(\\d)", 0, 0, PARAM, "id"}},
       {"http://h.example/list/p.html?a=1"}},
      {"more matches than max", page, "id=1 id=2 id=3", {{DOC_RE, "id=(\\d)", 1, 2, PARAM, "id"}}, {}},
      {"scheme names compare exactly", "ftp://h.example/x", "", {{STRING, "HTTPS", 1, 0, SCHEME, ""}},
       {"http://h.example:21/x"}},
      {"two groups, two values", page, "k=v", {{DOC_RE, "(\\w)=(\\w)", 1, 0, URL_RE, "h\\.(example)/(list)"}},
       {"http://h.k/v/p.html?a=1"}},
      {"two groups, one value", page, "", {{STRING, "z", 1, 0, URL_RE, "h\\.(example)/(list)"}},
       {"http://h.z/z/p.html?a=1"}},
      {"an expression without group applies nothing", page, "", {{STRING, "z", 1, 0, URL_RE, "example"}}, {}},
      {"format: missing value empty, last backslash kept", page, "k=v",
       {{DOC_RE, "(\\w)=(\\w)", 1, 0, FORMAT, "http://f.example/\\1-\\2-\\3\\"}}, {"http://f.example/k-v-\\"}},
      {"format: escapes", page, "", {{STRING, "s", 1, 0, FORMAT, "http://f.example/\\1\\t\\q\\\\"}},
       {"http://f.example/s\t\\q\\"}},
      {"components feed components", "http://u:pw@h.example:8080/d/f.txt?q=1&r=2#frag", "",
       {{HOST, "", 1, 0, PARAM, "host"},
        {PORT, "", 1, 0, PARAM, "port"},
        {FILENAME, "", 1, 0, PARAM, "file"},
        {QUERY, "", 1, 0, FRAGMENT, ""},
        {PATH, "", 1, 0, PARAM_NAME, ""}},
       {"http://u:pw@h.example:8080/d/f.txt?q=1&r=2&host=h.example&port=8080&file=f.txt&/d/f.txt=#q=1&r=2"}},
      {"an absent parameter ends the entry", page, "", {{PARAM, "none", 1, 0, PATH, ""}}, {}},
      {"a missing file name ends the entry", "http://h.example/dir/", "", {{FILENAME, "", 1, 0, PATH, ""}}, {}},
      {"a string destination is never applied", page, "", {{STRING, "x", 1, 0, STRING, ""}}, {}},
      {"rules multiply", page, "a b", {{DOC_RE, "\\w", 1, 0, PARAM, "x"}, {DOC_RE, "\\w", 1, 0, PARAM, "y"}},
       {"http://h.example/list/p.html?a=1&x=b&y=b", "http://h.example/list/p.html?a=1&x=b&y=a",
        "http://h.example/list/p.html?a=1&x=a&y=b", "http://h.example/list/p.html?a=1&x=a&y=a"}},
      {"empty matches advance", page, "ab", {{DOC_RE, "x*", 1, 0, PARAM, "e"}},
       {"http://h.example/list/p.html?a=1&e=", "http://h.example/list/p.html?a=1&e=",
        "http://h.example/list/p.html?a=1&e="}},
      {"a bad expression gives no tuple", page, "a", {{DOC_RE, "(", 0, 0, PARAM, "e"}},
       {"http://h.example/list/p.html?a=1"}},
  };
  for (const gen_case& c : cases) {
    // A new generator per row keeps entries of earlier rows from adding URLs.
    nvlink_generator* g = new_nvlink_generator(nullptr, nullptr);
    add_entry(g, c.steps);
    nvdoc* d = make_page(c.url, c.body);
    EXPECT_EQ(generate(g, d), c.expected) << c.name;
    free_nvdoc(d);
    free_nvlink_generator(g);
  }
}

// Entries give their URLs in the order they were added, unlike the tuples within one rule, which
// come out last first.
TEST(NvlinkGenerator, EntriesInOrderClearAndPageFilters) {
  nvlink_generator* g = new_nvlink_generator(nullptr, nullptr);
  add_entry(g, {{STRING, "1", 1, 0, PARAM, "e"}});
  add_entry(g, {{STRING, "2", 1, 0, PARAM, "e"}});
  nvcrawler_filter_rule* other = make_rule(FILTER_RULE_REGEX, FILTER_ROLE_RESTRICTED, "http://other\\..*");
  link_rewrite_rule_list* list = make_list({{STRING, "3", 1, 0, PARAM, "e"}});
  ASSERT_EQ(add_rule_nvlink_generator(g, other, list), 1);
  nvcrawler_filter_rule* none = make_rule(FILTER_RULE_NONE, FILTER_ROLE_RESTRICTED, "x");
  // A filter rule of type NONE is refused with 0. The list stays with the caller either way and is
  // freed once at the end.
  EXPECT_EQ(add_rule_nvlink_generator(g, none, list), 0);
  nvdoc* d = make_page("http://h.example/", "");
  EXPECT_EQ(generate(g, d), (std::vector<std::string>{"http://h.example/?e=1", "http://h.example/?e=2"}));
  // Clearing removes the entries but leaves the generator usable, as the entry added next shows.
  clear_nvlink_generator(g);
  EXPECT_TRUE(generate(g, d).empty());
  add_entry(g, {{STRING, "4", 1, 0, PARAM, "e"}});
  EXPECT_EQ(generate(g, d), (std::vector<std::string>{"http://h.example/?e=4"}));
  free_link_rewrite_rule_list(list);
  free_nvcrawler_filter_rule(other);
  free_nvcrawler_filter_rule(none);
  free_nvdoc(d);
  free_nvlink_generator(g);
}

TEST(NvlinkGenerator, AHostilePageStopsAtTheCaps) {
  nvlink_generator* g = new_nvlink_generator(nullptr, nullptr);
  // 50,000 matches, then 50,000 again for each URL: the working set stops at
  // the cap, and the page's output is full before the second entry.
  add_entry(g, {{DOC_RE, "(x)", 1, 0, PARAM, "n"}, {DOC_RE, "x", 1, 0, PARAM, "m"}});
  // This entry would give one URL ending in e=late if there were room left for it.
  add_entry(g, {{STRING, "late", 1, 0, PARAM, "e"}});
  // 50,000 matches are five times LINK_REWRITE_MAX_TUPLES, so the source keeps 10,000 tuples while
  // counting them all.
  std::string body(50000, 'x');
  nvdoc* d = make_page("http://h.example/", body.c_str());
  std::vector<std::string> urls = generate(g, d);
  // An ASSERT, since urls.front() below must not be called on an empty vector.
  ASSERT_EQ(urls.size(), NVLINK_GENERATOR_MAX_URLS);
  // Having both n and m shows that the URL went through both rules, so the cap does not let
  // half-rewritten URLs out.
  EXPECT_EQ(urls.front(), "http://h.example/?n=x&m=x");
  EXPECT_EQ(std::count(urls.begin(), urls.end(), "http://h.example/?e=late"), 0);
  free_nvdoc(d);
  free_nvlink_generator(g);
}

// ---- rule lists through the host's slots

typedef link_rewrite_rule_list* (*new_fn)();
// The slot number alone tells the compiler nothing about the signature, so these types must match
// the functions behind the slots exactly.
typedef void (*list_fn)(link_rewrite_rule_list*);
typedef link_rewrite_rule_list* (*clone_fn)(link_rewrite_rule_list*);
typedef uint64_t (*count_fn)(link_rewrite_rule_list*);
typedef uint32_t (*component_fn)(link_rewrite_rule_list*, uint64_t);
typedef const char* (*text_fn)(link_rewrite_rule_list*, uint64_t);
// The arguments are source component, source text, destination component and destination text.
typedef int32_t (*add_fn)(link_rewrite_rule_list*, uint32_t, const char*, uint32_t, const char*);
typedef int32_t (*copy_fn)(link_rewrite_rule_list*, link_rewrite_rule_list*);

// Writes each rule as source>destination, for example "14:id=(\d+)>9:id;". The match limits are
// left out, so a test that needs them must read the rule itself. The index stays below the count
// because a null text must not be added to a std::string.
std::string rules_of(link_rewrite_rule_list* l) {
  std::string s;
  for (uint64_t i = 0; i < slot_fn<count_fn>(3257)(l); i++)
    s += std::to_string(slot_fn<component_fn>(3260)(l, i)) + ":" + slot_fn<text_fn>(3261)(l, i) + ">" +
         std::to_string(slot_fn<component_fn>(3258)(l, i)) + ":" + slot_fn<text_fn>(3259)(l, i) + ";";
  return s;
}

// The string is built from a byte range, so the NULs within the stored form are kept and count in
// its size.
std::string stored(link_rewrite_rule_list* l) {
  std::vector<uint8_t> b = bytes_written([&](FILE* f) { write_link_rewrite_rule_list(f, l); });
  return std::string(b.begin(), b.end());
}

TEST(LinkRewriteRuleList, HostSlotsBuildCopyAndClearLists) {
  link_rewrite_rule_list* l = slot_fn<new_fn>(3061)();
  EXPECT_EQ(slot_fn<count_fn>(3257)(l), 0u);
  EXPECT_EQ(slot_fn<add_fn>(3262)(l, DOC_RE, "id=(\\d+)", PARAM, "id"), 1);
  EXPECT_EQ(slot_fn<add_fn>(3262)(l, STRING, "x", FORMAT, "http://a/\\1"), 1);
  EXPECT_EQ(rules_of(l), "14:id=(\\d+)>9:id;15:x>16:http://a/\\1;");
  // Indexes at or past the count: the absent value and null, never a read past the rules.
  for (uint64_t past : {2ull, 3ull, 1ull << 32, ~0ull}) {
    // 2 is the count itself, the first index past the end. 1 << 32 turns into 0 if it is cut to
    // the 32-bit index that get_ptr_array takes, and would then wrongly find the first rule.
    EXPECT_EQ(slot_fn<component_fn>(3258)(l, past), 100000000u) << past;
    EXPECT_EQ(slot_fn<component_fn>(3260)(l, past), 100000000u) << past;
    EXPECT_EQ(slot_fn<text_fn>(3259)(l, past), nullptr) << past;
    EXPECT_EQ(slot_fn<text_fn>(3261)(l, past), nullptr) << past;
  }
  // The limits are not part of rules_of, so the defaults of an added rule are checked on the rule
  // itself.
  link_rewrite_rule* first = (link_rewrite_rule*)get_ptr_array(l->rules, 0);
  EXPECT_EQ(first->min_match, 1u);
  EXPECT_EQ(first->max_match, 0u);
  link_rewrite_rule_list* c = slot_fn<clone_fn>(3255)(l);
  EXPECT_EQ(rules_of(c), rules_of(l));
  link_rewrite_rule_list* d = slot_fn<new_fn>(3061)();
  // The target starts with three rules, more than the two to be copied. Appending would leave five
  // and overwriting in place would leave three, so the comparison passes only if the old rules are
  // gone.
  slot_fn<add_fn>(3262)(d, HOST, "a", PATH, "b");
  slot_fn<add_fn>(3262)(d, HOST, "a", PATH, "b");
  slot_fn<add_fn>(3262)(d, HOST, "a", PATH, "b");
  // The source comes first and the target second.
  EXPECT_EQ(slot_fn<copy_fn>(3265)(l, d), 1);
  EXPECT_EQ(rules_of(d), rules_of(l));
  // Clearing the original must leave the clone as it was, which shows that the clone has its own
  // rules and texts.
  slot_fn<list_fn>(3254)(l);
  EXPECT_EQ(slot_fn<count_fn>(3257)(l), 0u);
  EXPECT_EQ(rules_of(c), "14:id=(\\d+)>9:id;15:x>16:http://a/\\1;");
  slot_fn<list_fn>(3256)(l);
  slot_fn<list_fn>(3256)(c);
  slot_fn<list_fn>(3256)(d);
}

TEST(LinkRewriteRuleList, StoredFormRoundTripsAndRefusesBadLists) {
  // The limits 0 and 7 differ from the defaults 1 and 0, so a reader that dropped them would be
  // noticed.
  link_rewrite_rule_list* l = make_list({{DOC_RE, "id=(\\d)", 0, 7, PARAM, "id"}, {SCHEME, "", 1, 0, FORMAT, "x"}});
  std::string bytes = stored(l);
  // u64 count, then per rule 4 + (8 + text + NUL) + 8 + 8 + 4 + (8 + text + NUL).
  EXPECT_EQ(bytes.size(), 8u + (24 + 16 + 11) + (24 + 9 + 10));
  capture_errors errors;
  FILE* f = stream_with_text(bytes);
  link_rewrite_rule_list* back = read_link_rewrite_rule_list(f);
  fclose(f);
  ASSERT_NE(back, nullptr);
  // Writing the list again and comparing the bytes covers all the stored fields at once.
  EXPECT_EQ(stored(back), bytes);
  EXPECT_EQ(((link_rewrite_rule*)get_ptr_array(back->rules, 0))->max_match, 7u);
  EXPECT_TRUE(errors.empty());
  // Every cut of the form, and counts beyond what the bytes can hold.
  std::vector<std::string> bad;
  // The full form is 102 bytes, so this makes 102 cuts, from the empty stream to one lacking just
  // its last byte.
  for (size_t n = 0; n < bytes.size(); n++) bad.push_back(bytes.substr(0, n));
  // The form holds two rules, so 3 is the smallest count that asks for too much; the others are
  // far beyond the stream.
  for (uint64_t count : {3ull, 1000000ull, 99999999ull, 100000000ull, ~0ull}) {
    std::string b = bytes;
    // Overwrites the leading u64 with its lowest byte first, as stored: 3 becomes 03 followed by
    // seven zero bytes.
    for (int k = 0; k < 8; k++) b[k] = (char)(count >> (8 * k));
    bad.push_back(b);
  }
  std::string huge_text = bytes;
  // Offset 12 is the 8-byte count plus the 4-byte source component, where the first text's record
  // begins. 0x7f in the lowest byte makes the capacity at least 127, more than the whole 102-byte
  // stream.
  huge_text[12] = (char)0x7f;  // the first text's capacity far beyond the stream
  bad.push_back(huge_text);
  for (const std::string& b : bad) {
    // Errors are emptied for each input, so that the check below sees exactly one report per
    // refused list.
    errors.clear();
    FILE* g = stream_with_text(b);
    EXPECT_EQ(read_link_rewrite_rule_list(g), nullptr) << b.size();
    // The stream stays with the caller after a refused read as well, so it is closed here.
    fclose(g);
    ASSERT_EQ(errors.size(), 1u) << b.size();
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Incorrect file type"))) << b.size();
  }
  free_link_rewrite_rule_list(back);
  free_link_rewrite_rule_list(l);
}

}  // namespace
