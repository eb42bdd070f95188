// The configurable summarizer: the profile and summarizer stored forms, the
// configuration text, the tokenizer pattern files and the special-concepts
// files.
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
#include "qbcl/clmatcher/clmatcher.h"
#include "qbdt/static_hash/static_hash_string.h"
#include "qbltk/parse_repository/parse_repository.h"
#include "qbltk/sentence_token/sentence_tkzo.h"
#include "qbltk/tokenizer_o_2/tokenizer_o_2.h"
#include "qbstd/array/int_array.h"
#include "qbstd/array/ptr_array.h"
#include "qbstd/dstrings/d_strings.h"
#include "qbstd/stream/stream.h"
#include "qbtcat/qb_summarizer/qb_summarizer.h"
#include "qbtcat/qb_summarizer/qb_summarizer_profile.h"
#include "qbtcat/qb_summarizer/qb_summarizer_special.h"
#include "qbtkzo/tokenizer_o/tokenizer_ops.h"

namespace {

enum reader : uint32_t { PROFILE, SUMMARIZER, CONFIG, PATTERNS, SPECIAL, READERS };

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
}
