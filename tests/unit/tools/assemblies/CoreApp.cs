// A program for another framework than the .NET Framework.
using System.Runtime.Versioning;
[assembly: TargetFramework(".NETCoreApp,Version=v6.0")]

public static class Program
{
    public static void Main() { }
}
