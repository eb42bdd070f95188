// Tokenizer files of the byte-text wrapper kind 544590807 made from a
// universal tokenizer file and a character map, so that engines that load
// tokenizers by path can cut Chinese, Japanese, Korean or Thai UTF-8 text.
// File: u32 0, u32 8872393, u32 544590807, then the wrapper's write slot
// output (544590807 and the wrapper body, encoding 85).
//
// Both writers load what they need before they create the output: a load that
// fails keeps its loader's message and writes nothing. An output that cannot
// be created reports "Can't open tkzo to write" (code 0).
#pragma once
#include <stdint.h>

struct chmap;

// The file at output from the universal tokenizer file at tokenizer_path and
// the character map file at map_path. 0 when written, -1 otherwise.
int32_t write_cjk_tokenizer_file(const char* output, const char* tokenizer_path, const char* map_path);
// Writes the CJK tokenizer file at output from the universal tokenizer file at
// tokenizer_path and a loaded character map, which stays the caller's. 0 when
// written, -1 otherwise.
int32_t write_cjk_tokenizer_file_chmap(const char* output, const char* tokenizer_path, chmap* map);
