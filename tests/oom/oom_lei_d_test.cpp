// Allocation failures while fact engines are read: a clean failure or a
// complete engine at every failure point.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "oom_sweep.h"
#include "facts/engine/lei_d.h"
#include "facts/engine/lei_d_io.h"
#include "facts/engine/lei_d_io_test_util.h"

namespace {

using oom::stream_loader;
using oom::sweep;

TEST(OutOfMemory, FactEngineReader) {
  lei_d* e = lei_io_test::sample_engine();
  sweep("read_lei_d", stream_loader<lei_d>(lei_io_test::form_of(e), read_lei_d,
                                           [](FILE* f, lei_d* x) { write_lei_d(f, x); },
                                           [](lei_d* x) { free_lei_d(x, 0); }));
  free_lei_d(e, 0);
}

}  // namespace
