// Allocation failures while the fake scraper reads its canned-results file
// and while scrapers and their lists are made: a clean failure, or a list
// that reads back to the texts a run without failure gives.
#include <gtest/gtest.h>

#include <string>

#include "search/qa/scraper/search_scraper.h"
#include "oom_sweep.h"
#include "scratch_dir.h"

namespace {

using oom::sweep;

std::string texts(void* p) {
  search_scraper_results* l = (search_scraper_results*)p;
  std::string out;
  for (uint32_t i = 0; i < l->count; i++) {
    out += get_url_search_scraper_results(l, i);
    out += "|";
    out += get_title_search_scraper_results(l, i);
    out += "|";
    out += get_abstract_search_scraper_results(l, i);
    out += "\n";
  }
  return out;
}

void drop_list(void* p) { free_search_scraper_results((search_scraper_results*)p); }

TEST(OutOfMemory, FakeSearchScraper) {
  scratch_dir dir;
  std::string path = dir.write("canned.txt", "URL=http://a/\nTTL=first title\nABS=one\nABS=two\nURL=u2\nABS=three\n");
  sweep("fake search scraper start", {[&]() -> void* {
          search_scraper* s = new_fake_search_scraper();
          search_scraper_results* l = new_search_scraper_results();
          bool ok = s && l;
          if (ok) {
            set_file_fake_search_scraper(s, path.c_str());
            ok = start_search_search_scraper(s, "q", l) == 0 && l->count == 3;
          }
          free_search_scraper(s);
          if (!ok) {
            free_search_scraper_results(l);
            return nullptr;
          }
          return l;
        },
        texts, drop_list});
  for (int32_t kind = SCRAPER_FAKE; kind <= SCRAPER_WEB_P; kind++)
    sweep("new search scraper", {[kind]() -> void* { return new_kind_search_scraper(kind); },
                                 [](void*) { return std::string("scraper"); },
                                 [](void* p) { free_search_scraper((search_scraper*)p); }});
}

}  // namespace
