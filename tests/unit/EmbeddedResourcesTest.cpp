/*
 * Checks the resources compiled into BinaryData. The name table must hold 82 distinct entries, 42
 * of them PNG images and 40 of them preset files. Lookups by name must return the right data and
 * file name, and null with a size of 0 on a miss. The data lookup matches by hash, while the
 * file-name lookup compares whole names. Each image's PNG header and its JUCE decode must give the
 * width and height listed in imageRows.
 */
#include "BinaryData.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace
{
// One expected image: the resource name passed to the lookups, the file name it must map back to,
// and the pixel size that both the IHDR header and the decoded image must show.
struct ImageRow
{
    const char* resource;
    const char* fileName;
    int width, height;
};

// The editor slices these images by their sizes, so the sizes are part of the interface.
const ImageRow imageRows[] = {
    { "background_png", "background.png", 1574, 326 },
    { "digitsred26_png", "digits-red26.png", 240, 26 },
    { "digitsred32_png", "digits-red32.png", 288, 32 },
    { "displayBackground_png", "displayBackground.png", 164, 80 },
    { "graddelay96_png", "graddelay96.png", 144, 144 },
    { "gradfeedback64_png", "gradfeedback64.png", 94, 94 },
    { "gradgain64_png", "gradgain64.png", 94, 94 },
    { "gradhicut64_png", "gradhicut64.png", 94, 94 },
    { "gradlevel64_png", "gradlevel64.png", 94, 94 },
    { "gradlfo64_png", "gradlfo64.png", 94, 94 },
    { "gradpan64_png", "gradpan64.png", 94, 94 },
    { "gradpitch96_png", "gradpitch96.png", 144, 144 },
    { "knob96_png", "knob96.png", 96, 12288 },
    { "labelboth_png", "labelboth.png", 29, 12 },
    { "labeldelay_png", "labeldelay.png", 68, 18 },
    { "labelfeedback_png", "labelfeedback.png", 94, 16 },
    { "labelflange_png", "labelflange.png", 41, 12 },
    { "labelhicut_png", "labelhicut.png", 61, 16 },
    { "labelinput_png", "labelinput.png", 56, 16 },
    { "labellevel_png", "labellevel.png", 56, 16 },
    { "labellfo_png", "labellfo.png", 36, 16 },
    { "labellink_png", "labellink.png", 36, 12 },
    { "labelmicro_png", "labelmicro.png", 37, 12 },
    { "labelmode_png", "labelmode.png", 32, 24 },
    { "labelmono_png", "labelmono.png", 33, 12 },
    { "labeloff_png", "labeloff.png", 31, 12 },
    { "labeloutput_png", "labeloutput.png", 73, 16 },
    { "labelpan_png", "labelpan.png", 39, 16 },
    { "labelpingpong_png", "labelpingpong.png", 30, 24 },
    { "labelpitch_png", "labelpitch.png", 62, 18 },
    { "labelrevlink_png", "labelrevlink.png", 36, 24 },
    { "labelpanlink_png", "labelpanlink.png", 25, 12 },
    { "labelshifterslink_png", "labelshifterslink.png", 96, 12 },
    { "labelstereofb_png", "labelstereofb.png", 86, 24 },
    { "levelmeter_png", "levelmeter.png", 30, 90 },
    { "logo192_png", "logo-192.png", 192, 50 },
    { "newknob64_png", "newknob64.png", 64, 8192 },
    { "rect_togglebutton_png", "rect_togglebutton.png", 132, 26 },
    { "shadow64_png", "shadow64.png", 80, 80 },
    { "shadow96_png", "shadow96.png", 120, 120 },
    { "toolbar_png", "toolbar.png", 30, 450 },
    { "morvalent_logo_png", "morvalent_logo.png", 355, 109 },
};

// Reads four bytes as an unsigned integer with the first byte most significant, the order PNG
// stores its header fields in; the bytes 00 00 06 26 give 1574.
uint32_t bigEndian32 (const char* p)
{
    // char may be signed, so a byte of 0x80 or above would sign-extend when shifted; reading
    // through unsigned char keeps each byte in 0..255.
    const auto* u = reinterpret_cast<const unsigned char*> (p);
    return (uint32_t (u[0]) << 24) | (uint32_t (u[1]) << 16) | (uint32_t (u[2]) << 8) | uint32_t (u[3]);
}
} // namespace

TEST (EmbeddedResources, TableHoldsTheImagesAndPresetsOnce)
{
    // Stops the test if the count is off, since the loop walks namedResourceList and
    // originalFilenames by this size; 82 is the 42 images plus the 40 presets.
    ASSERT_EQ (BinaryData::namedResourceListSize, 82);

    std::set<std::string> names;
    int images = 0, presets = 0;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const std::string name = BinaryData::namedResourceList[i];
        // insert reports false in .second when the name is already in the set, so a repeated name
        // fails and is printed.
        EXPECT_TRUE (names.insert (name).second) << name;
        // The lookup by name must agree with the parallel originalFilenames array at the same
        // index.
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (name.c_str()), BinaryData::originalFilenames[i]);
        images += juce::String (BinaryData::originalFilenames[i]).endsWith (".png") ? 1 : 0;
        presets += juce::String (BinaryData::originalFilenames[i]).endsWith (".bin") ? 1 : 0;
    }
    EXPECT_EQ (images, 42);
    EXPECT_EQ (presets, 40);
}

TEST (EmbeddedResources, LookupByName)
{
    // Starts at -1 so the next check proves the lookup wrote the size.
    int size = -1;
    EXPECT_EQ (BinaryData::getNamedResource ("background_png", size), BinaryData::background_png);
    EXPECT_EQ (size, BinaryData::background_pngSize);
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("digitsred26_png"), "digits-red26.png");
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("logo192_png"), "logo-192.png");

    // Misses: null, empty, unknown, and a near miss of a real name.
    for (const char* name : { (const char*) nullptr, "", "nothing_png", "background_pn", "background.png" })
    {
        // Set to a nonzero value each round, so the check below shows that each miss itself sets
        // size to 0.
        size = 123;
        EXPECT_EQ (BinaryData::getNamedResource (name, size), nullptr) << (name ? name : "(null)");
        EXPECT_EQ (size, 0);
        EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (name), nullptr);
    }
}

TEST (EmbeddedResources, LookupGoesByTheNameHash)
{
    // h = h * 31 + byte, bytes unsigned: names built to share a real name's hash find that
    // resource ("Ba" and "CB" add the same, and so do "ng" and 'm' followed by byte 0x86),
    // while the file-name lookup compares names exactly.
    int size = 0;
    // 'B' then 'a' give 66 * 31 + 97 = 2143, and 'C' then 'B' give 67 * 31 + 66 = 2143, so this
    // name hashes like displayBackground_png and returns its data.
    EXPECT_EQ (BinaryData::getNamedResource ("displayCBckground_png", size), BinaryData::displayBackground_png);
    EXPECT_EQ (size, BinaryData::displayBackground_pngSize);
    // The same name misses here, because the file-name lookup compares the strings.
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("displayCBckground_png"), nullptr);

    // 'n' then 'g' give 110 * 31 + 103 = 3513, and 'm' then 0x86 give 109 * 31 + 134 = 3513; 0x86
    // counts as 134 only because bytes are read unsigned.
    EXPECT_EQ (BinaryData::getNamedResource ("toolbar_pm\x86", size), BinaryData::toolbar_png);
    EXPECT_EQ (size, BinaryData::toolbar_pngSize);
}

TEST (EmbeddedResources, ImagesDecodeAtTheirTabledSizes)
{
    for (const auto& row : imageRows)
    {
        SCOPED_TRACE (row.resource);
        int size = 0;
        // Each row's name must resolve; the ASSERT stops the row before the header reads go
        // through null.
        const char* data = BinaryData::getNamedResource (row.resource, size);
        ASSERT_NE (data, nullptr);
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (row.resource), row.fileName);

        // 8-bit RGBA, not interlaced, straight from the IHDR chunk.
        ASSERT_GT (size, 33);
        // The header reads go up to byte 28, and the first chunk ends at byte 33 (8 signature, 4
        // length, 4 type, 13 data, 4 CRC), which the size guard above covers; this line checks the
        // 8-byte PNG signature.
        ASSERT_EQ (std::memcmp (data, "\x89PNG\r\n\x1a\n", 8), 0);
        // The chunk length fills bytes 8 to 11, so the first chunk's type sits at byte 12 and must
        // be IHDR.
        ASSERT_EQ (std::memcmp (data + 12, "IHDR", 4), 0);
        EXPECT_EQ (bigEndian32 (data + 16), (uint32_t) row.width);
        EXPECT_EQ (bigEndian32 (data + 20), (uint32_t) row.height);
        EXPECT_EQ (data[24], 8);  // bit depth
        EXPECT_EQ (data[25], 6);  // colour type: RGB with alpha
        EXPECT_EQ (data[28], 0);  // interlace: none

        // A full decode by JUCE checks the image data as well as the header, and it must give the
        // same size.
        const auto image = juce::ImageFileFormat::loadFrom (data, (size_t) size);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), row.width);
        EXPECT_EQ (image.getHeight(), row.height);
    }
}
