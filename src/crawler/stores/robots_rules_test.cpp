#include "crawler/stores/robots_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/url/url_http.h"
#include "base/dstrings/d_strings.h"
#include "test_support.h"

namespace {

std::vector<std::string> rules_of(const char* text, const char* agent) {
  url_http* base = new_url_from_text_http("http://h:8080/");
  d_strings* rules = new_d_strings(4);
  append_d_strings(rules, "left over");  // emptied first
  const uint64_t n = parse_robots(rules, text, base, agent, nullptr);
  std::vector<std::string> out;
  for (uint32_t i = 0; i < rules->count; i++) out.push_back(get_d_strings(nullptr, rules, i));
  EXPECT_EQ(n, out.size()) << text;
  free_d_strings(rules, rules->owner);
  free_url_http(base);
  return out;
}

// The verdict of the rules of text for agent on a normalized path.
bool allowed(const char* text, const char* agent, const char* path) {
  std::vector<std::string> rules = rules_of(text, agent);
  int64_t best = -1;
  int32_t verdict = 1;
  for (const std::string& r : rules) weigh_robots_rule(r.data(), r.size(), path, strlen(path), &best, &verdict);
  return verdict == 1;
}

using list = std::vector<std::string>;

TEST(ParseRobots, GroupsForTheProductToken) {
  capture_errors errors;
  const struct {
    const char* text;
    const char* agent;
    list expected;
  } cases[] = {
      {"User-agent: *\nDisallow: /private\n", "qbot", {"-/private"}},
      // No blank after the colon, field names in any case, blanks before the colon.
      {"user-agent:*\nDisallow:/x\n", "qbot", {"-/x"}},
      {"USER-AGENT :\t*\nDISALLOW\t: /a b\n", "qbot", {"-/a"}},
      // Consecutive User-agent lines are one group.
      {"User-agent: *\nUser-agent: bot\nDisallow: /x\n", "qbot", {"-/x"}},
      {"User-agent: other\n# note\n\nUser-agent: qbot\nDisallow: /x\n", "qbot", {"-/x"}},
      // The groups naming the crawler's product token rule, "*" only without one;
      // the token is compared without its version and without regard to case.
      {"User-agent: *\nDisallow: /all\n\nUser-agent: qbot\nDisallow: /mine\n", "qbot/2.1 (+http://q.example/)",
       {"-/mine"}},
      {"User-agent: QBot/1.0\nDisallow: /mine\n\nUser-agent: *\nDisallow: /all\n", "qbot", {"-/mine"}},
      {"User-agent: qbot\nDisallow: /a\nUser-agent: *\nDisallow: /all\nUser-agent: QBOT\nAllow: /b\n", "qbot",
       {"-/a", "+/b"}},
      // A longer name is another agent: "qbotx" is not "qbot", nor is a name holding it.
      {"User-agent: qbotx\nDisallow: /x\nUser-agent: *\nDisallow: /y\n", "qbot", {"-/y"}},
      {"User-agent: Mozilla qbot\nDisallow: /x\n", "qbot", {}},
      {"User-agent: other\nDisallow: /o\n", "qbot", {}},
      // Allow lines are rules; other lines neither make rules nor end the group.
      {"User-agent: *\nAllow: /a\nCrawl-delay: 3\nSitemap: /s.xml\n# c\n\nDisallow: /b # why\n", "qbot",
       {"+/a", "-/b"}},
      // An empty Disallow allows everything: no rule at all.
      {"User-agent: *\r\nDisallow: \r\nDisallow:\r\n", "qbot", {}},
      // CR LF and CR line ends; a value without "/" gets one.
      {"User-agent: *\r\nDisallow: /c\r\nDisallow: /d?q=1\rDisallow: e\n", "qbot", {"-/c", "-/d?q=1", "-/e"}},
      // Patterns are spelled as normalized URLs are: unreserved escapes decoded, "//" as "/".
      {"User-agent: *\nDisallow: /%61//b/%2f\nDisallow: /*.pdf$\n", "qbot", {"-/a/b/%2f", "-/*.pdf$"}},
      // A rule outside any group is skipped.
      {"Disallow: /x\nUser-agent: *\n", "qbot", {}},
      {"User-agent: *\nDisallow: /a\n", "", {"-/a"}},
      {"", "qbot", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(rules_of(c.text, c.agent), c.expected) << c.text;
  EXPECT_TRUE(errors.empty());
}

TEST(ParseRobots, LongestMatchDecides) {
  const char* text =
      "User-agent: *\nDisallow: /private/\nAllow: /private/open\nDisallow: /*.pdf$\nDisallow: /tmp*/x\n"
      "Allow: /same\nDisallow: /same\nDisallow: /p$x\n";
  const struct {
    const char* path;
    bool allowed;
  } cases[] = {
      {"/", true},
      {"/private/", false},
      {"/private/x", false},
      {"/private/open/x", true},     // the longer allow rule wins
      {"/privateer", true},
      {"/doc.pdf", false},
      {"/doc.pdf?x=1", true},        // "$" ends the path
      {"/a/b.pdf", false},
      {"/tmp/x", false},
      {"/tmp123/x/y", false},
      {"/tmp/y", true},
      {"/same/z", true},             // equal length: allow wins
      {"/p$x", false},               // "$" inside a pattern is a byte
  };
  for (const auto& c : cases) EXPECT_EQ(allowed(text, "qbot", c.path), c.allowed) << c.path;
}

TEST(ParseRobots, PatternsMatchInTimeOfTheirLength) {
  const struct {
    const char* pattern;
    const char* path;
    int32_t matches;
  } cases[] = {
      {"/", "/x", 1},          {"/x", "/", 0},          {"*", "", 1},          {"$", "", 1},
      {"$", "/", 0},           {"/a*b*c$", "/aXbYc", 1}, {"/a*b*c$", "/aXbYcZ", 0}, {"/a**", "/a", 1},
      {"/*/*/*$", "/1/2/3", 1}, {"/a*$", "/abc", 1},     {"/a*c", "/abd", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(robots_pattern_matches(c.pattern, strlen(c.pattern), c.path, strlen(c.path)), c.matches)
        << c.pattern << " " << c.path;
  // Many stars over a long path that never matches: one step per pattern byte.
  std::string stars, path(20000, 'a');
  for (int i = 0; i < 200; i++) stars += "*a";
  stars += "b";
  EXPECT_EQ(robots_pattern_matches(stars.data(), stars.size(), path.data(), path.size()), 0);
}

}  // namespace
