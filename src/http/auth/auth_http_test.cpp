// Authorization schemes, the authorization jar and the MD4, MD5 and DES
// primitives, the last two checked against the openssl command.
#include "http/auth/auth_http.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "entry_fixture.h"
#include "containers/pool/scratch_pool.h"
#include "base/dstring/d_string.h"
#include "base/runtime/text_helpers.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

std::string hex(const uint8_t* p, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; i++) s += digits[p[i] >> 4], s += digits[p[i] & 15];
  return s;
}

std::vector<uint8_t> unhex(const std::string& h) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < h.size(); i += 2) out.push_back((uint8_t)strtoul(h.substr(i, 2).c_str(), nullptr, 16));
  return out;
}

// The output of a shell command.
std::string command_output(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

const std::string OPENSSL_LEGACY = "openssl enc -des-ecb -nopad -provider legacy -provider default -K ";

// The 8-byte DES key (hex) of a 7-byte key: seven bits per byte, parity bit 0.
std::string spread_key(const uint8_t* k7) {
  uint64_t bits = 0;
  for (int i = 0; i < 7; i++) bits = bits << 8 | k7[i];
  uint8_t k8[8];
  for (int i = 0; i < 8; i++) k8[i] = (uint8_t)(((bits >> (49 - 7 * i)) & 0x7F) << 1);
  return hex(k8, 8);
}

// DES-ECB of data under a 7-byte key through the openssl command (legacy provider).
std::string openssl_des(const uint8_t* k7, const std::vector<uint8_t>& data, const scratch_dir& dir) {
  std::string in = dir.file("des.in");
  write_file_text(in, std::string((const char*)data.data(), data.size()));
  return command_output(OPENSSL_LEGACY + spread_key(k7) + " -in " + in + " | od -An -v -tx1 | tr -d ' \\n'");
}

std::string openssl_digest(const char* name, const std::vector<uint8_t>& data, const scratch_dir& dir) {
  std::string in = dir.file("digest.in");
  write_file_text(in, std::string((const char*)data.data(), data.size()));
  std::string out = command_output(std::string("openssl dgst -") + name +
                                   " -provider legacy -provider default -r " + in);
  return out.substr(0, out.find(' '));
}

TEST(AuthPrimitives, Md4AndMd5GiveTheRfcSuites) {
  const char* inputs[] = {"", "a", "abc", "message digest", "abcdefghijklmnopqrstuvwxyz",
                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
                          "12345678901234567890123456789012345678901234567890123456789012345678901234567890"};
  const char* md4[] = {"31d6cfe0d16ae931b73c59d7e0c089c0", "bde52cb31de33e46245e05fbdbd6fb24",
                       "a448017aaf21d8525fc10ae87aa6729d", "d9130a8164549fe818874806e1c7014b",
                       "d79e1c308aa5bbcdeea8ed63df412da9", "043f8582f241db351ce627e153e7f0e4",
                       "e33b4ddc9c38f2199c3e7b164fcc0536"};
  const char* md5[] = {"d41d8cd98f00b204e9800998ecf8427e", "0cc175b9c0f1b6a831c399e269772661",
                       "900150983cd24fb0d6963f7d28e17f72", "f96b697d7cb7938d525a2f31aaf161d0",
                       "c3fcd3d76192e4007dfb496cca67e13b", "d174ab98d277d9f5a5611c2c9f419d9f",
                       "57edf4a22be3c955ac49da2e2107b67a"};
  auto md5_slot = slot_fn<void (*)(uint8_t*, const void*, uint32_t)>(2306);
  for (size_t i = 0; i < sizeof inputs / sizeof *inputs; i++) {
    uint8_t out[16];
    md4_http(out, inputs[i], strlen(inputs[i]));
    EXPECT_EQ(hex(out, 16), md4[i]) << inputs[i];
    md5_slot(out, inputs[i], (uint32_t)strlen(inputs[i]));
    EXPECT_EQ(hex(out, 16), md5[i]) << inputs[i];
  }
  // Lengths around the padding boundaries against the openssl command.
  scratch_dir dir;
  std::vector<uint8_t> data;
  for (int n : {55, 56, 63, 64, 65, 119, 120, 1000}) {
    data.assign((size_t)n, 0);
    for (int i = 0; i < n; i++) data[(size_t)i] = (uint8_t)(i * 7 + 3);
    uint8_t out[16];
    md4_http(out, data.data(), data.size());
    EXPECT_EQ(hex(out, 16), openssl_digest("md4", data, dir)) << n;
  }
}

TEST(AuthPrimitives, DesEqualsOpensslAndTheSample) {
  // The FIPS sample: key 133457799BBCDFF1 (parity bits dropped), block 0123456789ABCDEF.
  const uint8_t k7[7] = {0x12, 0x69, 0x5B, 0xC9, 0xB7, 0xB7, 0xF8};
  ASSERT_EQ(spread_key(k7), "123456789abcdef0");
  const uint8_t block[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  uint8_t out[8];
  ASSERT_EQ(des_block_http(out, block, k7, 1), 1);
  EXPECT_EQ(hex(out, 8), "85e813540f0ab405");

  // 200 random keys of 64 random blocks each against OpenSSL's DES in its
  // default provider (three-key DES with three equal keys is single DES), and
  // the first ten also against the openssl command with the legacy provider.
  scratch_dir dir;
  std::mt19937 rng(124);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  for (int k = 0; k < 200; k++) {
    uint8_t key[7];
    for (uint8_t& b : key) b = (uint8_t)rng();
    std::vector<uint8_t> data(64 * 8);
    for (uint8_t& b : data) b = (uint8_t)rng();
    std::string ours;
    for (size_t i = 0; i < data.size(); i += 8) {
      ASSERT_EQ(des_block_http(out, data.data() + i, key, 1), 1);
      ours += hex(out, 8);
    }
    std::vector<uint8_t> k8 = unhex(spread_key(key)), k24;
    for (int r = 0; r < 3; r++) k24.insert(k24.end(), k8.begin(), k8.end());
    std::vector<uint8_t> theirs(data.size() + 8);
    int n = 0;
    ASSERT_EQ(EVP_EncryptInit_ex(ctx, EVP_des_ede3_ecb(), nullptr, k24.data(), nullptr), 1);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    ASSERT_EQ(EVP_EncryptUpdate(ctx, theirs.data(), &n, data.data(), (int)data.size()), 1);
    ASSERT_EQ(n, (int)data.size());
    ASSERT_EQ(ours, hex(theirs.data(), data.size())) << "key " << hex(key, 7);
    if (k < 10) {
      ASSERT_EQ(ours, openssl_des(key, data, dir)) << "key " << hex(key, 7);
    }
  }
  EVP_CIPHER_CTX_free(ctx);

  testing::internal::CaptureStdout();
  EXPECT_EQ(des_block_http(out, block, k7, 0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "des decryption is not available.\n");
}

struct challenge_case {
  const char* text;
  int32_t kind, state;
  const char* realm;
};

TEST(AuthSchemes, ChallengesAreClassified) {
  auto parse = slot_fn<auth_scheme_http* (*)(const char*)>(2309);
  auto realm = slot_fn<const char* (*)(auth_scheme_http*)>(2278);
  auto realm2 = slot_fn<const char* (*)(auth_scheme_http*)>(2342);
  auto free_scheme = slot_fn<void (*)(auth_scheme_http*)>(2276);
  const challenge_case cases[] = {
      {"Basic realm=\"intranet\"", AUTH_BASIC, 1, "intranet"},
      {"basic   realm=\"intranet\"", AUTH_BASIC, 1, nullptr},
      {"Basic realm=\"open", AUTH_BASIC, 1, "open"},
      {"Basic", AUTH_BASIC, 1, nullptr},
      {"Digest realm=\"r\", nonce=\"n\"", AUTH_DIGEST, 0, nullptr},
      {"NTLM", AUTH_NTLM, 1, nullptr},
      {"ntlm", AUTH_NTLM, 1, nullptr},
      {"NTLM abc", AUTH_UNKNOWN, 0, nullptr},
      {"Negotiate", AUTH_NEGOTIATE, 0, nullptr},
      {"Bearer x", AUTH_UNKNOWN, 0, nullptr},
      {"", AUTH_UNKNOWN, 0, nullptr},
  };
  scratch_pool* pool = new_scratch_pool();
  d_string_holder out(16);
  for (const challenge_case& c : cases) {
    auth_scheme_http* s = parse(c.text);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->kind, c.kind) << c.text;
    EXPECT_EQ(s->state, c.state) << c.text;
    EXPECT_STREQ(realm(s), c.realm) << c.text;
    EXPECT_STREQ(realm2(s), c.realm) << c.text;
    EXPECT_EQ(is_unsupported_auth_scheme_http(s), c.state == 0 ? 1 : 0);
    if (c.state == 0) {
      set_credentials_auth_scheme_http(s, "ann", "pw");
      EXPECT_EQ(make_authorization_http(out.s, s, nullptr, c.text, pool), 0) << c.text;
      EXPECT_EQ(out.s->len, 0u);
    }
    free_scheme(s);
  }
  free_scheme(nullptr);
  release_scratch_pool(pool, 0);
}

TEST(AuthSchemes, RecordSlotsKeepCopies) {
  auto make = slot_fn<auth_scheme_http* (*)()>(2262);
  auto set_cred = slot_fn<void (*)(auth_scheme_http*, const char*, const char*)>(2281);
  auto user = slot_fn<const char* (*)(auth_scheme_http*)>(2279);
  auto password = slot_fn<const char* (*)(auth_scheme_http*)>(2277);
  auto set_realm = slot_fn<void (*)(auth_scheme_http*, const char*)>(2280);
  auth_scheme_http* s = make();
  EXPECT_EQ(s->kind, 0);
  EXPECT_EQ(user(s), nullptr);
  char u[] = "ann", p[] = "pw";
  set_cred(s, u, p);
  u[0] = p[0] = 'X';
  EXPECT_STREQ(user(s), "ann");
  EXPECT_STREQ(password(s), "pw");
  set_realm(s, "r");
  EXPECT_STREQ(get_realm_auth_scheme_http(s), "r");
  set_cred(s, nullptr, "");
  EXPECT_EQ(user(s), nullptr);
  EXPECT_EQ(password(s), nullptr);
  free_auth_scheme_http(s);
}

TEST(AuthSchemes, BasicValueOnce) {
  scratch_pool* pool = new_scratch_pool();
  auth_scheme_http* s = parse_challenge_http("Basic realm=\"x\"");
  set_credentials_auth_scheme_http(s, "ann", "");
  d_string_holder out(8);
  ASSERT_EQ(make_authorization_http(out.s, s, nullptr, "Basic realm=\"x\"", pool), 1);
  EXPECT_EQ(out.text(), "Basic YW5uOg==");
  EXPECT_EQ(s->state, 2);
  EXPECT_EQ(make_authorization_http(out.s, s, nullptr, "Basic realm=\"x\"", pool), 0);
  EXPECT_EQ(out.text(), "");
  free_auth_scheme_http(s);
  // Without a pool, plain temporary strings serve.
  s = parse_challenge_http("Basic");
  set_credentials_auth_scheme_http(s, "Aladdin", "open sesame");
  ASSERT_EQ(make_basic_authorization_http(out.s, s, "Basic", nullptr), 1);
  EXPECT_EQ(out.text(), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
  free_auth_scheme_http(s);
  release_scratch_pool(pool, 0);
}

// A challenge message: target name (len, offset), flags, server challenge,
// and a target-information field when info_offset is not 0.
std::vector<uint8_t> challenge_message(uint32_t flags, const uint8_t server[8], uint32_t total = 56,
                                       uint32_t info_len = 8, uint32_t info_offset = 48) {
  std::vector<uint8_t> m(total, 0);
  memcpy(m.data(), "NTLMSSP", 8);
  m[8] = 2;
  auto put16 = [&](size_t at, uint32_t v) { m[at] = (uint8_t)v, m[at + 1] = (uint8_t)(v >> 8); };
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) m[at + i] = (uint8_t)(v >> (8 * i));
  };
  put16(12, 0), put16(14, 0), put32(16, 48);
  put32(20, flags);
  memcpy(m.data() + 24, server, 8);
  if (total >= 48) put16(40, info_len), put16(42, info_len), put32(44, info_offset);
  return m;
}

std::string b64(const std::vector<uint8_t>& bytes) {
  d_string_holder h(16);
  encode_base64_like(bytes.data(), bytes.size(), h.s);
  return h.text();
}

std::vector<uint8_t> decoded_token(const std::string& value) {
  d_string_holder h(16);
  decode_base64(value.c_str() + 5, -1, h.s);
  return std::vector<uint8_t>(h.s->buf, h.s->buf + h.s->len);
}

// The NT response computed with the openssl command: MD4 of the UTF-16LE
// password, three DES keys, over the server challenge or (extended session
// security) the first half of MD5(server, client).
std::string expected_nt(const std::string& password, const uint8_t server[8], const uint8_t client[8], bool ess,
                        const scratch_dir& dir) {
  std::vector<uint8_t> le;
  for (char c : password) le.push_back((uint8_t)c), le.push_back(0);
  std::vector<uint8_t> hash = unhex(openssl_digest("md4", le, dir));
  hash.resize(21, 0);
  std::vector<uint8_t> h(server, server + 8);
  if (ess) {
    std::vector<uint8_t> both(server, server + 8);
    both.insert(both.end(), client, client + 8);
    h = unhex(openssl_digest("md5", both, dir));
    h.resize(8);
  }
  std::string nt;
  for (int k = 0; k < 3; k++) nt += openssl_des(hash.data() + 7 * k, h, dir);
  return nt;
}

TEST(AuthSchemes, NtlmMessages) {
  scratch_dir dir;
  scratch_pool* pool = new_scratch_pool();
  d_string_holder out(16);
  auth_scheme_http* s = parse_challenge_http("NTLM");
  set_credentials_auth_scheme_http(s, "CORP\\ann", "Secret1");
  ASSERT_EQ(make_authorization_http(out.s, s, nullptr, "NTLM", pool), 1);
  EXPECT_EQ(s->state, 3);
  std::vector<uint8_t> negotiate = decoded_token(out.text());
  ASSERT_EQ(negotiate.size(), 32u);
  EXPECT_EQ(memcmp(negotiate.data(), "NTLMSSP\0", 8), 0);
  EXPECT_EQ(le_word_at(negotiate, 2), 1u);
  EXPECT_EQ(le_word_at(negotiate, 3), 0x88206u);
  for (size_t i = 16; i < 32; i++) EXPECT_EQ(negotiate[i], 0) << i;
  // A bare challenge in state 3 is not answered.
  EXPECT_EQ(make_authorization_http(out.s, s, nullptr, "ntlm", pool), 0);

  const uint8_t server[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  std::string challenge = "NTLM " + b64(challenge_message(0x88207, server));
  ASSERT_EQ(make_authorization_http(out.s, s, nullptr, challenge.c_str(), pool), 1);
  EXPECT_EQ(s->state, 4);
  EXPECT_STREQ(get_user_auth_scheme_http(s), "CORP\\ann");
  std::vector<uint8_t> m = decoded_token(out.text());
  ASSERT_EQ(m.size(), 128u);
  EXPECT_EQ(le_word_at(m, 2), 3u);
  EXPECT_EQ(le_word_at(m, 15), 0x88206u);  // Unicode bit cleared
  EXPECT_EQ(std::string((char*)m.data() + 112, 4), "CORP");
  EXPECT_EQ(std::string((char*)m.data() + 116, 3), "ann");
  EXPECT_EQ(le_word_at(m, 12), 119u);  // workstation offset
  EXPECT_EQ(std::string((char*)m.data() + 119, 9), "localhost");
  for (size_t i = 52; i < 60; i++) EXPECT_EQ(m[i], 0) << i;
  for (size_t i = 72; i < 88; i++) EXPECT_EQ(m[i], 0) << i;  // LM: client challenge, 16 zero bytes
  EXPECT_EQ(hex(m.data() + 88, 24), expected_nt("Secret1", server, m.data() + 64, true, dir));
  // A further challenge gets nothing.
  EXPECT_EQ(make_authorization_http(out.s, s, nullptr, challenge.c_str(), pool), 0);
  free_auth_scheme_http(s);

  // Without extended session security the NT response covers the server challenge.
  const uint8_t client[8] = {9, 8, 7, 6, 5, 4, 3, 2};
  std::vector<uint8_t> plain = challenge_message(0x8205, server);
  ASSERT_EQ(build_ntlm_authenticate_http(out.s, plain.data(), plain.size(), "ann", "pw", client, pool), 1);
  std::vector<uint8_t> a((uint8_t*)out.s->buf, (uint8_t*)out.s->buf + out.s->len);
  ASSERT_EQ(a.size(), 124u);
  EXPECT_EQ(hex(a.data() + 88, 24), expected_nt("pw", server, client, false, dir));
  EXPECT_EQ(hex(a.data() + 64, 24), std::string(48, '0'));
  // An empty password is the digest of nothing.
  ASSERT_EQ(build_ntlm_authenticate_http(out.s, plain.data(), plain.size(), "ann", "", client, pool), 1);
  EXPECT_EQ(hex((uint8_t*)out.s->buf + 88, 24), expected_nt("", server, client, false, dir));
  release_scratch_pool(pool, 0);
}

TEST(AuthSchemes, NtlmUserSplits) {
  const uint8_t server[8] = {};
  const uint8_t client[8] = {};
  std::vector<uint8_t> m = challenge_message(0x80000, server);
  struct {
    const char* user;
    const char* domain;
    const char* name;
  } cases[] = {{"CORP\\ann", "CORP", "ann"}, {"corp/ann", "corp", "ann"}, {"ann", "", "ann"},
               {"a\\b/c", "a", "b/c"},      {"", "", ""},               {"\\", "", ""}};
  d_string_holder out(16);
  for (auto& c : cases) {
    ASSERT_EQ(build_ntlm_authenticate_http(out.s, m.data(), m.size(), c.user, "p", client, nullptr), 1);
    std::vector<uint8_t> a((uint8_t*)out.s->buf, (uint8_t*)out.s->buf + out.s->len);
    size_t d = strlen(c.domain), u = strlen(c.name);
    ASSERT_EQ(a.size(), 121 + d + u) << c.user;
    EXPECT_EQ(a[28], d);
    EXPECT_EQ(le_word_at(a, 8), 112u);
    EXPECT_EQ(a[36], u);
    EXPECT_EQ(le_word_at(a, 10), 112u + d);
    EXPECT_EQ(std::string((char*)a.data() + 112, d), c.domain);
    EXPECT_EQ(std::string((char*)a.data() + 112 + d, u), c.name);
  }
}

TEST(AuthSchemes, BadChallengeMessagesGetTheEmptyToken) {
  const uint8_t server[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  std::vector<uint8_t> twenty = challenge_message(0, server, 32);
  twenty.resize(20);
  std::vector<uint8_t> cases[] = {
      twenty,
      challenge_message(0x80000, server, 48, 8, 48),       // information points past the end
      challenge_message(0x80000, server, 56, 0xFFFF, 48),  // information longer than the message
      challenge_message(0x80000, server, 56, 8, 0xFFFFFFF0u),
      {},
  };
  // A target name beyond the end.
  std::vector<uint8_t> name_past = challenge_message(0, server, 32);
  name_past[14] = 0x40, name_past[16] = 0x10;
  scratch_pool* pool = new_scratch_pool();
  d_string_holder out(16);
  auto check = [&](const std::vector<uint8_t>& bytes) {
    auth_scheme_http* s = parse_challenge_http("NTLM");
    set_credentials_auth_scheme_http(s, "ann", "pw");
    ASSERT_EQ(make_authorization_http(out.s, s, nullptr, "NTLM", pool), 1);
    std::string challenge = "NTLM " + b64(bytes);
    ASSERT_EQ(make_authorization_http(out.s, s, nullptr, challenge.c_str(), pool), 1);
    EXPECT_EQ(out.text(), "NTLM ");
    EXPECT_EQ(s->state, 4);
    free_auth_scheme_http(s);
  };
  for (const auto& c : cases) check(c);
  check(name_past);
  // A short message passed in a buffer of exactly its size (ASan sees any read past it).
  std::vector<uint8_t> exact = challenge_message(0x80000, server, 48, 8, 48);
  uint8_t* heap = (uint8_t*)malloc(exact.size());
  memcpy(heap, exact.data(), exact.size());
  EXPECT_EQ(build_ntlm_authenticate_http(out.s, heap, exact.size(), "a", "b", server, pool), 0);
  EXPECT_EQ(build_ntlm_authenticate_http(out.s, heap, 31, "a", "b", server, pool), 0);
  free(heap);
  release_scratch_pool(pool, 0);
}

TEST(AuthJar, KeysIgnoreCaseAndRoundTrip) {
  authorization_jar_http* jar = new_authorization_jar_http();
  ASSERT_EQ(set_authorization_jar_http(jar, "Key.A", "Basic AAAA"), 1);
  ASSERT_EQ(set_authorization_jar_http(jar, "key.a", "Basic QkJC"), 1);
  ASSERT_EQ(set_authorization_jar_http(jar, "other:8080", "NTLM TlRMTVNTUAAD"), 1);
  EXPECT_EQ(jar->count, 2u);
  d_string_holder v(8);
  ASSERT_EQ(get_authorization_jar_http(v.s, jar, "KEY.A"), 1);
  EXPECT_EQ(v.text(), "Basic QkJC");
  EXPECT_EQ(get_authorization_jar_http(v.s, jar, "key"), 0);
  EXPECT_EQ(get_authorization_jar_http(v.s, jar, nullptr), 0);

  std::vector<uint8_t> bytes = bytes_written([&](FILE* f) { write_authorization_jar_http(jar, f); });
  FILE* f = stream_with(bytes);
  authorization_jar_http* back = read_authorization_jar_http(f);
  fclose(f);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->count, 2u);
  ASSERT_EQ(get_authorization_jar_http(v.s, back, "OTHER:8080"), 1);
  EXPECT_EQ(v.text(), "NTLM TlRMTVNTUAAD");
  EXPECT_EQ(bytes_written([&](FILE* g) { write_authorization_jar_http(back, g); }), bytes);

  FILE* t = tmpfile();
  dump_authorization_jar_http(back, t);
  rewind(t);
  std::string dump = read_rest(t);
  fclose(t);
  EXPECT_EQ(dump,
            "************ AUTHORIZATION JAR ************\n"
            "Host: Key.A; Authorization: Basic ****\n"
            "Host: other:8080; Authorization: NTLM ****\n"
            "************ AUTHORIZATION JAR ************\n");
  EXPECT_EQ(dump.find("QkJC"), std::string::npos);
  free_authorization_jar_http(back);
  free_authorization_jar_http(jar);
}

TEST(AuthJar, MalformedFormsAreRefused) {
  authorization_jar_http* jar = new_authorization_jar_http();
  set_authorization_jar_http(jar, "a", "Basic x");
  set_authorization_jar_http(jar, "b", "Basic y");
  std::vector<uint8_t> good = bytes_written([&](FILE* f) { write_authorization_jar_http(jar, f); });
  free_authorization_jar_http(jar);
  std::vector<std::vector<uint8_t>> cases;
  for (size_t cut : {(size_t)0, (size_t)4, (size_t)8, (size_t)12, (size_t)20, good.size() / 2, good.size() - 1}) cases.emplace_back(good.begin(), good.begin() + cut);
  std::vector<uint8_t> more = good;
  more[0] = 3;  // count above the lists' entries
  cases.push_back(more);
  std::vector<uint8_t> huge = good;
  for (int i = 0; i < 8; i++) huge[i] = 0xFF;
  cases.push_back(huge);
  std::vector<uint8_t> fewer = good;
  fewer[0] = 1;
  cases.push_back(fewer);
  capture_errors errors;
  for (const auto& c : cases) {
    FILE* f = stream_with(c);
    EXPECT_EQ(read_authorization_jar_http(f), nullptr) << c.size();
    fclose(f);
  }
}

}  // namespace
