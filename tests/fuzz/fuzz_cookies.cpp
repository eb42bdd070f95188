// Cookies from outside: Set-Cookie values into a jar and into a table,
// cookies-file text into a table and a record list, and the stored forms of
// the jar, the table and the client settings. A stored form that reads is
// written, read and written again to the same bytes; so are the cookies-file
// lines of the cookies a text gives.
#include <string.h>

#include "harness.h"
#include "http/cookie/cookie_http.h"
#include "http/cookie_table/cookie_table_http.h"
#include "http/settings/http_settings.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"

namespace {

// The switch below has cases 0 to 6, so this bound must rise with each case added; otherwise
// fuzz::pick is never asked to choose among the new number of readers.
constexpr uint32_t READERS = 7;

// The cookies-file lines of the n records of list that have one.
std::string lines_of(ptr_array* list, int32_t n) {
  // Records are printed in index order, so two lists holding the same cookies in the same order
  // give equal strings. Case 6 rests on that when it compares the lines.
  return fuzz::written([&](FILE* w) {
    for (int32_t i = 0; i < n; i++) print_cookie_http((cookie_http*)get_ptr_array(list, (uint32_t)i), w);
  });
}

// The records go first because their pointers are fetched from the list. With n at 0 only the list
// itself is freed.
void free_records(ptr_array* list, int32_t n) {
  for (int32_t i = 0; i < n; i++) free_cookie_http((cookie_http*)get_ptr_array(list, (uint32_t)i));
  free_array(list);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 100000) return 0;
  fuzz::quiet_errors();
  uint8_t selector = data[0];
  const uint8_t* body = data + 1;
  size_t n = size - 1;
  // Cases 0, 1, 2 and 6 work on this text, while cases 3, 4 and 5 open the raw body as a stream.
  std::string text = fuzz::text_of(body, n);
  switch (fuzz::pick(selector, READERS)) {
    case 0: {
      // Set-Cookie values, one per line, then a header for the same site.
      cookie_jar_http* jar = new_cookie_jar_http();
      size_t at = 0;
      // The test is <= so that an empty text, or the empty piece after a final newline, is still
      // parsed as a value. For "a=1\nb=2" (size 7) at goes 0, 4, 8 and the loop ends, since the
      // last piece sets end to 7 and at to 8.
      while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string value = text.substr(at, end - at);
        cookie_http* c = parse_set_cookie_http("https://www.site.a/p/q", value.c_str());
        // A line the parser refuses gives null and is not added. Adding does not hand the record
        // over: the caller frees its own right afterwards.
        if (c) add_cookie_jar_http(jar, c);
        free_cookie_http(c);
        at = end + 1;
      }
      d_string* out = new_d_string(16);
      // The second request differs from the first in scheme, host and path, so the choice of
      // cookies by all three is exercised on one jar.
      make_cookie_header_http(out, jar, "https://www.site.a/p/q");
      make_cookie_header_http(out, jar, "http://site.a/");
      free_d_string(out);
      free_cookie_jar_http(jar);
      break;
    }
    case 1: {
      cookie_table_http* t = new_cookie_table_http();
      // Unlike case 0, the whole text goes in as a single value with its length, newlines
      // included.
      add_set_cookie_cookie_table_http(t, "www.site.a", "/p", text.data(), (int64_t)text.size());
      d_string* out = new_d_string(16);
      make_cookie_header_cookie_table_http(t, "https://www.site.a/p", out);
      free_d_string(out);
      free_cookie_table_http(t);
      break;
    }
    case 2: {
      cookie_table_http* t = new_cookie_table_http();
      add_cookies_text_cookie_table_http(t, text.data(), (int64_t)text.size());
      d_string* out = new_d_string(16);
      make_cookie_header_cookie_table_http(t, "site.a/", out);
      free_d_string(out);
      free_cookie_table_http(t);
      ptr_array* list = new_ptr_array(4);
      // The same text goes through the second reader, which gives separate records. They belong to
      // this function, and a count of zero or less leaves only the list to free.
      int32_t got = read_cookies_text_http(list, text.data(), text.size());
      for (int32_t i = 0; i < got; i++) free_cookie_http((cookie_http*)get_ptr_array(list, (uint32_t)i));
      free_array(list);
      break;
    }
    case 3: {
      FILE* f = fuzz::open_bytes(body, n, fuzz::regular_file(selector));
      cookie_jar_http* jar = read_cookie_jar_http(f);
      fuzz::close_bytes(f);
      // Null here just means the input was refused, which is an ordinary outcome. Past this point
      // the bytes come from the writer, so a refusal or a difference aborts.
      if (jar) {
        // This first writing is the reference, not the input, since the reader may accept forms
        // that the writer would spell otherwise. The jar is freed before the bytes are read back,
        // so the second one is built from the bytes alone.
        std::string first = fuzz::written([&](FILE* w) { write_cookie_jar_http(jar, w); });
        free_cookie_jar_http(jar);
        FILE* g = fuzz::open_bytes((const uint8_t*)first.data(), first.size(), true);
        cookie_jar_http* back = read_cookie_jar_http(g);
        fuzz::close_bytes(g);
        if (!back) abort();
        std::string second = fuzz::written([&](FILE* w) { write_cookie_jar_http(back, w); });
        free_cookie_jar_http(back);
        if (second != first) abort();
      }
      break;
    }
    case 4: {
      FILE* f = fuzz::open_bytes(body, n, fuzz::regular_file(selector));
      http_settings* s = read_http_settings(f);
      fuzz::close_bytes(f);
      // The check runs as in case 3: write, read back, write again, and compare the two writings
      // rather than the input.
      if (s) {
        std::string first = fuzz::written([&](FILE* w) { write_http_settings(s, w); });
        free_http_settings(s);
        FILE* g = fuzz::open_bytes((const uint8_t*)first.data(), first.size(), true);
        http_settings* back = read_http_settings(g);
        fuzz::close_bytes(g);
        if (!back) abort();
        std::string second = fuzz::written([&](FILE* w) { write_http_settings(back, w); });
        free_http_settings(back);
        if (second != first) abort();
      }
      break;
    }
    case 5: {
      FILE* f = fuzz::open_bytes(body, n, fuzz::regular_file(selector));
      // The table is the return value and is owned here, as is the one read back below; each is
      // freed once its bytes are taken.
      cookie_table_http* t = read_cookie_table_http(nullptr, f);
      fuzz::close_bytes(f);
      if (t) {
        std::string first = fuzz::written([&](FILE* w) { write_cookie_table_http(t, w); });
        free_cookie_table_http(t);
        FILE* g = fuzz::open_bytes((const uint8_t*)first.data(), first.size(), true);
        cookie_table_http* back = read_cookie_table_http(nullptr, g);
        fuzz::close_bytes(g);
        if (!back) abort();
        std::string second = fuzz::written([&](FILE* w) { write_cookie_table_http(back, w); });
        free_cookie_table_http(back);
        if (second != first) abort();
      }
      break;
    }
    case 6: {
      // Cookies-file text: the lines of what it gives read back to the same lines.
      ptr_array* list = new_ptr_array(4);
      int32_t got = read_cookies_text_http(list, text.data(), text.size());
      // A count of zero or less leaves nothing to compare, and only the list is freed below.
      if (got > 0) {
        int32_t fitting = 0;
        // Not every record that was read can be written as a line, so the expected count is summed
        // from the predicate, which must give exactly 0 or 1. If three are read and one does not
        // fit, fitting is 2 and the reader must return 2 for the lines written.
        for (int32_t i = 0; i < got; i++) fitting += fits_cookies_file_cookie_http((cookie_http*)get_ptr_array(list, (uint32_t)i));
        std::string first = lines_of(list, got);
        ptr_array* back = new_ptr_array(4);
        int32_t again = read_cookies_text_http(back, first.data(), first.size());
        // When nothing fits, the reader must return 0 for the written text; a negative result
        // aborts as well.
        if (again != fitting) abort();
        if (lines_of(back, again) != first) abort();
        free_records(back, again);
      }
      free_records(list, got > 0 ? got : 0);
      break;
    }
  }
  return 0;
}

// The text cases get literal seeds. Those for cases 3, 4 and 5 come from the writers themselves,
// so they follow the stored format when it changes.
void fuzz_seeds(std::vector<std::string>& out) {
  // The five lines include one expiry time in three spellings: with spaces, with dashes and a
  // two-digit year, and with the year after the time.
  fuzz::add_seed(out, 0,
                 "SID=abc; Path=/p; Max-Age=60; Secure; HttpOnly\na=1; expires=Wed, 09 Jun 2031 10:18:14 GMT\n"
                 "b=2; Domain=.site.a\nc=3; expires=Wed, 09-Jun-31 10:18:14 GMT\nd=4; expires=Wed Jun 09 10:18:14 2031 GMT");
  // The name "pathology" merely begins with "path", so a reader that compares only a prefix would
  // take it for the Path attribute.
  fuzz::add_seed(out, 1, "id=7; pathology=/x; domain=site.a; max-age=100; secure");
  // One line is split by tabs and has a blank inside its value, the other is split by blanks; both
  // line endings occur too.
  fuzz::add_seed(out, 2,
                 "# Netscape HTTP Cookie File\nsite.a\tTRUE\t/\tFALSE\t0\tsid\ta b\r\n.site.a TRUE /p TRUE 2000000000 t x\n");
  cookie_jar_http* jar = new_cookie_jar_http();
  // The two cookies differ in kind: this one is Secure with a lifetime and no Domain, the next
  // names a Domain wider than the host that sets it.
  cookie_http* c = parse_set_cookie_http("http://site.a/p", "sid=abc; Secure; Max-Age=100");
  add_cookie_jar_http(jar, c);
  free_cookie_http(c);
  c = parse_set_cookie_http("http://www.site.a/", "b=2; Domain=site.a");
  add_cookie_jar_http(jar, c);
  free_cookie_http(c);
  fuzz::add_seed(out, 3, fuzz::written([&](FILE* f) { write_cookie_jar_http(jar, f); }));
  free_cookie_jar_http(jar);
  http_settings* s = new_http_settings();
  set_user_agent_http_settings(s, "rvqb/1");
  set_retries_http_settings(s, 3);
  fuzz::add_seed(out, 4, fuzz::written([&](FILE* f) { write_http_settings(s, f); }));
  free_http_settings(s);
  cookie_table_http* t = new_cookie_table_http();
  add_cookie_table_http(t, "site.a", "/", 0, "a", "1");
  add_cookie_table_http(t, "site.a", "/x", 2000000000, "b", "2");
  // This repeats the site, path and name of the first entry with a longer value, so the stored
  // table comes from a duplicate whose size changed.
  add_cookie_table_http(t, "site.a", "/", 0, "a", "longer");
  fuzz::add_seed(out, 5, fuzz::written([&](FILE* f) { write_cookie_table_http(t, f); }));
  free_cookie_table_http(t);
  // The last two lines are edge cases: a -1 in the number field with an empty value, and a site
  // that begins with # behind two blanks.
  fuzz::add_seed(out, 6,
                 "# Netscape HTTP Cookie File\nsite.a\tTRUE\t/\tFALSE\t0\tsid\ta b\r\n.site.a TRUE /p TRUE 4000000000 t x\n"
                 "site.b FALSE / FALSE -1 n \n  #x TRUE / FALSE 0 h 1\n");
}
