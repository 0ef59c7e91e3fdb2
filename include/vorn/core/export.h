#pragma once
// VORN_API marks the classes and functions that the shell exports to game code
// modules and hosts. The library is built with hidden visibility, so whatever
// does not carry the mark stays internal to the shell.
#if defined(VORN_STATIC_NO_EXPORT)
#define VORN_API
#else
#define VORN_API __attribute__((visibility("default")))
#endif
