// Allocation failures while rewrite rule lists are read and copied, and while
// links are generated and normalized: a clean failure or a complete result,
// nothing left allocated. Generation and normalization never fail as a whole,
// so their loads count as failed when the result is not the one a run without
// failures gives.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "oom_sweep.h"
#include "crawler/links/link_rewrite_rule.h"
#include "crawler/links/nvlink_generator.h"
#include "crawler/normalize/nvlink_normalizer.h"
#include "crawler/document/nvdoc.h"
#include "crawler/rules/filter_rule.h"
#include "containers/pool/scratch_pool.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"

namespace {

link_rewrite_rule_list* sample_list() {
  link_rewrite_rule_list* l = new_link_rewrite_rule_list();
  add_rule_link_rewrite_rule_list(l, URL_COMPONENT_DOC_REGEX, "id=(\\d)", URL_COMPONENT_QUERY_PARAM, "id");
  add_rule_link_rewrite_rule_list(l, URL_COMPONENT_STRING, "z", URL_COMPONENT_URL_REGEX, "h\\.(example)");
  add_rule_link_rewrite_rule_list(l, URL_COMPONENT_HOST, "", URL_COMPONENT_URL_FORMAT, "http://\\1/f");
  return l;
}

void write_list(FILE* f, link_rewrite_rule_list* l) { write_link_rewrite_rule_list(f, l); }
void drop_list(link_rewrite_rule_list* l) { free_link_rewrite_rule_list(l); }

TEST(OomLinks, RewriteListsReadAndCloned) {
  link_rewrite_rule_list* l = sample_list();
  std::string bytes = oom::written_text([&](FILE* f) { write_list(f, l); });
  EXPECT_GT(oom::sweep("stored rewrite list",
                       oom::stream_loader<link_rewrite_rule_list>(bytes, read_link_rewrite_rule_list, write_list,
                                                                  drop_list)),
            0u);
  oom::loader clone{[l]() -> void* { return clone_link_rewrite_rule_list(l); },
                    [](void* p) { return oom::written_text([&](FILE* f) { write_list(f, (link_rewrite_rule_list*)p); }); },
                    [](void* p) { drop_list((link_rewrite_rule_list*)p); }};
  EXPECT_GT(oom::sweep("clone_link_rewrite_rule_list", clone), 0u);
  free_link_rewrite_rule_list(l);
}

// The links a generator with one entry makes from a small page, joined by
// spaces; empty when something failed on the way.
std::string generated() {
  std::string s;
  nvlink_generator* g = new_nvlink_generator(nullptr, nullptr);
  nvcrawler_filter_rule* any = new_nvcrawler_filter_rule();
  link_rewrite_rule_list* l = g && any ? new_link_rewrite_rule_list() : nullptr;
  nvdoc* page = l ? new_nvdoc() : nullptr;
  ptr_array* out = page ? new_ptr_array(4) : nullptr;
  if (out) {
    set_type_nvcrawler_filter_rule(any, FILTER_RULE_REGEX);
    set_role_nvcrawler_filter_rule(any, FILTER_ROLE_RESTRICTED);
    set_string_nvcrawler_filter_rule(any, ".*");
    add_rule_link_rewrite_rule_list(l, URL_COMPONENT_DOC_REGEX, "id=(\\d)", URL_COMPONENT_QUERY_PARAM, "id");
    add_rule_link_rewrite_rule_list(l, URL_COMPONENT_STRING, "z", URL_COMPONENT_URL_REGEX, "h\\.(example)");
    set_url_nvdoc(page, "http://h.example/p?a=1");
    set_field_nvdoc(page, "body", "id=1 id=2", 9);
    if (add_rule_nvlink_generator(g, any, l)) {
      uint64_t n = generate_links_nvlink_generator(out, g, page);
      for (uint64_t i = 0; i < n; i++) {
        nvlink* link = (nvlink*)get_ptr_array(out, (uint32_t)i);
        s += std::string(get_url_nvlink(link)) + " ";
        free_nvlink(link);
      }
    }
  }
  free_array(out);
  free_nvdoc(page);
  free_link_rewrite_rule_list(l);
  free_nvcrawler_filter_rule(any);
  free_nvlink_generator(g);
  return s;
}

// The URL of a link normalized by a normalizer with one substitute rule.
std::string normalized() {
  std::string s;
  nvlink_normalizer* n = new_nvlink_normalizer();
  nvlink* link = n ? new_nvlink(nullptr) : nullptr;
  scratch_pool* sp = link ? new_scratch_pool() : nullptr;
  if (sp && add_substitute_rule_nvlink_normalizer(n, "[?&](sid=\\d+&?)", "")) {
    set_url_nvlink(link, "http://B\xc3\xbc" "cher.example/a b?z=1&sid=4&a=%7E");
    normalize_link_nvlink_normalizer(n, link, sp);
    s = get_url_nvlink(link);
  }
  if (sp) release_scratch_pool(sp, 0);
  free_nvlink(link);
  free_nvlink_normalizer(n);
  return s;
}

// A loader over run: its result in a d_string when it equals the reference, else null.
oom::loader whole_or_nothing(std::string (*run)(), const std::string& reference) {
  return {[run, reference]() -> void* {
            std::string got = run();
            return got == reference ? new_copy_d_string(got.c_str()) : nullptr;
          },
          [](void* p) { return std::string(((d_string*)p)->buf); },
          [](void* p) { free_d_string((d_string*)p); }};
}

TEST(OomLinks, GenerationLeavesNothingBehind) {
  std::string links = generated();
  EXPECT_EQ(links, "http://h.z/p?a=1&id=2 http://h.z/p?a=1&id=1 ");
  // Every load compiles a page filter and makes URL objects: a lighter sample.
  EXPECT_GT(oom::sweep("generate_links_nvlink_generator", whole_or_nothing(generated, links), 20, 40), 0u);
}

TEST(OomLinks, NormalizationLeavesNothingBehind) {
  std::string url = normalized();
  EXPECT_EQ(url, "http://xn--bcher-kva.example/a%20b?a=~&z=1");
  EXPECT_GT(oom::sweep("normalize_link_nvlink_normalizer", whole_or_nothing(normalized, url)), 0u);
}

}  // namespace
