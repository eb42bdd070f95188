// Shared by the client's sources: record stacks and project lookup.
#pragma once
#include <stdint.h>

#include "crawler/categorization_client/vindal_client.h"

enum : uint32_t { VINDAL_KIND_MCAT = 1, VINDAL_KIND_CONCEPTS = 2, VINDAL_KIND_RUXO = 3 };

// A record from the spare stack, or a new one; null when no memory.
vindal_category_result* take_category_vindal(vindal_result* result);
vindal_concept_result* take_concept_vindal(vindal_result* result);
vindal_fact_result* take_fact_vindal(vindal_result* result);
// Empties the record and puts it on its spare stack (frees it when the stack cannot grow).
void recycle_category_vindal(vindal_result* result, vindal_category_result* record);
void recycle_fact_vindal(vindal_result* result, vindal_fact_result* record);
void recycle_concept_vindal(vindal_result* result, vindal_concept_result* record);
// Appends one project per name, in order; 0, or -1 when no memory.
int32_t set_projects_vindal(vindal_result* result, uint32_t kind, const d_strings* names);
vindal_project_list* list_vindal(vindal_result* result, uint32_t kind);
// The current project of the kind; null when there is none.
vindal_project* current_project_vindal(vindal_result* result, uint32_t kind);
// Sets s to text; false when no memory.
bool set_d_string_checked_vindal(d_string* s, const char* text);
// One exchange of the kind over an already open connection to the server
// (greeting first), closed after it; 0 or -1. For replaying replies.
int32_t exchange_on_socket_vindal(vindal_client* client, int32_t socket, vindal_request* request,
                                  vindal_result* result, uint32_t kind);
