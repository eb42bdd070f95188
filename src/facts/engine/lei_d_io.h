// The fact engine's stored form and files.
//
// Engine (u32 each): 39832789, version (2 written; 1 and 2 read); the
// tokenizer behind 8872393, the sentence tokenizer behind 9238743, the
// morphology dictionary behind 90532, the HN tagger behind 98237483, the
// symbol alphabet behind 8533; the rule count R and, when R > 0, R rule
// starts, R rule lengths, the element total T, T inputs, T outputs, T
// operator codes, T weights and the rules automaton (FSO type code and body);
// the concept set behind 3254093, the relation database behind 49382783, the
// fact rules behind 23387, the person names behind 239837, and in version 2
// the light concepts behind 9283749. An absent member is the word 100000000;
// any other word in a marker's place reads as absence.
//
// Engine file: u32 1, u32 39832789, then the engine.
#pragma once
#include <stdint.h>
#include <stdio.h>

struct alph_o;
struct lei_d;
struct mrph_scratch_pool;
struct text_item_graph;

constexpr uint32_t LEI_D_TYPE = 39832789;
constexpr uint32_t LEI_D_VERSION = 2;

// Writes the engine (version 2).
void write_lei_d(FILE* stream, lei_d* engine);
// Writes the engine file form of engine to the open binary stream: u32 1,
// u32 39832789, then the engine's stored form (version 2; a null engine
// writes only its header). The stream stays open; write failures are not
// reported (check the stream).
void write_file_lei_d(FILE* stream, lei_d* engine);
// Count 0. Null after "Incorrect file type" or "Unknown version" (code 0), or
// when a member's reader fails (the engine read so far is released), or when
// the rule table is cut short or points past its elements.
lei_d* read_lei_d(FILE* stream);
// Loads the fact extraction engine file at path (u32 1, u32 39832789, then the
// engine); the caller releases it with free_lei_d (owner 0). Null, always with a
// report (code 0): the reader's own ("Incorrect file type", "Unknown version", ...)
// for a damaged engine, else "%s: cannot open file", "%s: empty file" or "%s:
// incorrect file type" with the path.
lei_d* load_lei_d(const char* path);
// Writes the engine file to path ("wb"): 1 when it closes cleanly, 0 when it
// cannot be opened or the close fails.
uint32_t save_lei_d(const char* path, lei_d* engine);
// The engine's symbol alphabet (no reference taken); null without an engine.
alph_o* get_alphabet_lei_d(lei_d* engine);

// Sets up the graph's run alphabet (its band-0 alphabet) from the engine's
// symbol alphabet A before a span; labels of the run never go into A. A plain
// A: a graph without a run alphabet takes the pool's writable copy of A (the
// pool keeps it; the caller gives it back to the pool after the run). A
// layered A (a chain alphabet): the graph's layered run alphabet gets A as
// its base (its top layer emptied when the base changes), or a graph without
// one gets a new chain of A and an empty top layer (1000 buckets, ids kept).
// A graph without a band-1 alphabet gets an integer one. 1; 0 after
// "Incorrect Mixture of alphabets" (code 0) for a layered A and a run alphabet
// of another kind, or without an engine alphabet or memory.
uint32_t sync_qei_lei(text_item_graph* graph, lei_d* engine, mrph_scratch_pool* pool);
