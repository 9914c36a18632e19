using System;

namespace Quorvex.Launcher.Msil
{
    [Flags]
    internal enum ExpansionFlags
    {
        None = 0,
        SaveFile = 1,
        ExpandNuget = 2,
        Gallery = 4,
    }
}
