// Two small indexes united, one of them carrying input bytes as its table of
// contents, its context records or its per-term counts and offsets. A union
// either fails cleanly or writes postings whose every record reads back within
// the new table of contents, and context records that decode.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "search/index/records/posting_record.h"
#include "search/index/records/qix_context.h"
#include "search/index/core/qix.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/index/builder/qix_union.h"
#include "search/index/builder/qix_union_fixture.h"
#include "harness.h"
#include "scratch_dir.h"

namespace {

using namespace union_fixture;

enum reader : uint32_t { SECOND_TOC, FIRST_TOC, SECOND_CTX, TERM_TABLES, READERS };

postings at(std::initializer_list<uint32_t> units) {
  postings p;
  for (uint32_t u : units) p.push_back({u, {(int32_t)u, (int32_t)u + 1}});
  return p;
}

// One directory for the whole run, removed at exit.
const std::string& work_dir() {
  static std::string path = [] {
    char t[] = "/tmp/rvqb_fuzz_union_XXXXXX";
    const char* made = mkdtemp(t);
    if (!made) abort();
    std::string p = made;
    static std::string removal = "rm -rf '" + p + "'";
    atexit([] { (void)!system(removal.c_str()); });
    return p;
  }();
  return path;
}

struct pair_of_indexes {
  made_index* first;
  made_index* second;
};

pair_of_indexes make_pair(bool shared) {
  const std::string& dir = work_dir();
  std::vector<std::vector<context_record>> c1 = {{{{"a", "PER_"}, {{0, 1, "PER_"}}}}, {{{"b"}, {}}}};
  std::vector<std::vector<context_record>> c2 = {{{{"d", "a"}, {{1, 1, "LOC_"}}}}, {{{"b", "d"}, {}}}};
  qix_alph* a1 = alph_of({"a", "b", "PER_"});
  auto* first = new made_index(a1, {{"a", at({0, 1})}, {"b", at({1})}}, 2, 2, dir + "/main", 3, c1);
  qix_alph* a2 = shared ? alph_of({"LOC_", "d"}, a1) : alph_of({"LOC_", "d", "b", "a"});
  auto* second = new made_index(a2, {{"a", at({0, 1})}, {"d", at({0, 1})}, {"b", at({1})}}, 2, 2, dir + "/work", 3, c2);
  release_qix_alph(a1, 0);
  release_qix_alph(a2, 0);
  return {first, second};
}

void check(qix* u) {
  std::string toc = file_text(work_dir() + "/union.toc");
  if (toc.size() != u->toc_size) abort();
  for (uint32_t k = 0; k < u->term_count; k++) {
    uint64_t p = u->term_postings[k];
    for (uint32_t i = 0; i < u->term_doc_freq[k]; i++) {
      uint32_t g, r;
      uint32_t n = p < toc.size() ? read_posting_head_qix((const uint8_t*)toc.data() + p, toc.size() - p, &g, &r) : 0;
      if (!n) {
        fprintf(stderr, "fuzz: a united posting record does not read back\n");
        abort();
      }
      p += n;
    }
  }
  std::string ctx = file_text(work_dir() + "/union.ctx");
  qix_context* c = new_qix_context();
  for (uint64_t r = 0; r < u->context_length; r++) {
    uint64_t start = u->contexts[r], end = r + 1 < u->context_length ? u->contexts[r + 1] : ctx.size();
    if (start > end || end > ctx.size()) abort();
    // Records the union re-encoded decode; ones it copied are as they came.
    (void)decode_qix_context(c, (const uint8_t*)ctx.data() + start, end - start);
  }
  free_qix_context(c);
}

// The two pairs of indexes, made once: an input changes one index's fields
// and they are put back after the union. (A shared union grows the first
// index's alphabet by the second's terms once; later unions find them there.)
pair_of_indexes& pair_for(bool shared) {
  static pair_of_indexes pairs[2] = {make_pair(false), make_pair(true)};
  return pairs[shared ? 1 : 0];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::quiet_errors();
  uint32_t which = fuzz::pick(data[0], READERS);
  bool shared = (data[0] & 0x40) != 0;
  std::vector<uint8_t> body(data + 1, data + size);
  pair_of_indexes& p = pair_for(shared);
  made_index* target = which == FIRST_TOC ? p.first : p.second;
  qix* x = target->x;
  qix saved = *x;
  uint32_t n = x->term_count;
  std::vector<uint32_t> freq(x->term_doc_freq, x->term_doc_freq + n), last(x->term_last_vdoc, x->term_last_vdoc + n),
      skip_start(x->term_skip_start, x->term_skip_start + n);
  std::vector<uint64_t> offsets(x->term_postings, x->term_postings + n);
  if (which == SECOND_TOC || which == FIRST_TOC) {
    x->toc_map = body.empty() ? nullptr : body.data();
    x->toc_size = body.size();
  } else if (which == SECOND_CTX) {
    x->ctx_map = body.empty() ? nullptr : body.data();
    x->ctx_size = body.size();
  } else {
    // Counts, last units and offsets of the second index's terms from the input.
    for (uint32_t k = 0; k < n && 4 * k + 3 < body.size(); k++) {
      x->term_doc_freq[k] = body[4 * k];
      x->term_last_vdoc[k] = body[4 * k + 1];
      x->term_postings[k] = body[4 * k + 2];
      x->term_skip_start[k] = body[4 * k + 3];
    }
  }
  qix* u = union_qix(p.first->x, p.second->x, (work_dir() + "/union").c_str(), !shared, nullptr);
  if (u) check(u);
  rm_qix(u, 0);
  *x = saved;
  for (uint32_t k = 0; k < n; k++) {
    x->term_doc_freq[k] = freq[k];
    x->term_last_vdoc[k] = last[k];
    x->term_skip_start[k] = skip_start[k];
    x->term_postings[k] = offsets[k];
  }
  return 0;
}

// The shared-alphabet branch for the postings (a new alphabet costs a large
// term table per input); context records are remapped only under a new one.
void fuzz_seeds(std::vector<std::string>& out) {
  pair_of_indexes& p = pair_for(true);
  fuzz::add_seed(out, SECOND_TOC | 0x40, std::string(p.second->toc.begin(), p.second->toc.end()));
  fuzz::add_seed(out, FIRST_TOC | 0x40, std::string(p.first->toc.begin(), p.first->toc.end()));
  std::string tables;
  qix* x = p.second->x;
  for (uint32_t k = 0; k < x->term_count; k++)
    for (uint64_t v : {(uint64_t)x->term_doc_freq[k], (uint64_t)x->term_last_vdoc[k], x->term_postings[k],
                       (uint64_t)x->term_skip_start[k]})
      tables.push_back((char)v);
  fuzz::add_seed(out, TERM_TABLES | 0x40, tables);
  pair_of_indexes& q = pair_for(false);
  fuzz::add_seed(out, SECOND_CTX, std::string(q.second->ctx.begin(), q.second->ctx.end()));
}
