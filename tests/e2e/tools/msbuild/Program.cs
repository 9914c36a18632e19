// The program of the package test's project: its exit code tells which build ran.
using System.Reflection;
[assembly: AssemblyProduct("Rebuild Probe")]
[assembly: AssemblyCompany("Quorvex Tests")]
[assembly: AssemblyFileVersion("1.4.0.0")]

public static class Program
{
    public static int Main(string[] args)
    {
        return 41;
    }
}
