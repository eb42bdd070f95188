// Feeding an index through the handle: 10,000 generated documents given to
// update_docs_qix_handle in lists of 100, then one union, beside a Xapian
// WritableDatabase that replaces each document by a unique id term and
// commits every 100 documents. Documents per second are reported as a counter.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>
#include <xapian.h>

#include <string>

#include "search/serve/handle/qix_doc.h"
#include "search/serve/handle/qix_handle.h"
#include "search/serve/handle/qix_index_config.h"
#include "search/serve/handle/qix_module.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "base/error/error.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"

namespace {

// Generates the same documents from their numbers for both engines and times how long each takes
// to take them in. The handle side makes a tokenizer file, a configuration and an empty index with
// the clock stopped, then times the batches and the closing union. The Xapian side times opening
// the database, the replacements and the commits. Must stay a multiple of kBatch, because the
// batch loop always fills whole lists.
constexpr uint32_t kDocuments = 10'000;
constexpr uint32_t kBatch = 100;

// Body of document n: 40 words of a 5,000-word vocabulary.
std::string body(uint32_t n) {
  std::string s;
  // Unsigned wraparound is intended: the text depends on n alone, so both benchmarks index
  // identical bodies.
  uint32_t x = n * 2654435761u + 17;
  for (uint32_t i = 0; i < 40; i++) {
    x = x * 1103515245u + 12345u;
    // Drops the low 12 bits, which repeat with short periods in such a generator. For n = 0, x
    // goes from 17 to 1579902326, shifted to 385718, giving "w718".
    s += (i ? " w" : "w") + std::to_string((x >> 12) % 5000);
  }
  return s;
}

std::string title(uint32_t n) { return "title " + std::to_string(n); }
std::string url(uint32_t n) { return "doc/" + std::to_string(n); }

struct scratch {
  std::string dir;
  scratch() {
    // A writable array, since mkdtemp replaces the X's in place.
    char t[] = "/tmp/rvqb_handle_bench_XXXXXX";
    dir = mkdtemp(t) ? t : "/tmp";
  }
  ~scratch() { (void)!system(("rm -rf '" + dir + "'").c_str()); }
};

void BM_handle_update(benchmark::State& state) {
  set_silent_error_handler();
  init_qix_module();
  uint32_t round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    scratch s;
    std::string tkzo = s.dir + "/blank.tkzo";
    tokenizer_o* t = new_charset_from_str_tokenizer_o("[^ \t\n]");
    // The configuration takes a path, not an object, so the tokenizer is saved first and can be
    // freed at once.
    save_tokenizer_o(tkzo.c_str(), t);
    free_tokenizer_o(t, 0);
    qix_index_config* c = new_qix_index_config();
    add_field_qix_index_config(c, "title", QIX_FIELD_TEXT);
    add_field_qix_index_config(c, "body", QIX_FIELD_TEXT);
    set_tokenizer_qix_index_config(c, tkzo.c_str());
    qix_handle* h = new_qix_handle();
    std::string prefix = s.dir + "/idx" + std::to_string(round++);
    if (create_index_qix_handle(h, prefix.c_str(), c) != 0) state.SkipWithError("create failed");
    state.ResumeTiming();
    for (uint32_t first = 0; first < kDocuments; first += kBatch) {
      // Building the documents is timed here, as it is in the Xapian loop.
      qix_doc_list* l = new_qix_doc_list();
      for (uint32_t n = first; n < first + kBatch; n++) {
        qix_doc* d = new_qix_doc();
        set_id_qix_doc(d, url(n).c_str());
        set_field_qix_doc(d, "title", title(n).c_str());
        set_field_qix_doc(d, "body", body(n).c_str());
        // From here the document is left to the list; only the list is freed below.
        add_qix_doc_list(l, d);
      }
      if (update_docs_qix_handle(h, prefix.c_str(), l) != 0) state.SkipWithError("update failed");
      free_qix_doc_list(l);
    }
    if (union_index_qix_handle(h, prefix.c_str()) != 0) state.SkipWithError("union failed");
    state.PauseTiming();
    free_qix_handle(h);
    free_qix_index_config(c);
    state.ResumeTiming();
  }
  state.counters["docs_per_s"] =
      benchmark::Counter((double)kDocuments * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_xapian_replace(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    scratch s;
    state.ResumeTiming();
    Xapian::WritableDatabase db(s.dir + "/xapian", Xapian::DB_CREATE_OR_OVERWRITE);
    Xapian::TermGenerator g;
    for (uint32_t n = 0; n < kDocuments; n++) {
      Xapian::Document d;
      // Must precede index_text: g adds its terms to the document set here, which shares its
      // contents with d.
      g.set_document(d);
      g.index_text(title(n), 1, "S");
      g.index_text(body(n), 1, "B");
      // Indexed again without a prefix, so that a word can be found whichever field it came from.
      g.index_text(title(n));
      g.index_text(body(n));
      std::string id = "Q" + url(n);
      // The id must also be a term of the document, or a later replace_document with the same id
      // would not find it. In this fresh database each call adds a document.
      d.add_boolean_term(id);
      d.set_data(url(n));
      db.replace_document(id, d);
      if ((n + 1) % kBatch == 0) db.commit();
    }
    // Has nothing left to write while kDocuments is a multiple of kBatch; otherwise it commits the
    // remainder.
    db.commit();
    db.close();
  }
  state.counters["docs_per_s"] =
      benchmark::Counter((double)kDocuments * state.iterations(), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_handle_update)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_xapian_replace)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
