#include <windows.h>

// The module needs no set-up or clean-up of its own.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
