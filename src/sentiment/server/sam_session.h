// The send discipline and the bounded readers shared by the sentiment
// server's handlers and its dispatcher.
#pragma once
#include <stdint.h>

struct d_string;
struct sam_server_session;

// Logs text when logging is on, then sends its n bytes unless the session is
// broken; a failed send breaks it. 0 when sent, else -1.
int32_t send_bytes_sam_server(sam_server_session* session, const char* text, uint64_t n);
// The same for a NUL-terminated text.
int32_t send_text_sam_server(sam_server_session* session, const char* text);
// Sends "# <formatted text>\n" by the same discipline.
int32_t send_info_sam_server(sam_server_session* session, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// Reads one line of at most cap bytes (CR kept) within the server time-out;
// 1, or 0 with the session broken after a time-out, a close or a longer line.
int32_t read_line_sam_server(sam_server_session* session, d_string* into, uint64_t cap);
// Reads an unsigned number with automatic base ("0x" hexadecimal, a leading
// 0 octal) filling the whole text but for blanks and a CR; 1, or 0 for a
// sign, an overflow or any other text.
int32_t parse_size_sam_server(const char* text, uint64_t* out);
// Sets out to the n bytes of text less every control byte but tab, LF and CR.
void strip_controls_sam_server(d_string* out, const char* text, uint64_t n);
