// Document preprocessor plugins: child programs that convert documents of
// their types over pipes. Host side.
#pragma once
#include <stdint.h>

struct preprocessor_plugin;

// The started plugin of command, or null when it cannot be started.
preprocessor_plugin* start_preprocessor_plugin(const char* command);
// Tells the plugin to stop, waits for it and frees the record. Nothing for null.
void close_preprocessor_plugin(preprocessor_plugin* plugin);
