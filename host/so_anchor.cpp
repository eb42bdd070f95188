// librvqb.so is the engine archive linked whole; this file only gives the
// shared-library target a translation unit of its own.
