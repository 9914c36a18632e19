// A small .NET Framework 4.5 library whose members the COM layout tests reach through the
// runtime's callable wrappers: each result tells which member really ran.
using System;
using System.Reflection;

[assembly: AssemblyVersion("1.2.3.4")]

namespace RealClr
{
    public static class Target
    {
        public static int Answer() { return 42; }

        public static uint Big() { return 0x80000001u; }

        public static int Twice(int value) { return 2 * value; }

        public static string Text() { return "text from the target"; }

        public static int InEntryway() { return AppDomain.CurrentDomain.FriendlyName == "Entryway" ? 1 : 0; }

        public static int Throws() { throw new InvalidOperationException("The target refused on purpose."); }
    }

    public class Instance
    {
        public int Member() { return 7; }
    }
}
