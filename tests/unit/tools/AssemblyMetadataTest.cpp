#include "tools/LauncherPack/AssemblyMetadata.h"
#include "tools/LauncherPack/ToolCommon.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <random>
#include <sstream>

namespace
{

const std::wstring ASSEMBLIES = QUOR_ASSEMBLIES;

std::string Narrow(const std::wstring& text)
{
    std::string narrow;
    ToUtf8(text, narrow);
    return narrow;
}

std::wstring Widen(const std::string& text)
{
    int count = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(count), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), count);
    return wide;
}

std::vector<uint8_t> FileBytes(const std::wstring& path)
{
    std::vector<uint8_t> bytes;
    DWORD error = 0;
    EXPECT_TRUE(ReadWholeFile(path, bytes, error)) << Narrow(path) << " could not be read: " << error;
    return bytes;
}

// The bytes end at a page that may not be read, so a read past their end stops the test at once.
class GuardedCopy
{
public:
    explicit GuardedCopy(const uint8_t* data, size_t size)
    {
        size_t pages = (size + PAGE - 1) / PAGE;
        m_base = static_cast<uint8_t*>(VirtualAlloc(nullptr, (pages + 1) * PAGE, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old = 0;
        VirtualProtect(m_base + pages * PAGE, PAGE, PAGE_NOACCESS, &old);
        m_data = m_base + pages * PAGE - size;
        if (size != 0)
            memcpy(m_data, data, size);
    }
    ~GuardedCopy() { VirtualFree(m_base, 0, MEM_RELEASE); }
    GuardedCopy(const GuardedCopy&) = delete;
    GuardedCopy& operator=(const GuardedCopy&) = delete;
    const uint8_t* Data() const { return m_data; }

private:
    static constexpr size_t PAGE = 4096;
    uint8_t* m_base = nullptr;
    uint8_t* m_data = nullptr;
};

AssemblyStatus ReadGuarded(const uint8_t* data, size_t size, AssemblyMetadata& metadata, std::wstring& error)
{
    GuardedCopy copy(data, size);
    return ReadAssemblyMetadata(copy.Data(), size, metadata, error);
}

const char* ReturnText(EntryReturn value)
{
    switch (value)
    {
    case EntryReturn::Void: return "void";
    case EntryReturn::Int32: return "int32";
    case EntryReturn::UInt32: return "uint32";
    default: return "other";
    }
}

const char* ParametersText(EntryParameters value)
{
    switch (value)
    {
    case EntryParameters::None: return "none";
    case EntryParameters::StringArray: return "string[]";
    case EntryParameters::UInt64: return "uint64";
    default: return "other";
    }
}

const char* ArchitectureText(AssemblyArchitecture value)
{
    switch (value)
    {
    case AssemblyArchitecture::AnyCpu: return "anycpu";
    case AssemblyArchitecture::X86: return "x86";
    case AssemblyArchitecture::X64: return "x64";
    default: return "other";
    }
}

// One line of the oracle's columns, made from the reader's result.
std::string OracleLineOf(const std::string& path, const AssemblyMetadata& md)
{
    std::ostringstream line;
    line << path << '\t' << Narrow(md.Name) << '\t';
    if (md.EntryPoint == EntryPointKind::Method)
    {
        const EntryMethod& e = md.Entry;
        line << "method\t" << Narrow(e.Namespace) << '\t' << Narrow(e.TypeName) << '\t' << Narrow(e.MethodName) << '\t'
             << (e.IsStatic ? "static" : "instance") << '\t' << (e.IsPublic ? "public" : "nonpublic") << '\t'
             << ReturnText(e.Return) << '\t' << ParametersText(e.Parameters);
    }
    else
        line << "none\t\t\t\t\t\t\t";
    line << '\t' << Narrow(md.HasTargetFramework ? md.Framework.Text : std::wstring()) << '\t' << Narrow(md.RuntimeVersion)
         << '\t' << ArchitectureText(md.Architecture) << '\t' << Narrow(md.Product) << '\t' << Narrow(md.Company) << '\t'
         << Narrow(md.FileVersion);
    return line.str();
}

std::wstring WinePath(const std::string& unixPath)
{
    return L"Z:" + Widen(unixPath);
}

struct BuiltCase
{
    const wchar_t* File;
    AssemblyArchitecture Architecture;
    bool Pe32Plus;
    AssemblyStatus Launch;
    // The launch arguments after Mode, or the start of the refusal.
    std::vector<std::wstring> Expected;
};

} // namespace

TEST(AssemblyMetadata, BuiltAssembliesGiveTheirEntryPointAndLaunchArguments)
{
    const BuiltCase cases[] = {
        {L"Tool.exe", AssemblyArchitecture::AnyCpu, false, AssemblyStatus::Ok,
         {L"-Launcher::AssemblyName:Tool", L"-Launcher::ClassName:Acme.Tools.Program", L"-Launcher::MethodName:Main",
          L"-Launcher::NetfxRequiredVersion:4.7.2"}},
        {L"Tool64.exe", AssemblyArchitecture::X64, true, AssemblyStatus::Ok,
         {L"-Launcher::AssemblyName:Tool64", L"-Launcher::ClassName:Acme.Tools.Program", L"-Launcher::MethodName:Main",
          L"-Launcher::NetfxRequiredVersion:4.7.2"}},
        {L"Tool32.exe", AssemblyArchitecture::X86, false, AssemblyStatus::Ok,
         {L"-Launcher::AssemblyName:Tool32", L"-Launcher::ClassName:Acme.Tools.Program", L"-Launcher::MethodName:Main",
          L"-Launcher::NetfxRequiredVersion:4.7.2"}},
        {L"Deep.exe", AssemblyArchitecture::AnyCpu, false, AssemblyStatus::Ok,
         {L"-Launcher::AssemblyName:Deep", L"-Launcher::ClassName:Outer.Middle.Inner.Start", L"-Launcher::MethodName:Main",
          L"-Launcher::NetfxRequiredVersion:4.0.0"}},
        {L"Nested.exe", AssemblyArchitecture::AnyCpu, false, AssemblyStatus::Ok,
         {L"-Launcher::AssemblyName:Nested", L"-Launcher::ClassName:Acme.Host+Entry", L"-Launcher::MethodName:Main",
          L"-Launcher::NetfxRequiredVersion:4.0.0", L"-Launcher::NetfxClientProfile"}},
        {L"UInt64Entry.exe", AssemblyArchitecture::AnyCpu, false, AssemblyStatus::Ok,
         {L"-Launcher::AssemblyName:UInt64Entry", L"-Launcher::ClassName:Acme.Native.Starter", L"-Launcher::MethodName:Run",
          L"-Launcher::NetfxRequiredVersion:4.0.0"}},
        {L"Library.dll", AssemblyArchitecture::AnyCpu, false, AssemblyStatus::NoEntryPoint,
         {L"The assembly has no entry point: it is a library."}},
        {L"Private.exe", AssemblyArchitecture::AnyCpu, false, AssemblyStatus::UnsupportedEntryPoint,
         {L"The entry point \u201CProgram.Main\u201D cannot be called by the launcher: it is not public."}},
        {L"GlobalEntry.exe", AssemblyArchitecture::AnyCpu, false, AssemblyStatus::UnsupportedEntryPoint,
         {L"The entry point \u201C<Module>.Main\u201D cannot be called by the launcher: it is a function of the module, outside any class."}},
        {L"CoreApp.exe", AssemblyArchitecture::AnyCpu, false, AssemblyStatus::UnsupportedFramework,
         {L"The assembly targets \u201C.NETCoreApp,Version=v6.0\u201D, not the .NET Framework."}},
        // Main() beside Main(string[]): the launcher would take the other one.
        {L"Overloads.exe", AssemblyArchitecture::AnyCpu, false, AssemblyStatus::UnsupportedEntryPoint,
         {L"The entry point \u201CProgram.Main\u201D cannot be called by the launcher: its class has another static method of the "
          L"same name, and the launcher, which finds the method by its name, could call that one instead."}},
        {L"OddNamespace.exe", AssemblyArchitecture::AnyCpu, false, AssemblyStatus::Ok,
         {L"-Launcher::AssemblyName:OddNamespace", L"-Launcher::ClassName:Acme\\,Tools\\+Extra.Program", L"-Launcher::MethodName:Main",
          L"-Launcher::NetfxRequiredVersion:4.0.0"}},
        {L"OddAssemblyName.exe", AssemblyArchitecture::AnyCpu, false, AssemblyStatus::UnsupportedEntryPoint,
         {L"The assembly's name \u201COddAssemblyName, Culture=neutral\u201D cannot be given to the launcher as a display name: it "
          L"holds a comma, an equals sign, a quote or a backslash, or begins or ends with a blank."}},
        {L"Modifiers.exe", AssemblyArchitecture::AnyCpu, false, AssemblyStatus::Ok,
         {L"-Launcher::AssemblyName:Modifiers", L"-Launcher::ClassName:Program", L"-Launcher::MethodName:Main",
          L"-Launcher::NetfxRequiredVersion:4.0.0"}},
    };
    for (const BuiltCase& c : cases)
    {
        SCOPED_TRACE(Narrow(c.File));
        std::vector<uint8_t> bytes = FileBytes(ASSEMBLIES + L"/" + c.File);
        AssemblyMetadata md;
        std::wstring error;
        ASSERT_EQ(ReadAssemblyMetadata(bytes, md, error), AssemblyStatus::Ok) << Narrow(error);
        EXPECT_EQ(md.Architecture, c.Architecture);
        EXPECT_EQ(md.Pe32Plus, c.Pe32Plus);
        EXPECT_EQ(md.RuntimeVersion, L"v4.0.30319");

        std::vector<std::wstring> arguments;
        ASSERT_EQ(LaunchArgumentsFor(md, false, arguments, error), c.Launch) << Narrow(error);
        if (c.Launch != AssemblyStatus::Ok)
        {
            EXPECT_TRUE(arguments.empty());
            EXPECT_EQ(error, c.Expected[0]);
            continue;
        }
        std::vector<std::wstring> expected = c.Expected;
        expected.insert(expected.begin(), L"-Launcher::Mode:InvokeMethod");
        EXPECT_EQ(arguments, expected);
        EXPECT_TRUE(error.empty());
    }
}

TEST(AssemblyMetadata, EntryShapesAndTheFrameworkAreReadFromTheSignatureAndTheAttribute)
{
    struct Shape
    {
        const wchar_t* File;
        EntryReturn Return;
        EntryParameters Parameters;
        const wchar_t* Framework;
        bool ClientProfile;
    };
    const Shape shapes[] = {
        {L"Tool.exe", EntryReturn::Int32, EntryParameters::StringArray, L".NETFramework,Version=v4.7.2", false},
        {L"Deep.exe", EntryReturn::Void, EntryParameters::StringArray, nullptr, false},
        {L"Nested.exe", EntryReturn::Void, EntryParameters::None, L".NETFramework,Version=v4.0,Profile=Client", true},
        {L"UInt64Entry.exe", EntryReturn::UInt32, EntryParameters::UInt64, nullptr, false},
        {L"Private.exe", EntryReturn::Int32, EntryParameters::None, nullptr, false},
        {L"Modifiers.exe", EntryReturn::Int32, EntryParameters::StringArray, nullptr, false},
    };
    for (const Shape& s : shapes)
    {
        SCOPED_TRACE(Narrow(s.File));
        AssemblyMetadata md;
        std::wstring error;
        ASSERT_EQ(ReadAssemblyMetadata(FileBytes(ASSEMBLIES + L"/" + s.File), md, error), AssemblyStatus::Ok) << Narrow(error);
        ASSERT_EQ(md.EntryPoint, EntryPointKind::Method);
        EXPECT_EQ(md.Entry.Return, s.Return);
        EXPECT_EQ(md.Entry.Parameters, s.Parameters);
        EXPECT_TRUE(md.Entry.IsStatic);
        EXPECT_EQ(md.HasTargetFramework, s.Framework != nullptr);
        if (s.Framework)
        {
            EXPECT_EQ(md.Framework.Text, s.Framework);
            EXPECT_EQ(md.Framework.Identifier, L".NETFramework");
            EXPECT_EQ(md.Framework.ClientProfile, s.ClientProfile);
        }
    }
    AssemblyMetadata md;
    std::wstring error;
    ASSERT_EQ(ReadAssemblyMetadata(FileBytes(ASSEMBLIES + L"/UInt64Entry.exe"), md, error), AssemblyStatus::Ok);
    EXPECT_EQ(md.Version[0], 1);
    EXPECT_EQ(md.Version[1], 2);
    EXPECT_EQ(md.Version[2], 3);
    EXPECT_EQ(md.Version[3], 4);
}

// Metadata a compiler never writes, which would give the launcher arguments that name nothing or
// a version no one meant.
TEST(AssemblyMetadata, EntryPointsAndFrameworksThatNameNothingAreDamage)
{
    struct Case
    {
        const wchar_t* File;
        const wchar_t* Sentence;
    };
    const Case cases[] = {
        {L"NoMethodName.exe", L"The assembly's metadata is damaged: the entry point has no name."},
        {L"NoTypeName.exe", L"The assembly's metadata is damaged: the entry point's class or a class around it has no name."},
        {L"RepeatedVersion.exe", L"The assembly's metadata is damaged: the TargetFramework attribute names its version twice."},
        {L"HugeVersion.exe", L"The assembly's metadata is damaged: the TargetFramework attribute's version has a part above 65535."},
        {L"NulFramework.exe", L"The assembly's metadata is damaged: the TargetFramework attribute's text holds a NUL character."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Narrow(c.File));
        AssemblyMetadata md;
        std::wstring error;
        EXPECT_EQ(ReadAssemblyMetadata(FileBytes(ASSEMBLIES + L"/" + c.File), md, error), AssemblyStatus::Damaged);
        EXPECT_EQ(error, c.Sentence);
    }
}

TEST(AssemblyMetadata, ExpandProductContentIsAddedOnlyWithAPack)
{
    AssemblyMetadata md;
    std::wstring error;
    ASSERT_EQ(ReadAssemblyMetadata(FileBytes(ASSEMBLIES + L"/Nested.exe"), md, error), AssemblyStatus::Ok);
    std::vector<std::wstring> arguments;
    ASSERT_EQ(LaunchArgumentsFor(md, true, arguments, error), AssemblyStatus::Ok);
    ASSERT_EQ(arguments.size(), 7u);
    EXPECT_EQ(arguments[5], L"-Launcher::NetfxClientProfile");
    EXPECT_EQ(arguments[6], L"-Launcher::ExpandProductContent");
}

TEST(AssemblyMetadata, MonosOwnProgramsGiveTheirEntryPoints)
{
    struct Program
    {
        const wchar_t* File;
        const wchar_t* Name;
        const wchar_t* ClassName;
        AssemblyStatus Launch;
    };
    const Program programs[] = {
        {L"mcs.exe", L"mcs", L"Mono.CSharp.Driver", AssemblyStatus::Ok},
        {L"ilasm.exe", L"ilasm", L"Mono.ILASM.Driver", AssemblyStatus::Ok},
        {L"gacutil.exe", L"gacutil", L"Mono.Tools.Driver", AssemblyStatus::Ok},
        {L"al.exe", L"al", L"Mono.AssemblyLinker.AssemblyLinker", AssemblyStatus::Ok},
        {L"genxs.exe", L"genxs", L"Driver", AssemblyStatus::UnsupportedEntryPoint},
        {L"mscorlib.dll", L"mscorlib", L"", AssemblyStatus::NoEntryPoint},
    };
    for (const Program& p : programs)
    {
        SCOPED_TRACE(Narrow(p.File));
        AssemblyMetadata md;
        std::wstring error;
        ASSERT_EQ(ReadAssemblyMetadata(FileBytes(std::wstring(L"Z:/usr/lib/mono/4.5/") + p.File), md, error), AssemblyStatus::Ok)
            << Narrow(error);
        EXPECT_EQ(md.Name, p.Name);
        EXPECT_EQ(md.Entry.ClassName, p.ClassName);
        std::vector<std::wstring> arguments;
        EXPECT_EQ(LaunchArgumentsFor(md, false, arguments, error), p.Launch) << Narrow(error);
        if (p.Launch == AssemblyStatus::Ok)
        {
            ASSERT_EQ(arguments.size(), 5u);
            EXPECT_EQ(arguments[3], L"-Launcher::MethodName:Main");
            EXPECT_EQ(arguments[4], L"-Launcher::NetfxRequiredVersion:4.0.0");
        }
    }
}

// Every assembly of the tests and of Mono's 4.5 profile, read by the reader and by Mono.Cecil.
TEST(AssemblyMetadata, AgreesWithMonoCecilOnEveryAssembly)
{
    std::ifstream oracle(Narrow(ASSEMBLIES + L"/oracle.tsv"));
    ASSERT_TRUE(oracle.good());
    size_t compared = 0;
    for (std::string line; std::getline(oracle, line);)
    {
        std::string path = line.substr(0, line.find('\t'));
        SCOPED_TRACE(path);
        std::vector<uint8_t> bytes = FileBytes(WinePath(path));
        AssemblyMetadata md;
        std::wstring error;
        AssemblyStatus status = ReadAssemblyMetadata(bytes, md, error);
        if (line == path + "\tunreadable")
        {
            EXPECT_NE(status, AssemblyStatus::Ok);
            continue;
        }
        ASSERT_EQ(status, AssemblyStatus::Ok) << Narrow(error);
        EXPECT_EQ(OracleLineOf(path, md), line);
        ++compared;
    }
    EXPECT_GT(compared, 0u) << "the oracle listed no assembly";
}

namespace
{

void ExpectEveryTruncationRefusedOrWhole(const std::wstring& path)
{
    SCOPED_TRACE(Narrow(path));
    std::vector<uint8_t> bytes = FileBytes(path);
    AssemblyMetadata whole;
    std::wstring error;
    ASSERT_EQ(ReadAssemblyMetadata(bytes, whole, error), AssemblyStatus::Ok);
    std::string wholeLine = OracleLineOf("", whole);
    for (size_t length = 0; length < bytes.size(); ++length)
    {
        AssemblyMetadata md;
        AssemblyStatus status = ReadGuarded(bytes.data(), length, md, error);
        if (status == AssemblyStatus::Ok)
        {
            ASSERT_EQ(OracleLineOf("", md), wholeLine) << "cut at " << length;
        }
        else
        {
            ASSERT_FALSE(error.empty()) << "cut at " << length;
        }
    }
}

} // namespace

TEST(AssemblyMetadata, EveryTruncatedCopyIsRefusedOrReadsAsTheWhole)
{
    ExpectEveryTruncationRefusedOrWhole(ASSEMBLIES + L"/Nested.exe");
    ExpectEveryTruncationRefusedOrWhole(ASSEMBLIES + L"/Tool64.exe");
    ExpectEveryTruncationRefusedOrWhole(L"Z:/usr/lib/mono/4.5/genxs.exe");
}

TEST(AssemblyMetadata, FlippedBitsNeverReadOutsideTheFile)
{
    const std::wstring files[] = {ASSEMBLIES + L"/Tool.exe", ASSEMBLIES + L"/Nested.exe", L"Z:/usr/lib/mono/4.5/genxs.exe"};
    std::mt19937 random(20261219);
    for (const std::wstring& path : files)
    {
        SCOPED_TRACE(Narrow(path));
        std::vector<uint8_t> bytes = FileBytes(path);
        ASSERT_FALSE(bytes.empty());
        size_t refused = 0;
        for (int round = 0; round < 400; ++round)
        {
            std::vector<uint8_t> flipped = bytes;
            // Most flips land in the header region, where every field is read.
            size_t limit = round % 2 ? flipped.size() : std::min<size_t>(flipped.size(), 0x400);
            for (int flips = 1 + round % 3; flips > 0; --flips)
                flipped[random() % limit] ^= static_cast<uint8_t>(1u << (random() % 8));
            AssemblyMetadata md;
            std::wstring error;
            AssemblyStatus status = ReadGuarded(flipped.data(), flipped.size(), md, error);
            if (status != AssemblyStatus::Ok)
            {
                ASSERT_FALSE(error.empty());
                ++refused;
                continue;
            }
            std::vector<std::wstring> arguments;
            if (LaunchArgumentsFor(md, true, arguments, error) != AssemblyStatus::Ok)
            {
                ASSERT_FALSE(error.empty());
            }
        }
        EXPECT_GT(refused, 0u) << "no flip was seen as damage";
    }
}

TEST(AssemblyMetadata, FilesThatAreNoAssemblyAreSaidToBeSo)
{
    std::vector<uint8_t> text(200, 'x');
    AssemblyMetadata md;
    std::wstring error;
    EXPECT_EQ(ReadAssemblyMetadata(text, md, error), AssemblyStatus::NotAssembly);
    EXPECT_EQ(error, L"The file is not a .NET assembly: it is no Windows program or library (a PE image).");
    EXPECT_EQ(ReadAssemblyMetadata(nullptr, 0, md, error), AssemblyStatus::NotAssembly);

    // A native Windows program: this test itself.
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    EXPECT_EQ(ReadAssemblyMetadata(FileBytes(self), md, error), AssemblyStatus::NotAssembly);
    EXPECT_EQ(error, L"The file is not a .NET assembly: its PE image has no CLI header.");
}
