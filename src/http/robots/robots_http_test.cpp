// Robots rules: the parser's cases in one table, the allow check, and
// loading from nginx (and a 404 from the python peer).
#include "http/robots/robots_http.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "http_servers.h"
#include "http/url/target_http.h"
#include "base/dstrings/d_strings.h"
#include "scratch_dir.h"

namespace {

using namespace http_servers;

// Exercises the robots rules at three levels: the parser on literal texts, the record operations
// on one record, and whole fetches from local servers. Most operations are reached through
// function pointers that slot_fn returns for a slot number, while the parser is called directly.
// Results are judged by copying the stored prefixes, in order and with duplicates, into standard
// strings that stay valid after the record is freed. The fetching tests need their servers running
// before the first load, and each one checks that before going on.
std::vector<std::string> prefixes(robots_http* r) {
  std::vector<std::string> out;
  for (uint32_t i = 0; i < r->count; i++) out.push_back(get_d_strings(nullptr, r->prefixes, i));
  return out;
}

// One parser run. A null agent leaves only the "*" groups in force. The text is a std::string
// because its size goes to the parser, so it may hold a NUL; expected lists the prefixes in the
// order of their Disallow lines.
struct parse_case {
  const char* name;
  const char* agent;
  std::string text;
  std::vector<std::string> expected;
};

// Each row isolates one rule of the parser. In "text before the slash" the value "x/y z" starts at
// its first "/" and stops at the blank, which gives "/y". In "group ends at the next agent" the
// "*" group gives "/a", the group for "other" switches collecting off so "/b" is lost, and the
// "qbot" group switches it on again for "/c".
TEST(Robots, ParsingCases) {
  const parse_case cases[] = {
      {"star group", nullptr, "User-agent: *\nDisallow: /private/\n", {"http://site.a/private/"}},
      {"comment after a blank", nullptr, "User-agent: *\nDisallow: /cgi-bin # old\n", {"http://site.a/cgi-bin"}},
      {"tab ends the value", nullptr, "User-agent: *\nDisallow: /a\tb\n", {"http://site.a/a"}},
      {"other agent", "qbot", "User-agent: otherbot\nDisallow: /\n", {}},
      {"agent substring", "qbot", "User-agent: qbot/2.0\nDisallow: /x\n", {"http://site.a/x"}},
      {"agent case kept", "qbot", "User-agent: QBOT\nDisallow: /x\n", {}},
      {"no agent name", nullptr, "User-agent: qbot\nDisallow: /x\n", {}},
      {"leading blanks", nullptr, "  User-agent: *\nDisallow: /x\n", {}},
      {"empty and slashless", nullptr, "User-agent: *\nDisallow:\nDisallow: *.pdf\nDisallow: \n", {}},
      {"blank line keeps the group", nullptr, "User-agent: *\n\nDisallow: /a\n\n# note\nAllow: /b\nDisallow: /c",
       {"http://site.a/a", "http://site.a/c"}},
      {"case of the keywords", nullptr, "user-AGENT: *\r\ndisallow: /a\r\nDISALLOW:/b\r\n",
       {"http://site.a/a", "http://site.a/b"}},
      {"lone CR", nullptr, "User-agent: *\rDisallow: /a\rUser-agent: z\rDisallow: /b\r", {"http://site.a/a"}},
      {"group ends at the next agent", "qbot", "User-agent: *\nDisallow: /a\nUser-agent: other\nDisallow: /b\n"
                                               "User-agent: qbot\nDisallow: /c\n",
       {"http://site.a/a", "http://site.a/c"}},
      {"text before the slash", nullptr, "User-agent: *\nDisallow: x/y z\n", {"http://site.a/y"}},
      {"disallow before any agent", nullptr, "Disallow: /a\n", {}},
      {"NUL inside", nullptr, std::string("User-agent: *\nDisallow: /a\0b\n", 29), {"http://site.a/a"}},
      {"empty text", nullptr, "", {}},
  };
  // A fresh record per case is needed because parsing adds to what the record already holds; a
  // shared one would carry earlier prefixes into later rows.
  for (const parse_case& c : cases) {
    robots_http* r = new_robots_http();
    set_agent_robots_http(r, c.agent);
    // The length is passed rather than found from a terminator: the "NUL inside" row is 29 bytes
    // long with its NUL after the 26th, and its value ends there as "/a".
    uint32_t added = parse_robots_http(r, c.text.data(), c.text.size(), "site.a");
    EXPECT_EQ(prefixes(r), c.expected) << c.name;
    // The result counts only what this call added, which equals the whole list here because the
    // record started empty.
    EXPECT_EQ(added, c.expected.size()) << c.name;
    free_robots_http(r);
  }
}

// Takes one record through its life: no agent, agent set, rules parsed, URLs checked, cleared,
// freed.
TEST(Robots, AllowCheckAndRecordSlots) {
  auto make = slot_fn<robots_http* (*)()>(2271);
  auto release = slot_fn<void (*)(robots_http*)>(2383);
  auto clear = slot_fn<void (*)(robots_http*)>(2382);
  auto set_agent = slot_fn<void (*)(robots_http*, const char*)>(2429);
  auto agent = slot_fn<const char* (*)(robots_http*)>(2427);
  auto allowed = slot_fn<int32_t (*)(robots_http*, const char*)>(2428);
  robots_http* r = make();
  EXPECT_EQ(agent(r), nullptr);
  set_agent(r, "qbot");
  EXPECT_STREQ(agent(r), "qbot");
  std::string text = "User-agent: *\nDisallow: /private/\n";
  parse_robots_http(r, text.data(), text.size(), "site.a");
  struct {
    const char* url;
    int32_t allowed;
  } urls[] = {{"http://site.a/private/a.html", 0}, {"http://site.a/private/", 0}, {"http://site.a/privatex", 1},
              {"https://site.a/private/a.html", 1}, {"http://SITE.A/private/a.html", 1}, {"http://site.a/", 1},
              {"", 1}};
  for (auto& u : urls) EXPECT_EQ(allowed(r, u.url), u.allowed) << u.url;
  EXPECT_EQ(allowed(r, nullptr), 1);
  // Clearing drops the rules and the agent name together, so the URL refused in the first row is
  // allowed afterwards, and the record can still be used.
  clear(r);
  EXPECT_EQ(r->count, 0u);
  EXPECT_EQ(agent(r), nullptr);
  EXPECT_EQ(allowed(r, "http://site.a/private/a.html"), 1);
  set_agent(r, nullptr);
  release(r);
  release(nullptr);
}

// Servers shared by a loading test. Members are destroyed in reverse order, so the scratch
// directory, declared first, outlives the servers started with it.
struct robots_peers {
  scratch_dir dir;
  certificates certs;
  nginx_server nginx;
  python_server peer;
  bool ok = false;
  robots_peers() {
    // The chain stops at the first failure, so nginx is not started without certificates; ok stays
    // false unless all three steps succeed.
    ok = certs.make(dir) && nginx.start(dir, certs) && peer.start(dir, "manager_peer.py");
    write_file_text(dir.path + "/www/robots.txt",
                    "User-agent: *\nDisallow: /private/\n\nUser-agent: qbot\nDisallow: /tmp\n");
  }
};

TEST(Robots, LoadedFromTheSite) {
  robots_peers p;
  ASSERT_TRUE(p.ok) << p.dir.path;
  auto load_url = slot_fn<void (*)(robots_http*, const char*)>(2385);
  auto load_target = slot_fn<void (*)(robots_http*, target_http*)>(2384);
  auto from_target = slot_fn<robots_http* (*)(target_http*, const char*)>(2475);
  auto from_url = slot_fn<robots_http* (*)(const char*, const char*)>(2478);
  std::string site = "http://127.0.0.1:" + std::to_string(p.nginx.port);

  // The page path plays no part in the rules: they come from "/robots.txt" of the same site. Both
  // groups apply, "*" and "qbot", hence two prefixes.
  robots_http* r = from_url((site + "/some/page.html").c_str(), "qbot");
  ASSERT_NE(r, nullptr);
  // The prefix holds no port, whatever the site's was.
  EXPECT_EQ(prefixes(r), (std::vector<std::string>{"http://127.0.0.1/private/", "http://127.0.0.1/tmp"}));
  EXPECT_EQ(is_allowed_robots_http(r, "http://127.0.0.1/private/x"), 0);
  EXPECT_EQ(is_allowed_robots_http(r, "http://127.0.0.1/public/x"), 1);
  // Loading again adds the same rules again.
  load_url(r, site.c_str());
  // Duplicates are kept: two prefixes from creation and two from this load make 4, and the load
  // through the target below brings 6.
  EXPECT_EQ(r->count, 4u);
  target_http* t = new_target_http();
  ASSERT_EQ(set_target_from_url_http(t, (site + "/x").c_str()), 1);
  load_target(r, t);
  EXPECT_EQ(r->count, 6u);
  free_robots_http(r);

  // Without an agent name the "qbot" group is skipped, so only the "*" rule remains. The target is
  // still usable after the load above.
  r = from_target(t, nullptr);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(prefixes(r), (std::vector<std::string>{"http://127.0.0.1/private/"}));
  free_robots_http(r);
  free_target_http(t);

  // No robots.txt (404): no rules, no record.
  std::string missing = "http://127.0.0.1:" + std::to_string(p.peer.port) + "/";
  // The creating call gives null when nothing was collected, whereas loading into an existing
  // record just leaves its count at 0, as checked next.
  EXPECT_EQ(from_url(missing.c_str(), "qbot"), nullptr);
  r = new_robots_http();
  load_url(r, missing.c_str());
  EXPECT_EQ(r->count, 0u);
  free_robots_http(r);
  // Nobody listening: the file may be there, so the whole site is refused.
  r = from_url(("http://127.0.0.1:" + std::to_string(free_port()) + "/").c_str(), "qbot");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(prefixes(r), (std::vector<std::string>{"http://127.0.0.1/"}));
  EXPECT_EQ(is_allowed_robots_http(r, "http://127.0.0.1/any/page.html"), 0);
  free_robots_http(r);
}

// One peer serves several loopback addresses on a single port, and the address asked selects its
// behaviour.
TEST(Robots, ServerErrorsRefuseRedirectsAreFollowed) {
  scratch_dir dir;
  python_server peer;
  // The peer is given the log path at start; the log is read at the end to count the requests that
  // really arrived.
  ASSERT_TRUE(peer.start(dir, "robots_peer.py", {dir.file("requests.log")}));
  auto from_url = slot_fn<robots_http* (*)(const char*, const char*)>(2478);
  auto site = [&](int h) { return "http://127.0.0." + std::to_string(h) + ":" + std::to_string(peer.port) + "/"; };
  const struct {
    int host;
    std::vector<std::string> expected;  // empty: no record
  } cases[] = {
      {1, {"http://127.0.0.1/"}},         // 500: refused until it can be read
      {2, {"http://127.0.0.2/secret/"}},  // moved to another host: its rules, for the site asked
      {4, {}},                            // redirected without end: none there
  };
  for (const auto& c : cases) {
    robots_http* r = from_url(site(c.host).c_str(), "qbot");
    // An empty expectation means no record at all, not a record with an empty list.
    if (c.expected.empty()) {
      EXPECT_EQ(r, nullptr) << c.host;
    } else {
      ASSERT_NE(r, nullptr) << c.host;
      EXPECT_EQ(prefixes(r), c.expected) << c.host;
    }
    // Also reached with null in the endless redirect case, which freeing accepts.
    free_robots_http(r);
  }
  // The endless redirect is given up after five.
  const std::string log = file_text(dir.file("requests.log"));
  size_t loops = 0;
  // Moving one character past each match keeps find from returning the same one again. Six matches
  // are the first request plus the five redirects followed.
  for (size_t at = 0; (at = log.find("127.0.0.4 /robots.txt", at)) != std::string::npos; at++) loops++;
  EXPECT_EQ(loops, 6u) << log;
}

}  // namespace
