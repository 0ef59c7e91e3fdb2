#pragma once
// VORN_API marks the classes and functions that the shell exports to game code
// modules and hosts. The library is built with hidden visibility, so whatever
// does not carry the mark stays internal to the shell.
#if defined(VORN_STATIC_NO_EXPORT)
#define VORN_API
#define VORN_HIDDEN
#else
#define VORN_API __attribute__((visibility("default")))
// Inline code of a public class that each side compiles for itself and never
// needs from the other (templates over the library's private types).
#define VORN_HIDDEN __attribute__((visibility("hidden")))
#endif
