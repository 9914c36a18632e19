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
