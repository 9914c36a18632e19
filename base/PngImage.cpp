/*
 * Decodes a PNG held in memory into 32-bit premultiplied BGRA pixels through the Windows Imaging
 * Component. Open builds a chain of stream, decoder, first frame, format converter and optional
 * vertical flip, and keeps its last link in m_source. CopyPixels then pulls the pixels through
 * that chain into the caller's buffer. ReadPngHeaderSize stands apart and reads the dimensions
 * from the leading bytes without COM.
 */
#include "base/PngImage.h"

#include <objbase.h>

#include <cstring>

#include <utility>

using Microsoft::WRL::ComPtr;

namespace
{

// {CACAF262-9370-4615-A13B-9F5539DA4C0A}
constexpr CLSID CLSID_PNG_WIC_IMAGING_FACTORY = {0xcacaf262, 0x9370, 0x4615, {0xa1, 0x3b, 0x9f, 0x55, 0x39, 0xda, 0x4c, 0x0a}};
// 32 bits per pixel, premultiplied alpha, BGRA byte order.
constexpr GUID PIXEL_FORMAT_32BPP_PBGRA = {0x6fddc324, 0x4e03, 0x4bfe, {0xb1, 0x85, 0x3d, 0x77, 0x76, 0x8d, 0xc9, 0x10}};

uint32_t ReadBigEndian32(const uint8_t* bytes)
{
    // Each of the upper bytes is widened before its shift, as a byte of 0x80 or more moved up by
    // 24 would not fit a signed int. The bytes 00 00 01 00 give 256.
    return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 | static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

} // namespace

bool ReadPngHeaderSize(const uint8_t* bytes, DWORD size, UINT& width, UINT& height)
{
    // The signature, then the IHDR chunk, which must come first: its length (13), its type, and
    // the width and height as big-endian 32-bit values.
    static const uint8_t START[16] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // The 16 fixed bytes and two 4-byte values make 24 the least size. On failure width and height
    // are left as they were.
    if (bytes == nullptr || size < sizeof(START) + 8 || memcmp(bytes, START, sizeof(START)) != 0)
        return false;
    width = ReadBigEndian32(bytes + 16);
    height = ReadBigEndian32(bytes + 20);
    return true;
}

// COM must be initialized on the calling thread. The stream reads the given bytes in place and
// decoding may wait until CopyPixels, so the caller must keep them alive and unchanged as long as
// the image is in use.
HRESULT CPngImage::Open(const uint8_t* bytes, DWORD size, PngRowOrder order)
{
    // The old image goes first, so after a failed Open the object is empty and CopyPixels refuses
    // to run.
    m_source.Reset();
    m_width = 0;
    m_height = 0;

    ComPtr<IWICImagingFactory> factory;
    HRESULT hr = ::CoCreateInstance(CLSID_PNG_WIC_IMAGING_FACTORY, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory));
    if (FAILED(hr))
        return hr;
    ComPtr<IWICStream> stream;
    if (FAILED(hr = factory->CreateStream(&stream)))
        return hr;
    if (FAILED(hr = stream->InitializeFromMemory(const_cast<BYTE*>(bytes), size)))
        return hr;
    ComPtr<IWICBitmapDecoder> decoder;
    if (FAILED(hr = factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand, &decoder)))
        return hr;
    ComPtr<IWICBitmapFrameDecode> frame;
    if (FAILED(hr = decoder->GetFrame(0, &frame)))
        return hr;
    ComPtr<IWICFormatConverter> converter;
    if (FAILED(hr = factory->CreateFormatConverter(&converter)))
        return hr;
    if (FAILED(hr = converter->Initialize(frame.Get(), PIXEL_FORMAT_32BPP_PBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                          WICBitmapPaletteTypeCustom)))
        return hr;

    ComPtr<IWICBitmapSource> source = converter;
    // The flip reverses the order of the rows for targets that store the bottom row first, such as
    // a DIB with a positive height.
    if (order == PngRowOrder::BottomUp)
    {
        ComPtr<IWICBitmapFlipRotator> flipped;
        if (FAILED(hr = factory->CreateBitmapFlipRotator(&flipped)))
            return hr;
        if (FAILED(hr = flipped->Initialize(converter.Get(), WICBitmapTransformFlipVertical)))
            return hr;
        source = flipped;
    }
    UINT width = 0;
    UINT height = 0;
    if (FAILED(hr = source->GetSize(&width, &height)))
        return hr;
    // The members are set only once every step has succeeded, so source and size always belong
    // together.
    m_source = std::move(source);
    m_width = width;
    m_height = height;
    return S_OK;
}

HRESULT CPngImage::CopyPixels(uint8_t* pixels, UINT size) const
{
    if (!m_source)
        return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    WICRect all = {0, 0, static_cast<INT>(m_width), static_cast<INT>(m_height)};
    // Rows are packed at 4 bytes per pixel without padding. An image of 10 by 3 has a stride of 40
    // and needs a size of at least 120 bytes.
    return m_source->CopyPixels(&all, m_width * 4, size, pixels);
}
