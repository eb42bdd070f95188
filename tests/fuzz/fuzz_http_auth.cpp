// Authorization input from outside: challenge values, decoded NTLM challenge
// messages taken through to the authenticate message, and the stored forms
// of the authorization jar and the HTTP manager. A stored form that reads is
// written, read and written again to the same bytes.
#include <string.h>

#include "harness.h"
#include "containers/pool/scratch_pool.h"
#include "http/auth/auth_http.h"
#include "http/cookie/cookie_http.h"
#include "http/manager/http_manager.h"
#include "http/settings/http_settings.h"
#include "base/dstring/d_string.h"
#include "base/runtime/text_helpers.h"

namespace {

// This must equal the number of cases in the switch below. The seeds use the same numbers, 0 to 3,
// so a new reader needs a case, a higher count here and a seed of its own.
constexpr uint32_t READERS = 4;

// Compares the two written forms with each other and not the input with the first, since a reader
// may accept bytes that its writer lays out differently. A null from the first read means the
// input was refused, which is a normal end. A null from the second means the writer made something
// its own reader refuses, and that aborts.
template <class T, class Read, class Write, class Free>
void round_trip(const uint8_t* body, size_t n, uint8_t selector, Read read, Write write, Free release) {
  FILE* f = fuzz::open_bytes(body, n, fuzz::regular_file(selector));
  T* x = read(f);
  fuzz::close_bytes(f);
  if (!x) return;
  std::string first = fuzz::written([&](FILE* w) { write(x, w); });
  release(x);
  FILE* g = fuzz::open_bytes((const uint8_t*)first.data(), first.size(), true);
  T* back = read(g);
  fuzz::close_bytes(g);
  if (!back) abort();
  std::string second = fuzz::written([&](FILE* w) { write(back, w); });
  release(back);
  if (second != first) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 100000) return 0;
  fuzz::quiet_errors();
  uint8_t selector = data[0];
  const uint8_t* body = data + 1;
  size_t n = size - 1;
  std::string text = fuzz::text_of(body, n);
  switch (fuzz::pick(selector, READERS)) {
    case 0: {
      // A challenge value, answered as the request loops answer it.
      scratch_pool* pool = new_scratch_pool();
      d_string* out = new_d_string(16);
      auth_scheme_http* s = parse_challenge_http(text.c_str());
      set_credentials_auth_scheme_http(s, "CORP\\ann", "pw");
      make_authorization_http(out, s, nullptr, text.c_str(), pool);
      // The second call meets whatever state the first left in s, so a challenge repeated after an
      // answer is exercised too.
      make_authorization_http(out, s, nullptr, text.c_str(), pool);
      free_auth_scheme_http(s);
      free_d_string(out);
      release_scratch_pool(pool, 0);
      break;
    }
    case 1: {
      // The bytes as a decoded challenge message, sent in state 3.
      scratch_pool* pool = new_scratch_pool();
      d_string* b64 = new_d_string(16);
      d_string* out = new_d_string(16);
      encode_base64_like(body, n, b64);
      std::string challenge = std::string("NTLM ") + b64->buf;
      auth_scheme_http* s = parse_challenge_http("NTLM");
      set_credentials_auth_scheme_http(s, "ann", "pw");
      // The bare value goes first because the challenge is meant to arrive in state 3. After that,
      // whatever the body holds, even nothing, the answer must return 1 and leave state 4.
      make_authorization_http(out, s, nullptr, "NTLM", pool);
      if (make_authorization_http(out, s, nullptr, challenge.c_str(), pool) != 1 || s->state != 4) abort();
      const uint8_t client[8] = {1, 2, 3, 4, 5, 6, 7, 8};
      // The same bytes go straight to the builder without passing through the scheme. The client
      // bytes are fixed so that the call depends on the input alone.
      build_ntlm_authenticate_http(out, body, n, "d/u", "p", client, nullptr);
      free_auth_scheme_http(s);
      free_d_string(out);
      free_d_string(b64);
      release_scratch_pool(pool, 0);
      break;
    }
    case 2:
      round_trip<authorization_jar_http>(body, n, selector, read_authorization_jar_http, write_authorization_jar_http,
                                         free_authorization_jar_http);
      break;
    case 3:
      round_trip<http_manager>(body, n, selector, read_http_manager, write_http_manager, free_http_manager);
      break;
  }
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  fuzz::add_seed(out, 0, "Basic realm=\"intranet\"");
  fuzz::add_seed(out, 0, "NTLM");
  fuzz::add_seed(out, 0, "Digest realm=\"r\", nonce=\"n\"");
  // An NTLM challenge of 56 bytes. The copy of 8 takes the signature with its ending NUL, and byte
  // 8 is the message type, 2. The target information has length 8 (byte 40) at offset 48 (byte
  // 44), so it ends at 48 + 8 = 56, exactly the end of the message.
  std::string m(56, '\0');
  memcpy(&m[0], "NTLMSSP", 8);
  m[8] = 2, m[16] = 48, m[20] = 0x07, m[21] = 0x82, m[22] = 0x08, m[40] = 8, m[42] = 8, m[44] = 48;
  for (int i = 0; i < 8; i++) m[24 + i] = (char)(i + 1);
  fuzz::add_seed(out, 1, m);
  authorization_jar_http* jar = new_authorization_jar_http();
  set_authorization_jar_http(jar, "site.a", "Basic YW5uOg==");
  set_authorization_jar_http(jar, "site.b:8080", "NTLM TlRMTVNTUAADAAAA");
  fuzz::add_seed(out, 2, fuzz::written([&](FILE* f) { write_authorization_jar_http(jar, f); }));
  free_authorization_jar_http(jar);
  http_manager* mgr = new_http_manager();
  set_proxy_http_manager(mgr, "proxy.b", 3128);
  set_user_agent_http_settings(mgr->settings, "qbot");
  cookie_http* c = parse_set_cookie_http("http://site.a/", "sid=1; Path=/");
  add_cookie_jar_http(mgr->cookie_jar, c);
  free_cookie_http(c);
  set_authorization_jar_http(mgr->auth_jar, "site.a", "Basic eA==");
  // Proxy, user agent, cookie and authorization are all set before writing, so mutations start
  // from a stored form with those parts filled.
  fuzz::add_seed(out, 3, fuzz::written([&](FILE* f) { write_http_manager(mgr, f); }));
  free_http_manager(mgr);
}
