#include "tools/LauncherPack/Signature.h"

#include "base/Messages.h"
#include "base/Owners.h"
#include "tools/LauncherPack/ToolCommon.h"

#include <bcrypt.h>
#include <wincrypt.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <optional>

namespace
{

constexpr WORD WIN_CERT_REVISION_2 = 0x0200;
constexpr WORD WIN_CERT_TYPE_PKCS_SIGNED_DATA = 0x0002;

// The header of an entry of the certificate table; the entry's data follows it.
struct CertificateHeader
{
    DWORD Length; // the whole entry, header included
    WORD Revision;
    WORD CertificateType;
};
constexpr size_t WIN_CERTIFICATE_HEADER = sizeof(CertificateHeader);
constexpr char SPC_INDIRECT_DATA_CONTENT[] = "1.3.6.1.4.1.311.2.1.4";
constexpr char SIGNING_TIME[] = "1.2.840.113549.1.9.5";
constexpr char MESSAGE_DIGEST[] = "1.2.840.113549.1.9.4";
// The certificates of the table each start on a multiple of 8 bytes.
constexpr size_t CERTIFICATE_ALIGNMENT = 8;

size_t AlignedCertificateLength(size_t length)
{
    return (length + CERTIFICATE_ALIGNMENT - 1) & ~(CERTIFICATE_ALIGNMENT - 1);
}

// The bytes of an image where the signature check reads them: a vector's, or a file's through one
// window of its read-only mapping at a time, so that hashing a file of a large content pack holds
// a window of it, never the whole file.
class CImageBytes
{
public:
    explicit CImageBytes(const std::vector<uint8_t>& bytes) : m_data(bytes.data()), m_size(bytes.size()) {}
    // A file's, once Open has opened it.
    CImageBytes() = default;

    // The file at `path`, open without write sharing while this object lives; false with the
    // system's code in `error`.
    bool Open(const std::wstring& path, DWORD& error)
    {
        m_file.reset(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        LARGE_INTEGER size = {};
        if (!m_file || !::GetFileSizeEx(m_file.get(), &size))
        {
            error = ::GetLastError();
            return false;
        }
        m_data = nullptr;
        m_size = static_cast<uint64_t>(size.QuadPart);
        // An empty file can't be mapped, and has no bytes to give.
        if (m_size != 0)
            m_mapping.reset(::CreateFileMappingW(m_file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
        if (m_size != 0 && !m_mapping)
        {
            error = ::GetLastError();
            return false;
        }
        return true;
    }

    uint64_t Size() const { return m_size; }

    // The bytes [offset, offset + length), valid until the next call; nullptr past the end of the
    // image or when the system maps no view of them.
    const uint8_t* At(uint64_t offset, size_t length)
    {
        if (offset > m_size || m_size - offset < length)
            return nullptr;
        if (!m_mapping)
            return m_data + offset;
        if (!m_view || offset < m_viewOffset || offset + length > m_viewOffset + m_viewLength)
        {
            m_view.reset();
            // A view starts on the system's allocation granularity and spans a whole window where
            // the file has one, so that the small reads of headers and tables map once.
            SYSTEM_INFO system = {};
            ::GetSystemInfo(&system);
            uint64_t start = offset - offset % system.dwAllocationGranularity;
            uint64_t end = std::min<uint64_t>(m_size, std::max<uint64_t>(offset + length, start + WINDOW));
            m_view.reset(::MapViewOfFile(m_mapping.get(), FILE_MAP_READ, static_cast<DWORD>(start >> 32), static_cast<DWORD>(start),
                                         static_cast<SIZE_T>(end - start)));
            if (!m_view)
                return nullptr;
            m_viewOffset = start;
            m_viewLength = end - start;
        }
        return static_cast<const uint8_t*>(m_view.get()) + (offset - m_viewOffset);
    }

    // The most a digest hashes from one view.
    static constexpr size_t WINDOW = 16u << 20;

private:
    const uint8_t* m_data = nullptr;
    uint64_t m_size = 0;
    UniqueHandle m_file;
    UniqueHandle m_mapping;
    UniqueMappedView m_view;
    uint64_t m_viewOffset = 0;
    uint64_t m_viewLength = 0;
};

// Copies a T out of the bytes, or returns false when it would not fit whole. The copy is made with
// memcpy because file offsets need not be aligned for T. The size is compared with what remains
// after `offset`, so that a huge offset cannot wrap the sum around.
template <typename T>
bool ReadAt(const std::vector<uint8_t>& bytes, size_t offset, T& value)
{
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T))
        return false;
    memcpy(&value, bytes.data() + offset, sizeof(T));
    return true;
}

template <typename T>
bool ReadAt(CImageBytes& bytes, uint64_t offset, T& value)
{
    const uint8_t* at = bytes.At(offset, sizeof(T));
    if (at == nullptr)
        return false;
    memcpy(&value, at, sizeof(T));
    return true;
}

// One DER element: its tag and where its content lies.
struct DerElement
{
    uint8_t Tag = 0;
    size_t Content = 0;
    size_t Length = 0;
    size_t End() const { return Content + Length; }
};

// Reads the tag and length at `at` and leaves `element` pointing at the content, which is certain
// to end at or before `end`. Callers rely on that: they pass End() as the start of the next
// sibling, or Content and End() as the bounds for a child. Tags are taken as a single byte.
bool ReadDer(const std::vector<uint8_t>& bytes, size_t at, size_t end, DerElement& element)
{
    if (at + 2 > end)
        return false;
    element.Tag = bytes[at];
    size_t length = bytes[at + 1];
    size_t position = at + 2;
    // Long form: the low seven bits count the length bytes that follow, highest byte first. For 82
    // 01 0A the count is 2 and the length 0x010A, or 266. A count of 0, the indefinite form, is
    // refused, and so are more than four bytes.
    if (length & 0x80)
    {
        size_t count = length & 0x7F;
        if (count == 0 || count > 4 || position + count > end)
            return false;
        length = 0;
        for (size_t i = 0; i < count; ++i)
            length = (length << 8) | bytes[position++];
    }
    // `position` is at most `end` here, so the subtraction cannot wrap, while adding a large
    // length to `position` could on a 32-bit build.
    if (length > end - position)
        return false;
    element.Content = position;
    element.Length = length;
    return true;
}

struct DigestAlgorithm
{
    std::vector<uint8_t> Oid; // the OID's DER content
    const char* OidText;      // the same OID as the crypto API names it
    const wchar_t* Name;
    LPCWSTR BcryptName;
};

const DigestAlgorithm DIGEST_ALGORITHMS[] = {
    {{0x2B, 0x0E, 0x03, 0x02, 0x1A}, "1.3.14.3.2.26", L"SHA-1", BCRYPT_SHA1_ALGORITHM},
    {{0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01}, "2.16.840.1.101.3.4.2.1", L"SHA-256", BCRYPT_SHA256_ALGORITHM},
    {{0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x02}, "2.16.840.1.101.3.4.2.2", L"SHA-384", BCRYPT_SHA384_ALGORITHM},
    {{0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x03}, "2.16.840.1.101.3.4.2.3", L"SHA-512", BCRYPT_SHA512_ALGORITHM},
};

const DigestAlgorithm* FindDigestAlgorithm(const char* oidText)
{
    for (const DigestAlgorithm& known : DIGEST_ALGORITHMS)
    {
        if (oidText != nullptr && strcmp(known.OidText, oidText) == 0)
            return &known;
    }
    return nullptr;
}

// SpcIndirectDataContent ::= SEQUENCE { data SEQUENCE {...}, messageDigest SEQUENCE {
// SEQUENCE { algorithm OID, parameters }, digest OCTET STRING } }. `signedContent` is where the
// SEQUENCE's contents lie: PKCS#7 digests those octets, without their tag and length.
bool ReadIndirectDataDigest(const std::vector<uint8_t>& content, const DigestAlgorithm*& algorithm, std::vector<uint8_t>& digest,
                            DerElement& signedContent)
{
    DerElement outer, data, messageDigest, algorithmId, oid, value;
    size_t start = 0;
    // Some readers give the content still in its OCTET STRING.
    if (ReadDer(content, 0, content.size(), outer) && outer.Tag == 0x04)
        start = outer.Content;
    if (!ReadDer(content, start, content.size(), outer) || outer.Tag != 0x30 || !ReadDer(content, outer.Content, outer.End(), data) ||
        data.Tag != 0x30 || !ReadDer(content, data.End(), outer.End(), messageDigest) || messageDigest.Tag != 0x30 ||
        !ReadDer(content, messageDigest.Content, messageDigest.End(), algorithmId) || algorithmId.Tag != 0x30 ||
        !ReadDer(content, algorithmId.Content, algorithmId.End(), oid) || oid.Tag != 0x06 ||
        !ReadDer(content, algorithmId.End(), messageDigest.End(), value) || value.Tag != 0x04)
        return false;
    std::vector<uint8_t> oidBytes(content.begin() + oid.Content, content.begin() + oid.End());
    algorithm = nullptr;
    for (const DigestAlgorithm& known : DIGEST_ALGORITHMS)
    {
        if (known.Oid == oidBytes)
            algorithm = &known;
    }
    digest.assign(content.begin() + value.Content, content.begin() + value.End());
    signedContent = outer;
    return true;
}

// The digest of the byte ranges [from, to) of `bytes`, one after another, a window at a time.
bool DigestOf(CImageBytes& bytes, std::initializer_list<std::pair<uint64_t, uint64_t>> ranges, LPCWSTR algorithmName,
              std::vector<uint8_t>& digest)
{
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (::BCryptOpenAlgorithmProvider(&algorithm, algorithmName, nullptr, 0) != 0)
        return false;
    auto closeAlgorithm = MakeScopeExit([algorithm] { ::BCryptCloseAlgorithmProvider(algorithm, 0); });
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (::BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) != 0)
        return false;
    auto closeHash = MakeScopeExit([hash] { ::BCryptDestroyHash(hash); });
    for (auto [from, to] : ranges)
    {
        if (to > bytes.Size())
            return false;
        for (uint64_t at = from; at < to;)
        {
            size_t length = static_cast<size_t>(std::min<uint64_t>(to - at, CImageBytes::WINDOW));
            const uint8_t* window = bytes.At(at, length);
            if (window == nullptr || ::BCryptHashData(hash, const_cast<PUCHAR>(window), static_cast<ULONG>(length), 0) != 0)
                return false;
            at += length;
        }
    }
    DWORD length = 0, size = 0;
    if (::BCryptGetProperty(algorithm, BCRYPT_HASH_LENGTH, reinterpret_cast<PUCHAR>(&length), sizeof(length), &size, 0) != 0)
        return false;
    digest.assign(length, 0);
    return ::BCryptFinishHash(hash, digest.data(), length, 0) == 0;
}

// The Authenticode digest: the file up to its certificate data, without the CheckSum field and the
// certificate table entry.
bool ImageDigest(CImageBytes& image, const ImageLayout& layout, LPCWSTR algorithmName, std::vector<uint8_t>& digest)
{
    return DigestOf(image,
                    {{0, layout.ChecksumOffset},
                     {layout.ChecksumOffset + 4, layout.CertificateEntryOffset},
                     {layout.CertificateEntryOffset + sizeof(IMAGE_DATA_DIRECTORY), layout.CertificateOffset}},
                    algorithmName, digest);
}

// The signer signs its attributes, and their messageDigest stands for the signed content. Wine's
// CryptMsgControl verifies the signature over the attributes but never compares that digest with
// the content, so a file digest replaced inside the content would still verify there.
bool SignedAttributesCoverContent(const CMSG_SIGNER_INFO& signer, const std::vector<uint8_t>& content, const DerElement& signedContent)
{
    const DigestAlgorithm* algorithm = FindDigestAlgorithm(signer.HashAlgorithm.pszObjId);
    std::vector<uint8_t> contentDigest;
    CImageBytes contentBytes(content);
    if (algorithm == nullptr || !DigestOf(contentBytes, {{signedContent.Content, signedContent.End()}}, algorithm->BcryptName, contentDigest))
        return false;
    // Exactly one value of one such attribute: two would leave open which digest was signed.
    const CRYPT_ATTR_BLOB* found = nullptr;
    for (DWORD i = 0; i < signer.AuthAttrs.cAttr; ++i)
    {
        const CRYPT_ATTRIBUTE& attribute = signer.AuthAttrs.rgAttr[i];
        if (strcmp(attribute.pszObjId, MESSAGE_DIGEST) != 0)
            continue;
        if (found != nullptr || attribute.cValue != 1)
            return false;
        found = &attribute.rgValue[0];
    }
    // Authenticode signs its content through the attributes: without the digest, nothing ties them to it.
    if (found == nullptr)
        return false;
    std::vector<uint8_t> value(found->pbData, found->pbData + found->cbData);
    DerElement digest;
    return ReadDer(value, 0, value.size(), digest) && digest.Tag == 0x04 && digest.End() == value.size() &&
           std::equal(value.begin() + digest.Content, value.end(), contentDigest.begin(), contentDigest.end());
}

// Asks for the size first, then for the data, and trims the buffer to what the second call
// reports. Returns nullopt when either call fails. Structures returned this way hold pointers into
// the same buffer, so the vector must outlive their use.
std::optional<std::vector<uint8_t>> MessageParameter(HCRYPTMSG message, DWORD parameter, DWORD index = 0)
{
    DWORD size = 0;
    if (!::CryptMsgGetParam(message, parameter, index, nullptr, &size))
        return std::nullopt;
    std::vector<uint8_t> value(size);
    if (!::CryptMsgGetParam(message, parameter, index, value.data(), &size))
        return std::nullopt;
    value.resize(size);
    return value;
}

// The time comes from the signed attributes, so it is the signer's own statement; a
// countersignature is not looked at. The result is empty when the attribute is absent or does not
// decode.
std::wstring SigningTimeOf(const CMSG_SIGNER_INFO& signer)
{
    for (DWORD i = 0; i < signer.AuthAttrs.cAttr; ++i)
    {
        const CRYPT_ATTRIBUTE& attribute = signer.AuthAttrs.rgAttr[i];
        if (strcmp(attribute.pszObjId, SIGNING_TIME) != 0 || attribute.cValue == 0)
            continue;
        FILETIME time = {};
        DWORD size = sizeof(time);
        SYSTEMTIME utc = {};
        if (!::CryptDecodeObject(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, SIGNING_TIME, attribute.rgValue[0].pbData, attribute.rgValue[0].cbData,
                                 0, &time, &size) ||
            !::FileTimeToSystemTime(&time, &utc))
            return {};
        wchar_t text[32] = {};
        swprintf(text, 32, L"%04u-%02u-%02u %02u:%02u:%02u UTC", utc.wYear, utc.wMonth, utc.wDay, utc.wHour, utc.wMinute, utc.wSecond);
        return text;
    }
    return {};
}

// `problem` is a phrase about the file, such as "its signature blob does not parse", which
// DescribeSignatureOf puts after "damaged: ".
SignatureReport Damaged(std::wstring problem)
{
    SignatureReport report;
    report.State = SignatureState::Damaged;
    report.Problem = std::move(problem);
    return report;
}

// The PKCS#7 blob through CryptQueryObject and CryptMsgGetParam: its signer, its signing time, and
// the digest it signed, which must be the file's own.
SignatureReport ReadSignedData(CImageBytes& image, const ImageLayout& layout, const std::vector<uint8_t>& blob)
{
    CRYPT_DATA_BLOB data = {static_cast<DWORD>(blob.size()), const_cast<BYTE*>(blob.data())};
    HCERTSTORE store = nullptr;
    HCRYPTMSG message = nullptr;
    DWORD encoding = 0, contentType = 0, formatType = 0;
    if (!::CryptQueryObject(CERT_QUERY_OBJECT_BLOB, &data, CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED, CERT_QUERY_FORMAT_FLAG_BINARY, 0, &encoding,
                            &contentType, &formatType, &store, &message, nullptr))
        return Damaged(L"its signature blob does not parse");
    auto closeStore = MakeScopeExit([store] { ::CertCloseStore(store, 0); });
    auto closeMessage = MakeScopeExit([message] { ::CryptMsgClose(message); });

    auto innerType = MessageParameter(message, CMSG_INNER_CONTENT_TYPE_PARAM);
    auto content = MessageParameter(message, CMSG_CONTENT_PARAM);
    auto signerBytes = MessageParameter(message, CMSG_SIGNER_INFO_PARAM);
    if (!innerType || !content || !signerBytes || signerBytes->size() < sizeof(CMSG_SIGNER_INFO) ||
        std::string(reinterpret_cast<const char*>(innerType->data()), strnlen(reinterpret_cast<const char*>(innerType->data()), innerType->size())) !=
            SPC_INDIRECT_DATA_CONTENT)
        return Damaged(L"its signature blob holds no Authenticode signature");
    const DigestAlgorithm* algorithm = nullptr;
    std::vector<uint8_t> signedDigest, fileDigest;
    DerElement signedContent;
    if (!ReadIndirectDataDigest(*content, algorithm, signedDigest, signedContent))
        return Damaged(L"its signature blob holds no file digest");
    if (algorithm == nullptr)
        return Damaged(L"its file digest is of an algorithm this tool does not know");
    if (!ImageDigest(image, layout, algorithm->BcryptName, fileDigest) || fileDigest != signedDigest)
        return Damaged(L"its " + std::wstring(algorithm->Name) + L" digest does not match the file");

    const auto& signer = *reinterpret_cast<const CMSG_SIGNER_INFO*>(signerBytes->data());
    CERT_INFO wanted = {};
    wanted.Issuer = signer.Issuer;
    wanted.SerialNumber = signer.SerialNumber;
    PCCERT_CONTEXT certificate = ::CertFindCertificateInStore(store, encoding, 0, CERT_FIND_SUBJECT_CERT, &wanted, nullptr);
    if (certificate == nullptr)
        return Damaged(L"its signature blob lacks the signer's certificate");
    auto freeCertificate = MakeScopeExit([certificate] { ::CertFreeCertificateContext(certificate); });
    // The signer's signature over the signed attributes, which hold the digest of the content.
    if (!::CryptMsgControl(message, 0, CMSG_CTRL_VERIFY_SIGNATURE, certificate->pCertInfo) ||
        !SignedAttributesCoverContent(signer, *content, signedContent))
        return Damaged(L"its signer's signature does not verify");

    SignatureReport report;
    report.State = SignatureState::Present;
    report.DigestAlgorithm = algorithm->Name;
    DWORD length = ::CertNameToStrW(X509_ASN_ENCODING, &certificate->pCertInfo->Subject, CERT_X500_NAME_STR, nullptr, 0);
    std::wstring subject(length, L'\0');
    ::CertNameToStrW(X509_ASN_ENCODING, &certificate->pCertInfo->Subject, CERT_X500_NAME_STR, subject.data(), length);
    report.Signer = subject.c_str();
    report.SigningTime = SigningTimeOf(signer);
    return report;
}

// The whole file, changed by `edit`, written back in place.
template <typename Edit>
bool RewriteImage(const std::wstring& path, Edit edit)
{
    std::vector<uint8_t> image;
    DWORD error = ERROR_SUCCESS;
    ImageLayout layout;
    if (!ReadWholeFile(path, image, error))
    {
        ShowWin32Error(error, L"Could not read \u201C" + path + L"\u201D.");
        return false;
    }
    if (!ReadImageLayout(image, layout))
    {
        ShowError(L"The file \u201C" + path + L"\u201D is not a Windows executable.", MESSAGE_CAPTION_SUFFIX);
        return false;
    }
    // An edit that returns false has nothing to change. That counts as success, and the file is
    // not opened for writing.
    if (!edit(image, layout))
        return true;
    // OPEN_EXISTING keeps the old contents, so writing starts over them at offset 0. SetEndOfFile
    // then cuts the old tail when the edit made the image shorter. Share mode 0 makes the open
    // fail while another handle to the file is in use.
    UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (!file || !::WriteFile(file.get(), image.data(), static_cast<DWORD>(image.size()), &written, nullptr) || written != image.size() ||
        !::SetEndOfFile(file.get()))
    {
        ShowWin32Error(::GetLastError(), L"Could not write \u201C" + path + L"\u201D.");
        return false;
    }
    return true;
}

bool ReadImageLayoutOf(CImageBytes& image, ImageLayout& layout)
{
    IMAGE_DOS_HEADER dos = {};
    DWORD signature = 0;
    IMAGE_FILE_HEADER header = {};
    WORD magic = 0;
    if (!ReadAt(image, 0, dos) || dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 0 ||
        !ReadAt(image, static_cast<size_t>(dos.e_lfanew), signature) || signature != IMAGE_NT_SIGNATURE ||
        !ReadAt(image, static_cast<size_t>(dos.e_lfanew) + 4, header))
        return false;
    size_t optional = static_cast<size_t>(dos.e_lfanew) + 4 + sizeof(IMAGE_FILE_HEADER);
    if (!ReadAt(image, optional, magic) || (magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC && magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC))
        return false;
    bool wide = magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC;
    layout = ImageLayout();
    layout.ChecksumOffset = optional + offsetof(IMAGE_OPTIONAL_HEADER32, CheckSum);
    size_t countOffset = optional + (wide ? offsetof(IMAGE_OPTIONAL_HEADER64, NumberOfRvaAndSizes) : offsetof(IMAGE_OPTIONAL_HEADER32, NumberOfRvaAndSizes));
    size_t directories = optional + (wide ? offsetof(IMAGE_OPTIONAL_HEADER64, DataDirectory) : offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory));
    DWORD count = 0;
    DWORD checksum = 0;
    if (!ReadAt(image, countOffset, count) || !ReadAt(image, layout.ChecksumOffset, checksum))
        return false;
    size_t entry = directories + IMAGE_DIRECTORY_ENTRY_SECURITY * sizeof(IMAGE_DATA_DIRECTORY);
    IMAGE_DATA_DIRECTORY certificates = {};
    if (count > IMAGE_DIRECTORY_ENTRY_SECURITY && entry + sizeof(certificates) <= optional + header.SizeOfOptionalHeader &&
        ReadAt(image, entry, certificates))
    {
        layout.CertificateEntryOffset = entry;
        layout.CertificateOffset = certificates.VirtualAddress;
        layout.CertificateSize = certificates.Size;
    }
    size_t sections = optional + header.SizeOfOptionalHeader;
    for (WORD i = 0; i < header.NumberOfSections; ++i)
    {
        IMAGE_SECTION_HEADER section = {};
        if (!ReadAt(image, sections + i * sizeof(section), section))
            return false;
        if (section.SizeOfRawData != 0)
            layout.EndOfSections = std::max<size_t>(layout.EndOfSections, size_t(section.PointerToRawData) + section.SizeOfRawData);
    }
    return true;
}

// The image's signature: none, present with its signer, or damaged (a table that is not the file's
// last part holding one certificate, a blob that does not parse, a digest other than the file's).
SignatureReport ReadSignature(CImageBytes& image)
{
    ImageLayout layout;
    if (!ReadImageLayoutOf(image, layout) || !HasSignature(layout))
        return SignatureReport();
    if (layout.CertificateOffset < layout.EndOfSections)
        return Damaged(L"its certificate table lies inside the headers or sections");
    if (layout.CertificateOffset > image.Size() || layout.CertificateSize > image.Size() - layout.CertificateOffset)
        return Damaged(L"its certificate table lies outside the end of the file");
    CertificateHeader header = {};
    if (layout.CertificateSize < WIN_CERTIFICATE_HEADER || !ReadAt(image, layout.CertificateOffset, header) ||
        header.Length < WIN_CERTIFICATE_HEADER || header.Length > layout.CertificateSize)
        return Damaged(L"its certificate table holds no certificate");
    // The digest leaves out the whole table and has to end where it starts: an Authenticode
    // verifier takes the table as the file's end and holding one signature, nothing else.
    if (uint64_t(layout.CertificateOffset) + layout.CertificateSize < image.Size())
        return Damaged(L"bytes follow its certificate table, and the signature does not cover them");
    size_t first = AlignedCertificateLength(header.Length);
    if (layout.CertificateSize > first)
    {
        CertificateHeader second = {};
        bool another = layout.CertificateSize - first >= WIN_CERTIFICATE_HEADER && ReadAt(image, layout.CertificateOffset + first, second) &&
                       second.Length >= WIN_CERTIFICATE_HEADER && second.Length <= layout.CertificateSize - first;
        return Damaged(another ? L"its certificate table holds a second certificate, which the signature does not cover"
                               : L"its certificate table is longer than its certificate, and the signature does not cover the rest");
    }
    if (header.Revision != WIN_CERT_REVISION_2 || header.CertificateType != WIN_CERT_TYPE_PKCS_SIGNED_DATA)
        return Damaged(L"its certificate is not a PKCS#7 signature");
    size_t length = header.Length - WIN_CERTIFICATE_HEADER;
    const uint8_t* start = image.At(uint64_t(layout.CertificateOffset) + WIN_CERTIFICATE_HEADER, length);
    if (start == nullptr)
        return Damaged(L"its certificate table holds no certificate");
    std::vector<uint8_t> blob(start, start + length);
    return ReadSignedData(image, layout, blob);
}

} // namespace

bool ReadImageLayout(const std::vector<uint8_t>& image, ImageLayout& layout)
{
    CImageBytes bytes(image);
    return ReadImageLayoutOf(bytes, layout);
}

// Adds the file up as little-endian 16-bit words, leaving out the CheckSum field itself, and then
// adds the file size. An odd last byte counts as a word with a zero high byte.
uint32_t ImageChecksum(const std::vector<uint8_t>& image, size_t checksumOffset)
{
    uint64_t sum = 0;
    for (size_t at = 0; at < image.size(); at += 2)
    {
        if (at >= checksumOffset && at < checksumOffset + 4)
            continue;
        uint32_t word = image[at] | (at + 1 < image.size() ? uint32_t(image[at + 1]) << 8 : 0);
        sum += word;
        // Folds the carry back in, so the sum fits 16 bits after each word: 0xFFFF + 0x0003 =
        // 0x10002 becomes 0x0002 + 1 = 0x0003.
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint32_t>(sum + image.size());
}

// One nonzero field is enough, so a half-filled entry goes on to the checks in ReadSignature and
// can be cleared by RemoveSignature.
bool HasSignature(const ImageLayout& layout)
{
    return layout.CertificateOffset != 0 || layout.CertificateSize != 0;
}

std::wstring DescribeSignatureOf(const std::wstring& path)
{
    // Read where it lies: a launcher of a large content pack costs a window of its file.
    CImageBytes image;
    DWORD error = ERROR_SUCCESS;
    if (!image.Open(path, error))
        return L"not read (error " + std::to_wstring(error) + L")";
    SignatureReport report = ReadSignature(image);
    switch (report.State)
    {
    case SignatureState::None:
        return L"none";
    case SignatureState::Damaged:
        return L"damaged: " + report.Problem;
    case SignatureState::Present:
        break;
    }
    return L"present, " + report.DigestAlgorithm + L", signed by \u201C" + report.Signer + L"\u201D" +
           (report.SigningTime.empty() ? L", without a signing time" : L" at " + report.SigningTime);
}

bool RemoveSignature(const std::wstring& path, SignatureRemoval& removal)
{
    removal = SignatureRemoval();
    return RewriteImage(path, [&removal](std::vector<uint8_t>& image, const ImageLayout& layout) {
        if (!HasSignature(layout))
            return false;
        IMAGE_DATA_DIRECTORY none = {};
        memcpy(image.data() + layout.CertificateEntryOffset, &none, sizeof(none));
        removal.Removed = true;
        // The certificate data is the file's last part. An entry that points into the image leaves
        // no telling where the old certificate is: everything after the sections goes.
        size_t cut = image.size();
        if (layout.CertificateOffset < layout.EndOfSections)
        {
            removal.EntryInsideImage = true;
            cut = std::min(image.size(), layout.EndOfSections);
        }
        else if (layout.CertificateOffset < image.size())
        {
            cut = layout.CertificateOffset;
            // What lies after the first certificate is the signature's no more than the bytes after the table.
            CertificateHeader header = {};
            size_t certificateEnd = image.size();
            if (ReadAt(image, cut, header) && header.Length >= WIN_CERTIFICATE_HEADER)
                certificateEnd = std::min<size_t>(image.size(), cut + AlignedCertificateLength(header.Length));
            removal.UncoveredBytes = image.size() - certificateEnd;
        }
        removal.CutBytes = image.size() - cut;
        image.resize(cut);
        uint32_t checksum = ImageChecksum(image, layout.ChecksumOffset);
        memcpy(image.data() + layout.ChecksumOffset, &checksum, sizeof(checksum));
        return true;
    });
}

// Can be run on a signed file without upsetting its digest, because ImageDigest leaves the
// CheckSum field out.
bool WriteImageChecksum(const std::wstring& path)
{
    return RewriteImage(path, [](std::vector<uint8_t>& image, const ImageLayout& layout) {
        uint32_t checksum = ImageChecksum(image, layout.ChecksumOffset);
        memcpy(image.data() + layout.ChecksumOffset, &checksum, sizeof(checksum));
        return true;
    });
}
