using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Text;
using Mono.Unix;
using NUnit.Framework;

namespace Quorvex.Launcher.Msil.Tests
{
    /// <summary>Identity texts and versions as the native launcher reads them, and results by its rule.</summary>
    [TestFixture]
    public class NativeRulesTests
    {
        private static readonly string NL = Environment.NewLine;

        [TestCase("Acme\0ignored ", "Hidden", "Acme Hidden")]
        [TestCase("Acme", "\0Hidden", "Acme Launcher")]
        [TestCase("", "", "Quorvex Launcher")]
        [TestCase("\0", "Rocket\0\0", "Quorvex Rocket")]
        public void IdentityTextsEndAtTheirFirstNulAndEmptyOnesTakeTheNativeDefaults(string company, string product, string both)
        {
            var resources = new MemoryResources()
                .Add(ResourceValues.IDR_COMPANY_NAME, Tools.Utf16(company))
                .Add(ResourceValues.IDR_PRODUCT_NAME, Tools.Utf16(product));
            CEnvironment environment = Environments.Make(resources, null);
            Assert.AreEqual(both, environment.CompanyAndProductName);
            using (var console = new CapturedConsole())
            {
                environment.Message.CannotRunTheProduct("Text.");
                Assert.AreEqual("Error: " + both + " could not start." + NL + NL + "Text.\r\n", console.Text);
            }
        }

        [TestCase("999999999999.1", "2147483647.1.0.0")]
        [TestCase("-1.-1", "-1.-1.0.0")]
        [TestCase("-99999999999", "-2147483648.0.0.0")]
        [TestCase("1.2.3.4.5", "1.2.3.4")]
        [TestCase("2018.3", "2018.3.0.0")]
        [TestCase("4..5", "4.0.0.0")]
        [TestCase(".5", "0.0.0.0")]
        [TestCase("4a.5", "4.5.0.0")]
        [TestCase(" +7. 8", "7.8.0.0")]
        [TestCase("not a version", "0.0.0.0")]
        [TestCase("", "0.0.0.0")]
        public void VersionsAreParsedLikeTheNativeHalf(string text, string parsed)
        {
            var resources = new MemoryResources().Add(ResourceValues.IDR_PRODUCT_VERSION_4, Tools.Utf16(text));
            CEnvironment environment = Environments.Make(resources, null);
            Assert.AreEqual(parsed, environment.ProductVersion.ToString());
            Assert.AreEqual(parsed, environment.ProductSemVersion);
        }

        [Test]
        public void NegativeAndSaturatedVersionsNameTheContentFolderAsTheNativeHalfDoes()
        {
            var resources = new MemoryResources().Add(ResourceValues.IDR_PRODUCT_VERSION_4, Tools.Utf16("-1.999999999999"));
            string expected = Path.Combine(Path.GetTempPath(), "Quorvex", "Launcher", "v-1.2147483647", "ProductContentCache", "0000000000000000");
            Assert.AreEqual(expected, Expander.GetContentFolderPath(Environments.Make(resources, null)));
        }

        /// <summary>A resource source that fails on one resource, as a damaged archive entry does.</summary>
        private sealed class FailingResources : ResourceValues.IResourceSource
        {
            public Stream TryOpen(int type, int name)
            {
                if (name == ResourceValues.IDR_PRODUCT_NAME)
                    throw new InvalidDataException("The product name entry is damaged.");
                return null;
            }
        }

        [Test]
        public void AFailureWhileMakingTheEnvironmentIsReportedLikeEveryOther()
        {
            using (var console = new CapturedConsole())
            {
                uint code = Launcher.Run(new[] { "QuorLauncherIL.exe", "-Launcher::NonInteractive" }, null,
                    () => new ResourceValues(new ResourceValues.IResourceSource[] { new FailingResources() }));
                int expected = Message.GetHresult(new InvalidDataException());
                Assert.AreEqual(unchecked((uint)expected), code);
                Assert.AreEqual("Error: Quorvex Launcher could not start." + NL + NL + "The product name entry is damaged."
                    + Message.FormatHresultSuffix(expected) + "\r\n", console.Text);
            }
        }

        private static IEnumerable<TestCaseData> Results()
        {
            yield return new TestCaseData(7, 7u).SetName("Int32");
            yield return new TestCaseData(-1, 0xFFFFFFFFu).SetName("negative Int32 bit for bit");
            yield return new TestCaseData(0x80004005u, 0x80004005u).SetName("UInt32");
            yield return new TestCaseData(5000000000L, 0u).SetName("Int64 too large");
            yield return new TestCaseData(-1L, 0u).SetName("negative Int64");
            yield return new TestCaseData(7L, 0u).SetName("Int64 that would fit");
            yield return new TestCaseData((short)3, 0u).SetName("Int16");
            yield return new TestCaseData(double.NaN, 0u).SetName("NaN");
            yield return new TestCaseData(2.0, 0u).SetName("Double");
            yield return new TestCaseData("abc", 0u).SetName("text");
            yield return new TestCaseData("12", 0u).SetName("numeric text");
            yield return new TestCaseData(new object(), 0u).SetName("object");
            yield return new TestCaseData(null, 0u).SetName("none");
        }

        [TestCaseSource("Results")]
        public void OnlyA32BitIntegerResultIsTheCode(object result, uint code)
        {
            Assert.AreEqual(code, LauncherEntryPoint.ResultCode(result));
        }
    }

    /// <summary>Company and product names as path parts.</summary>
    [TestFixture]
    public class SafeFolderNameTests
    {
        [TestCase("Quorvex", "Quorvex")]
        [TestCase("Pro duct 2.0", "Pro duct 2.0")]
        [TestCase("../../escaped", ".._.._escaped")]
        [TestCase(@"C:\Windows", "C__Windows")]
        [TestCase(@"\\server\share", "__server_share")]
        [TestCase("/etc", "_etc")]
        [TestCase("a<b>c:d\"e|f?g*h", "a_b_c_d_e_f_g_h")]
        [TestCase("tab\there\u001f", "tab_here_")]
        [TestCase(".", "_")]
        [TestCase("..", "__")]
        [TestCase("Acme. .", "Acme___")]
        [TestCase(".hidden", ".hidden")]
        [TestCase("\u4e2d\u6587", "\u4e2d\u6587")]
        public void ANameBecomesOneSafeFolderName(string name, string safe)
        {
            Assert.AreEqual(safe, Expander.ToSafeFolderName(name));
        }

        [TestCase("../../escaped", "Rocket", ".._.._escaped", "Rocket")]
        [TestCase("Acme", "/tmp/elsewhere", "Acme", "_tmp_elsewhere")]
        [TestCase("..", ".", "__", "_")]
        public void TheContentFolderStaysUnderTemp(string company, string product, string companyFolder, string productFolder)
        {
            var resources = new MemoryResources()
                .Add(ResourceValues.IDR_COMPANY_NAME, Tools.Utf16(company))
                .Add(ResourceValues.IDR_PRODUCT_NAME, Tools.Utf16(product))
                .Add(ResourceValues.IDR_PRODUCT_VERSION_4, Tools.Utf16("1.2"));
            CEnvironment environment = Environments.Make(resources, null);
            string expected = Path.Combine(Path.GetTempPath(), companyFolder, productFolder, "v1.2", "ProductContentCache", "0000000000000000");
            Assert.AreEqual(expected, Expander.GetContentFolderPath(environment));
            Assert.AreEqual(company + " " + product, environment.CompanyAndProductName, "the names in messages stay as they are");
        }
    }

    /// <summary>The stuffed command line's limit, applied before more than the limit is read.</summary>
    [TestFixture]
    public class StuffedCommandLineLimitTests
    {
        private const string TooLong = "Cannot read the stuffed command line. The resource is longer than the limit of 32767 UTF16 chars.";

        /// <summary>A resource that never ends, counting what was read of it.</summary>
        private sealed class EndlessResource : ResourceValues.IResourceSource
        {
            public long Read;

            public Stream TryOpen(int type, int name)
            {
                return name == CommandLine.IDR_STUFFED_COMMAND_LINE ? new EndlessZeros(this) : null;
            }

            private sealed class EndlessZeros : Stream
            {
                private readonly EndlessResource m_owner;

                public EndlessZeros(EndlessResource owner)
                {
                    m_owner = owner;
                }

                public override bool CanRead { get { return true; } }
                public override bool CanSeek { get { return false; } }
                public override bool CanWrite { get { return false; } }
                public override long Length { get { throw new NotSupportedException(); } }
                public override long Position { get { throw new NotSupportedException(); } set { throw new NotSupportedException(); } }
                public override void Flush() { }
                public override long Seek(long offset, SeekOrigin origin) { throw new NotSupportedException(); }
                public override void SetLength(long value) { throw new NotSupportedException(); }
                public override void Write(byte[] buffer, int offset, int count) { throw new NotSupportedException(); }

                public override int Read(byte[] buffer, int offset, int count)
                {
                    Array.Clear(buffer, offset, count);
                    m_owner.Read += count;
                    return count;
                }
            }
        }

        [Test]
        public void AnEndlessResourceIsRefusedAfterOneByteBeyondTheLimit()
        {
            var endless = new EndlessResource();
            using (var console = new CapturedConsole())
            {
                var environment = new CEnvironment(new[] { "QuorLauncherIL.exe", "-Launcher::Mode:InvokeMethod" }, null,
                    new ResourceValues(new ResourceValues.IResourceSource[] { endless }));
                Assert.AreEqual("InvokeMethod", environment.CommandLine.FindValue("Mode"));
                Assert.AreEqual(2, environment.CommandLine.Keys.Count, "no stuffed argument");
                Assert.AreEqual("Error: " + TooLong + "\r\n", console.Text);
            }
            Assert.AreEqual(2 * 32767 + 1, endless.Read);
        }

        [TestCase(32767, null)]
        [TestCase(32768, TooLong)]
        public void TheLimitIsThatOfAWindowsCommandLine(int units, string error)
        {
            string text;
            IList<string> arguments = CommandLine.SplitStuffedCommandLine(new byte[2 * units], out text);
            Assert.AreEqual(error, text);
            Assert.AreEqual(error == null ? units : 0, arguments.Count);
        }

        [Test]
        public void ACompressedResourceIsDecompressedOnlyUpToTheLimit()
        {
            using (var scratch = new ScratchFolder())
            {
                // 8 MB of NULs, a few kilobytes in the archive.
                string entryFile = scratch.Combine("Entry.exe");
                Tools.MakeZip(entryFile, new[] { Tools.Entry("Resources/10/8768", new byte[8 << 20]) });
                var resources = new ResourceValues(false, entryFile);
                Assert.AreEqual(2 * 32767 + 1, resources.TryGetBytes(ResourceValues.RT_RCDATA, CommandLine.IDR_STUFFED_COMMAND_LINE, 2 * 32767 + 1).Length);
                using (var console = new CapturedConsole())
                {
                    var environment = new CEnvironment(new[] { "QuorLauncherIL.exe" }, null, resources);
                    Assert.AreEqual(1, environment.CommandLine.Keys.Count);
                    Assert.AreEqual("Error: " + TooLong + "\r\n", console.Text);
                }
            }
        }
    }

    /// <summary>Links planted in the content folder, which lies under a shared TEMP: never followed.</summary>
    [TestFixture]
    public class ContentFolderLinkTests
    {
        private ScratchFolder m_scratch;
        private string m_folder;
        private string m_outside;

        [SetUp]
        public void SetUp()
        {
            m_scratch = new ScratchFolder();
            m_folder = m_scratch.Combine("content");
            m_outside = m_scratch.Combine("outside");
            Directory.CreateDirectory(m_folder);
            Directory.CreateDirectory(m_outside);
        }

        [TearDown]
        public void TearDown()
        {
            m_scratch.Dispose();
        }

        private string Expand(out Exception raised, params KeyValuePair<string, byte[]>[] entries)
        {
            string pack = m_scratch.Combine("pack.zip");
            Tools.MakeZip(pack, entries);
            raised = null;
            using (var console = new CapturedConsole())
            using (var stream = new FileStream(pack, FileMode.Open, FileAccess.Read))
            {
                try
                {
                    new Expander().ExpandIfNeeded_UpdateFiles(Environments.Make(), m_folder, stream);
                }
                catch (Exception ex)
                {
                    raised = ex;
                }
                return console.Text;
            }
        }

        private static string Listed(string path)
        {
            return "Error: " + Expander.DescribeLink(path) + "\r\n";
        }

        [Test]
        public void ALinkNamedLikeAPackFileIsNotWrittenThrough()
        {
            string victim = Path.Combine(m_outside, "victim.txt");
            File.WriteAllText(victim, "precious");
            string link = Path.Combine(m_folder, "App.txt");
            new UnixFileInfo(victim).CreateSymbolicLink(link);

            Exception raised;
            string output = Expand(out raised, Tools.Entry("App.(PCFAction SaveFile).txt", "from the pack"), Tools.Entry("Other.(PCFAction SaveFile).txt", "other"));
            Assert.AreEqual("precious", File.ReadAllText(victim));
            Assert.AreEqual(Listed(link), output);
            Assert.IsNotNull(raised);
            StringAssert.Contains("Product content file \u201cApp.txt\u201d could not be installed. " + Expander.DescribeLink(link), raised.Message);
            Assert.AreEqual("other", File.ReadAllText(Path.Combine(m_folder, "Other.txt")), "the other files are still installed");
        }

        [Test]
        public void ALinkedFolderReceivesNothing()
        {
            string link = Path.Combine(m_folder, "lib");
            new UnixDirectoryInfo(m_outside).CreateSymbolicLink(link);

            Exception raised;
            string output = Expand(out raised, Tools.Entry("lib/deep/A.(PCFAction SaveFile).dll", "library"));
            CollectionAssert.IsEmpty(Directory.GetFileSystemEntries(m_outside));
            Assert.AreEqual(Listed(link), output);
            Assert.IsNotNull(raised);
            StringAssert.Contains(Expander.DescribeLink(link), raised.Message);
        }

        [Test]
        public void ALinkToTheRootIsNotListed()
        {
            string link = Path.Combine(m_folder, "everything");
            new UnixDirectoryInfo("/").CreateSymbolicLink(link);
            new UnixFileInfo("/nonexistent-target").CreateSymbolicLink(Path.Combine(m_folder, "dangling"));

            Exception raised;
            string output = Expand(out raised, Tools.Entry("A.(PCFAction SaveFile).txt", "a"));
            Assert.IsNull(raised);
            CollectionAssert.AreEquivalent(new[] { Listed(link), Listed(Path.Combine(m_folder, "dangling")) },
                output.Split(new[] { "\r\n" }, StringSplitOptions.RemoveEmptyEntries).Select(line => line + "\r\n"));
            Assert.AreEqual("a", File.ReadAllText(Path.Combine(m_folder, "A.txt")));
        }
    }
}
