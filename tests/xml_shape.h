// Test helper: compact text forms of an xml_tree.
#pragma once
#include <string>

#include "unicode/xml/xml_tree.h"
#include "base/dstring/d_string.h"

// An element as name[attr=value,...]{children}; a text item as 'text', prefixed
// by its name and ':' when it has one.
inline std::string xml_shape(xml_element* e) {
  if (!e) return "-";
  if (e->kind == XML_TEXT)
    return (e->name->len ? std::string(e->name->buf) + ":" : std::string()) + "'" + e->text->buf + "'";
  std::string s = e->name->buf;
  if (e->attribute_count) {
    s += "[";
    for (uint32_t i = 0; i < e->attribute_count; i++) {
      xml_attribute* a = get_attribute_xml_element(e, (int32_t)i);
      s += (i ? "," : "") + std::string(a->name->buf) + "=" + a->value->buf;
    }
    s += "]";
  }
  if (e->child_count) {
    s += "{";
    for (uint32_t i = 0; i < e->child_count; i++) s += (i ? " " : "") + xml_shape(get_child_xml_element(e, (int32_t)i));
    s += "}";
  }
  return s;
}

// The element list: element names and quoted texts, blank-separated.
inline std::string xml_list(xml_tree* t) {
  std::string s;
  for (uint32_t i = 0; i < t->element_count; i++) {
    xml_element* e = get_element_xml_tree(t, (int32_t)i);
    s += (i ? " " : "") + (e->kind == XML_TEXT ? "'" + std::string(e->text->buf) + "'" : std::string(e->name->buf));
  }
  return s;
}
