// A library named Vistrel.Native.dll that lacks the entry the launcher looks for.
#include <windows.h>

extern "C" __declspec(dllexport) int VistrelMainOld() { return 7; }
