// The rtn stored form, its memory image and the moves onto another automaton
// or alphabet.
#include <gtest/gtest.h>
#include <string.h>

#include "grammar/rtn/rtn.h"
#include "grammar/rtn/rtn_parse.h"
#include "grammar/rtn/rtn_test_util.h"
#include "automata/alph_o_fs/alph_o_fs.h"
#include "automata/at_lt44/at_lt44.h"
#include "automata/fsobject/fso_registry.h"
#include "base/regions/plmr.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

using paths = std::set<std::string>;

// The names nest: *S uses *NP twice and *NP may use *AP, so a parse of DET ADJ N V DET N takes the
// second *NP rule first, with the first *AP rule inside it, and the first *NP rule after V.
const char* const GRAMMAR =
    "*NP = DET N\n"
    "*NP = DET *AP N\n"
    "*AP = ADJ\n"
    "*AP = ADV ADJ\n"
    "*S = *NP V *NP\n";

std::vector<uint8_t> written(rtn* g) {
  FILE* f = tmpfile();
  write_rtn(f, g);
  std::vector<uint8_t> bytes = stream_contents(f);
  fclose(f);
  return bytes;
}

// Null when read_rtn refuses the bytes; otherwise the caller releases the returned grammar.
rtn* read_bytes(const std::vector<uint8_t>& bytes) {
  FILE* f = stream_with(bytes);
  rtn* r = read_rtn(f);
  close_file_cookies(f);
  return r;
}

// Overwrites four bytes, lowest first: 12345 (0x3039) becomes 39 30 00 00. There is no bounds
// check, so at + 4 must not pass the end of bytes.
void put_word(std::vector<uint8_t>& bytes, size_t at, uint32_t w) {
  for (int i = 0; i < 4; i++) bytes[at + i] = (uint8_t)(w >> (8 * i));
}

// The parse of the lattice DET ADJ N V DET N with g, as texts; the lattice's
// symbols come from the alphabet of names (g's by default).
paths parse_texts(rtn* g, rtn* names = nullptr) {
  // A grammar rebuilt from an image has no alphabet for make_lattice to look labels up in, so such
  // callers pass as names the grammar the image was made from, whose ids are the same.
  at_l44* lattice = make_lattice(names ? names : g, 7,
                                 {{0, "DET", 1}, {1, "ADJ", 2}, {2, "N", 3}, {3, "V", 4}, {4, "DET", 5}, {5, "N", 6}},
                                 {6});
  at_l44* result = parse_at_l44_rtn(lattice, g, nullptr);
  // A null result becomes a set holding "(none)", which keeps it distinct from a result automaton
  // without any path.
  paths out = result ? paths_of(result) : paths{"(none)"};
  release_at_l44(result, 0);
  release_at_l44(lattice, 0);
  return out;
}

TEST(RtnStored, WriteThenReadGivesEqualFieldsAndPaths) {
  rtn* g = compile_rtn(GRAMMAR, "*S");
  ASSERT_NE(g, nullptr);
  std::vector<uint8_t> bytes = written(g);
  rtn* r = read_bytes(bytes);
  ASSERT_NE(r, nullptr);
  // Count 0 with owner 0 means that the single release_rtn(r, 0) below frees the record.
  EXPECT_EQ(r->refcount, 0u);
  EXPECT_EQ(r->owner, 0);
  EXPECT_EQ(r->symbol_count, g->symbol_count);
  EXPECT_EQ(r->root_symbol, g->root_symbol);
  EXPECT_EQ(r->any_symbol, g->any_symbol);
  ASSERT_EQ(r->flags_length, g->flags_length);
  EXPECT_EQ(memcmp(r->flags, g->flags, g->flags_length), 0);
  ASSERT_EQ(r->table_entries, g->table_entries);
  // The tables are compared as raw ids, 4 bytes an entry, so symbols must keep their numbers
  // through the stored form, not just their texts.
  EXPECT_EQ(memcmp(r->first_table, g->first_table, 4 * g->table_entries), 0);
  EXPECT_EQ(memcmp(r->second_table, g->second_table, 4 * g->table_entries), 0);
  EXPECT_EQ(paths_of(r->automaton), paths_of(g->automaton));
  EXPECT_EQ(parse_texts(r), parse_texts(g));

  release_rtn(r, 0);
  release_rtn(g, 0);
}

TEST(RtnStored, MalformedFormsGiveNone) {
  rtn* g = compile_rtn(GRAMMAR, "*S");
  ASSERT_NE(g, nullptr);
  const std::vector<uint8_t> good = written(g);
  // Layout of the stored form: 24 bytes that end with the flag count, n flag bytes, a 4-byte
  // bracket count, two tables of 4 * m bytes, then the automaton. With n = 20 and m = 18, the
  // tables start at 48 and the automaton at 192.
  const size_t flags_at = 24, n = g->flags_length, m = g->table_entries;
  const size_t tables_at = flags_at + n + 4, automaton_at = tables_at + 8 * m;
  // A grammar whose automaton's labels outrun its flags, or its rule names its tables.
  uint32_t saved = g->flags_length;
  // Only the count is lowered, and only while writing; the array stays whole. It is put back
  // before the next write, so that each form has a single defect and saved can be used again.
  g->flags_length = 2;
  const std::vector<uint8_t> short_flags = written(g);
  g->flags_length = saved;
  saved = g->table_entries;
  g->table_entries = 1;
  const std::vector<uint8_t> short_tables = written(g);
  g->table_entries = saved;
  struct {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;  // null: any report or none
  } rows[] = {
      {"another type", good, "Incorrect file type"},
      {"version 1", good, "Unknown version"},
      {"a flag count beyond the stream", good, "Incorrect file type"},
      {"a bracket count beyond the stream", good, "Incorrect file type"},
      {"the bracket arrays cut", std::vector<uint8_t>(good.begin(), good.begin() + tables_at + 4 * m + 6),
       "Incorrect file type"},
      {"an automaton of unknown code", good, nullptr},
      {"a label beyond the flags", short_flags, "Incorrect file type"},
      {"a rule name beyond the brackets", short_tables, "Incorrect file type"},
  };
  // The patches go by row index, so they must follow the order of rows. Rows 4, 6 and 7 are
  // already malformed when built: row 4 stops 6 bytes into the second table, in the middle of an
  // entry.
  put_word(rows[0].bytes, 0, RTN_TAG + 1);
  put_word(rows[1].bytes, 4, 1);
  put_word(rows[2].bytes, flags_at - 4, 0xFFFFFF00u);
  // Four times this count is 0xFFFFFFC0, which still fits in 32 bits, but the 8 bytes an entry
  // that both tables need give 0x1FFFFFF80, which does not.
  put_word(rows[3].bytes, tables_at - 4, 0x3FFFFFF0u);
  put_word(rows[5].bytes, automaton_at, 12345);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    capture_errors errors;
    EXPECT_EQ(read_bytes(row.bytes), nullptr);
    ASSERT_FALSE(errors.empty());
    if (row.message) {
      // Only the last report is compared, so earlier ones from the same read are allowed.
      EXPECT_EQ(errors[errors.size() - 1].second, row.message);
    }
  }
  // Every cut of the grammar's own fields and the automaton's header; a cut
  // every 7 bytes through the automaton's body, which its reader checks.
  for (size_t cut = 0; cut < good.size(); cut += cut < automaton_at + 40 ? 1 : 7) {
    capture_errors errors;
    EXPECT_EQ(read_bytes(std::vector<uint8_t>(good.begin(), good.begin() + cut)), nullptr) << cut;
  }
  release_rtn(g, 0);
}

TEST(RtnStored, SetFsoGrowsFlagsAndBrackets) {
  rtn* g = compile_rtn("*A = x\n", "*A");
  ASSERT_NE(g, nullptr);
  at_l44* a = init_at_l44(10);
  add_state_at_l44(a);
  add_state_at_l44(a);
  // The label lies past the end of the flags, and its transition leaves state 0, where the
  // compiled grammar keeps its rule names. Both the flags and the bracket tables must therefore
  // grow: with 6 flags the label is 11 and both lengths become 12.
  uint32_t label = g->flags_length + 5;
  add_trans_at_l44(a, 0, label, 1);
  // A nonzero value makes the state final, as in make_lattice.
  a->states[1].value = 5;
  fsobject* fso = fso_from_at_l44(a);
  uint32_t old_flags = g->flags_length, old_tables = g->table_entries;
  ASSERT_EQ(set_fso_rtn(g, fso), 1u);
  EXPECT_EQ(g->automaton, fso);
  EXPECT_EQ(fso->refcount, 1u);
  ASSERT_EQ(g->flags_length, label + 1);
  ASSERT_EQ(g->table_entries, label + 1);
  for (uint32_t i = old_flags; i <= label; i++) EXPECT_EQ(g->flags[i], 0) << i;
  for (uint32_t i = old_tables; i <= label; i++) {
    // 100000000 stands for "no symbol", so the entries added by growth name no brackets.
    EXPECT_EQ(g->first_table[i], 100000000u) << i;
    EXPECT_EQ(g->second_table[i], 100000000u) << i;
  }
  // Releases the automaton too, so neither a nor fso is released separately.
  release_rtn(g, 0);
}

TEST(RtnStored, RenumberingOntoAnotherAlphabet) {
  rtn* g = compile_rtn(GRAMMAR, "*S");
  ASSERT_NE(g, nullptr);
  const paths before = parse_texts(g);
  // This symbol is on no transition; the check below shows that renumbering does not carry it
  // over.
  add_alph_o(g->automaton->getAlph(g->automaton, 0), "unused");
  alph_o* a = init_alph_o_from_type(ALPH_DICTIONARY);
  // "N" and "(*NP" are already in the target alphabet, at positions unrelated to the grammar's
  // ids, so renumbering has to reuse them and append the names that are absent.
  for (const char* s : {"", "zero", "N", "one", "(*NP", "two"}) add_alph_o(a, s);
  uint32_t old_size = a->size(a);
  ASSERT_EQ(renumber_alph_rtn(g, a), 1u);
  fsobject* fso = g->automaton;
  EXPECT_EQ(fso->getAlph(fso, 0), a);
  EXPECT_EQ(find_alph_o(a, "unused"), 100000000u);
  EXPECT_EQ(find_alph_o(a, "N"), 2u);
  EXPECT_EQ(symbol_text(a, g->root_symbol), "NROOT");
  EXPECT_EQ(symbol_text(a, g->any_symbol), "?");
  uint32_t largest_label = 0, largest_rule = 0;
  fso_iter* it = fso->getTransX(fso);
  for (uint32_t s = 0; s < fso->nb_states; s++)
    for (fso_iter* t = fso->firstTransX(fso, it, s); t; t = fso->nextTransX(fso, t)) {
      uint32_t label = fso->labelX(fso, t, 0);
      largest_label = std::max(largest_label, label);
      // Transitions from state 0 carry the rule names. Their largest id sets the length of the
      // bracket tables, while the largest label anywhere sets that of the flags.
      if (s == 0) largest_rule = std::max(largest_rule, label);
    }
  fso->freeTransX(fso, it);
  EXPECT_EQ(g->flags_length, largest_label + 1);
  EXPECT_EQ(g->table_entries, largest_rule + 1);
  EXPECT_GT(a->size(a), old_size);
  for (const char* rule : {"*NP", "*AP", "*S"}) {
    SCOPED_TRACE(rule);
    uint32_t id = find_alph_o(a, rule);
    // A missing name gives 100000000, so this has to stop the test before id is used as an index.
    ASSERT_LT(id, g->table_entries);
    EXPECT_EQ(g->flags[id], 0);
    // The first table holds the closing bracket and the second the opening one: "*NP)" and "(*NP"
    // for *NP.
    EXPECT_EQ(symbol_text(a, g->first_table[id]), std::string(rule) + ")");
    EXPECT_EQ(symbol_text(a, g->second_table[id]), "(" + std::string(rule));
  }
  for (const char* terminal : {"DET", "N", "$", "ADJ"}) EXPECT_EQ(g->flags[find_alph_o(a, terminal)], 1) << terminal;
  EXPECT_EQ(g->first_table[find_alph_o(a, "NROOT")], 100000000u);
  // The ids have changed, so the parses can only be compared as texts.
  EXPECT_EQ(parse_texts(g), before);
  release_rtn(g, 0);
}

// An image of g whose automaton is its at_lt44 copy (no alphabet): the
// record, the flags and both tables each at a multiple of 8, then the FSO image.
std::vector<uint64_t> image_of(rtn* g, fsobject* automaton, uint8_t** base) {
  uint64_t flags_at = sizeof(rtn), first_at = flags_at + align8_size(g->flags_length);
  uint64_t second_at = first_at + align8_size(4 * g->table_entries);
  uint64_t fso_at = second_at + align8_size(4 * g->table_entries);
  uint64_t size = fso_at + (automaton->serialize ? automaton->serializedSize(automaton) : sizeof(fsobject));
  // Words of 8 bytes keep the block aligned for the record and tables. The extra word rounds the
  // size up: 200 bytes take 26 words, or 208 bytes.
  std::vector<uint64_t> block(size / 8 + 1);
  uint8_t* b = (uint8_t*)block.data();
  memcpy(b + flags_at, g->flags, g->flags_length);
  memcpy(b + first_at, g->first_table, 4 * g->table_entries);
  memcpy(b + second_at, g->second_table, 4 * g->table_entries);
  if (automaton->serialize) automaton->serialize(automaton, b + fso_at);
  else memcpy(b + fso_at, automaton, sizeof(fsobject));
  rtn record = *g;
  // The pointers are absolute addresses inside this block. They remain correct after the return,
  // because the vector's buffer is handed over and not copied, and base is the address a later
  // move is measured from.
  record.flags = b + flags_at;
  record.first_table = (uint32_t*)(b + first_at);
  record.second_table = (uint32_t*)(b + second_at);
  record.automaton = (fsobject*)(b + fso_at);
  memcpy(b, &record, sizeof record);
  *base = b;
  return block;
}

fsobject* at_lt44_copy(fsobject* fso) {
  at_lt44* t = init_at_lt44(100000000, 100000000);
  fso_iter* it = fso->getTransX(fso);
  for (uint32_t s = 0; s < fso->nb_states; s++) {
    // append_trans_at_lt44 takes no source state, so a state's transitions must be appended right
    // after it is added and before the next one.
    add_state_at_lt44(t);
    t->values[s] = (int32_t)fso->stateType(fso, s);
    for (fso_iter* tr = fso->firstTransX(fso, it, s); tr; tr = fso->nextTransX(fso, tr))
      append_trans_at_lt44(t, fso->labelX(fso, tr, 0), fso->arrStateX(fso, tr));
  }
  fso->freeTransX(fso, it);
  fsobject* out = new_fso_at_lt44();
  out->inner = t;
  // The wrapper keeps its own counts, and walks such as paths_of read nb_states from it, so they
  // are set once the table is complete.
  out->nb_states = t->nb_states;
  out->nb_transitions = t->nb_transitions;
  out->fso_type_code = FSO_AT_LT44;
  return out;
}

TEST(RtnStored, ImageRelocatedElsewhereParsesAlike) {
  rtn* g = compile_rtn(GRAMMAR, "*S");
  ASSERT_NE(g, nullptr);
  const paths expected = parse_texts(g);
  EXPECT_FALSE(expected.empty());
  fsobject* lt = at_lt44_copy(g->automaton);
  uint8_t* base;
  std::vector<uint64_t> block = image_of(g, lt, &base);
  std::vector<uint64_t> moved = block;
  uint8_t* mbase = (uint8_t*)moved.data();
  // The copied record still points into block; this is the distance and direction from there to
  // the copy.
  image_move move = image_move_between(base, mbase);
  plmr* region = new_plmr(4096);
  capture_errors errors;
  rtn* r = offset_pointers_rtn_with_plmr((rtn*)mbase, move.magnitude, move.direction, region);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->owner, -1);
  EXPECT_EQ(r->automaton->fso_type_code, FSO_AT_LT44);
  EXPECT_EQ(r->flags, mbase + sizeof(rtn));
  // With no alphabet in the image, ids are looked up in g.
  EXPECT_EQ(r->second_table[rtn_id(g, "*NP")], rtn_id(g, "(*NP"));
  EXPECT_EQ(parse_texts(r, g), expected);
  release_rtn(r, 0);  // nothing: an image record
  EXPECT_EQ(r->owner, -1);
  // release_rtn leaves an image record and its automaton alone, so the rebuilt automaton needs its
  // own release.
  release_or_destroy_fso(r->automaton);
  EXPECT_TRUE(errors.empty());
  // The checked rebuild takes the whole mapping, automaton included, and parses alike.
  const image_range whole{mbase, mbase + 8 * moved.size()};
  // The same image can be rebuilt again because the first rebuild left its stored pointers
  // unmoved; had it changed them, they would now be shifted twice.
  rtn* checked = offset_pointers_in_range_rtn((rtn*)mbase, move, region, whole);
  ASSERT_NE(checked, nullptr);
  EXPECT_EQ(checked->automaton->fso_type_code, FSO_AT_LT44);
  EXPECT_EQ(parse_texts(checked, g), expected);
  release_or_destroy_fso(checked->automaton);
  EXPECT_TRUE(errors.empty());
  // It refuses what lies outside the mapping, and an automaton image whose
  // tables leave it.
  fsobject* fso_image = (fsobject*)offset_pointer(((rtn*)mbase)->automaton, move.magnitude, move.direction);
  // In the image the at_lt44 record directly follows the fsobject. Its words pointer is still the
  // address from before the move, so the rows below alter it in that form.
  at_lt44* inner = (at_lt44*)((uint8_t*)fso_image + sizeof(fsobject));
  uint32_t* words = inner->words;
  // The first range ends inside the rtn record, the second 8 bytes into the flags. The third
  // covers the whole mapping, but moves words 65536 entries, or 262144 bytes, further on.
  const struct {
    uint64_t end;
    uint32_t* words;
    const char* message;
  } rows[] = {
      {sizeof(rtn) - 8, words, "Incorrect file type"},
      {sizeof(rtn) + 8, words, "Incorrect file type"},
      {8 * moved.size(), words + 65536, "Incorrect object type"},
  };
  for (const auto& row : rows) {
    errors.clear();
    inner->words = row.words;
    EXPECT_EQ(offset_pointers_in_range_rtn((rtn*)mbase, move, region, image_range{mbase, mbase + row.end}), nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].second, row.message);
  }
  inner->words = words;
  // An at_l44 automaton has no image rebuild.
  std::vector<uint64_t> editable = image_of(g, g->automaton, &base);
  errors.clear();
  // The block is used where it was built, so the distance is 0 and the refusal comes from the
  // automaton's type alone.
  EXPECT_EQ(offset_pointers_rtn_with_plmr((rtn*)base, 0, 1, region), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "Unknown subobject type");
  free_plmr(region);
  // g never held lt, which only served as the source of the image, so it is released separately.
  lt->releaseFSO(lt, 0);
  release_rtn(g, 0);
}

}  // namespace
