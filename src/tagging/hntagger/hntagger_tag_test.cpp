/*
 * Runs the tagger end to end on short English texts over small hand-built models and compares
 * words, tags, canonical forms and byte spans with expected lists. The fixture models come from
 * the test utilities, and a test that needs another shape changes the model in place before it
 * tags: it releases a member, then puts in its own automaton, dictionary or null. A tagging call
 * leaves its answer in the results object and its work state in the lattice, so checks read the
 * results first and then look into the candidate table for weights, entries and lattice text.
 * Since the next call overwrites both, helpers copy the results into plain vectors before they are
 * compared.
 */
#include "tagging/hntagger/hntagger_tag.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "counting_hooks.h"
#include "automata/mul_dir_4/mul_dir_4.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "base/array/array_2d.h"
#include "tagging/hntagger/hntagger_results.h"
#include "tagging/hntagger/hntagger_test_util.h"
#include "tokenizers/sentence/token_list.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "scratch_dir.h"
#include "unicode/unicode_db/case_mapping.h"
#include "test_support.h"
#include "threads.h"

using namespace hntagger_test;

namespace {

// One result row as owned copies, so it stays valid after the results object is reset by the next
// text. The end is inclusive: 'The' at the start of a text is 0-2.
struct word {
  std::string text, tag, canonical;
  uint32_t start, end;
  bool operator==(const word& o) const {
    return text == o.text && tag == o.tag && canonical == o.canonical && start == o.start && end == o.end;
  }
};

// Lets a failed comparison print readable rows. It sits in the namespace of the type so that the
// test library finds it by argument-dependent lookup.
std::ostream& operator<<(std::ostream& os, const word& w) {
  return os << "{" << w.text << " " << w.tag << " " << w.canonical << " " << w.start << "-" << w.end << "}";
}

// Copies the rows out, which allocates; keep it out of any section where allocations are counted.
std::vector<word> words_of(hntagger_results* r) {
  std::vector<word> out;
  for (uint32_t i = 0; i < r->word_count; i++)
    out.push_back({get_word_hntagger_results(r, i), get_tag_hntagger_results(r, i),
                   get_canonical_hntagger_results(r, i), get_start_hntagger_results(r, i),
                   get_end_hntagger_results(r, i)});
  return out;
}

std::vector<std::string> tags_of(hntagger_results* r) {
  std::vector<std::string> out;
  for (uint32_t i = 0; i < r->word_count; i++) out.push_back(get_tag_hntagger_results(r, i));
  return out;
}

// A model, its results and a lattice, released together.
struct tagger {
  hntagger* h;
  hntagger_results* r;
  hntagger_lattice* l;
  // Takes over the model: the destructor releases it, so a test that hands a model in must not
  // free it as well.
  explicit tagger(hntagger* model) : h(model), r(new_hntagger_results(model)), l(new_tag_lattice_hntagger()) {}
  // The results were made from the model and therefore go before it. Key 0 is the owner key
  // throughout; the lattice would ignore a release under another key.
  ~tagger() {
    free_hntagger_results(r, 0);
    free_tag_lattice_hntagger(l, 0);
    free_hntagger(h, 0);
  }
  // Both tokenizers are null, so the model's own are used. The results stay in the members for
  // further checks after the call.
  std::vector<std::string> tags(const char* text) {
    tag_text_hntagger(r, text, h, l, nullptr, nullptr);
    return tags_of(r);
  }
};

// A model without a sentence tokenizer tags the text as one span, so word numbers and offsets need
// no splitting to be followed.
parts no_sentences() {
  parts p;
  p.sentences = false;
  return p;
}

// Adds 'enter' (entry 4: xVB) to a tagging model's dictionary.
void add_enter(hntagger* h) {
  hntagger_dic* d = h->dic;
  // The word automaton cannot be extended here, so it is replaced by one that holds the old four
  // words and the new one.
  d->fso->releaseFSO(d->fso, 0);
  // A word's value is its entry number plus one: 'the' has 1 for entry 0, 'enter' has 5 for entry
  // 4. The old words must keep their values, or they would point at other entries' tags.
  fsobject* t = fpat_test::trie({"the", "big", "dog", "barks", "enter"}, {1, 2, 3, 4, 5});
  // The lookup answers nothing unless the automaton is in direct-index form, hence the conversion.
  d->fso = fso_from_at_dir_13(at_l13_to_at_dir_13((at_l13*)t->inner, nullptr, 0));
  t->releaseFSO(t, 0);
  constexpr uint32_t E = 100000001;
  // Replaces an array by a longer copy and frees the old one. n has to be the number of values in
  // use before the call, since exactly that many are copied.
  auto grow = [](uint32_t*& a, std::vector<uint32_t> more, uint32_t n) {
    std::vector<uint32_t> v(a, a + n);
    v.insert(v.end(), more.begin(), more.end());
    free_mem(a);
    a = u32s(v);
  };
  // The new entry's run begins where the lists end now, so its start is the old list length. The
  // run takes two places, the tag and its end mark, and the lists that run parallel to the tags
  // get two values as well.
  grow(d->entry_starts, {d->list_length}, d->nb_entries);
  grow(d->tags, {VB, E}, d->list_length);
  grow(d->cut_counts, {0, 0}, d->list_length);
  grow(d->suffix_offsets, {0, 0}, d->list_length);
  // The counts rise only after the last copy, because the calls above use the old ones both as
  // copy lengths and as the start of the new run.
  d->nb_entries++;
  d->list_length += 2;
}

}  // namespace

TEST(HnTagging, SentenceWithLexicalCompoundAndGrammarRule) {
  capture_errors errors;
  tagger t(tagging_model(no_sentences()));
  const char* text = "The big dog barks .";
  ASSERT_EQ(tag_text_hntagger(t.r, text, t.h, t.l, nullptr, nullptr), 5u);
  // The lexical rule forces big/dog (xJJ xNN) and makes them one xNP label;
  // the grammar rule xNP xNN then raises the second reading of 'barks'.
  std::vector<word> expected = {{"The", "xDT", "the", 0, 2},
                                {"big", "xJJ", "big", 4, 6},
                                {"dog", "xNN", "dog", 8, 10},
                                {"barks", "xNN", "barks", 12, 16},
                                {".", "xPUN", ".", 18, 18}};
  EXPECT_EQ(words_of(t.r), expected);
  EXPECT_STREQ(t.l->table->text->buf, "/the/big/dog/barks/./");
  EXPECT_EQ(t.l->table->compound_count, 1u);
  // Row 1 is 'big', whose forced tag weighs 50000. Row 3 is 'barks' with the candidates xVB and
  // xNN in that order, so index 1 is xNN, and the 500 given by the grammar rule makes it win.
  EXPECT_EQ((uint32_t)get_int_array_2d(t.l->table->weights, 1, 0), 50000u);
  EXPECT_EQ((uint32_t)get_int_array_2d(t.l->table->weights, 3, 1), 500u);
  // The text and the word texts are the caller's.
  EXPECT_STREQ(t.r->text->buf, text);
  EXPECT_TRUE(errors.empty());

  // Without the lexical rules no compound forms: the grammar rule never
  // fires and 'barks' keeps its first reading, canonical 'bark'.
  parts p = no_sentences();
  p.lexical = false;
  tagger plain(tagging_model(p));
  tag_text_hntagger(plain.r, text, plain.h, plain.l, nullptr, nullptr);
  EXPECT_EQ(tags_of(plain.r), (std::vector<std::string>{"xDT", "xJJ", "xNN", "xVB", "xPUN"}));
  // The canonical form hangs on the chosen tag: the same word gave 'barks' as xNN above and gives
  // 'bark' as xVB.
  EXPECT_STREQ(get_canonical_hntagger_results(plain.r, 3), "bark");
}

// Two equal models differ only in the form of the rules automaton, so any difference in their
// output comes from the way the grammar pass reads it.
TEST(HnTagging, GrammarRulesReadDirectlyFromAOneBandDirectAutomaton) {
  tagger generic(tagging_model(no_sentences()));
  tagger direct(tagging_model(no_sentences()));
  // Converted while the model still holds the source automaton; the release follows further down.
  mul_dir_4* m = fso_to_mul_dir_4(direct.h->rules, 0);
  ASSERT_NE(m, nullptr);
  // Arrivals four bytes wide (a small automaton is built with two).
  if (m->arrival_width == 2) {
    // The cells are read through the accessor before the array is freed and the width changed, so
    // each is read in the form in which it was stored.
    uint32_t* wide = (uint32_t*)alloc_mem((uint64_t)m->cells * 4);
    for (uint32_t i = 0; i < m->cells; i++) wide[i] = arrival_mul_dir_4(m, i);
    free_mem(m->arrivals);
    m->arrivals = wide;
    m->arrival_width = 4;
  }
  direct.h->rules->releaseFSO(direct.h->rules, 0);
  direct.h->rules = fso_from_mul_dir_4(m);
  // The texts cover one match, two matches in one text, no compound at all and no words.
  for (const char* text : {"The big dog barks .", "big dog barks big dog barks", "dog barks", ""}) {
    tag_text_hntagger(generic.r, text, generic.h, generic.l, nullptr, nullptr);
    tag_text_hntagger(direct.r, text, direct.h, direct.l, nullptr, nullptr);
    EXPECT_EQ(words_of(direct.r), words_of(generic.r)) << text;
  }
  // The empty text came last in the loop, so no row of the text before it may be left.
  EXPECT_EQ(tags_of(direct.r).size(), 0u);
  // Equal output alone would also pass if both forms were wrong in the same way, so the tags are
  // checked against fixed values too.
  tag_text_hntagger(direct.r, "big dog barks", direct.h, direct.l, nullptr, nullptr);
  EXPECT_EQ(tags_of(direct.r), (std::vector<std::string>{"xJJ", "xNN", "xNN"}));
}

TEST(HnTagging, PipelineCases) {
  struct row {
    const char* name;
    const char* text;
    std::vector<std::string> tags;
    std::function<void(hntagger*, hntagger_lattice*)> setup;
  };
  // The pointer is cleared after the release so that the model's own teardown does not release the
  // automaton again, and the rule count goes to 0 with it.
  auto no_rules = [](hntagger* h, hntagger_lattice*) {
    h->rules->releaseFSO(h->rules, 0);
    h->rules = nullptr;
    h->nb_rules = 0;
  };
  const std::vector<row> rows = {
      {"rule count 0 keeps the first found tag", "dog barks", {"xNN", "xVB"}, no_rules},
      {"equal highest weights keep the earlier candidate", "barks", {"xVB"},
       [&](hntagger* h, hntagger_lattice* l) {
         // With no rule left to raise either reading of 'barks', xVB and xNN tie, and xVB comes
         // first in the dictionary's run.
         no_rules(h, l);
         h->candidate_weight = 7;
       }},
      {"a capitalized unknown word inside a sentence is unlisted-capitalized", "the Dog barks",
       {"xDT", "xUNC", "xVB"}, nullptr},
      {"with the ignore-capitals flag it is looked up in lower case", "the Dog barks", {"xDT", "xNN", "xVB"},
       [](hntagger*, hntagger_lattice* l) { set_ignore_capitals_tag_lattice_hntagger(l, 1); }},
      {"an all-capitals word is looked up in lower case", "the DOG barks", {"xDT", "xNN", "xVB"}, nullptr},
      {"a hyphenated unknown word takes the entry of its last part", "re-enter dog", {"xVB", "xNN"},
       [](hntagger* h, hntagger_lattice*) { add_enter(h); }},
      {"digits with a comma are a number", "3,5", {"xNUM"}, nullptr},
      {"a digit then a letter is an unlisted lower-case word", "3a", {"xUNL"}, nullptr},
      {"unknown lower-case and punctuation", "dogs ; the", {"xUNL", "xPUN", "xDT"}, nullptr},
      {"a URL token keeps the URL tag", "http://example.org/x dog", {"xURL", "xNN"}, nullptr},
  };
  for (const row& c : rows) {
    parts p = no_sentences();
    // Lexical rules are off so that a row shows lookup, special tags and selection without forced
    // tags.
    p.lexical = false;
    // A fresh model for each row, because a setup function changes the model or the lattice for
    // good. It has to run before the tagging call, as a model is read-only while it tags.
    tagger t(tagging_model(p));
    if (c.setup) c.setup(t.h, t.l);
    EXPECT_EQ(t.tags(c.text), c.tags) << c.name;
  }
  // The URL's candidate carries the forcing weight; an empty text has no
  // word and the lattice text "/".
  tagger t(tagging_model(no_sentences()));
  t.tags("http://example.org/x");
  EXPECT_EQ((uint32_t)get_int_array_2d(t.l->table->weights, 0, 0), 50000u);
  EXPECT_EQ(tag_text_hntagger(t.r, "", t.h, t.l, nullptr, nullptr), 0u);
  EXPECT_STREQ(t.l->table->text->buf, "/");
  // Index 0 is already past the end here; the getter answers null and not the word of the URL text
  // tagged before.
  EXPECT_EQ(get_word_hntagger_results(t.r, 0), nullptr);
}

TEST(HnTagging, SuffixModeLookups) {
  // Reversed suffixes: 'ness' (xNN), 'ing' (xVB), 'Ville' (xDT, guess flag
  // set) and 'ville' (xJJ).
  hntagger_dic* d = new_hntagger_dic();
  d->alph = alphabet();
  // Copied as one block, so the order of this list must be the order of the dictionary's
  // special-tag slots.
  const uint32_t specials[HN_SPECIAL_COUNT] = {UNL, UNC, PUN, NUM, FIL, URL, DAT, TIM, NL};
  memcpy(d->special, specials, sizeof specials);
  d->highest_tag = HIGHEST_TAG;
  d->suffix_mode = 1;
  // The suffixes are spelled backwards because the match runs from the end of the word. The values
  // are again entry plus one, so 'elliV' with 3 is entry 2 and 'elliv' with 4 is entry 3.
  fsobject* t = fpat_test::trie({"ssen", "gni", "elliV", "elliv"}, {1, 2, 3, 4});
  d->fso = fso_from_at_dir_13(at_l13_to_at_dir_13((at_l13*)t->inner, nullptr, 0));
  t->releaseFSO(t, 0);
  constexpr uint32_t E = 100000001;
  d->nb_entries = 4;
  // Each entry's run is one tag and an end mark, two places long, so the runs start at 0, 2, 4 and
  // 6 in lists of eight.
  d->entry_starts = u32s({0, 2, 4, 6});
  d->list_length = 8;
  d->tags = u32s({NN, E, VB, E, DT, E, JJ, E});
  d->cut_counts = u32s({0, 0, 0, 0, 0, 0, 0, 0});
  d->suffix_offsets = u32s({0, 0, 0, 0, 0, 0, 0, 0});
  d->suffix_size = 1;
  d->suffix_text = (char*)alloc_zeroed_mem(2);
  d->guess_flags = (uint8_t*)alloc_zeroed_mem(4);
  d->guess_flags[2] = 1;
  d->case_flag = 1;
  d->case_semantic = case_semantics();

  struct row {
    const char* word;
    uint32_t first_word;
    uint32_t entry;  // 100000000: none
  };
  // In 'Abbeville' the first match is 'ville', entry 3. The retry with a capital finds 'Ville',
  // entry 2, and as that entry's flag is set its answer replaces the first. 'Kindness' first
  // matches 'ness', entry 0, and has no capitalized suffix to replace it.
  const row rows[] = {
      {"ness", 0, 0},           // full match
      {"goodness", 0, 0},       // partial of four bytes
      {"walking", 0, QB_ABSENT},  // partial of three bytes: too short
      {"Abbeville", 0, 2},      // partial 'ville', retried as 'Ville': flagged
      {"Kindness", 0, 0},       // retried 'Ness' finds nothing: the first match stays
  };
  int_array* out = new_int_array(8);
  d_string_holder L, F;
  for (const row& c : rows) {
    tolower_all_brute_case_semantic_ext(L.s, c.word, d->case_semantic, F.s);
    // F was only lent to the call above and is filled now. It should hold the word with just its
    // first character lower-cased; the lower-cased word serves, because no word in the rows has a
    // capital after its first letter.
    set_d_string(F.s, L.s->buf);
    // 7 is no row's expected entry, so a lookup that left the entry unwritten would show.
    uint32_t entry = 7;
    uint32_t n = lookup_word_hntagger_dic(out, &entry, c.word, c.first_word, L.s->buf, F.s->buf, 0, 0, d);
    EXPECT_EQ(entry, c.entry) << c.word;
    // Each entry has a single tag; the end mark is written to the list but not counted.
    EXPECT_EQ(n, c.entry == QB_ABSENT ? 0u : 1u) << c.word;
  }
  // A word automaton of another form gives no tags.
  hntagger_dic* plain = dictionary();
  uint32_t entry = 0;
  EXPECT_EQ(lookup_word_hntagger_dic(out, &entry, "dog", 0, "dog", "dog", 0, 0, plain), 0u);
  EXPECT_EQ(entry, QB_ABSENT);
  free_hntagger_dic(plain, 0);
  free_array(out);
  free_hntagger_dic(d, 0);
}

TEST(HnTagging, SentenceModeNumbersSentencesAndShiftsSpans) {
  tagger t(tagging_model(no_sentences()));
  sentence_tkzo* st = build_from_config_str_sentence_tkzo(".", nullptr);
  ASSERT_NE(st, nullptr);
  // The period stays with its sentence and becomes a word, which is why the last 'barks' is looked
  // for at n - 2 below.
  st->include_boundary = 1;
  const char* text = "the dog barks. big dog barks.";
  uint32_t n = tag_text_hntagger(t.r, text, t.h, t.l, nullptr, st);
  // Guards the reads from the end of the results further down.
  ASSERT_GT(n, 4u);
  std::vector<uint32_t> sentences;
  for (uint32_t i = 0; i < n; i++) {
    uint32_t s = get_start_hntagger_results(t.r, i), e = get_end_hntagger_results(t.r, i);
    // Spans count from the start of the whole text: 'big' opens the second sentence but starts at
    // 15. The end is inclusive, hence the + 1 in the length.
    EXPECT_EQ(std::string(text + s, e - s + 1), get_word_hntagger_results(t.r, i)) << i;
    sentences.push_back(get_sentence_hntagger_results(t.r, i));
  }
  EXPECT_EQ(sentences.front(), 0u);
  EXPECT_EQ(sentences.back(), 1u);
  EXPECT_STREQ(get_word_hntagger_results(t.r, n - 2), "barks");
  EXPECT_STREQ(get_tag_hntagger_results(t.r, n - 2), "xNN");  // the compound rule, inside the second sentence
  EXPECT_STREQ(t.r->text->buf, text);
  // The same again: the lattice's sentence state is reused.
  EXPECT_EQ(tag_text_hntagger(t.r, text, t.h, t.l, nullptr, st), n);
  free_sentence_tkzo(st, 0);
}

TEST(HnTagging, Utf8TextGivesSpansAndWordsInTheCallersText) {
  tagger t(tagging_model(no_sentences()));
  // 'ï' (U+00EF) stays one letter; 'Ω' (U+03A9) becomes a space.
  const char* text = "the na\xC3\xAFve \xCE\xA9x dog";
  ASSERT_EQ(tag_utf8_text_hntagger(t.r, text, t.h, t.l, nullptr), 4u);
  // In the converted text 'ï' and the space that stands for 'Ω' take one byte each, so 'dog' lies
  // at 13-15 there. Both characters take two bytes in the caller's text, which moves it to 15-17.
  // The canonical form is not mapped back and keeps 'ï' as the single byte EF.
  std::vector<word> expected = {{"the", "xDT", "the", 0, 2},
                                {"na\xC3\xAFve", "xUNL", "na\xEFve", 4, 9},
                                {"x", "xUNL", "x", 13, 13},
                                {"dog", "xNN", "dog", 15, 17}};
  EXPECT_EQ(words_of(t.r), expected);
  EXPECT_EQ(t.l->table->converted, 1u);
  EXPECT_STREQ(t.r->text->buf, text);
}

TEST(HnTagging, NoAllocationOnceWarmAndThreadsShareOneModel) {
  hntagger* h = tagging_model(no_sentences());
  const std::vector<std::string> texts = {"The big dog barks .", "the Dog barks", "3,5 dogs ; http://a.b/c", "",
                                          "big dog barks big dog barks ."};
  hntagger_results* r = new_hntagger_results(h);
  hntagger_lattice* l = new_tag_lattice_hntagger();
  std::vector<std::vector<word>> sequential;
  // This pass does two jobs: it records the expected rows for the threads and grows the lattice
  // and results to the size the texts need, so that the counted pass starts warm.
  for (const std::string& s : texts) {
    tag_text_hntagger(r, s.c_str(), h, l, nullptr, nullptr);
    sequential.push_back(words_of(r));
  }
  {
    // Counting covers only this block. The loop reads strings that already exist and the check
    // comes before the scope ends, so the test itself adds no allocation.
    counting_hooks_scope hooks;
    for (int k = 0; k < 100; k++) tag_text_hntagger(r, texts[k % texts.size()].c_str(), h, l, nullptr, nullptr);
    EXPECT_EQ(counting_hooks::allocs, 0u);
  }
  struct job {
    hntagger* h;
    const std::vector<std::string>* texts;
    const std::vector<std::vector<word>>* expected;
    int mismatches = 0;
  };
  job j{h, &texts, &sequential};
  // The thread function captures nothing: it can name the lock because it is static, and it gets
  // everything else through its argument.
  static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  run_threads(4, [](void* arg) -> void* {
    job* jb = (job*)arg;
    // The model is shared, but a results object and a lattice serve one call at a time, so each
    // thread makes its own pair.
    hntagger_results* rr = new_hntagger_results(jb->h);
    hntagger_lattice* ll = new_tag_lattice_hntagger();
    int bad = 0;
    for (int k = 0; k < 200; k++) {
      size_t i = k % jb->texts->size();
      tag_text_hntagger(rr, (*jb->texts)[i].c_str(), jb->h, ll, nullptr, nullptr);
      if (words_of(rr) != (*jb->expected)[i]) bad++;
    }
    free_hntagger_results(rr, 0);
    free_tag_lattice_hntagger(ll, 0);
    // Mismatches are counted in a local variable and added once at the end, so the lock is taken a
    // single time per thread and not inside the loop.
    pthread_mutex_lock(&lock);
    jb->mismatches += bad;
    pthread_mutex_unlock(&lock);
    return nullptr;
  }, &j);
  EXPECT_EQ(j.mismatches, 0);
  free_hntagger_results(r, 0);
  free_tag_lattice_hntagger(l, 0);
  free_hntagger(h, 0);
}

namespace {

// A failure-link dictionary over label sequences (symbol, tag or concept ids), direct-index form.
fpat* label_patterns(const std::vector<std::vector<uint32_t>>& patterns) {
  std::vector<std::string> words;
  for (const auto& p : patterns) {
    std::string w;
    // A label becomes one byte of the pattern, so ids must stay below 256; a larger one would be
    // cut to its low byte and match another label.
    for (uint32_t x : p) w.push_back((char)x);
    words.push_back(w);
  }
  fpat* d = fpat_test::hand_built(words);
  fpat_test::to_direct(d, false);
  return d;
}

// Patterns over the lattice text. The slashes belong to the pattern and tie a match to whole
// words: '/big/dog/' cannot match inside a longer word.
fpat* text_patterns(const std::vector<std::string>& patterns) {
  fpat* d = fpat_test::hand_built(patterns);
  fpat_test::to_direct(d, false);
  return d;
}

// These rely on the test alphabet numbering the four words one after the other in this order.
constexpr uint32_t BIG = THE + 1, DOG = THE + 2, BARKS = THE + 3;

// First and last word number of a span, both inclusive.
typedef std::vector<std::pair<uint32_t, uint32_t>> span_list;

span_list spans_of(hntagger_results* r) {
  span_list out;
  for (uint32_t k = 0; k < r->concept_count; k++) {
    uint32_t a = 0, b = 0;
    get_concept_span_hntagger_results(r, k, &a, &b);
    out.emplace_back(a, b);
  }
  return out;
}

}  // namespace

TEST(HnConcepts, SpansOverlapsAndTheSecondDictionary) {
  struct row {
    const char* name;
    const char* text;
    std::vector<std::vector<uint32_t>> main;
    std::vector<std::string> second;
    span_list spans;
    bool lexical = false;  // keep the lexical rules (they force big/dog and span them as xNP)
  };
  // In the first row the words are numbered a 0, a 1, the 2, big 3, dog 4, barks 5, dog 6. The
  // second dictionary's 3-6 has four words against three, yet 2-4 wins because it starts further
  // left. In the next row both spans start at 2, and only then does length decide, for 2-6.
  const std::vector<row> rows = {
      {"2-4 and 3-6 keep 2-4", "a a the big dog barks dog", {{THE, BIG, DOG}}, {"/big/dog/barks/dog/"}, {{2, 4}}},
      {"2-4 and 2-6 keep 2-6", "a a the big dog barks dog", {{THE, BIG, DOG}}, {"/the/big/dog/barks/dog/"},
       {{2, 6}}},
      {"found by both dictionaries, kept once", "a a the big dog barks dog", {{THE, BIG, DOG}}, {"/the/big/dog/"},
       {{2, 4}}},
      {"a concept at the first word starts at 0", "the big dog barks", {{THE, BIG, DOG}}, {}, {{0, 2}}},
      {"tags and symbols mix; failure links find a later start", "the the big dog", {{THE, JJ, NN}}, {},
       {{1, 3}}},
      {"a lexical concept is one label over its words", "a the big dog barks", {{THE, NP, BARKS}}, {}, {{1, 4}}, true},
      {"disjoint spans all stay", "big dog a big dog", {{JJ, DOG}}, {}, {{0, 1}, {3, 4}}},
  };
  for (const row& c : rows) {
    parts p = no_sentences();
    tagger t(tagging_model(p));
    // Otherwise 'big dog' would be forced and joined into one xNP label, and patterns that name
    // the two words or their tags are meant to be tested here. The cleared pointer keeps the
    // teardown from freeing the rules twice.
    if (!c.lexical) {
      free_hntagger_lexical(t.h->lexical, 0);
      t.h->lexical = nullptr;
    }
    // The fixture's own concept rules are replaced as a whole, so only the row's patterns can
    // produce spans.
    free_hntagger_concept(t.h->concepts, 0);
    t.h->concepts = new_hntagger_concept();
    t.h->concepts->main = label_patterns(c.main);
    if (!c.second.empty()) t.h->concepts->second = text_patterns(c.second);
    EXPECT_EQ(find_concepts_hntagger(t.r, c.text, t.h, t.l, nullptr), (uint32_t)c.spans.size()) << c.name;
    EXPECT_EQ(spans_of(t.r), c.spans) << c.name;
    // Byte offsets follow the words.
    for (uint32_t k = 0; k < t.r->concept_count; k++) {
      // A concept's byte span runs from the start of its first word to the inclusive end of its
      // last.
      uint32_t s = 0, e = 0;
      get_concept_offsets_hntagger_results(t.r, k, &s, &e);
      EXPECT_EQ(s, get_start_hntagger_results(t.r, c.spans[k].first)) << c.name;
      EXPECT_EQ(e, get_end_hntagger_results(t.r, c.spans[k].second)) << c.name;
    }
  }
}

TEST(HnConcepts, WithoutConceptRulesOrWordsTheAnswerIsZero) {
  parts p = no_sentences();
  p.concepts = false;
  tagger t(tagging_model(p));
  EXPECT_EQ(find_concepts_hntagger(t.r, "The big dog barks .", t.h, t.l, nullptr), 0u);
  // The answer 0 concerns the spans only: the words and tags are there, with 'barks' raised to xNN
  // as in a plain tagging call.
  EXPECT_EQ(t.r->word_count, 5u);
  EXPECT_STREQ(get_tag_hntagger_results(t.r, 3), "xNN");
  tagger u(tagging_model(no_sentences()));
  EXPECT_EQ(find_concepts_hntagger(u.r, "", u.h, u.l, nullptr), 0u);
  EXPECT_EQ(u.r->concept_count, 0u);
  // The UTF-8 form finds the same spans, in the caller's bytes.
  free_hntagger_concept(u.h->concepts, 0);
  u.h->concepts = new_hntagger_concept();
  u.h->concepts->main = label_patterns({{JJ, NN}});
  // 'Ω' takes bytes 0 and 1, so 'big dog' is 3-9 here but 2-8 in the converted text. Offsets that
  // were not mapped back would cut out the wrong bytes.
  const char* text = "\xCE\xA9 big dog";
  ASSERT_EQ(find_concepts_utf8_hntagger(u.r, text, u.h, u.l, nullptr), 1u);
  d_string_holder out;
  get_concept_text_hntagger_results(out.s, 0, u.r);
  EXPECT_EQ(out.text(), "big dog");
}

TEST(HnTagging, StoredFormsTagAsTheMembersTheyKeepAllow) {
  struct row {
    int32_t date;
    std::vector<std::string> tags;
    std::vector<std::string> canonicals;
  };
  const std::vector<std::string> compound = {"xDT", "xJJ", "xNN", "xNN", "xPUN"};
  const std::vector<row> rows = {
      {0, compound, {"the", "big", "dog", "barks", "."}},
      {20080101, compound, {"the", "big", "dog", "barks", "."}},  // no sentence tokenizer written
      {20041226, compound, {"the", "big", "dog", "barks", "."}},  // five special tags lost
      // No case semantics: a canonical form keeps the word's capitals.
      {20030714, compound, {"The", "big", "dog", "barks", "."}},
      {20030701, compound, {"The", "big", "dog", "barks", "."}},
      // Lexical rules without their entry maps: the pattern's entry names no rule.
      {20030601, {"xDT", "xJJ", "xNN", "xVB", "xPUN"}, {"The", "big", "dog", "bark", "."}},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(c.date);
    capture_errors errors;
    hntagger* h = tagging_model();
    // The date is in force for the write alone and set back at once, so neither the read below nor
    // a later test runs under it.
    set_compatibility_date(c.date);
    FILE* f = tmpfile();
    write_hntagger(f, h);
    set_compatibility_date(0);
    rewind(f);
    hntagger* back = read_hntagger(f);
    release_file_cookies(f);
    fclose(f);
    // The written model is freed before the one read back is used, so what tags below comes from
    // the file.
    free_hntagger(h, 0);
    ASSERT_NE(back, nullptr);
    tagger t(back);
    tag_text_hntagger(t.r, "The big dog barks .", t.h, t.l, nullptr, nullptr);
    EXPECT_EQ(tags_of(t.r), c.tags);
    std::vector<std::string> canonicals;
    for (uint32_t i = 0; i < t.r->word_count; i++) canonicals.push_back(get_canonical_hntagger_results(t.r, i));
    EXPECT_EQ(canonicals, c.canonicals);
    // The span is found for every row, even where the lexical rules no longer force 'big' and
    // 'dog', so it does not depend on the compound.
    EXPECT_EQ(find_concepts_hntagger(t.r, "The big dog barks .", t.h, t.l, nullptr), 1u);
    EXPECT_EQ(spans_of(t.r), (span_list{{1, 2}}));
  }
}

TEST(HnTagging, WordListsPresetTagsAndSixteenBitLowerCasing) {
  tagger t(tagging_model(no_sentences()));
  // The automaton tokenizer takes the word list: 'big dog' becomes one token
  // carrying its list's tag text (":xJJ", no symbol of the model's alphabet:
  // the unlisted lower-case tag stands for it).
  EXPECT_EQ(set_words_hntagger(t.h, "big dog:3:xJJ\n"), 1u);
  tag_text_hntagger(t.r, "the big dog barks", t.h, t.l, nullptr, nullptr);
  ASSERT_EQ(t.r->word_count, 3u);
  EXPECT_STREQ(get_word_hntagger_results(t.r, 1), "big dog");
  EXPECT_EQ(get_token_token_list(t.r->tokens, 1)->tag_list_count, 1u);
  EXPECT_STREQ(get_tag_hntagger_results(t.r, 1), "xUNL");
  scratch_dir dir;
  // The empty first line does not keep the file from loading. Its entry joins 'barks the', which
  // leaves two words in the next text.
  EXPECT_EQ(load_words_hntagger(t.h, dir.write("words", "\nbarks the\n").c_str()), 1u);
  tag_text_hntagger(t.r, "dog barks the", t.h, t.l, nullptr, nullptr);
  EXPECT_EQ(t.r->word_count, 2u);
  {
    capture_errors errors;
    const std::string none = dir.path + "/none";
    EXPECT_EQ(load_words_hntagger(t.h, none.c_str()), 0u);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].second, none + ": cannot open file");
  }
  // Another tokenizer kind takes no word list.
  tagger other(model(no_sentences()));
  EXPECT_EQ(set_words_hntagger(other.h, "big dog\n"), 0u);
  EXPECT_EQ(load_words_hntagger(other.h, "x"), 0u);

  // UTF-8 words lower-cased through the tokenizer's 16-bit table: the lattice
  // text, the lookups and the canonical forms.
  parts p = no_sentences();
  p.cases = false;
  p.lexical = false;
  p.encoding = 85;
  tagger u(tagging_model(p));
  aut_tokenizer* a = (aut_tokenizer*)u.h->tokenizer->data;
  a->case_map = new_case_mapping();
  a->case_map->ref_count = 1;
  // The table is indexed by character code: 'A', 65, gives 97. Only the letters set here and the
  // one below are needed by the text.
  for (uint32_t c = 'A'; c <= 'Z'; c++) set_int_array(a->case_map->lower, c, (int32_t)(c + 32));
  set_int_array(a->case_map->lower, 0xC9, 0xE9);  // É -> é
  tag_text_hntagger(u.r, "the DOG \xC3\x89T\xC3\x89", u.h, u.l, nullptr, nullptr);
  // The bytes C3 89 are decoded to U+00C9, the table gives U+00E9, and that is written back as C3
  // A9.
  EXPECT_STREQ(u.l->table->text->buf, "/the/dog/\xC3\xA9t\xC3\xA9/");
  // 'DOG' is all capitals and is found through its lower-case form; the last word has no entry and
  // starts with a capital, so it is tagged as unlisted-capitalized.
  EXPECT_EQ(tags_of(u.r), (std::vector<std::string>{"xDT", "xNN", "xUNC"}));
  EXPECT_STREQ(get_canonical_hntagger_results(u.r, 1), "dog");
}

TEST(HnTagging, PresetTagsComeFirstThenTheDictionarysOwn) {
  tagger t(tagging_model(no_sentences()));
  hntagger_candidates* c = t.l->table;
  // Tokens laid by hand: 'dog' preset xVB and xJJ, 'barks' preset an unknown name.
  struct preset {
    const char* text;
    std::string names;
    uint32_t count;
  };
  // The names are separated by zero bytes, so the lengths are given explicitly: 'xVB' and 'xJJ'
  // with a zero after each make 8. Without the length the string would end at the first zero.
  const preset tokens[] = {{"dog", std::string("xVB\0xJJ\0", 8), 2}, {"barks", std::string("zz\0", 3), 1}};
  uint32_t at = 0;
  for (const preset& p : tokens) {
    tkzo_state* s = add_token_with_text_token_list(t.r->tokens, t.h->tokenizer, nullptr, p.text, at,
                                                   at + (uint32_t)strlen(p.text) - 1, 0, 0);
    ASSERT_NE(s, nullptr);
    s->token_type = 2;
    if (!s->second_text) s->second_text = new_d_string(16);
    set_bytes_d_string(s->second_text, p.names.data(), p.names.size());
    // The length has to cover the zeros between the names, and the count set next says how many
    // names there are.
    s->second_text->len = p.names.size();
    s->tag_list_count = p.count;
    // One byte is left between the tokens, as a space would be: 'dog' is 0-2 and 'barks' 4-8.
    at += (uint32_t)strlen(p.text) + 1;
  }
  // Morphology is called directly, because a full tagging call would first reset the results and
  // drop the tokens laid above.
  apply_morphology_hntagger(t.r, c, t.h, t.l);
  // Reads as many values of the row as the word has candidates; anything after them in the row may
  // be left from an earlier text.
  auto candidates = [&](uint32_t i) {
    std::vector<uint32_t> v;
    for (int32_t k = 0; k < get_int_array(c->count, i); k++) v.push_back((uint32_t)get_int_array_2d(c->tags, i, k));
    return v;
  };
  EXPECT_EQ(candidates(0), (std::vector<uint32_t>{VB, JJ, NN}));
  EXPECT_EQ((uint32_t)get_int_array(c->default_tag, 0), (uint32_t)VB);
  EXPECT_EQ((uint32_t)get_int_array(c->main_entry, 0), 2u);
  // The unknown name 'zz' is not dropped: xUNL stands in for it, keeps the first place and becomes
  // the default, and the dictionary's xVB and xNN follow.
  EXPECT_EQ(candidates(1), (std::vector<uint32_t>{UNL, VB, NN}));
  EXPECT_EQ((uint32_t)get_int_array(c->default_tag, 1), (uint32_t)UNL);
  EXPECT_EQ((uint32_t)get_int_array(c->initial_entry, 1), QB_ABSENT);
}

TEST(HnTagging, RulesAutomatonWithACycleStaysBounded) {
  // big, then any number of dog (as its word or its tag): the paths would
  // double at every 'dog'; none goes on past the longest rule.
  parts p = no_sentences();
  p.lexical = false;
  tagger t(tagging_model(p));
  at_l13* a = init_at_l13(3);
  for (int i = 0; i < 2; i++) add_state_atl13(a);
  // State 1 is reached by the tag of 'big' and loops on both labels of 'dog'. It carries rule 1,
  // so a match can end after 'big' and again after any 'dog'.
  add_trans_at_l13(a, 0, JJ, 1);
  add_trans_at_l13(a, 1, NN, 1);
  add_trans_at_l13(a, 1, DOG, 1);
  a->states[1].value = 1;
  t.h->rules->releaseFSO(t.h->rules, 0);
  t.h->rules = fso_from_at_l13(a);
  std::string text = "big";
  for (int i = 0; i < 60; i++) text += " dog";
  EXPECT_EQ(tag_text_hntagger(t.r, text.c_str(), t.h, t.l, nullptr, nullptr), 61u);
  EXPECT_STREQ(get_tag_hntagger_results(t.r, 1), "xNN");
  // A grammar item takes six values, so this limit leaves room for at most 16666 items, while
  // doubling at 60 words would lead to 2^60 paths.
  EXPECT_LT(t.l->lookup->size, 100000u);
}
