// Allocation failures while sentiment model objects read their embedded forms
// and hybrid streams: a clean failure (the object keeps its model) or the
// whole model.
#include "oom_sweep.h"
#include "sentiment/sam_hybrid/sam_hybrid.h"
#include "sentiment/sam_o/sam_o.h"
#include "sentiment/sam_o/sam_o_test_util.h"

using namespace oom;

namespace {

std::string embedded(sam_o* o) { return written_text([&](FILE* f) { write_sam(o, f); }); }

// read_sam into a new object; the object when it read, else none (and nothing left).
loader object_loader(const std::string& bytes) {
  return {[bytes]() -> void* {
            sam_o* o = new_stat_sam_o();
            if (!o) return nullptr;
            void* before = o->model;
            FILE* f = stream_with_text(bytes);
            int32_t read = read_sam(o, f);
            close_file_cookies(f);
            if (read == 0) return o;
            EXPECT_EQ(o->model, before);
            release_sam_o(o, 0);
            return nullptr;
          },
          [](void* p) { return embedded((sam_o*)p); },
          [](void* p) { release_sam_o((sam_o*)p, 0); }};
}

TEST(OomSamModel, ReadEachKind) {
  capture_errors errors;
  sam_o_test::models m;
  for (sam_o* o : {m.rule(), m.stat(), m.hybrid()}) {
    ASSERT_NE(o, nullptr);
    std::string bytes = embedded(o);
    uint32_t kind = o->kind;
    release_sam_o(o, 0);
    ASSERT_FALSE(bytes.empty());
    EXPECT_GT(sweep(kind == SAM_KIND_RULE_BASED ? "sam_o rule" : kind == SAM_KIND_HYBRID ? "sam_o hybrid" : "sam_o stat",
                    object_loader(bytes)),
              0u);
    if (kind == SAM_KIND_HYBRID) {
      EXPECT_GT(sweep("sam_hybrid",
                      stream_loader<sam_hybrid>(bytes.substr(4), read_sam_hybrid,
                                                [](FILE* f, sam_hybrid* h) { write_sam_hybrid(f, h); },
                                                [](sam_hybrid* h) { free_sam_hybrid(h, 0); })),
                0u);
    }
  }
}

}  // namespace
