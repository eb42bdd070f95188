// The language and encoding identifier's model for the language corpus, shared
// by its accuracy test and its benchmark: the model tool's composer
// (chl_corpus::compose_identifier) over the train half.
#pragma once
#include "language_corpus.h"
