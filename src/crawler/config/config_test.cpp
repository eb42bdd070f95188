/*
 * Tests the crawler configuration through its XML loader, its accessors, its text dump and its
 * stored form, together with the render scopes, render filter and seed file reader it works with.
 * Small helpers turn a configuration into dump text or stored bytes and back, so most comparisons
 * are of whole strings. A golden XML file feeds the loading test and both store tests, which write
 * it, read it back and then damage its bytes. Captured errors and counted allocations check what
 * is reported and what is left behind. Configurations are owned by the test that made or loaded
 * them and must be freed there.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "counting_hooks.h"
#include "entry_fixture.h"
#include "loopback.h"
#include "crawler/config/nvcrawler_config.h"
#include "crawler/config/render_scope.h"
#include "crawler/config/url_render_filter.h"
#include "crawler/links/link_rewrite_rule.h"
#include "crawler/rules/filter_rule.h"
#include "crawler/writers/writer_spec.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/array/u64_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

// The dump goes to a temporary file that is rewound and read to its end, so tests can compare it
// as one string.
std::string dump_text(nvcrawler_config* c) {
  FILE* f = tmpfile();
  dump_config_nvcrawler(c, f);
  fseek(f, 0, SEEK_SET);
  std::string s = read_rest(f);
  fclose(f);
  return s;
}

// Held in a std::string for comparing, searching and cutting; it is built from iterators, so zero
// bytes inside the form are kept.
std::string stored(nvcrawler_config* c) {
  std::vector<uint8_t> b = bytes_written([&](FILE* f) { write_nvcrawler_config(c, f); });
  return std::string(b.begin(), b.end());
}

// Null when the reader refuses the bytes; otherwise the caller frees the result.
nvcrawler_config* read_back(const std::string& bytes) {
  FILE* f = stream_with_text(bytes);
  nvcrawler_config* c = read_nvcrawler_config(f);
  fclose(f);
  return c;
}

// The complete dump of an untouched configuration. It is compared as a whole, so a changed
// default, a reworded line or a new one must be entered here too. The backup cycle of 43200
// seconds is 12 hours and the file length of 10485760 bytes is 10 MiB.
const char kNewDump[] =
    "************ NVCRAWLER_CONFIG ************\n"
    "number of seed urls = 0\n"
    "number of restricted extensions = 0\n"
    "number of excluded extensions = 0\n"
    "number of restricted mimetypes = 0\n"
    "number of excluded mimetypes = 0\n"
    "number of excluded regexes = 0\n"
    "number of restricted regexes = 0\n"
    "number of link extractors = 0\n"
    "number of content extractors = 0\n"
    "remove duplicate document = 1\n"
    "number of document writers = 0\n"
    "number of link filter rules = 0\n"
    "number of link deliver rules = 0\n"
    "number of document filter rules = 0\n"
    "number of revisit rules = 0\n"
    "backup cycle = 43200 seconds\n"
    "net timeout = 15 seconds\n"
    "interval between connections = 1 seconds\n"
    "net retry wait = 1 seconds\n"
    "number of net retries = 3\n"
    "enable auto url redirect = 0\n"
    "default revisit cycle = 0 seconds\n"
    "enable comply robots = 0\n"
    "enable parse javascript and flash = 0\n"
    "enable incremental crawling = 0\n"
    "number of credentials = 0\n"
    "number of cookies = 0\n"
    "user agent = ''\n"
    "http proxy= ''\n"
    "number of threads = 1\n"
    "cookies file = ''\n"
    "log file = '', append=0, level=0\n"
    "work directory = ''\n"
    "crawler name = ''\n"
    "openssl = '' ''\n"
    "charset map bin file = ''\n"
    "max number of pages = 0\n"
    "max size of pages = 0 bytes\n"
    "admin port = 0\n"
    "crawler scale = SMALL\n"
    "number of url replacements = 0\n"
    "web document renderer URL = \n"
    "number of sites with quota = 0\n"
    "max depth = 0\n"
    "forever mode = 0\n"
    "max file length = 10485760\n"
    "************ NVCRAWLER_CONFIG ************\n";

std::string data_file(const char* name) { return file_text(std::string(RVQB_TEST_DATA) + "/crawler_config/" + name); }

// The golden file in a scratch directory, its seed file beside it.
std::string golden_path(const scratch_dir& dir) {
  // The XML names its seed file by bare name. The name is replaced with the scratch path, so the
  // load does not depend on the directory the tests run in.
  std::string seeds = dir.write("seeds.txt", data_file("seeds.txt"));
  std::string xml = data_file("full.xml");
  size_t at = xml.find("\"seeds.txt\"");
  // 11 is the length of the name's 9 characters plus its two quotes, and the replacement puts the
  // quotes back.
  xml.replace(at, 11, "\"" + seeds + "\"");
  return dir.write("full.xml", xml);
}

// Returns the configuration only when the file gives exactly one; the caller then owns it. Null
// otherwise.
nvcrawler_config* load_one(const std::string& path) {
  ptr_array* list = new_ptr_array(1);
  uint64_t n = load_config_nvcrawler(list, path.c_str());
  nvcrawler_config* c = n == 1 ? (nvcrawler_config*)get_ptr_array(list, 0) : nullptr;
  // With one configuration the loop starts at 1 and frees nothing, since that one is returned.
  // With more it starts at 0 and frees each of them.
  for (uint64_t i = n == 1 ? 1 : 0; i < n; i++) free_nvcrawler_config((nvcrawler_config*)get_ptr_array(list, (uint32_t)i));
  // Releases the list alone; the configuration taken from it stays alive for the caller.
  free_array(list);
  return c;
}

// One file using every element, attribute and vocabulary word: the dump
// (passwords and cookie values masked) and what the dump does not show.
TEST(CrawlerConfigFile, Golden) {
  // Set up before the load, so that the last check of the test covers everything reported from
  // here on.
  capture_errors errors;
  scratch_dir dir;
  nvcrawler_config* c = load_one(golden_path(dir));
  ASSERT_NE(c, nullptr);
  // A difference here means that either an element was read differently or the dump format
  // changed; the checks below narrow it down for values the dump leaves out.
  EXPECT_EQ(dump_text(c), data_file("full.dump"));

  // One buffer serves all the text getters below, so each result has to be checked before the next
  // call overwrites it.
  d_string_holder out(8);
  // Two link-filter elements: both rule sets, the second default action.
  EXPECT_EQ(get_link_filter_default_action_nvcrawler_config(c), 2);
  // The same rule object is filled again and again, which also shows that a getter replaces the
  // string, type and role left by the previous one.
  nvcrawler_filter_rule* r = new_nvcrawler_filter_rule();
  get_link_filter_rule_nvcrawler_config(r, c, 0);
  EXPECT_EQ(r->type, 2u);
  EXPECT_EQ(r->role, 2u);
  EXPECT_STREQ(find_attribute_nvcrawler_filter_rule(r, "note"), "n1");
  get_link_filter_rule_nvcrawler_config(r, c, 1);
  EXPECT_STREQ(get_string_nvcrawler_filter_rule(r), "second");
  EXPECT_EQ(r->type, 0u);
  // Link deliver: the role read and kept as an attribute; no deliver type gives 0.
  EXPECT_EQ(get_link_deliver_default_action_nvcrawler_config(c), 1);
  writer_spec* w = new_writer_spec();
  get_link_deliver_rule_nvcrawler_config(w, c, 0);
  EXPECT_EQ(get_deliver_type_writer_spec(w), (uint32_t)DELIVER_MYSELF);
  EXPECT_EQ(get_rule_writer_spec(w)->role, 1u);
  EXPECT_STREQ(find_attribute_nvcrawler_filter_rule(get_rule_writer_spec(w), "role"), "RESTRICTED");
  EXPECT_STREQ(find_attribute_nvcrawler_filter_rule(get_rule_writer_spec(w), "token"), "abc");
  get_link_deliver_rule_nvcrawler_config(w, c, 1);
  EXPECT_EQ(get_deliver_type_writer_spec(w), 0u);
  EXPECT_EQ(get_document_filter_default_action_nvcrawler_config(c), 2);
  get_document_filter_rule_nvcrawler_config(r, c, 0);
  EXPECT_EQ(r->type, 5u);
  // Link generator: the bogus destination step is left out, a rule with an
  // empty rewrite list is kept, a rule without rule string is not.
  ASSERT_EQ(count_link_generator_rules_nvcrawler_config(c), 2u);
  // Filled by both generator calls below: one step from rule 0, then none from rule 1, so the
  // earlier step must not linger.
  link_rewrite_rule_list* l = new_link_rewrite_rule_list();
  get_link_generator_rule_nvcrawler_config(r, l, c, 0);
  EXPECT_EQ(r->role, 2u);
  EXPECT_EQ(r->type, 2u);
  EXPECT_STREQ(get_string_nvcrawler_filter_rule(r), "http://site\\.example/.*");
  EXPECT_STREQ(find_attribute_nvcrawler_filter_rule(r, "tag"), "g");
  // An assertion rather than an expectation, because the next lines read entry 0.
  ASSERT_EQ(get_count_link_rewrite_rule_list(l), 1u);
  EXPECT_EQ(get_source_component_link_rewrite_rule_list(l, 0), (uint32_t)URL_COMPONENT_HOST);
  EXPECT_STREQ(get_destination_text_link_rewrite_rule_list(l, 0), "y.example");
  get_link_generator_rule_nvcrawler_config(r, l, c, 1);
  EXPECT_STREQ(get_string_nvcrawler_filter_rule(r), "empty-list");
  EXPECT_EQ(get_count_link_rewrite_rule_list(l), 0u);
  // The render scope with a URL expression; its ignore flag lives here only.
  ASSERT_EQ(count_render_scopes_nvcrawler_config(c), 1u);
  // The getter copies the scope into s without the ignore flag. That is why s shows 0 while the
  // configuration's own scope, reached through the array, shows 1.
  render_scope* s = new_render_scope();
  EXPECT_STREQ(get_render_scope_nvcrawler_config(out.s, s, c, 0), "http://site\\.example/app/.*");
  EXPECT_EQ(s->max_render_secs, 20u);
  ASSERT_EQ(s->count, 1u);
  EXPECT_STREQ(get_d_strings(nullptr, s->tags, 0), "<button>");
  EXPECT_EQ(get_int_array(s->clicks, 0), 3);
  EXPECT_EQ(s->ignore_children_frame, 0);
  EXPECT_EQ(((render_scope*)get_ptr_array(c->scopes, 0))->ignore_children_frame, 1);
  // The administration service's address and token.
  EXPECT_STREQ(get_admin_address_nvcrawler_config(out.s, c), "0.0.0.0");
  EXPECT_STREQ(get_admin_token_nvcrawler_config(out.s, c), "t0k");
  // Seed depths: the file's later other-case line changed the first seed's.
  EXPECT_EQ(get_seed_depth_nvcrawler_config(c, 0), 6u);
  EXPECT_EQ(get_seed_depth_nvcrawler_config(c, 2), 3u);
  EXPECT_STREQ(get_credential_password_nvcrawler_config(out.s, c, 0), "secret");

  free_render_scope(s);
  free_link_rewrite_rule_list(l);
  free_writer_spec(w);
  free_nvcrawler_filter_rule(r);
  free_nvcrawler_config(c);
  // The entries the loader left out above were dropped without a report.
  EXPECT_TRUE(errors.empty());
}

TEST(CrawlerConfigFile, RootsAndMessages) {
  capture_errors errors;
  scratch_dir dir;
  ptr_array* list = new_ptr_array(1);
  // Three crawlers among a comment and an unknown element, one spelled with a capital: the element
  // name is matched without regard to case, and what is not a crawler is passed over.
  std::string three = dir.write("three.xml",
                                "<crawlers><crawler name='a'/><!-- note --><other/><Crawler name='b'/>"
                                "<crawler name='c'><html-renderer><render-scopes><scope-item><url-regex>x</url-regex>"
                                "</scope-item></render-scopes></html-renderer></crawler></crawlers>");
  ASSERT_EQ(load_config_nvcrawler(list, three.c_str()), 3u);
  d_string_holder out(8);
  const char* names[] = {"a", "b", "c"};
  for (uint32_t i = 0; i < 3; i++) {
    nvcrawler_config* c = (nvcrawler_config*)get_ptr_array(list, i);
    EXPECT_STREQ(get_crawler_name_nvcrawler_config(out.s, c), names[i]);
    // Render scopes without a renderer URL are dropped.
    EXPECT_EQ(count_render_scopes_nvcrawler_config(c), 0u);
    free_nvcrawler_config(c);
  }
  // Well-formed XML with a different root gives no configuration.
  EXPECT_EQ(load_config_nvcrawler(list, dir.write("other.xml", "<settings/>").c_str()), 0u);

  // A relative name is taken against the current directory.
  char cwd[4096];
  // The working directory belongs to the whole process, so it is saved here and restored before
  // later tests run.
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  // The list still holds the three pointers freed above. The load stores from index 0 again and
  // replaces them, which the loop below relies on when it frees entries 0 to 2.
  EXPECT_EQ(load_config_nvcrawler(list, "./three.xml"), 3u);
  ASSERT_EQ(chdir(cwd), 0);
  for (uint32_t i = 0; i < 3; i++) free_nvcrawler_config((nvcrawler_config*)get_ptr_array(list, i));

  std::string bad = dir.write("bad.xml", "<crawler><oops></crawler>");
  std::string empty = dir.write("empty.xml", "");
  errors.clear();
  // Both output streams are captured around the failing load, because an XML library may print
  // parse errors by itself. The failure has to arrive solely through the error report, with
  // nothing printed.
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  EXPECT_EQ(load_config_nvcrawler(list, bad.c_str()), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(errors.size(), 1u);
  // The message carries the path, so a user with several files can tell which one failed.
  EXPECT_EQ(errors[0], std::make_pair((uint32_t)ERR_ERROR, "Fail to parse configure file: " + bad));
  // An empty file does not parse either; a document without a root element
  // is what the empty-file message is for, and libxml2 refuses to make one.
  errors.clear();
  EXPECT_EQ(load_config_nvcrawler(list, empty.c_str()), 0u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair((uint32_t)ERR_ERROR, "Fail to parse configure file: " + empty));
  free_array(list);
}

TEST(CrawlerConfig, SlotsDumpQuotaAndFreeLoaded) {
  capture_errors errors;
  // The functions are fetched by slot number instead of by name, so this test ties each number to
  // a behaviour and fails if the numbering shifts.
  auto free_fn = slot_fn<void (*)(nvcrawler_config*)>(3069);
  auto get_mbytes = slot_fn<uint64_t (*)(nvcrawler_config*)>(3070);
  auto get_pages = slot_fn<uint64_t (*)(nvcrawler_config*)>(3071);
  auto set_quota = slot_fn<void (*)(nvcrawler_config*, uint64_t, uint64_t)>(3073);
  auto load = slot_fn<uint64_t (*)(ptr_array*, const char*)>(3074);

  nvcrawler_config* c = new_nvcrawler_config();
  EXPECT_EQ(dump_text(c), kNewDump);
  // The page quota comes first and the megabyte quota second; two different values show a swap.
  set_quota(c, 500, 20);
  EXPECT_EQ(get_pages(c), 500u);
  EXPECT_EQ(get_mbytes(c), 20u);
  free_fn(c);

  scratch_dir dir;
  std::string path = dir.write("two.xml",
                               "<crawlers><crawler name='a'><quota files='3' mbytes='4'/>"
                               "<link-filter><r type='REGEX'>x</r></link-filter></crawler>"
                               "<crawler name='b'/></crawlers>");
  // A first load sets up the XML library's own state, which stays.
  ptr_array* warm = new_ptr_array(1);
  // Loaded and freed once before counting starts. Without this, the memory the library keeps would
  // appear as live allocations in the block below.
  ASSERT_EQ(load(warm, path.c_str()), 2u);
  free_fn((nvcrawler_config*)get_ptr_array(warm, 0));
  free_fn((nvcrawler_config*)get_ptr_array(warm, 1));
  free_array(warm);
  {
    counting_hooks_scope hooks;
    // Made inside the counted scope, as are both configurations, so that the final zero covers the
    // list, its contents and what the loader used on the way.
    ptr_array* list = new_ptr_array(1);
    ASSERT_EQ(load(list, path.c_str()), 2u);
    // The files attribute of the quota element becomes the page quota, so 3 and 4 come back in
    // that order.
    nvcrawler_config* a = (nvcrawler_config*)get_ptr_array(list, 0);
    EXPECT_EQ(get_pages(a), 3u);
    EXPECT_EQ(get_mbytes(a), 4u);
    free_fn(a);
    free_fn((nvcrawler_config*)get_ptr_array(list, 1));
    free_array(list);
    // Has to stand after the last free and inside the block, while the counting scope still
    // exists.
    EXPECT_EQ(counting_hooks::live, 0);
  }
  EXPECT_TRUE(errors.empty());
}

TEST(CrawlerConfig, Accessors) {
  capture_errors errors;
  nvcrawler_config* c = new_nvcrawler_config();
  d_string_holder out(8);

  // Seeds: add-or-update without regard to case.
  EXPECT_EQ(add_seed_url_nvcrawler_config(c, "http://a.com/", 3), 0);
  // The same URL with the same depth changes nothing and gives -1. The next call differs in case
  // and depth, so it updates the entry: 0 again, still one seed, and a depth of 5 in place of 3.
  EXPECT_EQ(add_seed_url_nvcrawler_config(c, "http://a.com/", 3), -1);
  EXPECT_EQ(add_seed_url_nvcrawler_config(c, "HTTP://A.COM/", 5), 0);
  EXPECT_EQ(count_seed_urls_nvcrawler_config(c), 1u);
  EXPECT_EQ(get_seed_depth_nvcrawler_config(c, 0), 5u);
  // The result is an index, so 0 means found in first place and -1 means absent.
  EXPECT_EQ(find_seed_url_nvcrawler_config(c, "http://A.com/"), 0);
  EXPECT_EQ(find_seed_url_nvcrawler_config(c, "http://b.com/"), -1);

  // Site quotas: a new site gets 0 for the other quota; an update keeps it.
  EXPECT_EQ(set_site_mbytes_quota_nvcrawler_config(c, "a.com", 7), 1);
  EXPECT_EQ(get_site_files_quota_nvcrawler_config(c, "a.com"), 0u);
  EXPECT_EQ(set_site_files_quota_nvcrawler_config(c, "A.COM", 9), 1);
  EXPECT_EQ(get_site_mbytes_quota_nvcrawler_config(c, "a.com"), 7u);
  EXPECT_EQ(get_site_files_quota_nvcrawler_config(c, "a.com"), 9u);
  // Setting one quota for a.com and the other for A.COM made a single entry, not two.
  EXPECT_EQ(count_quota_sites_nvcrawler_config(c), 1u);
  // A site without an entry reads as 0, just like one whose quota was never set.
  EXPECT_EQ(get_site_files_quota_nvcrawler_config(c, "b.com"), 0u);

  // Index 0 of every string list of a new configuration is "".
  nvcrawler_config* fresh = new_nvcrawler_config();
  using item_fn = const char* (*)(d_string*, nvcrawler_config*, uint64_t);
  const item_fn items[] = {get_seed_url_nvcrawler_config,
                           get_restricted_extension_nvcrawler_config,
                           get_excluded_extension_nvcrawler_config,
                           get_restricted_mimetype_nvcrawler_config,
                           get_excluded_mimetype_nvcrawler_config,
                           get_excluded_regex_nvcrawler_config,
                           get_restricted_regex_nvcrawler_config,
                           get_credential_site_nvcrawler_config,
                           get_credential_user_nvcrawler_config,
                           get_credential_password_nvcrawler_config,
                           get_cookie_domain_nvcrawler_config,
                           get_cookie_path_nvcrawler_config,
                           get_cookie_name_nvcrawler_config,
                           get_cookie_value_nvcrawler_config,
                           get_url_substitution_source_nvcrawler_config,
                           get_url_substitution_destination_nvcrawler_config};
  for (item_fn f : items) {
    // The buffer is filled first, so a getter that returned it untouched would give "stale" and
    // fail.
    set_d_string(out.s, "stale");
    EXPECT_STREQ(f(out.s, fresh, 0), "");
  }
  using text_fn = const char* (*)(d_string*, nvcrawler_config*);
  // Single text settings differ from list entries here: while unset they give null rather than an
  // empty string.
  for (text_fn f : {get_user_agent_nvcrawler_config, get_work_dir_nvcrawler_config,
                    get_cookies_file_nvcrawler_config, get_crawler_name_nvcrawler_config})
    EXPECT_EQ(f(out.s, fresh), nullptr);
  set_user_agent_nvcrawler_config(fresh, "bot/1");
  EXPECT_STREQ(get_user_agent_nvcrawler_config(out.s, fresh), "bot/1");

  // Clearing restricted MIME types leaves the excluded ones.
  add_restricted_mimetype_nvcrawler_config(c, "text/html");
  add_excluded_mimetype_nvcrawler_config(c, "image/png");
  clear_restricted_mimetypes_nvcrawler_config(c);
  EXPECT_EQ(count_restricted_mimetypes_nvcrawler_config(c), 0u);
  EXPECT_EQ(count_excluded_mimetypes_nvcrawler_config(c), 1u);
  EXPECT_STREQ(get_excluded_mimetype_nvcrawler_config(out.s, c, 0), "image/png");

  // A copy with fewer seeds over one with more: the source's count.
  add_seed_url_nvcrawler_config(fresh, "http://x/", 0);
  add_seed_url_nvcrawler_config(fresh, "http://y/", 0);
  EXPECT_EQ(copy_nvcrawler_config(fresh, c), 1);
  EXPECT_EQ(count_seed_urls_nvcrawler_config(fresh), 1u);
  EXPECT_STREQ(get_seed_url_nvcrawler_config(out.s, fresh, 0), "http://a.com/");
  // Equal dumps stand in for comparing each setting the copy should have carried over.
  EXPECT_EQ(dump_text(fresh), dump_text(c));

  // Flattened rules come back whole; a writer item appends to a spec that
  // still holds attributes, a link deliver item resets it first.
  writer_spec* w = new_writer_spec();
  // The spec carries one attribute, the address, and is stored both as a writer and as a link
  // deliver rule. It is then reused as the target without being cleared.
  set_string_nvcrawler_filter_rule(get_rule_writer_spec(w), ".*");
  set_role_nvcrawler_filter_rule(get_rule_writer_spec(w), 1);
  add_attribute_nvcrawler_filter_rule(get_rule_writer_spec(w), "address", "/tmp/x");
  set_deliver_type_writer_spec(w, DELIVER_FILE);
  EXPECT_EQ(add_document_writer_nvcrawler_config(c, w), 1);
  EXPECT_EQ(add_link_deliver_rule_nvcrawler_config(c, w), 1);
  EXPECT_EQ(get_document_writer_nvcrawler_config(w, c, 0), 1);
  // One attribute was still in the spec and one was appended, which makes 2. The link deliver
  // getter below starts from an empty rule and ends with 1.
  EXPECT_EQ(get_attribute_count_nvcrawler_filter_rule(get_rule_writer_spec(w)), 2u);
  EXPECT_EQ(get_deliver_type_writer_spec(w), (uint32_t)DELIVER_FILE);
  EXPECT_EQ(get_link_deliver_rule_nvcrawler_config(w, c, 0), 1);
  EXPECT_EQ(get_attribute_count_nvcrawler_filter_rule(get_rule_writer_spec(w)), 1u);
  EXPECT_STREQ(get_string_nvcrawler_filter_rule(get_rule_writer_spec(w)), ".*");

  nvcrawler_filter_rule* r = new_nvcrawler_filter_rule();
  set_string_nvcrawler_filter_rule(r, "a.*b");
  set_type_nvcrawler_filter_rule(r, 2);
  set_role_nvcrawler_filter_rule(r, 2);
  add_attribute_nvcrawler_filter_rule(r, "k1", "v1");
  add_attribute_nvcrawler_filter_rule(r, "k2", "v2");
  EXPECT_EQ(add_link_filter_rule_nvcrawler_config(c, r), 1);
  nvcrawler_filter_rule* back = new_nvcrawler_filter_rule();
  // Left in the target on purpose: a count of 2 after the call, not 3, proves that the link filter
  // getter clears old attributes.
  add_attribute_nvcrawler_filter_rule(back, "old", "x");
  EXPECT_EQ(get_link_filter_rule_nvcrawler_config(back, c, 0), 1);
  EXPECT_STREQ(get_string_nvcrawler_filter_rule(back), "a.*b");
  EXPECT_EQ(back->type, 2u);
  EXPECT_EQ(back->role, 2u);
  // Stops the test if the count is wrong, since attribute 1 is read next.
  ASSERT_EQ(back->attribute_count, 2u);
  EXPECT_STREQ(get_attribute_name_nvcrawler_filter_rule(back, 1), "k2");
  EXPECT_STREQ(get_attribute_value_nvcrawler_filter_rule(back, 1), "v2");

  free_nvcrawler_filter_rule(back);
  free_nvcrawler_filter_rule(r);
  free_writer_spec(w);
  free_nvcrawler_config(fresh);
  free_nvcrawler_config(c);
  EXPECT_TRUE(errors.empty());
}

TEST(CrawlerConfig, SeedFile) {
  scratch_dir dir;
  std::string path = dir.write("seeds", "http://a/\t2\r\n\nhttp://b/\nHTTP://A/\t4\n\t9\nhttp://c/");
  d_strings* urls = new_d_strings(4);
  u64_array* depths = new_u64_array(4);
  ASSERT_EQ(read_seed_file(urls, depths, path.c_str()), 4u);
  EXPECT_STREQ(get_d_strings(nullptr, urls, 0), "http://a/");
  EXPECT_EQ(get_u64_array(depths, 0), 2u);
  EXPECT_STREQ(get_d_strings(nullptr, urls, 2), "HTTP://A/");
  EXPECT_EQ(get_u64_array(depths, 2), 4u);
  EXPECT_STREQ(get_d_strings(nullptr, urls, 3), "http://c/");
  // A file that cannot be found gives 0 rather than a failure of its own kind.
  EXPECT_EQ(read_seed_file(urls, depths, dir.file("none").c_str()), 0u);
  free_d_strings(urls, 0);
  free_u64_array(depths);
}

TEST(CrawlerConfig, RenderFilter) {
  capture_errors errors;
  url_render_filter* f = new_url_render_filter();
  render_scope* s = new_render_scope();
  add_tag_render_scope(s, "<a[^>]*>", 2);
  EXPECT_EQ(add_url_render_filter(f, "http://a/.*", s), 1);
  EXPECT_EQ(add_url_render_filter(f, "http://b/[0-9]+", s), 1);
  // An expression that does not compile is refused and not kept, so the dump below counts two
  // filters, not three.
  EXPECT_EQ(add_url_render_filter(f, "(unclosed", s), 0);
  FILE* out = tmpfile();
  dump_url_render_filter(f, out);
  fseek(out, 0, SEEK_SET);
  EXPECT_EQ(read_rest(out),
            "************ URL_RENDER_FILTER ************\n"
            "number of included filters = 2\n"
            "excluded_filter = 0\n"
            "************ URL_RENDER_FILTER ************\n");
  fclose(out);
  // The one scope s was added twice, yet it is freed by the test separately from the filter. The
  // filter must therefore hold copies of its own, and the second copy must have the tag.
  render_scope* clone = (render_scope*)get_ptr_array(f->scopes, 1);
  EXPECT_EQ(clone->count, 1u);
  free_render_scope(s);
  free_url_render_filter(f);
}

// A stored scope whose tag list holds more entries than the scope counts:
// its clone, and a copy over a scope that held other tags, write the same
// bytes as the scope itself.
TEST(CrawlerConfig, RenderScopeClonesAndCopiesWriteWhatTheOriginalWrites) {
  capture_errors errors;
  const std::string stored = data_file("render-scope-clone.bin");
  // Confirms the data file is the expected one before its bytes serve as the reference for three
  // comparisons.
  ASSERT_EQ(stored.size(), 82u);
  FILE* in = stream_with_text(stored);
  render_scope* s = read_render_scope(in);
  fclose(in);
  ASSERT_NE(s, nullptr);
  auto written = [](render_scope* x) {
    FILE* f = tmpfile();
    write_render_scope(f, x);
    rewind(f);
    std::string bytes = read_rest(f);
    fclose(f);
    return bytes;
  };
  // Reading and writing must be exact first; otherwise the clone and copy checks would prove
  // nothing.
  EXPECT_EQ(written(s), stored);
  render_scope* clone = clone_render_scope(s);
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(written(clone), stored);
  render_scope* other = new_render_scope();
  ASSERT_NE(other, nullptr);
  // Five tags that the copy must replace; one left over would show in the written bytes.
  for (int i = 0; i < 5; i++) add_tag_render_scope(other, ("<t" + std::to_string(i) + ">").c_str(), i);
  other->ignore_children_frame = 1;
  ASSERT_EQ(copy_render_scope(other, s), 1);
  EXPECT_EQ(written(other), stored);
  // The ignore flag is not part of what a copy transfers: the target keeps the 1 set above,
  // whatever the source holds.
  EXPECT_EQ(other->ignore_children_frame, 1);
  free_render_scope(other);
  free_render_scope(clone);
  free_render_scope(s);
  EXPECT_TRUE(errors.empty());
}

}  // namespace

namespace {

TEST(CrawlerConfigStore, RoundTrip) {
  capture_errors errors;
  scratch_dir dir;
  nvcrawler_config* fresh = new_nvcrawler_config();
  nvcrawler_config* golden = load_one(golden_path(dir));
  ASSERT_NE(golden, nullptr);
  // The fresh configuration covers empty lists and defaults, the golden one covers filled members.
  for (nvcrawler_config* c : {fresh, golden}) {
    std::string bytes = stored(c);
    nvcrawler_config* back = read_back(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(dump_text(back), dump_text(c));
    // Stronger than the dump comparison before it: storing the result again also covers values the
    // dump masks or leaves out.
    EXPECT_EQ(stored(back), bytes);
    // Not stored: the link filter default action.
    EXPECT_EQ(get_link_filter_default_action_nvcrawler_config(back), 0);
    EXPECT_EQ(get_link_deliver_default_action_nvcrawler_config(back), 1);
    EXPECT_EQ(get_max_file_length_nvcrawler_config(back), c == fresh ? 10485760u : 2048u);
    free_nvcrawler_config(back);
  }
  // Read once more outside the loop, for checks that make sense only with the golden file's
  // contents.
  nvcrawler_config* back = read_back(stored(golden));
  // The render scope comes back without its ignore flag.
  EXPECT_EQ(((render_scope*)get_ptr_array(back->scopes, 0))->ignore_children_frame, 0);
  d_string_holder out(8);
  EXPECT_STREQ(get_credential_password_nvcrawler_config(out.s, back, 0), "secret");
  EXPECT_STREQ(get_cookie_value_nvcrawler_config(out.s, back, 0), "cookie-secret");
  // The administration settings are not in the stored form.
  EXPECT_STREQ(get_admin_token_nvcrawler_config(out.s, back), "");
  free_nvcrawler_config(back);

  // The two expirations stand right before the cookie domain list (count 2).
  std::string bytes = stored(golden);
  // The 20 bytes are two expirations of 8 bytes each and the 4-byte entry count of the domain
  // list. Finding them together fixes both the byte order and the place of the expirations in
  // front of the lists.
  std::string run(20, '\0');
  uint64_t e[2] = {UINT64_MAX, 1700000000u};
  // Lays out each value low byte first, independent of the machine's own order.
  for (int k = 0; k < 2; k++)
    for (int b = 0; b < 8; b++) run[8 * k + b] = (char)(e[k] >> (8 * b));
  run[16] = 2;
  EXPECT_NE(bytes.find(run), std::string::npos);
  free_nvcrawler_config(golden);
  free_nvcrawler_config(fresh);
  EXPECT_TRUE(errors.empty());
}

// Cut anywhere, or with a count larger than the bytes left: "Incorrect file
// type" and none, nothing large allocated, nothing left.
TEST(CrawlerConfigStore, MalformedSections) {
  scratch_dir dir;
  nvcrawler_config* golden = load_one(golden_path(dir));
  ASSERT_NE(golden, nullptr);
  std::string bytes = stored(golden);
  // Freed before the cases run, so that just the bytes are needed from here on.
  free_nvcrawler_config(golden);

  std::vector<std::string> cases;
  // Cuts at every length up to 64, then in steps that grow with the position: 2 from 64, 3 from
  // 128. The early counts are covered densely without one case for each byte of the whole section.
  for (size_t n = 0; n < bytes.size(); n += 1 + n / 64) cases.push_back(bytes.substr(0, n));
  // The steps may pass over the last position, so the cut of a single byte is added by itself.
  cases.push_back(bytes.substr(0, bytes.size() - 1));
  // A copy of the stored bytes with v written over width bytes at the given offset, low byte
  // first.
  auto patched = [&](size_t at, uint64_t v, int width) {
    std::string b = bytes;
    for (int k = 0; k < width; k++) b[at + k] = (char)(v >> (8 * k));
    return b;
  };
  cases.push_back(patched(0, 1ull << 40, 8));           // seed count
  cases.push_back(patched(0, 5, 8));                    // more seeds than the list holds
  cases.push_back(patched(8, 0xFFFFFFF0u, 4));          // seed list count
  // Nothing but a seed count of all ones, which the range check refuses before a size is computed
  // from it.
  cases.push_back(std::string(8, '\xff'));
  // The first expiration is all ones and so marks the spot; the cookie count is the 8 bytes before
  // it.
  size_t cookies = bytes.find(std::string("\xff\xff\xff\xff\xff\xff\xff\xff", 8));
  ASSERT_NE(cookies, std::string::npos);
  cases.push_back(patched(cookies - 8, 1ull << 50, 8));  // cookie count
  // With 3 instead of 2 the reader takes a third expiration from the first 8 bytes of the domain
  // list, so the lists after it no longer line up.
  cases.push_back(patched(cookies - 8, 3, 8));           // a count beyond the lists
  for (size_t i = 0; i < cases.size(); i++) {
    // Made anew in each round, so that the first error and the allocation figures belong to this
    // case alone.
    capture_errors errors;
    counting_hooks_scope hooks;
    nvcrawler_config* c = read_back(cases[i]);
    EXPECT_EQ(c, nullptr) << "case " << i;
    // Matters only if a case was wrongly accepted; the record is then freed and the live count
    // below still tells something.
    free_nvcrawler_config(c);
    ASSERT_FALSE(errors.empty()) << "case " << i;
    EXPECT_EQ(errors[0].first, 0u);
    EXPECT_EQ(errors[0].second, "Incorrect file type");
    // No single allocation reaches 1 MiB, even where a patched count claims billions of entries:
    // counts are held against the bytes left before memory is taken.
    EXPECT_LT(counting_hooks::largest, 1u << 20) << "case " << i;
    EXPECT_EQ(counting_hooks::live, 0) << "case " << i;
  }
}

TEST(CrawlerConfig, HttpProxyProbe) {
  capture_errors errors;
  nvcrawler_config* c = new_nvcrawler_config();
  d_string_holder out(8);
  // Setting a proxy tries to connect to it, so a listening server on the local machine stands in
  // for one.
  loopback server;
  ASSERT_GT(server.port, 0);
  std::string text = "127.0.0.1:" + std::to_string(server.port);
  EXPECT_EQ(set_http_proxy_nvcrawler_config(c, text.c_str()), 1);
  // Copied out of the shared buffer, since the value is compared again after later getter calls
  // have reused it.
  std::string stored_text = get_http_proxy_nvcrawler_config(out.s, c);
  // A rfind from position 0 tests for a prefix: the scheme was added to text given without one.
  EXPECT_EQ(stored_text.rfind("http://" + text, 0), 0u) << stored_text;

  // A closed loopback port: three refused tries, the old proxy kept.
  int closed_port;
  {
    // The server lives only to the end of this block. Its port was free to listen on a moment ago
    // and now has no listener, so a connection is refused.
    loopback gone;
    closed_port = gone.port;
  }
  std::string closed = "http://127.0.0.1:" + std::to_string(closed_port);
  EXPECT_EQ(set_http_proxy_nvcrawler_config(c, closed.c_str()), 0);
  EXPECT_EQ(get_http_proxy_nvcrawler_config(out.s, c), stored_text);
  // A null text is refused as well and does not act as a way to clear the proxy.
  EXPECT_EQ(set_http_proxy_nvcrawler_config(c, nullptr), 0);

  // The dump shows a proxy without its user and password.
  std::string with_user = "http://ann:pw@127.0.0.1:" + std::to_string(server.port);
  EXPECT_EQ(set_http_proxy_nvcrawler_config(c, with_user.c_str()), 1);
  std::string dump = dump_text(c);
  // The password is searched for in the whole dump, not just on the proxy line.
  EXPECT_EQ(dump.find("pw"), std::string::npos);
  EXPECT_NE(dump.find("http proxy= 'http://127.0.0.1:" + std::to_string(server.port)), std::string::npos);
  // The stored form keeps the proxy whole.
  nvcrawler_config* back = read_back(stored(c));
  ASSERT_NE(back, nullptr);
  // The stored form has to restore a proxy that can log in, so it carries the user and password
  // that the dump hides.
  EXPECT_NE(std::string(get_http_proxy_nvcrawler_config(out.s, back)).find("ann:pw@"), std::string::npos);
  free_nvcrawler_config(back);
  free_nvcrawler_config(c);
}

}  // namespace
