#include "automata/gene_map/gene_map.h"

#include <gtest/gtest.h>
#include <string.h>

#include "counting_hooks.h"
#include "automata/at_dir_13/at_dir_13.h"
#include "automata/at_l13/at_l13.h"
#include "automata/fsobject/fso_chain_test_util.h"
#include "automata/fsobject/fsobject.h"
#include "base/regions/plmr.h"
#include "stream_bytes.h"
#include "test_support.h"

using namespace chain_test;

namespace {

// The decision automaton of the tests. State types index the table:
//   'a' -> 1, continue; then '$' (word start) -> 2, stop "S"; 'b' -> 3, continue, "B" where it ends
//   'b' -> 4, stop "-" (the omission character)
//   'c' -> 5 (type 7), continue, "c" where it ends
//   'e' -> 6 of type 300, which has no cell
// Every state is terminal, so the direct-index form keeps them all.
nfa decisions() {
  return nfa{}
      .add(0, 'a', 1)
      .add(1, '$', 2)
      .add(1, 'b', 3)
      .add(0, 'b', 4)
      .add(0, 'c', 5)
      .add(0, 'e', 6)
      .value(0, 8)
      .value(1, 1)
      .value(2, 2)
      .value(3, 3)
      .value(4, 4)
      .value(5, 7)
      .value(6, 300);
}

std::vector<uint32_t> cells() {
  std::vector<uint32_t> t(9);
  t[1] = 'a';
  t[2] = 0x200 | 'S';  // above 256: the walk stops
  t[3] = 'B';
  t[4] = 512 + '-';
  t[7] = 'c';
  t[8] = 0;
  return t;
}

// The stream form: header, omission '-', state, the automaton (when given), the cells.
std::vector<uint8_t> stored(fsobject* automaton, const std::vector<uint32_t>& table, uint32_t version = 101,
                            uint32_t state = 1, uint32_t tag = 34949) {
  std::vector<uint8_t> out = le_words({tag, version, '-', state});
  if (automaton) {
    append_le_words(out, {543});
    std::vector<uint8_t> body = bytes_written([&](FILE* f) { automaton->write(automaton, f); });
    out.insert(out.end(), body.begin(), body.end());
  } else {
    append_le_words(out, {0});
  }
  append_le_words(out, {(uint32_t)table.size()});
  for (uint32_t c : table) append_le_words(out, {c});
  return out;
}

// The decisions as an at_dir_13 FSO.
fsobject* direct_decisions() {
  held built(build(format_rows()[0], decisions()));
  at_dir_13* d = at_l13_to_at_dir_13((at_l13*)built->inner, nullptr, 0);
  return d ? fso_from_at_dir_13(d) : nullptr;
}

gene_map* read_map(const std::vector<uint8_t>& bytes) {
  return read_from_bytes(bytes, [](FILE* f) { return read_gene_map_fso(f); });
}

std::string apply(gene_map* m, const std::string& text, uint32_t keep) {
  d_string_holder out, scratch;
  EXPECT_EQ(apply_gene_map_fso(out.s, text.c_str(), m, keep, scratch.s), 1u);
  EXPECT_EQ(strlen(out.s->buf), out.s->len);
  return out.text();
}

// What the test automaton gives, by text, kept and without omissions.
const struct {
  const char* text;
  const char* kept;
  const char* shown;
} APPLIED[] = {
    {"abc", "S-c", "Sc"},  // 'a' at the start; 'b' omitted
    {"ba", "-B", "B"},     // 'a' after 'b': "B" where the walk ends
    {"xa", "#a", "#a"},    // 'x' unmapped; after 'x' the walk stops at once on "a"
    {"bad", "-B#", "B#"},  // 'd' unmapped
    {"e", "#", "#"},       // a state type with no cell
    {"", "", ""},
};

TEST(GeneMap, ContextAlternatesFromTheLeft) {
  d_string_holder out;
  struct {
    const char* text;
    uint32_t position;
    char pad;
    const char* context;
  } rows[] = {
      {"abc", 0, '$', "$bc$"},  // the left edge first, then the right side alone
      {"abc", 1, '$', "ac$$"},
      {"abc", 2, '$', "b$a$"},
      {"abcdef", 3, '|', "cebfa||"},
      {"x", 0, '$', "$$"},
      {"abc", 3, '$', ""},  // beyond the text
  };
  for (const auto& r : rows) {
    context_string_gene_map_fso(out.s, r.text, r.position, r.pad);
    EXPECT_EQ(out.text(), r.context) << r.text << " " << r.position;
  }
}

TEST(GeneMap, StreamFormsApplyAlike) {
  capture_errors errors;
  held direct(direct_decisions());
  ASSERT_TRUE(direct.f);
  held editable(build(format_rows()[0], decisions()));
  for (fsobject* automaton : {direct.f, editable.f}) {
    gene_map* m = read_map(stored(automaton, cells(), 107));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->state, 1u);
    EXPECT_EQ(m->omission, (uint32_t)'-');
    EXPECT_EQ(m->cells_read, 9u);
    EXPECT_EQ(m->automaton->fso_type_code, automaton->fso_type_code);
    for (const auto& row : APPLIED) {
      EXPECT_EQ(apply(m, row.text, 1), row.kept) << row.text;
      EXPECT_EQ(apply(m, row.text, 0), row.shown) << row.text;
    }
    release_gene_map_fso(m, 0);
  }
  // Without automaton every character is "#".
  gene_map* bare = read_map(stored(nullptr, cells()));
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->automaton, nullptr);
  EXPECT_EQ(apply(bare, "abc", 0), "###");
  free_gene_map_fso(bare, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(GeneMap, SharedMapsFollowTheReleaseRule) {
  capture_errors errors;
  counting_hooks_scope hooks;
  gene_map* m = read_map(stored(nullptr, cells()));
  ASSERT_NE(m, nullptr);
  m->refcount = 2;
  m->owner = 5;
  release_gene_map_fso(m, 4);  // another owner: nothing
  EXPECT_EQ(m->refcount, 2u);
  release_gene_map_fso(m, 5);
  EXPECT_EQ(m->refcount, 1u);
  release_gene_map_fso(m, 4);  // the last reference goes whatever the key
  EXPECT_EQ(counting_hooks::live, 0);
}

TEST(GeneMap, MalformedStreams) {
  held direct(direct_decisions());
  std::vector<uint8_t> good = stored(direct, cells());
  struct row {
    std::string name;
    std::vector<uint8_t> bytes;
    std::vector<std::string> reports;  // a cut inside the automaton is reported by its reader
  };
  std::vector<row> rows = {
      {"type", stored(direct, cells(), 101, 1, 34948), {"Incorrect input type."}},
      {"version", stored(direct, cells(), 100), {"Unknown file version."}},
      {"state", stored(direct, cells(), 101, 2), {"I can't read the object in that state."}},
      {"huge count", le_words({34949, 101, '-', 1, 0, 1000000000, 1, 2}), {}},
      // The automaton is read whole (a tuple view, which has no releaseFSO), then the cells are cut.
      {"cells cut after a tuple view", le_words({34949, 101, '-', 1, 543, 99953, 1, 1, 5, 3, 'a'}), {}},
  };
  size_t automaton_end = good.size() - 4 * (cells().size() + 1);
  for (size_t cut : {(size_t)0, (size_t)3, (size_t)6, (size_t)10, (size_t)14, (size_t)18, (size_t)22, (size_t)40,
                     automaton_end - 1, automaton_end + 2, good.size() - 1}) {
    std::vector<std::string> reports;
    if (cut < 4) reports = {"Incorrect input type."};
    else if (cut < 8) reports = {"Unknown file version."};
    rows.push_back({"cut at " + std::to_string(cut), std::vector<uint8_t>(good.begin(), good.begin() + cut), reports});
  }
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    capture_errors errors;
    counting_hooks_scope hooks;
    EXPECT_EQ(read_map(r.bytes), nullptr);
    EXPECT_EQ(counting_hooks::live, 0);
    EXPECT_LT(counting_hooks::largest, 1u << 20);
    if (r.reports.empty()) continue;
    ASSERT_EQ(errors.size(), r.reports.size());
    for (size_t i = 0; i < r.reports.size(); i++) EXPECT_EQ(errors[i], std::make_pair(0u, r.reports[i]));
  }
  // 300 cells: the first 256 kept, the rest read, and the next object follows intact.
  capture_errors errors;
  std::vector<uint32_t> many(300, 'x');
  many[1] = 'y';
  std::vector<uint8_t> bytes = stored(direct, many);
  append_le_words(bytes, {77, 78});
  FILE* f = stream_with(bytes);
  gene_map* m = read_gene_map_fso(f);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->cells_read, 256u);
  EXPECT_EQ(m->table[1], (uint32_t)'y');
  EXPECT_EQ(m->table[255], (uint32_t)'x');
  EXPECT_EQ(read_uint32_stream(f), 77u);
  fclose(f);
  release_gene_map_fso(m, 0);
  EXPECT_TRUE(errors.empty());
}

// A map image: the record, its table and the automaton's FSO image, each at
// the next multiple of 8, pointers holding the addresses of the first block.
std::vector<uint64_t> map_image(fsobject* automaton, const std::vector<uint32_t>& table, uint64_t* size) {
  uint64_t fso_size = automaton->serializedSize(automaton);
  *size = 48 + 1024 + fso_size;
  std::vector<uint64_t> block((*size + 7) / 8 + 1);
  uint8_t* base = (uint8_t*)block.data();
  gene_map record{};
  record.state = 1;
  record.omission = '-';
  record.table = (uint32_t*)(base + 48);
  record.automaton = (fsobject*)(base + 48 + 1024);
  record.cells_read = (uint32_t)table.size();
  memcpy(base, &record, sizeof record);
  memcpy(base + 48, table.data(), table.size() * 4);
  EXPECT_EQ(automaton->serialize(automaton, base + 48 + 1024), fso_size);
  return block;
}

TEST(GeneMap, ImagesRelocatedElsewhereApplyAlike) {
  capture_errors errors;
  held direct(direct_decisions());
  uint64_t size;
  std::vector<uint64_t> first = map_image(direct, cells(), &size);
  std::vector<uint64_t> second(first.size());
  memcpy(second.data(), first.data(), size);
  image_move move = image_move_between(first.data(), second.data());
  image_range range{second.data(), (uint8_t*)second.data() + size};
  memset(first.data(), 0xEE, size);  // nothing of the first block may be used
  plmr* region = new_plmr(4096);
  for (plmr* r : {(plmr*)nullptr, region}) {
    gene_map* m = offset_pointers_in_range_gene_map_fso((const gene_map*)second.data(), move, r, range);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->owner, -1);
    EXPECT_EQ((void*)m->table, (void*)((uint8_t*)second.data() + 48));
    EXPECT_NE(m->iterator, nullptr);
    for (const auto& row : APPLIED) EXPECT_EQ(apply(m, row.text, 1), row.kept) << row.text;
    release_gene_map_fso(m, 0);
  }
  gene_map* plain = offset_pointers_gene_map_fso_with_plmr((gene_map*)second.data(), move.magnitude, move.direction,
                                                           nullptr);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(apply(plain, "abc", 0), "Sc");
  release_gene_map_fso(plain, 0);
  free_plmr(region);
  EXPECT_TRUE(errors.empty());

  // A range ending inside the automaton's record, a table or an automaton
  // moved out of it, or a misaligned automaton: none, with the report.
  gene_map* image = (gene_map*)second.data();
  auto refused = [&](const char* name, image_range rg) {
    SCOPED_TRACE(name);
    capture_errors e;
    EXPECT_EQ(offset_pointers_in_range_gene_map_fso(image, move, nullptr, rg), nullptr);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0], std::make_pair(0u, std::string("Incorrect input type.")));
  };
  refused("short range", image_range{range.begin, (uint8_t*)range.begin + 48 + 1024 + sizeof(fsobject) - 1});
  {
    // The automaton's record in range but not what it points at: its own
    // checked relocation refuses it (an unchecked one read past the range).
    capture_errors e;
    image_range cut{range.begin, (uint8_t*)range.begin + 48 + 1024 + sizeof(fsobject)};
    EXPECT_EQ(offset_pointers_in_range_gene_map_fso(image, move, nullptr, cut), nullptr);
    EXPECT_FALSE(e.empty());
  }
  image->table += size;
  refused("table out", range);
  image->table -= size;
  image->automaton = (fsobject*)((uint8_t*)image->automaton + 4);
  refused("misaligned automaton", range);
  image->automaton = (fsobject*)((uint8_t*)image->automaton - 4 + size);
  refused("automaton out", range);
}

}  // namespace
