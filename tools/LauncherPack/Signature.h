#pragma once
// Authenticode signatures of an executable: the certificate table of the image, the digest a
// signature covers, the signer read with the system's own crypto API, and the image checksum.
// `brand` changes the file a signature covers, so it removes the signature before it writes and
// gives what it wrote a correct checksum.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// Where the headers keep the fields a signature and the checksum concern.
struct ImageLayout
{
    size_t ChecksumOffset = 0;          // the optional header's CheckSum field
    size_t CertificateEntryOffset = 0;  // data directory 4; 0 when the image has no such entry
    uint32_t CertificateOffset = 0;     // a file offset, not an RVA
    uint32_t CertificateSize = 0;
    size_t EndOfSections = 0;           // the end of the last section's data in the file
};

// False when the bytes are no PE image.
bool ReadImageLayout(const std::vector<uint8_t>& image, ImageLayout& layout);

// The checksum as CheckSumMappedFile computes it: 16-bit words summed with their carries, the
// CheckSum field itself read as zero, plus the file's length.
uint32_t ImageChecksum(const std::vector<uint8_t>& image, size_t checksumOffset);

bool HasSignature(const ImageLayout& layout);

enum class SignatureState
{
    None,
    Present,
    Damaged,
};

struct SignatureReport
{
    SignatureState State = SignatureState::None;
    std::wstring DigestAlgorithm; // "SHA-256", "SHA-1", ...
    std::wstring Signer;          // the subject of the signer's certificate
    std::wstring SigningTime;     // "YYYY-MM-DD hh:mm:ss UTC"; empty when the signature has none
    std::wstring Problem;         // why it is damaged
};

// The value of inspect's "Signature:" line for the file: "none", "present, SHA-256, signed by “…” at
// …", or "damaged: …" with the reason: none, present with its signer, or damaged (a table that is
// not the file's last part holding one certificate, a blob that does not parse, a digest other than
// the file's). The file is read through its mapping a window at a time, never whole.
std::wstring DescribeSignatureOf(const std::wstring& path);

// What removing a signature did to the file.
struct SignatureRemoval
{
    bool Removed = false;          // the file had a certificate table entry, now zeroed
    bool EntryInsideImage = false; // the entry pointed into the headers or sections
    size_t CutBytes = 0;           // cut from the end of the file
    size_t UncoveredBytes = 0;     // of those, the ones after the first certificate, which no signature covered
};

// The signature cut off the file: the certificate table entry zeroed and its data removed from the
// end, or, when the entry points into the image, everything after the sections. False after a
// message when the file can't be written.
bool RemoveSignature(const std::wstring& path, SignatureRemoval& removal);

// The file's CheckSum field set to its checksum. False after a message.
bool WriteImageChecksum(const std::wstring& path);
