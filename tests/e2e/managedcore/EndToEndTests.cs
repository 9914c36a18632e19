using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Text;
using NUnit.Framework;

namespace Quorvex.Launcher.Msil.Tests
{
    /// <summary>Whole launches: mono runs the managed core, which runs a real target program in its "Entryway" domain.</summary>
    [TestFixture]
    public class EndToEndTests
    {
        private static readonly string TargetApp = Path.Combine(Tools.BuildFolder, "TargetApp.exe");
        private static readonly string TargetFolder = Tools.BuildFolder;

        private static ProcessResult Launch(string core, IEnumerable<string> arguments, string workingDirectory = null, string temp = null)
        {
            var environment = new Dictionary<string, string>();
            if (temp != null)
                environment["TMPDIR"] = temp;
            return Tools.Run("mono", new[] { core }.Concat(arguments), workingDirectory, environment);
        }

        private static string[] InvokeArguments(string assemblyFile, string className, string methodName, params string[] more)
        {
            return new[] { "-Launcher::Mode:InvokeMethod", "-Launcher::AssemblyFile:" + assemblyFile, "-Launcher::ClassName:" + className,
                "-Launcher::MethodName:" + methodName }.Concat(more).ToArray();
        }

        private static string TargetLine(string method, string baseFolder, string name = "Launcher")
        {
            return "target=" + method + "|domain=Entryway|base=" + baseFolder.TrimEnd('/') + "/|name=" + name + "\n";
        }

        private static string Normalize(string output)
        {
            // The base directory's trailing separator is the runtime's choice; the line format is the test's.
            return output.Replace("/|name=", "|name=").Replace("|name=", "/|name=");
        }

        [TestCase("Sample.TargetProgram", "ReturnSeven", 7)]
        [TestCase("sample.TARGETPROGRAM", "ReturnSeven", 7)]
        [TestCase("Sample.TargetProgram", "HiddenFailure", 0x05)]
        [TestCase("Sample.TargetProgram", "TakesHandle", 40)]
        [TestCase("Sample.TargetProgram", "NoResult", 0)]
        public void TheTargetRunsInEntrywayWithTheFolderOfItsFileAndItsResultIsTheExitCode(string className, string method, int exitCode)
        {
            ProcessResult result = Launch(Tools.ManagedCorePath, InvokeArguments(TargetApp, className, method));
            Assert.AreEqual(exitCode, result.ExitCode, result.Output + result.Error);
            Assert.AreEqual(TargetLine(method, TargetFolder), Normalize(result.Output));
        }

        [Test]
        public void AppDomainBaseDirIsCreatedAndBecomesTheBase()
        {
            using (var scratch = new ScratchFolder())
            {
                string baseDir = scratch.Combine("not", "yet");
                ProcessResult result = Launch(Tools.ManagedCorePath, InvokeArguments(TargetApp, "Sample.TargetProgram", "ReturnSeven", "-Launcher::AppDomainBaseDir:" + baseDir));
                Assert.AreEqual(7, result.ExitCode, result.Output + result.Error);
                Assert.IsTrue(Directory.Exists(baseDir));
                Assert.AreEqual(TargetLine("ReturnSeven", baseDir), Normalize(result.Output));
            }
        }

        [Test]
        public void ABareFileNameGivesTheCurrentFolder()
        {
            using (var scratch = new ScratchFolder())
            {
                File.Copy(TargetApp, scratch.Combine("Copied.exe"));
                ProcessResult result = Launch(Tools.ManagedCorePath, InvokeArguments("Copied.exe", "Sample.TargetProgram", "ReturnSeven"), scratch.Path);
                Assert.AreEqual(7, result.ExitCode, result.Output + result.Error);
                Assert.AreEqual(TargetLine("ReturnSeven", scratch.Path), Normalize(result.Output));
            }
        }

        private static readonly string NL = Environment.NewLine;

        [TestCase(new string[0], "The launcher has not been programed to execute any activity.")]
        [TestCase(new[] { "-Launcher::Mode:InvokeMethod", "-Launcher::Target:NativeDynamicLibrary" },
            "The application could not be started by the launcher.\nThis launcher does not support the \u201cNativeDynamicLibrary\u201d execution target because it is a native target and this is a managed-only launcher and can only handle managed execution targets. When running as a part of a native launcher, these targets must have been handled by the native part. ")]
        [TestCase(new[] { "-Launcher::Mode:InvokeMethod", "-Launcher::ClassName:C" },
            "The application could not be started by the launcher.\nEither assembly name or assembly file path must be specified. \nThe method name must be specified. ")]
        public void ValidationFailuresPrintTheirErrorAndExitWithInvalidArg(string[] arguments, string text)
        {
            ProcessResult result = Launch(Tools.ManagedCorePath, arguments);
            Assert.AreEqual(0x57, result.ExitCode);
            Assert.AreEqual("Error: Quorvex Launcher could not start." + NL + NL + text.Replace("\n", NL) + "\r\n", result.Output);
        }

        [Test]
        public void AFailingTargetIsReportedWithItsCode()
        {
            ProcessResult result = Launch(Tools.ManagedCorePath, InvokeArguments(TargetApp, "Sample.TargetProgram", "Missing"));
            StringAssert.StartsWith("Error: Quorvex Launcher could not start." + NL + NL, result.Output);
            StringAssert.Contains("Missing", result.Output);
            // The missing-member code is the runtime's own (Mono's differs from the .NET Framework's); it must be the exit code.
            System.Text.RegularExpressions.Match code = System.Text.RegularExpressions.Regex.Match(result.Output, @" \((8013[0-9A-F]{4})h\)\r\n$");
            Assert.IsTrue(code.Success, result.Output);
            Assert.AreEqual(Convert.ToUInt32(code.Groups[1].Value, 16) & 0xFF, result.ExitCode);
        }

        [TestCase("00000007", 1, 7, "00000007")]
        [TestCase("80131522", 0, 0x22, "80131522")]
        [TestCase("00000000", 0, 0x05, "80004005")]
        public void AfterTheTransitionTheTargetRunsThroughTheNativeHelperInEntryway(string hr, int isEndUser, int exitCode, string result)
        {
            string driver = Path.Combine(Tools.BuildFolder, "TransitionDriver.exe");
            ProcessResult run = Tools.Run("mono", new[] { driver, hr, isEndUser.ToString() }.Concat(
                InvokeArguments(TargetApp, "Sample.TargetProgram", "ReturnSeven", "-Launcher::WaitForAnyKey")));
            Assert.AreEqual(exitCode, run.ExitCode, run.Output + run.Error);
            StringAssert.EndsWith("calls=1|domain=set|(null)|" + TargetApp + "|Sample.TargetProgram|ReturnSeven|result=" + result + "\n", run.Output);
            if (isEndUser == 0 && hr != "00000000")
                StringAssert.StartsWith("Error: Quorvex Launcher could not start." + NL + NL, run.Output, "the helper's failure is shown once");
        }

        /// <summary>A copy of the managed core that carries its resources in a ZIP archive appended to it.</summary>
        private static string MakeCoreWithResources(ScratchFolder scratch, IEnumerable<KeyValuePair<string, byte[]>> resources)
        {
            string archive = scratch.Combine("resources.zip");
            Tools.MakeZip(archive, resources);
            string core = scratch.Combine("core", "QuorLauncherIL.exe");
            Directory.CreateDirectory(Path.GetDirectoryName(core));
            File.WriteAllBytes(core, File.ReadAllBytes(Tools.ManagedCorePath).Concat(File.ReadAllBytes(archive)).ToArray());
            // Info-ZIP moves the archive's offsets past the program in front of it.
            ProcessResult adjusted = Tools.Run("zip", new[] { "-q", "-A", core });
            Assert.AreEqual(0, adjusted.ExitCode, adjusted.Output + adjusted.Error);
            return core;
        }

        private static KeyValuePair<string, byte[]>[] Identity(byte[] pack)
        {
            var resources = new List<KeyValuePair<string, byte[]>>
            {
                Tools.Entry("Resources/10/8767", Tools.Utf16("Acme")),
                Tools.Entry("Resources/10/8766", Tools.Utf16("Rocket")),
                Tools.Entry("Resources/10/8765", Tools.Utf16("2018.3.1.0")),
                Tools.Entry("Resources/10/8770", new byte[] { 0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x02, 0x03, 0x04, 9, 9, 9, 9 }),
            };
            if (pack != null)
                resources.Add(Tools.Entry("resources/10/666", pack));
            return resources.ToArray();
        }

        private static byte[] MakePack(ScratchFolder scratch)
        {
            string pack = scratch.Combine("pack.zip");
            Tools.MakeZip(pack, new[]
            {
                Tools.Entry("App.(PCFAction SaveFile).exe", File.ReadAllBytes(TargetApp)),
                Tools.Entry("lib/Data.(PCFAction SaveFile).txt", "data"),
            });
            return File.ReadAllBytes(pack);
        }

        [Test]
        public void ExpandProductContentExpandsThePackIntoTheTempContentFolderBeforeTheTargetRuns()
        {
            using (var scratch = new ScratchFolder())
            {
                string core = MakeCoreWithResources(scratch, Identity(MakePack(scratch)));
                string temp = scratch.Combine("temp");
                Directory.CreateDirectory(temp);
                string content = Path.Combine(temp, "Acme", "Rocket", "v2018.3", "ProductContentCache", "DEADBEEF01020304");

                for (int run = 0; run < 2; run++)
                {
                    ProcessResult result = Launch(core, InvokeArguments(Path.Combine(content, "App.exe"), "Sample.TargetProgram", "ReturnSeven", "-Launcher::ExpandProductContent"),
                        temp: temp);
                    Assert.AreEqual(7, result.ExitCode, "run {0}: {1}{2}", run, result.Output, result.Error);
                    Assert.AreEqual(TargetLine("ReturnSeven", content, "Rocket"), Normalize(result.Output), "run {0}", run);
                    Assert.AreEqual("data", File.ReadAllText(Path.Combine(content, "lib", "Data.txt")));
                }
            }
        }

        [Test]
        public void WithoutTheSwitchNothingIsExpandedAndWithoutThePackTheMessageAppearsOnce()
        {
            using (var scratch = new ScratchFolder())
            {
                string temp = scratch.Combine("temp");
                Directory.CreateDirectory(temp);
                string withPack = MakeCoreWithResources(scratch, Identity(MakePack(scratch)));
                ProcessResult result = Launch(withPack, InvokeArguments(TargetApp, "Sample.TargetProgram", "ReturnSeven"), temp: temp);
                Assert.AreEqual(7, result.ExitCode, result.Output + result.Error);
                Assert.IsEmpty(Directory.GetFileSystemEntries(temp));

                result = Launch(Tools.ManagedCorePath, InvokeArguments(TargetApp, "Sample.TargetProgram", "ReturnSeven", "-Launcher::ExpandProductContent"), temp: temp);
                Assert.AreEqual(7, result.ExitCode, result.Output + result.Error);
                Assert.AreEqual("Error: Could not complete the product installation on the first run: were instructed to expand the product content files, but the pack is missing from the resources. The application might not run correctly.\r\n"
                    + TargetLine("ReturnSeven", TargetFolder), Normalize(result.Output));
            }
        }

        [TestCase("not a zip")]
        [TestCase("truncated")]
        public void ABrokenPackIsReportedAndTheLaunchGoesOn(string kind)
        {
            using (var scratch = new ScratchFolder())
            {
                byte[] pack = MakePack(scratch);
                pack = kind == "not a zip" ? Tools.Bytes(3000, 9) : pack.Take(pack.Length - 30).ToArray();
                string core = MakeCoreWithResources(scratch, Identity(pack));
                string temp = scratch.Combine("temp");
                Directory.CreateDirectory(temp);

                ProcessResult result = Launch(core, InvokeArguments(TargetApp, "Sample.TargetProgram", "ReturnSeven", "-Launcher::ExpandProductContent"), temp: temp);
                Assert.AreEqual(7, result.ExitCode, result.Output + result.Error);
                StringAssert.StartsWith("Error: Could not complete the product installation for files inside the packed executable. ", result.Output);
                StringAssert.Contains(NL + "The product might run incorrectly.\r\n", result.Output);
                StringAssert.EndsWith("|name=Rocket\n", result.Output);
            }
        }

        [Test]
        public void TheStuffedCommandLineComesFromTheResourcesAndAMalformedOneIsReported()
        {
            using (var scratch = new ScratchFolder())
            using (var other = new ScratchFolder())
            {
                byte[] stuffed = Encoding.Unicode.GetBytes(string.Join("\0", InvokeArguments(TargetApp, "Sample.TargetProgram", "TakesHandle")) + "\0");
                string core = MakeCoreWithResources(scratch, Identity(null).Concat(new[] { Tools.Entry("Resources/10/8768", stuffed) }));
                ProcessResult result = Launch(core, new string[0]);
                Assert.AreEqual(40, result.ExitCode, result.Output + result.Error);

                string odd = MakeCoreWithResources(other, Identity(null).Concat(new[] { Tools.Entry("Resources/10/8768", new byte[] { 0x2D, 0, 0x41 }) }));
                result = Launch(odd, InvokeArguments(TargetApp, "Sample.TargetProgram", "ReturnSeven"));
                Assert.AreEqual(7, result.ExitCode, result.Output + result.Error);
                StringAssert.StartsWith("Error: Cannot read the stuffed command line. The resource size is expected to hold a whole number of UTF16 chars.\r\n", result.Output);
            }
        }

        [TestCase("999999999999.1", "v2147483647.1")]
        [TestCase("-1.-1", "v-1.-1")]
        [TestCase("not a version", "v0.0")]
        public void VersionTextsAreParsedLikeTheNativeHalf(string version, string versionFolder)
        {
            using (var scratch = new ScratchFolder())
            {
                var resources = Identity(MakePack(scratch)).Where(r => r.Key != "Resources/10/8765").Concat(new[] { Tools.Entry("Resources/10/8765", Tools.Utf16(version)) });
                string core = MakeCoreWithResources(scratch, resources);
                string temp = scratch.Combine("temp");
                Directory.CreateDirectory(temp);
                string content = Path.Combine(temp, "Acme", "Rocket", versionFolder, "ProductContentCache", "DEADBEEF01020304");
                ProcessResult result = Launch(core, InvokeArguments(Path.Combine(content, "App.exe"), "Sample.TargetProgram", "ReturnSeven", "-Launcher::ExpandProductContent"),
                    temp: temp);
                Assert.AreEqual(7, result.ExitCode, result.Output + result.Error);
                Assert.AreEqual(TargetLine("ReturnSeven", content, "Rocket"), Normalize(result.Output));
            }
        }

        [Test]
        public void AFailureBeforeTheEnvironmentExistsIsReportedOnStandardOutput()
        {
            using (var scratch = new ScratchFolder())
            {
                // The archive lists the product name, but its compressed data is damaged.
                string core = MakeCoreWithResources(scratch, new[] { Tools.Entry("Resources/10/8766", Tools.Bytes(4000, 3)) });
                byte[] bytes = File.ReadAllBytes(core);
                int entry = IndexOf(bytes, Encoding.ASCII.GetBytes("Resources/10/8766"));
                Assert.Greater(entry, 0);
                for (int i = entry + 17; i < entry + 17 + 64; i++)
                    bytes[i] = 0xFF;
                File.WriteAllBytes(core, bytes);

                ProcessResult result = Launch(core, InvokeArguments(TargetApp, "Sample.TargetProgram", "ReturnSeven"));
                StringAssert.StartsWith("Error: Quorvex Launcher could not start." + NL + NL, result.Output);
                StringAssert.EndsWith("h)\r\n", result.Output);
                Assert.AreEqual("", result.Error);
                Assert.AreNotEqual(7, result.ExitCode, "the target must not run");
            }
        }

        private static int IndexOf(byte[] bytes, byte[] wanted)
        {
            for (int i = 0; i + wanted.Length <= bytes.Length; i++)
            {
                if (bytes.Skip(i).Take(wanted.Length).SequenceEqual(wanted))
                    return i;
            }
            return -1;
        }

        [TestCase("typo2/deep/er/App.exe")]
        [TestCase("Missing.exe")]
        public void AMissingAssemblyFileIsReportedAndItsFolderNotCreated(string assemblyFile)
        {
            using (var scratch = new ScratchFolder())
            {
                ProcessResult result = Launch(Tools.ManagedCorePath, InvokeArguments(assemblyFile, "Sample.TargetProgram", "ReturnSeven"), scratch.Path);
                string full = Path.Combine(scratch.Path, assemblyFile);
                Assert.AreEqual(0x02, result.ExitCode, result.Output + result.Error);
                Assert.AreEqual("Error: Quorvex Launcher could not start." + NL + NL + "The assembly file \u201c" + full + "\u201d could not be found. (80070002h)\r\n",
                    result.Output);
                Assert.IsFalse(Directory.Exists(scratch.Combine("typo2")), "nothing is created for a missing assembly");
            }
        }

        [TestCase("Throws", "System.InvalidOperationException: The target gave up.", "80131509")]
        [TestCase("ThrowsItsOwn", "Sample.TargetOnlyException: Only the product knows this one.", "8004CAFE")]
        public void TheTargetsOwnExceptionIsReportedAndItsCodeIsTheExitCode(string method, string shown, string hr)
        {
            ProcessResult result = Launch(Tools.ManagedCorePath, InvokeArguments(TargetApp, "Sample.TargetProgram", method));
            Assert.AreEqual("Error: Quorvex Launcher could not start." + NL + NL + shown + " (" + hr + "h)\r\n", result.Output, result.Error);
            Assert.AreEqual(Convert.ToUInt32(hr, 16) & 0xFF, result.ExitCode);
        }

        [TestCase("ReturnsLong")]
        [TestCase("ReturnsNaN")]
        [TestCase("ReturnsText")]
        public void AResultThatIsNotA32BitIntegerGivesZero(string method)
        {
            ProcessResult result = Launch(Tools.ManagedCorePath, InvokeArguments(TargetApp, "Sample.TargetProgram", method));
            Assert.AreEqual(0, result.ExitCode, result.Output + result.Error);
            Assert.AreEqual(TargetLine(method, TargetFolder), Normalize(result.Output));
        }

        [Test]
        public void AStuffedCommandLineBeyondTheLimitIsReportedAndTheProcessArgumentsStillApply()
        {
            using (var scratch = new ScratchFolder())
            {
                // 2 MB of NULs, a few kilobytes compressed.
                string core = MakeCoreWithResources(scratch, Identity(null).Concat(new[] { Tools.Entry("Resources/10/8768", new byte[2 << 20]) }));
                ProcessResult result = Launch(core, InvokeArguments(TargetApp, "Sample.TargetProgram", "ReturnSeven"));
                Assert.AreEqual(7, result.ExitCode, result.Output + result.Error);
                StringAssert.StartsWith("Error: Cannot read the stuffed command line. The resource is longer than the limit of 32767 UTF16 chars.\r\n", result.Output);
            }
        }
    }
}
