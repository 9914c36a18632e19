// The name rules of product content, as tables.

#include "content/ContentNames.h"
#include "content/StoragePack.h"
#include "content/ZipExpansion.h"
#include "content/ZipReader.h"

#include <gtest/gtest.h>
#include <utf8.h>

#include <string>
#include <vector>

TEST(NameRules, SafeEntryNames)
{
    // Everything up to the last ".." that has a separator on both sides is cut, whichever slashes
    // are used, so "a/../b/../c" leaves "c". Leading separators and a drive prefix go too, also
    // when combined: "//C:/x" loses its slashes, then "C:", then the slash behind it. The
    // separators that remain are not converted.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"a/../b/../c", L"c"},
        {L"/x/y", L"x/y"},
        {L"C:temp.txt", L"temp.txt"},
        {L"C:\\Windows\\x.dll", L"Windows\\x.dll"},
        {L"\\\\server\\share\\f", L"server\\share\\f"},
        {L"a\\..\\b", L"b"},
        {L"a\\../b", L"b"},
        {L"a/..\\b", L"b"},
        {L"//C:/x", L"x"},
        // What the rule lets through; the expansion refuses these by IsSafeRelativePath.
        {L"..\\x", L"..\\x"},
        {L"x\\..", L"x\\.."},
        {L"..", L".."},
        {L"plain.txt", L"plain.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeSafeEntryName(c.first), c.second) << c.first;
}

TEST(NameRules, SafeRelativePaths)
{
    // The accepted rows are near misses of the refused ones: "com10.txt" and "console.txt" only
    // begin like device names, and the dots of "a..b" are inside a name. Device names are matched
    // in any case, on the part before the first dot and without trailing spaces, so "AUX.tar.gz"
    // and "CON .txt" are refused. A colon is refused anywhere, which covers drives as well as NTFS
    // streams, and so is an empty component, as in "a\\b" or after a final backslash.
    const std::pair<const wchar_t*, bool> cases[] = {
        {L"a.txt", true},
        {L"Plugins\\Tools.dll", true},
        {L"Plugins/de/x.resources.dll", true},
        {L".hidden", true},
        {L"a..b", true},
        {L"com10.txt", true},
        {L"console.txt", true},
        {L"", false},
        {L"..", false},
        {L".", false},
        {L"..\\x", false},
        {L"x\\..", false},
        {L"a\\..\\..\\b", false},
        {L"a\\\\b", false},
        {L"a\\", false},
        {L"\\a", false},
        {L"C:\\x", false},
        {L"a.txt:s", false},
        {L"a.txt::$DATA", false},
        {L"CON", false},
        {L"con.txt", false},
        {L"sub\\NUL", false},
        {L"AUX.tar.gz", false},
        {L"COM1", false},
        {L"lpt9.log", false},
        {L"CON .txt", false},
        {L"COM\u00B9", false},
        {L"CONOUT$", false},
        {L"name.", false},
        {L"name ", false},
        {L"...", false},
        {L"a?b", false},
        {L"a*b", false},
        {L"a|b", false},
        {L"a\"b", false},
        {L"a<b>", false},
        {L"tab\there", false},
    };
    // The wide text is converted to UTF-8 for the message. Building the u16string from wide
    // pointers works because wchar_t has 16 bits on Windows.
    for (const auto& c : cases)
        EXPECT_EQ(IsSafeRelativePath(c.first), c.second) << "\"" << utf8::utf16to8(std::u16string(c.first, c.first + wcslen(c.first))) << "\"";
}

TEST(NameRules, ParseEncodedFileName)
{
    struct Case
    {
        const wchar_t* encoded;
        const wchar_t* name;
        uint32_t flags;
        const wchar_t* unknown;
    };
    // The action words are case-sensitive, may be separated by any mix of spaces, tabs and line
    // breaks, and may follow PCFAction directly. An unknown word cancels the whole marker: with
    // "SaveFile Bogus" the name stays as written, the flags are 0 in spite of the valid first
    // word, and "Bogus" is reported. Without a closing bracket there is no marker at all, hence no
    // unknown word either. Slashes become backslashes, and a marker may also sit in a folder part
    // of the name.
    const Case cases[] = {
        {L"Plugins/Tools.(PCFAction SaveFile).dll", L"Plugins\\Tools.dll", SaveFile, L""},
        {L"Plugins/Tools.(PCFAction SaveFile ExpandNuget).nupkg", L"Plugins\\Tools.nupkg", SaveFile | ExpandNuget, L""},
        {L"Readme.(PCFAction).txt", L"Readme.txt", 0, L""},
        {L"Tools.(PCFActionSaveFile).dll", L"Tools.dll", SaveFile, L""},
        {L"Tools.(PCFAction   SaveFile\t\r\nExpandNuget  ).dll", L"Tools.dll", SaveFile | ExpandNuget, L""},
        {L"Tools.(PCFAction SaveFile SaveFile).dll", L"Tools.dll", SaveFile, L""},
        {L"Art.(PCFAction Gallery).png", L"Art.png", Gallery, L""},
        {L"plain/name.txt", L"plain\\name.txt", 0, L""},
        {L"open.(PCFAction SaveFile.txt", L"open.(PCFAction SaveFile.txt", 0, L""},
        {L"Tools.(PCFAction savefile).dll", L"Tools.(PCFAction savefile).dll", 0, L"savefile"},
        {L"Tools.(PCFAction SaveFile Bogus).dll", L"Tools.(PCFAction SaveFile Bogus).dll", 0, L"Bogus"},
        {L"x.(PCFAction SaveFile).", L"x.", SaveFile, L""},
        {L"dir.(PCFAction SaveFile).d/f.txt", L"dir.d\\f.txt", SaveFile, L""},
    };
    for (const Case& c : cases)
    {
        std::wstring unknown;
        NameAndFlags parsed = ParseEncodedFileName(c.encoded, unknown);
        EXPECT_EQ(parsed.Name, c.name) << c.encoded;
        EXPECT_EQ(parsed.ExpansionFlags, c.flags) << c.encoded;
        EXPECT_EQ(unknown, c.unknown) << c.encoded;

        // The same parse behind a folder that looks like an encoded name itself: only the name is read and cut.
        const std::wstring folder = L"C:/Cache.(PCFAction ExpandNuget).x/";
        std::wstring path = folder + c.encoded;
        // Parsing starts at the given offset, so the folder keeps its own marker and forward
        // slashes, and its ExpandNuget doesn't get into the flags.
        uint32_t flags = ParseEncodedFileNameInPlace(path, folder.size(), unknown);
        EXPECT_EQ(path, folder + c.name) << c.encoded;
        EXPECT_EQ(flags, c.flags) << c.encoded;
        EXPECT_EQ(unknown, c.unknown) << c.encoded;
    }
}

TEST(NameRules, MapNugetEntryPath)
{
    // Below lib, one folder level (the framework) is dropped and the rest kept:
    // "LIB/net45/de/Foo.resources.dll" gives "de\Foo.resources.dll". A file directly in lib has no
    // such level, and "lib/net45" without a further slash is treated like one. Below DotFiles
    // nothing more is dropped. Other folders and the exact placeholder name "_._" give an empty
    // path. Escapes are decoded before the path is split, so an encoded slash separates like a
    // plain one and "..%2F" comes out as a real parent step; IsSafeRelativePath answers false for
    // paths with such steps.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"lib/net45/Foo.dll", L"Foo.dll"},
        {L"LIB/net45/de/Foo.resources.dll", L"de\\Foo.resources.dll"},
        {L"lib/Foo.dll", L"Foo.dll"},
        {L"lib/net45", L"net45"},
        {L"lib/", L""},
        {L"lib", L""},
        {L"DotFiles/tools/app.config", L"tools\\app.config"},
        {L"dotfiles/x", L"x"},
        {L"lib/net45/_._", L""},
        {L"lib/net45/_._x", L"_._x"},
        {L"content/readme.txt", L""},
        {L"tools/install.ps1", L""},
        {L"%2Flib/net45/A.dll", L"A.dll"},
        {L"lib/net45/My%20Tools.dll", L"My Tools.dll"},
        {L"lib/net45//a//b.dll", L"a\\b.dll"},
        {L"lib/net45/caf%C3%A9.dll", L"caf\u00E9.dll"},
        {L"lib/net45/..%2F..%2Fx.dll", L"..\\..\\x.dll"},
        {L"", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MapNugetEntryPath(c.first), c.second) << "\"" << utf8::utf16to8(std::u16string(c.first, c.first + wcslen(c.first))) << "\"";
}

TEST(NameRules, UnescapeNugetEntryName)
{
    // Escapes stand for bytes, and the collected bytes are then read as UTF-8: %C3%A9 together
    // make one character, and the four bytes from %F0 on make one outside the 16-bit range. Digits
    // may be in either case.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"a%20b", L"a b"},
        {L"%C3%A9", L"\u00E9"},
        {L"%c3%a9", L"\u00E9"},
        {L"%F0%9F%98%80", L"\U0001F600"},
        {L"%2E%2E%2F", L"../"},
        {L"%zz", L"\0"},         // unknown digits count as 0: a zero byte, which ends the name
        {L"ab%00cd", L"ab"},
        {L"abc%4", L"abc"},      // an escape without two characters ends the walk
        {L"abc%", L"abc"},
        {L"%41%4a%4A", L"AJJ"},
        // Characters outside ASCII are their UTF-8 bytes, never their low byte alone.
        {L"lib/net45/a\u012Fb.dll", L"lib/net45/a\u012Fb.dll"},
        {L"lib/net45/\u0141.dll", L"lib/net45/\u0141.dll"},
        {L"caf\u00E9", L"caf\u00E9"},
        {L"caf\u00E9%C3%A9", L"caf\u00E9\u00E9"},
        {L"\U0001F600%20x", L"\U0001F600 x"},
    };
    // The expected text is built from a pointer and so ends at its first zero, which makes the
    // expectation of the "%zz" row an empty string.
    for (const auto& c : cases)
        EXPECT_EQ(UnescapeNugetEntryName(c.first), std::wstring(c.second)) << "\"" << utf8::utf16to8(std::u16string(c.first, c.first + wcslen(c.first))) << "\"";
    // In order: a byte that UTF-8 doesn't use, a sequence cut off at the end, a lead byte followed
    // by a plain character, a stray continuation byte after a complete character, and half of a
    // surrogate pair. The exception reaches the caller, who has to handle it.
    for (const wchar_t* invalid : {L"%FF", L"bad%C3", L"%C3%28", L"caf\u00E9%A9", L"\xD800x"})
        EXPECT_THROW(UnescapeNugetEntryName(invalid), utf8::exception) << "invalid UTF-8 case";
}

TEST(NameRules, StorageElementNames)
{
    // Keeps what follows the last slash. Names without one pass unchanged, including ".." and
    // names starting with "#".
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"b.bin", L"b.bin"}, {L"sub/b.bin", L"b.bin"}, {L"/sub/deeper/c.txt", L"c.txt"}, {L"..", L".."}, {L"#SYSTEM", L"#SYSTEM"}};
    for (const auto& c : cases)
        EXPECT_EQ(StorageElementName(c.first), c.second);
}

TEST(NameRules, TargetsCompareAsTheFileSystem)
{
    // Case is ignored outside ASCII too: accented Latin and Cyrillic letters match their other
    // case.
    const std::pair<const wchar_t*, const wchar_t*> same[] = {
        {L"C:\\Cache\\Lib\\A.dll", L"c:\\cache\\lib\\a.DLL"},
        {L"C:\\Cache\\Caf\u00C9.dll", L"C:\\Cache\\caf\u00E9.DLL"},
        {L"C:\\x\\\u0414\u0416", L"C:\\X\\\u0434\u0436"},
        {L"\u00C4rger", L"\u00E4RGER"},
    };
    // Names that NTFS and ext4 keep apart, but a linguistic comparison takes for one.
    const std::pair<const wchar_t*, const wchar_t*> apart[] = {
        {L"C:\\Cache\\a.dll", L"C:\\Cache\\b.dll"},
        {L"Stra\u00DFe", L"Strasse"},
        {L"ab", L"a\u00ADb"},
        {L"k", L"\u212A"},
        {L"caf\u00E9", L"cafe\u0301"},
    };
    TargetPathHash hash;
    TargetPathEqual equal;
    for (const auto& pair : same)
    {
        EXPECT_TRUE(equal(pair.first, pair.second)) << utf8::utf16to8(std::u16string(pair.first, pair.first + wcslen(pair.first)));
        // A hash container looks for an equal key only among those with the same hash, so equal
        // paths with different hashes would both be stored.
        EXPECT_EQ(hash(pair.first), hash(pair.second));
    }
    for (const auto& pair : apart)
    {
        EXPECT_FALSE(equal(pair.first, pair.second)) << utf8::utf16to8(std::u16string(pair.first, pair.first + wcslen(pair.first)));
        // A new set for each pair; the second Insert succeeds only if the first path isn't taken
        // for the same target.
        ExpandedTargets targets;
        EXPECT_TRUE(targets.Insert(pair.first));
        EXPECT_TRUE(targets.Insert(pair.second));
    }
    ExpandedTargets targets;
    EXPECT_TRUE(targets.Insert(L"C:\\Cache\\Lib\\A.dll"));
    // Insert returns false when the target is already present in another case, which tells the
    // caller that two entries lead to one file.
    EXPECT_FALSE(targets.Insert(L"c:\\CACHE\\lib\\A.DLL"));
    EXPECT_TRUE(targets.Contains(L"c:\\CACHE\\lib\\a.dll"));
    EXPECT_FALSE(targets.Contains(L"c:\\CACHE\\lib\\b.dll"));
}

TEST(NameRules, TargetComparisonOfAsciiSaysWhatTheSystemSays)
{
    // Every pair of ASCII characters in one place of a path ('_', '@', '[', '`', '{' and '~' fold
    // differently under culture rules), followed by a character outside ASCII that is the same, of
    // the other case, or one more: CompareStringOrdinal decides each, and equal paths hash alike.
    TargetPathHash hash;
    TargetPathEqual equal;
    size_t equalPairs = 0;
    std::vector<std::string> disagreements;
    // Zero is left out, which leaves 127 values on each side.
    for (wchar_t a = 1; a < 0x80; ++a)
    {
        for (wchar_t b = 1; b < 0x80; ++b)
        {
            for (const wchar_t* rest : {L"\u00C4", L"\u00E4", L"\u00C4\u00C4"})
            {
                std::wstring left = L"C:\\Cache\\" + std::wstring(1, a) + L"\u00C4";
                std::wstring right = L"c:\\CACHE\\" + std::wstring(1, b) + rest;
                // The lengths are passed explicitly, and TRUE asks for a comparison that ignores
                // case.
                bool expected = ::CompareStringOrdinal(left.c_str(), static_cast<int>(left.size()), right.c_str(),
                                                       static_cast<int>(right.size()), TRUE) == CSTR_EQUAL;
                // Hashes are compared only for equal paths; different paths may share a hash
                // without harm.
                if (equal(left, right) != expected || (expected && hash(left) != hash(right)))
                    disagreements.push_back(std::to_string(a) + " against " + std::to_string(b));
                equalPairs += expected ? 1 : 0;
            }
        }
    }
    // The text after << is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(disagreements.empty()) << disagreements.size() << " pairs, the first " << disagreements.front();
    // Each character with itself and a-z with A-Z, before "\u00C4" and before "\u00E4".
    EXPECT_EQ(equalPairs, 2u * (127u + 2u * 26u)) << "pairs the system's comparison finds equal";
}

TEST(NameRules, TargetHashAgreesWithTheComparisonForEveryCharacter)
{
    // Every code unit against its upper-case form as the comparison sees it: equal ones hash alike.
    TargetPathHash hash;
    TargetPathEqual equal;
    size_t folded = 0, mismatches = 0;
    // The counter is wider than a character: a 16-bit one would wrap from 0xFFFF to 0 and the loop
    // would never end.
    for (uint32_t c = 1; c <= 0xFFFF; ++c)
    {
        std::wstring one(1, static_cast<wchar_t>(c));
        wchar_t upper[2] = {static_cast<wchar_t>(c), 0};
        ::CharUpperBuffW(upper, 1);
        // Both directions are tried, since a character may have a counterpart only in upper or
        // only in lower case.
        for (wchar_t other : {upper[0], static_cast<wchar_t>(::towlower(static_cast<wint_t>(c)))})
        {
            std::wstring two(1, other);
            // Skips a character without another case, and a mapping that the comparison itself
            // doesn't accept; for such a pair different hashes are allowed.
            if (other == one[0] || !equal(one, two))
                continue;
            ++folded;
            if (hash(one) != hash(two))
                ++mismatches;
        }
    }
    // Guards the next check: had no pair been found equal, zero mismatches would prove nothing.
    EXPECT_GT(folded, 1000u) << "case pairs the comparison finds equal";
    EXPECT_EQ(mismatches, 0u) << "pairs equal to the comparison but hashed apart";
}
