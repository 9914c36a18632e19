// A product built for the .NET Framework 2.0 to 3.5 (mcs -sdk:2: metadata version v2.0.50727,
// references to mscorlib 2.0.0.0): each entry method's result (the exit code) shows what it saw.
using System;

namespace Product20
{
    public static class Entry
    {
        public static int Answer() { return 35; }

        // 1 in the "Entryway" domain, 2 in any other.
        public static int InEntryway() { return AppDomain.CurrentDomain.FriendlyName == "Entryway" ? 1 : 2; }

        // The version of the runtime that runs the product, and of the mscorlib its reference was bound to.
        public static int RuntimeMajor() { return Environment.Version.Major; }

        public static int CorlibMajor() { return typeof(object).Assembly.GetName().Version.Major; }
    }
}
