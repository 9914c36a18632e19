// The floor of the launcher's managed road: what the runtime imposes on any program that runs a
// product the launcher's way, and nothing else. Its main thread is a single-threaded apartment, as
// the launcher's is and as a Windows Forms product's entry method needs; built with QUOR_FLOOR_MTA
// it keeps the runtime's default, a multithreaded one, for comparison. It makes one application
// domain named "Entryway" with the application setup the launcher gives it (the product's name,
// here the shipped launcher's "StavrikTestRunner", the folder of the assembly file as the
// application base, the default domain's evidence), and calls the entry method there. Given a
// content folder, it first lists every file below it with its length and last write time: all that
// a start with the product's content already in the cache needs to know, and so the floor of a warm
// start. Built with QUOR_FLOOR_EXECUTE (FloorExecute.exe) it runs the program's entry point by
// executing the assembly in the domain, as the launcher does for a target that is the entry point.
// Usage: Floor.exe ASSEMBLY_FILE CLASS_NAME METHOD_NAME [CONTENT_FOLDER]   (Floor.exe lies beside the assembly file).
// Compiled with QUOR_STARTUP_TIMING (profile.sh), it notes its steps as the profiling launchers do.
using System;
using System.IO;
using System.Reflection;
using System.Runtime.InteropServices;

public static class Floor
{
    const string TARGET_KEY = "QuorFloorTarget";
    const string RESULT_KEY = "QuorFloorResult";

#if !QUOR_FLOOR_MTA
    [STAThread]
#endif
    public static int Main(string[] args)
    {
        Mark("main entered");
        if (args.Length != 3 && args.Length != 4)
        {
            Console.Error.WriteLine("usage: Floor.exe ASSEMBLY_FILE CLASS_NAME METHOD_NAME [CONTENT_FOLDER]");
            return 2;
        }
        if (args.Length == 4 && ListContent(args[3]) == 0)
        {
            Console.Error.WriteLine("Floor.exe: no files below " + args[3]);
            return 2;
        }
        string assemblyFile = Path.GetFullPath(args[0]);
        var setup = new AppDomainSetup();
        setup.ApplicationName = "StavrikTestRunner";
        setup.ApplicationBase = Path.GetDirectoryName(assemblyFile);
        Mark("setup made");
        AppDomain domain = AppDomain.CreateDomain("Entryway", AppDomain.CurrentDomain.Evidence, setup);
        Mark("domain created");
#if QUOR_FLOOR_EXECUTE
        // The program's own entry point, run as the runtime runs a program: the domain executes the assembly.
        int executed = domain.ExecuteAssembly(assemblyFile, new string[0]);
        WriteMarks();
        return executed;
#else
        domain.SetData(TARGET_KEY, new[] { assemblyFile, args[1], args[2] });
        domain.DoCallBack(RunTarget);
        object result = domain.GetData(RESULT_KEY);
        WriteMarks();
        return result is int ? (int)result : 0;
#endif
    }

    // The number of files, each seen with its length and last write time.
    static int ListContent(string folder)
    {
        int count = 0;
        long sum = 0;
        foreach (FileInfo file in new DirectoryInfo(folder).EnumerateFiles("*", SearchOption.AllDirectories))
        {
            sum += file.Length ^ file.LastWriteTimeUtc.Ticks;
            count++;
        }
        GC.KeepAlive(sum);
        Mark("content listed");
        return count;
    }

    // Runs inside "Entryway".
    static void RunTarget()
    {
        Mark("callback entered");
        var target = (string[])AppDomain.CurrentDomain.GetData(TARGET_KEY);
        Assembly assembly = Assembly.LoadFrom(target[0]);
        Mark("assembly loaded");
        MethodInfo method = assembly.GetType(target[1], true, true)
            .GetMethod(target[2], BindingFlags.Static | BindingFlags.Public | BindingFlags.NonPublic);
        Mark("method found");
        object result = method.Invoke(null, null);
        WriteMarks();
        AppDomain.CurrentDomain.SetData(RESULT_KEY, result);
    }

    [System.Diagnostics.Conditional("QUOR_STARTUP_TIMING")]
    static void Mark(string label)
    {
#if QUOR_STARTUP_TIMING
        long now;
        QueryPerformanceCounter(out now);
        s_marks.Add("floor " + now + " " + label);
#endif
    }

    [System.Diagnostics.Conditional("QUOR_STARTUP_TIMING")]
    static void WriteMarks()
    {
#if QUOR_STARTUP_TIMING
        long rate;
        QueryPerformanceFrequency(out rate);
        s_marks.Insert(0, "clock " + rate + " counts-per-second");
        File.AppendAllText(Environment.GetEnvironmentVariable("QUOR_STARTUP_TIMING_LOG"), string.Join("\n", s_marks) + "\n");
#endif
    }

#if QUOR_STARTUP_TIMING
    // The marks of each domain, written by that domain.
    static readonly System.Collections.Generic.List<string> s_marks = new System.Collections.Generic.List<string>();

    [DllImport("kernel32.dll")]
    static extern bool QueryPerformanceCounter(out long count);

    [DllImport("kernel32.dll")]
    static extern bool QueryPerformanceFrequency(out long rate);
#endif
}
