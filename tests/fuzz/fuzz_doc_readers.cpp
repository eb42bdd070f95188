// The feeding side's readers of outside input: the field configuration text
// (from memory, and from a file on a regular-file selector), its binary form,
// document-type lookups, the six document readers with the field and info
// texts built from what they read, and the flat-file collection. A configuration that loads writes a text that
// loads to the same text again; a binary form that reads writes, reads and
// writes again to the same bytes.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "search/index/fields/coll_context.h"
#include "search/index/fields/coll_context_fixture.h"
#include "search/index/collections/doc_collection.h"
#include "search/index/collections/doc_reader.h"
#include "harness.h"
#include "base/dstring/d_string.h"

namespace {

// Passes outside text and bytes through field configurations, document-type lookups, document
// readers and a flat-file collection. LLVMFuzzerTestOneInput turns the first byte into one of
// these choices and hands on the rest. Configurations that load, from text or binary, end in
// check_round_trips, which compares both written forms and frees the context. The document and
// flat-file paths start from the fixed context of reader_context, so there the input is the
// document and not the configuration. The values from TXT to HTML also index document_readers, so
// the two orders must agree.
enum reader : uint32_t { CONFIG_TEXT, BINARY_FORM, DOC_TYPES, TXT, LINETXT, XML, XML_EXACT, XML2, HTML, FLAT_FILE, READERS };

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
  // The binary form is taken from c and not from the context reloaded from text, so each form is
  // checked against the same source.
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
  // A regular-file selector runs both ways in: the text from memory above and then the raw bytes
  // through a file. c can be reused because check_round_trips has already freed the first context.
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
  // One index past the end is included: a count of 3 gives requests 0 to 3. Counts of 64 or more
  // are cut to 64, which also keeps the addition from wrapping to 0 at the largest 32-bit value.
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
  // The comparison includes the size, so an empty text or one ending in a newline yields a last
  // empty line. After a last line without a newline, at becomes size + 1 and the loop ends.
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    // The first empty line switches from registering to looking up. Later empty lines change
    // nothing and are not looked up.
    if (line.empty()) {
      names = true;
      continue;
    }
    if (names) {
      uint32_t index = 0;
      // The index is tested only after a successful lookup, and then it must name one of the
      // registered types.
      if (find_doc_type_coll_context(&index, format, line.c_str(), c) && index >= c->type_count) abort();
      continue;
    }
    size_t blank = line.find(' ');
    std::string key = line.substr(0, blank);
    // Only the first blank splits the line, so "x y z" gives key x and format "y z". A line
    // without a blank becomes a key with an empty format.
    std::string fmt = blank == std::string::npos ? "" : line.substr(blank + 1);
    add_doc_type_coll_context(c, key.c_str(), fmt.c_str());
  }
  free_d_string(format);
  free_coll_context(c, 0);
}

// use_document picks an entry by the selector value minus TXT, so the order here must follow the
// enum from TXT to HTML.
const doc_type_reader document_readers[] = {read_txt_doc,       read_linetxt_doc, read_xml_doc,
                                            read_xml_exact_doc, read_xml2_doc,    read_html_doc};

// A context whose fields name the usual elements, with the usual types.
coll_context* reader_context() {
  coll_context* c = parse_config_coll_context(
      "std:title:title,h;DEFAULT=\"none\"\nstd:body:body,p\nbol:tag;DEFAULT=\"x\"\nbol:p\ninfo:who\nint:n\n"
      "url:link\nauth:acl\nauthtype:at\nwildcard:body\n");
  if (!c) return nullptr;
  const char* types[][2] = {{"xml", "xml"}, {"txt", "txt"}, {"html", "html"}, {"x2", "XML2"}, {"XML", "XML"}};
  for (auto& t : types) add_doc_type_coll_context(c, t[0], t[1]);
  // Readers are attached to the format name and not to the type key: type x2 leads to format XML2,
  // and that to read_xml2_doc. Capitals matter in this table, since xml and XML get different
  // readers.
  set_reader_coll_context(c, "xml", read_xml_doc, nullptr);
  set_reader_coll_context(c, "txt", read_txt_doc, nullptr);
  set_reader_coll_context(c, "html", read_html_doc, nullptr);
  set_reader_coll_context(c, "XML2", read_xml2_doc, nullptr);
  set_reader_coll_context(c, "XML", read_xml_exact_doc, nullptr);
  return c;
}

void use_document(uint32_t which, const uint8_t* data, size_t size) {
  coll_context* c = reader_context();
  doc_state* s = c ? new_doc_state(nullptr, c) : nullptr;
  if (s) {
    std::string text = fuzz::text_of(data, size);
    reset_doc_state(s);
    // The field and info texts are built only when the reader accepted the document, as they draw
    // on what it left in the state.
    if (document_readers[which - TXT](s, nullptr, text.c_str(), nullptr)) {
      build_info_text_doc_state(s);
      s->new_document = 1;
      // The loop variable is the state's own member, because build_field_text_doc_state takes no
      // index and finds the field to build through it.
      for (s->current = 0; s->current < c->std_count; s->current++) build_field_text_doc_state(s);
      date_from_date_field(s);
      discover_fields_doc_state(s);
    }
  }
  // The state was made from the context, so it is released first.
  free_doc_state(s);
  free_coll_context(c, 0);
}

// The input as a flat file with the markers "<doc>", "</doc>", "URL=", "TYPE=".
void use_flat_file(const uint8_t* data, size_t size) {
  std::string path = std::string(fuzz::scratch_dir()) + "/flat";
  if (!fuzz::write_file(path, data, size)) return;
  coll_context* c = reader_context();
  if (!c) return;
  // The markers, the default type and the path are set before the collection is created, since the
  // collection gets them through c.
  set_d_string(c->doc_start, "<doc>");
  set_d_string(c->doc_end, "</doc>");
  set_d_string(c->url_start, "URL=");
  set_d_string(c->type_start, "TYPE=");
  set_d_string(c->default_type, "xml");
  set_d_string(c->flat_path, path.c_str());
  doc_collection* k = new_flat_file_collection(c, nullptr, nullptr, nullptr, 0);
  if (k) {
    doc_object* d = k->new_document(k);
    // One document object is reused for the whole file. The limit of 10000 ends the loop even if
    // next_document keeps reporting another document.
    for (uint32_t n = 0; d && n < 10000 && k->next_document(k, d); n++) d->url(d);
    // Release runs from the inside out: the document through its collection, then the collection,
    // and the context they were built on last.
    if (d) k->release_document(k, d);
    k->release(k, 0);
  }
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
    case DOC_TYPES:
      use_doc_types(data + 1, size - 1);
      break;
    case FLAT_FILE:
      use_flat_file(data + 1, size - 1);
      break;
    default:
      // The six document selectors have no case of their own and share this branch. A new selector
      // outside TXT to HTML needs its own case, or its value would index past document_readers.
      use_document(fuzz::pick(data[0], READERS), data + 1, size - 1);
      break;
  }
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  std::string sample = coll_context_test::sample_config();
  fuzz::add_seed(out, CONFIG_TEXT, sample);
  // This text has an option that is a bare word, a second name after a comma, a field without
  // options, an empty default and a CRLF ending.
  fuzz::add_seed(out, CONFIG_TEXT, "std:f:a;junk,b;DEFAULT=\"x\"\nstd:body\nbol:b;DEFAULT=\"\"\r\n");
  coll_context* c = parse_config_coll_context(sample.c_str());
  fuzz::add_seed(out, BINARY_FORM, binary_form(c));
  free_coll_context(c, 0);
  // Three types are registered, and after the empty line come a name with a directory, one with
  // two dots and one with no extension.
  fuzz::add_seed(out, DOC_TYPES, "xml xml\nhtm html\nhtml html\n\na/b.htm\nx.tar.html\nnoext\n");
  fuzz::add_seed(out, DOC_TYPES, "all txt\n\nanything\n");
  // The body element appears twice, the tag text holds a semicolon and the number starts with a
  // blank, so fields get repeated, divisible and padded values.
  const char* xml = "<?xml?><d><title>T</title><body>a</body><body>b</body><tag>p;q</tag><who>w</who><n> 7</n>"
                    "<link>u</link><acl>g</acl><at>2</at><xSTDXXX>s</xSTDXXX></d>";
  fuzz::add_seed(out, TXT, "text with ]]> inside\nand lines");
  fuzz::add_seed(out, LINETXT, "line one\r\nline two");
  fuzz::add_seed(out, XML, xml);
  fuzz::add_seed(out, XML_EXACT, xml);
  fuzz::add_seed(out, XML2, "<?xml version=\"1.0\"?><d><title>T</title><body>b</body></d>");
  fuzz::add_seed(out, HTML, "x<html lang=en><b>Hi</b>\n<!-- c --><script a>s</script><meta q>t</html>");
  // The first document is complete, the second has no URL= line, and the third ends without its
  // closing marker.
  fuzz::add_seed(out, FLAT_FILE, std::string("<doc>\nURL=a\nTYPE=xml\n") + xml + "\n</doc>\n<doc>\nTYPE=txt\nplain\n</doc>\n<doc>\ncut");
}
