// The analyzer kinds behind one type word: one table of read, write, free and
// apply operations indexed by type.
#include "morphology/analyzers/mdic_analyzer.h"

#include "morphology/analyzers/affix_analyzer.h"
#include "morphology/analyzers/compound_analyzer.h"
#include "morphology/analyzers/lexicon_analyzer.h"
#include "morphology/analyzers/mdic_lists.h"
#include "morphology/analyzers/seg_analyzer.h"
#include "base/stream/stream.h"

namespace {

// Routes reading, writing, freeing and applying of an analyzer through a table of functions
// indexed by the type word at the head of its record. Reading takes that word from the stream,
// lets the chosen kind build the record and stores the word in it; later calls choose the same
// kind from there. The type must therefore stay unchanged for the life of the record, since it
// also decides which struct the pointer is cast to.
struct analyzer_kind {
  void* (*read)(FILE* stream);
  void (*write)(void* analyzer, FILE* stream);
  void (*free)(void* analyzer);
  uint32_t (*apply)(d_strings* first, d_strings* second, const char* word, void* analyzer);
};

// Each kind's operations behind the common signatures.
template <typename T, T* (*Read)(FILE*), void (*Write)(T*, FILE*), void (*Free)(T*),
          uint32_t (*Apply)(d_strings*, d_strings*, const char*, T*)>
constexpr analyzer_kind kind_of() {
  // Lambdas without captures convert to plain function pointers, which lets the table be
  // constexpr; each casts the untyped record back to its own T.
  return {[](FILE* f) -> void* { return Read(f); }, [](void* a, FILE* f) { Write((T*)a, f); },
          [](void* a) { Free((T*)a); },
          [](d_strings* first, d_strings* second, const char* word, void* a) {
            return Apply(first, second, word, (T*)a);
          }};
}

// A row's position is its type number, so the order must follow the MDIC_ values. Rows 0, 3, 5 and
// 6 share one record and body format and differ only in how they apply; 5 and 6 are the same
// throughout.
constexpr analyzer_kind KINDS[] = {
    kind_of<seg_analyzer, read_seg_analyzer, write_seg_analyzer, free_seg_analyzer, apply_seg_analyzer>(),
    kind_of<affix_analyzer, read_affix_analyzer, write_affix_analyzer, free_affix_analyzer, apply_affix_analyzer>(),
    kind_of<compound_analyzer, read_compound_analyzer, write_compound_analyzer, free_compound_analyzer,
            apply_compound_analyzer>(),
    kind_of<seg_analyzer, read_seg_analyzer, write_seg_analyzer, free_seg_analyzer, apply_boundary_seg_analyzer>(),
    kind_of<lexicon_analyzer, read_lexicon_analyzer, write_lexicon_analyzer, free_lexicon_analyzer,
            apply_lexicon_analyzer>(),
    kind_of<seg_analyzer, read_seg_analyzer, write_seg_analyzer, free_seg_analyzer, apply_feature_seg_analyzer>(),
    kind_of<seg_analyzer, read_seg_analyzer, write_seg_analyzer, free_seg_analyzer, apply_feature_seg_analyzer>(),
};
constexpr uint32_t NB_KINDS = sizeof KINDS / sizeof KINDS[0];

// Any other type word is served as type 0.
const analyzer_kind& kind_for(uint32_t type) { return KINDS[type < NB_KINDS ? type : MDIC_SEG]; }

}  // namespace

mdic_analyzer* read_analyzer_mdic(FILE* stream) {
  uint32_t type = 0;
  if (!read_word_mdic(stream, &type)) return (mdic_analyzer*)corrupt_body_mdic();
  mdic_analyzer* a = (mdic_analyzer*)kind_for(type).read(stream);
  // The stream's number replaces whatever the reader stored: a body of type 9 is read as type 0
  // but keeps 9, and is written back as 9.
  if (a) a->type = type;
  return a;
}

void write_analyzer_mdic(mdic_analyzer* analyzer, FILE* stream) {
  write_uint32_stream(stream, analyzer->type);
  kind_for(analyzer->type).write(analyzer, stream);
}

void free_analyzer_mdic(mdic_analyzer* analyzer) {
  if (analyzer) kind_for(analyzer->type).free(analyzer);
}

uint32_t apply_analyzer_mdic(d_strings* first, d_strings* second, const char* word, mdic_analyzer* analyzer) {
  return kind_for(analyzer->type).apply(first, second, word, analyzer);
}

uint64_t identity_analyzer_mdic(const mdic_analyzer* analyzer) {
  const uint32_t t = analyzer->type;
  // Tests for the kinds without a serial, so an unknown type such as 9, which was read as a
  // seg_analyzer, still reaches the cast below.
  if (t == MDIC_AFFIX || t == MDIC_COMPOUND || t == MDIC_LEXICON) return 0;
  return ((const seg_analyzer*)analyzer)->serial;
}

uint32_t apply_with_work_analyzer_mdic(d_strings* first, d_strings* second, const char* word,
                                       mdic_analyzer* analyzer, analyzer_work_mdic* work) {
  const uint32_t t = analyzer->type;
  // A new kind with another record must join this test and the one in identity_analyzer_mdic, or
  // it would be cast to seg_analyzer.
  const bool segmentation = t != MDIC_AFFIX && t != MDIC_COMPOUND && t != MDIC_LEXICON;
  if (work && segmentation) return apply_with_work_seg_analyzer(first, second, word, (seg_analyzer*)analyzer, work);
  return apply_analyzer_mdic(first, second, word, analyzer);
}
