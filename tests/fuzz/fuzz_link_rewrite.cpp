// Link rewrite lists: the bytes as a stored list (what reads back writes,
// reads and writes again to the same bytes), then, when short enough to stay
// cheap, run by the link generator over a fixed page: every generated link
// must belong to the page and carry a URL.
#include <stdlib.h>
#include <string.h>

#include "harness.h"
#include "crawler/links/link_rewrite_rule.h"
#include "crawler/links/nvlink_generator.h"
#include "crawler/document/nvdoc.h"
#include "crawler/rules/filter_rule.h"
#include "base/array/ptr_array.h"

namespace {

// Lists are compared through their written bytes, so this string stands for the list in the
// round-trip check.
std::string stored(link_rewrite_rule_list* l) {
  return fuzz::written([&](FILE* f) { write_link_rewrite_rule_list(f, l); });
}

// Generation multiplies: lists of more rules would only test the caps, slowly.
constexpr uint64_t MAX_RULES_RUN = 2;

// The generator, filter and page are built on the first call and kept; only the rule list changes
// from call to call.
void generate(link_rewrite_rule_list* list) {
  static nvlink_generator* gen = new_nvlink_generator(nullptr, nullptr);
  // The pattern ".*" matches whatever URL the page has, so the filter does not depend on the
  // input.
  static nvcrawler_filter_rule* any = [] {
    nvcrawler_filter_rule* r = new_nvcrawler_filter_rule();
    set_type_nvcrawler_filter_rule(r, FILTER_RULE_REGEX);
    set_role_nvcrawler_filter_rule(r, FILTER_ROLE_RESTRICTED);
    set_string_nvcrawler_filter_rule(r, ".*");
    return r;
  }();
  // The body is fixed so that the seeds' patterns find something: "id=(\d)" matches twice, and
  // "(\w)=(\w)" three times, at "d=1", "k=v" and "d=2".
  static nvdoc* page = [] {
    nvdoc* d = new_nvdoc();
    set_url_nvdoc(d, "http://u:p@h.example/d/f?a=1#x");
    const char body[] = "id=1 k=v id=2";
    // The size leaves out the closing NUL, so the field is 13 bytes long.
    set_field_nvdoc(d, "body", body, sizeof body - 1);
    return d;
  }();
  // Removes the previous input's rule; without this, rules would pile up and the result would
  // depend on earlier inputs.
  clear_nvlink_generator(gen);
  if (!add_rule_nvlink_generator(gen, any, list)) abort();
  ptr_array* out = new_ptr_array(4);
  uint64_t n = generate_links_nvlink_generator(out, gen, page);
  if (n > NVLINK_GENERATOR_MAX_URLS) abort();
  // The parent is compared by pointer, so a link has to refer to the page's own URL object, not to
  // an equal copy. The links belong to this function: each is freed here, and the array itself
  // after the loop.
  for (uint64_t i = 0; i < n; i++) {
    nvlink* l = (nvlink*)get_ptr_array(out, (uint32_t)i);
    if (!l || get_parent_url_nvlink(l) != get_url_object_nvdoc(page) || !get_url_nvlink(l)) abort();
    free_nvlink(l);
  }
  free_array(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  uint8_t selector = data[0];
  FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(selector));
  // A null list means the bytes were refused, which is a normal outcome. The file is closed before
  // that test, so both paths release it.
  link_rewrite_rule_list* l = read_link_rewrite_rule_list(f);
  fuzz::close_bytes(f);
  if (!l) return 0;
  // The comparison starts from the first written form, not from the input, because different input
  // bytes may read as the same list.
  std::string once = stored(l);
  FILE* g = fuzz::open_bytes((const uint8_t*)once.data(), once.size(), true);
  link_rewrite_rule_list* again = read_link_rewrite_rule_list(g);
  fuzz::close_bytes(g);
  // What the writer produced must be accepted by the reader, so a null here is a failure, unlike
  // for the input.
  if (!again || stored(again) != once) abort();
  // A list of three or more rules gets the round-trip check only.
  if (get_count_link_rewrite_rule_list(l) <= MAX_RULES_RUN) generate(l);
  free_link_rewrite_rule_list(again);
  free_link_rewrite_rule_list(l);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  // The fields follow the argument order of the source setter, then of the destination setter.
  struct rule {
    uint32_t src;
    const char* src_text;
    uint64_t min, max;
    uint32_t dst;
    const char* dst_text;
  };
  // No list has more than two rules, so each one is within MAX_RULES_RUN and is generated from as
  // well as stored. The last is the empty list.
  const std::vector<std::vector<rule>> lists = {
      {{URL_COMPONENT_STRING, "abc", 1, 0, URL_COMPONENT_QUERY_PARAM, "page"}},
      {{URL_COMPONENT_DOC_REGEX, "id=(\\d)", 1, 0, URL_COMPONENT_QUERY_PARAM, "id"},
       {URL_COMPONENT_HOST, "", 0, 0, URL_COMPONENT_URL_FORMAT, "http://\\1/x\\t\\2\\"}},
      {{URL_COMPONENT_DOC_REGEX, "(\\w)=(\\w)", 1, 2, URL_COMPONENT_URL_REGEX, "h\\.(example)/(d)"},
       {URL_COMPONENT_URL_REGEX, "(a)=(1)?", 0, 0, URL_COMPONENT_SCHEME, ""}},
      {{URL_COMPONENT_SCHEME, "", 1, 0, URL_COMPONENT_PATH, ""},
       {URL_COMPONENT_QUERY, "", 1, 0, URL_COMPONENT_FRAGMENT, ""}},
      {{URL_COMPONENT_FILENAME, "", 1, 0, URL_COMPONENT_QUERY_PARAM_NAME, ""},
       {URL_COMPONENT_PORT, "", 1, 0, URL_COMPONENT_PORT, ""}},
      {},
  };
  // Each rule object is freed right after it is appended; the list is then written and freed in
  // turn.
  for (const auto& rules : lists) {
    link_rewrite_rule_list* l = new_link_rewrite_rule_list();
    for (const rule& r : rules) {
      link_rewrite_rule* x = new_link_rewrite_rule();
      set_source_link_rewrite_rule(x, r.src, r.src_text, r.min, r.max);
      set_destination_link_rewrite_rule(x, r.dst, r.dst_text);
      append_link_rewrite_rule_list(l, x);
      free_link_rewrite_rule(x);
    }
    fuzz::add_seed(out, 0, stored(l));
    free_link_rewrite_rule_list(l);
  }
}
