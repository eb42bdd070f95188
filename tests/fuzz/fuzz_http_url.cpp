// URL objects: parse, print, copy, sort and look up parameters, resolve a second
// text against the first, and read the query as CGI parameters. Printing is
// checked to be stable: a printed URL parsed again prints the same bytes.
#include <stdlib.h>
#include <string.h>

#include "harness.h"
#include "containers/string_map/string_map.h"
#include "http/cgi/cgi.h"
#include "http/url/url_http.h"
#include "base/dstring/d_string.h"

namespace {

// Parses text into u and checks that its printed text parses back to itself.
void check_stable(url_http* u, url_http* again, const char* text) {
  parse_url_http(u, text);
  if (get_scheme_url_http(u) == URL_SCHEME_NONE) return;
  parse_url_http(again, get_text_url_http(nullptr, u));
  if (strcmp(get_text_url_http(nullptr, u), get_text_url_http(nullptr, again)) != 0) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input = fuzz::text_of(data, size);
  // The base and the link are separated by the first LF.
  size_t cut = input.find('\n');
  std::string base = input.substr(0, cut);
  std::string link = cut == std::string::npos ? std::string() : input.substr(cut + 1);

  url_http* u = new_url_http();
  url_http* again = new_url_http();
  d_string* out = new_d_string(64);
  check_stable(u, again, base.c_str());

  url_http* copy = new_url_http();
  copy_url_http(u, copy);
  if (strcmp(get_text_url_http(nullptr, u), get_text_url_http(out, copy)) != 0) abort();
  sort_params_url_http(copy);
  for (uint64_t i = 0; i < get_param_count_url_http(copy); i++)
    if (!find_param_url_http(copy, get_param_name_url_http(nullptr, copy, i))) abort();
  set_param_url_http(copy, link.c_str(), base.c_str());
  if (!find_param_url_http(copy, link.c_str())) abort();
  get_robots_url_http(out, u);
  get_text_no_fragment_url_http(out, u);

  resolve_link_url_http(out, u, link.c_str());
  std::string resolved(out->buf, out->len);
  check_stable(u, again, resolved.c_str());

  string_map* m = new_string_map();
  parse_query_text_cgi(input.c_str(), m);
  parse_query_text_cgi(resolved.c_str(), m);
  cgi_escape_param(out, link.c_str());
  release_string_map(m, m->owner);

  free_url_http(copy);
  free_d_string(out);
  free_url_http(again);
  free_url_http(u);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  url_http* u = new_url_http();
  d_string* text = new_d_string(64);
  // Seeds printed by the engine itself, each with a link to resolve.
  const char* bases[] = {"HTTP://Host:8080/a/b?x=1&y#top", "https://u:p@h:444/dir/f.html?b=2&a=1&b=3",
                         "ftp://h/pub/", "mailto:someone", "h/a"};
  const char* links[] = {"../d.html?q=1#f", "//other/x", "?only", "#frag", "./a/./b/../c"};
  for (int i = 0; i < 5; i++) {
    parse_url_http(u, bases[i]);
    set_param_url_http(u, "k", "v w");
    get_text_url_http(text, u);
    out.push_back(std::string(text->buf, text->len) + "\n" + links[i]);
  }
  out.push_back("http://h:8a/x\n/a b");
  out.push_back("http://h:99999999999/\n../../../../x");
  out.push_back("/path?a=%41%2b&&b=x+y;d=%zz%4\n%4");
  free_d_string(text);
  free_url_http(u);
}
