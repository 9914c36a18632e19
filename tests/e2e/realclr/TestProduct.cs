// A .NET Framework 4.5 product the real launchers run on the real CLR: each entry method's result
// (the exit code) shows what it saw.
using System;
using System.IO;
using System.Runtime.InteropServices;

namespace Product
{
    public static class Entry
    {
        public static int Answer() { return 42; }

        public static uint Big() { return 0x80000001u; }

        public static void Nothing() { }

        public static string Text() { return "a text is no exit code"; }

        public static int RuntimeMajor() { return Environment.Version.Major; }

        // 1 in the "Entryway" domain, 2 in any other.
        public static int InEntryway() { return AppDomain.CurrentDomain.FriendlyName == "Entryway" ? 1 : 2; }

        // 1 for a live window, 2 for none, 3 for a handle that is no window.
        public static int Splash(ulong handle)
        {
            if (handle == 0)
                return 2;
            return IsWindow(new IntPtr(unchecked((long)handle))) ? 1 : 3;
        }

        // A product whose window took over: it asks the splash to finish and waits until it is gone.
        // The length of the data file beside it when the splash went (0 without the file), 1000 when
        // there was no splash, 2000 when it stayed.
        public static int FinishesSplashAndReadsContent(ulong handle)
        {
            if (handle == 0)
                return 1000;
            IntPtr window = new IntPtr(unchecked((long)handle));
            PostMessage(window, WM_FINISH_SPLASH, IntPtr.Zero, IntPtr.Zero);
            for (int waited = 0; IsWindow(window); waited += 50)
            {
                if (waited >= 60000)
                    return 2000;
                System.Threading.Thread.Sleep(50);
            }
            return ReadsContent();
        }

        public static int Throws() { throw new InvalidOperationException("The product refused on purpose."); }

        // The dependency sits beside the product and is found through the domain's base folder.
        public static int UsesDependency() { return ProductDependency.Helper.Seven(); }

        // What a rebuilt pack must show: the first byte of data/build.txt beside the product (0 without it),
        // and 100 more while data/gone.txt can still be found there (a Wine exit status keeps 8 bits).
        public static int ReadsBuild()
        {
            string data = Path.Combine(AppDomain.CurrentDomain.BaseDirectory, "data");
            string build = Path.Combine(data, "build.txt");
            int code = File.Exists(build) ? File.ReadAllBytes(build)[0] : 0;
            return File.Exists(Path.Combine(data, "gone.txt")) ? code + 100 : code;
        }

        // The process's peak working set so far, in steps of 4 MiB (at most 255: a Wine exit status keeps
        // 8 bits); 0 when the product does not run from a folder holding data/build.txt.
        public static int ReportsPeakMemory()
        {
            if (!File.Exists(Path.Combine(AppDomain.CurrentDomain.BaseDirectory, "data", "build.txt")))
                return 0;
            var counters = new ProcessMemoryCounters { cb = (uint)Marshal.SizeOf(typeof(ProcessMemoryCounters)) };
            if (!K32GetProcessMemoryInfo(GetCurrentProcess(), ref counters, counters.cb))
                return 0;
            return (int)Math.Max(1, Math.Min(255, counters.PeakWorkingSetSize.ToUInt64() / (4 * 1024 * 1024)));
        }

        [StructLayout(LayoutKind.Sequential)]
        struct ProcessMemoryCounters
        {
            public uint cb;
            public uint PageFaultCount;
            public UIntPtr PeakWorkingSetSize;
            public UIntPtr WorkingSetSize;
            public UIntPtr QuotaPeakPagedPoolUsage;
            public UIntPtr QuotaPagedPoolUsage;
            public UIntPtr QuotaPeakNonPagedPoolUsage;
            public UIntPtr QuotaNonPagedPoolUsage;
            public UIntPtr PagefileUsage;
            public UIntPtr PeakPagefileUsage;
        }

        [DllImport("kernel32.dll")]
        static extern IntPtr GetCurrentProcess();

        [DllImport("kernel32.dll", SetLastError = true)]
        static extern bool K32GetProcessMemoryInfo(IntPtr process, ref ProcessMemoryCounters counters, uint size);

        // The length of the data file the content pack put beside the product, 0 without it.
        public static int ReadsContent()
        {
            string note = Path.Combine(AppDomain.CurrentDomain.BaseDirectory, "data", "note.txt");
            return File.Exists(note) && File.ReadAllText(note) == "content from the pack\r\n" ? File.ReadAllText(note).Length : 0;
        }

        const uint WM_FINISH_SPLASH = 0x0401;

        [DllImport("user32.dll")]
        static extern bool IsWindow(IntPtr window);

        [DllImport("user32.dll")]
        static extern bool PostMessage(IntPtr window, uint message, IntPtr wParam, IntPtr lParam);
    }

    // Entry points of the standard shape. Each writes the arguments it got to the file that
    // QUOR_PRODUCT_ARGUMENTS names, one per line between brackets, so blanks and empty ones show.
    internal static class ArgumentsRecord
    {
        public static void Write(string[] args)
        {
            string path = Environment.GetEnvironmentVariable("QUOR_PRODUCT_ARGUMENTS");
            if (string.IsNullOrEmpty(path))
                return;
            var text = new System.Text.StringBuilder();
            text.Append(args == null ? "null\n" : "count " + args.Length + "\n");
            if (args != null)
                foreach (string arg in args)
                    text.Append(arg == null ? "null" : "[" + arg + "]").Append('\n');
            File.WriteAllText(path, text.ToString(), new System.Text.UTF8Encoding(false));
        }
    }

    public static class IntMain
    {
        public static int Main(string[] args) { ArgumentsRecord.Write(args); return 40 + args.Length; }
    }

    public static class VoidMain
    {
        public static void Main(string[] args) { ArgumentsRecord.Write(args); }
    }

    public static class BothMains
    {
        public static int Main() { return 1; }

        public static int Main(string[] args) { ArgumentsRecord.Write(args); return 2; }
    }

    // Not the standard shape: called as before, with the splash window as a UInt64.
    public static class ObjectMain
    {
        public static int Main(object value) { return value is ulong ? 3 : 4; }
    }
}
