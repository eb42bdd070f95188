// Authentication scheme records: challenge parsing, Basic and NTLM values.
#include <string.h>
#include <sys/random.h>

#include "containers/pool/scratch_pool.h"
#include "http/auth/auth_http.h"
#include "http/url/http_text.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_ustring.h"
#include "base/runtime/text_helpers.h"
#include "base/shared/shared_bodies.h"
#include "unicode/utf8/utf8.h"

using namespace http_text;

namespace {

inline uint16_t u16_at(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
inline uint32_t u32_at(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }
inline void put16(uint8_t* p, uint32_t v) { p[0] = (uint8_t)v, p[1] = (uint8_t)(v >> 8); }
inline void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = (uint8_t)(v >> (8 * i));
}
// A buffer field: length, maximum length, offset.
inline void put_field(uint8_t* p, uint32_t len, uint32_t offset) {
  put16(p, len), put16(p + 2, len), put32(p + 4, offset);
}

constexpr char SIGNATURE[8] = {'N', 'T', 'L', 'M', 'S', 'S', 'P', 0};
constexpr uint32_t EXTENDED_SESSION_SECURITY = 0x80000;
constexpr char WORKSTATION[] = "localhost";

// "NTLM " and Base64 of n bytes into out: 1, or 0 when no memory.
int32_t ntlm_value(d_string* out, const void* bytes, uint64_t n, scratch_pool* pool) {
  d_string* b64 = take_text(pool);
  bool ok = b64 && ((encode_base64_like(bytes, n, b64), b64->len == (n + 2) / 3 * 4)) && put(out, "NTLM ", 5) &&
            add(out, b64->buf, b64->len);
  give_text(pool, b64);
  if (!ok) empty(out);
  return ok ? 1 : 0;
}

}  // namespace

auth_scheme_http* new_auth_scheme_http(void) {
  auth_scheme_http* s = (auth_scheme_http*)alloc_zeroed_mem(sizeof(auth_scheme_http));
  if (!s) return nullptr;
  s->user = new_d_string(16);
  s->password = new_d_string(16);
  s->realm = new_d_string(16);
  if (!s->user || !s->password || !s->realm) {
    free_auth_scheme_http(s);
    return nullptr;
  }
  return s;
}

void free_auth_scheme_http(auth_scheme_http* scheme) {
  if (!scheme) return;
  if (scheme->password && scheme->password->len) memset(scheme->password->buf, 0, scheme->password->len);
  free_d_string(scheme->user);
  free_d_string(scheme->password);
  free_d_string(scheme->realm);
  free_mem(scheme);
}

void set_credentials_auth_scheme_http(auth_scheme_http* scheme, const char* user, const char* password) {
  put(scheme->user, user);
  put(scheme->password, password);
}

const char* get_user_auth_scheme_http(auth_scheme_http* scheme) { return scheme->user->len ? scheme->user->buf : nullptr; }
const char* get_password_auth_scheme_http(auth_scheme_http* scheme) {
  return scheme->password->len ? scheme->password->buf : nullptr;
}
const char* get_realm_auth_scheme_http(auth_scheme_http* scheme) {
  return scheme->realm->len ? scheme->realm->buf : nullptr;
}
void set_realm_auth_scheme_http(auth_scheme_http* scheme, const char* text) { put(scheme->realm, text); }

auth_scheme_http* parse_challenge_http(const char* challenge) {
  auth_scheme_http* s = new_auth_scheme_http();
  if (!s) return nullptr;
  const char* c = challenge ? challenge : "";
  if (starts_ci(c, "Basic")) {
    s->kind = AUTH_BASIC, s->state = 1;
    if (starts_ci(c + 5, " realm=\"")) {
      const char* from = c + 13;
      const char* end = strchr(from, '"');
      put(s->realm, from, end ? (uint64_t)(end - from) : strlen(from));
    }
  } else if (starts_ci(c, "Digest")) {
    s->kind = AUTH_DIGEST;
  } else if (equal_ci(c, "NTLM")) {
    s->kind = AUTH_NTLM, s->state = 1;
  } else if (equal_ci(c, "Negotiate")) {
    s->kind = AUTH_NEGOTIATE;
  }
  return s;
}

int32_t is_unsupported_auth_scheme_http(auth_scheme_http* scheme) { return scheme->state == 0 ? 1 : 0; }

int32_t make_authorization_http(d_string* out, auth_scheme_http* scheme, url_http* url, const char* challenge,
                                scratch_pool* pool) {
  empty(out);
  if (scheme->kind == AUTH_BASIC) return make_basic_authorization_http(out, scheme, challenge, pool);
  if (scheme->kind == AUTH_NTLM) return make_ntlm_authorization_http(out, scheme, url, challenge, pool);
  return 0;
}

int32_t make_basic_authorization_http(d_string* out, auth_scheme_http* scheme, const char* challenge,
                                      scratch_pool* pool) {
  (void)challenge;
  if (scheme->state != 1) return 0;
  d_string* pair = take_text(pool);
  d_string* b64 = take_text(pool);
  bool ok = pair && b64 && put(pair, scheme->user->buf, scheme->user->len) && add(pair, ":", 1) &&
            add(pair, scheme->password->buf, scheme->password->len);
  if (ok) {
    encode_base64_like(pair->buf, pair->len, b64);
    ok = b64->len == (pair->len + 2) / 3 * 4 && put(out, "Basic ", 6) && add(out, b64->buf, b64->len);
  }
  if (pair) memset(pair->buf, 0, pair->len);
  give_text(pool, pair);
  give_text(pool, b64);
  if (!ok) {
    empty(out);
    return 0;
  }
  scheme->state = 2;
  return 1;
}

void build_ntlm_negotiate_http(uint8_t out[32]) {
  memset(out, 0, 32);
  memcpy(out, SIGNATURE, 8);
  put32(out + 8, 1);
  put32(out + 12, 0x88206);
}

int32_t build_ntlm_authenticate_http(d_string* out, const uint8_t* m, uint64_t n, const char* user,
                                     const char* password, const uint8_t client[8], scratch_pool* pool) {
  // The fixed part must be there before any field of it is read.
  if (n < 32) return 0;
  uint32_t name_len = u16_at(m + 14), name_offset = u32_at(m + 16);
  if ((uint64_t)name_offset + name_len > n) return 0;
  if (name_offset >= 48) {
    if (n < 48) return 0;
    uint32_t info_len = u16_at(m + 42), info_offset = u32_at(m + 44);
    if ((uint64_t)info_offset + info_len > n) return 0;
  }
  uint32_t flags = u32_at(m + 20);
  const uint8_t* server = m + 24;

  // The NT hash: MD4 of the password in UTF-16LE, five zero bytes after it.
  d_ustring* units = pool ? take_ustring_scratch_pool(pool) : new_d_ustring(32);
  if (!units) return -1;
  if (!utf8_to_d_ustring(units, password ? password : "")) {
    if (pool) recycle_ustring_scratch_pool(pool, units); else free_d_ustring(units);
    return -1;
  }
  uint64_t nu = units->length;
  uint8_t* le = (uint8_t*)alloc_mem(nu * 2 + 1);
  bool ok = le != nullptr;
  uint8_t hash[21] = {};
  if (ok) {
    for (uint64_t i = 0; i < nu; i++) put16(le + 2 * i, units->units[i]);
    md4_http(hash, le, nu * 2);
    memset(le, 0, nu * 2);
    free_mem(le);
  }
  memset(units->units, 0, (uint64_t)units->capacity * 2);
  clear_d_ustring(units);
  if (pool) recycle_ustring_scratch_pool(pool, units); else free_d_ustring(units);
  if (!ok) return -1;

  uint8_t lm[24] = {}, nt[24];
  uint8_t h[8];
  if (flags & EXTENDED_SESSION_SECURITY) {
    memcpy(lm, client, 8);
    uint8_t both[16], digest[16];
    memcpy(both, server, 8);
    memcpy(both + 8, client, 8);
    md5_http(digest, both, 16);
    memcpy(h, digest, 8);
  } else {
    memcpy(h, server, 8);
  }
  for (int k = 0; k < 3; k++) des_block_http(nt + 8 * k, h, hash + 7 * k, 1);
  memset(hash, 0, sizeof hash);

  // Domain and user: split at the first backslash, else at the first "/".
  const char* u = user ? user : "";
  const char* cut = strchr(u, '\\');
  if (!cut) cut = strchr(u, '/');
  const char* domain = cut ? u : "";
  uint64_t d_len = cut ? (uint64_t)(cut - u) : 0;
  const char* name = cut ? cut + 1 : u;
  uint64_t u_len = strlen(name);
  if (d_len > 0xFFFF || u_len > 0xFFFF) return 0;
  uint64_t total = 121 + d_len + u_len;
  if (!reserve_d_string(out, total + 1)) return -1;
  uint8_t* p = (uint8_t*)out->buf;
  memset(p, 0, total);
  memcpy(p, SIGNATURE, 8);
  put32(p + 8, 3);
  put_field(p + 12, 24, 64);
  put_field(p + 20, 24, 88);
  put_field(p + 28, (uint32_t)d_len, 112);
  put_field(p + 36, (uint32_t)u_len, (uint32_t)(112 + d_len));
  put_field(p + 44, 9, (uint32_t)(112 + d_len + u_len));
  // 52: no session key (zero).
  put32(p + 60, flags & ~1u);
  memcpy(p + 64, lm, 24);
  memcpy(p + 88, nt, 24);
  memcpy(p + 112, domain, d_len);
  memcpy(p + 112 + d_len, name, u_len);
  memcpy(p + 112 + d_len + u_len, WORKSTATION, 9);
  p[total] = 0;
  set_len_d_string(out, total);
  return 1;
}

int32_t make_ntlm_authorization_http(d_string* out, auth_scheme_http* scheme, url_http* url, const char* challenge,
                                     scratch_pool* pool) {
  (void)url;
  const char* c = challenge ? challenge : "";
  bool bare = equal_ci(c, "NTLM");
  bool with_data = !bare && starts_ci(c, "NTLM ");
  if ((bare && scheme->state != 1) || (with_data && scheme->state != 3) || (!bare && !with_data && scheme->state == 4))
    return 0;
  empty(out);
  if (scheme->state == 1) {
    uint8_t msg[32];
    build_ntlm_negotiate_http(msg);
    if (!ntlm_value(out, msg, 32, pool)) return 0;
    scheme->state = 3;
    return 1;
  }
  size_t clen = strlen(c);
  d_string* m = take_text(pool);
  d_string* msg = take_text(pool);
  if (!m || !msg) {
    give_text(pool, m);
    give_text(pool, msg);
    return 0;
  }
  const char* data = clen > 5 ? c + 5 : "";
  uint64_t dlen = strlen(data);
  if (dlen > INT32_MAX) dlen = 0;
  decode_base64(data, (int32_t)dlen, m);
  if (m->capacity < dlen / 4 * 3 + 4) {
    // No room to decode into: nothing is sent.
    give_text(pool, m);
    give_text(pool, msg);
    return 0;
  }
  uint8_t client[8];
  bool have_random = getrandom(client, 8, 0) == 8;
  // Without random bytes or memory nothing is sent; a message that fails its
  // checks gets the empty token.
  int32_t built = have_random ? build_ntlm_authenticate_http(msg, (const uint8_t*)m->buf, m->len, scheme->user->buf,
                                                              scheme->password->buf, client, pool)
                              : -1;
  int32_t r = built < 0 ? 0 : built ? ntlm_value(out, msg->buf, msg->len, pool) : ntlm_value(out, "", 0, pool);
  give_text(pool, m);
  give_text(pool, msg);
  if (!r) return 0;
  scheme->state = 4;
  return 1;
}
