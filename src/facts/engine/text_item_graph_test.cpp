// The text item graph: the tagging, morphology and concept fillers, the
// finite-state view walked through the FSO wrappers, positions, the
// tokenizer check and the id limit.
#include "facts/engine/text_item_graph.h"

#include <gtest/gtest.h>
#include <string.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "cjk/universal_tagger/uhtagger_items.h"
#include "cjk/universal_tagger/uhtagger_kit.h"
#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_string.h"
#include "automata/alp_int/alp_num.h"
#include "at_l13_words.h"
#include "automata/at_l13/at_l13.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "morphology/mdic/mdic.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "tagging/hntagger/hntagger_results.h"
#include "tagging/hntagger/hntagger_tag.h"
#include "tagging/hntagger/hntagger_test_util.h"
#include "extract/concepts/concepts.h"
#include "extract/concepts/concepts_context.h"
#include "extract/concepts/concepts_extract.h"
#include "extract/concepts/concepts_result.h"
#include "extract/concepts/concepts_term_test_util.h"
#include "extract/light_concepts/light_concepts.h"
#include "extract/light_concepts/light_concepts_test_util.h"
#include "extract/extraction_data/qx_run_test_util.h"
#include "patterns/fpat/fpat_test_util.h"
#include "base/dstrings/d_strings.h"
#include "base/static_tables/static_d_strings.h"
#include "base/static_tables/static_int_lists.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "base/dstrings/d_ustring.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/u_tokenizer_o/u_tkzo_state.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

// One value marks an absent label, item id or byte position in the expectations below.
constexpr uint32_t NONE = 100000000;

// Turns a band 0 label number back into its string, so that expectations can be written as text.
// An absent label shows as "-", and a label that leaves no buffer as an empty string.
std::string label_name(text_item_graph* g, uint32_t label) {
  if (label == NONE) return "-";
  d_string_holder out;
  str_alph_o(g->graph->alphabets[0], out.s, label);
  return out.s->buf ? out.s->buf : "";
}

// Every transition as "source label/item target", walked through the FSO
// wrappers with a caller-held iterator of the size the view announces.
std::multiset<std::string> walk(text_item_graph* g) {
  // A multiset is used because the order of transitions within a state is not part of the
  // expectation, while a duplicated transition must still show up as a difference.
  fsobject* fso = get_fso_text_item_graph(g);
  std::multiset<std::string> out;
  // One buffer serves the whole walk: the iterator holds just the number of the current
  // transition, and each firstTransX call overwrites it for the next state.
  std::vector<uint8_t> buffer(fso->sizeTransX(fso));
  fso_iter* it = (fso_iter*)buffer.data();
  for (uint32_t s = 0; s < fso->nb_states; s++)
    for (fso_iter* t = FSO_firstTransX(fso, it, s); t; t = FSO_nextTransX(fso, t)) {
      uint32_t labels[2];
      FSO_labelsX(fso, labels, t);
      // Two ways of reading the item band must agree: labelX for band 1 and the second word that
      // labelsX fills.
      EXPECT_EQ(fso->labelX(fso, t, 1), labels[1]);
      // A transition without an item, such as the entry to a "#wp" path, prints with no slash
      // part: "0 #wp 5" rather than "0 The/0 1".
      std::string item = labels[1] == NONE ? "" : "/" + std::to_string(labels[1]);
      out.insert(std::to_string(s) + " " + label_name(g, labels[0]) + item + " " +
                 std::to_string(FSO_arrStateX(fso, t)));
    }
  return out;
}

// Relations as "kind:from-label>to-label".
std::multiset<std::string> relations(text_item_graph* g) {
  // Relations are compared by the labels of their end items, not by ids, so two relations of one
  // kind between equally labelled items appear twice in the multiset.
  std::multiset<std::string> out;
  for (uint32_t r = 0; r < g->relation_count; r++) {
    text_item* from = get_item_text_item_graph(g, get_relation_from_text_item_graph(g, r));
    text_item* to = get_item_text_item_graph(g, get_relation_to_text_item_graph(g, r));
    out.insert(std::to_string(get_relation_kind_text_item_graph(g, r)) + ":" + label_name(g, from->label) + ">" +
               label_name(g, to->label));
  }
  return out;
}

// Items as "label start-end".
std::vector<std::string> items(text_item_graph* g, uint32_t from = 0) {
  // Keeps id order, so a test also checks the order in which a filler made its items. Passing the
  // token count as from skips the token items, which come first.
  std::vector<std::string> out;
  for (uint32_t i = from; i < g->item_count; i++) {
    text_item* it = get_item_text_item_graph(g, i);
    out.push_back(label_name(g, it->label) + " " + std::to_string(it->start) + "-" + std::to_string(it->end));
  }
  return out;
}

// Frees the graph at scope end. A test that must free the graph earlier, ahead of a tokenizer it
// frees by hand, does so itself and then sets g to null, so that the destructor does not free the
// same graph again.
struct graph_holder {
  text_item_graph* g = new_text_item_graph();
  ~graph_holder() { free_text_item_graph(g, nullptr, 0); }
};

// Owns a tagging model with its result and lattice records. The destructor frees the results and
// the lattice before the tagger that the results were made from.
struct tagger_parts {
  hntagger* h;
  hntagger_results* r;
  hntagger_lattice* l;
  tagger_parts() {
    hntagger_test::parts p;
    p.sentences = false;
    h = hntagger_test::tagging_model(p);
    r = new_hntagger_results(h);
    l = new_tag_lattice_hntagger();
  }
  ~tagger_parts() {
    free_hntagger_results(r, 0);
    free_tag_lattice_hntagger(l, 0);
    free_hntagger(h, 0);
  }
  // Lends the pointers without giving them away: this object stays the owner and must outlive any
  // graph filled through the returned struct. The fields of the universal tagger stay null.
  text_item_graph_tagging taggers() const {
    text_item_graph_tagging t = {};
    t.tokenizer = h->tokenizer;
    t.hn_tagger = h;
    t.hn_results = r;
    t.hn_lattice = l;
    return t;
  }
};

}  // namespace

TEST(TextItemGraph, UniversalTaggerGivesTokensRootsAndTags) {
  capture_errors errors;
  uhtagger* bundle = uhtagger_kit::kind0(uhtagger_kit::h_model(), uhtagger_kit::c_mdic_tokenizer());
  uhtagger_result* results = new_uhtagger_result(bundle);
  uhtagger_context* context = new_uhtagger_context();
  {
    // The inner block ends the graph's life before the results, the context and the tagger bundle
    // are freed below.
    graph_holder holder;
    text_item_graph* g = holder.g;
    text_item_graph_tagging taggers = {};
    taggers.u_tagger = bundle;
    taggers.u_results = results;
    taggers.u_context = context;
    taggers.u_tokenizer = bundle->tokenizer;
    taggers.u_chmap = bundle->map;
    reset_text_text_item_graph(g, "中国人民 dog");
    // Three tokens, then a root and a tag item beside each.
    EXPECT_EQ(add_tags_text_item_graph(g, &taggers), 9u);
    EXPECT_EQ(g->token_count, 3u);
    // The tagger's own record for the second token is read back. The four Chinese characters form
    // two tokens of two characters, three UTF-8 bytes each, so the second token starts at byte 6.
    EXPECT_STREQ(get_tag_uhtagger_result(results, 1), "n");
    EXPECT_EQ(get_start_uhtagger_result(results, 1), 6u);
  }
  free_uhtagger_result(results, 0);
  free_uhtagger_context(context, 0);
  free_uhtagger(bundle, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(TextItemGraph, TaggingPathBuildsWpPathsAndRelations) {
  capture_errors errors;
  // The graph holds token states of the tagger's tokenizer: it goes first.
  tagger_parts tagger;
  // Declared after the tagger so that it is destroyed before it; swapping the two declarations
  // would break that order.
  graph_holder holder;
  text_item_graph* g = holder.g;
  ASSERT_NE(g, nullptr);
  text_item_graph_tagging taggers = tagger.taggers();
  const char* text = "The big dog barks";
  // The graph is rebuilt on the same stores: the second span must look like the first.
  for (int round = 0; round < 2; round++) {
    reset_text_text_item_graph(g, text);
    // Four tokens give four word items, four roots and four tags, 12 in all.
    EXPECT_EQ(add_tags_text_item_graph(g, &taggers), 12u);
    ASSERT_EQ(g->token_count, 4u);
    // States 0-4 are token boundaries, 5-12 the extra states, two per token.
    EXPECT_EQ(g->fso->nb_states, 13u);
    // Each token brings six transitions: the word, root and tag items side by side, then the three
    // steps of its "#wp" path. Four tokens make 24.
    EXPECT_EQ(g->fso->nb_transitions, 24u);
    std::multiset<std::string> expected;
    const char* words[] = {"The", "big", "dog", "barks"};
    std::vector<std::string> roots, tags;
    // Expected roots and tags come from the tagger's own results, with the prefixes the graph puts
    // before them: "r_" for a root and ":" for a tag.
    for (uint32_t i = 0; i < 4; i++) {
      roots.push_back(std::string("r_") + get_canonical_hntagger_results(tagger.r, i));
      tags.push_back(std::string(":") + get_tag_hntagger_results(tagger.r, i));
    }
    EXPECT_EQ(tags, (std::vector<std::string>{":xDT", ":xJJ", ":xNN", ":xNN"}));
    std::multiset<std::string> expected_relations;
    for (uint32_t i = 0; i < 4; i++) {
      // The id of a token item is looked up through the token table instead of being assumed equal
      // to the token number.
      uint32_t token = (uint32_t)get_int_array(g->token_items, i);
      text_item* it = get_item_text_item_graph(g, token);
      EXPECT_EQ(it->kind, TEXT_ITEM_WORD);
      EXPECT_EQ(it->weight, 1u);
      std::string a = std::to_string(i), b = std::to_string(i + 1);
      // The extra states follow the five boundaries 0 to 4, two for each token: token 0 has 5 and
      // 6, token 3 has 11 and 12.
      std::string s = std::to_string(5 + 2 * i), s1 = std::to_string(6 + 2 * i);
      expected.insert(a + " " + words[i] + "/" + std::to_string(token) + " " + b);
      // Root and tag items sit beside the token; the "#wp" path reaches the token end through the tag.
      uint32_t root = 4 + 2 * i, tag = 5 + 2 * i;
      expected.insert(a + " " + roots[i] + "/" + std::to_string(root) + " " + b);
      expected.insert(a + " " + tags[i] + "/" + std::to_string(tag) + " " + b);
      expected.insert(a + " #wp " + s);
      expected.insert(s + " " + words[i] + "/" + std::to_string(token) + " " + s1);
      expected.insert(s1 + " " + tags[i] + "/" + std::to_string(tag) + " " + b);
      // Kind 2 leads from word to root, kind 3 from word to tag and kind 4 from root to tag.
      expected_relations.insert("2:" + std::string(words[i]) + ">" + roots[i]);
      expected_relations.insert("3:" + std::string(words[i]) + ">" + tags[i]);
      expected_relations.insert("4:" + roots[i] + ">" + tags[i]);
      // The item's own transition list holds the one made when it was added.
      EXPECT_EQ(get_int_array(g->transition_counts, root), 1);
    }
    EXPECT_EQ(walk(g), expected);
    EXPECT_EQ(relations(g), expected_relations);
    // Outgoing relations of the first token, ended by the list end.
    const int32_t* out = get_relations_text_item_graph(g, 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(get_relation_kind_text_item_graph(g, (uint32_t)out[0]), 2u);
    EXPECT_EQ(get_relation_kind_text_item_graph(g, (uint32_t)out[1]), 3u);
    // The list ends with a value one above the absent id, so a reader must stop at 100000001 and
    // not at 100000000.
    EXPECT_EQ((uint32_t)out[2], 100000001u);
  }
  EXPECT_TRUE(errors.empty());
}

namespace {

// A dictionary whose word automaton gives each word 1 + its code.
mdic* dictionary(const std::map<std::string, uint32_t>& words, const std::string& cod) {
  at_l13* a = init_at_l13(64);
  for (const auto& [w, code] : words) add_word_at_l13(a, w, code + 1);
  // The codes in the word map choose a line of this text: code 0 is the line for "went", code 1
  // the one for "walking".
  FILE* f = stream_with_text(cod);
  mdic* d = new_from_cod_mdic(fso_from_at_l13(a), f, nullptr);
  fclose(f);
  return d;
}

}  // namespace

TEST(TextItemGraph, MorphologyPathKeepsOneItemPerLabel) {
  capture_errors errors;
  graph_holder holder;
  text_item_graph* g = holder.g;
  tokenizer_o* t = new_charset_from_str_tokenizer_o("[A-Za-z]");
  // The digit before an analysis tells how many characters to cut from the end of the word before
  // the rest is appended. "4go:V" turns "went" into "go:V", and "3s:N" turns "walking" into
  // "walks:N".
  mdic* d = dictionary({{"went", 0}, {"walking", 1}}, "2\n100\n4go:V,4go:N,4went:V\n3:V,3,3s:N\n");
  ASSERT_NE(d, nullptr);
  d_string_holder analysis;
  // The dictionary is checked on its own first, so a later mismatch points at the filler. The
  // return value is the number of analyses, here three.
  ASSERT_EQ(lookup_mdic(analysis.s, "went", d), 3u);
  ASSERT_STREQ(analysis.s->buf, "go:V,go:N,went:V");

  reset_text_text_item_graph(g, "she went walking home");
  add_morphology_text_item_graph(g, t, d);
  ASSERT_EQ(g->token_count, 4u);
  // "went": r_go once (listed twice), :V and :N, then r_went whose :V is
  // already there; "walking": r_walk with :V, the bare "walk" adds nothing,
  // r_walks with :N. "she" and "home" have no analysis.
  EXPECT_EQ(items(g, 4), (std::vector<std::string>{"r_go 1-2", ":V 1-2", ":N 1-2", "r_went 1-2", "r_walk 2-3",
                                                   ":V 2-3", "r_walks 2-3", ":N 2-3"}));
  // Kind 5 links two tags of the same word, from the later :N to the earlier :V. It appears twice
  // because both analysed words have the two tags.
  EXPECT_EQ(relations(g),
            (std::multiset<std::string>{"2:went>r_go", "3:went>:V", "4:r_go>:V", "3:went>:N", "4:r_go>:N",
                                        "5::N>:V", "2:went>r_went", "2:walking>r_walk", "3:walking>:V",
                                        "4:r_walk>:V", "2:walking>r_walks", "3:walking>:N", "4:r_walks>:N",
                                        "5::N>:V"}));
  // One "#wp" path per analysed token: extra states 5-6 and 7-8.
  std::multiset<std::string> paths;
  // Keeps the "#wp" entries and what leaves the extra states. Comparing one leading character is
  // enough because state numbers stay below 10 here; a longer text would need a real number
  // comparison.
  for (const std::string& tr : walk(g))
    if (tr.compare(0, 1, "5") == 0 || tr.compare(0, 1, "6") == 0 || tr.compare(0, 1, "7") == 0 ||
        tr.compare(0, 1, "8") == 0 || tr.find("#wp") != std::string::npos)
      paths.insert(tr);
  // A word with several tags has a single path that forks at its last step. For "went", state 5
  // leads over the word to 6, and from there :V (item 5) and :N (item 6) both arrive at boundary
  // 2.
  EXPECT_EQ(paths, (std::multiset<std::string>{"1 #wp 5", "5 went/1 6", "6 :V/5 2", "6 :N/6 2", "2 #wp 7",
                                               "7 walking/2 8", "8 :V/9 3", "8 :N/11 3"}));
  // Five boundaries for four tokens plus two extra states for each of the two analysed words.
  EXPECT_EQ(g->fso->nb_states, 9u);
  free_mdic(d, 0);
  // The graph goes before the tokenizer that filled it, and the holder is emptied so that it does
  // not free the graph a second time.
  free_text_item_graph(g, nullptr, 0);
  holder.g = nullptr;
  free_tokenizer_o(t, 0);
  EXPECT_TRUE(errors.empty());
}

using concepts_test::term_set;

TEST(TextItemGraph, ConceptItemsSpanTheirWords) {
  capture_errors errors;
  scratch_dir dir;
  graph_holder holder;
  text_item_graph* g = holder.g;
  // The number after each term is the index of its concept in the name list, so "big/red/dog"
  // belongs to "animal" and "cat" to "other".
  concepts* animals = term_set(dir, {"other", "animal"}, {"cat,0", "big/red/dog,1"});
  // Both terms name the same concept and both occur in the text, the shorter one inside the
  // longer. The single expected item 2-5 shows that the shorter match over tokens 3 and 4 adds
  // none.
  concepts* pets = term_set(dir, {"pet"}, {"red/dog,0", "big/red/dog,0"});
  concepts_result* result = new_concepts_result(animals);
  concepts_context* context = new_concepts_context();
  concepts_workspace* workspace = new_concepts_workspace();
  tokenizer_o* t = new_charset_from_str_tokenizer_o("[A-Za-z]");

  reset_text_text_item_graph(g, "we saw big red dog");
  // Concepts are matched over tokens already in the graph, so the tokens have to be added first.
  add_tokens_text_item_graph(g, t);
  EXPECT_EQ(add_concepts_text_item_graph(g, animals, context, workspace, result), 1u);
  // A second set over the same words: its item runs parallel to the first.
  EXPECT_EQ(add_concepts_text_item_graph(g, pets, context, workspace, result), 1u);
  // Five tokens hold ids 0 to 4, which makes 5 the first concept id. "big" is token 2 and "dog"
  // token 4, so the span runs from boundary 2 to boundary 5.
  EXPECT_EQ(items(g, 5), (std::vector<std::string>{"animal 2-5", "pet 2-5"}));
  EXPECT_EQ(get_item_text_item_graph(g, 5)->kind, TEXT_ITEM_CONCEPT);
  EXPECT_EQ(get_item_text_item_graph(g, 6)->weight, 1u);
  std::multiset<std::string> from2;
  for (const std::string& tr : walk(g))
    if (tr[0] == '2') from2.insert(tr);
  // The concept transitions leave from the same state as the word "big" but jump straight to
  // boundary 5; the token path stays in place beside them.
  EXPECT_EQ(from2, (std::multiset<std::string>{"2 big/2 3", "2 animal/5 5", "2 pet/6 5"}));
  // Without a set nothing is added.
  EXPECT_EQ(add_concepts_text_item_graph(g, nullptr, context, workspace, result), 0u);

  free_text_item_graph(g, nullptr, 0);
  holder.g = nullptr;
  free_tokenizer_o(t, 0);
  free_concepts_result(result, 0);
  free_concepts_context(context, 0);
  free_concepts_workspace(workspace, 0);
  free_concepts(animals, 0);
  free_concepts(pets, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(TextItemGraph, PositionsAndTokenizerCheck) {
  capture_errors errors;
  graph_holder holder;
  text_item_graph* g = holder.g;
  // The two tokenizers cut this text alike, so the check below has to tell them apart by the
  // tokenizer itself and not by the tokens they give.
  tokenizer_o* letters = new_charset_from_str_tokenizer_o("[A-Za-z]");
  tokenizer_o* alnum = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
  reset_text_text_item_graph(g, "John works for Acme");
  EXPECT_EQ(add_tokens_text_item_graph(g, letters), 4u);

  // Bytes of global token indexes: the offset is subtracted and the sentence start added.
  struct row {
    // End bytes are inclusive: "Acme" covers 15 to 18. With offset 10 and sentence start 100,
    // token 11 is local token 1, "works" at 5 to 9, which gives 105 to 109. Token 9 lies before
    // the offset and token 14 after the last local token, so both have no position.
    uint32_t offset, sentence_start, token, start, end;
  } rows[] = {{0, 0, 0, 0, 3}, {0, 0, 3, 15, 18}, {0, 0, 4, NONE, NONE},
              {10, 100, 11, 105, 109}, {10, 100, 9, NONE, NONE}, {10, 100, 14, NONE, NONE}};
  for (const row& r : rows) {
    g->token_offset = r.offset;
    g->sentence_start = r.sentence_start;
    EXPECT_EQ(get_start_byte_text_item_graph(g, r.token), r.start) << r.token;
    EXPECT_EQ(get_end_byte_text_item_graph(g, r.token), r.end) << r.token;
  }
  g->token_offset = 0;
  g->sentence_start = 0;
  d_string_holder out;
  // Both ends count here too: bytes 5 to 9 are the five letters of "works".
  EXPECT_EQ(copy_text_text_item_graph(out.s, 5, 9, g), 1u);
  EXPECT_STREQ(out.s->buf, "works");
  // An end beyond the text is cut back to the last byte, 18.
  EXPECT_EQ(copy_text_text_item_graph(out.s, 15, 500, g), 1u);
  EXPECT_STREQ(out.s->buf, "Acme");
  // Byte 19 is already past the text. The call then returns 0 and empties the output, so the
  // "Acme" from the previous call must not survive.
  EXPECT_EQ(copy_text_text_item_graph(out.s, 19, 25, g), 0u);
  EXPECT_STREQ(out.s->buf, "");

  // A second tokenizer before the reset is reported, and the filler goes on with it.
  uint32_t before = g->item_count;
  EXPECT_EQ(add_tokens_text_item_graph(g, alnum), 4u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Incompatible tokenizer")));
  // The four items of the second run are appended; those of the first stay.
  EXPECT_EQ(g->item_count, before + 4);
  // After a reset the other tokenizer is accepted silently.
  errors.clear();
  // This text shows which tokenizer did the work: digits are part of a token just for the second
  // one, so "R2" stays whole.
  reset_text_text_item_graph(g, "R2 D2");
  EXPECT_EQ(add_tokens_text_item_graph(g, alnum), 2u);
  EXPECT_EQ(items(g), (std::vector<std::string>{"R2 0-1", "D2 1-2"}));
  EXPECT_TRUE(errors.empty());
  free_text_item_graph(g, nullptr, 0);
  holder.g = nullptr;
  free_tokenizer_o(letters, 0);
  free_tokenizer_o(alnum, 0);
}

TEST(TextItemGraph, ItemIdsStopBelowTheAbsentValue) {
  capture_errors errors;
  graph_holder holder;
  text_item_graph* g = holder.g;
  reset_text_text_item_graph(g, "x");
  // The count is set by hand to the first value that can't be an id, which spares the test from
  // adding a hundred million items.
  g->item_count = 100000000;
  uint32_t label = label_text_item_graph(g, "x");
  // Two attempts are made so that the number of reports can be told from the number of failures.
  for (int k = 0; k < 2; k++) {
    text_item* item = new_item_text_item_graph(g, TEXT_ITEM_WORD, 0, 1, label, 1);
    EXPECT_EQ(add_item_text_item_graph(g, item), NONE);
    // A refused item is marked as having no id and as not being in the graph.
    EXPECT_EQ(item->id, NONE);
    EXPECT_EQ(item->in_graph, 0u);
  }
  // Reported once per span.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].first, 0u);
  // The refusal comes without a transition, so the automaton never points to an item that has no
  // id.
  EXPECT_EQ(g->fso->nb_transitions, 0u);
  reset_text_text_item_graph(g, "x");
  text_item* item = new_item_text_item_graph(g, TEXT_ITEM_WORD, 0, 1, label, 1);
  // The reset brings the item count back to 0, so ids start again from the beginning.
  EXPECT_EQ(add_item_text_item_graph(g, item), 0u);
}

TEST(TextItemGraph, ViewSlotsAndRegistry) {
  capture_errors errors;
  graph_holder holder;
  text_item_graph* g = holder.g;
  reset_text_text_item_graph(g, "");
  fsobject* fso = get_fso_text_item_graph(g);
  EXPECT_EQ(fso->fso_type_code, FSO_TEXT_ITEM_GRAPH);
  EXPECT_EQ(fso->spaceDim(fso), 2u);
  EXPECT_EQ(fso->sizeTransX(fso), 4u);
  // Editing through the slots: states, final values, a transition with an absent item.
  EXPECT_EQ(FSO_addState(fso), 1u);
  EXPECT_EQ(FSO_addState(fso), 2u);
  uint32_t labels[2] = {label_text_item_graph(g, "#wp"), NONE};
  // Unlike the store's own function, which gives a transition id, this slot answers 1 for success
  // and 0 for failure.
  EXPECT_EQ(FSO_addTrans(fso, 0, labels, 1), 1u);
  EXPECT_EQ(add_transition_text_item_graph(g, 1, NONE, 3, labels[0]), 1u);
  // The arrival state 3 did not exist yet. Adding the transition also created state 2 below it, so
  // the count goes from 2 to 4.
  EXPECT_EQ(fso->nb_states, 4u);
  EXPECT_EQ(FSO_setStateType(fso, 3, 7), 1u);
  EXPECT_EQ(FSO_stateType(fso, 3), 7u);
  // State 2 came into being just to fill the gap, and its final value is 0.
  EXPECT_EQ(FSO_stateType(fso, 2), 0u);
  EXPECT_EQ(walk(g), (std::multiset<std::string>{"0 #wp 1", "1 #wp 3"}));
  EXPECT_NE(fso->props(fso), nullptr);
  EXPECT_EQ(FSO_getAlph(fso, 0), g->graph->alphabets[0]);
  // The view has bands 0 and 1, so band 2 yields null.
  EXPECT_EQ(FSO_getAlph(fso, 2), nullptr);
  // Setting an alphabet releases the one it replaces (a leak otherwise).
  alph_o* ids = new_alph_o_int();
  // The view keeps this reference from here on and the test does not release it.
  fso->setAlph(fso, 1, ids);
  EXPECT_EQ(FSO_getAlph(fso, 1), ids);
  // Clearing through the view also has to refresh the counts in the view record, which are
  // separate copies of those in the graph's store.
  FSO_clear(fso);
  EXPECT_EQ(fso->nb_states, 0u);
  EXPECT_EQ(fso->nb_transitions, 0u);
  // Iterators come from the view like from any automaton; it has no stored form.
  fso_iter* it = fso->getTransX(fso);
  ASSERT_NE(it, nullptr);
  FSO_freeTransX(fso, it);
  EXPECT_EQ(fso->read, nullptr);
  EXPECT_EQ(fso->write, nullptr);
  // Another holder's reference keeps the view beyond the graph.
  fso->refcount++;
  free_text_item_graph(g, nullptr, 0);
  holder.g = nullptr;
  EXPECT_EQ(fso->spaceDim(fso), 2u);
  EXPECT_EQ(fso->refcount, 1u);
  // Owner key 0 matches the view's key and this is the last reference, so the call frees the store
  // and the view record; fso must not be used after it.
  fso->releaseFSO(fso, 0);

  // A view kind: the registry knows it, it has no stored form.
  const fso_format* f = find_fso_format(FSO_TEXT_ITEM_GRAPH);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->read_bare, nullptr);
  // The stream starts with the type code of this view. Since the format entry has no reader, the
  // read has to give null.
  FILE* s = stream_with(le_words({FSO_TEXT_ITEM_GRAPH, 0, 0}));
  EXPECT_EQ(read_internal_fsobject(s), nullptr);
  fclose(s);
}

TEST(TextItemGraph, LightConceptItemsRunParallel) {
  capture_errors errors;
  graph_holder holder;
  text_item_graph* g = holder.g;
  tokenizer_o* t = new_charset_from_str_tokenizer_o("[A-Za-z]");
  // One pattern standing for two concepts, matched over the joined tokens.
  light_concepts* set = light_concepts_test::make({"ANIMAL", "PET"}, {{0, 1}});
  // The pattern is written as the matcher sees the text: tokens joined by slashes, with one at
  // each end.
  set->dictionary = fpat_test::hand_built({"/big/red/dog/"});
  light_concepts_result* result = new_light_concepts_result();

  reset_text_text_item_graph(g, "we saw big red dog");
  add_tokens_text_item_graph(g, t);
  EXPECT_EQ(add_light_concepts_text_item_graph(g, set, result), 2u);
  // Both records end at token 4, inclusive; the filler adds one to get boundary 5.
  EXPECT_EQ(items(g, 5), (std::vector<std::string>{"ANIMAL 2-5", "PET 2-5"}));
  EXPECT_EQ(get_item_text_item_graph(g, 6)->kind, TEXT_ITEM_CONCEPT);
  std::multiset<std::string> from2;
  for (const std::string& tr : walk(g))
    if (tr[0] == '2') from2.insert(tr);
  EXPECT_EQ(from2, (std::multiset<std::string>{"2 big/2 3", "2 ANIMAL/5 5", "2 PET/6 5"}));

  free_text_item_graph(g, nullptr, 0);
  holder.g = nullptr;
  free_light_concepts_result(result, 0);
  free_light_concepts(set, 0);
  free_tokenizer_o(t, 0);
  EXPECT_TRUE(errors.empty());
}

namespace {

// A 16-bit tokenizer of space-separated runs.
u_tkzo_state* next_run(u_tokenizer_o*, u_tkzo_state* s, const uint16_t* text) {
  uint32_t i = s->cursor;
  while (text[i] == ' ') i++;
  if (!text[i]) return nullptr;
  uint32_t begin = i;
  while (text[i] && text[i] != ' ') i++;
  s->start = begin;
  // The end is the last unit of the run and the cursor the one after it. In the text used below,
  // "eats" starts at unit 4, ends at 7 and leaves the cursor at 8; the next call skips two spaces
  // and starts at 10.
  s->end = i - 1;
  s->cursor = i;
  set_n_d_ustring(s->token_text, text + begin, i - begin);
  return s;
}

// Rewinding the cursor lets a state that has been through one text start on another.
u_tkzo_state* first_run(u_tokenizer_o* t, u_tkzo_state* s, const uint16_t* text) {
  s->cursor = 0;
  return next_run(t, s, text);
}

u_tkzo_state* new_run_state(u_tokenizer_o*) { return new_u_tkzo_state(); }

void free_run_state(u_tokenizer_o*, u_tkzo_state* s, uint32_t owner) { release_u_tkzo_state(s, owner); }

}  // namespace

TEST(TextItemGraph, UniversalTokensKeepBytePositions) {
  capture_errors errors;
  graph_holder holder;
  text_item_graph* g = holder.g;
  u_tokenizer_o* t = new_u_tokenizer_o();
  // The test fills in the scanning and state slots itself, so the state passed to next_run is one
  // that new_run_state made.
  t->first_token = first_run;
  t->next_token = next_run;
  t->new_state = new_run_state;
  t->free_state = free_run_state;
  // The second round runs after a reset on the same graph and must give the same ids and
  // positions, so nothing of the first may linger.
  for (int round = 0; round < 2; round++) {
    reset_text_text_item_graph(g, "Zo\xC3\xAB eats  cr\xC3\xAApes");
    EXPECT_EQ(add_unicode_tokens_text_item_graph(g, t, nullptr, 85), 3u);
    EXPECT_EQ(g->positions_mode, 1u);
    EXPECT_EQ(items(g), (std::vector<std::string>{"Zo\xC3\xAB 0-1", "eats 1-2", "cr\xC3\xAApes 2-3"}));
    // The end byte is the last byte of the last character.
    const uint32_t starts[] = {0, 5, 11}, ends[] = {3, 8, 17};
    for (uint32_t i = 0; i < 3; i++) {
      EXPECT_EQ(get_start_byte_text_item_graph(g, i), starts[i]) << i;
      EXPECT_EQ(get_end_byte_text_item_graph(g, i), ends[i]) << i;
    }
  }
  // The graph is freed while the tokenizer and its slots still exist.
  free_text_item_graph(g, nullptr, 0);
  holder.g = nullptr;
  free_mem(t);
  EXPECT_TRUE(errors.empty());
}
