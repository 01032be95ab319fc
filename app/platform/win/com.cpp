/*
 * Initialises COM with the constructor, and matches each successful initialisation with exactly
 * one CoUninitialize.
 */
#include "com.h"

#include <objbase.h>

namespace vexo::win {

ComDelHilo::ComDelHilo()
    : _iniciado(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)))
{
}

ComDelHilo::~ComDelHilo()
{
    if (_iniciado)
        CoUninitialize();
}

} // namespace vexo::win
