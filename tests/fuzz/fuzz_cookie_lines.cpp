// Cookies the engine keeps, printed and read back: cookies given by Set-Cookie
// values (one per line, received for one of a few URLs) and cookies read from
// cookies-file text. Each must print as a cookies-file line that reads back as
// the same cookie, and the lines of what read back print to the same bytes.
#include <string.h>

#include "harness.h"
#include "http/cookie/cookie_http.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"

namespace {

constexpr uint32_t SOURCES = 2;

bool same_text(const d_string* a, const d_string* b) { return a->len == b->len && memcmp(a->buf, b->buf, a->len) == 0; }

bool same_cookie(cookie_http* a, cookie_http* b) {
  return same_text(a->domain, b->domain) && same_text(a->path, b->path) && same_text(a->name, b->name) &&
         same_text(a->value, b->value) && a->expiry == b->expiry && a->secure == b->secure;
}

// Prints c, reads the line back and prints that again: aborts unless the line
// gives c itself and the second print the same bytes.
void round_trip(cookie_http* c) {
  int32_t printed = 0;
  std::string line = fuzz::written([&](FILE* w) { printed = print_cookie_http(c, w); });
  if (printed != 1) abort();
  ptr_array* back = new_ptr_array(1);
  int32_t n = read_cookies_text_http(back, line.data(), line.size());
  if (n < 0) {  // memory refused by the harness: nothing to compare
    free_array(back);
    return;
  }
  if (n != 1) abort();
  cookie_http* again = (cookie_http*)get_ptr_array(back, 0);
  if (!same_cookie(c, again)) abort();
  std::string second = fuzz::written([&](FILE* w) { print_cookie_http(again, w); });
  if (second != line) abort();
  free_cookie_http(again);
  free_array(back);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 100000) return 0;
  fuzz::quiet_errors();
  uint8_t selector = data[0];
  std::string text = fuzz::text_of(data + 1, size - 1);
  if (fuzz::pick(selector, SOURCES) == 0) {
    const char* urls[] = {"http://www.site.co.uk/dir/page", "https://127.0.0.1:8080/a/b", "http://localhost/",
                          "http://shop.site.a/cart/"};
    size_t at = 0;
    for (uint32_t k = 0; at <= text.size(); k++) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::string value = text.substr(at, end - at);
      cookie_http* c = parse_set_cookie_http(urls[k % 4], value.c_str());
      if (c) round_trip(c);
      free_cookie_http(c);
      at = end + 1;
    }
  } else {
    ptr_array* list = new_ptr_array(4);
    int32_t n = read_cookies_text_http(list, text.data(), text.size());
    for (int32_t i = 0; i < n; i++) {
      cookie_http* c = (cookie_http*)get_ptr_array(list, (uint32_t)i);
      round_trip(c);
      free_cookie_http(c);
    }
    free_array(list);
  }
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  fuzz::add_seed(out, 0,
                 " a = b c \na=1; Path=\nx=\t1; Domain=.site.co.uk; Secure\ne=; Max-Age=-5\nm=1; Path=/p/; Domain=co.uk\n"
                 "s=1; Domain=127.0.0.1\nq=1; expires=Fri, 31 Dec 9999 23:59:59 GMT\nn b=1\n=v\n");
  fuzz::add_seed(out, 1,
                 std::string("# Netscape HTTP Cookie File\nsite.a TRUE / FALSE 0 n a\0b\n  #x TRUE / FALSE 0 h 1\n", 80) +
                     "site.b\tTRUE\t/\tTRUE\t-5\tv\ta b \nsite.c TRUE /q FALSE 99 w \n.site.a TRUE /p true 2000000000 t x\r\n");
}
