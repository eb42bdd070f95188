// The character-map set built from glibc iconv lives with the Japanese
// dictionary tool, which makes its character map with it.
#pragma once
#include "../tools/jadic/chmap_iconv_tables.h"
