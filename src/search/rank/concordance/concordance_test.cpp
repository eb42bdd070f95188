#include "search/rank/concordance/concordance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "search/rank/concordance/concordance_fixture.h"
#include "search/index/core/qix_patch.h"
#include "containers/frozen_hash/ml_hash_string.h"
#include "base/dstring/d_string.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

size_t count_of(const std::string& s, const std::string& part) {
  size_t n = 0;
  for (size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + 1)) n++;
  return n;
}

// "w<k>" words, with word at each of the given token numbers.
std::string words_with(uint32_t total, const std::vector<uint32_t>& at, const std::string& word) {
  std::string s;
  for (uint32_t k = 0; k < total; k++) {
    if (k) s += ' ';
    bool hit = false;
    for (uint32_t a : at) hit = hit || a == k;
    s += hit ? word : "w" + std::to_string(k);
  }
  return s;
}

TEST(ConcordanceFieldText, LinesCutFromFieldLines) {
  capture_errors errors;
  std::string far = words_with(60, {2, 15, 28, 41, 54}, "target");
  ccd_index ix({
      {"title=no field line\nauthor=x\n", {}, {}},
      {"url=u\n.body=Alpha beta gamma delta epsilon zeta eta theta\n", {}, {}},
      {".body=w0 w1 w2 Gamma w4 Epsilon w6 w7 w8 w9 w10 w11", {}, {}},
      {".body=" + far, {}, {}},
      {".title=The target title\n.body=a target body\n", {}, {}},
  });
  ix.add_phrase({"alpha"});
  ix.add_phrase({"gamma"});
  ix.add_phrase({"epsilon"});
  ix.add_phrase({"target"});
  // No field line: nothing, length 0.
  EXPECT_EQ(ix.lines(0), "");
  // A match at the first word starts at offset 0; the right context runs five words on.
  EXPECT_EQ(ix.lines(1), " ... <b>Alpha</b> beta <b>gamma</b> delta <b>epsilon</b> zeta ... ");
  // Two matches within five words share a line; the right context still ends
  // five words after the first; text is cut from the unfolded field text.
  EXPECT_EQ(ix.lines(2), " ... w0 w1 w2 <b>Gamma</b> w4 <b>Epsilon</b> w6 w7 w8 ... ");
  // Three lines by default, every line with CCD_NB_SHOWN 0.
  std::string three = ix.lines(3);
  EXPECT_EQ(count_of(three, "<b>target</b>"), 3u);
  EXPECT_EQ(three.rfind(" ... w0 w1 <b>target</b> w3 w4 w5 w6 w7 ... w12 w13 w14 <b>target</b> w16", 0), 0u);
  EXPECT_EQ(three.rfind(" ... "), three.size() - 5);
  EXPECT_EQ(count_of(three, " ... "), 4u);  // before every line and once at the end
  ix.q->ccd_nb_shown = 0;
  EXPECT_EQ(count_of(ix.lines(3), "<b>target</b>"), 5u);
  // An FSEARCH shows only the fields named by TYPE.
  EXPECT_EQ(count_of(ix.lines(4), "<b>target</b>"), 2u);
  ix.q->kind = SEARCH_QUERY_FSEARCH;
  add_ml_hash_string(ix.q->type_names, "title", 1, 0);
  EXPECT_EQ(ix.lines(4), " ... The <b>target</b> title ... ");
  // Other display modes write nothing.
  ix.q->ccd_disp = 0;
  EXPECT_EQ(ix.lines(1), "");
  EXPECT_TRUE(errors.empty());
}

std::vector<ccd_doc> coded_docs() {
  // Unit 0: "target" ten times, each more than 72 bytes after the last.
  std::string ten;
  for (uint32_t i = 0; i < 10; i++) ten += "target filler words make this stretch long enough to pass the line width ";
  return {
      {"", {0, 1}, {"aa bb cc Target dd ee", "nothing here"}},
      {"", {0}, {ten}},
      {"", {1, 0}, {"second field target", "first field target"}},
  };
}

TEST(ConcordanceCoded, LinesFromTheCodedUnits) {
  capture_errors errors;
  ccd_index ix(coded_docs());
  ix.add_phrase({"target"});
  ix.q->ccd_disp = 2;
  ix.hold_in_memory();
  EXPECT_EQ(ix.lines(0), "ccdline=aa bb cc <b>Target</b> dd ee\n ... ");
  // Four lines per phrase, with or without a line limit.
  std::string ten = ix.lines(1);
  EXPECT_EQ(count_of(ten, "ccdline="), 4u);
  EXPECT_EQ(count_of(ten, "\n"), 4u);
  ix.q->ccd_max_lines = 0;
  EXPECT_EQ(ix.lines(1), ten);
  ix.q->ccd_max_lines_per_word = 100;
  ix.q->ccd_max_lines = 2;
  EXPECT_EQ(count_of(ix.lines(1), "ccdline="), 2u);
  ix.q->ccd_max_lines = 9;
  ix.q->ccd_max_lines_per_word = 4;
  // An FSEARCH skips units whose field is not marked.
  ix.q->kind = SEARCH_QUERY_FSEARCH;
  set_d_string(ix.q->type_marks, "1");
  EXPECT_EQ(ix.lines(2), "ccdline=first field <b>target</b>\n ... ");
  ix.q->kind = SEARCH_QUERY_NONE;
  std::string from_memory = ix.lines(2);
  EXPECT_EQ(count_of(from_memory, "ccdline="), 2u);

  // The same lines from the concordance file.
  scratch_dir dir;
  std::string path = dir.write("x.ccd", ix.coded.bytes);
  ix.use_file(fopen(path.c_str(), "rb"), ix.coded.bytes.size());
  EXPECT_EQ(ix.lines(2), from_memory);
  EXPECT_EQ(ix.lines(1), ten);
  EXPECT_TRUE(errors.empty());
}

TEST(ConcordanceCoded, ThreadsWithTheirOwnContextsAgree) {
  capture_errors errors;
  ccd_index ix(coded_docs());
  ix.add_phrase({"target"});
  ix.q->ccd_disp = 2;
  scratch_dir dir;
  std::string path = dir.write("x.ccd", ix.coded.bytes);
  ix.use_file(fopen(path.c_str(), "rb"), ix.coded.bytes.size());
  std::string expected[3];
  for (uint32_t d = 0; d < 3; d++) expected[d] = ix.lines(d);
  std::vector<int> agree(8, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; t++) {
    threads.emplace_back([&, t] {
      qix_query_context* c = new_query_context_qix();
      d_string* out = new_d_string(16);
      int ok = 1;
      for (int round = 0; round < 50; round++)
        for (uint32_t d = 0; d < 3; d++) {
          get_concordance_qix_concordance_2(out, d, ix.x, ix.q, c);
          ok &= std::string(out->buf, out->len) == expected[d];
        }
      agree[t] = ok;
      free_d_string(out);
      free_query_context_qix(c, 0);
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < 8; t++) EXPECT_EQ(agree[t], 1) << t;
  EXPECT_TRUE(errors.empty());
}

TEST(ConcordanceCoded, UnitPastTwoGigabytes) {
  capture_errors errors;
  ccd_index ix(coded_docs());
  ix.add_phrase({"target"});
  ix.q->ccd_disp = 2;
  std::string expected = (ix.hold_in_memory(), ix.lines(2));
  // Doc 2's units (4 and 5) moved past the 2 GiB mark of a sparse file.
  scratch_dir dir;
  std::string path = dir.file("big.ccd");
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  const uint64_t far = 3ull << 30;
  uint64_t start = ix.coded.offsets[3];
  std::string tail = ix.coded.bytes.substr(start);
  ASSERT_EQ(pwrite(fd, ix.coded.bytes.data(), start, 0), (ssize_t)start);
  ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), (off_t)far), (ssize_t)tail.size());
  close(fd);
  ix.x->coded_store->unit_offsets[3] = far;
  ix.x->coded_store->unit_offsets[4] = far + (ix.coded.offsets[4] - start);
  ix.use_file(fopen(path.c_str(), "rb"), far + tail.size());
  EXPECT_EQ(ix.lines(2), expected);
  EXPECT_TRUE(errors.empty());
}

TEST(ConcordanceCoded, MalformedDataStaysWithinTheUnit) {
  capture_errors errors;
  ccd_index ix(coded_docs());
  ix.add_phrase({"target"});
  ix.q->ccd_disp = 2;
  ix.hold_in_memory();
  qix_ccd* ccd = ix.x->coded_store;
  d_string_holder text, buffer;
  // A unit cut before its byte 0 ends at its last whole code.
  uint64_t saved = ccd->unit_offsets[1];
  ccd->unit_offsets[1] = 3;
  uint32_t n = decode_unit_qix_ccd(text.s, buffer.s, ccd, 0, nullptr);
  EXPECT_GT(n, 0u);
  EXPECT_EQ(std::string("aa bb cc Target dd ee").compare(0, n, text.text()), 0);
  ccd->unit_offsets[1] = saved;
  // Offsets past the data, reversed or at the end: nothing.
  struct {
    uint32_t unit;     // whose offset is set
    uint64_t offset;
    uint32_t empty;    // the unit that then decodes to nothing
  } rows[] = {{0, 1ull << 40, 0}, {1, ccd->text_size, 1}, {2, 0, 1}, {4, ccd->text_size + 1, 4}};
  for (auto& r : rows) {
    uint64_t keep = ccd->unit_offsets[r.unit];
    ccd->unit_offsets[r.unit] = r.offset;
    for (uint32_t d = 0; d < 3; d++) ix.lines(d);
    EXPECT_EQ(decode_unit_qix_ccd(text.s, buffer.s, ccd, r.empty, nullptr), 0u) << r.unit;
    ccd->unit_offsets[r.unit] = keep;
  }
  // Bytes that are not the code's: whatever decodes, within the unit.
  std::string garbage(ix.held.size(), '\xff');
  ix.held = garbage;
  ccd->text = ix.held.data();
  for (uint32_t u = 0; u < ccd->unit_count; u++) {
    uint64_t end = u + 1 < ccd->unit_count ? ccd->unit_offsets[u + 1] : ccd->text_size;
    uint32_t got = decode_unit_qix_ccd(text.s, buffer.s, ccd, u, nullptr);
    EXPECT_LE(got, (end - ccd->unit_offsets[u]) * 8) << u;
  }
  for (uint32_t d = 0; d < 3; d++) ix.lines(d);
  // A unit past the unit count.
  EXPECT_EQ(decode_unit_qix_ccd(text.s, buffer.s, ccd, 99, nullptr), 0u);
  EXPECT_TRUE(errors.empty());
}

TEST(BoolTermsText, FieldValuePairsInIdOrder) {
  ccd_index ix({{"", {}, {}}, {"", {}, {}}});
  std::vector<uint32_t> ids;
  for (const char* t : {"xybt-lang-x102x114", "xybt-cat-x97", "stbt-title-x104x105"}) {
    std::string s = t;
    ids.push_back(lookup_term_qix_alph(ix.x->alph, s.data(), 1, 0, 1, nullptr));
  }
  qix_docs* d = ix.x->docs;
  uint32_t stored[] = {ids[0], ids[1], ids[2], 999999};
  d->bool_count = 4;
  d->bool_ids = (uint32_t*)alloc_mem(sizeof stored);
  memcpy(d->bool_ids, stored, sizeof stored);
  d->doc_first_bool = (uint32_t*)alloc_mem(8);
  d->doc_first_bool[0] = 0;
  d->doc_first_bool[1] = 3;
  d_string_holder out;
  {
    capture_errors errors;
    EXPECT_EQ(get_doc_bool_terms_text_qix(out.s, ix.x, 0), 1u);
    EXPECT_EQ(out.text(), "lang:fr; cat:a; title:hi; ");
    EXPECT_TRUE(errors.empty());
  }
  {
    // Through the patch: "cat:a" removed from document 0, "cat:b" added.
    capture_errors errors;
    std::string b = "xybt-cat-x98";
    uint32_t cat_b = lookup_term_qix_alph(ix.x->alph, b.data(), 1, 0, 1, nullptr);
    qix_patch* p = ix.x->patch = new_qix_patch();
    ASSERT_NE(p, nullptr);
    for (uint32_t i = 0; i <= cat_b; i++) set_char_d_string(p->status, i, i == ids[1] ? '1' : '0');
    p->status_length = cat_b + 1;
    set_int_array(p->first_added, 0, 0);
    set_int_array(p->added, 0, (int32_t)cat_b);
    set_int_array(p->added, 1, 100000000);
    EXPECT_EQ(get_doc_bool_terms_text_qix(out.s, ix.x, 0), 1u);
    EXPECT_EQ(out.text(), "lang:fr; title:hi; cat:b; ");
    EXPECT_TRUE(errors.empty());
    ix.x->patch = nullptr;
    free_qix_patch(p, 0);
  }
  {
    // An id without text: index corruption, reported; nothing written.
    capture_errors errors;
    EXPECT_EQ(get_doc_bool_terms_text_qix(out.s, ix.x, 1), 0u);
    EXPECT_EQ(out.text(), "");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].second, "index is corrupt");
  }
}

}  // namespace
