// Link normalization: the bytes as a URL and a link text (split at the first
// line feed) through the normalizer, as a host label through the label
// conversion, and as component text through the escaping, whose output must
// hold only printable ASCII and stay as it is when escaped again.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "harness.h"
#include "crawler/links/url_component.h"
#include "crawler/normalize/idna.h"
#include "crawler/normalize/nvlink_normalizer.h"
#include "crawler/document/nvdoc.h"
#include "containers/pool/scratch_pool.h"
#include "base/dstring/d_string.h"
#include "base/encoding/encoding.h"

namespace {

// One set of objects serves all inputs, so each user must clear the link or string it is about to
// fill.
struct work {
  nvlink_normalizer* norm;
  scratch_pool* sp;
  nvlink* link;
  d_string* a;
  d_string* b;
};

work& shared() {
  static work w = [] {
    // Label conversion reports on standard output; the fuzzer has no use for it.
    if (!freopen("/dev/null", "w", stdout)) abort();
    work x{new_nvlink_normalizer(), new_scratch_pool(), new_nvlink(nullptr), new_d_string(64), new_d_string(64)};
    // In the first seed this matches "&sid=9&"; the group holds "sid=9&", without the leading
    // separator.
    add_substitute_rule_nvlink_normalizer(x.norm, "[?&](sid=[^&]*&?)", "");
    // Matches the "/./" after the port in the second seed.
    add_substitute_rule_nvlink_normalizer(x.norm, "(/\\./)", "/");
    return x;
  }();
  return w;
}

void normalize(work& w, const std::string& input, uint32_t encoding) {
  // Without a line feed cut is npos, so substr takes the whole input as the URL and the link text
  // stays empty.
  size_t cut = input.find('\n');
  // Going through c_str() ends the URL at its first NUL, as the C interface would see it; the text
  // is cut the same way.
  std::string url = input.substr(0, cut).c_str();
  std::string text = cut == std::string::npos ? std::string() : std::string(input.substr(cut + 1).c_str());
  clear_nvlink(w.link);
  set_url_nvlink(w.link, url.c_str());
  set_text_nvlink(w.link, text.c_str());
  w.link->encoding = encoding;
  // Normalizing has to report 1 whatever the bytes are, and it has to leave a URL in the link.
  if (normalize_link_nvlink_normalizer(w.norm, w.link, w.sp) != 1) abort();
  if (!get_url_nvlink(w.link)) abort();
}

void label(work& w, const std::string& input, uint32_t encoding) {
  std::string text = input.c_str();
  // Both 0 and 1 are valid answers, but the output is checked only after 1: its stored length must
  // equal strlen, so it may not hold a NUL.
  int32_t r = to_ascii_label(w.norm->idna, w.a, text.c_str(), encoding, w.sp);
  if (r != 0 && r != 1) abort();
  if (r && strlen(w.a->buf) != w.a->len) abort();
}

void escape(work& w, const std::string& input) {
  std::string text = input.c_str();
  static const uint32_t components[] = {URL_COMPONENT_USERNAME, URL_COMPONENT_PATH, URL_COMPONENT_QUERY_PARAM_VALUE,
                                        URL_COMPONENT_FRAGMENT, URL_COMPONENT_HOST};
  for (uint32_t c : components) {
    // Emptied for each component, so that the checks below see this component's output alone.
    reset_d_string(w.a);
    escape_url_component(w.a, text.c_str(), c);
    // The cast matters where char is signed: bytes from 0x80 up would be negative and pass for
    // small values. Allowed are 0x21 to 0x7E, so a space fails too.
    for (uint64_t i = 0; i < w.a->len; i++)
      if ((uint8_t)w.a->buf[i] <= ' ' || (uint8_t)w.a->buf[i] >= 0x7F) abort();
    reset_d_string(w.b);
    // Escaping the output again must change nothing. If the percent sign of "%20" were escaped
    // once more, giving "%2520", the comparison would fail.
    escape_url_component(w.b, w.a->buf, c);
    if (strcmp(w.a->buf, w.b->buf) != 0) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  uint8_t selector = data[0];
  std::string input((const char*)data + 1, size - 1);
  work& w = shared();
  // The flag that selects the file kind in other targets selects the encoding here; escape() does
  // not use it.
  uint32_t encoding = fuzz::regular_file(selector) ? ENCODING_UTF8 : ENCODING_ISO8859_1;
  switch (fuzz::pick(selector, 3)) {
    case 0:
      normalize(w, input, encoding);
      break;
    case 1:
      label(w, input, encoding);
      break;
    default:
      escape(w, input);
      break;
  }
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  // The literal is split after \xbc because a hex escape runs on through every hex digit, and the
  // "c" of "cher" is one.
  fuzz::add_seed(out, 0, "http://B\xc3\xbc" "cher.Example/a b/%7E?z=1&sid=9&a=x y#f g\nt\xfc" "xt");
  fuzz::add_seed(out, 0, "http://u:p w@h.example:81/./p?q=%C3%A9&q=2");
  fuzz::add_seed(out, 1, "b\xc3\xbc" "cher");
  fuzz::add_seed(out, 1, "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4");
  fuzz::add_seed(out, 1, "u\xcc\x88\xc2\xad\xef\xbc\xa1");
  fuzz::add_seed(out, 1, "\xc3\x28\xe0\x80\x80\xfd\xbf\xbf\xbf\xbf\xbf");
  // "%2F" is a complete escape and "%zz" is not, so the seed covers both uses of the percent sign.
  fuzz::add_seed(out, 2, "/a b:%2F%zz\t\xc3\xbc?#[]");
}
