// The allocation-failure sweep (oom_sweep.h) over the loaders of finite-state
// objects, alphabets, tokenizers, CRF models and training data, and
// morphological analyzers.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "fso_samples.h"
#include "language_id_model.h"
#include "chlangid_model.h"
#include "oom_sweep.h"
#include "containers/alphabet/alph_o.h"
#include "encoding/cjk_maps/cjk_dtcinfo.h"
#include "encoding/cjk_maps/cjk_langmap_tab.h"
#include "containers/frozen_hash/ml_hash_string.h"
#include "containers/hash/hash_string.h"
#include "automata/alp4/alph_chain.h"
#include "automata/alp_dic_d143/alp_dic_d143.h"
#include "automata/alph_o_fs/alp_ascii.h"
#include "automata/alph_o_fs/alph_o_fs.h"
#include "automata/at_dir_13/at_dir_13.h"
#include "automata/at_l13/at_l13.h"
#include "automata/at_tab_l13/at_tab_l13.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fso_set/fso_set.h"
#include "automata/fso_view/fso_view.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "automata/tr_d143/tr_d143.h"
#include "automata/tr_l143/tr_l143.h"
#include "encoding/byte_string_table/byte_string_table.h"
#include "langid/language_id/language_id.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "base/dstrings/d_strings.h"
#include "memory/mem/mem.h"
#include "morphology/mdic/mdic.h"
#include "morphology/analyzers/mdic_o_test_util.h"
#include "at_l13_words.h"
#include "crf/crf/crf_test_util.h"
#include "base/array/ptr_array.h"
#include "tokenizers/byte/bytetkzo.h"
#include "tokenizers/charset/charset_tkize.h"
#include "tokenizers/dic_segmenter/dic_segmenter.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "scratch_dir.h"

using namespace oom;

namespace {

// The stream's cookies, through which objects written to one stream are shared, are released
// inside the callback while f is still open. An entry left behind would stay in the registry after
// its stream is gone, and that block would count as a leak in a sweep.
template <class Write>
std::string written_form(Write write) {
  return written_text([&](FILE* f) {
    write(f);
    release_file_cookies(f);
  });
}

// A loader of the file at path through load, its written form the file save makes.
template <class T>
loader file_loader(const std::string& path, const std::string& back, T* (*load)(const char*),
                   std::function<void(const char*, T*)> save, std::function<void(T*)> drop) {
  // Paths and function pointers are captured by value, since the loader is used after this call
  // has returned. A null from load passes through unchanged as the sign of a failed load.
  return {[path, load]() -> void* { return load(path.c_str()); },
          [back, save](void* p) {
            // The object is first saved to back and the file then read as text, so two loads are
            // compared by the bytes they save and not by their pointers. back must differ from
            // path, or the save would overwrite the input of the next load.
            save(back.c_str(), (T*)p);
            return file_text(back);
          },
          [drop](void* p) { drop((T*)p); }};
}

// Gives the release call the plain one-argument void form that the loaders take as their drop
// function.
void release_fso(fsobject* f) { release_or_destroy_fso(f); }

}  // namespace

// ---- finite-state objects and alphabets

TEST(OutOfMemory, FiniteStateObjectReaders) {
  // "a", "ab" and "abc" are prefixes of one another, so the automaton has final states that also
  // lead on to further letters. words is not freed by name at the end: fso is built over it and
  // the release of fso gives up both.
  at_l13* words = words_at_l13({"a", "ab", "abc", "zeta", "b"});
  fsobject* fso = fso_from_at_l13(words);
  // One alphabet for each of the two tapes. The text below splits at blanks into the pairs (x,1),
  // (y,2) and (z,1), and each symbol in it is found in the alphabet of its position.
  alph_o* bands[2] = {string_alphabet({"x", "y", "z"}), string_alphabet({"1", "2"})};
  fsobject* view = new_tuple_view_fso(nullptr, "x 1 y 2 z 1", ' ', ' ', 2, bands);
  ASSERT_NE(view, nullptr);

  scratch_dir dir;
  std::string container = dir.file("container"), bare = dir.file("bare"), back = dir.file("back");
  // load_fsobject is given two layouts of the same automaton: the container that save_fso makes,
  // and below it a bare file with just a type header followed by the automaton's own body.
  save_fso(container.c_str(), fso);
  ASSERT_TRUE(write_file_text(bare, written_form([&](FILE* f) {
                                write_header_stream(f, 106, FSO_AT_L13);
                                write_at_l13(f, words);
                              })));
  // Both layouts are written back with save_fso, so the bare file is also compared in container
  // form. The comparison is thus between loads of one path, not with the input file.
  for (const std::string& path : {container, bare})
    sweep("load_fsobject",
          file_loader<fsobject>(path, back, load_fsobject, [](const char* p, fsobject* x) { save_fso(p, x); },
                                release_fso));
  // One stored automaton and one computed view go through the same generic reader, which must pick
  // the right part reader from the stream itself.
  for (fsobject* x : {fso, view})
    sweep("read_internal_fsobject",
          stream_loader<fsobject>(written_form([&](FILE* f) { FSO_write(x, f); }), read_internal_fsobject,
                                  [](FILE* f, fsobject* y) { FSO_write(y, f); }, release_fso));
  // The same automaton without any FSO wrapper, so a failure inside the part reader shows up apart
  // from one in the generic reader above.
  sweep("read_at_l13", stream_loader<at_l13>(written_form([&](FILE* f) { write_at_l13(f, words); }), read_at_l13,
                                             write_at_l13, free_at_l13));
  fso_props* props = new_props_fso(3);
  // A non-zero entry tells a table that was really read from one that was merely allocated and
  // zeroed.
  props->epsilon[2] = 5;
  sweep("read_props_fso", stream_loader<fso_props>(written_form([&](FILE* f) { write_props_fso(f, props); }),
                                                   read_props_fso, write_props_fso, free_props_fso));
  free_props_fso(props);
  // The count 3 in the set must match the length of values. Both live on the stack and fso is
  // borrowed, so this set is not handed to free_fso_set; that is for the sets the reader
  // allocates.
  uint32_t values[] = {3, 1, 4};
  fso_set set = {0, 0, 9, 3, values, fso};
  sweep("read_fso_set", stream_loader<fso_set>(written_form([&](FILE* f) { write_fso_set(f, &set); }), read_fso_set,
                                               write_fso_set, [](fso_set* s) { free_fso_set(s, 0); }));
  // view is a generic object whose inner pointer holds the tuple view, so the cast gives the part
  // that write_tuple_view takes without the wrapper around it.
  sweep("read_tuple_view",
        stream_loader<tuple_view_fso>(written_form([&](FILE* f) { write_tuple_view(f, (tuple_view_fso*)view->inner); }),
                                      read_tuple_view, write_tuple_view, free_tuple_view));

  alph_o* letters = new_alph_o_ascii('0');
  // Two alphabets times two readers make four sweeps. Both readers are given the same bytes,
  // written by write_alph_o.
  for (alph_o* a : {bands[0], letters})
    for (auto read : {read_alph_o_fs, read_alph_o_compress})
      sweep("read_alph_o_fs", stream_loader<alph_o>(written_form([&](FILE* f) { write_alph_o(f, a); }), read,
                                                    [](FILE* f, alph_o* x) { write_alph_o(f, x); },
                                                    [](alph_o* x) { release_alph_o(x, 0); }));
  // A chain whose members share one alphabet: a member read but not stored goes back.
  alph_chain* chain = new_alph_chain();
  append_alph_chain(chain, letters);
  append_alph_chain(chain, letters);
  // The chain is turned into an ordinary alphabet, which lets the generic writer and reader handle
  // it. From here on it is released through chained and not as a chain.
  alph_o* chained = init_alph_chain(chain);
  sweep("read_alph_o_fs (chain)",
        stream_loader<alph_o>(written_form([&](FILE* f) { write_alph_o(f, chained); }), read_alph_o_fs,
                              [](FILE* f, alph_o* x) { write_alph_o(f, x); },
                              [](alph_o* x) { release_alph_o(x, 0); }));
  // The chain is given up before the test's own reference to letters, which it holds twice. That
  // last reference is released separately on the next line.
  release_alph_o(chained, 0);
  release_alph_o(letters, 0);
  // The view is built over the two band alphabets, so it is destroyed while they still exist; the
  // test's own references to them are dropped after it.
  view->destroy(view);
  for (alph_o* a : bands) release_alph_o(a, 0);
  FSO_release(fso);
}

// ---- word-list dictionaries, transducers and the dictionary alphabet

TEST(OutOfMemory, DictionaryAndTransducerReaders) {
  // The last word is five bytes, C3 A9 74 C3 A9, which brings in letters above 0x7F. The literal
  // is unambiguous because the t after \xa9 is not a hexadecimal digit and so ends the escape.
  at_l13* words = words_at_l13({"a", "ab", "abc", "zeta", "b", "\xc3\xa9t\xc3\xa9"});
  // The two calls differ just in the last argument, which gives two layouts of the same word list
  // for one reader to handle. Both leave words usable for the conversions that follow.
  at_dir_13* narrow = at_l13_to_at_dir_13(words, nullptr, 0);
  at_dir_13* wide = at_l13_to_at_dir_13(words, nullptr, 1);
  at_tab_l13* table = at_l13_to_at_tab_l13(words);
  tr_l143* numbering = init_tr_l143(16);
  // The numbering transducer is made empty and then filled from words. A result other than 1 stops
  // the test here, before the direct form is derived from an unfilled transducer.
  ASSERT_EQ(at_l13_to_tr_l143(numbering, words), 1u);
  tr_d143* direct = tr_l143_to_tr_d143(numbering, nullptr, 0);
  ASSERT_TRUE(narrow && wide && table && direct);
  for (at_dir_13* d : {narrow, wide})
    sweep("read_at_dir_13", stream_loader<at_dir_13>(written_form([&](FILE* f) { write_at_dir_13(f, d); }),
                                                     read_at_dir_13, write_at_dir_13,
                                                     [](at_dir_13* x) { release_at_dir_13(x, 0); }));
  sweep("read_at_tab_l13", stream_loader<at_tab_l13>(written_form([&](FILE* f) { write_at_tab_l13(f, table); }),
                                                     read_at_tab_l13, write_at_tab_l13,
                                                     [](at_tab_l13* x) { release_at_tab_l13(x, 0); }));
  sweep("read_tr_l143", stream_loader<tr_l143>(written_form([&](FILE* f) { write_tr_l143(f, numbering); }),
                                               read_tr_l143, write_tr_l143,
                                               [](tr_l143* x) { release_tr_l143(x, 0); }));
  sweep("read_tr_d143", stream_loader<tr_d143>(written_form([&](FILE* f) { write_tr_d143(f, direct); }),
                                               read_tr_d143, write_tr_d143,
                                               [](tr_d143* x) { release_tr_d143(x, 0); }));

  // The same objects as FSO streams, and a dictionary alphabet alone and over a fixed part.
  fsobject* fsos[] = {fso_from_at_dir_13(narrow), fso_from_at_tab_l13(table), fso_from_tr_l143(numbering),
                      fso_from_tr_d143(direct)};
  // Of the four objects wrapped above, the table is also stored as a bare file, a type header
  // followed by its body, to take load_fsobject through a second type in that layout.
  scratch_dir dir;
  std::string bare = dir.file("bare"), back = dir.file("back");
  ASSERT_TRUE(write_file_text(bare, written_form([&](FILE* f) {
                                write_header_stream(f, 106, FSO_AT_TAB_L13);
                                write_at_tab_l13(f, table);
                              })));
  sweep("load_fsobject",
        file_loader<fsobject>(bare, back, load_fsobject, [](const char* p, fsobject* x) { save_fso(p, x); },
                              release_fso));
  // The wrappers now stand for narrow, table, numbering and direct, so these four are released
  // through fsos at the end and not by their own release functions.
  for (fsobject* x : fsos)
    sweep("read_internal_fsobject",
          stream_loader<fsobject>(written_form([&](FILE* f) { FSO_write(x, f); }), read_internal_fsobject,
                                  [](FILE* f, fsobject* y) { FSO_write(y, f); }, release_fso));
  alp_dic_d143* plain = new_alp_dic_d143(4);
  // "gre" is added after "green" and is a prefix of it, so the alphabet must tell a whole symbol
  // from the start of a longer one.
  for (const char* w : {"red", "green", "gre"}) in_add_alp_dic_d143(nullptr, w, plain);
  alp_dic_d143* over_fixed = new_alp_dic_d143(1);
  // The fixed part goes to the alphabet, which takes a reference to its transducer.
  over_fixed->fixed_fso = fsos[3];
  // The same transducer is now reachable in two ways, through the wrapper in fixed_fso and
  // directly through fixed_tr.
  over_fixed->fixed_tr = direct;
  // Each of those two uses is given up on its own, so without this increment direct would be
  // released once more than it is held.
  direct->refcount++;
  // over_fixed now owns the wrapper. Clearing the slot keeps the closing loop from releasing it a
  // second time, and that loop then relies on the release call accepting null.
  fsos[3] = nullptr;
  // Added once the fixed part is attached, so the alphabet holds both a fixed part and a symbol of
  // its own.
  in_add_alp_dic_d143(nullptr, "blue", over_fixed);
  for (alp_dic_d143* d : {plain, over_fixed})
    for (auto read : {read_alp_dic_d143, read_alp_dic_d143_compress})
      sweep("read_alp_dic_d143",
            stream_loader<alp_dic_d143>(written_form([&](FILE* f) { write_alp_dic_d143(f, d); }), read,
                                        write_alp_dic_d143, [](alp_dic_d143* x) { rm_alp_dic_d143(x, 0); }));
  // This also gives up the wrapper and the extra reference to direct that were handed over above.
  rm_alp_dic_d143(over_fixed, 0);
  rm_alp_dic_d143(plain, 0);
  for (fsobject* x : fsos) release_fso(x);
  // wide was not wrapped in an FSO and words was just read by the conversions, so the test still
  // owns both and frees them itself.
  release_at_dir_13(wide, 0);
  free_at_l13(words);
}

// ---- tokenizers

TEST(OutOfMemory, TokenizerReaders) {
  scratch_dir dir;
  std::string sequences = dir.file("sequences"), path = dir.file("tokenizer"), back = dir.file("back");
  // Each line holds the bytes of one sequence in hexadecimal, then a comma and a number: a blank,
  // the three UTF-8 bytes of U+4E00, and a hyphen. One-byte and multi-byte sequences are thus both
  // loaded.
  ASSERT_TRUE(write_file_text(sequences, "20,0\nE4 B8 80,1\n2D,1\n"));
  // Zeroed memory leaves the fields not set here null or 0. set_data_tokenizer_o below hands h to
  // the tokenizer, so it has no free of its own in this test.
  dic_segmenter* h = (dic_segmenter*)alloc_zeroed_mem(sizeof(dic_segmenter));
  h->classes = new_ml_hash_string();
  // The blank gets the value 3 and the other two keys get 1, so the stored classes hold more than
  // one value.
  for (const char* key : {"-", " ", "a"}) add_ml_hash_string(h->classes, key, key[0] == ' ' ? 3 : 1, 1);
  tokenizer_o* segmenter = new_dic_segmenter_tokenizer_o();
  set_data_tokenizer_o(segmenter, h);
  // Four kinds of tokenizer, each with different private data, go through the one generic save and
  // load pair. The sequences file is read here, once, and not during the sweeps.
  tokenizer_o* kinds[] = {new_charset_from_str_tokenizer_o("[A-Za-z0-9]"),
                          new_charset_tkize_tokenizer_o(init_from_file_charset_utf8_tkize(sequences.c_str())),
                          new_byte_tokenizer_o(), segmenter};
  for (tokenizer_o* t : kinds) {
    // Every turn overwrites the same path, so the sweep must finish before the next tokenizer is
    // saved.
    ASSERT_EQ(save_tokenizer_o(path.c_str(), t), 1);
    sweep("load_tokenizer_o",
          file_loader<tokenizer_o>(path, back, load_tokenizer_o,
                                   [](const char* p, tokenizer_o* x) { save_tokenizer_o(p, x); },
                                   [](tokenizer_o* x) { free_tokenizer_o(x, 0); }));
    free_tokenizer_o(t, 0);
  }
}

// ---- CRF models and training data

namespace {

// What a training data file reads into: the extractor's dictionaries and the sequences.
struct crf_data {
  // Both members are owned by the struct. Either may be null when a read was cut short, which is
  // the state free_crf_data has to cope with.
  crf_feature_extractor* x;
  crf_list* sequences;
};

// Used both for a complete result and for one abandoned halfway. The sequences are freed one by
// one before the list that holds them, and the struct goes last because its members are read until
// then.
void free_crf_data(crf_data* d) {
  // sequences is tested before its count is read, as the list itself may be the allocation that
  // failed.
  for (uint32_t i = 0; d->sequences && i < d->sequences->count; i++)
    free_crf_sequence((crf_sequence*)get_item_crf_list(d->sequences, i));
  free_crf_list(d->sequences);
  free_crf_feature_extractor(d->x);
  free_mem(d);
}

// The labels and attribute ids of every item of every sequence.
std::string describe_crf_data(const crf_data* d) {
  // The counts come first, so a lost label or attribute shows even if no item uses it. A sequence
  // of two items, label 0 with attributes 4 and 7 and label 1 with attribute 2, then adds "0(4 7
  // )1(2 );".
  std::string out = std::to_string(d->x->label_count) + "/" + std::to_string(d->x->attribute_count) + ":";
  for (uint32_t i = 0; i < d->sequences->count; i++) {
    const crf_sequence* s = (const crf_sequence*)get_item_crf_list(d->sequences, i);
    for (uint32_t t = 0; t < s->item_count; t++) {
      out += std::to_string(s->items[t].label) + "(";
      for (uint32_t a = 0; a < s->items[t].attribute_count; a++)
        out += std::to_string(s->items[t].attributes[a].id) + " ";
      out += ")";
    }
    // Marks the end of a sequence, so the same items divided differently between sequences give a
    // different text.
    out += ";";
  }
  return out;
}

// Reads the data file at path with the templates into a new crf_data; null when
// no memory or when fewer than all its sequences were read.
crf_data* read_crf_data(const std::string& path, uint32_t expected, const crf_list* templates) {
  // Zeroing matters: free_crf_data may run before either member is set and must then find null in
  // it.
  crf_data* d = (crf_data*)alloc_zeroed_mem(sizeof(crf_data));
  if (!d) return nullptr;
  d->x = new_crf_feature_extractor(CRF_TAGGING);
  d->sequences = new_crf_list();
  // Both allocations are attempted before the test, so one may exist without the other; the common
  // exit frees whichever was made.
  bool ok = d->x && d->sequences;
  if (ok) {
    d->x->attributes = new_hash_string(101, 0);
    d->x->features = new_hash_string(101, 0);
    d->x->feature_records = new_ptr_array(16);
    // The chain stops at the first missing part, so the templates are parsed only when both
    // dictionaries and the record array exist. The result must be 2, the number of templates the
    // caller supplies; fewer means that parsing was cut short.
    ok = d->x->attributes && d->x->features && d->x->feature_records &&
         parse_crf_templates(d->x, nullptr, templates) == 2;
  }
  // The file is opened only if the set-up succeeded, so a null f stands for a failed set-up as
  // well as a failed open.
  FILE* f = ok ? fopen(path.c_str(), "rb") : nullptr;
  // Overwriting ok loses nothing, because f is null whenever ok was false. Comparing the count
  // with expected turns a partial read into a failure, which would otherwise pass for a smaller
  // data set.
  ok = f && read_crf_data_file(d->x, f, d->sequences, CRF_TRAINING) == expected;
  // Closed before the outcome is examined, so both exits leave no open file behind.
  if (f) fclose(f);
  if (!ok) {
    free_crf_data(d);
    return nullptr;
  }
  return d;
}

}  // namespace

TEST(OutOfMemory, CrfModelAndDataReaders) {
  scratch_dir dir;
  std::string path = dir.file("model"), back = dir.file("back"), data = dir.file("data");
  // Each feature names an attribute, a label by its index and a weight: "U00=cat" with 1 speaks
  // for I, since the labels are numbered B 0, I 1, O 2.
  crf_model* m = crf_test::make_model({"B", "I", "O"},
                                      {{"U00=The", 0, 1.5}, {"U00=cat", 1, 0.5}, {"U01=The/cat", 1, 2.0}},
                                      {0, 1, 0.5, 0, 0.2, 0, 1, 0, 0.1, 0.3, 0, 0.4, 1, 0, 0.5, 0});
  crf_workspace* ws = new_crf_workspace(m);
  // The first template takes the current row and the second joins the previous row with it. At
  // "cat" after "The" they give "U00=cat" and "U01=The/cat", which are the attributes named in the
  // model above.
  crf_test::use_templates(m, ws, {{{0, 0}}, {{-1, 0}, {0, 0}}});
  free_crf_workspace(ws);
  // The sweep works from the file alone, so the model can be freed as soon as it is saved.
  ASSERT_EQ(save_crf_model(m, path.c_str()), 1);
  free_crf_model(m);
  // The save function takes the model first and the path second, hence the lambda that swaps them
  // for file_loader.
  sweep("load_crf_model", file_loader<crf_model>(path, back, load_crf_model,
                                                 [](const char* p, crf_model* x) { save_crf_model(x, p); },
                                                 free_crf_model));

  // Blank lines separate the sequences, which gives three with two, two and one items. That is the
  // 3 expected by read_crf_data below, and the last column holds the label.
  ASSERT_TRUE(write_file_text(data, "The DT B\ncat NN I\n\nsat VBD O\ndown RP O\n\nand CC O\n"));
  // Built once outside the sweep and borrowed by each read, so its allocations are not among those
  // refused. It has to outlive the sweep and is freed after it.
  crf_list* templates = crf_test::make_templates({{{0, 0}}, {{-1, 0}, {0, 0}}});
  sweep("read_crf_data_file", {[data, templates]() -> void* { return read_crf_data(data, 3, templates); },
                               [](void* d) { return describe_crf_data((crf_data*)d); },
                               [](void* d) { free_crf_data((crf_data*)d); }});
  free_crf_template_list(templates);
}

// ---- morphological analyzers

TEST(OutOfMemory, AnalyzerReaders) {
  using namespace mdic_test;
  // The four bodies are composed directly as bytes, one for each kind of analyzer the helpers can
  // make, and reach the single reader as a stream. The writer serves just to compare what was
  // loaded.
  for (const body& b :
       {seg_body(undo_seg_spec(0)), affix_body({{{{"stem", 1}}, {{"pre", 1}}, {{"s", 1}}, {"S:N,S:V"}}}),
        compound_body({{{{"abc", 1}}, {"lemmaA/N/0"}}, {{{"xy", 1}}, {"/E/0"}}}, {{0, 1}}),
        lexicon_body({{"cat", 1}, {"cats", 2}}, {{{"cat", "N"}}, {{"cat", "N+PL"}}})})
    sweep("read_analyzer_mdic",
          stream_loader<mdic_analyzer>(std::string(b.bytes.begin(), b.bytes.end()), read_analyzer_mdic,
                                       [](FILE* f, mdic_analyzer* a) { write_analyzer_mdic(a, f); },
                                       free_analyzer_mdic));
}

// ---- morphology dictionaries

TEST(OutOfMemory, MorphologyDictionaryReaders) {
  // The number given with a word selects its line in the code table below, counted from 1:
  // "running" uses the first line and "went" the second.
  at_l13* a = init_at_l13(16);
  add_word_at_l13(a, "running", 1);
  add_word_at_l13(a, "went", 2);
  // The first line announces two codes. A code such as 4go:V cuts four letters and appends the
  // rest, so "went" gives "go" with V, while 4:V turns "running" into "run". The second code has
  // three alternatives, one of them a whole word.
  FILE* cod = stream_with_text("2\n40\n4:V\n4go:V,4go:N,went:V\n");
  mdic* d = new_from_cod_mdic(fso_from_at_l13(a), cod, nullptr);
  // The code table has been read in full by now, so the stream is closed before the check that may
  // leave the test.
  fclose(cod);
  ASSERT_NE(d, nullptr);
  // The optional letter table is supplied by hand so that it is written and read back too. It
  // becomes part of d, and free_mdic releases it.
  d->base_letters = (uint8_t*)alloc_zeroed_mem(256);
  // Both written forms are taken while d is alive, since the code table belongs to it. They are
  // plain strings, so d can be freed before the sweeps begin.
  std::string form = written_form([&](FILE* f) { write_mdic(f, d); });
  std::string table = written_form([&](FILE* f) { write_morpho_dic(f, d->codes); });
  free_mdic(d, 0);
  sweep("read_mdic", stream_loader<mdic>(form, read_mdic, [](FILE* f, mdic* m) { write_mdic(f, m); },
                                         [](mdic* m) { free_mdic(m, 0); }));
  sweep("read_morpho_dic",
        stream_loader<morpho_dic>(table, read_morpho_dic, [](FILE* f, morpho_dic* t) { write_morpho_dic(f, t); },
                                  [](morpho_dic* t) { release_morpho_dic(t, 0); }));
  // Here the input is the text form, while the result is compared in the binary form. The three
  // codes cover an alternative without a colon, an empty line and an empty alternative between two
  // commas.
  sweep("compile_cod", stream_loader<morpho_dic>(
                           "3\n40\n3ing,2e:V\n\n4go:V,,went:V\n", compile_cod,
                           [](FILE* f, morpho_dic* t) { write_morpho_dic(f, t); },
                           [](morpho_dic* t) { release_morpho_dic(t, 0); }));
}

// ---- language and encoding identifier models

TEST(OutOfMemory, ChlangidReader) {
  // Character maps and the CJK part are left out, so this sweep covers the core of the model; the
  // CJK tables have a test of their own below.
  chl_model::spec s;
  s.charmaps = false;
  s.cjk = false;
  // The first 8 bytes of the composed model are cut off, because read_chlangid is given the stream
  // from just after them.
  std::string bytes = chl_model::compose(s).substr(8);
  // The model has no writer: what it read is written back part by part.
  sweep("read_chlangid",
        stream_loader<chlangid>(
            bytes, read_chlangid,
            [](FILE* f, chlangid* m) {
              write_uint32_stream(f, m->info);
              // words may be null, so its pool size is read only through a checked pointer and 0
              // is written in its place.
              write_uint32_stream(f, m->words ? m->words->pool_size : 0);
              // The tokenizers are recorded by presence alone, which is enough to tell a model
              // that came back without one of them.
              write_uint32_stream(f, m->tokenizer8 != nullptr);
              write_uint32_stream(f, m->tokenizer_utf8 != nullptr);
              fwrite(m->letters, 1, 256, f);
              fwrite(m->blanks, 1, 256, f);
              fwrite(m->byte_map, 1, 256, f);
            },
            [](chlangid* m) { free_chlangid(m, 0); }));
}

// Each of the five tables has 256 rows and one array of row pointers, 5 times 257 or 1285 blocks
// in all. The bound at the end requires more failure points than that, so the sweep cannot have
// stopped inside the tables.
TEST(OutOfMemory, CjkDtcinfoReader) {
  // Two escape keys, so the escape hash allocates its key and value arrays too.
  std::string bytes = chl_model::cjk_stream(1, {{"$B", 1}, {"(J", 2}});
  // The tables have no writer: what was read is written back in stored order,
  // row by row, each row of the five tables in turn.
  loader l = stream_loader<cjk_dtcinfo>(
      bytes, read_cjk_dtcinfo,
      [](FILE* f, cjk_dtcinfo* m) {
        // Two headers are written because the language map tables are a typed object nested inside
        // the outer one.
        write_header_stream(f, CJK_DTCINFO_TYPE, 1);
        write_header_stream(f, CJK_LANGMAP_TYPE, 1);
        for (int i = 0; i < 256; i++) {
          for (int32_t** table : m->tables->tables) write_uint32_block_stream(f, (const uint32_t*)table[i], 256);
        }
        write_static_hash_string(f, m->escapes);
      },
      [](cjk_dtcinfo* m) { free_cjk_dtcinfo(m); });
  // Every row is a block of its own: the sweep must reach past them into the escape hash.
  EXPECT_GT(sweep("read_cjk_dtcinfo", l), 5u * 257u);
}

// ---- word-list language models and the byte-to-string table

TEST(OutOfMemory, LanguageIdAndByteStringTableReaders) {
  for (bool direct : {true, false}) {
    // The id lists have one, two and six entries, so words with a single language and words with
    // several are both stored. The flag composes the same words in two forms of the model.
    std::string bytes = lid_model::stored(lid_model::compose(
        {{"the", {2, 152}}, {"und", {5, 3}}, {"strasse", {5}}, {"avec", {3}}, {"many", {2, 3, 4, 5, 6, 7}}}, direct));
    // The model has no writer of its own: its parts are written back in stored order.
    sweep("read_language_id",
          stream_loader<language_id>(
              bytes, read_language_id,
              [](FILE* f, language_id* m) {
                // The count goes before the values, so 7 and 9 are written as 2, 7, 9 and
                // neighbouring arrays cannot run into each other unnoticed.
                auto words = [f](uint32_t n, const uint32_t* w) {
                  write_uint32_stream(f, n);
                  for (uint32_t i = 0; i < n; i++) write_uint32_stream(f, w[i]);
                };
                words(m->table_size, m->table);
                // The automaton is written through its own function pointer, so the same lambda
                // serves both forms of the model.
                m->automaton->write(m->automaton, f);
                words(m->offset_count, m->offsets);
                words(m->pool_size, m->pool);
              },
              [](language_id* m) { free_language_id(m, 0); }));
  }
  scratch_dir dir;
  std::string path = dir.file("terms.cn"), back = dir.file("back.cn");
  byte_string_table* t = new_byte_string_table();
  set_d_strings(t->strings, 'a', "xy");
  set_d_strings(t->strings, 0xC9, "E");
  // Success is 0 here, unlike the tokenizer and CRF model savers above, which return 1.
  ASSERT_EQ(save_byte_string_table(t, path.c_str()), 0);
  free_byte_string_table(t);
  sweep("load_byte_string_table",
        {[path]() -> void* {
           // The loader fills a table the caller has made, so this step can fail in two places:
           // the table may not be created, or loading into it may be refused.
           byte_string_table* loaded = new_byte_string_table();
           if (loaded && load_byte_string_table(loaded, path.c_str()) != 0) {
             // The sweep receives null and so has nothing to drop; a partly filled table must be
             // freed here or it would be counted as a leak.
             free_byte_string_table(loaded);
             return nullptr;
           }
           return loaded;
         },
         [back](void* p) {
           save_byte_string_table((byte_string_table*)p, back.c_str());
           return file_text(back);
         },
         [](void* p) { free_byte_string_table((byte_string_table*)p); }});
}
