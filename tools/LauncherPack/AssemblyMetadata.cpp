#include "tools/LauncherPack/AssemblyMetadata.h"

#include "base/CommandLine.h"

#include <windows.h>

#include <array>

namespace
{

// A check that failed; thrown by the reads below and caught once, at the edge of the reader.
struct MetadataFault
{
    AssemblyStatus Status;
    std::wstring Sentence;
};

[[noreturn]] void Fail(AssemblyStatus status, const std::wstring& sentence)
{
    throw MetadataFault{status, sentence};
}

[[noreturn]] void FailDamaged(const wchar_t* what)
{
    Fail(AssemblyStatus::Damaged, std::wstring(L"The assembly's metadata is damaged: ") + what + L".");
}

[[noreturn]] void FailNotAssembly(const wchar_t* why)
{
    Fail(AssemblyStatus::NotAssembly, std::wstring(L"The file is not a .NET assembly: ") + why + L".");
}

// Bytes of the file with reads that never leave them; `what` names the place in the failure.
struct Bytes
{
    const uint8_t* Data = nullptr;
    size_t Size = 0;

    bool Holds(uint64_t offset, uint64_t length) const { return offset <= Size && length <= Size - offset; }

    Bytes Slice(uint64_t offset, uint64_t length, const wchar_t* what) const
    {
        if (!Holds(offset, length))
            FailDamaged(what);
        return Bytes{Data + offset, static_cast<size_t>(length)};
    }

    uint32_t Read(uint64_t offset, unsigned width, const wchar_t* what) const
    {
        if (!Holds(offset, width))
            FailDamaged(what);
        uint32_t value = 0;
        for (unsigned i = width; i-- > 0;)
            value = value << 8 | Data[offset + i];
        return value;
    }
    uint8_t U8(uint64_t offset, const wchar_t* what) const { return static_cast<uint8_t>(Read(offset, 1, what)); }
    uint16_t U16(uint64_t offset, const wchar_t* what) const { return static_cast<uint16_t>(Read(offset, 2, what)); }
    uint32_t U32(uint64_t offset, const wchar_t* what) const { return Read(offset, 4, what); }
    uint64_t U64(uint64_t offset, const wchar_t* what) const
    {
        return U32(offset, what) | static_cast<uint64_t>(U32(offset + 4, what)) << 32;
    }

    // An unsigned integer in the compressed form of signatures and blob lengths.
    uint32_t Compressed(uint64_t& offset, const wchar_t* what) const
    {
        uint8_t first = U8(offset, what);
        if ((first & 0x80) == 0)
        {
            offset += 1;
            return first;
        }
        if ((first & 0xC0) == 0x80)
        {
            uint32_t value = (first & 0x3Fu) << 8 | U8(offset + 1, what);
            offset += 2;
            return value;
        }
        if ((first & 0xE0) == 0xC0)
        {
            uint32_t value = (first & 0x1Fu) << 24 | static_cast<uint32_t>(U8(offset + 1, what)) << 16 |
                             static_cast<uint32_t>(U8(offset + 2, what)) << 8 | U8(offset + 3, what);
            offset += 4;
            return value;
        }
        FailDamaged(what);
    }
};

std::wstring FromUtf8(const uint8_t* text, size_t length, const wchar_t* what)
{
    if (length == 0)
        return std::wstring();
    if (length > 0x7FFFFFFF)
        FailDamaged(what);
    const char* narrow = reinterpret_cast<const char*>(text);
    int count = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, narrow, static_cast<int>(length), nullptr, 0);
    if (count <= 0)
        FailDamaged(what);
    std::wstring wide(static_cast<size_t>(count), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, narrow, static_cast<int>(length), wide.data(), count);
    return wide;
}

// ---- The PE image: headers, sections and the CLI header ----------------------------------------

constexpr uint16_t PE32_MAGIC = 0x10B;
constexpr uint16_t PE32_PLUS_MAGIC = 0x20B;
constexpr uint16_t MACHINE_I386 = 0x14C;
constexpr uint16_t MACHINE_AMD64 = 0x8664;
constexpr unsigned CLI_HEADER_DIRECTORY = 14;
constexpr uint32_t CLI_HEADER_SIZE = 72;
constexpr uint32_t COMIMAGE_FLAGS_ILONLY = 0x1;
constexpr uint32_t COMIMAGE_FLAGS_32BITREQUIRED = 0x2;
constexpr uint32_t COMIMAGE_FLAGS_32BITPREFERRED = 0x20000;
constexpr uint32_t COMIMAGE_FLAGS_NATIVE_ENTRYPOINT = 0x10;

struct Section
{
    uint32_t VirtualAddress;
    uint32_t Length; // the bytes both mapped and present in the file
    uint32_t FileOffset;
};

struct PeImage
{
    bool Pe32Plus = false;
    uint16_t Machine = 0;
    std::vector<Section> Sections;
    uint32_t CliRva = 0;
};

PeImage ReadPeImage(const Bytes& file)
{
    if (!file.Holds(0, 0x40) || file.Data[0] != 'M' || file.Data[1] != 'Z')
        FailNotAssembly(L"it is no Windows program or library (a PE image)");
    uint32_t peOffset = file.U32(0x3C, L"");
    if (!file.Holds(peOffset, 24) || file.U32(peOffset, L"") != 0x00004550)
        FailNotAssembly(L"it is no Windows program or library (a PE image)");

    PeImage image;
    image.Machine = file.U16(peOffset + 4, L"the PE header");
    uint16_t sectionCount = file.U16(peOffset + 6, L"the PE header");
    uint16_t optionalSize = file.U16(peOffset + 20, L"the PE header");
    uint64_t optional = peOffset + 24ull;
    Bytes optionalHeader = file.Slice(optional, optionalSize, L"the PE optional header runs past the end of the file");
    uint16_t magic = optionalHeader.U16(0, L"the PE optional header is too short");
    if (magic != PE32_MAGIC && magic != PE32_PLUS_MAGIC)
        FailDamaged(L"the PE optional header is of an unknown kind");
    image.Pe32Plus = magic == PE32_PLUS_MAGIC;

    uint64_t directoryCountAt = image.Pe32Plus ? 108 : 92;
    uint64_t directories = directoryCountAt + 4;
    uint32_t directoryCount = optionalHeader.U32(directoryCountAt, L"the PE optional header is too short");
    if (directoryCount <= CLI_HEADER_DIRECTORY || !optionalHeader.Holds(directories, (CLI_HEADER_DIRECTORY + 1) * 8))
        FailNotAssembly(L"its PE image has no CLI header");
    image.CliRva = optionalHeader.U32(directories + CLI_HEADER_DIRECTORY * 8, L"");
    if (image.CliRva == 0)
        FailNotAssembly(L"its PE image has no CLI header");

    Bytes table = file.Slice(optional + optionalSize, sectionCount * 40ull, L"the section table runs past the end of the file");
    for (uint16_t i = 0; i < sectionCount; ++i)
    {
        uint64_t at = i * 40ull;
        uint32_t virtualSize = table.U32(at + 8, L"");
        uint32_t rawSize = table.U32(at + 16, L"");
        Section section{table.U32(at + 12, L""), virtualSize == 0 || rawSize < virtualSize ? rawSize : virtualSize,
                        table.U32(at + 20, L"")};
        image.Sections.push_back(section);
    }
    return image;
}

// The bytes at an RVA; they must lie in one section's bytes of the file.
Bytes AtRva(const Bytes& file, const PeImage& image, uint32_t rva, uint64_t length, const wchar_t* what)
{
    for (const Section& section : image.Sections)
    {
        if (rva < section.VirtualAddress || rva - section.VirtualAddress >= section.Length)
            continue;
        uint64_t inSection = rva - section.VirtualAddress;
        if (length > section.Length - inSection)
            FailDamaged(what);
        return file.Slice(section.FileOffset + inSection, length, what);
    }
    FailDamaged(what);
}

AssemblyArchitecture ArchitectureOf(const PeImage& image, uint32_t cliFlags)
{
    if (image.Pe32Plus)
        return image.Machine == MACHINE_AMD64 ? AssemblyArchitecture::X64 : AssemblyArchitecture::Other;
    if (image.Machine != MACHINE_I386)
        return AssemblyArchitecture::Other;
    bool prefers32Bit = (cliFlags & COMIMAGE_FLAGS_32BITPREFERRED) != 0;
    if (((cliFlags & COMIMAGE_FLAGS_32BITREQUIRED) && !prefers32Bit) || !(cliFlags & COMIMAGE_FLAGS_ILONLY))
        return AssemblyArchitecture::X86;
    return AssemblyArchitecture::AnyCpu;
}

// ---- The metadata tables -----------------------------------------------------------------------

enum Table : uint8_t
{
    Module = 0x00, TypeRef = 0x01, TypeDef = 0x02, FieldPtr = 0x03, Field = 0x04, MethodPtr = 0x05,
    MethodDef = 0x06, ParamPtr = 0x07, Param = 0x08, InterfaceImpl = 0x09, MemberRef = 0x0A,
    Constant = 0x0B, CustomAttribute = 0x0C, FieldMarshal = 0x0D, DeclSecurity = 0x0E,
    ClassLayout = 0x0F, FieldLayout = 0x10, StandAloneSig = 0x11, EventMap = 0x12, EventPtr = 0x13,
    Event = 0x14, PropertyMap = 0x15, PropertyPtr = 0x16, Property = 0x17, MethodSemantics = 0x18,
    MethodImpl = 0x19, ModuleRef = 0x1A, TypeSpec = 0x1B, ImplMap = 0x1C, FieldRva = 0x1D,
    EncLog = 0x1E, EncMap = 0x1F, Assembly = 0x20, AssemblyProcessor = 0x21, AssemblyOs = 0x22,
    AssemblyRef = 0x23, AssemblyRefProcessor = 0x24, AssemblyRefOs = 0x25, File = 0x26,
    ExportedType = 0x27, ManifestResource = 0x28, NestedClass = 0x29, GenericParam = 0x2A,
    MethodSpec = 0x2B, GenericParamConstraint = 0x2C,
    KNOWN_TABLES = 0x2D,
    NO_TABLE = 0xFF,
};

// The coded indexes: tag width and the tables the tags name, in tag order.
struct CodedIndex
{
    unsigned TagBits;
    std::vector<uint8_t> Tables;
};

enum Coded : uint8_t
{
    TypeDefOrRef, HasConstant, HasCustomAttribute, HasFieldMarshal, HasDeclSecurity, MemberRefParent,
    HasSemantics, MethodDefOrRef, MemberForwarded, Implementation, CustomAttributeType,
    ResolutionScope, TypeOrMethodDef,
    CODED_COUNT,
};

const CodedIndex& CodedIndexOf(Coded coded)
{
    static const std::array<CodedIndex, CODED_COUNT> indexes = {{
        {2, {TypeDef, TypeRef, TypeSpec}},
        {2, {Field, Param, Property}},
        {5, {MethodDef, Field, TypeRef, TypeDef, Param, InterfaceImpl, MemberRef, Module, DeclSecurity, Property,
             Event, StandAloneSig, ModuleRef, TypeSpec, Assembly, AssemblyRef, File, ExportedType, ManifestResource,
             GenericParam, GenericParamConstraint, MethodSpec}},
        {1, {Field, Param}},
        {2, {TypeDef, MethodDef, Assembly}},
        {3, {TypeDef, TypeRef, ModuleRef, MethodDef, TypeSpec}},
        {1, {Event, Property}},
        {1, {MethodDef, MemberRef}},
        {1, {Field, MethodDef}},
        {2, {File, AssemblyRef, ExportedType}},
        {3, {NO_TABLE, NO_TABLE, MethodDef, MemberRef, NO_TABLE}},
        {2, {Module, ModuleRef, AssemblyRef, TypeRef}},
        {1, {TypeDef, MethodDef}},
    }};
    return indexes[coded];
}

// A column: a fixed width, a heap index, a row index of a table or a coded index.
struct Column
{
    enum Kind : uint8_t { Fixed, String, Guid, Blob, Row, Code } Kind;
    uint8_t Arg; // the width, the table or the coded index
};

constexpr Column F2{Column::Fixed, 2};
constexpr Column F4{Column::Fixed, 4};
constexpr Column S{Column::String, 0};
constexpr Column G{Column::Guid, 0};
constexpr Column B{Column::Blob, 0};
constexpr Column R(Table table) { return Column{Column::Row, table}; }
constexpr Column C(Coded coded) { return Column{Column::Code, coded}; }

const std::vector<Column>& ColumnsOf(uint8_t table)
{
    static const std::array<std::vector<Column>, KNOWN_TABLES> schema = {{
        /* Module */ {F2, S, G, G, G},
        /* TypeRef */ {C(ResolutionScope), S, S},
        /* TypeDef */ {F4, S, S, C(TypeDefOrRef), R(Field), R(MethodDef)},
        /* FieldPtr */ {R(Field)},
        /* Field */ {F2, S, B},
        /* MethodPtr */ {R(MethodDef)},
        /* MethodDef */ {F4, F2, F2, S, B, R(Param)},
        /* ParamPtr */ {R(Param)},
        /* Param */ {F2, F2, S},
        /* InterfaceImpl */ {R(TypeDef), C(TypeDefOrRef)},
        /* MemberRef */ {C(MemberRefParent), S, B},
        /* Constant */ {F2, C(HasConstant), B},
        /* CustomAttribute */ {C(HasCustomAttribute), C(CustomAttributeType), B},
        /* FieldMarshal */ {C(HasFieldMarshal), B},
        /* DeclSecurity */ {F2, C(HasDeclSecurity), B},
        /* ClassLayout */ {F2, F4, R(TypeDef)},
        /* FieldLayout */ {F4, R(Field)},
        /* StandAloneSig */ {B},
        /* EventMap */ {R(TypeDef), R(Event)},
        /* EventPtr */ {R(Event)},
        /* Event */ {F2, S, C(TypeDefOrRef)},
        /* PropertyMap */ {R(TypeDef), R(Property)},
        /* PropertyPtr */ {R(Property)},
        /* Property */ {F2, S, B},
        /* MethodSemantics */ {F2, R(MethodDef), C(HasSemantics)},
        /* MethodImpl */ {R(TypeDef), C(MethodDefOrRef), C(MethodDefOrRef)},
        /* ModuleRef */ {S},
        /* TypeSpec */ {B},
        /* ImplMap */ {F2, C(MemberForwarded), S, R(ModuleRef)},
        /* FieldRva */ {F4, R(Field)},
        /* EncLog */ {F4, F4},
        /* EncMap */ {F4},
        /* Assembly */ {F4, F2, F2, F2, F2, F4, B, S, S},
        /* AssemblyProcessor */ {F4},
        /* AssemblyOs */ {F4, F4, F4},
        /* AssemblyRef */ {F2, F2, F2, F2, F4, B, S, S, B},
        /* AssemblyRefProcessor */ {F4, R(AssemblyRef)},
        /* AssemblyRefOs */ {F4, F4, F4, R(AssemblyRef)},
        /* File */ {F4, S, B},
        /* ExportedType */ {F4, F4, S, S, C(Implementation)},
        /* ManifestResource */ {F4, F4, S, C(Implementation)},
        /* NestedClass */ {R(TypeDef), R(TypeDef)},
        /* GenericParam */ {F2, F2, C(TypeOrMethodDef), S},
        /* MethodSpec */ {C(MethodDefOrRef), B},
        /* GenericParamConstraint */ {R(GenericParam), C(TypeDefOrRef)},
    }};
    return schema[table];
}

constexpr uint8_t HEAP_STRINGS_WIDE = 0x01;
constexpr uint8_t HEAP_GUID_WIDE = 0x02;
constexpr uint8_t HEAP_BLOB_WIDE = 0x04;
constexpr uint8_t HEAP_EXTRA_DATA = 0x40;

class Metadata
{
public:
    explicit Metadata(const Bytes& root)
    {
        ReadRoot(root);
        ReadTablesHeader();
    }

    std::wstring RuntimeVersion;

    uint32_t Rows(uint8_t table) const { return m_rows[table]; }

    // The cell of a 1-based row; a row outside the table is damage.
    uint32_t Cell(uint8_t table, uint32_t row, unsigned column) const
    {
        if (row == 0 || row > m_rows[table])
            FailDamaged(L"a row index points outside its table");
        const Layout& layout = m_layouts[table];
        uint64_t at = layout.Start + (row - 1ull) * layout.RowWidth + layout.Offsets[column];
        return m_tables.Read(at, layout.Widths[column], L"a table runs past its stream");
    }

    std::wstring String(uint32_t index) const
    {
        if (index == 0 && m_strings.Size == 0)
            return std::wstring();
        if (index >= m_strings.Size)
            FailDamaged(L"a name points outside the #Strings heap");
        const uint8_t* start = m_strings.Data + index;
        size_t available = m_strings.Size - index;
        size_t length = 0;
        while (length < available && start[length] != 0)
            ++length;
        if (length == available)
            FailDamaged(L"a name in the #Strings heap has no end");
        return FromUtf8(start, length, L"a name in the #Strings heap is no UTF-8");
    }

    Bytes Blob(uint32_t index) const
    {
        if (index == 0 && m_blobs.Size == 0)
            return Bytes{};
        uint64_t at = index;
        if (at >= m_blobs.Size)
            FailDamaged(L"a signature or value points outside the #Blob heap");
        uint32_t length = m_blobs.Compressed(at, L"a length in the #Blob heap is damaged");
        return m_blobs.Slice(at, length, L"a blob runs past the end of the #Blob heap");
    }

private:
    struct Layout
    {
        uint64_t Start = 0;
        uint32_t RowWidth = 0;
        std::array<uint8_t, 9> Offsets{};
        std::array<uint8_t, 9> Widths{};
    };

    void ReadRoot(const Bytes& root)
    {
        if (root.U32(0, L"the metadata root is too short") != 0x424A5342)
            FailDamaged(L"the metadata root has no signature");
        uint32_t versionLength = root.U32(12, L"the metadata root is too short");
        Bytes version = root.Slice(16, versionLength, L"the metadata root's version runs past its end");
        size_t textLength = 0;
        while (textLength < version.Size && version.Data[textLength] != 0)
            ++textLength;
        RuntimeVersion = FromUtf8(version.Data, textLength, L"the metadata root's version is no text");

        uint64_t at = 16ull + versionLength;
        uint16_t streamCount = root.U16(at + 2, L"the metadata root is too short");
        at += 4;
        bool haveTables = false;
        for (uint16_t i = 0; i < streamCount; ++i)
        {
            uint32_t offset = root.U32(at, L"a stream header runs past the metadata");
            uint32_t size = root.U32(at + 4, L"a stream header runs past the metadata");
            at += 8;
            std::string name;
            for (;;)
            {
                uint8_t c = root.U8(at + name.size(), L"a stream name runs past the metadata");
                if (c == 0)
                    break;
                if (name.size() == 32)
                    FailDamaged(L"a stream name is too long");
                name += static_cast<char>(c);
            }
            at += (name.size() + 4) & ~3ull;
            Bytes stream = root.Slice(offset, size, L"a stream runs past the metadata");
            if ((name == "#~" || name == "#-") && !haveTables)
            {
                m_tables = stream;
                haveTables = true;
            }
            else if (name == "#Strings" && m_strings.Data == nullptr)
                m_strings = stream;
            else if (name == "#Blob" && m_blobs.Data == nullptr)
                m_blobs = stream;
        }
        if (!haveTables)
            FailDamaged(L"the metadata has no tables stream");
    }

    void ReadTablesHeader()
    {
        uint8_t heapSizes = m_tables.U8(6, L"the tables stream is too short");
        uint64_t valid = m_tables.U64(8, L"the tables stream is too short");
        uint64_t at = 24;
        for (unsigned table = 0; table < 64; ++table)
        {
            if (valid >> table & 1)
            {
                m_rows[table] = m_tables.U32(at, L"the table row counts run past the tables stream");
                at += 4;
            }
        }
        if (heapSizes & HEAP_EXTRA_DATA)
            at += 4;

        uint8_t stringWidth = heapSizes & HEAP_STRINGS_WIDE ? 4 : 2;
        uint8_t guidWidth = heapSizes & HEAP_GUID_WIDE ? 4 : 2;
        uint8_t blobWidth = heapSizes & HEAP_BLOB_WIDE ? 4 : 2;
        for (uint8_t table = 0; table < KNOWN_TABLES; ++table)
        {
            Layout& layout = m_layouts[table];
            layout.Start = at;
            const std::vector<Column>& columns = ColumnsOf(table);
            for (size_t c = 0; c < columns.size(); ++c)
            {
                uint8_t width = 0;
                switch (columns[c].Kind)
                {
                case Column::Fixed: width = columns[c].Arg; break;
                case Column::String: width = stringWidth; break;
                case Column::Guid: width = guidWidth; break;
                case Column::Blob: width = blobWidth; break;
                case Column::Row: width = m_rows[columns[c].Arg] < 0x10000 ? 2 : 4; break;
                case Column::Code: width = CodedWidth(static_cast<Coded>(columns[c].Arg)); break;
                }
                layout.Offsets[c] = static_cast<uint8_t>(layout.RowWidth);
                layout.Widths[c] = width;
                layout.RowWidth += width;
            }
            at += static_cast<uint64_t>(layout.RowWidth) * m_rows[table];
            if (at > m_tables.Size)
                FailDamaged(L"the tables run past the end of their stream");
        }
    }

    uint8_t CodedWidth(Coded coded) const
    {
        const CodedIndex& index = CodedIndexOf(coded);
        uint32_t largest = 0;
        for (uint8_t table : index.Tables)
            if (table != NO_TABLE && m_rows[table] > largest)
                largest = m_rows[table];
        return largest < (1u << (16 - index.TagBits)) ? 2 : 4;
    }

    Bytes m_tables;
    Bytes m_strings;
    Bytes m_blobs;
    std::array<uint32_t, 64> m_rows{};
    std::array<Layout, KNOWN_TABLES> m_layouts{};
};

// Columns used below.
constexpr unsigned TYPEDEF_NAME = 1, TYPEDEF_NAMESPACE = 2, TYPEDEF_METHODS = 5;
constexpr unsigned TYPEREF_NAME = 1, TYPEREF_NAMESPACE = 2;
constexpr unsigned METHOD_FLAGS = 2, METHOD_NAME = 3, METHOD_SIGNATURE = 4;
constexpr unsigned MEMBERREF_CLASS = 0;
constexpr unsigned ATTRIBUTE_PARENT = 0, ATTRIBUTE_TYPE = 1, ATTRIBUTE_VALUE = 2;
constexpr unsigned NESTED_TYPE = 0, NESTED_ENCLOSING = 1;
constexpr unsigned GENERIC_OWNER = 2;
constexpr unsigned ASSEMBLY_VERSION = 1, ASSEMBLY_NAME = 7;

constexpr uint16_t METHOD_ACCESS_MASK = 0x0007;
constexpr uint16_t METHOD_PUBLIC = 0x0006;
constexpr uint16_t METHOD_STATIC = 0x0010;
// Deeper nesting than this is taken for a loop in the NestedClass table.
constexpr unsigned NESTING_LIMIT = 64;

// The TypeDef row that owns a MethodDef row, by the MethodList ranges (through MethodPtr when the
// tables are uncompressed); 0 when none does.
uint32_t OwnerOfMethod(const Metadata& md, uint32_t method)
{
    uint32_t position = method;
    if (md.Rows(MethodPtr) != 0)
    {
        position = 0;
        for (uint32_t p = 1; p <= md.Rows(MethodPtr) && position == 0; ++p)
            if (md.Cell(MethodPtr, p, 0) == method)
                position = p;
        if (position == 0)
            return 0;
    }
    uint32_t listEnd = (md.Rows(MethodPtr) != 0 ? md.Rows(MethodPtr) : md.Rows(MethodDef)) + 1;
    uint32_t types = md.Rows(TypeDef);
    for (uint32_t t = 1; t <= types; ++t)
    {
        uint32_t first = md.Cell(TypeDef, t, TYPEDEF_METHODS);
        uint32_t end = t < types ? md.Cell(TypeDef, t + 1, TYPEDEF_METHODS) : listEnd;
        if (first <= position && position < end)
            return t;
    }
    return 0;
}

// Whether the type declares a static method other than `method` named `name`: a lookup by name,
// as the launcher's, could take that one.
bool HasStaticNamesake(const Metadata& md, uint32_t type, uint32_t method, const std::wstring& name)
{
    bool indirect = md.Rows(MethodPtr) != 0;
    uint32_t listEnd = (indirect ? md.Rows(MethodPtr) : md.Rows(MethodDef)) + 1;
    uint32_t first = md.Cell(TypeDef, type, TYPEDEF_METHODS);
    uint32_t end = type < md.Rows(TypeDef) ? md.Cell(TypeDef, type + 1, TYPEDEF_METHODS) : listEnd;
    for (uint32_t position = first; position < end && position < listEnd; ++position)
    {
        uint32_t other = indirect ? md.Cell(MethodPtr, position, 0) : position;
        if (other == method || other == 0 || other > md.Rows(MethodDef))
            continue;
        if ((md.Cell(MethodDef, other, METHOD_FLAGS) & METHOD_STATIC) && md.String(md.Cell(MethodDef, other, METHOD_NAME)) == name)
            return true;
    }
    return false;
}

uint32_t EnclosingTypeOf(const Metadata& md, uint32_t type)
{
    for (uint32_t r = 1; r <= md.Rows(NestedClass); ++r)
        if (md.Cell(NestedClass, r, NESTED_TYPE) == type)
            return md.Cell(NestedClass, r, NESTED_ENCLOSING);
    return 0;
}

bool HasGenericParameters(const Metadata& md, uint8_t ownerTable, uint32_t owner)
{
    uint64_t coded = static_cast<uint64_t>(owner) << 1 | (ownerTable == MethodDef ? 1 : 0);
    for (uint32_t r = 1; r <= md.Rows(GenericParam); ++r)
        if (md.Cell(GenericParam, r, GENERIC_OWNER) == coded)
            return true;
    return false;
}

// Reflection's type name grammar gives these characters a meaning of their own.
std::wstring EscapedTypeName(const std::wstring& name)
{
    std::wstring escaped;
    for (wchar_t c : name)
    {
        if (c == L'\\' || c == L',' || c == L'+' || c == L'&' || c == L'*' || c == L'[' || c == L']')
            escaped += L'\\';
        escaped += c;
    }
    return escaped;
}

// Namespace and Outer+Inner name of a TypeDef row, and the full name reflection looks up.
std::wstring TypeDefName(const Metadata& md, uint32_t type)
{
    std::wstring name = md.String(md.Cell(TypeDef, type, TYPEDEF_NAME));
    if (name.empty())
        FailDamaged(L"the entry point's class or a class around it has no name");
    return name;
}

void NameType(const Metadata& md, uint32_t type, EntryMethod& entry)
{
    std::wstring display = TypeDefName(md, type);
    std::wstring lookup = EscapedTypeName(display);
    uint32_t outermost = type;
    for (unsigned depth = 0;; ++depth)
    {
        if (HasGenericParameters(md, TypeDef, outermost))
            entry.IsGeneric = true;
        uint32_t enclosing = EnclosingTypeOf(md, outermost);
        if (enclosing == 0)
            break;
        if (depth == NESTING_LIMIT)
            FailDamaged(L"the NestedClass table nests types in a loop");
        outermost = enclosing;
        std::wstring outer = TypeDefName(md, outermost);
        display = outer + L"+" + display;
        lookup = EscapedTypeName(outer) + L"+" + lookup;
    }
    entry.Namespace = md.String(md.Cell(TypeDef, outermost, TYPEDEF_NAMESPACE));
    entry.TypeName = display;
    // The grammar's characters mean the same in a namespace: "A,B.C" would end the name at the comma.
    entry.ClassName = entry.Namespace.empty() ? lookup : EscapedTypeName(entry.Namespace) + L"." + lookup;
}

// Signature element types.
constexpr uint8_t ELEMENT_TYPE_VOID = 0x01;
constexpr uint8_t ELEMENT_TYPE_I4 = 0x08;
constexpr uint8_t ELEMENT_TYPE_U4 = 0x09;
constexpr uint8_t ELEMENT_TYPE_U8 = 0x0B;
constexpr uint8_t ELEMENT_TYPE_STRING = 0x0E;
constexpr uint8_t ELEMENT_TYPE_SZARRAY = 0x1D;
constexpr uint8_t ELEMENT_TYPE_CMOD_REQD = 0x1F;
constexpr uint8_t ELEMENT_TYPE_CMOD_OPT = 0x20;
constexpr uint8_t SIGNATURE_HASTHIS = 0x20;
constexpr uint8_t SIGNATURE_GENERIC = 0x10;
constexpr uint8_t SIGNATURE_KIND_MASK = 0x0F;
constexpr uint8_t SIGNATURE_DEFAULT = 0x00;

// The element type at `at`, past any modopt and modreq before it: reflection sees types without them.
uint8_t ElementTypeAt(const Bytes& signature, uint64_t& at, const wchar_t* what)
{
    for (;;)
    {
        uint8_t element = signature.U8(at++, what);
        if (element != ELEMENT_TYPE_CMOD_OPT && element != ELEMENT_TYPE_CMOD_REQD)
            return element;
        signature.Compressed(at, what); // the modifier's type
    }
}

void ReadSignatureShape(const Bytes& signature, EntryMethod& entry)
{
    const wchar_t* what = L"the entry point's signature is cut short";
    uint64_t at = 0;
    uint8_t convention = signature.U8(at++, what);
    entry.HasThis = (convention & SIGNATURE_HASTHIS) != 0;
    if (convention & SIGNATURE_GENERIC)
    {
        entry.IsGeneric = true;
        signature.Compressed(at, what);
    }
    uint32_t parameterCount = signature.Compressed(at, what);
    switch (ElementTypeAt(signature, at, what))
    {
    case ELEMENT_TYPE_VOID: entry.Return = EntryReturn::Void; break;
    case ELEMENT_TYPE_I4: entry.Return = EntryReturn::Int32; break;
    case ELEMENT_TYPE_U4: entry.Return = EntryReturn::UInt32; break;
    default: entry.Return = EntryReturn::Other; break;
    }
    entry.Parameters = EntryParameters::Other;
    if ((convention & SIGNATURE_KIND_MASK) != SIGNATURE_DEFAULT)
        return;
    if (parameterCount == 0)
        entry.Parameters = EntryParameters::None;
    // A return type of another kind has a length of its own; the parameters after it stay unread.
    if (parameterCount != 1 || entry.Return == EntryReturn::Other)
        return;
    uint8_t parameter = ElementTypeAt(signature, at, what);
    if (parameter == ELEMENT_TYPE_U8)
        entry.Parameters = EntryParameters::UInt64;
    else if (parameter == ELEMENT_TYPE_SZARRAY && ElementTypeAt(signature, at, what) == ELEMENT_TYPE_STRING)
        entry.Parameters = EntryParameters::StringArray;
}

constexpr uint32_t TOKEN_TABLE_SHIFT = 24;
constexpr uint32_t TOKEN_ROW_MASK = 0x00FFFFFF;

void ReadEntryPoint(const Metadata& md, uint32_t token, uint32_t cliFlags, AssemblyMetadata& metadata)
{
    if (cliFlags & COMIMAGE_FLAGS_NATIVE_ENTRYPOINT)
    {
        metadata.EntryPoint = token == 0 ? EntryPointKind::None : EntryPointKind::Native;
        return;
    }
    if (token == 0)
        return;
    uint32_t table = token >> TOKEN_TABLE_SHIFT;
    uint32_t method = token & TOKEN_ROW_MASK;
    if (table == File)
    {
        metadata.EntryPoint = EntryPointKind::OtherModule;
        return;
    }
    if (table != MethodDef || method == 0 || method > md.Rows(MethodDef))
        FailDamaged(L"the entry point token names no method");

    EntryMethod& entry = metadata.Entry;
    uint16_t flags = static_cast<uint16_t>(md.Cell(MethodDef, method, METHOD_FLAGS));
    entry.IsStatic = (flags & METHOD_STATIC) != 0;
    entry.IsPublic = (flags & METHOD_ACCESS_MASK) == METHOD_PUBLIC;
    entry.MethodName = md.String(md.Cell(MethodDef, method, METHOD_NAME));
    if (entry.MethodName.empty())
        FailDamaged(L"the entry point has no name");
    ReadSignatureShape(md.Blob(md.Cell(MethodDef, method, METHOD_SIGNATURE)), entry);
    if (HasGenericParameters(md, MethodDef, method))
        entry.IsGeneric = true;

    uint32_t owner = OwnerOfMethod(md, method);
    if (owner == 0)
        FailDamaged(L"no type owns the entry point");
    // The first TypeDef row is the module's own type, which holds its global functions.
    entry.IsGlobal = owner == 1;
    NameType(md, owner, entry);
    entry.HasStaticNamesake = HasStaticNamesake(md, owner, method, entry.MethodName);
    metadata.EntryPoint = EntryPointKind::Method;
}

// Namespace and name of the type that declares the constructor of a CustomAttribute row; false
// when the constructor belongs to no type by name (a generic instance, a global function).
bool AttributeTypeName(const Metadata& md, uint32_t codedConstructor, std::wstring& space, std::wstring& name)
{
    uint32_t tag = codedConstructor & 7;
    uint32_t row = codedConstructor >> 3;
    uint32_t typeDef = 0;
    if (tag == 2) // a MethodDef: the attribute is defined in this assembly
        typeDef = OwnerOfMethod(md, row);
    else if (tag == 3) // a MemberRef: its parent is the attribute's type
    {
        uint32_t parent = md.Cell(MemberRef, row, MEMBERREF_CLASS);
        uint32_t parentRow = parent >> 3;
        switch (parent & 7)
        {
        case 0: typeDef = parentRow; break;
        case 1:
            space = md.String(md.Cell(TypeRef, parentRow, TYPEREF_NAMESPACE));
            name = md.String(md.Cell(TypeRef, parentRow, TYPEREF_NAME));
            return true;
        default: return false;
        }
    }
    else
        FailDamaged(L"a custom attribute names no constructor");
    if (typeDef == 0)
        return false;
    space = md.String(md.Cell(TypeDef, typeDef, TYPEDEF_NAMESPACE));
    name = md.String(md.Cell(TypeDef, typeDef, TYPEDEF_NAME));
    return true;
}

// The first fixed argument of a custom attribute's value; false for a null string.
bool FirstStringArgument(const Bytes& value, std::wstring& text, const wchar_t* what = L"the TargetFramework attribute's value is damaged")
{
    if (value.U16(0, what) != 0x0001)
        FailDamaged(what);
    uint64_t at = 2;
    if (value.U8(at, what) == 0xFF)
        return false;
    uint32_t length = value.Compressed(at, what);
    Bytes utf8 = value.Slice(at, length, what);
    text = FromUtf8(utf8.Data, utf8.Size, what);
    return true;
}

// The framework name's keywords are ASCII, compared as its parser compares them: ordinally, ignoring case.
bool EqualsIgnoringCase(const std::wstring& a, const wchar_t* b)
{
    return EqualsIgnoreCase(a, b);
}

std::wstring Trimmed(const std::wstring& text)
{
    size_t first = text.find_first_not_of(L" \t");
    if (first == std::wstring::npos)
        return std::wstring();
    size_t last = text.find_last_not_of(L" \t");
    return text.substr(first, last - first + 1);
}

constexpr uint32_t VERSION_PART_LIMIT = 65535;

// "v4.7.2" as "4.7.2", "v4.5" as "4.5.0": two to four decimal parts; empty for anything else. A part
// above 65535 is damage: no framework version has one.
std::wstring FrameworkVersionText(const std::wstring& text)
{
    if (text.size() < 2 || (text[0] != L'v' && text[0] != L'V'))
        return std::wstring();
    std::vector<std::wstring> parts(1);
    for (size_t i = 1; i < text.size(); ++i)
    {
        wchar_t c = text[i];
        if (c == L'.')
            parts.emplace_back();
        else if (c >= L'0' && c <= L'9')
        {
            parts.back() += c;
            if (parts.back().size() > 5 || std::stoul(parts.back()) > VERSION_PART_LIMIT)
                FailDamaged(L"the TargetFramework attribute's version has a part above 65535");
        }
        else
            return std::wstring();
    }
    if (parts.size() < 2 || parts.size() > 4)
        return std::wstring();
    while (parts.size() < 3)
        parts.emplace_back(L"0");
    std::wstring version;
    for (const std::wstring& part : parts)
    {
        if (part.empty())
            return std::wstring();
        version += (version.empty() ? L"" : L".") + part;
    }
    return version;
}

TargetFramework ParseTargetFramework(const std::wstring& text)
{
    // A NUL would end the text for the runtime that reads it, but not here.
    if (text.find(L'\0') != std::wstring::npos)
        FailDamaged(L"the TargetFramework attribute's text holds a NUL character");
    TargetFramework framework;
    framework.Text = text;
    bool haveVersion = false;
    size_t start = 0;
    for (bool first = true;; first = false)
    {
        size_t comma = text.find(L',', start);
        std::wstring part = Trimmed(text.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start));
        size_t equals = part.find(L'=');
        if (first)
            framework.Identifier = part;
        else if (equals != std::wstring::npos)
        {
            std::wstring key = Trimmed(part.substr(0, equals));
            std::wstring value = Trimmed(part.substr(equals + 1));
            if (EqualsIgnoringCase(key, L"Version"))
            {
                // Two versions contradict each other: which one the program was built for can't be told.
                if (haveVersion)
                    FailDamaged(L"the TargetFramework attribute names its version twice");
                haveVersion = true;
                framework.Version = FrameworkVersionText(value);
            }
            else if (EqualsIgnoringCase(key, L"Profile"))
                framework.ClientProfile = EqualsIgnoringCase(value, L"Client");
        }
        if (comma == std::wstring::npos)
            break;
        start = comma + 1;
    }
    return framework;
}

// HasCustomAttribute of the first Assembly row: row 1, tag 14.
constexpr uint32_t ASSEMBLY_ROW_AS_ATTRIBUTE_PARENT = 1u << 5 | 14;

void ReadTargetFramework(const Metadata& md, AssemblyMetadata& metadata)
{
    if (md.Rows(Assembly) == 0)
        return;
    for (uint32_t r = 1; r <= md.Rows(CustomAttribute); ++r)
    {
        if (md.Cell(CustomAttribute, r, ATTRIBUTE_PARENT) != ASSEMBLY_ROW_AS_ATTRIBUTE_PARENT)
            continue;
        std::wstring space, name;
        if (!AttributeTypeName(md, md.Cell(CustomAttribute, r, ATTRIBUTE_TYPE), space, name) ||
            space != L"System.Runtime.Versioning" || name != L"TargetFrameworkAttribute")
            continue;
        std::wstring text;
        if (FirstStringArgument(md.Blob(md.Cell(CustomAttribute, r, ATTRIBUTE_VALUE)), text))
        {
            metadata.HasTargetFramework = true;
            metadata.Framework = ParseTargetFramework(text);
        }
        return;
    }
}

// AssemblyProduct, AssemblyCompany and AssemblyFileVersion of the Assembly row, as a product's
// launcher takes its identity from them.
void ReadIdentityAttributes(const Metadata& md, AssemblyMetadata& metadata)
{
    if (md.Rows(Assembly) == 0)
        return;
    struct Wanted
    {
        const wchar_t* Name;
        std::wstring AssemblyMetadata::*Field;
        const wchar_t* Damaged;
    };
    static const Wanted wanted[] = {
        {L"AssemblyProductAttribute", &AssemblyMetadata::Product, L"the AssemblyProduct attribute's value is damaged"},
        {L"AssemblyCompanyAttribute", &AssemblyMetadata::Company, L"the AssemblyCompany attribute's value is damaged"},
        {L"AssemblyFileVersionAttribute", &AssemblyMetadata::FileVersion, L"the AssemblyFileVersion attribute's value is damaged"},
    };
    for (uint32_t r = 1; r <= md.Rows(CustomAttribute); ++r)
    {
        if (md.Cell(CustomAttribute, r, ATTRIBUTE_PARENT) != ASSEMBLY_ROW_AS_ATTRIBUTE_PARENT)
            continue;
        std::wstring space, name;
        if (!AttributeTypeName(md, md.Cell(CustomAttribute, r, ATTRIBUTE_TYPE), space, name) || space != L"System.Reflection")
            continue;
        for (const Wanted& attribute : wanted)
        {
            std::wstring text;
            if (name == attribute.Name && (metadata.*attribute.Field).empty() &&
                FirstStringArgument(md.Blob(md.Cell(CustomAttribute, r, ATTRIBUTE_VALUE)), text, attribute.Damaged))
                metadata.*attribute.Field = Trimmed(text);
        }
    }
}

void ReadAssemblyRow(const Metadata& md, AssemblyMetadata& metadata)
{
    if (md.Rows(Assembly) == 0)
        return;
    if (md.Rows(Assembly) > 1)
        FailDamaged(L"the Assembly table has more than one row");
    for (unsigned i = 0; i < 4; ++i)
        metadata.Version[i] = static_cast<uint16_t>(md.Cell(Assembly, 1, ASSEMBLY_VERSION + i));
    metadata.Name = md.String(md.Cell(Assembly, 1, ASSEMBLY_NAME));
    if (metadata.Name.empty())
        FailDamaged(L"the assembly has no name");
}

void ReadAll(const Bytes& file, AssemblyMetadata& metadata)
{
    PeImage image = ReadPeImage(file);
    Bytes cli = AtRva(file, image, image.CliRva, CLI_HEADER_SIZE, L"the CLI header lies outside the file's sections");
    uint32_t metadataRva = cli.U32(8, L"");
    uint32_t metadataSize = cli.U32(12, L"");
    uint32_t flags = cli.U32(16, L"");
    uint32_t entryToken = cli.U32(20, L"");
    Metadata md(AtRva(file, image, metadataRva, metadataSize, L"the metadata lies outside the file's sections"));

    metadata.Pe32Plus = image.Pe32Plus;
    metadata.Architecture = ArchitectureOf(image, flags);
    metadata.RuntimeVersion = md.RuntimeVersion;
    ReadAssemblyRow(md, metadata);
    ReadEntryPoint(md, entryToken, flags, metadata);
    ReadTargetFramework(md, metadata);
    ReadIdentityAttributes(md, metadata);
}

std::wstring Quoted(const std::wstring& text)
{
    return L"\u201C" + text + L"\u201D";
}

bool StartsWith(const std::wstring& text, const wchar_t* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// The version to require: the TargetFramework's, or the one of the runtime the assembly was built for.
AssemblyStatus RequiredFramework(const AssemblyMetadata& metadata, std::wstring& version, bool& clientProfile,
                                 std::wstring& error)
{
    clientProfile = false;
    if (metadata.HasTargetFramework)
    {
        const TargetFramework& framework = metadata.Framework;
        if (!EqualsIgnoringCase(framework.Identifier, L".NETFramework"))
        {
            error = L"The assembly targets " + Quoted(framework.Text) + L", not the .NET Framework.";
            return AssemblyStatus::UnsupportedFramework;
        }
        if (framework.Version.empty() || StartsWith(framework.Version, L"0.") || StartsWith(framework.Version, L"1."))
        {
            error = L"The assembly's target framework " + Quoted(framework.Text) + L" names no version from 2.0 on.";
            return AssemblyStatus::UnsupportedFramework;
        }
        version = framework.Version;
        clientProfile = framework.ClientProfile;
        return AssemblyStatus::Ok;
    }
    if (StartsWith(metadata.RuntimeVersion, L"v4."))
        version = L"4.0.0";
    else if (StartsWith(metadata.RuntimeVersion, L"v2.") || StartsWith(metadata.RuntimeVersion, L"v1."))
        version = L"2.0.0";
    else
    {
        error = L"The assembly was built for the runtime " + Quoted(metadata.RuntimeVersion) +
                L", which the launcher does not know.";
        return AssemblyStatus::UnsupportedFramework;
    }
    return AssemblyStatus::Ok;
}

} // namespace

AssemblyStatus ReadAssemblyMetadata(const uint8_t* data, size_t size, AssemblyMetadata& metadata, std::wstring& error)
{
    metadata = AssemblyMetadata();
    error.clear();
    try
    {
        ReadAll(Bytes{data, data == nullptr ? 0 : size}, metadata);
        return AssemblyStatus::Ok;
    }
    catch (const MetadataFault& fault)
    {
        metadata = AssemblyMetadata();
        error = fault.Sentence;
        return fault.Status;
    }
}

AssemblyStatus CheckEntryPointCallable(const AssemblyMetadata& metadata, std::wstring& error)
{
    error.clear();
    switch (metadata.EntryPoint)
    {
    case EntryPointKind::None:
        error = L"The assembly has no entry point: it is a library.";
        return AssemblyStatus::NoEntryPoint;
    case EntryPointKind::Native:
        error = L"The assembly's entry point is native code, which the launcher cannot call.";
        return AssemblyStatus::NoEntryPoint;
    case EntryPointKind::OtherModule:
        error = L"The assembly's entry point is in another of its modules, which the launcher cannot load.";
        return AssemblyStatus::UnsupportedEntryPoint;
    case EntryPointKind::Method:
        break;
    }
    const EntryMethod& entry = metadata.Entry;
    std::wstring why;
    if (entry.IsGlobal)
        why = L"it is a function of the module, outside any class";
    else if (!entry.IsStatic || entry.HasThis)
        why = L"it is not static";
    else if (!entry.IsPublic)
        why = L"it is not public";
    else if (entry.IsGeneric)
        why = L"it is generic";
    else if (entry.Return == EntryReturn::Other)
        why = L"it returns something other than nothing, an Int32 or a UInt32";
    else if (entry.Parameters == EntryParameters::Other)
        why = L"it takes parameters other than none, one UInt64 or one string[]";
    else if (entry.HasStaticNamesake && entry.Parameters != EntryParameters::StringArray)
        why = L"its class has another static method of the same name, and the launcher, which finds the method by its name, "
              L"could call that one instead";
    if (why.empty())
        return AssemblyStatus::Ok;
    error = L"The entry point " + Quoted(entry.ClassName + L"." + entry.MethodName) +
            L" cannot be called by the launcher: " + why + L".";
    return AssemblyStatus::UnsupportedEntryPoint;
}

AssemblyStatus LaunchArgumentsFor(const AssemblyMetadata& metadata, bool expandProductContent,
                                  std::vector<std::wstring>& arguments, std::wstring& error)
{
    arguments.clear();
    error.clear();
    if (metadata.Name.empty())
    {
        error = L"The file is a .NET module without an assembly manifest, which cannot be loaded on its own.";
        return AssemblyStatus::NotAssembly;
    }
    // The key takes a display name, whose grammar these characters would end or quote.
    if (metadata.Name.find_first_of(L",=\"'\\") != std::wstring::npos || metadata.Name.front() == L' ' || metadata.Name.back() == L' ')
    {
        error = L"The assembly's name " + Quoted(metadata.Name) +
                L" cannot be given to the launcher as a display name: it holds a comma, an equals sign, a quote or a backslash, "
                L"or begins or ends with a blank.";
        return AssemblyStatus::UnsupportedEntryPoint;
    }
    AssemblyStatus status = CheckEntryPointCallable(metadata, error);
    if (status != AssemblyStatus::Ok)
        return status;
    std::wstring version;
    bool clientProfile = false;
    status = RequiredFramework(metadata, version, clientProfile, error);
    if (status != AssemblyStatus::Ok)
        return status;

    arguments = {
        L"-Launcher::Mode:InvokeMethod",
        L"-Launcher::AssemblyName:" + metadata.Name,
        L"-Launcher::ClassName:" + metadata.Entry.ClassName,
        L"-Launcher::MethodName:" + metadata.Entry.MethodName,
        L"-Launcher::NetfxRequiredVersion:" + version,
    };
    if (clientProfile)
        arguments.push_back(L"-Launcher::NetfxClientProfile");
    if (expandProductContent)
        arguments.push_back(L"-Launcher::ExpandProductContent");
    return AssemblyStatus::Ok;
}
