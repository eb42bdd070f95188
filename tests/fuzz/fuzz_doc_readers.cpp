// The feeding side's readers of outside input: the field configuration text
// (from memory, and from a file on a regular-file selector), its binary form,
// and document-type lookups. A configuration that loads writes a text that
// loads to the same text again; a binary form that reads writes, reads and
// writes again to the same bytes.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "deda/coll_context/coll_context.h"
#include "deda/coll_context/coll_context_fixture.h"
#include "harness.h"
#include "qbstd/dstring/d_string.h"

namespace {

enum reader : uint32_t { CONFIG_TEXT, BINARY_FORM, DOC_TYPES, READERS };

using coll_context_test::binary_form;
using coll_context_test::config_text;

// c's text loads to a context that writes the same text; its binary form reads
// back to the same bytes. Frees c.
void check_round_trips(coll_context* c) {
  std::string text = config_text(c);
  coll_context* again = parse_config_coll_context(text.c_str());
  if (!again || config_text(again) != text) {
    fprintf(stderr, "fuzz: a written configuration text loads differently\n");
    abort();
  }
  free_coll_context(again, 0);
  std::string bytes = binary_form(c);
  FILE* f = fuzz::open_bytes((const uint8_t*)bytes.data(), bytes.size(), false);
  coll_context* back = read_coll_context(f);
  fuzz::close_bytes(f);
  if (!back || binary_form(back) != bytes) {
    fprintf(stderr, "fuzz: a written binary field configuration reads differently\n");
    abort();
  }
  free_coll_context(back, 0);
  free_coll_context(c, 0);
}

void use_config_text(const uint8_t* data, size_t size, bool regular) {
  std::string text = fuzz::text_of(data, size);
  coll_context* c = parse_config_coll_context(text.c_str());
  if (c) check_round_trips(c);
  if (!regular) return;
  std::string path = std::string(fuzz::scratch_dir()) + "/fields.cfg";
  if (!fuzz::write_file(path, data, size)) return;
  c = load_config_coll_context(path.c_str());
  if (c) check_round_trips(c);
}

void use_binary_form(const uint8_t* data, size_t size, bool regular) {
  FILE* f = fuzz::open_bytes(data, size, regular);
  coll_context* c = read_coll_context(f);
  fuzz::close_bytes(f);
  if (!c) return;
  // Whatever counts it claims, the getters stay inside the lists.
  d_string* out = new_d_string(16);
  uint32_t n = c->std_count < 64 ? c->std_count + 1 : 64;
  for (uint32_t i = 0; i < n; i++) {
    get_std_field_name_coll_context(c, i);
    get_subfield_coll_context(out, c, i, 0);
    get_subfield_default_coll_context(out, c, i, 0);
  }
  free_d_string(out);
  check_round_trips(c);
}

// Lines "key format" register types until an empty line; the rest are names looked up.
void use_doc_types(const uint8_t* data, size_t size) {
  std::string text = fuzz::text_of(data, size);
  coll_context* c = new_coll_context();
  if (!c) return;
  d_string* format = new_d_string(16);
  bool names = false;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.empty()) {
      names = true;
      continue;
    }
    if (names) {
      uint32_t index = 0;
      if (find_doc_type_coll_context(&index, format, line.c_str(), c) && index >= c->type_count) abort();
      continue;
    }
    size_t blank = line.find(' ');
    std::string key = line.substr(0, blank);
    std::string fmt = blank == std::string::npos ? "" : line.substr(blank + 1);
    add_doc_type_coll_context(c, key.c_str(), fmt.c_str());
  }
  free_d_string(format);
  free_coll_context(c, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::quiet_errors();
  bool regular = fuzz::regular_file(data[0]);
  switch (fuzz::pick(data[0], READERS)) {
    case CONFIG_TEXT:
      use_config_text(data + 1, size - 1, regular);
      break;
    case BINARY_FORM:
      use_binary_form(data + 1, size - 1, regular);
      break;
    default:
      use_doc_types(data + 1, size - 1);
      break;
  }
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  std::string sample = coll_context_test::sample_config();
  fuzz::add_seed(out, CONFIG_TEXT, sample);
  fuzz::add_seed(out, CONFIG_TEXT, "std:f:a;junk,b;DEFAULT=\"x\"\nstd:body\nbol:b;DEFAULT=\"\"\r\n");
  coll_context* c = parse_config_coll_context(sample.c_str());
  fuzz::add_seed(out, BINARY_FORM, binary_form(c));
  free_coll_context(c, 0);
  fuzz::add_seed(out, DOC_TYPES, "xml xml\nhtm html\nhtml html\n\na/b.htm\nx.tar.html\nnoext\n");
  fuzz::add_seed(out, DOC_TYPES, "all txt\n\nanything\n");
}
