// An ordinary program: public static int Main(string[]) with its target framework named.
using System.Runtime.Versioning;
[assembly: TargetFramework(".NETFramework,Version=v4.7.2", FrameworkDisplayName = ".NET Framework 4.7.2")]

namespace Acme.Tools
{
    public static class Program
    {
        public static int Main(string[] args)
        {
            return args.Length;
        }
    }
}
