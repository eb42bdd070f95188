// Building a Korean universal tokenizer file (first word 23098) from its
// sources: one UTF-16 word list per morpheme tag, the tag names, a pattern
// file of allowed tag sequences ("N/J" lines), verb and adjective stem and
// ending lists (every stem conjugated with every ending, the forms becoming
// the "VP" and "AD" dictionaries and their stem rules), an optional morpheme
// score list ("number,morpheme" lines) and an optional sub-tokenizer file.
//
// Intermediate files go into the work directory under fixed names; several
// stay as by-products: pattern.fso, <tag>.fso, korean.weights, vp.fso and
// ap.fso, korean.weights.vp.<chunk> and korean.weights.adj.<chunk>, the rule
// files vp_pt.* and adj_pt.*, vp_stem.fso, adj_stem.fso and korean.kmd.
#pragma once
#include <stdint.h>

struct d_strings;

// Builds the file at output. A tag name that is empty or holds '/', '\\',
// ".." or a control character stops the build before any file is written
// ("Invalid tag name (%s)\n"); an input or work file that cannot be opened
// stops it with "Unable to open %s." ("I can't open pattern file.\n" for
// the pattern file), and no output file is made. A stem list without a
// non-empty line leaves that pass's dictionary and stem rules out.
void build_korean_tokenizer(const char* output, d_strings* list_paths, d_strings* tag_names, uint32_t n,
                            const char* verb_stems, const char* verb_endings, const char* adjective_stems,
                            const char* adjective_endings, const char* pattern, const char* scores,
                            const char* sub_tokenizer, const char* work_dir);
