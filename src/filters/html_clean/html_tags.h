// The tag names the HTML cleaner turns into line breaks, each in a fixed set
// of case forms (small, capitalised and capitals, a few with one more form
// such as "BlockQuote"; h1-h6, img and p in small and capitals only), most
// with closing forms too. Matching is case-sensitive: only the listed forms
// count.
//
// Block forms are the exact bare tags "<F>" and, where listed, "</F>"; break
// prefixes are the same without the ">", whatever follows them (so "<link"
// and "<colgroup" begin with the prefixes "<li" and "<col").
#pragma once
#include <stdint.h>

// 1 when text (NUL-terminated) begins with a block form, its length in *length;
// 0 otherwise, *length untouched.
int32_t match_block_tag_html(const char* text, uint32_t* length);
// 1 when text (NUL-terminated) begins with a break prefix, else 0.
int32_t match_break_tag_html(const char* text);
