// Host labels to ASCII (against Python's IDNA codec), component escaping and
// the link normalizer: substitute rules, link texts, sorted parameters and
// several threads normalizing at once.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "encoding/chmap/chmap.h"
#include "crawler/links/url_component.h"
#include "crawler/normalize/idna.h"
#include "crawler/normalize/nvlink_normalizer.h"
#include "crawler/document/nvdoc.h"
#include "containers/pool/scratch_pool.h"
#include "http/url/url_http.h"
#include "base/dstring/d_string.h"
#include "base/encoding/encoding.h"
#include "base/stream/stream.h"
#include "scratch_dir.h"
#include "test_support.h"
#include "threads.h"

namespace {

// The label's ASCII form, its result and what it reported (warnings, one a
// line); nothing goes to standard output.
struct converted {
  std::string text;
  int32_t result;
  std::string printed;
};

converted to_ascii(const std::string& label, uint32_t encoding = ENCODING_UTF8) {
  idna_context* ctx = new_idna_context();
  scratch_pool* sp = new_scratch_pool();
  d_string_holder out;
  capture_errors errors;
  fflush(stdout);
  testing::internal::CaptureStdout();
  int32_t r = to_ascii_label(ctx, out.s, label.c_str(), encoding, sp);
  fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  std::string printed;
  for (size_t i = 0; i < errors.size(); i++) {
    EXPECT_EQ(errors[i].first, (uint32_t)ERR_WARNING);
    printed += errors[i].second + "\n";
  }
  release_scratch_pool(sp, 0);
  free_idna_context(ctx);
  return {out.text(), r, printed};
}

TEST(Idna, LabelsGoToAscii) {
  struct label_case {
    const char* name;
    std::string label;
    std::string text;
    int32_t result;
    std::string printed;
  } cases[] = {
      {"ASCII kept, capitals too", "WWW-Example9", "WWW-Example9", 1, ""},
      {"empty", "", "", 1, ""},
      {"above z: nameprep lowers, no prefix", "Ab~C", "ab~c", 1, ""},
      {"bücher", "b\xc3\xbc" "cher", "xn--bcher-kva", 1, ""},
      {"capitals fold before punycode", "B\xc3\x9c" "CHER", "xn--bcher-kva", 1, ""},
      {"only non-ASCII: no hyphen", "\xe4\xbe\x8b\xe5\xad\x90", "xn--fsqu00a", 1, ""},
      {"soft hyphen dropped", "b\xc3\xbc\xc2\xad" "cher", "xn--bcher-kva", 1, ""},
      {"soft hyphen alone leaves ASCII", "ab\xc2\xad" "c", "abc", 1, ""},
      {"sharp s folds to ss", "stra\xc3\x9f" "e", "strasse", 1, ""},
      {"compatibility forms", "\xef\xbc\xa1\xef\xbd\x82", "ab", 1, ""},
      {"composition", "u\xcc\x88" "ber", "xn--ber-goa", 1, ""},
      {"hangul", "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4", "xn--3e0bk47br7k", 1, ""},
      {"space is prohibited", "b\xc3\xbc" "c her", "b\xc3\xbc" "c her", 1, "NAMEPREP: Prohibited input U+ 00000020\n"},
      {"private use is prohibited", "b\xc3\xbc\xee\x80\x80", "b\xc3\xbc\xee\x80\x80", 1,
       "NAMEPREP: Prohibited input U+ 0000E000\n"},
      {"malformed", "\xc3\x28", "", 0, "Conversion from UTF-8 to UCS-4 failed: malformed input at byte 1\n"},
      {"no start byte", "a\xbf", "", 0, "This might be UTF-8, but I don't understand it at byte 1\n"},
      {"out of range", "a\xe0\x80\x80", "", 0, "Bogus UTF-8 character detected (out of legal range) at byte 2\n"},
      {"cut off keeps its bits", "a\xc3", "a\x03", 1, ""},
      {"overlong forms decode", "\xc1\x81" "b", "Ab", 1, ""},
      {"a decoded U+0000 keeps the label", "a\xc0\x80", "", 0, ""},
      {"cut off to U+0000 too", "a\xfc", "", 0, ""},
  };
  for (const label_case& c : cases) {
    converted got = to_ascii(c.label);
    EXPECT_EQ(got.text, c.text) << c.name;
    EXPECT_EQ(got.result, c.result) << c.name;
    EXPECT_EQ(got.printed, c.printed) << c.name;
  }
  // Not UTF-8: without a map the label stays, with one it is converted first.
  EXPECT_EQ(to_ascii("b\xfc" "cher", ENCODING_ISO8859_1).result, 0);
}

// One of the scripts the generated labels mix; code points first..last.
struct script_range {
  uint32_t first, last;
};

void put_utf8(std::string& s, uint32_t cp) {
  if (cp < 0x80) s += (char)cp;
  else if (cp < 0x800) s += {(char)(0xC0 | cp >> 6), (char)(0x80 | (cp & 63))};
  else if (cp < 0x10000) s += {(char)(0xE0 | cp >> 12), (char)(0x80 | ((cp >> 6) & 63)), (char)(0x80 | (cp & 63))};
  else
    s += {(char)(0xF0 | cp >> 18), (char)(0x80 | ((cp >> 12) & 63)), (char)(0x80 | ((cp >> 6) & 63)),
          (char)(0x80 | (cp & 63))};
}

std::vector<std::string> random_labels(size_t n) {
  static const script_range ranges[] = {
      {'a', 'z'},       {'A', 'Z'},       {'0', '9'},       {'-', '-'},       {0xC0, 0x17F},    {0x391, 0x3CE},
      {0x400, 0x45F},   {0x4E00, 0x9FA5}, {0xAC00, 0xD7A3}, {0x1100, 0x1112}, {0x1161, 0x1175}, {0x11A8, 0x11C2},
      {0xFF01, 0xFF5E}, {0xFB00, 0xFB06}, {0x2160, 0x217F}, {0x3300, 0x33FF}, {0x300, 0x315},   {0xAD, 0xAD},
      {0x200B, 0x200D}, {0x2010, 0x2027}, {0xE000, 0xE00F}, {0x1E00, 0x1EFF}, {0x3040, 0x30FF}};
  std::mt19937 rng(1271);
  std::vector<std::string> labels;
  while (labels.size() < n) {
    std::string s;
    bool wide = false;
    size_t chars = 1 + rng() % 20;
    for (size_t k = 0; k < chars; k++) {
      const script_range& r = ranges[rng() % (sizeof ranges / sizeof ranges[0])];
      uint32_t cp = r.first + rng() % (r.last - r.first + 1);
      std::string one;
      put_utf8(one, cp);
      if (s.size() + one.size() > 63) break;
      s += one;
      wide |= cp >= 0x80;
    }
    if (wide) labels.push_back(s);
  }
  return labels;
}

// Python's verdict per label: "OK <ascii>", "PROHIBITED" or "SKIP": a result
// that depends on the rules left unchecked here (bidi, unassigned code
// points, the length of a label), on Python's newer case data, or on a space
// or control character that is refused here before normalization while
// Python checks only the normalized label (where such characters have
// become ASCII spaces, which it lets through).
const char PYTHON_SCRIPT[] = R"(
import sys, stringprep, unicodedata, encodings.idna as idna
u = unicodedata.ucd_3_2_0
def newer(c):
    return u.category(c) == 'Cn' or any(u.category(x) == 'Cn' for x in stringprep.map_table_b2(c))
def refused_first(c):
    return not stringprep.in_table_b1(c) and (stringprep.in_table_c11(c) or stringprep.in_table_c12(c) or
                                              stringprep.in_table_c21(c) or stringprep.in_table_c22(c))
for line in sys.stdin:
    label = bytes.fromhex(line.strip()).decode('utf-8')
    if any(newer(c) or refused_first(c) for c in label):
        print('SKIP'); continue
    try:
        print('OK ' + idna.ToASCII(label).decode('ascii'))
    except UnicodeError as e:
        print('PROHIBITED' if 'Invalid character' in str(e) else 'SKIP')
)";

TEST(Idna, LabelsAgreeWithPythonsCodec) {
  scratch_dir dir;
  std::vector<std::string> labels = random_labels(5000);
  std::string hex;
  for (const std::string& l : labels) {
    for (unsigned char c : l) {
      char b[3];
      snprintf(b, sizeof b, "%02x", c);
      hex += b;
    }
    hex += "\n";
  }
  std::string script = dir.write("idna.py", PYTHON_SCRIPT);
  std::string input = dir.write("labels.txt", hex);
  std::string output = dir.file("verdicts.txt");
  if (system(("python3 '" + script + "' < '" + input + "' > '" + output + "' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "python3 with encodings.idna and stringprep is not available";
  std::string verdicts = file_text(output);
  idna_context* ctx = new_idna_context();
  scratch_pool* sp = new_scratch_pool();
  d_string_holder out;
  size_t at = 0, compared = 0, prohibited = 0;
  capture_errors errors;
  for (const std::string& label : labels) {
    size_t end = verdicts.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    std::string v = verdicts.substr(at, end - at);
    at = end + 1;
    if (v == "SKIP") continue;
    EXPECT_EQ(to_ascii_label(ctx, out.s, label.c_str(), ENCODING_UTF8, sp), 1) << label;
    if (v == "PROHIBITED") {
      prohibited++;
      EXPECT_EQ(out.text(), label);
    } else {
      compared++;
      EXPECT_EQ("OK " + out.text(), v) << label;
    }
  }
  // One warning for each label Python refuses, and none for the others.
  size_t messages = 0;
  for (size_t i = 0; i < errors.size(); i++)
    messages += errors[i].first == ERR_WARNING && errors[i].second.rfind("NAMEPREP: Prohibited input U+ ", 0) == 0;
  EXPECT_EQ(errors.size(), messages);
  EXPECT_EQ(messages, prohibited);
  release_scratch_pool(sp, 0);
  free_idna_context(ctx);
  EXPECT_GT(compared, 3000u);
  EXPECT_GT(prohibited, 100u);
}

TEST(Idna, ComponentsEscapeByTheirOwnSets) {
  constexpr uint32_t USER = URL_COMPONENT_USERNAME, PATH = URL_COMPONENT_PATH, NAME = URL_COMPONENT_QUERY_PARAM_NAME,
                     VALUE = URL_COMPONENT_QUERY_PARAM_VALUE, FRAG = URL_COMPONENT_FRAGMENT;
  struct escape_case {
    uint32_t component;
    const char* text;
    const char* escaped;
  } cases[] = {
      {PATH, "/a b:c/d", "/a%20b%3ac/d"},
      {PATH, "/t\tx", "/t%09x"},
      {PATH, "/%2F%2f", "/%2f%2f"},
      // An escaped unreserved byte is the byte itself.
      {PATH, "/%61%7E%2d%2E%5f%41", "/a~-._A"},
      {VALUE, "%61%26", "a%26"},
      {PATH, "/%zz%4", "/%25zz%254"},
      {PATH, "/\xc3\xbc~-._", "/%c3%bc~-._"},
      {PATH, "/!$&'()*+,;=@", "/!$&'()*+,;=@"},
      {PATH, "/?#[]", "/%3f%23%5b%5d"},
      {VALUE, "a b&c=d", "a%20b%26c%3dd"},
      {NAME, "n/m@", "n%2fm%40"},
      {USER, "u!$&'()*+,;=:@/", "u!$&'()*+,;=%3a%40%2f"},
      {URL_COMPONENT_PASSWORD, "p w", "p%20w"},
      {FRAG, "f:@/?!#", "f:@/?!%23"},
      {URL_COMPONENT_HOST, "a/b", "a%2fb"},
  };
  for (const escape_case& c : cases) {
    d_string_holder out;
    set_d_string(out.s, ">");
    escape_url_component(out.s, c.text, c.component);
    EXPECT_EQ(out.text(), std::string(">") + c.escaped) << c.text;
  }
}

nvlink* make_link(const char* url, const char* text = "", uint32_t encoding = ENCODING_UTF8) {
  nvlink* l = new_nvlink(nullptr);
  set_url_nvlink(l, url);
  set_text_nvlink(l, text);
  l->encoding = encoding;
  return l;
}

std::string normalized(nvlink_normalizer* n, const char* url, scratch_pool* sp = nullptr) {
  nvlink* l = make_link(url);
  normalize_link_nvlink_normalizer(n, l, sp);
  std::string s = get_url_nvlink(l);
  free_nvlink(l);
  return s;
}

TEST(NvlinkNormalizer, ComponentsAndSortedQuery) {
  nvlink_normalizer* n = new_nvlink_normalizer();
  struct row {
    const char* url;
    const char* expected;
  } rows[] = {
      {"http://Www.Example.com/a b?z=1&a=x y&m", "http://www.example.com/a%20b?a=x%20y&m&z=1"},
      {"http://b\xc3\xbc" "cher.example/%7E/?q=%C3%A9", "http://xn--bcher-kva.example/~/?q=%c3%a9"},
      {"http://u%3A:p w@h.example/p", "http://u%3a:p%20w@h.example/p"},
      // One page, whatever its spelling: the fragment goes, so do "//" and
      // dot segments, escaped unreserved bytes are the bytes themselves.
      {"http://h.example/a/b.html#top", "http://h.example/a/b.html"},
      {"http://h.example//a//b.html", "http://h.example/a/b.html"},
      {"http://h.example/a/./c/../b.html", "http://h.example/a/b.html"},
      {"http://h.example/%61/b.html", "http://h.example/a/b.html"},
      {"http://h.example/a/%2e%2e/b/", "http://h.example/b/"},
      {"http://h.example/a/..", "http://h.example/"},
      {"http://h.example/../../x", "http://h.example/x"},
      {"HTTP://H.EXAMPLE:80/x", "http://h.example/x"},
      {"http://h.example:8080//x/", "http://h.example:8080/x/"},
  };
  for (const row& r : rows) EXPECT_EQ(normalized(n, r.url), r.expected) << r.url;
  // Normalizing a normal form changes nothing.
  for (const row& r : rows) EXPECT_EQ(normalized(n, r.expected), r.expected) << r.expected;
  free_nvlink_normalizer(n);
}

TEST(NvlinkNormalizer, SubstituteRulesRunUntilStableOrTheirLimit) {
  nvlink_normalizer* n = new_nvlink_normalizer();
  // A session parameter that changes on every visit, removed wherever it stands.
  ASSERT_EQ(add_substitute_rule_nvlink_normalizer(n, "[?&](sid=[0-9a-f]+&?)", ""), 1);
  EXPECT_EQ(normalized(n, "http://h.example/p?sid=1a2b&x=1&sid=ff"), "http://h.example/p?x=1");
  EXPECT_EQ(normalized(n, "http://h.example/p?x=1"), "http://h.example/p?x=1");
  // An expression without groups changes nothing; one that does not compile neither.
  add_substitute_rule_nvlink_normalizer(n, "x=1", "y");
  add_substitute_rule_nvlink_normalizer(n, "(", "y");
  EXPECT_EQ(normalized(n, "http://h.example/p?x=1"), "http://h.example/p?x=1");
  free_nvlink_normalizer(n);
  // A rule whose replacement always matches again and changes the text: each
  // application adds one "b", and the limit ends it.
  nvlink_normalizer* grow = new_nvlink_normalizer();
  add_substitute_rule_nvlink_normalizer(grow, "/(a)", "ab");
  std::string got = normalized(grow, "http://h.example/a");
  EXPECT_EQ(got, "http://h.example/a" + std::string(NVLINK_NORMALIZER_MAX_APPLICATIONS, 'b'));
  FILE* dump = tmpfile();
  dump_nvlink_normalizer(grow, dump);
  rewind(dump);
  EXPECT_EQ(read_rest(dump),
            "************ NVLINK NORMALIZER ************\nnumber of substitute rules = 1\n"
            "************ NVLINK NORMALIZER ************\n");
  fclose(dump);
  free_nvlink_normalizer(grow);
}

TEST(NvlinkNormalizer, LinkTextsGoToUtf8ThroughTheMap) {
  nvlink_normalizer* n = new_nvlink_normalizer();
  // Without a map, texts and non-UTF-8 hosts keep their bytes.
  nvlink* l = make_link("http://b\xfc" "cher.example/", "gr\xfc\xdf" "e", ENCODING_ISO8859_1);
  normalize_link_nvlink_normalizer(n, l, nullptr);
  EXPECT_STREQ(get_text_nvlink(l), "gr\xfc\xdf" "e");
  EXPECT_EQ(get_encoding_nvlink(l), (uint32_t)ENCODING_ISO8859_1);
  EXPECT_STREQ(get_url_nvlink(l), "http://b\xfc" "cher.example/");
  free_nvlink(l);
  // A map without tables: Latin-1 needs none, but the normalizer converts only with a map.
  scratch_dir dir;
  std::string path = dir.file("map.bin");
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  chmap empty{};
  write_uint32_stream(f, 7);
  write_uint32_stream(f, CHMAP_TAG);
  write_chmap(f, &empty);
  fclose(f);
  capture_errors errors;
  EXPECT_EQ(load_chmap_nvlink_normalizer(n, dir.file("none.bin").c_str()), 0);
  EXPECT_EQ(get_chmap_nvlink_normalizer(n), nullptr);
  ASSERT_EQ(load_chmap_nvlink_normalizer(n, path.c_str()), 1);
  ASSERT_EQ(load_chmap_nvlink_normalizer(n, path.c_str()), 1);  // the first map is released
  ASSERT_NE(get_chmap_nvlink_normalizer(n), nullptr);
  l = make_link("http://b\xfc" "cher.example/", "gr\xfc\xdf" "e", ENCODING_ISO8859_1);
  normalize_link_nvlink_normalizer(n, l, nullptr);
  EXPECT_STREQ(get_text_nvlink(l), "gr\xc3\xbc\xc3\x9f" "e");
  EXPECT_EQ(get_encoding_nvlink(l), (uint32_t)ENCODING_UTF8);
  EXPECT_STREQ(get_url_nvlink(l), "http://xn--bcher-kva.example/");
  free_nvlink(l);
  free_nvlink_normalizer(n);
}

struct shared_run {
  nvlink_normalizer* n;
  const std::vector<std::string>* urls;
  std::vector<std::string> results;
};

// Normalizes every URL with one work link and one scratch pool, as a fetch thread does.
void* normalize_all(void* arg) {
  shared_run* run = (shared_run*)arg;
  scratch_pool* sp = new_scratch_pool();
  nvlink* l = new_nvlink(nullptr);
  for (const std::string& u : *run->urls) {
    clear_nvlink(l);
    set_url_nvlink(l, u.c_str());
    normalize_link_nvlink_normalizer(run->n, l, sp);
    run->results.push_back(get_url_nvlink(l));
  }
  free_nvlink(l);
  release_scratch_pool(sp, 0);
  return nullptr;
}

TEST(NvlinkNormalizer, ThreadsAgreeWithOneThread) {
  nvlink_normalizer* n = new_nvlink_normalizer();
  add_substitute_rule_nvlink_normalizer(n, "[?&](sid=\\d+&?)", "");
  std::vector<std::string> labels = random_labels(200);
  std::vector<std::string> urls;
  for (size_t i = 0; i < 10000; i++)
    urls.push_back("http://" + labels[i % labels.size()] + ".example/p " + std::to_string(i) + "?z=" +
                   std::to_string(i % 7) + "&sid=" + std::to_string(i) + "&a=%4A");
  shared_run one{n, &urls, {}};
  fflush(stdout);
  testing::internal::CaptureStdout();
  normalize_all(&one);
  std::vector<shared_run> runs(8, shared_run{n, &urls, {}});
  std::vector<pthread_t*> threads;
  for (shared_run& r : runs) threads.push_back(start_thread(normalize_all, &r));
  for (pthread_t* t : threads) join_and_free(t);
  testing::internal::GetCapturedStdout();
  for (const shared_run& r : runs) EXPECT_TRUE(r.results == one.results);
  EXPECT_EQ(one.results[3].substr(one.results[3].find('?')), "?a=J&z=3");
  free_nvlink_normalizer(n);
}

}  // namespace
