// Segmentation candidates, the reusable work arrays of one dictionary
// segmentation, and the least-cost path through a lattice automaton.
//
// A candidate is four u32 {start, end (inclusive), length, tag} stored at
// entries 4i .. 4i + 3 of an int_array, positions in 16-bit units of the text
// being segmented. Its tag is ASCII_RUN_TAG, UNKNOWN_TAG or the value (at least
// 1) of a dictionary word's final state; each dictionary may add tags of its own.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct fsobject;
struct int_array;
struct d_string;
struct d_ustring;

// Tag of a run of units below 256.
constexpr uint32_t ASCII_RUN_TAG = 28347298;
// Tag of an unknown character or span.
constexpr uint32_t UNKNOWN_TAG = 71283947;

struct seg_candidate {
  uint32_t start;
  uint32_t end;  // inclusive
  uint32_t length;
  uint32_t tag;
};
static_assert(sizeof(seg_candidate) == 16);

// One per tokenizing state: every segmentation overwrites what it holds; the
// arrays keep their size from text to text.
struct cjk_seg_workspace {
  uint32_t ref_count;  // 0 when created
  uint32_t owner;
  fsobject* lattice;              // editable, one band of integers; cleared per lattice
  int_array* candidates;          // four entries per candidate
  int_array* region_candidates;   // the candidates of one region, positions made relative
  int_array* path;                // token ends of the least-cost path
  d_string* flags;                // one byte per candidate: 1 when weighted by frequency
  d_string* region_flags;
  int_array* coverage;            // candidates containing a position without starting there
  int_array* starts;              // candidates starting at a position
  d_ustring* region_text;
  int_array* path_tags;
  int_array* furthest;            // largest end + 1 of the candidates starting at a position
};
static_assert(sizeof(cjk_seg_workspace) == 96);
static_assert(offsetof(cjk_seg_workspace, lattice) == 8);
static_assert(offsetof(cjk_seg_workspace, candidates) == 16);
static_assert(offsetof(cjk_seg_workspace, region_candidates) == 24);
static_assert(offsetof(cjk_seg_workspace, path) == 32);
static_assert(offsetof(cjk_seg_workspace, flags) == 40);
static_assert(offsetof(cjk_seg_workspace, region_flags) == 48);
static_assert(offsetof(cjk_seg_workspace, coverage) == 56);
static_assert(offsetof(cjk_seg_workspace, starts) == 64);
static_assert(offsetof(cjk_seg_workspace, region_text) == 72);
static_assert(offsetof(cjk_seg_workspace, path_tags) == 80);
static_assert(offsetof(cjk_seg_workspace, furthest) == 88);

// A workspace with room for 50000 candidates and 10000 positions, reference
// count 0; null when no memory.
cjk_seg_workspace* new_cjk_seg_workspace(void);
// Nothing for another owner (or null); decrements above one reference; else
// frees the lattice, every array and the record.
void release_cjk_seg_workspace(cjk_seg_workspace* w, uint32_t owner);
// A new editable one-band automaton over a fresh integer alphabet; null after a report.
fsobject* new_lattice_fso(void);

// Stores candidate i at entries 4i .. 4i + 3, growing the array; 0 when no memory.
int32_t set_seg_candidate(int_array* candidates, uint32_t i, uint32_t start, uint32_t end, uint32_t length,
                          uint32_t tag);
// Candidate i as stored (zeros beyond the array).
seg_candidate get_seg_candidate(const int_array* candidates, uint32_t i);
// The tag of the first candidate from k (below count) whose start is at least
// (at_least) or exactly start and whose end is end (any end for 100000000); 0
// when none.
uint32_t tag_of_seg_candidates(const int_array* candidates, uint32_t k, uint32_t count, uint32_t start,
                               uint32_t end, bool at_least);
// Room for n entries, all 0; false when no memory.
bool zero_seg_array(int_array* a, uint32_t n);

// A segmenter's output: token ends and tags, in step; ok turns false at the
// first store that fails, and later tokens are not added.
struct seg_token_out {
  int_array* ends;
  int_array* tags;
  uint32_t n;
  bool ok;
  void add(uint32_t end, uint32_t tag);
};

// The least-cost path from state 0 to the first final state settled, costs
// the integer labels on band (band 100000000: every transition costs 1; among
// equal costs the route found first stays). path gets the states after 0 in
// order; labels, when given, the label vectors of the transitions between
// consecutive path states. Returns the number of path states: 0 when no final
// state other than 0 is reached, or when no memory.
uint32_t shortest_path_fso(int_array* path, int_array* labels, uint32_t band, fsobject* automaton);
