// The benchmark's .NET Framework program: its first line writes the performance counter to the file
// that QUOR_BENCH_STAMP names, whether Wine's mscoree runs it as a program (Main) or the launcher
// calls Run as a product's entry method.
using System;
using System.IO;
using System.Runtime.InteropServices;

public static class BenchApp
{
    public static int Run()
    {
        long now;
        QueryPerformanceCounter(out now);
        File.WriteAllText(Environment.GetEnvironmentVariable("QUOR_BENCH_STAMP"), now.ToString());
        return 0;
    }

    // The starter's clock: Stopwatch counts in other units on some runtimes.
    [DllImport("kernel32.dll")]
    static extern bool QueryPerformanceCounter(out long count);

    public static int Main()
    {
        return Run();
    }
}
