#include "base/Owners.h"
#include "base/PngImage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{

// 2 × 2 RGBA: top row opaque red, white at alpha 128; bottom row opaque blue, green at alpha 0.
const std::vector<uint8_t> TWO_BY_TWO = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x02,
    0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x72, 0xB6, 0x0D, 0x24, 0x00, 0x00, 0x00, 0x15, 0x49, 0x44, 0x41,
    0x54, 0x78, 0xDA, 0x63, 0xF8, 0xCF, 0xC0, 0xF0, 0x1F, 0x08, 0x1A, 0x18, 0x40, 0x34, 0x03, 0x90, 0x07, 0x00, 0x55, 0xC1,
    0x08, 0x79, 0xF6, 0xC0, 0xE3, 0xDF, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82,
};

std::string Hex(const std::vector<uint8_t>& bytes)
{
    std::string text;
    char digits[4];
    for (uint8_t b : bytes)
    {
        std::snprintf(digits, sizeof(digits), "%02X ", b);
        text += digits;
    }
    return text;
}

class PngImageTest : public testing::Test
{
protected:
    CComApartment apartment{COINIT_APARTMENTTHREADED};
};

TEST_F(PngImageTest, DecodesToPremultipliedBgraInEitherRowOrder)
{
    // Premultiplied: the half-transparent white is 128 in every channel, the transparent green 0.
    struct Case
    {
        PngRowOrder order;
        const char* expected;
    } cases[] = {
        {PngRowOrder::TopDown, "00 00 FF FF 80 80 80 80 FF 00 00 FF 00 00 00 00 "},
        {PngRowOrder::BottomUp, "FF 00 00 FF 00 00 00 00 00 00 FF FF 80 80 80 80 "},
    };
    for (const Case& c : cases)
    {
        CPngImage image;
        ASSERT_EQ(image.Open(TWO_BY_TWO.data(), static_cast<DWORD>(TWO_BY_TWO.size()), c.order), S_OK);
        EXPECT_EQ(image.Width(), 2u);
        EXPECT_EQ(image.Height(), 2u);
        std::vector<uint8_t> pixels(16, 0x5A);
        ASSERT_EQ(image.CopyPixels(pixels.data(), static_cast<UINT>(pixels.size())), S_OK);
        EXPECT_EQ(Hex(pixels), c.expected) << (c.order == PngRowOrder::TopDown ? "top-down" : "bottom-up");
    }
}

TEST_F(PngImageTest, TruncatedImageFailsWithoutSize)
{
    // The header and the start of the pixel data: the decoder has too little to go on.
    for (size_t length : {size_t{8}, size_t{33}, size_t{50}})
    {
        std::vector<uint8_t> truncated(TWO_BY_TWO.begin(), TWO_BY_TWO.begin() + length);
        CPngImage image;
        HRESULT hr = image.Open(truncated.data(), static_cast<DWORD>(truncated.size()), PngRowOrder::TopDown);
        std::vector<uint8_t> pixels(16);
        if (SUCCEEDED(hr))
            hr = image.CopyPixels(pixels.data(), static_cast<UINT>(pixels.size()));
        EXPECT_TRUE(FAILED(hr)) << length << " bytes decoded, 0x" << std::hex << hr;
    }
}

TEST(ReadPngHeaderSize, FromTheHeaderAloneOrNotAPng)
{
    // The header of a PNG that claims 16384 x 65537 pixels, with no pixel data behind it.
    std::vector<uint8_t> huge(TWO_BY_TWO.begin(), TWO_BY_TWO.begin() + 33);
    huge[18] = 0x40;
    huge[19] = 0x00;
    huge[21] = 0x01;
    huge[23] = 0x01;
    std::vector<uint8_t> notFirst = TWO_BY_TWO; // a chunk other than IHDR first
    notFirst[12] = 'i';
    std::vector<uint8_t> noSignature = TWO_BY_TWO;
    noSignature[1] = 'p';
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        bool png;
        UINT width, height;
    } cases[] = {
        {"a whole image", TWO_BY_TWO, true, 2, 2},
        {"a header without pixels", huge, true, 16384, 65537},
        {"signature and width only", std::vector<uint8_t>(TWO_BY_TWO.begin(), TWO_BY_TWO.begin() + 23), false, 0, 0},
        {"another chunk first", notFirst, false, 0, 0},
        {"no PNG signature", noSignature, false, 0, 0},
        {"nothing", {}, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        UINT width = 0, height = 0;
        EXPECT_EQ(ReadPngHeaderSize(c.bytes.data(), static_cast<DWORD>(c.bytes.size()), width, height), c.png) << c.name;
        EXPECT_EQ(width, c.width) << c.name;
        EXPECT_EQ(height, c.height) << c.name;
    }
}

TEST_F(PngImageTest, CopyWithoutAnOpenImageFails)
{
    CPngImage image;
    std::vector<uint8_t> pixels(16);
    EXPECT_EQ(image.CopyPixels(pixels.data(), static_cast<UINT>(pixels.size())), HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
    EXPECT_EQ(image.Width(), 0u);
}

} // namespace
