// The wildcard expander under the name its older callers include.
#pragma once
#include "deda/wildcard_expander/wildcard_expander.h"
