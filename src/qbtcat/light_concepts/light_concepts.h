// light_concepts: the small concept matcher kept by fact engines and by rule
// sets of the oldest layouts. Not built yet: reading reports "operation not
// available" (code 0) and gives null.
#pragma once
#include <stdint.h>
#include <stdio.h>

struct light_concepts;

// Null after "operation not available".
light_concepts* read_light_concepts(FILE* stream);
// Nothing (no light_concepts can exist yet).
void free_light_concepts(light_concepts* set, uint32_t owner);
