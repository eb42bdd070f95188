// Allocation failures while a field configuration is made, loaded from its
// text or a file, and read from its binary form: a clean failure or a
// complete context at every failure point.
#include <gtest/gtest.h>

#include <string>

#include "search/index/fields/coll_context.h"
#include "search/index/fields/coll_context_fixture.h"
#include "search/index/collections/doc_reader.h"
#include "base/dstring/d_string.h"
#include "oom_sweep.h"
#include "scratch_dir.h"

namespace {

using oom::sweep;

// Everything the context writes: its configuration text and its binary form.
std::string described(void* p) {
  auto* c = (coll_context*)p;
  return coll_context_test::config_text(c) + coll_context_test::binary_form(c);
}

void dropped(void* p) { free_coll_context((coll_context*)p, 0); }

TEST(OutOfMemory, FieldConfiguration) {
  sweep("new_coll_context", {[]() -> void* { return new_coll_context(); }, described, dropped});
  sweep("parse_config_coll_context",
        {[]() -> void* { return parse_config_coll_context(coll_context_test::sample_config()); }, described, dropped});
  scratch_dir dir;
  std::string path = dir.write("fields.cfg", coll_context_test::sample_config());
  sweep("load_config_coll_context", {[&]() -> void* { return load_config_coll_context(path.c_str()); }, described, dropped});
  coll_context* c = parse_config_coll_context(coll_context_test::sample_config());
  std::string bytes = coll_context_test::binary_form(c);
  free_coll_context(c, 0);
  sweep("read_coll_context",
        oom::stream_loader<coll_context>(bytes, read_coll_context, write_coll_context,
                                         [](coll_context* k) { free_coll_context(k, 0); }));
}

}  // namespace

namespace {

// A document read by the XML reader into a state: a clean failure, or the
// field and info texts a read without failure gives.
TEST(OutOfMemory, DocumentRead) {
  coll_context* c = parse_config_coll_context(coll_context_test::sample_config());
  const char* xml = "<?xml?><d><headline>H</headline><title>T</title><a>x</a><b>y</b><text>one</text>"
                    "<text>two</text><topic>p;q</topic><author>me</author><year>2020</year></d>";
  sweep("read_xml_exact_doc",
        {[&]() -> void* {
           doc_state* s = new_doc_state(nullptr, c);
           if (!s) return nullptr;
           reset_doc_state(s);
           if (!read_xml_exact_doc(s, nullptr, xml, nullptr)) {
             free_doc_state(s);
             return nullptr;
           }
           return s;
         },
         [&](void* p) {
           auto* s = (doc_state*)p;
           build_info_text_doc_state(s);
           std::string all = s->info_text->buf;
           s->new_document = 1;
           for (s->current = 0; s->current < c->std_count; s->current++) {
             build_field_text_doc_state(s);
             all += std::string("|") + s->field_text->buf;
           }
           return all;
         },
         [](void* p) { free_doc_state((doc_state*)p); }});
  free_coll_context(c, 0);
}

}  // namespace
