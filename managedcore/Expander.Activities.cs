using System;
using System.Collections.Concurrent;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.Linq;
using System.Threading;
using System.Threading.Tasks;

namespace Quorvex.Launcher.Msil
{
    // Running the queued activities in parallel, reporting progress to the splash and summing up their errors.
    internal sealed partial class Expander
    {
        // Error texts are sorted the way people read them, not as the file system tells names apart.
        private static readonly StringComparer NameComparer = StringComparer.InvariantCultureIgnoreCase;

        internal void ExpandIfNeeded_ExecuteActivities(IList<ExpandActivity> activities, CEnvironment environment)
        {
            IntPtr splash = environment.TryGetSplashHwnd();
            int count = activities.Count;
            int done = 0;
            ReportProgress(splash, done, count);

            var errors = new ConcurrentBag<string>();
            var options = new ParallelOptions { MaxDegreeOfParallelism = Environment.ProcessorCount };
            Parallel.ForEach(Partitioner.Create(activities, true), options, activity =>
            {
                string error;
                try
                {
                    error = activity.Execute();
                }
                catch (Exception ex)
                {
                    error = ex.Message;
                }
                if (!string.IsNullOrWhiteSpace(error))
                    errors.Add(error);
                ReportProgress(splash, Interlocked.Increment(ref done), count);
            });

            done = count;
            ReportProgress(splash, done, count);

            if (!errors.IsEmpty)
                throw new IOException(ComposeErrorSummary(errors));
        }

        /// <summary>"These product files could not be installed:" and the first three errors in case-insensitive order.</summary>
        internal static string ComposeErrorSummary(IEnumerable<string> errors)
        {
            List<string> sorted = errors.OrderBy(error => error, NameComparer).ToList();
            string summary = string.Join(Environment.NewLine, sorted.Take(3));
            if (sorted.Count > 3)
                summary += Environment.NewLine + "\u2026 (" + (sorted.Count - 3).ToString("N0", CultureInfo.InvariantCulture) + " more errors) \u2026";
            return "These product files could not be installed:" + Environment.NewLine + summary;
        }

        internal static int ProgressPosition(int done, int count)
        {
            return count == 0 ? 65535 : (int)(65535L * done / count);
        }

        private void ReportProgress(IntPtr splash, int done, int count)
        {
            if (splash != IntPtr.Zero)
                PostProgress(splash, ProgressPosition(done, count));
        }

        private static void PostProgressToSplash(IntPtr splash, int position)
        {
            if (CEnvironment.IsWindowsPlatform(Environment.OSVersion.Platform))
                NativeMethods.PostMessageW(splash, NativeLauncherExternalContext.WM_SET_EXPAND_PROGRESS_POS, new IntPtr(position), IntPtr.Zero);
        }
    }
}
