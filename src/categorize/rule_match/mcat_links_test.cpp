/*
 * Checks the stored forms of both link kinds byte for byte, along with release by owner, rejection
 * of damaged streams, matching without useful engines, and the span sort. Most tests build a link
 * by hand, write it to a temporary file and compare the bytes with words spelled out around the
 * name table's own bytes. They then read it back and look names up through entry. Errors are
 * captured, so a test can demand either silence or one exact message.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "containers/hash/hash_string.h"
#include "memory/mem/mem.h"
#include "rules/rule_sets/li.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/stream/stream.h"
#include "extract/concepts/concepts.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "categorize/rule_match/mcat_matcher.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

constexpr uint32_t ABSENT = 100000000;

// Gives the i-th name index i and map entry map[i], with no engine attached. Both link kinds are
// this one struct, so the result can be passed to either family of functions; the caller frees it
// with the function of the kind it uses.
mcat_link_matcher* make_link(const std::vector<std::pair<std::string, uint32_t>>& map, uint32_t option) {
  mcat_link_matcher* m = new_mcat_link_matcher();
  m->map_size = (uint32_t)map.size();
  // The one extra word keeps the allocation above zero bytes for an empty map.
  m->map = (uint32_t*)alloc_mem((map.size() + 1) * 4);
  for (uint32_t i = 0; i < map.size(); i++) {
    set_hash_string(m->names, map[i].first.c_str(), i);
    m->map[i] = map[i].second;
  }
  m->option = option;
  return m;
}

// Runs any writer on a temporary file and returns what it wrote, so each caller needs only a
// lambda around the function under test.
template <class Write>
std::vector<uint8_t> written(Write write) {
  FILE* f = tmpfile();
  write(f);
  fflush(f);
  fseek(f, 0, SEEK_END);
  std::vector<uint8_t> bytes = stream_contents(f);
  close_file_cookies(f);
  return bytes;
}

// The name table's bytes come from its own writer, so the tests below pin down the link's words
// and their order but not the layout of the table.
std::vector<uint8_t> hash_bytes(hash_string* t) {
  return written([&](FILE* f) { write_hash_string(f, t); });
}

std::vector<uint8_t> cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Name -> map entry of a link, through its name table.
uint32_t entry(mcat_link_matcher* m, const char* name) {
  // Tells two cases apart: ABSENT for a name the table does not know, and 0 for a known name with
  // no action set.
  uint32_t i = find_hash_string(name, m->names);
  return i < m->map_size ? m->map[i] : ABSENT;
}

}  // namespace

TEST(McatLinks, ConceptLinkRoundTripsAndVersionOneHasNoOptionWord) {
  capture_errors errors;
  mcat_concepts_matcher* m = make_link({{"PERSON", 7}, {"PLACE", 0}}, 1);
  std::vector<uint8_t> bytes = written([&](FILE* f) { write_mcat_concepts_matcher(f, m); });
  std::vector<uint8_t> names = hash_bytes(m->names);
  // Before the names stand the type, version 2 and "no engine". After them come the map size 2,
  // the entries 7 and 0, and the option 1.
  EXPECT_EQ(bytes, cat(cat(le_words({982783, 2, ABSENT}), names), le_words({2, 7, 0, 1})));
  mcat_concepts_matcher* back = read_from_bytes(bytes, read_mcat_concepts_matcher);
  ASSERT_NE(back, nullptr);
  // A link just read has count 0, which the free function treats as a single holder, while its
  // name table carries one counted reference.
  EXPECT_EQ(back->count, 0u);
  EXPECT_EQ(back->names->refcount, 1u);
  EXPECT_EQ(back->extractor, nullptr);
  EXPECT_EQ(back->option, 1u);
  EXPECT_EQ(entry(back, "PERSON"), 7u);
  EXPECT_EQ(entry(back, "PLACE"), 0u);
  // With no engine attached, both writers must give the same bytes. This also shows that nothing
  // was lost in reading.
  EXPECT_EQ(written([&](FILE* f) { write_mcat_concepts_matcher_without_concepts(f, back); }), bytes);
  free_mcat_concepts_matcher(back, 0);

  // The same form without the last word: the option must then read as 0, although the link it was
  // taken from has 1.
  std::vector<uint8_t> v1 = cat(cat(le_words({982783, 1, ABSENT}), names), le_words({2, 7, 0}));
  back = read_from_bytes(v1, read_mcat_concepts_matcher);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->option, 0u);
  EXPECT_EQ(entry(back, "PERSON"), 7u);
  free_mcat_concepts_matcher(back, 0);
  free_mcat_concepts_matcher(m, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(McatLinks, RuxoLinkRoundTripsAndAnEmptyMapIsOneWord) {
  capture_errors errors;
  mcat_ruxo_matcher* m = make_link({{"Company", 3}, {"Person", 0}}, 0);
  std::vector<uint8_t> bytes = written([&](FILE* f) { write_mcat_ruxo_matcher(f, m); });
  // Here the size 2 stands before the names, and no option word follows the entries.
  EXPECT_EQ(bytes, cat(cat(le_words({982784, 2, ABSENT, 2}), hash_bytes(m->names)), le_words({3, 0})));
  mcat_ruxo_matcher* back = read_from_bytes(bytes, read_mcat_ruxo_matcher);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(entry(back, "Company"), 3u);
  EXPECT_EQ(entry(back, "Person"), 0u);
  free_mcat_ruxo_matcher(back, 0);
  // The tokenizer a rule set gives the link goes with it (the leak check sees it).
  m->tokenizer = new_charset_from_str_tokenizer_o("[a-z]");
  // Counts the reference held by the link, which the link's release gives back.
  m->tokenizer->ref_count++;
  m->owner = 5;
  free_mcat_ruxo_matcher(m, 0);  // another owner: nothing
  // Reading the member is valid only because the call with the wrong owner left the link alone.
  EXPECT_NE(m->tokenizer, nullptr);
  free_mcat_ruxo_matcher(m, 5);

  mcat_ruxo_matcher* empty = make_link({}, 0);
  bytes = written([&](FILE* f) { write_mcat_ruxo_matcher_without_li(f, empty); });
  // After the header and "no engine", one more ABSENT word stands for the empty map, and no name
  // table is written.
  EXPECT_EQ(bytes, le_words({982784, 2, ABSENT, ABSENT}));
  back = read_from_bytes(bytes, read_mcat_ruxo_matcher);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->map_size, 0u);
  // The reader has to supply an empty table of its own here, since the stream holds none.
  ASSERT_NE(back->names, nullptr);
  EXPECT_EQ(back->names->count, 0u);
  free_mcat_ruxo_matcher(back, 0);
  free_mcat_ruxo_matcher(empty, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(McatLinks, MalformedStreamsGiveNoLink) {
  capture_errors errors;
  mcat_concepts_matcher* m = make_link({{"PERSON", 7}, {"PLACE", 0}}, 1);
  std::vector<uint8_t> names = hash_bytes(m->names);
  std::vector<uint8_t> good_concepts = written([&](FILE* f) { write_mcat_concepts_matcher(f, m); });
  // The same link is written in the ruxo form as well, which works because both kinds share the
  // struct.
  std::vector<uint8_t> good_ruxo = written([&](FILE* f) { write_mcat_ruxo_matcher(f, m); });
  free_mcat_concepts_matcher(m, 0);
  using reader = mcat_link_matcher* (*)(FILE*);
  // One damaged stream, the reader it is given to, and the message expected from that reader. With
  // a null message only the null result is checked.
  struct bad {
    const char* name;
    reader read;
    std::vector<uint8_t> bytes;
    const char* message;  // null: none of the link's own
  };
  // The type rows give each reader the other kind's number. A map size of 0x40000000 words is 2^32
  // bytes, which would wrap to 0 in 32 bits, while only two or three words follow. The cuts leave
  // half of the option word, remove the last map entry and one byte of the entry before it, or
  // stop 8 bytes into the names, after the 12 bytes of the three leading words.
  const bad cases[] = {
      {"concept link type", read_mcat_concepts_matcher, le_words({982784, 2}), "Incorrect file type"},
      {"concept link version", read_mcat_concepts_matcher, le_words({982783, 3}), "Unknown version"},
      {"ruxo link type", read_mcat_ruxo_matcher, le_words({982783, 2}), "Incorrect file type. mcat_ruxo_matcher."},
      {"ruxo link version 1", read_mcat_ruxo_matcher, le_words({982784, 1}), "Unknown version. mcat_ruxo_matcher."},
      {"concept link huge map", read_mcat_concepts_matcher,
       cat(cat(le_words({982783, 2, ABSENT}), names), le_words({0x40000000, 1, 2})), nullptr},
      {"ruxo link huge map", read_mcat_ruxo_matcher,
       cat(cat(le_words({982784, 2, ABSENT, 0x40000000}), names), le_words({1, 2})), nullptr},
      {"concept link cut before the option", read_mcat_concepts_matcher,
       std::vector<uint8_t>(good_concepts.begin(), good_concepts.end() - 2), nullptr},
      {"ruxo link cut in the map", read_mcat_ruxo_matcher,
       std::vector<uint8_t>(good_ruxo.begin(), good_ruxo.end() - 5), nullptr},
      {"concept link cut in the names", read_mcat_concepts_matcher,
       std::vector<uint8_t>(good_concepts.begin(), good_concepts.begin() + 20), nullptr},
  };
  for (const bad& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, so that the check for exactly one message does not count earlier
    // ones.
    errors.clear();
    EXPECT_EQ(read_from_bytes(c.bytes, c.read), nullptr);
    if (c.message) {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0], std::make_pair(0u, std::string(c.message)));
    }
  }
  // A stored engine that cannot be read ends the link read (here the names
  // stand where the concept set should be).
  errors.clear();
  // Presence word 1 announces an engine, so the engine reader meets the name table's bytes and
  // rejects them. Each of the two reads adds one error, two in all.
  EXPECT_EQ(read_from_bytes(cat(le_words({982783, 2, 1}), names), read_mcat_concepts_matcher), nullptr);
  EXPECT_EQ(read_from_bytes(cat(le_words({982784, 2, 1}), names), read_mcat_ruxo_matcher), nullptr);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Incorrect file type (8389273)")));
  // Every cut of the good forms.
  for (size_t n = 0; n < good_concepts.size(); n++)
    EXPECT_EQ(read_from_bytes(std::vector<uint8_t>(good_concepts.begin(), good_concepts.begin() + n),
                              read_mcat_concepts_matcher),
              nullptr)
        << n;
  // Each proper prefix is tried, so cuts fall on field boundaries as well as inside words; only
  // the full length would be accepted.
  for (size_t n = 0; n < good_ruxo.size(); n++)
    EXPECT_EQ(
        read_from_bytes(std::vector<uint8_t>(good_ruxo.begin(), good_ruxo.begin() + n), read_mcat_ruxo_matcher),
        nullptr)
        << n;
}

TEST(McatLinks, LinkWithoutEngineMatchesNothingAndLeastEnginesFindNothing) {
  capture_errors errors;
  mcat_link_work* work = new_mcat_link_work();
  ASSERT_NE(work, nullptr);
  mcat_link_matcher* m = make_link({{"PERSON", 7}}, 0);
  int_array* spans = new_int_array(4);
  int_array* ids = new_int_array(4);
  // No engine is attached yet, so the matchers return 0 before they touch the text or the output
  // arrays.
  EXPECT_EQ(match_mcat_concepts_matcher(spans, ids, "John Smith", m, work, 0), 0u);
  EXPECT_EQ(match_mcat_ruxo_matcher(spans, ids, "John Smith", m, work), 0u);
  EXPECT_EQ(match_mcat_concepts_matcher(spans, ids, "John Smith", m, nullptr, 1), 0u);
  // An empty concept set gets past the null check, so the whole matching path runs for both
  // variants and still finds nothing. The link owns the set from here and frees it.
  m->extractor = new_concepts();
  for (int32_t variant : {0, 1}) EXPECT_EQ(match_mcat_concepts_matcher(spans, ids, "John", m, work, variant), 0u);
  free_mcat_concepts_matcher(m, 0);
  // A new link is made for the rule set because the free function of each kind releases only its
  // own engine pointer.
  m = make_link({{"Company", 3}}, 0);
  // A zero-filled rule set is the least engine that the ruxo matcher will run.
  m->rules = (li*)alloc_zeroed_mem(sizeof(li));
  EXPECT_EQ(match_mcat_ruxo_matcher(spans, ids, "Acme Corp", m, work), 0u);
  free_mcat_ruxo_matcher(m, 0);
  free_array(spans);
  free_array(ids);
  free_mcat_link_work(work, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(McatLinks, RuxoSpansSortByStartCarryingTheirIds) {
  // The fixed seed gives the same spans on every run, so a failure can be repeated.
  std::mt19937 random(57);
  // Sizes 0 and 1 take the early return, while 20000 sorted spans would show a recursion that
  // grows with the input.
  for (uint32_t n : {0u, 1u, 2u, 7u, 100u, 20000u}) {
    for (int shape = 0; shape < 3; shape++) {
      SCOPED_TRACE(std::to_string(n) + " shape " + std::to_string(shape));
      // The spare entry keeps the requested size above zero when n is 0.
      int_array* spans = new_int_array(2 * n + 1);
      int_array* ids = new_int_array(n + 1);
      std::vector<std::tuple<uint32_t, uint32_t, int32_t>> in;
      for (uint32_t i = 0; i < n; i++) {
        // Random, already sorted (the deep case of a first-element pivot), and starts above 2^31.
        uint32_t start = shape == 0 ? random() % 50 : shape == 1 ? i : 0x80000000u + (random() % 1000);
        uint32_t end = start + random() % 10;
        set_int_array(spans, 2 * i, (int32_t)start);
        set_int_array(spans, 2 * i + 1, (int32_t)end);
        // The id is the span's original position, so each triple is unique and an id that parted
        // from its span would show up in the comparison.
        set_int_array(ids, i, (int32_t)i);
        in.emplace_back(start, end, (int32_t)i);
      }
      sort_spans_mcat_ruxo_matcher(spans, ids, n);
      std::vector<std::tuple<uint32_t, uint32_t, int32_t>> out;
      for (uint32_t i = 0; i < n; i++)
        out.emplace_back((uint32_t)get_int_array(spans, 2 * i), (uint32_t)get_int_array(spans, 2 * i + 1),
                         get_int_array(ids, i));
      // Only the starts are ordered; spans with equal starts may come out in any order.
      for (uint32_t i = 1; i < n; i++) ASSERT_LE(std::get<0>(out[i - 1]), std::get<0>(out[i]));
      // Both lists are now sorted in full and compared, which proves that the sort lost, repeated
      // or mixed up no triple, whatever order it gave to equal starts.
      std::sort(in.begin(), in.end());
      std::sort(out.begin(), out.end());
      EXPECT_EQ(in, out);
      free_array(spans);
      free_array(ids);
    }
  }
}
