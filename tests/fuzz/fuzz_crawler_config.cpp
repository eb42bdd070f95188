// Crawler configuration: the bytes as an XML configuration file (through a
// scratch file), as a stored configuration, as a seed file, or as a stored
// render scope. What the file reader or the stored-form readers give must
// write, read back and write again to the same bytes, and dump without fault;
// a render scope's clone, and its copy over another scope, write its bytes.
#include <stdlib.h>
#include <string.h>

#include <string>

#include "harness.h"
#include "crawler/config/nvcrawler_config.h"
#include "crawler/config/render_scope.h"
#include "crawler/rules/filter_rule.h"
#include "crawler/writers/writer_spec.h"
#include "base/array/ptr_array.h"
#include "base/array/u64_array.h"
#include "base/dstrings/d_strings.h"

namespace {

// Runs the crawler's configuration readers on fuzz bytes and aborts when something they accept
// does not survive its own writer. LLVMFuzzerTestOneInput takes the first byte as a selector and
// hands the rest to one of four paths: XML file, stored form, seed file or stored render scope.
// Both configuration paths end in check_round_trip, which compares written bytes, so two
// configurations count as equal when they are written alike. A null from a stored-form reader ends
// the run quietly, because refusing bad input is a correct result. fuzz_seeds builds starting
// inputs with the same selector layout.
std::string stored(nvcrawler_config* c) {
  return fuzz::written([&](FILE* f) { write_nvcrawler_config(c, f); });
}

// The stream is closed before the return, so the caller owns nothing but the configuration, which
// is null when the reader refuses the bytes.
nvcrawler_config* read_stored(const std::string& bytes, bool regular) {
  FILE* f = fuzz::open_bytes((const uint8_t*)bytes.data(), bytes.size(), regular);
  nvcrawler_config* c = read_nvcrawler_config(f);
  fuzz::close_bytes(f);
  return c;
}

// Writes c, reads it back, writes again: the same bytes; dumps both.
void check_round_trip(nvcrawler_config* c) {
  std::string once = stored(c);
  nvcrawler_config* again = read_stored(once, true);
  // A null here is a failure, unlike a null for raw fuzz input: these bytes came from the writer,
  // so the reader has to accept them. The test for null comes first because stored would otherwise
  // write through it.
  if (!again || stored(again) != once) abort();
  // The dumps are run for crashes alone, so their text is thrown away. If the sink cannot be
  // opened the dumps are skipped and the input still passes.
  FILE* sink = fopen("/dev/null", "we");
  if (sink) {
    dump_config_nvcrawler(c, sink);
    dump_config_nvcrawler(again, sink);
    fclose(sink);
  }
  // Only the configuration read back is freed. c stays with the caller, and read_file goes on to
  // copy it after this call.
  free_nvcrawler_config(again);
}

void read_file(const uint8_t* data, size_t size) {
  std::string text((const char*)data, size);
  // A proxy element makes network probes of minutes, and a seed file may name
  // a device that blocks: neither belongs in a fuzz run. Element and
  // attribute names cannot be spelt with entities, so looking for them is enough.
  if (text.find("http-proxy") != std::string::npos) return;
  if (text.find("seed-urls") != std::string::npos && text.find("file") != std::string::npos) return;
  std::string path = std::string(fuzz::scratch_dir()) + "/crawler.xml";
  if (!fuzz::write_file(path, data, size)) return;
  ptr_array* list = new_ptr_array(1);
  if (!list) return;
  // One XML file can yield several configurations, as a crawlers element with two crawler children
  // does. n is the number put into list, and this function has to free each of them.
  uint64_t n = load_config_nvcrawler(list, path.c_str());
  for (uint64_t i = 0; i < n; i++) {
    nvcrawler_config* c = (nvcrawler_config*)get_ptr_array(list, (uint32_t)i);
    check_round_trip(c);
    nvcrawler_config* copy = new_nvcrawler_config();
    // The copy is judged by its written bytes. A failed allocation or a copy that reports failure
    // is passed over and not treated as a mismatch.
    if (copy && copy_nvcrawler_config(copy, c) && stored(copy) != stored(c)) abort();
    free_nvcrawler_config(copy);
    free_nvcrawler_config(c);
  }
  // The configurations were freed one by one in the loop, so what remains here is the array that
  // held their pointers.
  free_array(list);
}

void read_form(const uint8_t* data, size_t size, bool regular) {
  FILE* f = fuzz::open_bytes(data, size, regular);
  nvcrawler_config* c = read_nvcrawler_config(f);
  fuzz::close_bytes(f);
  if (!c) return;
  check_round_trip(c);
  // Every rule list item rebuilds without fault.
  nvcrawler_filter_rule* r = new_nvcrawler_filter_rule();
  // One rule object and one writer object are filled again and again by the loops below. The
  // getters' results are ignored, since the loops look for faults and compare nothing.
  writer_spec* w = new_writer_spec();
  if (r && w) {
    for (uint64_t i = 0; i < count_link_filter_rules_nvcrawler_config(c); i++)
      get_link_filter_rule_nvcrawler_config(r, c, i);
    for (uint64_t i = 0; i < count_document_filter_rules_nvcrawler_config(c); i++)
      get_document_filter_rule_nvcrawler_config(r, c, i);
    for (uint64_t i = 0; i < count_link_deliver_rules_nvcrawler_config(c); i++)
      get_link_deliver_rule_nvcrawler_config(w, c, i);
    for (uint64_t i = 0; i < count_document_writers_nvcrawler_config(c); i++) {
      // w still holds what the link-deliver loop or the previous turn put there, so it is reset
      // before the next document writer is loaded into it.
      reset_writer_spec(w);
      get_document_writer_nvcrawler_config(w, c, i);
    }
  }
  free_writer_spec(w);
  free_nvcrawler_filter_rule(r);
  free_nvcrawler_config(c);
}

void read_seeds(const uint8_t* data, size_t size) {
  std::string path = std::string(fuzz::scratch_dir()) + "/seeds.txt";
  if (!fuzz::write_file(path, data, size)) return;
  d_strings* urls = new_d_strings(4);
  u64_array* depths = new_u64_array(4);
  if (urls && depths) {
    // URLs and depths are filled side by side, and n tells how many entries the reader kept. The
    // loop below stays within that count.
    uint64_t n = read_seed_file(urls, depths, path.c_str());
    for (uint64_t i = 0; i < n; i++)
      if (!*get_d_strings(nullptr, urls, (uint32_t)i)) abort();  // empty URLs are skipped
  }
  if (urls) free_d_strings(urls, 0);
  free_u64_array(depths);
}

}  // namespace

namespace {

std::string scope_bytes(render_scope* s) {
  return fuzz::written([&](FILE* f) { write_render_scope(f, s); });
}

void read_scope(const uint8_t* data, size_t size, bool regular) {
  FILE* f = fuzz::open_bytes(data, size, regular);
  render_scope* s = read_render_scope(f);
  fuzz::close_bytes(f);
  if (!s) return;
  std::string once = scope_bytes(s);
  FILE* g = fuzz::open_bytes((const uint8_t*)once.data(), once.size(), true);
  render_scope* again = read_render_scope(g);
  fuzz::close_bytes(g);
  // once is the reference for all three checks in this function: the scope read back, the clone
  // and the copy must each write exactly these bytes.
  if (!again || scope_bytes(again) != once) abort();
  render_scope* clone = clone_render_scope(s);
  // A null clone is let through, while a null from reading once back aborts above.
  if (clone && scope_bytes(clone) != once) abort();
  render_scope* other = new_render_scope();
  // The target gets a tag of its own before the copy. A copy that added to the old tags instead of
  // replacing them would write "<b>" as well and so differ from once.
  if (other && add_tag_render_scope(other, "<b>", 1) && copy_render_scope(other, s) && scope_bytes(other) != once)
    abort();
  free_render_scope(other);
  free_render_scope(clone);
  free_render_scope(again);
  free_render_scope(s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An empty input has no selector byte, so data[0] must not be read.
  if (size == 0) return 0;
  uint8_t selector = data[0];
  data++;
  size--;
  // Of the four choices, 2 has no case of its own and reaches read_seeds through default. A fifth
  // choice needs both a larger count here and its own case, or it would land in read_seeds too.
  switch (fuzz::pick(selector, 4)) {
    case 0:
      read_file(data, size);
      break;
    case 1:
      // The selector is used twice: once to choose the path and again to choose the kind of stream
      // the reader gets.
      read_form(data, size, fuzz::regular_file(selector));
      break;
    case 3:
      read_scope(data, size, fuzz::regular_file(selector));
      break;
    default:
      read_seeds(data, size);
      break;
  }
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  // The document fills many sections at once, so the stored form made from it below carries
  // entries in many of the lists that read_form walks.
  const char* xml =
      "<crawler name='s' nb-threads='2'><seed-urls><u max-depth='2' files-quota='5'>http://a.example/</u></seed-urls>"
      "<restricted-extensions><e name='html'/></restricted-extensions>"
      "<link-filter default-action='DROP'><r type='REGEX' role='EXCLUDED' k='v'>.*\\.jpg</r></link-filter>"
      "<link-deliver><r deliver-type='FILE' address='x'>.*</r></link-deliver>"
      "<document-filter><r type='STRING'>spam</r></document-filter>"
      "<doc-writer><w deliver-type='NOOP'>.*</w></doc-writer>"
      "<link-extractor><x extractor='HTML'>.*</x></link-extractor><doc-pipeline><p processor='RSS'>.*</p></doc-pipeline>"
      "<included-revisit-url-regexes><r cycle='60' min-cycle='5' is-fixed='1'>.*</r></included-revisit-url-regexes>"
      "<credentials><c site='a' user='u' pass='p'/></credentials><cookies><c domain='d' name='n' data='v'/></cookies>"
      "<url-substitutions><rule><src-pattern>a</src-pattern><dst-pattern>b</dst-pattern></rule></url-substitutions>"
      "<html-renderer><render>http://r/</render><render-scopes><scope-item><url-regex>.*</url-regex>"
      "<html-tag-regex click-number='2'>a</html-tag-regex><max-render-secs value='3'/></scope-item></render-scopes>"
      "</html-renderer><link-generator><rule><rule-string>.*</rule-string><g><src type='HOST'>h</src>"
      "<dst type='PATH'>/p</dst></g></rule></link-generator><max-file-length value='99'/></crawler>";
  fuzz::add_seed(out, 0, xml);
  fuzz::add_seed(out, 0, "<crawlers><crawler/><crawler name='b'/></crawlers>");
  std::string path = std::string(fuzz::scratch_dir()) + "/seed.xml";
  fuzz::write_file(path, (const uint8_t*)xml, strlen(xml));
  ptr_array* list = new_ptr_array(1);
  // Exactly one configuration is expected from the single crawler element. With any other result
  // no stored seeds are added from this document.
  if (load_config_nvcrawler(list, path.c_str()) == 1) {
    nvcrawler_config* c = (nvcrawler_config*)get_ptr_array(list, 0);
    // The same stored form goes in under two selectors, 0x81 and 1, because read_form also takes
    // its kind of stream from the selector.
    fuzz::add_seed(out, 0x81, stored(c));
    fuzz::add_seed(out, 1, stored(c));
    free_nvcrawler_config(c);
  }
  free_array(list);
  nvcrawler_config* fresh = new_nvcrawler_config();
  // A configuration nothing has been loaded into gives the smallest stored form, with whatever
  // values a new object starts with.
  fuzz::add_seed(out, 0x81, stored(fresh));
  free_nvcrawler_config(fresh);
  // The lines cover a depth after a tab with a CRLF ending, a URL without a depth, an empty line,
  // a depth with no URL before it, and the first URL again in capitals with another depth and no
  // final newline.
  fuzz::add_seed(out, 2, "http://a/\t3\r\nhttp://b/\n\n\t4\nHTTP://A/\t7");
  if (render_scope* scope = new_render_scope()) {
    scope->max_render_secs = 30;
    add_tag_render_scope(scope, "<a[^>]*>", 2);
    add_tag_render_scope(scope, "<div id=\"x\">", 1);
    fuzz::add_seed(out, 3, scope_bytes(scope));
    free_render_scope(scope);
  }
}
