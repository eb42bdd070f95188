// robots.txt text from outside, read by the crawler for two agents: the count
// must be the list's, no rule may be empty (it would be a prefix of every
// URL), and the rules stored in a site record must refuse themselves. (A value
// such as "//other/x" resolves to another host: such a rule never matches a
// URL of the site, so it is allowed.)
#include <string.h>

#include "harness.h"
#include "qbcrawl/stores/robots_rules.h"
#include "qbcrawl/stores/sitedb.h"
#include "qbhttp/url/url_http.h"
#include "qbstd/dstrings/d_strings.h"

namespace {

sitedb* g_sites = nullptr;

sitedb* sites() {
  if (!g_sites) {
    g_sites = new_sitedb();
    if (!g_sites || open_sitedb(g_sites, fuzz::scratch_dir(), 1) != 0) abort();
  }
  return g_sites;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 100000) return 0;
  fuzz::quiet_errors();
  url_http* base = new_url_from_text_http("http://site.a:8080/dir/robots.txt");
  d_strings* rules = new_d_strings(4);
  std::string text = fuzz::text_of(data + 1, size - 1);
  const uint64_t n = parse_robots(rules, text.c_str(), base, (data[0] & 1) ? "qbot" : "", nullptr);
  if (n != rules->count) abort();
  for (uint32_t i = 0; i < rules->count; i++)
    if (get_d_strings(nullptr, rules, i)[0] == 0) abort();
  set_robots_sitedb(sites(), 0, rules, n);
  if (!robots_known_sitedb(sites(), 0)) abort();
  for (uint32_t i = 0; i < rules->count; i++)
    if (robots_allow_sitedb(sites(), 0, get_d_strings(nullptr, rules, i)) != 0) abort();
  free_d_strings(rules, rules->owner);
  free_url_http(base);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  out.push_back(std::string(1, 1) +
                "User-agent: *\nDisallow: /private\n\nUser-agent: qbot\r\nDisallow: /cgi-bin # old\r\n"
                "Allow: /x\nDisallow:\nDisallow:../up\n");
  out.push_back(std::string(1, 0) + "user-agent :*\nUSER-AGENT:\tother\nDISALLOW:/a\tb\nUser-agent: x\nDisallow: ?q\n");
}
