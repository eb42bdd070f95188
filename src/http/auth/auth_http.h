// Authorization for the HTTP client: the scheme record that answers one 401
// or 407 challenge (Basic in one exchange, NTLM in two; Digest and Negotiate
// are recognised and not answered), the authorization jar that keeps final
// values by origin for later requests, and the MD4, MD5 and DES primitives
// NTLM needs.
//
// MD5 comes from the linked OpenSSL (default provider). MD4 and DES are our
// own small code: OpenSSL 3 keeps them in its legacy provider, which a host
// may not load. DES is encryption only.
//
// The NTLM client challenge comes from the kernel (getrandom). A challenge
// message is read only within its decoded length: one shorter than 32 bytes,
// or than 48 when its target information is read, or whose fields point past
// its end, gets the empty token.
//
// Basic sends the password in clear: over plain http anyone on the path can
// read it. The jar's dump shows "****" for each value; its binary form holds
// the values as they are (credentials), so its files must be private.
//
// A scheme record has one holder and no lock; the jar is guarded by its
// readers-writer lock.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct d_string;
struct d_strings;
struct rw_lock;
struct scratch_pool;
struct url_http;

enum : int32_t {
  AUTH_UNKNOWN = 0,
  AUTH_BASIC = 1,
  AUTH_NTLM = 2,
  AUTH_DIGEST = 3,
  AUTH_NEGOTIATE = 4,
};

struct auth_scheme_http {
  d_string* user;
  d_string* password;
  d_string* realm;   // from a Basic challenge, else empty
  int32_t kind;      // AUTH_*
  int32_t state;     // 0 none can be made, 1 ready, 2 Basic sent, 3 NTLM negotiate sent, 4 NTLM answered
};
static_assert(sizeof(auth_scheme_http) == 32);
static_assert(offsetof(auth_scheme_http, user) == 0);
static_assert(offsetof(auth_scheme_http, password) == 8);
static_assert(offsetof(auth_scheme_http, realm) == 16);
static_assert(offsetof(auth_scheme_http, kind) == 24);
static_assert(offsetof(auth_scheme_http, state) == 28);

struct authorization_jar_http {
  d_strings* values;  // entry i: the Authorization value of key i
  d_strings* keys;    // origins, unique ignoring case
  uint64_t count;
  rw_lock* lock;
};
static_assert(sizeof(authorization_jar_http) == 32);
static_assert(offsetof(authorization_jar_http, values) == 0);
static_assert(offsetof(authorization_jar_http, keys) == 8);
static_assert(offsetof(authorization_jar_http, count) == 16);
static_assert(offsetof(authorization_jar_http, lock) == 24);

// ---- scheme records

// Returns a new authorization scheme record, ready to answer one 401 or 407 challenge once
// filled: empty user, password and realm texts, kind 0 (AUTH_UNKNOWN) and state 0 (no answer
// can be made yet). The caller frees it with free_auth_scheme_http. Null when no memory.
auth_scheme_http* new_auth_scheme_http(void);
// Frees the authentication scheme record and its user, password and realm
// texts, the password's bytes zeroed first; nothing for null.
void free_auth_scheme_http(auth_scheme_http* scheme);
// Sets the user name and password that the authentication scheme answers its
// challenge with, as copies (null stores an empty text, which reads back as
// none). When memory runs out a text keeps its earlier value, silently. scheme
// must not be null.
void set_credentials_auth_scheme_http(auth_scheme_http* scheme, const char* user, const char* password);
// The user name the authentication scheme answers with, or null when it is
// empty. The record owns the text; it stays valid until the record changes or
// is freed.
const char* get_user_auth_scheme_http(auth_scheme_http* scheme);
// The password the authentication scheme answers with, or null when it is
// empty. The record owns the text; it stays valid until the record changes or
// is freed.
const char* get_password_auth_scheme_http(auth_scheme_http* scheme);
// The realm of the authentication scheme (taken from a Basic challenge or set),
// or null when it is empty. The record owns the text; it stays valid until the
// record changes or is freed.
const char* get_realm_auth_scheme_http(auth_scheme_http* scheme);
// Sets the realm of the authentication scheme to a copy of text (null stores
// ""). Unchanged when memory runs out.
void set_realm_auth_scheme_http(auth_scheme_http* scheme, const char* text);

// A new record classified from a WWW-Authenticate or Proxy-Authenticate value
// (case ignored): "Basic" (kind 1, state 1, the realm of ' realm="..."' right
// after it), "Digest..." (3, 0), exactly "NTLM" (2, 1), exactly "Negotiate"
// (4, 0), else (0, 0). Null when no memory.
auth_scheme_http* parse_challenge_http(const char* challenge);
// 1 when the record can produce nothing (state 0), else 0.
int32_t is_unsupported_auth_scheme_http(auth_scheme_http* scheme);

// Empties out, then the value for the challenge: 1 with it in out, or 0. The
// URL is not used; the pool lends the temporary strings (null: plain ones).
int32_t make_authorization_http(d_string* out, auth_scheme_http* scheme, url_http* url, const char* challenge,
                                scratch_pool* pool);
// "Basic " and Base64 of "user:password", in state 1 only (then state 2).
int32_t make_basic_authorization_http(d_string* out, auth_scheme_http* scheme, const char* challenge,
                                      scratch_pool* pool);
// "NTLM " and the negotiate message in state 1 (then 3); the authenticate
// message for an "NTLM <data>" challenge in state 3 (then 4).
int32_t make_ntlm_authorization_http(d_string* out, auth_scheme_http* scheme, url_http* url, const char* challenge,
                                     scratch_pool* pool);

// The NTLM authenticate message for a decoded challenge message (n bytes), the
// user "DOMAIN\user" or "domain/user" or "user", the password (UTF-8) and the
// 8-byte client challenge, into out (bytes, out->len set): 1, 0 when the
// challenge fails its length checks, -1 when no memory.
int32_t build_ntlm_authenticate_http(d_string* out, const uint8_t* challenge, uint64_t n, const char* user,
                                     const char* password, const uint8_t client[8], scratch_pool* pool);
// The 32-byte NTLM negotiate message.
void build_ntlm_negotiate_http(uint8_t out[32]);

// ---- the authorization jar

// An empty jar; null when no memory.
authorization_jar_http* new_authorization_jar_http(void);
// Frees both lists, the lock and the record; nothing for null.
void free_authorization_jar_http(authorization_jar_http* jar);
// Replaces the value of the key equal to key ignoring case, or appends the
// pair. 1, or 0 when no memory (jar unchanged).
int32_t set_authorization_jar_http(authorization_jar_http* jar, const char* key, const char* value);
// 1 with the value of key (case ignored) copied into out, else 0 (null key: 0).
int32_t get_authorization_jar_http(d_string* out, authorization_jar_http* jar, const char* key);
// u64 count, the values, the keys (each as write_d_strings writes it).
void write_authorization_jar_http(authorization_jar_http* jar, FILE* f);
// A new jar from that form; null when it is cut short, malformed, its lists do
// not hold count entries, or no memory.
authorization_jar_http* read_authorization_jar_http(FILE* f);
// Banner, "Host: %s; Authorization: <scheme word> ****" per entry, banner.
void dump_authorization_jar_http(authorization_jar_http* jar, FILE* f);

// ---- primitives

// Writes the 16-byte MD5 digest of the length bytes at data into out, which
// must have room for 16 bytes; out gets 16 zero bytes when the digest cannot
// be computed. MD5 serves the HTTP Digest answers only; it is not a secure hash.
void md5_http(uint8_t* out, const void* data, uint32_t length);
// The 16-byte MD4 digest of length bytes into out.
void md4_http(uint8_t* out, const void* data, uint64_t length);
// direction 1: DES-encrypts the 8-byte block under the 7-byte key (its 56
// bits, first byte's top bit first, are the DES key bits) into out: 1.
// direction 0: prints "des decryption is not available.\n" on standard output: 0.
int32_t des_block_http(uint8_t* out, const uint8_t* block, const uint8_t* key, int32_t direction);
