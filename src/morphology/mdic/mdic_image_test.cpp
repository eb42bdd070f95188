// Morphology dictionary images: written through the entry table, mapped back
// and rebuilt over the same bytes at another address, with the lookups of the
// dictionary they were made from; refused images.
#include "morphology/mdic/mdic_image.h"

#include <gtest/gtest.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "entry_fixture.h"
#include "termlookup/classifier/classifier.h"
#include "automata/at_dir_13/at_dir_13.h"
#include "automata/at_l13/at_l13.h"
#include "automata/fsobject/fsobject.h"
#include "automata/tr_d143/tr_d143.h"
#include "automata/tr_l143/tr_l143.h"
#include "automata/tr_lt113/tr_lt113.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "morphology/mdic/mdic.h"
#include "morphology/mdic/mdic_compound.h"
#include "base/shared/shared_bodies.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"
#include "at_l13_words.h"

namespace {

using create_fn = int32_t (*)(mdic*, const char*, uint64_t*);
using map_fn = mdic* (*)(const char*);
using free_map_fn = void (*)(mdic*);

// A direct-index automaton (the image form needs one) giving each word 1 + its code.
at_dir_13* direct_words(const std::map<std::string, uint32_t>& words) {
  // The states and words go into the editable list form first, because the direct-index form is
  // made by converting a finished automaton.
  at_l13* a = init_at_l13(64);
  add_state_atl13(a);
  // Storing code + 1 leaves 0 free to mean "not in the automaton". "tuer" is given code 1 in the
  // split table and therefore reads back as 2 in the mapped image.
  for (const auto& [w, code] : words) add_word_at_l13(a, w, code + 1);
  at_dir_13* d = at_l13_to_at_dir_13(a, nullptr, 0);
  // The converted automaton does not depend on the list it came from, so the list can go before
  // the result is returned.
  release_at_l13(a, 0);
  return d;
}

fsobject* word_fso(const std::map<std::string, uint32_t>& words) { return fso_from_at_dir_13(direct_words(words)); }

// A version-3 code table, codes given item by item.
struct cod_spec {
  // The index in this vector is the code, and its length sets the code count for the whole table.
  // The other vectors must have as many entries or be left empty where that is allowed.
  std::vector<std::string> endings;
  // One byte for each comma-separated item of the ending with the same index: "er:N,:N" has two
  // items and so needs {0, 0}.
  std::vector<std::vector<uint8_t>> removals;
  // Prefixes and fronts go together: when prefixes is empty, fronts is not written at all.
  // Otherwise both need one entry per code.
  std::vector<std::string> prefixes;
  std::vector<std::vector<uint8_t>> fronts;
  std::vector<std::string> changes;
};

// Lays the table out as the byte stream read_morpho_dic parses and lets that reader build the
// record, so the order of the sections below must match the reader's: heading, endings, removals,
// optional prefixes with their fronts, optional changes, separator.
morpho_dic* table(const cod_spec& s) {
  uint32_t n = (uint32_t)s.endings.size();
  std::vector<uint8_t> b = le_words({MORPHO_DIC_TAG, 3, n});
  // Writes one start offset per item, then the total text size, then the zero-terminated items.
  // For "en:V" and "er:N,:N" the offsets are 0 and 5 and the size is 13, terminators included.
  auto texts = [&](const std::vector<std::string>& items) {
    std::string text;
    std::vector<uint32_t> offsets;
    for (const auto& t : items) {
      offsets.push_back((uint32_t)text.size());
      text += t;
      text.push_back('\0');
    }
    append_bytes(b, le_words(offsets).data(), offsets.size() * 4);
    append_le_words(b, {(uint32_t)text.size()});
    append_bytes(b, text.data(), text.size());
  };
  // Has the same shape as texts but holds raw bytes without terminators, since 0 is a valid value
  // here. {{1}, {0, 0}, {0}} gives offsets 0, 1, 3 and size 4, so an entry's length follows from
  // the next offset or the size.
  auto counts = [&](const std::vector<std::vector<uint8_t>>& per_code) {
    std::vector<uint32_t> index;
    std::vector<uint8_t> all;
    for (const auto& c : per_code) {
      index.push_back((uint32_t)all.size());
      all.insert(all.end(), c.begin(), c.end());
    }
    append_bytes(b, le_words(index).data(), index.size() * 4);
    append_le_words(b, {(uint32_t)all.size()});
    append_bytes(b, all.data(), all.size());
  };
  texts(s.endings);
  counts(s.removals);
  // The flag word is written even when the section is absent; 0 tells the reader that the next
  // word belongs to what follows.
  append_le_words(b, {s.prefixes.empty() ? 0u : 1u});
  if (!s.prefixes.empty()) {
    texts(s.prefixes);
    counts(s.fronts);
  }
  append_le_words(b, {s.changes.empty() ? 0u : 1u});
  if (!s.changes.empty()) texts(s.changes);
  // The separator closes the stream as a full 4-byte word. It is the comma that parts the items
  // inside the endings, prefixes and changes above.
  append_le_words(b, {','});
  return read_from_bytes(b, [](FILE* f) { return read_morpho_dic(f); });
}

// Each number is an index into the seven entries of PLAIN and EXTENDED, so adding a word with a
// new code means extending every filled vector of both tables.
const std::map<std::string, uint32_t> WORDS = {{"gesagt", 0}, {"mann", 1}, {"banana", 2}, {"cabana", 3},
                                               {"bob", 4},    {"runs", 5}, {"!haus", 6}};
// The three empty vectors make the table write both optional flags as 0, which covers the code
// table's shortest form.
const cod_spec PLAIN = {{"en:V", "er:N,:N", "s:N", "s:N", "s:N", "1:V", ":N"},
                        {{1}, {0, 0}, {0}, {0}, {0}, {1}, {0}},
                        {},
                        {},
                        {}};
// Endings and removals equal those of PLAIN, so the two tables differ in the optional sections
// alone.
const cod_spec EXTENDED = {
    {"en:V", "er:N,:N", "s:N", "s:N", "s:N", "1:V", ":N"},
    {{1}, {0, 0}, {0}, {0}, {0}, {1}, {0}},
    {"", "ge,", "", "", "", "", ""},
    {{2}, {0, 0}, {0}, {0}, {0}, {0}, {0}},
    {"", "A,1A", "2A", "1AA", "B", "", ""},
};
// Besides stored words, the probes cover the empty string, unknown words, capitals, compounds,
// expansion terms and the inputs of REWRITES. "rnn" stops one letter short of the rewrite "rnns",
// so it ends in a state that is not terminal.
const char* const PROBES[] = {"gesagt", "mann",     "banana", "cabana",  "bob",    "runs",   "haus",
                               "Mann",   "none",     "",       "hausboot", "zimmer", "bobmann", "hausmann",
                               "rnns",   "MANN",     "gesakt", "xausmann", "qqq",    "rnn"};

// A classifier of 'term,information' lines, with one reference for its holder.
classifier* info_classifier(const std::string& path, const std::string& lines) {
  write_file_text(path, lines);
  classifier* c = scan_info_in_filename_for_string(path.c_str(), '/', ',', 0);
  add_ref_object(c);
  return c;
}

// The trie of rewrites, each input word rewritten letter by letter into its
// partner of the same length: per state, whether it ends a word and its
// transitions (input, output, arrival).
struct rewrite_trie {
  struct arc {
    uint8_t in, out;
    uint32_t to;
  };
  // Runs parallel to arcs: both are indexed by state and must grow together. Both begin with one
  // entry, the start state 0.
  std::vector<bool> terminal{false};
  std::vector<std::vector<arc>> arcs{{}};
  // Follows existing arcs as far as the input matches and adds states for the rest. "rnns" to
  // "runs" gives 0 -r:r-> 1 -n:u-> 2 -n:n-> 3 -s:s-> 4, with state 4 terminal.
  explicit rewrite_trie(const std::vector<std::pair<std::string, std::string>>& rewrites) {
    for (const auto& [in, out] : rewrites) {
      uint32_t state = 0;
      for (size_t i = 0; i < in.size(); i++) {
        const arc* found = nullptr;
        // Arcs are matched on the input byte alone, which keeps at most one arc per input byte in
        // a state.
        for (const arc& x : arcs[state])
          if (x.in == (uint8_t)in[i]) found = &x;
        if (found) {
          // Two rewrites with a common input prefix share its arcs, so they must also agree on the
          // output there; a clash fails the test instead of silently keeping the first output.
          EXPECT_EQ((uint8_t)out[i], found->out) << in;
          state = found->to;
          continue;
        }
        // The arrival is the number of states before the new one is appended, which is the index
        // it is about to get. Growing arcs first would make this one too high.
        arcs[state].push_back({(uint8_t)in[i], (uint8_t)out[i], (uint32_t)arcs.size()});
        state = (uint32_t)arcs.size();
        arcs.emplace_back();
        terminal.push_back(false);
      }
      terminal[state] = true;
    }
  }
};

// The rewrites in the direct-index transducer (tr_d143).
fsobject* direct_normalizer(const rewrite_trie& trie) {
  tr_l143* t = init_tr_l143(16);
  // All states are created before any transition, because an arc from an early state leads to a
  // later one.
  for (size_t s = 0; s < trie.arcs.size(); s++) add_state_tr_l143(t);
  for (uint32_t s = 0; s < trie.arcs.size(); s++) {
    for (const auto& x : trie.arcs[s]) add_trans_tr_l143(t, s, x.in, x.out, x.to);
    // A value of 1 marks the end of a rewritten word; other states keep 0, so "rnn" is not
    // accepted on its own.
    t->states[s]->value = trie.terminal[s] ? 1 : 0;
  }
  tr_d143* d = tr_l143_to_tr_d143(t, nullptr, 0);
  release_tr_l143(t, 0);
  // A failed conversion is passed on as null, which normalizer_fso and the test's assertion on
  // d->normalizer both allow for.
  return d ? fso_from_tr_d143(d) : nullptr;
}

// The rewrites in the packed letter transducer (tr_lt113): each state's list
// at its byte position, a terminal one opened by 255, closed by 254.
fsobject* letter_normalizer(const rewrite_trie& trie) {
  // A first pass fixes the byte position of every state. Transitions store positions rather than
  // state numbers, and they point forward to states not yet written.
  std::vector<uint32_t> at;
  uint32_t size = 0;
  for (size_t s = 0; s < trie.arcs.size(); s++) {
    at.push_back(size);
    // This sum must equal what the second pass writes: an optional opening byte, five bytes per
    // transition and the closing byte. State 0 of REWRITES has five arcs and is not terminal, so
    // it takes 26 bytes and state 1 starts at 26.
    size += (trie.terminal[s] ? 1 : 0) + TR_LT113_TRANSITION * (uint32_t)trie.arcs[s].size() + 1;
  }
  tr_lt113* t = new_tr_lt113(size);
  if (!t) return nullptr;
  uint8_t* p = t->bytes;
  for (size_t s = 0; s < trie.arcs.size(); s++) {
    if (trie.terminal[s]) *p++ = IS_TERMINAL_TR_LT113;
    for (const auto& x : trie.arcs[s]) {
      uint32_t to = at[x.to];
      *p++ = x.in;
      *p++ = x.out;
      // The position is stored in three bytes, lowest first, so it must stay below 2^24. Position
      // 300 becomes 44, 1, 0.
      for (int k = 0; k < 3; k++) *p++ = (uint8_t)(to >> (8 * k));
    }
    *p++ = END_TRANSI_TR_LT113;
  }
  t->nb_states = (uint32_t)trie.arcs.size();
  // In a trie each state but the start is entered by exactly one arc, so there is one transition
  // fewer than states: 26 and 25 for REWRITES.
  t->nb_transitions = t->nb_states - 1;
  return fso_from_tr_lt113(t);
}

enum class normalizing { none, direct, letters };

fsobject* normalizer_fso(normalizing kind, const std::vector<std::pair<std::string, std::string>>& rewrites) {
  rewrite_trie trie(rewrites);
  // Any kind other than direct builds the letter form, so callers must filter out none beforehand,
  // as dictionary does.
  fsobject* fso = kind == normalizing::direct ? direct_normalizer(trie) : letter_normalizer(trie);
  if (fso) add_ref_object(fso);
  return fso;
}

// Where a rebuilt transducer keeps its table.
const void* table_of_normalizer(fsobject* fso) {
  // Only the two formats with an image form are known here. Another type gives null, which fails
  // the caller's check that the table lies inside the mapping.
  if (fso->fso_type_code == FSO_TR_D143) return ((const tr_d143*)fso->inner)->check;
  if (fso->fso_type_code == FSO_TR_LT113) return ((const tr_lt113*)fso->inner)->bytes;
  return nullptr;
}

// Rewrites that land on a dictionary word, on a compound and on nothing known.
const std::vector<std::pair<std::string, std::string>> REWRITES = {
    {"rnns", "runs"}, {"MANN", "mann"}, {"gesakt", "gesagt"}, {"xausmann", "hausmann"}, {"qqq", "zzz"}};

mdic* dictionary(const cod_spec& spec, bool extended, const std::string& dir = "",
                 normalizing transducer = normalizing::none) {
  mdic* d = new_mdic();
  d->words = word_fso(WORDS);
  add_ref_object(d->words);
  d->codes = table(spec);
  if (extended) {
    // The extended variant fills all the optional members except the normalizer, which the
    // transducer argument controls separately. It writes classifier files, so dir must then name
    // an existing directory.
    d->prefix_flag = 1;
    d->change_flag = 1;
    d->latin1_flag = 1;
    d->base_letters = (uint8_t*)alloc_zeroed_mem(256);
    // The other 255 entries stay 0; "Mann" and "MANN" among the probes contain capitals for which
    // this table has no entry, apart from the 'A'.
    d->base_letters['A'] = 'a';
    d->split_table = direct_words({{"haus", 0}, {"tuer", 1}});
    // The split table is held as a bare automaton without an fsobject around it, so its holder's
    // reference is set on the automaton directly.
    d->split_table->refcount = 1;
    d->expansion1 = info_classifier(dir + "/e1", "zimmer,raum\n");
    // "zimmer" appears in both expansion files with different texts, so the two classifiers can be
    // told apart in what they return.
    d->expansion2 = info_classifier(dir + "/e2", "hausboot,haus:boot\nzimmer,kammer\n");
    d->prefix1 = info_classifier(dir + "/p1", "arbeit@s,work\nhaus,house\n");
    d->prefix2 = info_classifier(dir + "/p2", "arbeit@s,labour\nhaus,home\n");
    d->part_normalizer = info_classifier(dir + "/n", "mann,man\n");
  }
  if (transducer != normalizing::none) d->normalizer = normalizer_fso(transducer, REWRITES);
  return d;
}

// Records five results per probe, each as return value and text, so 20 probes give 100 strings.
// Comparing two such vectors checks a rebuilt dictionary against its source without spelling out
// the expected analyses.
std::vector<std::string> lookups(mdic* d) {
  std::vector<std::string> out;
  d_string_holder s(10);
  for (const char* w : PROBES) {
    uint32_t n = lookup_mdic(s.s, w, d);
    out.push_back(std::to_string(n) + "|" + s.text());
    n = get_first_root_mdic(s.s, w, d);
    out.push_back(std::to_string(n) + "|" + s.text());
    d_string_holder parts(10);
    // A new pool for each word keeps scratch state from carrying over between probes; the rewrite
    // lookup and both germanic lookups of one word share it.
    mrph_scratch_pool* pool = new_mrph_scratch_pool();
    n = lookup_rewrite_mdic(s.s, w, d, pool);
    out.push_back(std::to_string(n) + "|" + s.text());
    for (uint32_t expand : {0u, 1u}) {
      n = lookup_germanic_mdic(parts.s, s.s, w, d, pool, expand);
      out.push_back(std::to_string(n) + "|" + parts.text() + "|" + s.text());
    }
    free_mrph_scratch_pool(pool, 0);
  }
  return out;
}

// The file's bytes in an 8-aligned buffer.
std::vector<uint64_t> aligned_copy(const std::string& bytes) {
  // The division rounds down, so the extra word makes room for a remainder and keeps the buffer
  // non-empty for an empty file: 20 bytes take 3 words. Using uint64_t elements gives the
  // alignment the image needs.
  std::vector<uint64_t> buf(bytes.size() / 8 + 1);
  memcpy(buf.data(), bytes.data(), bytes.size());
  return buf;
}

// Releases a dictionary rebuilt over bytes the test owns: the automata's own
// pieces (made on use), then the region holding every rebuilt record.
void free_rebuilt(mdic* d, plmr* region) {
  // The automata must be released while their records still exist, and those records live in the
  // region freed below. Owner -1 matches the key they were rebuilt with.
  for (fsobject* fso : {d->words, d->normalizer})
    if (fso) fso->releaseFSO(fso, -1);
  free_plmr(region);
}

// Each variant is built in memory, its lookups recorded, then written and brought back in three
// ways: mapped from the file, rebuilt with range checks over a copy, and rebuilt without them. All
// three must reproduce the recorded lookups.
TEST(MdicImage, MappedAndMovedImagesLookUpAlike) {
  scratch_dir dir;
  capture_errors errors;
  struct variant {
    const char* name;
    bool extended;
    normalizing transducer;
  };
  for (const variant& v :
       {variant{"plain", false, normalizing::none}, variant{"extended", true, normalizing::none},
        variant{"direct-index transducer", true, normalizing::direct},
        variant{"letter transducer", false, normalizing::letters}}) {
    SCOPED_TRACE(v.name);
    bool extended = v.extended;
    bool with_transducer = v.transducer != normalizing::none;
    mdic* d = dictionary(extended ? EXTENDED : PLAIN, extended, dir.path, v.transducer);
    ASSERT_NE(nullptr, d->codes);
    std::vector<std::string> expected = lookups(d);
    if (with_transducer) {
      ASSERT_NE(nullptr, d->normalizer);
    }
    if (v.transducer == normalizing::direct) {
      // The transducer really rewrites: "rnns" is found as "runs", "qqq" as nothing.
      // (A tr_lt113 matches band 0 against its output bytes, so through the
      // normalizing path it passes its output words through unchanged.)
      d_string_holder s(10), runs(10);
      mrph_scratch_pool* pool = new_mrph_scratch_pool();
      EXPECT_EQ(0u, lookup_mdic(s.s, "rnns", d));
      EXPECT_NE(0u, lookup_mdic(runs.s, "runs", d));
      EXPECT_NE(0u, lookup_rewrite_mdic(s.s, "rnns", d, pool));
      EXPECT_EQ(runs.text(), s.text());
      EXPECT_EQ(0u, lookup_rewrite_mdic(s.s, "qqq", d, pool));
      free_mrph_scratch_pool(pool, 0);
    }
    std::string path = dir.path + "/dic.img";
    uint64_t size = 0;
    // The call goes through the entry table instead of the declared function, so the table's slot
    // and its signature are tested too.
    ASSERT_EQ(1, slot_fn<create_fn>(893)(d, path.c_str(), &size));
    std::string bytes = file_text(path);
    EXPECT_EQ(size, bytes.size());
    if (!extended && !with_transducer) {
      // Record, automaton, code table and character map only.
      uint64_t n = align8_size(sizeof(mdic));
      advance_align8_offset(&n, d->words->serializedSize(d->words));
      uint64_t codes = sizeof(morpho_dic);
      // The arrays of the code table are rounded one by one: seven 4-byte offsets are 28 bytes but
      // take 32. Summing first and rounding once would give too small a size.
      for (uint64_t part : {(uint64_t)7 * 4, d->codes->ending_size, (uint64_t)7 * 4, d->codes->removal_size})
        advance_align8_offset(&codes, part);
      advance_align8_offset(&n, codes);
      advance_align8_offset(&n, 256);
      EXPECT_EQ(n, size);
    }
    mdic* m = slot_fn<map_fn>(878)(path.c_str());
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(-1, m->owner);
    EXPECT_EQ(size, m->map_size);
    EXPECT_EQ(expected, lookups(m));
    EXPECT_EQ(1u, m->member_flag);  // "!" leaves the initial state
    EXPECT_EQ(extended ? 1u : 0u, m->latin1_flag);
    EXPECT_EQ(extended, m->split_table != nullptr);
    EXPECT_EQ(with_transducer, m->normalizer != nullptr);
    if (m->normalizer) {
      // Rebuilt over the mapping, its table read in place.
      EXPECT_EQ(d->normalizer->fso_type_code, m->normalizer->fso_type_code);
      const char* table = (const char*)table_of_normalizer(m->normalizer);
      // An address inside the mapping proves that the table was not copied into the region.
      EXPECT_TRUE(table >= (const char*)m->map_address && table < (const char*)m->map_address + m->map_size);
    }
    if (extended) {
      EXPECT_EQ(2u, isin_num_at_dir_13("tuer", m->split_table));
      ASSERT_NE(nullptr, m->expansion2);
      d_string_holder info(10);
      get_info_string_classifier(info.s, "hausboot", nullptr, m->expansion2);
      EXPECT_EQ("haus:boot", info.text());
    }
    slot_fn<free_map_fn>(892)(m);

    // The same bytes at another address, through the checked rebuild.
    std::vector<uint64_t> buf = aligned_copy(bytes);
    const mdic* image = (const mdic*)buf.data();
    plmr* region = new_plmr(65536);
    // Stored pointers are based on image_base, so the move is the distance from there to the
    // buffer: a base of 0x1000 and a buffer at 0x5000 add 0x4000 to each. buf must outlive moved,
    // whose arrays are read from it.
    mdic* moved = offset_pointers_in_range_mdic(image, image_move_between((const void*)image->image_base, buf.data()),
                                                region, image_range{buf.data(), (const char*)buf.data() + bytes.size()});
    ASSERT_NE(nullptr, moved);
    EXPECT_EQ(with_transducer, moved->normalizer != nullptr);
    EXPECT_EQ(expected, lookups(moved));
    {
      // The reader takes any non-zero code-table flag as set; a rebuilt table
      // holding another one still writes the form it reads back from.
      auto write = [&](FILE* f) { write_mdic(f, moved); };
      std::vector<uint8_t> saved = bytes_written(write);
      uint32_t prefix = moved->codes->prefix_flag, change = moved->codes->change_flag;
      // 0x90000 is non-zero but its low 16 bits are all 0, so a writer that narrowed the flag
      // would lose it. 7 covers a flag that is set but is not 1.
      moved->codes->prefix_flag = prefix ? 0x90000 : 0;
      moved->codes->change_flag = change ? 7 : 0;
      EXPECT_EQ(saved, bytes_written(write));
      moved->codes->prefix_flag = prefix;
      moved->codes->change_flag = change;
    }
    free_rebuilt(moved, region);
    // And through the unchecked one a container uses.
    region = new_plmr(65536);
    // The distance is unsigned, so its sign travels separately in direction; the buffer may lie
    // below the stored base.
    image_move mv = image_move_between((const void*)image->image_base, buf.data());
    moved = offset_pointers_mdic_with_plmr((mdic*)buf.data(), mv.magnitude, mv.direction, region);
    ASSERT_NE(nullptr, moved);
    EXPECT_EQ(expected, lookups(moved));
    free_rebuilt(moved, region);
    free_mdic(d, 0);
  }
  // The capture spans all variants, so one error message from any write, mapping or rebuild fails
  // here.
  EXPECT_TRUE(errors.empty());
}

TEST(MdicImage, RefusedDictionariesAndImages) {
  scratch_dir dir;
  std::string path = dir.path + "/dic.img";
  {
    capture_errors errors;
    mdic* a = new_mdic();
    a->analyzer_flag = 1;
    EXPECT_EQ(0, create_mmapfile_mdic(a, path.c_str(), nullptr));
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ("Cannot make an image of an analyzer dictionary.", errors[0].second);
    EXPECT_EQ("", file_text(path));
    // The flag was set only to provoke the refusal; it is put back so that free_mdic sees the
    // plain dictionary new_mdic made.
    a->analyzer_flag = 0;
    free_mdic(a, 0);
  }
  {
    // Automata of an editable format have no image form: leaving them out would
    // give an image that does not load (word automaton) or answers without the
    // rewrite (transducer), so nothing is written.
    capture_errors errors;
    mdic* e = dictionary(PLAIN, false);
    tr_l143* t = init_tr_l143(4);
    add_state_tr_l143(t);
    e->normalizer = fso_from_tr_l143(t);
    add_ref_object(e->normalizer);
    at_l13* a = init_at_l13(8);
    add_state_atl13(a);
    add_word_at_l13(a, "mann", 2);
    fsobject* editable_words = fso_from_at_l13(a);
    add_ref_object(editable_words);
    // The transducer case runs first, while the word automaton still has an image form, so each
    // pass has a single reason for the refusal.
    for (bool words : {false, true}) {
      SCOPED_TRACE(words ? "editable word automaton" : "editable transducer");
      if (words) {
        e->normalizer->releaseFSO(e->normalizer, 0);
        e->normalizer = nullptr;
        // After the swap e owns the editable automaton and editable_words holds the direct one, so
        // the two releases after the loop free each exactly once.
        std::swap(e->words, editable_words);
      }
      errors.clear();
      EXPECT_EQ(0, create_mmapfile_mdic(e, path.c_str(), nullptr));
      ASSERT_EQ(1u, errors.size());
      EXPECT_EQ(0u, errors[0].first);
      EXPECT_EQ("Cannot make an image of a dictionary whose automaton has no image form.", errors[0].second);
      EXPECT_EQ("", file_text(path));
    }
    free_mdic(e, 0);
    editable_words->releaseFSO(editable_words, 0);
  }
  // The direct transducer is required here, because the damaged images below edit fields of its
  // tr_d143 record.
  mdic* d = dictionary(EXTENDED, true, dir.path, normalizing::direct);
  {
    capture_errors errors;
    std::string bad = dir.path + "/no/such/dir";
    EXPECT_EQ(0, create_mmapfile_mdic(d, bad.c_str(), nullptr));
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ(bad + ": cannot open file for writing", errors[0].second);
  }
  ASSERT_EQ(1, create_mmapfile_mdic(d, path.c_str(), nullptr));
  const std::string good = file_text(path);
  free_mdic(d, 0);
  uint64_t base;
  // Subtracting this base from a stored pointer gives the offset in the file, which is how all the
  // edit positions below are found.
  memcpy(&base, good.data() + offsetof(mdic, image_base), 8);
  // Returns a damaged copy and leaves good intact. Eight bytes are replaced, so on a narrower
  // member the bytes after it change as well.
  auto with_pointer = [&](size_t member, uint64_t value) {
    std::string s = good;
    memcpy(&s[member], &value, 8);
    return s;
  };
  // The four-byte form is for members whose neighbours must keep their values, so that only the
  // intended check can refuse the image.
  auto with_word = [&](size_t at, uint32_t value) {
    std::string s = good;
    memcpy(&s[at], &value, 4);
    return s;
  };
  uint64_t codes;
  memcpy(&codes, good.data() + offsetof(mdic, codes), 8);
  size_t codes_at = codes - base;
  // The transducer's FSO record, its tr_d143 record right behind it, and the
  // next entry of its transition on 'r' from the start (base 0).
  uint64_t normalizer;
  memcpy(&normalizer, good.data() + offsetof(mdic, normalizer), 8);
  ASSERT_NE(0u, normalizer);
  size_t fso_at = normalizer - base;
  size_t tr_at = fso_at + sizeof(fsobject);
  tr_d143 tr;
  memcpy(&tr, good.data() + tr_at, sizeof tr);
  // Confirms the assumed layout before it is used: with the start at base 0, the cell for 'r' must
  // hold 'r' itself.
  ASSERT_EQ('r', good[(uint64_t)tr.check - base + 'r']);
  // The next array has 2-byte or 4-byte entries, depending on which pointer is set. 'r' is 114, so
  // its entry lies 228 or 456 bytes in.
  size_t next_r = tr.next_narrow ? (uint64_t)tr.next_narrow - base + 2 * 'r' : (uint64_t)tr.next_wide - base + 4 * 'r';
  std::string next_beyond = good;
  if (tr.next_narrow) {
    uint16_t far = 0xFFFF;
    memcpy(&next_beyond[next_r], &far, 2);
  } else {
    // Cells are numbered from 0, so n is the first value past the end; the narrow form uses the
    // largest value its 16 bits can hold.
    uint32_t far = tr.n;
    memcpy(&next_beyond[next_r], &far, 4);
  }
  struct bad {
    const char* name;
    std::string bytes;
    const char* message;
  };
  // Each entry changes one thing in a good image, and the message is the text expected after the
  // path. The split table case adds 12 to an 8-aligned base, which leaves a remainder of 4 and
  // breaks the alignment rule while staying in range.
  const bad cases[] = {
      {"empty file", "", "empty file"},
      {"shorter than the record", good.substr(0, 100), "Incorrect file type"},
      {"automaton beyond the end", with_pointer(offsetof(mdic, words), base + good.size() + 64), "Incorrect file type"},
      {"code table before the start", with_pointer(offsetof(mdic, codes), base - 4096), "Incorrect file type"},
      {"character map cut by the end", with_pointer(offsetof(mdic, char_map), base + good.size() - 8), "Incorrect file type"},
      {"misaligned split table", with_pointer(offsetof(mdic, split_table), base + 12), "Incorrect file type"},
      {"analyzer flag", with_pointer(offsetof(mdic, analyzer_flag), 1), "Incorrect file type"},
      {"code text beyond the end", with_pointer(codes_at + offsetof(morpho_dic, ending_text), base + good.size()),
       "Incorrect file type"},
      {"code text size too large", with_pointer(codes_at + offsetof(morpho_dic, ending_size), 1u << 30),
       "Incorrect file type"},
      {"code count too large", with_pointer(codes_at + offsetof(morpho_dic, count), 1000), "Incorrect file type"},
      {"code text missing", with_pointer(codes_at + offsetof(morpho_dic, ending_text), 0), "Incorrect file type"},
      {"cut file", good.substr(0, good.size() / 2), "Incorrect file type."},
      {"transducer beyond the end", with_pointer(offsetof(mdic, normalizer), base + good.size()),
       "Incorrect file type"},
      {"transducer of an editable format", with_word(fso_at + offsetof(fsobject, fso_type_code), FSO_TR_L143),
       "Unknown subobject type"},
      {"transducer table beyond the end", with_pointer(tr_at + offsetof(tr_d143, check), base + good.size() - 16),
       "Unknown data type."},
      {"transducer cell count too large", with_word(tr_at + offsetof(tr_d143, n), 1u << 20), "Unknown data type."},
      {"transducer without a next array",
       with_pointer(tr_at + (tr.next_narrow ? offsetof(tr_d143, next_narrow) : offsetof(tr_d143, next_wide)), 0),
       "Unknown data type."},
      {"transducer transition past the last base", next_beyond, "Unknown data type."},
  };
  for (const bad& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(write_file_text(path, c.bytes));
    capture_errors errors;
    EXPECT_EQ(nullptr, slot_fn<map_fn>(878)(path.c_str()));
    // One report, naming the image: a member that refused itself is not
    // reported again by the dictionary around it.
    ASSERT_EQ(1u, errors.size()) << errors[0].second << " / " << errors.log().back().second;
    EXPECT_EQ(0u, errors[0].first);
    EXPECT_EQ(path + ": " + c.message, errors[0].second);
  }
  capture_errors errors;
  std::string missing = dir.path + "/missing";
  EXPECT_EQ(nullptr, get_mmap_mdic_with_plmr(missing.c_str()));
  ASSERT_EQ(1u, errors.size());
  EXPECT_EQ(missing + ": cannot open file", errors[0].second);
}

}  // namespace
