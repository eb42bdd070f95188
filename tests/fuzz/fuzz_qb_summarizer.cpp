// The configurable summarizer: the profile and summarizer stored forms, the
// configuration text, the tokenizer pattern files and the special-concepts
// files; and a run of the summarizer over hostile document text.
//
// What the readers accept is written, read and written again, and the two
// writes must agree (a summarizer holding a concept set is only read back:
// the set's stored strings grow their buffer by a byte per round trip).
//
// A configuration names its files by path: inputs holding a '/' are skipped,
// and '@' stands for a private directory holding a tokenizer, pattern files
// and a special-concepts file, so a configuration reaches only those (or
// names without a directory).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "harness.h"
#include "termlookup/clmatcher/clmatcher.h"
#include "containers/static_hash/static_hash_string.h"
#include "parsekit/repository/parse_repository.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstrings/d_strings.h"
#include "base/stream/stream.h"
#include "summarize/configurable/qb_summarizer.h"
#include "summarize/configurable/qb_summarizer_profile.h"
#include "summarize/configurable/qb_summarizer_result.h"
#include "summarize/configurable/qb_summarizer_run.h"
#include "summarize/configurable/qb_summarizer_state.h"
#include "summarize/configurable/qb_summarizer_special.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"

namespace {

enum reader : uint32_t { PROFILE, SUMMARIZER, CONFIG, PATTERNS, SPECIAL, RUN, READERS };

// The directory '@' stands for, with its files made once.
const std::string& files_dir() {
  static std::string dir = [] {
    std::string d = std::string(fuzz::scratch_dir()) + "/qbs_files";
    mkdir(d.c_str(), 0700);
    tokenizer_o* t = new_charset_from_str_tokenizer_o("[A-Za-z0-9,]");
    save_tokenizer_o((d + "/tk").c_str(), t);
    free_tokenizer_o(t, 0);
    auto put = [&](const char* name, const char* text) {
      fuzz::write_file(d + "/" + name, (const uint8_t*)text, strlen(text));
    };
    put("para", "\\n\\n,1\n");
    put("sent", ". ,1\nMr. ,2\n");
    put("small", "cat,3\n_concept:[A],4\n");
    // Held for the whole run: each build then only counts a use instead of
    // making the parsers again.
    init_parse_repository();
    return d + "/";
  }();
  return dir;
}

std::string config_text(const std::string& in) {
  std::string out;
  for (char c : in) {
    if (c == '@')
      out += files_dir();
    else
      out += c;
  }
  return out;
}

void mismatch(const char* what) {
  fprintf(stderr, "fuzz: a %s read back from what it wrote writes other bytes\n", what);
  abort();
}

template <class T>
std::string form_of(T* x, void (*write)(FILE*, T*)) {
  return fuzz::written([&](FILE* f) { write(f, x); });
}

template <class T>
T* read_form(const std::string& form, T* (*read)(FILE*)) {
  FILE* f = fuzz::open_bytes((const uint8_t*)form.data(), form.size(), true);
  T* x = read(f);
  fuzz::close_bytes(f);
  return x;
}

void check_profile(qb_summarizer_profile* p) {
  std::string once = form_of(p, write_qb_summarizer_profile);
  qb_summarizer_profile* back = read_form(once, read_qb_summarizer_profile);
  if (!back || form_of(back, write_qb_summarizer_profile) != once) mismatch("profile");
  free_qb_summarizer_profile(back, 0);
}

void check_summarizer(qb_summarizer* s) {
  std::string once = form_of(s, write_qb_summarizer);
  qb_summarizer* back = read_form(once, read_qb_summarizer);
  if (!back) mismatch("summarizer");
  if (!s->important_concepts && form_of(back, write_qb_summarizer) != once) mismatch("summarizer");
  // The names every run looks profiles up by.
  for (uint32_t i = 0; i < back->profile_count; i++)
    (void)find_profile_qb_summarizer(get_d_strings(nullptr, back->profile_names, i), back);
  free_qb_summarizer(back, 0);
}

// The summarizer the runs use, built once: a text profile with headings and
// tight sentence rules, an XML profile and an HTML one, pattern-file
// tokenizers and special concepts.
qb_summarizer* run_summarizer() {
  static qb_summarizer* s = [] {
    const std::string& d = files_dir();
    std::string path = d + "run.cfg";
    std::string text = config_text(
        "PARAGRAPH_TKZO_CONFIG=@para\nSENTENCE_TKZO_CONFIG=@sent\nTOKENIZER=@tk\nSPECIAL_CONCEPTS=@small\n"
        "ADD_PROFILE=t\nADD_PROFILE=x\nADD_PROFILE=h\n"
        "DOCUMENT_RANK={PROFILE=t;RWEIGHT=1;RGRAD=0.25;RTYPE=1}\n"
        "INITIAL_SECTION={PROFILE=t;SECTION=Lead;SWEIGHT=1;RWEIGHT=1;RGRAD=0.5;RTYPE=2}\n"
        "ADD_SECTION={PROFILE=t;SECTION=Body;MARKER=\\nB+\\n|x+;SWEIGHT=.5;RWEIGHT=1;RGRAD=.3;RTYPE=0}\n"
        "IGNORE_QUOTE_SENTENCE={PROFILE=t;VALUE=1}\nMIN_SENTENCE_LENGTH={PROFILE=t;VALUE=4}\n"
        "IMPORTANT_CONCEPTS_WEIGHT={PROFILE=t;WEIGHT=2}\n"
        "PROFILE_SPECIAL_CONCEPTS={PROFILE=t;STYPE=1;PATH=@small}\n"
        "DOCUMENT_TYPE={PROFILE=x;TYPE=XML}\nADD_SECTION={PROFILE=x;SECTION=A;MARKER=a|b|c d;SWEIGHT=2}\n"
        "DOCUMENT_TYPE={PROFILE=h;TYPE=HTML}\n");
    fuzz::write_file(path, (const uint8_t*)text.data(), text.size());
    return build_from_config_qb_summarizer(path.c_str());
  }();
  return s;
}

// Summarizes text under the profile and options the selector picks, then
// runs the steps again with annotations and lists them (nothing printed).
void run_over(uint8_t selector, const std::string& text) {
  qb_summarizer* s = run_summarizer();
  if (!s) return;
  static const char* const names[] = {"t", "x", "h", nullptr};
  uint32_t v = (selector & 0x7F) / READERS;
  const char* profile = names[v & 3];
  qb_summarizer_result* r = new_qb_summarizer_result();
  qb_summarizer_options* o = new_qb_summarizer_options();
  qb_summarizer_workspace* w = new_qb_summarizer_workspace(s);
  d_strings* list = new_d_strings(8);
  if (r && o && w && list) {
    o->splitting = (int32_t)((v >> 2) & 3);
    o->best_per_paragraph = selector >> 7;
    set_ratio_qb_summarizer_options(o, 0.5f);
    summarize_qb_summarizer(r, text.c_str(), profile, s, o, w);
    for (uint32_t k = 0; k < r->summary_count + 1; k++)
      get_sentence_qb_summarizer_result(nullptr, nullptr, nullptr, nullptr, nullptr, k, r);
    qb_summarizer_state* st = r->state;
    reset_qb_summarizer_result(r);
    set_listing_qb_summarizer_state(st, 1);
    if (select_profile_qb_summarizer_state(st, profile ? profile : "t", s)) {
      split_document_qb_summarizer_state(st, text.c_str(), s, o, w);
      weight_sections_qb_summarizer(st, w);
      weight_section_ranks_qb_summarizer(st, w);
      weight_document_rank_qb_summarizer(st, w);
      weight_important_concepts_qb_summarizer(st, s, w);
      weight_special_concepts_qb_summarizer(st, s, w);
      list_sections_qb_summarizer_state(list, 1, st, w);
      list_paragraphs_qb_summarizer_state(list, 1, st, w);
      list_sentences_qb_summarizer_state(list, 1, 1, st, w);
      select_sentences_qb_summarizer_result(r, o, w);
    }
  }
  free_d_strings(list, 0);
  free_qb_summarizer_workspace(w, 0);
  free_qb_summarizer_options(o, 0);
  free_qb_summarizer_result(r, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::quiet_errors();
  uint32_t k = fuzz::pick(data[0], READERS);
  if (k == PROFILE || k == SUMMARIZER) {
    FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
    if (k == PROFILE) {
      if (qb_summarizer_profile* p = read_qb_summarizer_profile(f)) {
        check_profile(p);
        free_qb_summarizer_profile(p, 0);
      }
    } else if (qb_summarizer* s = read_qb_summarizer(f)) {
      check_summarizer(s);
      free_qb_summarizer(s, 0);
    }
    fuzz::close_bytes(f);
    return 0;
  }
  std::string text = fuzz::text_of(data + 1, size - 1);
  if (k == RUN) {
    // The document ends at its first NUL, as a host's text does.
    run_over(data[0], text);
    return 0;
  }
  if (text.find('/') != std::string::npos) return 0;
  std::string in = files_dir() + "input";
  if (k == CONFIG) text = config_text(text);
  if (!fuzz::write_file(in, (const uint8_t*)text.data(), text.size())) return 0;
  int_array* numbers = new_int_array(4);
  d_strings* lines = new_d_strings(4);
  d_strings* messages = new_d_strings(4);
  if (k == CONFIG) {
    if (qb_summarizer* s = build_from_config_qb_summarizer(in.c_str())) {
      check_summarizer(s);
      free_qb_summarizer(s, 0);
    }
  } else if (k == PATTERNS) {
    check_syntax_tokenizer_qb_summarizer(numbers, lines, messages, in.c_str());
    int32_t status = 0;
    free_sentence_tkzo(make_tokenizer_qb_summarizer(in.c_str(), data[0] & 1, &status), 0);
  } else {
    check_syntax_special_concepts_qb_summarizer(numbers, lines, messages, "", in.c_str());
    clmatcher* m = nullptr;
    static_hash_string* t = nullptr;
    build_special_concepts_qb_summarizer(&m, &t, in.c_str(), (files_dir() + "tk").c_str());
    free_clmatcher(m, 0);
    release_static_hash_string(t, 0);
  }
  free_array(numbers);
  free_d_strings(lines, 0);
  free_d_strings(messages, 0);
  return 0;
}

namespace {

// A text reader's seed, once: the stream kind does not concern it.
void add_text_seed(std::vector<std::string>& out, uint32_t k, const std::string& text) {
  out.push_back(std::string(1, (char)k) + text);
}

}  // namespace

// Small seeds: the replay cuts each at every length, and every cut of a
// configuration or a special-concepts file is a whole build.
void fuzz_seeds(std::vector<std::string>& out) {
  fuzz::quiet_errors();
  const std::string& d = files_dir();
  const char* profiles =
      "ADD_PROFILE=n\nADD_PROFILE=x\nDOCUMENT_RANK={PROFILE=n;RWEIGHT=2;RTYPE=1}\n"
      "ADD_SECTION={SECTION=B;MARKER=\\nB|x+;SWEIGHT=.5}\nDOCUMENT_TYPE={PROFILE=x;TYPE=XML}\n";
  const char* members = "SENTENCE_TKZO_CONFIG=@sent\nTOKENIZER=@tk\nSPECIAL_CONCEPTS=@small\n";
  add_text_seed(out, CONFIG, profiles);
  add_text_seed(out, CONFIG, members);
  add_text_seed(out, CONFIG, "ADD_PROFILE=p\nTOKENIZER=@tk\nPROFILE_SPECIAL_CONCEPTS={PATH=@small;STYPE=2}\n");
  std::string path = d + "seed.cfg";
  std::string expanded = config_text(std::string(members) + profiles +
                                     "PROFILE_SPECIAL_CONCEPTS={PROFILE=n;STYPE=2;PATH=@small}\n");
  fuzz::write_file(path, (const uint8_t*)expanded.data(), expanded.size());
  qb_summarizer* s = build_from_config_qb_summarizer(path.c_str());
  if (s) {
    for (int32_t date : {0, 20060212}) {
      set_compatibility_date(date);
      fuzz::add_seed(out, SUMMARIZER, form_of(s, write_qb_summarizer));
    }
    for (int32_t date : {0, 20060607}) {
      set_compatibility_date(date);
      fuzz::add_seed(out, PROFILE, form_of((qb_summarizer_profile*)get_ptr_array(s->profiles, 0),
                                           write_qb_summarizer_profile));
    }
    set_compatibility_date(0);
    free_qb_summarizer(s, 0);
  }
  add_text_seed(out, PATTERNS, "\n. ,1\nab\nabc\nMr. ,2\nx,1 more\n?!,7\n");
  add_text_seed(out, SPECIAL, "Big Cat,3\nbig cat,5\na ,b,1\n_concept:[A],2:\n");
  if (!run_summarizer()) {
    fprintf(stderr, "fuzz: the summarizer of the runs could not be built\n");
    abort();
  }
  // Runs: (selector & 127) / READERS picks the profile (its bits 0-1) and the
  // splitting mode (bits 2-3); the high bit asks for paragraph bests.
  const char* texts[] = {
      "Lead one. The \"cat\" said. Mr. Big cat ran.\n\nxx\n\nAfter the cat. ``Quoted'' end.\nBB\nlast",
      "<d><a>First. Second.</a><b x=1>Third <i>it</i>.</b><a>no close</d><c d>x</c d>",
      "  \n\n . . \"\" '' `` ",
  };
  for (uint32_t t = 0; t < 3; t++)
    for (uint32_t v : {0u, 1u, 2u, 3u, 4u, 9u, 13u})
      out.push_back(std::string(1, (char)((RUN + READERS * v) | (v & 1 ? 0x80 : 0))) + texts[t]);
}
