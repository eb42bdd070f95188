// The corpus the posting benchmarks share: 200,000 docs of a Zipf vocabulary
// of 100,000 terms (8 to 40 tokens a doc, word positions), written into a
// fixture index (the posting layout the cursors read, skip pairs every 100
// entries, one doc per info record) and into a Xapian glass database on tmpfs.
// Made once per program; its random stream goes on in the program's own
// choices of terms.
#pragma once

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <xapian.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "bench_cache.h"
#include "search/postings/test_layout/posting_fixture.h"
#include "search/index/context/query_context.h"
#include "search/postings/cursors/vterm.h"
#include "search/postings/cursors/vterm_word.h"
#include "memory/mem/mem.h"

constexpr uint32_t kZipfDocs = 200'000;
constexpr uint32_t kZipfTerms = 100'000;

struct zipf_posting_corpus {
  std::mt19937_64 rng{20240611};
  std::vector<uint64_t> freq_of;  // doc count per term
  qix* index = nullptr;
  qix_query_context* ctx = nullptr;
  vterm_set* set = nullptr;
  std::string dir;
  Xapian::Database* xdb = nullptr;

  explicit zipf_posting_corpus(const char* scratch_name) {
    constexpr uint32_t kDocs = kZipfDocs, kTerms = kZipfTerms;
    // Zipf (s = 1) over the vocabulary: cumulative weights, sampled by bisection.
    std::vector<double> cum(kTerms);
    double sum = 0;
    for (uint32_t r = 0; r < kTerms; r++) cum[r] = sum += 1.0 / (r + 1);
    std::uniform_real_distribution<double> u(0, sum);
    // (term, doc, position) of every token, 8 to 40 tokens a doc.
    struct token {
      uint32_t term, doc, pos;
    };
    std::vector<token> tokens;
    tokens.reserve((size_t)kDocs * 24);
    std::string pattern = std::string("/dev/shm/") + scratch_name + "_XXXXXX";
    std::vector<char> tmpl(pattern.begin(), pattern.end());
    tmpl.push_back(0);
    if (!mkdtemp(tmpl.data())) abort();
    dir = tmpl.data();
    for (uint32_t d = 0; d < kDocs; d++) {
      uint32_t n = 8 + rng() % 33;
      for (uint32_t p = 0; p < n; p++) {
        uint32_t t = (uint32_t)(std::lower_bound(cum.begin(), cum.end(), u(rng)) - cum.begin());
        if (t >= kTerms) t = kTerms - 1;
        tokens.push_back({t, d, p});
      }
    }
    auto write_xapian = [&tokens](const std::string& path) {
      Xapian::WritableDatabase w(path, Xapian::DB_CREATE_OR_OVERWRITE | Xapian::DB_BACKEND_GLASS);
      size_t k = 0;
      for (uint32_t d = 0; d < kDocs; d++) {
        Xapian::Document doc;
        for (; k < tokens.size() && tokens[k].doc == d; k++)
          doc.add_posting("t" + std::to_string(tokens[k].term), tokens[k].pos + 1);
        w.add_document(doc);
      }
      w.commit();
    };
    // Writing the database is most of the preparation: a kept copy in the
    // benchmark cache is copied onto tmpfs instead.
    std::string kept = bench_cache::dir(std::string("zipf_posting_corpus.xapian-") + Xapian::version_string() +
                                            ".d200000.t100000.s20240611",
                                        [&write_xapian](const std::string& part) {
                                          write_xapian(part + "/x");
                                          return true;
                                        });
    if (kept.empty())
      write_xapian(dir + "/x");
    else if (system(("cp -r '" + kept + "/x' '" + dir + "/x'").c_str()) != 0)
      abort();
    xdb = new Xapian::Database(dir + "/x");
    std::sort(tokens.begin(), tokens.end(), [](const token& a, const token& b) {
      return a.term != b.term ? a.term < b.term : a.doc != b.doc ? a.doc < b.doc : a.pos < b.pos;
    });
    // The fixture index, one term's list at a time.
    posting_fixture::corpus c;
    c.nb_docs = kDocs;
    c.interval = 100;
    for (uint32_t g = 0; g < kDocs; g++) c.first_doc.push_back(g);
    c.terms.assign(1, {});
    qix* x = posting_fixture::make_loaded(c);
    std::string bytes;
    std::vector<uint64_t> pairs, starts, last, freq;
    std::vector<uint32_t> skip_starts;
    size_t k = 0;
    for (uint32_t t = 0; t < kTerms; t++) {
      std::vector<posting_fixture::entry> list;
      for (; k < tokens.size() && tokens[k].term == t; k++) {
        if (list.empty() || list.back().doc != tokens[k].doc) list.push_back({tokens[k].doc, {}, {}});
        list.back().pos.push_back(tokens[k].pos);
      }
      starts.push_back(bytes.size());
      skip_starts.push_back((uint32_t)pairs.size());
      last.push_back(list.empty() ? 0 : list.back().doc);
      freq.push_back(list.size());
      bytes += posting_fixture::encode_list(list, 0, c.interval, bytes.size(), &pairs);
    }
    free_mem(x->toc_map);
    x->toc_map = alloc_mem(bytes.size());
    memcpy(x->toc_map, bytes.data(), bytes.size());
    x->toc_size = bytes.size();
    free_mem(x->skips);
    x->skips = posting_fixture::copy_out(pairs);
    x->skip_length = (uint32_t)pairs.size();
    free_mem(x->term_postings);
    free_mem(x->term_skip_start);
    free_mem(x->term_last_vdoc);
    free_mem(x->term_doc_freq);
    x->term_postings = posting_fixture::copy_out(starts);
    x->term_skip_start = posting_fixture::copy_out(skip_starts);
    std::vector<uint32_t> last32(last.begin(), last.end()), freq32(freq.begin(), freq.end());
    x->term_last_vdoc = posting_fixture::copy_out(last32);
    x->term_doc_freq = posting_fixture::copy_out(freq32);
    x->term_count = kTerms;
    index = x;
    ctx = new_query_context_qix();
    set = new_vterm_set();
    freq_of = freq;
  }
};
