// The question router: decides how a question of a QASEARCH request becomes
// a search. Routes, in order: the question text read as a query string
// (CSEARCH), template answers with a qqd, the synonym dictionary, inexact
// matching (only with the process-wide allow-inexact-matches flag). The
// router fills the question's term list and transformation and sets its kind
// to 2 (ready) or 4 (no route).
//
// The router is given its resources ready. Release rule (free_qis_router):
// another owner's release does nothing; above one reference the count drops;
// the last releases the normalizer resources and the qqd.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "search/qa/router/qis_router_inexact.h"

struct normalizer_resources;
struct qqd;
struct lei_d;
struct question_record;
struct qa_context;
struct info_pair_list;

struct qis_router {
  uint32_t refcount;
  int32_t owner;
  normalizer_resources* resources;  // with the synonym dictionary, or null
  int32_t trace;                    // read by the concept search
  uint32_t pad20;
  qqd* decomposition;               // or null; its concept markers are the concept sets
};
static_assert(sizeof(qis_router) == 32);
static_assert(offsetof(qis_router, resources) == 8);
static_assert(offsetof(qis_router, trace) == 16);
static_assert(offsetof(qis_router, decomposition) == 24);

// An empty router; null when no memory.
qis_router* new_qis_router(void);
// Releases the router: nothing for another owner; a count of 2 or more drops by one; else it is freed.
void free_qis_router(qis_router* r, int32_t owner);
// Loads the question decomposition file (qqd) at path into the router,
// releasing the one held before, and returns it; the router owns it (do not
// free it). Null, the router unchanged, for a null router or path, or after
// the loader's error report: "%s: cannot open file\n", "%s: incorrect file
// type (%u)\n", "Unknown version (%u)\n" or a member's report.
qqd* load_qqd_qis_router(qis_router* r, const char* path);
// The question fact engine of the decomposition file the router holds; the router owns it
// (do not free it). Null when the router is null or holds no decomposition file.
lei_d* get_engine_qis_router(qis_router* r);
// Routes the question; 1.
int32_t route_question_qis_router(question_record* q, qis_router* r, qa_context* c);
// Stores the "[name:value]" items of the comma-separated info text as pairs;
// other pieces are passed over. The number of pairs.
uint32_t read_info_pairs(info_pair_list* l, const char* text);
