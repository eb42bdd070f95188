// The lazy determinized object (type code 623492): an FSO that behaves as the
// determinization of its source, computing the subset construction of a state
// the first time its transitions are asked for. Computed states and
// transitions live in an editable output; resetDyn drops them under the
// object's reset policy.
//
// Stored form after the code: u32 reset type, u32 bound, u32 access type, when
// that is not 0 a u32 n and n band numbers, then the source's FSO stream.
// Reset types: 1 full, 2 drop only past the bound, 3 never; any other acts as 1.
//
// One thread per object: even stateType and firstTransX may change it.
#pragma once
#include <stdio.h>
#include <stdint.h>

#include "automata/fso_lazy/fso_lazy_reset.h"

struct fsobject;

// A blank lazy determinized object (no inner object, slots filled); null when no memory.
fsobject* blank_dyn_det_fso(void);
// Reads the stored form into a blank object: 100000000, or 0 (inner left none,
// nothing held) when the form is cut or its source cannot be read.
int32_t init_dyn_det_fso(fsobject* fso, FILE* stream);
// The object being determinized (the record's own reference, not a new one);
// none once the object is cleared or never read.
fsobject* source_dyn_det_fso(fsobject* fso);
