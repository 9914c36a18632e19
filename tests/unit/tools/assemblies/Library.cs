// A library: no entry point.
using System.Runtime.Versioning;
[assembly: TargetFramework(".NETFramework,Version=v4.5", FrameworkDisplayName = ".NET Framework 4.5")]

namespace Acme.Parts
{
    public class Part
    {
        public static void Main() { }
    }
}
