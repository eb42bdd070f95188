// Result pages and feeds from an outside search service, through the parsers
// the scrapers' finish steps run on a body: the selector picks the kind (the
// three pages, the two feeds), the rest is the body. The results must come
// out the same on a second parse, and, written as a canned-results file,
// read back through the fake scraper to the same list. Selector 5 reads a
// search question-answering file (header, then the object) from the rest; an
// object read is written, read and written again to the same bytes.
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "search/qa/scraper_qa/search_qa.h"
#include "search/qa/scraper/search_scraper.h"
#include "search/qa/scraper/search_scraper_parse.h"
#include "harness.h"
#include "containers/alphabet/alph_o.h"
#include "automata/alp_dic_d143/alp_dic_d143.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "parsekit/xml/nxml.h"
#include "parsekit/repository/parse_repository.h"
#include "scratch_dir.h"

namespace {

const int32_t KINDS[] = {SCRAPER_WEB_DIV, SCRAPER_NEWS_TABLE, SCRAPER_WEB_P, SCRAPER_WEB_XML, SCRAPER_NEWS_XML};

std::vector<std::string> texts_of(search_scraper_results* l) {
  std::vector<std::string> out;
  uint32_t n = count_search_scraper_results(l);
  for (uint32_t i = 0; i < n; i++) {
    out.push_back(get_url_search_scraper_results(l, i));
    out.push_back(get_title_search_scraper_results(l, i));
    out.push_back(get_abstract_search_scraper_results(l, i));
  }
  return out;
}

void parse(int32_t kind, scraper_parse_work* w, const std::string& body, search_scraper_results* l) {
  clear_search_scraper_results(l);
  if (kind == SCRAPER_WEB_XML || kind == SCRAPER_NEWS_XML)
    parse_feed_search_scraper(w, body.c_str(), "http://base", l);
  else
    parse_page_search_scraper(w, body.data(), body.size(), l);
}

// The canned-results file of the texts (URL, title, abstract per result);
// empty when a text cannot stand on one line.
std::string canned(const std::vector<std::string>& texts) {
  std::string out;
  for (size_t i = 0; i < texts.size(); i += 3) {
    for (size_t j = 0; j < 3; j++)
      if (texts[i + j].find_first_of("\r\n") != std::string::npos) return "";
    out += "URL=" + texts[i] + "\nTTL=" + texts[i + 1] + "\nABS=" + texts[i + 2] + "\n";
  }
  return out;
}

// The object of a search question-answering file on f (at its header); null
// when the header is wrong or the object does not read.
search_qa* read_qa_file(FILE* f) {
  uint32_t first, second;
  if (!read_uint32_checked_stream(f, &first) || !read_uint32_checked_stream(f, &second) || second != SEARCH_QA_TAG)
    return nullptr;
  return read_search_qa(f);
}

std::string written_qa(search_qa* qa) {
  return fuzz::written([qa](FILE* f) {
    write_header_stream(f, 1, SEARCH_QA_TAG);
    write_search_qa(f, qa);
  });
}

// A small built object: both tables and one answer template.
std::string built_qa_file() {
  scratch_dir dir;
  alph_o* bands[2] = {init_alp_dic_d143(new_alp_dic_d143(10)), init_alp_dic_d143(new_alp_dic_d143(10))};
  fsobject* t = new_fso_from_alphs(2, bands, 1);
  t->addState(t);
  t->addState(t);
  uint32_t l[2] = {bands[0]->add(bands[0], "$PERSON"), bands[1]->add(bands[1], "PERSON-0")};
  t->addTrans(t, 0, l, 1);
  t->setStateType(t, 1, 1);
  if (t->syncCounts) t->syncCounts(t);
  save_fso(dir.file("t.fso").c_str(), t);
  release_or_destroy_fso(t);
  std::string config =
      dir.write("c.cfg", "QUESTION_TO_ANSWER:" + dir.write("a.txt", "BORN,BORN:DATE\nDIED,DIED\n") +
                             "\nQUESTION_TO_QUERY_STRING:" + dir.write("q.txt", "BORN,$PERSON born|$PERSON birth\n") +
                             "\nQUESTION_TO_FSO_TEMPLATE:" + dir.write("t.txt", "BORN," + dir.file("t.fso") + ";WHO(PERSON)\n") +
                             "\n");
  build_search_qa(dir.file("qa.sqa").c_str(), config.c_str());
  return file_text(dir.file("qa.sqa"));
}

void fuzz_qa_file(const uint8_t* data, size_t size) {
  FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
  search_qa* qa = read_qa_file(f);
  fuzz::close_bytes(f);
  if (!qa) return;
  std::string once = written_qa(qa);
  free_search_qa(qa, 0);
  FILE* g = fuzz::open_bytes((const uint8_t*)once.data(), once.size(), true);
  search_qa* again = read_qa_file(g);
  fuzz::close_bytes(g);
  if (!again || written_qa(again) != once) abort();
  free_search_qa(again, 0);
}

}  // namespace

void fuzz_seeds(std::vector<std::string>& out) {
  fuzz::add_seed(out, 0,
           "<div class=g><a href=\"http://d1/a%20b\">First &amp; <b>best</b></a> one<br>"
           "<div class=g><a href=x>Second</a>two<br>");
  fuzz::add_seed(out, 1,
           "<table border=0 width=75% valign=top cellpadding=2 cellspacing=7><a href=\"http://n1/s\">"
           "News</a><br>src<br>abs &quot;q&quot;<br>");
  fuzz::add_seed(out, 2, "<p class=g><a href=\"http://p1/\">P</a> [ <a>c</a> ]abs<font color=#008000>");
  fuzz::add_seed(out, 3,
           "<results><result><f n=\"url\">http%3A%2F%2Fa%2F%</f><f n=\"title\">Tom&amp;#39;s "
           "&lt;b&gt;page&lt;/b&gt;</f><f n=\"description\">a\nb</f></result></results>");
  fuzz::quiet_errors();
  fuzz::add_seed(out, 5, built_qa_file());
  fuzz::add_seed(out, 4, "<r><result><f n=\"title-url\">s%2F1</f><f n=\"title\">T</f><f n=\"description\">D</f></result></r>");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::quiet_errors();
  // The XML layer stays built across inputs instead of being built per feed.
  static bool started = (init_parse_repository(), init_nxml(), true);
  (void)started;
  if (fuzz::pick(data[0], 6) == 5) {
    fuzz_qa_file(data, size);
    return 0;
  }
  int32_t kind = KINDS[fuzz::pick(data[0], 6)];
  std::string body((const char*)data + 1, size - 1);
  scraper_parse_work* w = new_parse_work_search_scraper(kind);
  search_scraper_results* l = new_search_scraper_results();
  if (!w || !l) abort();
  parse(kind, w, body, l);
  std::vector<std::string> first = texts_of(l);
  parse(kind, w, body, l);
  if (texts_of(l) != first) abort();
  free_parse_work_search_scraper(w);

  std::string file = canned(first);
  if (!file.empty()) {
    char path[] = "/tmp/rvqb_fuzz_scrapers_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) abort();
    if (write(fd, file.data(), file.size()) != (ssize_t)file.size()) abort();
    close(fd);
    search_scraper* fake = new_fake_search_scraper();
    set_file_fake_search_scraper(fake, path);
    if (start_search_search_scraper(fake, "", l) != 0 || texts_of(l) != first) abort();
    free_search_scraper(fake);
    unlink(path);
  }
  free_search_scraper_results(l);
  return 0;
}
