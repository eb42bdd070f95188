// robots.txt text from outside: parsed for two agents, then every stored
// prefix must refuse itself and nothing may be stored without its host.
#include <string.h>

#include "harness.h"
#include "http/robots/robots_http.h"
#include "base/dstrings/d_strings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 100000) return 0;
  fuzz::quiet_errors();
  robots_http* r = new_robots_http();
  set_agent_robots_http(r, (data[0] & 1) ? "qbot" : nullptr);
  std::string text = fuzz::text_of(data + 1, size - 1);
  uint32_t added = parse_robots_http(r, text.data(), text.size(), "site.a");
  if (added != r->count) abort();
  for (uint32_t i = 0; i < r->count; i++) {
    const char* prefix = get_d_strings(nullptr, r->prefixes, i);
    if (strncmp(prefix, "http://site.a/", 14) != 0) abort();
    if (is_allowed_robots_http(r, prefix) != 0) abort();
  }
  clear_robots_http(r);
  free_robots_http(r);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  fuzz::add_seed(out, 1,
                 "User-agent: *\nDisallow: /private/\n\nUser-agent: qbot/2.0\r\nDisallow: /cgi-bin # old\r\n"
                 "Allow: /x\rDisallow:\nDisallow: *.pdf\n");
  fuzz::add_seed(out, 0, "  User-agent: *\nDISALLOW:/a\tb\nuser-agent: QBOT\nDisallow: x/y z\n");
}
