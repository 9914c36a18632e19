#pragma once
// Runs a managed target: finds and starts a CLR and hands the launch to it.

#include <windows.h>

HRESULT RunClr();
