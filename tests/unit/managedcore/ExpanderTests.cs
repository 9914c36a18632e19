using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Linq;
using System.Text.RegularExpressions;
using NUnit.Framework;

namespace Quorvex.Launcher.Msil.Tests
{
    [TestFixture]
    public class ExpanderTests
    {
        private static readonly string NL = Environment.NewLine;
        private static readonly DateTime OldStamp = new DateTime(2020, 5, 6, 7, 8, 9, DateTimeKind.Utc);

        private ScratchFolder m_scratch;
        private string m_folder;

        [SetUp]
        public void SetUp()
        {
            m_scratch = new ScratchFolder();
            m_folder = m_scratch.Combine("content");
            Directory.CreateDirectory(m_folder);
            Directory.SetLastWriteTimeUtc(m_folder, OldStamp);
        }

        [TearDown]
        public void TearDown()
        {
            m_scratch.Dispose();
        }

        private string MakePack(params KeyValuePair<string, byte[]>[] entries)
        {
            string pack = m_scratch.Combine("pack" + Guid.NewGuid().ToString("N") + ".zip");
            Tools.MakeZip(pack, entries);
            return pack;
        }

        /// <summary>Runs the expansion of the pack into the folder; returns what it printed and what it raised.</summary>
        // Expands with a splash to post to, checks that it said and raised nothing, and gives back the posts.
        private List<int> ExpandQuietlyWithProgress(string pack)
        {
            var expander = new Expander();
            var posted = new List<int>();
            expander.PostProgress = (hwnd, position) => posted.Add(position);
            Exception raised;
            Assert.AreEqual("", Expand(pack, out raised, expander, Environments.Make(new MemoryResources(), new NativeLauncherExternalContext(1, 1))));
            Assert.IsNull(raised);
            return posted;
        }

        private string Expand(string pack, out Exception raised, Expander expander = null, CEnvironment environment = null)
        {
            environment = environment ?? Environments.Make();
            raised = null;
            using (var console = new CapturedConsole())
            using (var stream = new FileStream(pack, FileMode.Open, FileAccess.Read))
            {
                try
                {
                    (expander ?? new Expander()).ExpandIfNeeded_UpdateFiles(environment, m_folder, stream);
                }
                catch (Exception ex)
                {
                    raised = ex;
                }
                return console.Text;
            }
        }

        private string ExpandCleanly(string pack)
        {
            Exception raised;
            string output = Expand(pack, out raised);
            Assert.IsNull(raised, "the expansion raised");
            return output;
        }

        private static bool IsMarker(string path)
        {
            return Path.GetFileName(path).StartsWith(Expander.PACK_MARKER_PREFIX, StringComparison.Ordinal);
        }

        /// <summary>The files below the content folder by relative name, without the marker of the pack that filled it.</summary>
        private IEnumerable<string> ContentFiles()
        {
            return Directory.GetFiles(m_folder, "*", SearchOption.AllDirectories).Where(f => !IsMarker(f)).Select(f => f.Substring(m_folder.Length + 1));
        }

        private string[] Markers()
        {
            return Directory.GetFiles(m_folder).Where(IsMarker).Select(Path.GetFileName).ToArray();
        }

        private string Content(params string[] parts)
        {
            return Path.Combine(new[] { m_folder }.Concat(parts).ToArray());
        }

        private static Process StartRunning(string executable)
        {
            var process = Process.Start(new ProcessStartInfo(executable, "60") { UseShellExecute = false });
            // The file is in use once the new process runs it: its command line is then the file's path.
            Stopwatch waited = Stopwatch.StartNew();
            while (waited.Elapsed < TimeSpan.FromSeconds(10))
            {
                string commandLine = "";
                try
                {
                    commandLine = File.ReadAllText("/proc/" + process.Id + "/cmdline");
                }
                catch (IOException)
                {
                }
                if (commandLine.StartsWith(executable + "\0", StringComparison.Ordinal))
                    return process;
                System.Threading.Thread.Sleep(10);
            }
            process.Kill();
            Assert.Fail("{0} did not start running", executable);
            return null;
        }

        [Test]
        public void AColdExpansionWritesTheSaveFileEntriesAndStampsThemWithTheFolderTime()
        {
            byte[] big = Tools.Bytes(300000, 3);
            string pack = MakePack(
                Tools.Entry("lib/A.(PCFAction SaveFile).dll", "assembly A"),
                Tools.Entry("lib/deep/B.(PCFAction SaveFile).bin", big),
                Tools.Entry("Empty.(PCFAction SaveFile).txt", new byte[0]),
                Tools.Entry("Readme.(PCFAction).txt", "not written"),
                Tools.Entry("NoMarker.txt", "not written"),
                Tools.Entry("Gallery.(PCFAction Gallery).png", "not written"),
                Tools.Entry("dir/", new byte[0]));

            Assert.AreEqual("", ExpandCleanly(pack));

            Assert.AreEqual("assembly A", File.ReadAllText(Content("lib", "A.dll")));
            CollectionAssert.AreEqual(big, File.ReadAllBytes(Content("lib", "deep", "B.bin")));
            Assert.AreEqual(0, new FileInfo(Content("Empty.txt")).Length);
            CollectionAssert.AreEquivalent(new[] { "lib/A.dll", "lib/deep/B.bin", "Empty.txt" },
                ContentFiles());
            Assert.IsFalse(Directory.Exists(Content("dir")), "directory entries make no folders");

            DateTime folderStamp = Directory.GetLastWriteTimeUtc(m_folder);
            Assert.AreEqual(OldStamp, folderStamp, "the folder keeps its time after a complete expansion");
            foreach (string file in new[] { Content("lib", "A.dll"), Content("lib", "deep", "B.bin"), Content("Empty.txt") })
                Assert.AreEqual(folderStamp, File.GetLastWriteTimeUtc(file), file);
        }

        [Test]
        public void AWarmExpansionOpensNoFile()
        {
            string pack = MakePack(Tools.Entry("lib/A.(PCFAction SaveFile).dll", "assembly A"), Tools.Entry("B.(PCFAction SaveFile).txt", "text B"));
            ExpandCleanly(pack);

            // Same length and stamp but other bytes: a run that opened or compared the file would put the pack's bytes back.
            File.WriteAllText(Content("lib", "A.dll"), "ASSEMBLY a");
            File.SetLastWriteTimeUtc(Content("lib", "A.dll"), OldStamp);
            Directory.SetLastWriteTimeUtc(m_folder, OldStamp);
            List<int> posted = ExpandQuietlyWithProgress(pack);
            Assert.AreEqual("ASSEMBLY a", File.ReadAllText(Content("lib", "A.dll")));
            Assert.IsEmpty(posted, "nothing to do, so no activities and no progress");
        }

        [TestCase("a file of another length")]
        [TestCase("a deleted file")]
        [TestCase("a duplicate target")]
        [TestCase("a duplicate target outside ASCII")]
        [TestCase("an unknown flag")]
        [TestCase("a package")]
        public void AWarmStartStillFindsWhatChangedAndSaysWhatItSaid(string change)
        {
            var entries = new List<KeyValuePair<string, byte[]>> { Tools.Entry("lib/A.(PCFAction SaveFile).dll", "assembly A"), Tools.Entry("B.(PCFAction SaveFile).txt", "text B") };
            if (change == "a duplicate target")
                entries.Add(Tools.Entry("LIB/a.(PCFAction SaveFile).DLL", "again"));
            if (change == "a duplicate target outside ASCII")
                entries.AddRange(new[] { Tools.Entry("\u00c4rger.(PCFAction SaveFile).txt", "first"), Tools.Entry("\u00e4RGER.(PCFAction SaveFile).txt", "second") });
            if (change == "an unknown flag")
                entries.Add(Tools.Entry("C.(PCFAction SaveFile Foo).txt", "text C"));
            if (change == "a package")
                entries.Add(Tools.Entry("T.(PCFAction SaveFile ExpandNuget).nupkg", "package"));
            string pack = MakePack(entries.ToArray());
            Exception coldRaised;
            string cold = Expand(pack, out coldRaised);
            if (change == "a file of another length")
            {
                File.WriteAllText(Content("B.txt"), "a longer text B");
                File.SetLastWriteTimeUtc(Content("B.txt"), OldStamp);
            }
            if (change == "a deleted file")
                File.Delete(Content("lib", "A.dll"));
            Directory.SetLastWriteTimeUtc(m_folder, OldStamp);

            Exception warmRaised;
            string warm = Expand(pack, out warmRaised);
            Assert.AreEqual(cold, warm, "what the first start said, the next says again");
            Assert.AreEqual(coldRaised == null ? null : coldRaised.Message, warmRaised == null ? null : warmRaised.Message);
            Assert.AreEqual("assembly A", File.ReadAllText(Content("lib", "A.dll")));
            Assert.AreEqual("text B", File.ReadAllText(Content("B.txt")));
            Assert.AreEqual(OldStamp, File.GetLastWriteTimeUtc(Content("B.txt")));
            if (change.StartsWith("a duplicate", StringComparison.Ordinal) || change == "an unknown flag")
                StringAssert.StartsWith("Error: ", warm);
            if (change == "a package")
                StringAssert.Contains("Nuget package expansion relies on", warmRaised.Message);
        }

        [TestCase("a file outside ASCII beside the pack's")]
        [TestCase("the pack's file outside ASCII in other letter case")]
        public void AWarmStartFindsItsFilesWhateverOtherNamesTheFolderHolds(string change)
        {
            string pack = MakePack(Tools.Entry("lib/A.(PCFAction SaveFile).dll", "assembly A"), Tools.Entry("\u00e4rger.(PCFAction SaveFile).txt", "text"));
            ExpandCleanly(pack);
            if (change == "a file outside ASCII beside the pack's")
                File.WriteAllText(Content("\u00dcbrig.txt"), "not the pack's");
            else
                File.Move(Content("\u00e4rger.txt"), Content("\u00c4RGER.txt"));
            Directory.SetLastWriteTimeUtc(m_folder, OldStamp);
            // The names are compared ignoring case as the file system does: the file under its other case is the entry's.
            List<int> posted = ExpandQuietlyWithProgress(pack);
            Assert.IsEmpty(posted, "every file in place, so no activities and no progress");
            CollectionAssert.AreEquivalent(
                new[] { "lib/A.dll", change == "a file outside ASCII beside the pack's" ? "\u00e4rger.txt" : "\u00c4RGER.txt" }
                    .Concat(change == "a file outside ASCII beside the pack's" ? new[] { "\u00dcbrig.txt" } : new string[0]),
                ContentFiles());
        }

        [Test]
        public void ARebuiltPackArrivesWholeAndTheFilesThatLeftItGo()
        {
            // A rebuild changes an assembly at the same length (its size moves in 512-byte steps) and drops files.
            byte[] oldAssembly = Tools.Bytes(4096, 7), newAssembly = Tools.Bytes(4096, 8);
            string old = MakePack(Tools.Entry("App.(PCFAction SaveFile).dll", oldAssembly), Tools.Entry("keep.(PCFAction SaveFile).txt", "kept"),
                Tools.Entry("gone.(PCFAction SaveFile).txt", "left the pack"), Tools.Entry("lib/gone.(PCFAction SaveFile).dll", "left too"));
            string rebuilt = MakePack(Tools.Entry("App.(PCFAction SaveFile).dll", newAssembly), Tools.Entry("keep.(PCFAction SaveFile).txt", "kept"));
            ExpandCleanly(old);
            string[] first = Markers();
            Assert.AreEqual(1, first.Length);

            Assert.AreEqual("", ExpandCleanly(rebuilt));
            CollectionAssert.AreEqual(newAssembly, File.ReadAllBytes(Content("App.dll")), "the changed file of the same length is installed");
            CollectionAssert.AreEquivalent(new[] { "App.dll", "keep.txt" }, ContentFiles(), "the files that left the pack are removed");
            Assert.AreEqual(1, Markers().Length);
            CollectionAssert.AreNotEqual(first, Markers(), "the rebuilt pack's marker replaces the old one");
            Assert.AreEqual(OldStamp, Directory.GetLastWriteTimeUtc(m_folder));
            foreach (string name in new[] { "App.dll", "keep.txt" })
                Assert.AreEqual(OldStamp, File.GetLastWriteTimeUtc(Content(name)), name);

            // The next start of the same pack writes nothing: it trusts lengths and stamps again.
            File.SetLastWriteTimeUtc(Content(Markers()[0]), new DateTime(2003, 1, 1, 0, 0, 0, DateTimeKind.Utc));
            Directory.SetLastWriteTimeUtc(m_folder, OldStamp);
            Assert.IsEmpty(ExpandQuietlyWithProgress(rebuilt), "nothing to do, so no activities and no progress");
            Assert.AreEqual(new DateTime(2003, 1, 1, 0, 0, 0, DateTimeKind.Utc), File.GetLastWriteTimeUtc(Content(Markers()[0])));
        }

        [Test]
        public void AFolderNoPackFilledTrustsNoLengthAndStampButRemovesNothing()
        {
            File.WriteAllText(Content("A.txt"), "other");
            File.WriteAllText(Content("mine.txt"), "not the pack's");
            foreach (string name in new[] { "A.txt", "mine.txt" })
                File.SetLastWriteTimeUtc(Content(name), OldStamp);
            Directory.SetLastWriteTimeUtc(m_folder, OldStamp);
            ExpandCleanly(MakePack(Tools.Entry("A.(PCFAction SaveFile).txt", "entry")));
            Assert.AreEqual("entry", File.ReadAllText(Content("A.txt")));
            Assert.AreEqual("not the pack's", File.ReadAllText(Content("mine.txt")), "a folder no pack filled keeps what it holds");
        }

        [Test]
        public void AFileWhoseStampChangedIsComparedAndRestampedNotRewritten()
        {
            string sleep = "/bin/sleep";
            string pack = MakePack(Tools.Entry("bin/sleeper.(PCFAction SaveFile).exe", File.ReadAllBytes(sleep)));
            ExpandCleanly(pack);
            string target = Content("bin", "sleeper.exe");
            Mono.Unix.Native.Syscall.chmod(target, Mono.Unix.Native.FilePermissions.ACCESSPERMS);

            // A running program cannot be opened for writing: a rewrite would have to move it aside.
            using (Process running = StartRunning(target))
            {
                try
                {
                    File.SetLastWriteTimeUtc(target, new DateTime(2001, 1, 1, 0, 0, 0, DateTimeKind.Utc));
                    Assert.AreEqual("", ExpandCleanly(pack));
                    Assert.AreEqual(OldStamp, File.GetLastWriteTimeUtc(target));
                    CollectionAssert.AreEquivalent(new[] { "sleeper.exe" }, Directory.GetFiles(Content("bin")).Select(Path.GetFileName));
                }
                finally
                {
                    running.Kill();
                }
            }
        }

        [Test]
        public void ATargetThatCannotBeWrittenIsMovedAsideAndWrittenAnew()
        {
            byte[] oldProgram = File.ReadAllBytes("/bin/sleep");
            Directory.CreateDirectory(Content("bin"));
            string target = Content("bin", "tool.exe");
            File.WriteAllBytes(target, oldProgram);
            Mono.Unix.Native.Syscall.chmod(target, Mono.Unix.Native.FilePermissions.ACCESSPERMS);
            File.WriteAllText(Content("bin", "~tool.exe.2001-01-01T00-00-00,0000000.MoveAside.Tmp"), "an earlier copy");
            string pack = MakePack(Tools.Entry("bin/tool.(PCFAction SaveFile).exe", "the new tool"));

            using (Process running = StartRunning(target))
            {
                try
                {
                    Assert.AreEqual("", ExpandCleanly(pack));
                }
                finally
                {
                    running.Kill();
                }
            }

            Assert.AreEqual("the new tool", File.ReadAllText(target));
            string[] aside = Directory.GetFiles(Content("bin"), "~*").Select(Path.GetFileName).ToArray();
            Assert.AreEqual(1, aside.Length, "the earlier moved-aside copy is deleted: " + string.Join(", ", aside));
            StringAssert.IsMatch(@"^~tool\.exe\.\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d,\d{7}\.MoveAside\.Tmp$", aside[0]);
            CollectionAssert.AreEqual(oldProgram, File.ReadAllBytes(Content("bin", aside[0])));
        }

        [Test]
        public void FiveFailingFilesGiveTheFirstThreeInCaseInsensitiveOrder()
        {
            string[] names = { "d.dat", "B.dat", "e.dat", "a.dat", "C.dat" };
            foreach (string name in names)
                Directory.CreateDirectory(Content(name));
            string pack = MakePack(names.Select(n => Tools.Entry(n.Replace(".dat", ".(PCFAction SaveFile).dat"), "x")).Concat(
                new[] { Tools.Entry("fine.(PCFAction SaveFile).txt", "fine") }).ToArray());

            Exception raised;
            Expand(pack, out raised);
            Assert.IsNotNull(raised);
            string[] lines = raised.Message.Split(new[] { NL }, StringSplitOptions.None);
            Assert.AreEqual("These product files could not be installed:", lines[0]);
            Assert.AreEqual(5, lines.Length, raised.Message);
            StringAssert.StartsWith("Product content file \u201ca.dat\u201d could not be installed. ", lines[1]);
            StringAssert.StartsWith("Product content file \u201cB.dat\u201d could not be installed. ", lines[2]);
            StringAssert.StartsWith("Product content file \u201cC.dat\u201d could not be installed. ", lines[3]);
            Assert.AreEqual("\u2026 (2 more errors) \u2026", lines[4]);
            Assert.AreEqual("fine", File.ReadAllText(Content("fine.txt")), "the other files are still written");
        }

        [Test]
        public void FourActivitiesReportTheProgressOfEachAndThenTheEnd()
        {
            string pack = MakePack(Enumerable.Range(0, 4).Select(i => Tools.Entry("f" + i + ".(PCFAction SaveFile).txt", "file " + i)).ToArray());
            var expander = new Expander();
            var posted = new List<KeyValuePair<IntPtr, int>>();
            expander.PostProgress = (hwnd, position) => { lock (posted) posted.Add(new KeyValuePair<IntPtr, int>(hwnd, position)); };

            Exception raised;
            Expand(pack, out raised, expander, Environments.Make(new MemoryResources(), new NativeLauncherExternalContext(0x4242, 1)));
            Assert.IsNull(raised);
            Assert.IsTrue(posted.All(p => p.Key == new IntPtr(0x4242)));
            List<int> positions = posted.Select(p => p.Value).ToList();
            Assert.AreEqual(0, positions.First());
            Assert.AreEqual(65535, positions.Last());
            CollectionAssert.AreEqual(new[] { 0, 16383, 32767, 49151, 65535, 65535 }, positions.OrderBy(p => p));
        }

        [Test]
        public void AnExpandNugetEntryEndsWithTheNugetSentence()
        {
            string pack = MakePack(Tools.Entry("Tools.(PCFAction SaveFile ExpandNuget).nupkg", "package"));
            Exception raised;
            Expand(pack, out raised);
            Assert.IsNotNull(raised);
            Assert.AreEqual("These product files could not be installed:" + NL
                + "Nuget package expansion relies on detailed Nuget operations logic for a correct implementation, and is not supported in this runtime.",
                raised.Message);
            Assert.AreEqual("package", File.ReadAllText(Content("Tools.nupkg")), "the SaveFile flag still saves it");
        }

        [Test]
        public void DuplicateTargetsAndUnknownFlagsAreReportedAndTheRestGoesOn()
        {
            string pack = MakePack(
                Tools.Entry("Lib/A.(PCFAction SaveFile).dll", "first"),
                Tools.Entry("lib/a.(PCFAction SaveFile).DLL", "second"),
                Tools.Entry("Lib/B.(PCFAction SaveFile Foo).dll", "with unknown flag"));
            string output = ExpandCleanly(pack);
            Assert.AreEqual(
                "Error: Error expanding the product content pack. The file name \u201clib\\a.DLL\u201d is targeted by more than one product content file.\r\n"
                + "Error: Cannot parse the PCFAction encoded file name \u201cLib\\B.(PCFAction SaveFile Foo).dll\u201d. Unknown flag value \u201cFoo\u201d.\r\n",
                output);
            Assert.AreEqual("first", File.ReadAllText(Content("Lib", "A.dll")));
            Assert.AreEqual("with unknown flag", File.ReadAllText(Content("Lib", "B.dll")));
            Assert.IsFalse(Directory.Exists(Content("lib")));
        }

        [TestCase("Lib/A.(PCFAction SaveFile).dll", "lib/a.(PCFAction SaveFile).DLL", @"lib\a.DLL")]
        [TestCase("\u00c4rger.(PCFAction SaveFile).txt", "\u00e4RGER.(PCFAction SaveFile).txt", "\u00e4RGER.txt")]
        [TestCase("\u00c4/x.(PCFAction SaveFile).txt", "\u00e4/X.(PCFAction SaveFile).txt", "\u00e4\\X.txt")]
        public void NamesThatDifferOnlyInCaseTargetOneFile(string first, string second, string reported)
        {
            string output = ExpandCleanly(MakePack(Tools.Entry(first, "first"), Tools.Entry(second, "second")));
            Assert.AreEqual("Error: Error expanding the product content pack. The file name \u201c" + reported + "\u201d is targeted by more than one product content file.\r\n", output);
            Assert.AreEqual(1, ContentFiles().Count());
        }

        [TestCase("Stra\u00dfe", "Strasse")]
        [TestCase("ab", "a\u00adb")]
        [TestCase("k", "\u212a")]
        [TestCase("caf\u00e9", "cafe\u0301")]
        public void NamesTheFileSystemTellsApartAreBothWritten(string first, string second)
        {
            string output = ExpandCleanly(MakePack(Tools.Entry(first + ".(PCFAction SaveFile).txt", "first"), Tools.Entry(second + ".(PCFAction SaveFile).txt", "second")));
            Assert.AreEqual("", output);
            Assert.AreEqual("first", File.ReadAllText(Content(first + ".txt")));
            Assert.AreEqual("second", File.ReadAllText(Content(second + ".txt")));
        }

        [Test]
        public void NoEntryWritesOutsideTheContentFolder()
        {
            string[] hostile = { "../escaped.(PCFAction SaveFile).txt", "lib/../../escaped2.(PCFAction SaveFile).txt", "/rooted.(PCFAction SaveFile).txt", "C:/drive.(PCFAction SaveFile).txt", @"..\back.(PCFAction SaveFile).txt" };
            string pack = MakePack(hostile.Select(n => Tools.Entry(n, "hostile")).Concat(new[] { Tools.Entry("inside.(PCFAction SaveFile).txt", "inside") }).ToArray());

            string output = ExpandCleanly(pack);
            Assert.AreEqual(string.Concat(hostile.Select(name => "Error: Error expanding the product content pack. The entry \u201c" + name
                + "\u201d names a file outside the product content folder and is not installed.\r\n")), output);
            Assert.AreEqual("inside", File.ReadAllText(Content("inside.txt")));
            CollectionAssert.AreEquivalent(new[] { Path.Combine(m_scratch.Path, "content") }, Directory.GetFileSystemEntries(m_scratch.Path).Where(p => !p.EndsWith(".zip")));
            CollectionAssert.AreEquivalent(new[] { "inside.txt" }, ContentFiles());
            CollectionAssert.AreEquivalent(new[] { Content("inside.txt") }, Directory.GetFileSystemEntries(m_folder, "*", SearchOption.AllDirectories).Where(p => !IsMarker(p)));
        }

        [TestCase("not a zip")]
        [TestCase("truncated")]
        public void ABrokenPackRaisesAndWritesNothingBroken(string kind)
        {
            string pack = MakePack(Tools.Entry("A.(PCFAction SaveFile).bin", Tools.Bytes(200000, 5)));
            byte[] bytes = File.ReadAllBytes(pack);
            File.WriteAllBytes(pack, kind == "not a zip" ? Tools.Bytes(4096, 6) : bytes.Take(bytes.Length / 2).ToArray());
            Exception raised;
            Expand(pack, out raised);
            Assert.IsNotNull(raised, "a broken pack must not count as expanded");
            Assert.IsFalse(File.Exists(Content("A.bin")) && new FileInfo(Content("A.bin")).Length == 200000
                && File.GetLastWriteTimeUtc(Content("A.bin")) == Directory.GetLastWriteTimeUtc(m_folder), "a broken file must not look up to date");
        }
    }
}
