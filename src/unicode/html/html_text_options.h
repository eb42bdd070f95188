// html_text_options: the 256-byte table every HTML-to-text conversion takes.
// Entry k nonzero writes a character reference that decodes to byte k as a
// space; 0 keeps the byte. Literal bytes of the text are never looked up. The
// table has no header: its holder frees it with free_mem.
#pragma once
#include <stdint.h>

// The default table: every entry 0 but 160 (no-break space), which is 1.
// Null when no memory.
uint8_t* new_html_text_options(void);
