// Loading a speller of the wamerican word list (about 100k words): read from
// its stored form with read_speller, and rebuilt over its memory image, beside
// hunspell constructing a Hunspell object from the same list as a .dic with an
// empty .aff. The speller's dictionary is stored in the read-only direct-index
// form (mul_dir_4). Milliseconds per load; the ratios are rvqb's over hunspell's.
#include <benchmark/benchmark.h>
#include <hunspell.hxx>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "base/regions/plmr.h"
#include "spelling/speller/speller.h"
#include "spelling/speller/speller_word_tkzo.h"
#include "spell_kit/spell_kit.h"

namespace {

const char* WORDS = "/usr/share/dict/american-english";

struct fixture {
  std::string dir;
  std::string speller_path, dic_path, aff_path;
  spell_kit::image_out* image = nullptr;
  size_t words = 0;
  bool ready = false;
};

std::vector<std::string> word_list() {
  std::vector<std::string> v;
  std::ifstream in(WORDS);
  std::string w;
  while (std::getline(in, w))
    if (!w.empty()) v.push_back(w);
  return v;
}

fixture& data() {
  static fixture f = [] {
    fixture x;
    std::vector<std::string> words = word_list();
    if (words.empty()) return x;
    char t[] = "/tmp/speller_benchXXXXXX";
    if (!mkdtemp(t)) return x;
    x.dir = t;
    x.words = words.size();
    x.speller_path = x.dir + "/words.speller";
    x.dic_path = x.dir + "/words.dic";
    x.aff_path = x.dir + "/words.aff";
    std::ofstream(x.aff_path) << "";
    std::ofstream dic(x.dic_path);
    dic << words.size() << "\n";
    for (const std::string& w : words) dic << w << "\n";
    dic.close();

    spell_kit::speller_spec spec;
    spec.words = words;
    spec.user_dics = {};
    spec.accents = false;
    spec.tokenizers = false;
    spec.matcher = false;
    speller* kit = spell_kit::kit_speller(spec);
    // Stored spellers carry their dictionary in a read-only direct-index form.
    bool made = false;
    fsobject* direct = spell_kit::imageable_fso(kit->core->main, &made);
    if (!made) return x;
    direct->refcount++;
    release_or_destroy_fso(kit->core->main);
    kit->core->main = direct;
    std::vector<uint8_t> bytes = spell_kit::speller_bytes(kit);
    spell_kit::free_kit_speller(kit);
    std::ofstream(x.speller_path, std::ios::binary).write((const char*)bytes.data(), (std::streamsize)bytes.size());

    speller* sp = spell_kit::read_bytes_with(bytes, [](FILE* f) { return read_speller(f); });
    if (!sp) return x;
    // The default third tokenizer has no image: the image carries the speller's own kinds.
    free_tokenizer_o(sp->tokenizers[2], 0);
    sp->tokenizers[2] = new_speller_word_tkzo(nullptr);
    sp->tokenizers[2]->ref_count++;
    x.image = new spell_kit::image_out(bytes.size() * 8 + (64u << 20));
    x.ready = spell_kit::speller_image(*x.image, sp) != nullptr;
    free_speller(sp, 0);
    return x;
  }();
  return f;
}

void BM_read_speller(benchmark::State& state) {
  fixture& f = data();
  if (!f.ready) {
    state.SkipWithError("no word list or no speller");
    return;
  }
  for (auto _ : state) {
    FILE* in = fopen(f.speller_path.c_str(), "rb");
    speller* sp = read_speller(in);
    close_file_cookies(in);
    benchmark::DoNotOptimize(sp);
    free_speller(sp, 0);
  }
  state.counters["words"] = (double)f.words;
}

void BM_rebuild_speller_image(benchmark::State& state) {
  fixture& f = data();
  if (!f.ready) {
    state.SkipWithError("no word list or no speller");
    return;
  }
  image_range range{f.image->base(), f.image->base() + f.image->used};
  for (auto _ : state) {
    speller* sp = offset_pointers_in_range_speller((const speller*)f.image->base(), image_move{0, 1}, nullptr, range);
    benchmark::DoNotOptimize(sp);
    free_speller(sp, 0);
  }
  state.counters["image_MB"] = (double)f.image->used / (1 << 20);
}

void BM_hunspell_load(benchmark::State& state) {
  fixture& f = data();
  if (!f.ready) {
    state.SkipWithError("no word list");
    return;
  }
  for (auto _ : state) {
    Hunspell* h = new Hunspell(f.aff_path.c_str(), f.dic_path.c_str());
    benchmark::DoNotOptimize(h);
    delete h;
  }
}

}  // namespace

BENCHMARK(BM_read_speller)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_rebuild_speller_image)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_hunspell_load)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();
