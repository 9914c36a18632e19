#include "PeImports.h"

#include <cstring>

namespace
{

// Every read is bounds-checked: a truncated or damaged file gives an error, never a wild read.
class CPeView
{
public:
    explicit CPeView(const std::vector<uint8_t>& file) : m_file(file) {}

    bool Read(uint64_t offset, void* out, size_t size) const
    {
        if (offset > m_file.size() || size > m_file.size() - offset)
            return false;
        std::memcpy(out, m_file.data() + offset, size);
        return true;
    }

    template <typename T>
    bool Read(uint64_t offset, T& out) const
    {
        return Read(offset, &out, sizeof(T));
    }

    bool ReadString(uint64_t offset, std::string& out) const
    {
        out.clear();
        for (uint64_t at = offset; at < m_file.size(); ++at)
        {
            if (m_file[at] == 0)
                return true;
            out += static_cast<char>(m_file[at]);
        }
        return false;
    }

private:
    const std::vector<uint8_t>& m_file;
};

struct Section
{
    uint32_t virtualAddress;
    uint32_t virtualSize;
    uint32_t rawOffset;
    uint32_t rawSize;
};

bool RvaToOffset(const std::vector<Section>& sections, uint32_t rva, uint64_t& offset)
{
    for (const Section& s : sections)
    {
        uint32_t span = s.virtualSize > s.rawSize ? s.virtualSize : s.rawSize;
        if (rva >= s.virtualAddress && rva - s.virtualAddress < span)
        {
            offset = static_cast<uint64_t>(s.rawOffset) + (rva - s.virtualAddress);
            return true;
        }
    }
    return false;
}

// Walks a table of fixed-size descriptors whose name RVA sits at `nameField`; a zero name ends it.
bool ReadDescriptorNames(const CPeView& view, const std::vector<Section>& sections, uint32_t tableRva,
                         uint32_t descriptorSize, uint32_t nameField, std::vector<std::string>& names,
                         std::string& error)
{
    uint64_t offset = 0;
    if (!RvaToOffset(sections, tableRva, offset))
    {
        error = "table RVA " + std::to_string(tableRva) + " lies in no section";
        return false;
    }
    for (int index = 0; index < 4096; ++index, offset += descriptorSize)
    {
        uint32_t nameRva = 0;
        if (!view.Read(offset + nameField, nameRva))
        {
            error = "descriptor " + std::to_string(index) + " runs past the end of the file";
            return false;
        }
        if (nameRva == 0)
            return true;
        uint64_t nameOffset = 0;
        std::string name;
        if (!RvaToOffset(sections, nameRva, nameOffset) || !view.ReadString(nameOffset, name))
        {
            error = "the name of descriptor " + std::to_string(index) + " cannot be read";
            return false;
        }
        names.push_back(name);
    }
    error = "the table does not end";
    return false;
}

} // namespace

bool ReadPeImports(const std::vector<uint8_t>& file, PeImports& imports, std::string& error)
{
    CPeView view(file);
    uint16_t mz = 0;
    uint32_t peOffset = 0;
    if (!view.Read(0, mz) || mz != 0x5A4D || !view.Read(0x3C, peOffset))
    {
        error = "no MZ header";
        return false;
    }
    uint32_t signature = 0;
    uint16_t sectionCount = 0;
    uint16_t optionalSize = 0;
    if (!view.Read(peOffset, signature) || signature != 0x00004550 || !view.Read(peOffset + 4, imports.machine) ||
        !view.Read(peOffset + 6, sectionCount) || !view.Read(peOffset + 20, optionalSize))
    {
        error = "no PE header";
        return false;
    }
    uint64_t optional = peOffset + 24;
    uint16_t magic = 0;
    if (!view.Read(optional, magic) || (magic != 0x10B && magic != 0x20B))
    {
        error = "unknown optional header";
        return false;
    }
    // The data directories follow the fixed part: 96 bytes in PE32, 112 in PE32+.
    uint64_t directories = optional + (magic == 0x20B ? 112 : 96);
    uint32_t directoryCount = 0;
    if (!view.Read(directories - 4, directoryCount))
    {
        error = "no data directories";
        return false;
    }
    auto directoryRva = [&](uint32_t index) {
        uint32_t rva = 0;
        if (index < directoryCount)
            view.Read(directories + 8 * index, rva);
        return rva;
    };

    std::vector<Section> sections;
    uint64_t table = optional + optionalSize;
    for (uint16_t i = 0; i < sectionCount; ++i)
    {
        Section s = {};
        uint64_t at = table + 40ull * i;
        if (!view.Read(at + 8, s.virtualSize) || !view.Read(at + 12, s.virtualAddress) || !view.Read(at + 16, s.rawSize) ||
            !view.Read(at + 20, s.rawOffset))
        {
            error = "section table runs past the end of the file";
            return false;
        }
        sections.push_back(s);
    }

    constexpr uint32_t IMPORT_DIRECTORY = 1;
    constexpr uint32_t DELAY_IMPORT_DIRECTORY = 13;
    if (uint32_t rva = directoryRva(IMPORT_DIRECTORY))
    {
        // IMAGE_IMPORT_DESCRIPTOR: 20 bytes, the DLL name's RVA at offset 12.
        if (!ReadDescriptorNames(view, sections, rva, 20, 12, imports.dlls, error))
            return false;
    }
    if (uint32_t rva = directoryRva(DELAY_IMPORT_DIRECTORY))
    {
        // IMAGE_DELAYLOAD_DESCRIPTOR: 32 bytes, the DLL name's RVA at offset 4.
        if (!ReadDescriptorNames(view, sections, rva, 32, 4, imports.delayedDlls, error))
            return false;
    }
    return true;
}
