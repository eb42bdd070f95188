// Releases of the engine-only records, until their forms land: no engine
// can hold one yet, so there is nothing to give back.
#include "qbtcat/lei/lei_d.h"

void free_fact_rules(fact_rules*, int32_t) {}
void free_person_names(person_names*, int32_t) {}
