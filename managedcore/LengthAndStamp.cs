using System;

namespace Quorvex.Launcher.Msil
{
    internal struct LengthAndStamp
    {
        public long Length;
        public DateTime Stamp;
        // The file's place in the listing, which tells one listed file from another without comparing names again.
        public int Index;
    }
}
