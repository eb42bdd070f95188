// The allocation-failure sweep (oom_sweep.h) over the HTTP client's readers of
// stored forms, Set-Cookie values and cookies text, and the response reader.
#include <sys/socket.h>
#include <unistd.h>

#include "oom_sweep.h"
#include "http/cookie/cookie_http.h"
#include "http/cookie_table/cookie_table_http.h"
#include "http/download/download_http.h"
#include "http/header/header_http.h"
#include "http/request/request_http.h"
#include "http/request/response_http.h"
#include "http/settings/http_settings.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "scratch_dir.h"

using namespace oom;

namespace {

// Three cookies set from the same page: one with a path, a lifetime and the Secure mark, one with
// a domain, and one with neither whose value contains spaces. The caller frees the jar.
cookie_jar_http* sample_jar() {
  cookie_jar_http* jar = new_cookie_jar_http();
  // Max-Age counts from the moment of parsing, so the expiry differs from one execution of the
  // test to the next. That does no harm, as the jar is written once and each run of the sweep
  // reads those same bytes.
  const char* values[] = {"sid=abc; Path=/p; Max-Age=600; Secure", "b=2; Domain=site.a", "c=3 4 5"};
  for (const char* v : values) {
    cookie_http* c = parse_set_cookie_http("http://www.site.a/p", v);
    add_cookie_jar_http(jar, c);
    free_cookie_http(c);
  }
  return jar;
}

// The jar's dump as text, by way of a temporary file. The sweeps that fill a jar from cookies text
// use it to describe the result.
std::string jar_text(cookie_jar_http* jar) {
  FILE* f = tmpfile();
  dump_cookie_jar_http(jar, f);
  fseek(f, 0, SEEK_END);
  std::vector<uint8_t> b = stream_contents(f);
  fclose(f);
  return std::string(b.begin(), b.end());
}

// A jar holding the n cookie records of list (the records and the list are
// freed); null when a record could not be added or memory was short.
cookie_jar_http* jar_of(ptr_array* list, int32_t n) {
  // A negative n, the mark of a failed read, makes no jar and skips the loop, so only the list is
  // freed and null is returned.
  cookie_jar_http* jar = n >= 0 ? new_cookie_jar_http() : nullptr;
  bool ok = jar != nullptr;
  for (int32_t i = 0; i < n; i++) {
    cookie_http* c = (cookie_http*)get_ptr_array(list, (uint32_t)i);
    // Once an add fails, ok stops further adds, but the loop goes on because each record still has
    // to be freed. With n = 2 and the first add refused, the second is not tried, both records are
    // freed, and then the jar is dropped.
    ok = ok && add_cookie_jar_http(jar, c);
    free_cookie_http(c);
  }
  // Frees the list alone; its records went one by one in the loop above.
  free_array(list);
  if (!ok) {
    // jar is null here when it was never made, and otherwise holds only part of the records; a
    // partly filled jar is never returned.
    free_cookie_jar_http(jar);
    return nullptr;
  }
  return jar;
}

}  // namespace

// The samples are built, written and freed one after the other, each before its own sweep, so
// nothing of a sample is alive while its stored form is being read under refusals.
TEST(OutOfMemory, HttpClientStoredForms) {
  cookie_jar_http* jar = sample_jar();
  std::string jar_bytes = written_text([&](FILE* f) { write_cookie_jar_http(jar, f); });
  free_cookie_jar_http(jar);
  sweep("read_cookie_jar_http",
        stream_loader<cookie_jar_http>(jar_bytes, read_cookie_jar_http,
                                       [](FILE* f, cookie_jar_http* j) { write_cookie_jar_http(j, f); },
                                       free_cookie_jar_http));

  cookie_table_http* t = new_cookie_table_http();
  add_cookie_table_http(t, "site.a", "/", 0, "a", "1");
  add_cookie_table_http(t, "site.a", "/x", 2000000000, "b", "2");
  std::string table_bytes = written_text([&](FILE* f) { write_cookie_table_http(t, f); });
  free_cookie_table_http(t);
  // read_cookie_table_http takes a table as its first argument; the lambda passes null there and
  // so gives stream_loader a reader that needs only the stream.
  sweep("read_cookie_table_http",
        stream_loader<cookie_table_http>(
            table_bytes, [](FILE* f) { return read_cookie_table_http(nullptr, f); },
            [](FILE* f, cookie_table_http* x) { write_cookie_table_http(x, f); }, free_cookie_table_http));

  http_settings* s = new_http_settings();
  set_user_agent_http_settings(s, "rvqb/1");
  std::string settings_bytes = written_text([&](FILE* f) { write_http_settings(s, f); });
  free_http_settings(s);
  sweep("read_http_settings",
        stream_loader<http_settings>(settings_bytes, read_http_settings,
                                     [](FILE* f, http_settings* x) { write_http_settings(x, f); },
                                     free_http_settings));
}

TEST(OutOfMemory, CookieParsers) {
  // The cookie carries a fixed expires date rather than a Max-Age, because the expiry is part of
  // the compared text and a lifetime counted from now could differ between two runs.
  sweep("parse_set_cookie_http",
        loader{[]() -> void* {
                 return parse_set_cookie_http("https://www.site.a/p/q",
                                              "SID=abc; Path=/x; Domain=site.a; expires=Wed, 09 Jun 2031 10:18:14 GMT");
               },
               [](void* p) {
                 cookie_http* c = (cookie_http*)p;
                 return std::string(get_domain_cookie_http(c)) + "|" + get_path_cookie_http(c) + "|" +
                        get_name_cookie_http(c) + "|" + get_value_cookie_http(c) + "|" +
                        std::to_string(get_expires_cookie_http(c));
               },
               [](void* p) { free_cookie_http((cookie_http*)p); }});
  // Cookies text into a jar: complete, or refused with nothing left.
  sweep("cookies text into a jar",
        loader{[]() -> void* {
                 // A comment line, a line with tabs between its fields and a space inside the last
                 // one, and a line with spaces between its fields: two cookies, which is why n
                 // must be 2.
                 const std::string text =
                     "# c\nsite.a\tTRUE\t/\tFALSE\t0\tsid\ta b\n.site.b TRUE /p TRUE 2000000000 t x\n";
                 ptr_array* list = new_ptr_array(1);
                 if (!list) return nullptr;
                 int32_t n = read_cookies_text_http(list, text.data(), text.size());
                 if (n != 2) {
                   // Only the list is freed here, not any records in it, so a read that fails must
                   // already have given back the cookies it had made.
                   free_array(list);
                   return nullptr;
                 }
                 return jar_of(list, n);
               },
               [](void* p) { return jar_text((cookie_jar_http*)p); },
               [](void* p) { free_cookie_jar_http((cookie_jar_http*)p); }});
}

// The two cookies-file loaders fail as a whole: -1 with nothing stored (and a
// table left as it was), never a count of what a failure let through.
TEST(OutOfMemory, CookiesFileLoaders) {
  scratch_dir dir;
  // Written once before both sweeps, and the path is captured by value, so the runs differ only in
  // which allocation is refused. The comment line yields nothing and the other three yield a
  // cookie each.
  const std::string path = dir.write("cookies.txt",
                                     "# c\nsite.a\tTRUE\t/\tFALSE\t0\tsid\ta b\n.site.b TRUE /p TRUE 4000000000 t x\n"
                                     "site.c TRUE /q FALSE 0 u v\n");
  sweep("load_cookies_file_cookie_table_http",
        loader{[path]() -> void* {
                 cookie_table_http* t = new_cookie_table_http();
                 if (!t) return nullptr;
                 // An entry that is there before the load, so that a failed load can be shown to
                 // leave the table as it was. This add can itself be refused, hence the check that
                 // the count is 1 before going on.
                 add_cookie_table_http(t, "site.z", "/", 0, "kept", "1");
                 if (get_count_cookie_table_http(t) != 1) {
                   free_cookie_table_http(t);
                   return nullptr;
                 }
                 int32_t n = load_cookies_file_cookie_table_http(t, path.c_str());
                 // Anything but the full 3 must be reported as -1 with the count still 1. If a
                 // load stored two lines and then gave up without undoing them, the count would be
                 // 3 and the check would fail.
                 if (n != 3) {
                   EXPECT_EQ(n, -1);
                   EXPECT_EQ(get_count_cookie_table_http(t), 1u) << "a failed load changed the table";
                   free_cookie_table_http(t);
                   return nullptr;
                 }
                 return t;
               },
               [](void* p) { return written_text([&](FILE* f) { write_cookie_table_http((cookie_table_http*)p, f); }); },
               [](void* p) { free_cookie_table_http((cookie_table_http*)p); }});
  sweep("read_cookies_file_http",
        loader{[path]() -> void* {
                 ptr_array* list = new_ptr_array(1);
                 if (!list) return nullptr;
                 int32_t n = read_cookies_file_http(list, path.c_str());
                 // On failure slot 0 of the list must read as null, since jar_of frees no records
                 // for a negative n and a cookie left there would stay allocated.
                 if (n < 0) {
                   EXPECT_EQ(n, -1);
                   EXPECT_EQ(get_ptr_array(list, 0), nullptr) << "a failed read left a cookie behind";
                 }
                 return jar_of(list, n);
               },
               [](void* p) { return jar_text((cookie_jar_http*)p); },
               [](void* p) { free_cookie_jar_http((cookie_jar_http*)p); }});
}

TEST(OutOfMemory, ResponseReader) {
  // The first answer comes in chunks: "A;x" is a size of 10 in hexadecimal with an extension, then
  // come 3 bytes and the closing 0 with a trailer field, so the body is "0123456789abc", 13 bytes.
  // The second gives no length, so its body runs until the connection ends.
  for (const char* answer : {"HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\nSet-Cookie: a=1\r\n\r\n"
                             "A;x\r\n0123456789\r\n3\r\nabc\r\n0\r\nX-T: t\r\n\r\n",
                             "HTTP/1.0 200 OK\r\nServer: s\r\n\r\nto the end of it"}) {
    sweep("read_response_channel_http",
          loader{[answer]() -> void* {
                   request_http* req = new_request_http();
                   response_http* resp = new_response_http();
                   if (!req || !resp || !set_url_request_http(req, "http://127.0.0.1:1/p")) {
                     free_request_http(req);
                     free_response_http(resp);
                     return nullptr;
                   }
                   int fds[2];
                   // A socket that cannot be made or filled aborts the test instead of returning
                   // null, because null would pass for a refused allocation.
                   if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) abort();
                   if (send(fds[0], answer, strlen(answer), MSG_NOSIGNAL) != (ssize_t)strlen(answer)) abort();
                   // The whole answer already waits in the socket, so no second thread is needed.
                   // Closing the sending end gives the reader the end of stream that finishes the
                   // second answer.
                   close(fds[0]);
                   set_timeout_request_http(req, 1);
                   channel_http* ch = open_channel_http(req, resp, nullptr, 0, fds[1]);
                   // A channel that could not be opened is given status 0, the same as a failed
                   // read, so both reach the one failure branch below.
                   int32_t status = ch ? read_response_channel_http(req, resp, ch) : 0;
                   close_channel_http(req, resp, ch);
                   // The descriptor remains the caller's after the channel is closed, so it is
                   // closed here on success and failure alike.
                   close(fds[1]);
                   // The response is returned after its request is gone, so it must not refer to
                   // it.
                   free_request_http(req);
                   if (status == 0) {
                     free_response_http(resp);
                     return nullptr;
                   }
                   return resp;
                 },
                 [](void* p) {
                   response_http* r = (response_http*)p;
                   d_string* fields = new_d_string(64);
                   write_header_http(r->header, fields);
                   // Status, header fields and body are joined into one text; the body is cut at
                   // body_length rather than at a zero byte.
                   std::string out = std::to_string(r->status) + "|" + fields->buf + "|" +
                                     std::string(r->body->buf, r->body_length);
                   free_d_string(fields);
                   return out;
                 },
                 [](void* p) { free_response_http((response_http*)p); }});
  }
}
