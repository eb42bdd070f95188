// Allocation failures while SAM projects are read (libxml2 allocates through
// the engine too), while rule bodies are converted, and while a model is
// built from a project: a clean failure or a complete object.
#include <string.h>

#include "oom_sweep.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "sentiment/sam_rule/rule_body.h"
#include "sentiment/sam_rule/sam_grammars.h"
#include "sentiment/sam_rule/sam_project.h"
#include "sentiment/sam_rule/sam_project_test_util.h"
#include "sentiment/sam_rule/sam_rule.h"
#include "sentiment/sam_rule/samrule_build.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "scratch_dir.h"

using namespace oom;

namespace {

// Flattens builders and models to text, so that a read which lost an allocation half way can be
// told from a whole one. describe walks a sam_rule_builder and calls rules_of for each rule list
// it meets; ProjectRead uses it on a project read from XML and also sweeps the conversion of one
// rule body. ModelBuild goes further, from project file to finished model, and takes the model's
// own written form as its text. Each loader returns null only after freeing what it made,
// otherwise hands the object on to be described and dropped.
std::string rules_of(const sam_rule_list& l) {
  std::string out = "[";
  for (uint32_t i = 0; i < l.count; i++) {
    const sam_project_rule* r = (const sam_project_rule*)get_ptr_array(l.rules, i);
    out += std::to_string(r->serial) + ":" + r->body->buf + " ";
  }
  return out + "]";
}

// Product, feature and entity records are walked in stored order and joined without separators
// between the parts. The text is meant for comparing two builders, not for reading back. A field
// left out here could be lost in a failed read without this text changing, so new builder fields
// that a read fills belong here too.
std::string describe(sam_rule_builder* b) {
  std::string out = std::to_string(b->expected_rule_count) + b->tokenizer->buf + b->pos_tagger->buf +
                    rules_of(b->positive) + rules_of(b->negative) + rules_of(b->neutral);
  for (uint32_t m = 0; m < b->product_count; m++) {
    const sam_project_product* p = (const sam_project_product*)get_ptr_array(b->products, m);
    // The name is taken twice, from the product record and from product_names at the same index m.
    // The two lists must stay in step, and a product whose name reached just one of them changes
    // the text. Entities are treated the same way below.
    out += std::string(p->name->buf) + get_d_strings(nullptr, b->product_names, m) + rules_of(p->definitions) +
           rules_of(p->positive) + rules_of(p->negative);
    for (uint32_t i = 0; i < p->feature_count; i++) {
      const sam_project_feature* f = (const sam_project_feature*)get_ptr_array(p->features, i);
      out += std::string(f->parent->buf) + "/" + f->name->buf + rules_of(f->definitions) + rules_of(f->negative);
    }
  }
  for (uint32_t e = 0; e < b->entity_count; e++) {
    const sam_project_entity* x = (const sam_project_entity*)get_ptr_array(b->entities, e);
    out += std::string(x->name->buf) + get_d_strings(nullptr, b->entity_names, e) + rules_of(x->rules);
  }
  return out;
}

}  // namespace

TEST(OomSamProject, ProjectRead) {
  scratch_dir dir;
  std::string path = dir.write("p.xml", sam_project_test::project(sam_project_test::tool("Tokenizer", "t.tok")));
  sweep("project", {[path]() -> void* {
                      sam_rule_builder* b = new_sam_rule_builder();
                      // Zero means the project was read. On any other result the builder still
                      // belongs to this caller, which frees it before reporting the failure with
                      // null.
                      if (b && read_xml_sam_rule_builder(b, path.c_str()) != 0) {
                        free_sam_rule_builder(b, 0);
                        return nullptr;
                      }
                      return b;
                    },
                    [](void* b) { return describe((sam_rule_builder*)b); },
                    [](void* b) { free_sam_rule_builder((sam_rule_builder*)b, 0); }});
  sweep("rule body", {[]() -> void* {
                        // The count is taken before the first allocation, so the comparison below
                        // covers the two strings as well as the conversion. It is a running total,
                        // hence the difference matters and not whether it is zero.
                        uint64_t failed = failed_allocations_mem();
                        d_string* args = new_d_string(4);
                        d_string* out = new_d_string(4);
                        if (args && out) convert_rule_body(args, out, "_a{_def{ car}} near _b{_def{x/y}}z DIST_2");
                        // The conversion has no result: a lost allocation shows in the memory layer's count.
                        bool whole = args && out && failed_allocations_mem() == failed;
                        // args is freed on both paths because only out is the result. Either
                        // pointer can be null here when its creation failed, so free_d_string has
                        // to accept null.
                        free_d_string(args);
                        if (!whole) {
                          free_d_string(out);
                          return nullptr;
                        }
                        return out;
                      },
                      [](void* s) { return std::string(((d_string*)s)->buf); },
                      [](void* s) { free_d_string((d_string*)s); }});
}

// The whole build: project read, rule file, compile and model tables.
TEST(OomSamProject, ModelBuild) {
  scratch_dir dir;
  std::string tok = dir.file("blank.tok");
  tokenizer_o* t = new_charset_from_str_tokenizer_o("[^ \t\n]");
  // Success is nonzero here, the reverse of read_xml_sam_rule_builder, where zero is success. The
  // tokenizer must be on disk before the sweep, since the project refers to it by path.
  ASSERT_NE(save_tokenizer_o(tok.c_str(), t), 0);
  free_tokenizer_o(t, t->owner);
  std::string path = dir.write("p.xml", sam_project_test::project(sam_project_test::tool("Tokenizer", tok) +
                                                                  sam_project_test::tool("TempFilePrefix",
                                                                                         dir.file("m"))));
  start_grammars_sam();  // process-wide, made once outside the sweep
  // Nothing but the path is captured, so each run starts again from the project file. The
  // temporary file prefix lies in the scratch directory, which has to outlive the sweep.
  sweep("model",
        {[path]() -> void* { return build_from_project_sam_rule(path.c_str()); },
         [](void* m) { return written_text([&](FILE* f) { write_sam_rule(f, (sam_rule*)m); }); },
         [](void* m) { free_sam_rule((sam_rule*)m, 0); }},
        60, 60);
}
