// A strong-named library built in two versions: the program references 1.0.0.0, its folder holds
// the other one, which its configuration file's binding redirect names.
using System.Reflection;

[assembly: AssemblyVersion(FactsLibrary.Versions.BUILT)]

namespace FactsLibrary
{
    public static class Versions
    {
#if SECOND
        public const string BUILT = "2.0.0.0";
#else
        public const string BUILT = "1.0.0.0";
#endif

        public static string Loaded()
        {
            return typeof(Versions).Assembly.GetName().Version.ToString();
        }
    }
}
