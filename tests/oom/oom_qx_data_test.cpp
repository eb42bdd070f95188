// The allocation-failure sweep (oom_sweep.h) over the extraction data reader
// (levels, names, arrays, a normalizer, a tokenizer, a pattern dictionary),
// the normalizer reader and the extraction context reader.
#include "oom_sweep.h"
#include "extract/normalizer/normalizer.h"
#include "extract/extraction_data/qx_context.h"
#include "extract/extraction_data/qx_data.h"
#include "extract/extraction_data/qx_data_test_util.h"

using namespace oom;

TEST(OutOfMemory, ExtractionDataReaders) {
  qx_data* d = qx_test::full_sample(nullptr);
  // The large case tables add only one allocation each, at a high cost per run.
  release_case_mapping(d->case_mapping, 0);
  d->case_mapping = nullptr;
  std::string data = written_text([&](FILE* out) { write_qx_data(out, d); });
  std::string norm = written_text([&](FILE* out) { write_normalizer(out, d->normalizers[2]); });
  qx_context* c = new_qx_context_for_data(d);
  std::string context = written_text([&](FILE* out) { write_qx_context(out, c); });
  free_qx_context(c, 0);
  free_qx_data(d, 0);
  EXPECT_GT(sweep("read_qx_data", stream_loader<qx_data>(data, read_qx_data, [](FILE* out, qx_data* x) { write_qx_data(out, x); },
                                               [](qx_data* x) { free_qx_data(x, 0); })),
            100u);
  sweep("read_normalizer",
        stream_loader<normalizer>(norm, read_normalizer, [](FILE* out, normalizer* x) { write_normalizer(out, x); },
                                  [](normalizer* x) { free_normalizer(x, 0); }));
  sweep("read_qx_context",
        stream_loader<qx_context>(context, read_qx_context, [](FILE* out, qx_context* x) { write_qx_context(out, x); },
                                  [](qx_context* x) { free_qx_context(x, x->owner); }));
}
