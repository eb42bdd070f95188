// Allocation failures while a handle is made and creates an index: a clean
// failure (nothing left allocated) or the same files as a run that met none.
#include <string>

#include "search/serve/handle/qix_handle.h"
#include "search/serve/handle/qix_index_config.h"
#include "oom_sweep.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "scratch_dir.h"

namespace {

// Holds what all loads share: a saved tokenizer that splits at blanks, tabs and newlines, and a
// configuration naming its file. The destructor frees the configuration before the directory
// member is destroyed.
struct handle_sweep {
  scratch_dir dir;
  qix_index_config* config = nullptr;
  handle_sweep() {
    std::string tkzo = dir.file("blank.tkzo");
    tokenizer_o* t = new_charset_from_str_tokenizer_o("[^ \t\n]");
    save_tokenizer_o(tkzo.c_str(), t);
    free_tokenizer_o(t, 0);
    config = new_qix_index_config();
    add_field_qix_index_config(config, "title", QIX_FIELD_TEXT);
    add_field_qix_index_config(config, "lang", QIX_FIELD_BOOLEAN);
    set_tokenizer_qix_index_config(config, tkzo.c_str());
  }
  ~handle_sweep() { free_qix_index_config(config); }
};

}  // namespace

TEST(OomQixHandleCreate, CreateIndex) {
  handle_sweep s;
  std::string prefix = s.dir.file("made/idx");
  oom::loader l = {[&]() -> void* {
                     // Files left by the previous load are removed first. Otherwise a run that
                     // wrote nothing could be described by the files of an earlier one.
                     remove((prefix + ".sb").c_str());
                     remove((prefix + ".config").c_str());
                     qix_handle* h = new_qix_handle();
                     // Any nonzero result counts as a failure and the handle is freed. A handle
                     // that could not be made skips the call and is returned as null.
                     if (h && create_index_qix_handle(h, prefix.c_str(), s.config) != 0) {
                       free_qix_handle(h);
                       return nullptr;
                     }
                     return h;
                   },
                   [&](void*) { return file_text(prefix + ".sb") + "|" + file_text(prefix + ".config"); },
                   [](void* h) { free_qix_handle((qix_handle*)h); }};
  oom::sweep("create_index_qix_handle", l);
}
