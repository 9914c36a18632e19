#include "clrhost/RunClr.h"

HRESULT RunClr()
{
    // Runtime discovery and hosting are not built yet: a managed target that passed validation
    // ends here with E_NOTIMPL until they are.
    return E_NOTIMPL;
}
