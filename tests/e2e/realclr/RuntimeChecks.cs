// What a .NET Framework program relies on first, checked on the runtime Wine's mscoree hosts: each
// check prints what it saw, and the exit code is the number of checks that failed.
// Usage: RuntimeChecks.exe EXPECTED_BITS (it writes below its own folder, in scratch)
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Threading;
using System.Threading.Tasks;
using Microsoft.Win32;

static class RuntimeChecks
{
    static int failures;

    static void Check(string what, bool passed, string seen)
    {
        Console.WriteLine((passed ? "ok   " : "FAIL ") + what + ": " + seen);
        if (!passed)
            failures++;
    }

    static void Run(string what, Action check)
    {
        try
        {
            check();
        }
        catch (Exception e)
        {
            Check(what, false, "threw " + e.GetType().FullName + ": " + e.Message);
        }
    }

    static int Main(string[] args)
    {
        string scratch = Path.Combine(AppDomain.CurrentDomain.BaseDirectory, "scratch");
        int expectedBits = int.Parse(args[0]);

        Run("platform", () =>
        {
            var platform = Environment.OSVersion.Platform;
            Check("platform", platform == PlatformID.Win32NT && Path.DirectorySeparatorChar == '\\',
                  platform + ", separator " + Path.DirectorySeparatorChar);
        });
        Run("runtime", () =>
        {
            var mono = Type.GetType("Mono.Runtime");
            Check("runtime", Environment.Version.Major == 4 && mono != null,
                  "CLR " + Environment.Version + (mono != null ? ", Mono" : ", not Mono"));
        });
        Run("bitness", () =>
        {
            int bits = IntPtr.Size * 8;
            Check("bitness", bits == expectedBits, bits + "-bit process");
        });
        Run("guid", () =>
        {
            Guid a = Guid.NewGuid(), b = Guid.NewGuid();
            Check("guid", a != Guid.Empty && a != b, a + " then " + b);
        });
        Run("random", () =>
        {
            var random = new Random();
            var values = Enumerable.Range(0, 8).Select(i => random.Next()).Distinct().Count();
            Check("random", values > 1, values + " distinct of 8");
        });
        Run("clock", () =>
        {
            // The local clock and the UTC clock agree through the time zone's offset.
            DateTime now = DateTime.Now, utc = DateTime.UtcNow;
            TimeSpan offset = TimeZoneInfo.Local.GetUtcOffset(utc);
            double skew = Math.Abs((now - utc - offset).TotalSeconds);
            Check("clock", now.Year >= 2020 && skew < 5, now.ToString("o") + ", offset " + offset + ", skew " + skew + " s");
        });
        Run("time zones", () =>
        {
            var zones = TimeZoneInfo.GetSystemTimeZones();
            var utcZone = TimeZoneInfo.FindSystemTimeZoneById("UTC");
            Check("time zones", zones.Count > 10 && utcZone.BaseUtcOffset == TimeSpan.Zero,
                  zones.Count + " zones, local " + TimeZoneInfo.Local.Id);
        });
        Run("threads", () =>
        {
            // Four threads and a task each add their share; the total shows they all ran.
            long total = 0;
            var threads = Enumerable.Range(1, 4).Select(n => new Thread(() => Interlocked.Add(ref total, n))).ToList();
            threads.ForEach(t => t.Start());
            threads.ForEach(t => t.Join());
            total += Task.Run(() => 100L).Result;
            int parallel = Enumerable.Range(0, 1000).AsParallel().Sum();
            Check("threads", total == 110 && parallel == 499500, "total " + total + ", parallel sum " + parallel);
        });
        Run("files", () =>
        {
            string folder = Path.Combine(scratch, "files");
            if (Directory.Exists(folder))
                Directory.Delete(folder, true);
            Directory.CreateDirectory(folder);
            string file = Path.Combine(folder, "text.txt");
            File.WriteAllText(file, "line one\r\nzweite Zeile \u00fc\u2013\r\n");
            string back = File.ReadAllText(file);
            string temp = Path.GetTempFileName();
            bool tempExists = File.Exists(temp);
            File.Delete(temp);
            var listed = Directory.GetFiles(folder).Select(Path.GetFileName).ToArray();
            Check("files", back == "line one\r\nzweite Zeile \u00fc\u2013\r\n" && tempExists && listed.SequenceEqual(new[] { "text.txt" }),
                  back.Length + " characters back, temp file " + tempExists + ", listed " + string.Join(",", listed));
        });
        Run("registry", () =>
        {
            using (var key = Registry.CurrentUser.CreateSubKey(@"Software\Quorvex\RuntimeChecks"))
            {
                key.SetValue("Text", "value \u00e9");
                key.SetValue("Number", 0x12345678, RegistryValueKind.DWord);
            }
            using (var key = Registry.CurrentUser.OpenSubKey(@"Software\Quorvex\RuntimeChecks"))
            {
                object text = key.GetValue("Text"), number = key.GetValue("Number");
                Check("registry", "value \u00e9".Equals(text) && 0x12345678.Equals(number), text + ", " + number);
            }
            Registry.CurrentUser.DeleteSubKeyTree(@"Software\Quorvex\RuntimeChecks");
        });
        Run("environment", () =>
        {
            string windows = Environment.GetFolderPath(Environment.SpecialFolder.Windows);
            Check("environment", windows.EndsWith(@"\windows", StringComparison.OrdinalIgnoreCase) && Environment.ProcessorCount > 0,
                  "Windows folder " + windows + ", " + Environment.ProcessorCount + " processors");
        });

        Console.WriteLine(failures == 0 ? "all checks passed" : failures + " checks failed");
        return failures;
    }
}
