// The Japanese compile as a whole: the line steps, the word automaton, the
// dictionary file, the classifiers and the tokenizer file.
#include <stdlib.h>
#include <string.h>

#include "cjk/chinese/classifier_holder.h"
#include "cjk/euc_jp/euc_table.h"
#include "cjk/j_mdic/j_mdic.h"
#include "cjk/j_mdic/j_mdic_build.h"
#include "cjk/j_mdic/j_mdic_build_lines.h"
#include "cjk/japanese/j_utkzo.h"
#include "encoding/chmap/chmap.h"
#include "encoding/chmap/chmap_file.h"
#include "termlookup/classifier/classifier.h"
#include "automata/at_l44/at_l44_list.h"
#include "automata/fsobject/fso_determinize.h"
#include "automata/fsobject/fso_minimize.h"
#include "automata/fsobject/fso_prune.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "automata/mul_dir_4/mul_dir_4.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/report_count.h"
#include "base/dstrings/d_ustring.h"
#include "base/load/load.h"
#include "base/stream/stream.h"
#include "platform/stream_opened.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

using namespace j_mdic_lines;

namespace {

constexpr uint32_t ENCODING_EUCJP = 75;
constexpr uint32_t LIST_CHUNK = 65536;
constexpr uint32_t FILE_WORD = 106;
// Second header word of a classifier file; classifier_step writes it after FILE_WORD.
constexpr uint32_t CLASSIFIER_TAG = 20398493;

// The order matches NAMES entry for entry, so a new file needs its place in both. The last four
// classifier files stay adjacent and in the order frequency, compound, filter, normalization,
// because build_j_mdic reaches them as FREQ_CL + i: i = 2 gives 15 + 2 = 17, FILTER_CL.
enum : int {
  ADDVERB, MKCONJNV, JPDIC, UNIQ_JPDIC, CLUSTER, UNIQ_ENTRY, AWK, INFOTYPE_TXT, LINE_NUM, INF_NUM, JPDIC01_UNI,
  JPDIC01_FSO, JPDIC02_FSO, INFOTYPE_UNI, JMD05, FREQ_CL, COMPOUND_CL, FILTER_CL, NORMALIZATION_CL, NAME_COUNT
};

// The working file names of one compile.
struct names {
  d_string* all[NAME_COUNT];
  // False when one of the paths could not be made. operator[] dereferences its slot unchecked, so
  // callers test this before taking a name.
  bool ok;
  const char* operator[](int i) const { return all[i]->buf; }
};

const char* const NAMES[NAME_COUNT] = {
    "/uniq_addverb_out.txt", "/mkconjnv_out.txt", "/jpdic_out.txt",     "/uniq_jpdic_out.txt",
    "/cluster_jpdic_out.txt", "/uniq_entry_jpdic_out.txt", "/awk_out.txt", "/uniq_infotype_out.txt",
    "/line_num_out.txt",     "/inf_num_out.txt",  "/jpdic01.uni",       "/jpdic01.fso",
    "/jpdic02.fso",          "/infotype.uni",     "/jmd05.jmd",         "/freq.cl",
    "/compound.cl",          "/filter.cl",        "/normalization.cl"};

// Goes on after a failed path so that each slot is assigned; free_names walks the whole array and
// would otherwise meet uninitialized pointers.
void make_names(names* n, const char* work_dir) {
  n->ok = true;
  for (int i = 0; i < NAME_COUNT; i++) {
    n->all[i] = work_path(work_dir, NAMES[i]);
    if (!n->all[i]) n->ok = false;
  }
}

void free_names(names* n) {
  for (int i = 0; i < NAME_COUNT; i++) free_d_string(n->all[i]);
}

// Accepts null, so the steps below can release whatever they hold after a partial failure.
void release(fsobject* a) {
  if (a) release_or_destroy_fso(a);
}

// Converts the EUC-JP lines of input into big-endian 16-bit lines in output
// through a freshly loaded character map.
bool to_units(const char* chmap_path, const char* input, const char* output) {
  chmap* cm = load_chmap(chmap_path);
  if (!cm) return false;
  FILE* in = open_reported(input, "rb");
  FILE* out = in ? open_reported(output, "wb") : nullptr;
  bool ok = out != nullptr;
  if (ok) {
    // An empty input converts to nothing; a conversion that failed has said
    // why (an EUC-JP table the map lacks, a line it cannot decode).
    const uint64_t reports = reports_made_error();
    // A zero return alone does not tell an empty input from a failed conversion. It counts as
    // failure when the error report count has moved since it was sampled before the call.
    if (!touni16_file_chmap(out, in, ENCODING_EUCJP, cm) && reports_made_error() != reports) ok = false;
  }
  // Buffered output may fail to reach the disk until the close, so the result of closing the
  // output decides success as well; the input was just read, and its close is not checked.
  if (out && close_file_cookies(out) != 0) ok = false;
  if (in) close_file_cookies(in);
  release_chmap(cm, 0);
  return ok;
}

// Writes a as an automaton file (header 106, 543) at path.
bool save(const char* path, fsobject* a) {
  FILE* f = open_reported(path, "wb");
  if (!f) return false;
  write_fso(f, a);
  return close_file_cookies(f) == 0;
}

}  // namespace

fsobject* build_list_fso_j_mdic(const char* path) {
  // The list builder takes a 16-bit list without a byte-order mark as
  // little-endian: the big-endian list is read behind a mark.
  FILE* f = open_reported(path, "rb");
  if (!f) return nullptr;
  // A failed seek gives -1, which leaves text null and lets the later steps fall through to the
  // common cleanup.
  const int32_t size = seek_stream(f, 0, SEEK_END) == 0 ? tell_stream(f) : -1;
  d_string* text = size >= 0 && seek_stream(f, 0, SEEK_SET) == 0 ? new_d_string((uint64_t)size + 3) : nullptr;
  // The file is read straight into the buffer behind the two mark bytes, which bypasses the
  // string's own length; it is therefore set by hand below. A 10-byte list gives a length of 12 in
  // a buffer requested with 13.
  bool ok = text && append_bytes_d_string(text, "\xFE\xFF", 2) &&
            read_stream(text->buf + 2, 1, (uint64_t)size, f) == (uint64_t)size;
  if (ok) text->len = (uint64_t)size + 2;
  close_file_cookies(f);
  // The stream reads out of text's buffer, so it has to be closed before text is freed.
  FILE* list = ok ? fmemopen_native(text->buf, text->len, "rb") : nullptr;
  fsobject* a = list ? build_from_list_file_at_l44_fso(list, ',', LIST_CHUNK, 1) : nullptr;
  if (list) fclose(list);
  free_d_string(text);
  return a;
}

// Goes through the mul_dir_4 form and back. The intermediate is released here only when the second
// conversion fails, since on success the result keeps it. The argument stays the caller's to
// release, and null gives null.
fsobject* compact_fso_j_mdic(fsobject* a) {
  mul_dir_4* m = a ? fso_to_mul_dir_4(a, 0) : nullptr;
  fsobject* r = m ? fso_from_mul_dir_4(m) : nullptr;
  if (!r && m) release_mul_dir_4(m, 0);
  return r;
}

// Needs "/jpdic02.fso" and "/infotype.uni" in work_dir, so automaton_step and the conversion of
// the entry list must have run before it. The automaton's numbers and the order of the entry lines
// belong together: number v names entry v - 2, so number 2 means the first stored line and number
// 5 the fourth.
int32_t make_dictionary_file_j_mdic(const char* work_dir, const char* euc_text) {
  names n;
  make_names(&n, work_dir);
  fsobject* a = nullptr;
  ptr_array* entries = nullptr;
  uint32_t m = 0;
  euc_table* table = nullptr;
  bool ok = n.ok;
  FILE* f = ok ? open_reported(n[JPDIC02_FSO], "rb") : nullptr;
  if (f) {
    uint32_t w1, w2;
    if (!read_uint32_checked_stream(f, &w1) || !read_uint32_checked_stream(f, &w2) || w2 != J_MDIC_DICTIONARY_MARK)
      report_error_text(ERR_ERROR, "Unknwon file type in dictionary");
    else
      a = read_internal_fsobject(f);
    close_file_cookies(f);
  }
  // One test covers a file that did not open, a wrong second header word and an automaton that
  // could not be read.
  ok = a != nullptr;
  f = ok ? open_reported(n[INFOTYPE_UNI], "rb") : nullptr;
  if (f) {
    entries = new_ptr_array(1024);
    // Starts at 0 because to_units writes big-endian lines; the variable lives outside the loop so
    // that its state carries from line to line.
    int32_t little_endian = 0;
    d_ustring* s = entries ? new_d_ustring(100) : nullptr;
    ok = s != nullptr;
    while (ok && read_line_d_ustring(s, f, &little_endian)) {
      // An empty line takes no index, and the same string is reused for the next read.
      if (!s->units || !s->units[0]) continue;
      // Storing hands s to the array, and a new string is then made for the next line. m rises
      // only after a successful store, so the m stored strings and the one still in s are freed
      // separately, none of them twice.
      ok = set_ptr_array(entries, m, s) != nullptr;
      if (!ok) break;
      m++;
      s = new_d_ustring(100);
      ok = s != nullptr;
    }
    free_d_ustring(s);
    close_file_cookies(f);
  } else {
    ok = false;
  }
  if (ok) {
    FILE* e = euc_text ? open_stream(euc_text, "r") : nullptr;
    if (!e) {
      report_error_text(ERR_ERROR, "Unable to open euc table file");
      ok = false;
    } else {
      table = read_text_euc_table(e);
      close_file_cookies(e);
      ok = table != nullptr;
    }
  }
  j_mdic* d = ok ? new_j_mdic(a, entries, m, table) : nullptr;
  f = d ? open_reported(n[JMD05], "wb") : nullptr;
  // A null f stands for each earlier failure too, because d is made only when ok held and f only
  // when d exists.
  ok = f != nullptr;
  if (f) {
    write_header_stream(f, FILE_WORD, J_MDIC_TAG);
    if (!write_j_mdic(f, d)) ok = false;
    if (close_file_cookies(f) != 0) ok = false;
  }
  // The dictionary took the automaton over.
  if (d)
    release_j_mdic(d);
  else
    release(a);
  release_euc_table(table);
  // new_j_mdic copied the strings, so these are freed whether or not a dictionary was made.
  for (uint32_t i = 0; i < m; i++) free_d_ustring((d_ustring*)get_ptr_array(entries, i));
  free_array(entries);
  free_names(&n);
  return ok ? 1 : 0;
}

namespace {

// Steps 1 to 10: the text files from the word list to "surface,number" lines.
bool line_steps(const names& n, const char* words, const char* cforms, const char* work_dir, uint32_t flag) {
  return select_addverb_lines_j_mdic(n[ADDVERB], words) &&
         make_conjugations_j_mdic(n[MKCONJNV], n[ADDVERB], cforms, work_dir, flag) &&
         make_entries_j_mdic(n[JPDIC], n[MKCONJNV], work_dir, flag) && uniq_lines_j_mdic(n[UNIQ_JPDIC], n[JPDIC]) &&
         cluster_lines_j_mdic(n[CLUSTER], n[UNIQ_JPDIC]) && join_entries_j_mdic(n[UNIQ_ENTRY], n[CLUSTER]) &&
         entries_alone_j_mdic(n[AWK], n[UNIQ_ENTRY]) && uniq_entries_j_mdic(n[INFOTYPE_TXT], n[AWK]) &&
         number_lines_j_mdic(n[LINE_NUM], n[INFOTYPE_TXT]) &&
         number_surfaces_j_mdic(n[INF_NUM], n[LINE_NUM], n[UNIQ_ENTRY]);
}

// Step 12: the word automaton of the 16-bit list, in both its files.
bool automaton_step(const names& n) {
  fsobject* listed = build_list_fso_j_mdic(n[JPDIC01_UNI]);
  fsobject* det = listed ? det_simple_fsobject_buff(nullptr, listed, 0) : nullptr;
  release(listed);
  fsobject* pruned = nullptr;
  if (det) {
    // Works on det in place, and must come before pruning, which builds its result from det.
    gmnm_fso_buff(det, 1, nullptr, nullptr, nullptr);
    pruned = prune_fso(det, 0);
  }
  bool ok = pruned && save(n[JPDIC01_FSO], pruned);
  // Stays null when the first save failed, so "/jpdic02.fso" is not written in that case.
  fsobject* compact = ok ? compact_fso_j_mdic(pruned) : nullptr;
  release(pruned);
  release(det);
  ok = compact && save(n[JPDIC02_FSO], compact);
  release(compact);
  return ok;
}

// Step 16: a classifier file built from source.
bool classifier_step(const char* source, const char* path) {
  // The comma splits each source line into term and information.
  classifier* c = source ? scan_info_in_filename_for_string(source, 0, ',', 0) : nullptr;
  if (!source) REPORT_ERROR(ERR_ERROR, "Unable to open %s.", "");
  FILE* f = c ? open_reported(path, "wb") : nullptr;
  bool ok = f != nullptr;
  if (f) {
    write_header_stream(f, FILE_WORD, CLASSIFIER_TAG);
    write_classifier(f, c);
    if (close_file_cookies(f) != 0) ok = false;
  }
  if (c) release_classifier(c, 0);
  return ok;
}

// Raises the loaded holder's count for the dictionary's hold, which release_j_mdic gives back. On
// failure the slot is null, which the dictionary allows, so a half-equipped d can still be
// released.
bool attach(classifier_holder** slot, const char* path) {
  *slot = load_classifier_holder(path);
  if (!*slot) return false;
  (*slot)->ref_count++;
  return true;
}

// Steps 17 and 18: the dictionary file with its parts, written as a tokenizer file.
bool tokenizer_step(const names& n, const char* ascii_tokenizer, const char* output) {
  j_mdic* d = load_j_mdic(n[JMD05]);
  bool ok = d && attach(&d->frequency, n[FREQ_CL]) && attach(&d->compound, n[COMPOUND_CL]) &&
            attach(&d->filter, n[FILTER_CL]) && attach(&d->normalization, n[NORMALIZATION_CL]);
  if (ok) {
    d->sub_tokenizer = ascii_tokenizer ? load_from_file_tokenizer_o(ascii_tokenizer) : nullptr;
    if (!ascii_tokenizer) REPORT_ERROR(ERR_ERROR, "Unable to open %s.", "");
    ok = d->sub_tokenizer != nullptr;
    if (ok) d->sub_tokenizer->ref_count++;
  }
  u_tokenizer_o* t = ok ? new_from_j_mdic_u_tokenizer_o(d) : nullptr;
  FILE* f = t ? open_reported(output, "wb") : nullptr;
  ok = f != nullptr;
  if (f) {
    // The file word precedes the tokenizer's own form, which t->write puts out.
    write_uint32_stream(f, J_MDIC_FILE_WORD);
    t->write(t, f);
    if (close_file_cookies(f) != 0) ok = false;
  }
  if (t) t->free(t, 0);
  release_j_mdic(d);
  return ok;
}

}  // namespace

void build_j_mdic(const char* output, const char* words, const char* cforms, const char* chmap_path,
                  const char* euc_text, const char* frequency, const char* compound, const char* filter,
                  const char* normalization, const char* ascii_tokenizer, const char* work_dir, uint32_t flag) {
  names n;
  make_names(&n, work_dir);
  // Both conversions precede the step that reads their result, and grouping by root precedes
  // normalization, which reads the grouped file. The comparisons with 1 matter:
  // build_normalization_j_mdic returns -1 when its sort fails, which would pass as true in a bare
  // test.
  bool ok = n.ok && line_steps(n, words, cforms, work_dir, flag) && to_units(chmap_path, n[INF_NUM], n[JPDIC01_UNI]) &&
            automaton_step(n) && to_units(chmap_path, n[INFOTYPE_TXT], n[INFOTYPE_UNI]) &&
            make_dictionary_file_j_mdic(work_dir, euc_text) && group_by_root_j_mdic(work_dir) == 1 &&
            build_normalization_j_mdic(work_dir) == 1;
  // Same order as the enumerators from FREQ_CL on. The normalization classifier is compiled from
  // the caller's source, not from the "/normalization.euc" that the step above leaves in work_dir.
  const char* sources[4] = {frequency, compound, filter, normalization};
  for (int i = 0; ok && i < 4; i++) ok = classifier_step(sources[i], n[FREQ_CL + i]);
  if (ok) tokenizer_step(n, ascii_tokenizer, output);
  free_names(&n);
}
