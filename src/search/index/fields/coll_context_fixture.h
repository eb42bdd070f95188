// Helpers shared by the field-configuration tests, sweeps and fuzz target:
// a context's configuration text and binary form as std::string, and a text
// that touches every line kind.
#pragma once
#include <stdio.h>

#include <string>

#include "search/index/fields/coll_context.h"
#include "base/dstring/d_string.h"

namespace coll_context_test {

// The configuration text append_config_coll_context writes.
inline std::string config_text(coll_context* c) {
  d_string* s = new_d_string(256);
  append_config_coll_context(s, c);
  std::string text(s->buf, s->len);
  free_d_string(s);
  return text;
}

// The binary form write_coll_context writes.
inline std::string binary_form(coll_context* c) {
  FILE* f = tmpfile();
  write_coll_context(f, c);
  std::string bytes;
  rewind(f);
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
  fclose(f);
  return bytes;
}

// A configuration using every line kind.
inline const char* sample_config() {
  return "std:title:headline,title;DEFAULT=\"none\"\n"
         "qqx:q:a;b,c\n"
         "std:body:text,para;DEFAULT=\"empty\",abstract\n"
         "wildcard:body\n"
         "bol:topic;DEFAULT=\"misc\"\n"
         "bol:lang\n"
         "info:author;DEFAULT=\"anon\"\n"
         "info:summary\n"
         "int:year;ignored\n"
         "int:size\n"
         "url:link\n"
         "authtype:atype\n"
         "auth:acl\n"
         "date:when\n"
         "todate:until\n";
}

}  // namespace coll_context_test
