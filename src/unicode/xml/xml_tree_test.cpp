/*
 * Checks the XML tree from two sides: built by hand through functions fetched by slot number, and
 * queried for text by element name. The first test carries one tree through building, clearing,
 * reading and freeing, so its later steps depend on the state left by earlier ones. The second
 * calls the functions directly, first on a parsed document and then on a hand-built list whose
 * empty texts show where separators and line feeds go. Records handed to a tree are freed with it,
 * the others one by one.
 */
#include "unicode/xml/xml_tree.h"

#include <gtest/gtest.h>

#include "entry_fixture.h"
#include "base/dstring/d_string.h"
#include "unicode/xml/xml_reader.h"
#include "xml_shape.h"

namespace {

TEST(XmlTree, BuiltByHandThroughTheEntryTable) {
  // The signatures in this block are written out by hand, so each must agree with the declaration
  // in xml_tree.h of the function behind its slot.
  auto new_tree = slot_fn<xml_tree* (*)()>(1564);
  auto new_element = slot_fn<xml_element* (*)()>(1565);
  auto new_attribute = slot_fn<xml_attribute* (*)()>(1563);
  auto set_attr_name = slot_fn<void (*)(xml_attribute*, const char*)>(1582);
  auto set_attr_value = slot_fn<void (*)(xml_attribute*, const char*)>(1583);
  auto attr_name = slot_fn<const char* (*)(xml_attribute*)>(1580);
  auto attr_value = slot_fn<const char* (*)(xml_attribute*)>(1581);
  auto set_name = slot_fn<void (*)(xml_element*, const char*)>(1608);
  auto set_text = slot_fn<void (*)(xml_element*, const char*)>(1603);
  auto name = slot_fn<const char* (*)(xml_element*)>(1600);
  auto text = slot_fn<const char* (*)(xml_element*)>(1599);
  auto add_attribute = slot_fn<int32_t (*)(xml_element*, xml_attribute*)>(1609);
  auto add_child = slot_fn<int32_t (*)(xml_element*, xml_element*)>(1610);
  auto attribute_count = slot_fn<uint32_t (*)(xml_element*)>(1601);
  auto child_count = slot_fn<uint32_t (*)(xml_element*)>(1602);
  auto get_attribute = slot_fn<xml_attribute* (*)(xml_element*, int32_t)>(1605);
  auto get_child = slot_fn<xml_element* (*)(xml_element*, int32_t)>(1606);
  auto find_attribute = slot_fn<xml_attribute* (*)(xml_element*, const char*)>(1607);
  auto add_element = slot_fn<int32_t (*)(xml_tree*, xml_element*)>(1594);
  auto set_root = slot_fn<void (*)(xml_tree*, xml_element*)>(1595);
  auto get_root = slot_fn<xml_element* (*)(xml_tree*)>(1586);
  auto element_count = slot_fn<uint32_t (*)(xml_tree*)>(1588);
  auto get_element = slot_fn<xml_element* (*)(xml_tree*, int32_t)>(1591);
  auto add_declaration = slot_fn<int32_t (*)(xml_tree*, xml_attribute*)>(1593);
  auto declaration_count = slot_fn<uint32_t (*)(xml_tree*)>(1587);
  auto get_declaration = slot_fn<xml_attribute* (*)(xml_tree*, int32_t)>(1590);
  auto find_declaration = slot_fn<xml_attribute* (*)(xml_tree*, const char*)>(1592);
  auto clear_tree = slot_fn<void (*)(xml_tree*)>(1584);
  auto free_tree = slot_fn<void (*)(xml_tree*)>(1585);
  auto free_element = slot_fn<void (*)(xml_element*)>(1598);
  auto free_attribute = slot_fn<void (*)(xml_attribute*)>(1579);

  xml_tree* t = new_tree();
  EXPECT_EQ(get_root(t), nullptr);
  EXPECT_EQ(element_count(t), 0u);
  EXPECT_EQ(declaration_count(t), 0u);
  EXPECT_EQ(t->loaded, 0u);

  xml_element* a = new_element();
  EXPECT_EQ(a->kind, (uint32_t)XML_ELEMENT);
  set_name(a, "Doc");
  EXPECT_STREQ(name(a), "Doc");
  // Text set on an element itself is separate from its text-item children; the shape compared
  // further down shows only 'body'.
  set_text(a, "own text");
  EXPECT_STREQ(text(a), "own text");

  xml_attribute* x1 = new_attribute();
  set_attr_name(x1, "HRef");
  set_attr_value(x1, "U V");
  EXPECT_STREQ(attr_name(x1), "href");
  EXPECT_STREQ(attr_value(x1), "U V");
  // Shares the lowercased name of x1 and gets no value, so the lookup below can tell which of the
  // two wins.
  xml_attribute* x2 = new_attribute();
  set_attr_name(x2, "href");
  EXPECT_EQ(add_attribute(a, x1), 0);
  EXPECT_EQ(add_attribute(a, x2), 1);
  EXPECT_EQ(add_attribute(a, nullptr), -1);
  // x2 already belongs to a; the call returns before touching it, so ownership does not change.
  EXPECT_EQ(add_attribute(nullptr, x2), -1);
  EXPECT_EQ(attribute_count(a), 2u);
  EXPECT_EQ(find_attribute(a, "href"), x2);
  EXPECT_EQ(find_attribute(a, "HRef"), nullptr);
  EXPECT_EQ(get_attribute(a, 0), x1);
  // With two attributes, 2 is the first index past the end.
  for (int32_t i : {-1, 2, 1000}) EXPECT_EQ(get_attribute(a, i), nullptr) << i;
  // The table keeps the name an attribute had when it was added.
  set_attr_name(x1, "other");
  // The table knows only "href", which now leads to x2, so x1 can be reached only by its index 0.
  EXPECT_EQ(find_attribute(a, "other"), nullptr);

  xml_element* item = new_element();
  // No setter exists for the kind, and a new record starts as an element, so a text item has to be
  // marked by hand.
  item->kind = XML_TEXT;
  set_text(item, "body");
  EXPECT_EQ(add_child(a, item), 0);
  EXPECT_EQ(add_child(a, nullptr), -1);
  EXPECT_EQ(child_count(a), 1u);
  EXPECT_EQ(get_child(a, 0), item);
  EXPECT_EQ(get_child(a, 1), nullptr);
  EXPECT_EQ(get_child(a, -1), nullptr);

  EXPECT_EQ(add_element(t, a), 0);
  // The child link made above does not own item; this call is what makes the tree free it.
  EXPECT_EQ(add_element(t, item), 1);
  EXPECT_EQ(add_element(t, nullptr), -1);
  EXPECT_EQ(add_element(nullptr, a), -1);
  set_root(t, a);
  EXPECT_EQ(get_root(t), a);
  EXPECT_EQ(element_count(t), 2u);
  EXPECT_EQ(get_element(t, 1), item);
  EXPECT_EQ(get_element(t, 2), nullptr);
  EXPECT_EQ(get_element(t, -5), nullptr);

  xml_attribute* v = new_attribute();
  set_attr_name(v, "version");
  EXPECT_EQ(add_declaration(t, v), 0);
  EXPECT_EQ(add_declaration(t, nullptr), -1);
  EXPECT_EQ(declaration_count(t), 1u);
  EXPECT_EQ(get_declaration(t, 0), v);
  EXPECT_EQ(get_declaration(t, 1), nullptr);
  EXPECT_EQ(find_declaration(t, "version"), v);
  EXPECT_EQ(find_declaration(t, "Version"), nullptr);
  // The shape shows current attribute names, hence "other" for x1, although the lookup table still
  // goes by the name at the time of adding.
  EXPECT_EQ(xml_shape(get_root(t)), "Doc[other=U V,href=]{'body'}");

  // From here on a, item, x1, x2 and v must not be used: the attributes are freed and the element
  // records are the tree's to recycle.
  clear_tree(t);
  EXPECT_EQ(get_root(t), nullptr);
  EXPECT_EQ(element_count(t), 0u);
  EXPECT_EQ(declaration_count(t), 0u);
  // The list itself survives the clear, so null here comes from the count having dropped to 0.
  EXPECT_EQ(get_element(t, 0), nullptr);
  EXPECT_EQ(get_declaration(t, 0), nullptr);
  EXPECT_EQ(find_declaration(t, "version"), nullptr);
  // The cleared tree reads the next document.
  EXPECT_EQ(parse_str_xml_tree(t, "<?xml?><a>x</a>"), 1);
  // Nothing of the earlier Doc element, such as its attributes, may show up in the new document.
  EXPECT_EQ(xml_shape(get_root(t)), "a{'x'}");

  // What the host made and never handed over is the host's to free.
  xml_element* loose = new_element();
  // Freeing loose must leave its child alone: the root belongs to the tree and would otherwise be
  // freed a second time by free_tree.
  add_child(loose, get_root(t));
  free_element(loose);
  free_element(nullptr);
  free_attribute(new_attribute());
  free_attribute(nullptr);
  free_tree(t);
  free_tree(nullptr);
}

TEST(XmlTree, TextByElementName) {
  xml_tree* t = new_xml_tree();
  d_string* out = new_d_string(10);
  // With no elements the loop never runs, and out is simply left empty.
  get_text_xml_tree(out, t, "all");
  EXPECT_STREQ(out->buf, "");
  // The document holds title in three letter cases, one of them wrapped around another element, an
  // element really named all, and elements such as w with no text of their own.
  ASSERT_EQ(parse_str_xml_tree(t, "<?xml?><doc><title>a</title><Title>b<x>c</x>d</Title><TITLE>e</TITLE>"
                                  "<all>f</all><w><title>g</title></w></doc>"),
            1);
  struct row {
    const char* name;
    const char* sep;
    const char* text;
  };
  // Only direct text items count: "title" takes b and d from the second title but not the c inside
  // x. For "all" the expected c stands before bd, because x comes before its enclosing Title in
  // the element list. "ALL" selects the element named all, which gives f.
  const row rows[] = {
      {"title", nullptr, "abdeg"}, {"TITLE", nullptr, "abdeg"}, {"w", nullptr, ""},
      {"x", nullptr, "c"},         {"ALL", nullptr, "f"},       {"all", nullptr, "acbdefg"},
      {nullptr, nullptr, "acbdefg"}, {"nothing", nullptr, ""},  {"title", " ", "a b d e g"},
      {"doc", " ", ""},
  };
  for (const row& r : rows) {
    // Old content makes the rows that expect an empty result prove that out is reset even when
    // nothing matches.
    set_d_string(out, "old");
    get_text_sep_xml_tree(out, t, r.name, r.sep);
    EXPECT_STREQ(out->buf, r.text) << (r.name ? r.name : "(null)");
  }

  // An empty first text adds nothing; a later empty text still adds its separator.
  xml_tree* h = new_xml_tree();
  xml_element* e = new_xml_element();
  set_name_xml_element(e, "f");
  // Traced with a space as separator: "" leaves out empty, "b" therefore gets no separator, the
  // next "" adds one space, and "c" adds another before itself, which gives "b  c" with two
  // spaces.
  for (const char* s : {"", "b", "", "c"}) {
    xml_element* item = new_xml_element();
    item->kind = XML_TEXT;
    set_text_xml_element(item, s);
    add_child_xml_element(e, item);
    add_element_xml_tree(h, item);
  }
  // Added after its four text items, so e has index 4 and the list holds 5 entries.
  add_element_xml_tree(h, e);
  get_text_sep_xml_tree(out, h, "f", " ");
  EXPECT_STREQ(out->buf, "b  c");

  d_string* n = new_d_string(10);
  EXPECT_EQ(get_element_text_xml_tree(h, n, out, 4), 1);
  EXPECT_STREQ(n->buf, "f");
  // Each of the four texts brings its own line feed: "\n", "b\n", "\n" and "c\n".
  EXPECT_STREQ(out->buf, "\nb\n\nc\n");
  set_d_string(n, "keep");
  // Index 5 equals the element count, so the call fails before writing and both strings keep what
  // they held.
  EXPECT_EQ(get_element_text_xml_tree(h, n, out, 5), 0);
  EXPECT_STREQ(n->buf, "keep");
  EXPECT_STREQ(out->buf, "\nb\n\nc\n");
  free_d_string(n);
  // The items are linked from e and also listed in h, yet each is released once, since freeing an
  // element leaves its children alone.
  free_xml_tree(h);
  free_d_string(out);
  free_xml_tree(t);
}

}  // namespace
