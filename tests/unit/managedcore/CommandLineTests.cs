using System.Collections.Generic;
using System.Linq;
using System.Text;
using NUnit.Framework;

namespace Quorvex.Launcher.Msil.Tests
{
    [TestFixture]
    public class CommandLineTests
    {
        [TestCase("-Launcher::NoSplash:false", "Launcher", "NoSplash", "false")]
        [TestCase("/LAUNCHER::mode:InvokeMethod", "LAUNCHER", "mode", "InvokeMethod")]
        [TestCase(@"-Launcher::AssemblyFile:C:\app\tool.dll", "Launcher", "AssemblyFile", @"C:\app\tool.dll")]
        [TestCase("-Launcher:Mode:InvokeMethod", "", "Launcher", "Mode:InvokeMethod")]
        [TestCase("-Launcher::Mode", "Launcher", "Mode", "")]
        [TestCase("-Launcher::", "Launcher", "", "")]
        [TestCase("--x", "", "-x", "")]
        [TestCase("-", "", "", "")]
        [TestCase("plain text", "", "", "plain text")]
        [TestCase("", "", "", "")]
        [TestCase("-a::b:c:d", "a", "b", "c:d")]
        [TestCase("-name:value:more", "", "name", "value:more")]
        [TestCase("-:x", "", "", "x")]
        public void ParsesOneArgument(string argument, string ns, string name, string value)
        {
            CommandKey key = CommandLine.ParseArgument(argument);
            Assert.AreEqual(new[] { ns, name, value }, new[] { key.Namespace, key.Name, key.Value });
        }

        [Test]
        public void KeysAreFoundIgnoringCaseAndTheFirstValueWins()
        {
            CEnvironment environment = Environments.Make("program-path", "-launcher::nosplash", "/LAUNCHER::mode:First", "-Launcher::Mode:Second", "-Mode:NoNamespace");
            CommandLine commandLine = environment.CommandLine;
            Assert.IsTrue(commandLine.ContainsKey("NoSplash"));
            Assert.IsTrue(environment.IsNoSplash);
            Assert.AreEqual("First", commandLine.FindValue("Mode"));
            Assert.IsNull(commandLine.FindValue("AssemblyFile"));
            Assert.AreEqual("QuorLauncherIL.exe", commandLine.Keys[0].Value, "the program path is a positional entry");
            Assert.AreEqual("program-path", commandLine.Keys[1].Value);
        }

        private static byte[] Stuffed(string units)
        {
            return Encoding.Unicode.GetBytes(units);
        }

        private static IEnumerable<TestCaseData> StuffedCases()
        {
            yield return new TestCaseData(Stuffed("-Launcher::Mode:Stuffed\0-Launcher::NoSplash\0"), null,
                new[] { "-Launcher::Mode:Stuffed", "-Launcher::NoSplash" }).SetName("two stuffed arguments");
            yield return new TestCaseData(Stuffed("a\0\0"), null, new[] { "a", "" }).SetName("a NUL NUL gives a and an empty argument");
            yield return new TestCaseData(Stuffed("say \"hi there\"\0"), null, new[] { "say \"hi there\"" }).SetName("no quoting inside an argument");
            yield return new TestCaseData(new byte[0], "Cannot read the stuffed command line. The resource size is expected to hold a whole number of UTF16 chars.",
                new string[0]).SetName("zero bytes");
            yield return new TestCaseData(new byte[] { 0x41, 0, 0 }, "Cannot read the stuffed command line. The resource size is expected to hold a whole number of UTF16 chars.",
                new string[0]).SetName("odd size");
            yield return new TestCaseData(Stuffed("abc"), "Cannot read the stuffed command line. The resource is expected to be zero-char-terminated.",
                new string[0]).SetName("no terminating NUL");
        }

        [TestCaseSource("StuffedCases")]
        public void SplitsTheStuffedCommandLine(byte[] bytes, string expectedError, string[] expected)
        {
            string error;
            IList<string> arguments = CommandLine.SplitStuffedCommandLine(bytes, out error);
            Assert.AreEqual(expectedError, error);
            CollectionAssert.AreEqual(expected, arguments);
        }

        [Test]
        public void StuffedArgumentsFollowTheProcessArgumentsWhoseValuesWin()
        {
            var resources = new MemoryResources().Add(CommandLine.IDR_STUFFED_COMMAND_LINE,
                Stuffed("-Launcher::Mode:Stuffed\0-Launcher::ClassName:FromStuffed\0-Launcher::NoStuffedCmdline\0"));
            CommandLine commandLine = Environments.Make(resources, null, "-Launcher::Mode:FromProcess").CommandLine;
            Assert.AreEqual("FromProcess", commandLine.FindValue("Mode"));
            Assert.AreEqual("FromStuffed", commandLine.FindValue("ClassName"));
            Assert.AreEqual("Launcher::Mode:Stuffed", commandLine.Keys[2].Namespace + "::" + commandLine.Keys[2].Name + ":" + commandLine.Keys[2].Value);
        }

        [Test]
        public void NoStuffedCmdlineOnTheProcessCommandLineSkipsTheResource()
        {
            var resources = new MemoryResources().Add(CommandLine.IDR_STUFFED_COMMAND_LINE, Stuffed("-Launcher::Mode:Stuffed\0"));
            CommandLine commandLine = Environments.Make(resources, null, "/launcher::nostuffedcmdline").CommandLine;
            Assert.IsNull(commandLine.FindValue("Mode"));
            Assert.AreEqual(2, commandLine.Keys.Count);
        }

        [Test]
        public void AMalformedStuffedCommandLineIsReportedOnceAndTheProcessArgumentsStillApply()
        {
            var resources = new MemoryResources().Add(CommandLine.IDR_STUFFED_COMMAND_LINE, new byte[0]);
            using (var console = new CapturedConsole())
            {
                CommandLine commandLine = Environments.Make(resources, null, "-Launcher::Mode:InvokeMethod").CommandLine;
                Assert.AreEqual("InvokeMethod", commandLine.FindValue("Mode"));
                Assert.AreEqual("Error: Cannot read the stuffed command line. The resource size is expected to hold a whole number of UTF16 chars.\r\n", console.Text);
            }
        }

        // The code points a linguistic comparison passes over: soft hyphen, zero-width non-joiner and joiner, word
        // joiner, byte-order mark, combining grapheme joiner, variation selector 16, left-to-right mark, right-to-left
        // override, and the two noncharacters U+FFFE and U+FFFF.
        internal static readonly char[] IgnorableCodePoints =
            { '\u00AD', '\u200C', '\u200D', '\u2060', '\uFEFF', '\u034F', '\uFE0F', '\u200E', '\u202E', '\uFFFE', '\uFFFF' };

        // Texts of printable ASCII compare as the ordinal comparison ignoring case says; any other unit only equal to itself.
        [Test]
        public void NamesCompareOrdinallyFoldingOnlyAsciiLetters()
        {
            var texts = new List<string> { "", "Mode", "MODE", "mode ", "Launcher", "lAUNCHER", "co-op", "coop", "a'b", "ab", "[", "{", "@", "`" };
            for (char c = ' '; c <= '~'; c++)
            {
                texts.Add(c.ToString());
                texts.Add("x" + c + "y");
            }
            var differing = new List<string>();
            foreach (string a in texts)
            {
                foreach (string b in texts)
                {
                    bool expected = string.Compare(a, b, System.StringComparison.OrdinalIgnoreCase) == 0;
                    if (CommandLine.IsSame(a, b) != expected)
                        differing.Add(string.Format("\"{0}\" and \"{1}\": ordinal says {2}", a, b, expected));
                }
            }
            var unequal = new[] { new[] { "a\0b", "ab" }, new[] { "Stra\u00DFe", "STRASSE" }, new[] { "\u0131", "I" }, new[] { "\u0130", "i" },
                new[] { "\u212A", "k" }, new[] { "\u00E9", "\u00C9" }, new[] { "\u00E9", "e\u0301" }, new[] { "\uFF2D\uFF4F\uFF44\uFF45", "Mode" } };
            foreach (string[] pair in unequal)
            {
                if (CommandLine.IsSame(pair[0], pair[1]) || CommandLine.IsSame(pair[1], pair[0]))
                    differing.Add(string.Format("\"{0}\" and \"{1}\" compare equal", pair[0], pair[1]));
            }
            foreach (char c in IgnorableCodePoints)
            {
                foreach (string text in new[] { "Laun" + c + "cher", c + "Launcher", "Launcher" + c })
                {
                    if (CommandLine.IsSame(text, "Launcher") || CommandLine.IsSame("launcher", text))
                        differing.Add(string.Format("U+{0:X4} in \"{1}\" is passed over", (int)c, text));
                }
            }
            CollectionAssert.IsEmpty(differing);
            Assert.IsTrue(CommandLine.IsSame(null, null));
            Assert.IsFalse(CommandLine.IsSame(null, ""));
        }

        // An invisible character makes no key: in the namespace the argument is the product's, in the name it is a key
        // of the launcher's namespace that no one reads.
        [Test]
        public void AnArgumentWithAnInvisibleCharacterIsNotTheKey()
        {
            var failures = new List<string>();
            foreach (char c in IgnorableCodePoints)
            {
                string[] products = { "-Laun" + c + "cher::Mode:Bogus", "/" + c + "Launcher::NoSplash", "-Launcher" + c + "::NoSplash" };
                var arguments = new List<string>(products) { "-Launcher::Mo" + c + "de:Bogus", "-Launcher::NoSplash" + c, "-Launcher::Mode:InvokeMethod" };
                CEnvironment environment = Environments.Make(arguments.ToArray());
                CommandLine commandLine = environment.CommandLine;
                if (commandLine.FindValue("Mode") != "InvokeMethod" || commandLine.ContainsKey("NoSplash") || environment.IsNoSplash
                    || !commandLine.ProductArguments().SequenceEqual(products))
                    failures.Add(string.Format("U+{0:X4}: Mode {1}, NoSplash {2}, product's [{3}]", (int)c, commandLine.FindValue("Mode"),
                        commandLine.ContainsKey("NoSplash"), string.Join("|", commandLine.ProductArguments())));
            }
            CollectionAssert.IsEmpty(failures);
        }

        [Test]
        public void AStuffedCommandLineOfAnySizeOrContentNeverStopsTheLaunch()
        {
            var random = new System.Random(1234);
            var deadline = System.Diagnostics.Stopwatch.StartNew();
            for (int round = 0; round < 200 && deadline.Elapsed.TotalSeconds < 10; round++)
            {
                byte[] bytes = new byte[random.Next(0, round < 100 ? 64 : 1 << 16)];
                random.NextBytes(bytes);
                if (round % 3 == 0 && bytes.Length >= 2)
                    bytes[bytes.Length - 1] = bytes[bytes.Length - 2] = 0;
                var resources = new MemoryResources().Add(CommandLine.IDR_STUFFED_COMMAND_LINE, bytes);
                using (new CapturedConsole())
                {
                    CEnvironment environment = Environments.Make(resources, null, "-Launcher::Mode:InvokeMethod");
                    Assert.AreEqual("InvokeMethod", environment.CommandLine.FindValue("Mode"), "round {0}", round);
                }
            }
        }
    }
}
