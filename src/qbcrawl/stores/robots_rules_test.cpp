#include "qbcrawl/stores/robots_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qbhttp/url/url_http.h"
#include "qbstd/dstrings/d_strings.h"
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

using list = std::vector<std::string>;

TEST(ParseRobots, RecordsForTheAgent) {
  capture_errors errors;
  const struct {
    const char* text;
    const char* agent;
    list expected;
  } cases[] = {
      {"User-agent: *\nDisallow: /private\n", "qbot", {"http://h:8080/private"}},
      // No blank after the colon, field names in any case, blanks before the colon.
      {"user-agent:*\nDisallow:/x\n", "qbot", {"http://h:8080/x"}},
      {"USER-AGENT :\t*\nDISALLOW\t: /a b\n", "qbot", {"http://h:8080/a"}},
      // Consecutive User-agent lines are one group, whatever names they carry.
      {"User-agent: *\nUser-agent: bot\nDisallow: /x\n", "qbot", {"http://h:8080/x"}},
      {"User-agent: other\n# note\n\nUser-agent: qbot\nDisallow: /x\n", "qbot", {"http://h:8080/x"}},
      {"User-agent: qbot\nUser-agent: other\nDisallow: /x\n", "qbot", {"http://h:8080/x"}},
      // The agent's own group replaces the "*" group, before or after it.
      {"User-agent: *\nDisallow: /all\n\nUser-agent: qbot\nDisallow: /mine\n", "qbot", {"http://h:8080/mine"}},
      {"User-agent: QBot\nDisallow: /mine\n\nUser-agent: *\nDisallow: /all\n", "qbot", {"http://h:8080/mine"}},
      // Another agent's group gives nothing.
      {"User-agent: *\nDisallow: /all\n\nUser-agent: other\nDisallow: /o\n", "qbot", {"http://h:8080/all"}},
      {"User-agent: other\nDisallow: /o\n", "qbot", {}},
      // Allow lines and everything else are skipped without ending the group.
      {"User-agent: *\nAllow: /a\nCrawl-delay: 3\n# c\n\nDisallow: /b # why\n", "qbot", {"http://h:8080/b"}},
      // An empty value stores the base; CR LF lines.
      {"User-agent: *\r\nDisallow: \r\n", "qbot", {"http://h:8080/"}},
      {"User-agent: *\r\nDisallow: /c\r\nDisallow: /d?q=1\r\n", "qbot", {"http://h:8080/c", "http://h:8080/d?q=1"}},
      // A disallow line outside any group is skipped.
      {"Disallow: /x\nUser-agent: *\n", "qbot", {}},
      // An empty agent name: a group not for "*" empties what was collected.
      {"User-agent: *\nDisallow: /a\nUser-agent: x\nDisallow: /b\n", "", {}},
      {"User-agent: *\nDisallow: /a\n", "", {"http://h:8080/a"}},
      {"", "qbot", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(rules_of(c.text, c.agent), c.expected) << c.text;
  EXPECT_TRUE(errors.empty());
}

}  // namespace
