// The allocation-failure sweep (oom_sweep.h) over the Japanese compile: the
// cforms reader with the conjugation step, the word-list, entry and grouping
// steps, the normalization table, the whole compile and the user words. A
// step either stops (returns 0) with nothing left allocated or writes the
// same file as a run that met no failure.
#include <stdio.h>

#include <functional>
#include <string>
#include <vector>

#include "oom_sweep.h"
#include "cjk/j_mdic/j_mdic.h"
#include "cjk/j_mdic/j_mdic_build.h"
#include "cjk/j_mdic/j_mdic_build_kit.h"
#include "cjk/j_mdic/j_mdic_build_lines.h"
#include "automata/at_l13/at_l13_list.h"
#include "cjk/tokenizer_files/u_tokenizer_loader.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_ustring.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/u_tokenizer_o/u_tkzo_state.h"
#include "unicode/utf8/utf8.h"
#include "scratch_dir.h"

using namespace oom;
using namespace j_mdic_build_kit;

namespace {

int marker;

// A loader over a step that writes the file at out: the file's bytes when it succeeds.
loader step_loader(const std::string& out, std::function<bool()> step) {
  return {[out, step]() -> void* {
            remove(out.c_str());
            return step() ? &marker : nullptr;
          },
          [out](void*) { return file_text(out); }, [](void*) {}};
}

struct small_tables {
  small_tables() {
    j_mdic_lines::hash_hint = 1000;
    j_mdic_lines::sort_chunk = 10000;
    set_quiet_builders(1);
  }
  ~small_tables() {
    j_mdic_lines::hash_hint = 1000000;
    j_mdic_lines::sort_chunk = 10000000;
    set_quiet_builders(1);
  }
};

// What a compiled tokenizer file does: the tokens and tags of a few texts and
// its filter and normalization answers. Minimization gives no sign of running
// out of memory, so a compile that met a failure there may keep a larger
// automaton (the same words, a props flag unknown): the bytes may differ.
std::string behaviour(const std::string& path) {
  u_tokenizer_o* t = load_u_tokenizer_o(path.c_str());
  if (!t) return "no tokenizer";
  std::string out;
  d_string* text = new_d_string(64);
  d_ustring* info = new_d_ustring(16);
  for (const char16_t* words : {u"勉強し静さ美しい本", u"とうきょう東京大阪学校ABC", u"運動し食べた"}) {
    std::vector<uint16_t> u(words, words + std::char_traits<char16_t>::length(words));
    u.push_back(0);
    u_tkzo_state* s = t->new_state(t);
    for (u_tkzo_state* r = t->first_token(t, s, u.data()); r; r = t->next_token(t, s, u.data())) {
      utf16_to_utf8_d_string(text, r->tag_text->units);
      out += std::string(text->buf, text->len) + " ";
    }
    t->free_state(t, s, 0);
    out += std::to_string(filter_word_j_mdic_u_tokenizer_o(info, u.data(), t));
    out += std::to_string(normalization_forms_j_mdic_u_tokenizer_o(info, 0, u.data(), t)) + "\n";
  }
  free_d_ustring(info);
  free_d_string(text);
  t->free(t, 0);
  return out;
}

// A loader over a compile that writes the tokenizer file at out.
loader compile_loader(const std::string& out, std::function<void()> compile) {
  return {[out, compile]() -> void* {
            remove(out.c_str());
            compile();
            FILE* f = fopen(out.c_str(), "rb");
            if (f) fclose(f);
            return f ? &marker : nullptr;
          },
          [out](void*) { return behaviour(out); }, [](void*) {}};
}

}  // namespace

TEST(OutOfMemory, JapaneseCompileSteps) {
  small_tables small;
  scratch_dir d;
  sources s(d);
  const std::string w = s.work;
  auto at = [&](const char* name) { return w + name; };
  sweep("make_conjugations_j_mdic", step_loader(at("/mkconjnv_out.txt"), [&] {
          return make_conjugations_j_mdic(at("/mkconjnv_out.txt").c_str(), s.words.c_str(), s.cforms.c_str(),
                                          w.c_str(), 0) == 1;
        }));
  sweep("select_addverb_lines_j_mdic", step_loader(at("/uniq_addverb_out.txt"), [&] {
          return select_addverb_lines_j_mdic(at("/uniq_addverb_out.txt").c_str(), s.words.c_str()) == 1;
        }));
  sweep("make_entries_j_mdic", step_loader(at("/jpdic_out.txt"), [&] {
          return make_entries_j_mdic(at("/jpdic_out.txt").c_str(), at("/mkconjnv_out.txt").c_str(), w.c_str(), 0) == 1;
        }));
  // Repeats and surfaces of several analyses.
  d.write("work/entries.txt", euc("食べた, 1る; V|ta\n食べた, 0; NC|x|\n食べた, 1る; V|ta\n見た, 1る; V|ta\n"
                                  "本, 0; NC|x|\n山, 0; NC|x|\n") +
                                  file_text(at("/jpdic_out.txt")));
  sweep("uniq_lines_j_mdic", step_loader(at("/uniq.txt"), [&] {
          return uniq_lines_j_mdic(at("/uniq.txt").c_str(), at("/entries.txt").c_str()) == 1;
        }));
  sweep("cluster_lines_j_mdic", step_loader(at("/cluster.txt"), [&] {
          return cluster_lines_j_mdic(at("/cluster.txt").c_str(), at("/entries.txt").c_str()) == 1;
        }));
  sweep("entry numbering", step_loader(at("/inf_num.txt"), [&] {
          return join_entries_j_mdic(at("/joined.txt").c_str(), at("/cluster.txt").c_str()) &&
                 entries_alone_j_mdic(at("/alone.txt").c_str(), at("/joined.txt").c_str()) &&
                 uniq_entries_j_mdic(at("/infotype.txt").c_str(), at("/alone.txt").c_str()) &&
                 number_lines_j_mdic(at("/numbered.txt").c_str(), at("/infotype.txt").c_str()) &&
                 number_surfaces_j_mdic(at("/inf_num.txt").c_str(), at("/numbered.txt").c_str(),
                                        at("/joined.txt").c_str());
        }));
  sweep("normalization table", step_loader(at("/normalization.euc"), [&] {
          return group_by_root_j_mdic(w.c_str()) == 1 && build_normalization_j_mdic(w.c_str()) == 1;
        }));
}

TEST(OutOfMemory, JapaneseCompileAndUserWords) {
  small_tables small;
  scratch_dir d;
  sources s(d);
  const std::string out = d.file("j.utk");
  sweep("build_j_mdic", compile_loader(out, [&] {
          build_j_mdic(out.c_str(), s.words.c_str(), s.cforms.c_str(), s.chmap.c_str(), s.euc_text.c_str(),
                       s.frequency.c_str(), s.compound.c_str(), s.filter.c_str(), s.normalization.c_str(),
                       s.tokenizer.c_str(), s.work.c_str(), 0);
        }), 8, 24);
  const std::string words = d.write("user.euc", euc("東京\n大阪\n"));
  const std::string added = d.file("added.utk");
  sweep("add_user_words_j_mdic", compile_loader(added, [&] {
          add_user_words_j_mdic(added.c_str(), words.c_str(), s.chmap.c_str(), out.c_str(), s.work.c_str());
        }), 8, 24);
}
