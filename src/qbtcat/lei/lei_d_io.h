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

constexpr uint32_t LEI_D_TYPE = 39832789;
constexpr uint32_t LEI_D_VERSION = 2;

// Writes the engine (version 2).
void write_lei_d(FILE* stream, lei_d* engine);
// The file header, then the engine.
void write_file_lei_d(FILE* stream, lei_d* engine);
// Count 0. Null after "Incorrect file type" or "Unknown version" (code 0), or
// when a member's reader fails (the engine read so far is released), or when
// the rule table is cut short or points past its elements.
lei_d* read_lei_d(FILE* stream);
// The engine of the file at path; null without a message when it cannot be
// opened or its header names another type, else as read_lei_d.
lei_d* load_lei_d(const char* path);
// Writes the engine file to path ("wb"): 1 when it closes cleanly, 0 when it
// cannot be opened or the close fails.
uint32_t save_lei_d(const char* path, lei_d* engine);
// The engine's symbol alphabet (no reference taken); null without an engine.
alph_o* get_alphabet_lei_d(lei_d* engine);
