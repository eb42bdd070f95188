// The wildcard expander under the name its older callers include.
#pragma once
#include "search/index/wildcard_expander/wildcard_expander.h"
