// The process-wide grammars every rule-based sentiment build and analysis
// needs: the parse repository, the rule grammars and the XML parsers' cache.
// They are built unlocked, so they are started once for the process, by the
// first caller whatever its thread, and kept to the end.
#pragma once

// Starts whichever of the three is not started yet; once per process.
void start_grammars_sam(void);
