using System;
using System.Diagnostics;
using System.IO;
using System.Text;

namespace Quorvex.Launcher.Msil
{
    /// <summary>
    /// The start-up's steps as a profile sees them, on the native launcher's clock. A profiling build
    /// (QUOR_STARTUP_TIMING, never the shipped launchers) notes the performance counter at each mark and
    /// appends the marks to the file that QUOR_STARTUP_TIMING_LOG names; in every other build the
    /// compiler drops the calls.
    /// </summary>
    internal static class StartupTiming
    {
#if QUOR_STARTUP_TIMING
        private static readonly long[] s_counters = new long[64];
        private static readonly string[] s_labels = new string[64];
        private static int s_count;
#endif

        [Conditional("QUOR_STARTUP_TIMING")]
        internal static void Mark(string label)
        {
#if QUOR_STARTUP_TIMING
            long now;
            NativeMethods.QueryPerformanceCounter(out now);
            if (s_count < s_counters.Length)
            {
                s_counters[s_count] = now;
                s_labels[s_count] = label;
                s_count++;
            }
#endif
        }

        [Conditional("QUOR_STARTUP_TIMING")]
        internal static void Write()
        {
#if QUOR_STARTUP_TIMING
            string path = Environment.GetEnvironmentVariable("QUOR_STARTUP_TIMING_LOG");
            if (string.IsNullOrEmpty(path))
                return;
            var text = new StringBuilder();
            for (int i = 0; i < s_count; i++)
                text.Append("managed ").Append(s_counters[i]).Append(' ').Append(s_labels[i]).Append('\n');
            File.AppendAllText(path, text.ToString());
            s_count = 0;
#endif
        }
    }
}
