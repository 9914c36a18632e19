using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Text;
using NUnit.Framework;

namespace Quorvex.Launcher.Msil.Tests
{
    /// <summary>Entry points the standalone run calls: each records the arguments it got (the count, then each between
    /// brackets) in the file that QUOR_PRODUCT_ARGUMENTS names.</summary>
    public static class EntryTargets
    {
        public const string RECORD_VARIABLE = "QUOR_PRODUCT_ARGUMENTS";

        internal static void Record(string[] args)
        {
            var text = new StringBuilder(args == null ? "null\n" : "count " + args.Length + "\n");
            foreach (string arg in args ?? new string[0])
                text.Append(arg == null ? "null" : "[" + arg + "]").Append('\n');
            File.WriteAllText(Environment.GetEnvironmentVariable(RECORD_VARIABLE), text.ToString(), new UTF8Encoding(false));
        }

        public static class IntMain
        {
            public static int Main(string[] args) { Record(args); return 40 + args.Length; }
        }

        public static class VoidMain
        {
            public static void Main(string[] args) { Record(args); }
        }

        public static class BothMains
        {
            public static int Main() { return 1; }
            public static int Main(string[] args) { Record(args); return 2; }
        }

        // Not the standard shape: called as before, with 0 as a UInt64 in a standalone run.
        public static class ObjectMain
        {
            public static int Main(object value) { return value is ulong ? 3 : 4; }
        }

        public static class HandleMain
        {
            public static int Main(ulong handle) { return handle == 0 ? 5 : 6; }
        }
    }

    /// <summary>The managed core's standalone run of an entry Main(string[]): the managed core run by Mono as a program of
    /// its own, the target in the product's domain.</summary>
    [TestFixture]
    public class EntryShapeTests
    {
        private static readonly string[] Mixed = { "first arg", "-Launcher::NoSplash", "", "-x:y", "/LAUNCHER::nonInteractive", "--z",
            "-Launcher:Mode:X", "say \"hi\"", @"C:\dir\", "café" };
        private static readonly string[] Seen = { "first arg", "", "-x:y", "--z", "-Launcher:Mode:X", "say \"hi\"", @"C:\dir\", "café" };

        private static string Recorded(IEnumerable<string> arguments)
        {
            string[] all = arguments.ToArray();
            return "count " + all.Length + "\n" + string.Concat(all.Select(a => "[" + a + "]\n"));
        }

        private static string TestAssemblyPath
        {
            get { return new Uri(typeof(EntryTargets).Assembly.CodeBase).LocalPath; }
        }

        private static IEnumerable<string> LaunchArguments(string className)
        {
            // The product's own arguments among the launcher's keys.
            return new[] { Tools.ManagedCorePath, "-Launcher::NonInteractive", "-Launcher::Mode:InvokeMethod" }
                .Concat(Mixed.Take(4))
                .Concat(new[] { "-Launcher::AssemblyFile:" + TestAssemblyPath, "-Launcher::ClassName:" + className })
                .Concat(Mixed.Skip(4))
                .Concat(new[] { "-Launcher::MethodName:Main" });
        }

        private static IEnumerable<TestCaseData> Shapes()
        {
            yield return new TestCaseData(typeof(EntryTargets.IntMain), 40 + Seen.Length, Recorded(Seen)).SetName("Main(string[]) returning int");
            yield return new TestCaseData(typeof(EntryTargets.VoidMain), 0, Recorded(Seen)).SetName("Main(string[]) returning void");
            yield return new TestCaseData(typeof(EntryTargets.BothMains), 2, Recorded(Seen)).SetName("beside a () overload");
            yield return new TestCaseData(typeof(EntryTargets.ObjectMain), 3, null).SetName("Main(object) as before");
            yield return new TestCaseData(typeof(EntryTargets.HandleMain), 5, null).SetName("Main(UInt64) as before");
        }

        [TestCaseSource("Shapes")]
        public void AStandaloneRunPassesTheArgumentsAsGiven(Type target, int exitCode, string record)
        {
            using (var scratch = new ScratchFolder())
            {
                string recordPath = scratch.Combine("arguments.txt");
                ProcessResult result = Tools.Run("mono", LaunchArguments(target.FullName), scratch.Path,
                    new Dictionary<string, string> { { EntryTargets.RECORD_VARIABLE, recordPath } });

                Assert.AreEqual(exitCode, result.ExitCode, "output: " + result.Output + result.Error);
                if (record == null)
                    Assert.IsFalse(File.Exists(recordPath), "the target was not given the arguments");
                else
                    Assert.AreEqual(record, File.ReadAllText(recordPath, Encoding.UTF8));
            }
        }

        [Test]
        public void TheStuffedCommandLinesArgumentsFollowTheProcesses()
        {
            using (var scratch = new ScratchFolder())
            {
                string recordPath = scratch.Combine("arguments.txt");
                string previous = Environment.GetEnvironmentVariable(EntryTargets.RECORD_VARIABLE);
                Environment.SetEnvironmentVariable(EntryTargets.RECORD_VARIABLE, recordPath);
                try
                {
                    byte[] stuffed = Tools.Utf16("stuffed one\0-Launcher::NoSplash\0\0--stuffed:x\0");
                    var resources = new MemoryResources().Add(CommandLine.IDR_STUFFED_COMMAND_LINE, stuffed);
                    string[] arguments = LaunchArguments(typeof(EntryTargets.IntMain).FullName).ToArray();
                    uint code = Launcher.Run(arguments, null, () => new ResourceValues(new[] { resources }));

                    string[] seen = Seen.Concat(new[] { "stuffed one", "", "--stuffed:x" }).ToArray();
                    Assert.AreEqual(40 + seen.Length, (int)code);
                    Assert.AreEqual(Recorded(seen), File.ReadAllText(recordPath, Encoding.UTF8));
                }
                finally
                {
                    Environment.SetEnvironmentVariable(EntryTargets.RECORD_VARIABLE, previous);
                }
            }
        }
    }
}
