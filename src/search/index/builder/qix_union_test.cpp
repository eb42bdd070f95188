/*
 * Checks union_qix by laying out what one index over both parts would hold and comparing the
 * united tables and files with it. The first test covers postings, skip pairs, the alphabet and
 * document tables over every alphabet branch; the second does the same for context records. The
 * third damages one input at a time and expects no index back plus a given last message. The last
 * unites two really built halves and compares them, term by term and document by document, with an
 * index built over the whole corpus. Inputs come from the fixture headers, and output goes to a
 * scratch directory for each case.
 */
#include "search/index/builder/qix_union.h"

#include <gtest/gtest.h>
#include <stdint.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "search/index/records/qix_context.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_docs.h"
#include "search/index/core/qix_mmap.h"
#include "search/index/core/qix_mmap_fixture.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/index/builder/qix_builder.h"
#include "search/index/builder/qix_builder_fixture.h"
#include "search/index/builder/qix_union_fixture.h"
#include "search/index/records/posting_record.h"
#include "base/dstring/d_string.h"
#include "scratch_dir.h"
#include "test_support.h"

using namespace union_fixture;

namespace {

// The skip interval. Pairs stand before postings 0, 4 and 8 of a term, so lists of four or five
// postings are enough to cross it.
constexpr uint32_t K = 4;

// Postings at the given units, two positions each.
postings run(std::initializer_list<uint32_t> units) {
  postings p;
  // Unit 9 gets positions 2 and 5. The second is larger by 3, so positions ascend within a
  // posting.
  for (uint32_t u : units) p.push_back({u, {(int32_t)u % 7, (int32_t)u % 7 + 3}});
  return p;
}

// Moves only the units; positions stay, as the union carries a posting's lists over unchanged.
// Calling run on the moved units would not do: unit 3 has positions 3 and 6, while run({13}) gives
// 6 and 9.
postings shifted(const postings& p, uint32_t d) {
  postings q = p;
  for (posting& x : q) x.unit += d;
  return q;
}

// Units must ascend across the seam, because lay_out stores each one as a gap from the unit
// before; b is therefore shifted before it is joined.
postings joined(const postings& a, const postings& b) {
  postings q = a;
  q.insert(q.end(), b.begin(), b.end());
  return q;
}

// A union of indexes without expander files reports nothing.
void expect_no_errors(const capture_errors& errors) {
  // Each captured message becomes a failure of its own, so the test log shows its text and not
  // just a count.
  for (size_t i = 0; i < errors.size(); i++) ADD_FAILURE() << errors[i].second;
}

template <class T>
std::vector<T> items(const T* p, size_t n) {
  return p ? std::vector<T>(p, p + n) : std::vector<T>();
}

std::vector<uint8_t> bytes_of(const std::string& path) {
  std::string s = file_text(path);
  return std::vector<uint8_t>(s.begin(), s.end());
}

// The first index: units 0..9; the second: units 0..5 (10..15 united).
const postings A1 = run({0, 2, 5, 9});     // 4 postings: the second part starts at posting 4
const postings B1 = run({1, 3, 8});        // 3 postings: the second part's second posting is posting 4
// Five postings give c two skip pairs, which the union copies from the first index. Their offsets
// still change, since a and b grow in front of c.
const postings C1 = run({0, 1, 2, 3, 4});  // only in the first index
const postings E1 = run({7});
// Its first gap is 0 here. In the union, unit 0 becomes 10 and follows unit 9 of A1, so that one
// record is re-encoded with 10 + 0 - 9 = 1.
const postings A2 = run({0, 1, 2, 3, 4});  // postings 4 .. 8
const postings B2 = run({2, 5});
const postings D2 = run({0, 1, 3, 4, 5});  // only in the second index
// Unit counts of the two indexes. U1 is also the shift added to the second's units, so it must
// exceed the highest unit of the first part, 9.
constexpr uint32_t U1 = 10, U2 = 6;

// apart: the second index built on its own alphabet, the union not told to
// make a new one: ids that disagree make it make one all the same.
enum class branch { shared, forced_new, mapped_second, apart };

struct made_pair {
  made_index* first;
  made_index* second;
  qix_alph* alph2;
};

// The order sets the ids when the alphabet starts empty: a, b, c and e become 0 to 3.
std::vector<std::pair<std::string, postings>> first_terms() {
  return {{"a", A1}, {"b", B1}, {"c", C1}, {"e", E1}};
}
// Deliberately ordered unlike the first index. On an alphabet of its own, d, b and a are 0, 1 and
// 2, and the union has to map them to 4, 1 and 0.
std::vector<std::pair<std::string, postings>> second_terms() {
  return {{"d", D2}, {"b", B2}, {"a", A2}};
}

// The second index's alphabet for a branch: the first's continued, a separate
// growable one ordered d, b, a, or a mapped image of that one.
qix_alph* second_alph(branch b, qix_alph* first, const scratch_dir& dir) {
  if (b == branch::shared) return alph_of({}, first);
  if (b == branch::forced_new || b == branch::apart) return alph_of({"d", "b", "a"});
  qix_alph* a = qix_mmap_fixture::static_alph({"d", "b", "a"});
  uint64_t n = get_serialized_size_qix_alph(a);
  // Eight spare bytes leave room for n after the start is rounded up to a multiple of 8, which
  // skips at most 7.
  std::vector<char> buffer(n + 8);
  char* at = (char*)(((uintptr_t)buffer.data() + 7) & ~(uintptr_t)7);
  serialize_qix_alph(at, a);
  release_qix_alph(a, 0);
  std::string path = dir.write("second.salph", std::string(at, n));
  return get_mmap_qix_alph(path.c_str());
}

TEST(QixUnion, PostingsAndSkipsEqualOneIndexOfBothParts) {
  for (branch b : {branch::shared, branch::forced_new, branch::mapped_second, branch::apart}) {
    SCOPED_TRACE((int)b);
    capture_errors errors;
    scratch_dir dir;
    // Starts empty and is filled by made_index below. That has to happen before the second index
    // is laid out, so that in the shared branch d comes after a, b, c and e.
    qix_alph* a1 = alph_of({});
    made_index first(a1, first_terms(), U1, K, dir.file("main"));
    qix_alph* a2 = second_alph(b, a1, dir);
    ASSERT_NE(a2, nullptr);
    made_index second(a2, second_terms(), U2, K, dir.file("work"));
    // Each made_index took its own reference, and a chained alphabet holds one on the older, so
    // the test's references can go before the union runs.
    release_qix_alph(a2, 0);
    release_qix_alph(a1, 0);

    // Only forced_new asks for a new alphabet. mapped_second gets one because a mapped alphabet is
    // not shared, and apart because its 3 ids cannot cover the first index's 4.
    qix* u = union_qix(first.x, second.x, dir.file("union").c_str(), b == branch::forced_new, nullptr);
    ASSERT_NE(u, nullptr);
    expect_no_errors(errors);

    // Ids in the united alphabet: the first's kept, d added after them.
    layout want = lay_out({joined(A1, shifted(A2, U1)), joined(B1, shifted(B2, U1)), C1, E1, shifted(D2, U1)}, K);
    EXPECT_EQ(u->term_count, 5u);
    EXPECT_EQ(bytes_of(dir.file("union.toc")), want.toc);
    EXPECT_EQ(u->toc_size, want.toc.size());
    EXPECT_EQ(items(u->term_postings, 5), want.offsets);
    EXPECT_EQ(items(u->term_skip_start, 5), want.skip_start);
    EXPECT_EQ(items(u->skips, u->skip_length), want.skips);
    EXPECT_EQ(items(u->term_doc_freq, 5), want.freq);
    EXPECT_EQ(items(u->term_last_vdoc, 5), want.last);
    // The cases the layout equality stands for, spelled out: a (4 + 5
    // postings) has pairs before postings 0, 4 and 8, the one before 4 at the
    // first index's last unit of a; b (3 + 2) before 0 and 4; d only in the
    // second index starts at the running offset with the pair (0, offset).
    ASSERT_EQ(u->term_skip_start[1], 6u);
    EXPECT_EQ(u->skips[2], 9u);
    EXPECT_EQ(u->skips[4], U1 + 3);
    EXPECT_EQ(u->skips[6], 0u);
    EXPECT_EQ(u->skips[8], U1 + 2);
    EXPECT_EQ(u->skips[u->term_skip_start[4]], 0u);
    EXPECT_EQ(u->skips[u->term_skip_start[4] + 1], u->term_postings[4]);

    // In the shared branch this file proves that the chained alphabet's own term d was joined to
    // the older one's terms and written whole.
    qix_alph* written = load_qix_alph(dir.file("union.alph").c_str());
    ASSERT_NE(written, nullptr);
    const char* texts[] = {"a", "b", "c", "e", "d"};
    for (uint32_t id = 0; id < 5; id++) EXPECT_STREQ(get_term_qix_alph(written, id), texts[id]) << id;
    EXPECT_EQ(id_span_qix_alph(written), 5u);
    release_qix_alph(written, 0);

    ASSERT_NE(u->docs, nullptr);
    EXPECT_EQ(u->docs->unit_count, U1 + U2);
    // Document U1 is the second index's first, and its URL is that index's prefix followed by 0.
    EXPECT_STREQ(get_doc_url_qix_docs(u->docs, U1), (dir.file("work") + "0").c_str());
    EXPECT_EQ(std::string(u->prefix->buf), dir.file("union"));
    EXPECT_EQ(u->skip_interval, K);
    // A new alphabet is written and released, so the united index holds one in memory only when it
    // was shared.
    EXPECT_EQ(u->alph != nullptr, b == branch::shared);
    // Both indexes have context level 0, for which the union opens no context file.
    EXPECT_EQ(access(dir.file("union.ctx").c_str(), F_OK), -1);
    rm_qix(u, 0);
  }
}

// Level 2: term runs; level 3: with annotations whose labels are terms too.
TEST(QixUnion, ContextRecordsUniteIntoTheSameDecodedContexts) {
  // Three records over three units; unit 1 has none, so its first record number equals that of
  // unit 2.
  std::vector<std::vector<context_record>> c1 = {
      {{{"a", "b"}, {}}, {{"c"}, {}}}, {}, {{{"a", "PER_", "e"}, {{0, 2, "PER_"}}}}};
  std::vector<std::vector<context_record>> c2 = {
      {{{"d", "a"}, {{1, 1, "LOC_"}}}}, {{{"b"}, {}}, {{"d", "d", "b"}, {}}}};
  for (uint32_t level : {2u, 3u})
    for (bool force : {false, true}) {
      SCOPED_TRACE(level * 10 + force);
      capture_errors errors;
      scratch_dir dir;
      // Holds every term and label of c1 up front, because context_bytes looks texts up without
      // asking for new ones to be added.
      qix_alph* a1 = alph_of({"a", "b", "c", "e", "PER_"});
      made_index first(a1, {{"a", run({0})}, {"b", run({0})}}, 3, K, dir.file("main"), level, c1);
      // With force, the second index's ids are LOC_ 0, d 1, b 2, a 3, so its records must be
      // rewritten: d a goes from 1, 3 to 6, 0. Chained, the ids already agree and the bytes are
      // copied as they stand.
      qix_alph* a2 = force ? alph_of({"LOC_", "d", "b", "a"}) : alph_of({"LOC_", "d"}, a1);
      made_index second(a2, {{"d", run({0, 1})}}, 2, K, dir.file("work"), level, c2);
      release_qix_alph(a2, 0);

      qix* u = union_qix(first.x, second.x, dir.file("union").c_str(), force, nullptr);
      ASSERT_NE(u, nullptr);
      expect_no_errors(errors);

      // The records written in the united alphabet, one after the other.
      qix_alph* united = load_qix_alph(dir.file("union.alph").c_str());
      ASSERT_NE(united, nullptr);
      std::vector<uint8_t> want;
      std::vector<uint64_t> offsets;
      for (auto* part : {&c1, &c2})
        for (auto& unit : *part)
          for (auto& r : unit) {
            offsets.push_back(want.size());
            std::vector<uint8_t> b = context_bytes(united, r, level);
            want.insert(want.end(), b.begin(), b.end());
          }
      std::vector<uint8_t> got = bytes_of(dir.file("union.ctx"));
      EXPECT_EQ(got, want);
      EXPECT_EQ(items(u->contexts, u->context_length), offsets);
      // The first index has 3 records, so the second's entries 0 and 1 become 3 and 4. Units 1 and
      // 2 both show 2, as unit 1 is empty.
      EXPECT_EQ(items(u->vdoc_contexts, 5), (std::vector<uint64_t>{0, 2, 2, 3, 4}));
      EXPECT_EQ(u->ctx_size, want.size());

      if (level == 3) {
        // Decoded through the index: unit 4's second record is d d b.
        u->ctx_map = got.data();
        qix_context* c = new_qix_context();
        ASSERT_EQ(read_qix_context(c, 4, 1, u, nullptr), 1u);
        ASSERT_EQ(c->term_count, 3u);
        uint32_t d = lookup_term_qix_alph(united, (char*)std::string("d").data(), 0, 0, 0, nullptr);
        EXPECT_EQ((uint32_t)c->term_ids->items[0], d);
        // b keeps id 1 from the first index, whichever way the alphabet was made.
        EXPECT_EQ((uint32_t)c->term_ids->items[2], 1u);
        ASSERT_EQ(read_qix_context(c, 3, 0, u, nullptr), 1u);
        ASSERT_EQ(c->annotation_count, 1u);
        EXPECT_STREQ(get_term_qix_alph(united, (uint32_t)c->symbols->items[0]), "LOC_");
        free_qix_context(c);
        u->ctx_map = nullptr;
      }
      release_qix_alph(united, 0);
      release_qix_alph(a1, 0);
      rm_qix(u, 0);
    }
}

TEST(QixUnion, FailuresGiveNoIndex) {
  struct failure {
    const char* name;
    int32_t force;         // 0: the shared-alphabet branch
    std::string expected;  // the last message reported
  };
  const failure cases[] = {
      {"unwritable prefix", 1, ": cannot open file for writing"},
      {"first term loses its id", 1, "wrong mapping for main index alph"},
      {"first postings cut short", 1, "corrupted index"},
      {"second postings cut short", 0, "corrupted index"},
      {"a count of 2^31 postings", 0, "corrupted index"},
      {"skip table too short", 1, "corrupted index"},
      {"context record runs past its file", 1, "corrupted index"},
  };
  for (const failure& f : cases) {
    SCOPED_TRACE(f.name);
    std::string name = f.name;
    capture_errors errors;
    scratch_dir dir;
    // These are stored with their case, but the new alphabet lower-cases ordinary terms. Foo
    // becomes foo with id 0, and then foo, which had id 1, also gets 0, so the first index's ids
    // no longer hold.
    qix_alph* a1 = name == "first term loses its id" ? alph_of({"Foo", "foo"}) : alph_of({});
    std::vector<std::vector<context_record>> c2 = {{{{"a"}, {}}}};
    made_index first(a1, {{"a", run({0, 1})}}, 2, K, dir.file("main"), 2);
    qix_alph* a2 = f.force ? alph_of({"a", "z"}) : alph_of({"z"}, a1);
    made_index second(a2, {{"a", run({0, 1})}, {"z", run({0})}}, 1, K, dir.file("work"), 2, c2);
    release_qix_alph(a2, 0);
    release_qix_alph(a1, 0);
    if (name == "first postings cut short") first.x->toc_size--;
    // The last record belongs to z, so the damage shows only after the postings of a have been
    // written.
    if (name == "second postings cut short") second.x->toc_size--;
    // The sizing pass refuses this, as a record takes at least 4 bytes and the table is far too
    // small; no table is allocated by such a count.
    if (name == "a count of 2^31 postings") second.x->term_doc_freq[0] = 1u << 31;
    // Two postings need one pair, which is two words, so a length of 1 cannot hold it.
    if (name == "skip table too short") first.x->skip_length = 1;
    // The record's stored run length now exceeds the bytes left. This needs the forced branch,
    // since a shared alphabet has the records copied without decoding them.
    if (name == "context record runs past its file") second.x->ctx_size--;
    std::string prefix = name == "unwritable prefix" ? dir.file("missing/union") : dir.file("union");
    // Taken before the call: the older alphabet is grown only as the last step of a union, so a
    // failed one must leave this span as it was.
    uint32_t span = id_span_qix_alph(first.x->alph);
    EXPECT_EQ(union_qix(first.x, second.x, prefix.c_str(), f.force, nullptr), nullptr);
    // The alphabet the second one continues has not taken its terms.
    EXPECT_EQ(id_span_qix_alph(first.x->alph), span);
    ASSERT_FALSE(errors.empty());
    const std::string& last = errors[errors.size() - 1].second;
    EXPECT_EQ(errors[errors.size() - 1].first, 0u);
    if (name == "unwritable prefix") {
      // The alphabet file is the first output created, so it is the one named.
      EXPECT_EQ(last, dir.file("missing/union") + ".alph" + f.expected);
    }
    else EXPECT_EQ(last, f.expected);
  }
}

// Documents [from, from + count) built under dir/name, the alphabet
// continuing older when given.
qix* build_part(const scratch_dir& dir, const std::string& name, uint32_t from, uint32_t count, qix_alph* older) {
  using namespace builder_fixture;
  qix_builder* b = make_builder({{"-fields", dir.write(name + ".fields", CONFIG)},
                                 {"-ext", "xml xml"},
                                 {"-list", write_corpus(dir, name + ".list", from, count)},
                                 {"-prefix", dir.file(name)}});
  if (!b) return nullptr;
  if (older) {
    // The swap has to come before the build starts, so that every term is looked up in the chained
    // alphabet and known ones keep their older ids.
    release_qix_alph(b->alph, 0);
    b->alph = alph_of({}, older);
  }
  // Keeps whatever the build prints out of the test output; the captured text is dropped.
  testing::internal::CaptureStdout();
  start_build_qix_builder(b);
  add_collection(b);
  qix* x = finish_build_qix_builder(b, nullptr, nullptr, nullptr);
  testing::internal::GetCapturedStdout();
  // The index holds its own references to the alphabet and the tokenizer.
  free_qix_builder(b, 0);
  return x;
}

// The bytes of a term's postings in a table of contents.
std::string term_bytes(const std::vector<uint8_t>& toc, uint64_t at, uint32_t n) {
  // Records carry no end mark for a term, so the end is found by stepping over n record lengths
  // from the first offset.
  uint64_t p = at;
  for (uint32_t i = 0; i < n && p < toc.size(); i++) {
    uint32_t g, r, length = read_posting_head_qix(toc.data() + p, toc.size() - p, &g, &r);
    if (!length) return "corrupt";
    p += length;
  }
  return std::string(toc.begin() + at, toc.begin() + p);
}

std::vector<uint8_t> toc_bytes(const qix* x, const std::string& prefix) {
  // A built index may have its table mapped or only on disk; both give the same bytes to compare.
  if (x->toc_map) return items((const uint8_t*)x->toc_map, x->toc_size);
  return bytes_of(prefix + ".toc");
}

TEST(QixUnion, TwoBuiltHalvesUniteIntoTheWholeCorpusIndex) {
  for (int32_t force : {0, 1}) {
    SCOPED_TRACE(force);
    capture_errors errors;
    scratch_dir dir;
    qix* whole = build_part(dir, "whole", 0, 40, nullptr);
    ASSERT_NE(whole, nullptr);
    qix* main = build_part(dir, "main", 0, 20, nullptr);
    // Documents 20 to 39. Without force this half continues the main alphabet, giving the shared
    // branch; with force it has its own and is mapped.
    qix* work = build_part(dir, "work", 20, 20, force ? nullptr : main->alph);
    ASSERT_TRUE(main && work);
    qix* u = union_qix(main, work, dir.file("union").c_str(), force, nullptr);
    ASSERT_NE(u, nullptr);
    qix_alph* united = load_qix_alph(dir.file("union.alph").c_str());
    ASSERT_NE(united, nullptr);
    std::vector<uint8_t> want_toc = toc_bytes(whole, dir.file("whole")), got_toc = bytes_of(dir.file("union.toc"));
    for (uint32_t t = 0; t < whole->term_count; t++) {
      const char* text = get_term_qix_alph(whole->alph, t);
      if (!text || !whole->term_doc_freq[t]) continue;
      std::string s = text;
      // Terms are matched by text, since building in halves can number them differently from
      // building in one go.
      uint32_t k = lookup_term_qix_alph(united, s.data(), 0, 0, 0, nullptr);
      ASSERT_LT(k, u->term_count) << text;
      EXPECT_EQ(u->term_doc_freq[k], whole->term_doc_freq[t]) << text;
      EXPECT_EQ(u->term_last_vdoc[k], whole->term_last_vdoc[t]) << text;
      // Offsets depend on the term order, so only the bytes are compared. They agree only if the
      // gap at the seam was re-encoded to what a single build writes.
      EXPECT_EQ(term_bytes(got_toc, u->term_postings[k], u->term_doc_freq[k]),
                term_bytes(want_toc, whole->term_postings[t], whole->term_doc_freq[t]))
          << text;
    }
    ASSERT_EQ(u->docs->doc_count, whole->docs->doc_count);
    for (uint32_t d = 0; d < whole->docs->doc_count; d++) {
      EXPECT_STREQ(get_doc_url_qix_docs(u->docs, d), get_doc_url_qix_docs(whole->docs, d)) << d;
      const uint32_t *a = nullptr, *b = nullptr;
      uint32_t na = get_doc_bool_terms_qix_docs(&a, u->docs, d), nb = get_doc_bool_terms_qix_docs(&b, whole->docs, d);
      // Runs ascend by id, and ids differ between the alphabets: compare texts as sets.
      std::vector<std::string> ta, tb;
      for (uint32_t i = 0; i < na; i++) ta.push_back(get_term_qix_alph(united, a[i]));
      for (uint32_t i = 0; i < nb; i++) tb.push_back(get_term_qix_alph(whole->alph, b[i]));
      std::sort(ta.begin(), ta.end());
      std::sort(tb.begin(), tb.end());
      EXPECT_EQ(ta, tb) << d;
    }
    release_qix_alph(united, 0);
    for (qix* x : {u, work, main, whole}) rm_qix(x, 0);
  }
}

}  // namespace
