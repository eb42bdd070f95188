// Whether a finite-state object is deterministic on one band read as input:
// no state has two transitions with the same label on that band. Sets no
// property itself.
#pragma once
#include <stdint.h>
#include <stdio.h>

struct fsobject;

// 100000000 when fso is sequential on band (also without states), 1 when it is
// not. With a report stream, writes "Transducer is sequential on band %u.\n",
// or "Transducer is NOT sequential on band %u;\n" and "state %u has two
// transitions with \"%s\" as input.\n" (the label's text in the band's
// alphabet) for the first offending state in state order.
uint32_t test_sequential_band_fso(FILE* report, fsobject* fso, uint32_t band);
