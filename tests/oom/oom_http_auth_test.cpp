// The allocation-failure sweep (oom_sweep.h) over the authorization jar's and
// the HTTP manager's stored forms, challenge parsing, the NTLM authenticate
// message and the robots parser.
#include <string.h>

#include "oom_sweep.h"
#include "containers/pool/scratch_pool.h"
#include "http/auth/auth_http.h"
#include "http/cookie/cookie_http.h"
#include "http/manager/http_manager.h"
#include "http/robots/robots_http.h"
#include "http/settings/http_settings.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"

using namespace oom;

// Each object is filled, written to bytes and freed before its sweep starts, so the refused
// allocations fall on reading those bytes back and not on building the sample.
TEST(OutOfMemory, HttpAuthStoredForms) {
  authorization_jar_http* jar = new_authorization_jar_http();
  set_authorization_jar_http(jar, "site.a", "Basic YW5uOg==");
  set_authorization_jar_http(jar, "site.b:8080", "NTLM TlRMTVNTUAADAAAA");
  std::string jar_bytes = written_text([&](FILE* f) { write_authorization_jar_http(jar, f); });
  free_authorization_jar_http(jar);
  // The writers here take the object first and the stream second, the reverse of what
  // stream_loader passes, hence the small lambda that swaps them.
  sweep("read_authorization_jar_http",
        stream_loader<authorization_jar_http>(
            jar_bytes, read_authorization_jar_http,
            [](FILE* f, authorization_jar_http* j) { write_authorization_jar_http(j, f); },
            free_authorization_jar_http));

  // The manager gets a proxy, a user agent, a cookie and an authorization, so that its settings
  // and both of its jars have content when it is written.
  http_manager* m = new_http_manager();
  set_proxy_http_manager(m, "proxy.b", 3128);
  set_user_agent_http_settings(m->settings, "qbot");
  cookie_http* c = parse_set_cookie_http("http://site.a/", "sid=1; Path=/");
  add_cookie_jar_http(m->cookie_jar, c);
  // Adding c to the jar does not hand it over: the caller still frees it.
  free_cookie_http(c);
  set_authorization_jar_http(m->auth_jar, "site.a", "Basic eA==");
  std::string manager_bytes = written_text([&](FILE* f) { write_http_manager(m, f); });
  free_http_manager(m);
  sweep("read_http_manager",
        stream_loader<http_manager>(manager_bytes, read_http_manager,
                                    [](FILE* f, http_manager* x) { write_http_manager(x, f); }, free_http_manager));
}

TEST(OutOfMemory, HttpAuthSchemes) {
  sweep("parse_challenge_http",
        loader{[]() -> void* { return parse_challenge_http("Basic realm=\"intranet\""); },
               [](void* p) {
                 auth_scheme_http* s = (auth_scheme_http*)p;
                 return std::to_string(s->kind) + std::to_string(s->state) + s->realm->buf;
               },
               [](void* p) { free_auth_scheme_http((auth_scheme_http*)p); }});
  // The authenticate message for a fixed challenge and client challenge.
  sweep("build_ntlm_authenticate_http",
        loader{[]() -> void* {
                 uint8_t m[56] = {'N', 'T', 'L', 'M', 'S', 'S', 'P', 0, 2};
                 // Fields of the NTLM challenge message, low byte first. The target name offset at
                 // 16 is 48 and its length stays 0; the flags at 20 read 0x00088207. The target
                 // info has length 8 at 40 and offset 48 at 44, so it ends at 48 + 8 = 56, exactly
                 // the size of m. The server challenge at 24 stays all zero.
                 m[16] = 48, m[20] = 0x07, m[21] = 0x82, m[22] = 0x08, m[40] = 8, m[42] = 8, m[44] = 48;
                 const uint8_t client[8] = {1, 2, 3, 4, 5, 6, 7, 8};
                 scratch_pool* pool = new_scratch_pool();
                 d_string* out = pool ? new_d_string(16) : nullptr;
                 // The -1 stands for a pool or string that could not be made, so the single test
                 // for r != 1 below covers those cases and a failed build alike.
                 int32_t r = out ? build_ntlm_authenticate_http(out, m, sizeof m, "CORP\\ann", "Secret1", client, pool) : -1;
                 release_scratch_pool(pool, 0);
                 if (r != 1) {
                   free_d_string(out);
                   return nullptr;
                 }
                 return out;
               },
               [](void* p) {
                 d_string* s = (d_string*)p;
                 // Built from pointer and length because the message is binary: its signature
                 // already holds a zero byte, where a plain C string would stop.
                 return std::string(s->buf, s->len);
               },
               [](void* p) { free_d_string((d_string*)p); }});
}

TEST(OutOfMemory, RobotsParser) {
  sweep("parse_robots_http",
        loader{[]() -> void* {
                 // The three line endings \n, \r\n and a lone \r all occur, and there is a group
                 // for every agent as well as one for qbot.
                 const std::string text =
                     "User-agent: *\nDisallow: /private/\n\nUser-agent: qbot\r\nDisallow: /tmp\rDisallow: /x y\n";
                 robots_http* r = new_robots_http();
                 if (!r) return nullptr;
                 set_agent_robots_http(r, "qbot");
                 // The result of set_agent_robots_http is not looked at above, so the agent is
                 // asked for here: a name lost to a refused allocation turns the run into a
                 // failure. Any return other than 3 does the same, so a shortened rule list is
                 // never handed on as complete.
                 if (parse_robots_http(r, text.data(), text.size(), "site.a") != 3 || !get_agent_robots_http(r)) {
                   free_robots_http(r);
                   return nullptr;
                 }
                 return r;
               },
               [](void* p) {
                 robots_http* r = (robots_http*)p;
                 std::string s;
                 // One prefix per line in stored order, so a missing or reordered prefix changes
                 // the text.
                 for (uint32_t i = 0; i < r->count; i++) s += std::string(get_d_strings(nullptr, r->prefixes, i)) + "\n";
                 return s;
               },
               [](void* p) { free_robots_http((robots_http*)p); }});
}
