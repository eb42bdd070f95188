// Posting lists as the cursors read them: the fixture writer against the
// index builder's own output, and corrupt lists that must be reported once
// and then give nothing, never a read outside the list.
#include "search/postings/test_layout/posting_reader.h"

#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "search/postings/test_layout/posting_fixture.h"
#include "search/index/core/qix.h"
#include "search/index/builder/qix_builder_fixture.h"
#include "search/index/context/query_context.h"
#include "search/postings/cursors/vterm.h"
#include "search/postings/cursors/vterm_word.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

using posting_fixture::corpus;
using posting_fixture::entry;
// Same marker that clear_posting_state writes, and the value a stopped cursor is expected to
// return; used as a doc limit it lets docs up to 99999999 be read.
constexpr uint32_t NONE = 100000000;

// The entries of one list, read with the reading steps.
std::vector<entry> decode(const std::string& bytes, uint64_t start, uint64_t end, uint32_t level) {
  // Starts zeroed, so only the list bounds need setting; prev_doc at the marker makes
  // read_entry_posting count the first gap from 0.
  posting_state s{};
  s.tocpos = s.start = start;
  s.end = end;
  s.prev_doc = NONE;
  posting_source src{(const uint8_t*)bytes.data(), nullptr, NONE, level, 0, 0};
  std::vector<entry> out;
  while (s.tocpos < s.end) {
    // The entry is read first because that sets tf and pos_at and clears the sentence offset,
    // which would undo an earlier locate. A failed step drops the entries gathered so far, so a
    // broken list comes back empty.
    if (!read_entry_posting(&s, &src)) return {};
    if (level && !locate_sentences_posting(&s, &src)) return {};
    entry e{s.prev_doc, {}, {}};
    while (s.occ < s.tf) {
      if (!read_occurrence_posting(&s, &src)) return {};
      e.pos.push_back(s.pos);
      // Without sentence lists s.sent stays at the marker, so 0 is stored to keep one sentence per
      // position.
      e.sent.push_back(level ? s.sent : 0);
    }
    out.push_back(e);
  }
  return out;
}

// A round trip: the lists merged from the builder's chunks are decoded, encoded again by the
// fixture writer, and compared with the original bytes and skip values. If the two writers part,
// lists made by the fixture no longer stand for real ones.
TEST(PostingReader, FixtureWritesWhatTheBuilderWrites) {
  capture_errors errors;
  scratch_dir dir;
  std::string list = builder_fixture::write_corpus(dir, "list", 0, 300);
  qix_builder* b = builder_fixture::make_builder({{"-fields", dir.write("fields", builder_fixture::CONFIG)},
                                                  {"-ext", "xml xml"},
                                                  {"-list", list},
                                                  {"-prefix", dir.file("idx")}});
  ASSERT_NE(b, nullptr);
  testing::internal::CaptureStdout();
  start_build_qix_builder(b);
  builder_fixture::add_collection(b);
  rm_qix(finish_build_qix_builder(b, nullptr, nullptr, nullptr), 0);
  testing::internal::GetCapturedStdout();
  // Each term merged on its own, so that its list can be cut out.
  ASSERT_EQ(open_readers_qix_chunks(b->chunks, b), 1);
  FILE* f = tmpfile();
  d_string* skips = new_d_string(100);
  uint64_t offset = 0;
  uint32_t count = 0;
  std::vector<uint64_t> starts;
  for (uint32_t t = 0; t < b->term_bound; t++) {
    // Pushed before the merge moves offset, so list t runs from starts[t] to starts[t + 1]; the
    // push after the loop closes the last list. A term without postings gives two equal values.
    starts.push_back(offset);
    merge_term_qix_chunks(f, &count, skips, &offset, b->chunks, t, b);
  }
  starts.push_back(offset);
  // The stream still stands at its end here, so ftell gives the byte count. The rewind that
  // follows is also what C requires between writing and reading one stream.
  std::string postings((size_t)ftell(f), '\0');
  rewind(f);
  ASSERT_EQ(fread(&postings[0], 1, postings.size(), f), postings.size());
  fclose(f);
  // The string buffer holds raw 64-bit words; the vector copies them before the buffer is freed.
  std::vector<uint64_t> built((uint64_t*)skips->buf, (uint64_t*)(skips->buf + skips->len));
  free_d_string(skips);

  std::string written;
  std::vector<uint64_t> pairs;
  uint32_t entries = 0;
  for (uint32_t t = 0; t < b->term_bound; t++) {
    std::vector<entry> l = decode(postings, starts[t], starts[t + 1], b->context_level);
    // decode also returns an empty vector on failure, so empty is right only for a list of no
    // bytes.
    ASSERT_EQ(l.empty(), starts[t] == starts[t + 1]) << t;
    entries += (uint32_t)l.size();
    // written.size() is taken before the append, so it is where this list starts among all the
    // lists.
    written += posting_fixture::encode_list(l, b->context_level, b->skip_interval, written.size(), &pairs);
  }
  // Without this floor two empty outputs would compare equal and prove nothing.
  EXPECT_GT(entries, 3000u);
  EXPECT_EQ(written, postings);
  EXPECT_EQ(pairs, built);
  // The build asks host slots the test host does not fill.
  for (const auto& e : errors.log()) EXPECT_EQ(e.second, "operation not available");
  free_qix_builder(b, 0);
}

// ---- corrupt lists

struct corrupt_row {
  const char* name;
  std::function<void(qix*)> damage;
  bool backward;
  std::string report;
  uint32_t seek = 250;  // the first forward bound
};

// Each row damages a freshly loaded index and then makes four cursor calls. All four must give
// NONE with one report in total, so the calls after the first failure must stay silent.
TEST(PostingReader, CorruptListsAreReportedOnceThenGiveNothing) {
  // Term 0: docs 200, 300, 301, 900 (first del_doc a two-byte code); term 1 after it.
  corpus c;
  c.nb_docs = 1000;
  c.first_doc = {0, 500};
  c.dates = {20000101, 20000201};
  c.interval = 2;
  c.terms = {{{200, {1, 2}, {0, 0}}, {300, {4}, {0}}, {301, {0}, {0}}, {900, {7, 9}, {0, 0}}}, {{5, {0}, {0}}}};
  uint64_t end0;
  {
    qix* x = posting_fixture::make_loaded(c);
    // Term 1's start is the end of term 0's list. It comes from an undamaged index because the
    // rows place damage and spell reports with it.
    end0 = x->term_postings[1];
    posting_fixture::release_index(x);
  }
  // Returns a reference, so assigning through it changes the loaded bytes in place.
  auto byte = [](qix* x, uint64_t at) -> uint8_t& { return ((uint8_t*)x->toc_map)[at]; };
  const std::string end_text = std::to_string(end0);
  // Reports are matched word for word. Doc 200 takes bytes 0 and 1, so byte 2 is L: 0x7F there
  // puts the entry's end at 3 + 127 = 130, past the list. Ending the list at 1 cuts the two-byte
  // code after its lead. A last doc of 3 is less than the final gap, 900 - 301 = 599. A doc count
  // of 250 lets 200 through and stops at 300; a count of 300 stops there too, as the limit is
  // exclusive.
  const corrupt_row rows[] = {
      {"back_size past the list start", [&](qix* x) { byte(x, end0 - 1) = 0x7F; }, true,
       "index corrupted. v->tocpos<size_back_size+back_size v->tocpos=" + end_text +
           " size_back_size=1 back_size=127"},
      {"del_doc above prev_doc", [](qix* x) { x->term_last_vdoc[0] = 3; }, true,
       "index corrupted. v->prev_doc<del_doc v->prev_doc=3 del_doc=599"},
      {"odd skip start of the next term", [](qix* x) { x->term_skip_start[1] = 3; }, true,
       "index corrupted v->skip_pos mod 2!=0 v->skip_pos=3"},
      {"vbyte code running past the list end", [](qix* x) { x->term_postings[1] = 1; }, false,
       "index corrupted. v->tocpos=0 outside the list 0..1"},
      {"L pointing outside the list", [&](qix* x) { byte(x, 2) = 0x7F; }, false,
       "index corrupted. v->tocpos=0 outside the list 0.." + end_text},
      {"doc beyond the doc count", [](qix* x) { x->docs->unit_count = 250; }, false,
       "Data corrupted error, please contact Quenbrix to report this error", 201},
      {"doc equal to the doc count", [](qix* x) { x->docs->unit_count = 300; }, false,
       "Data corrupted error, please contact Quenbrix to report this error", 201},
      {"skip pair outside the list", [&](qix* x) { x->skips[3] = end0 + 40; }, false,
       "index corrupted. v->tocpos=" + std::to_string(end0 + 40) + " outside the list 0.." + end_text, 950},
      {"empty patch list", [](qix* x) {
         qix_patch* p = new_qix_patch();
         // The length is explicit because the leading zero byte would end a C string; the "xx"
         // below only sizes the buffer that memcpy then fills.
         std::string status("\x00\x32", 2);
         set_n_reset_d_string(p->status, "xx", 2);
         memcpy(p->status->buf, status.data(), 2);
         p->status_length = 2;
         set_int_array(p->first_unit, 1, 0);
         x->patch = p;
       },
       true, "error in patch"},
  };
  for (const corrupt_row& row : rows) {
    SCOPED_TRACE(row.name);
    capture_errors errors;
    qix* x = posting_fixture::make_loaded(c);
    row.damage(x);
    qix_query_context* ctx = new_query_context_qix();
    vterm_set* set = new_vterm_set();
    // Only the patch row follows term 1. The others follow term 0, whose list and skip values end
    // where term 1's start.
    vterm* v = add_word_vterm(set, row.report == "error in patch" ? 1 : 0, nullptr);
    uint32_t info = 0;
    vterm_pos r = {0, 0, 0, 0, 3}, out;
    vterm_pos_mask m = {0, 1, 0, 0, 1};
    testing::internal::CaptureStderr();
    if (row.backward) {
      reset_vterm(v, x, ctx);
      // The second bound asks a cursor that has already failed: it must give NONE again and add no
      // report.
      for (uint32_t d : {950u, 100u}) EXPECT_EQ(prev_doc_vterm(&info, v, x, d, 1, ctx), NONE);
    } else {
      open_vterm(v, x, ctx);
      for (uint32_t d : {row.seek, 950u}) EXPECT_EQ(next_doc_vterm(&info, v, x, d, 1, ctx), NONE);
    }
    EXPECT_EQ(next_pos_vterm(&out, v, x, &r, &m, 1, ctx), NONE);
    EXPECT_EQ(prev_doc_vterm(&info, v, x, 999, 1, ctx), NONE);
    std::string printed = testing::internal::GetCapturedStderr();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], std::make_pair(0u, row.report));
    EXPECT_EQ(printed, "");
    free_vterm_set(set, 0);
    free_query_context_qix(ctx, 0);
    posting_fixture::release_index(x);
  }
}

// A cursor that passes plain entries before reading one ends in the state of
// reading every entry, bound after bound: lists mixing one-byte codes with
// long gaps and long entries (two-byte codes), with and without sentences,
// and a doc limit inside the list, reported at the same entry either way.
TEST(PostingReader, PassingPlainEntriesLeavesTheStateOfReadingEach) {
  std::mt19937 rng(9);
  std::vector<entry> list;
  uint32_t doc = 0;
  for (uint32_t i = 0; i < 400; i++) {
    // About nine gaps in ten are 1 to 20, the rest 101 to 400; from 128 up a gap takes two bytes
    // and ends a run of plain entries.
    doc += 1 + (rng() % 10 == 0 ? 100 + rng() % 300 : rng() % 20);
    entry e{doc, {}, {}};
    // About one entry in fifteen gets 40 to 139 positions, enough to push L past 127 and make the
    // entry not plain.
    uint32_t tf = rng() % 15 == 0 ? 40 + rng() % 100 : 1 + rng() % 3;
    for (uint32_t k = 0, p = 0; k < tf; k++) {
      p += 1 + rng() % 3;
      e.pos.push_back(p);
      e.sent.push_back(p / 10);
    }
    list.push_back(e);
  }
  const uint32_t last = doc;
  for (uint32_t level : {0u, 1u}) {
    std::string bytes = encode_list(list, level, 4, 0, nullptr);
    // The limit is exclusive: last + 1 admits the whole list, while the doc of list[250] makes
    // that entry the first to be refused.
    for (uint32_t limit : {last + 1, list[250].doc}) {
      SCOPED_TRACE("level " + std::to_string(level) + " limit " + std::to_string(limit));
      posting_source src{(const uint8_t*)bytes.data(), nullptr, limit, level, 0, 0};
      // The pads are named members zeroed here, so the later memcmp over the whole struct compares
      // no stray bytes.
      posting_state each{}, passing{};
      each.tocpos = each.start = 0;
      each.end = bytes.size();
      each.prev_doc = NONE;
      passing = each;
      std::vector<std::pair<uint32_t, std::string>> reported[2];
      auto walk = [&](posting_state* s, uint32_t n, bool pass, std::vector<std::pair<uint32_t, std::string>>* out) {
        capture_errors errors;
        // The marker is larger than the bounds used here, so without its own test the walk would
        // end before the first entry.
        while ((s->prev_doc == NONE || s->prev_doc < n) && s->tocpos < s->end) {
          // Passing moves only tocpos and prev_doc; the read after it fills in the occurrence
          // members, which would otherwise belong to an older entry.
          if (pass) pass_plain_entries_posting(s, &src, n);
          if (!read_entry_posting(s, &src)) break;
        }
        for (const auto& e : capture_errors::log()) out->push_back(e);
      };
      // Both states carry over from bound to bound. Once the limit is hit, each later bound
      // reports the same entry again, in both walks alike.
      for (uint32_t n = 0; n <= last + 20; n += 1 + rng() % 700) {
        walk(&each, n, false, &reported[0]);
        walk(&passing, n, true, &reported[1]);
        ASSERT_EQ(memcmp(&each, &passing, sizeof each), 0) << "bound " << n;
      }
      EXPECT_EQ(reported[0], reported[1]);
      // Rules out both walks missing the limit in the same way, which the comparison above would
      // accept.
      EXPECT_EQ(reported[0].empty(), limit > last);
    }
  }
}

// While building, sentences cannot be asked of a builder without context level.
TEST(PostingReader, SentencesNeedTheBuildersContextLevel) {
  capture_errors errors;
  // One entry: gap 0, L 3 for the three bytes after it, tf 1, position 0, and back_size 4 for the
  // four bytes before it.
  uint8_t bytes[] = {0, 3, 1, 0, 4};
  posting_state s{};
  s.end = sizeof bytes;
  s.prev_doc = NONE;
  // Zero would pass for a real offset, so the marker has to say that no entry is read.
  s.pos_at = NONE;
  posting_source building{bytes, nullptr, 10, 1, 1, 0};
  testing::internal::CaptureStderr();
  EXPECT_EQ(locate_sentences_posting(&s, &building), 0u);
  posting_source loaded{bytes, nullptr, 10, 1, 0, 0};
  // The same state gets past the builder check and now fails because no entry was read.
  EXPECT_EQ(locate_sentences_posting(&s, &loaded), 0u);
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].second, "can't do that without context level >=1");
  EXPECT_EQ(errors[1].second, "hoc is not initialized yet");
  // Level 0 has no sentence list: nothing to locate.
  posting_source plain{bytes, nullptr, 10, 0, 0, 0};
  EXPECT_EQ(read_entry_posting(&s, &plain), 1u);
  EXPECT_EQ(locate_sentences_posting(&s, &plain), 1u);
  // Gap 0 on an unread list gives doc 0, and the entry ends at 2 + 3 = 5, the end of the list.
  EXPECT_EQ(s.prev_doc, 0u);
  EXPECT_EQ(s.tocpos, 5u);
}

}  // namespace
