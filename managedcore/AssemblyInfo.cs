using System.Reflection;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

[assembly: AssemblyTitle("QuorLauncherIL")]
[assembly: AssemblyDescription("The managed core of the Quorvex launcher")]
[assembly: AssemblyCompany("Quorvex")]
[assembly: AssemblyProduct("Quorvex Launcher")]
[assembly: AssemblyVersion("1.0.0.0")]
[assembly: AssemblyFileVersion("1.0.0.0")]
[assembly: ComVisible(false)]
[assembly: InternalsVisibleTo("QuorLauncherIL.Tests")]
[assembly: InternalsVisibleTo("QuorLauncherIL.EndToEndTests")]
[assembly: InternalsVisibleTo("ExpanderBench")]
