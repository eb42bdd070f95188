/*
 * Checks the field map once through function pointers from the entry table and once through direct
 * calls. Both tests build a map, apply it to a source tree and compare the output as a string, in
 * which a text item appears in quotes after its element's name. The first test reuses its map,
 * trees and buffer over three documents, so later results depend on earlier calls.
 */
#include "unicode/xml/xml_field_map.h"

#include <gtest/gtest.h>

#include "entry_fixture.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "unicode/xml/xml_reader.h"
#include "xml_shape.h"

namespace {

// A pointer's type must match the header's declaration of the function behind its slot number.
struct field_slots {
  xml_field_map* (*new_map)() = slot_fn<xml_field_map* (*)()>(1567);
  xml_field_buffer* (*new_buffer)() = slot_fn<xml_field_buffer* (*)()>(1568);
  void (*free_buffer)(xml_field_buffer*) = slot_fn<void (*)(xml_field_buffer*)>(1571);
  void (*free_map)(xml_field_map*) = slot_fn<void (*)(xml_field_map*)>(1572);
  void (*apply)(xml_field_map*, xml_tree*, xml_tree*, xml_field_buffer*) =
      slot_fn<void (*)(xml_field_map*, xml_tree*, xml_tree*, xml_field_buffer*)>(1573);
  void (*add_source)(xml_field_map*, const char*, const char*) =
      slot_fn<void (*)(xml_field_map*, const char*, const char*)>(1574);
  void (*set_default)(xml_field_map*, const char*, const char*) =
      slot_fn<void (*)(xml_field_map*, const char*, const char*)>(1575);
};

TEST(XmlFieldMap, AppliedThroughTheEntryTable) {
  field_slots s;
  xml_field_map* m = s.new_map();
  xml_field_buffer* b = s.new_buffer();
  EXPECT_EQ(b->text->capacity, 1025u);
  s.add_source(m, "h1", "title");
  s.add_source(m, "title", "title");
  s.add_source(m, "h1", "title");
  s.set_default(m, "title", "untitled");
  EXPECT_EQ(m->field_count, 1u);
  EXPECT_EQ(get_int_array(m->source_counts, 0), 2);

  xml_tree* src = new_xml_tree();
  xml_tree* out = new_xml_tree();
  d_string* text = new_d_string(10);
  ASSERT_EQ(parse_str_xml_tree(src, "<?xml?><doc><h1>A</h1><title>B</title></doc>"), 1);
  s.apply(m, src, out, b);
  EXPECT_EQ(xml_list(out), "title 'A' title 'B'");
  EXPECT_EQ(get_root_xml_tree(out), nullptr);
  EXPECT_EQ(out->loaded, 1u);
  // Reading title from the output joins A and B; the separate buffer leaves the last source text,
  // B, in b.
  get_text_xml_tree(text, out, "title");
  EXPECT_STREQ(text->buf, "AB");
  EXPECT_STREQ(b->text->buf, "B");

  // No source found: the default; an unset default gives an empty text item.
  ASSERT_EQ(parse_str_xml_tree(src, "<?xml?><doc><p>x</p></doc>"), 1);
  // Field names keep their case, so Title becomes a second field beside title; this document has
  // no h2 to fill it.
  s.add_source(m, "H2", "Title");
  s.apply(m, src, out, b);
  EXPECT_EQ(xml_list(out), "title 'untitled' Title ''");
  EXPECT_EQ(xml_shape(get_element_xml_tree(out, 2)), "Title{''}");

  // Source names find elements in any letter case.
  ASSERT_EQ(parse_str_xml_tree(src, "<?xml?><doc><h2>C</h2><H1>D</H1></doc>"), 1);
  // h2 comes first in the document, but output follows field order: title takes D through h1, then
  // Title takes C through H2.
  s.apply(m, src, out, b);
  EXPECT_EQ(xml_list(out), "title 'D' Title 'C'");

  free_d_string(text);
  free_xml_tree(out);
  free_xml_tree(src);
  s.free_buffer(b);
  s.free_map(m);
  s.free_map(nullptr);
  s.free_buffer(nullptr);
}

TEST(XmlFieldMap, DefaultBeforeFirstSource) {
  xml_field_map* m = new_xml_field_map();
  set_default_xml_field_map(m, "f", "d1");
  // The second default replaces d1, and the source added next joins the same field instead of
  // making a new one.
  set_default_xml_field_map(m, "f", "d2");
  add_source_xml_field_map(m, "s", "f");
  EXPECT_EQ(m->field_count, 1u);
  xml_tree* src = new_xml_tree();
  xml_tree* out = new_xml_tree();
  xml_field_buffer* b = new_xml_field_buffer();
  apply_xml_field_map(m, src, out, b);
  EXPECT_EQ(xml_list(out), "f 'd2'");
  add_field_xml_tree(out, "g", "v");
  EXPECT_EQ(xml_list(out), "f 'd2' g 'v'");
  EXPECT_EQ(xml_shape(get_element_xml_tree(out, 2)), "g{'v'}");
  free_xml_field_buffer(b);
  free_xml_tree(out);
  free_xml_tree(src);
  free_xml_field_map(m);
}

}  // namespace
