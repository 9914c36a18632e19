// The entry point in a nested type; the client profile suffices.
using System.Runtime.Versioning;
[assembly: TargetFramework(".NETFramework,Version=v4.0,Profile=Client", FrameworkDisplayName = ".NET Framework 4 Client Profile")]

namespace Acme
{
    public class Host
    {
        public static class Entry
        {
            public static void Main() { }
        }
    }
}
