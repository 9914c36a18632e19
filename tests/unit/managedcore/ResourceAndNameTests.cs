using System;
using System.Collections.Generic;
using System.IO;
using NUnit.Framework;

namespace Quorvex.Launcher.Msil.Tests
{
    [TestFixture]
    public class ResourceValuesTests
    {
        [Test]
        public void ResourcesComeFromAZipAtTheEntryPathIgnoringCase()
        {
            using (var scratch = new ScratchFolder())
            {
                string entryFile = scratch.Combine("Entry.exe");
                Tools.MakeZip(entryFile, new[]
                {
                    Tools.Entry("resources/10/8766", Tools.Utf16("Rocket")),
                    Tools.Entry("Resources/10/8767", Tools.Utf16("Acme")),
                    Tools.Entry("RESOURCES/10/8765", Tools.Utf16("4.5.6.7")),
                    Tools.Entry("Resources/10/666", Tools.Bytes(70000, 1)),
                    Tools.Entry("Resources/11/8769", Tools.Utf16("wrong type")),
                });

                var resources = new ResourceValues(false, entryFile);
                Assert.AreEqual("Rocket", resources.ProductName);
                Assert.AreEqual("Acme", resources.CompanyName);
                Assert.AreEqual("4.5.6.7", resources.ProductVersion4);
                Assert.IsNull(resources.ProductVersionSemantic, "the entry of type 11 is not an RT_RCDATA resource");
                CollectionAssert.AreEqual(Tools.Bytes(70000, 1), resources.TryGetBytes(ResourceValues.RT_RCDATA, ResourceValues.IDR_PRODUCT_CONTENT));
                Assert.IsNull(resources.TryOpen(ResourceValues.RT_RCDATA, 1));
            }
        }

        [TestCase(null)]
        [TestCase("missing.exe")]
        [TestCase("not-a-zip.exe")]
        public void AnEntryFileWithoutAnArchiveGivesNoResources(string file)
        {
            using (var scratch = new ScratchFolder())
            {
                string path = file == null ? null : scratch.Combine(file);
                if (file == "not-a-zip.exe")
                    File.WriteAllBytes(path, Tools.Bytes(5000, 2));
                var resources = new ResourceValues(false, path);
                Assert.IsNull(resources.ProductName);
                Assert.IsNull(resources.TryOpen(ResourceValues.RT_RCDATA, ResourceValues.IDR_PRODUCT_CONTENT));
            }
        }
    }

    [TestFixture]
    public class TextResourceTests
    {
        // UTF-16LE units as they may stand in a resource: whole texts, pairs, lone halves, NULs, a trailing byte.
        private static readonly ushort[][] UNITS =
        {
            new ushort[0],
            new ushort[] { 'R', 'o', 'c', 'k', 'e', 't' },
            new ushort[] { 'A', 0, 'B' },
            new ushort[] { 0xD83D, 0xDE80, ' ', 0x00E9 },
            new ushort[] { 0xD83D },
            new ushort[] { 0xDE80, 'x' },
            new ushort[] { 'x', 0xD83D, 0 },
            new ushort[] { 0xD83D, 0xD83D, 0xDE80 },
            new ushort[] { 0xDE80, 0xD83D },
            new ushort[] { 0xFFFF, 0xFEFF, 0xFFFD },
        };

        [Test]
        public void ATextResourceReadsAsTheRuntimesDecoderReadsItUpToItsFirstNul([Values(0, 1)] int trailingBytes)
        {
            foreach (ushort[] units in UNITS)
            {
                var bytes = new byte[units.Length * 2 + trailingBytes];
                for (int i = 0; i < units.Length; i++)
                {
                    bytes[2 * i] = (byte)units[i];
                    bytes[2 * i + 1] = (byte)(units[i] >> 8);
                }
                if (trailingBytes > 0)
                    bytes[bytes.Length - 1] = 0x41;
                string decoded = System.Text.Encoding.Unicode.GetString(bytes, 0, bytes.Length & ~1);
                int nul = decoded.IndexOf('\0');
                string expected = nul < 0 ? decoded : decoded.Substring(0, nul);

                var resources = new ResourceValues(new[] { new MemoryResources().Add(ResourceValues.IDR_PRODUCT_NAME, bytes) });
                Assert.AreEqual(expected, resources.ProductName, "units " + string.Join(" ", Array.ConvertAll(units, u => u.ToString("X4"))));
            }
        }
    }

    [TestFixture]
    public class RuntimeHostIdentityTests
    {
        [Test]
        public void TheHostsNumbersAreItsPublishedIdentities()
        {
            Assert.AreEqual(new Guid("CB2F6723-AB3A-11D2-9C40-00C04FA30A3E"), CorRuntimeHost.CLSID_CorRuntimeHost);
            Assert.AreEqual(typeof(ICorRuntimeHost).GUID, CorRuntimeHost.IID_ICorRuntimeHost);
        }
    }

    [TestFixture]
    public class AsciiNameComparerTests
    {
        [Test]
        public void EveryPairOfPrintableAsciiCharactersComparesAsTheTargetNameComparerHasIt()
        {
            // '_', '@', '[', '`', '{' and '~' fold differently under culture rules; the target names fold a to z alone.
            var disagreements = new List<string>();
            int equalPairs = 0;
            for (char a = ' '; a <= '~'; a++)
            {
                for (char b = ' '; b <= '~'; b++)
                {
                    string left = "lib\\" + a + "x.dll", right = "LIB\\" + b + "X.DLL";
                    bool expected = Expander.TargetNameComparer.Equals(left, right);
                    bool equal = AsciiNameComparer.Instance.Equals(left, right);
                    if (equal != expected || (equal && AsciiNameComparer.Instance.GetHashCode(left) != AsciiNameComparer.Instance.GetHashCode(right)))
                        disagreements.Add(left + " against " + right);
                    equalPairs += expected ? 1 : 0;
                }
            }
            CollectionAssert.IsEmpty(disagreements);
            Assert.AreEqual(95 + 26 * 2, equalPairs, "each character with itself, and a to z with A to Z");
            Assert.IsFalse(AsciiNameComparer.Instance.Equals("a", "ab"));
            Assert.IsTrue(AsciiNameComparer.IsPrintableAscii(" ~lib\\A.dll"));
            foreach (string name in new[] { "\u00e4.dll", "tab\t.dll", "del\u007f.dll" })
                Assert.IsFalse(AsciiNameComparer.IsPrintableAscii(name), name);
        }
    }

    [TestFixture]
    public class ArchiveProbeTests
    {
        private static readonly byte[] EmptyArchiveRecord = { 0x50, 0x4B, 0x05, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };

        // Each file: how it is made in the scratch folder, and whether the probe must let the ZIP reader see it.
        private static IEnumerable<TestCaseData> Files()
        {
            yield return new TestCaseData("archive", true);
            yield return new TestCaseData("archive with the longest comment", true);
            yield return new TestCaseData("empty archive record after other bytes", true);
            yield return new TestCaseData("ZIP64 marks after other bytes", true);
            yield return new TestCaseData("archive and then 70000 more bytes", true);
            yield return new TestCaseData("an archive record and then a signature without room for a record", true);
            yield return new TestCaseData("a signature without room for a record", false);
            yield return new TestCaseData("random bytes", false);
            yield return new TestCaseData("a signature with differing disk numbers", false);
            yield return new TestCaseData("a signature with differing entry counts", false);
            yield return new TestCaseData("a signature with its directory past the end", false);
            yield return new TestCaseData("the managed core's own file", false);
            yield return new TestCaseData("empty file", false);
        }

        // The probe spares the reader only files the reader refuses; every file the reader opens passes it.
        [TestCaseSource("Files")]
        public void TheProbeRefusesOnlyFilesTheZipReaderRefuses(string kind, bool mayBeArchive)
        {
            using (var scratch = new ScratchFolder())
            {
                string path = Make(scratch, kind);
                bool probed = ResourceValues.ZipResourceSource.MayBeZipArchive(path, false);
                string refusal = ReaderRefusal(path);
                Assert.AreEqual(mayBeArchive, probed, "{0}: the reader said {1}", kind, refusal ?? "nothing against it");
                if (!probed)
                    Assert.IsNotNull(refusal, "{0}: the probe refused a file the reader opens", kind);
                Assert.AreEqual(refusal == null, ResourceValues.ZipResourceSource.TryOpen(path, false) != null, kind);
            }
        }

        private static string Make(ScratchFolder scratch, string kind)
        {
            string path = scratch.Combine("Entry.exe");
            byte[] other = Tools.Bytes(5000, 3);
            switch (kind)
            {
                case "archive":
                case "archive with the longest comment":
                case "archive and then 70000 more bytes":
                    Tools.MakeZip(path, new[] { Tools.Entry("Resources/10/8766", Tools.Utf16("Rocket")) });
                    if (kind == "archive with the longest comment")
                    {
                        byte[] archive = File.ReadAllBytes(path);
                        archive[archive.Length - 2] = archive[archive.Length - 1] = 0xFF;
                        File.WriteAllBytes(path, Concat(archive, Filled(0xFFFF, (byte)'c')));
                    }
                    if (kind == "archive and then 70000 more bytes")
                        File.WriteAllBytes(path, Concat(File.ReadAllBytes(path), Filled(70000, (byte)'x')));
                    return path;
                case "an archive record and then a signature without room for a record":
                    File.WriteAllBytes(path, Concat(Concat(other, EmptyArchiveRecord), new byte[] { 0x50, 0x4B, 0x05, 0x06, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }));
                    return path;
                case "a signature without room for a record":
                    File.WriteAllBytes(path, Concat(other, new byte[] { 0x50, 0x4B, 0x05, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }));
                    return path;
                case "empty archive record after other bytes":
                    File.WriteAllBytes(path, Concat(other, EmptyArchiveRecord));
                    return path;
                case "ZIP64 marks after other bytes":
                    File.WriteAllBytes(path, Concat(other, Record(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFFFFFF)));
                    return path;
                case "random bytes":
                    File.WriteAllBytes(path, Tools.Bytes(100000, 4));
                    return path;
                case "a signature with differing disk numbers":
                    File.WriteAllBytes(path, Concat(other, Record(0, 1, 0, 0, 0)));
                    return path;
                case "a signature with differing entry counts":
                    File.WriteAllBytes(path, Concat(other, Record(0, 0, 1, 2, 0)));
                    return path;
                case "a signature with its directory past the end":
                    File.WriteAllBytes(path, Concat(other, Record(0, 0, 1, 1, 1000000)));
                    return path;
                case "the managed core's own file":
                    File.Copy(typeof(ResourceValues).Assembly.Location, path);
                    return path;
                case "empty file":
                    File.WriteAllBytes(path, new byte[0]);
                    return path;
            }
            throw new ArgumentException(kind);
        }

        private static string ReaderRefusal(string path)
        {
            try
            {
                using (var archive = new System.IO.Compression.ZipArchive(File.OpenRead(path), System.IO.Compression.ZipArchiveMode.Read))
                    return archive.Entries.Count >= 0 ? null : "no entries";
            }
            catch (InvalidDataException ex)
            {
                return ex.Message;
            }
        }

        private static byte[] Record(int disk, int directoryDisk, int entriesOnDisk, int entries, uint directoryOffset)
        {
            var record = (byte[])EmptyArchiveRecord.Clone();
            BitConverter.GetBytes((ushort)disk).CopyTo(record, 4);
            BitConverter.GetBytes((ushort)directoryDisk).CopyTo(record, 6);
            BitConverter.GetBytes((ushort)entriesOnDisk).CopyTo(record, 8);
            BitConverter.GetBytes((ushort)entries).CopyTo(record, 10);
            BitConverter.GetBytes(directoryOffset).CopyTo(record, 16);
            return record;
        }

        private static byte[] Filled(int length, byte value)
        {
            var bytes = new byte[length];
            for (int i = 0; i < length; i++)
                bytes[i] = value;
            return bytes;
        }

        private static byte[] Concat(byte[] a, byte[] b)
        {
            var both = new byte[a.Length + b.Length];
            a.CopyTo(both, 0);
            b.CopyTo(both, a.Length);
            return both;
        }
    }

    [TestFixture]
    public class ParseEncodedFileNameTests
    {
        private const int S = (int)ExpansionFlags.SaveFile;
        private const int N = (int)ExpansionFlags.ExpandNuget;
        private const int G = (int)ExpansionFlags.Gallery;
        private const int None = 0;

        private static IEnumerable<TestCaseData> Cases()
        {
            yield return new TestCaseData("Plugins/Tools.(PCFAction SaveFile).dll", @"Plugins\Tools.dll", S, new string[0]);
            yield return new TestCaseData("Plugins/Tools.(PCFAction SaveFile ExpandNuget).nupkg", @"Plugins\Tools.nupkg", S | N, new string[0]);
            yield return new TestCaseData("Readme.(PCFAction).txt", "Readme.txt", None, new string[0]);
            yield return new TestCaseData("plain/name.txt", @"plain\name.txt", None, new string[0]);
            yield return new TestCaseData("Tools.(PCFActionSaveFile).dll", "Tools.dll", S, new string[0]);
            yield return new TestCaseData("Tools.(PCFAction   SaveFile  Gallery ).dll", "Tools.dll", S | G, new string[0]);
            yield return new TestCaseData("Tools.(PCFAction 1).dll", "Tools.dll", S, new string[0]);
            yield return new TestCaseData("Tools.(PCFAction SaveFile,Gallery).dll", "Tools.dll", S | G, new string[0]);
            yield return new TestCaseData("Open.(PCFAction SaveFile.dll", "Open.(PCFAction SaveFile.dll", None, new string[0]);
            yield return new TestCaseData("Lib/A.(PCFAction SaveFile Foo).dll", @"Lib\A.dll", S,
                new[] { "Cannot parse the PCFAction encoded file name \u201cLib\\A.(PCFAction SaveFile Foo).dll\u201d. Unknown flag value \u201cFoo\u201d." });
            yield return new TestCaseData("x.(PCFAction savefile).dll", "x.dll", ExpansionFlags.None,
                new[] { "Cannot parse the PCFAction encoded file name \u201cx.(PCFAction savefile).dll\u201d. Unknown flag value \u201csavefile\u201d." });
            yield return new TestCaseData("a/b.(PCFAction).txt", @"a\b.txt", None, new string[0]);
            yield return new TestCaseData("Open/x.(PCFAction SaveFile.dll", @"Open\x.(PCFAction SaveFile.dll", None, new string[0]);
            yield return new TestCaseData("a/x.(PCFAction SaveFile Sa/ve).dll", @"a\x.dll", S,
                new[] { "Cannot parse the PCFAction encoded file name \u201ca\\x.(PCFAction SaveFile Sa\\ve).dll\u201d. Unknown flag value \u201cSa\\ve\u201d." });
            yield return new TestCaseData("tab.(PCFAction SaveFile\tGallery).dll", "tab.dll", ExpansionFlags.None,
                new[] { "Cannot parse the PCFAction encoded file name \u201ctab.(PCFAction SaveFile\tGallery).dll\u201d. Unknown flag value \u201cSaveFile\tGallery\u201d." });
        }

        [TestCaseSource("Cases")]
        public void DecodesTheName(string encoded, string name, int flags, string[] messages)
        {
            var reported = new List<string>();
            NameAndFlags parsed = Expander.ParseEncodedFileName(encoded, reported.Add);
            Assert.AreEqual(name, parsed.Name);
            Assert.AreEqual(flags, (int)parsed.Flags);
            CollectionAssert.AreEqual(messages, reported);
        }

        [TestCase(@"..\evil.txt")]
        [TestCase(@"lib\..\..\evil.txt")]
        [TestCase(@"lib\..")]
        [TestCase(@"\rooted.txt")]
        [TestCase(@"C:\drive.txt")]
        [TestCase(@"C:drive.txt")]
        [TestCase(@"stream.txt:alternate")]
        public void NamesThatLeaveTheFolderHaveNoTarget(string name)
        {
            Assert.IsNull(Expander.TryGetTargetPath("/tmp/content", name));
        }

        [TestCase(@"lib\A.dll", "/tmp/content/lib/A.dll")]
        [TestCase(@"a..b\c", "/tmp/content/a..b/c")]
        [TestCase(@".\top.txt", "/tmp/content/top.txt")]
        public void NamesInsideTheFolderJoinWithThePlatformSeparator(string name, string expected)
        {
            Assert.AreEqual(expected, Expander.TryGetTargetPath("/tmp/content", name));
        }

        [Test]
        public void TheIdentityFolderIsTheFirstEightBytesInHex()
        {
            Assert.AreEqual("0000000000000000", Expander.GetIdentityFolderName(null));
            Assert.AreEqual("0A1B2C3D4E5F6071", Expander.GetIdentityFolderName(new byte[] { 0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F, 0x60, 0x71, 0xFF, 0xFF }));
        }

        [Test]
        public void TheContentFolderIsUnderTempWithTwoVersionComponents()
        {
            var resources = new MemoryResources()
                .Add(ResourceValues.IDR_COMPANY_NAME, Tools.Utf16("Acme"))
                .Add(ResourceValues.IDR_PRODUCT_NAME, Tools.Utf16("Rocket"))
                .Add(ResourceValues.IDR_PRODUCT_VERSION_4, Tools.Utf16("2018.3.1.7"))
                .Add(ResourceValues.IDR_IDENTITY, new byte[32]);
            string expected = Path.Combine(Path.GetTempPath(), "Acme", "Rocket", "v2018.3", "ProductContentCache", "0000000000000000");
            Assert.AreEqual(expected, Expander.GetContentFolderPath(Environments.Make(resources, null)));
        }
    }
}
