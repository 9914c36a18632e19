#pragma once
// The resources of an executable file as values: read them all, write a whole new set, and read
// the result back to prove every resource is what was written.

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A resource type or name: a 16-bit id, or a text.
struct ResourceName
{
    WORD Id = 0;
    std::wstring Text;

    static ResourceName FromApi(LPCWSTR name);
    LPCWSTR ForApi() const { return Text.empty() ? MAKEINTRESOURCEW(Id) : Text.c_str(); }
    bool Is(WORD id) const { return Text.empty() && Id == id; }
    std::wstring Describe() const;
    bool operator<(const ResourceName& other) const;
    bool operator==(const ResourceName& other) const { return Id == other.Id && Text == other.Text; }
};

struct Resource
{
    ResourceName Type;
    ResourceName Name;
    WORD Language = 0;
    std::vector<uint8_t> Bytes;

    std::wstring Describe() const;
};

// Every resource of the file, in type, name and language order; false when the file is no
// executable image the system can open or its structures point outside it (`error` has the code).
// When a resource's data can't be read, `unreadable` gets the message that names it.
bool ReadResources(const std::wstring& path, std::vector<Resource>& resources, DWORD& error, std::wstring* unreadable = nullptr);

// One resource where the system mapped its image; the bytes are valid while the CMappedResources
// that gave them lives.
struct ResourceView
{
    ResourceName Type;
    ResourceName Name;
    WORD Language = 0;
    const uint8_t* Bytes = nullptr;
    DWORD Size = 0;

    std::vector<uint8_t> Copy() const { return std::vector<uint8_t>(Bytes, Bytes + Size); }
};

// The resources of an image file in place, checked as ReadResources checks them and copied
// nowhere: a large content pack costs only the pages that are read of it.
class CMappedResources
{
public:
    CMappedResources();
    ~CMappedResources();

    // False as ReadResources is false, with the same `error` and `unreadable`.
    bool Load(const std::wstring& path, DWORD& error, std::wstring* unreadable = nullptr);
    // In type, name and language order.
    const std::vector<ResourceView>& All() const;
    // The first language of the resource; nullptr when there is none.
    const ResourceView* Find(WORD type, WORD id) const;

private:
    struct Loaded;
    std::unique_ptr<Loaded> m_loaded;
};

// Replaces every resource of the file with `resources`, then reads them back. Fails with a
// message naming the first resource that did not come back as written. The resources are taken:
// each one's bytes are let go once the system's writer holds its copy.
bool WriteResources(const std::wstring& path, std::vector<Resource> resources);

// The image's machine field (IMAGE_FILE_MACHINE_AMD64, IMAGE_FILE_MACHINE_I386), 0 when unknown.
WORD ReadImageMachine(const std::wstring& path);

const Resource* FindResourceIn(const std::vector<Resource>& resources, WORD type, WORD id);
