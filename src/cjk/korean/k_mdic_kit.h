// A small Korean tokenizer built from source lists in a scratch directory,
// for the tests, the fuzz target and the allocation sweep: nouns 사람, 학교,
// 가나, 가 (tag N), particles 은, 는, 다, 나다, 이 (tag J), verbs 가다, 먹다
// and 걷다 (class IR2), the adjective 작다, the tag sequences N/J, N, VP,
// N/VP and AD, optionally the score line "10,가나" and a grammar
// sub-tokenizer.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "cjk/chinese/c_mdic_kit.h"
#include "cjk/korean_build/k_build.h"
#include "cjk/korean/k_mdic.h"
#include "cjk/korean/k_mdic_kind.h"
#include "base/dstrings/d_strings.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "scratch_dir.h"

namespace k_mdic_kit {

// UTF-16 big-endian lines without a byte-order mark, each ended by LF.
inline std::string utf16_lines(const std::vector<std::u16string>& lines) {
  std::string out;
  for (const std::u16string& l : lines) {
    for (char16_t u : l + u"\n") {
      out.push_back((char)(u >> 8));
      out.push_back((char)(u & 0xFF));
    }
  }
  return out;
}

struct sources {
  std::vector<std::string> lists, names;
  std::string verb_stems, verb_endings, adjective_stems, adjective_endings, pattern, scores, sub_tokenizer;
};

// Writes the sample sources into dir.
inline sources write_sample(const scratch_dir& dir, bool scores, bool sub_tokenizer) {
  sources s;
  s.lists = {dir.write("n.lst", utf16_lines({u"사람", u"학교", u"가나", u"가"})),
             dir.write("j.lst", utf16_lines({u"은", u"는", u"다", u"나다", u"이"}))};
  s.names = {"N", "J"};
  s.pattern = dir.write("pattern.txt", "N/J\nN\nVP\nN/VP\nAD\n");
  s.verb_stems = dir.write("vstems.lst", utf16_lines({u"가다", u"먹다", u"걷다 IR2"}));
  s.verb_endings = dir.write("vend.lst", utf16_lines({u"았다 \\PV1", u"어 \\PV4", u"고 \\PV1\\PV2\\PV3\\PV4"}));
  s.adjective_stems = dir.write("astems.lst", utf16_lines({u"작다"}));
  s.adjective_endings = dir.write("aend.lst", utf16_lines({u"은 \\PV3\\PV4", u"고 \\PV3"}));
  if (scores) s.scores = dir.write("scores.lst", utf16_lines({u"10,가나"}));
  if (sub_tokenizer) {
    tokenizer_o* t = c_mdic_kit::gram_sub_tokenizer();
    s.sub_tokenizer = dir.file("sub.tkz");
    save_tokenizer_o(s.sub_tokenizer.c_str(), t);
    free_tokenizer_o(t, 0);
  }
  return s;
}

inline d_strings* strings_of(const std::vector<std::string>& v) {
  d_strings* l = new_d_strings(10);
  for (const std::string& s : v) append_d_strings(l, s.c_str());
  return l;
}

inline const char* or_null(const std::string& s) { return s.empty() ? nullptr : s.c_str(); }

// Runs the build (work files in dir/work) into dir/out.k.
inline std::string build(const scratch_dir& dir, const sources& s) {
  std::string work = dir.file("work");
  (void)!system(("mkdir -p '" + work + "'").c_str());
  d_strings* lists = strings_of(s.lists);
  d_strings* names = strings_of(s.names);
  std::string out = dir.file("out.k");
  build_korean_tokenizer(out.c_str(), lists, names, (uint32_t)s.names.size(), or_null(s.verb_stems),
                         or_null(s.verb_endings), or_null(s.adjective_stems), or_null(s.adjective_endings),
                         or_null(s.pattern), or_null(s.scores), or_null(s.sub_tokenizer), work.c_str());
  free_d_strings(lists, 0);
  free_d_strings(names, 0);
  return out;
}

// The bytes of the sample tokenizer file (built once per process).
inline const std::string& sample_file_bytes(bool scores = false, bool sub_tokenizer = true) {
  static std::string cache[4];
  std::string& c = cache[(scores ? 2 : 0) + (sub_tokenizer ? 1 : 0)];
  if (c.empty()) {
    scratch_dir dir;
    c = file_text(build(dir, write_sample(dir, scores, sub_tokenizer)));
  }
  return c;
}

// The k_mdic body of the sample (what follows 23098 and the kind word).
inline std::string sample_body(bool scores = false, bool sub_tokenizer = true) {
  const std::string& f = sample_file_bytes(scores, sub_tokenizer);
  return f.size() > 8 ? f.substr(8) : std::string();
}

}  // namespace k_mdic_kit

#include <map>

#include "containers/alphabet/alph_o.h"
#include "automata/fsobject/fso_registry.h"
#include "base/stream/stream.h"

namespace k_mdic_kit {

// The part of a reachable from state 0, as an editable list-form automaton
// sharing a's band-0 alphabet: direct tables over Hangul labels are large,
// the same automaton in list form is a few hundred bytes.
inline fsobject* compact(fsobject* a) {
  const fso_format* format = a ? find_fso_format(FSO_AT_L44) : nullptr;
  fsobject* c = format && format->new_empty_dim ? format->new_empty_dim(100, 1) : nullptr;
  if (!c) return nullptr;
  if (alph_o* alphabet = a->getAlph(a, 0)) c->setAlph(c, 0, alphabet);
  std::map<uint32_t, uint32_t> number{{0u, 0u}};
  std::vector<uint32_t> todo{0};
  c->addState(c);
  fso_iter* it = a->getTransX(a);
  while (!todo.empty()) {
    const uint32_t q = todo.back();
    todo.pop_back();
    c->setStateType(c, number[q], a->stateType(a, q));
    for (fso_iter* t = a->firstTransX(a, it, q); t; t = a->nextTransX(a, t)) {
      const uint32_t r = a->arrStateX(a, t);
      uint32_t label = a->labelX(a, t, 0);
      if (!number.count(r)) {
        number[r] = c->addState(c) - 1;
        todo.push_back(r);
      }
      c->addTrans(c, number[q], &label, number[r]);
    }
  }
  a->freeTransX(a, it);
  return c;
}

// The sample body with its word and tag-sequence automata in list form: a
// small input for the fuzz target and the allocation sweep.
inline std::string compact_sample_body(bool scores, bool sub_tokenizer) {
  const std::string body = sample_body(scores, sub_tokenizer);
  FILE* f = stream_with_text(body);
  k_mdic* d = read_k_mdic(f);
  close_file_cookies(f);
  if (!d) return std::string();
  for (uint32_t k = 0; k < d->slot_count; k++) {
    fsobject* c = compact(d->tag_dictionaries[k]);
    if (!c) continue;
    c->refcount++;
    release_fso_for_owner(d->tag_dictionaries[k], 0);
    d->tag_dictionaries[k] = c;
  }
  if (fsobject* c = compact(d->tag_sequences)) {
    c->refcount++;
    release_fso_for_owner(d->tag_sequences, 0);
    d->tag_sequences = c;
  }
  FILE* out = tmpfile();
  write_k_mdic(out, d);
  rewind(out);
  std::string s = read_rest(out);
  close_file_cookies(out);
  free_k_mdic(d);
  return s;
}

}  // namespace k_mdic_kit
