// Cutting a baseline JPEG to its top band: which pictures are cut, to what height, and
// that libjpeg then decodes the wanted rows exactly as from the whole picture.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <jpeglib.h>

#include <gtest/gtest.h>

#include "velmora/core/jpeg_band.hpp"

namespace velmora {
namespace {

using Bytes = std::vector<std::uint8_t>;

// How Encode builds a test picture. Cases set members by name, so their order here must stay.
struct Shape {
    int width = 64, height = 40;
    int components = 3;
    int h = 1, v = 1;  // the luma's sampling factors; chroma stays 1x1
    bool progressive = false;
    // Passed to libjpeg as restart_in_rows; 0 writes no restart markers.
    int restart_rows = 0;
};

// A noisy colour picture, so that any row decoded differently shows.
Bytes Encode(const Shape& s) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    // Null and 0 let jpeg_mem_dest allocate and grow the buffer itself.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = static_cast<JDIMENSION>(s.width);
    c.image_height = static_cast<JDIMENSION>(s.height);
    c.input_components = s.components;
    c.in_color_space = s.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // Defaults first, since they reset the sampling factors set after them.
    jpeg_set_defaults(&c);
    // TRUE keeps the quantization tables within baseline limits.
    jpeg_set_quality(&c, 90, TRUE);
    // Only the first component gets the Shape's factors; e.g. h = 2, v = 2 gives 4:2:0 with 16 x
    // 16 MCUs.
    c.comp_info[0].h_samp_factor = s.h;
    c.comp_info[0].v_samp_factor = s.v;
    for (int i = 1; i < c.num_components; ++i)
        c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
    c.restart_in_rows = s.restart_rows;
    if (s.progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(s.width * s.components));
    // A fixed seed makes equal Shapes give equal bytes on every call, while the noise makes each
    // row differ from its neighbours.
    std::uint32_t seed = 12345;
    while (c.next_scanline < c.image_height) {
        for (auto& px : row) {
            // One linear congruential step per sample; bits 16..23 become the sample value.
            seed = seed * 1103515245u + 12345u;
            px = static_cast<JSAMPLE>((seed >> 16) & 0xFF);
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes bytes(out, out + size);
    // The memory destination allocated this buffer with malloc, so it is freed once copied.
    std::free(out);
    return bytes;
}

// The first `rows` rows as libjpeg decodes them, with its default (fancy) upsampling.
Bytes DecodeTop(const Bytes& jpeg, int rows) {
    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&d, TRUE);
    jpeg_start_decompress(&d);
    const std::size_t stride =
        std::size_t{d.output_width} * static_cast<std::size_t>(d.output_components);
    // Zero-filled, so rows past the picture's end stay 0.
    Bytes pixels(stride * static_cast<std::size_t>(rows));
    for (int y = 0; y < rows && d.output_scanline < d.output_height; ++y) {
        JSAMPROW r = pixels.data() + stride * static_cast<std::size_t>(y);
        jpeg_read_scanlines(&d, &r, 1);
    }
    // Abort rather than finish, because finishing requires every scanline to have been read.
    jpeg_abort_decompress(&d);
    jpeg_destroy_decompress(&d);
    return pixels;
}

// Height from the first baseline frame header, found by hopping segment lengths from byte 2; bytes
// i + 5 and i + 6 hold it. Returns 0 when none is found. It never checks for 0xFF, so it suits
// only files whose segments are well formed.
unsigned FrameHeight(const Bytes& jpeg) {
    for (std::size_t i = 2; i + 8 < jpeg.size();) {
        if (jpeg[i + 1] == 0xC0) return unsigned{jpeg[i + 5]} << 8 | jpeg[i + 6];
        i += 2 + (std::size_t{jpeg[i + 2]} << 8 | jpeg[i + 3]);
    }
    return 0;
}

// Offset of the 0xFF that starts the first segment with this marker, found the same way; 0 means
// not found, since the start marker holds byte 0.
std::size_t MarkerAt(const Bytes& jpeg, std::uint8_t marker) {
    for (std::size_t i = 2; i + 4 < jpeg.size();) {
        if (jpeg[i + 1] == marker) return i;
        i += 2 + (std::size_t{jpeg[i + 2]} << 8 | jpeg[i + 3]);
    }
    return 0;
}

// The committed photo image1.jpg, read whole.
Bytes Photo() {
    std::ifstream in(std::filesystem::path(VELMORA_RESOURCES_DIR) / "image1.jpg", std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST(JpegTopBand, CutsBaselinePicturesToTheBandThatHoldsTheRows) {
    // Bands follow MCU rows. At 4:4:4 an MCU is 8 rows, so 3 rows need 8 and 9 need 16. At 4:2:0
    // it is 16 rows, and upsampling the last wanted row reads the chroma row below, so 16 rows
    // need 32. When the band would reach the height, 40, as it would for 33 rows, nothing is cut.
    struct {
        const char* what;
        Shape shape;
        std::uint32_t rows;
        std::optional<unsigned> band;  // nothing: left whole
    } const cases[] = {
        {"4:4:4, three rows", {}, 3, 8},
        {"one whole MCU row", {}, 8, 8},
        {"one row into the next", {}, 9, 16},
        {"4:2:2 needs no row below", {.h = 2}, 3, 8},
        {"4:2:0: 16-row MCUs, and one more for the chroma below",
         {.width = 64, .height = 64, .h = 2, .v = 2},
         16,
         32},
        {"grey: 8-row blocks whatever the factors", {.components = 1, .h = 2, .v = 2}, 3, 8},
        {"restart intervals", {.restart_rows = 1}, 3, 8},
        {"the band would be the whole height", {}, 33, std::nullopt},
        {"every row", {}, 40, std::nullopt},
        {"more rows than the picture", {}, 1000, std::nullopt},
        {"no rows", {}, 0, std::nullopt},
        {"progressive", {.progressive = true}, 3, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes whole = Encode(c.shape);
        // The cut file, or nothing when the picture is left whole.
        const auto band = core::JpegTopBand(whole, c.rows);
        ASSERT_EQ(band.has_value(), c.band.has_value());
        if (!band) continue;
        // The band is the height written in the cut file's frame header.
        EXPECT_EQ(FrameHeight(*band), *c.band);
        // Only the height differs, and the rows wanted decode exactly as before.
        ASSERT_EQ(band->size(), whole.size());
        std::size_t differ = 0;
        for (std::size_t i = 0; i < whole.size(); ++i) differ += (*band)[i] != whole[i];
        // Only the two height bytes of the frame header may change.
        EXPECT_LE(differ, 2u);
        const int rows = static_cast<int>(c.rows);
        // The wanted rows of the cut file must decode to exactly the bytes of the whole file's
        // rows.
        EXPECT_EQ(DecodeTop(*band, rows), DecodeTop(whole, rows));
    }
}

TEST(JpegTopBand, TheWindowsPhotoDecodesItsSeenRowsFromOneBand) {
    const Bytes photo = Photo();
    // 768 rows with 1 x 1 sampling, so the three rows wanted lie in the first 8-row MCU row.
    ASSERT_EQ(FrameHeight(photo), 768u);
    const auto band = core::JpegTopBand(photo, 3);
    ASSERT_TRUE(band);
    EXPECT_EQ(FrameHeight(*band), 8u);
    EXPECT_EQ(DecodeTop(*band, 3), DecodeTop(photo, 3));
}

TEST(JpegTopBand, LeavesWholeWhatItCannotReadOrMustNotCut) {
    // The unaltered picture is cut, so each refusal below comes from its one change.
    const Bytes good = Encode({});
    ASSERT_TRUE(core::JpegTopBand(good, 3));
    // Offsets of the 0xFF bytes of the frame and scan headers; 0 would mean not found.
    const std::size_t sof = MarkerAt(good, 0xC0), sos = MarkerAt(good, 0xDA);
    ASSERT_NE(sof, 0u);
    ASSERT_NE(sos, 0u);
    // A copy of the good file with single bytes replaced.
    auto with = [&](std::initializer_list<std::pair<std::size_t, std::uint8_t>> changes) {
        Bytes b = good;
        for (const auto& [at, value] : changes) b[at] = value;
        return b;
    };
    // From the frame marker's 0xFF: +1 marker, +2..3 length, +4 precision, +5..6 height, +7..8
    // width, +11 the first component's sampling, so 0x01 makes its horizontal factor 0. sos + 4 is
    // the scan's component count.
    struct {
        const char* what;
        Bytes bytes;
    } const cases[] = {
        {"empty", {}},
        {"not a JPEG", Bytes(200, 0x42)},
        {"extended sequential (SOF1)", with({{sof + 1, 0xC1}})},
        {"progressive (SOF2)", with({{sof + 1, 0xC2}})},
        {"lossless (SOF3)", with({{sof + 1, 0xC3}})},
        {"arithmetic (SOF9)", with({{sof + 1, 0xC9}})},
        {"12-bit samples", with({{sof + 4, 12}})},
        {"height left to a DNL marker", with({{sof + 5, 0}, {sof + 6, 0}})},
        {"a sampling factor of 0", with({{sof + 11, 0x01}})},
        {"a first scan without every component", with({{sos + 4, 1}})},
        {"a segment longer than the file", with({{sof + 2, 0xFF}})},
        {"a segment length below 2", with({{sof + 2, 0}, {sof + 3, 1}})},
        {"a second start of image", with({{sof + 1, 0xD8}})},
        {"no marker where one belongs", with({{sof, 0x00}})},
    };
    // Every case must come back empty rather than throw.
    for (const auto& c : cases) EXPECT_FALSE(core::JpegTopBand(c.bytes, 3)) << c.what;

    // Cut anywhere before the scan's data begins.
    const std::size_t data = sos + 2 + (std::size_t{good[sos + 2]} << 8 | good[sos + 3]);
    // Every prefix that ends before the data, the empty one included, is refused.
    for (std::size_t n = 0; n < data; ++n)
        EXPECT_FALSE(core::JpegTopBand(std::span(good.data(), n), 3)) << "first " << n << " bytes";
}

}  // namespace
}  // namespace velmora
