// A shared library built under SDL's name (libSDL2-2.0.so.0) that holds none of SDL's functions:
// what the dynamic linker finds where a wrong or too old SDL comes first in its search.
extern "C" int vestoSdlStandIn() { return 0; }
