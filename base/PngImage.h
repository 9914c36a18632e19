#pragma once
// A PNG decoded by the system's imaging component into 32-bit premultiplied BGRA pixels: the one
// decode of the splash, which shows it, and of the tool, which checks that the splash can.

#include <windows.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <cstdint>

enum class PngRowOrder
{
    TopDown,  // the image's first row first
    BottomUp, // its last row first, as a bottom-up DIB holds it
};

// The width and height in a PNG's header, from the bytes alone. The imaging component of some
// systems (Wine's) decodes the whole image as soon as it opens it, so a check of the size must come
// before Open. False when the bytes do not begin with a PNG signature and header.
bool ReadPngHeaderSize(const uint8_t* bytes, DWORD size, UINT& width, UINT& height);

class CPngImage
{
public:
    // Decodes `bytes`, which must outlive this object, in this thread's COM apartment; the first
    // failing HRESULT of the imaging component is returned.
    HRESULT Open(const uint8_t* bytes, DWORD size, PngRowOrder order);

    UINT Width() const noexcept { return m_width; }
    UINT Height() const noexcept { return m_height; }

    // The whole image, Width() × 4 bytes a row, into `pixels` of `size` bytes.
    HRESULT CopyPixels(uint8_t* pixels, UINT size) const;

private:
    Microsoft::WRL::ComPtr<IWICBitmapSource> m_source;
    UINT m_width = 0;
    UINT m_height = 0;
};
