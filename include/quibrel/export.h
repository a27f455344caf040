// Marks what the shared library exports: the library is built with hidden
// symbols, and only declarations marked QB_API are part of its interface.
#pragma once

#if defined(__GNUC__)
#define QB_API __attribute__((visibility("default")))
#else
#define QB_API
#endif
