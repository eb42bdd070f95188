// The Japanese code tables built from glibc iconv live with the Japanese
// dictionary tool, which makes its character map with them.
#pragma once
#include "../tools/jadic/jp_iconv_tables.h"
