// robots.txt text from outside, read by the crawler for two agents: the count
// must be the list's, every rule is "-" or "+" and a pattern, and the verdict
// on each rule's own pattern taken as a path is the same weighed over the
// list and over the rules stored in a site record; a disallow rule with no
// wildcard refuses its own path unless an allow rule as long matches it.
#include <string.h>

#include "harness.h"
#include "crawler/stores/robots_rules.h"
#include "crawler/stores/sitedb.h"
#include "http/url/url_http.h"
#include "base/dstrings/d_strings.h"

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
  const uint64_t n = parse_robots(rules, text.c_str(), base, (data[0] & 1) ? "qbot/1.0" : "", nullptr);
  if (n != rules->count) abort();
  for (uint32_t i = 0; i < rules->count; i++) {
    const char* r = get_d_strings(nullptr, rules, i);
    if ((r[0] != '-' && r[0] != '+') || r[1] == 0) abort();
  }
  const uint64_t here = 0;
  const char* origin = "http://site.a:8080";
  set_robots_sitedb(sites(), here, nullptr, 0);  // the previous input's entries go
  add_robots_sitedb(sites(), here, origin, rules, n);
  if (!robots_known_sitedb(sites(), here, origin)) abort();
  for (uint32_t i = 0; i < rules->count; i++) {
    const char* r = get_d_strings(nullptr, rules, i);
    const char* path = r + 1;
    const uint64_t m = strlen(path);
    int64_t best = -1;
    int32_t allowed = 1;
    bool longer_allow = false;
    for (uint32_t k = 0; k < rules->count; k++) {
      const char* other = get_d_strings(nullptr, rules, k);
      weigh_robots_rule(other, strlen(other), path, m, &best, &allowed);
      if (other[0] == '+' && strlen(other) >= strlen(r) && robots_pattern_matches(other + 1, strlen(other + 1), path, m))
        longer_allow = true;
    }
    if (robots_allow_sitedb(sites(), here, origin, path, "http://site.a:8080/") != allowed) abort();
    if (r[0] == '-' && !strpbrk(path, "*$") && !longer_allow && allowed) abort();
  }
  free_d_strings(rules, rules->owner);
  free_url_http(base);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  out.push_back(std::string(1, 1) +
                "User-agent: *\nDisallow: /private\n\nUser-agent: qbot\r\nDisallow: /cgi-bin # old\r\n"
                "Allow: /x\nDisallow:\nDisallow:../up\n");
  out.push_back(std::string(1, 0) + "user-agent :*\nUSER-AGENT:\tother\nDISALLOW:/a\tb\nUser-agent: x\nDisallow: ?q\n");
  out.push_back(std::string(1, 1) +
                "User-agent: QBOT\nDisallow: /%61/\nAllow: /a/open\nDisallow: /*.pdf$\nDisallow: /q?x=*&y\n");
}
